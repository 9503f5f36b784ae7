#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doc/tables/table.hpp"
#include "story_fixtures.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

// A body-only table whose cells hold "r,c" (by their first place).
Table labelled_table(std::uint32_t rows, std::uint32_t cols) {
  Table t = Table::new_(5, rows, cols, 0, 0, 10.0 * cols);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      t.cells[r * cols + c] = Cell::with_text(std::to_string(r) + "," + std::to_string(c), ParaFormat{});
    }
  }
  return t;
}

Cell& cell_in(Table& t, std::size_t r, std::size_t c) { return t.cells[r * t.columns.size() + c]; }

std::string edit_check(const Table& t) {
  auto r = t.check();
  return r ? "ok" : r.error().message();
}

std::string edit_error(const std::expected<void, DocError>& r) { return r ? "ok" : r.error().message(); }

// Merges without the content rules: the spans a sound table would hold.
void set_span(Table& t, std::size_t r, std::size_t c, std::uint32_t rows, std::uint32_t cols) {
  cell_in(t, r, c).row_span = rows;
  cell_in(t, r, c).col_span = cols;
}

std::vector<RowKind> row_kinds(const Table& t) {
  std::vector<RowKind> out;
  for (const Row& r : t.rows) out.push_back(r.kind);
  return out;
}

constexpr RowKind kH = RowKind::header;
constexpr RowKind kB = RowKind::body;
constexpr RowKind kF = RowKind::footer;

TEST(TableEdit, InsertRowsGrowsOrMovesRegionsAndTakesKindsByPlace) {
  struct Case {
    const char* name;
    std::uint32_t header, body, footer;
    std::size_t index;
    std::vector<RowKind> want;
  };
  const Case cases[] = {
      {"above the first of two header rows", 2, 2, 0, 0, {kH, kH, kH, kB, kB}},
      {"below the last header row", 2, 2, 0, 2, {kH, kH, kB, kB, kB}},
      {"between two footer rows", 0, 1, 2, 2, {kB, kF, kF, kF}},
      {"after a closing footer row", 0, 2, 1, 3, {kB, kB, kF, kF}},
      {"above the first footer row", 0, 2, 1, 2, {kB, kB, kB, kF}},
      {"at the top of a body", 0, 2, 0, 0, {kB, kB, kB}},
      {"after a closing header row", 2, 1, 0, 3, {kH, kH, kB, kB}},
      {"past the end, clamped", 1, 1, 1, 99, {kH, kB, kF, kF}},
  };
  for (const Case& c : cases) {
    Table t = Table::new_(1, c.body, 2, c.header, c.footer, 20);
    t.rows[std::min(c.index, t.rows.size() - 1)].height = 17;
    t.insert_rows(c.index, 1);
    EXPECT_EQ(row_kinds(t), c.want) << c.name;
    EXPECT_EQ(t.rows[std::min(c.index, t.rows.size() - 1)].height, 17) << c.name;
    EXPECT_EQ(edit_check(t), "ok") << c.name;
  }

  // A cell merged over rows 1 to 3: an insert inside it makes it span four rows, one at its top row
  // moves it down.
  Table t = labelled_table(5, 2);
  set_span(t, 1, 0, 3, 1);
  Table inside = t;
  inside.insert_rows(2, 1);
  EXPECT_EQ(inside.regions(), (std::vector<CellRegion>{{1, 0, 4, 1}}));
  Table above = t;
  above.insert_rows(1, 1);
  EXPECT_EQ(above.regions(), (std::vector<CellRegion>{{2, 0, 3, 1}}));
  EXPECT_EQ(cell_in(above, 2, 0).text->text, "1,0");
  // New cells are blank copies of the row at the index: its look, no text, spans 1 × 1.
  cell_in(t, 4, 1).fill = "Teal";
  cell_in(t, 4, 1).text.mut().paras[0].style = "Cell";
  Table appended = t;
  appended.insert_rows(5, 2);
  ASSERT_EQ(appended.rows.size(), 7u);
  for (std::size_t r : {5, 6}) {
    EXPECT_EQ(cell_in(appended, r, 1).fill, "Teal");
    EXPECT_EQ(cell_in(appended, r, 1).text->text, "");
    EXPECT_EQ(cell_in(appended, r, 1).text->paras[0].style, "Cell");
  }
  EXPECT_EQ(edit_check(appended), "ok");
  Table none = t;
  none.insert_rows(1, 0);
  EXPECT_EQ(none.plain_text(), t.plain_text());
}

TEST(TableEdit, InsertColsTakeTheWidthAndTheColumnsLook) {
  Table t = labelled_table(2, 3);
  set_span(t, 0, 0, 1, 3);
  cell_in(t, 1, 2).insets = {1, 2, 3, 4};
  t.insert_cols(3, 2, 7.5);
  ASSERT_EQ(t.columns.size(), 5u);
  EXPECT_EQ(t.columns[3].width, 7.5);
  EXPECT_EQ(t.columns[4].width, 7.5);
  EXPECT_EQ(cell_in(t, 1, 4).insets, (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(cell_in(t, 1, 4).text->text, "");
  // Appending does not reach into a merged cell that ends at the edge.
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 1, 3}}));
  t.insert_cols(1, 1, -2);  // used as given
  EXPECT_EQ(t.columns[1].width, -2);
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 1, 4}}));
  EXPECT_EQ(cell_in(t, 1, 2).text->text, "1,1");
  EXPECT_EQ(edit_check(t), "ok");
}

TEST(TableEdit, DeleteCutsMovesAndReownsRegions) {
  // Deleting the top row of a cell merged over rows 0 to 2 keeps its text in the new row 0.
  Table t = labelled_table(4, 2);
  set_span(t, 0, 0, 3, 1);
  t.delete_rows(0, 1);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(cell_in(t, 0, 0).text->text, "0,0");
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 2, 1}}));
  EXPECT_EQ(edit_check(t), "ok");

  struct Case {
    const char* name;
    std::size_t start, count;
    std::size_t want_rows;
    std::vector<CellRegion> want;
  };
  // Six rows; a cell merged over rows 1-2 in column 0 and one over rows 3-5 in column 1.
  const Case cases[] = {
      {"inside the block: gone", 1, 2, 4, {{1, 1, 3, 1}}},
      {"reaching in from above: cut", 2, 1, 5, {{1, 0, 1 + 0, 1}, {2, 1, 3, 1}}},
      {"below: moved up", 0, 1, 5, {{0, 0, 2, 1}, {2, 1, 3, 1}}},
      {"starting inside, reaching below: re-owned", 2, 2, 4, {{1, 0, 1, 1}, {2, 1, 2, 1}}},
      {"all rows: one stays", 0, 99, 1, {}},
      {"start past the end: nothing", 9, 3, 6, {{1, 0, 2, 1}, {3, 1, 3, 1}}},
  };
  for (const Case& c : cases) {
    Table d = labelled_table(6, 2);
    set_span(d, 1, 0, 2, 1);
    set_span(d, 3, 1, 3, 1);
    d.delete_rows(c.start, c.count);
    EXPECT_EQ(d.rows.size(), c.want_rows) << c.name;
    std::vector<CellRegion> want;
    for (const CellRegion& r : c.want) {
      if (r.row_span > 1 || r.col_span > 1) want.push_back(r);
    }
    EXPECT_EQ(d.regions(), want) << c.name;
    EXPECT_EQ(edit_check(d), "ok") << c.name;
  }
  Table reowned = labelled_table(6, 2);
  set_span(reowned, 3, 1, 3, 1);
  reowned.delete_rows(2, 2);
  EXPECT_EQ(cell_in(reowned, 2, 1).text->text, "3,1");

  // Columns alike, with their widths.
  Table cols = labelled_table(2, 4);
  cols.columns[3].width = 33;
  set_span(cols, 0, 1, 1, 3);
  cols.delete_cols(0, 2);
  ASSERT_EQ(cols.columns.size(), 2u);
  EXPECT_EQ(cols.columns[1].width, 33);
  EXPECT_EQ(cell_in(cols, 0, 0).text->text, "0,1");
  EXPECT_EQ(cols.regions(), (std::vector<CellRegion>{{0, 0, 1, 2}}));
  cols.delete_cols(0, 5);
  EXPECT_EQ(cols.columns.size(), 1u);
  EXPECT_EQ(edit_check(cols), "ok");
}

TEST(TableEdit, MovesAndTheirRefusals) {
  Table t = labelled_table(4, 2);
  ASSERT_TRUE(t.move_row(0, 3));
  EXPECT_EQ(t.plain_text(), "1,0\t1,1\n2,0\t2,1\n3,0\t3,1\n0,0\t0,1");
  ASSERT_TRUE(t.move_row(3, 1));
  EXPECT_EQ(t.plain_text(), "1,0\t1,1\n0,0\t0,1\n2,0\t2,1\n3,0\t3,1");
  t.columns[0].width = 11;
  ASSERT_TRUE(t.move_col(0, 1));
  EXPECT_EQ(t.columns[1].width, 11);
  EXPECT_EQ(cell_in(t, 0, 0).text->text, "1,1");

  struct Refusal {
    const char* name;
    bool rows;
    std::size_t from, to;
    CellRegion merged;
    std::string want;
  };
  const Refusal refusals[] = {
      {"row past the end", true, 0, 4, {0, 0, 1, 1}, "no such row"},
      {"from past the end", true, 4, 0, {0, 0, 2, 1}, "no such row"},
      {"two-row cell anywhere", true, 0, 1, {2, 1, 2, 1}, "unmerge cells that span rows first"},
      {"column past the end", false, 2, 0, {0, 0, 1, 1}, "no such column"},
      {"two-column cell", false, 0, 1, {3, 0, 1, 2}, "unmerge cells that span columns first"},
  };
  for (const Refusal& r : refusals) {
    Table m = labelled_table(4, 2);
    set_span(m, r.merged.row, r.merged.col, r.merged.row_span, r.merged.col_span);
    const std::string before = m.plain_text();
    EXPECT_EQ(edit_error(r.rows ? m.move_row(r.from, r.to) : m.move_col(r.from, r.to)), r.want) << r.name;
    EXPECT_EQ(m.plain_text(), before) << r.name;
  }
  // A cell merged across columns only moves with its row.
  Table wide = labelled_table(3, 2);
  set_span(wide, 0, 0, 1, 2);
  ASSERT_TRUE(wide.move_row(0, 2));
  EXPECT_EQ(wide.regions(), (std::vector<CellRegion>{{2, 0, 1, 2}}));
}

TEST(TableEdit, MovedRowTakesAKindThatKeepsTheOrder) {
  struct Case {
    const char* name;
    std::uint32_t header, body, footer;
    std::size_t from, to;
    std::vector<RowKind> want;
  };
  const Case cases[] = {
      {"header into the body", 2, 2, 0, 0, 3, {kH, kB, kB, kB}},
      {"body above the headers", 2, 2, 0, 3, 0, {kH, kH, kH, kB}},
      {"footer upward", 0, 2, 2, 3, 0, {kB, kB, kB, kF}},
      {"footer to the top of its own rows", 0, 2, 2, 3, 2, {kB, kB, kF, kF}},
      {"header among headers", 3, 1, 0, 0, 2, {kH, kH, kH, kB}},
      {"body below the footers", 0, 2, 1, 0, 2, {kB, kF, kF}},
  };
  for (const Case& c : cases) {
    Table t = Table::new_(1, c.body, 1, c.header, c.footer, 10);
    t.rows[c.from].height = 9;
    ASSERT_TRUE(t.move_row(c.from, c.to)) << c.name;
    EXPECT_EQ(row_kinds(t), c.want) << c.name;
    EXPECT_EQ(t.rows[c.to].height, 9) << c.name;
    EXPECT_EQ(edit_check(t), "ok") << c.name;
  }
}

TEST(TableEdit, MergeJoinsTextsInRowOrder) {
  // "a", "", "c", "d" in a 2 × 2 range.
  Table t = labelled_table(2, 2);
  cell_in(t, 0, 1) = Cell();
  cell_in(t, 0, 0).text.mut().text = "a", cell_in(t, 0, 0).text.mut().chars[0].len = 1;
  cell_in(t, 1, 0).text.mut().text = "c", cell_in(t, 1, 0).text.mut().chars[0].len = 1;
  cell_in(t, 1, 0).text.mut().chars[0].style = "Bold";
  cell_in(t, 1, 1).text.mut().text = "d", cell_in(t, 1, 1).text.mut().chars[0].len = 1;
  cell_in(t, 1, 1).fill = "Red";
  std::uint64_t next_id = 100;
  ASSERT_TRUE(t.merge(CellRange{1, 1, 0, 0}, next_id));  // given backwards
  EXPECT_EQ(cell_in(t, 0, 0).text->text, "a\nc\nd");
  EXPECT_EQ(cell_in(t, 0, 0).text->paras.size(), 3u);
  EXPECT_EQ(cell_in(t, 0, 0).text->chars[1].style, "Bold");
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 2, 2}}));
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {1, 1}}) EXPECT_EQ(cell_in(t, r, c).text->text, "") << r << c;
  EXPECT_EQ(cell_in(t, 1, 0).text->chars[0].style, "Bold");  // blank copies keep their formats
  EXPECT_EQ(cell_in(t, 1, 1).fill, "Red");
  EXPECT_EQ(edit_check(t), "ok");

  // An empty top-left cell takes the first text whole: no empty first paragraph.
  Table e = labelled_table(1, 3);
  cell_in(e, 0, 0) = Cell();
  cell_in(e, 0, 0).text.mut().id = StoryId{0};
  ASSERT_TRUE(e.merge(CellRange{0, 0, 0, 2}, next_id));
  EXPECT_EQ(cell_in(e, 0, 0).text->text, "0,1\n0,2");
  EXPECT_EQ(cell_in(e, 0, 0).text->paras.size(), 2u);

  // A range touching half a merged cell grows to all of it, and from it to the next one it touches.
  Table g = labelled_table(4, 4);
  set_span(g, 1, 1, 2, 2);
  set_span(g, 0, 2, 1, 2);
  ASSERT_TRUE(g.merge(CellRange{0, 0, 1, 1}, next_id));
  EXPECT_EQ(g.regions(), (std::vector<CellRegion>{{0, 0, 3, 4}}));
  EXPECT_EQ(edit_check(g), "ok");

  // A single cell, alone or grown to itself, changes nothing; a range past the grid is refused.
  Table one = labelled_table(2, 2);
  const std::string before = one.plain_text();
  ASSERT_TRUE(one.merge(CellRange{1, 1, 1, 1}, next_id));
  EXPECT_EQ(one.plain_text(), before);
  EXPECT_EQ(edit_error(one.merge(CellRange{0, 0, 2, 0}, next_id)), "cell range out of bounds");
  EXPECT_EQ(edit_error(one.merge(CellRange{0, 0, 0, 2}, next_id)), "cell range out of bounds");
  EXPECT_EQ(one.plain_text(), before);
  EXPECT_EQ(next_id, 100u);
}

TEST(TableEdit, MergeMovesNestedTablesAndNotesUnderFreshKeys) {
  // Two cells, each holding a table under key 1 and a footnote: the merged cell holds both tables
  // under distinct keys and both notes under distinct ids.
  Table t = labelled_table(1, 2);
  for (std::size_t c : {0, 1}) {
    Story& s = cell_in(t, 0, c).text.mut();
    s.insert_table(s.text.size(), Table::new_(1, 1, 1, 0, 0, 10));
    s.insert_note(0, "n", ParaFormat{});
    ASSERT_EQ(s.check(), (std::expected<void, std::string>{}));
  }
  std::uint64_t next_id = 40;
  ASSERT_TRUE(t.merge(CellRange{0, 0, 0, 1}, next_id));
  const Story& joined = cell_in(t, 0, 0).text;
  EXPECT_EQ(joined.tables.size(), 2u);
  EXPECT_EQ(joined.notes.size(), 2u);
  EXPECT_EQ(next_id, 41u);
  EXPECT_TRUE(joined.tables.contains(41));
  EXPECT_EQ(edit_check(t), "ok");
}

TEST(TableEdit, UnmergeTakesApartWholeMergedCells) {
  Table t = labelled_table(3, 3);
  set_span(t, 0, 0, 2, 2);
  set_span(t, 2, 1, 1, 2);
  Table one = t;
  one.unmerge(1, 1);  // a covered slot
  EXPECT_EQ(one.regions(), (std::vector<CellRegion>{{2, 1, 1, 2}}));
  EXPECT_EQ(cell_in(one, 1, 1).text->text, "1,1");  // covered cells keep what they hold
  Table plain = t;
  plain.unmerge(0, 2);
  EXPECT_EQ(plain.regions(), t.regions());
  Table range = t;
  range.unmerge(CellRange{2, 2, 1, 1});  // part of both
  EXPECT_EQ(range.regions(), (std::vector<CellRegion>{}));
  EXPECT_EQ(edit_check(range), "ok");
  Table outside = t;
  outside.unmerge(CellRange{5, 5, 9, 9});
  EXPECT_EQ(outside.regions(), t.regions());
}

TEST(TableEdit, SplitHalvesRowsAndColumns) {
  // A 20 pt row: two of 10, the row's other cells spanning both.
  Table t = labelled_table(2, 3);
  t.rows[0].height = 20;
  t.rows[0].mode = RowHeightMode::exactly;
  cell_in(t, 0, 1).fill = "Blue";
  ASSERT_TRUE(t.split_cells(CellRange{0, 1, 0, 1}, true));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].height, 10);
  EXPECT_EQ(t.rows[1].height, 10);
  EXPECT_EQ(t.rows[1].mode, RowHeightMode::exactly);
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 2, 1}, {0, 2, 2, 1}}));
  EXPECT_EQ(cell_in(t, 0, 1).text->text, "0,1");
  EXPECT_EQ(cell_in(t, 1, 1).text->text, "");
  EXPECT_EQ(cell_in(t, 1, 1).fill, "Blue");
  EXPECT_EQ(cell_in(t, 2, 1).text->text, "1,1");
  EXPECT_EQ(edit_check(t), "ok");

  // A cell merged over three rows: two and one, no row inserted.
  Table m = labelled_table(3, 2);
  set_span(m, 0, 0, 3, 1);
  ASSERT_TRUE(m.split_cells(CellRange{0, 0, 0, 0}, true));
  EXPECT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.regions(), (std::vector<CellRegion>{{0, 0, 2, 1}}));
  EXPECT_EQ(cell_in(m, 2, 0).text->text, "");
  EXPECT_EQ(cell_in(m, 0, 0).text->text, "0,0");

  // Side by side across a whole row: each cell becomes two, every later one at its moved place.
  Table v = labelled_table(2, 2);
  v.columns[0].width = 30;
  ASSERT_TRUE(v.split_cells(CellRange{0, 0, 0, 1}, false));
  ASSERT_EQ(v.columns.size(), 4u);
  EXPECT_EQ(v.columns[0].width, 15);
  EXPECT_EQ(v.columns[1].width, 15);
  EXPECT_EQ(v.columns[2].width, 5);
  EXPECT_EQ(v.regions(), (std::vector<CellRegion>{{1, 0, 1, 2}, {1, 2, 1, 2}}));
  EXPECT_EQ(cell_in(v, 0, 2).text->text, "0,1");
  EXPECT_EQ(edit_check(v), "ok");

  // A cell merged over two rows beside the split one grows with the new row.
  Table g = labelled_table(3, 2);
  set_span(g, 0, 1, 2, 1);
  ASSERT_TRUE(g.split_cells(CellRange{1, 0, 1, 0}, true));
  EXPECT_EQ(g.regions(), (std::vector<CellRegion>{{0, 1, 3, 1}}));
  EXPECT_EQ(g.rows.size(), 4u);
  EXPECT_EQ(edit_check(g), "ok");

  struct Refusal {
    const char* name;
    CellRange range;
    std::uint32_t row_span, col_span;
    std::size_t cells;
    std::string want;
  };
  const Refusal refusals[] = {
      {"range past the grid", {0, 0, 3, 0}, 1, 1, 9, "cell range out of bounds"},
      {"cells missing", {0, 0, 0, 0}, 1, 1, 8, "missing split cell"},
      {"zero span", {0, 0, 0, 0}, 0, 1, 9, "invalid split boundary"},
      {"span past the edge", {0, 0, 0, 0}, 1, 4, 9, "invalid split boundary"},
  };
  for (const Refusal& r : refusals) {
    Table d = labelled_table(3, 3);
    set_span(d, 1, 1, r.row_span, r.col_span);
    d.cells.resize(r.cells);
    const Table before = d;
    EXPECT_EQ(edit_error(d.split_cells(r.range, true)), r.want) << r.name;
    EXPECT_EQ(d.cells.size(), before.cells.size()) << r.name;
  }
  Table overlap = labelled_table(3, 3);
  set_span(overlap, 0, 0, 2, 2);
  set_span(overlap, 1, 1, 2, 2);
  EXPECT_EQ(edit_error(overlap.split_cells(CellRange{0, 0, 0, 0}, false)), "missing cell owner");
}

TEST(TableEdit, EditsStayInsideTheGridOfDamagedTables) {
  // An importer's half-built table: too few cells, a span of 0 and one past the edge.
  const auto damaged = [] {
    Table t = labelled_table(3, 3);
    set_span(t, 0, 0, 0, 9);
    set_span(t, 1, 1, 5, 1);
    t.cells.resize(7);
    return t;
  };
  std::uint64_t next_id = 1;
  const auto edits = std::vector<std::pair<const char*, void (*)(Table&, std::uint64_t&)>>{
      {"insert_rows", [](Table& t, std::uint64_t&) { t.insert_rows(1, 2); }},
      {"insert_cols", [](Table& t, std::uint64_t&) { t.insert_cols(0, 1, 5); }},
      {"delete_rows", [](Table& t, std::uint64_t&) { t.delete_rows(0, 1); }},
      {"delete_cols", [](Table& t, std::uint64_t&) { t.delete_cols(1, 1); }},
      {"move_row", [](Table& t, std::uint64_t&) { (void)t.move_row(0, 2); }},
      {"unmerge", [](Table& t, std::uint64_t&) { t.unmerge(CellRange{0, 0, 2, 2}); }},
      {"merge", [](Table& t, std::uint64_t& n) { (void)t.merge(CellRange{0, 0, 1, 1}, n); }},
  };
  for (const auto& [name, edit] : edits) {
    Table t = damaged();
    edit(t, next_id);
    EXPECT_EQ(t.cells.size(), t.rows.size() * t.columns.size()) << name;
    EXPECT_EQ(edit_check(t), "ok") << name;
  }
  // A table without rows or columns is left as it is.
  Table empty;
  empty.columns.resize(2);
  empty.insert_rows(0, 3);
  empty.delete_cols(0, 1);
  empty.unmerge(0, 0);
  EXPECT_EQ(edit_error(empty.merge(CellRange{}, next_id)), "cell range out of bounds");
  EXPECT_EQ(edit_error(empty.split_cells(CellRange{}, true)), "cell range out of bounds");
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.columns.size(), 2u);
}

// A table as Word stores it: its size and each owner cell with its spans and paragraphs.
struct WordGrid {
  std::size_t rows = 0, cols = 0;
  std::vector<std::pair<CellRegion, std::string>> cells;
};

// The grids of a .docx made by LibreOffice Writer, read with unzip and python3's xml.etree.
std::vector<WordGrid> word_grids(const std::string& docx) {
  const std::string dir = std::string(QV_SOURCE_DIR) + "/libs/doc/tests/data/docx_tables/";
  const std::string command = "unzip -p '" + dir + docx + "' word/document.xml | python3 '" + dir + "docx_grid.py'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  std::vector<WordGrid> grids;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "table") {
      grids.emplace_back();
      words >> grids.back().rows >> grids.back().cols;
    } else if (tag == "cell" && !grids.empty()) {
      CellRegion r;
      words >> r.row >> r.col >> r.row_span >> r.col_span;
      std::string escaped, text;
      std::getline(words >> std::ws, escaped);
      for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) {
          text.push_back(escaped[++i] == 'n' ? '\n' : escaped[i]);
        } else {
          text.push_back(escaped[i]);
        }
      }
      grids.back().cells.emplace_back(r, text);
    }
  }
  return grids;
}

// Word's merged cells rebuilt by merging a plain table of the same size: each merged cell's
// paragraphs are laid one per slot of its area first, so the merge must join them back in row order.
TEST(TableEdit, MergesRebuildTheGridsOfWordFiles) {
  for (const char* file : {"merged_rows.docx", "merged_cols.docx"}) {
    const std::vector<WordGrid> grids = word_grids(file);
    ASSERT_EQ(grids.size(), 1u) << file << ": unzip or python3 failed";
    const WordGrid& g = grids[0];
    Table t = Table::new_(1, static_cast<std::uint32_t>(g.rows), static_cast<std::uint32_t>(g.cols), 0, 0, 100);
    std::vector<CellRegion> want;
    for (const auto& [region, text] : g.cells) {
      std::vector<std::string> paras;
      std::istringstream split(text);
      for (std::string p; std::getline(split, p, '\n');) paras.push_back(p);
      std::size_t slot = 0;
      for (std::size_t r = region.row; r < region.row + region.row_span; ++r) {
        for (std::size_t c = region.col; c < region.col + region.col_span; ++c, ++slot) {
          // The last slot takes what is left, so a cell of more paragraphs than slots loses none.
          std::string here = slot < paras.size() ? paras[slot] : "";
          const std::size_t slots = std::size_t{region.row_span} * region.col_span;
          for (std::size_t k = slots; slot + 1 == slots && k < paras.size(); ++k) here += "\n" + paras[k];
          cell_in(t, r, c) = Cell::with_text(here, ParaFormat{});
        }
      }
      if (region.row_span > 1 || region.col_span > 1) want.push_back(region);
    }
    std::uint64_t next_id = 1;
    for (const CellRegion& r : want) {
      const CellRange range{static_cast<std::uint32_t>(r.row), static_cast<std::uint32_t>(r.col),
                            static_cast<std::uint32_t>(r.row + r.row_span - 1),
                            static_cast<std::uint32_t>(r.col + r.col_span - 1)};
      ASSERT_TRUE(t.merge(range, next_id)) << file;
    }
    EXPECT_EQ(t.regions(), want) << file;
    for (const auto& [region, text] : g.cells) {
      EXPECT_EQ(cell_in(t, region.row, region.col).text->text, text) << file << " " << region.row << "," << region.col;
    }
    EXPECT_EQ(edit_check(t), "ok") << file;
  }
}

// Rows and columns take separate paths through the cell grid (rows move in place): an edit of rows
// must equal the same edit of the columns of the transposed table, transposed back.
Table transposed(const Table& t) {
  Table out;
  out.id = t.id;
  for (const Column& c : t.columns) out.rows.push_back(Row{c.width, RowHeightMode::atLeast, RowKind::body});
  for (const Row& r : t.rows) out.columns.push_back(Column{r.height});
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      Cell cell = t.cells[r * t.columns.size() + c];
      std::swap(cell.row_span, cell.col_span);
      out.cells.push_back(std::move(cell));
    }
  }
  return out;
}

TEST(TableEdit, RowEditsEqualColumnEditsOfTheTransposedTable) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    Table t = labelled_table(1 + static_cast<std::uint32_t>(pick(6)), 1 + static_cast<std::uint32_t>(pick(6)));
    for (std::size_t r = 0; r < t.rows.size(); ++r) t.rows[r].height = 3.0 + double(r);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t r = static_cast<std::uint32_t>(pick(t.rows.size())), c = static_cast<std::uint32_t>(pick(t.columns.size()));
      std::uint64_t unused = 0;
      (void)t.merge(CellRange{r, c, r + static_cast<std::uint32_t>(pick(2)), c}, unused);
    }
    Table by_cols = transposed(t);
    const std::size_t rows = t.rows.size();
    const std::size_t a = pick(rows + 1), b = pick(rows + 1);
    switch (pick(3)) {
      case 0:
        t.insert_rows(a, 1 + b % 3);
        by_cols.insert_cols(a, 1 + b % 3, t.rows[std::min(a, t.rows.size() - 1)].height);
        break;
      case 1:
        t.delete_rows(a, 1 + b % 3);
        by_cols.delete_cols(a, 1 + b % 3);
        break;
      default:
        EXPECT_EQ(bool(t.move_row(a % rows, b % rows)), bool(by_cols.move_col(a % rows, b % rows))) << "seed " << seed;
        break;
    }
    const Table back = transposed(by_cols);
    EXPECT_EQ(back.plain_text(), t.plain_text()) << "seed " << seed;
    EXPECT_EQ(back.regions(), t.regions()) << "seed " << seed;
    ASSERT_EQ(back.rows.size(), t.rows.size()) << "seed " << seed;
    for (std::size_t r = 0; r < t.rows.size(); ++r) EXPECT_EQ(back.rows[r].height, t.rows[r].height) << "seed " << seed;
  }
}

// What a table holds, nested tables and notes included, as text: equal fingerprints, equal tables
// as far as the edits can change them.
std::string fingerprint(const Table& t, int depth = 0) {
  std::string out = "t" + std::to_string(t.id) + "[";
  for (const Row& r : t.rows) out += std::to_string(int(r.kind)) + ":" + std::to_string(r.height) + " ";
  for (const Column& c : t.columns) out += std::to_string(c.width) + " ";
  for (const Cell& c : t.cells) {
    out += "{" + std::to_string(c.row_span) + "x" + std::to_string(c.col_span) + " " + c.fill + " " + c.text->text;
    for (const ParaFormat& p : c.text->paras) out += "|" + p.style + (p.table ? std::to_string(*p.table) : "");
    for (const auto& n : c.text->notes) out += " n" + std::to_string(n->id) + ":" + n->text.text;
    if (depth < 4) {
      for (const auto& [key, nested] : c.text->tables) out += " k" + std::to_string(key) + fingerprint(*nested, depth + 1);
    }
    out += "}";
  }
  return out + "]";
}

// Random edits on small tables, nested tables in some cells (under keys that repeat between cells,
// so merging them takes new keys): after every step the table passes its check and the copy taken
// before the step is unchanged.
TEST(TableEdit, RandomEditSequencesKeepTablesSound) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    Table t = Table::new_(1, 1 + pick(4), 1 + pick(8), pick(2), pick(2), 80);
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
      t.cells[i] = Cell::with_text("t" + std::to_string(i), ParaFormat{});
      if (pick(4) == 0) t.cells[i].text.mut().insert_table(0, Table::new_(100 + i % 3, 1, 1 + pick(2), 0, 0, 10));
      if (pick(5) == 0) t.cells[i].text.mut().insert_note(0, "n", ParaFormat{});
    }
    std::uint64_t next_id = 1000;
    for (int step = 0; step < 40; ++step) {
      const Table before = t;
      const std::string before_text = fingerprint(before);
      const std::size_t rows = t.rows.size(), cols = t.columns.size();
      const CellRange range{static_cast<std::uint32_t>(pick(rows)), static_cast<std::uint32_t>(pick(cols)),
                            static_cast<std::uint32_t>(pick(rows)), static_cast<std::uint32_t>(pick(cols))};
      const std::size_t op = pick(10);
      switch (op) {
        case 0: if (rows < 8) t.insert_rows(pick(rows + 1), 1 + pick(2)); break;
        case 1: if (cols < 8) t.insert_cols(pick(cols + 1), 1 + pick(2), 12); break;
        case 2: t.delete_rows(pick(rows), 1 + pick(3)); break;
        case 3: t.delete_cols(pick(cols), 1 + pick(3)); break;
        case 4: (void)t.move_row(pick(rows), pick(rows)); break;
        case 5: (void)t.move_col(pick(cols), pick(cols)); break;
        case 6: t.unmerge(range); break;
        case 7: case 8: (void)t.merge(range, next_id); break;
        default: if (rows < 8 && cols < 8) (void)t.split_cells(range, pick(2) == 0); break;
      }
      ASSERT_EQ(edit_check(t), "ok") << "seed " << seed << " step " << step << " op " << op;
      ASSERT_EQ(fingerprint(before), before_text) << "seed " << seed << " step " << step;
      ASSERT_EQ(edit_check(before), "ok") << "seed " << seed << " step " << step;
      for (const Cell& c : t.cells) {
        for (const auto& [key, nested] : c.text->tables) ASSERT_EQ(nested->id, key) << "seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace qv
