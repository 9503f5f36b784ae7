/*
 * Pins the default values of the effects record and of the text frame options, so that a changed
 * default shows up as a failing test. Each test starts from a freshly built record, changes at
 * most a field or two and reads the result back. Nothing is rendered or laid out here; the last
 * test checks the names that debug_name gives for first-baseline settings.
 */
#include "doc/items/effects.hpp"

#include <gtest/gtest.h>

#include "doc/items/text_frame_options.hpp"

namespace qv {
namespace {

// The settings of an effect have values even while the effect is off, so they are checked on a
// record in which nothing has been switched on.
TEST(Effects, DefaultsAreAllOff) {
  const Effects e;
  EXPECT_FALSE(e.any_on());
  EXPECT_EQ(e.feather, 0);
  // The defaults that differ between records.
  EXPECT_TRUE(e.bevel.global_light);
  EXPECT_FALSE(e.drop_shadow.global_light);
  EXPECT_FALSE(e.inner_shadow.global_light);
  EXPECT_EQ(e.inner_glow.color, "[Paper]");
  EXPECT_EQ(e.satin.opacity, 0.5f);
  EXPECT_EQ(e.drop_shadow.size, 5);
  EXPECT_EQ(e.inner_shadow.size, 7);
  EXPECT_EQ(e.bevel.highlight, "[Paper]");
  EXPECT_EQ(e.bevel.shadow, "[Black]");
  EXPECT_EQ(e.bevel.depth, 100);
  // Start is the higher end: the default gradient feather goes from 1 down to 0.
  EXPECT_EQ(e.gradient_feather.start, 1.0f);
  EXPECT_EQ(e.gradient_feather.end, 0.0f);
  EXPECT_FALSE(e.gradient_feather.vector);
  EXPECT_EQ(e.directional_feather.widths, Sides{});
}

TEST(Effects, EachEffectSwitchesOnAlone) {
  // Builds a new Effects for every call, so the one change made by the callback is the only
  // possible reason for any_on to answer true.
  const auto on = [](auto set) {
    Effects e;
    set(e);
    return e.any_on();
  };
  EXPECT_TRUE(on([](Effects& e) { e.drop_shadow.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.feather = 0.5; }));
  EXPECT_TRUE(on([](Effects& e) { e.inner_shadow.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.outer_glow.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.gradient_feather.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.inner_glow.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.bevel.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.satin.on = true; }));
  EXPECT_TRUE(on([](Effects& e) { e.directional_feather.on = true; }));
  // Feather is a plain number with no flag of its own, so its value decides: 0.5 above counts as
  // on, while the default 0 and the negative -3 count as off.
  EXPECT_FALSE(on([](Effects& e) { e.feather = -3; }));
}

TEST(Effects, SwitchingOnADropShadowKeepsItsDefaults) {
  Effects e;
  e.drop_shadow.on = true;
  const DropShadow& d = e.drop_shadow;
  EXPECT_EQ(d.color, "[Black]");
  EXPECT_EQ(d.opacity, 0.75f);
  EXPECT_EQ(d.angle, 135);
  EXPECT_EQ(d.distance, 7);
  EXPECT_EQ(d.size, 5);
  // The flag takes part in equality: the two records differ although every setting checked above
  // kept its default.
  EXPECT_NE(e, Effects{});
}

TEST(TextFrameOptions, Defaults) {
  const TextFrameOptions o;
  EXPECT_EQ(o.columns, 1u);
  EXPECT_EQ(o.columns_kind, ColumnsKind::fixedNumber);
  EXPECT_EQ(o.gutter, 12);
  EXPECT_EQ(o.inset, Sides{});
  EXPECT_EQ(o.vertical_justification, VerticalJustification::top);
  EXPECT_EQ(o.first_baseline, FirstBaseline::ascent);
  EXPECT_EQ(o.auto_size, AutoSize::off);
  EXPECT_EQ(o.auto_size_ref, 4);
  EXPECT_FALSE(o.column_rule);
  EXPECT_FALSE(o.baseline_grid);
  EXPECT_FALSE(o.path);
}

TEST(TextFrameOptions, ColumnRuleKeepsItsSettingsWhileOff) {
  TextFrameOptions only_rule;
  only_rule.column_rule = true;
  // Setting one flag is enough to make the options unequal to the defaults, while the rule's
  // weight, colour and tint stay as they were.
  EXPECT_NE(only_rule, TextFrameOptions{});
  EXPECT_EQ(only_rule.column_rule_weight, 1);
  EXPECT_EQ(only_rule.column_rule_color, "[Black]");
  EXPECT_EQ(only_rule.column_rule_tint, 1.0f);
}

TEST(TextFrameOptions, PathWithoutEndRunsToThePathsEnd) {
  const PathType p;
  EXPECT_EQ(p.start, 0);
  EXPECT_FALSE(p.end);
  EXPECT_FALSE(p.flip);
  EXPECT_EQ(p.align, PathAlign::baseline);
}

TEST(TextFrameOptions, FirstBaselineDiagnosticNames) {
  // The pairs are written out by hand, so a new FirstBaseline value goes unchecked until it gets a
  // row here.
  const std::pair<FirstBaseline, const char*> cases[] = {
      {FirstBaseline::ascent, "Ascent"}, {FirstBaseline::capHeight, "CapHeight"},
      {FirstBaseline::leading, "Leading"}, {FirstBaseline::xHeight, "XHeight"},
      {FirstBaseline::fixed, "Fixed"},   {FirstBaseline::emboxHeight, "EmboxHeight"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(debug_name(v), want);
}

}  // namespace
}  // namespace qv
