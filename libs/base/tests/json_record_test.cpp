/*
 * Runs the record tables against JSON text and checks the values or exact error texts that come
 * back. Each constexpr table ties keys to struct members; tests reach it through a Codec
 * specialisation, or call the table itself where a struct has none. Most inputs are parsed to a
 * value tree first, then read in the direct or the buffered setting, whose rules and wording
 * differ in places. The later part builds two types that contain each other, with codecs that pick
 * a table by tag and pass the remaining members on to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "json_test_util.hpp"

// Records in the shape the native format's readers will give them, to show the record tables at work.
namespace qv::json {
namespace {

// The member initialisers are the expected result for absent keys, and the defaulted comparison
// lets a test check a whole record against `Fill{}`.
struct Fill {
  std::string swatch = "[None]";
  float tint = 1;
  std::optional<double> gradient_angle;
  std::optional<std::array<double, 4>> gradient_vector;
  bool overprint = false;
  bool operator==(const Fill&) const = default;
};

// The order here is the order of writing and also the position of each member in the array form,
// so moving a field changes both.
constexpr auto fill_record =
    record<Fill>("Fill", field<&Fill::swatch>("swatch"), field<&Fill::tint>("tint"),
                 optional_field<&Fill::gradient_angle>("gradientAngle"),
                 optional_field<&Fill::gradient_vector>("gradientVector"), field<&Fill::overprint>("overprint"));

// Three required keys, to see which missing one is reported.
struct Triple {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  bool d = false;
};
// `d` stands before `c` here, unlike in the struct, so the array form is [a, b, d, c] and an
// optional position lies between two required ones.
constexpr auto triple_record = record<Triple>("Triple", required_field<&Triple::a>("a"),
                                              required_field<&Triple::b>("b"), field<&Triple::d>("d"),
                                              required_field<&Triple::c>("c"));

// A sparse attribute set: every member optional, one double-optional, one list skipped when empty.
struct Attrs {
  std::optional<double> size;
  // The outer optional says whether the key was there, the inner one whether it held a number or
  // null.
  std::optional<std::optional<double>> underline_weight;
  std::optional<float> tracking;
  std::vector<std::string> features;
  bool operator==(const Attrs&) const = default;
};
// `features` is a plain vector with no unset state, so its field carries a predicate that leaves
// the key out when the list is empty.
constexpr auto attrs_record =
    record<Attrs>("CharAttrs", optional_field<&Attrs::size>("size"),
                  double_optional_field<&Attrs::underline_weight>("underlineWeight"),
                  optional_field<&Attrs::tracking>("tracking"),
                  field<&Attrs::features>("features", &when_empty<&Attrs::features>));

// Keys of every length the key comparison treats apart (up to 3, 4 to 7, 8 to 16, longer).
constexpr std::array<std::string_view, 8> kLengthKeys = {"a", "ab", "abc", "abcde", "abcdefgh", "abcdefghijkl",
                                                         "abcdefghijklmnop", "abcdefghijklmnopq"};
struct ByLength {
  // The number in each name is the length of the key bound to it: `k5` takes "abcde", `k17` the
  // longest.
  int k1 = 0, k2 = 0, k3 = 0, k5 = 0, k8 = 0, k12 = 0, k16 = 0, k17 = 0;
};
constexpr auto by_length_record = record<ByLength>(
    "ByLength", field<&ByLength::k1>(kLengthKeys[0]), field<&ByLength::k2>(kLengthKeys[1]),
    field<&ByLength::k3>(kLengthKeys[2]), field<&ByLength::k5>(kLengthKeys[3]), field<&ByLength::k8>(kLengthKeys[4]),
    field<&ByLength::k12>(kLengthKeys[5]), field<&ByLength::k16>(kLengthKeys[6]),
    field<&ByLength::k17>(kLengthKeys[7]));

}  // namespace

// Specialisations must stand in the namespace of the primary template and before the first read or
// write that needs them, which is why the unnamed namespace closes here and opens again below.
template <>
struct Codec<Fill> : RecordCodec<fill_record> {};
template <>
struct Codec<Attrs> : RecordCodec<attrs_record> {};

namespace {

using test::error_of;
using test::json;

// A refusal comes back as text too, so a comparison with the expected layout fails showing the
// reason.
template <typename T>
std::string pretty(const T& value) {
  Writer w;
  write(w, value);
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().text();
}

TEST(JsonRecord, ObjectFormTakesDefaultsAndSkipsUnknownKeys) {
  EXPECT_EQ(read<Fill>(json("{}")), Fill{});
  // "Swatch" differs only in case and "gradient" is only the start of two real keys; both must be
  // passed over without touching a member.
  Fill f = *read<Fill>(json(R"({"overprint": true, "Swatch": "x", "gradient": [], "tint": 50, "swatch": "[Black]"})"));
  EXPECT_EQ(f.swatch, "[Black]");
  EXPECT_EQ(f.tint, 50.0f);
  EXPECT_TRUE(f.overprint);
  EXPECT_FALSE(f.gradient_angle);
  // null leaves an optional member unset; for a member that always holds a value it is an error.
  EXPECT_EQ(read<Fill>(json(R"({"gradientAngle": null, "gradientVector": null})")), Fill{});
  EXPECT_EQ(error_of(read<Fill>(json(R"({"swatch": null})"))), "invalid type: null, expected a string");
  EXPECT_EQ(error_of(read<Fill>(json(R"({"tint": "0.5"})"))), R"(invalid type: string "0.5", expected f32)");
  EXPECT_EQ(error_of(read<Fill>(json(R"({"overprint": 1})"))), "invalid type: integer `1`, expected a boolean");
  // The optional accepts null or a complete value: three numbers for an array of four are an
  // error, not a partly filled vector.
  EXPECT_EQ(error_of(read<Fill>(json(R"({"gradientVector": [0, 0, 100]})"))),
            "invalid length 3, expected an array of length 4");
  // Members are met in byte order of their keys, so of two bad ones the first in that order is named.
  EXPECT_EQ(error_of(read<Fill>(json(R"({"tint": "x", "overprint": 1})"))),
            "invalid type: integer `1`, expected a boolean");
}

TEST(JsonRecord, KeysMatchOnlyByEveryByte) {
  const auto values = [](const ByLength& r) { return std::array{r.k1, r.k2, r.k3, r.k5, r.k8, r.k12, r.k16, r.k17}; };
  // Builds {"a": 1, "ab": 2, "abc": 3, ...}, so each member should receive the position of its key
  // plus one.
  std::string all = "{";
  for (std::size_t i = 0; i < kLengthKeys.size(); ++i)
    all += (i ? ", \"" : "\"") + std::string(kLengthKeys[i]) + "\": " + std::to_string(i + 1);
  auto exact = by_length_record.read(json(all + "}"), Setting::direct);
  ASSERT_TRUE(exact);
  EXPECT_EQ(values(*exact), (std::array{1, 2, 3, 4, 5, 6, 7, 8}));
  // A key one byte off, at any place, or one byte longer or shorter, names no field.
  for (std::size_t i = 0; i < kLengthKeys.size(); ++i) {
    const std::string key(kLengthKeys[i]);
    // For "abc" the list becomes "abcx", "ab_", "Zbc", "aZc" and "abZ": one longer key, then
    // changes at the end and at every place.
    std::vector<std::string> near = {key + "x", key.substr(0, key.size() - 1) + "_"};
    for (std::size_t at = 0; at < key.size(); ++at) {
      near.push_back(key);
      near.back()[at] = 'Z';
    }
    for (const std::string& other : near) {
      auto r = by_length_record.read(json("{\"" + other + "\": 9}"), Setting::direct);
      ASSERT_TRUE(r) << other;
      const auto got = values(*r);
      const bool named = std::find(kLengthKeys.begin(), kLengthKeys.end(), other) != kLengthKeys.end();
      if (!named) {
        // All zeros means that the 9 reached no member.
        EXPECT_EQ(got, (std::array<int, 8>{})) << other;
      }
    }
  }
}

TEST(JsonRecord, RequiredKeysAreTestedAfterTheWalkInDeclarationOrder) {
  // Both `b` and `c` are missing; `b` is named because the table lists it first.
  EXPECT_EQ(error_of(triple_record.read(json(R"({"a": 1})"), Setting::direct)), "missing field `b`");
  EXPECT_EQ(error_of(triple_record.read(json(R"({"a": 1, "b": 2})"), Setting::direct)), "missing field `c`");
  // A value that fails wins over a missing key.
  EXPECT_EQ(error_of(triple_record.read(json(R"({"d": 3})"), Setting::direct)),
            "invalid type: integer `3`, expected a boolean");
  // The keys come in reverse, which must not matter in the object form; 1 + 2 + 3 gives the 6
  // below.
  auto t = triple_record.read(json(R"({"c": 3, "b": 2, "a": 1})"), Setting::direct);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->a + t->b + t->c, 6u);
}

TEST(JsonRecord, ArrayForm) {
  struct Case {
    // One row of the table: a text, the setting to read it in, and the outcome.
    const char* json;
    Setting setting;
    const char* error;  // empty: reads
  };
  // The same six-element array stands here twice because the two settings word the refusal
  // differently: direct says only that there are too many, buffered names the five it wanted.
  const Case cases[] = {
      {"[]", Setting::direct, ""},
      {R"(["[Black]"])", Setting::direct, ""},
      {R"(["[Black]", 0.5, null, [0, 0, 10, 10], true])", Setting::direct, ""},
      {R"(["[Black]", 0.5, null, null, true, 6])", Setting::direct, "invalid length 6, expected fewer elements in array"},
      {R"(["[Black]", 0.5, null, null, true, 6])", Setting::buffered, "invalid length 6, expected 5 elements in sequence"},
      // The over-long array is refused after the record: an element error comes first.
      {R"(["[Black]", "x", null, null, true, 6])", Setting::direct, R"(invalid type: string "x", expected f32)"},
  };
  for (const Case& c : cases) {
    auto r = read<Fill>(json(c.json), c.setting);
    // A successful reading maps to the empty string, so good and bad rows share one comparison.
    EXPECT_EQ(r ? "" : r.error().text(), c.error) << c.json;
  }
  Fill f = *read<Fill>(json(R"(["[Black]", 0.5, null, [0, 0, 10, 10], true])"));
  EXPECT_EQ(f.tint, 0.5f);
  EXPECT_EQ(f.gradient_vector, (std::array<double, 4>{0, 0, 10, 10}));
  EXPECT_TRUE(f.overprint);
  // With one element given, the positions after it keep their defaults, here the tint of 1.
  EXPECT_EQ(read<Fill>(json(R"(["[Black]"])"))->tint, 1.0f);

  // A short array: defaults until the first required position, which fails naming it.
  EXPECT_EQ(error_of(triple_record.read(json("[1]"), Setting::direct)),
            "invalid length 1, expected struct Triple with 4 elements");
  // Position 2 is `d`, which is filled, so the reading stops at `c` in position 3 and reports
  // length 3. The expected count is of all four fields, not just the required ones.
  EXPECT_EQ(error_of(triple_record.read(json("[1, 2, true]"), Setting::direct)),
            "invalid length 3, expected struct Triple with 4 elements");
  EXPECT_TRUE(triple_record.read(json("[1, 2, true, 3]"), Setting::direct));
}

TEST(JsonRecord, WrongTypeNamesTheStruct) {
  for (const char* text : {"null", "5", R"("x")", "true"}) {
    auto v = json(text);
    EXPECT_EQ(error_of(read<Fill>(v)), "invalid type: " + describe(v) + ", expected struct Fill") << text;
    // A record whose members are all optional still refuses null: only an object or an array can
    // stand for it.
    EXPECT_EQ(error_of(read<Attrs>(v, Setting::buffered)), "invalid type: " + describe(v) + ", expected struct CharAttrs");
  }
}

TEST(JsonRecord, WritesDeclaredOrderAndLeavesOutUnsetMembers) {
  // Members that always hold a value are written even at their default; the two unset optionals
  // leave no key behind.
  EXPECT_EQ(pretty(Fill{}), "{\n  \"swatch\": \"[None]\",\n  \"tint\": 1.0,\n  \"overprint\": false\n}");
  Fill f;
  // The text must show 0.3, the short digits of the 32-bit float; widened to double it would print
  // as 0.30000001192092896.
  f.tint = 0.3f;
  f.gradient_angle = 90;
  f.gradient_vector = std::array<double, 4>{0, 0, 100, 0};
  const std::string text = pretty(f);
  EXPECT_EQ(text,
            "{\n  \"swatch\": \"[None]\",\n  \"tint\": 0.3,\n  \"gradientAngle\": 90.0,\n"
            "  \"gradientVector\": [\n    0.0,\n    0.0,\n    100.0,\n    0.0\n  ],\n  \"overprint\": false\n}");
  EXPECT_EQ(read<Fill>(json(text)), f);

  EXPECT_EQ(pretty(Attrs{}), "{}");
  Attrs a;
  // `emplace` fills the outer optional with an empty inner one, which is written as null.
  // Assigning `std::nullopt` would clear the outer one, and the key would vanish.
  a.underline_weight.emplace(std::nullopt);
  a.size = 12;
  EXPECT_EQ(pretty(a), "{\n  \"size\": 12.0,\n  \"underlineWeight\": null\n}");
  a.underline_weight.emplace(2.0);
  a.features = {"liga"};
  EXPECT_EQ(pretty(a), "{\n  \"size\": 12.0,\n  \"underlineWeight\": 2.0,\n  \"features\": [\n    \"liga\"\n  ]\n}");
}

TEST(JsonRecord, DoubleOptionalDistinguishesAbsentNullAndValue) {
  Attrs absent = *read<Attrs>(json("{}"));
  EXPECT_FALSE(absent.underline_weight);
  // The same null gives two results: `underline_weight` becomes set and empty, while the single
  // optional `size` stays unset.
  Attrs none = *read<Attrs>(json(R"({"underlineWeight": null, "size": null})"));
  ASSERT_TRUE(none.underline_weight);
  EXPECT_FALSE(*none.underline_weight);
  EXPECT_FALSE(none.size);
  Attrs two = *read<Attrs>(json(R"({"underlineWeight": 2})"));
  EXPECT_EQ(two.underline_weight, std::optional<std::optional<double>>(2.0));
  EXPECT_EQ(pretty(two), "{\n  \"underlineWeight\": 2.0\n}");
  // The array form of a sparse set: any shorter array, even empty, reads.
  EXPECT_EQ(read<Attrs>(json("[]")), Attrs{});
  // The table has four fields, so the fifth element is one too many even though every field may be
  // absent.
  EXPECT_EQ(error_of(read<Attrs>(json("[null, null, null, [], 1]"))),
            "invalid length 5, expected fewer elements in array");
}

// The value tree never repeats a key, but a reader handed members by another route still refuses it.
TEST(JsonRecord, RepeatedMemberInOneReadingIsRefused) {
  // The members are listed by hand because parsing would already have merged the two "tint"
  // entries into one.
  std::vector<Member> members;
  members.push_back({"tint", 0.5});
  members.push_back({"tint", 0.7});
  Fill f;
  auto r = fill_record.read_source(f, Source::object(members), Setting::buffered);
  EXPECT_EQ(error_of(r), "duplicate field `tint`");
}

// Files read whole into one record: syntax errors keep their place, strict files refuse repeats.
TEST(JsonRecord, FromText) {
  // With default options the last of two equal keys wins in the parser, so the record sees "tint"
  // once.
  EXPECT_EQ(from_text<Fill>(R"({"tint": 1, "tint": 0.5})")->tint, 0.5f);
  ParseOptions strict;
  strict.duplicate_keys = DuplicateKeys::refuse;
  // Column 18 is the closing quote of the second "tint", the point at which the repeat is known.
  EXPECT_EQ(error_of(from_text<Fill>(R"({"tint": 1, "tint": 0.5})", strict)),
            "duplicate field `tint` at line 1 column 18");
  EXPECT_EQ(error_of(from_text<Fill>("{}\n]")), "trailing characters at line 2 column 1");
  // The syntax is good here, so the error comes from the record and carries no line or column. The
  // array form puts `true` in the place of `swatch`.
  EXPECT_EQ(error_of(from_text<Fill>("[true]")), "invalid type: boolean `true`, expected a string");
}

TEST(JsonRecord, ReadIntoKeepsTheGivenDefaults) {
  Fill start;
  start.swatch = "[Black]";
  // `read_into` writes over the record it is given, so a member whose key is absent keeps the
  // caller's value instead of the struct's default.
  ASSERT_TRUE(fill_record.read_into(start, json(R"({"tint": 0.5})"), Setting::direct));
  EXPECT_EQ(start.swatch, "[Black]");
  EXPECT_EQ(start.tint, 0.5f);
}

// A tagged content that holds items which hold content again, read through codecs declared first and
// defined afterwards: the pattern for records that contain each other.
struct Item;
// `std::vector` may be declared with the still incomplete `Item`, but `Item` holds a `Content` by
// value, so this type has to be defined first.
struct Content {
  std::size_t kind = 0;  // 0 unassigned, 1 text, 2 group
  std::uint64_t story = 0;
  std::vector<Item> items;
};
struct Item {
  std::uint64_t id = 0;
  Content content;
};

}  // namespace

// Only declared here: the tables below need to know these specialisations exist, while the
// function bodies need the finished tables. Defining them in place would break that circle.
template <>
struct Codec<Content> {
  static Result<Content> read(const Value& v, Setting s);
  static void write(Writer& w, const Content& c);
};
template <>
struct Codec<Item> {
  static Result<Item> read(const Value& v, Setting s);
  static void write(Writer& w, const Item& item);
};

namespace {

// The index of a name is the value of `Content::kind`, so the order must agree with the switch in
// `read` and the branches in `write`.
constexpr std::array<std::string_view, 3> record_content_names{"unassigned", "text", "group"};
constexpr auto text_frame_record =
    record<Content>("TextFrame", required_field<&Content::story>("story"));
// Built as a struct variant rather than a record, which shows in its errors: "struct variant
// Content::Group" instead of "struct TextFrame".
constexpr auto group_record = struct_variant<Content>("Content::Group", required_field<&Content::items>("items"));
// `content` may be absent, which leaves kind 0, unassigned; `id` may not.
constexpr auto item_record =
    record<Item>("Item", required_field<&Item::id>("id"), field<&Item::content>("content"));

}  // namespace

Result<Content> Codec<Content>::read(const Value& v, Setting s) {
  // Splits the tag from what is left: ["text", 9] gives variant 1 and a rest of [9], which is why
  // later length errors do not count the tag.
  auto tag = read_internal_tag(v, "type", "Content", record_content_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  Content c;
  // Neither table has a field for the kind, so it must be set here.
  c.kind = tag->variant;
  Result<void> r;
  switch (tag->variant) {
    // No member is filled for this kind, but the rest is still checked: ["unassigned", 5] fails
    // with length 1.
    case 0: r = read_unit_variant(tag->rest); break;
    case 1: r = text_frame_record.read_source(c, tag->rest, Setting::buffered); break;
    // Whatever `s` was, the rest is read as buffered, and that setting passes down to the nested
    // items. Kind 2 is the only one left for this branch.
    default: r = group_record.read_source(c, tag->rest, Setting::buffered); break;
  }
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

// The tag goes first, then only the member that belongs to the kind. `kind` indexes the name list
// unchecked, so it must be below 3.
void Codec<Content>::write(Writer& w, const Content& c) {
  w.begin_object();
  w.key("type");
  w.string(record_content_names[c.kind]);
  if (c.kind == 1) {
    w.key("story");
    w.integer(c.story);
  } else if (c.kind == 2) {
    w.key("items");
    // The qualification is needed: inside this function the plain name `write` finds the codec's
    // own member, which hides the namespace's function.
    json::write(w, c.items);
  }
  w.end_object();
}

// Passes the setting on unchanged, so the outermost content is read as direct and contents inside
// a group as buffered.
Result<Item> Codec<Item>::read(const Value& v, Setting s) { return item_record.read(v, s); }
void Codec<Item>::write(Writer& w, const Item& item) { item_record.write(w, item); }

namespace {

TEST(JsonRecord, TaggedContentNestsThroughBufferedReaders) {
  // Mixes the accepted forms: a tag after its members, a tag given as number 2, and a content
  // written as an array.
  const char* text = R"({"id": 1, "content": {"items": [
      {"id": 2, "content": {"story": 4, "type": "text"}},
      {"id": 3, "content": {"type": 2, "items": [{"id": 4, "content": ["text", 9]}]}}
    ], "type": "group"}})";
  auto item = read<Item>(json(text));
  ASSERT_TRUE(item) << item.error().text();
  ASSERT_EQ(item->content.items.size(), 2u);
  EXPECT_EQ(item->content.items[0].content.story, 4u);
  // Inside the group the content is buffered: its tag may be the variant's number.
  EXPECT_EQ(item->content.items[1].content.items[0].content.story, 9u);
  // The input's mixed forms are not kept in writing, so the round trip compares the written text
  // with its own rewriting.
  const std::string written = pretty(*item);
  EXPECT_EQ(pretty(*read<Item>(json(written))), written);

  struct Case {
    const char* json;
    const char* error;
  };
  // The first row is the counterpart of the nested case above: a numeric tag is refused in the
  // outermost content, where the setting is still direct.
  const Case cases[] = {
      {R"({"id": 1, "content": {"type": 1, "story": 4}})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"id": 1, "content": {"type": "text"}})", "missing field `story`"},
      {R"({"id": 1, "content": ["text"]})", "invalid length 0, expected struct TextFrame with 1 element"},
      {R"({"id": 1, "content": ["text", 1, 2]})", "invalid length 2, expected 1 element in sequence"},
      {R"({"id": 1, "content": ["group"]})", "invalid length 0, expected struct variant Content::Group with 1 element"},
      {R"({"id": 1, "content": ["unassigned", 5]})", "invalid length 1, expected 0 elements in sequence"},
      {R"({"id": 1, "content": {"type": "group", "items": {}}})", "invalid type: map, expected a sequence"},
      {R"({"id": 1, "content": null})", "invalid type: null, expected internally tagged enum Content"},
      {R"({"content": {"type": "unassigned"}})", "missing field `id`"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(read<Item>(json(c.json))), c.error) << c.json;
}

}  // namespace
}  // namespace qv::json
