// The content conveyor: its four commands run through Session::execute over the program's registry,
// collecting objects one by one, placing them from the front or by index, in the same document or in
// another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/asset.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/file/bytes.hpp"
#include "engine/registry.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace {

constexpr AssetId kConveyorPicture{900};

// Two pages: rectangle 100 on the first, rectangle 101 on the second (the program's fixture); on the
// first also graphic frame 40 showing asset 900, text frame 80 showing story 8 in paragraph style
// "Caption", and group 85 of the rectangles 86 and 87.
Document conveyor_document() {
  using compose::test::shape_item;
  Document doc = test::pages_document(2);
  Asset a;
  a.id = kConveyorPicture;
  a.name = "picture.png";
  a.mime = "image/png";
  a.bytes = share(std::vector<std::uint8_t>{1, 2, 3});
  assets::insert_asset(doc.assets, std::move(a));
  Spread& first = *doc.spread_mut(SpreadRef::doc(0));
  first.items.push_back(share(test::graphic_frame(40, kConveyorPicture.value, {200, 200, 300, 260}, {100, 60})));
  first.items.push_back(share(compose::test::frame_item(80, 8, {100, 400, 400, 460})));
  first.items.push_back(share(compose::test::group_of(
      85, {shape_item(86, {300, 500, 340, 540}), shape_item(87, {350, 500, 390, 540})})));
  Story caption = compose::test::story_of(8, "A caption", {80});
  caption.paras[0].style = "Caption";
  compose::test::add_story(doc, std::move(caption));
  doc.styles_mut().paragraph.push_back({.name = "Caption"});
  doc.next_id = 1000;
  return doc;
}

class ConveyorTest : public filetest::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    session_.add_document(DocState(conveyor_document(), std::nullopt));
  }
  void select(std::vector<ItemId> ids) { session_.active_doc()->selection.items = std::move(ids); }
  const DocState& state() const { return *session_.active_doc(); }
  // The top-level items of an entry's snippet, by id.
  std::vector<ItemId> entry_items(std::size_t index) const {
    const EngineResult<Document> snippet = cmd::file::from_bytes(session_.conveyor.at(index).second);
    EXPECT_TRUE(snippet) << snippet.error().message();
    std::vector<ItemId> out;
    if (snippet && !snippet->spreads.empty()) {
      for (const Shared<Item>& item : snippet->spreads.front()->items) out.push_back(item->id);
    }
    return out;
  }
  // The ids of a placement's result.
  static std::vector<ItemId> ids_of(const json::Value& placed) {
    std::vector<ItemId> out;
    if (const json::Value* ids = placed.find("ids"); ids && ids->if_array()) {
      for (const json::Value& id : *ids->if_array()) out.push_back(ItemId{id.as_u64().value_or(0)});
    }
    return out;
  }
};

TEST(ConveyorRegistry, BetweenLibraryRemoveAndClose) {
  const std::span<const CommandSpec> specs = command_specs();
  const auto at = [&](std::string_view name) {
    return static_cast<std::size_t>(
        std::ranges::find_if(specs, [&](const CommandSpec& c) { return c.name == name; }) - specs.begin());
  };
  const std::size_t remove = at("library.remove");
  ASSERT_LT(remove + 5, specs.size());
  struct Row {
    std::string_view name, label;
    bool recorded, undoable;
  };
  const Row rows[] = {{"conveyor.collect", "Collect", true, false},
                      {"conveyor.place", "Place", true, true},
                      {"conveyor.list", "Conveyor", false, false},
                      {"conveyor.clear", "Clear Conveyor", true, false}};
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const CommandSpec& spec = specs[remove + 1 + k];
    EXPECT_EQ(spec.name, rows[k].name);
    EXPECT_EQ(spec.label, rows[k].label) << rows[k].name;
    EXPECT_EQ(spec.recorded, rows[k].recorded) << rows[k].name;
    EXPECT_EQ(spec.undoable, rows[k].undoable) << rows[k].name;
    EXPECT_FALSE(spec.shortcut) << rows[k].name;
    EXPECT_TRUE(spec.menu.empty()) << rows[k].name;
  }
  EXPECT_EQ(specs[remove + 5].name, "library.close");
}

TEST_F(ConveyorTest, CollectsEachObjectAloneAndKeepsTheSelection) {
  const DocPtr before = state().document;
  select({ItemId{100}, ItemId{40}, ItemId{85}});
  EXPECT_EQ(run("conveyor.collect", "{}"), R"({"count":3})");
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["rectangle","image","group"])");
  EXPECT_EQ(entry_items(0), std::vector<ItemId>{ItemId{100}});
  EXPECT_EQ(entry_items(1), std::vector<ItemId>{ItemId{40}});
  EXPECT_EQ(entry_items(2), std::vector<ItemId>{ItemId{85}});
  // The group's entry holds its members.
  const EngineResult<Document> group = cmd::file::from_bytes(session_.conveyor[2].second);
  ASSERT_TRUE(group);
  EXPECT_NE(group->item(ItemId{86}), nullptr);
  EXPECT_NE(group->item(ItemId{87}), nullptr);
  // Nothing in the document, its selection or its history changed.
  EXPECT_EQ(state().selection.items, (std::vector<ItemId>{ItemId{100}, ItemId{40}, ItemId{85}}));
  EXPECT_EQ(state().document, before);
  EXPECT_TRUE(state().history.undo.empty());

  // `ids` over the selection, `id` alone, each collect counting every entry; a group member alone
  // keeps its own kind word.
  EXPECT_EQ(run("conveyor.collect", R"({"ids": [80, 86]})"), R"({"count":5})");
  EXPECT_EQ(run("conveyor.collect", R"({"id": 101})"), R"({"count":6})");
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["rectangle","image","group","text frame","rectangle","rectangle"])");
  EXPECT_EQ(entry_items(4), std::vector<ItemId>{ItemId{86}});
  EXPECT_EQ(state().selection.items, (std::vector<ItemId>{ItemId{100}, ItemId{40}, ItemId{85}}));

  // Named ids stand in for a missing selection when they all exist.
  select({});
  EXPECT_EQ(run("conveyor.collect", R"({"ids": [100]})"), R"({"count":7})");
  EXPECT_TRUE(state().selection.items.empty());
  EXPECT_EQ(run("conveyor.clear", "{}"), "null");
  EXPECT_EQ(run("conveyor.list", "{}"), "[]");
}

TEST_F(ConveyorTest, PlacesFromTheFrontAndTakesTheEntryOff) {
  select({ItemId{100}, ItemId{40}});
  ASSERT_EQ(run("conveyor.collect", "{}"), R"({"count":2})");
  const DocPtr before = state().document;

  // From the front by default, its top-left corner at (x, y) on the spread given.
  const std::vector<ItemId> rect = ids_of(value("conveyor.place", R"({"spread": 1, "x": 10, "y": 20})"));
  ASSERT_EQ(rect.size(), 1u);
  const Item* placed = state().document->item(rect[0]);
  ASSERT_NE(placed, nullptr);
  EXPECT_NE(rect[0], ItemId{100});
  EXPECT_EQ(placed->bounds(), (Rect{10, 20, 82, 92}));
  EXPECT_EQ(state().document->page_of_item(rect[0]), state().document->page_of_item(ItemId{101}));
  EXPECT_EQ(state().selection.items, rect);
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["image"])");
  // One undo step, which gives the document back but leaves the conveyor alone.
  ASSERT_EQ(state().history.undo.size(), 1u);
  EXPECT_EQ(state().history.undo.back().label, "Place");
  ASSERT_EQ(run("edit.undo", "{}"), R"({"undone":"Place"})");
  EXPECT_EQ(state().document, before);
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["image"])");

  // Only a JSON true keeps the entry; without x and y the copy stands where the object stood.
  struct Case {
    const char* params;
    const char* left;  // the names after placing
  };
  const Case cases[] = {
      {R"({"keep": true})", R"(["image"])"},
      {R"({"keep": true, "index": 0})", R"(["image"])"},
      {R"({"keep": "true"})", "[]"},
  };
  for (const Case& c : cases) {
    const std::vector<ItemId> ids = ids_of(value("conveyor.place", c.params));
    ASSERT_EQ(ids.size(), 1u) << c.params;
    EXPECT_EQ(state().document->item(ids[0])->bounds(), state().document->item(ItemId{40})->bounds()) << c.params;
    EXPECT_EQ(run("conveyor.list", "{}"), c.left) << c.params;
  }
  select({ItemId{100}, ItemId{101}});
  ASSERT_EQ(run("conveyor.collect", "{}"), R"({"count":2})");
  EXPECT_EQ(ids_of(value("conveyor.place", R"({"keep": 1})")).size(), 1u);
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["rectangle"])");
}

TEST_F(ConveyorTest, IndexesPastTheEndAndRefusedPlacementsChangeNothing) {
  const std::string empty = "invalid parameters for `conveyor.place`: the conveyor is empty";
  EXPECT_EQ(run("conveyor.place", "{}"), empty);
  select({ItemId{100}});
  // An id naming no object, beside a selection, gives an entry with an empty name and no object.
  ASSERT_EQ(run("conveyor.collect", R"({"ids": [40, 555]})"), R"({"count":2})");
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["image",""])");
  EXPECT_TRUE(entry_items(1).empty());
  const DocPtr before = state().document;
  struct Case {
    const char* params;
    std::string error;
  };
  const Case cases[] = {
      {R"({"index": 5})", empty},
      {R"({"index": 2})", empty},
      {R"({"index": 1})", "invalid parameters for `snippet.place`: the snippet is empty"},
      {R"({"index": 0, "spread": "x"})",
       "invalid parameters for `snippet.place`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {R"({"index": 0, "spread": 7})", "no spread Doc(7)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("conveyor.place", c.params), c.error) << c.params;
    EXPECT_EQ(run("conveyor.list", "{}"), R"(["image",""])") << c.params;
    EXPECT_EQ(state().document, before) << c.params;
    EXPECT_TRUE(state().history.undo.empty()) << c.params;
  }
  // A negative or fractional index counts as absent: the front entry.
  EXPECT_EQ(ids_of(value("conveyor.place", R"({"index": -1})")).size(), 1u);
  EXPECT_EQ(run("conveyor.list", "{}"), R"([""])");

  // Without a selection, ids naming nothing are refused and nothing is collected.
  select({});
  EXPECT_EQ(run("conveyor.collect", R"({"ids": [555]})"),
            "command `conveyor.collect` is not available right now: no object with id 555");
  EXPECT_EQ(run("conveyor.collect", "{}"), "command `conveyor.collect` is not available right now: nothing selected");
  EXPECT_EQ(run("conveyor.list", "{}"), R"([""])");
}

TEST_F(ConveyorTest, OutlastsItsDocumentAndCarriesWhatTheObjectsUse) {
  select({ItemId{40}, ItemId{80}});
  ASSERT_EQ(run("conveyor.collect", "{}"), R"({"count":2})");
  session_.close_document(0);
  EXPECT_EQ(run("conveyor.collect", "{}"), "command `conveyor.collect` is not available right now: no document open");
  EXPECT_EQ(run("conveyor.place", "{}"), "command `conveyor.place` is not available right now: no document open");
  EXPECT_EQ(run("conveyor.list", "{}"), R"(["image","text frame"])");

  session_.add_document(DocState(test::pages_document(1, false), std::nullopt));
  const std::vector<ItemId> image = ids_of(value("conveyor.place", "{}"));
  const std::vector<ItemId> frame = ids_of(value("conveyor.place", "{}"));
  ASSERT_EQ(image.size(), 1u);
  ASSERT_EQ(frame.size(), 1u);
  const Document& doc = *state().document;
  // The picture's asset, the frame's story and the story's paragraph style came along.
  const Graphic* graphic = doc.item(image[0])->content.graphic();
  ASSERT_NE(graphic, nullptr);
  const Shared<Asset>* asset = doc.assets.get(graphic->asset);
  ASSERT_TRUE(asset && *asset);
  EXPECT_EQ(*(*asset)->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  const TextFrame* text = doc.item(frame[0])->content.text();
  ASSERT_NE(text, nullptr);
  const Story* story = doc.story(text->story);
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(story->text, "A caption");
  EXPECT_EQ(story->paras[0].style, "Caption");
  EXPECT_NE(doc.styles_or_default().para("Caption"), nullptr);
  EXPECT_EQ(run("conveyor.list", "{}"), "[]");
}

}  // namespace
}  // namespace qv
