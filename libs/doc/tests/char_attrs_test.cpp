/*
 * Checks the character attribute table against the native key list, the defaults of the resolved
 * CharProps, and how the sparse CharAttrs behaves and reads and writes as JSON. A CharAttrs holds
 * optional fields: edit() gives write access, the arrow reads, and copies share storage until one
 * is edited. CharProps has a value for each field, and apply() lays the set fields of a CharAttrs
 * over it. The order of the table also fixes the order of JSON members and the meaning of
 * positions in the array form.
 */
#include "doc/attrs/char.hpp"

#include <gtest/gtest.h>

#include <cctype>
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

using test::native_char_keys;

// Drops each underscore and uppercases the character after it, so `leading_aki` gives
// `leadingAki`. Several underscores in a row act as one, and a trailing one simply disappears.
std::string camel_case(std::string_view identifier) {
  std::string out;
  bool upper = false;
  for (char c : identifier) {
    if (c == '_') {
      upper = true;
    } else {
      // std::toupper is undefined for negative values other than EOF, which a plain char can hold,
      // hence the cast to unsigned char first.
      out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      upper = false;
    }
  }
  return out;
}

TEST(CharAttrs, DeclarationTableMatchesTheNativeFormatsKeyList) {
  // Must be an ASSERT: the loop indexes both lists with the same i, so a longer table would read
  // past the end of the native keys.
  ASSERT_EQ(char_attr_list.size(), std::size(native_char_keys));
  for (std::size_t i = 0; i < char_attr_list.size(); ++i) {
    EXPECT_EQ(char_attr_list[i].key, native_char_keys[i]) << i;
    EXPECT_EQ(camel_case(char_attr_list[i].identifier), char_attr_list[i].key);
  }
  std::vector<std::string_view> three_state;
  for (const AttrInfo& a : char_attr_list)
    if (a.three_state) three_state.push_back(a.key);
  // Compared as a list, so the table order counts as well as the membership. These are the six
  // attributes for which JSON null means "set to none".
  EXPECT_EQ(three_state, (std::vector<std::string_view>{"leadingAki", "trailingAki", "underlineWeight",
                                                        "underlineOffset", "strikethroughWeight",
                                                        "strikethroughOffset"}));
}

TEST(CharAttrs, Defaults) {
  const CharProps d;
  std::vector<std::string_view> true_flags;
  std::vector<std::string_view> texts;
  // Each attribute arrives as a tag of its own type, so its member pointer is a compile-time
  // constant and `if constexpr` can choose the check by field type. Types without a branch, such
  // as the double behind size, pass through unchecked here and are compared by name below.
  CharAttrFields::for_each_attr([&](auto a) {
    const auto& v = d.*decltype(a)::resolved;
    using T = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<T, bool>) {
      // Names are collected instead of checked one by one, so the single comparison after the loop
      // catches a missing flag as well as an unexpected one.
      if (v) true_flags.push_back(a.key);
    } else if constexpr (std::is_enum_v<T>) {
      EXPECT_EQ(static_cast<int>(v), 0) << a.key;  // the first variant
    } else if constexpr (std::is_same_v<T, float>) {
      EXPECT_EQ(v, 1.0f) << a.key;  // every tint
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!v.empty()) texts.push_back(a.key);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      EXPECT_TRUE(v.empty()) << a.key;
    } else if constexpr (std::is_same_v<T, std::optional<double>>) {
      EXPECT_FALSE(v.has_value()) << a.key;
    }
  });
  EXPECT_EQ(true_flags, (std::vector<std::string_view>{"ligatures", "allowKashidas"}));
  EXPECT_EQ(texts, (std::vector<std::string_view>{"fontFamily", "fontStyle", "fill", "stroke", "language"}));
  EXPECT_EQ(d.font_family, "Source Serif 4");
  EXPECT_EQ(d.font_style, "Regular");
  EXPECT_EQ(d.fill, "[Black]");
  EXPECT_EQ(d.stroke, "[None]");
  EXPECT_EQ(d.language, "English: USA");
  EXPECT_EQ(d.size, 12);
  EXPECT_EQ(d.leading, Leading{});
  EXPECT_EQ(d.kerning, Kerning{});
  EXPECT_EQ(d.h_scale, 1);
  EXPECT_EQ(d.v_scale, 1);
  EXPECT_EQ(d.stroke_weight, 1);
  EXPECT_EQ(d.warichu_lines, 2u);
  EXPECT_EQ(d.warichu_size, 50);
  EXPECT_EQ(d.warichu_chars_before_break, 1u);
  EXPECT_EQ(d.warichu_chars_after_break, 1u);
  EXPECT_EQ(d.jidori, 0u);
  EXPECT_EQ(d.tracking, 0);
  // The defaults belong to CharProps alone; a new sparse set has nothing set.
  EXPECT_EQ(CharAttrs().count(), 0u);
}

TEST(CharAttrs, CopiesShareUntilOneChanges) {
  CharAttrs a;
  a.edit().otf_features = std::vector<std::string>{"dlig"};
  CharAttrs b = a;
  EXPECT_TRUE(b.shares_with(a));
  // The storage is shared with b at this point, so edit() has to detach a before the push: b keeps
  // one feature while a has two.
  a.edit().otf_features->push_back("frac");
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(*b->otf_features, std::vector<std::string>{"dlig"});
  EXPECT_EQ(a->otf_features->size(), 2u);
  // A set applied, changed in place and applied again gives what it holds now; a copy changed after
  // it was applied gives its own.
  CharAttrs solo;
  solo.edit().size = 7;
  CharProps p;
  p.apply(solo);
  solo.edit().tracking = 20;
  // Resetting p means that the 7 and the 20 below can come only from the second apply(). A result
  // remembered from the first one would leave tracking at 0.
  p = {};
  p.apply(solo);
  EXPECT_EQ(p.size, 7);
  EXPECT_EQ(p.tracking, 20);
  CharAttrs copy = solo;
  // Unsetting a field makes apply() skip it, so q keeps the default size of 12 and still takes
  // tracking 20 from the copy.
  copy.edit().size.reset();
  CharProps q;
  q.apply(copy);
  EXPECT_EQ(q.size, CharProps().size);
  EXPECT_EQ(q.tracking, 20);
  // An empty set holds nothing, and reading it gives unset fields.
  const CharAttrs empty;
  EXPECT_FALSE(empty->size.has_value());
  // Sharing is not equality: two empty sets compare equal, yet they have no storage in common.
  EXPECT_FALSE(empty.shares_with(CharAttrs()));
}

TEST(CharAttrs, SetToNoneAndEmptyTextsAreSet) {
  CharAttrs a;
  // Being set depends on the field holding a value, not on the text being non-empty, so this
  // counts as one attribute.
  a.edit().fill = "";
  EXPECT_FALSE(a.is_empty());
  EXPECT_EQ(a.count(), 1u);
  CharAttrs none;
  // Three states come from nested optionals: here the outer one is filled and the inner one empty,
  // which means "set to none" and differs from unset.
  none.edit().leading_aki = std::optional<double>();
  CharAttrs unset;
  unset.edit();  // storage without anything set is still the empty set
  EXPECT_TRUE(unset.is_empty());
  EXPECT_EQ(unset, CharAttrs());
  EXPECT_NE(none, unset);
  EXPECT_EQ(none.count(), 1u);
}

TEST(CharAttrs, SparseJsonForm) {
  CharAttrs a;
  a.edit().size = 9;
  EXPECT_EQ(compact(a), R"({"size":9.0})");
  EXPECT_EQ(compact(CharAttrs()), "{}");

  CharAttrs b;
  auto& f = b.edit();
  f.underline_weight = std::optional<double>();  // set to none: automatic
  f.underline_offset = 2.0;
  f.kerning = Kerning::manual(-20);
  // Written as 0.3 because the number is formatted as a float; widened to double first it would
  // come out as 0.30000001192092896.
  f.fill_tint = 0.3f;
  f.conditions = std::vector<std::string>{};
  f.change = ChangeMark::deleted;
  const std::string text = compact(b);
  // Members follow the table order, not the order of assignment: kerning comes first although it
  // was set third. The empty conditions list is set, so it is written as [].
  EXPECT_EQ(text,
            R"({"kerning":{"kind":"manual","value":-20.0},"fillTint":0.3,"underlineWeight":null,)"
            R"("underlineOffset":2.0,"conditions":[],"change":"deleted"})");
  auto back = json::read<CharAttrs>(json(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_EQ((*back)->fill_tint, 0.3f);

  // null unsets an ordinary attribute but sets a three-state one to none.
  auto nulls = json::read<CharAttrs>(json(R"({"size": null, "leadingAki": null, "font_family": "x", "FontFamily": 1})"));
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->count(), 1u);
  EXPECT_TRUE((*nulls)->leading_aki.has_value());
  EXPECT_FALSE((*nulls)->leading_aki->has_value());
  // Keys match only in their exact camelCase spelling. Both other spellings are ignored as
  // unknown, even the one whose value has the wrong type.
  EXPECT_FALSE((*nulls)->font_family.has_value());
  auto twelve = json::read<CharAttrs>(json(R"({"size": 12})"));
  EXPECT_EQ(compact(*twelve), R"({"size":12.0})");
}

TEST(CharAttrs, SparseArrayFormAndFailures) {
  std::string arr = "[";
  // One null for each of the 61 attributes, the longest array the reader accepts.
  for (int i = 0; i < 61; ++i) arr += i == 0 ? "null" : ", null";
  arr += "]";
  auto all_null = json::read<CharAttrs>(json(arr));
  ASSERT_TRUE(all_null);
  EXPECT_EQ(all_null->count(), 6u);  // the six three-state attributes, set to none
  EXPECT_TRUE((*all_null)->underline_weight.has_value());

  // Array elements fill attributes by position, here fontFamily, fontStyle and size; those past
  // the end of a short array stay unset.
  auto short_array = json::read<CharAttrs>(json(R"(["Inter", "Bold", 10])"));
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->count(), 3u);
  EXPECT_EQ(*(*short_array)->size, 10);
  EXPECT_TRUE(json::read<CharAttrs>(json("[]"))->is_empty());

  std::string long_array = arr;
  // Inserts before the closing bracket, giving 62 elements, one too many.
  long_array.insert(long_array.size() - 1, ", 1");
  // Both settings reject the extra element and report length 62, but word the expectation
  // differently.
  EXPECT_EQ(error_of(json::read<CharAttrs>(json(long_array))), "invalid length 62, expected fewer elements in array");
  EXPECT_EQ(error_of(json::read<CharAttrs>(json(long_array), json::Setting::buffered)),
            "invalid length 62, expected 61 elements in sequence");
  for (const char* bad : {"null", "3", R"("x")", "true"}) {
    EXPECT_EQ(error_of(json::read<CharAttrs>(json(bad))), "invalid type: " + json::describe(json(bad)) +
                                                              ", expected struct CharAttrs");
  }
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"jidori": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"jidori": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"jidori": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"otfFeatures": ["liga", 5]})", "invalid type: integer `5`, expected a string"},
      {R"({"position": "Superscript"})",
       "unknown variant `Superscript`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
       "`otSubscript`, `otNumerator`, `otDenominator`"},
      {R"({"size": "12"})", R"(invalid type: string "12", expected f64)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(json::read<CharAttrs>(json(c.json))), c.error) << c.json;
  // The largest u32 is accepted, while 4294967296 in the cases above is one past it.
  EXPECT_TRUE(json::read<CharAttrs>(json(R"({"jidori": 4294967295})")));
  // The buffered setting accepts an empty object as the value of a one-member enumeration.
  auto buffered = json::read<CharAttrs>(json(R"({"position": {"superscript": {}}})"), json::Setting::buffered);
  ASSERT_TRUE(buffered);
  EXPECT_EQ(*(*buffered)->position, Position::superscript);
}

TEST(CharAttrs, ResolvedJsonForm) {
  auto p = json::read<CharProps>(json(R"({"size": 9})"));
  ASSERT_TRUE(p);
  // Members absent from the JSON keep their CharProps defaults.
  CharProps want;
  want.size = 9;
  EXPECT_EQ(*p, want);

  CharProps q;
  q.underline_offset = 1.5;
  q.otf_features = {"ss01", "-calt"};
  const std::string text = compact(q);
  // rfind with position 0 can match only at the start, so this is a prefix test. Unlike the sparse
  // form, fields at their default are written too.
  EXPECT_EQ(text.rfind(R"({"fontFamily":"Source Serif 4","fontStyle":"Regular","size":12.0,)", 0), 0u) << text;
  EXPECT_NE(text.find(R"("leadingAki":null,)"), std::string::npos);
  EXPECT_NE(text.find(R"("underlineOffset":1.5,)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"(,"xmlTag":""})")) << text;
  auto back = json::read<CharProps>(json(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, q);
  EXPECT_EQ(error_of(json::read<CharProps>(json("[]"))), "(no error)");
  // In the sparse form null would unset size; a resolved size must have a value, so null is an
  // error.
  EXPECT_EQ(error_of(json::read<CharProps>(json(R"({"size": null})"))), "invalid type: null, expected f64");
  EXPECT_EQ(error_of(json::read<CharProps>(json("7"))), "invalid type: integer `7`, expected struct CharProps");
}

}  // namespace
}  // namespace qv::attrs
