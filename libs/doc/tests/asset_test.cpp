/*
 * Checks how assets that hold the same file are recognised and stored once, and how references to
 * them are collected and rewritten. Small builders make assets, nested groups, tables and stories,
 * and the tests pass these to the `assets` functions. Reference walks report ids through a
 * callback and return whether they got to the bottom, so the `refs_of` and `story_refs_of`
 * wrappers gather both results. The remap tests keep a second handle to the same objects and
 * compare handles afterwards, which shows what was copied and what is still shared. Depth starts
 * at 0 in these walks, and 64 is the deepest level visited.
 */
#include "doc/asset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// Builds a new buffer on each call, so two calls with equal text give equal contents in separate
// buffers. Tests that need one shared buffer keep the result in a variable and pass it twice.
Shared<Asset::Bytes> bytes(std::string_view s) { return share(Asset::Bytes(s.begin(), s.end())); }

// The name follows from the id, so two assets with different ids also differ in name. Page and
// pixel size keep their defaults until a test sets them.
Asset asset(std::uint64_t id, std::string mime, Shared<Asset::Bytes> b, std::optional<std::string> link = {}) {
  Asset a;
  a.id = AssetId{id};
  a.name = "file" + std::to_string(id);
  a.mime = std::move(mime);
  a.bytes = std::move(b);
  a.link = std::move(link);
  return a;
}

// An item at the bottom of `levels` nested groups, the outermost returned.
Shared<Item> nested(int levels, Item bottom) {
  // With `levels` at 0 the bottom item itself comes back, at depth 0; each group wrapped around it
  // pushes it one level deeper.
  Shared<Item> cur = share(std::move(bottom));
  for (int i = 0; i < levels; ++i) cur = share(group_item(1000 + i, {cur}));
  return cur;
}

// The stored asset under `id`; the test fails (null) when there is none.
const Shared<Asset>& entry(const AssetMap& map, std::uint64_t id) {
  // The function returns a reference, so the null result needs an object that outlives the call. A
  // found entry is a reference into the map, so a caller that changes the map afterwards should
  // copy the handle first.
  static const Shared<Asset> none;
  const Shared<Asset>* e = map.get(AssetId{id});
  EXPECT_TRUE(e) << "no asset " << id;
  return e ? *e : none;
}

// Ids are listed in the order the walk reports them, with repeats kept. `finished` receives the
// walk's return value, which is false when something lay too deep to visit.
std::vector<AssetId> refs_of(const Item& item, bool* finished = nullptr) {
  std::vector<AssetId> out;
  const bool ok = assets::item_refs(item, [&](AssetId id) { out.push_back(id); }, 0);
  if (finished) *finished = ok;
  return out;
}

// Equality goes by content, whether or not the buffer is shared, and a null buffer equals an empty
// one but no other.
TEST(Asset, SameBytes) {
  const auto abc = bytes("abc");
  EXPECT_TRUE(Asset::same_bytes(abc, abc));
  EXPECT_TRUE(Asset::same_bytes(abc, bytes("abc")));
  EXPECT_FALSE(Asset::same_bytes(abc, bytes("abd")));
  EXPECT_FALSE(Asset::same_bytes(abc, bytes("abcd")));
  EXPECT_TRUE(Asset::same_bytes(nullptr, bytes("")));
  EXPECT_FALSE(Asset::same_bytes(nullptr, abc));
}

TEST(Asset, SameFile) {
  const auto png = bytes("\x89PNG data");
  struct Case {
    const char* name;
    Asset a, b;
    bool same;
  };
  // This one reuses the `png` buffer, so in its case the page is the single difference that can
  // decide.
  Asset other_page = asset(2, "application/pdf", png);
  other_page.page = 1;
  Asset renamed = asset(2, "image/png", bytes("\x89PNG data"));
  renamed.name = "other name";
  renamed.pixels = std::pair<std::uint32_t, std::uint32_t>{5, 5};
  // Id, name and pixel size don't count; mime, page, link and bytes do. With no bytes on either
  // side a common link is enough to match, but without a link nothing identifies the file, so two
  // such assets stay different. Bytes on one side alone prevent a match, in either order, even
  // when the links agree.
  const Case cases[] = {
      {"same bytes, other buffer, name and pixels", asset(1, "image/png", png), renamed, true},
      {"mime differs", asset(1, "image/png", png), asset(2, "image/jpeg", png), false},
      {"page differs", asset(1, "application/pdf", png), other_page, false},
      {"link on one side", asset(1, "image/png", png, "a.png"), asset(2, "image/png", png), false},
      {"links differ", asset(1, "image/png", png, "a.png"), asset(2, "image/png", png, "b.png"), false},
      {"bytes differ", asset(1, "image/png", png), asset(2, "image/png", bytes("other")), false},
      {"linked, neither embedded", asset(1, "image/png", nullptr, "a.png"), asset(2, "image/png", bytes(""), "a.png"),
       true},
      {"unlinked, neither embedded", asset(1, "image/png", nullptr), asset(2, "image/png", nullptr), false},
      {"only the second embedded", asset(1, "image/png", nullptr, "a.png"), asset(2, "image/png", png, "a.png"),
       false},
      {"only the first embedded", asset(1, "image/png", png, "a.png"), asset(2, "image/png", nullptr, "a.png"),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Asset::same_file(c.a, c.b), c.same) << c.name;
}

TEST(Asset, InsertReusesTheSameFile) {
  AssetMap map;
  EXPECT_EQ(assets::insert_asset(map, asset(3, "image/png", bytes("pixels"))), AssetId{3});
  Asset again = asset(8, "image/png", bytes("pixels"));
  again.name = "copy.png";
  // A copy of the handle, not a reference into the map, so the comparison after the second insert
  // shows that the stored object was not replaced. The name "copy.png" is therefore dropped.
  const Shared<Asset> stored = entry(map, 3);
  EXPECT_EQ(assets::insert_asset(map, again), AssetId{3});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(entry(map, 3), stored);
  EXPECT_EQ(assets::find_same_asset(map, again), AssetId{3});
  EXPECT_EQ(assets::find_same_asset(map, asset(9, "image/png", bytes("other"))), std::nullopt);
}

// The mime differs, so asset 7 gets its own entry, yet it takes over the buffer already held by
// asset 3.
TEST(Asset, InsertSharesTheBufferOfEqualBytes) {
  AssetMap map;
  assets::insert_asset(map, asset(3, "image/png", bytes("same bytes")));
  assets::insert_asset(map, asset(5, "image/png", bytes("different")));
  EXPECT_EQ(assets::insert_asset(map, asset(7, "image/jpeg", bytes("same bytes"))), AssetId{7});
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(entry(map, 7)->bytes, entry(map, 3)->bytes);  // one buffer
  EXPECT_EQ(entry(map, 7)->mime, "image/jpeg");
  EXPECT_NE(entry(map, 5)->bytes, entry(map, 3)->bytes);
}

// Assets 1 and 2 have neither bytes nor link, so they can't be told to be the same file and both
// stay. Asset 4 has the link of asset 3, so its insert returns 3 and adds nothing.
TEST(Asset, InsertKeepsUnlinkedAssetsWithoutBytesApart) {
  AssetMap map;
  assets::insert_asset(map, asset(1, "image/png", nullptr));
  EXPECT_EQ(assets::insert_asset(map, asset(2, "image/png", nullptr)), AssetId{2});
  EXPECT_EQ(map.size(), 2u);
  assets::insert_asset(map, asset(3, "image/png", nullptr, "pic.png"));
  EXPECT_EQ(assets::insert_asset(map, asset(4, "image/png", nullptr, "pic.png")), AssetId{3});
  EXPECT_EQ(map.size(), 3u);
}

// The bytes differ, so no stored file matches and the new asset goes in under its own id,
// overwriting the entry there.
TEST(Asset, InsertUnderATakenIdReplacesIt) {
  AssetMap map;
  assets::insert_asset(map, asset(3, "image/png", bytes("one")));
  EXPECT_EQ(assets::insert_asset(map, asset(3, "image/png", bytes("two"))), AssetId{3});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_TRUE(Asset::same_bytes(entry(map, 3)->bytes, bytes("two")));
}

TEST(Asset, DrawnGraphic) {
  AssetMap map;
  Asset poster = asset(20, "image/jpeg", bytes("jpeg"));
  // The zero height would otherwise be a divisor when the media's height is spread over the
  // poster's pixels.
  poster.pixels = std::pair<std::uint32_t, std::uint32_t>{400, 0};  // a height of 0 counts as 1
  map.emplace(poster.id, share(poster));
  map.emplace(AssetId{21}, share(asset(21, "image/jpeg", bytes("no size"))));

  Item video = graphic_frame(1, 10);
  Graphic& g = *video.content.graphic();
  // The first two factors scale with the width and the next two with the height, while the offset
  // stays. With sx = 0.5 and sy = 100 that gives 2 × 0.5 = 1, 0.5 × 0.5 = 0.25, 0.25 × 100 = 25
  // and 3 × 100 = 300, then 7 and 9. The corner check holds because both transforms send their far
  // corner to (432, 409).
  g.xf = {2, 0.5, 0.25, 3, 7, 9};
  g.crop = {1, 2, 3, 4};
  g.fit_align = 2;
  g.auto_fit = Fitting::fitProportionally;
  video.media = MediaOptions{};
  video.media->poster = AssetId{20};

  const auto drawn = video.drawn_graphic(map);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->asset, AssetId{20});
  EXPECT_EQ(drawn->size, (Graphic::Size{400, 1}));
  // 200 × 100 of media covered by 400 × 1 pixels: sx = 0.5, sy = 100.
  EXPECT_EQ(drawn->xf, (Affine{1, 0.25, 25, 300, 7, 9}));
  EXPECT_EQ(drawn->crop, g.crop);
  EXPECT_EQ(drawn->fit_align, 2);
  EXPECT_EQ(drawn->auto_fit, Fitting::fitProportionally);
  // The poster covers the media's placed corner points exactly.
  EXPECT_EQ(drawn->xf.apply({400, 1}), g.xf.apply({200, 100}));

  // Without a usable poster the item's own graphic is drawn unchanged, and an item with no graphic
  // draws nothing.
  video.media->poster = AssetId{21};  // no pixel size
  EXPECT_EQ(video.drawn_graphic(map), g);
  video.media->poster = AssetId{99};  // not stored
  EXPECT_EQ(video.drawn_graphic(map), g);
  EXPECT_EQ(rect_item(2, {0, 0, 100, 50}).drawn_graphic(map), std::nullopt);
}

TEST(Asset, ItemRefsWalkGraphicsPostersAndMembers) {
  Item video = graphic_frame(1, 10);
  video.media = MediaOptions{};
  video.media->poster = AssetId{11};
  Item poster_only = rect_item(2, {0, 0, 100, 50});  // a poster without graphic content still counts
  poster_only.media = MediaOptions{};
  poster_only.media->poster = AssetId{12};
  // Members are walked in order and depth first, and a graphic is reported before its item's
  // poster: 10 and 11 from the video, 13 from the inner group, then 12.
  const Item g = group_item(3, {share(video), share(rect_item(4, {0, 0, 100, 50})), share(group_item(5, {share(graphic_frame(6, 13))})),
                              share(poster_only)});
  bool finished = false;
  EXPECT_EQ(refs_of(g, &finished), (std::vector<AssetId>{AssetId{10}, AssetId{11}, AssetId{13}, AssetId{12}}));
  EXPECT_TRUE(finished);
}

// Under 64 groups the frame lies at depth 64 and is still reported; one more group puts it at 65,
// where the walk gives up and returns false.
TEST(Asset, WalksStopBelowTheDepthLimit) {
  bool finished = false;
  EXPECT_EQ(refs_of(*nested(64, graphic_frame(1, 10)), &finished), std::vector<AssetId>{AssetId{10}});
  EXPECT_TRUE(finished);
  EXPECT_TRUE(refs_of(*nested(65, graphic_frame(1, 10)), &finished).empty());
  EXPECT_FALSE(finished);
  // The item refers to nothing, so the false result comes from the starting depth alone.
  EXPECT_FALSE(assets::item_refs(rect_item(1, {0, 0, 100, 50}), [](AssetId) {}, 65));
}

TEST(Asset, RemapCopiesOnlyWhatRefersToAMappedAsset) {
  const Shared<Item> untouched = share(graphic_frame(1, 50));
  const Shared<Item> mapped = share(graphic_frame(2, 10));
  const Shared<Item> inner = share(group_item(3, {untouched, mapped}));
  Shared<Item> top = share(group_item(4, {inner}));
  Shared<Item> bystander = share(graphic_frame(5, 60));
  const Shared<Item> snapshot = top;  // another document copy holding the same group
  // Two old ids may map to the same new one. Keys are the ids to replace and values their
  // replacements.
  const AssetMapping mapping{{AssetId{10}, AssetId{3}}, {AssetId{70}, AssetId{3}}};

  // The handle passed in is itself replaced when something below it changes, so `top` ends up at a
  // new group while `snapshot` keeps the old one. Each group on the way down to the mapped frame
  // is copied, and its other members stay shared.
  assets::remap_item(top, mapping, 0);
  assets::remap_item(bystander, mapping, 0);

  EXPECT_EQ(refs_of(*top), (std::vector<AssetId>{AssetId{50}, AssetId{3}}));
  EXPECT_EQ(refs_of(*snapshot), (std::vector<AssetId>{AssetId{50}, AssetId{10}}));
  EXPECT_NE(top, snapshot);
  const auto& new_inner = top->content.group()->items[0];
  EXPECT_NE(new_inner, inner);
  EXPECT_EQ(new_inner->content.group()->items[0], untouched);  // no reference: still shared
  EXPECT_NE(new_inner->content.group()->items[1], mapped);
  EXPECT_EQ(bystander->content.graphic()->asset, AssetId{60});

  Item with_poster = rect_item(6, {0, 0, 100, 50});
  with_poster.media = MediaOptions{};
  with_poster.media->poster = AssetId{70};
  Shared<Item> p = share(with_poster);
  assets::remap_item(p, mapping, 0);
  EXPECT_EQ(p->media->poster, AssetId{3});

  // A use means a reference to a key of the mapping. The old tree still refers to 10; the new one
  // refers to 50 and 3, and 3 is merely a target.
  EXPECT_TRUE(assets::item_uses(*snapshot, mapping));
  EXPECT_FALSE(assets::item_uses(*top, mapping));
  EXPECT_FALSE(assets::item_uses(*snapshot, {}));
}

// The frame refers to a mapped asset but lies at depth 65, so it keeps its old id, and no group
// above it is copied either.
TEST(Asset, RemapLeavesWhatLiesPastTheDepthLimit) {
  Shared<Item> deep = nested(65, graphic_frame(1, 10));
  const Shared<Item> before = deep;
  assets::remap_item(deep, {{AssetId{10}, AssetId{3}}}, 0);
  EXPECT_EQ(deep, before);
}

Shared<AnchoredObject> anchored(Item item) { return share(AnchoredObject(std::move(item), AnchorPosition::Inline{})); }

Shared<Footnote> note(std::uint64_t id, Story text) { return share(Footnote{id, std::move(text)}); }

// A one-row table whose cells hold the given graphics (none: a text cell) and texts.
Shared<Table> asset_table_of(std::uint64_t key, std::vector<std::optional<std::uint64_t>> graphics, std::vector<Story> texts) {
  // There is one column and one cell per entry of `graphics`. Texts are matched to cells by index,
  // so a shorter list leaves the later cells without text and a longer one has its surplus
  // ignored.
  Table t;
  t.id = key;
  t.rows.resize(1);
  t.columns.resize(graphics.size());
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Cell c;
    if (graphics[i]) {
      Graphic g;
      g.asset = AssetId{*graphics[i]};
      c.graphic = g;
    }
    if (i < texts.size()) c.text = std::move(texts[i]);
    t.cells.push_back(std::move(c));
  }
  return share(std::move(t));
}

std::vector<AssetId> story_refs_of(const Story& story, bool* finished = nullptr) {
  std::vector<AssetId> out;
  const bool ok = assets::story_refs(story, [&](AssetId id) { out.push_back(id); }, 0);
  if (finished) *finished = ok;
  return out;
}

std::vector<AssetId> ids(std::initializer_list<std::uint64_t> v) {
  std::vector<AssetId> out;
  for (auto i : v) out.push_back(AssetId{i});
  return out;
}

// A story holding every kind of reference: an anchored frame (1), a table whose second cell is a
// picture (3) and whose first cell's text anchors a frame (2), a footnote anchoring a frame (4) and
// an endnote whose text anchors a group holding a frame (5).
Story rich_story() {
  Story s(StoryId{7});
  s.objects.edit().push_back(anchored(graphic_frame(10, 1)));
  Story cell_text;
  cell_text.objects.edit().push_back(anchored(graphic_frame(11, 2)));
  s.tables.edit().emplace(4, asset_table_of(4, {std::nullopt, 3}, {cell_text}));
  Story note_text;
  note_text.objects.edit().push_back(anchored(graphic_frame(12, 4)));
  s.notes.edit().push_back(note(1, note_text));
  Story endnote_text;
  endnote_text.objects.edit().push_back(anchored(group_item(13, {share(graphic_frame(14, 5))})));
  s.endnotes.edit().push_back(note(1, endnote_text));
  return s;
}

// The numbering of the assets follows the walk: anchored objects, then the table's cells in order
// (2 in the first cell's text before 3 in the second), then footnotes, then endnotes.
TEST(Asset, StoryRefsReachEveryKindOfReference) {
  const Story s = rich_story();
  bool finished = false;
  EXPECT_EQ(story_refs_of(s, &finished), ids({1, 2, 3, 4, 5}));
  EXPECT_TRUE(finished);
  EXPECT_EQ(assets::story_asset_refs(s), ids({1, 2, 3, 4, 5}));
  EXPECT_TRUE(assets::story_uses(s, {{AssetId{5}, AssetId{9}}}));
  EXPECT_FALSE(assets::story_uses(s, {{AssetId{6}, AssetId{9}}}));
  Story empty;
  EXPECT_TRUE(story_refs_of(empty, &finished).empty());
  EXPECT_TRUE(finished);
}

TEST(Asset, StoryRefsStopBelowTheDepthLimit) {
  // Footnotes nested in footnotes: the story at the bottom lies `levels` deep.
  const auto chain = [](int levels) {
    // Each turn moves the story so far into a footnote of a new outer story. An anchored item
    // counts one level below its story, so 63 notes put the frame at depth 64, the last one
    // visited, and 64 notes put it at 65.
    Story s;
    s.objects.edit().push_back(anchored(graphic_frame(1, 10)));
    for (int i = 0; i < levels; ++i) {
      Story outer;
      outer.notes.edit().push_back(note(1, std::move(s)));
      s = std::move(outer);
    }
    return s;
  };
  bool finished = false;
  EXPECT_TRUE(story_refs_of(chain(64), &finished).empty());  // its object lies at 65
  EXPECT_FALSE(finished);
  EXPECT_EQ(story_refs_of(chain(63), &finished), ids({10}));
  EXPECT_TRUE(finished);
}

TEST(Asset, RemapStoryCopiesOnlyWhatRefersToAMappedAsset) {
  const Story before = rich_story();
  Story s = before;
  s.tables.edit().emplace(9, asset_table_of(9, {8}, {}));  // untouched by the mapping
  // Taken before the remap so that the table's handle can be compared afterwards.
  const auto untouched_table = s.tables.at(9);
  assets::remap_story(s, {{AssetId{3}, AssetId{30}}, {AssetId{5}, AssetId{50}}}, 0);

  EXPECT_EQ(story_refs_of(s), ids({1, 2, 30, 8, 4, 50}));  // tables in key order, then notes
  EXPECT_EQ(story_refs_of(before), ids({1, 2, 3, 4, 5}));  // the other copy is unchanged
  // Object 1 and footnote 4 refer to no mapped asset and keep their handles. The endnote is
  // replaced because asset 5 sits in a group inside its text, and table 4 because its second cell
  // shows asset 3.
  EXPECT_EQ(s.objects[0], before.objects[0]);
  EXPECT_EQ(s.notes[0], before.notes[0]);
  EXPECT_NE(s.endnotes[0], before.endnotes[0]);
  EXPECT_NE(s.tables.at(4), before.tables.at(4));
  EXPECT_EQ(s.tables.at(9), untouched_table);
  // Inside the copied table, the cell story's own anchored frame (no mapped asset) is still shared.
  EXPECT_EQ(s.tables.at(4)->cells[0].text->objects[0], before.tables.at(4)->cells[0].text->objects[0]);

  // The second mapping touches the anchored frame alone, so that object is copied this time, while
  // the table copied by the first remap stays shared.
  Story again = s;
  assets::remap_story(again, {{AssetId{1}, AssetId{10}}}, 0);
  EXPECT_NE(again.objects[0], s.objects[0]);
  EXPECT_EQ(again.objects[0]->item.content.graphic()->asset, AssetId{10});
  EXPECT_EQ(again.tables.at(4), s.tables.at(4));
}

}  // namespace
}  // namespace qv
