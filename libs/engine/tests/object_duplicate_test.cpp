// Copying items under fresh ids: ids in their order, threads kept in the source's order, stories,
// anchored items and assets brought along, layers that exist, and members copied alone.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/story.hpp"
#include "engine/object/creation.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace {

using test::creation::sound_and_saves;

constexpr AssetId kDuplicatePicture{900};

Asset duplicate_asset(AssetId id, std::vector<std::uint8_t> bytes) {
  Asset a;
  a.id = id;
  a.name = "picture.png";
  a.mime = "image/png";
  a.bytes = share(std::move(bytes));
  return a;
}

// The text commands' document, with story 1 threaded on into frame 11, graphic frame 40 showing
// asset 900, and an anchored graphic (item 70, asset 900) in story 2 (frame 22, in groups 20 and 21).
Document duplicate_document() {
  Document doc = test::text_document();
  doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(compose::test::frame_item(11, 1, {100, 320, 400, 380})));
  doc.story_mut(StoryId{1})->frames.edit().push_back(ItemId{11});
  assets::insert_asset(doc.assets, duplicate_asset(kDuplicatePicture, {1, 2, 3}));
  Graphic g;
  g.asset = kDuplicatePicture;
  doc.item_mut(ItemId{40})->content = g;
  Item anchored = compose::test::shape_item(70, {0, 0, 10, 10});
  anchored.content = g;
  doc.story_mut(StoryId{2})->insert_object(0, AnchoredObject(std::move(anchored), {}));
  return doc;
}

std::vector<ItemId> duplicate_ids(std::initializer_list<std::uint64_t> values) {
  std::vector<ItemId> out;
  for (const std::uint64_t v : values) out.push_back(ItemId{v});
  return out;
}

// Every item id of the document, anchored items included; fails on a repeat.
::testing::AssertionResult duplicate_ids_unique(const Document& doc) {
  std::set<ItemId> seen;
  std::optional<ItemId> repeat;
  const auto note = [&](const Item& it) {
    if (!seen.insert(it.id).second) repeat = it.id;
  };
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& s : *list) {
      for (const Shared<Item>& top : s->items) top->walk(note);
    }
  }
  for (const auto& [id, story] : doc.stories) {
    for (const Shared<AnchoredObject>& o : story->objects) o->item.walk(note);
  }
  if (repeat) return ::testing::AssertionFailure() << "item id " << repeat->value << " twice";
  return ::testing::AssertionSuccess();
}

TEST(DuplicateFrom, EmptyListTouchesNothing) {
  const Document source = duplicate_document();
  Document dest = source;
  const auto made = cmd::object::duplicate_from(dest, source, {}, SpreadRef::doc(0), {0, 0});
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->empty());
  EXPECT_EQ(dest.next_id, source.next_id);
  EXPECT_EQ(dest.spreads, source.spreads);
}

// Frames of one story copied in one call share one copied story, threaded in the source thread's
// order even when named the other way round; in two calls each gets a whole copy of its own.
TEST(DuplicateFrom, ThreadsInOneCallAndInTwo) {
  const Document source = duplicate_document();
  Document dest = source;
  const auto one = cmd::object::duplicate_from(dest, source, duplicate_ids({11, 10}), SpreadRef::doc(0), {0, 600});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, duplicate_ids({1001, 1003}));
  const Story* story = dest.story(StoryId{1002});
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(story->text, "Hello world");
  EXPECT_EQ(story->frames, duplicate_ids({1003, 1001}));
  EXPECT_EQ(dest.story(StoryId{1})->frames, duplicate_ids({10, 11}));
  EXPECT_EQ(dest.item(ItemId{1003})->xf, Affine::translate(0, 600));
  EXPECT_TRUE(sound_and_saves(dest));

  Document twice = source;
  ASSERT_TRUE(cmd::object::duplicate_from(twice, source, duplicate_ids({10}), SpreadRef::doc(0), {0, 0}));
  ASSERT_TRUE(cmd::object::duplicate_from(twice, source, duplicate_ids({11}), SpreadRef::doc(0), {0, 0}));
  EXPECT_EQ(twice.story(StoryId{1002})->frames, duplicate_ids({1001}));
  EXPECT_EQ(twice.story(StoryId{1004})->frames, duplicate_ids({1003}));
  EXPECT_EQ(twice.story(StoryId{1004})->text, "Hello world");
  // With no offset the copy sits exactly on its original.
  EXPECT_EQ(twice.item(ItemId{1001})->bounds(), source.item(ItemId{10})->bounds());
  EXPECT_TRUE(sound_and_saves(twice));
}

// A group holding a group holding a text frame whose story anchors a graphic: ids go group, group,
// frame, story, then the anchored item; only the top group is listed. Within one document the
// assets are shared, none added.
TEST(DuplicateFrom, GroupFrameStoryAndAnchoredItemIds) {
  const Document source = duplicate_document();
  Document dest = source;
  const auto made = cmd::object::duplicate_from(dest, source, duplicate_ids({20, 40}), SpreadRef::doc(0), {5, 5});
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(*made, duplicate_ids({1001, 1006}));
  std::vector<std::uint64_t> order;
  dest.item(ItemId{1001})->walk([&](const Item& it) { order.push_back(it.id.value); });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1001, 1002, 1003}));
  const Story* story = dest.story(StoryId{1004});
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(story->text, source.story(StoryId{2})->text);
  ASSERT_EQ(story->objects.size(), 1u);
  EXPECT_EQ(story->objects[0]->item.id, ItemId{1005});
  EXPECT_EQ(source.story(StoryId{2})->objects[0]->item.id, ItemId{70});
  EXPECT_EQ(story->objects[0]->item.content.graphic()->asset, kDuplicatePicture);
  EXPECT_EQ(dest.item(ItemId{1006})->content.graphic()->asset, kDuplicatePicture);
  EXPECT_EQ(dest.assets.size(), source.assets.size());
  EXPECT_EQ(dest.next_id, 1006u);
  EXPECT_TRUE(duplicate_ids_unique(dest));
  EXPECT_TRUE(sound_and_saves(dest));
}

TEST(DuplicateFrom, AssetsIntoOtherDocuments) {
  const Document source = duplicate_document();
  // A document that holds the same file under another id reuses it.
  Document same = test::pages_document(1);
  same.next_id = 2000;
  assets::insert_asset(same.assets, duplicate_asset(AssetId{1500}, {1, 2, 3}));
  ASSERT_TRUE(cmd::object::duplicate_from(same, source, duplicate_ids({40, 20}), SpreadRef::doc(0), {0, 0}));
  EXPECT_EQ(same.item(ItemId{2001})->content.graphic()->asset, AssetId{1500});
  EXPECT_EQ(same.assets.size(), 1u);
  EXPECT_EQ(same.story(StoryId{2005})->objects[0]->item.content.graphic()->asset, AssetId{1500});
  EXPECT_TRUE(duplicate_ids_unique(same));
  EXPECT_TRUE(sound_and_saves(same));
  // One without it gets a copy under a fresh id, once for the frame and the anchored item alike.
  Document other = test::pages_document(1);
  other.next_id = 3000;
  ASSERT_TRUE(cmd::object::duplicate_from(other, source, duplicate_ids({40, 20}), SpreadRef::doc(0), {0, 0}));
  EXPECT_EQ(other.item(ItemId{3001})->content.graphic()->asset, AssetId{3002});
  ASSERT_EQ(other.assets.size(), 1u);
  EXPECT_EQ(other.story(StoryId{3006})->objects[0]->item.content.graphic()->asset, AssetId{3002});
  EXPECT_TRUE(sound_and_saves(other));
}

TEST(DuplicateFrom, LayerFallback) {
  const Document source = duplicate_document();
  Document dest = test::pages_document(1, false);
  dest.layers = {};
  dest.layers.emplace_back().id = LayerId{5};
  dest.layers.emplace_back().id = LayerId{6};
  ASSERT_TRUE(cmd::object::duplicate_from(dest, source, duplicate_ids({41}), SpreadRef::doc(0), {0, 0}));
  EXPECT_EQ(dest.item(ItemId{dest.next_id})->layer, LayerId{5});
  dest.layers.clear();
  ASSERT_TRUE(cmd::object::duplicate_from(dest, source, duplicate_ids({41}), SpreadRef::doc(0), {0, 0}));
  EXPECT_EQ(dest.item(ItemId{dest.next_id})->layer, LayerId{0});
}

TEST(DuplicateFrom, RepeatsMissingIdsAndBadSpreads) {
  const Document source = duplicate_document();
  Document dest = source;
  const auto made = cmd::object::duplicate_from(dest, source, duplicate_ids({41, 999, 41}), SpreadRef::doc(0), {0, 0});
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(*made, duplicate_ids({1001, 1002}));
  EXPECT_TRUE(sound_and_saves(dest));
  Document bad = source;
  const auto failed = cmd::object::duplicate_from(bad, source, duplicate_ids({41}), SpreadRef::doc(9), {0, 0});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "no spread Doc(9)");
  const auto far = cmd::object::duplicate_from(bad, source, duplicate_ids({41}), SpreadRef::doc(0), {1e308, 0});
  ASSERT_TRUE(far.has_value());
  Document moved = source;
  moved.item_mut(ItemId{41})->xf = Affine::translate(1e308, 0);
  const auto overflow = cmd::object::duplicate_from(bad, moved, duplicate_ids({41}), SpreadRef::doc(0), {1e308, 0});
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message(), "invalid parameters for `object`: the copy's position is out of range");
}

// A member named alone lands where it is seen: its groups' transforms are composed into its own.
TEST(DuplicateFrom, MemberAloneKeepsItsPlaceOnThePage) {
  Document source = duplicate_document();
  source.item_mut(ItemId{21})->xf = Affine::translate(10, 10) * Affine::scale(2, 2);
  Document dest = source;
  const auto made = cmd::object::duplicate_from(dest, source, duplicate_ids({22}), SpreadRef::doc(0), {0, 0});
  ASSERT_TRUE(made.has_value());
  const Item& copy = *dest.item(made->front());
  EXPECT_EQ(dest.find(copy.id)->path.size(), 1u);
  const std::optional<ItemLocation> at = source.find(ItemId{22});
  const Rect seen = source.item(ItemId{22})->path.bounds(source.parent_xf(*at) * source.item(ItemId{22})->xf).value();
  EXPECT_EQ(copy.bounds(), seen);
  EXPECT_EQ(copy.bounds(), (Rect{70, 420, 470, 620}));
  EXPECT_TRUE(sound_and_saves(dest));
}

// Copied and renumbered without recursion through ten thousand levels.
TEST(DuplicateFrom, TenThousandDeepGroup) {
  Document source = test::pages_document(1, false);
  Item inner = compose::test::shape_item(2, {0, 0, 10, 10});
  for (std::uint64_t k = 0; k < 10'000; ++k) inner = compose::test::group_of(3 + k, {std::move(inner)});
  source.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(inner)));
  source.next_id = 20'000;
  Document dest = source;
  const auto made = cmd::object::duplicate_from(dest, source, duplicate_ids({10'002}), SpreadRef::doc(0), {1, 1});
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(dest.next_id, 30'001u);
  std::size_t n = 0;
  dest.spreads[0]->items.back()->walk([&](const Item&) { ++n; });
  EXPECT_EQ(n, 10'001u);
}

}  // namespace
}  // namespace qv
