/*
 * Checks how a frame's text options are put together from a list of preference elements in order
 * of rank, the frame's own before those of its styles. For each option the first element that has
 * the attribute decides, even if its value can't be used. The cases state their changes to the
 * default options and compare the whole result, so an option changed by mistake fails too.
 */
#include <gtest/gtest.h>

#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::elements;

// The options of a preference list written as elements, the frame's own first.
TextFrameOptions options_of(std::string_view prefs) {
  // The list holds pointers into els, so els must be complete before they are taken and must live
  // until the options are read.
  const auto els = elements(prefs);
  Prefs p;
  for (const xml::El& e : els) p.list.push_back(&e);
  return import::text_frame_options(p);
}

TEST(IdmlTextFrameOptions, TakesEachOptionFromTheFirstPreferenceThatHasIt) {
  const TextFrameOptions defaults;
  const auto with = [&](auto f) {
    TextFrameOptions o = defaults;
    f(o);
    return o;
  };
  // Column counts are cut and clamped: 2.7 gives 2 and 300 gives 216. The frame's 'many' hides the
  // style's 3, and a list of three insets likewise hides the 9 behind it, leaving the defaults. A
  // fifth list item is ignored.
  const struct {
    const char* name;
    std::string prefs;
    TextFrameOptions want;
  } cases[] = {
      {"an empty list", "", defaults},
      {"column counts clamped and truncated",
       "<P TextColumnCount='2.7' TextColumnGutter='6'/>", with([](auto& o) { o.columns = 2, o.gutter = 6; })},
      {"the frame's unusable value decides", "<P TextColumnCount='many'/><P TextColumnCount='3'/>", defaults},
      {"a style's value where the frame has none", "<P/><P TextColumnCount='300'/>", with([](auto& o) { o.columns = 216; })},
      {"fixed width", "<P UseFixedColumnWidth='true' TextColumnFixedWidth='144' TextColumnCount='0'/>",
       with([](auto& o) { o.columns_kind = ColumnsKind::fixedWidth, o.column_width = 144; })},
      {"no width without a width mode", "<P UseFixedColumnWidth='false' UseFlexibleColumnWidth='false' TextColumnFixedWidth='144'/>",
       defaults},
      {"insets from an attribute and from a list",
       "<P InsetSpacing='6'/>", with([](auto& o) { o.inset = {6, 6, 6, 6}; })},
      {"a list of four", "<P><Properties><InsetSpacing type='list'><ListItem type='unit'>1</ListItem><ListItem>2</ListItem>"
       "<ListItem>3</ListItem><ListItem> 4 </ListItem><ListItem>x</ListItem></InsetSpacing></Properties></P>",
       with([](auto& o) { o.inset = {1, 2, 3, 4}; })},
      {"a list of three", "<P><Properties><InsetSpacing type='list'><ListItem>1</ListItem><ListItem>2</ListItem>"
       "<ListItem>3</ListItem></InsetSpacing></Properties></P><P InsetSpacing='9'/>",
       defaults},
      {"reference points, rules and tints",
       "<P AutoSizingReferencePoint='Nowhere' AutoSizingType='HeightOnly' ColumnRuleStrokeTint='-1' ColumnRuleOffset='5000'"
       " ColumnRuleTopInset='-5000' ColumnRuleStrokeWidth='2000' ColumnRuleOverride='true' VerticalJustification='JustifyAlign'"
       " FirstBaselineOffset='CapHeight' IgnoreWrap='True' VerticalBalanceColumns='true'/>",
       with([](auto& o) {
         // Lengths stop at their limits, 5000 at 1440, -5000 at -1440 and a width of 2000 at 1000.
         // An unknown reference point gives 1, and 'True' with a capital changes nothing.
         o.auto_size_ref = 1, o.auto_size = AutoSize::heightOnly, o.column_rule_tint = 1, o.column_rule_offset = 1440,
         o.column_rule_top_inset = -1440, o.column_rule_weight = 1000, o.column_rule = true,
         o.vertical_justification = VerticalJustification::justify, o.first_baseline = FirstBaseline::capHeight,
         o.balance_columns = true;
       })},
      {"tints as fractions", "<P ColumnRuleStrokeTint='50' AutoSizingReferencePoint='BottomRightPoint'/><P ColumnRuleStrokeTint='250'/>",
       with([](auto& o) { o.column_rule_tint = 0.5f, o.auto_size_ref = 8; })},
      {"not a number nor infinity", "<P TextColumnGutter='NaN' ColumnRuleOffset='1e999' VerticalThreshold='-0'/>",
       with([](auto& o) { o.vj_paragraph_spacing_limit = -0.0; })},
  };
  // NaN and 1e999 leave the defaults, while -0 is a usable number; it compares equal to 0.
  for (const auto& c : cases) EXPECT_EQ(options_of(c.prefs), c.want) << c.name;
  // In the table above, the 50 in front hides the 250, so its clamping to 1 is checked here alone.
  EXPECT_EQ(options_of("<P ColumnRuleStrokeTint='250'/>").column_rule_tint, 1.0f);
  EXPECT_EQ(defaults.column_rule_color, "[Black]");
}

TEST(IdmlTextFrameOptions, PrefsReadTheFirstElementWithTheProperty) {
  const auto els = elements("<P A=' 2 '/><P A='3' B='true'/><P><Properties><C> true </C></Properties></P>");
  // Prefs points to the elements in order, so A is 2 and not 3, with the spaces around it dropped.
  // B is missing from the first element and so comes from the second.
  Prefs p{{&els[0], &els[1], &els[2]}};
  EXPECT_EQ(p.num("A"), 2);
  EXPECT_EQ(p.flag("B"), true);
  EXPECT_EQ(p.flag("C"), true);
  EXPECT_FALSE(p.num("B"));  // "true" is no number, and B is not looked for further
  EXPECT_FALSE(p.num("D"));
  EXPECT_FALSE(p.flag("D"));
}

}  // namespace
}  // namespace qv::idml
