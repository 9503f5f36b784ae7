// Captions ("object.caption", live captions) and QR codes ("object.qrCode"), through
// Session::execute over the program's registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/captions/commands.hpp"
#include "engine/qr/commands.hpp"
#include "engine/session.hpp"
#include "creation_fixture.hpp"
#include "engine_fixture.hpp"
#include "geom/qr.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

using compose::test::group_of;
using compose::test::shape_item;
using test::creation::run;
using test::creation::session_on;
using test::js;

// A new document whose first spread holds graphic frame 1 (a 3000 × 2000 pixel JPEG shown 720
// points wide at (100, 100)), text frame 2 and empty frame 3.
Document caption_doc() {
  // The new document supplies the layer, the first spread and the parent spread that this and
  // later tests build on.
  Document doc = Document::new_(NewDocument{});
  Asset asset;
  asset.id = AssetId{1};
  asset.name = "photo.jpg";
  asset.mime = "image/jpeg";
  asset.link = "/pictures/photo.jpg";
  // 720 points are 10 inches, so 3000 pixels across them give the 300 pixels per inch expected for
  // {ppi}.
  asset.pixels = std::pair<std::uint32_t, std::uint32_t>{3000, 2000};
  doc.assets.insert_or_assign(AssetId{1}, share(std::move(asset)));
  const std::uint64_t layer = doc.layers.front().id.value;
  Item picture = shape_item(1, {100, 100, 820, 580}, {}, layer);
  Graphic g;
  g.asset = AssetId{1};
  g.size = {720, 480};
  // The graphic has its own transform inside the frame. Moving it to (100, 100) lays its 720 × 480
  // points exactly over the frame's box.
  g.xf = Affine::translate(100, 100);
  picture.content = g;
  picture.label = "cover";
  Item text = shape_item(2, {0, 600, 100, 700}, {}, layer);
  text.content = TextFrame{StoryId{50}};
  // The link is written at both ends: the frame names story 50, and the story lists frame 2.
  compose::test::add_story(doc, compose::test::story_of(50, "", {2}));
  Spread& s = *doc.spread_mut(SpreadRef::doc(0));
  s.items.push_back(share(std::move(picture)));
  s.items.push_back(share(std::move(text)));
  s.items.push_back(share(shape_item(3, {300, 600, 400, 700}, {}, layer)));
  // Lifts the counter above the ids set by hand (1 to 50), so items made by commands cannot
  // collide with them; a higher counter is kept.
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 100);
  return doc;
}

// Expects the JSON of a successful command with at least one id. The pointers are followed
// unchecked, so an error message must not get here.
ItemId cap_first_id(const std::string& result) { return ItemId{js(result).find("ids")->if_array()->front().as_u64().value()}; }

// The reference points into the session's current document. Use it at once, before another command
// puts a new document in place. The frame must be a text frame whose story exists.
const std::string& cap_text(const Session& s, ItemId frame) {
  const Document& doc = *s.active_doc()->document;
  return (*doc.stories.get(doc.item(frame)->content.text()->story))->text;
}

// A closed pair of braces is always replaced, by nothing if the name is unknown or empty:
// "a{nope}b{}c" becomes "abc". A brace that is never closed stays in the text with all that
// follows. A frame without a graphic has no name, size or resolution, so these come out empty.
TEST(Captions, TemplatesExpandAsTheTableSays) {
  const Document doc = caption_doc();
  const Item& picture = *doc.item(ItemId{1});
  const Item& text = *doc.item(ItemId{2});
  const struct {
    const Item* item;
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {&picture, "{name} {format} {path}", "photo.jpg JPEG /pictures/photo.jpg"},
      {&picture, "{dimensions} at {ppi}", "3000 \u00d7 2000 at 300"},
      {&picture, "{label}/{altText}", "cover/"},
      {&picture, "a{nope}b{}c", "abc"},
      {&picture, "left {name", "left {name"},
      {&picture, "{name} and { lone", "photo.jpg and { lone"},
      {&text, "{name}", ""},
      {&text, "{ppi}{dimensions}", ""},
  };
  for (const auto& c : cases) {
    // The transform is passed apart from the item, so the same picture can be measured as if it
    // were placed differently, as the scaled case below does.
    EXPECT_EQ(cmd::captions::fill(doc, *c.item, c.item->xf, c.text), c.expected) << c.text;
  }
  // Halving the width on the page doubles the resolution; a graphic without width writes nothing.
  EXPECT_EQ(cmd::captions::fill(doc, picture, Affine::scale(0.5, 0.5), "{ppi}"), "600");
  // Works on a copy because the document is const. Resolution divides the pixels by the width on
  // the page, so a width of zero has no answer.
  Item flat = picture;
  flat.content.graphic()->size.width = 0;
  EXPECT_EQ(cmd::captions::fill(doc, flat, {}, "{ppi}"), "");
}

// The picture's box runs from (100, 100) to (820, 580). By default the caption lies directly below
// and is 24 high: 580 to 604. Above with offset 2 its lower edge is at 98, and a height of 0.2 is
// raised to 1, so it starts at 97.
TEST(Captions, FramesArePlacedBesideTheBox) {
  // Beside the box a caption is 144 wide and as tall as the box, whatever `height` says: on the
  // left with offset 6 it runs from 94 - 144 = -50 to 94. A height given as a string is ignored,
  // and the default of 24 applies.
  const struct {
    std::string_view params;
    Rect rect;
  } cases[] = {
      {R"({"ids": [1]})", {100, 580, 820, 604}},
      {R"({"ids": [1], "position": "above", "offset": 2, "height": 0.2})", {100, 97, 820, 98}},
      {R"({"ids": [1], "position": "right", "height": 50})", {820, 100, 964, 580}},
      {R"({"ids": [1], "position": "left", "offset": 6})", {-50, 100, 94, 580}},
      {R"({"ids": [1], "height": "0.2"})", {100, 580, 820, 604}},
  };
  for (const auto& c : cases) {
    auto s = session_on(caption_doc());
    const std::string r = run(*s, "object.caption", c.params);
    // Makes sure the command succeeded before the result is parsed for the new id.
    ASSERT_EQ(r.substr(0, 7), R"({"ids":)") << c.params << " -> " << r;
    const Item& frame = *s->active_doc()->document->item(cap_first_id(r));
    const Rect b = frame.bounds();
    EXPECT_NEAR(b.x0, c.rect.x0, 1e-9) << c.params;
    EXPECT_NEAR(b.y0, c.rect.y0, 1e-9) << c.params;
    EXPECT_NEAR(b.x1, c.rect.x1, 1e-9) << c.params;
    EXPECT_NEAR(b.y1, c.rect.y1, 1e-9) << c.params;
    // No row gives a `text`, so this also shows that the default caption is the name of the asset.
    EXPECT_EQ(cap_text(*s, frame.id), "photo.jpg");
    EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{frame.id});
  }
}

TEST(Captions, TargetsErrorsRotationAndParents) {
  auto s = session_on(caption_doc());
  // Held to show that none of the refused calls below puts a new document in place.
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "object.caption", R"({"ids": [1], "position": "under"})"),
            "invalid parameters for `object.caption`: unknown position `under`");
  // Offset and height are each finite, but their sum with the box's edge passes the largest
  // double, so the position has to be checked after adding.
  EXPECT_EQ(run(*s, "object.caption", R"({"ids": [1], "offset": 1e308, "height": 1e308})"),
            "invalid parameters for `object.caption`: the caption would lie out of range");
  EXPECT_EQ(run(*s, "object.caption", R"({"ids": [1], "style": "Nope"})"),
            "invalid parameters for `object.caption`: no paragraph style `Nope`");
  // Through execute the named-targets rule refuses ids naming no object; the handler itself says so.
  EXPECT_EQ(cmd::captions::caption(*s, js(R"({"ids": [999]})")).error().message(),
            "invalid parameters for `object.caption`: nothing to caption");
  EXPECT_EQ(s->active_doc()->document, before);
  s->active_doc()->selection.items = {ItemId{3}};  // so the availability check passes
  // The missing id is skipped and frame 2 still gets its caption. The text is empty, since a text
  // frame has no asset to name.
  const std::string one = run(*s, "object.caption", R"({"ids": [999, 2]})");
  EXPECT_EQ(js(one).find("ids")->if_array()->size(), 1u);
  EXPECT_EQ(cap_text(*s, cap_first_id(one)), "");

  // A square of 100 turned 45°: the caption sits under the axis-aligned box of the turned outline.
  Document turned = caption_doc();
  // Half the diagonal, about 70.71. The box of the turned square spans 229.29 to 370.71 both ways,
  // so the caption starts at (229.29, 370.71).
  const double h = 50 * std::numbers::sqrt2;
  turned.spread_mut(SpreadRef::doc(0))->items.push_back(
      share(shape_item(4, {-50, -50, 50, 50}, Affine::translate(300, 300) * Affine::rotate(std::numbers::pi / 4),
                       turned.layers.front().id.value)));
  // Spreads are shared and const, so the parent is copied, changed and put back as a new one.
  Spread parent = *turned.parents.at(0);
  parent.items.push_back(share(shape_item(5, {0, 0, 10, 10}, {}, turned.layers.front().id.value)));
  turned.parents[0] = share(std::move(parent));
  auto t = session_on(std::move(turned));
  const std::string under = run(*t, "object.caption", R"({"ids": [4]})");
  ASSERT_EQ(under.substr(0, 7), R"({"ids":)") << under;
  const Rect b = t->active_doc()->document->item(cap_first_id(under))->bounds();
  EXPECT_NEAR(b.x0, 300 - h, 1e-9);
  EXPECT_NEAR(b.y0, 300 + h, 1e-9);
  const ItemId on_parent = cap_first_id(run(*t, "object.caption", R"({"ids": [5]})"));
  // The caption goes on the spread of the item it describes, here the parent, and not on the first
  // document spread.
  EXPECT_EQ(t->active_doc()->document->find(on_parent)->spread, SpreadRef::parent(0));
  EXPECT_TRUE(t->active_doc()->document->check());
}

TEST(Captions, LiveCaptionsFollowTheirSource) {
  auto s = session_on(caption_doc());
  // Both captions start with the same text. Only the first is made with `live`, so the second
  // shows what happens without the link.
  const ItemId live = cap_first_id(run(*s, "object.caption", R"({"ids": [1], "text": "{label}", "live": true})"));
  const ItemId fixed = cap_first_id(run(*s, "object.caption", R"({"ids": [1], "text": "{label}"})"));
  // The link keeps the template and not the filled text, so it can be filled again when the source
  // changes.
  EXPECT_EQ(s->active_doc()->document->item(live)->live_caption, (LiveCaption{ItemId{1}, "{label}"}));
  // Success gives a JSON object and failure plain text, so the first character tells them apart.
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "back"})").substr(0, 1), "{");
  EXPECT_EQ(cap_text(*s, live), "back");
  EXPECT_EQ(cap_text(*s, fixed), "cover");
  // Undo takes the caption's new text back with the relabelling.
  ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")");
  // One undo is enough: the refresh belongs to the step that changed the label and is no step of
  // its own.
  EXPECT_EQ(cap_text(*s, live), "cover");
  // A live caption in a group is refreshed; one whose source is gone keeps its text.
  ASSERT_EQ(run(*s, "object.group", R"({"ids": [)" + std::to_string(live.value) + R"(, 3]})").substr(0, 6), R"({"id":)");
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "grouped"})").substr(0, 1), "{");
  // The live caption is now a member of the group made above, so the search for captions has to go
  // into groups and not stop at the top level.
  EXPECT_EQ(cap_text(*s, live), "grouped");
  ASSERT_TRUE(s->execute("edit.clear", js(R"({"ids": [1]})")));
  // With item 1 removed there is nothing to fill the template from. The last text remains, and the
  // document still passes its check even though the link names a missing item.
  EXPECT_EQ(cap_text(*s, live), "grouped");
  EXPECT_TRUE(s->active_doc()->document->check());
}

// Steps in a document without live captions skip the walk for them while the spreads stay the
// same: a live caption made after such steps still follows its source.
TEST(Captions, ALiveCaptionMadeAfterStepsWithoutOneFollowsItsSource) {
  auto s = session_on(caption_doc());
  // Two steps without a live caption come first, so anything remembered about there being none is
  // in place when one is made.
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "first"})").substr(0, 1), "{");
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "second"})").substr(0, 1), "{");
  // The text is filled when the caption is made, from the label of that moment.
  const ItemId live = cap_first_id(run(*s, "object.caption", R"({"ids": [1], "text": "{label}", "live": true})"));
  EXPECT_EQ(cap_text(*s, live), "second");
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "third"})").substr(0, 1), "{");
  // Fails if the earlier finding of no live captions were kept although adding the caption changed
  // the spread.
  EXPECT_EQ(cap_text(*s, live), "third");
}

TEST(Captions, ParentSpreadCaptionsAreNeverRefreshed) {
  Document doc = caption_doc();
  // A copy of the parent spread is changed and put back, because the shared one is const.
  Spread parent = *doc.parents.at(0);
  Item frame = shape_item(6, {0, 0, 50, 20}, {}, doc.layers.front().id.value);
  Story story = compose::test::story_of(7, "old", {6});
  frame.content = TextFrame{StoryId{7}};
  // Linked just like a live caption on a page, so where it lies is the one reason for it to keep
  // its text.
  frame.live_caption = LiveCaption{ItemId{1}, "{label}"};
  parent.items.push_back(share(std::move(frame)));
  doc.parents[0] = share(std::move(parent));
  compose::test::add_story(doc, std::move(story));
  auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "object.label", R"({"ids": [1], "label": "new"})").substr(0, 1), "{");
  // The label is now "new", and the caption on the parent still reads "old".
  EXPECT_EQ(cap_text(*s, ItemId{6}), "old");
}

// ---- QR codes ----

std::string cap_qr(Session& s, std::string_view params) {
  // Returns the payload from a successful result and otherwise the whole message, so one table can
  // hold both. A message is not JSON: an empty object is parsed in its place, no `content` is
  // found, and the message is returned.
  const std::string r = run(s, "object.qrCode", params);
  const json::Value v = js(r.front() == '{' ? r : "{}");
  const json::Value* content = v.find("content");
  return content && content->if_string() ? content->if_string()->str() : r;
}

// Addresses and numbers lose the blanks around them. In mail and contact codes `;`, `,`, `:` and
// the backslash get a backslash in front, as they would otherwise end or split a field; an SMS
// text is left as it is. Empty contact fields are dropped, but an SMS code without number and
// message is still made.
TEST(QrCodes, PayloadsAsTheTableSays) {
  const struct {
    std::string_view params;
    std::string_view payload;
  } cases[] = {
      {R"({"content": "  https://example.org/a  "})", "https://example.org/a"},
      {R"({"type": "text", "content": "hello"})", "hello"},
      {R"({"type": "sms"})", "SMSTO::"},
      {R"({"type": "sms", "number": " 123 ", "message": "a;b,c:d"})", "SMSTO:123:a;b,c:d"},
      {R"({"type": "email", "to": "x@y.z", "subject": "a;b,c", "body": "back\\slash"})",
       R"(MATMSG:TO:x@y.z;SUB:a\;b\,c;BODY:back\\slash;;)"},
      {R"({"type": "vcard", "name": "Ann"})", "MECARD:N:Ann;;"},
      {R"({"type": "vcard", "name": "Ann", "phone": "1", "url": "http://a.b", "org": ""})",
       R"(MECARD:N:Ann;TEL:1;URL:http\://a.b;;)"},
      {R"({"type": "url"})", "invalid parameters for `object.qrCode`: nothing to encode"},
      {R"({"type": "fax"})", "invalid parameters for `object.qrCode`: unknown type `fax` (url, text, sms, email, vcard)"},
  };
  for (const auto& c : cases) {
    auto s = session_on(caption_doc());
    std::string params(c.params);
    // Puts the rectangle before the closing brace, so {"type": "sms"} becomes {"type": "sms",
    // "rect": [0, 0, 100, 100]}. This needs a row that already has a member, as the inserted text
    // starts with a comma.
    params.insert(params.size() - 1, R"(, "rect": [0, 0, 100, 100])");
    EXPECT_EQ(cap_qr(*s, params), c.payload) << c.params;
  }
}

TEST(QrCodes, NewCodesSquareInTheirRectangle) {
  auto s = session_on(caption_doc());
  const std::string r = run(*s, "object.qrCode", R"({"content": "hi", "rect": [0, 0, 200, 100]})");
  const ItemId id{js(r).find("id")->as_u64().value()};
  const Item& code = *s->active_doc()->document->item(id);
  // The code is fitted to the shorter side, 100, and centred, so its square runs from 50 to 150
  // across. Two empty modules on each side add 4 to the count. With 21 modules, the smallest QR
  // size, a module is 100 / 25 = 4, and the dark part spans 58 to 142 across and 8 to 92 down.
  const double m = 100.0 / (qv::qr::module_count("hi").value() + 4);
  // The corner patterns of a QR code are dark up to its edge on all four sides, so the bounds of
  // the path are those of the whole code.
  const Rect b = code.path.bounds().value();
  EXPECT_NEAR(b.x0, 50 + 2 * m, 1e-9);
  EXPECT_NEAR(b.x1, 150 - 2 * m, 1e-9);
  EXPECT_NEAR(b.y0, 2 * m, 1e-9);
  EXPECT_NEAR(b.y1, 100 - 2 * m, 1e-9);
  EXPECT_EQ(code.alt_text, "QR code: hi");
  EXPECT_EQ(code.fill.swatch, "[Black]");
  // New codes go to the front of the stacking order.
  EXPECT_EQ(s->active_doc()->document->spreads[0]->items.back()->id, id);
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{id});

  const DocPtr before = s->active_doc()->document;
  // The first code is still selected and could be re-encoded. Clearing the selection leaves `rect`
  // as the one possible place, and three numbers do not make a rectangle.
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "hi", "rect": [0, 0, 100]})"),
            "invalid parameters for `object.qrCode`: give `rect` or select a frame");
  // Each corner is finite, but the width would be 2e308, more than a double can hold.
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "hi", "rect": [-1e308, -1e308, 1e308, 1e308]})"),
            "invalid parameters for `object.qrCode`: the rectangle is out of range");
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "hi", "rect": [0, 0, 9, 9], "color": "Red"})"),
            "invalid parameters for `object.qrCode`: no swatch `Red`");
  // The largest QR code holds 2953 bytes, so 8000 fit in none.
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": ")" + std::string(8000, 'x') + R"(", "rect": [0, 0, 9, 9]})"),
            "invalid parameters for `object.qrCode`: too much content for a QR code");
  // A frame with text is refused, so a code never takes the place of its story.
  s->active_doc()->selection.items = {ItemId{2}};
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "hi"})"),
            "invalid parameters for `object.qrCode`: select an empty frame, a QR code, or give `rect`");
  EXPECT_EQ(s->active_doc()->document, before);

  Document bare = caption_doc();
  // The default colour is a swatch looked up by name like any other; without it the command is
  // refused.
  bare.swatches.clear();
  auto b2 = session_on(std::move(bare));
  EXPECT_EQ(run(*b2, "object.qrCode", R"({"content": "hi", "rect": [0, 0, 9, 9]})"),
            "invalid parameters for `object.qrCode`: no swatch `[Black]`");
}

TEST(QrCodes, FramesAndReencoding) {
  auto s = session_on(caption_doc());
  s->active_doc()->selection.items = {ItemId{3}};
  // The result gives the frame's id and not that of the code, which goes inside the frame as a
  // member of its content.
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "one"})"), R"({"content":"one","id":3})");
  const Item* frame = s->active_doc()->document->item(ItemId{3});
  ASSERT_NE(frame->content.group(), nullptr);
  // The id is copied out because `frame` points into a document that the next command replaces.
  const ItemId inner = frame->content.group()->items.at(0)->id;
  // The frame again: its code is replaced.
  EXPECT_EQ(run(*s, "object.qrCode", R"({"content": "two"})"), R"({"content":"two","id":3})");
  // Looked up again, since the command put a new document in place and the old pointer must not be
  // used.
  frame = s->active_doc()->document->item(ItemId{3});
  ASSERT_EQ(frame->content.group()->items.size(), 1u);
  // A new id means the old code was taken out and another put in; the size check above shows that
  // they do not pile up.
  EXPECT_NE(frame->content.group()->items[0]->id, inner);
  EXPECT_EQ(frame->content.group()->items[0]->alt_text, "QR code: two");

  // A turned code re-encoded with more content keeps its place, turn and square.
  const std::string made = run(*s, "object.qrCode", R"({"content": "a", "rect": [0, 0, 100, 100]})");
  const ItemId id{js(made).find("id")->as_u64().value()};
  const Affine turn = Affine::rotate(0.3);
  // The current document is const and shared, so the turn is made in a copy that then takes its
  // place. The selection is untouched and still holds the code, so the next call, without `rect`,
  // encodes it again.
  s->active_doc()->document = std::make_shared<const Document>([&] {
    Document d = *s->active_doc()->document;
    d.item_mut(id)->xf = turn;
    return d;
  }());
  const std::string longer(60, 'b');
  EXPECT_EQ(cap_qr(*s, R"({"content": ")" + longer + R"("})"), longer);
  const Item& code = *s->active_doc()->document->item(id);
  EXPECT_EQ(code.xf, turn);
  // The longer content needs more modules in the same square of 100, so each gets smaller. At
  // level M, 60 bytes take 33 modules: 100 / 37 is about 2.7, and the dark part spans 5.4 to 94.6.
  const double m = 100.0 / (qv::qr::module_count(longer).value() + 4);
  // These are the path's bounds in the item's own coordinates, before the turn, so they stay
  // parallel to the axes.
  const Rect b = code.path.bounds().value();
  EXPECT_NEAR(b.x0, 2 * m, 1e-9);
  EXPECT_NEAR(b.x1, 100 - 2 * m, 1e-9);
  EXPECT_NEAR(b.y1, 100 - 2 * m, 1e-9);
  EXPECT_EQ(code.alt_text, "QR code: " + longer);
  EXPECT_TRUE(s->active_doc()->document->check());
}

// Declared ahead because the next test uses it before its definition.
std::string cap_output(const std::string& command);

// Files placed through "file.place": {dimensions} and {ppi} agree with ImageMagick's identify.
TEST(Captions, DimensionsAndResolutionAgreeWithIdentify) {
  // The shell command returns zero only if both programs are found. Otherwise the test is skipped
  // and does not fail, as the tools are optional.
  if (std::system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no ImageMagick";
  }
  // The process id in the name keeps runs going on at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_cap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"a.jpg", "b.png"}) {
    const std::filesystem::path file = dir / name;
    ASSERT_EQ(std::system(("convert -size 640x360 gradient:red-blue " + file.string()).c_str()), 0);
    auto s = session_on(Document::new_(NewDocument{}));
    const std::string placed = run(*s, "file.place", R"({"path": ")" + file.string() + R"(", "x": 10, "y": 10, "width": 320})");
    ASSERT_EQ(placed.front(), '{') << placed;
    // Placing a file leaves its frame selected, which is where the id for the caption comes from.
    const ItemId frame = s->active_doc()->selection.items.at(0);
    const std::string caption = run(*s, "object.caption", R"({"ids": [)" + std::to_string(frame.value) + R"(], "text": "{dimensions}|{ppi}|{format}"})");
    ASSERT_EQ(caption.substr(0, 7), R"({"ids":)") << caption;
    const std::string w = cap_output("identify -format %w " + file.string());
    const std::string h = cap_output("identify -format %h " + file.string());
    // identify's own name for the format, such as JPEG or PNG, has to match what {format} writes.
    const std::string m = cap_output("identify -format %m " + file.string());
    // 640 pixels shown 320 points wide: 144 pixels per inch.
    EXPECT_EQ(cap_text(*s, cap_first_id(caption)), w + " \u00d7 " + h + "|144|" + m) << name;
  }
  std::filesystem::remove_all(dir);
}

// What a command prints, or none when it cannot run.
std::string cap_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appends exactly the bytes read, so output longer than the buffer or holding zero bytes comes
  // through whole. A read of zero bytes ends the loop.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // The exit status is not looked at: a command that fails shows through output that is missing or
  // different.
  pclose(p);
  return out;
}

// Wraps the text as one shell word. Inside single quotes just the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Payloads
// need this for their semicolons, question marks and backslashes.
std::string cap_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Codes drawn on a page and rendered come back from zbar's reader as the payload encoded, and
// libqrencode at level M makes codes of the same module count.
TEST(QrCodes, ZbarReadsTheRenderedCodesBack) {
  if (std::system("command -v zbarimg >/dev/null 2>&1 && command -v qrencode >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no zbarimg or qrencode";
  }
  const std::string_view cases[] = {
      R"({"content": "https://example.org/path?q=1"})",
      // ASCII: zbar reads byte-mode text without an ECI marker as Shift JIS when it can.
      R"({"type": "text", "content": "  Plain text, with spaces.  "})",
      R"({"type": "sms", "number": "+15551234", "message": "see you; at 5, ok?"})",
      R"({"type": "email", "to": "a@b.c", "subject": "x;y:z,w\\v", "body": "hello"})",
      R"({"type": "vcard", "name": "Doe\\; John", "org": "A:B", "phone": "123", "email": "d@e.f", "url": "http://g.h"})",
  };
  const std::filesystem::path png = std::filesystem::temp_directory_path() / ("qv_qr_" + std::to_string(::getpid()) + ".png");
  for (const std::string_view c : cases) {
    auto s = session_on(Document::new_(NewDocument{}));
    std::string params(c);
    params.insert(params.size() - 1, R"(, "rect": [100, 100, 400, 400])");
    // The payload is taken from the command's result, after trimming and escaping, since that is
    // the text the reader must give back.
    const std::string payload = cap_qr(*s, params);
    Renderer renderer;
    renderer.threads = 0;
    const std::optional<Rendered> page = renderer.render_page(*s->active_doc()->document, 0, false, 2, RenderOptions{});
    ASSERT_TRUE(page);
    const std::vector<std::uint8_t> bytes = page->to_png();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // zbarimg opens it.
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // With --raw the reader prints the data without the kind of code in front, followed by a line
    // break.
    EXPECT_EQ(cap_output("zbarimg --raw -q " + png.string()), payload + "\n") << c;
    const std::string ascii = cap_output("qrencode -l M -m 0 -t ASCII -o - " + cap_quoted(payload));
    // Without a margin (-m 0) qrencode prints one line for each row of modules, so the number of
    // line breaks is the module count.
    EXPECT_EQ(static_cast<int>(std::count(ascii.begin(), ascii.end(), '\n')), qv::qr::module_count(payload).value()) << c;
  }
  std::filesystem::remove(png);
}

}  // namespace
}  // namespace qv
