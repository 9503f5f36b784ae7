/*
 * Covers the layout model's queries, node helpers and copying, apart from the actions that change
 * it. Most tests build a layout from its short text and compare keys or printed layouts. Two of
 * them go past the limit of 4096 keys to show that the queries stop there while copying, comparing
 * and destroying still work on the whole tree. The last one runs close and restore with integer
 * keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dock/detail/model_impl.hpp"
#include "dock/model.hpp"
#include "dock/tests/dock_test_util.hpp"

namespace qv::docking::test {
namespace {

// `panels` yields pointers to keys; they are copied here so that they can be joined into one text.
std::string keys_of(const Layout& l) {
  std::vector<Key> keys;
  for (const Key* k : l.panels()) keys.push_back(*k);
  return joined(keys);
}

// The tree is walked first side before second, with stack entries, closed ones too, in their
// place; the floating windows follow in the order of their list.
TEST(DockModel, PanelsInTreeOrderThenWindows) {
  const Layout l = layout("(H r0.5 (V r0.3 [a *b] | {c d-}) | [e]) / [f *g]@0,0,10,10 / [h]@5,5,10,10");
  EXPECT_EQ(keys_of(l), "a b c d e f g h");
  EXPECT_TRUE(l.contains("d"));
  EXPECT_TRUE(l.contains("h"));
  EXPECT_FALSE(l.contains("x"));
}

TEST(DockModel, Queries) {
  struct Case {
    const char* name;
    const char* layout;
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"one tab group", "(H r0.5 [a b] | [c])", "a", "b", true},
      {"two groups", "(H r0.5 [a b] | [c])", "a", "c", false},
      {"a key with itself", "[a b]", "b", "b", true},
      {"stack entries", "{a b}", "a", "b", true},
      {"two floating windows", "- / [a]@0,0,1,1 / [b]@0,0,1,1", "a", "b", false},
      {"one floating window", "[x] / [a b]@0,0,1,1", "b", "a", true},
      {"tree and window", "[a] / [b]@0,0,1,1", "a", "b", false},
      {"absent key", "[a b]", "a", "z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(layout(c.layout).same_group(c.a, c.b), c.same) << c.name;
}

// No root and no windows is a valid layout. A key shares a group with itself only if it is
// present, hence false here and true in the table of queries.
TEST(DockModel, EmptyLayout) {
  const Layout l;
  EXPECT_TRUE(l.panels().empty());
  EXPECT_FALSE(l.contains("a"));
  EXPECT_FALSE(l.same_group("a", "a"));
  EXPECT_TRUE(l.validate());
}

// Past the limit of keys the list stops, whatever the layout holds: the 4097th key is left out.
TEST(DockModel, PanelsStopAtTheKeyLimit) {
  std::vector<Key> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("p" + std::to_string(i));
  Layout l;
  // The limit falls inside the second group: 4000 keys from the first and 96 from the second make
  // 4096, so p4095 is the last key listed.
  l.root = Node::split(SplitAxis::Horizontal, SplitSize::ratio(0.5f),
                       Node::tabs(std::vector<Key>(keys.begin(), keys.begin() + 4000)),
                       Node::tabs(std::vector<Key>(keys.begin() + 4000, keys.end())));
  l.floating.push_back(Window{{"w"}, 0, {0, 0, 10, 10}});
  const auto panels = l.panels();
  ASSERT_EQ(panels.size(), 4096u);
  EXPECT_EQ(*panels.back(), "p4095");
  // `contains` stops at the same key as the list, so the window's "w", which comes after the whole
  // tree, is not found either.
  EXPECT_TRUE(l.contains("p4095"));
  EXPECT_FALSE(l.contains("p4096"));
  EXPECT_FALSE(l.contains("w"));
  EXPECT_EQ(l.validate().error(), DockError::TooLarge);
}

TEST(DockModel, NodeHelpers) {
  // The first child is an empty tab group: the first key is the second child's.
  const Node n = Node::split(SplitAxis::Vertical, SplitSize::ratio(0.5f), Node::tabs({}), *layout("{c d}").root);
  ASSERT_NE(first_panel(n), nullptr);
  EXPECT_EQ(*first_panel(n), "c");
  EXPECT_EQ(first_panel(*layout("(H r0.5 [] | {})").root), nullptr);

  const Layout l = layout("(H r0.5 (V r0.5 [a b] | {c d:5}) | {e})");
  // Starts with a key in it to show that `node_members` appends and leaves what the vector already
  // held.
  std::vector<Key> members{"x"};
  node_members(*l.root, members);
  EXPECT_EQ(members, (std::vector<Key>{"x", "a", "b", "c", "d", "e"}));

  // A copy, since the entries are asked for through a mutable node and `l` is const.
  Layout m = l;
  ASSERT_NE(stack_entry_mut(*m.root, Key("d")), nullptr);
  EXPECT_EQ(stack_entry_mut(*m.root, Key("d"))->height, 5.0f);
  EXPECT_EQ(stack_entry_mut(*m.root, Key("a")), nullptr) << "tab groups yield no entry";
  EXPECT_EQ(stack_entry_mut(*m.root, Key("z")), nullptr);
}

// Copies are deep: changing one leaves the other as it was.
TEST(DockModel, CopiesAreDeep) {
  const Layout original = layout("(H r0.5 [a *b] | (V f40 {c} | [d])) / [e]@1,2,3,4");
  Layout copy = original;
  EXPECT_EQ(copy, original);
  // The root's second side is the vertical split and that split's first side the stack {c}, so
  // this closes c in the copy, shown as "{c-}".
  copy.root->if_split()->second->if_split()->first->if_stack()->entries[0].open = false;
  copy.floating[0].rect[0] = 9;
  EXPECT_NE(copy, original);
  EXPECT_EQ(show(original), "(H r0.5 [a *b] | (V f40 {c} | [*d])) / [*e]@1,2,3,4");
  EXPECT_EQ(show(copy), "(H r0.5 [a *b] | (V f40 {c-} | [*d])) / [*e]@9,2,3,4");
  // A node can be given one of its own descendants.
  Node n = *original.root;
  // The source lives inside the node being assigned to. The assignment has to take hold of it
  // before it lets the old tree go, or it would read freed memory; the move below puts the same
  // demand on move assignment.
  n = *n.if_split()->second;
  Layout shown;
  shown.root = n;
  EXPECT_EQ(show(shown), "(V f40 {c} | [*d])");
  n = std::move(*n.if_split()->first);
  shown.root = n;
  EXPECT_EQ(show(shown), "{c}");
}

// A tree far deeper than any valid one is copied, compared and destroyed without recursion, and the
// queries stay within their bounds.
TEST(DockModel, DeepTreesAreHandledWithoutRecursion) {
  // One level of recursion for each of so many splits could exhaust the call stack, even in the
  // destructors that run at the end of this test.
  Layout l;
  l.root = chain(100000);
  Layout copy = l;
  EXPECT_TRUE(copy == l);
  copy.root->if_split()->second->if_split()->first->if_tabs()->panels[0] = "changed";
  EXPECT_FALSE(copy == l);
  EXPECT_EQ(l.panels().size(), 4096u);
  EXPECT_EQ(l.validate().error(), DockError::TooLarge);
  std::vector<Key> members;
  node_members(*l.root, members);
  // Unlike `panels`, `node_members` has no limit on keys and returns them all.
  EXPECT_EQ(members.size(), 100000u);
}

// The model is generic over the key: numbers serve as well as the program's text ids.
TEST(DockModel, OtherKeyTypes) {
  using IntLayout = model::Layout<int>;
  using IntNode = model::Node<int>;
  using IntAction = model::Action<int>;
  IntLayout l;
  l.root = IntNode::split(SplitAxis::Horizontal, SplitSize::ratio(0.3f), IntNode::tabs({1}), IntNode::tabs({2, 3}));
  ASSERT_TRUE(l.validate());
  // Panel 1 is alone on the first side, so the location names the other side's keys 2 and 3 and
  // anchors at the first of them.
  const auto where = l.location(1).value();
  EXPECT_EQ(where.anchor, 2);
  EXPECT_EQ(where.sibling, (std::vector<int>{2, 3}));
  const IntLayout before = l;
  ASSERT_TRUE(l.apply(IntAction::Close{1}));
  ASSERT_TRUE(l.restore(1, where));
  // Whole layouts can be compared here: 1 is the sole tab of its group, so making it active on
  // restore changes nothing.
  EXPECT_EQ(l, before);
  // A panel cannot be its own anchor.
  EXPECT_EQ(l.apply(IntAction::Move{3, 3, model::Placement<int>::tab()}).error(), DockError::InvalidPlacement);
}

}  // namespace
}  // namespace qv::docking::test
