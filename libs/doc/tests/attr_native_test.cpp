// The attribute sets as the document file holds them: the pretty text the writer appends, the two
// reading settings (a paragraph format's or style's sets read from the parsed tree, a character run's
// overrides from the members its flattened record buffered), and what each refuses, with the exact
// message.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tests/attr_gen.hpp"
#include "test/source_dir.hpp"

namespace qv::attrs {
namespace {

using json::Setting;
using json::test::error_of;
using json::test::json;

// The set's text as the document file holds it (pretty, at the root), or "error: " and the refusal.
template <typename T>
std::string native_text(const T& set) {
  json::Writer w;
  json::write(w, set);
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().text();
}

// What a set reads as in one setting, written back compactly, or the reading's error.
template <typename T>
std::string native_read(const std::string& text, Setting s) {
  auto r = json::read<T>(json(text), s);
  if (!r) return r.error().text();
  json::Writer w(json::Layout::compact);
  json::write(w, *r);
  auto out = std::move(w).finish();
  return out ? *out : "error: " + out.error().text();
}

struct NativeCase {
  const char* json;
  Setting setting;
  const char* want;  // the set written back, or the error
};

constexpr Setting native_tree = Setting::direct;
constexpr Setting native_run = Setting::buffered;

// Enumerations and tagged values inside the character set, in both settings: names compared byte for
// byte with the accepted ones listed in declaration order, {} as a unit value only for a run's
// overrides, a variant's number as a tag likewise.
TEST(NativeAttrs, CharacterSetValues) {
  const NativeCase cases[] = {
      {R"({"capitalization": "AllCaps"})", native_tree,
       "unknown variant `AllCaps`, expected one of `normal`, `allCaps`, `smallCaps`, `openTypeAllSmallCaps`"},
      {R"({"capitalization": " allCaps"})", native_run,
       "unknown variant ` allCaps`, expected one of `normal`, `allCaps`, `smallCaps`, `openTypeAllSmallCaps`"},
      {R"({"position": "Superscript"})", native_run,
       "unknown variant `Superscript`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
       "`otSubscript`, `otNumerator`, `otDenominator`"},
      {R"({"change": "Added"})", native_tree, "unknown variant `Added`, expected one of `none`, `inserted`, `deleted`"},
      {R"({"warichuAlignment": "centre"})", native_tree,
       "unknown variant `centre`, expected one of `auto`, `left`, `center`, `right`, `justify`"},
      {R"({"characterAlignment": "center"})", native_tree,
       "unknown variant `center`, expected one of `baseline`, `emTop`, `emCenter`, `emBottom`, `icfTop`, "
       "`icfBottom`"},
      {R"({"characterDirection": "rtl"})", native_tree,
       "unknown variant `rtl`, expected one of `default`, `leftToRight`, `rightToLeft`"},
      {R"({"digits": "Hindi"})", native_tree,
       "unknown variant `Hindi`, expected one of `default`, `arabic`, `hindi`, `farsi`, `native`"},
      {R"({"digits": 1})", native_run, "invalid type: integer `1`, expected string or map"},
      {R"({"leadingModel": {"akiAbove": null}})", native_tree, R"({"leadingModel":"akiAbove"})"},
      {R"({"leadingModel": {"akiAbove": 0}})", native_run, "invalid type: integer `0`, expected unit"},
      {R"({"capitalization": {}})", native_tree, "invalid value: map, expected map with a single key"},
      {R"({"capitalization": {"smallCaps": null, "allCaps": null}})", native_run,
       "invalid value: map, expected map with a single key"},
      {R"({"change": {"inserted": {}}})", native_run, R"({"change":"inserted"})"},
      {R"({"change": {"inserted": {}}})", native_tree, "invalid type: map, expected unit"},
      {R"({"diacriticPosition": {"tight": {}}})", native_run, R"({"diacriticPosition":"tight"})"},
      {R"({"diacriticPosition": {"tight": {}}})", native_tree, "invalid type: map, expected unit"},
      {R"({"kinsokuHang": "regular", "font_family": "Inter", "FontFamily": 3})", native_tree, "{}"},
      {R"({"position": null, "change": null})", native_tree, "{}"},
      // Tagged values: the content key before or after the tag in the text, the array form, indexes.
      {R"({"kerning": {"value": -20, "kind": "manual"}})", native_tree, R"({"kerning":{"kind":"manual","value":-20.0}})"},
      {R"({"kerning": ["manual", -20]})", native_tree, R"({"kerning":{"kind":"manual","value":-20.0}})"},
      {R"({"kerning": [3, -20]})", native_run, R"({"kerning":{"kind":"manual","value":-20.0}})"},
      {R"({"kerning": [3, -20]})", native_tree, "invalid type: integer `3`, expected variant identifier"},
      {R"({"kerning": [4, null]})", native_run, "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"kerning": [-1, null]})", native_run, "invalid type: integer `-1`, expected variant identifier"},
      {R"({"kerning": ["metrics", null, 1]})", native_tree, "invalid length 3, expected fewer elements in array"},
      {R"({"kerning": ["metrics", null, 1]})", native_run, "invalid length 3, expected 2 elements in sequence"},
      {R"({"kerning": "metrics"})", native_tree, R"(invalid type: string "metrics", expected adjacently tagged enum Kerning)"},
      {R"({"leading": [2, null]})", native_run, "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"leading": {"kind": {"points": {}}, "value": 14}})", native_run, R"({"leading":{"kind":"points","value":14.0}})"},
      {R"({"leading": {"kind": {"points": {}}, "value": 14}})", native_tree, "invalid type: map, expected unit"},
      {R"({"leading": {"kind": {"points": null}, "value": 14}})", native_tree, R"({"leading":{"kind":"points","value":14.0}})"},
      // Numbers.
      {R"({"size": 12})", native_tree, R"({"size":12.0})"},
      {R"({"fillTint": 0.3, "strokeTint": 1})", native_run, R"({"fillTint":0.3,"strokeTint":1.0})"},
      {R"({"fillTint": 3.5e38})", native_tree, "invalid value: floating point `350000000000000000000000000000000000000.0`, expected f32"},
      {R"({"jidori": 2.5})", native_tree, "invalid type: floating point `2.5`, expected u32"},
      {R"({"jidori": 2.0})", native_run, "invalid type: floating point `2.0`, expected u32"},
      {R"({"jidori": -1})", native_tree, "invalid value: integer `-1`, expected u32"},
      {R"({"jidori": 4294967296})", native_run, "invalid value: integer `4294967296`, expected u32"},
      {R"({"jidori": 4294967295})", native_tree, R"({"jidori":4294967295})"},
      {R"({"underlineWeight": null, "underlineOffset": 2})", native_run, R"({"underlineWeight":null,"underlineOffset":2.0})"},
      {R"({"otfFeatures": ["liga", 5]})", native_tree, "invalid type: integer `5`, expected a string"},
      {"null", native_run, "invalid type: null, expected struct CharAttrs"},
      {R"("Regular")", native_tree, R"(invalid type: string "Regular", expected struct CharAttrs)"},
  };
  for (const NativeCase& c : cases) {
    EXPECT_EQ(native_read<CharAttrs>(c.json, c.setting), c.want) << c.json << (c.setting == native_run ? " (native_run)" : "");
  }
}

// The array form of the character set: element i stands for attribute i, null under a three-state
// attribute sets it to none, a short array leaves the rest unset, a long one fails.
TEST(NativeAttrs, CharacterSetArrays) {
  // n elements, all null but the third (the size, 12).
  const auto sized = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += std::string(i ? ", " : "") + (i == 2 ? "12" : "null");
    return text + "]";
  };
  auto set61 = json::read<CharAttrs>(json(sized(61)));
  ASSERT_TRUE(set61) << set61.error().text();
  ASSERT_TRUE((*set61)->underline_weight.has_value());  // the 27th element, null: set to none
  EXPECT_FALSE((*set61)->underline_weight->has_value());
  EXPECT_EQ((*set61)->size, 12.0);
  EXPECT_EQ(set61->count(), 7u);  // the size and the six three-state attributes

  auto set26 = json::read<CharAttrs>(json(sized(26)), native_run);
  ASSERT_TRUE(set26);
  EXPECT_FALSE((*set26)->underline_weight.has_value());  // no 27th element: unset
  EXPECT_EQ(set26->count(), 3u);                          // the size and the two aki, set to none

  EXPECT_EQ(error_of(json::read<CharAttrs>(json(sized(62)))), "invalid length 62, expected fewer elements in array");
  EXPECT_EQ(error_of(json::read<CharAttrs>(json(sized(62)), native_run)), "invalid length 62, expected 61 elements in sequence");
}

TEST(NativeAttrs, ParagraphSetValues) {
  const NativeCase cases[] = {
      {R"({"direction": "ltr"})", native_tree, "unknown variant `ltr`, expected `leftToRight` or `rightToLeft`"},
      {R"({"align": "LEFT"})", native_tree,
       "unknown variant `LEFT`, expected one of `left`, `center`, `right`, `leftJustified`, `centerJustified`, "
       "`rightJustified`, `fullyJustified`, `towardsSpine`, `awayFromSpine`"},
      {R"({"align": 2})", native_tree, "invalid type: integer `2`, expected string or map"},
      {R"({"startParagraph": {"nextPage": null}})", native_tree, R"({"startParagraph":"nextPage"})"},
      {R"({"startParagraph": {"nextPage": true}})", native_tree, "invalid type: boolean `true`, expected unit"},
      {R"({"tabs": [{"position": 36, "align": "decimal"}]})", native_tree,
       "unknown variant `decimal`, expected one of `left`, `center`, `right`, `char`"},
      {R"({"kinsokuHang": "regular"})", native_tree, R"({"kinsokuHang":"regular"})"},
      // A paragraph set is never read from a flattened record: the buffered forms are refused there.
      {R"({"startParagraph": {"nextPage": {}}})", native_run, "invalid type: map, expected unit"},
      {R"({"spanColumns": [1, 2]})", native_run, "invalid type: integer `1`, expected variant identifier"},
      // Tagged values and the records inside.
      {R"({"spanColumns": {"columns": 2, "kind": "split"}})", native_tree, R"({"spanColumns":{"kind":"split","columns":2}})"},
      {R"({"spanColumns": {"kind": "single", "columns": 3}})", native_tree,
       "invalid type: integer `3`, expected unit variant SpanColumns::Single"},
      {R"({"spanColumns": {"kind": "span", "columns": 2.0}})", native_tree, "invalid type: floating point `2.0`, expected u32"},
      {R"({"nestedStyles": [{"until": {"chars": "、。", "kind": "chars"}}]})", native_tree,
       R"({"nestedStyles":[{"style":"","through":true,"count":1,"until":{"kind":"chars","chars":"、。"}}]})"},
      {R"({"nestedStyles": [{"until": {"kind": "words", "chars": "x"}}]})", native_tree,
       R"(invalid type: string "x", expected unit variant NestedUntil::Words)"},
      {R"({"nestedStyles": [{"until": null}]})", native_tree,
       "invalid type: null, expected adjacently tagged enum NestedUntil"},
      {R"({"nestedStyles": [{"until": [9, null]}]})", native_run, "invalid type: integer `9`, expected variant identifier"},
      {R"({"grepStyles": [], "tabs": null, "nestedLineStyles": [["Caps", 2]]})", native_tree,
       R"({"grepStyles":[],"nestedLineStyles":[{"style":"Caps","lines":2}]})"},
      {R"({"ruleAbove": {}})", native_tree,
       R"({"ruleAbove":{"on":false,"weight":1.0,"color":"Text Color","tint":1.0,"columnWidth":true,"offset":0.0,)"
       R"("leftIndent":0.0,"rightIndent":0.0}})"},
      {R"({"ruleBelow": {"tint": null}})", native_tree, "invalid type: null, expected f32"},
      {R"({"ruleBelow": [true, 0.5]})", native_tree,
       R"({"ruleBelow":{"on":true,"weight":0.5,"color":"Text Color","tint":1.0,"columnWidth":true,"offset":0.0,)"
       R"("leftIndent":0.0,"rightIndent":0.0}})"},
      // The three-state members and the four-sided ones.
      {R"({"paragraphKashidaWidth": null})", native_tree, R"({"paragraphKashidaWidth":null})"},
      {R"({"paragraphKashidaWidth": 3})", native_tree, R"({"paragraphKashidaWidth":3.0})"},
      {R"({"kinsoku": {}})", native_tree, R"({"kinsoku":{"name":"","noStart":"","noEnd":"","inseparable":"","hanging":""}})"},
      {R"({"kinsoku": "HardKinsoku"})", native_tree, R"(invalid type: string "HardKinsoku", expected struct Kinsoku)"},
      {R"({"startAt": 2.0})", native_tree, "invalid type: floating point `2.0`, expected u32"},
      {R"({"dropCapLines": 2})", native_tree, R"({"dropCapLines":2})"},
      {R"({"borderWeights": [1, 2, 3]})", native_tree, "invalid length 3, expected an array of length 4"},
      {R"({"borderWeights": [1, 2, 3, 4, 5]})", native_tree, "invalid length 5, expected fewer elements in array"},
      {R"({"borderWeights": [0.5, 0, null, 0]})", native_tree, "invalid type: null, expected f64"},
      {R"({"borderWeights": 1})", native_tree, "invalid type: integer `1`, expected an array of length 4"},
      {R"({"leftIndent": "x", "borderWeights": [1, 2, 3]})", native_tree, "invalid length 3, expected an array of length 4"},
      {R"({"left_indent": 12, "LeftIndent": 3})", native_tree, "{}"},
      {R"(["center", "rightToLeft", 12])", native_tree, R"({"align":"center","direction":"rightToLeft","leftIndent":12.0})"},
      {"null", native_tree, "invalid type: null, expected struct ParaAttrs"},
      {"6", native_tree, "invalid type: integer `6`, expected struct ParaAttrs"},
  };
  for (const NativeCase& c : cases) {
    EXPECT_EQ(native_read<ParaAttrs>(c.json, c.setting), c.want) << c.json << (c.setting == native_run ? " (native_run)" : "");
  }
  std::string nulls = "[null";
  for (int i = 1; i < 80; ++i) nulls += ",null";
  EXPECT_EQ(native_read<ParaAttrs>(nulls + "]", native_tree), R"({"paragraphKashidaWidth":null,"startAt":null,"kinsoku":null})");
  EXPECT_EQ(native_read<ParaAttrs>(nulls + ",null]", native_run), "invalid length 81, expected fewer elements in array");
}

// The writer: set members in declaration order whatever order they were set in, null for set to none,
// "{}" for an empty set, two spaces per level.
TEST(NativeAttrs, WrittenText) {
  ParaAttrs p;
  p.edit().start_at = std::optional<std::uint32_t>();
  p.edit().space_before = 6;
  EXPECT_EQ(native_text(p), "{\n  \"spaceBefore\": 6.0,\n  \"startAt\": null\n}");
  auto back = json::read<ParaAttrs>(json(native_text(p)));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  ASSERT_TRUE((*back)->start_at.has_value());
  EXPECT_FALSE((*back)->start_at->has_value());

  ParaAttrs k;
  k.edit().kinsoku = std::optional<Kinsoku>();
  EXPECT_EQ(native_text(k), "{\n  \"kinsoku\": null\n}");
  EXPECT_EQ(json::read<ParaAttrs>(json(native_text(k))), k);

  EXPECT_EQ(native_text(ParaAttrs()), "{}");
  EXPECT_EQ(native_text(CharAttrs()), "{}");

  ParaAttrs lists;
  lists.edit().tabs = std::vector<TabStop>{};
  lists.edit().grep_styles = std::vector<GrepStyle>{{"Digits", "\\d+"}};
  EXPECT_EQ(native_text(lists),
            "{\n  \"grepStyles\": [\n    {\n      \"style\": \"Digits\",\n      \"pattern\": \"\\\\d+\"\n    }\n  ],\n"
            "  \"tabs\": []\n}");
}

// A number that is not finite has no JSON form: the writer refuses the whole text and names the key,
// so a save fails and keeps the file it would have replaced. Null keeps its meaning on reading.
TEST(NativeAttrs, NumbersThatAreNotFiniteRefuseTheText) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  ParaAttrs rule;
  Rule r;
  r.weight = nan;
  rule.edit().rule_above = r;
  EXPECT_EQ(native_text(rule), "error: the number NaN has no JSON form (key `weight`)");
  ParaAttrs tabs;
  tabs.edit().tabs = std::vector<TabStop>{{inf, TabAlign::left, "", ""}};
  EXPECT_EQ(native_text(tabs), "error: the number inf has no JSON form (key `position`)");
  CharAttrs under;
  under.edit().underline_weight = std::optional<double>(-inf);
  EXPECT_EQ(native_text(under), "error: the number -inf has no JSON form (key `underlineWeight`)");
  CharAttrs tint;
  tint.edit().fill_tint = std::numeric_limits<float>::infinity();
  EXPECT_EQ(native_text(tint), "error: the number inf has no JSON form (key `fillTint`)");
  CharAttrs kern;
  kern.edit().kerning = Kerning::manual(nan);
  EXPECT_EQ(native_text(kern), "error: the number NaN has no JSON form (key `value`)");
}

// Outside input the readers must survive cheaply: deep values under unknown keys, long lists and long
// character lists, and patterns that would backtrack for ever, which are stored and never run here.
TEST(NativeAttrs, HostileInput) {
  const std::string deep = std::string(120, '[') + std::string(120, ']');
  for (const Setting s : {native_tree, native_run}) {
    auto c = json::read<CharAttrs>(json(R"({"size": 9, "note": )" + deep + "}"), s);
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(c->count(), 1u);
    auto p = json::read<ParaAttrs>(json(R"({"leftIndent": 9, "note": )" + deep + "}"), s);
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_EQ(p->count(), 1u);
  }

  std::string million;
  for (int i = 0; i < 1'000'000 / 3; ++i) million += "\u3001";  // three bytes each
  million += "a";
  auto kinsoku = json::read<ParaAttrs>(json(R"({"kinsoku": {"noStart": ")" + million + R"("}})"));
  ASSERT_TRUE(kinsoku);
  EXPECT_EQ((*kinsoku)->kinsoku->value().no_start, million);

  std::string stops = R"({"tabs": [)";
  for (int i = 0; i < 100'000; ++i) stops += (i ? ",[" : "[") + std::to_string(i) + "]";
  stops += "]}";
  auto tabs = json::read<ParaAttrs>(json(stops));
  ASSERT_TRUE(tabs);
  ASSERT_EQ((*tabs)->tabs->size(), 100'000u);
  EXPECT_EQ((*tabs)->tabs->back().position, 99'999.0);

  const std::string pattern = R"((a+)+$|(x|x|x|x)*y|(?:\1)*)";
  const std::string text = native_text([&] {
    ParaAttrs g;
    g.edit().grep_styles = std::vector<GrepStyle>{{"Bold", pattern}};
    return g;
  }());
  auto grep = json::read<ParaAttrs>(json(text));
  ASSERT_TRUE(grep);
  EXPECT_EQ((*grep)->grep_styles->at(0).pattern, pattern);
}

// Random sparse sets of finite values (texts with escapes, control and non-ASCII characters; numbers
// from every finite bit pattern; three-state members set to none): the file text reads back to the
// same set in the setting its records use, and writing twice gives the same bytes.
TEST(NativeAttrs, RandomSparseSetsReadBackEqual) {
  test::Gen gen{std::mt19937(43), true};
  for (int i = 0; i < 300; ++i) {
    const CharAttrs chars = gen.sparse<CharAttrFields>();
    const ParaAttrs para = gen.sparse<ParaAttrFields>();
    const std::string c_text = native_text(chars);
    const std::string p_text = native_text(para);
    ASSERT_EQ(native_text(chars), c_text);
    ASSERT_EQ(native_text(para), p_text);
    for (const Setting s : {native_tree, native_run}) {
      auto c_back = json::read<CharAttrs>(json(c_text), s);
      ASSERT_TRUE(c_back) << c_text << "\n" << c_back.error().text();
      ASSERT_EQ(*c_back, chars) << c_text;
    }
    auto p_back = json::read<ParaAttrs>(json(p_text));
    ASSERT_TRUE(p_back) << p_text << "\n" << p_back.error().text();
    ASSERT_EQ(*p_back, para) << p_text;
  }
}

// A value of every attribute type for the layout fixture: texts with escapes, control and non-ASCII
// characters, lists of two, records with their nested values.
struct NativeFixtureValues {
  int n = 0;
  template <typename T>
  T make() {
    ++n;
    if constexpr (std::is_same_v<T, bool>) {
      return n % 2 == 0;
    } else if constexpr (std::is_same_v<T, double>) {
      const double pool[] = {12.0, -0.25, 1e-7, 1e21, 0.1, 36.0, 2.5};
      return pool[n % 7];
    } else if constexpr (std::is_same_v<T, float>) {
      return n % 2 ? 0.3f : 1.0f;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      return n % 2 ? 4294967295u : 3u;
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(n % static_cast<int>(names<T>().size()));
    } else if constexpr (std::is_same_v<T, std::string>) {
      const char* pool[] = {"\"q\" \\ a/b", "tab\t nl\n \x01\x1f \x7f", "\u2022 \u00e9\u6f22 \U0001F600", "", "[Black]"};
      return pool[n % 5];
    } else if constexpr (is_optional_v<T>) {
      return make<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, Sides>) {
      return Sides{make<double>(), make<double>(), make<double>(), make<double>()};
    } else if constexpr (requires { typename T::value_type; }) {  // lists
      return T{make<typename T::value_type>(), make<typename T::value_type>()};
    } else if constexpr (std::is_same_v<T, Kerning>) {
      return Kerning::manual(-20);
    } else if constexpr (std::is_same_v<T, Leading>) {
      return Leading::points(14.5);
    } else if constexpr (std::is_same_v<T, SpanColumns>) {
      return SpanColumns::split(3);
    } else if constexpr (std::is_same_v<T, NestedUntil>) {
      return n % 2 ? NestedUntil::any_of("\u3001.") : NestedUntil{NestedUntil::Kind::tab, {}};
    } else if constexpr (std::is_same_v<T, Rule>) {
      return Rule{true, make<double>(), make<std::string>(), make<float>(), false, 1, 2, 3};
    } else if constexpr (std::is_same_v<T, TabStop>) {
      return TabStop{make<double>(), TabAlign::char_, n % 2 ? "." : "", ","};
    } else if constexpr (std::is_same_v<T, NestedStyle>) {
      return NestedStyle{make<std::string>(), false, 2, make<NestedUntil>()};
    } else if constexpr (std::is_same_v<T, NestedLineStyle>) {
      return NestedLineStyle{"Caps", 2};
    } else if constexpr (std::is_same_v<T, GrepStyle>) {
      return GrepStyle{"Digits", "\\d+\\.?"};
    } else if constexpr (std::is_same_v<T, Kinsoku>) {
      return Kinsoku::hard();
    } else {
      static_assert(!sizeof(T), "no fixture value for this attribute type");
    }
  }
  template <typename Fields>
  AttrSet<Fields> all() {
    Fields out;
    Fields::for_each_attr([&](auto a) {
      auto& member = out.*decltype(a)::sparse;
      member.emplace(make<typename std::remove_cvref_t<decltype(member)>::value_type>());
    });
    return AttrSet<Fields>(std::move(out));
  }
};

// Where the sets stand in a document: a story's paragraph format with both sets and a run's overrides,
// a style's empty sets, a few levels down.
std::string native_fixture_text() {
  NativeFixtureValues values;
  CharAttrs over;
  over.edit().underline_weight = std::optional<double>();
  over.edit().kerning = Kerning{Kerning::Kind::optical, 0};
  json::Writer w;
  w.begin_object();
  w.key("stories");
  w.begin_array();
  w.begin_object();
  w.key("paragraphs");
  w.begin_array();
  w.begin_object();
  w.key("para");
  json::write(w, values.all<ParaAttrFields>());
  w.key("chars");
  json::write(w, values.all<CharAttrFields>());
  w.end_object();
  w.end_array();
  w.key("runs");
  w.begin_array();
  w.begin_object();
  w.key("len");
  w.integer(7);
  w.key("over");
  json::write(w, over);
  w.end_object();
  w.end_array();
  w.end_object();
  w.end_array();
  w.key("style");
  w.begin_object();
  w.key("para");
  json::write(w, ParaAttrs());
  w.key("chars");
  json::write(w, CharAttrs());
  w.end_object();
  w.end_object();
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().text();
}

// The layout (indentation, separators, escapes, raw non-ASCII) is Python's
// json.dumps(value, indent=2, ensure_ascii=False) of the same value, written into the test data by
// that call; numbers are masked, as Python writes some of them in other forms (1e-07 for 0.0000001).
TEST(NativeAttrs, LayoutMatchesPython) {
  std::string path = QV_SOURCE_DIR;
  path += "/libs/doc/tests/data/attr_sets.python.json";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream expected;
  expected << in.rdbuf();
  const std::string text = native_fixture_text();
  ASSERT_FALSE(expected.str().empty()) << path;
  EXPECT_EQ(json::test::mask_numbers(text), json::test::mask_numbers(expected.str()));
  // Python's text reads back to the same sets.
  const json::Value v = json(expected.str());
  const json::Value& paragraph = (*v.find("stories")->if_array())[0].find("paragraphs")->if_array()->at(0);
  NativeFixtureValues values;
  EXPECT_EQ(json::read<ParaAttrs>(*paragraph.find("para")), values.all<ParaAttrFields>());
  EXPECT_EQ(json::read<CharAttrs>(*paragraph.find("chars")), values.all<CharAttrFields>());
}

}  // namespace
}  // namespace qv::attrs
