#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// Spread 2 holds at top-level position 4 a group (40) whose member 1 is a group (41, moved by
// (100, 50)) whose member 0 is item 7; group 40 moves by (10, 0). A parent spread holds item 7 too,
// and item 8 only it holds.
Document nested_doc() {
  Document d;
  d.spreads.push_back(share(spread_with(1, {rect_item(1, {0, 0, 10, 10})})));
  d.spreads.push_back(share(spread_with(1)));
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 4; ++i) items.push_back(rect_item(100 + i, {0, 0, 10, 10}));
  items.push_back(group_item(40,
                             {share(rect_item(42, {0, 0, 1, 1})),
                              share(group_item(41, {share(rect_item(7, {0, 0, 20, 20}))}, Affine::translate(100, 50)))},
                             Affine::translate(10, 0)));
  d.spreads.push_back(share(spread_with(2, std::move(items))));
  d.parents.push_back(share(spread_with(1, {rect_item(7, {0, 0, 5, 5}), rect_item(8, {0, 0, 5, 5})})));
  return d;
}

TEST(ItemLookup, FindAtAnyDepthDocumentSpreadsFirst) {
  const Document d = nested_doc();
  EXPECT_EQ(d.find(ItemId{7}), (ItemLocation{SpreadRef::doc(2), {4, 1, 0}}));
  EXPECT_EQ(d.find(ItemId{1}), (ItemLocation{SpreadRef::doc(0), {0}}));
  EXPECT_EQ(d.find(ItemId{8}), (ItemLocation{SpreadRef::parent(0), {1}}));
  EXPECT_EQ(d.find(ItemId{99}), std::nullopt);
  EXPECT_EQ(d.item(ItemId{7})->path, shapes::rectangle({0, 0, 20, 20}));  // the document spread's
  EXPECT_EQ(d.item(ItemId{8})->id, ItemId{8});
  EXPECT_EQ(d.item(ItemId{99}), nullptr);
}

TEST(ItemLookup, FindEachAgreesWithFind) {
  // Ids at depth, in both spread lists, in a parent as well as a document spread (the document's
  // wins), absent, asked twice, and a group's own id.
  const Document d = nested_doc();
  const std::vector<ItemId> ids{ItemId{8}, ItemId{7}, ItemId{99}, ItemId{1}, ItemId{7}, ItemId{41}, ItemId{103}};
  const std::vector<std::optional<ItemLocation>> got = d.find_each(ids);
  ASSERT_EQ(got.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(got[k], d.find(ids[k])) << ids[k].value;
  EXPECT_TRUE(d.find_each({}).empty());
  // items_each: the same items and spreads, without the paths.
  const auto items = d.items_each(ids);
  ASSERT_EQ(items.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    ASSERT_EQ(items[k].has_value(), got[k].has_value()) << ids[k].value;
    if (!got[k]) continue;
    EXPECT_EQ(items[k]->first, d.item_at(*got[k])) << ids[k].value;
    EXPECT_EQ(items[k]->second, got[k]->spread) << ids[k].value;
  }
  EXPECT_TRUE(d.items_each({}).empty());
}

TEST(ItemLookup, FindInSearchesOnlyGroupContent) {
  // An item whose shape says group but whose content does not is not searched; content alone counts.
  Item not_a_group = rect_item(1, {0, 0, 1, 1});
  not_a_group.shape = Shape::group;
  Item rect_with_members = rect_item(2, {0, 0, 1, 1});
  rect_with_members.content = Content::Group({share(rect_item(3, {0, 0, 1, 1}))});
  const std::vector<Shared<Item>> items{share(not_a_group), share(rect_with_members)};
  std::vector<std::size_t> path{9};
  EXPECT_TRUE(edit::find_in(items, ItemId{3}, path));
  EXPECT_EQ(path, (std::vector<std::size_t>{9, 1, 0}));
  EXPECT_FALSE(edit::find_in(items, ItemId{4}, path));
  EXPECT_EQ(path, (std::vector<std::size_t>{9, 1, 0}));  // unchanged on failure
}

TEST(ItemLookup, ParentTransform) {
  const Document d = nested_doc();
  EXPECT_EQ(d.parent_xf(*d.find(ItemId{7})), Affine::translate(110, 50));
  EXPECT_EQ(d.parent_xf(*d.find(ItemId{42})), Affine::translate(10, 0));
  EXPECT_EQ(d.parent_xf(*d.find(ItemId{1})), Affine::identity());
  EXPECT_EQ(d.parent_xf({SpreadRef::doc(9), {4, 1, 0}}), Affine::identity());
  EXPECT_EQ(d.parent_xf({SpreadRef::doc(2), {4, 7, 0}}), Affine::identity());  // stale path
  // Outermost applied last: a scaled group inside a moved one.
  Document s;
  s.spreads.push_back(share(spread_with(
      1, {group_item(1, {share(group_item(2, {share(rect_item(3, {0, 0, 1, 1}))}, Affine::scale(2, 2)))},
                     Affine::translate(10, 0))})));
  EXPECT_EQ(s.parent_xf(*s.find(ItemId{3})).apply({1, 1}), (Point{12, 2}));
}

TEST(ItemLookup, TextTransforms) {
  Document d;
  d.stories.emplace(StoryId{1}, story_through(1, {5}));
  Story vertical{StoryId{2}};
  vertical.vertical = true;
  d.stories.emplace(StoryId{2}, share(vertical));

  const Item horizontal = text_frame(5, 1, {0, 0, 100, 200}, Affine::translate(3, 4));
  EXPECT_EQ(d.text_xf(horizontal), horizontal.xf);
  EXPECT_EQ(d.text_local(horizontal), Affine::identity());

  Item v = text_frame(6, 2, {0, 0, 100, 200});
  EXPECT_EQ(d.text_xf(v).apply({0, 0}), (Point{100, 0}));
  EXPECT_EQ(d.text_xf(v).apply({10, 5}), (Point{95, 10}));
  EXPECT_EQ(d.text_local(v), (Affine{0, 1, -1, 0, 100, 0}));

  // Insets and a stroke move the corner the text starts from.
  Item inset = v;
  inset.content.text()->options.inset = {2, 3, 4, 6};  // top, left, bottom, right
  inset.stroke = Stroke{};                               // 1 pt, centred
  inset.xf = Affine::translate(1000, 0);
  EXPECT_EQ(d.text_local(inset), (Affine{0, 1, -1, 0, 93.5, 2.5}));
  EXPECT_EQ(d.text_xf(inset).apply({0, 0}), (Point{1093.5, 2.5}));

  Item on_path = v;
  on_path.content.text()->options.path = PathType{};
  EXPECT_EQ(d.text_xf(on_path), on_path.xf);
  Item missing_story = text_frame(7, 9);
  EXPECT_EQ(d.text_local(missing_story), Affine::identity());
  EXPECT_EQ(d.text_local(graphic_frame(8, 1)), Affine::identity());
}

TEST(ItemLookup, PageOfItem) {
  Document d;
  // Spread 0: one page. Spread 1: pages at 0 and 700 (a gap from 612 to 700). Spread 2: none.
  d.spreads.push_back(share(spread_with(1, {rect_item(1, {0, 0, 10, 10})})));
  Spread gap = spread_with(2, {rect_item(2, {640, 0, 660, 10}), rect_item(3, {-200, 0, -100, 10}),
                               rect_item(4, {1000, 0, 1100, 10}), rect_item(5, {0, 0, 100, 10})});
  gap.pages[1].x = 700;
  gap.items.push_back(share(group_item(6, {share(rect_item(7, {750, 0, 760, 10}))})));
  d.spreads.push_back(share(std::move(gap)));
  d.spreads.push_back(share(spread_with(0, {rect_item(8, {0, 0, 10, 10})})));
  d.parents.push_back(share(spread_with(1, {rect_item(9, {0, 0, 10, 10})})));
  struct Case {
    std::uint64_t id;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {1, 0},
      {2, 2},            // in the gap: the page with the larger x
      {3, 1},            // left of all pages: the leftmost
      {4, 2},            // right of all pages
      {5, 1},            // on the first page of spread 1
      {7, 2},            // a member, by its bounds in the group's coordinates
      {8, 3},            // a spread without pages adds nothing
      {9, std::nullopt}, // parent spread
      {99, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(d.page_of_item(ItemId{c.id}), c.want) << c.id;
}

TEST(ItemLookup, AllItemsAndTopLevel) {
  const Document d = nested_doc();
  EXPECT_EQ(d.all_items(), item_ids({1, 100, 101, 102, 103, 40, 42, 41, 7}));
  EXPECT_EQ(d.top_level_of(ItemId{7}), ItemId{40});
  EXPECT_EQ(d.top_level_of(ItemId{101}), ItemId{101});
  EXPECT_EQ(d.top_level_of(ItemId{8}), ItemId{8});
  EXPECT_EQ(d.top_level_of(ItemId{99}), std::nullopt);
}

TEST(ItemInsertion, Positions) {
  Document d;
  d.spreads.push_back(share(spread_with(1, {rect_item(1, {0, 0, 1, 1}), rect_item(2, {0, 0, 1, 1})})));
  d.parents.push_back(share(spread_with(1)));
  const Document snapshot = d;
  EXPECT_EQ(d.insert_item(SpreadRef::doc(0), rect_item(3, {0, 0, 1, 1}), 0), ItemId{3});
  EXPECT_EQ(d.insert_item(SpreadRef::doc(0), rect_item(4, {0, 0, 1, 1}), 99), ItemId{4});
  EXPECT_EQ(d.insert_item(SpreadRef::doc(0), rect_item(5, {0, 0, 1, 1})), ItemId{5});
  EXPECT_EQ(d.insert_item(SpreadRef::doc(0), rect_item(6, {0, 0, 1, 1}), 2), ItemId{6});
  EXPECT_EQ(d.all_items(), item_ids({3, 1, 6, 2, 4, 5}));
  EXPECT_EQ(snapshot.spreads[0]->items.size(), 2u);
  EXPECT_EQ(d.insert_item(SpreadRef::parent(0), rect_item(7, {0, 0, 1, 1})), ItemId{7});

  const auto bad = d.insert_item(SpreadRef::parent(1), rect_item(8, {0, 0, 1, 1}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no spread Parent(1)");
  EXPECT_EQ(d.insert_item(SpreadRef::doc(1), rect_item(8, {0, 0, 1, 1})).error().message(), "no spread Doc(1)");
}

// Spread 0: frames 1, 2, 3 threading story 10; graphic frame 4; a group 5 of frames 6 and 7 (story
// 11) and frame 8 (story 12, its only frame). Story 11 flows through 6, 9 and 7, 9 lying loose.
Document threaded() {
  Document d;
  d.spreads.push_back(share(spread_with(
      2, {text_frame(1, 10), text_frame(2, 10), text_frame(3, 10), graphic_frame(4, 1),
          group_item(5, {share(text_frame(6, 11)), share(text_frame(7, 11)), share(text_frame(8, 12))}),
          text_frame(9, 11)})));
  d.stories.emplace(StoryId{10}, story_through(10, {1, 2, 3}));
  d.stories.emplace(StoryId{11}, story_through(11, {6, 9, 7}));
  d.stories.emplace(StoryId{12}, story_through(12, {8}));
  return d;
}

std::vector<ItemId> frames_of(const Document& d, std::uint64_t story) {
  const Story* s = d.story(StoryId{story});
  return s ? s->frames.get() : std::vector<ItemId>{};
}

TEST(ItemRemoval, KeepsThreadsAndDropsStoriesWithoutFrames) {
  Document d = threaded();
  const Document snapshot = d;
  auto removed = d.remove_item(ItemId{2});  // the middle of a three-frame thread
  ASSERT_TRUE(removed);
  EXPECT_EQ((*removed)->id, ItemId{2});
  EXPECT_EQ(frames_of(d, 10), item_ids({1, 3}));
  EXPECT_EQ(frames_of(snapshot, 10), item_ids({1, 2, 3}));
  EXPECT_EQ(d.story(StoryId{10})->rev, snapshot.story(StoryId{10})->rev);

  ASSERT_TRUE(d.remove_item(ItemId{5}));  // a group with two frames of 11 and the only one of 12
  EXPECT_EQ(frames_of(d, 11), item_ids({9}));
  EXPECT_FALSE(d.story(StoryId{12}));
  EXPECT_TRUE(snapshot.story(StoryId{12}));

  const auto before = d.stories;
  ASSERT_TRUE(d.remove_item(ItemId{4}));  // a graphic frame touches no story
  EXPECT_EQ(d.stories, before);

  ASSERT_TRUE(d.remove_item(ItemId{9}));  // the last frame of 11
  EXPECT_FALSE(d.story(StoryId{11}));
  EXPECT_EQ(d.all_items(), item_ids({1, 3}));
  EXPECT_EQ(snapshot.all_items(), item_ids({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ItemRemoval, FromInsideAGroup) {
  Document d = threaded();
  const Document snapshot = d;
  ASSERT_TRUE(d.remove_item(ItemId{7}));
  EXPECT_EQ(frames_of(d, 11), item_ids({6, 9}));
  EXPECT_EQ(d.item(ItemId{5})->content.group()->items.size(), 2u);
  EXPECT_EQ(snapshot.item(ItemId{5})->content.group()->items.size(), 3u);
  // A frame listed twice in its thread leaves it entirely.
  Document twice = threaded();
  twice.story_mut(StoryId{10})->frames = item_ids({1, 2, 1, 3});
  ASSERT_TRUE(twice.remove_item(ItemId{1}));
  EXPECT_EQ(frames_of(twice, 10), item_ids({2, 3}));
}

TEST(ItemRemoval, Errors) {
  Document d = threaded();
  const auto unknown = d.remove_item(ItemId{99});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), DocError(DocError::NoSuchItem{ItemId{99}}));
  EXPECT_EQ(unknown.error().message(), "no such item i99");

  d.stories.erase(StoryId{12});
  const auto missing = d.remove_item(ItemId{8});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no such story s12");
  EXPECT_FALSE(d.item(ItemId{8}));  // the item has left all the same; callers drop the copy
}

// remove_items leaves what remove_item leaves when called for each id in turn: on every list of ids
// (repeats, unknown ids, a group before or after its members, items of a parent spread) the item
// lists, threads and stories agree; spreads and groups with nothing to lose stay shared.
TEST(ItemRemoval, ManyAtOnceAsOneByOne) {
  Document base = threaded();
  base.parents.push_back(share(spread_with(1, {text_frame(20, 10), group_item(21, {share(graphic_frame(22, 1))})})));
  base.story_mut(StoryId{10})->frames.edit().push_back(ItemId{20});
  base.spreads.push_back(share(spread_with(1, {graphic_frame(30, 1)})));
  const auto seen = [](const Document& d) {
    std::vector<std::string> out;
    for (const auto* list : {&d.spreads, &d.parents}) {
      for (const Shared<Spread>& sp : *list) {
        std::string line;
        for (const Shared<Item>& top : sp->items) {
          top->walk([&](const Item& it) { line += std::to_string(it.id.value) + " "; });
        }
        out.push_back(line);
      }
    }
    for (const auto& [id, st] : d.stories) {
      std::string line = "s" + std::to_string(id.value) + ":";
      for (const ItemId f : st->frames) line += " " + std::to_string(f.value);
      out.push_back(line);
    }
    return out;
  };
  const std::vector<std::vector<std::uint64_t>> lists = {
      {}, {2}, {5}, {7, 5}, {5, 7}, {6, 7, 8}, {1, 2, 3, 20}, {99, 4, 4, 9}, {21}, {22}, {22, 21, 30}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 30},
  };
  for (const auto& list : lists) {
    std::vector<ItemId> ids;
    for (const std::uint64_t v : list) ids.push_back(ItemId{v});
    Document one_by_one = base;
    for (const ItemId id : ids) (void)one_by_one.remove_item(id);
    Document at_once = base;
    at_once.remove_items(ids);
    EXPECT_EQ(seen(at_once), seen(one_by_one)) << ::testing::PrintToString(list);
  }
  Document d = base;
  d.remove_items(item_ids({7}));
  EXPECT_EQ(d.spreads[1], base.spreads[1]) << "a spread losing nothing stays shared";
  EXPECT_EQ(d.parents[0], base.parents[0]);
  EXPECT_EQ(d.spreads[0]->items[0], base.spreads[0]->items[0]) << "an item off the way stays shared";
  EXPECT_NE(d.spreads[0]->items[4], base.spreads[0]->items[4]) << "the group that lost 7 is a copy";
  EXPECT_EQ(base.item(ItemId{5})->content.group()->items.size(), 3u);
}

TEST(ItemLookup, GroupsOfAnyDepth) {
  // Far deeper than any real document; every walk must keep off the call stack.
  constexpr int kDepth = 20000;
  Shared<Item> cur = share(text_frame(1, 5, {0, 0, 10, 10}));
  for (int i = 0; i < kDepth; ++i) cur = share(group_item(1000 + i, {cur}, Affine::translate(1, 0)));
  Document d;
  d.spreads.push_back(share(spread_with(1)));
  make_mut(d.spreads[0]).items.push_back(cur);
  cur.reset();
  d.stories.emplace(StoryId{5}, story_through(5, {1}));

  const auto at = d.find(ItemId{1});
  ASSERT_TRUE(at);
  EXPECT_EQ(at->path.size(), std::size_t(kDepth) + 1);
  EXPECT_EQ(d.parent_xf(*at), Affine::translate(kDepth, 0));
  EXPECT_TRUE(d.item_mut(ItemId{1}));
  EXPECT_EQ(d.hit_item(0, kDepth + 5, 5, 0), ItemId{1000 + kDepth - 1});
  EXPECT_EQ(d.hit_item(0, 5, 5, 0), std::nullopt);
  EXPECT_EQ(d.all_items().size(), std::size_t(kDepth) + 1);
  Document many = d;
  many.remove_items(item_ids({1, 1000 + kDepth / 2}));  // the member goes with its group
  EXPECT_EQ(many.all_items().size(), std::size_t(kDepth) / 2 - 1);
  EXPECT_FALSE(many.story(StoryId{5}));
  ASSERT_TRUE(d.remove_item(ItemId{1}));
  EXPECT_FALSE(d.story(StoryId{5}));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

using namespace qv::testing;

TEST(DocumentScenario, InvariantsHoldAfterEveryOperation) {
  Document d;
  d.spreads.push_back(share(spread_with(2)));
  d.spreads.push_back(share(spread_with(1)));
  d.parents.push_back(share(spread_with(2)));

  // A new text frame on `spread` showing a new story, as frame creation makes it.
  const auto new_frame_with_story = [](Document& doc, SpreadRef where) {
    const std::uint64_t frame = ids::take(doc.next_id), story = ids::take(doc.next_id);
    doc.stories.emplace(StoryId{story}, story_through(story, {frame}));
    return doc.insert_item(where, text_frame(frame, story)).has_value();
  };
  // A frame added to the end of the thread of the story of `of`.
  const auto thread_after = [](Document& doc, std::uint64_t of) {
    const Item* prev = doc.item(ItemId{of});
    if (!prev || !prev->content.text()) return false;
    const StoryId story = prev->content.text()->story;
    const std::uint64_t frame = ids::take(doc.next_id);
    if (!doc.insert_item(SpreadRef::doc(1), text_frame(frame, story.value))) return false;
    doc.story_mut(story)->frames.edit().push_back(ItemId{frame});
    return true;
  };
  // Items `a` and `b` taken out of their lists and put back as one group.
  const auto group = [](Document& doc, std::uint64_t a, std::uint64_t b) {
    // Remove without losing the stories: take the frames out of their threads only after regrouping.
    std::vector<Shared<Item>> members;
    for (const std::uint64_t id : {a, b}) {
      const auto at = doc.find(ItemId{id});
      if (!at || at->path.size() != 1) return false;
      auto& items = doc.spread_mut(at->spread)->items;
      members.push_back(items[at->path[0]]);
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at->path[0]));
    }
    return doc.insert_item(SpreadRef::doc(0), group_item(ids::take(doc.next_id), std::move(members))).has_value();
  };
  const auto remove = [](Document& doc, std::uint64_t id) { return doc.remove_item(ItemId{id}).has_value(); };
  const auto move = [](Document& doc, std::uint64_t id) {
    Item* it = doc.item_mut(ItemId{id});
    if (!it) return false;
    it->xf = Affine::translate(700, 10) * it->xf;
    return true;
  };
  const auto graphic = [](Document& doc, SpreadRef where) {
    return doc.insert_item(where, graphic_frame(ids::take(doc.next_id), 1), 0).has_value();
  };

  struct Step {
    const char* name;
    std::function<bool(Document&)> op;
  };
  const Step steps[] = {
      {"frame with story on spread 0", [&](Document& x) { return new_frame_with_story(x, SpreadRef::doc(0)); }},  // i1, s2
      {"thread a second frame", [&](Document& x) { return thread_after(x, 1); }},                                   // i3
      {"thread a third frame", [&](Document& x) { return thread_after(x, 1); }},                                    // i4
      {"graphic frame at the back", [&](Document& x) { return graphic(x, SpreadRef::doc(0)); }},                   // i5
      {"frame with story on the parent", [&](Document& x) { return new_frame_with_story(x, SpreadRef::parent(0)); }},  // i6, s7
      {"frame with story on spread 0", [&](Document& x) { return new_frame_with_story(x, SpreadRef::doc(0)); }},  // i8, s9
      {"group a frame and the graphic", [&](Document& x) { return group(x, 8, 5); }},                              // i10
      {"move a grouped frame", [&](Document& x) { return move(x, 8); }},
      {"remove the middle of the thread", [&](Document& x) { return remove(x, 3); }},
      {"remove the group with its frame", [&](Document& x) { return remove(x, 10); }},
      {"remove the parent frame", [&](Document& x) { return remove(x, 6); }},
      {"remove the first frame", [&](Document& x) { return remove(x, 1); }},
      {"remove the last frame", [&](Document& x) { return remove(x, 4); }},
  };
  std::vector<Document> history;
  for (const Step& step : steps) {
    history.push_back(d);  // an undo snapshot, which must stay as it was
    ASSERT_TRUE(step.op(d)) << step.name;
    EXPECT_EQ(broken_invariant(d), "") << step.name;
  }
  for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(broken_invariant(history[i]), "") << steps[i].name;
  EXPECT_TRUE(d.stories.empty());
  EXPECT_TRUE(d.all_items().empty());
  EXPECT_EQ(history[8].all_items(), item_ids({1, 10, 8, 5, 3, 4}));
  EXPECT_EQ(history[8].story(StoryId{2})->frames, item_ids({1, 3, 4}));
}

}  // namespace
}  // namespace qv
