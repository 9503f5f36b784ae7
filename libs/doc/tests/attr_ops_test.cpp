// The set operations of the character and paragraph attribute records: merge, apply, delta, common,
// count, emptiness and equality.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tests/attr_gen.hpp"

namespace qv::attrs {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

using test::Gen;

// The delta `d` from `a` to `b` at one attribute: set exactly when the attribute differs, to `b`'s
// value. The members are passed as values, so that this is compiled once per member type rather than
// once per attribute.
template <typename Props, typename Fields, typename T, typename Sparse>
void check_delta_at(const Props& a, const Props& b, const Fields& d, std::string_view key, T Props::*resolved,
                    Sparse Fields::*sparse) {
  const auto& set = d.*sparse;
  EXPECT_EQ(set.has_value(), !(a.*resolved == b.*resolved)) << key;
  if (set) {
    EXPECT_TRUE(*set == b.*resolved) << key;
  }
}

template <typename Props, typename Fields>
void check_delta_reproduces_target(unsigned seed) {
  Gen gen{std::mt19937(seed)};
  for (int round = 0; round < 150; ++round) {
    const Props a = gen.draw_props<Props, Fields>();
    const Props b = gen.draw_props<Props, Fields>();
    const auto d = a.delta(b);
    Props c = a;
    c.apply(d);
    ASSERT_EQ(c, b) << "round " << round;
    EXPECT_TRUE(b.delta(b).is_empty());
    // The delta holds exactly the attributes that differ, each with the target's value.
    Fields::for_each_attr([&](auto attr) {
      using A = decltype(attr);
      check_delta_at(a, b, *d, attr.key, A::resolved, A::sparse);
    });
    // Merging two deltas and applying the result is applying them one after the other.
    const Props e = gen.draw_props<Props, Fields>();
    auto merged = d;
    merged.merge(b.delta(e));
    Props one = a;
    one.apply(merged);
    Props two = a;
    two.apply(d);
    two.apply(b.delta(e));
    ASSERT_EQ(one, two) << "round " << round;
  }
}

TEST(AttrOps, ApplyingADeltaReproducesItsTarget) {
  check_delta_reproduces_target<CharProps, CharAttrFields>(11);
  check_delta_reproduces_target<ParaProps, ParaAttrFields>(12);
}

// ---- Every attribute, one at a time ----------------------------------------------------------------

// For each attribute: two sets that differ only there give a delta of count 1, and sparse sets holding
// each value are unequal to each other and to the empty set.
// One attribute of check_each_attribute, its members passed as values (compiled once per member
// type, not once per attribute).
template <typename Props, typename Fields, typename T, typename Sparse>
void check_attribute_alone(Gen& gen, std::string_view key, T Props::*resolved, Sparse Fields::*sparse) {
  const Props base;
  Props other = base;
  do {
    other.*resolved = gen.draw<T>();
  } while (other.*resolved == base.*resolved);
  const auto d = base.delta(other);
  EXPECT_EQ(d.count(), 1u) << key;
  EXPECT_TRUE(((*d).*sparse).has_value()) << key;
  AttrSet<Fields> x;
  (x.edit().*sparse).emplace(base.*resolved);
  AttrSet<Fields> y;
  (y.edit().*sparse).emplace(other.*resolved);
  EXPECT_NE(x, y) << key;
  EXPECT_NE(x, AttrSet<Fields>()) << key;
  EXPECT_EQ(x, AttrSet<Fields>(*x)) << key;
  // Merging the other value replaces this one, whatever it held.
  x.merge(y);
  EXPECT_EQ(x, y) << key;
}

template <typename Props, typename Fields>
void check_each_attribute(unsigned seed) {
  Gen gen{std::mt19937(seed)};
  std::size_t attributes = 0;
  Fields::for_each_attr([&](auto attr) {
    using A = decltype(attr);
    ++attributes;
    check_attribute_alone(gen, attr.key, A::resolved, A::sparse);
  });
  const Props p;
  const Props* one[] = {&p};
  EXPECT_EQ(Props::common(one).count(), attributes);
  EXPECT_TRUE(Props::common({}).is_empty());
}

TEST(AttrOps, EveryAttributeDiffersOnItsOwn) {
  check_each_attribute<CharProps, CharAttrFields>(21);
  check_each_attribute<ParaProps, ParaAttrFields>(22);
}

// ---- The cases of the per-type equality --------------------------------------------------------------

TEST(AttrOps, NumbersCompareAsIeeeNumbers) {
  CharProps a, b;
  a.size = b.size = nan;
  EXPECT_EQ(a.delta(b).count(), 1u);  // NaN differs even from itself
  CharAttrs x, y;
  x.edit().size = nan;
  y.edit().size = nan;
  EXPECT_NE(x, y);
  EXPECT_NE(x, x);
  a = b = CharProps();
  a.tracking = 0.0;
  b.tracking = -0.0;
  EXPECT_TRUE(a.delta(b).is_empty());
  ParaProps p, q;
  p.left_indent = q.left_indent = nan;
  EXPECT_TRUE(p.delta(q)->left_indent.has_value());
  p = q = ParaProps();
  p.first_line_indent = -0.0;
  EXPECT_TRUE(p.delta(q).is_empty());
  q.border_weights[2] = nan;
  EXPECT_EQ(q.delta(q).count(), 1u);
}

TEST(AttrOps, TaggedValues) {
  struct Case {
    Kerning a, b;
    bool differ;
  };
  const Case kerning[] = {
      {Kerning{}, Kerning::manual(0), true},
      {Kerning::manual(10), Kerning::manual(10), false},
      {Kerning{Kerning::Kind::optical, 1}, Kerning{Kerning::Kind::optical, 2}, false},
  };
  for (const Case& c : kerning) {
    CharProps a, b;
    a.kerning = c.a;
    b.kerning = c.b;
    EXPECT_EQ(a.delta(b).count(), c.differ ? 1u : 0u);
  }
  CharProps a, b;
  a.leading = Leading::points(12);
  b.leading = Leading::points(12.5);
  EXPECT_EQ(a.delta(b).count(), 1u);
  EXPECT_TRUE(CharProps().delta(CharProps()).is_empty());

  ParaProps p, q;
  q.span_columns = SpanColumns::span(2);
  EXPECT_EQ(p.delta(q).count(), 1u);
  p.span_columns = SpanColumns::span(3);
  EXPECT_EQ(p.delta(q).count(), 1u);
  p.span_columns = q.span_columns = SpanColumns::split(2);
  EXPECT_TRUE(p.delta(q).is_empty());
}

TEST(AttrOps, ThreeStatesStayApart) {
  CharProps three;
  three.leading_aki = 3.0;
  CharAttrs none;
  none.edit().leading_aki = std::optional<double>();
  CharProps over_none = three;
  over_none.apply(none);
  EXPECT_FALSE(over_none.leading_aki.has_value());
  CharProps over_unset = three;
  over_unset.apply(CharAttrs());
  EXPECT_EQ(over_unset.leading_aki, 3.0);

  const CharAttrs to_none = three.delta(CharProps());
  ASSERT_EQ(to_none.count(), 1u);
  EXPECT_EQ(to_none, none);
  CharProps applied = three;
  applied.apply(to_none);
  EXPECT_FALSE(applied.leading_aki.has_value());
  EXPECT_EQ(*CharProps().delta(three)->leading_aki, std::optional<double>(3.0));

  CharAttrs number;
  number.edit().leading_aki = 3.0;
  EXPECT_NE(none, CharAttrs());
  EXPECT_NE(none, number);
  CharAttrs merged = number;
  merged.merge(none);  // set to none replaces a number
  EXPECT_EQ(merged, none);

  ParaProps four;
  four.start_at = 4u;
  const ParaAttrs start_none = four.delta(ParaProps());
  EXPECT_TRUE(start_none->start_at.has_value() && !start_none->start_at->has_value());
  ParaProps p = four;
  p.apply(start_none);
  EXPECT_FALSE(p.start_at.has_value());
  EXPECT_EQ(*ParaProps().delta(four)->start_at, std::optional<std::uint32_t>(4u));
  EXPECT_EQ(ParaProps::common(std::vector<const ParaProps*>{&four}).count(), 80u);
}

TEST(AttrOps, ListsAndRecordsAreReplacedAndComparedWhole) {
  CharAttrs features;
  features.edit().otf_features = std::vector<std::string>{"frac", "zero"};
  CharAttrs dlig;
  dlig.edit().otf_features = std::vector<std::string>{"dlig"};
  features.merge(dlig);
  EXPECT_EQ(*features->otf_features, std::vector<std::string>{"dlig"});
  CharProps a, b;
  a.otf_features = {"frac", "zero"};
  b.otf_features = {"zero", "frac"};
  EXPECT_EQ(a.delta(b).count(), 1u);

  ParaAttrs tabs;
  tabs.edit().tabs = std::vector<TabStop>{{72, TabAlign::left, "", ""}, {144, TabAlign::left, "", ""}};
  ParaAttrs one;
  one.edit().tabs = std::vector<TabStop>{{36, TabAlign::left, "", ""}};
  tabs.merge(one);
  ASSERT_EQ(tabs->tabs->size(), 1u);
  EXPECT_EQ((*tabs->tabs)[0].position, 36);

  ParaAttrs rule;
  Rule r;
  r.color = "Red";
  r.weight = 4;
  rule.edit().rule_above = r;
  ParaAttrs default_rule;
  default_rule.edit().rule_above = Rule{};
  rule.merge(default_rule);
  EXPECT_EQ(*rule->rule_above, Rule{});

  ParaProps p, q;
  q.rule_below.tint = 0.5f;
  const ParaAttrs d = p.delta(q);
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(*d->rule_below, q.rule_below);
  p.tabs = {{36, TabAlign::left, "", ""}, {72, TabAlign::right, "", ""}};
  q = p;
  std::swap(q.tabs[0], q.tabs[1]);
  EXPECT_EQ(p.delta(q).count(), 1u);
}

TEST(AttrOps, CommonKeepsWhatEverySetAgreesOn) {
  CharProps a, b, c;
  b.size = 9;
  c.fill = "Red";
  const CharProps* sets[] = {&a, &b, &c};
  const CharAttrs common = CharProps::common(sets);
  EXPECT_EQ(common.count(), 59u);
  EXPECT_FALSE(common->size.has_value());
  EXPECT_FALSE(common->fill.has_value());
  EXPECT_EQ(*common->leading_aki, std::optional<double>());  // none on every side: set to none
}

TEST(AttrOps, MergingAndCounting) {
  CharAttrs a;
  a.edit().size = 9;
  a.edit().fill = "";
  const CharAttrs before = a;
  a.merge(CharAttrs());
  EXPECT_EQ(a, before);
  a.merge(before);
  EXPECT_EQ(a, before);
  EXPECT_EQ(a.count(), 2u);
  EXPECT_EQ(CharAttrs().count(), 0u);
  EXPECT_TRUE(CharAttrs().is_empty());
  // Merging into an empty set leaves what was merged; the source is not changed by later edits.
  CharAttrs empty;
  empty.merge(before);
  empty.edit().size = 10;
  EXPECT_EQ(*before->size, 9);
}

}  // namespace
}  // namespace qv::attrs
