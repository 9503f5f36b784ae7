// The paste commands: objects from the clip document, text into text (formatted, anchored, plain),
// text into a new text frame, the clip's objects into a frame, and duplicating; run through the
// session over the program's registry.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/asset.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"
#include "engine/edit/commands.hpp"
#include "engine/file/place.hpp"
#include "creation_fixture.hpp"
#include "random_run.hpp"

namespace qv {
namespace {

using compose::test::frame_item;
using compose::test::group_of;
using compose::test::shape_item;
using compose::test::spread_of;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// Frame 40 in `paste_document` shows this asset, so copying that frame also tests whether the
// asset travels with it. The id is fixed by hand below 1001, the first id the counter hands out in
// these tests, so new objects don't collide with it.
constexpr AssetId kPicture{900};
// The character U+E00E in UTF-8, which stands in a story's text for one anchored object. It takes
// three bytes, and text positions here count bytes, so two anchored objects at a caret at 0 leave
// the caret at 6.
constexpr std::string_view kPasteMark = "\xEE\x80\x8E";

// Offsets are byte positions, and `anchor` may lie above `focus`, as in a selection dragged
// backwards. Without `cell` the range is in the story's own text; with it, the offsets count
// within that table cell or footnote instead.
TextSel sel_in(std::uint64_t story, std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = {}) {
  TextSel t;
  t.story = StoryId{story};
  t.anchor = anchor;
  t.focus = focus;
  t.cell = cell;
  return t;
}

// Brings an expected answer to compact JSON, so that a comparison doesn't hang on how the literal
// was spaced or escaped. Refusals are plain sentences that start with neither brace nor bracket,
// and they come back unchanged, so one table column can hold both kinds of answer.
std::string paste_norm(std::string_view text) {
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::string(text);
  return json::to_compact(test::js(text)).value();
}

// The text command document, and:
//   graphic frame 40 shows asset 900;
//   frame 70 (100, 720)–(400, 790) shows story 7 "Cells" and a 2 × 2 table (key 5);
//   frame 80 (100, 320)–(400, 380) shows story 8 "One\nTwo" in character style "Emphasis";
//   group 85 turned a fifth of a half turn at (300, 300) holds group 86 (scaled 2 × 0.5, turned 0.3)
//   holding the empty rectangle 87 (0, 0)–(400, 400);
//   layer 2 below layer 1; rectangle 45 (0, 0)–(20, 20) on layer 2;
//   document spread 1 of two pages with 36 pt margins; document spread 2 holding rectangle 90
//   (100, 100)–(150, 150).
Document paste_document() {
  // The ids below are fixed numbers that the expected answers rely on: the first object a command
  // creates gets 1001, the next 1002. Anything added here that draws on the document's counter
  // would shift those answers in most tables of this file.
  Document doc = test::text_document();
  doc.layers.emplace_back().id = LayerId{2};
  Asset a;
  a.id = kPicture;
  a.name = "picture.png";
  a.mime = "image/png";
  a.bytes = share(std::vector<std::uint8_t>{1, 2, 3});
  assets::insert_asset(doc.assets, std::move(a));
  Graphic g;
  g.asset = kPicture;
  doc.item_mut(ItemId{40})->content = g;

  // In a product of transforms the right-hand factor applies first. Group 86 is therefore turned
  // by 0.3 and then stretched 2 by 0.5, which skews it, and group 85 is turned about its own
  // origin before it moves to (300, 300). Rectangle 87 sits under both, so a command that looked
  // only at the frame's own transform would put things in the wrong place.
  Spread& s0 = *doc.spread_mut(SpreadRef::doc(0));
  s0.items.push_back(share(frame_item(70, 7, {100, 720, 400, 790})));
  s0.items.push_back(share(frame_item(80, 8, {100, 320, 400, 380})));
  s0.items.push_back(share(group_of(85, {group_of(86, {shape_item(87, {0, 0, 400, 400})},
                                                  Affine::scale(2, 0.5) * Affine::rotate(0.3))},
                                    Affine::translate(300, 300) * Affine::rotate(std::numbers::pi / 5))));
  s0.items.push_back(share(shape_item(45, {0, 0, 20, 20}, {}, 2)));

  Story cells = compose::test::story_of(7, "Cells", {70});
  // The table goes in at the end of the text, after the five bytes of "Cells", and adds its own
  // bytes there. Code that wants the whole story must therefore ask for `text.size()` and not
  // assume 5.
  cells.insert_table(cells.text.size(), Table::new_(5, 2, 2, 0, 0, 200));
  compose::test::add_story(doc, std::move(cells));
  Story styled = compose::test::story_of(8, "One\nTwo", {80});
  // The style is set on the existing runs before the story joins the document, so both paragraphs
  // carry it and a copy of any part of story 8 has a format that can be told from plain text.
  for (CharRun& r : styled.chars) r.format().style = "Emphasis";
  compose::test::add_story(doc, std::move(styled));

  Spread two = spread_of(2, {}, 3);
  // These margins set spread 1 apart from spread 0: a new text frame there is 600 − 2 × 36 = 528
  // points wide, while on spread 0 it takes the full 600.
  for (Page& p : two.pages) p.margins = {36, 36, 36, 36};
  doc.spreads.push_back(share(std::move(two)));
  doc.spreads.push_back(share(spread_of(1, {shape_item(90, {100, 100, 150, 150})}, 4)));
  return doc;
}

// Copies through the command with the given selection.
void copy_items(Session& s, std::vector<std::uint64_t> ids) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  for (const std::uint64_t id : ids) d.selection.items.push_back(ItemId{id});
  ASSERT_EQ(run(s, "edit.copy", "{}"), "null");
}

// Call this after `copy_items` when a test needs both clips: copying text leaves the copied
// objects in place, while copying objects drops the copied text. Only the first eight characters
// of the answer are compared, as the copied text itself follows them.
void copy_text(Session& s, TextSel range) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = range;
  ASSERT_EQ(run(s, "edit.copy", "{}").substr(0, 8), R"({"text":)");
}

// Returns what the command printed, its final newline included, which is why callers compare with
// "ok\n" or "yes\n". The redirection is added at the end and so covers the last program of a
// pipeline: an error from jq shows up in the result and fails the comparison. The exit status is
// not kept.
std::string paste_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "cannot run: " + command;
  std::array<char, 4096> buf;
  // `fread` returns 0 at the end of the output as well as on an error, and either ends the loop.
  // Each round appends just the bytes read, since the buffer has no terminating zero.
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

// When the tool is missing, `&&` keeps `echo` from running and the output isn't "yes\n". Callers
// then leave out the outside check, so the tests still run on a machine without these tools.
bool paste_have(const char* tool) { return paste_shell(std::string("command -v ") + tool + " >/dev/null && echo yes") == "yes\n"; }

// What jq finds in the saved document: "ok" when every page item (anchored ones and group members
// included) has an id of its own and every asset a graphic or poster names is in the file.
std::string jq_check(const Document& doc) {
  // A document that can't be saved gives a text starting with "save: ", which can't equal the
  // expected "ok\n", so the caller fails and prints the reason.
  const auto bytes = format::save(doc);
  if (!bytes) return "save: " + bytes.error().text();
  // The process id in the name keeps test programs that run at the same time from overwriting each
  // other's file.
  const auto file = std::filesystem::temp_directory_path() / ("qv_paste_" + std::to_string(::getpid()) + ".quorvel");
  // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
  // the file. With a named stream the last bytes could still be in its buffer when unzip opens the
  // file below.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
  // The saved file is a zip archive, and `..` in jq walks every value at every depth of its
  // document.json. An object counts as a page item when it has `id`, `layer` and `path` together,
  // which finds items inside groups and stories without knowing where they are kept. Ids 40, 41,
  // 41 give a length of 3 but a unique length of 2 and are reported; asset ids that are named but
  // not in `assets` remain after the subtraction.
  const std::string out = paste_shell(
      "unzip -p '" + file.string() +
      "' document.json | jq -r '[.. | objects | select(has(\"id\") and has(\"layer\") and has(\"path\")) | .id] as $ids"
      " | [.assets[]? | .id] as $have"
      " | ([.. | objects | select(has(\"asset\")) | .asset] + [.. | objects | select(has(\"poster\")) | .poster | "
      "select(. != null)]) as $refs"
      " | if ($ids | length) != ($ids | unique | length) then \"repeated ids\""
      " elif ($refs - $have) != [] then \"missing assets \\($refs - $have)\" else \"ok\" end'");
  std::filesystem::remove(file);
  return out;
}

// ---- Objects ----

// The kind of paste follows the insertion point and `text`.
TEST(EditPaste, ChoosesItsKind) {
  struct Case {
    const char* name;
    bool copy_objects;  // items 40 and 41 copied
    bool copy_words;    // "Hello" of story 1 copied (after the objects, so the text clip stays)
    std::optional<TextSel> sel;
    const char* params;
    const char* answer;  // the answer, or the start of it
  };
  // The order of choice shows in the answers. At a caret, copied words give `formatted` and copied
  // objects give `anchored`; without one, a non-empty `text` gives a new frame with its story, and
  // only then come the copied objects. A text clip alone is no source without a caret. Positions
  // follow from bytes: two object markers at 0 end at 2 × 3 = 6, and "Hello" put in at 11 ends at
  // 16.
  const Case cases[] = {
      {"a text clip only", false, true, {}, "{}", "invalid parameters for `edit.paste`: clipboard is empty"},
      {"nothing copied", false, false, {}, "{}", "invalid parameters for `edit.paste`: clipboard is empty"},
      {"an empty text counts as absent", true, false, {}, R"({"text": ""})", R"({"ids":[1001,1002]})"},
      {"a text that is a number", true, false, {}, R"({"text": 5})", R"({"ids":[1001,1002]})"},
      {"a text makes a frame though objects were copied", true, false, {}, R"({"text": "abc"})",
       R"({"id":1001,"story":1002})"},
      {"the copied words from outside make a frame too", false, true, {}, R"({"text": "Hello"})",
       R"({"id":1001,"story":1002})"},
      {"at a caret the objects are anchored", true, false, sel_in(1, 0, 0), "{}", R"({"anchored":2,"pos":6})"},
      {"at a caret the copied words come formatted", false, true, sel_in(1, 11, 11), R"({"inPlace": true})",
       R"({"formatted":true,"pos":16})"},
  };
  for (const Case& c : cases) {
    auto s = session_on(paste_document());
    if (c.copy_objects) copy_items(*s, {40, 41});
    if (c.copy_words) copy_text(*s, sel_in(1, 0, 5));
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    d.selection.text = c.sel;
    // Held by value so that it still names the document from before the command. A refusal must
    // leave exactly this one in place, and a paste must have stored it in its undo step.
    const DocPtr before = d.document;
    const std::string answer = run(*s, "edit.paste", c.params);
    EXPECT_EQ(answer, paste_norm(c.answer)) << c.name;
    if (answer.starts_with("invalid")) {
      EXPECT_EQ(d.document, before) << c.name;
      continue;
    }
    // The session is new and copying leaves no undo step, so exactly one step means that the
    // paste, with all it created, is undone at once.
    ASSERT_EQ(d.history.undo.size(), 1u) << c.name;
    EXPECT_EQ(d.history.undo.back().label, "Paste") << c.name;
    EXPECT_EQ(d.history.undo.back().document, before) << c.name;
    EXPECT_TRUE(sound_and_saves(*d.document)) << c.name;
    if (paste_have("unzip") && paste_have("jq")) {
      EXPECT_EQ(jq_check(*d.document), "ok\n") << c.name;
    }
  }
  // Paste in Place is not offered with only a text clip and no insertion point.
  auto s = session_on(paste_document());
  copy_text(*s, sel_in(1, 0, 5));
  s->active_doc()->selection = Selection{};
  // This refusal comes from the check whether the command is available, hence "not available right
  // now". A plain `edit.paste` in the same state starts and is then refused with "invalid
  // parameters". Tests must expect the wording that fits the command.
  EXPECT_EQ(run(*s, "edit.pasteInPlace", "{}"), "command `edit.pasteInPlace` is not available right now: clipboard is empty");
}

// Objects land on the first spread, moved by 12 points unless in place, the offset never growing;
// they go above everything there and are selected.
TEST(EditPaste, ObjectsLandOnTheFirstSpread) {
  struct Case {
    const char* params;
    double offset;
  };
  // Only the JSON value true pastes in place. The string "true" and the number 1 are treated as if
  // the key were absent, and the copy moves by 12.
  const Case cases[] = {
      {R"({"inPlace": true})", 0}, {"{}", 12}, {R"({"inPlace": false})", 12}, {R"({"inPlace": "true"})", 12},
      {R"({"inPlace": 1})", 12},
  };
  for (const Case& c : cases) {
    auto s = session_on(paste_document());
    copy_items(*s, {90});  // from the third spread
    // The second round shows that the offset is counted from the copied item and not from the last
    // paste: item 90 at (100, 100) lands at (112, 112) both times, not at (124, 124).
    for (int round = 0; round < 2; ++round) {
      const std::string answer = run(*s, "edit.paste", c.params);
      ASSERT_EQ(answer.substr(0, 8), R"({"ids":[)") << c.params;
      // Fetched anew after each command, since a paste puts a new document in place and a
      // reference from an earlier round would not show it.
      const Document& doc = doc_of(*s);
      const Item& pasted = *doc.spreads[0]->items.back();
      EXPECT_EQ(pasted.bounds(), (Rect{100 + c.offset, 100 + c.offset, 150 + c.offset, 150 + c.offset})) << c.params;
      EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{pasted.id});
      EXPECT_NE(pasted.id, ItemId{90});
    }
    // Item 90 was copied from this spread. It must still hold that one item, as the paste goes to
    // the first spread and not back to where the copy came from.
    EXPECT_EQ(doc_of(*s).spreads[2]->items.size(), 1u);
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
  }
}

// Layers: each copy keeps its layer where the target has it, else the target's first; threaded
// frames come back threaded in a new story each time; style names go as they are.
TEST(EditPaste, LayersThreadsAndStyleNames) {
  Document source = paste_document();
  {
    Story& one = *source.story_mut(StoryId{1});
    // A style name that the paste has to carry along as mere text. The style count taken further
    // down shows that no paragraph style is added for it.
    one.paras[0].style = "Nowhere";
  }
  make_mut(source.spreads[0]).items.push_back(share(frame_item(11, 1, {100, 400, 400, 440})));
  // A thread is recorded on both sides: frame 11 names story 1, and story 1 lists frame 11. Both
  // must be set by hand here, in thread order, as nothing else links them.
  source.story_mut(StoryId{1})->frames.edit().push_back(ItemId{11});
  auto s = session_on(source);
  copy_items(*s, {10, 11, 45});
  const std::size_t styles = doc_of(*s).styles->paragraph.size();

  // Back into the same document, twice.
  std::set<StoryId> stories;
  // Two rounds from one clip show that a paste doesn't use the clip up and that the second paste
  // shares no story with the first. The selection lists the copies in the order copied, so
  // `ids[0]` and `ids[1]` are the frames and `ids[2]` is rectangle 45.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(run(*s, "edit.paste", "{}").substr(0, 8), R"({"ids":[)");
    const std::vector<ItemId> ids = s->active_doc()->selection.items;
    ASSERT_EQ(ids.size(), 3u);
    const Document& doc = doc_of(*s);
    const TextFrame* a = doc.item(ids[0])->content.text();
    const TextFrame* b = doc.item(ids[1])->content.text();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->story, b->story) << "threaded to each other";
    EXPECT_NE(a->story, StoryId{1});
    EXPECT_TRUE(stories.insert(a->story).second) << "a new story each time";
    // The new story must list the new frames in the old order. If it still listed 10 and 11, the
    // copy would be tied to the original's frames.
    EXPECT_EQ(doc.story(a->story)->frames, (std::vector<ItemId>{ids[0], ids[1]}));
    EXPECT_EQ(doc.story(a->story)->paras[0].style, "Nowhere");
    EXPECT_EQ(doc.item(ids[2])->layer, LayerId{2}) << "its own layer in the source document";
    EXPECT_EQ(doc.styles->paragraph.size(), styles);
    EXPECT_TRUE(sound_and_saves(doc));
  }

  // Into a document whose layers have other ids.
  Document other = test::text_document();
  // With the layer renamed to 7, items that still name the old layer would point to nothing. The
  // two loops below therefore move every top-level item, on document and parent spreads alike,
  // before the document is used.
  other.layers.front().id = LayerId{7};
  // The loop variable is constant, so the cast is needed to pass it to `make_mut`, which hands out
  // the spread behind the shared handle for writing. `other` itself is not constant, so writing
  // through the cast is allowed.
  for (const Shared<Spread>& sp : other.spreads) {
    for (Shared<Item>& it : make_mut(const_cast<Shared<Spread>&>(sp)).items) make_mut(it).layer = LayerId{7};
  }
  for (const Shared<Spread>& sp : other.parents) {
    for (Shared<Item>& it : make_mut(const_cast<Shared<Spread>&>(sp)).items) make_mut(it).layer = LayerId{7};
  }
  // A second layer makes the expected answer a real choice: the copies name layers this document
  // lacks, and they must go to its first layer, 7, and not to its last, 8.
  other.layers.emplace_back().id = LayerId{8};
  // Adding a document also makes it the active one, so the next paste goes there. The clip belongs
  // to the session and survives the change.
  s->add_document(DocState(std::move(other), std::nullopt));
  ASSERT_EQ(run(*s, "edit.paste", "{}").substr(0, 8), R"({"ids":[)");
  for (const ItemId id : s->active_doc()->selection.items) EXPECT_EQ(doc_of(*s).item(id)->layer, LayerId{7});
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

// ---- Into a frame ----

TEST(EditPasteInto, Cases) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> copied;  // empty: a clip with nothing on its first spread
    std::vector<std::uint64_t> selected;
    const char* params;
    const char* answer;
    Point centre;  // where the pasted items' centre lands on the spread (NaN: not checked)
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Copies that miss the frame move together until their common box is centred on it. Items 45 and
  // 90 span (0, 0)–(150, 150), so their centre (75, 75) goes to (460, 300), a shift of (385, 225)
  // for both. Rectangle 41 pasted into itself already overlaps the frame and keeps its place. A
  // numeric `id` wins over the selection; a string is ignored.
  const Case cases[] = {
      {"a graphic frame takes the copies", {45}, {40}, "{}", R"({"id":40,"items":1})", {460, 150}},
      {"an empty rectangle, by id", {45, 90}, {}, R"({"id": 41})", R"({"id":41,"items":2})", {460, 300}},
      {"overlapping copies stay", {41}, {41}, "{}", R"({"id":41,"items":1})", {460, 300}},
      {"an id of the wrong type falls back to the selection", {45}, {41}, R"({"id": "40"})", R"({"id":41,"items":1})",
       {460, 300}},
      {"a group", {45}, {}, R"({"id": 20})",
       "invalid parameters for `edit.pasteInto`: paste into a graphic or empty frame (not a group or text frame)", {nan, nan}},
      {"a text frame", {45}, {10}, "{}",
       "invalid parameters for `edit.pasteInto`: paste into a graphic or empty frame (not a group or text frame)", {nan, nan}},
      {"two selected", {45}, {40, 41}, "{}", "invalid parameters for `edit.pasteInto`: select one frame to paste into",
       {nan, nan}},
      {"nothing selected", {45}, {}, "{}", "invalid parameters for `edit.pasteInto`: select one frame to paste into", {nan, nan}},
      {"an unknown id", {45}, {}, R"({"id": 999})", "no such item i999", {nan, nan}},
      {"an empty clip", {}, {40}, "{}", "invalid parameters for `edit.pasteInto`: the clipboard holds no objects", {nan, nan}},
  };
  for (const Case& c : cases) {
    auto s = session_on(paste_document());
    // Item 999 doesn't exist. Copying it succeeds and leaves a clip without objects, which is a
    // different state from never having copied.
    copy_items(*s, c.copied.empty() ? std::vector<std::uint64_t>{999} : c.copied);
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    for (const std::uint64_t id : c.selected) d.selection.items.push_back(ItemId{id});
    const DocPtr before = d.document;
    const std::string answer = run(*s, "edit.pasteInto", c.params);
    EXPECT_EQ(answer, paste_norm(c.answer)) << c.name;
    if (!answer.starts_with("{")) {
      EXPECT_EQ(d.document, before) << c.name;
      continue;
    }
    // The frame comes from `id` in some cases and from the selection in others, so the test reads
    // it from the answer and needs no column of its own for it.
    const ItemId frame_id{json::parse(answer).value().find("id")->as_u64().value()};
    const Item& frame = *doc_of(*s).item(frame_id);
    const Content::Group* group = frame.content.group();
    ASSERT_TRUE(group) << c.name;
    // `before` still holds the old document, so the outline from before the paste can be compared
    // with the new one.
    EXPECT_EQ(frame.path, before->item(frame_id)->path) << "the frame's outline stays";
    EXPECT_EQ(d.selection.items, std::vector<ItemId>{frame_id});
    if (!std::isnan(c.centre.x)) {
      // A helper group with the pasted members and the frame's transform, whose bounds are those
      // of the content and not of the frame's outline. Only the frame's own transform is applied,
      // so this measures places on the spread just for frames that aren't inside a group, as 40
      // and 41 here.
      Item members(ItemId{1}, LayerId{1}, Shape::group, PathData{});
      members.content = *group;
      members.xf = frame.xf;
      const Rect box = members.bounds();
      EXPECT_NEAR(box.center().x, c.centre.x, 1e-9) << c.name;
      EXPECT_NEAR(box.center().y, c.centre.y, 1e-9) << c.name;
    }
    EXPECT_EQ(d.history.undo.back().label, "Paste Into");
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
    if (paste_have("unzip") && paste_have("jq")) {
      EXPECT_EQ(jq_check(doc_of(*s)), "ok\n") << c.name;
    }
  }
}

// In a frame inside turned, scaled and nested groups, the copies keep their place on the spread:
// each stored transform is the inverse of the frame's full transform times the copy's, as cairo
// inverts and multiplies them.
TEST(EditPasteInto, UnderTurnedGroupsAgreesWithCairo) {
  // Both libraries keep the six numbers in the same order, with x' = a·x + c·y + e and y' = b·x +
  // d·y + f, while cairo calls them xx, yx, xy, yy, x0, y0. Swapping b and c would turn every
  // rotation the other way.
  const auto to_cairo = [](const Affine& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
    return c;
  };
  const auto to_affine = [](const cairo_matrix_t& c) { return Affine{c.xx, c.yx, c.xy, c.yy, c.x0, c.y0}; };
  // The parameter names fix the order, which matters because turning and stretching don't commute.
  // `Affine` products are written the other way round, with the outer transform on the left.
  const auto multiply = [](const cairo_matrix_t& inner, const cairo_matrix_t& outer) {
    cairo_matrix_t out;
    cairo_matrix_multiply(&out, &inner, &outer);  // inner first, then outer
    return out;
  };
  auto s = session_on(paste_document());
  const Document& doc = doc_of(*s);
  // Leads from rectangle 87's own coordinates to the spread: its own transform first, then that of
  // group 86, then that of the outermost group 85.
  cairo_matrix_t full = multiply(multiply(to_cairo(doc.item(ItemId{87})->xf), to_cairo(doc.item(ItemId{86})->xf)),
                                 to_cairo(doc.item(ItemId{85})->xf));
  // A copy, because cairo inverts in place and `full` is needed again to check where the items are
  // seen.
  cairo_matrix_t inverse = full;
  ASSERT_EQ(cairo_matrix_invert(&inverse), CAIRO_STATUS_SUCCESS);
  copy_items(*s, {41, 30});  // 30 is a turned text frame
  // Taken by value before the paste, since these are the transforms the copies had on the spread
  // and the results are measured against them.
  const Affine xf41 = doc_of(*s).item(ItemId{41})->xf;
  const Affine xf30 = doc_of(*s).item(ItemId{30})->xf;
  ASSERT_EQ(run(*s, "edit.pasteInto", R"({"id": 87})"), R"({"id":87,"items":2})");
  const Content::Group& pasted = *doc_of(*s).item(ItemId{87})->content.group();
  ASSERT_EQ(pasted.items.size(), 2u);
  const Affine originals[] = {xf41, xf30};
  for (std::size_t k = 0; k < 2; ++k) {
    // The item's transform leads to the spread and the inverse leads from there into the frame. If
    // the frame merely doubled everything, a copy seen at x = 100 would be stored at 50. These
    // copies overlap the frame, so no centring shift comes in.
    const cairo_matrix_t want = multiply(to_cairo(originals[k]), inverse);
    const Affine& got = pasted.items[k]->xf;
    EXPECT_NEAR(got.a, want.xx, 1e-9) << k;
    EXPECT_NEAR(got.b, want.yx, 1e-9) << k;
    EXPECT_NEAR(got.c, want.xy, 1e-9) << k;
    EXPECT_NEAR(got.d, want.yy, 1e-9) << k;
    EXPECT_NEAR(got.e, want.x0, 1e-6) << k;
    EXPECT_NEAR(got.f, want.y0, 1e-6) << k;
    // Seen on the spread: exactly where it was copied from.
    const cairo_matrix_t seen = multiply(to_cairo(got), full);
    EXPECT_NEAR(seen.x0, originals[k].e, 1e-6) << k;
    EXPECT_NEAR(seen.y0, originals[k].f, 1e-6) << k;
  }
  // The pasted text frame shows a new story whose thread holds it.
  const TextFrame* text = pasted.items[1]->content.text();
  ASSERT_TRUE(text);
  // Story 3 belongs to the original frame 30. The copy must not show it too, or an edit in one
  // frame would appear in the other.
  EXPECT_NE(text->story, StoryId{3});
  EXPECT_EQ(doc_of(*s).story(text->story)->frames, std::vector<ItemId>{pasted.items[1]->id});
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));

  // Pasted into again, the frame lets its earlier content go with its story; copies that miss the
  // frame are centred on it as the spread shows it, through its groups.
  const StoryId first = text->story;
  copy_items(*s, {45});
  ASSERT_EQ(run(*s, "edit.pasteInto", R"({"id": 87})"), R"({"id":87,"items":1})");
  EXPECT_FALSE(doc_of(*s).story(first)) << "the story of the frame pasted before is gone";
  // Two views of frame 87 are built from here: `seen` loses its content, so its bounds are those
  // of the outline, and `shown` becomes a group, so its bounds are those of the pasted rectangle.
  // `shown` must be copied before `seen` is emptied, and it takes the transform only after the
  // groups' transforms have been added to it.
  Item seen = *doc_of(*s).item(ItemId{87});
  Item shown = seen;
  const Affine chain =
      to_affine(multiply(to_cairo(doc_of(*s).item(ItemId{86})->xf), to_cairo(doc_of(*s).item(ItemId{85})->xf)));
  seen.xf = chain * seen.xf;
  seen.content = Content{};
  shown.xf = seen.xf;
  shown.shape = Shape::group;
  EXPECT_NEAR(shown.bounds().center().x, seen.bounds().center().x, 1e-6);
  EXPECT_NEAR(shown.bounds().center().y, seen.bounds().center().y, 1e-6);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));

  // A frame scaled to nothing along one axis is refused before anything changes.
  Document flat = paste_document();
  // The determinant is 1 × 1e-13, not exactly zero, so this also requires that a nearly flat frame
  // is refused. Dividing by so small a number would throw the copies' transforms out to enormous
  // values.
  flat.item_mut(ItemId{41})->xf = Affine::scale(1, 1e-13);
  auto f = session_on(std::move(flat));
  copy_items(*f, {45});
  const DocPtr before = f->active_doc()->document;
  EXPECT_EQ(run(*f, "edit.pasteInto", R"({"id": 41})"),
            "invalid parameters for `edit.pasteInto`: the frame's transform can't be inverted");
  EXPECT_EQ(f->active_doc()->document, before);
}

// ---- Duplicate and the nested steps ----

// "Paste in Place", "Duplicate" and a plain paste each leave one undo step, back to the document
// from before; the log holds the nested command first.
TEST(EditPaste, NestedCommandsMakeOneStep) {
  struct Case {
    const char* command;
    const char* params;
    bool text_sel;
    const char* label;
    const char* nested;
  };
  // The text "typed" differs from the copied "Hello", so this paste types it through
  // `text.insert`. The same text as in the clip would come in formatted instead, without that
  // nested command.
  const Case cases[] = {
      {"edit.pasteInPlace", "{}", false, "Paste in Place", "edit.paste"},
      {"edit.duplicate", "{}", false, "Duplicate", "transform.move"},
      {"edit.paste", R"({"text": "typed"})", true, "Paste", "text.insert"},
      {"edit.pasteWithoutFormatting", "{}", true, "Paste without Formatting", "text.insert"},
  };
  for (const Case& c : cases) {
    auto s = session_on(paste_document());
    // Both clips are filled, objects first so that the text copy doesn't get lost. Each command
    // then finds what it reads: the objects for Paste in Place, the words for Paste without
    // Formatting.
    copy_items(*s, {41});
    copy_text(*s, sel_in(1, 0, 5));
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    d.selection.items = {ItemId{45}};
    if (c.text_sel) d.selection.text = sel_in(1, 6, 6);
    const DocPtr before = d.document;
    const std::uint64_t logged = s->command_log.pushed();
    const std::string answer = run(*s, c.command, c.params);
    ASSERT_EQ(answer.substr(0, 1), "{") << c.command << ": " << answer;
    ASSERT_EQ(d.history.undo.size(), 1u) << c.command;
    EXPECT_EQ(d.history.undo.back().label, c.label);
    EXPECT_EQ(d.history.undo.back().document, before);
    // Two entries for one undo step: the nested command and the one that was called are both
    // logged, but only the outer one leaves a step and gives it its label. A nested command that
    // kept its own step would make the user undo twice.
    ASSERT_EQ(s->command_log.pushed(), logged + 2) << c.command;
    EXPECT_EQ(s->command_log[s->command_log.size() - 2].name, c.nested);
    EXPECT_EQ(s->command_log[s->command_log.size() - 1].name, c.command);
    ASSERT_EQ(run(*s, "edit.undo", "{}"), "{\"undone\":\"" + std::string(c.label) + "\"}");
    EXPECT_EQ(d.document, before);
  }
}

// A duplicate of a locked item lies on top of it and is selected; an unlocked one moves by 12.
TEST(EditDuplicate, LockedCopiesStay) {
  Document doc = paste_document();
  doc.item_mut(ItemId{41})->locked = true;
  auto s = session_on(std::move(doc));
  // The new ids follow the order of the selection: 1001 is the copy of the locked 41 and 1002 that
  // of 45. Rectangle 45 at (0, 0)–(20, 20) gives a copy at (12, 12)–(32, 32), while the copy of 41
  // has the bounds of its original.
  s->active_doc()->selection.items = {ItemId{41}, ItemId{45}};
  EXPECT_EQ(run(*s, "edit.duplicate", "{}"), R"({"ids":[1001,1002],"moved":2})");
  const Document& after = doc_of(*s);
  EXPECT_EQ(after.item(ItemId{1001})->bounds(), after.item(ItemId{41})->bounds());
  EXPECT_EQ(after.item(ItemId{1002})->bounds(), (Rect{12, 12, 32, 32}));
  EXPECT_EQ(s->active_doc()->selection.items, (std::vector<ItemId>{ItemId{1001}, ItemId{1002}}));
  EXPECT_FALSE(s->clipboard) << "the clipboard is neither read nor filled";
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(run(*s, "edit.duplicate", "{}"), "command `edit.duplicate` is not available right now: nothing selected");
}

// ---- Text ----

TEST(EditPasteText, EdgeCases) {
  struct Case {
    const char* name;
    const char* copy;  // "styled" (story 8, both paragraphs), "graphics" (40, 41), "with frame" (41, 10),
                       // "table" (story 7 from 2 to its end), "" nothing
    TextSel at;
    const char* command;
    const char* params;
    const char* answer;
    const char* text;  // the text at the insertion point afterwards ("#" for each object marker); "" unchecked
  };
  // The first cell of table 5, which story 7 holds. Offsets in a selection with this address start
  // at 0 in the cell's own text, which is empty in this document.
  const CellAddr cell{5, 0, 0};
  // Line ends are made LF before a given text is compared with the clip, so "One\r\nTwo" counts as
  // the copied "One\nTwo" and ends at 5 + 7 = 12. Into story text, the copied table brings "lls",
  // a line end, its three-byte marker and a line end, 8 bytes; in a cell the marker is left out
  // and 5 remain. Objects are anchored only in story text, and only if no text frame is among
  // them, even inside a group.
  const Case cases[] = {
      {"CR LF is the copied text", "styled", sel_in(1, 5, 5), "edit.paste", R"({"text": "One\r\nTwo"})",
       R"({"formatted":true,"pos":12})", "HelloOne\nTwo world"},
      {"a differing text is typed", "styled", sel_in(1, 5, 5), "edit.paste", R"({"text": "One\r\nThree"})",
       R"({"pos":14})", "HelloOne\nThree world"},
      {"an empty text at a caret counts as absent", "styled", sel_in(1, 5, 5), "edit.paste", R"({"text": ""})",
       R"({"formatted":true,"pos":12})", "HelloOne\nTwo world"},
      {"without formatting, the plain copy", "styled", sel_in(1, 0, 0), "edit.pasteWithoutFormatting", "{}",
       R"({"pos":7})", "One\nTwoHello world"},
      {"without formatting, an empty text", "styled", sel_in(1, 0, 0), "edit.pasteWithoutFormatting",
       R"({"text": ""})", "invalid parameters for `edit.paste`: the clipboard holds no text", ""},
      {"only marker characters", "", sel_in(1, 0, 0), "edit.paste", R"({"text": "\uE00E\uE009"})",
       "invalid parameters for `edit.paste`: the clipboard holds no text", ""},
      {"nothing copied, nothing given", "", sel_in(1, 0, 0), "edit.pasteWithoutFormatting", R"({"text": 3})",
       "invalid parameters for `edit.paste`: clipboard is empty", ""},
      {"two graphics anchored", "graphics", sel_in(1, 5, 5), "edit.paste", "{}", R"({"anchored":2,"pos":11})",
       "Hello## world"},
      {"graphics and a caret in a cell", "graphics", sel_in(7, 0, 0, cell), "edit.paste", "{}",
       "invalid parameters for `edit.paste`: clipboard is empty", ""},
      {"graphics and a caret in a cell, with text", "graphics", sel_in(7, 0, 0, cell), "edit.paste",
       R"({"text": "in cell"})", R"({"pos":7})", "in cell"},
      {"a text frame among the copies", "with frame", sel_in(1, 5, 5), "edit.paste", "{}",
       "invalid parameters for `edit.paste`: clipboard is empty", ""},
      {"a group holding a text frame counts as one", "with group", sel_in(1, 5, 5), "edit.paste", "{}",
       "invalid parameters for `edit.paste`: clipboard is empty", ""},
      {"a table into a cell arrives without it", "table", sel_in(7, 0, 0, cell), "edit.paste", "{}",
       R"({"formatted":true,"pos":5})", "lls\n\n"},
      {"a table into story text keeps it", "table", sel_in(1, 0, 0), "edit.paste", "{}", R"({"formatted":true,"pos":8})",
       ""},
      {"anchor above focus replaces the range", "styled", sel_in(1, 11, 6), "edit.paste", "{}",
       R"({"formatted":true,"pos":13})", "Hello One\nTwo"},
      {"a story that is gone", "styled", sel_in(77, 0, 0), "edit.paste", "{}", "no such story s77", ""},
  };
  for (const Case& c : cases) {
    auto s = session_on(paste_document());
    // Each name picks what is copied; "with group" takes rectangle 41 and group 20, which holds a
    // text frame. A name that matches none of these, such as the empty one, copies nothing and
    // leaves the new session without a clip.
    const std::string_view copy = c.copy;
    if (copy == "styled") copy_text(*s, sel_in(8, 0, 7));
    if (copy == "graphics") copy_items(*s, {40, 41});
    if (copy == "with frame") copy_items(*s, {41, 10});
    if (copy == "with group") copy_items(*s, {41, 20});
    // The range starts inside "Cells", after "Ce", and runs to the real end of the text, so that
    // it takes in the table as well as some letters before it.
    if (copy == "table") copy_text(*s, sel_in(7, 2, doc_of(*s).story(StoryId{7})->text.size()));
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    d.selection.text = c.at;
    const DocPtr before = d.document;
    const std::string answer = run(*s, c.command, c.params);
    EXPECT_EQ(answer, paste_norm(c.answer)) << c.name;
    if (!answer.starts_with("{")) {
      EXPECT_EQ(d.document, before) << c.name;
      // A refused paste must also leave the insertion point or range as it was, so the user can go
      // on typing in the same place.
      EXPECT_EQ(d.selection.text, c.at) << c.name;
      continue;
    }
    // Resolves to the cell's text when the selection names a cell and to the story's own text
    // otherwise, so the checks below serve both.
    const Story* text = d.document->text_story(c.at.story, c.at.cell);
    ASSERT_TRUE(text) << c.name;
    std::string shown = text->text;
    // Each search begins at the start again. That ends, because the "#" put in contains no marker,
    // so every round leaves one marker fewer.
    for (std::size_t at = shown.find(kPasteMark); at != std::string::npos; at = shown.find(kPasteMark)) shown.replace(at, 3, "#");
    if (!std::string_view(c.text).empty()) {
      EXPECT_EQ(shown, c.text) << c.name;
    }
    if (std::string_view(c.copy) == "table") {
      EXPECT_EQ(text->tables.size(), c.at.cell ? 0u : 1u) << c.name;
    }
    const std::uint64_t pos = json::parse(answer).value().find("pos")->as_u64().value();
    // After a paste the selection is a bare caret behind what was put in, still in the same story
    // and cell. This also holds when a range was replaced and when its anchor lay above its focus.
    EXPECT_EQ(d.selection.text, sel_in(c.at.story.value, pos, pos, c.at.cell)) << c.name;
    EXPECT_TRUE(sound_and_saves(*d.document)) << c.name;
  }
}

// What the copied story brings: its formats (character style kept), its table in story text, and
// fresh ids for the items anchored in it, with their assets, also in another document.
TEST(EditPasteText, StoryPasteKeepsFormatsAndGivesItemsFreshIds) {
  auto s = session_on(paste_document());
  // Story 1 gets the graphic 40 anchored at 5, then "llo" with the marker is copied.
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [40], "story": 1, "pos": 5})"), R"({"pos":8,"story":1})");
  copy_text(*s, sel_in(1, 2, 8));
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  d.selection.text = sel_in(1, 0, 0);
  ASSERT_EQ(run(*s, "edit.paste", "{}"), R"({"formatted":true,"pos":6})");
  // The second paste goes in at the caret the first one left at 6 and ends at 12. Two pastes are
  // needed to show that ids are new each time, and not merely different from those of the
  // original.
  ASSERT_EQ(run(*s, "edit.paste", "{}"), R"({"formatted":true,"pos":12})");
  const Story& one = *d.document->story(StoryId{1});
  ASSERT_EQ(one.objects.size(), 3u);
  std::set<ItemId> ids;
  for (const Shared<AnchoredObject>& o : one.objects) ids.insert(o->item.id);
  EXPECT_EQ(ids.size(), 3u) << "each pasted object has an id of its own";
  EXPECT_TRUE(sound_and_saves(*d.document));

  // In a document without the picture, the picture comes along.
  Document plain = test::text_document();
  plain.item_mut(ItemId{40})->content = Content{};  // its graphic names no asset
  s->add_document(DocState(std::move(plain), std::nullopt));
  s->active_doc()->selection.text = sel_in(3, 0, 0);
  ASSERT_EQ(run(*s, "edit.paste", "{}"), R"({"formatted":true,"pos":6})");
  const Document& other = doc_of(*s);
  const Graphic* g = other.story(StoryId{3})->objects.at(0)->item.content.graphic();
  ASSERT_TRUE(g);
  // Looks the asset up under the id that the pasted graphic now names, and doesn't require 900, so
  // it holds whether or not the asset is renumbered on its way.
  EXPECT_TRUE(other.assets.contains(g->asset));
  EXPECT_TRUE(sound_and_saves(other));
  // Anchored objects pasted from the clip document take fresh ids and their assets too.
  s->set_active(0);
  // Group 85 holds no text frame, so it may be anchored. It counts as one object, which with
  // rectangle 41 makes two markers and a caret at 6, while its members 86 and 87 need new ids as
  // well.
  copy_items(*s, {41, 85});
  s->set_active(1);
  s->active_doc()->selection = Selection{};
  s->active_doc()->selection.text = sel_in(3, 0, 0);
  ASSERT_EQ(run(*s, "edit.paste", "{}"), R"({"anchored":2,"pos":6})");
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  if (paste_have("unzip") && paste_have("jq")) {
    EXPECT_EQ(jq_check(doc_of(*s)), "ok\n");
    s->set_active(0);
    EXPECT_EQ(jq_check(doc_of(*s)), "ok\n");
  }
}

// Every road that brings a story's tables into a document gives them new keys from the document
// counter, so a table command given only a key finds the one table under it: story 7's table 5
// pasted as formatted text, as a new frame's story, in a copied frame pasted in place or into a
// second copy of the document, duplicated, or placed from a snippet. A key merely free in the target
// story repeated 5 or took one of another story's.
TEST(EditPasteText, TablesTakeKeysFromTheCounter) {
  // One way to bring a table into a document. `go` leaves the changed document active, and the
  // checks after it look only at that one. Assertions inside `go` end just the lambda.
  struct Road {
    const char* name;
    std::function<void(Session&)> go;
  };
  const auto caret_in_one = [](Session& s) {
    s.active_doc()->selection = Selection{};
    s.active_doc()->selection.text = sel_in(1, 0, 0);
  };
  const Road roads[] = {
      {"formatted paste into story text",
       [&](Session& s) {
         copy_text(s, sel_in(7, 2, doc_of(s).story(StoryId{7})->text.size()));
         caret_in_one(s);
         ASSERT_EQ(run(s, "edit.paste", "{}").substr(0, 18), R"({"formatted":true,)");
         ASSERT_EQ(run(s, "edit.paste", "{}").substr(0, 18), R"({"formatted":true,)");
       }},
      {"the text clip as a new frame",
       [&](Session& s) {
         copy_text(s, sel_in(7, 2, doc_of(s).story(StoryId{7})->text.size()));
         s.active_doc()->selection = Selection{};
         // The arguments are built as an object and not written as text, because the copied text
         // holds line ends and marker characters that would have to be escaped. It equals the text
         // clip exactly, so the new frame gets the copied story with its table instead of typed
         // letters.
         json::Object args;
         args.insert_or_assign("text", json::Value(s.text_clipboard->text));
         ASSERT_TRUE(s.execute("edit.paste", json::Value(std::move(args))));
       }},
      {"a copied frame pasted in place",
       [&](Session& s) {
         copy_items(s, {70, 80});
         s.active_doc()->selection = Selection{};
         ASSERT_EQ(run(s, "edit.pasteInPlace", "{}").substr(0, 7), R"({"ids":)");
       }},
      {"a copied frame pasted into another copy of the document",
       [&](Session& s) {
         copy_items(s, {70});
         s.add_document(DocState(paste_document(), std::nullopt));
         ASSERT_EQ(run(s, "edit.paste", "{}").substr(0, 7), R"({"ids":)");
       }},
      {"a duplicated frame",
       [&](Session& s) {
         s.active_doc()->selection = Selection{};
         s.active_doc()->selection.items = {ItemId{70}};
         ASSERT_EQ(run(s, "edit.duplicate", "{}").substr(0, 7), R"({"ids":)");
       }},
      {"a snippet placed",
       [&](Session& s) {
         copy_items(s, {70});
         // This road doesn't run a paste command: the clip is turned into snippet bytes and placed
         // from them, so the table also passes through saving and loading before it gets its key.
         const auto bytes = cmd::file::snippet_bytes_of(*s.clipboard);
         ASSERT_TRUE(bytes);
         ASSERT_TRUE(cmd::file::snippet_place_bytes(s, {}, *bytes));
       }},
  };
  for (const Road& road : roads) {
    auto s = session_on(paste_document());
    // Read before the road runs. Every key given afterwards must be larger. This also serves the
    // road that changes to another document, as that one is built by the same function and starts
    // from the same counter.
    const std::uint64_t counter = s->active_doc()->document->next_id;
    road.go(*s);
    // A failed assertion inside the lambda doesn't stop the test, so it is asked for here.
    // Otherwise the checks below would run on a document in which the paste never happened.
    if (::testing::Test::HasFatalFailure()) return;
    const Document& doc = doc_of(*s);
    // Maps each table key to the story that holds it. `emplace` doesn't overwrite and reports
    // false when the key is already there, which is just the case of two stories sharing a key.
    std::map<std::uint64_t, StoryId> holder;
    for (const auto& [id, story] : doc.stories) {
      for (const auto& [key, table] : story->tables) {
        EXPECT_TRUE(holder.emplace(key, id).second) << road.name << ": table " << key << " in two stories";
        if (id != StoryId{7}) {
          EXPECT_GT(key, counter) << road.name << ": a key the counter never gave";
        }
      }
    }
    // At least the original and one copy. Without this, a road that lost the table would pass, as
    // the loops would find nothing to object to.
    EXPECT_GE(holder.size(), 2u) << road.name;
    for (const auto& [key, id] : holder) {
      // The command gets the key alone and must name the story found in the loop above. With a
      // repeated key it could report only one of the two stories, and the other table could not be
      // reached.
      const std::string report = run(*s, "table.get", R"({"table": )" + std::to_string(key) + "}");
      EXPECT_NE(report.find(R"("story":)" + std::to_string(id.value) + ","), std::string::npos)
          << road.name << ": table " << key << " reported as " << report.substr(0, 200);
    }
    EXPECT_TRUE(sound_and_saves(doc)) << road.name;
  }
}

// Under tracked changes, a formatted or anchored paste in a story's own text keeps the replaced
// range marked deleted and marks what it put in as inserted; in a footnote the range goes.
TEST(EditPasteText, TrackedChanges) {
  Document doc = paste_document();
  doc.settings.track_changes = true;
  // The note's marker goes at the end of "Hello world", so the story text closes with its three
  // bytes and the ranges below keep their offsets.
  doc.story_mut(StoryId{1})->insert_note(11, "note text", ParaFormat{});
  struct Case {
    const char* copy;
    TextSel at;
    const char* answer;
  };
  // The replaced "Hello" stays, so the new content goes in behind it at 5: the text ends at 5 + 7
  // = 12 and the two object markers at 5 + 6 = 11.
  const Case cases[] = {
      {"styled", sel_in(1, 0, 5), R"({"formatted":true,"pos":12})"},
      {"graphics", sel_in(1, 0, 5), R"({"anchored":2,"pos":11})"},
  };
  for (const Case& c : cases) {
    auto s = session_on(doc);
    if (std::string_view(c.copy) == "styled") {
      copy_text(*s, sel_in(8, 0, 7));
    } else {
      copy_items(*s, {40, 41});
    }
    s->active_doc()->selection = Selection{};
    s->active_doc()->selection.text = c.at;
    ASSERT_EQ(run(*s, "edit.paste", "{}"), paste_norm(c.answer)) << c.copy;
    const Story& one = *doc_of(*s).story(StoryId{1});
    EXPECT_EQ(one.text.substr(0, 5), "Hello") << "the range stays";
    EXPECT_EQ(one.format_at(0).over->change, attrs::ChangeMark::deleted) << c.copy;
    EXPECT_EQ(one.format_at(5).over->change, attrs::ChangeMark::inserted) << c.copy;
    // The last three bytes are the footnote's marker, so `size() - 4` is the "d" of "world". It
    // was there before and was not replaced, so it must carry no mark.
    EXPECT_EQ(one.format_at(one.text.size() - 4).over->change, std::nullopt) << c.copy;
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
  // In a footnote: deleted.
  auto s = session_on(doc);
  copy_text(*s, sel_in(8, 0, 3));
  const std::uint64_t note = doc_of(*s).story(StoryId{1})->notes[0]->id;
  s->active_doc()->selection = Selection{};
  // A footnote is addressed through the same optional cell as a table cell, with the note's id in
  // it. The range 0 to 5 of "note text" is "note ", and its removal leaves "One" directly before
  // "text".
  s->active_doc()->selection.text = sel_in(1, 0, 5, CellAddr::footnote(note));
  ASSERT_EQ(run(*s, "edit.paste", "{}"), R"({"formatted":true,"pos":3})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->notes[0]->text.text, "Onetext");

  // With tracking off, what is pasted after a tracked deletion is no change: accepting all keeps it.
  Document off = paste_document();
  // The caret used below stands right behind these deleted letters. Had the paste taken over their
  // format, its content would carry the deletion mark too, and accepting all changes would remove
  // it.
  off.story_mut(StoryId{1})->format_chars(0, 5, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  for (const char* copy : {"styled", "graphics"}) {
    auto u = session_on(off);
    if (std::string_view(copy) == "styled") {
      copy_text(*u, sel_in(8, 0, 7));
    } else {
      copy_items(*u, {40, 41});
    }
    u->active_doc()->selection = Selection{};
    u->active_doc()->selection.text = sel_in(1, 5, 5);
    ASSERT_EQ(run(*u, "edit.paste", "{}").substr(0, 1), "{") << copy;
    EXPECT_EQ(doc_of(*u).story(StoryId{1})->format_at(5).over->change, std::nullopt) << copy;
    // Measured from the growth of the text, as the two clips differ in length. For the styled clip
    // it is 7: accepting removes the five bytes of "Hello", and 11 + 7 − 5 = 13 must remain.
    const std::size_t pasted = doc_of(*u).story(StoryId{1})->text.size() - off.story(StoryId{1})->text.size();
    EXPECT_EQ(run(*u, "changes.acceptAll").substr(0, 1), "{") << copy;
    EXPECT_EQ(doc_of(*u).story(StoryId{1})->text.size(), off.story(StoryId{1})->text.size() + pasted - 5) << copy;
    EXPECT_TRUE(sound_and_saves(doc_of(*u))) << copy;
  }
}

// Without formatting, the copied text comes plain: footnote references and other markers gone, a
// forced line break made a paragraph break, in the format at the caret.
TEST(EditPasteText, WithoutFormattingDropsMarkersAndBreaks) {
  Document doc = paste_document();
  Story& one = *doc.story_mut(StoryId{1});
  // The line break goes in first, at 5. The note's marker at 3 then pushes it along by three
  // bytes; in the other order the break would need a different offset to stand behind "Hello".
  one.insert(5, "\xE2\x80\xA8");  // a forced line break after "Hello"
  one.insert_note(3, "note", ParaFormat{});
  auto s = session_on(std::move(doc));
  copy_text(*s, sel_in(1, 0, doc_of(*s).story(StoryId{1})->text.size()));
  s->active_doc()->selection = Selection{};
  s->active_doc()->selection.text = sel_in(3, 0, 0);
  // "Hello", a line end and " world" make 5 + 1 + 6 = 12 bytes. The note's marker adds none, and
  // the forced break, three bytes in UTF-8, has become a single one.
  ASSERT_EQ(run(*s, "edit.pasteWithoutFormatting", "{}"), R"({"pos":12})");
  const Story& three = *doc_of(*s).story(StoryId{3});
  EXPECT_EQ(three.text, "Hello\n worldRotated");
  EXPECT_EQ(three.paras.size(), 2u);
  EXPECT_TRUE(three.notes.empty());
}

// A licence text with CR LF line ends (unix2dos), pasted as plain text, gives back the file as it was.
TEST(EditPasteText, PlainPasteOfACrLfFileEqualsTheFile) {
  const std::filesystem::path licence = "/usr/share/common-licenses/GPL-3";
  // The test needs files and programs that not every system has, so their absence skips it instead
  // of failing it.
  if (!std::filesystem::exists(licence) || !paste_have("unix2dos") || !paste_have("cmp")) GTEST_SKIP() << "no GPL-3, unix2dos or cmp";
  const auto dir = std::filesystem::temp_directory_path() / ("qv_gpl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string dos = (dir / "gpl.dos").string();
  // With -n the result goes to a new file and the licence stays untouched, so it can serve below
  // as the text to compare with. Printing "done" only on success makes an error visible in the
  // comparison.
  ASSERT_EQ(paste_shell("unix2dos -q -n '" + licence.string() + "' '" + dos + "' && echo done"), "done\n");
  std::ifstream in(dos, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Makes sure that the input really has CR LF line ends. If the conversion had done nothing, the
  // comparison at the end would succeed without testing anything.
  ASSERT_NE(bytes.str().find("\r\n"), std::string::npos);
  auto s = session_on(test::text_document());
  // The range covers all of "Hello world", so the story afterwards holds the pasted text alone and
  // can be compared byte for byte.
  s->active_doc()->selection.text = sel_in(1, 0, 11);
  json::Object params;
  params.insert_or_assign("text", json::Value(bytes.str()));
  ASSERT_TRUE(s->execute("edit.pasteWithoutFormatting", json::Value(std::move(params))));
  const std::string back = (dir / "gpl.back").string();
  // The temporary stream closes at the end of the statement, so the file is complete when cmp
  // reads it.
  std::ofstream(back, std::ios::binary) << doc_of(*s).story(StoryId{1})->text;
  EXPECT_EQ(paste_shell("cmp '" + licence.string() + "' '" + back + "' && echo same"), "same\n");
  std::filesystem::remove_all(dir);
}

// ---- New text frames ----

TEST(EditPasteFrame, Cases) {
  std::string overflowing;
  // Four hundred lines are more than a page-high frame can show, which gives the case where the
  // frame must not shrink.
  for (int i = 0; i < 400; ++i) overflowing += "many lines of text\n";
  struct Case {
    const char* name;
    std::string params;
    const char* answer;
    Rect x_extent;  // x0, x1 of the frame; y0, y1 unused
    Point centre;
    bool shrunk;
  };
  // Without a point, the frame fills the page within its margins: 0 to 600 on the first page, 36
  // to 564 on spread 1, centred at (300, 400). A point becomes the centre but is limited to
  // ±100,000 on each axis, so 1e308 gives x from 100,000 − 264 to 100,000 + 264, half of the 528
  // points on either side. An `at` without two numbers counts as absent, while a wrong `spread` is
  // refused.
  const Case cases[] = {
      {"one short line on the first page", R"({"text": "Short line"})", R"({"id":1001,"story":1002})", {0, 0, 600, 0},
       {300, 400}, true},
      {"at a point far right of the second spread", R"({"text": "x", "spread": 1, "at": [100000000, 0]})",
       R"({"id":1001,"story":1002})", {100000 - 264, 0, 100000 + 264, 0}, {100000, 0}, true},
      {"at huge numbers", R"({"text": "x", "spread": 1, "at": [1e308, -1e308]})", R"({"id":1001,"story":1002})",
       {100000 - 264, 0, 100000 + 264, 0}, {100000, -100000}, true},
      {"at a point that is not a point", R"({"text": "x", "spread": 1, "at": [5]})", R"({"id":1001,"story":1002})",
       {36, 0, 564, 0}, {300, 400}, true},
      {"an overflowing text keeps the full size", "{\"text\": " + json::to_compact(json::Value(overflowing)).value() + "}",
       R"({"id":1001,"story":1002})", {0, 0, 600, 0}, {300, 400}, false},
      {"spread 7", R"({"text": "x", "spread": 7})", "invalid parameters for `edit.paste`: no such spread", {}, {}, false},
      {"a parent spread", R"({"text": "x", "spread": {"kind": "parent", "index": 0}})", R"({"id":1001,"story":1002})",
       {0, 0, 600, 0}, {300, 400}, true},
      {"a malformed spread", R"({"text": "x", "spread": {"kind": "other", "index": 0}})",
       "invalid parameters for `edit.paste`: `spread.kind` must be `doc` or `parent`", {}, {}, false},
  };
  for (const Case& c : cases) {
    Document doc = paste_document();
    // Layer 3 is added last and made active, so a frame that went to the first layer would be
    // noticed.
    doc.layers.emplace_back().id = LayerId{3};
    auto s = session_on(std::move(doc));
    s->active_doc()->active_layer = LayerId{3};
    const DocPtr before = s->active_doc()->document;
    const std::string answer = run(*s, "edit.paste", c.params);
    EXPECT_EQ(answer, paste_norm(c.answer)) << c.name;
    if (!answer.starts_with("{")) {
      EXPECT_EQ(s->active_doc()->document, before) << c.name;
      continue;
    }
    const Document& d = doc_of(*s);
    const Item& frame = *d.item(ItemId{1001});
    const Rect box = frame.bounds();
    EXPECT_NEAR(box.x0, c.x_extent.x0, 1e-9) << c.name;
    EXPECT_NEAR(box.x1, c.x_extent.x1, 1e-9) << c.name;
    EXPECT_NEAR(box.center().x, c.centre.x, 1e-9) << c.name;
    EXPECT_NEAR(box.center().y, c.centre.y, 1e-9) << c.name;
    EXPECT_EQ(frame.layer, LayerId{3}) << "the active layer";
    // Composes the new story through the session's own cache, so the height expected below comes
    // from the same line layout as the one on the page.
    const compose::ComposedRef composed = s->cache->get(d, StoryId{1002});
    if (c.shrunk) {
      ASSERT_FALSE(composed->overset) << c.name;
      const TextFrame& options = *frame.content.text();
      // The frame shrinks to its text plus insets and half a point of slack, but not below 12.
      // With no insets, a depth of 14 gives 14.5 and a depth of 5 gives 12. The centre was checked
      // above, so the shrinking takes place evenly around it.
      EXPECT_NEAR(box.height(), std::max(12.0, composed->frames[0].depth + options.options.inset.top +
                                                   options.options.inset.bottom + 0.5), 1e-9)
          << c.name;
      EXPECT_EQ(d.story(StoryId{1002})->paras[0].style, d.styles->default_paragraph);
    } else {
      EXPECT_GT(box.height(), 700) << c.name;
    }
    EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{1001}});
    EXPECT_FALSE(s->active_doc()->selection.text);
    EXPECT_TRUE(sound_and_saves(d)) << c.name;
  }
}

// ---- Arguments and runs ----

// Random runs of the anchored and paste commands with copies, selections, undo and redo: after each
// step the model's check passes, a refusal changes nothing, undo gives back the document from before
// and redo the one after.
TEST(EditPasteRandom, CommandsUndoAndRedoKeepTheDocumentSound) {
  const auto start = [](std::uint32_t) { return session_on(paste_document()); };
  // Chooses the next command from `rng` alone, so a failing seed can be run again. It also sets
  // the selection the command will read, as a user would before calling it. Many choices are meant
  // to be refused: a position one byte past the end, an anchored object that isn't there, or an
  // item that can't take content.
  const auto step_of = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    // Gives 0 for an empty range, since the remainder of a division by zero is undefined.
    const auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    DocState& d = *s.active_doc();
    const std::vector<ItemId> items = d.document->all_items();
    const auto item = [&] { return items.empty() ? std::string("1") : std::to_string(items[pick(items.size())].value); };
    const ItemId any = items.empty() ? ItemId{1} : items[pick(items.size())];
    const std::uint64_t stories[] = {1, 3, 7, 8};
    const std::uint64_t story = stories[pick(4)];
    // The story is looked up at every step, as earlier commands may have removed it; its length
    // then counts as 0 and the command gets an id that no longer exists. Offsets are drawn in
    // bytes and may fall inside a marker.
    const Story* st = d.document->story(StoryId{story});
    const std::size_t len = st ? st->text.size() : 0;
    std::string name;
    std::string params = "{}";
    switch (pick(13)) {
      case 0: name = "anchored.insert"; params = R"({"ids": [)" + item() + R"(], "story": )" + std::to_string(story) + R"(, "pos": )" + std::to_string(pick(len + 2)) + "}"; break;
      case 1: name = "anchored.options"; params = R"({"story": )" + std::to_string(story) + R"(, "index": )" + std::to_string(pick(3)) + R"(, "position": ")" + (pick(2) ? "custom" : "aboveLine") + R"(", "objectPoint": 4})"; break;
      case 2: name = "anchored.release"; params = R"({"story": )" + std::to_string(story) + R"(, "index": )" + std::to_string(pick(3)) + "}"; break;
      case 3: name = "edit.copy"; d.selection = Selection{}; d.selection.items = {any}; break;
      case 4: name = "edit.copy"; d.selection = Selection{}; d.selection.text = sel_in(story, pick(len + 1), pick(len + 1)); break;
      case 5: name = "edit.paste"; d.selection = Selection{}; if (pick(2)) d.selection.text = sel_in(story, pick(len + 1), pick(len + 1)); params = pick(2) ? R"({"inPlace": true})" : R"({"text": "a\r\nb"})"; break;
      case 6: name = "edit.pasteInPlace"; break;
      case 7: name = "edit.pasteInto"; params = R"({"id": )" + item() + "}"; break;
      case 8: name = "edit.pasteWithoutFormatting"; d.selection = Selection{}; d.selection.text = sel_in(story, pick(len + 1), pick(len + 1)); break;
      case 9: name = "edit.duplicate"; d.selection = Selection{}; d.selection.items = {any}; break;
      case 10: name = "edit.paste"; d.selection = Selection{}; params = R"({"text": "new frame", "spread": )" + std::to_string(pick(3)) + "}"; break;
      case 11: name = "edit.cut"; d.selection = Selection{}; d.selection.items = {any}; break;
      default: name = "anchored.list"; break;
    }
    return test::RandomCommand{name, test::js(params)};
  };
  test::random_command_runs({.seeds = 12, .steps = 40, .undo_redo_each = true}, start, step_of,
                            {}, [](Session& s, const std::string& where) { EXPECT_TRUE(sound_and_saves(*s.active_doc()->document)) << where; });
}

// Arguments of every kind under every key the commands read: each gives a result or a refusal, and
// a refusal changes neither the document nor the selection.
TEST(EditPasteArguments, WrongKindsChangeNothing) {
  // A list nested 20,000 deep, to show that reading an argument doesn't exhaust the call stack.
  json::Value deep = test::deep_array(20'000);
  // Besides the plain kinds there are near misses: 2.0 is a whole number written as a fraction,
  // "7" is a number in a string, and 18446744073709551615 is the largest unsigned 64-bit value,
  // which would wrap if anything were added to it. The last two are lists with unfit members and a
  // point with huge coordinates.
  const std::vector<json::Value> values = {json::Value(),      json::Value(true), json::Value(-1),
                                           json::Value(1.5),   test::js("2.0"),   json::Value("7"),
                                           json::Value(1e308), json::Value(std::uint64_t{18446744073709551615u}),
                                           test::js("[]"),     test::js("{}"),    deep,
                                           test::js(R"([5000, "x", -2, 7.5])"), test::js("[1e308, -1e308]")};
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"anchored.insert", {"ids", "story", "pos", "position", "yOffset", "align", "xRelative", "objectPoint", "keepWithinColumn"}},
      {"anchored.options", {"story", "index", "position", "align", "spaceBefore", "yRelative", "refPoint"}},
      {"anchored.release", {"story", "index"}},
      {"anchored.list", {"story"}},
      {"edit.paste", {"inPlace", "text", "spread", "at"}},
      {"edit.pasteInPlace", {"x"}},
      {"edit.pasteInto", {"id"}},
      {"edit.pasteWithoutFormatting", {"text"}},
      {"edit.duplicate", {"x"}},
  };
  auto s = session_on(paste_document());
  copy_items(*s, {41});
  copy_text(*s, sel_in(1, 0, 5));
  // Gives story 1 an anchored object, so that `anchored.options` and `anchored.release` have
  // something to work on and their arguments are really read.
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [45], "story": 1, "pos": 2})"), R"({"pos":5,"story":1})");
  DocState& d = *s->active_doc();
  const DocPtr start = d.document;
  // Both states are needed because the paste commands read different arguments in them: with a
  // caret they go into text, without one they make frames or place objects.
  for (const bool caret : {false, true}) {
    for (const auto& [name, keys] : commands) {
      for (const char* key : keys) {
        for (const json::Value& value : values) {
          // Each call starts from the same document, with the history and selection reset.
          // Otherwise one accepted command would change what the next 13 values are tried against.
          d.document = start;
          d.history = History{};
          d.selection = Selection{};
          d.selection.items = {ItemId{40}};
          if (caret) d.selection.text = sel_in(1, 2, 2);
          json::Object o;
          o.insert_or_assign(key, value);
          // A valid `ids` goes along when another key is tried. Without it the command could be
          // refused for the missing list, and the key under test would never be looked at.
          if (std::string_view(name) == "anchored.insert" && std::string_view(key) != "ids") {
            o.insert_or_assign("ids", test::js("[41]"));
          }
          const Selection selection = d.selection;
          // The deep list may have no compact text, and the word "deep" then takes its place. The
          // text is cut to 40 characters to keep failure messages readable.
          const std::string where = std::string(name) + " " + key + " " + json::to_compact(value).value_or("deep").substr(0, 40);
          const EngineResult<json::Value> r = s->execute(name, json::Value(std::move(o)));
          if (!r) {
            ASSERT_EQ(d.document, start) << where << ": " << r.error().message();
            ASSERT_EQ(d.selection, selection) << where;
          }
          // Checked after accepted calls too: an odd value that is let through must still leave a
          // valid document.
          ASSERT_TRUE(d.document->check()) << where;
        }
      }
    }
  }
}

// A clip of 10,000 items pasted and pasted into a frame; a text clip of 10,000 footnotes pasted into
// a table cell (where the notes stay out): results, not faults.
TEST(EditPasteLarge, ManyItemsAndManyNotes) {
  Document doc = paste_document();
  Spread& s2 = *doc.spread_mut(SpreadRef::doc(2));
  for (std::uint64_t k = 0; k < 10'000; ++k) {
    // A grid of squares one point wide, a hundred in a row, where `k / 100` is a whole-number
    // division that gives the row. The ids start at 100,000 to keep clear of the fixed ones.
    s2.items.push_back(share(shape_item(100'000 + k, {double(k % 100), double(k / 100), double(k % 100) + 1, double(k / 100) + 1})));
  }
  std::string text;
  for (int k = 0; k < 10'000; ++k) text += "n\xEE\x80\x8A ";  // a footnote marker after each n
  Story noted = compose::test::story_of(9, text, {});
  // The markers were written straight into the text and not through `insert_note`, so the story's
  // notes are brought into line with them before it joins the document.
  noted.fix_notes();
  compose::test::add_story(doc, std::move(noted));
  // The counter must stand above all ids given by hand, here up to 109,999. Otherwise the paste
  // would hand out numbers that already belong to squares.
  doc.next_id = 200'000;
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  for (const Shared<Item>& it : d.document->spreads[2]->items) d.selection.items.push_back(it->id);
  ASSERT_EQ(run(*s, "edit.copy", "{}"), "null");
  d.selection = Selection{};
  const std::string pasted = run(*s, "edit.paste", "{}");
  // The spread holds rectangle 90 as well as the 10,000 squares. The answer lists 10,001 ids, and
  // 10,001 entries are separated by 10,000 commas.
  EXPECT_EQ(std::count(pasted.begin(), pasted.end(), ','), 10'000);
  EXPECT_EQ(run(*s, "edit.pasteInto", R"({"id": 41})"), R"({"id":41,"items":10001})");
  EXPECT_TRUE(d.document->check());

  d.selection = Selection{};
  d.selection.text = sel_in(9, 0, d.document->story(StoryId{9})->text.size());
  ASSERT_EQ(run(*s, "edit.copy", "{}").substr(0, 8), R"({"text":)");
  d.selection = Selection{};
  d.selection.text = sel_in(7, 0, 0, CellAddr{5, 1, 1});
  // Each "n", marker and space takes 5 bytes in the story. In the cell the three bytes of the
  // marker are left out, so 10,000 × 2 = 20,000 remain.
  EXPECT_EQ(run(*s, "edit.paste", "{}"), R"({"formatted":true,"pos":20000})");
  const Story& cell = *d.document->text_story(StoryId{7}, CellAddr{5, 1, 1});
  EXPECT_TRUE(cell.notes.empty());
  EXPECT_TRUE(d.document->check());
}

}  // namespace
}  // namespace qv
