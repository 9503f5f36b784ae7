/*
 * Checks which layouts Layout::validate() accepts and which error it reports first, using a table
 * of layouts paired with the expected outcome text. Each row builds its layout through a callable,
 * and one loop at the end validates it and compares the result. Small layouts are mostly written
 * as text for layout(), while large ones are put together from nodes and windows by the helpers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dock/model.hpp"
#include "dock/tests/dock_test_util.hpp"

namespace qv::docking::test {
namespace {

// A balanced tree of splits over `leaves` empty tab groups: 2 * leaves - 1 nodes, shallow.
Node balanced(std::size_t leaves) {
  // `leaves` must be at least 1: 0 halves to 0 and 0, so the recursion would not end. The groups
  // hold no keys, which keeps the key limit out of the node-count rows.
  if (leaves == 1) return Node::tabs({});
  // The second half takes the remainder, so an odd count loses no leaf: 4097 splits into 2048 and
  // 2049. Halving 4097 down to 1 takes at most 13 steps, so the tree is 14 levels deep, well
  // within the accepted 64, and only its 8193 nodes are too many.
  return Node::split(SplitAxis::Vertical, SplitSize::ratio(0.5f), balanced(leaves / 2), balanced(leaves - leaves / 2));
}

// Numbered from 0, so keys(3) gives p0, p1, p2. They are distinct and differ from the "x" some
// rows add, so a row about counts cannot end in DuplicatePanel.
std::vector<Key> keys(std::size_t n, const std::string& prefix = "p") {
  std::vector<Key> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Each window holds one key of its own, so none is empty or a duplicate, and 4096 windows also
// carry exactly 4096 keys. They all share one rectangle, which the accepted row shows is no error.
Layout windows(std::size_t n) {
  Layout l;
  for (std::size_t i = 0; i < n; ++i) l.floating.push_back(Window{{"w" + std::to_string(i)}, 0, {0, 0, 100, 100}});
  return l;
}

TEST(DockValidate, Limits) {
  struct Case {
    const char* name;
    // Called by the loop, so each large layout exists only while its own row is checked.
    std::function<Layout()> make;
    const char* want;
  };
  // A row should break just the rule it names, unless it tests which problem comes first: 4097
  // tabs with active index 5000 must give TooLarge, so the count is checked before the index.
  const Case cases[] = {
      {"no root, no windows", [] { return Layout(); }, "ok"},
      {"empty tab group, active 0", [] { return layout("[]"); }, "ok"},
      {"empty stack", [] { return layout("{}"); }, "ok"},
      {"empty tab group, active 1", [] { Layout l; l.root = Node::tabs({}, 1); return l; }, "ActiveOutOfRange"},
      {"active index past the tabs", [] { Layout l; l.root = Node::tabs({"a", "b"}, 2); return l; }, "ActiveOutOfRange"},
      {"empty floating window", [] { Layout l; l.floating.push_back(Window{{}, 0, {0, 0, 1, 1}}); return l; }, "InvalidNumber"},
      {"window active 1 of 1", [] { Layout l = layout("- / [a]@0,0,1,1"); l.floating[0].active = 1; return l; }, "ActiveOutOfRange"},
      {"depth 64", [] { Layout l; l.root = chain(64); return l; }, "ok"},
      {"depth 65", [] { Layout l; l.root = chain(65); return l; }, "TooLarge"},
      // A tree of splits always holds an odd number of nodes: 8191 is the most within the limit.
      {"8191 nodes", [] { Layout l; l.root = balanced(4096); return l; }, "ok"},
      {"8193 nodes", [] { Layout l; l.root = balanced(4097); return l; }, "TooLarge"},
      {"4096 keys", [] { Layout l; l.root = Node::tabs(keys(4096)); return l; }, "ok"},
      {"a 4097th key in the tree",
       [] { Layout l; l.root = Node::split(SplitAxis::Horizontal, {}, Node::tabs(keys(4096)), Node::tabs({"x"})); return l; },
       "TooLarge"},
      {"a 4097th key in a window",
       [] { Layout l; l.root = Node::tabs(keys(4096)); l.floating.push_back(Window{{"x"}, 0, {0, 0, 1, 1}}); return l; },
       "TooLarge"},
      {"4096 entries in a stack", [] {
         Layout l;
         std::vector<Entry> e;
         // Distinct keys leave only the number of entries on trial, and a stack may hold as many
         // as a tab group.
         for (const Key& k : keys(4096)) e.push_back(Entry{k, true, std::nullopt});
         l.root = Node::stack(e);
         return l;
       }, "ok"},
      {"4097 panels in a window", [] { Layout l; l.floating.push_back(Window{keys(4097), 0, {0, 0, 1, 1}}); return l; }, "TooLarge"},
      {"too many tabs before a bad active index",
       [] { Layout l; l.root = Node::tabs(keys(4097), 5000); return l; }, "TooLarge"},
      {"4096 floating windows", [] { return windows(4096); }, "ok"},
      {"4097 floating windows", [] { return windows(4097); }, "TooLarge"},
      {"a key twice in one group", [] { return layout("[a b a]"); }, "DuplicatePanel"},
      {"a key in the tree and in a window", [] { return layout("[a b] / [c b]@0,0,1,1"); }, "DuplicatePanel"},
      {"Ratio(0)", [] { return layout("(H r0 [a] | [b])"); }, "ok"},
      {"Ratio(1)", [] { return layout("(H r1 [a] | [b])"); }, "ok"},
      {"Ratio(-0.0)", [] { return layout("(H r-0 [a] | [b])"); }, "ok"},
      {"FixedFirst(1e6)", [] { return layout("(H f1e6 [a] | [b])"); }, "ok"},
      {"Ratio(1.0001)", [] { return layout("(H r1.0001 [a] | [b])"); }, "InvalidNumber"},
      {"FixedSecond(-1)", [] { return layout("(H s-1 [a] | [b])"); }, "InvalidNumber"},
      {"FixedFirst(1e6 + 1)", [] { return layout("(H f1000001 [a] | [b])"); }, "InvalidNumber"},
      {"Ratio(NaN)", [] { return layout("(H rnan [a] | [b])"); }, "InvalidNumber"},
      {"window width 0", [] { return layout("- / [a]@0,0,0,10"); }, "InvalidNumber"},
      {"window height negative", [] { return layout("- / [a]@0,0,10,-1"); }, "InvalidNumber"},
      {"window x 1e6 + 1", [] { return layout("- / [a]@1000001,0,10,10"); }, "InvalidNumber"},
      {"window x -1e6", [] { return layout("- / [a]@-1e6,0,10,10"); }, "ok"},
      {"window x 1e6, width 1e6", [] { return layout("- / [a]@1e6,0,1e6,10"); }, "ok"},
      {"window y infinite", [] { return layout("- / [a]@0,inf,10,10"); }, "InvalidNumber"},
      {"stack height 0", [] { return layout("{a:0}"); }, "ok"},
      {"stack height infinite", [] { return layout("{a:inf}"); }, "InvalidNumber"},
      {"stack height negative", [] { return layout("{a:-1}"); }, "InvalidNumber"},
      // The first problem met in the walk is the one reported.
      {"a duplicate before a bad size", [] { return layout("(H r0.5 [a a] | (V r2 [b] | [c]))"); }, "DuplicatePanel"},
      {"a bad size before a duplicate below it", [] { return layout("(H r2 [a a] | [b])"); }, "InvalidNumber"},
      {"the tree before the windows", [] { return layout("[a a] / [b]@0,0,0,0"); }, "DuplicatePanel"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.make().validate()), c.want) << c.name;
}

}  // namespace
}  // namespace qv::docking::test
