/*
 * Pins down how the JSON readers turn a parsed value into a C++ value or an exact error text. Most
 * tests are tables: a row's JSON text is parsed by json(), passed to a reader, and the value or
 * error is flattened to one string to compare. Small helpers such as text_of, tag_of and
 * kerning_of do the flattening. Many rows also carry a Setting, because direct and buffered
 * reading accept different input and word some errors differently. The enumeration and adjacent
 * tagging tests also cover the Writer, whose errors surface when it is finished.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "json_test_util.hpp"

namespace qv::json {
namespace {

using test::error_of;
using test::json;

TEST(JsonRead, DescribesTheValueFound) {
  struct Case {
    const char* json;
    const char* description;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"7", "integer `7`"},
      {"-7", "integer `-7`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"2.5", "floating point `2.5`"},
      {"1.0", "floating point `1.0`"},
      {"1e2", "floating point `100.0`"},
      {"-0", "integer `0`"},
      {"-0.0", "floating point `-0.0`"},
      {"1e-7", "floating point `0.0000001`"},
      {R"("x")", R"(string "x")"},
      {R"("a\"b\\c\n\t\u0001")", R"(string "a\"b\\c\n\t\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(json(c.json)), c.description) << c.json;
}

TEST(JsonRead, MessageTemplates) {
  const std::array<std::string_view, 1> one{"a"};
  const std::array<std::string_view, 2> two{"leftToRight", "rightToLeft"};
  // The three arrays cover the wordings that depend on the number of names: one stands alone, two
  // are joined by "or", three are listed after "one of". The empty list `{}` in the table gives
  // "there are no variants".
  const std::array<std::string_view, 3> three{"x", "y", "z"};
  struct Case {
    Error error;
    const char* text;
  };
  // A default-constructed Value is described as null, which the first row relies on.
  const Case cases[] = {
      {invalid_type(Value(), "struct Fill"), "invalid type: null, expected struct Fill"},
      {invalid_value(json("-1"), "u32"), "invalid value: integer `-1`, expected u32"},
      {invalid_length(3, "struct Corner with 2 elements"), "invalid length 3, expected struct Corner with 2 elements"},
      {unknown_variant("q", one), "unknown variant `q`, expected `a`"},
      {unknown_variant("center", two), "unknown variant `center`, expected `leftToRight` or `rightToLeft`"},
      {unknown_variant("w", three), "unknown variant `w`, expected one of `x`, `y`, `z`"},
      {unknown_variant("w", {}), "unknown variant `w`, there are no variants"},
      {missing_field("story"), "missing field `story`"},
      {duplicate_field("kind"), "duplicate field `kind`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);

  // The noun follows the count: 1 gives "element", while 0 and 2 give "elements".
  EXPECT_EQ(with_elements("struct Corner", 2), "struct Corner with 2 elements");
  EXPECT_EQ(with_elements("struct variant Content::Group", 1), "struct variant Content::Group with 1 element");
  EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
  EXPECT_EQ(elements_in_sequence(0), "0 elements in sequence");
  // The count is used only under buffered; direct gives a fixed phrase, so the 5 does not show up
  // in it.
  EXPECT_EQ(surplus_expected(Setting::direct, 5), "fewer elements in array");
  EXPECT_EQ(surplus_expected(Setting::buffered, 5), "5 elements in sequence");
}

// The value read as text, or the error.
template <typename T>
std::string text_of(const Result<T>& r) {
  if (!r) return r.error().text();
  // The test must be `if constexpr`: std::to_string has no overload for a string, so the other
  // branch would not compile for that type.
  if constexpr (std::is_same_v<T, std::string>) {
    return *r;
  } else {
    // std::to_string prints a double with six decimals, hence "12.000000" in the table, and
    // promotes bool to int, so true reads as "1".
    return std::to_string(*r);
  }
}

TEST(JsonRead, Scalars) {
  struct Case {
    const char* json;
    // A plain function pointer lets rows with different result types share one table; it accepts
    // only lambdas without captures.
    std::string (*read)(const Value&);
    const char* result;
  };
// The expression must name its input `v`, the lambda's parameter. A comma inside the call's
// parentheses is fine, but one between template arguments outside them would split the macro
// argument.
#define READER(expr) [](const Value& v) { return text_of(expr); }
  // Integer rows separate two failures. An integer outside the target's range is an invalid value:
  // 4294967295 fits u32, 4294967296 and -1 do not. Anything not written as an integer is an
  // invalid type, even `2.0`, whose value would fit. The float readers do take integers. The last
  // row passes its own type name, which then appears in the message.
  const Case cases[] = {
      {"true", READER(read_bool(v)), "1"},
      {"1", READER(read_bool(v)), "invalid type: integer `1`, expected a boolean"},
      {R"("x")", READER(read_string(v)), "x"},
      {"null", READER(read_string(v)), "invalid type: null, expected a string"},
      {"12", READER(read_f64(v)), "12.000000"},
      {"-3", READER(read_f64(v)), "-3.000000"},
      {R"("0.5")", READER(read_f32(v)), R"(invalid type: string "0.5", expected f32)"},
      {"null", READER(read_f64(v)), "invalid type: null, expected f64"},
      {"0", READER(read_integer<std::uint32_t>(v)), "0"},
      {"4294967295", READER(read_integer<std::uint32_t>(v)), "4294967295"},
      {"4294967296", READER(read_integer<std::uint32_t>(v)), "invalid value: integer `4294967296`, expected u32"},
      {"-1", READER(read_integer<std::uint32_t>(v)), "invalid value: integer `-1`, expected u32"},
      {"2.5", READER(read_integer<std::uint32_t>(v)), "invalid type: floating point `2.5`, expected u32"},
      {"2.0", READER(read_integer<std::uint32_t>(v)), "invalid type: floating point `2.0`, expected u32"},
      {"1e3", READER(read_integer<std::uint32_t>(v)), "invalid type: floating point `1000.0`, expected u32"},
      {R"("3")", READER(read_integer<std::uint64_t>(v)), R"(invalid type: string "3", expected u64)"},
      {"256", READER(read_integer<std::uint8_t>(v)), "invalid value: integer `256`, expected u8"},
      {"-129", READER(read_integer<std::int8_t>(v)), "invalid value: integer `-129`, expected i8"},
      {"-128", READER(read_integer<std::int8_t>(v)), "-128"},
      {"9223372036854775808", READER(read_integer<std::int64_t>(v)), "invalid value: integer `9223372036854775808`, expected i64"},
      {"-5", READER(read_integer<std::size_t>(v, "usize")), "invalid value: integer `-5`, expected usize"},
  };
#undef READER
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(json(c.json)), c.result) << c.json;
  }
}

TEST(JsonRead, ContainersOfValues) {
  EXPECT_EQ(read<std::vector<std::string>>(json(R"(["a", "b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(error_of(read<std::vector<std::string>>(json("null"))), "invalid type: null, expected a sequence");
  // An element's error comes back unchanged, with no index or mention of the sequence around it.
  EXPECT_EQ(error_of(read<std::vector<std::string>>(json(R"(["a", 1])"))),
            "invalid type: integer `1`, expected a string");

  using Four = std::array<double, 4>;
  // Integers and floats may be mixed, since each element goes through the f64 rules.
  EXPECT_EQ(read<Four>(json("[0, 0, 100, 0.5]")), (Four{0, 0, 100, 0.5}));
  // Too few elements names the full expected length; too many uses the surplus wording, which
  // depends on the setting. In both cases the reported length is the real element count, 3 and 5
  // here.
  EXPECT_EQ(error_of(read<Four>(json("[0, 0, 100]"))), "invalid length 3, expected an array of length 4");
  EXPECT_EQ(error_of(read<Four>(json("[0, 0, 100, 0, 5]"))), "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(error_of(read<Four>(json("[0, 0, 100, 0, 5]"), Setting::buffered)),
            "invalid length 5, expected 4 elements in sequence");
  EXPECT_EQ(error_of(read<Four>(json(R"([0, 0, "100", 0])"))), R"(invalid type: string "100", expected f64)");
  EXPECT_EQ(error_of(read<Four>(json(R"({"x1": 0})"))), "invalid type: map, expected an array of length 4");

  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(read<Pair>(json("[3, 9]")), (Pair{3, 9}));
  EXPECT_EQ(error_of(read<Pair>(json("[3]"))), "invalid length 1, expected a tuple of size 2");
  // With no setting passed, the surplus wording is the one used for direct.
  EXPECT_EQ(error_of(read<Pair>(json("[3, 9, 1]"))), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(error_of(read<Pair>(json("7"))), "invalid type: integer `7`, expected a tuple of size 2");
}

// Enumerators index align_names, so both lists must keep the same order and length. For example,
// center is 1 and align_names[1] is "center".
enum class Align : std::uint8_t { left, center, right, left_justified, center_justified, right_justified,
                                  fully_justified, towards_spine, away_from_spine };
// Must be constexpr because it is passed to EnumCodec as a template argument.
constexpr std::array<std::string_view, 9> align_names{"left", "center", "right", "leftJustified", "centerJustified",
                                                      "rightJustified", "fullyJustified", "towardsSpine",
                                                      "awayFromSpine"};
enum class TextDirection : std::uint8_t { left_to_right, right_to_left };
constexpr std::array<std::string_view, 2> direction_names{"leftToRight", "rightToLeft"};

}  // namespace

// The unnamed namespace is closed around these specialisations because a template can only be
// specialised in a namespace that encloses it. They must also come before the first read or write
// of the enumeration, which would otherwise instantiate the primary template.
template <>
struct Codec<Align> : EnumCodec<Align, align_names> {};
template <>
struct Codec<TextDirection> : EnumCodec<TextDirection, direction_names> {};

namespace {

TEST(JsonRead, Enumerations) {
  const std::string nine =
      "one of `left`, `center`, `right`, `leftJustified`, `centerJustified`, `rightJustified`, "
      "`fullyJustified`, `towardsSpine`, `awayFromSpine`";
  struct Case {
    const char* json;
    Setting setting;
    const char* result;  // "=" + the value read, or the error
  };
  // Named strings rather than temporaries: the rows keep only the c_str() pointer, so the strings
  // must outlive the loop below.
  const std::string unknown_center_upper = "unknown variant `Center`, expected " + nine;
  const std::string unknown_middle = "unknown variant `middle`, expected " + nine;
  // A name may come as a string or as the key of a one-member map. The map's content must be null;
  // buffered also takes an empty map, but not one with members. The key is checked before the
  // content, so `{"middle": 5}` reports the unknown variant and not the 5. Names are
  // case-sensitive.
  const Case cases[] = {
      {R"("center")", Setting::direct, "=1"},
      {R"("Center")", Setting::direct, unknown_center_upper.c_str()},
      {R"({"center": null})", Setting::direct, "=1"},
      {R"({"center": 0})", Setting::direct, "invalid type: integer `0`, expected unit"},
      {R"({"center": {}})", Setting::direct, "invalid type: map, expected unit"},
      {R"({"center": {}})", Setting::buffered, "=1"},
      {R"({"center": {"a": null}})", Setting::buffered, "invalid type: map, expected unit"},
      {R"({})", Setting::direct, "invalid value: map, expected map with a single key"},
      {R"({"left": null, "right": null})", Setting::direct, "invalid value: map, expected map with a single key"},
      {R"({"middle": null})", Setting::direct, unknown_middle.c_str()},
      {R"({"middle": 5})", Setting::direct, unknown_middle.c_str()},
      {"null", Setting::direct, "invalid type: null, expected string or map"},
      {R"(["left"])", Setting::direct, "invalid type: sequence, expected string or map"},
      {"1", Setting::buffered, "invalid type: integer `1`, expected string or map"},
      {"1.0", Setting::direct, "invalid type: floating point `1.0`, expected string or map"},
      {"true", Setting::direct, "invalid type: boolean `true`, expected string or map"},
  };
  for (const Case& c : cases) {
    auto r = read<Align>(json(c.json), c.setting);
    EXPECT_EQ(r ? "=" + std::to_string(static_cast<int>(*r)) : r.error().text(), c.result) << c.json;
  }
  EXPECT_EQ(error_of(read<TextDirection>(json(R"("center")"))),
            "unknown variant `center`, expected `leftToRight` or `rightToLeft`");

  // Every value writes its name and reads back.
  for (std::size_t i = 0; i < align_names.size(); ++i) {
    // Each value needs a fresh Writer, because finish() is called on a moved-from one.
    Writer w;
    write(w, static_cast<Align>(i));
    auto text = std::move(w).finish();
    // An ASSERT rather than an EXPECT, since the next lines dereference the result.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "\"" + std::string(align_names[i]) + "\"");
    EXPECT_EQ(read<Align>(json(*text)), static_cast<Align>(i));
  }
  Writer w;
  // 42 lies beyond the nine names. The write call itself reports nothing here; the error is held
  // until finish().
  write(w, static_cast<Align>(42));
  EXPECT_EQ(error_of(std::move(w).finish()), "enumeration value 42 has no name");
}

// A name's position is the variant number: "text" is 1, and a buffered index of 3 means "group".
constexpr std::array<std::string_view, 4> content_names{"unassigned", "text", "graphic", "group"};

// Gives "=" plus the variant number, the shape of what is left, and its size; the "=" keeps a
// success apart from an error text. The size shows that an object keeps its tag while an array
// drops it: `{"type": "unassigned"}` gives "=0 object 1", and `["text", 7]` gives "=1 array 1".
std::string tag_of(const Value& v, Setting s) {
  auto r = read_internal_tag(v, "type", "Content", content_names, s);
  if (!r) return r.error().text();
  std::string out = "=" + std::to_string(r->variant) + (r->rest.is_object ? " object" : " array");
  out += " " + std::to_string(r->rest.is_object ? r->rest.members.size() : r->rest.elements.size());
  return out;
}

TEST(JsonRead, InternallyTagged) {
  struct Case {
    const char* json;
    Setting setting;
    const char* result;
  };
  // Direct takes the tag only as a string. Buffered also takes an index from 0 to 3: 4 is an
  // invalid value, but -1 is an invalid type, as a negative number is no identifier at all. An
  // empty array has no first element to act as tag, so it reports the missing field just as an
  // object without the key does.
  const Case cases[] = {
      {R"({"type": "unassigned"})", Setting::direct, "=0 object 1"},
      {R"({"story": 4, "type": "text"})", Setting::direct, "=1 object 2"},
      {R"(["text", 7])", Setting::direct, "=1 array 1"},
      {R"({"story": 4})", Setting::direct, "missing field `type`"},
      {"[]", Setting::direct, "missing field `type`"},
      {R"("text")", Setting::direct, R"(invalid type: string "text", expected internally tagged enum Content)"},
      {"null", Setting::buffered, "invalid type: null, expected internally tagged enum Content"},
      {R"({"type": "Text"})", Setting::direct,
       "unknown variant `Text`, expected one of `unassigned`, `text`, `graphic`, `group`"},
      {R"({"type": 1})", Setting::direct, "invalid type: integer `1`, expected variant identifier"},
      {R"({"type": 1})", Setting::buffered, "=1 object 1"},
      {"[3, []]", Setting::buffered, "=3 array 1"},
      {R"({"type": 4})", Setting::buffered, "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"type": -1})", Setting::buffered, "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type": {"text": null}})", Setting::direct, "invalid type: map, expected variant identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_of(json(c.json), c.setting), c.result) << c.json;

  auto unit = read_internal_tag(json(R"(["unassigned", 1])"), "type", "Content", content_names, Setting::direct);
  ASSERT_TRUE(unit);
  // The length counts what remains after the tag, so the array of two reports 1.
  EXPECT_EQ(error_of(read_unit_variant(unit->rest)), "invalid length 1, expected 0 elements in sequence");
  auto unit_object = read_internal_tag(json(R"({"type": "unassigned", "story": 3})"), "type", "Content",
                                       content_names, Setting::direct);
  ASSERT_TRUE(unit_object);
  // Unlike surplus array elements, extra object members are ignored for a unit variant.
  EXPECT_TRUE(read_unit_variant(unit_object->rest));
}

// An enumeration with data, as the kerning of a character run.
struct Kerning {
  // Index into kerning_variants; 3 is "manual", the one variant with a value.
  std::size_t kind = 0;
  double value = 0;
};
// Each row holds the name used in JSON, the name used in "unit variant Kerning::Metrics" errors,
// and whether the variant carries content. Row order fixes the kind numbers.
constexpr AdjacentVariant kerning_variants[] = {
    {"metrics", "Metrics", false}, {"optical", "Optical", false}, {"none", "None", false}, {"manual", "", true}};
constexpr AdjacentTagging kerning_tagging{"Kerning", "kind", "value", kerning_variants};

// "chars" is both a variant name here and the content key in the tagging below, so these cases
// also show that the two are not confused.
constexpr AdjacentVariant until_variants[] = {{"words", "Words", false}, {"chars", "", true}};
constexpr AdjacentTagging until_tagging{"NestedUntil", "kind", "chars", until_variants};

std::string kerning_of(const Value& v, Setting s) {
  auto r = read_adjacent<Kerning>(v, kerning_tagging, s, [](std::size_t kind, const Value* content, Setting) -> Result<Kerning> {
    Kerning k{kind, 0};
    // The null check matters for unit variants: `{"kind": "metrics", "value": null}` succeeds,
    // whereas read_f64 would reject that null if it were passed on.
    if (content) {
      auto d = read_f64(*content);
      if (!d) return std::unexpected(d.error());
      k.value = *d;
    }
    return k;
  });
  if (!r) return r.error().text();
  // The number is appended for kind 3 only, through describe_float, so -25 shows as "-25.0".
  return "=" + std::string(kerning_variants[r->kind].name) + (r->kind == 3 ? " " + describe_float(r->value) : "");
}

TEST(JsonRead, AdjacentlyTagged) {
  struct Case {
    const char* json;
    Setting setting;
    const char* result;
  };
  // The two shapes differ in the tag they accept. In an object it is a string or a one-key map,
  // never an index; in an array it is a string or, when buffered, an index, never a map. An array
  // needs both elements even for a unit variant, while an object may leave the content out.
  // Content is read before surplus elements are counted, so `["manual", "x", 1]` reports the "x".
  // Unknown object keys are ignored.
  const Case cases[] = {
      {R"({"kind": "metrics"})", Setting::direct, "=metrics"},
      {R"({"kind": "metrics", "value": null})", Setting::direct, "=metrics"},
      {R"({"kind": "metrics", "value": 0})", Setting::direct,
       "invalid type: integer `0`, expected unit variant Kerning::Metrics"},
      {R"({"value": -25, "kind": "manual", "other": [1]})", Setting::direct, "=manual -25.0"},
      {R"({"kind": "manual", "value": 12})", Setting::direct, "=manual 12.0"},
      {R"({"kind": "manual"})", Setting::direct, "missing field `value`"},
      {R"({"kind": "manual", "value": null})", Setting::direct, "invalid type: null, expected f64"},
      {R"({"kind": "manual", "value": "3"})", Setting::direct, R"(invalid type: string "3", expected f64)"},
      {R"({"value": 1})", Setting::direct, "missing field `kind`"},
      {R"({})", Setting::direct, "missing field `kind`"},
      {R"({"Kind": "none"})", Setting::direct, "missing field `kind`"},
      {R"({"kind": "Manual"})", Setting::direct,
       "unknown variant `Manual`, expected one of `metrics`, `optical`, `none`, `manual`"},
      {R"({"kind": 3, "value": 1})", Setting::buffered, "invalid type: integer `3`, expected string or map"},
      {R"({"kind": {"manual": null}, "value": 14})", Setting::direct, "=manual 14.0"},
      {R"({"kind": {"manual": {}}, "value": 14})", Setting::direct, "invalid type: map, expected unit"},
      {R"({"kind": {"manual": {}}, "value": 14})", Setting::buffered, "=manual 14.0"},
      {R"({"kind": {"manual": 14}})", Setting::direct, "invalid type: integer `14`, expected unit"},
      {R"(["manual", -20])", Setting::direct, "=manual -20.0"},
      {R"(["metrics", null])", Setting::direct, "=metrics"},
      {R"([])", Setting::direct, "invalid length 0, expected adjacently tagged enum Kerning"},
      {R"(["metrics"])", Setting::direct, "invalid length 1, expected adjacently tagged enum Kerning"},
      {R"(["metrics", null, 1])", Setting::direct, "invalid length 3, expected fewer elements in array"},
      {R"(["metrics", null, 1])", Setting::buffered, "invalid length 3, expected 2 elements in sequence"},
      {R"(["manual", "x", 1])", Setting::direct, R"(invalid type: string "x", expected f64)"},
      {R"([3, -20])", Setting::direct, "invalid type: integer `3`, expected variant identifier"},
      {R"([3, -20])", Setting::buffered, "=manual -20.0"},
      {R"([4, null])", Setting::buffered, "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"([-1, null])", Setting::buffered, "invalid type: integer `-1`, expected variant identifier"},
      {R"([{"metrics": null}, null])", Setting::direct, "invalid type: map, expected variant identifier"},
      {R"("metrics")", Setting::direct, R"(invalid type: string "metrics", expected adjacently tagged enum Kerning)"},
      {"null", Setting::direct, "invalid type: null, expected adjacently tagged enum Kerning"},
  };
  for (const Case& c : cases) EXPECT_EQ(kerning_of(json(c.json), c.setting), c.result) << c.json;

  // Content key sorting before the tag: read after it all the same.
  auto until = [](const char* text) {
    auto r = read_adjacent<std::string>(json(text), until_tagging, Setting::direct,
                                        [](std::size_t kind, const Value* content, Setting) -> Result<std::string> {
                                          if (kind == 0) return std::string("words");
                                          // Dereferenced without a check because a variant marked
                                          // as having content reports a missing field before this
                                          // callback runs; the `{"kind": "manual"}` row above
                                          // shows it.
                                          return read_string(*content);
                                        });
    return r ? *r : r.error().text();
  };
  EXPECT_EQ(until(R"({"chars": "ab", "kind": "chars"})"), "ab");
  EXPECT_EQ(until(R"({"kind": "chars", "chars": ""})"), "");
  // A unit variant still has its content checked: anything but null is an error.
  EXPECT_EQ(until(R"({"kind": "words", "chars": "x"})"),
            R"(invalid type: string "x", expected unit variant NestedUntil::Words)");
  EXPECT_EQ(until(R"({"chars": "x"})"), "missing field `kind`");

  Writer w;
  w.begin_array();
  write_adjacent(w, kerning_tagging, 3, [](Writer& out) { out.f64(-25); });
  // Kind 0 has no content, so this callback's 1 must not show up: the second object in the
  // expected text has a "kind" member and no "value".
  write_adjacent(w, kerning_tagging, 0, [](Writer& out) { out.f64(1); });
  w.end_array();
  EXPECT_EQ(std::move(w).finish(),
            "[\n  {\n    \"kind\": \"manual\",\n    \"value\": -25.0\n  },\n  {\n    \"kind\": \"metrics\"\n  }\n]");
}

}  // namespace
}  // namespace qv::json
