/*
 * Checks document items: the defaults of a new one, walks through nested groups, equality,
 * copy-on-write sharing, very deep nesting, and the MIME type looked up from a file name. Trees
 * are built from the leaves up, with each finished item put behind a Shared pointer before a group
 * takes it. To change an item that is already in a tree, the tests call make_mut on the outermost
 * pointer first and then on the member's slot, because each call separates just one level from its
 * other holders.
 */
#include "doc/items/item.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "geom/shapes.hpp"

namespace qv {
namespace {

Item id_rect(std::uint64_t id, Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// Takes the list by value, so a caller that passes a named vector keeps its own pointers to the
// same items. The copy-on-write test compares against them later.
Item id_group(std::uint64_t id, std::vector<Shared<Item>> members) {
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  // Shape::group alone brings no members; the content does.
  g.content = Content::Group(std::move(members));
  return g;
}

TEST(Item, NewItemDefaults) {
  // Shape::group is in the list as well: even for it the content must start as unassigned, not as
  // an empty group.
  for (const Shape shape : {Shape::rectangle, Shape::oval, Shape::polygon, Shape::graphicLine, Shape::path, Shape::group}) {
    const Item it(ItemId{9}, LayerId{2}, shape, shapes::rectangle({0, 0, 10, 10}));
    EXPECT_EQ(it.id, ItemId{9});
    EXPECT_EQ(it.layer, LayerId{2});
    EXPECT_EQ(it.shape, shape);
    EXPECT_EQ(it.xf, Affine::identity());
    EXPECT_TRUE(it.name.empty());
    EXPECT_EQ(it.object_style, "[None]");
    EXPECT_EQ(it.fill, Fill::none());
    EXPECT_EQ(it.stroke, Stroke::none());
    EXPECT_EQ(it.fill.swatch, "[None]");
    EXPECT_EQ(it.stroke.swatch, "[None]");
    // The weight is 1 although there is no stroke, so a zero weight is not the sign of a missing
    // one.
    EXPECT_EQ(it.stroke.weight, 1);
    EXPECT_TRUE(it.corners.is_none());
    EXPECT_EQ(it.opacity, 1.0f);
    EXPECT_EQ(it.blend, BlendMode::Normal);
    EXPECT_EQ(it.effects, Effects{});
    EXPECT_EQ(it.wrap, TextWrap{});
    EXPECT_EQ(it.content.kind(), Content::Kind::unassigned);
    EXPECT_FALSE(it.overrides || it.liquid || it.form_field || it.live_caption || it.media || it.button);
    EXPECT_TRUE(it.export_options.is_default());
    EXPECT_TRUE(it.pdf_hidden_layers.empty() && it.states.empty());
    EXPECT_EQ(it.active_state, 0u);
    EXPECT_FALSE(it.locked || it.hidden || it.nonprinting || it.isolate || it.knockout);
  }
}

TEST(Item, ExportOptionsDefaultTest) {
  ExportOptions o;
  EXPECT_TRUE(o.is_default());
  o.align = "center";
  EXPECT_FALSE(o.is_default());
  // Reset first: with align still set, the next check would pass even if page_break_before were
  // ignored.
  o = {};
  o.page_break_before = true;
  EXPECT_FALSE(o.is_default());
}

TEST(AnchoredObject, Default) {
  const AnchoredObject a;
  EXPECT_EQ(a.item, Item(ItemId{0}, LayerId{0}, Shape::rectangle, shapes::rectangle({0, 0, 0, 0})));
  // Stops the test here on a mismatch, since the next line indexes the first subpath. The
  // zero-size rectangle still has its four anchors.
  ASSERT_EQ(a.item.path.subpaths.size(), 1u);
  EXPECT_EQ(a.item.path.subpaths[0].anchors.size(), 4u);
  EXPECT_EQ(a.position, AnchorPosition(AnchorPosition::Inline{0}));
  EXPECT_EQ(a.position.kind(), AnchorPosition::Kind::inline_);
}

TEST(Item, WalkIsPreOrderThroughGroupContentWhateverTheShape) {
  // 1 { 2, 3 { 4 }, 5 }, where 3 has group content but a rectangle shape.
  Item three = id_rect(3, {0, 0, 1, 1});
  three.content = Content::Group({share(id_rect(4, {0, 0, 1, 1}))});
  const Item one = id_group(1, {share(id_rect(2, {0, 0, 1, 1})), share(std::move(three)), share(id_rect(5, {0, 0, 1, 1}))});
  std::vector<std::uint64_t> seen;
  one.walk([&](const Item& it) { seen.push_back(it.id.value); });
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  seen.clear();
  id_rect(7, {0, 0, 1, 1}).walk([&](const Item& it) { seen.push_back(it.id.value); });
  EXPECT_EQ(seen, std::vector<std::uint64_t>{7});
}

TEST(Item, EqualityLooksIntoGroupMembers) {
  // Builds 1 { 2, 4 { 3 } } with the name two levels down. Each call makes new items, so two
  // results can be equal only by content, not by address.
  const auto build = [](const char* inner_name) {
    Item inner = id_rect(3, {0, 0, 5, 5});
    inner.name = inner_name;
    return id_group(1, {share(id_rect(2, {0, 0, 1, 1})), share(id_group(4, {share(std::move(inner))}))});
  };
  EXPECT_EQ(build("a"), build("a"));
  EXPECT_NE(build("a"), build("b"));
  Item fewer = build("a");
  fewer.content.group()->items.pop_back();
  EXPECT_NE(fewer, build("a"));
  Item other_kind = build("a");
  // The shape stays group, so the difference must be found in the kind of content.
  other_kind.content = TextFrame{StoryId{3}, {}};
  EXPECT_NE(other_kind, build("a"));
  EXPECT_EQ(Content(TextFrame{StoryId{3}, {}}), Content(TextFrame{StoryId{3}, {}}));
}

// A group of 10,000 items, as an undo snapshot and the working copy of an edit hold it.
TEST(Item, CopyOnWriteCopiesOnlyTheChangedMemberAndItsGroup) {
  constexpr std::size_t kCount = 10000;
  std::vector<Shared<Item>> members;
  for (std::size_t i = 0; i < kCount; ++i) members.push_back(share(id_rect(i + 2, {0, 0, 10, 10})));
  // The vector is copied, not moved, so every member has two holders from the start: this list and
  // the group.
  Shared<Item> working = share(id_group(1, members));
  const Shared<Item> snapshot = working;

  // A plain copy of the group shares every member.
  const Item copy = *working;
  std::size_t shared = 0;
  for (std::size_t i = 0; i < kCount; ++i) shared += copy.content.group()->items[i] == members[i];
  EXPECT_EQ(shared, kCount);

  // The snapshot holds the same group, so make_mut copies it and points `working` at the copy. The
  // copied list still refers to the old members.
  Item& group = make_mut(working);
  // Both groups have equal content at this point; they differ because Shared pointers compare by
  // address.
  EXPECT_NE(working, snapshot);
  // This member is also held by the snapshot, so it is copied too, and the copy replaces the
  // pointer in slot 5000 of the new group only.
  Item& member = make_mut(group.content.group()->items[5000]);
  member.name = "changed";

  const auto& now = working->content.group()->items;
  const auto& before = snapshot->content.group()->items;
  std::size_t same_as_before = 0, same_now = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    same_as_before += before[i] == members[i];
    same_now += now[i] == members[i];
  }
  EXPECT_EQ(same_as_before, kCount);
  EXPECT_EQ(same_now, kCount - 1);
  EXPECT_NE(now[5000], members[5000]);
  EXPECT_EQ(now[5000]->name, "changed");
  EXPECT_TRUE(before[5000]->name.empty());

  // The edit now holds its own copies: changing them again copies nothing.
  const Item* group_ptr = working.get();
  // Both addresses are taken before the calls below. A copy would live elsewhere, so equal
  // addresses show that none was made.
  const Item* member_ptr = now[5000].get();
  Item& again = make_mut(working);
  EXPECT_EQ(&again, group_ptr);
  EXPECT_EQ(&make_mut(again.content.group()->items[5000]), member_ptr);
}

TEST(Shared, MakeMutGivesANullPointerADefaultPart) {
  Shared<Item> none;
  // The new item is stored in `none` itself, so the name is still there after the returned
  // reference is gone.
  make_mut(none).name = "new";
  ASSERT_TRUE(none);
  EXPECT_EQ(none->name, "new");
}

// Groups nested far deeper than any real document: the walks, a change at the bottom and the release
// must finish without running out of stack (CI runs this under the sanitizers, whose frames are
// larger). One chain only: at some 2 KB an item, it already takes a few hundred megabytes there.
TEST(Item, HundredThousandDeepGroupIsHandledWithoutRecursion) {
  constexpr std::size_t kDepth = 100000;
  Item leaf = id_rect(1, {0, 0, 10, 10});
  // The only flag in the chain that makes it transparent sits at the very bottom, so the answer at
  // the top needs the full descent.
  leaf.knockout = true;
  Shared<Item> deep = share(std::move(leaf));
  for (std::size_t i = 0; i < kDepth; ++i) {
    // The level below has two holders only until `deep` is reassigned. After that the new group is
    // its single holder, which the in-place edit further down depends on.
    Item g = id_group(i + 2, {deep});
    g.xf = Affine::translate(1, 0);
    deep = share(std::move(g));
  }

  std::size_t visited = 0;
  const Item* leaf_ptr = nullptr;
  deep->walk([&](const Item& it) {
    ++visited;
    // Overwritten at every visit. In a single chain walked from the top, the last item visited is
    // the leaf.
    leaf_ptr = &it;
  });
  EXPECT_EQ(visited, kDepth + 1);
  // Each of the 100,000 groups, the top one included, shifts its content right by 1, so the leaf's
  // 0 to 10 becomes 100,000 to 100,010.
  EXPECT_EQ(deep->bounds(), (Rect{kDepth, 0, kDepth + 10, 10}));
  EXPECT_EQ(deep->visible_bounds(), deep->bounds());
  EXPECT_TRUE(deep->involves_transparency());

  // Down to the leaf through make_mut: every level has one holder, so nothing is copied.
  const Item* top = deep.get();
  Item* at = &make_mut(deep);
  while (Content::Group* g = at->content.group()) at = &make_mut(g->items[0]);
  EXPECT_EQ(deep.get(), top);
  EXPECT_EQ(at, leaf_ptr);
  // The same call returned true above, so a false now shows that the answer follows an edit made
  // at the bottom.
  at->knockout = false;
  EXPECT_FALSE(deep->involves_transparency());

  // A copy shares the chain; comparing it stops at the shared pointer.
  Item copy = *deep;
  EXPECT_EQ(copy, *deep);
  copy.name = "top";
  EXPECT_NE(copy, *deep);
  // At scope end the chain is released.
}

TEST(Item, MediaMime) {
  struct Case {
    const char* name;
    std::optional<std::string_view> want;
  };
  // What follows the last dot decides, in either case: "archive.tar.ogg" is looked up as ogg,
  // "a.mp4.txt" as txt. A name without a dot is looked up whole, so "mp3" has a type and "movie"
  // has none.
  const Case cases[] = {
      {"Clip.MP4", "video/mp4"},   {"a.m4v", "video/mp4"},         {"a.mov", "video/quicktime"},
      {"a.ogv", "video/ogg"},      {"a.mp3", "audio/mpeg"},        {"a.m4a", "audio/mp4"},
      {"a.wav", "audio/wav"},      {"archive.tar.ogg", "audio/ogg"}, {"a.oga", "audio/ogg"},
      {"a.AAC", "audio/aac"},      {"talk.WebM", "video/webm"},    {"mp3", "audio/mpeg"},
      {"movie", std::nullopt},     {"a.mp4.txt", std::nullopt},    {"trailing.", std::nullopt},
      {"", std::nullopt},          {"a.mpeg4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(item::media_mime(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace qv
