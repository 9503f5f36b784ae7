// Setting attributes of the sparse sets from JSON keys and values (set_json, set_json_over).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tests/attr_gen.hpp"
#include "doc/tests/native_keys.hpp"

namespace qv::attrs {
namespace {

using json::test::compact;
using json::test::json;
using test::Gen;
using test::native_char_keys;
using test::native_para_keys;

// A value as the JSON that commands send: written by the value's own writer and parsed again.
template <typename T>
json::Value as_json(const T& value) {
  return json(compact(value));
}

std::string error_of(const SetResult& r) { return r ? std::string("(no error)") : r.error(); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// What a value of the wrong JSON type under an attribute of type T is refused with: `true` for every
// type but the flags, which get a string.
template <typename T>
std::string wrong_type_message() {
  std::string found = std::is_same_v<T, bool> ? "string \"yes\"" : "boolean `true`";
  std::string expected;
  if constexpr (std::is_same_v<T, bool>) expected = "a boolean";
  else if constexpr (std::is_same_v<T, std::string>) expected = "a string";
  else if constexpr (std::is_same_v<T, double>) expected = "f64";
  else if constexpr (std::is_same_v<T, float>) expected = "f32";
  else if constexpr (std::is_same_v<T, std::uint32_t>) expected = "u32";
  else if constexpr (std::is_same_v<T, Sides>) expected = "an array of length 4";
  else if constexpr (std::is_enum_v<T>) expected = "string or map";
  else if constexpr (std::is_same_v<T, Leading>) expected = "adjacently tagged enum Leading";
  else if constexpr (std::is_same_v<T, Kerning>) expected = "adjacently tagged enum Kerning";
  else if constexpr (std::is_same_v<T, SpanColumns>) expected = "adjacently tagged enum SpanColumns";
  else if constexpr (std::is_same_v<T, Rule>) expected = "struct Rule";
  else if constexpr (std::is_same_v<T, Kinsoku>) expected = "struct Kinsoku";
  else expected = "a sequence";  // the lists
  return "invalid type: " + found + ", expected " + expected;
}

// For one attribute, whose sparse member is `sparse` (a value, not a template argument: the checks
// are compiled once per member type rather than once per attribute): good values under every spelling
// of its key, a wrong type, null, and misspellings that name nothing.
template <typename Fields, typename Resolved, typename Sparse>
void check_attribute(Gen& gen, const std::string& key, const std::string& identifier, Sparse Fields::*sparse) {
  using Set = AttrSet<Fields>;
  using Read = typename json::detail::unwrap_optional<Resolved>::type;
  SCOPED_TRACE(key);

  // Good values, under the key, the identifier, capitals, and underscores at either end.
  for (const std::string& spelling : {key, identifier, upper(key), upper(identifier), key + "_", "_" + identifier}) {
    const Read value = gen.draw<Read>();
    Set set;
    ASSERT_TRUE(set.set_json(spelling, as_json(value))) << spelling;
    EXPECT_EQ(set.count(), 1u) << spelling;
    ASSERT_TRUE(((*set).*sparse).has_value()) << spelling;
    EXPECT_TRUE(*((*set).*sparse) == Resolved(value)) << spelling << " " << compact(value);
  }

  // A wrong type: refused behind the key as given, and the set keeps what it held.
  Set set;
  const Read held = gen.draw<Read>();
  ASSERT_TRUE(set.set_json(key, as_json(held)));
  const Set before = set;
  const json::Value wrong = std::is_same_v<Read, bool> ? json::Value("yes") : json::Value(true);
  EXPECT_EQ(error_of(set.set_json(upper(identifier), wrong)), upper(identifier) + ": " + wrong_type_message<Read>());
  EXPECT_EQ(set, before);
  EXPECT_TRUE(*((*set).*sparse) == Resolved(held));

  // Null unsets; on an unset attribute it changes nothing; an emptied set keeps no storage.
  ASSERT_TRUE(set.set_json(identifier, json::Value()));
  EXPECT_FALSE(((*set).*sparse).has_value());
  EXPECT_TRUE(set.is_empty());
  EXPECT_EQ(set, Set());
  ASSERT_TRUE(set.set_json(key, json::Value()));
  EXPECT_TRUE(set.is_empty());
  if constexpr (is_optional_v<Resolved>) {  // set to none, then unset by null
    set.edit().*sparse = Resolved();
    ASSERT_TRUE(set.set_json(key, json::Value()));
    EXPECT_FALSE(((*set).*sparse).has_value());
  }

  // Keys that name nothing, whatever the value; the message shows the key as given.
  for (const std::string& bad : {key + "-", "-" + key, key + " ", key + "s"}) {
    Set s = before;
    EXPECT_EQ(error_of(s.set_json(bad, json::Value())), "unknown attribute `" + bad + "`");
    EXPECT_EQ(error_of(s.set_json(bad, as_json(held))), "unknown attribute `" + bad + "`");
    EXPECT_EQ(s, before);
  }
}

// check_attribute for every row of a declaration table.
template <typename Fields>
void check_every_attribute(unsigned seed) {
  Gen gen{std::mt19937(seed)};
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    using Resolved = typename json::detail::member_pointer<std::remove_cv_t<decltype(A::resolved)>>::member;
    check_attribute<Fields, Resolved>(gen, std::string(a.key), std::string(a.identifier), A::sparse);
  });
}

TEST(SetJson, EveryCharacterAttribute) { check_every_attribute<CharAttrFields>(1); }
TEST(SetJson, EveryParagraphAttribute) { check_every_attribute<ParaAttrFields>(2); }

// The keys set_json takes are the keys of the native format's key tables: each sets its own attribute
// (the one the format writes under that key), and no key of one record names an attribute of the other.
template <typename Set, typename Props, std::size_t N>
void check_keys_are_the_native_ones(const char* const (&keys)[N], std::size_t record_size,
                                    std::span<const char* const> other_keys) {
  ASSERT_EQ(record_size, N);
  // A good value for every key: its default as the resolved set writes it (automatic ones as null,
  // which would unset, so a number or an empty record for those).
  const json::Value defaults = as_json(Props{});
  for (const char* key : keys) {
    const json::Value* d = defaults.find(key);
    ASSERT_NE(d, nullptr) << key;
    Set set;
    ASSERT_TRUE(set.set_json(key, d->is_null() ? json::Value(1) : *d) || set.set_json(key, json("[]"))) << key;
    // The set holds exactly the attribute the native writer puts under that key.
    const json::Value written = as_json(set);
    ASSERT_EQ(written.if_object()->size(), 1u) << key;
    EXPECT_EQ(written.if_object()->members()[0].key, key);
    EXPECT_TRUE(Set().set_json(key, json::Value())) << key;
  }
  std::set<std::string_view> own(std::begin(keys), std::end(keys));
  for (const char* key : other_keys) {
    if (own.contains(key)) continue;
    Set set;
    EXPECT_EQ(error_of(set.set_json(key, json::Value())), "unknown attribute `" + std::string(key) + "`");
  }
}

TEST(SetJson, AcceptedKeysAreTheNativeFormatsKeyTables) {
  check_keys_are_the_native_ones<CharAttrs, CharProps>(native_char_keys, char_attr_list.size(), native_para_keys);
  check_keys_are_the_native_ones<ParaAttrs, ParaProps>(native_para_keys, para_attr_list.size(), native_char_keys);
}

TEST(SetJson, KeysMatchWithUnderscoresRemovedAndCapitalsMadeSmall) {
  struct Case {
    const char* key;
    bool names_left_indent;
  };
  const Case cases[] = {
      {"leftIndent", true},   {"left_indent", true}, {"LEFTINDENT", true},   {"LeftIndent", true},
      {"leftindent_", true},  {"_l_e_f_t_", false},  {"l_e_f_t_i_n_d_e_n_t", true},
      {"left-indent", false}, {"left indent", false}, {"leftIndent\u00A0", false},
  };
  for (const Case& c : cases) {
    ParaAttrs set;
    const auto r = set.set_json(c.key, json("7"));
    if (c.names_left_indent) {
      ASSERT_TRUE(r) << c.key << ": " << r.error();
      EXPECT_EQ(set->left_indent, 7.0) << c.key;
      EXPECT_EQ(set.count(), 1u);
    } else {
      EXPECT_EQ(error_of(r), "unknown attribute `" + std::string(c.key) + "`") << c.key;
      EXPECT_TRUE(set.is_empty());
    }
  }
  // Nothing, or underscores alone, names nothing; the message shows the key as given.
  CharAttrs chars;
  EXPECT_EQ(error_of(chars.set_json("", json("1"))), "unknown attribute ``");
  EXPECT_EQ(error_of(chars.set_json("___", json::Value())), "unknown attribute `___`");
  // A key that matches only after reduction is shown unreduced.
  EXPECT_EQ(error_of(chars.set_json("font_family", json("1"))), "font_family: invalid type: integer `1`, expected a string");
  // Non-ASCII capitals are not folded; the Kelvin sign is no K.
  EXPECT_EQ(error_of(chars.set_json("\u212Aenten", json("true"))), "unknown attribute `\u212Aenten`");
}

// find_char_attr names the attribute set_json would set, in its one spelling.
TEST(SetJson, FindCharAttrMatchesAsSetJsonDoes) {
  for (const char* key : {"fontFamily", "font_family", "FONTFAMILY", "_fontfamily_"}) {
    const AttrInfo* a = find_char_attr(key);
    ASSERT_TRUE(a) << key;
    EXPECT_EQ(a->key, "fontFamily") << key;
  }
  EXPECT_EQ(find_char_attr("tate_chu_yoko")->key, "tateChuYoko");
  for (const char* key : {"", "___", "font-family", "leftIndent", "\u212Aenten"}) {
    EXPECT_EQ(find_char_attr(key), nullptr) << key;
  }
  for (const AttrInfo& a : char_attr_list) EXPECT_EQ(find_char_attr(a.key), &a) << a.key;
}

TEST(SetJson, NoTwoIdentifiersOfARecordReduceAlike) {
  auto reduced = [](std::string_view id) {
    std::string out;
    for (char c : id)
      if (c != '_') out.push_back(c);
    return out;
  };
  std::set<std::string> c, p;
  for (const AttrInfo& a : char_attr_list) EXPECT_TRUE(c.insert(reduced(a.identifier)).second) << a.identifier;
  for (const AttrInfo& a : para_attr_list) EXPECT_TRUE(p.insert(reduced(a.identifier)).second) << a.identifier;
}

struct FormCase {
  const char* key;
  const char* value;
  const char* error;    // empty: accepted
  const char* written;  // the set's JSON afterwards, when accepted
};

template <typename Set>
void check_value_forms(std::span<const FormCase> cases) {
  for (const FormCase& c : cases) {
    Set set;
    const auto r = set.set_json(c.key, json(c.value));
    if (*c.error) {
      EXPECT_EQ(error_of(r), c.error) << c.key << " " << c.value;
      EXPECT_TRUE(set.is_empty());
    } else {
      ASSERT_TRUE(r) << c.key << " " << c.value << ": " << r.error();
      EXPECT_EQ(compact(set), c.written) << c.key << " " << c.value;
    }
  }
}

TEST(SetJson, ValueForms) {
  const FormCase char_cases[] = {
      {"size", "12", "", R"({"size":12.0})"},
      {"size", R"("12")", R"(size: invalid type: string "12", expected f64)", ""},
      {"size", "-4", "", R"({"size":-4.0})"},  // nothing is range-checked
      {"fillTint", "0.3", "", R"({"fillTint":0.3})"},
      {"fillTint", "2", "", R"({"fillTint":2.0})"},
      {"jidori", "4294967295", "", R"({"jidori":4294967295})"},
      {"jidori", "-1", "jidori: invalid value: integer `-1`, expected u32", ""},
      {"jidori", "4294967296", "jidori: invalid value: integer `4294967296`, expected u32", ""},
      {"jidori", "1.5", "jidori: invalid type: floating point `1.5`, expected u32", ""},
      {"jidori", "5.0", "jidori: invalid type: floating point `5.0`, expected u32", ""},
      {"underlineWeight", "0.5", "", R"({"underlineWeight":0.5})"},
      {"underline_weight", R"("thin")", R"(underline_weight: invalid type: string "thin", expected f64)", ""},
      {"otfFeatures", "[]", "", R"({"otfFeatures":[]})"},
      {"otfFeatures", R"(["dlig","ss02"])", "", R"({"otfFeatures":["dlig","ss02"]})"},
      {"otfFeatures", R"(["dlig",3])", "otfFeatures: invalid type: integer `3`, expected a string", ""},
      {"fill", R"("No Such Swatch")", "", R"({"fill":"No Such Swatch"})"},
      {"fontFamily", R"("  Padded  ")", "", R"({"fontFamily":"  Padded  "})"},
      {"capitalization", R"("allCaps")", "", R"({"capitalization":"allCaps"})"},
      {"capitalization", R"({"smallCaps":null})", "", R"({"capitalization":"smallCaps"})"},
      {"leading", R"({"kind":"points","value":14})", "", R"({"leading":{"kind":"points","value":14.0}})"},
      {"tate_chu_yoko", "true", "", R"({"tateChuYoko":true})"},
  };
  check_value_forms<CharAttrs>(char_cases);
  const FormCase para_cases[] = {
      {"shadingOffsets", "[1,2,3]", "shadingOffsets: invalid length 3, expected an array of length 4", ""},
      {"shadingOffsets", "[1,2,3,4,5]", "shadingOffsets: invalid length 5, expected fewer elements in array", ""},
      {"shadingOffsets", "[1,2,3,4]", "", R"({"shadingOffsets":[1.0,2.0,3.0,4.0]})"},
      {"borderWeights", R"([1,"2",3,4])", R"(borderWeights: invalid type: string "2", expected f64)", ""},
      {"keepFirst", "0", "", R"({"keepFirst":0})"},
      {"startAt", "3", "", R"({"startAt":3})"},
      {"startAt", "-3", "startAt: invalid value: integer `-3`, expected u32", ""},
      {"paragraphKashidaWidth", "3", "", R"({"paragraphKashidaWidth":3.0})"},
      {"align", R"("middle")", "align: unknown variant `middle`, expected one of `left`, `center`, `right`, "
                               "`leftJustified`, `centerJustified`, `rightJustified`, `fullyJustified`, "
                               "`towardsSpine`, `awayFromSpine`", ""},
      {"spanColumns", R"({"kind":"span","columns":2})", "", R"({"spanColumns":{"kind":"span","columns":2}})"},
      {"kinsoku", R"({"name":"Hard","noStart":"、"})", "",
       R"({"kinsoku":{"name":"Hard","noStart":"、","noEnd":"","inseparable":"","hanging":""}})"},
      {"kinsokuHang", R"("force")", "", R"({"kinsokuHang":"force"})"},
      {"tabs", R"([{"position":36}])", "", R"({"tabs":[{"position":36.0,"align":"left"}]})"},
      {"tabs", R"([{"align":"right"}])", "tabs: missing field `position`", ""},
      {"ruleAbove", R"({"weight":2})", "",
       R"({"ruleAbove":{"on":false,"weight":2.0,"color":"Text Color","tint":1.0,"columnWidth":true,"offset":0.0,"leftIndent":0.0,"rightIndent":0.0}})"},
  };
  check_value_forms<ParaAttrs>(para_cases);
}

TEST(SetJson, FailuresKeepWhatTheSetHeld) {
  CharAttrs set;
  ASSERT_TRUE(set.set_json("size", json("10")));
  ASSERT_TRUE(set.set_json("otfFeatures", json(R"(["frac"])")));
  const CharAttrs copy = set;  // shares the fields until one of them changes
  EXPECT_FALSE(set.set_json("size", json(R"("12")")));
  EXPECT_FALSE(set.set_json("otfFeatures", json(R"(["dlig",1])")));
  EXPECT_EQ(set->size, 10.0);
  EXPECT_EQ(set->otf_features, (std::vector<std::string>{"frac"}));
  EXPECT_TRUE(set.shares_with(copy));  // a refused value never made a copy
  // A later call replaces what an earlier one set, and leaves the copy alone.
  ASSERT_TRUE(set.set_json("size", json("9")));
  EXPECT_EQ(set->size, 9.0);
  EXPECT_EQ(copy->size, 10.0);
  // An empty list is a set value, unlike null.
  ASSERT_TRUE(set.set_json("otf_features", json("[]")));
  EXPECT_EQ(set->otf_features, std::vector<std::string>{});
  ASSERT_TRUE(set.set_json("otf_features", json::Value()));
  EXPECT_FALSE(set->otf_features.has_value());
}

// ---- set_json_over -------------------------------------------------------------------------------

ParaProps base_with_rule_above() {
  ParaProps base;
  base.rule_above = Rule{true, 4, "Red", 0.5f, false, 3, 1, 2};
  base.rule_below = Rule{true, 0.25, "Blue", 0.75f, true, -2, 5, 6};
  return base;
}

TEST(SetJsonOver, PartialRulesAreCompletedFromTheBase) {
  const ParaProps base = base_with_rule_above();
  ParaAttrs over;
  ASSERT_TRUE(over.set_json_over("ruleAbove", json(R"({"weight":2})"), base));
  EXPECT_EQ(*over->rule_above, (Rule{true, 2, "Red", 0.5f, false, 3, 1, 2}));
  // set_json reads the same object with the rule defaults for what it leaves out.
  ParaAttrs plain;
  ASSERT_TRUE(plain.set_json("ruleAbove", json(R"({"weight":2})")));
  Rule expected;
  expected.weight = 2;
  EXPECT_EQ(*plain->rule_above, expected);

  // Every spelling of the key completes; the empty object stores the base's whole rule.
  ParaAttrs below;
  ASSERT_TRUE(below.set_json_over("RULE_BELOW", json("{}"), base));
  EXPECT_EQ(*below->rule_below, base.rule_below);
  EXPECT_EQ(below.count(), 1u);
  // The given fields replace the base's whatever their number, tint as a 32-bit value.
  ASSERT_TRUE(below.set_json_over("rule_below", json(R"({"tint":0.3,"on":false,"color":"Green"})"), base));
  EXPECT_EQ(*below->rule_below, (Rule{false, 0.25, "Green", 0.3f, true, -2, 5, 6}));

  // A base whose weight has no JSON form still completes a partial rule.
  ParaProps odd = base;
  odd.rule_above.weight = std::numeric_limits<double>::infinity();
  ParaAttrs inf;
  ASSERT_TRUE(inf.set_json_over("ruleAbove", json(R"({"on":false})"), odd));
  EXPECT_EQ(inf->rule_above->weight, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(inf->rule_above->on);
}

TEST(SetJsonOver, RuleFieldsAreMatchedExactly) {
  const ParaProps base = base_with_rule_above();
  struct Case {
    const char* key;
    const char* value;
    const char* error;
  };
  const Case cases[] = {
      {"rule_below", R"({"left_indent":4})", "rule_below: unknown rule field `left_indent`"},
      {"ruleAbove", R"({"zeta":1,"Alpha":2,"weight":1})", "ruleAbove: unknown rule field `Alpha`"},
      {"ruleAbove", R"({"Weight":1})", "ruleAbove: unknown rule field `Weight`"},
      {"ruleAbove", R"({"weight":"2","color":7})", R"(ruleAbove: invalid type: integer `7`, expected a string)"},
      {"ruleAbove", R"({"weight":"2"})", R"(ruleAbove: invalid type: string "2", expected f64)"},
  };
  for (const Case& c : cases) {
    ParaAttrs set;
    ASSERT_TRUE(set.set_json("ruleAbove", json(R"({"on":true})")));
    ASSERT_TRUE(set.set_json("spaceBefore", json("6")));
    const ParaAttrs before = set;
    EXPECT_EQ(error_of(set.set_json_over(c.key, json(c.value), base)), c.error) << c.value;
    EXPECT_EQ(set, before) << c.value;
  }
  // The same field spelt as the rule writes it is taken; set_json skips the unknown spelling instead.
  ParaAttrs set;
  ASSERT_TRUE(set.set_json_over("rule_below", json(R"({"leftIndent":4})"), base));
  EXPECT_EQ(set->rule_below->left_indent, 4.0);
  ASSERT_TRUE(set.set_json("rule_below", json(R"({"left_indent":4})")));
  EXPECT_EQ(*set->rule_below, Rule{});
}

TEST(SetJsonOver, EverythingElseIsSetJson) {
  const ParaProps base = base_with_rule_above();
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"ruleAbove", "null"},
      {"ruleAbove", R"([true, 3])"},
      {"ruleAbove", R"([true, "3"])"},
      {"ruleBelow", "7"},
      {"ruleAbove", R"("on")"},
      {"leftIndent", R"({"weight":2})"},
      {"spaceBefore", "4"},
      {"tabs", R"([{"position":1}])"},
      {"rule", R"({"weight":2})"},
      {"ruleAboveX", R"({})"},
      {"borderWeights", "[1,2,3]"},
  };
  for (const Case& c : cases) {
    ParaAttrs seed;
    ASSERT_TRUE(seed.set_json("ruleAbove", json(R"({"on":true,"weight":9})")));
    ParaAttrs over = seed;
    ParaAttrs plain = seed;
    const auto a = over.set_json_over(c.key, json(c.value), base);
    const auto b = plain.set_json(c.key, json(c.value));
    EXPECT_EQ(error_of(a), error_of(b)) << c.key << " " << c.value;
    EXPECT_EQ(over, plain) << c.key << " " << c.value;
  }
  ParaAttrs set;
  ASSERT_TRUE(set.set_json("ruleAbove", json("{}")));
  ASSERT_TRUE(set.set_json_over("rule_above", json::Value(), base));
  EXPECT_TRUE(set.is_empty());
}

}  // namespace
}  // namespace qv::attrs
