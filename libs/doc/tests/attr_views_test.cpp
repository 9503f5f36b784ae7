// The resolved character and paragraph properties as the JSON values commands return and take
// (serialize / deserialize), with the values inside them: what a value holds, the array forms, which
// keys take null, the count and 32-bit number rules, and that every finite set comes back equal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tests/attr_gen.hpp"

namespace qv::attrs {
namespace {

using json::test::error_of;
using json::test::json;

// A write that fails comes back as text starting with "error: ", so it shows up as a mismatch in
// the comparison instead of dereferencing an empty result.
std::string compact(const json::Value& v) {
  auto text = json::to_compact(v);
  return text ? *text : "error: " + text.error().text();
}

// The value of one member of a serialized set, as compact text.
std::string member(const json::Value& set, std::string_view key) {
  // A missing key gives "(absent)" and a key holding null gives "null". The tests need the two
  // apart, because an optional attribute without a value is still written.
  const json::Value* v = set.find(key);
  return v ? compact(*v) : "(absent)";
}

// Reads the text as Props and returns the error message, or "(no error)" when the read succeeds,
// which lets the tables expect success and failure through the same string.
template <typename Props>
std::string read_error(std::string_view text) {
  return error_of(Props::deserialize(json(text)));
}

// The array form holding the default of every key, in declaration order.
template <typename Props, std::size_t N>
json::Array default_elements(const std::array<AttrInfo, N>& list) {
  // The serialized object is sorted by key, so its own order is no use for the array form. The
  // loop walks the attribute list instead and looks each key up; every listed key must be in the
  // object, since the result of find is dereferenced.
  const json::Value all = Props().serialize();
  json::Array out;
  for (const AttrInfo& a : list) out.push_back(*all.find(a.key));
  return out;
}

// Both empty forms must equal a default-constructed set, which fixes the rule that a missing key
// or element means the default. The rest of the test looks at how those defaults are written.
TEST(AttrViews, EmptyObjectAndEmptyArrayReadAsTheDefaults) {
  for (const char* empty : {"{}", "[]"}) {
    EXPECT_EQ(ParaProps::deserialize(json(empty)), ParaProps()) << empty;
    EXPECT_EQ(CharProps::deserialize(json(empty)), CharProps()) << empty;
  }
  const json::Value para = ParaProps().serialize();
  ASSERT_NE(para.if_object(), nullptr);
  // A full set writes every key, even those at their default, so the size is the number of
  // attributes. Adding or removing one changes this number, the array length in ArrayForms, and
  // possibly the first and last keys below.
  EXPECT_EQ(para.if_object()->size(), 80u);
  // A value keeps its keys in byte order, whatever the declaration order.
  EXPECT_EQ(para.if_object()->members().front().key, "align");
  EXPECT_EQ(para.if_object()->members()[1].key, "arabicJustification");
  EXPECT_EQ(para.if_object()->members().back().key, "wordSpaceMin");
  // A sample of defaults across the different value shapes: doubles, counts, strings, absent
  // optionals, 32-bit tints, four-sided arrays, tagged values, records, lists and enumerations. A
  // double keeps its ".0" where a count has none, so 36.0 and 2 also show which type a key holds.
  const std::pair<const char*, const char*> para_members[] = {
      {"hyphZone", "36.0"},
      {"keepFirst", "2"},
      {"bulletChar", "\"\u2022\""},
      {"listSeparator", R"("\t")"},
      {"startAt", "null"},
      {"kinsoku", "null"},
      {"paragraphKashidaWidth", "null"},
      {"shadingTint", "0.20000000298023224"},
      {"borderTint", "1.0"},
      {"borderWeights", "[1.0,1.0,1.0,1.0]"},
      {"spanColumns", R"({"kind":"single"})"},
      {"ruleAbove", R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,)"
                    R"("rightIndent":0.0,"tint":1.0,"weight":1.0})"},
      {"tabs", "[]"},
      {"singleWordJustify", R"("fullyJustified")"},
  };
  for (const auto& [key, want] : para_members) EXPECT_EQ(member(para, key), want) << key;

  // The same checks for character properties, whose object has 61 keys.
  const json::Value chars = CharProps().serialize();
  ASSERT_NE(chars.if_object(), nullptr);
  EXPECT_EQ(chars.if_object()->size(), 61u);
  EXPECT_EQ(chars.if_object()->members().front().key, "allowKashidas");
  EXPECT_EQ(chars.if_object()->members().back().key, "xmlTag");
  const std::pair<const char*, const char*> char_members[] = {
      {"size", "12.0"},
      {"fontFamily", R"("Source Serif 4")"},
      {"leading", R"({"kind":"auto"})"},
      {"kerning", R"({"kind":"metrics"})"},
      {"leadingAki", "null"},
      {"fillTint", "1.0"},
      {"warichuLines", "2"},
      {"otfFeatures", "[]"},
      {"change", R"("none")"},
  };
  for (const auto& [key, want] : char_members) EXPECT_EQ(member(chars, key), want) << key;
}

// The array form: one element per key in declaration order, short arrays keep the defaults of the
// rest, one element too many fails.
TEST(AttrViews, ArrayForms) {
  // Starts from an array that spells out every default, so any element out of step with the
  // declaration order would land in another key and most likely fail to read or compare unequal.
  json::Array para = default_elements<ParaProps>(para_attr_list);
  ASSERT_EQ(para.size(), 80u);
  EXPECT_EQ(ParaProps::deserialize(json::Value(para)), ParaProps());
  // Changing just the last element proves that the list and the reader agree on the final
  // position. Whole numbers are accepted for the four sides next to 4.5, since they are read as
  // doubles.
  para.back() = json::Value(json::Array{1, 2, 3, 4.5});  // borderOffsets
  auto last = ParaProps::deserialize(json::Value(para));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->border_offsets, (Sides{1, 2, 3, 4.5}));
  // The extra element is null, yet the error is about the length: 80 elements plus one gives 81,
  // the whole array being counted.
  para.push_back(json::Value());
  EXPECT_EQ(error_of(ParaProps::deserialize(json::Value(para))), "invalid length 81, expected fewer elements in array");

  json::Array chars = default_elements<CharProps>(char_attr_list);
  ASSERT_EQ(chars.size(), 61u);
  EXPECT_EQ(CharProps::deserialize(json::Value(chars)), CharProps());
  // The same two steps for characters: the last of 61 elements is replaced, then a 62nd is
  // refused.
  chars.back() = "p";  // xmlTag
  EXPECT_EQ(CharProps::deserialize(json::Value(chars))->xml_tag, "p");
  chars.push_back("p");
  EXPECT_EQ(error_of(CharProps::deserialize(json::Value(chars))), "invalid length 62, expected fewer elements in array");

  // Three elements fill align, direction and leftIndent in that order, and the remaining 77 keys
  // keep their defaults.
  ParaProps centred;
  centred.align = Align::center;
  centred.direction = TextDirection::rightToLeft;
  centred.left_indent = 18;
  EXPECT_EQ(ParaProps::deserialize(json(R"(["center", "rightToLeft", 18])")), centred);
  CharProps bold;
  bold.font_family = "Source Sans 3";
  bold.font_style = "Bold";
  EXPECT_EQ(CharProps::deserialize(json(R"(["Source Sans 3", "Bold"])")), bold);
  // Null in an array does not mean "use the default". It goes to the reader of its position, which
  // is why the messages differ: the first paragraph attribute is an enumeration, the first
  // character attribute a string.
  EXPECT_EQ(read_error<ParaProps>("[null]"), "invalid type: null, expected string or map");
  EXPECT_EQ(read_error<CharProps>("[null]"), "invalid type: null, expected a string");
  EXPECT_EQ(read_error<ParaProps>("null"), "invalid type: null, expected struct ParaProps");
  EXPECT_EQ(read_error<CharProps>(R"("size")"), R"(invalid type: string "size", expected struct CharProps)");
}

// Null stands only for an absent optional value; every other key refuses it (a key that is to take its
// default is left out).
TEST(AttrViews, NullOnlyUnderOptionalKeys) {
  // The loop tries null under every listed attribute, one key at a time, and compares success with
  // membership in this set. Making an attribute optional, or no longer optional, therefore needs a
  // change here as well.
  const std::set<std::string_view> para_nullable{"paragraphKashidaWidth", "startAt", "kinsoku"};
  for (const AttrInfo& a : para_attr_list) {
    json::Object o;
    o.insert_or_assign(std::string(a.key), json::Value());
    const bool read = ParaProps::deserialize(json::Value(o)).has_value();
    EXPECT_EQ(read, para_nullable.contains(a.key)) << a.key;
  }
  // The six character attributes that may be absent. Elsewhere in these tests an absent
  // `underlineWeight` stands for automatic.
  const std::set<std::string_view> char_nullable{"leadingAki",      "trailingAki",         "underlineWeight",
                                                 "underlineOffset", "strikethroughWeight", "strikethroughOffset"};
  for (const AttrInfo& a : char_attr_list) {
    json::Object o;
    o.insert_or_assign(std::string(a.key), json::Value());
    const bool read = CharProps::deserialize(json::Value(o)).has_value();
    EXPECT_EQ(read, char_nullable.contains(a.key)) << a.key;
  }
  // Inside the records and tagged values: only a tagged value's content of a kind without data.
  struct Case {
    const char* json;
    const char* error;
  };
  // The pairs to compare are those with and without data: null under `chars` passes for `tab` and
  // fails for `chars`, and null under `columns` passes for `single` and fails for `span`. Null
  // inside an array of four sides fails too, even though the other three numbers are good.
  const Case cases[] = {
      {R"({"tabs": null})", "invalid type: null, expected a sequence"},
      {R"({"tabs": [{"position": null}]})", "invalid type: null, expected f64"},
      {R"({"tabs": [{"position": 1, "leader": null}]})", "invalid type: null, expected a string"},
      {R"({"ruleAbove": {"tint": null}})", "invalid type: null, expected f32"},
      {R"({"ruleAbove": null})", "invalid type: null, expected struct Rule"},
      {R"({"nestedStyles": [{"count": null}]})", "invalid type: null, expected u32"},
      {R"({"nestedStyles": [{"until": null}]})", "invalid type: null, expected adjacently tagged enum NestedUntil"},
      {R"({"nestedStyles": [{"until": {"kind": "tab", "chars": null}}]})", "(no error)"},
      {R"({"nestedStyles": [{"until": {"kind": "chars", "chars": null}}]})", "invalid type: null, expected a string"},
      {R"({"spanColumns": {"kind": "single", "columns": null}})", "(no error)"},
      {R"({"spanColumns": ["single", null]})", "(no error)"},
      {R"({"spanColumns": {"kind": "span", "columns": null}})", "invalid type: null, expected u32"},
      {R"({"kinsoku": {"name": null}})", "invalid type: null, expected a string"},
      {R"({"shadingOffsets": [0, null, 0, 0]})", "invalid type: null, expected f64"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error<ParaProps>(c.json), c.error) << c.json;
  EXPECT_EQ(read_error<CharProps>(R"({"leading": {"kind": "points", "value": null}})"),
            "invalid type: null, expected f64");
  // In the pair form the null is not optional: a kind without data still needs its second element,
  // and null is what fills it.
  EXPECT_EQ(read_error<CharProps>(R"({"kerning": ["none", null]})"), "(no error)");
  EXPECT_EQ(read_error<CharProps>(R"({"otfFeatures": null})"), "invalid type: null, expected a sequence");
}

// A count is a JSON integer from 0 to 4294967295: not 2.0, not -1, not 4294967296, under every key
// that holds one, the optional "startAt" and the counts inside the records included.
TEST(AttrViews, Counts) {
  // The first string is the attribute and the second the key within it that holds the count. An
  // empty second string means that the count stands directly under the attribute.
  const std::vector<std::pair<std::string, std::string>> para_counts = {
      {"dropCapLines", ""},  {"dropCapChars", ""}, {"hyphMinWord", ""}, {"hyphAfterFirst", ""},
      {"hyphBeforeLast", ""}, {"hyphLimit", ""},   {"keepWithNext", ""}, {"keepFirst", ""},
      {"keepLast", ""},      {"startAt", ""},      {"nestedStyles", "count"}, {"nestedLineStyles", "lines"},
      {"spanColumns", "columns"},
  };
  // Builds the smallest object that puts the text n where the count belongs. For "nestedStyles",
  // "count" and "2.0" it gives {"nestedStyles": [{"count": 2.0}]}; with an empty inner key,
  // "keepFirst" and "-1" give {"keepFirst": -1}. The number is passed as text so that its
  // spelling, such as 2e0, reaches the parser unchanged.
  auto para_value = [](const std::string& key, const std::string& inner, std::string_view n) {
    std::string v(n);
    // `columns` sits in a tagged value rather than a list of records, and the kind must be there
    // too, or the read would stop at the missing `kind` before it judged the number.
    if (inner == "columns") v = R"({"kind": "span", "columns": )" + v + "}";
    else if (!inner.empty()) v = "[{\"" + inner + "\": " + v + "}]";
    return "{\"" + key + "\": " + v + "}";
  };
  // Two kinds of refusal are told apart: a fraction or exponent makes the number floating point
  // and gives "invalid type", while an integer outside the range gives "invalid value". 2e0 is
  // reported as 2.0 because the message prints the parsed number and not its spelling.
  for (const auto& [key, inner] : para_counts) {
    EXPECT_EQ(read_error<ParaProps>(para_value(key, inner, "2.0")), "invalid type: floating point `2.0`, expected u32")
        << key;
    EXPECT_EQ(read_error<ParaProps>(para_value(key, inner, "-1")), "invalid value: integer `-1`, expected u32") << key;
    EXPECT_EQ(read_error<ParaProps>(para_value(key, inner, "4294967296")),
              "invalid value: integer `4294967296`, expected u32")
        << key;
    EXPECT_EQ(read_error<ParaProps>(para_value(key, inner, "2e0")), "invalid type: floating point `2.0`, expected u32")
        << key;
    // 4294967295 is 2^32 - 1, the largest count, and one less than the value refused just above.
    auto top = ParaProps::deserialize(json(para_value(key, inner, "4294967295")));
    ASSERT_TRUE(top) << key;
    // Written again, the count is the same whole number.
    EXPECT_NE(compact(top->serialize()).find("4294967295"), std::string::npos) << key;
  }
  // These four counts stand directly under their keys, so the prefix k only needs a number and a
  // closing brace: k + "3}" gives {"jidori": 3} for the first.
  for (const char* key : {"jidori", "warichuLines", "warichuCharsBeforeBreak", "warichuCharsAfterBreak"}) {
    const std::string k = std::string("{\"") + key + "\": ";
    EXPECT_EQ(read_error<CharProps>(k + "2.0}"), "invalid type: floating point `2.0`, expected u32") << key;
    EXPECT_EQ(read_error<CharProps>(k + "-1}"), "invalid value: integer `-1`, expected u32") << key;
    EXPECT_EQ(read_error<CharProps>(k + "4294967296}"), "invalid value: integer `4294967296`, expected u32") << key;
    EXPECT_EQ(read_error<CharProps>(k + "3}"), "(no error)") << key;
  }
  // The checks so far compare text; these look at the stored fields, one plain count and one held
  // in an optional.
  EXPECT_EQ(ParaProps::deserialize(json(R"({"keepFirst": 3})"))->keep_first, 3u);
  EXPECT_EQ(ParaProps::deserialize(json(R"({"startAt": 1})"))->start_at, std::optional<std::uint32_t>(1));
  EXPECT_EQ(member(ParaProps::deserialize(json(R"({"startAt": 1})"))->serialize(), "startAt"), "1");
}

// A 32-bit number is widened in a value: the digits are Python's repr(struct.unpack('f', struct.pack('f',
// x))[0]) for each x, the double that float holds. Read back, from the value or from its text, it is
// the same float; a number beyond the float range is refused rather than held as an infinity.
TEST(AttrViews, TintsWidenToTheNumberTheFloatHolds) {
  // Most of these decimals have no exact binary form, so the float's true value shows once it is
  // widened: 0.3f becomes 0.30000001192092896. 0.5 is a power of two, is held exactly and keeps
  // its short digits.
  const std::pair<float, const char*> widened[] = {
      {0.3f, "0.30000001192092896"},  {0.2f, "0.20000000298023224"},  {0.1f, "0.10000000149011612"},
      {0.7f, "0.699999988079071"},    {1.0f / 3, "0.3333333432674408"}, {0.05f, "0.05000000074505806"},
      {0.9f, "0.8999999761581421"},   {0.001f, "0.0010000000474974513"}, {0.5f, "0.5"},
  };
  for (const auto& [f, digits] : widened) {
    // Each number goes through two top-level tints here and, for paragraphs, through one at the
    // top level and one inside a rule, because a record writes its own members.
    CharProps c;
    c.fill_tint = f;
    c.underline_tint = f;
    const json::Value v = c.serialize();
    EXPECT_EQ(member(v, "fillTint"), digits);
    EXPECT_EQ(member(v, "underlineTint"), digits);
    EXPECT_EQ(CharProps::deserialize(v), c) << digits;
    // Going through the text shows that the printed digits are enough: they parse to a double,
    // which narrows to the float it came from.
    EXPECT_EQ(CharProps::deserialize(json(compact(v))), c) << digits;
    ParaProps p;
    p.shading_tint = f;
    p.rule_below.tint = f;
    const json::Value pv = p.serialize();
    EXPECT_EQ(member(pv, "shadingTint"), digits);
    EXPECT_EQ(member(*pv.find("ruleBelow"), "tint"), digits);
    EXPECT_EQ(ParaProps::deserialize(json(compact(pv))), p) << digits;
    // The native file keeps the float's own shortest digits.
    json::Writer file(json::Layout::compact);
    // This is the other way of writing: it sends the rule straight to a writer, where 0.3f is
    // looked up by json::f32_text and not by its widened digits. The writer is given up by the
    // call to finish, so each round makes a new one.
    json::write(file, p.rule_below);
    EXPECT_NE(std::move(file).finish()->find("\"tint\":" + json::f32_text(f)), std::string::npos) << digits;
  }
  // The short spelling reads as well: 0.3 parses to the nearest double, which narrows to 0.3f.
  EXPECT_EQ(CharProps::deserialize(json(R"({"fillTint": 0.3})"))->fill_tint, 0.3f);
  // The largest finite float is about 3.4028235e38. 1e39 and -3.5e38 are ordinary doubles but lie
  // beyond it on either side, so they are refused, and the limit itself is accepted further down.
  // The messages print the number in full, without an exponent.
  EXPECT_EQ(read_error<CharProps>(R"({"strokeTint": 1e39})"),
            "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32");
  EXPECT_EQ(read_error<ParaProps>(R"({"ruleAbove": {"tint": -3.5e38}})"),
            "invalid value: floating point `-350000000000000000000000000000000000000.0`, expected f32");
  EXPECT_EQ(CharProps::deserialize(json(R"({"fillTint": 3.4028235e38})"))->fill_tint, 3.4028235e38f);
}

// A number without a JSON form is null in a value, and such a value does not read back.
TEST(AttrViews, NumbersThatAreNotFiniteWriteNull) {
  // Covers a number at the top level and one inside a record; the other members are still written
  // as usual.
  ParaProps p;
  p.left_indent = std::numeric_limits<double>::infinity();
  p.rule_above.weight = std::nan("");
  const json::Value pv = p.serialize();
  EXPECT_EQ(member(pv, "leftIndent"), "null");
  EXPECT_EQ(member(*pv.find("ruleAbove"), "weight"), "null");
  // `leftIndent` is not optional, so the null written for it is refused on the way back. Code that
  // saves a set through this form has to keep its numbers finite.
  EXPECT_EQ(error_of(ParaProps::deserialize(pv)), "invalid type: null, expected f64");
  CharProps c;
  c.size = -std::numeric_limits<double>::infinity();
  c.fill_tint = std::numeric_limits<float>::quiet_NaN();
  // The payload stays in the object as null instead of being left out. As `manual` needs a number,
  // this tagged value does not read back either.
  c.kerning = Kerning::manual(std::nan(""));
  const json::Value cv = c.serialize();
  EXPECT_EQ(member(cv, "size"), "null");
  EXPECT_EQ(member(cv, "fillTint"), "null");
  EXPECT_EQ(member(cv, "kerning"), R"({"kind":"manual","value":null})");
  EXPECT_FALSE(CharProps::deserialize(cv));
}

TEST(AttrViews, SparseCharacterSetsWriteOnlyWhatIsSet) {
  // A sparse set tells "not set" from "set to nothing". Only attributes assigned through edit()
  // are written, so an untouched one has no key at all, while the empty optional assigned below
  // counts as set and is written as null.
  CharAttrs a;
  a.edit().fill = "Accent";
  a.edit().underline_weight = std::optional<double>();  // set to automatic
  EXPECT_EQ(compact(a.serialize()), R"({"fill":"Accent","underlineWeight":null})");
  // The null must come back as a set attribute holding no value; if it were taken for a missing
  // key, the sets would differ.
  EXPECT_EQ(json::read<CharAttrs>(a.serialize()), a);
  EXPECT_EQ(compact(CharAttrs().serialize()), "{}");
  ParaAttrs p;
  // Sparse sets widen a 32-bit number in the same way as the full ones.
  p.edit().shading_tint = 0.3f;
  EXPECT_EQ(compact(p.serialize()), R"({"shadingTint":0.30000001192092896})");
}

// Any set of finite numbers comes back equal, from the value and from the value's text: numbers from
// every finite bit pattern, texts with escapes and non-ASCII characters.
TEST(AttrViews, RandomFiniteSetsReadBackEqual) {
  // The fixed seed makes a failure repeatable. One generator serves the whole loop and moves on
  // with every draw, so adding, removing or reordering a draw changes all the sets after it.
  test::Gen gen{std::mt19937(27), true};
  for (int i = 0; i < 200; ++i) {
    const auto para = gen.draw_props<ParaProps, ParaAttrFields>();
    const json::Value pv = para.serialize();
    auto p_back = ParaProps::deserialize(pv);
    // Fatal checks are used because the result is dereferenced on the next line, and they end the
    // test at the first set that fails.
    ASSERT_TRUE(p_back) << p_back.error().text();
    ASSERT_EQ(*p_back, para) << compact(pv);
    // The second path adds printing and parsing, so a set that passes above and fails here points
    // to the text form rather than to serialize or deserialize.
    auto p_text = ParaProps::deserialize(json(compact(pv)));
    ASSERT_TRUE(p_text);
    ASSERT_EQ(*p_text, para) << compact(pv);

    // The character set is drawn after the paragraph set in each round and takes the same two
    // paths.
    const auto chars = gen.draw_props<CharProps, CharAttrFields>();
    const json::Value cv = chars.serialize();
    auto c_back = CharProps::deserialize(cv);
    ASSERT_TRUE(c_back) << c_back.error().text();
    ASSERT_EQ(*c_back, chars) << compact(cv);
    auto c_text = CharProps::deserialize(json(compact(cv)));
    ASSERT_TRUE(c_text);
    ASSERT_EQ(*c_text, chars) << compact(cv);
  }
}

// Partial objects read as the defaults with only their own keys changed; the values inside the sets
// are read by their own forms. Each case names the member written back, or gives the error.
TEST(AttrViews, PartialObjectsAndTheValuesInside) {
  // One row shape serves both tables. The same input may appear in several rows, each looking at
  // another member: {"align": "center"} is checked for `align` itself and then for `hyphenate` and
  // `keepFirst`, which must keep their defaults.
  struct Case {
    const char* json;
    const char* key;  // nullptr: the case fails
    const char* want;
  };
  // Records differ in what they demand. A rule accepts an empty array and takes every default,
  // whereas a tab stop needs its position, so [[]] fails and [[72]] reads. A tab stop also writes
  // back only `align` and `position` when its other members are not given. An enumeration may be a
  // string or a one-member object holding null, as with {"symbols": null}, while a tagged value is
  // never a bare string.
  const Case para_cases[] = {
      {R"({"align": "center"})", "align", R"("center")"},
      {R"({"align": "center"})", "hyphenate", "true"},
      {R"({"align": "center"})", "keepFirst", "2"},
      {R"({"align": "leftJustified", "singleWordJustify": "left"})", "singleWordJustify", R"("left")"},
      {R"({"leftIndent": 12})", "leftIndent", "12.0"},
      {R"({"leftIndent": "12"})", nullptr, R"(invalid type: string "12", expected f64)"},
      // Keys match exactly; a misspelt one is ignored with its value.
      {R"({"Align": "center", "left_indent": [5]})", "align", R"("left")"},
      {R"({"Align": "center", "left_indent": [5]})", "leftIndent", "0.0"},
      {R"({"shadingOffsets": [1, 2, 3, 4]})", "shadingOffsets", "[1.0,2.0,3.0,4.0]"},
      {R"({"shadingOffsets": [1, 2, 3]})", nullptr, "invalid length 3, expected an array of length 4"},
      {R"({"borderWeights": [1, 2, 3, 4, 5]})", nullptr, "invalid length 5, expected fewer elements in array"},
      {R"({"direction": "default"})", nullptr, "unknown variant `default`, expected `leftToRight` or `rightToLeft`"},
      {R"({"numberStyle": {"symbols": null}})", "numberStyle", R"("symbols")"},
      {R"({"tabs": []})", "tabs", "[]"},
      {R"({"tabs": [{"position": 36}]})", "tabs", R"([{"align":"left","position":36.0}])"},
      {R"({"tabs": [[72]]})", "tabs", R"([{"align":"left","position":72.0}])"},
      {R"({"tabs": [[]]})", nullptr, "invalid length 0, expected struct TabStop with 4 elements"},
      {R"({"tabs": [[72, "left", "", "", 0]]})", nullptr, "invalid length 5, expected fewer elements in array"},
      {R"({"ruleAbove": []})", "ruleAbove",
       R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,"rightIndent":0.0,)"
       R"("tint":1.0,"weight":1.0})"},
      {R"({"ruleAbove": [true, 2]})", "ruleAbove",
       R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":true,"rightIndent":0.0,)"
       R"("tint":1.0,"weight":2.0})"},
      {R"({"ruleBelow": {"On": true}})", "ruleBelow",
       R"({"color":"Text Color","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,"rightIndent":0.0,)"
       R"("tint":1.0,"weight":1.0})"},
      {R"({"nestedStyles": [{"count": 2}]})", "nestedStyles",
       R"([{"count":2,"style":"","through":true,"until":{"kind":"words"}}])"},
      {R"({"nestedStyles": [{"until": {"chars": "."}}]})", nullptr, "missing field `kind`"},
      {R"({"nestedStyles": [{"until": {"Kind": "tab"}}]})", nullptr, "missing field `kind`"},
      {R"({"nestedStyles": [{"until": {"kind": "chars"}}]})", nullptr, "missing field `chars`"},
      {R"({"nestedStyles": [{"until": ["chars", "."]}]})", "nestedStyles",
       R"([{"count":1,"style":"","through":true,"until":{"chars":".","kind":"chars"}}])"},
      {R"({"nestedLineStyles": [["Lead", 3]]})", "nestedLineStyles", R"([{"lines":3,"style":"Lead"}])"},
      {R"({"grepStyles": [{"pattern": "\\d+"}]})", "grepStyles", R"([{"pattern":"\\d+","style":""}])"},
      {R"({"spanColumns": {"kind": {"span": null}, "columns": 2}})", "spanColumns", R"({"columns":2,"kind":"span"})"},
      {R"({"spanColumns": ["span", 2]})", "spanColumns", R"({"columns":2,"kind":"span"})"},
      {R"({"spanColumns": {"kind": "single", "count": 3}})", "spanColumns", R"({"kind":"single"})"},
      {R"({"spanColumns": ["single"]})", nullptr, "invalid length 1, expected adjacently tagged enum SpanColumns"},
      {R"({"spanColumns": {"kind": "span"}})", nullptr, "missing field `columns`"},
      {R"({"spanColumns": {"kind": "single", "columns": 3}})", nullptr,
       "invalid type: integer `3`, expected unit variant SpanColumns::Single"},
      {R"({"spanColumns": {"kind": {"span": null}}})", nullptr, "missing field `columns`"},
      {R"({"spanColumns": [{"span": null}, 2]})", nullptr, "invalid type: map, expected variant identifier"},
      {R"({"spanColumns": "single"})", nullptr,
       R"(invalid type: string "single", expected adjacently tagged enum SpanColumns)"},
      {R"({"kinsoku": {"name": "Soft"}})", "kinsoku",
       R"({"hanging":"","inseparable":"","name":"Soft","noEnd":"","noStart":""})"},
      {R"({"kinsokuHang": {"force": null}})", "kinsokuHang", R"("force")"},
  };
  for (const Case& c : para_cases) {
    auto p = ParaProps::deserialize(json(c.json));
    // Rows without a key expect a failure, so `want` is compared with the message.
    if (!c.key) {
      EXPECT_EQ(error_of(p), c.want) << c.json;
    } else {
      // Stops the whole test if a row that should read does not, because the next line
      // dereferences the result; the message printed is the reader's own.
      ASSERT_TRUE(p) << c.json << ": " << p.error().text();
      // The member is compared after being written back, so different input forms meet in one
      // spelling: ["span", 2] comes out as {"columns":2,"kind":"span"}, with the keys sorted as in
      // any object value.
      EXPECT_EQ(member(p->serialize(), c.key), c.want) << c.json;
    }
  }

  // The object form of `kind` is narrow: exactly one member, and that member must be null, so
  // {"manual": 1}, {} and a two-member object each fail with their own message. Names match by
  // case, both for keys and for variants: a misspelt key is ignored and leaves the default,
  // whereas a misspelt variant is an error. A misspelt `Kind` ends as a missing field, since
  // `kind` has no default.
  const Case char_cases[] = {
      {R"({"size": 10})", "size", "10.0"},
      {R"({"size": 10})", "fontFamily", R"("Source Serif 4")"},
      {R"({"size": "10"})", nullptr, R"(invalid type: string "10", expected f64)"},
      // Text naming a key twice: the parsed object keeps the last.
      {R"({"size": 10, "size": 11})", "size", "11.0"},
      {R"({"FontFamily": "Source Sans 3"})", "fontFamily", R"("Source Serif 4")"},
      {R"({"leadingAki": null})", "leadingAki", "null"},
      {R"({"leadingAki": 0.25})", "leadingAki", "0.25"},
      {R"({"otfFeatures": []})", "otfFeatures", "[]"},
      {R"({"otfFeatures": ["liga", 1]})", nullptr, "invalid type: integer `1`, expected a string"},
      {R"({"position": "otSuperscript"})", "position", R"("otSuperscript")"},
      {R"({"position": "OtSuperscript"})", nullptr,
       "unknown variant `OtSuperscript`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
       "`otSubscript`, `otNumerator`, `otDenominator`"},
      {R"({"capitalization": "smallcaps"})", nullptr,
       "unknown variant `smallcaps`, expected one of `normal`, `allCaps`, `smallCaps`, `openTypeAllSmallCaps`"},
      {R"({"characterDirection": "default"})", "characterDirection", R"("default")"},
      // Leading and kerning: the object with its keys in any order, "kind" as a string or its
      // one-member object, or the pair [kind, value].
      {R"({"leading": {"kind": "points", "value": 12}})", "leading", R"({"kind":"points","value":12.0})"},
      {R"({"leading": {"value": 12, "kind": "points"}})", "leading", R"({"kind":"points","value":12.0})"},
      {R"({"leading": {"kind": {"points": null}, "value": 12}})", "leading", R"({"kind":"points","value":12.0})"},
      {R"({"leading": ["points", 12]})", "leading", R"({"kind":"points","value":12.0})"},
      {R"({"leading": {"kind": "auto", "value": null}})", "leading", R"({"kind":"auto"})"},
      {R"({"leading": ["auto", null]})", "leading", R"({"kind":"auto"})"},
      {R"({"leading": ["auto"]})", nullptr, "invalid length 1, expected adjacently tagged enum Leading"},
      {R"({"leading": {"kind": "auto", "value": 12}})", nullptr,
       "invalid type: integer `12`, expected unit variant Leading::Auto"},
      {R"({"leading": {"kind": "points"}})", nullptr, "missing field `value`"},
      {R"({"leading": {"kind": "points", "value": "12"}})", nullptr, R"(invalid type: string "12", expected f64)"},
      {R"({"leading": {"kind": "Points", "value": 12}})", nullptr,
       "unknown variant `Points`, expected `auto` or `points`"},
      {R"({"leading": {"Kind": "points", "value": 12}})", nullptr, "missing field `kind`"},
      {R"({"leading": {"kind": "none"}})", nullptr, "unknown variant `none`, expected `auto` or `points`"},
      {R"({"leading": "auto"})", nullptr, R"(invalid type: string "auto", expected adjacently tagged enum Leading)"},
      {R"({"kerning": {"kind": "metrics", "chars": 5}})", "kerning", R"({"kind":"metrics"})"},
      {R"({"kerning": {"kind": "none"}})", "kerning", R"({"kind":"none"})"},
      {R"({"kerning": ["manual", -20]})", "kerning", R"({"kind":"manual","value":-20.0})"},
      {R"({"kerning": {"kind": {"manual": 1}, "value": 20}})", nullptr, "invalid type: integer `1`, expected unit"},
      {R"({"kerning": {"kind": {}}})", nullptr, "invalid value: map, expected map with a single key"},
      {R"({"kerning": {"kind": {"manual": null, "none": null}}})", nullptr,
       "invalid value: map, expected map with a single key"},
      {R"({"kerning": ["manual", -20, 0]})", nullptr, "invalid length 3, expected fewer elements in array"},
      {R"({"kerning": [{"manual": null}, -20]})", nullptr, "invalid type: map, expected variant identifier"},
      {R"({"kerning": "metrics"})", nullptr,
       R"(invalid type: string "metrics", expected adjacently tagged enum Kerning)"},
  };
  // Follows the same two branches as the paragraph loop, with CharProps as the reader.
  for (const Case& c : char_cases) {
    auto p = CharProps::deserialize(json(c.json));
    if (!c.key) {
      EXPECT_EQ(error_of(p), c.want) << c.json;
    } else {
      ASSERT_TRUE(p) << c.json << ": " << p.error().text();
      EXPECT_EQ(member(p->serialize(), c.key), c.want) << c.json;
    }
  }
}

// No enumeration of the sets is reached by a number, a flag, null or an array.
template <typename... E>
void expect_only_names(const char* text) {
  // The text is parsed once and the same value is tried as every enumeration in the pack.
  const json::Value v = json(text);
  // A lambda called with a std::type_identity object receives a type as an argument: nothing of
  // the enumeration itself is created, and T is taken back out of the parameter's type. The fold
  // below calls it once per enumeration, from left to right.
  auto refused = [&](auto type) {
    using T = typename decltype(type)::type;
    // The first name of the enumeration goes into the message, as the type alone would not show in
    // the output.
    EXPECT_FALSE(json::read<T>(v)) << text << " as the enumeration of " << names<T>().front();
  };
  (refused(std::type_identity<E>{}), ...);
}

TEST(AttrViews, EnumerationsReadOnlyNames) {
  // The two arrays hold words that are real names, "left" for Align and "none" for ChangeMark, so
  // they fail because of the array around them. The one-member object is not in this list because
  // it is an accepted form.
  for (const char* text : {"0", "1.0", "true", "null", R"(["left"])", R"(["none"])"}) {
    // Six texts against twelve enumerations make 72 checks. A new enumeration is covered only once
    // it is added to this list.
    expect_only_names<Align, NumberStyle, Position, Capitalization, Digits, ChangeMark, StartParagraph, GridAlign,
                      ListType, Composer, TabAlign, TextDirection>(text);
  }
}

}  // namespace
}  // namespace qv::attrs
