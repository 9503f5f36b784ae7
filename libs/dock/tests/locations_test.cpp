/*
 * Checks the record of where a panel sits and its use to put the panel back. Layouts are written
 * as short texts, turned into a model by `layout` and back into text by `show`, so each table row
 * reads as a before and an after. One test compares the recorded location itself, the next records
 * a location, closes the panel and restores it, and the last hands `restore` locations built by
 * hand, many of which no longer suit the layout. A location has to be read while the panel is
 * still present, and a refused restore has to leave the layout as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dock/model.hpp"
#include "dock/tests/dock_test_util.hpp"

namespace qv::docking::test {
namespace {

using A = Action;

// "anchor placement [size] [stack] [siblings] [@rect]", e.g. "d Right r0.5 [d e]", "a tab<c".
std::string show_location(const Location& loc) {
  // Indexed by the number of the `Zone` value, so the names must stay in the order of its
  // enumerators.
  constexpr const char* zones[] = {"Center", "Left", "Right", "Top", "Bottom"};
  std::string out = loc.anchor ? *loc.anchor : "-";
  if (loc.placement.kind == Placement::Kind::Tab) {
    out += loc.placement.before ? " tab<" + *loc.placement.before : " tab";
  } else {
    out += std::string(" ") + zones[static_cast<int>(loc.placement.zone)];
  }
  if (loc.size) {
    // `show` is borrowed to print the size, so sizes read the same here as in layout texts. The
    // probe prints "(H r0.5 [] | [])"; three characters are skipped, the next space is at position
    // 7, and the four characters between are "r0.5".
    Layout probe;
    probe.root = Node::split(SplitAxis::Horizontal, *loc.size, Node(), Node());
    const std::string s = show(probe);  // "(H r0.5 [] | [])"
    out += ' ' + s.substr(3, s.find(' ', 3) - 3);
  }
  // `first` is the open flag and `second` the optional height: a closed entry 80 high adds "
  // {closed:80}", an open one without a height " {open}".
  if (loc.stack) {
    out += loc.stack->first ? " {open" : " {closed";
    if (loc.stack->second) out += ':' + number_text(*loc.stack->second);
    out += '}';
  }
  if (!loc.sibling.empty()) out += " [" + joined(loc.sibling) + ']';
  if (loc.floating) {
    const Rect& r = *loc.floating;
    out += " @" + number_text(r[0]) + ',' + number_text(r[1]) + ',' + number_text(r[2]) + ',' + number_text(r[3]);
  }
  return out;
}

// Within a group the anchor is the first other key and `before` the key that followed the panel: b
// in [a b c] gives "a tab<c", and c, with nothing after it, plain "a tab". A panel alone on one
// side of a split records its side, the split's size and the keys of the other side, anchored at
// the first of them: p in "(H r0.4 [d e] | [p])" gives "d Right r0.4 [d e]".
TEST(DockLocations, Recorded) {
  struct Case {
    const char* name;
    const char* layout;
    const char* panel;
    const char* want;
  };
  const Case cases[] = {
      {"a middle tab", "[a b c]", "b", "a tab<c"},
      {"the first tab", "[a b c]", "a", "b tab<b"},
      {"the last tab", "[a b c]", "c", "a tab"},
      {"alone on a split's second side", "(H r0.4 [d e] | [p])", "p", "d Right r0.4 [d e]"},
      {"alone on a split's first side", "(V s30 [p] | (H r0.5 [d] | {e}))", "p", "d Top s30 [d e]"},
      {"in a vertical split's lower side", "(V f120 [d] | [p])", "p", "d Bottom f120 [d]"},
      {"sharing a group inside splits", "(H r0.3 [x] | (V r0.5 [p q] | [y]))", "p", "q tab<q"},
      {"the only entry of a stack", "(H r0.6 [d] | {p-:80})", "p", "d Right r0.6 {closed:80} [d]"},
      {"an entry of a stack", "{a p b:4}", "p", "a tab<b {open}"},
      {"alone in a floating window", "[a] / [p]@1,2,300,400", "p", "- tab @1,2,300,400"},
      {"in a floating window", "[a] / [w p x]@1,2,300,400", "p", "w tab<x @1,2,300,400"},
      {"the only panel of the tree", "[p] / [w]@0,0,1,1", "p", "- tab"},
      // Alone below a split whose other side holds no keys: the next split up is recorded.
      {"the nearest split with keys beyond", "(H r0.2 [d] | (V r0.5 [p] | []))", "p", "d Right r0.2 [d]"},
  };
  for (const Case& c : cases) {
    const auto loc = layout(c.layout).location(c.panel);
    // Asserted, as `*loc` below needs a value; a failure here ends the whole test, not just this
    // case.
    ASSERT_TRUE(loc) << c.name;
    EXPECT_EQ(show_location(*loc), c.want) << c.name;
  }
  // A location needs the key exactly once: an absent key and a repeated one give different errors.
  EXPECT_EQ(layout("[a]").location("z").error(), DockError::PanelNotFound);
  EXPECT_EQ(layout("[a a]").location("a").error(), DockError::DuplicatePanel);
}

// Closing a panel and restoring it at its recorded location gives the layout back (the restored tab
// is the active one of its group).
TEST(DockLocations, CloseThenRestore) {
  struct Case {
    const char* name;
    const char* layout;
    const char* panel;
    const char* closed;
    const char* restored;
  };
  // `closed` shows that a split left with one side gives way to that side, and `restored` that the
  // recorded size builds it again: 0.3 returns around the whole vertical split because its keys b
  // and c were recorded together. An asterisk marks a group's active tab, so "[*a b c]" comes back
  // as "[a *b c]".
  const Case cases[] = {
      {"between its neighbours", "[*a b c]", "b", "[*a c]", "[a *b c]"},
      {"the split around the other side", "(H r0.3 [a] | (V r0.5 [b] | [c]))", "a", "(V r0.5 [*b] | [*c])",
       "(H r0.3 [*a] | (V r0.5 [*b] | [*c]))"},
      {"a nested split", "(H r0.3 [a] | (V f90 [b] | [c]))", "c", "(H r0.3 [*a] | [*b])",
       "(H r0.3 [*a] | (V f90 [*b] | [*c]))"},
      {"a stack entry with its state", "(H s240 [d] | {p-:80})", "p", "[*d]", "(H s240 [*d] | {p-:80})"},
      {"a stack entry among others", "{a p-:7 b}", "p", "{a b}", "{a p-:7 b}"},
      {"a lone floating window", "[a] / [p]@1,2,300,400", "p", "[*a]", "[*a] / [*p]@1,2,300,400"},
      {"a tab of a floating window", "[a] / [w p x]@1,2,3,4", "p", "[*a] / [*w x]@1,2,3,4", "[*a] / [w *p x]@1,2,3,4"},
      {"the only panel", "[p]", "p", "-", "[*p]"},
  };
  for (const Case& c : cases) {
    Layout l = layout(c.layout);
    // Read before the close: afterwards the panel is gone from the layout and there is no location
    // to ask for.
    const auto loc = l.location(c.panel);
    ASSERT_TRUE(loc) << c.name;
    ASSERT_TRUE(l.apply(A::Close{c.panel})) << c.name;
    EXPECT_EQ(show(l), c.closed) << c.name;
    EXPECT_EQ(outcome(l.restore(c.panel, *loc)), "ok") << c.name;
    EXPECT_EQ(show(l), c.restored) << c.name;
  }
}

// Mixes refusals with restores that succeed in spite of a changed layout; `want` holds an error's
// name for the former and the resulting layout for the latter.
TEST(DockLocations, RestoreRefusals) {
  struct Case {
    const char* name;
    const char* layout;  // the layout the panel is restored into
    const char* panel;
    std::function<Location()> location;
    const char* want;  // the layout after, or the error's name (the layout then stays as it was)
  };
  auto tab_after = [](const char* anchor, std::optional<Key> before) {
    // Captured by value, because the closure runs in the loop at the end, long after this helper's
    // parameters are gone.
    return [=] {
      Location l;
      l.anchor = anchor;
      l.placement = Placement::tab(before);
      return l;
    };
  };
  auto side = [](const char* anchor, Zone z, std::vector<Key> sibling, std::optional<SplitSize> size) {
    return [=] {
      Location l;
      l.anchor = anchor;
      l.placement = Placement::split(z);
      l.sibling = sibling;
      l.size = size;
      return l;
    };
  };
  // One key more than the 4096 a layout may hold. The layout of that case has s0 alone, so
  // TooLarge instead of AnchorNotFound shows that the number of siblings is judged before they are
  // looked up.
  std::vector<Key> many;
  for (int i = 0; i < 4097; ++i) many.push_back("s" + std::to_string(i));
  const Case cases[] = {
      {"a panel that is present", "[a p]", "p", tab_after("a", std::nullopt), "DuplicatePanel"},
      {"the anchor was closed", "[b]", "p", tab_after("a", std::nullopt), "AnchorNotFound"},
      {"the panel before it was closed", "[a]", "p", tab_after("a", Key("c")), "AnchorNotFound"},
      {"no anchor into a tree", "[a]", "p", [] { return Location(); }, "AnchorNotFound"},
      {"no anchor into nothing", "- / [w]@0,0,1,1", "p", [] { return Location(); }, "[*p] / [*w]@0,0,1,1"},
      {"the siblings are no longer one subtree", "(H r0.5 [d] | [e x])", "p",
       side("d", Zone::Left, {"d", "e"}, SplitSize::ratio(0.3f)), "AnchorNotFound"},
      {"the siblings span a group and more", "[d e]", "p", side("d", Zone::Left, {"d"}, std::nullopt), "AnchorNotFound"},
      {"repeated siblings", "[d]", "p", side("d", Zone::Left, {"d", "d"}, std::nullopt), "InvalidPlacement"},
      {"an anchor outside the siblings", "(H r0.5 [d] | [e])", "p", side("d", Zone::Left, {"e"}, std::nullopt),
       "InvalidPlacement"},
      {"4097 siblings", "[s0]", "p", side("s0", Zone::Left, many, std::nullopt), "TooLarge"},
      {"siblings without a size split in half", "(V r0.5 [x] | [d e])", "p", side("d", Zone::Right, {"d", "e"}, std::nullopt),
       "(V r0.5 [*x] | (H r0.5 [*d e] | [*p]))"},
      {"a side without siblings splits the anchor's group", "(V r0.5 [x] | [d e])", "p",
       side("e", Zone::Left, {}, SplitSize::fixed_first(50)), "(V r0.5 [*x] | (H f50 [*p] | [*d e]))"},
      {"Ratio(2)", "[d]", "p", side("d", Zone::Left, {}, SplitSize::ratio(2)), "InvalidNumber"},
      {"a stack height off limits", "[d]", "p",
       [] {
         Location l;
         l.anchor = "d";
         l.stack = Location::StackState(true, -5.0f);
         return l;
       },
       "InvalidNumber"},
      {"a floating rectangle off limits", "[d]", "p",
       [] {
         Location l;
         // A width of 0 is refused, as the last two numbers are width and height.
         l.floating = Rect{0, 0, 0, 10};
         return l;
       },
       "InvalidNumber"},
      {"a window anchor now docked", "[w]", "p",
       [] {
         Location l;
         // The rectangle makes this a location in a floating window, so "w" must be found in a
         // window; being in the tree is not enough.
         l.floating = Rect{0, 0, 10, 10};
         l.anchor = "w";
         return l;
       },
       "AnchorNotFound"},
      {"a side of a floating window", "- / [w]@0,0,1,1", "p",
       [] {
         Location l;
         l.floating = Rect{0, 0, 10, 10};
         l.anchor = "w";
         // A floating window holds tabs and no splits, so a side is refused even though the anchor
         // is there.
         l.placement = Placement::split(Zone::Left);
         return l;
       },
       "InvalidPlacement"},
      {"an invalid layout", "[a a]", "p", tab_after("a", std::nullopt), "DuplicatePanel"},
  };
  for (const Case& c : cases) {
    Layout l = layout(c.layout);
    // Taken before the attempt, so a refusal that had already altered part of the layout would
    // show up in the comparison below.
    const std::string before_text = text_of(l);
    const auto r = l.restore(c.panel, c.location());
    EXPECT_EQ(r ? show(l) : error_name(r.error()), c.want) << c.name;
    if (!r) {
      EXPECT_EQ(text_of(l), before_text) << c.name;
    }
  }
}

}  // namespace
}  // namespace qv::docking::test
