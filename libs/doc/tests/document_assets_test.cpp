#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

Shared<Asset::Bytes> asset_bytes(std::string_view s) {
  return share(Asset::Bytes(s.begin(), s.end()));
}

Shared<Asset> shared_asset(std::uint64_t id, std::string mime, Shared<Asset::Bytes> b,
                    std::optional<std::string> link = {}) {
  Asset a;
  a.id = AssetId{id};
  a.name = "file" + std::to_string(id) + ".png";
  a.mime = std::move(mime);
  a.bytes = std::move(b);
  a.link = std::move(link);
  return share(std::move(a));
}

std::set<AssetId> id_set(std::initializer_list<std::uint64_t> v) {
  std::set<AssetId> out;
  for (auto i : v) out.insert(AssetId{i});
  return out;
}

std::set<AssetId> stored(const Document& d) {
  std::set<AssetId> out;
  for (const auto& [id, a] : d.assets) out.insert(id);
  return out;
}

Shared<AnchoredObject> anchored_item(Item item) {
  return share(AnchoredObject(std::move(item), AnchorPosition::Inline{}));
}

// A frame that shows only a media poster.
Item poster_frame(std::uint64_t id, std::uint64_t poster) {
  Item it = rect_item(id, {0, 0, 10, 10});
  it.media = MediaOptions{};
  it.media->poster = AssetId{poster};
  return it;
}

// A one-cell table whose cell shows asset `asset`.
Shared<Table> picture_table(std::uint64_t key, std::uint64_t asset) {
  Table t;
  t.id = key;
  t.rows.resize(1);
  t.columns.resize(1);
  Cell c;
  Graphic g;
  g.asset = AssetId{asset};
  c.graphic = g;
  t.cells.push_back(std::move(c));
  return share(std::move(t));
}

// A story holding a picture cell (asset `cell`) and a footnote anchoring a frame (asset `in_note`).
Shared<Story> story_with_assets(std::uint64_t id, std::uint64_t cell, std::uint64_t in_note) {
  Story s{StoryId{id}};
  s.tables.edit().emplace(1, picture_table(1, cell));
  Story note_text;
  note_text.objects.edit().push_back(anchored_item(graphic_frame(900 + id, in_note)));
  s.notes.edit().push_back(share(Footnote{1, std::move(note_text)}));
  return share(std::move(s));
}

// References on a document spread (a frame and a grouped frame), a parent spread (a poster) and in a
// story (a table cell, a frame anchored in a footnote).
Document referring_doc() {
  Document d;
  d.spreads.push_back(
      share(spread_with(1, {graphic_frame(1, 3), group_item(2, {share(graphic_frame(3, 5))})})));
  d.spreads.push_back(share(spread_with(1, {rect_item(4, {0, 0, 10, 10})})));
  d.parents.push_back(share(spread_with(1, {poster_frame(5, 7)})));
  d.stories.emplace(StoryId{20}, story_with_assets(20, 9, 11));
  d.stories.emplace(StoryId{21}, share(Story{StoryId{21}}));
  d.next_id = 100;
  return d;
}

// A group `levels` deep holding a frame that shows `asset`.
Item nested_frame(int levels, std::uint64_t asset) {
  Shared<Item> cur = share(graphic_frame(500, asset));
  for (int i = 0; i < levels; ++i) cur = share(group_item(501 + i, {cur}));
  return *cur;
}

TEST(DocumentAssets, AdoptCopiesOnceAndSharesTheBuffer) {
  Document source;
  source.assets.emplace(AssetId{4}, shared_asset(4, "image/png", asset_bytes("picture")));
  source.assets.emplace(AssetId{6}, shared_asset(6, "image/png", asset_bytes("already here")));
  source.assets.emplace(AssetId{8}, shared_asset(8, "image/png", nullptr));  // neither bytes nor link
  Document d;
  d.next_id = 40;
  d.assets.emplace(AssetId{2}, shared_asset(2, "image/png", asset_bytes("already here")));

  EXPECT_EQ(d.adopt_asset(source, AssetId{5}), std::nullopt);
  EXPECT_EQ(d.next_id, 40u);

  const auto adopted = d.adopt_asset(source, AssetId{4});
  ASSERT_EQ(adopted, AssetId{41});
  EXPECT_EQ(d.next_id, 41u);
  const Asset& copy = **d.assets.get(AssetId{41});
  const Asset& original = **source.assets.get(AssetId{4});
  EXPECT_EQ(copy.id, AssetId{41});
  EXPECT_EQ(copy.name, original.name);
  EXPECT_EQ(copy.bytes, original.bytes);  // the one buffer
  EXPECT_EQ(d.adopt_asset(source, AssetId{4}), AssetId{41});
  EXPECT_EQ(d.next_id, 41u);

  EXPECT_EQ(d.adopt_asset(source, AssetId{6}), AssetId{2});  // the same file is already here
  EXPECT_EQ(d.next_id, 41u);

  // Without bytes or link no asset is the same file as another: each adoption from elsewhere copies.
  EXPECT_EQ(d.adopt_asset(source, AssetId{8}), AssetId{42});
  EXPECT_EQ(d.adopt_asset(source, AssetId{8}), AssetId{43});
  // Within one document (or from a copy of it) such an asset is its own.
  const Document snapshot = d;
  EXPECT_EQ(d.adopt_asset(d, AssetId{42}), AssetId{42});
  EXPECT_EQ(d.adopt_asset(snapshot, AssetId{43}), AssetId{43});
  EXPECT_EQ(d.next_id, 43u);
  EXPECT_EQ(d.assets.size(), 4u);
}

TEST(DocumentAssets, UsedAssetsReachEveryReference) {
  Document d = referring_doc();
  for (const std::uint64_t id : {3, 5, 7, 9, 11, 13})
    d.assets.emplace(AssetId{id}, shared_asset(id, "image/png", asset_bytes(std::to_string(id))));
  EXPECT_EQ(d.used_assets(), id_set({3, 5, 7, 9, 11}));

  // Past the walk limit nothing is known, so every stored asset counts as used.
  make_mut(d.spreads[1]).items.push_back(share(nested_frame(65, 3)));
  EXPECT_EQ(d.used_assets(), stored(d));
  make_mut(d.spreads[1]).items.back() = share(nested_frame(64, 3));
  EXPECT_EQ(d.used_assets(), id_set({3, 5, 7, 9, 11}));
}

TEST(DocumentAssets, MergeKeepsTheSmallestIdAndRewritesEveryReference) {
  Document d = referring_doc();
  const auto png = asset_bytes("png bytes");
  d.assets.emplace(AssetId{3}, shared_asset(3, "image/png", png));
  d.assets.emplace(AssetId{5}, shared_asset(5, "image/png", asset_bytes("png bytes")));  // equal bytes, own buffer
  d.assets.emplace(AssetId{9}, shared_asset(9, "image/png", png));                 // the same buffer
  d.assets.emplace(AssetId{7}, shared_asset(7, "image/jpeg", png));                // another type
  d.assets.emplace(AssetId{11}, shared_asset(11, "image/png", nullptr, "/pics/a.png"));
  d.assets.emplace(AssetId{13}, shared_asset(13, "image/png", nullptr, "/pics/a.png"));  // the same link
  d.assets.emplace(AssetId{14}, shared_asset(14, "image/png", nullptr));
  d.assets.emplace(AssetId{15}, shared_asset(15, "image/png", nullptr));  // never the same as 14
  d.stories.emplace(StoryId{22}, story_with_assets(22, 13, 5));
  const Document before = d;

  EXPECT_EQ(d.merge_duplicate_assets(), 3u);
  EXPECT_EQ(stored(d), id_set({3, 7, 11, 14, 15}));
  EXPECT_EQ(d.used_assets(), id_set({3, 7, 11}));
  EXPECT_EQ(d.item(ItemId{3})->content.graphic()->asset, AssetId{3});                   // was 5, in a group
  EXPECT_EQ(d.story(StoryId{20})->tables.at(1)->cells[0].graphic->asset, AssetId{3});   // was 9
  EXPECT_EQ(d.story(StoryId{22})->tables.at(1)->cells[0].graphic->asset, AssetId{11});  // was 13
  EXPECT_EQ(d.story(StoryId{22})->notes[0]->text.objects[0]->item.content.graphic()->asset, AssetId{3});

  // Only what referred to a merged asset was copied; the copy taken before is as it was.
  EXPECT_NE(d.spreads[0], before.spreads[0]);
  EXPECT_EQ(d.spreads[1], before.spreads[1]);
  EXPECT_EQ(d.parents[0], before.parents[0]);
  EXPECT_EQ(d.spreads[0]->items[0], before.spreads[0]->items[0]);  // its frame shows 3 already
  EXPECT_EQ(*d.stories.get(StoryId{21}), *before.stories.get(StoryId{21}));
  EXPECT_EQ(d.story(StoryId{20})->notes[0], before.story(StoryId{20})->notes[0]);  // shows 11, kept
  EXPECT_EQ(before.item(ItemId{3})->content.graphic()->asset, AssetId{5});
  EXPECT_EQ(before.assets.size(), 8u);

  EXPECT_EQ(d.merge_duplicate_assets(), 0u);
}

TEST(DocumentAssets, NothingMergesPastTheWalkLimit) {
  Document d = referring_doc();
  d.assets.emplace(AssetId{3}, shared_asset(3, "image/png", asset_bytes("same")));
  d.assets.emplace(AssetId{5}, shared_asset(5, "image/png", asset_bytes("same")));
  make_mut(d.spreads[1]).items.push_back(share(nested_frame(65, 5)));
  const Document before = d;
  EXPECT_EQ(d.merge_duplicate_assets(), 0u);
  EXPECT_EQ(d.assets, before.assets);
  EXPECT_EQ(d.spreads, before.spreads);
  d.compact_assets();
  EXPECT_EQ(d.assets, before.assets);
}

TEST(DocumentAssets, CompactDropsWhatNothingRefersTo) {
  Document d = referring_doc();
  d.assets.emplace(AssetId{3}, shared_asset(3, "image/png", asset_bytes("frame")));
  d.assets.emplace(AssetId{5}, shared_asset(5, "image/png", asset_bytes("frame")));  // merged into 3
  d.assets.emplace(AssetId{7}, shared_asset(7, "image/jpeg", asset_bytes("poster")));
  d.assets.emplace(AssetId{9}, shared_asset(9, "image/png", asset_bytes("cell")));
  d.assets.emplace(AssetId{11}, shared_asset(11, "image/png", asset_bytes("in a footnote")));
  d.assets.emplace(AssetId{12}, shared_asset(12, "image/png", asset_bytes("unused")));
  d.assets.emplace(AssetId{13}, shared_asset(13, "image/png", nullptr, "/unused.png"));
  d.compact_assets();
  EXPECT_EQ(stored(d), id_set({3, 7, 9, 11}));
  EXPECT_EQ(d.item(ItemId{3})->content.graphic()->asset, AssetId{3});
}

TEST(DocumentAssets, RemapWithNothingToMapChangesNothing) {
  Document d = referring_doc();
  const Document before = d;
  d.remap_assets({});
  d.remap_assets({{AssetId{99}, AssetId{3}}});
  EXPECT_EQ(d.spreads, before.spreads);
  EXPECT_EQ(d.parents, before.parents);
  EXPECT_EQ(d.stories, before.stories);
}

}  // namespace
}  // namespace qv
