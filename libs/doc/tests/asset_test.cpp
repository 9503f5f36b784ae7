#include "doc/asset.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/item.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

Shared<Asset::Bytes> bytes(std::string_view s) { return share(Asset::Bytes(s.begin(), s.end())); }

Asset asset(std::uint64_t id, std::string mime, Shared<Asset::Bytes> b, std::optional<std::string> link = {}) {
  Asset a;
  a.id = AssetId{id};
  a.name = "file" + std::to_string(id);
  a.mime = std::move(mime);
  a.bytes = std::move(b);
  a.link = std::move(link);
  return a;
}

Item frame(std::uint64_t id, std::optional<std::uint64_t> graphic = {}) {
  Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 100, 50}));
  if (graphic) {
    Graphic g;
    g.asset = AssetId{*graphic};
    g.size = {200, 100};
    it.content = g;
  }
  return it;
}

Item group_of(std::uint64_t id, std::vector<Shared<Item>> members) {
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  g.content = Content::Group(std::move(members));
  return g;
}

// An item at the bottom of `levels` nested groups, the outermost returned.
Shared<Item> nested(int levels, Item bottom) {
  Shared<Item> cur = share(std::move(bottom));
  for (int i = 0; i < levels; ++i) cur = share(group_of(1000 + i, {cur}));
  return cur;
}

// The stored asset under `id`; the test fails (null) when there is none.
const Shared<Asset>& entry(const AssetMap& map, std::uint64_t id) {
  static const Shared<Asset> none;
  const Shared<Asset>* e = map.get(AssetId{id});
  EXPECT_TRUE(e) << "no asset " << id;
  return e ? *e : none;
}

std::vector<AssetId> refs_of(const Item& item, bool* finished = nullptr) {
  std::vector<AssetId> out;
  const bool ok = assets::item_refs(item, [&](AssetId id) { out.push_back(id); }, 0);
  if (finished) *finished = ok;
  return out;
}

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
  Asset other_page = asset(2, "application/pdf", png);
  other_page.page = 1;
  Asset renamed = asset(2, "image/png", bytes("\x89PNG data"));
  renamed.name = "other name";
  renamed.pixels = std::pair<std::uint32_t, std::uint32_t>{5, 5};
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
  const Shared<Asset> stored = entry(map, 3);
  EXPECT_EQ(assets::insert_asset(map, again), AssetId{3});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(entry(map, 3), stored);
  EXPECT_EQ(assets::find_same_asset(map, again), AssetId{3});
  EXPECT_EQ(assets::find_same_asset(map, asset(9, "image/png", bytes("other"))), std::nullopt);
}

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

TEST(Asset, InsertKeepsUnlinkedAssetsWithoutBytesApart) {
  AssetMap map;
  assets::insert_asset(map, asset(1, "image/png", nullptr));
  EXPECT_EQ(assets::insert_asset(map, asset(2, "image/png", nullptr)), AssetId{2});
  EXPECT_EQ(map.size(), 2u);
  assets::insert_asset(map, asset(3, "image/png", nullptr, "pic.png"));
  EXPECT_EQ(assets::insert_asset(map, asset(4, "image/png", nullptr, "pic.png")), AssetId{3});
  EXPECT_EQ(map.size(), 3u);
}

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
  poster.pixels = std::pair<std::uint32_t, std::uint32_t>{400, 0};  // a height of 0 counts as 1
  map.emplace(poster.id, share(poster));
  map.emplace(AssetId{21}, share(asset(21, "image/jpeg", bytes("no size"))));

  Item video = frame(1, 10);
  Graphic& g = *video.content.graphic();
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

  video.media->poster = AssetId{21};  // no pixel size
  EXPECT_EQ(video.drawn_graphic(map), g);
  video.media->poster = AssetId{99};  // not stored
  EXPECT_EQ(video.drawn_graphic(map), g);
  EXPECT_EQ(frame(2).drawn_graphic(map), std::nullopt);
}

TEST(Asset, ItemRefsWalkGraphicsPostersAndMembers) {
  Item video = frame(1, 10);
  video.media = MediaOptions{};
  video.media->poster = AssetId{11};
  Item poster_only = frame(2);  // a poster without graphic content still counts
  poster_only.media = MediaOptions{};
  poster_only.media->poster = AssetId{12};
  const Item g = group_of(3, {share(video), share(frame(4)), share(group_of(5, {share(frame(6, 13))})),
                              share(poster_only)});
  bool finished = false;
  EXPECT_EQ(refs_of(g, &finished), (std::vector<AssetId>{AssetId{10}, AssetId{11}, AssetId{13}, AssetId{12}}));
  EXPECT_TRUE(finished);
}

TEST(Asset, WalksStopBelowTheDepthLimit) {
  bool finished = false;
  EXPECT_EQ(refs_of(*nested(64, frame(1, 10)), &finished), std::vector<AssetId>{AssetId{10}});
  EXPECT_TRUE(finished);
  EXPECT_TRUE(refs_of(*nested(65, frame(1, 10)), &finished).empty());
  EXPECT_FALSE(finished);
  EXPECT_FALSE(assets::item_refs(frame(1), [](AssetId) {}, 65));
}

TEST(Asset, RemapCopiesOnlyWhatRefersToAMappedAsset) {
  const Shared<Item> untouched = share(frame(1, 50));
  const Shared<Item> mapped = share(frame(2, 10));
  const Shared<Item> inner = share(group_of(3, {untouched, mapped}));
  Shared<Item> top = share(group_of(4, {inner}));
  Shared<Item> bystander = share(frame(5, 60));
  const Shared<Item> snapshot = top;  // another document copy holding the same group
  const AssetMapping mapping{{AssetId{10}, AssetId{3}}, {AssetId{70}, AssetId{3}}};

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

  Item with_poster = frame(6);
  with_poster.media = MediaOptions{};
  with_poster.media->poster = AssetId{70};
  Shared<Item> p = share(with_poster);
  assets::remap_item(p, mapping, 0);
  EXPECT_EQ(p->media->poster, AssetId{3});

  EXPECT_TRUE(assets::item_uses(*snapshot, mapping));
  EXPECT_FALSE(assets::item_uses(*top, mapping));
  EXPECT_FALSE(assets::item_uses(*snapshot, {}));
}

TEST(Asset, RemapLeavesWhatLiesPastTheDepthLimit) {
  Shared<Item> deep = nested(65, frame(1, 10));
  const Shared<Item> before = deep;
  assets::remap_item(deep, {{AssetId{10}, AssetId{3}}}, 0);
  EXPECT_EQ(deep, before);
}

}  // namespace
}  // namespace qv
