/*
 * Feeds small JSON texts to the readers of the attribute value types and compares each outcome
 * with one exact string. In the tables, `want` is either the compact JSON written back after a
 * successful read or the message of the failed read, so a single comparison covers reading,
 * writing and error wording. The later tests start from C++ values instead: they write each kind
 * out and read it back, then pin down when two values count as equal. The round trip leans on that
 * equality, since a payload that the kind does not use is lost in the text.
 */
#include "doc/attrs/values.hpp"

#include "doc/attrs/kinsoku.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv::attrs {
namespace {

using json::test::compact;
using json::test::json;
using json::test::read_text;
using json::test::ReadCase;

// The payload key is judged by the kind: `metrics` accepts a missing or null `value` but refuses 0
// or false, while `manual` needs a number. Unknown keys such as `note` are skipped. The array form
// is stricter than the object form: it takes exactly two elements, and its first must be a plain
// string, so `{"manual": null}` works under `kind` but not as an element.
TEST(AttrValues, Kerning) {
  const ReadCase cases[] = {
      {R"({"kind": "metrics"})", R"({"kind":"metrics"})"},
      {R"({"kind": "metrics", "value": null})", R"({"kind":"metrics"})"},
      {R"({"kind": "metrics", "note": 5})", R"({"kind":"metrics"})"},
      {R"({"kind": "manual"})", "missing field `value`"},
      {R"({"kind": "manual", "value": 12})", R"({"kind":"manual","value":12.0})"},
      {R"({"kind": "manual", "value": "12"})", R"(invalid type: string "12", expected f64)"},
      {R"({"kind": "metrics", "value": 0})", "invalid type: integer `0`, expected unit variant Kerning::Metrics"},
      {R"({"kind": "none", "value": false})", "invalid type: boolean `false`, expected unit variant Kerning::None"},
      {R"({"value": 12})", "missing field `kind`"},
      {R"({"kind": "Manual"})", "unknown variant `Manual`, expected one of `metrics`, `optical`, `none`, `manual`"},
      {R"({"kind": {"manual": null}, "value": 3})", R"({"kind":"manual","value":3.0})"},
      {R"({"kind": 7})", "invalid type: integer `7`, expected string or map"},
      {R"(["metrics", null])", R"({"kind":"metrics"})"},
      {R"(["manual", 5])", R"({"kind":"manual","value":5.0})"},
      {R"(["metrics"])", "invalid length 1, expected adjacently tagged enum Kerning"},
      {"[]", "invalid length 0, expected adjacently tagged enum Kerning"},
      {R"(["metrics", null, null])", "invalid length 3, expected fewer elements in array"},
      {"[1, null]", "invalid type: integer `1`, expected variant identifier"},
      {R"([{"manual": null}, 2])", "invalid type: map, expected variant identifier"},
      {R"("metrics")", R"(invalid type: string "metrics", expected adjacently tagged enum Kerning)"},
      {"12", "invalid type: integer `12`, expected adjacently tagged enum Kerning"},
      {"null", "invalid type: null, expected adjacently tagged enum Kerning"},
  };
  // The input text is streamed in as a label, because one line checks the whole table and the line
  // number would not tell which row failed.
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<Kerning>(c.json), c.want) << c.json;
}

TEST(AttrValues, Leading) {
  const ReadCase cases[] = {
      {R"({"kind": "points", "value": 14})", R"({"kind":"points","value":14.0})"},
      {R"({"kind": "auto"})", R"({"kind":"auto"})"},
      {R"({"kind": "auto", "value": 3})", "invalid type: integer `3`, expected unit variant Leading::Auto"},
      {R"({"kind": "exact"})", "unknown variant `exact`, expected `auto` or `points`"},
      {R"(["points", 12.5])", R"({"kind":"points","value":12.5})"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<Leading>(c.json), c.want) << c.json;
}

// The payload key here is `columns`, so a `value` key is ignored and the read ends in a missing
// field. The limits are those of an unsigned 32-bit integer: 4294967295 reads, 4294967296 and -1
// do not, and 2.0 is refused for its type although it is whole.
TEST(AttrValues, SpanColumns) {
  const ReadCase cases[] = {
      {R"({"kind": "span", "columns": 2})", R"({"kind":"span","columns":2})"},
      {R"({"kind": "span", "value": 2})", "missing field `columns`"},
      {R"({"kind": "split", "columns": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind": "split", "columns": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"kind": "span", "columns": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind": "span", "columns": 4294967295})", R"({"kind":"span","columns":4294967295})"},
      {R"({"kind": "single"})", R"({"kind":"single"})"},
      {R"({"kind": "single", "columns": 1})", "invalid type: integer `1`, expected unit variant SpanColumns::Single"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<SpanColumns>(c.json), c.want) << c.json;
}

// `chars` is both the name of a kind and the key of its payload, and only that kind may carry it:
// `words` with a `chars` string fails.
TEST(AttrValues, NestedUntil) {
  const ReadCase cases[] = {
      {R"({"kind": "chars", "chars": ".!?"})", R"({"kind":"chars","chars":".!?"})"},
      {R"({"kind": "chars"})", "missing field `chars`"},
      {R"({"kind": "chars", "value": "x"})", "missing field `chars`"},
      {R"({"kind": "chars", "chars": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind": "words", "chars": "x"})", R"(invalid type: string "x", expected unit variant NestedUntil::Words)"},
      {R"({"kind": "forcedLineBreak"})", R"({"kind":"forcedLineBreak"})"},
      {R"({"kind": "line"})",
       "unknown variant `line`, expected one of `sentences`, `words`, `characters`, `letters`, `digits`, `tab`, "
       "`forcedLineBreak`, `emSpace`, `enSpace`, `dropcap`, `chars`"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<NestedUntil>(c.json), c.want) << c.json;
}

// Writes a value to text, parses the text and reads it again. T needs a reader, a writer and an
// equality operator.
template <typename T>
void expect_round_trip(const T& value) {
  // `json(...)` is the test parser and `json::read` the library function; both can share the name
  // because lookup before `::` ignores functions.
  auto back = json::read<T>(json(compact(value)));
  // A fatal failure returns from this helper only, before the dereference below; the calling loop
  // goes on with the next kind.
  ASSERT_TRUE(back) << compact(value);
  EXPECT_EQ(*back, value) << compact(value);
}

// The bounds are the numbers of kinds, 4, 2, 11 and 3, and the casts reach them by their numbers
// from 0. A new kind is not covered until its bound is raised.
TEST(AttrValues, EveryKindWritesAndReadsBack) {
  // Kinds other than `manual` lose the 7.5 in the text and still compare equal, because equality
  // skips a payload they do not use.
  for (int k = 0; k < 4; ++k) expect_round_trip(Kerning{static_cast<Kerning::Kind>(k), 7.5});
  for (int k = 0; k < 2; ++k) expect_round_trip(Leading{static_cast<Leading::Kind>(k), 13});
  for (int k = 0; k < 11; ++k) expect_round_trip(NestedUntil{static_cast<NestedUntil::Kind>(k), "\t"});
  for (int k = 0; k < 3; ++k) expect_round_trip(SpanColumns{static_cast<SpanColumns::Kind>(k), 3});
  // A kind without payload writes `kind` alone, whatever payload it holds.
  EXPECT_EQ(compact(Kerning{Kerning::Kind::optical, 9}), R"({"kind":"optical"})");
}

TEST(AttrValues, EqualityLooksAtThePayloadOnlyForKindsThatHaveOne) {
  EXPECT_NE(Kerning{}, Kerning::manual(0));
  EXPECT_EQ(Kerning::manual(10), Kerning::manual(10));
  // The outer parentheses keep the commas within the braces from splitting the macro's arguments.
  EXPECT_EQ((Kerning{Kerning::Kind::none, 1}), (Kerning{Kerning::Kind::none, 2}));
  // Payloads compare as floating-point numbers do: NaN differs even from itself, while 0.0 equals
  // -0.0.
  EXPECT_NE(Kerning::manual(std::nan("")), Kerning::manual(std::nan("")));
  EXPECT_EQ(Kerning::manual(0.0), Kerning::manual(-0.0));
  EXPECT_NE(Leading::points(12), Leading::points(12.5));
  EXPECT_EQ(Leading{}, Leading{});
  EXPECT_NE(SpanColumns{}, SpanColumns::span(2));
  EXPECT_NE(SpanColumns::span(2), SpanColumns::span(3));
  EXPECT_NE(SpanColumns::span(2), SpanColumns::split(2));
  EXPECT_EQ(SpanColumns::split(2), SpanColumns::split(2));
  EXPECT_NE(NestedUntil::any_of("a"), NestedUntil::any_of("b"));
  EXPECT_EQ((NestedUntil{NestedUntil::Kind::tab, "a"}), (NestedUntil{NestedUntil::Kind::tab, "b"}));
}

// A plain record rather than a tagged value: missing keys and missing array elements become empty
// strings. `NoStart` is an unknown key, so its wrongly typed 1 does no harm. The array order is
// name, noStart, noEnd, inseparable, hanging. One row uses the `R"x(` delimiter because its JSON
// holds `)"`, which would end a plain raw string early.
TEST(Kinsoku, ObjectAndArrayForms) {
  const ReadCase cases[] = {
      {"{}", R"({"name":"","noStart":"","noEnd":"","inseparable":"","hanging":""})"},
      {R"({"name": "Soft", "hanging": "、。", "NoStart": 1})",
       R"({"name":"Soft","noStart":"","noEnd":"","inseparable":"","hanging":"、。"})"},
      {R"x(["Hard", ")", "("])x", R"x({"name":"Hard","noStart":")","noEnd":"(","inseparable":"","hanging":""})x"},
      {R"(["a", "", "", "", "", ""])", "invalid length 6, expected fewer elements in array"},
      {R"({"noEnd": null})", "invalid type: null, expected a string"},
      {R"("HardKinsoku")", R"(invalid type: string "HardKinsoku", expected struct Kinsoku)"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_text<Kinsoku>(c.json), c.want) << c.json;
  EXPECT_NE((Kinsoku{"a", "", "", "", "x"}), (Kinsoku{"a", "", "", "", "y"}));
}

}  // namespace
}  // namespace qv::attrs
