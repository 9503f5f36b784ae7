// The math commands over a session: "math.svg" returns what the typesetter gives and changes nothing;
// "math.insert" places a frame on a spread, in the text at the insertion point, or typesets again
// into a frame, sharing identical assets, and refuses bad input leaving the document as it was.
#include <gtest/gtest.h>

#include "creation_fixture.hpp"
#include "doc/asset.hpp"
#include "engine/math/svg.hpp"

namespace qv {
namespace math_commands_test {

// Sizes pass through untouched here: 1 is typeset as 1, whereas `math.insert` would raise it to 2.
// The expected values come from a direct `to_svg` call, so the test pins the command's wrapping of
// the result and not the typesetter's numbers.
TEST(MathCommands, SvgTypesetsWithoutPlacing) {
  auto s = test::creation::session_on();
  const DocPtr before = s->active_doc()->document;
  const auto r = s->execute("math.svg", test::js(R"({"latex":"x^2","size":1})"));
  ASSERT_TRUE(r) << r.error().message();
  const auto want = math::to_svg("x^2", 1);
  json::Object o;
  o.insert_or_assign("svg", json::Value(want->text));
  o.insert_or_assign("width", json::Value(want->width));
  o.insert_or_assign("height", json::Value(want->height));
  // Both sides go through the same compact writer, so names, values and number formatting are
  // compared as one string.
  EXPECT_EQ(json::to_compact(*r).value(), json::to_compact(json::Value(std::move(o))).value());
  // A `latex` of the wrong type reads as a missing one. The bad size and the too deep nesting are
  // found by the typesetter, whose message follows the command's own prefix.
  const struct {
    const char* params;
    const char* want;
  } errors[] = {
      {R"({})", "invalid parameters for `math.svg`: `latex` required"},
      {R"({"latex":5})", "invalid parameters for `math.svg`: `latex` required"},
      {R"({"latex":"x","size":-3})", "invalid parameters for `math.svg`: the size must be above 0 and at most 100000 points"},
      {R"({"latex":"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{"})",
       "invalid parameters for `math.svg`: the expression nests deeper than 64 levels"},
  };
  for (const auto& e : errors) EXPECT_EQ(test::creation::run(*s, "math.svg", e.params), e.want) << e.params;
  // Checked after the successful call and all the refused ones, so neither kind may have replaced
  // the document.
  EXPECT_EQ(s->active_doc()->document, before);
}

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;

// Story 1 holds "hello world", which the tests below select by offset; object 10 of this document
// is a text frame.
std::unique_ptr<Session> story_session() {
  return test::creation::session_on(test::creation::stories_document({{1, "hello world"}}));
}

// `std::get` throws when the content is of another kind, so an item that didn't become a graphic
// fails the test at once.
const Graphic& graphic_of(const Item& item) { return std::get<Graphic>(item.content.value); }

TEST(MathCommands, InsertPlacesFramesSharingAssets) {
  auto s = story_session();
  const DocPtr before = s->active_doc()->document;
  const std::string r = run(*s, "math.insert", R"({"latex":"\\frac{a}{b}","x":10,"y":20})");
  // The reply starts with the six characters `{"id":`, and `std::stoull` then reads digits up to
  // the first character that isn't one. The assertion has to come first, since an error message
  // would make `std::stoull` throw.
  ASSERT_EQ(r.substr(0, 6), R"({"id":)") << r;
  const std::uint64_t id = std::stoull(r.substr(6));
  // The command got no size, so 12 here pins its default.
  const auto svg = math::to_svg("\\frac{a}{b}", 12);
  const Item& item = item_of(*s, id);
  EXPECT_EQ(item.name, "Math");
  EXPECT_EQ(item.alt_text, "\\frac{a}{b}");
  const Rect b = item.bounds();
  // The given x and y are the top-left corner, and the frame takes exactly the size of the typeset
  // picture.
  EXPECT_EQ((std::vector<double>{b.x0, b.y0, b.x1, b.y1}),
            (std::vector<double>{10, 20, 10 + svg->width, 20 + svg->height}));
  const Graphic& g = graphic_of(item);
  EXPECT_EQ(g.size.width, svg->width);
  // A pure translation: the picture is drawn at its own size, one point to one unit of the spread.
  EXPECT_EQ(g.xf, (Affine{1, 0, 0, 1, 10, 20}));
  const Asset& asset = **doc_of(*s).assets.get(g.asset);
  EXPECT_EQ(asset.name, "math.svg");
  EXPECT_EQ(asset.mime, "image/svg+xml");
  EXPECT_EQ(std::string(asset.bytes->begin(), asset.bytes->end()), svg->text);
  // The new frame becomes the whole selection.
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{id}});
  // The same expression again shares the asset.
  const std::string again = run(*s, "math.insert", R"({"latex":"\\frac{a}{b}"})");
  // Assets are compared by id, so a second asset with equal bytes would fail.
  EXPECT_EQ(graphic_of(item_of(*s, std::stoull(again.substr(6)))).asset, g.asset);
  // The size is held to 2..400.
  for (const auto& [given, used] : {std::pair{1.0, 2.0}, std::pair{1000.0, 400.0}}) {
    const std::string made = run(*s, "math.insert", R"({"latex":"x","size":)" + std::to_string(given) + "}");
    // The width shows which size was really used: 1 is raised to 2 and 1000 lowered to 400,
    // without an error.
    EXPECT_EQ(graphic_of(item_of(*s, std::stoull(made.substr(6)))).size.width, math::to_svg("x", used)->width) << given;
  }
  // Three insertions followed the first one: the repeated fraction and the two sizes. Undoing them
  // leaves only the first between the document and `before`, which the last check needs.
  run(*s, "edit.undo");
  run(*s, "edit.undo");
  run(*s, "edit.undo");
  test::creation::sound_and_undoes(*s, before, "frame");
}

TEST(MathCommands, InsertReplacesSelectedTextAndRetypesetsFrames) {
  auto s = story_session();
  // The ends are given as 5 and then 0, a selection over "hello" with its larger offset first, so
  // the command has to put the ends in order before it replaces the text.
  s->active_doc()->selection.text = TextSel{StoryId{1}, 5, 0, std::nullopt, std::nullopt};
  const DocPtr before = s->active_doc()->document;
  const std::string r = run(*s, "math.insert", R"({"latex":"x^2"})");
  const std::string& text = doc_of(*s).story(StoryId{1})->text;
  ASSERT_NE(text.find(" world"), std::string::npos) << r;
  // The position is looked up instead of written as a number, so the test doesn't depend on how
  // many bytes the inline object takes in the text.
  const std::size_t pos = text.find(" world");
  EXPECT_EQ(r, R"({"inline":true,"pos":)" + std::to_string(pos) + "}");
  // Both ends of the selection land just behind the inserted object, ready for typing on.
  EXPECT_EQ(s->active_doc()->selection.text->anchor, pos);
  EXPECT_EQ(s->active_doc()->selection.text->focus, pos);
  EXPECT_EQ(text.find("hello"), std::string::npos);
  test::creation::sound_and_undoes(*s, before, "inline");

  // With an id, the frame is typeset again at its top-left corner and the text is left alone.
  s->active_doc()->selection.text.reset();
  // The text selection was cleared first, because with one the same command goes inline, as above.
  const std::string made = run(*s, "math.insert", R"({"latex":"x","x":30,"y":40})");
  const std::uint64_t id = std::stoull(made.substr(6));
  // Text is selected on purpose: an `id` must win over the selection, and "hello" must survive.
  s->active_doc()->selection.text = TextSel{StoryId{1}, 0, 5, std::nullopt, std::nullopt};
  const DocPtr placed = s->active_doc()->document;
  EXPECT_EQ(run(*s, "math.insert", R"({"latex":"\\sqrt{x+y}","id":)" + std::to_string(id) + "}"),
            R"({"id":)" + std::to_string(id) + "}");
  const Rect b = item_of(*s, id).bounds();
  const auto svg = math::to_svg("\\sqrt{x+y}", 12);
  // The corner stays at 30, 40 while width and height follow the new expression, again at size 12.
  EXPECT_EQ((std::vector<double>{b.x0, b.y0, b.x1, b.y1}), (std::vector<double>{30, 40, 30 + svg->width, 40 + svg->height}));
  EXPECT_EQ(item_of(*s, id).alt_text, "\\sqrt{x+y}");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "hello world");
  test::creation::sound_and_undoes(*s, placed, "edit");
}

TEST(MathCommands, InsertRefusalsChangeNothing) {
  auto s = story_session();
  const DocPtr before = s->active_doc()->document;
  const struct {
    const char* params;
    // Compared as a prefix only. The case with spread 7 has an empty one that fits any reply, so
    // it rests on the two checks after it.
    const char* want;
  } cases[] = {
      {R"({"x":1})", "invalid parameters for `math.insert`: `latex` required"},
      {R"({"latex":"x","id":999})", "invalid parameters for `math.insert`: no such object"},
      {R"({"latex":"x","id":10})", "invalid parameters for `math.insert`: `id` names a text frame"},
      {R"({"latex":"x","spread":"one"})", "invalid parameters for `math.insert`: "},
      {R"({"latex":"x","spread":7})", ""},
      {R"({"latex":"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{"})",
       "invalid parameters for `math.insert`: the expression nests deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    const std::string r = run(*s, "math.insert", c.params);
    EXPECT_EQ(r.substr(0, std::string_view(c.want).size()), c.want) << c.params;
    // A quoted "id" occurs only in a successful reply; the messages write the name in backticks.
    EXPECT_EQ(r.find(R"("id")"), std::string::npos) << c.params << ": " << r;
    EXPECT_EQ(s->active_doc()->document, before) << c.params;
  }
}

}  // namespace math_commands_test
}  // namespace qv
