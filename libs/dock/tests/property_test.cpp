/*
 * Walks random sequences of actions from a few starting layouts and checks the same rules after
 * each step: the layout stays valid, a refused action changes nothing, and both stored forms read
 * back equal. In about a third of the steps a panel is also closed and restored on a copy, and the
 * result is compared with the layout through `evened`. The draws come from one seeded generator,
 * so a failure is repeated by running the same seed up to the same step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "dock/json.hpp"
#include "dock/model.hpp"
#include "dock/tests/dock_test_util.hpp"
#include "dock/tests/layout_evened.hpp"

namespace qv::docking::test {
namespace {

// Actions drawn at random over a pool of panels, some present and some not, with placements, sizes,
// rectangles and paths that are sometimes out of range.
class RandomActions {
 public:
  // The generator's sequence is fixed by the C++ standard, and `below` takes a plain remainder
  // instead of a library distribution, whose results may differ between implementations.
  explicit RandomActions(std::uint32_t seed) : rng_(seed) {}

  // `n` must not be 0, as it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(std::size_t one_in) { return below(one_in) == 0; }
  // Mostly a panel of the layout, so that most actions have something to work on.
  Key panel() {
    // The check for an empty list comes first, since `below(0)` would divide by zero. One draw in
    // four goes to the whole pool of p0 to p11, where the panel may be absent.
    if (!present_.empty() && !chance(4)) return present_[below(present_.size())];
    return any_panel();
  }
  Key any_panel() { return "p" + std::to_string(below(12)); }

  Placement placement() {
    // The cast covers the five zones, 0 to 4. Half of the placements are splits, a quarter go to a
    // group's end and a quarter before some panel.
    if (chance(2)) return Placement::split(static_cast<Zone>(below(5)));
    return chance(2) ? Placement::tab() : Placement::tab(panel());
  }
  Rect rect() {
    // One rectangle in eight is bad on purpose, with a width of 0 or of 2e6. The others have x
    // from -1000 to 999, y from 0 to 999 and sides from 40 to 439.
    if (chance(8)) return {0, 0, chance(2) ? 0.0f : 2e6f, 10};
    return {static_cast<float>(below(2000)) - 1000, static_cast<float>(below(1000)), 40.0f + static_cast<float>(below(400)),
            40.0f + static_cast<float>(below(400))};
  }
  SplitSize size() {
    const auto kind = static_cast<SplitSize::Kind>(below(3));
    if (chance(8)) return {kind, chance(2) ? -1.0f : 2e6f};
    // Ratios run from 0.00 to 1.00 in hundredths, both ends included; the other two kinds are
    // whole numbers from 0 to 599.
    const float v = kind == SplitSize::Kind::Ratio ? static_cast<float>(below(101)) / 100 : static_cast<float>(below(600));
    return {kind, v};
  }

  Action action(const Layout& l) {
    // `panel` draws from this list, so it is refreshed before any part of the action is drawn. The
    // caller's later draw of a refused panel uses it too.
    present_.clear();
    for (const Key* k : l.panels()) present_.push_back(*k);
    // Weighted towards what builds a layout up: moves, and opening panels not shown yet.
    constexpr int kinds[] = {0, 0, 0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 7, 8, 9};
    // Three of the fifteen entries are moves and five open a panel. The braced initialisers below
    // evaluate from left to right, which keeps the order of the draws fixed as well.
    switch (kinds[below(std::size(kinds))]) {
      case 0: return Action::Move{panel(), panel(), placement()};
      case 1: return Action::Float{panel(), rect()};
      case 2: return Action::Close{panel()};
      case 3: return Action::Activate{panel()};
      case 4: return Action::Open{any_panel(), chance(4) ? std::nullopt : std::optional<Key>(panel())};
      case 5: return Action::OpenAt{any_panel(), panel(), placement()};
      case 6: return Action::MoveFloating{panel(), rect()};
      case 7: {
        // One path in ten has 64 steps; the rest have 0 to 3.
        std::vector<bool> path(chance(10) ? 64 : below(4));
        for (std::size_t i = 0; i < path.size(); ++i) path[i] = chance(2);
        return Action::ResizeSplit{path, size()};
      }
      case 8: return Action::SetStackOpen{panel(), chance(2)};
      default: {
        std::optional<float> h;
        if (!chance(3)) h = chance(8) ? -3.0f : static_cast<float>(below(500));
        return Action::ResizeStack{panel(), h};
      }
    }
  }

 private:
  std::mt19937 rng_;
  std::vector<Key> present_;
};

const char* const kStarts[] = {
    "-",
    "[p0]",
    "(H s280 (V r0.4 [p0 *p1] | {p2 p3-:120}) | {p4:60}) / [p5 *p6]@900,120,260,320",
    "(V f100 {p0-} | (H r0.3 [p1] | [p2 p3])) / [p4]@10,10,200,200 / [p5]@20,20,200,200",
};

TEST(DockProperties, RandomActionsKeepEveryInvariant) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    RandomActions random(seed);
    // The start is the seed modulo 4: seed 1 begins with "[p0]" and seed 4 with the empty layout.
    Layout l = layout(kStarts[seed % std::size(kStarts)]);
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      const Action action = random.action(l);
      const std::string before = text_of(l);
      const bool refuse_some = random.chance(4);
      const Key refused = random.panel();
      const auto result = l.apply_with_permissions(action, [&](const Key& k) {
        model::Permissions p;
        // The answer is drawn anew at each call, so the same panel may be refused once and allowed
        // the next time within one action. These draws also advance the shared generator, so how
        // often the model asks affects the steps that follow.
        if (refuse_some && k == refused) p = {random.chance(2), random.chance(2), random.chance(2), random.chance(2)};
        return p;
      });
      ASSERT_TRUE(l.validate()) << show(l);
      if (!result) {
        ASSERT_EQ(text_of(l), before) << "a failed action changed the layout";
      }
      // Both forms read back equal.
      const auto text = settings_text(l);
      ASSERT_TRUE(text) << text.error().text();
      ASSERT_EQ(from_text<Layout>(*text).value(), l) << *text;
      ASSERT_EQ(json::read<Layout>(to_value(l)).value(), l) << *text;

      // Close a present panel and restore it where it was.
      const auto panels = l.panels();
      // An empty list ends the condition early, so `below` is not called with 0.
      if (panels.empty() || !random.chance(3)) continue;
      const Key panel = *panels[random.below(panels.size())];
      const auto loc = l.location(panel);
      ASSERT_TRUE(loc);
      ASSERT_EQ(from_text<Location>(settings_text(*loc).value()).value(), *loc);
      // Closed and restored on a copy; the walk goes on from `l` untouched.
      Layout closed = l;
      ASSERT_TRUE(closed.apply(Action::Close{panel}));
      ASSERT_FALSE(closed.contains(panel));
      const auto restored = closed.restore(panel, *loc);
      ASSERT_TRUE(restored) << error_name(restored.error()) << " restoring " << panel << " into " << show(l);
      ASSERT_EQ(show(evened(closed)), show(evened(l))) << "restoring " << panel;
      // Stricter than the comparison above: the restored panel must report the very location it
      // was restored from.
      ASSERT_EQ(closed.location(panel).value(), *loc) << "restoring " << panel << " into " << show(l);
    }
  }
}

}  // namespace
}  // namespace qv::docking::test
