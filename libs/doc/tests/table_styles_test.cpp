/*
 * Exercises cell and table styles in three stages: overlaying optional settings on a value,
 * flattening a based-on chain into one style, and writing a style onto a Cell or Table. Settings
 * are optional, so much of what is checked is the difference between a setting that is unset and
 * one set to 0, false or an empty string. Resolution looks styles up by name in a list and lays
 * ancestors under descendants. Applying a table style also takes the cell style list, because its
 * regions name cell styles. The tests share no state; the small builders below leave unnamed
 * settings unset, so comparing against a builder's result also proves that nothing else was set.
 */
#include "doc/tables/styles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"

namespace qv::styles {
namespace {

// Only the name and parent are filled in, so comparing a resolved style with cell_style("X")
// asserts that it carries no settings at all.
CellStyle cell_style(std::string name, std::optional<std::string> based_on = std::nullopt) {
  CellStyle s;
  s.name = std::move(name);
  s.based_on = std::move(based_on);
  return s;
}

TableStyle table_style(std::string name, std::optional<std::string> based_on = std::nullopt) {
  TableStyle s;
  s.name = std::move(name);
  s.based_on = std::move(based_on);
  return s;
}

// Fields other than weight and color keep the CellStroke defaults, so an equality check against
// this value also covers those, tint included.
CellStroke stroke(double weight, std::string color) {
  CellStroke s;
  s.weight = weight;
  s.color = std::move(color);
  return s;
}

TEST(TableStyles, EmptinessTestsCountEverySetSetting) {
  EXPECT_FALSE(CellStrokeAttrs{}.has_setting());
  EXPECT_TRUE(no_edge_attrs(EdgeStrokeAttrs{}));
  EdgeStrokeAttrs edges;
  // One field on one edge is enough to make the whole set of edges count as non-empty.
  edges[2].tint = 1;
  EXPECT_FALSE(no_edge_attrs(edges));

  EXPECT_TRUE(AltFillsAttrs{}.is_empty());
  // One field is set per pass on a fresh object, so a field left out of is_empty() fails under its
  // own number. Zeros and empty strings are used on purpose: being set is what counts, not the
  // value.
  for (int field = 0; field < 8; ++field) {
    AltFillsAttrs a;
    switch (field) {
      case 0: a.first = 0; break;
      case 1: a.first_color = ""; break;
      case 2: a.first_tint = 0; break;
      case 3: a.next = 0; break;
      case 4: a.next_color = ""; break;
      case 5: a.next_tint = 1; break;
      case 6: a.skip_first = 0; break;
      default: a.skip_last = 0; break;
    }
    EXPECT_FALSE(a.is_empty()) << field;
  }

  EXPECT_TRUE(AltStrokesAttrs{}.is_empty());
  AltStrokesAttrs s;
  // The setting sits inside a nested stroke, so is_empty() has to look into the strokes as well as
  // at the direct fields.
  s.next_stroke.weight = 0;
  EXPECT_FALSE(s.is_empty());
  s = AltStrokesAttrs{};
  s.skip_last = 0;
  EXPECT_FALSE(s.is_empty());
}

TEST(TableStyles, AltFillsAttrsApplyTo) {
  // No setting: nothing changes, with or without a pattern.
  std::optional<AltFills> none;
  AltFillsAttrs{}.apply_to(none);
  EXPECT_FALSE(none);

  // A table without a pattern starts from the defaults.
  AltFillsAttrs red;
  red.next_color = "Red";
  std::optional<AltFills> fills;
  red.apply_to(fills);
  ASSERT_TRUE(fills);
  AltFills want;
  want.next_color = "Red";
  EXPECT_EQ(*fills, want);
  // The expected value above is built from the same defaults as the result, so equality alone
  // would not notice a changed default. These literals pin them down.
  EXPECT_EQ(fills->first, 1u);
  EXPECT_EQ(fills->first_color, "[Black]");
  EXPECT_EQ(fills->first_tint, 0.2f);

  // Over an existing pattern only the set settings change.
  AltFillsAttrs skip;
  skip.skip_first = 2;
  skip.first_tint = 0.5f;
  skip.apply_to(fills);
  want.skip_first = 2;
  want.first_tint = 0.5f;
  EXPECT_EQ(*fills, want);

  // A resulting first of 0 clears the pattern, and sets none where there was none.
  AltFillsAttrs zero;
  // The same zero is applied twice: first over an existing pattern, which is dropped, then over an
  // empty optional, which must not be filled with defaults.
  zero.first = 0;
  zero.apply_to(fills);
  EXPECT_FALSE(fills);
  zero.apply_to(fills);
  EXPECT_FALSE(fills);
}

TEST(TableStyles, AltStrokesAttrsApplyTo) {
  std::optional<AltStrokes> strokes;
  AltStrokesAttrs{}.apply_to(strokes);
  EXPECT_FALSE(strokes);

  AltStrokesAttrs a;
  a.first = 0;  // set to 0: still applies, and keeps the pattern
  a.next_stroke.color = "Blue";
  a.apply_to(strokes);
  ASSERT_TRUE(strokes);
  AltStrokes want;
  want.next_stroke.color = "Blue";
  EXPECT_EQ(*strokes, want);
  // The default weight is pinned as a literal, because the comparison above takes it from
  // AltStrokes itself.
  EXPECT_EQ(strokes->next_stroke.weight, 0.25);

  AltStrokesAttrs b;
  b.first = 2;
  b.first_stroke.weight = 3;
  b.apply_to(strokes);
  want.first = 2;
  want.first_stroke.weight = 3;
  EXPECT_EQ(*strokes, want);
}

TEST(TableStyles, ResolveCellStyleLaysTheChainRootFirst) {
  std::vector<CellStyle> list = Styles::default_cell_styles();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], cell_style("[None]"));

  CellStyle root = cell_style("Root");
  root.fill = "Yellow";
  root.fill_tint = 0.5f;
  root.vj = VerticalJustification::center;
  root.strokes[0].weight = 7;  // replaced by the child's whole stroke
  root.inset_overrides[1] = 9;
  CellStyle child = cell_style("Child", "Root");
  child.fill = "Green";
  child.stroke = stroke(2, "Red");
  child.strokes[3].color = "Blue";  // laid over the child's own stroke
  list.push_back(root);
  list.push_back(child);
  list.push_back(cell_style("Child", "Nothing"));  // a second style of that name is never found

  const CellStyle r = resolve_cell_style(list, "Child");
  EXPECT_EQ(r.name, "Child");
  // The result is already flattened, so it no longer names a parent, although Child is based on
  // Root.
  EXPECT_FALSE(r.based_on);
  EXPECT_EQ(r.fill, "Green");
  EXPECT_EQ(r.fill_tint, 0.5f);
  EXPECT_EQ(r.vj, VerticalJustification::center);
  EXPECT_EQ(r.inset_overrides[1], 9);
  EXPECT_EQ(r.stroke, stroke(2, "Red"));
  // Root's weight of 7 on edge 0 must not survive: Child's whole stroke comes later in the chain
  // and covers that edge too, giving weight 2 and Red.
  for (int e = 0; e < 3; ++e) EXPECT_EQ(r.strokes[e], CellStrokeAttrs::from(stroke(2, "Red"))) << e;
  // Edge 3 mixes both of Child's settings: the color comes from the per-edge setting, the weight
  // of 2 from the whole stroke beneath it.
  EXPECT_EQ(r.strokes[3].color, "Blue");
  EXPECT_EQ(r.strokes[3].weight, 2);

  // A per-edge setting of a nearer style stays over an ancestor's whole stroke.
  std::vector<CellStyle> flipped = {cell_style("A"), cell_style("B", "A")};
  flipped[0].stroke = stroke(2, "Red");
  // Only the weight is set here, so edge 0 resolves to weight 5 from B with A's Red, while edge 1
  // is purely A's stroke.
  flipped[1].strokes[0].weight = 5;
  const CellStyle f = resolve_cell_style(flipped, "B");
  EXPECT_EQ(f.strokes[0].weight, 5);
  EXPECT_EQ(f.strokes[0].color, "Red");
  EXPECT_EQ(f.strokes[1].weight, 2);

  // Unknown names set nothing; loops and missing parents end the chain.
  EXPECT_EQ(resolve_cell_style(list, "Nope"), cell_style("Nope"));
  // Each style names the other as its parent. The walk has to end, and the style asked for must
  // still win: from A the fill is "a", from B it is "b".
  std::vector<CellStyle> loop = {cell_style("A", "B"), cell_style("B", "A")};
  loop[0].fill = "a";
  loop[1].fill = "b";
  EXPECT_EQ(resolve_cell_style(loop, "A").fill, "a");
  EXPECT_EQ(resolve_cell_style(loop, "B").fill, "b");
  std::vector<CellStyle> orphan = {cell_style("A", "Missing")};
  orphan[0].vj = VerticalJustification::bottom;
  EXPECT_EQ(resolve_cell_style(orphan, "A").vj, VerticalJustification::bottom);
}

TEST(TableStyles, ChainsStopAfterThirtyTwoStyles) {
  // S0 based on S1 ... based on S39; only S39 sets a fill and only S31 an inset.
  std::vector<CellStyle> cells;
  std::vector<TableStyle> tables;
  // Counting S0 as the first style, S31 is the 32nd and the last one reached. Settings on S31 must
  // therefore arrive, and those on S39 must not; moving the limit down by one would lose the
  // insets and the space before.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "S" + std::to_string(i);
    const std::string parent = "S" + std::to_string(i + 1);
    cells.push_back(cell_style(name, parent));
    tables.push_back(table_style(name, parent));
  }
  cells[39].fill = "Deep";
  cells[31].insets = std::array<double, 4>{1, 2, 3, 4};
  tables[39].body = "Deep";
  tables[31].space_before = 12;
  const CellStyle c = resolve_cell_style(cells, "S0");
  EXPECT_FALSE(c.fill);
  EXPECT_TRUE(c.insets);
  const TableStyle t = resolve_table_style(tables, "S0");
  EXPECT_FALSE(t.body);
  EXPECT_EQ(t.space_before, 12);
}

TEST(TableStyles, CellStyleApplyTo) {
  Cell cell = Cell::with_text("a\nb", ParaFormat{});
  // Distinct values make it visible if applying a style resets or reorders the priorities, which
  // it must leave alone.
  cell.stroke_priorities = {1, 2, 3, 4};
  CellStyle s = cell_style("Shaded");
  s.fill = "Gray";
  s.fill_tint = 0.3f;
  s.insets = std::array<double, 4>{1, 1, 1, 1};
  s.inset_overrides[2] = 6;
  s.vj = VerticalJustification::justify;
  s.strokes[1].weight = 0.5;
  s.paragraph_style = "Cell Text";
  s.apply_to(cell);
  EXPECT_EQ(cell.fill, "Gray");
  EXPECT_EQ(cell.fill_tint, 0.3f);
  // The whole insets are laid first and the override for edge 2 goes on top, so only the third
  // number differs.
  EXPECT_EQ(cell.insets, (std::array<double, 4>{1, 1, 6, 1}));
  EXPECT_EQ(cell.vj, VerticalJustification::justify);
  EXPECT_EQ(cell.strokes[0], CellStroke{});
  EXPECT_EQ(cell.strokes[1].weight, 0.5);
  // Only edge 1 had a setting, so only that edge is flagged as overridden and defined. A whole
  // stroke, further down, flags all four.
  EXPECT_EQ(cell.border_overrides, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(cell.stroke_defined, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(cell.stroke_priorities, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  for (const ParaFormat& p : cell.text->paras) EXPECT_EQ(p.style, "Cell Text");
  EXPECT_EQ(cell.style, "Shaded");

  // This goes onto the cell already styled above, so edge 1 must lose its weight of 0.5 to the
  // whole stroke, and the "[None]" name must leave the cell's style name empty.
  CellStyle whole = cell_style("[None]");
  whole.stroke = stroke(3, "Red");
  whole.strokes[0].tint = 0.5f;
  whole.apply_to(cell);
  EXPECT_EQ(cell.strokes[1], stroke(3, "Red"));
  CellStroke top = stroke(3, "Red");
  top.tint = 0.5f;
  EXPECT_EQ(cell.strokes[0], top);
  EXPECT_EQ(cell.border_overrides, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(cell.stroke_defined, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(cell.fill, "Gray");  // unset settings leave the cell as it was
  EXPECT_EQ(cell.style, "");
}

TEST(TableStyles, ResolveTableStyle) {
  // The style set of a new document holds one of each, setting nothing.
  Styles set;
  ASSERT_EQ(set.cell.size(), 1u);
  EXPECT_EQ(set.cell[0], cell_style("[None]"));
  ASSERT_EQ(set.table.size(), 1u);
  EXPECT_EQ(set.table[0], table_style("[Basic Table]"));
  std::vector<TableStyle>& list = set.table;

  TableStyle root = table_style("Root");
  root.border = stroke(2, "Red");
  root.borders[0].weight = 9;  // laid over the root's own border
  root.alt_rows = AltFills{};
  root.row_fills.next_color = "Blue";
  root.body = "Body";
  root.header_same_as_body = true;
  TableStyle child = table_style("Child", "Root");
  child.borders[3].color = "Green";
  AltFills rows;
  rows.first = 3;
  child.alt_rows = rows;  // replaces the root's
  child.row_fills.first_tint = 0.4f;  // merges with the root's
  // A set false differs from an unset flag: it has to override the root's true.
  child.header_same_as_body = false;
  list.push_back(root);
  list.push_back(child);

  const TableStyle r = set.resolve_table_style("Child");
  EXPECT_EQ(r.name, "Child");
  EXPECT_EQ(r.border, stroke(2, "Red"));
  EXPECT_EQ(r.borders[0].weight, 9);
  EXPECT_EQ(r.borders[1], CellStrokeAttrs::from(stroke(2, "Red")));
  EXPECT_EQ(r.borders[3].color, "Green");
  EXPECT_EQ(r.borders[3].weight, 2);
  EXPECT_EQ(r.alt_rows, rows);
  EXPECT_EQ(r.row_fills.next_color, "Blue");
  EXPECT_EQ(r.row_fills.first_tint, 0.4f);
  EXPECT_EQ(r.body, "Body");
  EXPECT_EQ(r.header_same_as_body, false);
  EXPECT_EQ(resolve_table_style(list, "Nope"), table_style("Nope"));
}

// 4 rows (header, body, body, footer) × 3 columns.
Table regions_table(attrs::TextDirection direction) {
  // The arguments after the id are 2 body rows, 3 columns, 1 header row and 1 footer row, which
  // makes 12 cells.
  Table t = Table::new_(1, 2, 3, 1, 1, 90);
  t.options.direction = direction;
  return t;
}

// The fills come out in grid order, row by row, so the expected lists below read as rows of three.
std::vector<std::string> fills(const Table& t) {
  std::vector<std::string> out;
  for (const Cell& c : t.cells) out.push_back(c.fill);
  return out;
}

TEST(TableStyles, TableStyleApplyToRegions) {
  std::vector<CellStyle> cells = Styles::default_cell_styles();
  for (const char* name : {"B", "L", "R", "H", "F"}) {
    CellStyle s = cell_style(name);
    // The fill equals the style's name, so the final fill of a cell tells which region's style won
    // there.
    s.fill = name;
    cells.push_back(s);
  }
  TableStyle style = table_style("Regions");
  style.body = "B";
  style.left_column = "L";
  style.right_column = "R";
  style.header = "H";
  style.footer = "F";

  struct Case {
    const char* name;
    attrs::TextDirection direction;
    std::vector<std::string> want;
  };
  // The corner cells show the precedence: header and footer rows keep H and F across their full
  // width, and the side columns show only in the body rows.
  const Case cases[] = {
      {"left to right", attrs::TextDirection::leftToRight,
       {"H", "H", "H", "L", "B", "R", "L", "B", "R", "F", "F", "F"}},
      // The left column is the grid's last and the right column its first.
      {"right to left", attrs::TextDirection::rightToLeft,
       {"H", "H", "H", "R", "B", "L", "R", "B", "L", "F", "F", "F"}},
  };
  for (const Case& c : cases) {
    Table t = regions_table(c.direction);
    style.apply_to(t, cells);
    EXPECT_EQ(fills(t), c.want) << c.name;
    EXPECT_EQ(t.style, "Regions");
    // Index 4 is row 1, column 1 (1 * 3 + 1), the middle cell of a body row, which has the body
    // style in both directions.
    EXPECT_EQ(t.cells[4].style, "B") << c.name;
  }

  // Same-as-body flags and "[None]" regions.
  TableStyle same = style;
  // The header and left column still name H and L, but their flags make the body style win. The
  // footer names "[None]" and the right column names nothing, so those cells show the body's fill
  // as well.
  same.header_same_as_body = true;
  same.left_column_same_as_body = true;
  same.footer = "[None]";
  same.right_column.reset();
  Table t = regions_table(attrs::TextDirection::leftToRight);
  same.apply_to(t, cells);
  EXPECT_EQ(fills(t), (std::vector<std::string>{"B", "B", "B", "B", "B", "B", "B", "B", "B", "B", "B", "B"}));

  // A one-column table takes the left column's style, then the right one's.
  Table narrow = Table::new_(1, 1, 1, 0, 0, 10);
  style.apply_to(narrow, cells);
  EXPECT_EQ(narrow.cells[0].fill, "R");
}

TEST(TableStyles, TableStyleApplyToOptions) {
  Table t = Table::new_(1, 2, 2, 0, 0, 90);
  // Old strokes on edges 1 and 2, which the style does not set per edge, show that a whole border
  // removes earlier edge strokes.
  t.options.borders[1] = stroke(5, "Old");
  t.options.borders[2] = stroke(6, "Old");
  AltFills rows;
  rows.next = 4;
  t.options.alt_rows = rows;

  TableStyle s = table_style("[Basic Table]");
  s.border = stroke(2, "Red");
  s.borders[0].weight = 0.5;
  s.row_fills.first = 0;
  // Nothing is set for first, and the table has no column pattern yet, so the pattern starts from
  // the defaults with first at 1 and is kept.
  s.column_fills.first_color = "Blue";
  s.column_strokes.first = 1;
  s.space_after = 8;
  s.apply_to(t, Styles::default_cell_styles());

  EXPECT_EQ(t.options.border, stroke(2, "Red"));
  EXPECT_EQ(t.options.borders[0], stroke(0.5, "Red"));
  EXPECT_FALSE(t.options.borders[1]);  // cleared by the style's border
  EXPECT_FALSE(t.options.borders[2]);
  EXPECT_FALSE(t.options.alt_rows);  // first 0 clears the pattern
  ASSERT_TRUE(t.options.alt_cols);
  EXPECT_EQ(t.options.alt_cols->first_color, "Blue");
  EXPECT_EQ(t.options.alt_cols->first_tint, 0.2f);
  ASSERT_TRUE(t.options.column_strokes);
  EXPECT_EQ(t.options.column_strokes->first, 1u);
  EXPECT_FALSE(t.options.row_strokes);
  // The style sets only the space after, so the space before stays at the new table's 4.
  EXPECT_EQ(t.options.space_before, 4);
  EXPECT_EQ(t.options.space_after, 8);
  EXPECT_EQ(t.style, "");

  // Without a border of its own, an edge setting is laid over the edge's own stroke.
  Table u = Table::new_(1, 1, 1, 0, 0, 10);
  u.options.borders[2] = stroke(6, "Old");
  TableStyle edges = table_style("Edges");
  edges.borders[2].color = "New";
  edges.borders[3].weight = 3;
  edges.apply_to(u, Styles::default_cell_styles());
  EXPECT_EQ(u.options.borders[2], stroke(6, "New"));
  // This edge had no stroke to build on, so the color comes from the CellStroke defaults and only
  // the weight from the style.
  EXPECT_EQ(u.options.borders[3], stroke(3, "[Black]"));
  EXPECT_FALSE(u.options.borders[0]);
}

}  // namespace
}  // namespace qv::styles
