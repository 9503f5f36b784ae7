/*
 * Checks how stroke types and stroke style definitions are read from JSON and written back. The
 * table tests parse a text, pass it to `json::read` and reduce the outcome to one string, either
 * the file form from `file_text` or the message from `error_of`, so a single comparison covers
 * success and failure. The other tests build values in memory and go through `json::to_value`. The
 * two outputs differ: the writer puts the kind or name first and refuses a NaN, while a value tree
 * sorts its keys and holds null in its place. The tests share no state and can run in any order.
 */
#include "format/stroke_type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;
using Kind = StrokeType::Kind;

// The file form of a value, or the error.
template <typename T>
std::string file_text(const T& x) {
  json::Writer w(json::Layout::compact);
  json::write(w, x);
  auto text = std::move(w).finish();
  // The `error: ` prefix marks a failure to write; messages from `error_of` come without it, so
  // the two cannot be confused in an expected result.
  return text ? *text : "error: " + text.error().text();
}

// Kinds in index order, 0 to 12, as in the `names` array further down. The message quotes the
// whole list, so a new kind has to be added here as well.
constexpr const char* kinds =
    "one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, `thinThin`, `thickThick`, `thinThickThin`, "
    "`thickThinThick`, `wavy`, `hashed`, `stripes`, `style`";

// Each input read on the parsed document: the file text of the stroke type read, or the error.
TEST(StrokeTypeJson, Reader) {
  // `result` is a `std::string` because two rows join their message with `kinds` at run time.
  struct Case {
    const char* json;
    std::string result;
  };
  // An object may hold its keys in any order, and unknown ones are dropped: a `pattern` on a solid
  // stroke is gone from the output. An array is strict and gives the tag first, then the fields.
  // Lengths in its errors leave out the tag, so `["dashed", [4, 2], 1]` has length 2. The values
  // themselves are not checked: a dash of -1 and an empty pattern both read.
  const Case cases[] = {
      {R"({"kind": "solid"})", R"({"kind":"solid"})"},
      {R"({"kind": "solid", "pattern": [1, 2]})", R"({"kind":"solid"})"},
      {R"(["solid"])", R"({"kind":"solid"})"},
      {R"(["solid", [1, 2]])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["solid", 0])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"pattern": [4, 2], "kind": "dashed"})", R"({"kind":"dashed","pattern":[4.0,2.0]})"},
      {R"(["dashed", [4, 2.5]])", R"({"kind":"dashed","pattern":[4.0,2.5]})"},
      {R"({"kind": "dashed", "pattern": []})", R"({"kind":"dashed","pattern":[]})"},
      {R"({"kind": "dashed", "pattern": [-1]})", R"({"kind":"dashed","pattern":[-1.0]})"},
      {R"({"kind": "dashed"})", "missing field `pattern`"},
      {R"({"kind": "dashed", "pattern": null})", "invalid type: null, expected a sequence"},
      {R"({"kind": "dashed", "pattern": [4, "2"]})", R"(invalid type: string "2", expected f64)"},
      {R"(["dashed"])", "invalid length 0, expected struct variant StrokeType::Dashed with 1 element"},
      {R"(["dashed", [4, 2], 1])", "invalid length 2, expected 1 element in sequence"},
      {R"({"kind": "stripes", "bands": [[0, 0.25], [0.5, 0.75]]})",
       R"({"kind":"stripes","bands":[[0.0,0.25],[0.5,0.75]]})"},
      {R"({"kind": "stripes", "bands": []})", R"({"kind":"stripes","bands":[]})"},
      {R"(["stripes", [[0, 0.5]]])", R"({"kind":"stripes","bands":[[0.0,0.5]]})"},
      {R"({"kind": "stripes", "bands": [[0]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"kind": "stripes", "bands": [[0, 0.5, 1]]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind": "stripes", "bands": [[0, 0.5], []]})", "invalid length 0, expected a tuple of size 2"},
      {R"({"kind": "stripes", "bands": [[0, 0.5, 1, 2]]})", "invalid length 4, expected 2 elements in sequence"},
      {R"({"kind": "stripes", "bands": [0.5]})", "invalid type: floating point `0.5`, expected a tuple of size 2"},
      {R"(["stripes"])", "invalid length 0, expected struct variant StrokeType::Stripes with 1 element"},
      {R"(["style"])", "invalid length 0, expected struct variant StrokeType::Style with 1 element"},
      {R"(["style", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
      {R"({"kind": "Dashed", "pattern": [3, 3]})", std::string("unknown variant `Dashed`, expected ") + kinds},
      {R"({"kind": "stripes", "bands": {}})", "invalid type: map, expected a sequence"},
      {R"({"kind": "style", "name": "New Stroke Style"})", R"({"kind":"style","name":"New Stroke Style"})"},
      {R"(["style", "New Stroke Style"])", R"({"kind":"style","name":"New Stroke Style"})"},
      {R"({"kind": "style"})", "missing field `name`"},
      {R"({"kind": "style", "name": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"kind": "Solid"})", std::string("unknown variant `Solid`, expected ") + kinds},
      {R"({"Kind": "solid"})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind": 1, "pattern": [3, 3]})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"kind": null})", "invalid type: null, expected variant identifier"},
      {R"("solid")", R"(invalid type: string "solid", expected internally tagged enum StrokeType)"},
      {"null", "invalid type: null, expected internally tagged enum StrokeType"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum StrokeType"},
      {"7", "invalid type: integer `7`, expected internally tagged enum StrokeType"},
  };
  for (const Case& c : cases) {
    // `json` is both a namespace and the imported helper that parses text. Before `::` the
    // language looks up only namespaces and types, so `json::read` finds the namespace while
    // `json(c.json)` calls the helper.
    auto t = json::read<StrokeType>(json(c.json));
    EXPECT_EQ(t ? file_text(*t) : error_of(t), c.result) << c.json;
  }
}

// Members of group items are read from buffered content, where the kind may be given by its index.
TEST(StrokeTypeJson, BufferedContentTakesTheKindsIndex) {
  // Index 1 counts from zero, so it means `dashed`. Without `Setting::buffered` the same input is
  // refused with "expected variant identifier", as the table above shows.
  auto dashed = json::read<StrokeType>(json(R"({"kind": 1, "pattern": [3, 3]})"), json::Setting::buffered);
  ASSERT_TRUE(dashed);
  EXPECT_EQ(*dashed, StrokeType(StrokeType::Dashed{{3, 3}}));
  // The last kind, `style`, has index 12, so 13 is the first index out of range.
  EXPECT_EQ(error_of(json::read<StrokeType>(json(R"({"kind": 13})"), json::Setting::buffered)),
            "invalid value: integer `13`, expected variant index 0 <= i < 13");
  // Names and the array form still work in this mode; the index is an addition, not a replacement.
  EXPECT_EQ(json::read<StrokeType>(json(R"(["style", "s"])"), json::Setting::buffered),
            StrokeType(StrokeType::Style{"s"}));
}

// Every kind, written and read back from the value and from the file text; numbers without a JSON form
// are null in a value (which then does not read back) and refused in a file.
TEST(StrokeTypeJson, EveryKindWritesAndReadsBack) {
  // Indexed by the number of the kind, so the order must follow the enum. A kind added before
  // `style` needs an entry here, or `names[k]` reads past the end.
  const std::string_view names[] = {"solid",    "dashed",        "dotted",         "thickThin", "thinThick",
                                    "thinThin", "thickThick",    "thinThickThin",  "thickThinThick",
                                    "wavy",     "hashed",        "stripes",        "style"};
  // Relies on `style` being the last enumerator: k runs from 0 to 12, and a kind placed after it
  // would not be visited.
  for (int k = 0; k <= static_cast<int>(Kind::style); ++k) {
    StrokeType t = StrokeType::of(static_cast<Kind>(k));
    // `get_if` gives null for the alternatives not held, so at most one of these three lines acts,
    // and kinds without data pass through as `of` made them.
    if (auto* d = std::get_if<StrokeType::Dashed>(&t.value)) d->pattern = {12, 4};
    if (auto* s = std::get_if<StrokeType::Stripes>(&t.value)) s->bands = {{0, 0.25}, {0.5, 0.5}};
    if (auto* n = std::get_if<StrokeType::Style>(&t.value)) n->name = "Dotted 3";
    const json::Value v = json::to_value(t);
    EXPECT_EQ(v.find("kind")->as_string(), std::optional<std::string_view>(names[k]));
    // The value tree is read directly here, and the next check goes through the writer and the
    // parser, so a fault in one path is not hidden by the other.
    EXPECT_EQ(json::read<StrokeType>(v), t) << k;
    EXPECT_EQ(json::read<StrokeType>(json(file_text(t))), t) << k;
  }
  // A NaN does not compare equal even to itself, so this value is checked by its text and its
  // errors, not by `==`.
  const StrokeType odd(StrokeType::Dashed{{4, NAN}});
  EXPECT_EQ(json::to_compact(json::to_value(odd)), R"({"kind":"dashed","pattern":[4.0,null]})");
  EXPECT_EQ(error_of(json::read<StrokeType>(json::to_value(odd))), "invalid type: null, expected f64");
  EXPECT_EQ(file_text(odd), "error: the number NaN has no JSON form (key `pattern`)");
}

// The outer struct reports missing fields in declared order, so `{}` names `name` first. Its array
// errors count all elements, 3 for `["N", {"kind": "solid"}, 1]`, as there is no tag to leave out.
// A definition named `N` whose kind refers to style `N` reads without complaint: the reader does
// not resolve names.
TEST(StrokeTypeJson, StrokeStyles) {
  struct Case {
    const char* json;
    std::string result;
  };
  const Case cases[] = {
      {R"(["New Stroke Style", {"kind": "dotted"}])", R"({"name":"New Stroke Style","kind":{"kind":"dotted"}})"},
      {R"({"kind": {"kind": "stripes", "bands": [[0, 0.2], [0.4, 0.2]]}, "name": "N"})",
       R"({"name":"N","kind":{"kind":"stripes","bands":[[0.0,0.2],[0.4,0.2]]}})"},
      {R"({"name": "N", "kind": {"kind": "style", "name": "N"}})", R"({"name":"N","kind":{"kind":"style","name":"N"}})"},
      {R"({"name": "N"})", "missing field `kind`"},
      {"{}", "missing field `name`"},
      {R"({"name": "N", "kind": "solid"})", R"(invalid type: string "solid", expected internally tagged enum StrokeType)"},
      {R"(["N"])", "invalid length 1, expected struct StrokeStyleDef with 2 elements"},
      {R"(["N", {"kind": "solid"}, 1])", "invalid length 3, expected fewer elements in array"},
      {R"({"name": 1, "kind": {"kind": "solid"}})", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct StrokeStyleDef"},
  };
  for (const Case& c : cases) {
    auto d = json::read<StrokeStyleDef>(json(c.json));
    EXPECT_EQ(d ? file_text(*d) : error_of(d), c.result) << c.json;
  }
}

// Nothing in the form bounds a pattern: a million dashes read whole.
TEST(StrokeTypeJson, AMillionDashes) {
  json::Array pattern;
  pattern.reserve(1'000'000);
  // Odd indices get 1e308, close to the largest double, and even ones half their index, so index 4
  // holds 2.0. The last index, 999'999, is odd, hence the 1e308 expected at the end.
  for (int i = 0; i < 1'000'000; ++i) pattern.emplace_back(i % 2 ? 1e308 : 0.5 * i);
  json::Object o;
  o.insert_or_assign("kind", json::Value("dashed"));
  o.insert_or_assign("pattern", json::Value(std::move(pattern)));
  const auto t = json::read<StrokeType>(json::Value(std::move(o)));
  ASSERT_TRUE(t);
  // Points into `t`, which must outlive it.
  const auto* dashed = t->get_if<StrokeType::Dashed>();
  ASSERT_TRUE(dashed);
  ASSERT_EQ(dashed->pattern.size(), 1'000'000u);
  EXPECT_EQ(dashed->pattern[999'999], 1e308);
}

// The listing of stroke styles gives each definition as a value: the nested object's keys are sorted
// too, so a stripes definition lists its name after its kind.
TEST(StrokeTypeJson, StrokeStyleValuesSortEveryObject) {
  // `file_text` would give `name` before `kind`, and `kind` before `bands`; the value tree orders
  // them `kind`, `name` and `bands`, `kind`.
  const StrokeStyleDef def{"Stripes 2", StrokeType(StrokeType::Stripes{{{0, 0.5}}})};
  EXPECT_EQ(json::to_compact(json::to_value(def)),
            R"({"kind":{"bands":[[0.0,0.5]],"kind":"stripes"},"name":"Stripes 2"})");
}

}  // namespace
}  // namespace qv
