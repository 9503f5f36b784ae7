/*
 * Applies single actions to small dock layouts written as text and compares the resulting layout,
 * or the error's name, with an expected string. Table rows go through one runner, which parses the
 * start text, applies the action with a per-row permission callback and renders the outcome. A
 * refused action must leave the layout as it was, and an accepted one must leave it valid. The
 * last two tests skip the runner, because they need a start layout that is already invalid and one
 * too large to write out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dock/model.hpp"
#include "dock/tests/dock_test_util.hpp"

namespace qv::docking::test {
namespace {

using A = Action;

// One panel's permissions restricted; every other panel allows everything.
struct Restriction {
  // Null means no restriction. The callback tests the pointer before comparing it with a key,
  // since a null pointer can't be compared as a string.
  const char* panel = nullptr;
  model::Permissions permissions;
};

// The four flags are positional: move, float, close, take tabs. Each constant clears one of them.
constexpr model::Permissions kNotClosable{true, true, false, true};
constexpr model::Permissions kNotFloatable{true, false, true, true};
constexpr model::Permissions kNotMovable{false, true, true, true};
constexpr model::Permissions kNoTabs{true, true, true, false};

const Placement kTab = Placement::tab();
// A tab placement with a key inserts before that panel; kTab has none and appends, so "[*b a]"
// with b moved by kTab becomes "[a *b]".
Placement before(const char* k) { return Placement::tab(Key(k)); }
// Zone::Center makes no split: it puts the panel right after the anchor, so d moved to a in "[a b
// c d]" gives "[a *d b c]".
Placement side(Zone z) { return Placement::split(z); }

struct ActionCase {
  const char* name;
  // Square brackets are tabs and braces a stack, where "x-:30" is a closed entry of height 30. H
  // or V starts a split with its size, "-" is an empty tree, and windows follow "/" with x, y,
  // width and height. Without a star the first tab is active.
  const char* start;
  Action action;
  const char* want;  // the layout after, or the error's name (the layout then stays as it was)
  Restriction restriction = {};
};

void run_action_cases(const std::vector<ActionCase>& cases) {
  for (const ActionCase& c : cases) {
    Layout l = layout(c.start);
    // Taken before the action, which changes l in place. An error row compares only the error's
    // name with want, so this text is what shows that the layout stayed put.
    const std::string before_text = text_of(l);
    const Restriction r = c.restriction;
    const auto result = l.apply_with_permissions(c.action, [r](const Key& k) {
      return r.panel && k == r.panel ? r.permissions : model::Permissions{};
    });
    // Success and failure share one string, so a row that expects an error but succeeds reports
    // the layout it got.
    const std::string got = result ? show(l) : error_name(result.error());
    EXPECT_EQ(got, c.want) << c.name << ": from " << c.start;
    if (!result) {
      EXPECT_EQ(text_of(l), before_text) << c.name << ": a failed action changed the layout";
    } else {
      EXPECT_TRUE(l.validate()) << c.name;
    }
  }
}

// Closing the active tab activates the one that slides into its place, or the new last tab if
// there is none: "[a *b c]" without b gives "[a *c]", "[a *b]" gives "[*a]". Closing an earlier
// tab shifts the active index, not the active panel.
TEST(DockActions, CloseKeepsTheActiveTab) {
  // Cleanup reaches past the group that lost the panel: closing g in a window also removes the
  // tree's empty groups, and their splits collapse to "[x]".
  run_action_cases({
      {"the active last tab goes", "[a *b]", A::Close{"b"}, "[*a]"},
      {"the first tab goes", "[a *b]", A::Close{"a"}, "[*b]"},
      {"the active tab stays active", "[a b *c]", A::Close{"a"}, "[b *c]"},
      {"the active middle tab goes", "[a *b c]", A::Close{"b"}, "[a *c]"},
      {"a stack entry", "{a b- c}", A::Close{"b"}, "{a c}"},
      {"the last panel of a group collapses its split", "(H r0.3 [a] | (V r0.5 [b] | [c]))", A::Close{"a"},
       "(V r0.5 [*b] | [*c])"},
      {"the only panel empties the tree", "[a] / [w]@0,0,10,10", A::Close{"a"}, "- / [*w]@0,0,10,10"},
      {"the last panel of a window removes it", "[a] / [w]@0,0,10,10 / [x]@1,1,10,10", A::Close{"w"},
       "[*a] / [*x]@1,1,10,10"},
      {"a window's panel, and the tree loses its empty groups", "(H r0.5 [] | (V r0.5 {} | [x])) / [f *g]@0,0,10,10",
       A::Close{"g"}, "[*x] / [*f]@0,0,10,10"},
      {"an absent panel", "[a]", A::Close{"z"}, "PanelNotFound"},
      {"not closable", "[a b]", A::Close{"b"}, "NotPermitted", {"b", kNotClosable}},
  });
}

// The anchor picks the group and the placement the spot in it. A "before" key must therefore be in
// the anchor's group, or the result is AnchorNotFound. A panel placed before itself is a no-op in
// its own group and InvalidPlacement in another.
TEST(DockActions, Move) {
  // A side placement wraps only the anchor's group in a new 0.5 split, with the moved panel first
  // for Left and Top. That makes a new group, so kNoTabs on the anchor blocks joining but not
  // splitting. A stack entry keeps its open state and height only when it lands in another stack.
  run_action_cases({
      {"to a side splits the anchor's group", "[a *b]", A::Move{"b", "a", side(Zone::Left)}, "(H r0.5 [*b] | [*a])"},
      {"below", "[a *b]", A::Move{"b", "a", side(Zone::Bottom)}, "(V r0.5 [*a] | [*b])"},
      {"the split wraps only the anchor's group", "(H r0.2 [a] | [b c])", A::Move{"c", "b", side(Zone::Top)},
       "(H r0.2 [*a] | (V r0.5 [*c] | [*b]))"},
      {"the only panel of one side joins the other", "(H r0.5 [a] | [b])", A::Move{"a", "b", kTab}, "[b *a]"},
      {"before the anchor", "[a *b]", A::Move{"b", "a", before("a")}, "[*b a]"},
      {"to the end", "[*b a]", A::Move{"b", "a", kTab}, "[a *b]"},
      {"right after the anchor", "[a b c d]", A::Move{"d", "a", side(Zone::Center)}, "[a *d b c]"},
      {"into a stack keeps the entry", "(H r0.5 {a x-:30} | {b})", A::Move{"x", "b", kTab}, "(H r0.5 {a} | {b x-:30})"},
      {"from a stack into tabs keeps the key", "(H r0.5 {a x-:30} | [b])", A::Move{"x", "b", kTab}, "(H r0.5 {a} | [b *x])"},
      {"into a window", "[a b] / [w]@0,0,10,10", A::Move{"b", "w", before("w")}, "[*a] / [*b w]@0,0,10,10"},
      {"onto itself", "[a b]", A::Move{"a", "a", kTab}, "InvalidPlacement"},
      {"before itself in its own group", "[a *b c]", A::Move{"b", "a", before("b")}, "[a *b c]"},
      {"before itself into another group", "(H r0.5 [a] | [b])", A::Move{"b", "a", before("b")}, "InvalidPlacement"},
      {"before a panel of another group", "(H r0.5 [a] | [b c])", A::Move{"b", "a", before("c")}, "AnchorNotFound"},
      {"an absent anchor", "[a b]", A::Move{"a", "z", kTab}, "AnchorNotFound"},
      {"an absent panel", "[a b]", A::Move{"z", "a", kTab}, "PanelNotFound"},
      {"a side of a floating window", "[a b] / [w]@0,0,10,10", A::Move{"b", "w", side(Zone::Right)}, "InvalidPlacement"},
      {"not movable", "[a b]", A::Move{"b", "a", before("a")}, "NotPermitted", {"b", kNotMovable}},
      {"into a group that takes no tabs", "(H r0.5 [a] | [b])", A::Move{"b", "a", kTab}, "NotPermitted", {"a", kNoTabs}},
      {"beside a group that takes no tabs", "[a b]", A::Move{"b", "a", side(Zone::Right)}, "(H r0.5 [*a] | [*b])",
       {"a", kNoTabs}},
  });
}

// Open on a shown panel only activates it, while OpenAt moves it. Leaving out the anchor works for
// a new panel only while the tree is empty, even if windows exist.
TEST(DockActions, OpenFloatActivate) {
  // Float needs both the move and the float permission and appends its window last. MoveFloating
  // accepts any panel of the window, here v behind w, and replaces the whole rectangle, size
  // included.
  run_action_cases({
      {"open a shown panel activates it", "[*a b]", A::Open{"b", std::nullopt}, "[a *b]"},
      {"open without anchor into an empty tree", "- / [w]@0,0,1,1", A::Open{"a", std::nullopt}, "[*a] / [*w]@0,0,1,1"},
      {"open without anchor beside a tree", "[a]", A::Open{"b", std::nullopt}, "AnchorNotFound"},
      {"open at the end of the anchor's group", "(H r0.5 [*a c] | [d])", A::Open{"b", "a"}, "(H r0.5 [a c *b] | [*d])"},
      {"open into a window", "- / [w]@0,0,1,1", A::Open{"b", "w"}, "- / [w *b]@0,0,1,1"},
      {"open beside a group that takes no tabs", "[a]", A::Open{"b", "a"}, "NotPermitted", {"a", kNoTabs}},
      {"open at a side", "[a]", A::OpenAt{"b", "a", side(Zone::Right)}, "(H r0.5 [*a] | [*b])"},
      {"open at, before another group's panel", "(H r0.5 [a] | [c])", A::OpenAt{"b", "a", before("c")}, "AnchorNotFound"},
      {"open at a shown panel moves it", "[a b c]", A::OpenAt{"c", "a", before("a")}, "[*c a b]"},
      {"open at an absent anchor", "[a]", A::OpenAt{"b", "z", kTab}, "AnchorNotFound"},
      {"float appends a window", "[a b] / [w]@0,0,1,1", A::Float{"b", {10, 20, 300, 400}},
       "[*a] / [*w]@0,0,1,1 / [*b]@10,20,300,400"},
      {"float width 0", "[a b]", A::Float{"b", {0, 0, 0, 100}}, "InvalidNumber"},
      {"float x 2e6", "[a b]", A::Float{"b", {2e6f, 0, 10, 10}}, "InvalidNumber"},
      {"float an absent panel", "[a b]", A::Float{"z", {0, 0, 10, 10}}, "PanelNotFound"},
      {"float, not floatable", "[a b]", A::Float{"b", {0, 0, 10, 10}}, "NotPermitted", {"b", kNotFloatable}},
      {"float, not movable", "[a b]", A::Float{"b", {0, 0, 10, 10}}, "NotPermitted", {"b", kNotMovable}},
      {"move a window", "[a] / [w v]@0,0,1,1", A::MoveFloating{"v", {5, 6, 7, 8}}, "[*a] / [*w v]@5,6,7,8"},
      {"move a docked panel's window", "[a] / [w]@0,0,1,1", A::MoveFloating{"a", {5, 6, 7, 8}}, "PanelNotFound"},
      {"move a window off limits", "- / [w]@0,0,1,1", A::MoveFloating{"w", {5, 6, 7, 1e7f}}, "InvalidNumber"},
      {"activate a tab", "(H r0.5 [*a b] | [c])", A::Activate{"b"}, "(H r0.5 [a *b] | [*c])"},
      {"activate a stack entry opens it", "{a- b-}", A::Activate{"b"}, "{a- b}"},
      {"activate in a window", "- / [w *v]@0,0,1,1", A::Activate{"w"}, "- / [*w v]@0,0,1,1"},
      {"activate an absent panel", "[a]", A::Activate{"z"}, "PanelNotFound"},
      {"activate what may not be closed", "[*a b]", A::Activate{"b"}, "[a *b]", {"b", kNotClosable}},
  });
}

// A split is addressed by steps from the root, false for the first child and true for the second;
// the empty path is the root. The path must end at a split, so {true}, which reaches the stack,
// gives AnchorNotFound.
TEST(DockActions, SplitsAndStacks) {
  const char* tree = "(H r0.5 (V r0.5 [a] | [b]) | {c d})";
  // Two false steps already end at "[a]", so walking this path would fail with AnchorNotFound.
  // Expecting TooLarge pins the length check ahead of the walk.
  const std::vector<bool> deep(64, false);
  run_action_cases({
      {"resize the root", tree, A::ResizeSplit{{}, SplitSize::fixed_second(280)}, "(H s280 (V r0.5 [*a] | [*b]) | {c d})"},
      {"resize the first child", tree, A::ResizeSplit{{false}, SplitSize::ratio(0.25f)}, "(H r0.5 (V r0.25 [*a] | [*b]) | {c d})"},
      {"a path to a group", tree, A::ResizeSplit{{true}, SplitSize::ratio(0.25f)}, "AnchorNotFound"},
      {"a path through a group", tree, A::ResizeSplit{{true, false}, SplitSize::ratio(0.25f)}, "AnchorNotFound"},
      {"no tree", "- / [w]@0,0,1,1", A::ResizeSplit{{}, SplitSize::ratio(0.25f)}, "AnchorNotFound"},
      {"64 steps", tree, A::ResizeSplit{deep, SplitSize::ratio(0.25f)}, "TooLarge"},
      {"Ratio(1.5)", tree, A::ResizeSplit{{}, SplitSize::ratio(1.5f)}, "InvalidNumber"},
      {"FixedFirst(-1)", tree, A::ResizeSplit{{}, SplitSize::fixed_first(-1)}, "InvalidNumber"},
      {"collapse a stack entry", tree, A::SetStackOpen{"d", false}, "(H r0.5 (V r0.5 [*a] | [*b]) | {c d-})"},
      {"give a stack entry a height", tree, A::ResizeStack{"c", 120.0f}, "(H r0.5 (V r0.5 [*a] | [*b]) | {c:120 d})"},
      {"clear a stack entry's height", "{c:120}", A::ResizeStack{"c", std::nullopt}, "{c}"},
      {"a height off limits", "{c}", A::ResizeStack{"c", -1.0f}, "InvalidNumber"},
      {"open state of a tab", tree, A::SetStackOpen{"a", false}, "PanelNotFound"},
      {"height of a tab", tree, A::ResizeStack{"a", 10.0f}, "PanelNotFound"},
      {"open state without a tree", "- / [w]@0,0,1,1", A::SetStackOpen{"w", false}, "PanelNotFound"},
  });
}

// A stored layout that is not valid refuses every action with its validation error, before the
// permission callback is asked.
TEST(DockActions, AnInvalidLayoutRefusesEverything) {
  // One action of each kind used above. Some would fail anyway, such as MoveFloating with no
  // window, yet they too must report the layout's own error.
  const std::vector<Action> all = {
      A::Move{"a", "b", kTab},  A::Float{"a", {0, 0, 1, 1}}, A::Close{"a"}, A::Activate{"a"}, A::Open{"x", std::nullopt},
      A::OpenAt{"x", "a", kTab}, A::MoveFloating{"a", {0, 0, 1, 1}}, A::ResizeSplit{{}, SplitSize::ratio(0.5f)},
      A::SetStackOpen{"a", true}, A::ResizeStack{"a", std::nullopt}};
  for (const Action& action : all) {
    // Panel a is in both groups; the text parser lets the duplicate through, so the action is what
    // meets it.
    Layout l = layout("(H r0.5 [a b] | {a})");
    const std::string before_text = text_of(l);
    bool asked = false;
    const auto r = l.apply_with_permissions(action, [&](const Key&) {
      asked = true;
      return model::Permissions{};
    });
    // Stops the test here, because reading error() from a successful result is not valid.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DockError::DuplicatePanel) << action.value.index();
    EXPECT_FALSE(asked);
    EXPECT_EQ(text_of(l), before_text);
  }
}

// A result that would not be valid is refused and nothing changes: opening a 4097th panel.
TEST(DockActions, AnInvalidResultIsRefused) {
  std::vector<Key> keys;
  // Distinct names keep DuplicatePanel from being the reason for the refusal.
  for (int i = 0; i < 4096; ++i) keys.push_back("p" + std::to_string(i));
  Layout l;
  l.root = Node::tabs(keys);
  const Layout before_open = l;
  // The anchor is needed because the tree is not empty; without it the error would be
  // AnchorNotFound instead of the size limit.
  EXPECT_EQ(l.apply(A::Open{"x", Key("p0")}).error(), DockError::TooLarge);
  EXPECT_EQ(l, before_open);
}

}  // namespace
}  // namespace qv::docking::test
