// Numbering sections and the layer commands through the session over the program's registry: the
// page names a section gives, the layers' order, options, colours, deletion with their objects,
// merging, the selection of a layer's objects and the active layer, and refusals that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace layers_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// Document::new_ also supplies things the tests count on without asking for them: exactly one
// layer, and a parent spread reachable as SpreadRef::parent(0).
Document pages_of(std::size_t pages, bool facing = false) {
  NewDocument settings;
  settings.pages = pages;
  settings.facing_pages = facing;
  return Document::new_(settings);
}

// The path is in spread coordinates and no transform is set, so square(10, layer, 100) covers
// {100, 100, 150, 150}. The id comes from the caller and does not move the document's next_id, so
// it must be unique in the document and lie below next_id.
Item square(std::uint64_t id, LayerId layer, double x, double y = 100) {
  return Item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle({x, y, x + 50, y + 50}));
}

// The command gives `want`; a refusal leaves the document object, selection, active layer and
// history as they were.
::testing::AssertionResult gives(Session& s, std::string_view name, std::string_view params, std::string_view want) {
  // A reference to the live state: after the command runs it shows the new values, while the
  // copies taken below still hold the old ones.
  const DocState& d = *s.active_doc();
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::optional<LayerId> active = d.active_layer;
  // Only the depth of the undo stack is compared, not the steps in it.
  const std::size_t steps = d.history.undo.size();
  const std::string got = run(s, name, params);
  if (got != want) return ::testing::AssertionFailure() << name << " " << params << " gave " << got;
  // The state is compared only when the answer starts with this prefix. A command that answers
  // "null" or gives a result may change anything here, so tests of such commands look at the model
  // themselves.
  if (got.starts_with("invalid parameters") &&
      (d.document != before || d.selection != selection || d.active_layer != active || d.history.undo.size() != steps)) {
    return ::testing::AssertionFailure() << name << " " << params << " changed something";
  }
  return ::testing::AssertionSuccess();
}

// Builds the answer exactly as the command writes it, without spaces: names_of({"1", "i"}) gives
// {"names":["1","i"]}. The names are not escaped, so they must hold no quote or backslash.
std::string names_of(std::initializer_list<const char*> names) {
  std::string out = R"({"names":[)";
  bool first = true;
  for (const char* n : names) {
    if (!first) out += ",";
    out += std::string("\"") + n + "\"";
    first = false;
  }
  return out + "]}";
}

// ---- Numbering and sections ----

TEST(LayoutSection, StartsChangesAndRemovesSections) {
  // One session serves every row below, so each row starts from the sections the rows before it
  // left. Moving or dropping a row changes what the later ones expect.
  auto s = session_on(pages_of(10));
  const std::string bad = "invalid parameters for `layout.section`: ";
  struct Case {
    const char* params;
    std::string want;
  };
  // In the third row page 1 starts at 3, so pages 1 to 4 are 3 to 6 and the section on page 5,
  // which has no start number of its own, goes on with B-7; prefix A stays out of the names
  // because includePrefix is not given. Large start numbers wrap at 2^32: 4294967301 becomes 5,
  // and 4294967296 becomes 0, which numbers from 1 just as a given 0 does.
  const Case cases[] = {
      {R"({"page": 5, "startNumber": 1, "style": "lowerRoman"})",
       names_of({"1", "2", "3", "4", "i", "ii", "iii", "iv", "v", "vi"})},
      // Rebuilt from the defaults: the start number and the style go.
      {R"({"page": 5, "prefix": "B-", "includePrefix": true})",
       names_of({"1", "2", "3", "4", "B-5", "B-6", "B-7", "B-8", "B-9", "B-10"})},
      {R"({"page": 1, "startNumber": 3, "prefix": "A", "marker": "m"})",
       names_of({"3", "4", "5", "6", "B-7", "B-8", "B-9", "B-10", "B-11", "B-12"})},
      // The first page's section keeps what is not given.
      {R"({"page": 1, "style": "upperRoman"})",
       names_of({"III", "IV", "V", "VI", "B-7", "B-8", "B-9", "B-10", "B-11", "B-12"})},
      {R"({"page": 1, "remove": true})", names_of({"III", "IV", "V", "VI", "B-7", "B-8", "B-9", "B-10", "B-11", "B-12"})},
      {R"({"page": 5, "remove": true})", "null"},
      {R"({"page": 5, "remove": true})", "null"},
      {R"({"page": 3, "startNumber": 0, "style": "arabicFourDigits"})",
       names_of({"III", "IV", "0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008"})},
      {R"({"page": 3, "startNumber": 4294967301})",
       names_of({"III", "IV", "5", "6", "7", "8", "9", "10", "11", "12"})},
      {R"({"page": 3, "startNumber": 4294967296})",
       names_of({"III", "IV", "1", "2", "3", "4", "5", "6", "7", "8"})},
      {R"({"page": 0})", bad + "no page 0"},
      {R"({"page": 11})", bad + "no page 11"},
      {R"({"page": "3"})", bad + "missing page"},
      {R"({"page": 3.0})", bad + "missing page"},
      {"[3]", bad + "missing page"},
      {R"({"page": 2, "style": "roman"})",
       bad + "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
             "`lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, `arabicFourDigits`, `symbols`"},
  };
  // Stops at the first row that fails, because the rows after it would start from the wrong
  // sections.
  for (const Case& c : cases) ASSERT_TRUE(gives(*s, "layout.section", c.params, c.want));
  const std::vector<Section>& sections = doc_of(*s).sections;
  // The sections on pages 1 and 3 are left; the one on page 5 went with its "remove", and the
  // refused rows at the end added nothing.
  ASSERT_EQ(sections.size(), 2u);
  // Section starts are zero-based while the command's page is 1-based, so page 1 is start 0 and
  // page 3 is start 2.
  EXPECT_EQ(sections[0].start, 0u);
  // The number, prefix and marker come from the third row and outlive the fourth, which gave only
  // a style for the first page.
  EXPECT_EQ(sections[0].start_number, 3u);
  EXPECT_EQ(sections[0].prefix, "A");
  EXPECT_EQ(sections[0].marker, "m");
  EXPECT_EQ(sections[0].style, attrs::NumberStyle::upperRoman);
  EXPECT_EQ(sections[1].start, 2u);
  EXPECT_EQ(sections[1].style, attrs::NumberStyle::arabic) << "rebuilt without a style";
}

// A start number may be kept, replaced or cleared; a cleared one lets the numbering continue from
// the pages before.
TEST(LayoutSection, StartNumbersThatContinue) {
  struct Case {
    const char* start;  // the value of startNumber, or null for none
    std::optional<std::uint32_t> want;
  };
  // A value that is not a whole number of zero or more clears the number, 0 is raised to 1, and 12
  // is taken as it is. Only a missing key keeps the 9 the section had.
  const Case cases[] = {{"null", std::nullopt}, {"-3", std::nullopt}, {"2.5", std::nullopt}, {"\"7\"", std::nullopt},
                        {"0", 1},               {"12", 12},           {nullptr, 9}};
  for (const Case& c : cases) {
    Document doc = pages_of(3);
    // The section starts with the number 9, so that a number kept, cleared or replaced can be told
    // apart afterwards.
    doc.sections = {Section{0, 9}};
    auto s = session_on(doc);
    // A null pointer leaves the key out, while the text "null" sends a JSON null. The two give
    // different results: 9 is kept in the first case and cleared in the second.
    const std::string params = c.start ? std::string(R"({"page": 1, "startNumber": )") + c.start + "}" : R"({"page": 1})";
    ASSERT_NE(run(*s, "layout.section", params).find("names"), std::string::npos) << params;
    ASSERT_EQ(doc_of(*s).sections.size(), 1u);
    EXPECT_EQ(doc_of(*s).sections[0].start_number, c.want) << params;
  }
  // "remove" on the first page makes the section there when there is none.
  Document bare = pages_of(2);
  bare.sections.clear();
  auto s = session_on(bare);
  ASSERT_TRUE(gives(*s, "layout.section", R"({"page": 1, "remove": true})", names_of({"1", "2"})));
  // The section made is a default one, which is why the pages are named 1 and 2.
  EXPECT_EQ(doc_of(*s).sections, (std::vector<Section>{Section{}}));
}

// ---- Layers ----

// Three layers with ids 3 (top), 5 and 7 on a two-page document with a parent spread.
Document layers_document() {
  Document doc = pages_of(2);
  // The layer from Document::new_ goes, so a LayerId other than 3, 5 or 7 names no layer in this
  // document until a command makes one.
  doc.layers.clear();
  for (const std::uint64_t id : {3, 5, 7}) {
    Layer l;
    l.id = LayerId{id};
    l.name = "L" + std::to_string(id);
    doc.layers.push_back(l);
  }
  // Lifts next_id above the layer ids and the item ids from 10 to 27 that the tests give by hand,
  // so that ids the document hands out for new layers, frames and stories do not meet them.
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 100);
  return doc;
}

// The ids from the topmost layer down, since the front of `layers` is the top of the stack.
std::vector<std::uint64_t> layer_ids(const Document& doc) {
  std::vector<std::uint64_t> out;
  for (const Layer& l : doc.layers) out.push_back(l.id.value);
  return out;
}

TEST(Layers, NewLayersTakeTheColourCycle) {
  Document doc = pages_of(1);
  // The names expected below count from this one layer: the first new one is "Layer 2".
  ASSERT_EQ(doc.layers.size(), 1u);
  auto s = session_on(doc);
  const std::string made = run(*s, "layer.new", "{}");
  ASSERT_NE(made.find("\"id\":"), std::string::npos) << made;
  // A new layer goes on top, so it is found at the front. The reference points into the document
  // the session holds now and is not used after the next command.
  const Layer& second = doc_of(*s).layers.front();
  EXPECT_EQ(second.name, "Layer 2");
  EXPECT_EQ(second.color, (Rgb8{255, 0, 0}));
  EXPECT_EQ(made, R"({"id":)" + std::to_string(second.id.value) + "}");
  EXPECT_EQ(s->active_doc()->active_layer, second.id);
  EXPECT_TRUE(second.visible && second.printable && second.show_guides && !second.locked);
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "New Layer…");

  // An empty string is a name like any other and is kept, while a value that is not a string
  // counts as not given and the numbered name is used.
  ASSERT_NE(run(*s, "layer.new", R"({"name": ""})").find("id"), std::string::npos);
  EXPECT_EQ(doc_of(*s).layers.front().name, "");
  ASSERT_NE(run(*s, "layer.new", R"({"name": 5})").find("id"), std::string::npos);
  EXPECT_EQ(doc_of(*s).layers.front().name, "Layer 4");
  while (doc_of(*s).layers.size() < 16) ASSERT_NE(run(*s, "layer.new", "{}").find("id"), std::string::npos);
  // The loop before stops at 16 layers, which makes this one the seventeenth both in its name and
  // in the colour cycle.
  ASSERT_NE(run(*s, "layer.new", "{}").find("id"), std::string::npos);
  EXPECT_EQ(doc_of(*s).layers.front().name, "Layer 17");
  EXPECT_EQ(doc_of(*s).layers.front().color, (Rgb8{43, 155, 255})) << "the cycle came round";
}

TEST(Layers, MoveSetAndActivate) {
  auto s = session_on(layers_document());
  // `to` is a zero-based place counted from the top, and one beyond the end is cut to the last
  // place: 99 puts layer 3 at the bottom.
  ASSERT_TRUE(gives(*s, "layer.move", R"({"id": 3, "to": 99})", "null"));
  EXPECT_EQ(layer_ids(doc_of(*s)), (std::vector<std::uint64_t>{5, 7, 3}));
  // Without `to` the layer goes to the top.
  ASSERT_TRUE(gives(*s, "layer.move", R"({"id": 3})", "null"));
  EXPECT_EQ(layer_ids(doc_of(*s)), (std::vector<std::uint64_t>{3, 5, 7}));
  // From {3, 5, 7} layer 7 is taken out and put in at place 1, which gives {3, 7, 5}. Layer 5 is
  // therefore at index 2 in the checks that follow.
  ASSERT_TRUE(gives(*s, "layer.move", R"({"id": 7, "to": 1})", "null"));
  EXPECT_EQ(layer_ids(doc_of(*s)), (std::vector<std::uint64_t>{3, 7, 5}));
  EXPECT_TRUE(gives(*s, "layer.move", R"({"id": 4})", "invalid parameters for `layer.move`: no such layer"));
  EXPECT_TRUE(gives(*s, "layer.move", R"({"to": 1})", "invalid parameters for `layer.move`: no such layer"));

  ASSERT_TRUE(gives(*s, "layer.set", R"({"id": 5, "color": [10, 20, 30], "visible": false, "printable": 0})", "null"));
  // Fetched again after each layer.set, because a command that changes the document leaves the
  // session with another document object.
  const Layer* five = &doc_of(*s).layers[2];
  EXPECT_EQ(five->color, (Rgb8{10, 20, 30}));
  EXPECT_FALSE(five->visible);
  EXPECT_TRUE(five->printable) << "a flag that is not a bool is ignored";
  // Too few numbers, a number above 255, a float and a string. Such a colour is passed over
  // without refusing the command, so the name and the lock given beside it still apply.
  for (const char* colour : {"[10, 20]", "[10, 20, 300]", "[10, 20, 3.0]", "\"#ff0000\""}) {
    ASSERT_TRUE(gives(*s, "layer.set", std::string(R"({"id": 5, "name": "N", "locked": true, "color": )") + colour + "}",
                      "null"));
    five = &doc_of(*s).layers[2];
    EXPECT_EQ(five->color, (Rgb8{10, 20, 30})) << colour;
    EXPECT_EQ(five->name, "N");
    EXPECT_TRUE(five->locked);
  }
  EXPECT_TRUE(gives(*s, "layer.set", R"({"id": 9, "name": "x"})", "invalid parameters for `layer.set`: no such layer"));

  const std::uint64_t revision = s->active_doc()->revision;
  ASSERT_TRUE(gives(*s, "layer.activate", R"({"id": 7})", "null"));
  EXPECT_EQ(s->active_doc()->active_layer, LayerId{7});
  // Activating a layer counts as one revision, although it changes the session's state and not the
  // document's layers.
  EXPECT_EQ(s->active_doc()->revision, revision + 1);
  const std::size_t steps = s->active_doc()->history.undo.size();
  EXPECT_TRUE(gives(*s, "layer.activate", R"({"id": 8})", "invalid parameters for `layer.activate`: no such layer"));
  EXPECT_EQ(s->active_doc()->active_layer, LayerId{7});
  EXPECT_EQ(s->active_doc()->history.undo.size(), steps) << "no undo step";
}

TEST(Layers, DeleteTakesTheLayersObjects) {
  auto one = session_on(pages_of(1));
  // The refusal for the last layer comes even though no id is given at all.
  EXPECT_TRUE(gives(*one, "layer.delete", "{}", "invalid parameters for `layer.delete`: a document needs at least one layer"));

  Document doc = layers_document();
  Spread& page = *doc.spread_mut(SpreadRef::doc(0));
  page.items.push_back(share(square(10, LayerId{5}, 100)));
  Item locked = square(11, LayerId{5}, 200);
  // An object's own lock does not save it when its layer is deleted.
  locked.locked = true;
  page.items.push_back(share(std::move(locked)));
  page.items.push_back(share(square(12, LayerId{3}, 300)));
  doc.spread_mut(SpreadRef::parent(0))->items.push_back(share(square(13, LayerId{5}, 100)));
  // Two stories stand on layer 5. The first has its only frame there; the second gets a further
  // frame on layer 3 through the thread below, so only the first loses all its frames.
  const auto [frame_a, story] = *doc.add_text_frame(SpreadRef::doc(0), {50, 400, 250, 500}, LayerId{5}, "Text", {});
  const auto [frame_b, kept] = *doc.add_text_frame(SpreadRef::doc(1), {50, 400, 250, 500}, LayerId{5}, "Kept", {});
  const auto [frame_c, unused] = *doc.add_text_frame(SpreadRef::doc(1), {50, 600, 250, 700}, LayerId{3}, "", {});
  ASSERT_TRUE(doc.thread(frame_b, frame_c));
  (void)frame_a;
  (void)unused;
  auto s = session_on(doc);
  // Item 12 is on layer 3 and survives the deletion; the selection is cleared all the same.
  s->active_doc()->selection.items = {ItemId{12}};
  s->active_doc()->active_layer = LayerId{5};
  ASSERT_TRUE(gives(*s, "layer.delete", R"({"id": 5})", "null"));
  const Document& after = doc_of(*s);
  EXPECT_EQ(layer_ids(after), (std::vector<std::uint64_t>{3, 7}));
  for (const std::uint64_t id : {10u, 11u, 13u}) EXPECT_EQ(after.item(ItemId{id}), nullptr) << id;
  EXPECT_NE(after.item(ItemId{12}), nullptr);
  EXPECT_EQ(after.story(story), nullptr) << "a story whose frames all went goes too";
  ASSERT_NE(after.story(kept), nullptr) << "a story with a frame left stays";
  // The thread closes up over the deleted frame_b and leaves frame_c as the story's only frame.
  EXPECT_EQ(after.story(kept)->frames, std::vector<ItemId>{frame_c});
  EXPECT_TRUE(s->active_doc()->selection.empty());
  EXPECT_TRUE(after.check());
  // The active layer went: the next frame joins the topmost layer left.
  EXPECT_EQ(s->active_doc()->active_layer, LayerId{3});
  const std::string made = run(*s, "frame.create", R"({"rect": [10, 10, 60, 60], "content": "graphic"})");
  ASSERT_NE(made.find("id"), std::string::npos) << made;
  // A new item is appended to its spread, so the last item of spread 0 is the frame just made.
  EXPECT_EQ(doc_of(*s).item(doc_of(*s).spreads[0]->items.back()->id)->layer, LayerId{3});

  // An id that names no layer clears the selection and changes nothing else.
  s->active_doc()->selection.items = {ItemId{12}};
  // This answers "null" and is no refusal, so `gives` does not compare the state here; the lines
  // below check the layers and the selection instead.
  ASSERT_TRUE(gives(*s, "layer.delete", R"({"id": 99})", "null"));
  EXPECT_EQ(layer_ids(doc_of(*s)), (std::vector<std::uint64_t>{3, 7}));
  EXPECT_TRUE(s->active_doc()->selection.empty());
}

TEST(Layers, MergeAndDeleteUnused) {
  Document doc = layers_document();
  Spread& page = *doc.spread_mut(SpreadRef::doc(0));
  page.items.push_back(share(square(10, LayerId{5}, 100)));
  page.items.push_back(share(square(11, LayerId{7}, 200)));
  doc.spread_mut(SpreadRef::parent(0))->items.push_back(share(square(12, LayerId{5}, 100)));
  const std::string bad = "invalid parameters for `layer.merge`: ";
  struct Case {
    const char* params;
    std::string want;
    std::vector<std::uint64_t> layers;
  };
  // The count is of the listed ids other than the target, with repeats: [3, 5, 5] keeps layer 3
  // and gives 2. One unknown id refuses the whole command, and ids of the wrong kind are not read,
  // so ["3", -1] is the same as no list. An empty list with a target is accepted and merges
  // nothing.
  const Case cases[] = {
      {"{}", bad + "no layers", {3, 5, 7}},
      {R"({"ids": ["3", -1]})", bad + "no layers", {3, 5, 7}},
      {R"({"ids": [3, 9]})", bad + "no such layer", {3, 5, 7}},
      {R"({"ids": [3], "into": 9})", bad + "no such layer", {3, 5, 7}},
      {R"({"ids": [3], "into": 3})", R"({"merged":0})", {3, 5, 7}},
      {R"({"ids": [], "into": 3})", R"({"merged":0})", {3, 5, 7}},
      {R"({"ids": [3, 5, 5]})", R"({"merged":2})", {3, 7}},
  };
  for (const Case& c : cases) {
    // A fresh session for each row, so the rows do not depend on one another.
    auto s = session_on(doc);
    EXPECT_TRUE(gives(*s, "layer.merge", c.params, c.want));
    EXPECT_EQ(layer_ids(doc_of(*s)), c.layers) << c.params;
  }
  auto s = session_on(doc);
  ASSERT_TRUE(gives(*s, "layer.merge", R"({"ids": [3, 5]})", R"({"merged":1})"));
  EXPECT_EQ(doc_of(*s).item(ItemId{10})->layer, LayerId{3});
  EXPECT_EQ(doc_of(*s).item(ItemId{12})->layer, LayerId{3}) << "parent spreads too";
  EXPECT_EQ(doc_of(*s).item(ItemId{11})->layer, LayerId{7});
  // The other session is made from the same `doc`, so its second spread is the one the merge
  // started with.
  EXPECT_EQ(doc_of(*s).spreads[1], session_on(doc)->active_doc()->document->spreads[1]) << "a spread without moves is shared";

  // Unused layers: none without items; the others when every item stands on one.
  auto empty = session_on(layers_document());
  // With no items anywhere every layer is unused, and then none is deleted.
  EXPECT_TRUE(gives(*empty, "layer.deleteUnused", "{}", R"({"deleted":0})"));
  Document on_one = layers_document();
  on_one.spread_mut(SpreadRef::doc(1))->items.push_back(share(square(10, LayerId{5}, 100)));
  auto t = session_on(on_one);
  EXPECT_TRUE(gives(*t, "layer.deleteUnused", "[]", R"({"deleted":2})"));
  EXPECT_EQ(layer_ids(doc_of(*t)), (std::vector<std::uint64_t>{5}));
  // Items naming only layers the document lacks: the topmost layer stays.
  Document strays = layers_document();
  strays.spread_mut(SpreadRef::doc(1))->items.push_back(share(square(10, LayerId{42}, 100)));
  auto u = session_on(strays);
  // The item's layer 42 is not in the list, so all three layers are unused; layer 3 is kept as the
  // topmost and two go.
  EXPECT_TRUE(gives(*u, "layer.deleteUnused", "{}", R"({"deleted":2})"));
  EXPECT_EQ(layer_ids(doc_of(*u)), (std::vector<std::uint64_t>{3}));
}

TEST(Layers, OthersAndSelectItems) {
  Document doc = layers_document();
  // Layer 5 starts hidden, so the first command can show that hiding the others leaves it hidden.
  doc.layers[1].visible = false;
  auto s = session_on(doc);
  const auto visible = [&] {
    std::vector<bool> out;
    for (const Layer& l : doc_of(*s).layers) out.push_back(l.visible);
    return out;
  };
  ASSERT_TRUE(gives(*s, "layer.others", R"({"id": 5, "hide": true})", "null"));
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, false})) << "layer 5 keeps its own visibility";
  // Given together, the two flags leave only the named layer visible, whatever it was before.
  ASSERT_TRUE(gives(*s, "layer.others", R"({"id": 5, "hide": true, "show": true})", "null"));
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, false}));
  ASSERT_TRUE(gives(*s, "layer.others", R"({"id": 3, "lock": true})", "null"));
  // 2.0 is not an id and "yes" is not a bool. With no layer named, `show` reaches all three, and
  // the locks stay as the command before set them: layer 3 open, 5 and 7 locked.
  ASSERT_TRUE(gives(*s, "layer.others", R"({"id": 2.0, "show": true, "lock": "yes"})", "null"));
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(doc_of(*s).layers[0].locked);
  EXPECT_TRUE(doc_of(*s).layers[1].locked && doc_of(*s).layers[2].locked);
  ASSERT_TRUE(gives(*s, "layer.others", R"({"unlock": true})", "null"));
  EXPECT_FALSE(doc_of(*s).layers[1].locked);

  // Select All on Layer: the unlocked top-level items of the document spreads, a group as one.
  Document items = layers_document();
  // The layer is locked and hidden, yet its objects can still be selected by the command; only an
  // object's own lock keeps it out.
  items.layers[1].locked = true;
  items.layers[1].visible = false;
  Spread& page = *items.spread_mut(SpreadRef::doc(1));
  page.items.push_back(share(square(20, LayerId{5}, 100)));
  Item locked = square(21, LayerId{5}, 200);
  locked.locked = true;
  page.items.push_back(share(std::move(locked)));
  // The group counts by its own layer, 5, although its members are on 3 and 7. It is selected as
  // one item and its members are not listed.
  Item group(ItemId{22}, LayerId{5}, Shape::group, {});
  group.content = Content::Group({share(square(23, LayerId{3}, 300)), share(square(24, LayerId{7}, 400))});
  page.items.push_back(share(std::move(group)));
  items.spread_mut(SpreadRef::doc(0))->items.push_back(share(square(25, LayerId{5}, 100)));
  items.spread_mut(SpreadRef::parent(0))->items.push_back(share(square(26, LayerId{5}, 100)));
  items.spread_mut(SpreadRef::doc(0))->items.push_back(share(square(27, LayerId{3}, 100)));
  auto t = session_on(items);
  // A text selection and a page selection are put in place to show that selecting a layer's
  // objects drops both.
  t->active_doc()->selection.text = TextSel{};
  t->active_doc()->selection.page = 1;
  const std::uint64_t revision = t->active_doc()->revision;
  ASSERT_TRUE(gives(*t, "layer.selectItems", R"({"id": 5})", "null"));
  // Spread order comes first, then the order within the spread: 25 on the first spread, 20 and 22
  // on the second. 21 is locked, 26 is on a parent spread and 27 is on another layer.
  EXPECT_EQ(t->active_doc()->selection.items, (std::vector<ItemId>{ItemId{25}, ItemId{20}, ItemId{22}}));
  EXPECT_FALSE(t->active_doc()->selection.text || t->active_doc()->selection.page);
  EXPECT_EQ(t->active_doc()->revision, revision + 1);
  EXPECT_TRUE(t->active_doc()->history.undo.empty());
  // An id that names no layer is accepted and leaves nothing selected.
  ASSERT_TRUE(gives(*t, "layer.selectItems", R"({"id": 6})", "null"));
  EXPECT_TRUE(t->active_doc()->selection.empty());
}

}  // namespace layers_test
}  // namespace qv
