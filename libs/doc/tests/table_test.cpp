#include "doc/tables/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/limits.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using testing::u8;

std::string check_text(const Table& t) {
  auto r = t.check();
  if (r) return "ok";
  EXPECT_EQ(r.error().kind(), DocError::Kind::Other);
  return r.error().message();
}

std::vector<CellPos> pos(std::initializer_list<std::pair<std::size_t, std::size_t>> list) {
  std::vector<CellPos> out;
  for (auto [r, c] : list) out.push_back(CellPos{r, c});
  return out;
}

TEST(Table, NewBuildsRegionsAndDefaults) {
  const Table t = Table::new_(7, 2, 3, 1, 2, 300);
  EXPECT_EQ(t.id, 7u);
  ASSERT_EQ(t.rows.size(), 5u);
  const RowKind kinds[] = {RowKind::header, RowKind::body, RowKind::body, RowKind::footer, RowKind::footer};
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(t.rows[r].kind, kinds[r]) << r;
    EXPECT_EQ(t.rows[r].height, 3);
    EXPECT_EQ(t.rows[r].mode, RowHeightMode::atLeast);
  }
  ASSERT_EQ(t.columns.size(), 3u);
  for (const Column& c : t.columns) EXPECT_EQ(c.width, 100);
  ASSERT_EQ(t.cells.size(), 15u);
  EXPECT_EQ(t.options, TableOptions{});
  EXPECT_EQ(t.options.space_after, -4);
  EXPECT_EQ(t.style, "");
  EXPECT_EQ(check_text(t), "ok");

  // The default cell.
  const Cell& c = t.cells[0];
  EXPECT_EQ(c.row_span, 1u);
  EXPECT_EQ(c.col_span, 1u);
  EXPECT_EQ(c.text->text, "");
  EXPECT_EQ(c.text->id, StoryId{});
  EXPECT_EQ(c.fill, "[None]");
  EXPECT_EQ(c.fill, table::no_fill());
  EXPECT_EQ(c.fill_tint, 1.0f);
  EXPECT_EQ(c.insets, (std::array<double, 4>{4, 4, 4, 4}));
  EXPECT_EQ(c.vj, VerticalJustification::top);
  EXPECT_EQ(c.rotation, 0);
  for (const CellStroke& s : c.strokes) EXPECT_EQ(s, CellStroke{});
  EXPECT_EQ(c.strokes[0].weight, 1);
  EXPECT_EQ(c.strokes[0].color, "[Black]");
  EXPECT_EQ(c.border_overrides, (std::array<bool, 4>{}));
  EXPECT_EQ(c.stroke_defined, (std::array<bool, 4>{}));
  EXPECT_EQ(c.stroke_priorities, (std::array<std::int32_t, 4>{}));
  EXPECT_EQ(c.style, "");
  EXPECT_FALSE(c.graphic.has_value());
}

TEST(Table, NewKeepsAtLeastOneRowAndColumnOfAtLeastThreePoints) {
  struct Case {
    std::uint32_t body, cols;
    double width;
    std::size_t want_rows, want_cols;
    double want_width;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, 0, 100, 1, 1, 100},  {4, 2, 100, 4, 2, 50},   {1, 4, 10, 1, 4, 3},       {1, 2, -50, 1, 2, 3},
      {1, 2, 0, 1, 2, 3},      {1, 2, std::nan(""), 1, 2, 3}, {1, 2, inf, 1, 2, 3}, {1, 2, -inf, 1, 2, 3},
      {1, 3, 9, 1, 3, 3},
  };
  for (const Case& c : cases) {
    const Table t = Table::new_(1, c.body, c.cols, 0, 0, c.width);
    EXPECT_EQ(t.rows.size(), c.want_rows) << c.width;
    ASSERT_EQ(t.columns.size(), c.want_cols) << c.width;
    for (const Column& col : t.columns) EXPECT_EQ(col.width, c.want_width) << c.width;
    EXPECT_EQ(t.cells.size(), c.want_rows * c.want_cols);
    EXPECT_EQ(check_text(t), "ok");
  }
}

TEST(Table, CellWithTextAndFromStrings) {
  ParaFormat para;
  para.style = "Cell Body";
  para.table = 9;  // a format copied from a table's own paragraph
  const Cell cell = Cell::with_text("one\ntwo", para);
  EXPECT_EQ(cell.text->text, "one\ntwo");
  ASSERT_EQ(cell.text->paras.size(), 2u);
  EXPECT_EQ(cell.text->paras[1].style, "Cell Body");
  EXPECT_EQ(cell.text->check(), (std::expected<void, std::string>{}));

  const CharFormat bold = testing::styled("Bold");
  const Table t = Table::from_strings(3, {{"a", "b", ""}, {u8(U"c\uE009d")}}, para, bold, 90);
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[0].width, 30);
  for (const Row& r : t.rows) EXPECT_EQ(r.kind, RowKind::body);
  EXPECT_EQ(t.cells[1].text->text, "b");
  EXPECT_EQ(t.cells[1].text->paras[0].style, "Cell Body");
  EXPECT_FALSE(t.cells[1].text->paras[0].table.has_value());
  ASSERT_EQ(t.cells[1].text->chars.size(), 1u);
  EXPECT_EQ(t.cells[1].text->chars[0].format(), bold);
  // An empty string still gives the cell its formats; a cell no string reaches stays default.
  EXPECT_EQ(t.cells[2].text->paras[0].style, "Cell Body");
  EXPECT_EQ(t.cells[2].text->chars[0].format(), bold);
  EXPECT_EQ(t.cells[4].text->paras[0].style, "[Basic Paragraph]");
  // Table markers cannot come in with outside text.
  EXPECT_EQ(t.cells[3].text->text, "cd");
  EXPECT_EQ(check_text(t), "ok");
  EXPECT_EQ(t.plain_text(), "a\tb\t\ncd\t\t");

  const Table empty = Table::from_strings(4, {}, para, bold, 10);
  EXPECT_EQ(empty.rows.size(), 1u);
  EXPECT_EQ(empty.columns.size(), 1u);
  EXPECT_EQ(empty.columns[0].width, 10);
  EXPECT_EQ(check_text(empty), "ok");
}

// The cells sit in shared blocks, and the blocks in shared chunks: a copy of the table shares them
// all and its rows, writing one cell gives the writer its own copy of that cell's block only (and of
// its chunk's block pointers), and the other copy reads as it did. Under random growing, shrinking,
// inserting and erasing, from empty and from near a chunk's end, the grid reads as the plain list of
// cells it stands for.
TEST(Table, CellsAreCopiedOnWriteABlockAtATime) {
  const auto fill_of = [](std::size_t i) { return "f" + std::to_string(i); };
  Table t = Table::new_(1, 2000, 5, 0, 0, 500);
  for (std::size_t i = 0; i < t.cells.size(); ++i) t.cells[i].fill = fill_of(i);
  const Table kept = t;
  t.cells[5003].fill = "edited";
  const CellGrid& now = t.cells;
  std::size_t shared = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    shared += now.shares_block(i, kept.cells) ? 1 : 0;
    ASSERT_EQ(kept.cells[i].fill, fill_of(i)) << i;
    ASSERT_EQ(now[i].fill, i == 5003 ? "edited" : fill_of(i)) << i;
  }
  EXPECT_EQ(shared, now.size() - CellGrid::kBlock);
  EXPECT_FALSE(now.shares_block(5003, kept.cells));
  // Only the edited block is looked at again; the rows stay one record.
  const std::size_t edited = 5003 / CellGrid::kBlock * CellGrid::kBlock;
  EXPECT_EQ(now.next_unshared(0, kept.cells), edited);
  EXPECT_EQ(now.next_unshared(edited + CellGrid::kBlock, kept.cells), now.size());
  EXPECT_TRUE(t.rows.shares(kept.rows));
  t.rows[3].height = 9;
  EXPECT_EQ(kept.rows[3].height, 3);
  EXPECT_EQ(t.rows[3].height, 9);

  std::size_t made = 0;
  const auto cell = [&] {
    Cell c;
    c.fill = fill_of(made++);
    return c;
  };
  for (const std::size_t start : {std::size_t{0}, CellGrid::kChunk - 30}) {
    std::mt19937 rng(7);
    std::vector<std::string> model;
    CellGrid grid;
    for (std::size_t k = 0; k < start; ++k) {
      grid.push_back(cell());
      model.push_back(grid.back().fill);
    }
    for (int step = 0; step < 600; ++step) {
      const CellGrid before = grid;
      const std::vector<std::string> model_before = model;
      const std::size_t n = model.size();
      switch (rng() % 6) {
        case 0:
          for (std::size_t k = rng() % 100; k > 0; --k) {
            grid.push_back(cell());
            model.push_back(grid.back().fill);
          }
          break;
        case 1: {
          const std::size_t to = n == 0 ? 0 : rng() % (n + 100);
          grid.resize(to);
          model.resize(to);
          for (std::size_t i = n; i < to; ++i) model[i] = grid[i].fill;
          break;
        }
        case 2: {
          const std::size_t at = rng() % (n + 1);
          std::vector<Cell> row;
          for (std::size_t k = 0; k < 5; ++k) row.push_back(cell());
          for (std::size_t k = 0; k < 5; ++k) model.insert(model.begin() + static_cast<std::ptrdiff_t>(at + k), row[k].fill);
          grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(row.begin()),
                      std::make_move_iterator(row.end()));
          break;
        }
        case 3: {
          if (n == 0) break;
          const std::size_t a = rng() % n, b = std::min(n, a + rng() % 80);
          grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(a), grid.begin() + static_cast<std::ptrdiff_t>(b));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(a), model.begin() + static_cast<std::ptrdiff_t>(b));
          break;
        }
        case 4:
          if (n > 0) {
            grid.pop_back();
            model.pop_back();
          }
          break;
        default:
          if (n > 0) {
            const std::size_t at = rng() % n;
            grid[at].fill = model[at] = "set " + std::to_string(step);
          }
          break;
      }
      ASSERT_EQ(grid.size(), model.size()) << "step " << step;
      std::size_t i = 0;
      for (const Cell& c : std::as_const(grid)) ASSERT_EQ(c.fill, model[i++]) << "step " << step;
      // The copy made before the step reads as it did.
      ASSERT_EQ(before.size(), model_before.size()) << "step " << step;
      for (std::size_t k = 0; k < before.size(); ++k) ASSERT_EQ(before[k].fill, model_before[k]) << "step " << step;
    }
  }
}

// Merging cells of a table the history still holds copies the blocks of the merged cells only:
// every other cell keeps its spans, and is not written.
TEST(Table, MergingCopiesOnlyTheMergedCellsBlocks) {
  const Table kept = Table::new_(1, 2000, 5, 0, 0, 500);
  Table t = kept;
  std::uint64_t next_id = 100;
  ASSERT_TRUE(t.merge(CellRange{1000, 0, 1000, 1}, next_id));
  const CellGrid& now = t.cells;
  EXPECT_EQ(now[5000].col_span, 2u);
  std::size_t shared = 0;
  for (std::size_t i = 0; i < now.size(); ++i) shared += now.shares_block(i, kept.cells) ? 1 : 0;
  EXPECT_EQ(shared, now.size() - CellGrid::kBlock);
  EXPECT_FALSE(now.shares_block(5000, kept.cells));
}

// The first cell from each place on in a block one grid does not share with another is where a walk
// block by block finds it: writes in one block, in several blocks of one chunk, in blocks of two
// chunks, in the last (short) block, and cells added past the other grid's end.
TEST(Table, NextUnsharedIsTheFirstCellInABlockAWriteCopied) {
  struct Case {
    const char* name;
    std::vector<std::size_t> written;
    std::size_t added = 0;
  };
  const std::size_t chunk = CellGrid::kChunk, block = CellGrid::kBlock;
  const std::vector<Case> cases = {
      {"none", {}},
      {"one block", {chunk + 5 * block + 3}},
      {"blocks of one chunk", {chunk + 1, chunk + 7 * block, chunk + 31 * block + 63}},
      {"blocks of two chunks", {3, 2 * chunk + block + 40}},
      {"the last block", {5 * 2000 - 1}},
      {"cells added", {block + 1}, 70},
  };
  for (const Case& c : cases) {
    const Table kept = Table::new_(1, 2000, 5, 0, 0, 500);
    Table t = kept;
    for (const std::size_t i : c.written) t.cells[i].fill = "w";
    for (std::size_t k = 0; k < c.added; ++k) t.cells.push_back(Cell{});
    const CellGrid& now = t.cells;
    // The walk as it stands written out: block by block.
    const auto walked = [&](std::size_t i) {
      while (i < now.size() && now.shares_block(i, kept.cells)) i = (i / block + 1) * block;
      return std::min(i, now.size());
    };
    for (std::size_t i = 0; i <= now.size(); ++i)
      ASSERT_EQ(now.next_unshared(i, kept.cells), walked(i)) << c.name << " " << i;
  }
}

// A sparse sheet's table is a full grid of mostly empty cells: each holds its own small fields and
// shares the one empty text, strokes and picture with the others until an edit gives it its own.
TEST(Table, EmptyCellsShareTheirPartsUntilEdited) {
  EXPECT_LE(sizeof(Cell), 256u);  // the fields of its own; a story record inline was over 1 KB
  std::vector<std::vector<std::string>> grid(100, std::vector<std::string>(1000));
  grid[0][0] = "first";
  grid[99][999] = "last";
  const Table t = Table::from_strings(1, grid, ParaFormat{}, CharFormat{}, 72'000);
  ASSERT_EQ(t.cells.size(), 100'000u);
  ASSERT_EQ(t.columns.size(), 1000u);
  EXPECT_EQ(t.cells[0].text->text, "first");
  EXPECT_EQ(t.cells.back().text->text, "last");
  for (std::size_t i = 1; i + 1 < t.cells.size(); ++i) {
    ASSERT_TRUE(t.cells[i].text.shares(t.cells[1].text)) << i;
    ASSERT_TRUE(t.cells[i].strokes == Cell().strokes) << i;
  }
  EXPECT_TRUE(t.cells[1].text.shares(Cell().text));
  EXPECT_EQ(check_text(t), "ok");

  // An edit copies the part for that cell only, in the table and in no copy of it.
  Table edited = t;
  EXPECT_TRUE(edited.cells[5].text.shares(t.cells[5].text));
  edited.cells[5].text.mut().insert(0, "five");
  edited.cells[6].strokes[0].weight = 3;
  edited.cells[7].graphic = Graphic{};
  EXPECT_EQ(edited.cells[5].text->text, "five");
  EXPECT_EQ(t.cells[5].text->text, "");
  EXPECT_EQ(edited.cells[4].text->text, "");
  EXPECT_EQ(t.cells[6].strokes[0].weight, 1);
  EXPECT_EQ(edited.cells[8].strokes[0].weight, 1);
  EXPECT_EQ(edited.cells[6].strokes[0].weight, 3);
  EXPECT_FALSE(t.cells[7].graphic);
  EXPECT_TRUE(edited.cells[7].graphic);
  EXPECT_TRUE(edited.cells[4].text.shares(t.cells[4].text));
  EXPECT_EQ(check_text(edited), "ok");

  // Rows added after empty cells share their text too; a story equal to the empty one is held as it.
  edited.insert_rows(100, 10);
  EXPECT_TRUE(edited.cells[edited.cells.size() - 2].text.shares(t.cells[1].text));
  EXPECT_EQ(edited.cells.back().text->text, "");  // a blank copy of "last"
  Cell made;
  made.text = Story{};
  EXPECT_TRUE(made.text.shares(t.cells[1].text));
}

TEST(Table, UniformStroke) {
  CellStroke red;
  red.color = "Red";
  struct Case {
    std::uint32_t first, next, skip_first, skip_last;
    bool same;
    const char* want;  // "first", "next" or "none"
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, "none"}, {0, 2, 0, 0, false, "next"}, {2, 0, 0, 0, false, "first"},
      {1, 1, 0, 0, false, "none"}, {1, 1, 0, 0, true, "first"}, {1, 1, 1, 0, true, "none"},
      {1, 0, 0, 1, false, "none"}, {0, 1, 1, 0, false, "none"},
  };
  for (const Case& c : cases) {
    AltStrokes a;
    a.first = c.first;
    a.next = c.next;
    a.skip_first = c.skip_first;
    a.skip_last = c.skip_last;
    a.first_stroke = red;
    if (c.same) a.next_stroke = red;
    const std::optional<CellStroke> got = a.uniform_stroke();
    const std::string name = !got ? "none" : *got == a.first_stroke ? "first" : *got == a.next_stroke ? "next" : "?";
    EXPECT_EQ(name, c.want) << c.first << " " << c.next << " " << c.skip_first << " " << c.skip_last;
  }
  // The stroke type's data counts.
  AltStrokes a;
  a.first = a.next = 1;
  a.next_stroke = a.first_stroke;
  a.next_stroke.kind = StrokeType(StrokeType::Dashed{{2, 1}});
  AltStrokes b = a;
  b.first_stroke.kind = StrokeType(StrokeType::Dashed{{2, 2}});
  EXPECT_FALSE(b.uniform_stroke());
  b.first_stroke.kind = a.next_stroke.kind;
  EXPECT_TRUE(b.uniform_stroke());
}

// 3 × 3 with the lower right 2 × 2 block merged, owned by (1, 1).
Table merged_3x3() {
  Table t = Table::new_(5, 3, 3, 0, 0, 90);
  for (std::size_t i = 0; i < 9; ++i) t.cells[i] = Cell::with_text(std::string(1, char('a' + i)), ParaFormat{});
  t.cells[4].row_span = 2;
  t.cells[4].col_span = 2;
  return t;
}

TEST(Table, OwnersRegionsAndSelectedOwnersOfAMergedCell) {
  const Table t = merged_3x3();
  EXPECT_EQ(check_text(t), "ok");
  EXPECT_EQ(t.owners(), pos({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 1}, {2, 0}, {1, 1}, {1, 1}}));
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{1, 1, 2, 2}}));

  struct Case {
    CellRange range;
    std::vector<CellPos> want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, pos({{0, 0}})},
      {{2, 2, 2, 2}, pos({{1, 1}})},  // the owner lies outside the range
      {{1, 2, 2, 2}, pos({{1, 1}})},
      {{0, 0, 2, 2}, pos({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}})},
      {{0, 2, 1, 2}, pos({{0, 2}, {1, 1}})},
      {{2, 0, 9, 9}, pos({{1, 1}, {2, 0}})},  // clamped to the grid
      {{3, 0, 3, 0}, {}},                     // starts below the grid
      {{0, 3, 0, 4}, {}},                     // starts right of it
      {{2, 2, 1, 1}, {}},                     // ends before it starts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.selected_owners(c.range), c.want) << c.range.r0 << "," << c.range.c0 << "-" << c.range.r1 << "," << c.range.c1;
  }
  EXPECT_EQ(t.plain_text(), "a\tb\tc\nd\te\tf\ng\th\ti");
}

TEST(Table, PlainTextJoinsCellParagraphs) {
  Table t = Table::new_(1, 2, 2, 0, 0, 100);
  t.cells[0] = Cell::with_text("one\ntwo", ParaFormat{});
  t.cells[3] = Cell::with_text("x\ty", ParaFormat{});
  EXPECT_EQ(t.plain_text(), "one two\t\n\tx\ty");
}

TEST(Table, CheckMessages) {
  struct Case {
    const char* name;
    Table table;
    const char* want;
  };
  std::vector<Case> cases;
  cases.push_back({"good", merged_3x3(), "ok"});
  {
    Table t;
    t.id = 5;
    t.columns.push_back(Column{10});
    cases.push_back({"no rows", t, "table 5: no rows or columns"});
  }
  {
    Table t = Table::new_(5, 2, 1, 0, 0, 10);
    t.columns.clear();
    cases.push_back({"no columns", t, "table 5: no rows or columns"});
  }
  {
    Table t = Table::new_(5, 2, 3, 0, 0, 90);
    t.cells.pop_back();
    cases.push_back({"cell count", t, "table 5: 5 cells for 2×3"});
  }
  {
    Table t = Table::new_(5, 2, 3, 0, 0, 90);
    t.cells.emplace_back();
    cases.push_back({"extra cell", t, "table 5: 7 cells for 2×3"});
  }
  {
    Table t = Table::new_(5, 2, 1, 1, 1, 90);
    t.rows[2].kind = RowKind::header;
    cases.push_back({"header after body", t, "table 5: header/footer rows out of order"});
  }
  {
    Table t = Table::new_(5, 2, 1, 1, 1, 90);
    t.rows[1].kind = RowKind::footer;
    cases.push_back({"footer before body", t, "table 5: header/footer rows out of order"});
  }
  {
    Table t = Table::new_(5, 1, 1, 2, 0, 90);
    t.rows[2].kind = RowKind::header;
    cases.push_back({"only header rows", t, "ok"});
  }
  {
    Table t = Table::new_(5, 1, 1, 0, 2, 90);
    t.rows[0].kind = RowKind::footer;
    cases.push_back({"only footer rows", t, "ok"});
  }
  {
    Table t = Table::new_(5, 2, 3, 0, 0, 90);
    t.cells[5].col_span = 0;
    cases.push_back({"zero span", t, "table 5: zero span at 1,2"});
  }
  {
    Table t = Table::new_(5, 3, 3, 0, 0, 90);
    t.cells[3].row_span = 3;
    cases.push_back({"span below the grid", t, "table 5: span out of bounds at 1,0"});
  }
  {
    Table t = Table::new_(5, 3, 3, 0, 0, 90);
    t.cells[1].col_span = 3;
    cases.push_back({"span right of the grid", t, "table 5: span out of bounds at 0,1"});
  }
  {
    // 1 + 4294967295 wraps to 0 in 32 bits, which would pass as inside the grid.
    Table t = Table::new_(5, 3, 3, 0, 0, 90);
    t.cells[4].row_span = std::numeric_limits<std::uint32_t>::max();
    t.cells[4].col_span = std::numeric_limits<std::uint32_t>::max();
    cases.push_back({"spans of 2^32 - 1", t, "table 5: span out of bounds at 1,1"});
  }
  {
    Table t = Table::new_(5, 3, 3, 0, 0, 90);
    t.cells[0].row_span = t.cells[0].col_span = 2;
    t.cells[4].row_span = t.cells[4].col_span = 2;
    cases.push_back({"overlap", t, "table 5: overlapping merged cells at 1,1"});
  }
  {
    Table t = Table::new_(5, 3, 3, 0, 0, 90);
    t.cells[0].col_span = 3;
    t.cells[1].row_span = 2;
    cases.push_back({"overlap in the owner's row", t, "table 5: overlapping merged cells at 0,1"});
  }
  {
    Table t = Table::new_(5, 2, 2, 0, 0, 90);
    t.cells[3].text.mut().paras.emplace_back();
    cases.push_back({"cell story", t, "story 0: 2 paragraph formats for 1 paragraphs"});
  }
  {
    // Spans are checked over the whole grid before any cell's story.
    Table t = Table::new_(5, 2, 2, 0, 0, 90);
    t.cells[0].text.mut().paras.emplace_back();
    t.cells[3].row_span = 0;
    cases.push_back({"spans before stories", t, "table 5: zero span at 1,1"});
  }
  for (const Case& c : cases) EXPECT_EQ(check_text(c.table), c.want) << c.name;
}

// A story holding a table whose only cell holds the next story down, `levels` tables deep.
Story nested_tables(int levels) {
  Story s;
  for (int i = 0; i < levels; ++i) {
    Table t = Table::new_(1, 1, 1, 0, 0, 10);
    t.cells[0].text = std::move(s);
    Story outer = testing::story_of(u8(U"\uE009"));
    outer.paras[0].table = 1;
    outer.tables.edit()[1] = share(std::move(t));
    s = std::move(outer);
  }
  return s;
}

TEST(Table, NestedTablesStopAtTheNestingLimit) {
  EXPECT_EQ(testing::check_message(nested_tables(limits::MAX_NESTING)), "ok");
  EXPECT_EQ(testing::check_message(nested_tables(limits::MAX_NESTING + 1)),
            "story 0: notes and tables nested more than 64 levels deep");
  EXPECT_EQ(testing::check_message(nested_tables(1000)), "story 0: notes and tables nested more than 64 levels deep");
  // A table checked on its own counts its cells as the story holding it does.
  const Story deep = nested_tables(limits::MAX_NESTING + 1);
  EXPECT_EQ(check_text(*deep.tables.at(1)), "story 0: notes and tables nested more than 64 levels deep");
}

// The claim owners() gives, slot by slot: cells in row order, each whose own slot no earlier cell
// claimed claiming every unclaimed slot of its area.
std::vector<CellPos> claimed_slot_by_slot(const Table& t) {
  const std::size_t cols = t.columns.size(), grid = t.grid_rows();
  std::vector<CellPos> owner(grid * cols);
  std::vector<bool> claimed(grid * cols);
  for (std::size_t r = 0; r < grid; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (claimed[r * cols + c]) continue;
      const Cell& cell = t.cells[r * cols + c];
      const std::size_t rows_of = std::max<std::uint32_t>(cell.row_span, 1), cols_of = std::max<std::uint32_t>(cell.col_span, 1);
      for (std::size_t rr = r; rr < std::min(grid, r + rows_of); ++rr) {
        for (std::size_t cc = c; cc < std::min(cols, c + cols_of); ++cc) {
          if (claimed[rr * cols + cc]) continue;
          claimed[rr * cols + cc] = true;
          owner[rr * cols + cc] = CellPos{r, c};
        }
      }
    }
  }
  return owner;
}

TEST(Table, OwnersAndRegionsOfLargeGridsAreTheClaimInRowOrder) {
  // Grids of several blocks of cells and more than one chunk of them, with the merges of edits (areas
  // apart) and with spans set at random (areas overlapping, some first met far into the grid).
  for (std::uint32_t seed = 0; seed < 8; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const std::uint32_t rows = 20 + pick(30), cols = 40 + pick(60);
    Table t = Table::new_(1, rows, cols, 0, 0, 500);
    const bool overlapping = seed % 2 == 1;
    std::uint64_t next_id = 100;
    for (int k = 0; k < 40; ++k) {
      const std::uint32_t r = pick(rows), c = pick(cols);
      if (overlapping) {
        Cell& cell = t.cells[r * cols + c];
        cell.row_span = pick(7);
        cell.col_span = pick(5) == 0 ? std::numeric_limits<std::uint32_t>::max() : pick(7);
      } else {
        ASSERT_TRUE(t.merge(CellRange{r, c, std::min(rows - 1, r + pick(4)), std::min(cols - 1, c + pick(4))}, next_id));
      }
    }
    if (!overlapping) {
      EXPECT_EQ(check_text(t), "ok") << seed;
    }
    const std::vector<CellPos> owners = claimed_slot_by_slot(t);
    EXPECT_EQ(t.owners(), owners) << seed;
    std::vector<CellRegion> regions;
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < cols; ++c) {
        const Cell& cell = t.cells[r * cols + c];
        const std::uint64_t rs = std::min<std::uint64_t>(std::max<std::uint32_t>(cell.row_span, 1), rows - r);
        const std::uint64_t cs = std::min<std::uint64_t>(std::max<std::uint32_t>(cell.col_span, 1), cols - c);
        if (rs > 1 || cs > 1) regions.push_back({r, c, static_cast<std::uint32_t>(rs), static_cast<std::uint32_t>(cs)});
      }
    }
    EXPECT_EQ(t.regions(), regions) << seed;
  }
}

// Merges and unmerges on grids of more than one chunk, the merged cells apart (made by merges) and
// overlapping (spans set at random, some reaching past the edge), each checked against the range and
// the merged cells read from the claim slot by slot: the range grows until it holds every area of an
// owner of its slots, the merged cells it meets go, it becomes one, and the texts of its owners are
// joined in row order into its first cell; an unmerge drops the merged cells of its slots' owners.
TEST(Table, MergesAndUnmergesReadTheOwnersOfTheClaimInRowOrder) {
  for (std::uint32_t seed = 0; seed < 12; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const std::uint32_t rows = 30 + pick(40), cols = 40 + pick(40);
    Table t = Table::new_(1, rows, cols, 0, 0, 500);
    for (std::size_t i = 0; i < t.cells.size(); i += 1 + pick(3))
      t.cells[i].text.mut().insert(0, std::to_string(i));
    std::uint64_t next_id = 100;
    const bool overlapping = seed % 2 == 1;
    for (int k = 0; k < 60; ++k) {
      const std::uint32_t r = pick(rows), c = pick(cols);
      if (overlapping) {
        Cell& cell = t.cells[r * cols + c];
        cell.row_span = pick(9);
        cell.col_span = pick(6) == 0 ? std::numeric_limits<std::uint32_t>::max() : pick(9);
      } else {
        ASSERT_TRUE(t.merge(CellRange{r, c, std::min(rows - 1, r + pick(6)), std::min(cols - 1, c + pick(6))},
                            next_id));
      }
    }
    for (int step = 0; step < 40; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const std::uint32_t size = pick(4) == 0 ? 12 : 3;
      const std::uint32_t r0 = pick(rows), c0 = pick(cols);
      const CellRange range{r0, c0, std::min(rows - 1, r0 + pick(size)), std::min(cols - 1, c0 + pick(size))};
      const Table before = t;
      const std::vector<CellPos> owner = claimed_slot_by_slot(before);
      const auto end_of = [&](CellPos o) {
        const Cell& cell = before.cells[o.row * cols + o.col];
        return CellPos{std::min<std::size_t>(rows, o.row + std::max<std::uint32_t>(cell.row_span, 1)) - 1,
                       std::min<std::size_t>(cols, o.col + std::max<std::uint32_t>(cell.col_span, 1)) - 1};
      };
      std::vector<CellRegion> want;
      if (pick(3) == 0) {
        t.unmerge(range);
        std::vector<bool> undone(rows * cols);
        for (std::size_t r = range.r0; r <= range.r1; ++r) {
          for (std::size_t c = range.c0; c <= range.c1; ++c)
            undone[owner[r * cols + c].row * cols + owner[r * cols + c].col] = true;
        }
        for (const CellRegion& reg : before.regions()) {
          if (!undone[reg.row * cols + reg.col]) want.push_back(reg);
        }
        ASSERT_EQ(t.regions(), want) << where << " unmerge";
        continue;
      }
      std::size_t a0 = range.r0, b0 = range.c0, a1 = range.r1, b1 = range.c1;
      for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t r = a0; r <= a1 && !grew; ++r) {
          for (std::size_t c = b0; c <= b1 && !grew; ++c) {
            const CellPos o = owner[r * cols + c], e = end_of(o);
            if (o.row < a0 || o.col < b0 || e.row > a1 || e.col > b1) {
              a0 = std::min(a0, o.row), b0 = std::min(b0, o.col), a1 = std::max(a1, e.row),
              b1 = std::max(b1, e.col);
              grew = true;
            }
          }
        }
      }
      std::uint64_t want_id = next_id;
      ASSERT_TRUE(t.merge(range, next_id)) << where;
      if (a0 == a1 && b0 == b1) {
        ASSERT_EQ(t.regions(), before.regions()) << where;
        continue;
      }
      Story joined = *before.cells[a0 * cols + b0].text;
      for (const CellRegion& reg : before.regions()) {
        if (reg.row > a1 || reg.row + reg.row_span <= a0 || reg.col > b1 || reg.col + reg.col_span <= b0)
          want.push_back(reg);
      }
      want.push_back(CellRegion{a0, b0, static_cast<std::uint32_t>(a1 - a0 + 1),
                                static_cast<std::uint32_t>(b1 - b0 + 1)});
      std::sort(want.begin(), want.end(), [](const CellRegion& x, const CellRegion& y) {
        return std::pair(x.row, x.col) < std::pair(y.row, y.col);
      });
      for (std::size_t r = a0; r <= a1; ++r) {
        for (std::size_t c = b0; c <= b1; ++c) {
          if ((r == a0 && c == b0) || owner[r * cols + c] != CellPos{r, c}) continue;
          const Story& text = *before.cells[r * cols + c].text;
          if (!text.text.empty()) joined.append_story(text, want_id);
          ASSERT_EQ(t.cells[r * cols + c].text->text, "") << where << " at " << r << ", " << c;
        }
      }
      ASSERT_EQ(t.regions(), want) << where;
      ASSERT_EQ(t.cells[a0 * cols + b0].text->text, joined.text) << where;
      ASSERT_EQ(next_id, want_id) << where;
      if (!overlapping) {
        ASSERT_EQ(check_text(t), "ok") << where;
      }
    }
  }
}

TEST(Table, QueriesStayInTheGridOfBrokenTables) {
  struct Case {
    const char* name;
    Table table;
    std::vector<CellPos> owners;
    std::vector<CellRegion> regions;
    std::string text;
  };
  const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
  std::vector<Case> cases;
  {
    Table t = Table::new_(1, 3, 2, 0, 0, 90);
    t.cells.resize(3);  // one whole row and half of the next
    t.cells[1].row_span = 3;
    cases.push_back({"missing cells", t, pos({{0, 0}, {0, 1}}), {}, "\t"});
  }
  {
    Table t = Table::new_(1, 2, 2, 0, 0, 90);
    t.cells[1].row_span = huge;
    t.cells[1].col_span = huge;
    t.cells[2].row_span = 0;
    cases.push_back({"huge and zero spans", t, pos({{0, 0}, {0, 1}, {1, 0}, {0, 1}}), {{0, 1, 2, 1}}, "\t\n\t"});
  }
  {
    // Overlapping areas: the first cell in row order keeps a slot; a covered cell claims nothing.
    Table t = Table::new_(1, 3, 3, 0, 0, 90);
    t.cells[0].col_span = 2;
    t.cells[1].row_span = 3;  // covered by (0,0)
    t.cells[3].col_span = 3;
    t.cells[4].row_span = 2;  // covered by (1,0)
    cases.push_back({"overlaps", t, pos({{0, 0}, {0, 0}, {0, 2}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}),
                     {{0, 0, 1, 2}, {0, 1, 3, 1}, {1, 0, 1, 3}, {1, 1, 2, 1}}, "\t\t\n\t\t\n\t\t"});
  }
  {
    Table t;
    cases.push_back({"empty", t, {}, {}, ""});
  }
  {
    Table t = Table::new_(1, 1, 1, 0, 0, 90);
    t.columns.clear();
    cases.push_back({"no columns", t, {}, {}, ""});
  }
  for (const Case& c : cases) {
    EXPECT_NE(check_text(c.table), "ok") << c.name;
    EXPECT_EQ(c.table.owners(), c.owners) << c.name;
    EXPECT_EQ(c.table.regions(), c.regions) << c.name;
    EXPECT_EQ(c.table.plain_text(), c.text) << c.name;
    // Every range, inside the grid or not, gives owners inside the grid.
    for (std::uint32_t r0 = 0; r0 < 4; ++r0) {
      for (std::uint32_t c0 = 0; c0 < 4; ++c0) {
        for (const CellPos& p : c.table.selected_owners(CellRange{r0, c0, huge, huge})) {
          EXPECT_LT(p.row, c.table.grid_rows()) << c.name;
          EXPECT_LT(p.col, c.table.columns.size()) << c.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv
