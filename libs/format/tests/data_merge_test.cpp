/*
 * Pins the JSON form of the data-merge records: which inputs are accepted, what is written back
 * for them, and the exact wording of each refusal. The first three tests are tables of pairs,
 * where the left string is the input and the right one is either the compact JSON written after
 * reading it or the error text. Defaults, key order and message wording are therefore all part of
 * the contract here. The last two tests build records in C++ instead, to cover a full round trip
 * and numbers that JSON cannot hold.
 */
#include "format/data_merge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "format/tests/read_cases.hpp"

namespace qv {
namespace {

using format::test::expect_reads;

// The options with every key at its default but `changed`, as written.
std::string merge_test_options(const std::string& changed_key, const std::string& changed_value) {
  // The pairs stand in the order the keys are written, and the values are raw JSON text, so
  // strings carry their own quotes. A changed value must be given in its written form, not as it
  // was read: 5 for "columnSpacing" is expected back as 5.0. Passing an empty key matches no entry
  // and gives the plain defaults.
  const std::pair<const char*, const char*> keys[] = {
      {"records", R"("all")"},     {"one", "1"},        {"range", R"("")"},
      {"perPage", R"("single")"},  {"arrange", R"("rows")"},
      {"insets", "[36.0,36.0,36.0,36.0]"},
      {"columnSpacing", "0.0"},    {"rowSpacing", "0.0"}, {"fitting", R"("fitProportionally")"},
      {"center", "false"},         {"linkImages", "true"},
  };
  std::string out = "{";
  for (const auto& [key, value] : keys) {
    // Beyond the opening brace, any text means an entry is already there, so the first key gets no
    // comma.
    if (out.size() > 1) out += ",";
    out += std::string("\"") + key + "\":" + (key == changed_key ? changed_value : value);
  }
  // "limit" is absent from the table because it has no written default. It is appended last,
  // matching its place as the twelfth and final member.
  if (changed_key == "limit") out += R"(,"limit":)" + changed_value;
  return out + "}";
}

// Members equal to their defaults are dropped, so an empty setup is written as {}. The record may
// also be read from an array in the order sources, placeholders, options; missing trailing
// elements take defaults, while a fourth element is refused.
TEST(DataMergeJson, SetupAndOptions) {
  expect_reads<DataMerge>({
      {"{}", "{}"},
      {R"({"sources":[],"placeholders":[],"options":{}})", "{}"},
      {"[]", "{}"},
      // One option changed: the options are written whole, "limit" left out while unset.
      {R"({"options":{"center":true}})", R"({"options":)" + merge_test_options("center", "true") + "}"},
      {R"([[],[],{"center":true}])", R"({"options":)" + merge_test_options("center", "true") + "}"},
      {R"([[],[],{},1])", "invalid length 4, expected fewer elements in array"},
      {R"({"sources":null})", "invalid type: null, expected a sequence"},
      {"null", "invalid type: null, expected struct DataMerge"},
  });
  // Read on their own, the options are written in full even when nothing differs from the
  // defaults. A null "limit" means unset and disappears, but 0 is a real value and is kept. Whole
  // numbers are accepted for the floating-point members and come back with a decimal point, yet
  // 2.0 is refused for an integer. "fitting" is plain text, so an unfamiliar word such as
  // "sideways" survives. The long array has twelve valid positions, the last a null limit, and
  // fails on the thirteenth.
  expect_reads<MergeOptions>({
      {"{}", merge_test_options("", "")},
      {"[]", merge_test_options("", "")},
      {R"({"perPage":"multiple"})", merge_test_options("perPage", R"("multiple")")},
      {R"({"limit":null})", merge_test_options("", "")},
      {R"({"limit":0})", merge_test_options("limit", "0")},
      {R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"one":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"one":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"insets":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {R"({"insets":[1,2,3,4,5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"insets":[1,2.5,3,4]})", merge_test_options("insets", "[1.0,2.5,3.0,4.0]")},
      {R"({"columnSpacing":5})", merge_test_options("columnSpacing", "5.0")},
      {R"({"rowSpacing":"5"})", R"(invalid type: string "5", expected f64)"},
      {R"({"center":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"records":null})", "invalid type: null, expected a string"},
      {R"({"fitting":"sideways"})", merge_test_options("fitting", R"("sideways")")},
      {R"(["all",1,"","single","rows",[36,36,36,36],0,0,"fitProportionally",false,true,null,0])",
       "invalid length 13, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct MergeOptions"},
  });
}

TEST(DataMergeJson, Sources) {
  // The delimiter and status are written even at their defaults, whereas an absent path, relative
  // path, sheet or fingerprint and an empty warnings list are left out.
  const std::string minimal = R"({"id":1,"name":"n","delimiter":"comma","fields":[],"rows":[],"status":"ok"})";
  // The id is the largest unsigned 64-bit value and the mtime is negative, covering both integer
  // ranges. The rows have three, zero and one cells for three fields: uneven rows are kept as they
  // are, neither padded nor rejected.
  const std::string full =
      R"({"id":18446744073709551615,"path":"/data/a.csv","relativePath":"a.csv","name":"a.csv","delimiter":"tab",)"
      R"("sheet":"Sheet 1","fields":[{"name":"Name","kind":"text"},{"name":"Photo","kind":"image"},)"
      R"({"name":"Code","kind":"qr"}],"rows":[["Zoë","z.png","1"],[],["a"]],)"
      R"("fingerprint":{"size":120,"mtime":-5},"status":"modified","warnings":["row 2 is short"]})";
  // In array form, the length in an error is the index of the first element that has no default,
  // not the number supplied. For [1,null,null,"n"], the delimiter at index 4 and sheet at index 5
  // fall back to defaults, and the fields at index 6 cannot, hence "invalid length 6". Likewise
  // [1,"/p"] skips the relative path and stops at the name, index 3. Enum names are case-sensitive
  // and may also be given as a map with that single key and a null value.
  expect_reads<DataSource>({
      {R"({"id":1,"name":"n","fields":[],"rows":[]})", minimal},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"path":null,"relativePath":null,"sheet":null,)"
       R"("fingerprint":null,"warnings":[],"x":{}})",
       minimal},
      {full, full},
      {R"([1,null,null,"n","comma",null,[],[]])", minimal},
      {R"([1,null,null,"n"])", "invalid length 6, expected struct DataSource with 11 elements"},
      {R"([1,"/p"])", "invalid length 3, expected struct DataSource with 11 elements"},
      {"[]", "invalid length 0, expected struct DataSource with 11 elements"},
      {R"([1,null,null,"n","comma",null,[]])", "invalid length 7, expected struct DataSource with 11 elements"},
      {R"([1,null,null,"n","comma",null,[],[],null,"ok",[],0])", "invalid length 12, expected fewer elements in array"},
      {R"({"name":"n","fields":[]})", "missing field `id`"},
      {R"({"id":1,"fields":[]})", "missing field `name`"},
      {R"({"id":1,"name":"n","rows":[]})", "missing field `fields`"},
      {R"({"id":-1,"name":"n","fields":[],"rows":[]})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":1,"name":"n","fields":[],"rows":[["a",1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"id":1,"name":"n","fields":[],"rows":[null]})", "invalid type: null, expected a sequence"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"path":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":"Tab"})",
       "unknown variant `Tab`, expected one of `comma`, `tab`, `semicolon`"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":{"semicolon":null}})",
       R"({"id":1,"name":"n","delimiter":"semicolon","fields":[],"rows":[],"status":"ok"})"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":{"tab":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":9})", "invalid type: integer `9`, expected string or map"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"status":"gone"})",
       "unknown variant `gone`, expected one of `ok`, `missing`, `modified`"},
      {R"({"id":1,"name":"n","fields":[{"name":"a","kind":"QR"}],"rows":[]})",
       "unknown variant `QR`, expected one of `text`, `image`, `qr`"},
      {R"({"id":1,"name":"n","fields":[["a"]],"rows":[]})", "invalid length 1, expected struct DataField with 2 elements"},
      {R"({"id":1,"name":"n","fields":[{"kind":"text"}],"rows":[]})", "missing field `name`"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"fingerprint":{"size":1}})", "missing field `mtime`"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"fingerprint":[1]})",
       "invalid length 1, expected struct Fingerprint with 2 elements"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"fingerprint":{"size":1,"mtime":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"fingerprint":{"size":1,"mtime":1.5}})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":1,"name":"n","fields":[],"rows":[],"fingerprint":{"size":-1,"mtime":0}})",
       "invalid value: integer `-1`, expected u64"},
      {"7", "invalid type: integer `7`, expected struct DataSource"},
  });
}

TEST(DataMergeJson, Placeholders) {
  const std::string text_place =
      R"({"id":1,"sourceId":2,"field":"f","role":"text","anchor":{"kind":"text","story":3,"start":0,"end":5}})";
  const std::string item_place =
      R"({"id":1,"sourceId":2,"field":"f","role":"image","anchor":{"kind":"item","id":9}})";
  // Everything around the anchor is valid, so an error in these cases can only come from the
  // anchor itself.
  auto with_anchor = [](const std::string& anchor) {
    return R"({"id":1,"sourceId":2,"field":"f","role":"text","anchor":)" + anchor + "}";
  };
  // An anchor's "kind" selects which other keys apply, and it may come after them, as in
  // {"id":9,"kind":"item","story":4}. In array form the kind comes first and is not counted in
  // reported lengths: ["text",1] has length 1 and ["item",1,2] has length 2. Missing keys are
  // reported in the order story, start, end, so {"kind":"text","end":0} names "story" although
  // "start" is missing too.
  expect_reads<Placeholder>({
      {text_place, text_place},
      {R"([1,2,"f","image",["item",9]])", item_place},
      {R"([1,2,"f","image",{"id":9,"kind":"item","story":4}])", item_place},
      {R"([1,2,"f","image"])", "invalid length 4, expected struct Placeholder with 5 elements"},
      {R"([1,2,"f","image",["item",9],0])", "invalid length 6, expected fewer elements in array"},
      {R"({"id":1,"field":"f","role":"text"})", "missing field `sourceId`"},
      {R"({"id":1,"sourceId":2,"field":"f","role":"Text","anchor":["item",1]})",
       "unknown variant `Text`, expected one of `text`, `image`, `qr`, `hyperlink`"},
      {R"({"id":1,"sourceId":2,"field":"f","role":{"hyperlink":null},"anchor":["item",1]})",
       R"({"id":1,"sourceId":2,"field":"f","role":"hyperlink","anchor":{"kind":"item","id":1}})"},
      // The first faulty key in byte order: "anchor" before "role".
      {R"({"id":1,"sourceId":2,"field":"f","role":"Text","anchor":{}})", "missing field `kind`"},
      // A key of the other variant is skipped.
      {with_anchor(R"({"kind":"text","story":3,"start":0,"end":5,"id":7})"), text_place},
      {with_anchor(R"(["text",3,0,5])"), text_place},
      {with_anchor(R"({"kind":"Text"})"), "unknown variant `Text`, expected `text` or `item`"},
      {with_anchor(R"({"story":1})"), "missing field `kind`"},
      {with_anchor(R"({"kind":0})"), "invalid type: integer `0`, expected variant identifier"},
      {with_anchor(R"({"kind":"text","start":0,"story":1})"), "missing field `end`"},
      {with_anchor(R"({"kind":"text","end":0})"), "missing field `story`"},
      {with_anchor(R"({"kind":"item","id":-1})"), "invalid value: integer `-1`, expected u64"},
      {with_anchor("[]"), "missing field `kind`"},
      {with_anchor(R"(["text",1])"), "invalid length 1, expected struct variant PlaceholderAnchor::Text with 3 elements"},
      {with_anchor(R"(["item"])"), "invalid length 0, expected struct variant PlaceholderAnchor::Item with 1 element"},
      {with_anchor(R"(["item",1,2])"), "invalid length 2, expected fewer elements in array"},
      {with_anchor(R"("text")"), R"(invalid type: string "text", expected internally tagged enum PlaceholderAnchor)"},
      {"null", "invalid type: null, expected struct Placeholder"},
  });
}

// A setup with everything set, written in the file's layout and read back to the same record.
TEST(DataMergeJson, FullSetupWritesReadsAndWritesAgainTheSame) {
  DataMerge m;
  DataSource s;
  s.id = 40;
  // The quotation marks must be escaped on writing and restored on reading.
  s.path = "/home/u/Names \"2024\".csv";
  s.relative_path = "../Names \"2024\".csv";
  s.name = "Names \"2024\".csv";
  s.delimiter = Delimiter::semicolon;
  s.fields = {{"Name", DataFieldKind::text}, {"Photo", DataFieldKind::image}};
  s.rows = {{"Zoë", "zoe.png"}, {"漢字"}, {}};
  // The largest signed 64-bit value has more digits than a double can hold, so it returns
  // unchanged only if it is never converted to floating point.
  s.fingerprint = Fingerprint{1024, std::numeric_limits<std::int64_t>::max()};
  s.status = SourceStatus::missing;
  s.warnings = {"row 2 has 1 field"};
  m.sources.push_back(s);
  m.placeholders.push_back(Placeholder{41, 40, "Name", PlaceholderRole::text, TextOrItem::Text{StoryId{7}, 3, 11}});
  m.placeholders.push_back(Placeholder{42, 40, "Photo", PlaceholderRole::image, TextOrItem::Item{ItemId{9}}});
  m.options.records = "range";
  m.options.range = "1-3,7";
  // Neither 0.1 nor 1e-7 is exact in binary. The equality check below therefore needs the writer
  // to emit enough digits to recover the same doubles.
  m.options.insets = {1, 2.5, 0.1, 1e-7};
  m.options.limit = 4294967295u;

  json::Writer w;
  json::write(w, m);
  // Writing reports nothing by itself; a failure shows up in the result of finish(), which is
  // called on a moved writer. The second pass below uses a new one.
  auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  auto back = json::from_text<DataMerge>(*text);
  ASSERT_TRUE(back) << back.error().text();
  // Comparing records shows that reading restored the values, and comparing texts afterwards shows
  // that writing them again gives identical output.
  EXPECT_EQ(*back, m);
  json::Writer again;
  json::write(again, *back);
  EXPECT_EQ(std::move(again).finish().value(), *text);
  // The space after the colon belongs to the file layout; the tables above compare the compact
  // form, which has none.
  EXPECT_NE(text->find("\"limit\": 4294967295"), std::string::npos);
}

// A number without a JSON form never reaches a file: the save fails, naming the key.
TEST(DataMergeJson, NonFiniteOptionsFailTheWrite) {
  MergeOptions o;
  o.column_spacing = std::nan("");
  // NaN equals nothing, not even itself, so it counts as a change. This matters because a setup
  // leaves out options that are at their defaults, and a NaN taken for a default would vanish
  // without an error.
  EXPECT_FALSE(o.is_default());
  EXPECT_EQ(json::test::compact(o), "error: the number NaN has no JSON form (key `columnSpacing`)");
  // Starting again from defaults removes the NaN, leaving the infinity as the one bad number the
  // message can refer to.
  o = MergeOptions{};
  // The message names the key that holds the array, not the position within it.
  o.insets[2] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(json::test::compact(o), "error: the number -inf has no JSON form (key `insets`)");
  DataMerge m;
  // Through the whole setup, the error still names the innermost key, "rowSpacing", rather than
  // "options".
  m.options.row_spacing = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json::test::compact(m), "error: the number inf has no JSON form (key `rowSpacing`)");
}

}  // namespace
}  // namespace qv
