/*
 * Pins down the paragraph attribute model: the key table, the defaults and the JSON forms. Two
 * types share the attributes: ParaProps has a value for each one, while ParaAttrs records just
 * those set through edit(). The tests read defaults through the same attribute list that the model
 * declares, then check that copies are independent and that both types survive writing to JSON and
 * reading back.
 */
#include "doc/attrs/para.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/tests/native_keys.hpp"

namespace qv::attrs {
namespace {

using json::test::error_of;
using json::test::compact;
using json::test::json;

using test::native_para_keys;

TEST(ParaAttrs, DeclarationTableMatchesTheNativeFormatsKeyList) {
  // Has to stop the test on a mismatch, because the loop below indexes both lists with one
  // counter.
  ASSERT_EQ(para_attr_list.size(), std::size(native_para_keys));
  std::vector<std::string_view> three_state;
  for (std::size_t i = 0; i < para_attr_list.size(); ++i) {
    EXPECT_EQ(para_attr_list[i].key, native_para_keys[i]) << i;
    if (para_attr_list[i].three_state) three_state.push_back(para_attr_list[i].key);
  }
  // A three-state attribute can be unset, set to none or set to a value. The comparison is
  // ordered, so the keys must appear here in table order.
  EXPECT_EQ(three_state, (std::vector<std::string_view>{"paragraphKashidaWidth", "startAt", "kinsoku"}));
}

TEST(ParaAttrs, Defaults) {
  const ParaProps d;
  std::vector<std::string_view> true_flags;
  std::vector<std::string_view> later_enums;
  // Each attribute arrives as its own tag type, whose static resolved is a pointer to the
  // ParaProps member.
  ParaAttrFields::for_each_attr([&](auto a) {
    const auto& v = d.*decltype(a)::resolved;
    using T = std::remove_cvref_t<decltype(v)>;
    // The branches must be compile-time ones: the lambda is also instantiated for strings, lists
    // and structs, where neither a truth test nor a cast to int would compile.
    if constexpr (std::is_same_v<T, bool>) {
      if (v) true_flags.push_back(a.key);
    } else if constexpr (std::is_enum_v<T>) {
      // Collects enums whose default is not the zero enumerator, so a changed default shows up by
      // key.
      if (static_cast<int>(v) != 0) later_enums.push_back(a.key);
    }
  });
  EXPECT_EQ(true_flags, (std::vector<std::string_view>{"dropCapAlignLeft", "hyphenate", "hyphCapitalized",
                                                       "hyphLastWord", "hyphAcrossColumn", "kashidas", "rensuuji"}));
  EXPECT_EQ(later_enums, std::vector<std::string_view>{"singleWordJustify"});
  EXPECT_EQ(d.single_word_justify, Align::fullyJustified);
  EXPECT_EQ(d.hyph_min_word, 5u);
  EXPECT_EQ(d.hyph_after_first, 2u);
  EXPECT_EQ(d.hyph_before_last, 2u);
  EXPECT_EQ(d.hyph_limit, 3u);
  EXPECT_EQ(d.keep_with_next, 0u);
  EXPECT_EQ(d.keep_first, 2u);
  EXPECT_EQ(d.keep_last, 2u);
  EXPECT_EQ(d.drop_cap_lines, 0u);
  EXPECT_EQ(d.drop_cap_chars, 0u);
  EXPECT_EQ(d.word_space_max, 1.33);
  EXPECT_EQ(d.auto_leading, 1.2);
  EXPECT_EQ(d.hyph_zone, 36);
  EXPECT_EQ(d.split_inside_gutter, 6);
  // The f suffix matters: 0.2f widened to double is not equal to 0.2.
  EXPECT_EQ(d.shading_tint, 0.2f);
  EXPECT_EQ(d.border_tint, 1.0f);
  EXPECT_EQ(d.shading_color, "[Black]");
  EXPECT_EQ(d.border_color, "[Black]");
  EXPECT_EQ(d.border_weights, (Sides{1, 1, 1, 1}));
  EXPECT_EQ(d.shading_offsets, (Sides{0, 0, 0, 0}));
  // Both rules being equal lets the following checks on rule_above stand for rule_below too.
  EXPECT_EQ(d.rule_above, d.rule_below);
  EXPECT_EQ(d.rule_above.color, "Text Color");
  EXPECT_TRUE(d.rule_above.column_width);
  EXPECT_FALSE(d.rule_above.on);
  EXPECT_EQ(d.bullet_char, "\u2022");
  EXPECT_EQ(d.number_expression, "^#.^t");
  EXPECT_EQ(d.list_separator, "\t");
  EXPECT_EQ(d.span_columns, SpanColumns{});
  // Tests presence, not value: a start_at holding 0 would fail here as well.
  EXPECT_FALSE(d.start_at || d.kinsoku || d.paragraph_kashida_width);
}

TEST(ParaAttrs, CopiesKeepTheirOwnLists) {
  ParaAttrs a;
  a.edit().tabs = std::vector<TabStop>{{36, TabAlign::left, "", ""}};
  ParaAttrs b = a;
  // Pushed after the copy was taken, so a list shared with b would show two tabs there.
  a.edit().tabs->push_back({72, TabAlign::right, ".", ""});
  EXPECT_EQ(b->tabs->size(), 1u);
  ParaAttrs bullet;
  // An empty string is still a set value, so it counts as one attribute.
  bullet.edit().bullet_char = "";
  EXPECT_EQ(bullet.count(), 1u);
  EXPECT_NE(bullet, ParaAttrs());
}

TEST(ParaAttrs, JsonForms) {
  auto p = json::read<ParaProps>(json(R"({"spaceBefore": 6})"));
  ASSERT_TRUE(p);
  ParaProps want;
  // Keys missing from the input keep their defaults, so only this member differs from a fresh
  // ParaProps.
  want.space_before = 6;
  EXPECT_EQ(*p, want);

  ParaAttrs a;
  auto& f = a.edit();
  // Assigning an empty inner optional sets the attribute to none, which is written as null; an
  // attribute never set has no key at all.
  f.start_at = std::optional<std::uint32_t>();
  f.kinsoku = Kinsoku{"Soft", "", "", "", ""};
  f.shading_offsets = Sides{1, 2, 3, 4.5};
  // Assigned last but written first: the key order does not follow the assignments.
  f.span_columns = SpanColumns::span(2);
  const std::string text = compact(a);
  EXPECT_EQ(text,
            R"({"spanColumns":{"kind":"span","columns":2},"startAt":null,)"
            R"("kinsoku":{"name":"Soft","noStart":"","noEnd":"","inseparable":"","hanging":""},)"
            R"("shadingOffsets":[1.0,2.0,3.0,4.5]})");
  auto back = json::read<ParaAttrs>(json(text));
  ASSERT_TRUE(back);
  // Holds only if null reads back as set to none rather than as unset.
  EXPECT_EQ(*back, a);

  EXPECT_EQ(error_of(json::read<ParaAttrs>(json(R"({"borderWeights": [1, 2, 3]})"))),
            "invalid length 3, expected an array of length 4");
  EXPECT_EQ(error_of(json::read<ParaAttrs>(json(R"({"borderWeights": [1, 2, 3, 4, 5]})"))),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(error_of(json::read<ParaAttrs>(json("false"))), "invalid type: boolean `false`, expected struct ParaAttrs");
  EXPECT_EQ(error_of(json::read<ParaProps>(json("false"))), "invalid type: boolean `false`, expected struct ParaProps");

  // The resolved form writes every attribute, none as null, and reads back the same.
  ParaProps q;
  // Values that differ from the defaults, since a reader that dropped them would otherwise go
  // unnoticed.
  q.tabs = {{36, TabAlign::char_, "", ","}};
  q.rule_below.on = true;
  const std::string all = compact(q);
  // ParaProps writes an optional without a value as null instead of leaving out its key.
  EXPECT_NE(all.find(R"("paragraphKashidaWidth":null,)"), std::string::npos);
  EXPECT_NE(all.find(R"("kinsoku":null,)"), std::string::npos);
  auto q_back = json::read<ParaProps>(json(all));
  ASSERT_TRUE(q_back);
  EXPECT_EQ(*q_back, q);
}

}  // namespace
}  // namespace qv::attrs
