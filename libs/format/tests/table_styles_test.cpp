/*
 * Pins down how the table and cell style records are read from JSON and written again. Most tests
 * run rows of input and expected text through `read_text`, which yields the record's rewritten
 * text when reading succeeds and the error message when it fails, so one column covers both
 * outcomes. The rewriting shows which members count as unset, because those are left out. The last
 * two tests start from records built in code: one sends them through text and back, the other
 * checks that writing fails for infinities and NaN.
 */
#include "format/table_styles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::read_text;
using styles::AltFillsAttrs;
using styles::AltStrokesAttrs;
using styles::CellStrokeAttrs;
using styles::CellStyle;
using styles::EdgeStrokeAttrs;
using styles::TableStyle;

// How a full stroke with default values is written, in declaration order. The cell style and table
// style cases expect it where the input gives an empty object for `stroke` or `border`: those
// members fill in defaults, while the partial strokes in `strokes` and `borders` stay empty.
constexpr const char* kTableStylesTestStroke = R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}})";

// Each member of a partial stroke may be missing, and null means the same as missing. Zero is a
// real setting: a tint of 0 comes back as 0.0 and is not dropped. Keys match by exact case, so
// `Weight` leaves the weight unset, and unknown keys are skipped whatever they hold.
TEST(CellStrokeAttrsJson, Reading) {
  // A record may also be given as an array, filled by position: weight, color, tint, kind. A short
  // array leaves the rest unset, so `[1.5]` sets only the weight, but a fifth element is an error.
  // A tint of 1e39 is refused because the largest 32-bit float is about 3.4e38; it does not turn
  // into infinity.
  const json::test::ReadTextCase cases[] = {
      {"{}", "{}"},
      {"[]", "{}"},
      {R"({"weight": null, "color": "[Black]"})", R"({"color":"[Black]"})"},
      {R"({"tint": 0, "weight": 0})", R"({"weight":0.0,"tint":0.0})"},
      {R"({"tint": 0.2, "Weight": 2, "extra": [[1]]})", R"({"tint":0.2})"},
      {"[1.5]", R"({"weight":1.5})"},
      {R"([null, "[Black]"])", R"({"color":"[Black]"})"},
      {R"([null, null, null, ["dashed", [3, 2]]])", R"({"kind":{"kind":"dashed","pattern":[3.0,2.0]}})"},
      {R"({"kind": {"kind": "solid"}, "color": ""})", R"({"color":"","kind":{"kind":"solid"}})"},
      {R"([1, "c", 0.5, ["solid"], 1])", "invalid length 5, expected fewer elements in array"},
      {R"({"kind": {"kind": "dashed"}})", "missing field `pattern`"},
      {R"({"kind": "solid"})", R"(invalid type: string "solid", expected internally tagged enum StrokeType)"},
      {R"({"weight": "1"})", R"(invalid type: string "1", expected f64)"},
      {R"({"tint": true})", "invalid type: boolean `true`, expected f32"},
      {R"({"tint": 1e39})", "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {R"({"color": 1})", "invalid type: integer `1`, expected a string"},
      {R"("x")", R"(invalid type: string "x", expected struct CellStrokeAttrs)"},
      {"null", "invalid type: null, expected struct CellStrokeAttrs"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<CellStrokeAttrs>(c.json), c.want) << c.json;
}

TEST(AltPatternAttrsJson, Reading) {
  // Array order is first, firstColor, firstTint, next, nextColor, nextTint, skipFirst, skipLast.
  // Counts are strict 32-bit unsigned integers: 4294967295 is the largest accepted, one more is
  // refused, and so is 1.0 even though its value is whole. The reverse is allowed, so an integer 1
  // for `nextTint` is written back as 1.0.
  const json::test::ReadTextCase fills[] = {
      {"{}", "{}"},
      {R"({"skipFirst": 0})", R"({"skipFirst":0})"},
      {R"({"first": null, "nextTint": 1, "skipLast": 4294967295})", R"({"nextTint":1.0,"skipLast":4294967295})"},
      {R"([null, "A", null, 2])", R"({"firstColor":"A","next":2})"},
      {R"([1, "A", 0.2, 1, "B", 1, 0, 0])",
       R"({"first":1,"firstColor":"A","firstTint":0.2,"next":1,"nextColor":"B","nextTint":1.0,"skipFirst":0,"skipLast":0})"},
      {R"([1, "A", 0.2, 1, "B", 1, 0, 0, 9])", "invalid length 9, expected fewer elements in array"},
      {R"({"first": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"first": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"next": 1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"skipLast": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"firstColor": null, "nextColor": 0})", "invalid type: integer `0`, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct AltFillsAttrs"},
  };
  for (const auto& c : fills) EXPECT_EQ(read_text<AltFillsAttrs>(c.json), c.want) << c.json;

  // The two nested strokes follow other rules than the counts beside them. `first` may be null,
  // but `firstStroke` may not; an unset stroke is an empty object or array, and it is left out
  // when written. That is why `[null, null, null]` gets past the two counts and fails on its third
  // element.
  const json::test::ReadTextCase strokes[] = {
      {"{}", "{}"},
      {R"({"firstStroke": {}, "nextStroke": []})", "{}"},
      {R"({"nextStroke": {"weight": 0.25}, "next": 2, "first": null})", R"({"next":2,"nextStroke":{"weight":0.25}})"},
      {R"([0, 0, {"color": "A"}, {}, 1, 2])", R"({"first":0,"next":0,"firstStroke":{"color":"A"},"skipFirst":1,"skipLast":2})"},
      {R"({"firstStroke": null})", "invalid type: null, expected struct CellStrokeAttrs"},
      {R"([null, null, null])", "invalid type: null, expected struct CellStrokeAttrs"},
      {R"({"skipFirst": -1})", "invalid value: integer `-1`, expected u32"},
      {"[0, 0, {}, {}, 0, 0, 0]", "invalid length 7, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct AltStrokesAttrs"},
  };
  for (const auto& c : strokes) EXPECT_EQ(read_text<AltStrokesAttrs>(c.json), c.want) << c.json;
}

// The list of edges has a fixed length of four. Too few and too many elements give different
// messages, and an edge with nothing set must be `{}` or `[]`, not null. Written by itself the
// list keeps all four places even when they are empty; the records that contain it drop the whole
// key in that case.
TEST(EdgeStrokeAttrsJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {"[{}, {}, {}, {}]", "[{},{},{},{}]"},
      {R"([{}, {"weight": 1}, [], {}])", R"([{},{"weight":1.0},{},{}])"},
      {"[{}, {}, {}]", "invalid length 3, expected an array of length 4"},
      {"[{}, {}, {}, {}, {}]", "invalid length 5, expected fewer elements in array"},
      {"{}", "invalid type: map, expected an array of length 4"},
      {"null", "invalid type: null, expected an array of length 4"},
      {"[null, {}, {}, {}]", "invalid type: null, expected struct CellStrokeAttrs"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<EdgeStrokeAttrs>(c.json), c.want) << c.json;
}

TEST(CellStyleJson, Reading) {
  // Held as a `std::string` so that the cases below can join it to raw literals with `+`.
  const std::string stroke = kTableStylesTestStroke;
  // `name` is always written, even when empty; the other members appear only when set.
  // `insetOverrides` and `strokes` are lists that always exist, so null is refused for them, while
  // four nulls or four empty strokes count as unset and drop the key. The array form has ten
  // places, with `insetOverrides` sixth and `strokes` ninth. A fill tint of 0.123456789 returns as
  // 0.12345679, since the value is held in 32 bits and written with just enough digits to identify
  // it.
  const json::test::ReadTextCase cases[] = {
      {R"({"name": "C"})", R"({"name":"C"})"},
      {"{}", R"({"name":""})"},
      {"[]", R"({"name":""})"},
      {R"(["C"])", R"({"name":"C"})"},
      {R"({"name": "C", "insetOverrides": [null, 2, null, null]})", R"({"name":"C","insetOverrides":[null,2.0,null,null]})"},
      {R"({"name": "C", "insetOverrides": [null, null, null, null], "strokes": [{}, {}, {}, {}]})", R"({"name":"C"})"},
      {R"({"name": "C", "strokes": [{}, {}, {"weight": 0.5}, {}]})", R"({"name":"C","strokes":[{},{},{"weight":0.5},{}]})"},
      {R"({"name": "C", "basedOn": null, "fill": null, "fillTint": null, "insets": null, "vj": null, "stroke": null,
           "paragraphStyle": null})",
       R"({"name":"C"})"},
      {R"({"fillTint": 0.5, "fill": "[Paper]", "Fill": "x", "basedOn": "B"})",
       R"({"name":"","basedOn":"B","fill":"[Paper]","fillTint":0.5})"},
      {R"({"fillTint": 0.123456789})", R"({"name":"","fillTint":0.12345679})"},
      {R"({"insets": [1, 2, 3, 4.5], "vj": {"center": null}, "paragraphStyle": ""})",
       R"({"name":"","insets":[1.0,2.0,3.0,4.5],"vj":"center","paragraphStyle":""})"},
      {R"({"stroke": {}})", R"({"name":"","stroke":)" + stroke + "}"},
      {R"(["C", null, null, null, null, [null, null, null, null], null, null, [{}, {}, {}, {}], "P"])", R"({"name":"C","paragraphStyle":"P"})"},
      {R"(["C", null, null, null, null, [null, null, null, null], null, null, [{}, {}, {}, {}], null, null])",
       "invalid length 11, expected fewer elements in array"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"basedOn": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"fillTint": "0.5"})", R"(invalid type: string "0.5", expected f32)"},
      {R"({"insets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {R"({"insets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"insets": 4})", "invalid type: integer `4`, expected an array of length 4"},
      {R"({"insets": [1, "2", 3, 4]})", R"(invalid type: string "2", expected f64)"},
      {R"({"insetOverrides": null})", "invalid type: null, expected an array of length 4"},
      {R"({"insetOverrides": [null, true, null, null]})", "invalid type: boolean `true`, expected f64"},
      {R"({"strokes": null})", "invalid type: null, expected an array of length 4"},
      {R"({"strokes": [{}, {}, {}]})", "invalid length 3, expected an array of length 4"},
      {R"({"vj": "middle"})", "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
      {R"({"vj": {"top": {}}})", "invalid type: map, expected unit"},
      {R"({"stroke": 1})", "invalid type: integer `1`, expected struct CellStroke"},
      {"null", "invalid type: null, expected struct CellStyle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<CellStyle>(c.json), c.want) << c.json;
  // Elements of one list may mix the object and the array form, and a null element is refused with
  // the element type's own message.
  EXPECT_EQ(read_text<std::vector<CellStyle>>(R"([{"name": "C"}, ["C"]])"), R"([{"name":"C"},{"name":"C"}])");
  EXPECT_EQ(read_text<std::vector<CellStyle>>("[null]"), "invalid type: null, expected struct CellStyle");
}

TEST(TableStyleJson, Reading) {
  const std::string stroke = kTableStylesTestStroke;
  // Two kinds of pattern member behave differently here. `altRows` may be null, and an empty
  // object turns it on with every default written out. `rowFills`, `columnFills`, `rowStrokes` and
  // `columnStrokes` refuse null, and an empty object means nothing is set, so the key disappears.
  // The same holds for `border` against `borders`. The array form has twenty places, ending with
  // `spaceBefore` and `spaceAfter`, so the input with twenty-one fails on its length.
  const json::test::ReadTextCase cases[] = {
      {R"({"name": "T"})", R"({"name":"T"})"},
      {"{}", R"({"name":""})"},
      {R"(["T"])", R"({"name":"T"})"},
      {R"({"headerSameAsBody": false, "footerSameAsBody": null})", R"({"name":"","headerSameAsBody":false})"},
      {R"({"border": null, "altRows": null, "spaceBefore": null, "header": null, "basedOn": null})", R"({"name":""})"},
      {R"({"borders": [{}, {}, {}, {}], "rowFills": {}, "columnFills": [], "rowStrokes": {}, "columnStrokes": {}})",
       R"({"name":""})"},
      {R"({"borders": [{"weight": 2}, {}, {}, {}], "border": {}})",
       R"({"name":"","border":)" + stroke + R"(,"borders":[{"weight":2.0},{},{},{}]})"},
      {R"({"altCols": {"first": 2}, "AltRows": {}, "rowFills": {"skipFirst": 1}})", R"({"name":"","rowFills":{"skipFirst":1}})"},
      {R"({"altRows": {}})",
       R"({"name":"","altRows":{"first":1,"firstColor":"[Black]","firstTint":0.2,"next":1,"nextColor":"[None]",)"
       R"("nextTint":1.0,"skipFirst":0,"skipLast":0}})"},
      {R"({"spaceBefore": 4, "spaceAfter": -4, "header": "[None]", "rightColumn": "R", "leftColumnSameAsBody": true})",
       R"({"name":"","leftColumnSameAsBody":true,"header":"[None]","rightColumn":"R","spaceBefore":4.0,"spaceAfter":-4.0})"},
      {R"(["T", "B", true, false, null, null, "H", "Bo", "F", "L", "R", null, [{}, {}, {}, {"tint": 0}], null,
           {"first": 3}, {}, {"next": 1}, [], 1.5, 2])",
       R"({"name":"T","basedOn":"B","headerSameAsBody":true,"footerSameAsBody":false,"header":"H","body":"Bo",)"
       R"("footer":"F","leftColumn":"L","rightColumn":"R","borders":[{},{},{},{"tint":0.0}],"rowFills":{"first":3},)"
       R"("rowStrokes":{"next":1},"spaceBefore":1.5,"spaceAfter":2.0})"},
      {R"(["T", null, null, null, null, null, null, null, null, null, null, null, [{}, {}, {}, {}], null, {}, {}, {},
           {}, null, null, null])",
       "invalid length 21, expected fewer elements in array"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"borders": null})", "invalid type: null, expected an array of length 4"},
      {R"({"rowFills": null})", "invalid type: null, expected struct AltFillsAttrs"},
      {R"({"columnStrokes": null})", "invalid type: null, expected struct AltStrokesAttrs"},
      {R"({"headerSameAsBody": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"body": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"spaceAfter": "1"})", R"(invalid type: string "1", expected f64)"},
      {R"({"border": {"tint": null}})", "invalid type: null, expected f32"},
      {R"({"rowStrokes": {"firstStroke": null}})", "invalid type: null, expected struct CellStrokeAttrs"},
      {R"({"columnFills": {"first": -1}})", "invalid value: integer `-1`, expected u32"},
      {"null", "invalid type: null, expected struct TableStyle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<TableStyle>(c.json), c.want) << c.json;
  EXPECT_EQ(read_text<std::vector<TableStyle>>(R"([["T"], {"name": "T", "body": "B"}])"),
            R"([{"name":"T"},{"name":"T","body":"B"}])");
  EXPECT_EQ(read_text<std::vector<TableStyle>>("[null]"), "invalid type: null, expected struct TableStyle");
  // An empty object is not taken for an empty list.
  EXPECT_EQ(read_text<std::vector<TableStyle>>("{}"), "invalid type: map, expected a sequence");
}

// A style holding every setting, with numbers of every kind, written, read and written again: the
// same bytes and the same record.
TEST(TableStyleJson, EverySettingReadsBack) {
  // The two arrays are walked with one index, so they must keep the same length. The values
  // include zero, fractions with no exact binary form, a negative, a very small number and the
  // largest finite one of each width. A writer that rounds too early would change at least one of
  // them.
  const float tints[] = {0.0f, 0.1f, 1.0f / 3, -2.5f, 1e-30f, std::numeric_limits<float>::max(), 0.2f};
  const double weights[] = {0.0, 0.1, 1.0 / 3, -2.5, 1e-300, std::numeric_limits<double>::max(), 0.25};
  std::vector<CellStyle> cells;
  std::vector<TableStyle> tables;
  for (std::size_t i = 0; i < std::size(tints); ++i) {
    const float t = tints[i];
    const double w = weights[i];
    CellStrokeAttrs edge{w, "C" + std::to_string(i), t, StrokeType(StrokeType::Dashed{{w, 2}})};
    CellStroke full{w, "[Paper]", t, StrokeType(StrokeType::Style{"S"})};
    CellStyle c;
    c.name = "cell";
    // An empty string is a setting and differs from no value. If writing dropped it, the record
    // read back would hold no value and the comparison would fail. The table's `footer` below
    // checks the same.
    c.based_on = "";
    c.fill = "F";
    c.fill_tint = t;
    // In the first round `w` is 0.0, so `-w` is negative zero. Since -0.0 equals 0.0, comparing
    // records cannot show a lost sign; comparing the texts can.
    c.insets = std::array<double, 4>{w, 0, -w, 1};
    // One place is filled per round and three stay unset, which tests nulls beside a number. Over
    // seven rounds the index runs 0, 1, 2, 3, 0, 1, 2, so each place is used. The edge stroke
    // below is shifted by one place, so the two lists never fill the same index in one round.
    c.inset_overrides[i % 4] = w;
    c.vj = VerticalJustification::justify;
    c.stroke = full;
    c.strokes[(i + 1) % 4] = edge;
    c.paragraph_style = "P";
    cells.push_back(c);

    TableStyle s;
    s.name = "table";
    s.based_on = "B";
    // Together with the `i % 3` flag below, the first four rounds give all four pairs of true and
    // false: both true, both false, true with false, false with true.
    s.header_same_as_body = i % 2 == 0;
    s.footer_same_as_body = false;
    s.left_column_same_as_body = true;
    s.right_column_same_as_body = i % 3 == 0;
    s.header = "H";
    s.body = "[None]";
    s.footer = "";
    s.left_column = "L";
    s.right_column = "R";
    s.border = full;
    s.borders[i % 4] = edge;
    s.alt_rows = AltFills{static_cast<std::uint32_t>(i), "A", t, 4294967295u, "B", -t, 0, 3};
    s.row_fills.first_tint = t;
    // Setting a lone zero is enough to make the pattern count as set, so `columnFills` has to be
    // written and read back.
    s.column_fills.skip_last = 0;
    s.row_strokes.next_stroke = edge;
    s.column_strokes.first = 7;
    s.space_before = w;
    s.space_after = -w;
    tables.push_back(s);
  }
  const std::string cell_text = compact(cells);
  const auto cells_back = json::from_text<std::vector<CellStyle>>(cell_text);
  // An assertion that ends the test is needed here, because the lines after it dereference the
  // result, which holds a value only when reading succeeded.
  ASSERT_TRUE(cells_back) << cells_back.error().text();
  EXPECT_EQ(*cells_back, cells);
  EXPECT_EQ(compact(*cells_back), cell_text);
  const std::string table_text = compact(tables);
  const auto tables_back = json::from_text<std::vector<TableStyle>>(table_text);
  ASSERT_TRUE(tables_back) << tables_back.error().text();
  EXPECT_EQ(*tables_back, tables);
  EXPECT_EQ(compact(*tables_back), table_text);
}

// A weight, tint or inset without a JSON form is refused with its key, never written as null, which
// would read back unset.
TEST(TableStyleJson, NonFiniteNumbersAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  CellStrokeAttrs weight;
  weight.weight = inf;
  // The message takes the place of the text, and it names only the innermost key: a tint two
  // levels down in `rowStrokes` is reported as `tint`, without the path to it. Elements of a list
  // have no key of their own, so a bad inset override is reported under the list's key,
  // `insetOverrides`.
  EXPECT_EQ(compact(weight), "error: the number inf has no JSON form (key `weight`)");
  TableStyle table;
  table.row_strokes.first_stroke.tint = std::nanf("");
  EXPECT_EQ(compact(table), "error: the number NaN has no JSON form (key `tint`)");
  CellStyle cell;
  cell.inset_overrides[2] = -inf;
  EXPECT_EQ(compact(cell), "error: the number -inf has no JSON form (key `insetOverrides`)");
  TableStyle spacing;
  spacing.space_after = std::nan("");
  EXPECT_EQ(compact(spacing), "error: the number NaN has no JSON form (key `spaceAfter`)");
}

}  // namespace
}  // namespace qv
