/*
 * Checks the JSON of a table's own records, which are written in two ways. Going through a
 * `json::Value` sorts the keys and widens 32-bit numbers, while `compact` writes text directly in
 * declaration order, so the same record has two expected spellings. The tests compare these texts,
 * then read records back from both routes and compare them with the originals. The last one feeds
 * in text and expects either the rewritten options or the error message.
 */
#include "format/table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/selection.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;

// A value's compact text: keys sorted, 32-bit numbers widened.
template <typename T>
std::string table_value_text(const T& x) {
  // Conversion can fail, and the error is then returned as text, so a failure shows up as a
  // readable mismatch and no missing value is dereferenced.
  auto text = json::to_compact(json::to_value(x));
  return text ? *text : "error: " + text.error().text();
}

// The default stroke with its keys in sorted order, for comparison with `table_value_text` only;
// `compact` puts `weight` first.
constexpr const char* kDefaultBorder = R"({"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":1.0})";

// Members with a plain default, such as `spaceBefore`, are written even when unchanged. Only the
// optional ones, such as `borders` and `altRows`, are left out while unset.
TEST(TableJson, DefaultOptionsLeaveOutWhatIsUnset) {
  EXPECT_EQ(table_value_text(TableOptions{}),
            std::string(R"({"border":)") + kDefaultBorder +
                R"(,"direction":"leftToRight","repeatFooter":true,"repeatHeader":true,"spaceAfter":-4.0,"spaceBefore":4.0})");
  // A file lists the members in declaration order.
  EXPECT_EQ(json::test::compact(TableOptions{}),
            R"({"direction":"leftToRight","border":{"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
            R"("spaceBefore":4.0,"spaceAfter":-4.0,"repeatHeader":true,"repeatFooter":true})");
}

TEST(TableJson, ConditionalMembers) {
  struct Case {
    const char* what;
    TableOptions options;
    // Must be listed in the order of the key loop below, because the two vectors are compared
    // element by element.
    std::vector<std::string> present;  // of the conditional keys
  };
  TableOptions left;
  // A stroke of no weight is still a stroke. It differs from an unset place, so it is enough to
  // make `borders` appear.
  left.borders[1] = CellStroke::none();
  TableOptions rows;
  rows.alt_rows = AltFills{};
  TableOptions everything;
  everything.borders = {CellStroke{}, std::nullopt, std::nullopt, CellStroke{}};
  everything.alt_rows = AltFills{};
  everything.alt_cols = AltFills{};
  everything.row_strokes = AltStrokes{};
  everything.column_strokes = AltStrokes{};
  const Case cases[] = {
      {"left border", left, {"borders"}},
      {"alternating rows", rows, {"altRows"}},
      {"everything", everything, {"altCols", "altRows", "borders", "columnStrokes", "rowStrokes"}},
  };
  for (const Case& c : cases) {
    const json::Value v = json::to_value(c.options);
    std::vector<std::string> present;
    // `find` gives a null pointer for a missing key, so this collects exactly the conditional keys
    // that were written.
    for (const char* key : {"altCols", "altRows", "borders", "columnStrokes", "rowStrokes"}) {
      if (v.find(key)) present.push_back(key);
    }
    EXPECT_EQ(present, c.present) << c.what;
    EXPECT_EQ(json::read<TableOptions>(v), c.options) << c.what;
  }
  // All four places are written once one is set, with null for the others, because the position
  // tells which edge a stroke belongs to.
  EXPECT_EQ(json::to_compact(*json::to_value(left).find("borders")),
            R"([null,{"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":0.0},null,null])");
}

TEST(TableJson, RowsColumnsStrokesAndPatterns) {
  EXPECT_EQ(table_value_text(Row{14.5, RowHeightMode::exactly, RowKind::footer}),
            R"({"height":14.5,"kind":"footer","mode":"exactly"})");
  EXPECT_EQ(table_value_text(Row{}), R"({"height":3.0,"kind":"body","mode":"atLeast"})");
  EXPECT_EQ(table_value_text(std::vector<Column>{{72}, {36.25}}), R"([{"width":72.0},{"width":36.25}])");

  CellStroke dashed{0.5, "Blue", 0.3f, StrokeType(StrokeType::Dashed{{3, 2}})};
  // A tint of 0.3 is held in 32 bits and written as that value widened.
  EXPECT_EQ(table_value_text(dashed),
            R"({"color":"Blue","kind":{"kind":"dashed","pattern":[3.0,2.0]},"tint":0.30000001192092896,"weight":0.5})");

  // The default tint of 0.2 appears here as the widened 32-bit value, where the direct text form
  // writes plain 0.2.
  EXPECT_EQ(table_value_text(AltFills{}),
            R"({"first":1,"firstColor":"[Black]","firstTint":0.20000000298023224,"next":1,"nextColor":"[None]",)"
            R"("nextTint":1.0,"skipFirst":0,"skipLast":0})");
  // Only two members are changed, so the rest shows the defaults: the first stroke has weight 1.0,
  // the next one 0.25, and `next` is 0.
  AltStrokes strokes;
  strokes.first = 2;
  strokes.skip_last = 1;
  EXPECT_EQ(table_value_text(strokes),
            std::string(R"({"first":2,"firstStroke":)") + kDefaultBorder +
                R"(,"next":0,"nextStroke":{"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":0.25},)"
                R"("skipFirst":0,"skipLast":1})");

  // The initializer runs r0, c0, r1, c1, while the keys come out sorted. `{1, 0, 3, 2}` therefore
  // gives c0 0, c1 2, r0 1 and r1 3.
  EXPECT_EQ(table_value_text(CellRange{1, 0, 3, 2}), R"({"c0":0,"c1":2,"r0":1,"r1":3})");
  EXPECT_EQ(table_value_text(CellRange{2, 5, 2, 5}), R"({"c0":5,"c1":5,"r0":2,"r1":2})");
}

// Every record written and read back, from the value and from the file text.
TEST(TableJson, RecordsReadBack) {
  TableOptions o;
  o.direction = attrs::TextDirection::rightToLeft;
  o.border = CellStroke{2, "Red", 0.75f, StrokeType(StrokeType::Stripes{{{0, 0.25}, {0.5, 0.5}}})};
  o.borders[2] = CellStroke{0, "[None]", 1, StrokeType::of(StrokeType::Kind::wavy)};
  o.space_after = 6;
  o.repeat_footer = false;
  o.row_strokes = AltStrokes{3, 1, CellStroke{}, CellStroke::none(), 1, 2};
  o.alt_cols = AltFills{2, "Green", 0.5f, 1, "[Paper]", 1, 0, 1};
  // The first check reads the value tree straight back; the second writes text, parses it and
  // reads that, so it also covers the writer that keeps declaration order.
  EXPECT_EQ(json::read<TableOptions>(json::to_value(o)), o);
  EXPECT_EQ(json::read<TableOptions>(json(json::test::compact(o))), o);
  for (const Row& r : {Row{}, Row{20, RowHeightMode::exactly, RowKind::header}}) {
    EXPECT_EQ(json::read<Row>(json::to_value(r)), r);
  }
  // Names match by exact case and in full. The message joins two choices with `or` and lists three
  // after `one of`.
  EXPECT_EQ(error_of(json::read<Row>(json(R"({"mode": "exact"})"))),
            "unknown variant `exact`, expected `atLeast` or `exactly`");
  EXPECT_EQ(error_of(json::read<Row>(json(R"({"kind": "Body"})"))),
            "unknown variant `Body`, expected one of `header`, `body`, `footer`");
}

// Options read from a file's text, written back as the file holds them.
TEST(TableJson, ReadingOptions) {
  const std::string defaults = json::test::compact(TableOptions{});
  // The stroke `[0.5]` gives a weight by position and takes the other members from the default
  // stroke, so only the weight differs from `border`.
  const std::string with_left =
      R"({"direction":"leftToRight","border":{"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
      R"("borders":[null,{"weight":0.5,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},null,null],)"
      R"("spaceBefore":4.0,"spaceAfter":-4.0,"repeatHeader":true,"repeatFooter":true})";
  struct Case {
    std::string json;
    std::string want;
  };
  // Null is refused for `borders` as a whole but accepted for each place in it, and four nulls
  // drop the key. `spaceAfter` refuses null too, unlike the same key in a table style, because
  // here it is a plain number with a default. `SpaceAfter` does not match by case, so the value
  // stays at -4.
  const Case cases[] = {
      // Absent keys take the table's defaults ("spaceAfter" -4): six keys back.
      {"{}", defaults},
      {"[]", defaults},
      {R"({"borders":[null,null,null,null],"altRows":null,"SpaceAfter":9})", defaults},
      {R"({"borders":[null,[0.5],null,null]})", with_left},
      {R"({"borders":null})", "invalid type: null, expected an array of length 4"},
      {R"({"borders":[null,null,null]})", "invalid length 3, expected an array of length 4"},
      {R"({"borders":[null,null,null,null,null]})", "invalid length 5, expected fewer elements in array"},
      {R"({"altRows":{"first":2.0}})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"spaceAfter":null})", "invalid type: null, expected f64"},
      // The first faulty key in byte order: "border" before "direction" and "spaceBefore".
      {R"({"spaceBefore":"a","direction":1,"border":[1,2]})", "invalid type: integer `2`, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::test::read_text<TableOptions>(c.json), c.want) << c.json;
}

}  // namespace
}  // namespace qv
