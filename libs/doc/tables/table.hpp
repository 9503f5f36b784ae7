#pragma once
// The table record: a grid of rows, columns and cells anchored in a story. The story holds it through
// a Shared pointer in `Story::tables` under a key equal to the table's `id`, and the paragraph that
// holds the table's U+E009 names that key. Copying a table copies a pointer for its rows, one for its
// columns and one per chunk of its cells (doc/tables/cell_grid.hpp); a write to a cell copies its chunk
// of block pointers and its block, and each cell's text, strokes and picture stay shared
// (doc/tables/cell_parts.hpp) until one side edits them.
//
// Every four-element array is in the edge order top, left, bottom, right. A default-made record is the
// table model's default: a default cell, stroke, set of options or alternating pattern.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/enums.hpp"
#include "doc/error.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/selection.hpp"
#include "doc/shared_vector.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/cell_grid.hpp"
#include "doc/tables/cell_parts.hpp"
#include "doc/tables/strokes.hpp"

namespace qv {

// The settings of one table.
struct TableOptions {
  // Right to left lays the columns out from the right edge, the first column rightmost.
  attrs::TextDirection direction = attrs::TextDirection::leftToRight;
  // The outer edges; an entry of `borders` that is set replaces it on its edge.
  CellStroke border;
  std::array<std::optional<CellStroke>, 4> borders;
  double space_before = 4;   // points
  double space_after = -4;   // points
  bool repeat_header = true;
  bool repeat_footer = true;
  std::optional<AltFills> alt_rows;
  std::optional<AltFills> alt_cols;
  std::optional<AltStrokes> row_strokes;
  std::optional<AltStrokes> column_strokes;

  TableOptions();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a table.
  TableOptions(const TableOptions&);
  TableOptions(TableOptions&&) noexcept;
  TableOptions& operator=(const TableOptions&);
  TableOptions& operator=(TableOptions&&) noexcept;
  ~TableOptions();

  friend bool operator==(const TableOptions&, const TableOptions&);
};

// The region of a row: header rows come first, footer rows last, body rows between.
enum class RowKind : std::uint8_t { header, body, footer };
// How a row's height applies.
enum class RowHeightMode : std::uint8_t { atLeast, exactly };

struct Row {
  double height = 3;  // points
  RowHeightMode mode = RowHeightMode::atLeast;
  RowKind kind = RowKind::body;

  friend bool operator==(const Row&, const Row&) = default;
};

struct Column {
  double width = 0;  // points

  friend bool operator==(const Column&, const Column&) = default;
};

namespace table {
// The fill of a cell that has none of its own: the table's alternating fills show there.
inline std::string no_fill() { return "[None]"; }
}  // namespace table

// One grid slot. A merged cell is the record of the top-left slot of its area, whose spans give the
// area's size; the slots it covers keep their own records, with spans 1. The text, the strokes and
// the picture are held copy-on-write, so a default cell is small and shares them with every other.
struct Cell {
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;
  CellText text;
  std::string fill = table::no_fill();  // swatch name
  float fill_tint = 1;
  std::array<double, 4> insets{4, 4, 4, 4};  // points
  VerticalJustification vj = VerticalJustification::top;
  double rotation = 0;  // degrees
  CellStrokes strokes;
  // Per edge: on the table's outer edge the cell's own stroke is drawn instead of the table border.
  std::array<bool, 4> border_overrides{};
  // Per edge: a stroke was set on this cell.
  std::array<bool, 4> stroke_defined{};
  // Per edge: the stamp of the last time its stroke was set (0: never); on an edge two cells share,
  // the higher stamp is drawn.
  std::array<std::int32_t, 4> stroke_priorities{};
  // The cell style last applied; empty for none.
  std::string style;
  // The picture of a graphic cell.
  CellGraphic graphic;

  Cell();
  // Made, copied, moved and destroyed in the module, once, rather than in every file that copies a
  // table.
  Cell(const Cell&);
  Cell(Cell&&) noexcept;
  Cell& operator=(const Cell&);
  Cell& operator=(Cell&&) noexcept;
  ~Cell();

  // A default cell whose text holds `text` (markers in it live, as typed) with every paragraph in a
  // copy of `para`, the text in the default run format.
  static Cell with_text(std::string_view text, const ParaFormat& para);
};

// A table's cells, row by row, in shared blocks.
using CellGrid = CellBlocks<Cell>;

// A grid slot: row and column from 0.
struct CellPos {
  std::size_t row = 0;
  std::size_t col = 0;

  friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

// A merged cell: its owner slot and the rows and columns its area covers.
struct CellRegion {
  std::size_t row = 0;
  std::size_t col = 0;
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;

  friend bool operator==(const CellRegion&, const CellRegion&) = default;
};

struct Table {
  // Equal to its key in the story's `tables`.
  std::uint64_t id = 0;
  // Held copy-on-write, so that a copy of the table made for an edit of its cells shares them.
  SharedVector<Row> rows;
  SharedVector<Column> columns;
  // Row by row: the cell of row r, column c is cells[r × columns + c]. Loops that only read take the
  // table as const: the non-const accessors make each block they reach this table's own.
  CellGrid cells;
  TableOptions options;
  // The table style last applied; empty for none.
  std::string style;

  // A new table: `header_rows` header rows, then at least one body row, then `footer_rows` footer
  // rows, every row 3 pt high in mode atLeast; at least one column, each `width` / columns wide but
  // never less than 3 pt (a width that is negative or not finite gives 3 pt); default cells and
  // options. `id` is the table's key in its story; new tables take it from the document counter
  // (ids::take), like items, so keys stay unique in the whole document. Counts are the caller's to
  // bound: the table holds rows × columns cells. Named with a trailing underscore because `new` is a
  // keyword.
  static Table new_(std::uint64_t id, std::uint32_t body_rows, std::uint32_t columns, std::uint32_t header_rows,
                    std::uint32_t footer_rows, double width);
  // A table of body rows only, one per entry of `rows`, with as many columns as the longest (a 1 × 1
  // table for no rows). Each cell given a string holds one paragraph in `para` (its table key
  // cleared) with the string inserted in `chars`; the other cells stay default. U+E009 is dropped
  // from the strings, since a table can only be made by the table operations.
  static Table from_strings(std::uint64_t id, const std::vector<std::vector<std::string>>& rows, const ParaFormat& para,
                            const CharFormat& chars, double width);

  // ---- Queries ----
  //
  // Each takes the grid as it is and stays inside it on any table, including one that fails check()
  // (importers query tables they are still building): the grid is the rows that have all their cell
  // records (every row in a table that passes check()), spans of 0 count as 1, and areas end at the
  // grid's edge.

  // The number of grid rows the queries use: rows.size() when the table has its rows × columns
  // cells, else only the rows whose cells all exist.
  std::size_t grid_rows() const;

  // For every slot of the grid, row by row, the slot of the cell that owns it: the top-left slot of
  // the merged cell covering it, else the slot itself. Cells are visited row by row, and a cell whose
  // own slot no earlier cell claimed claims the unclaimed slots of its area.
  std::vector<CellPos> owners() const;
  // The merged cells: every cell whose area (clipped to the grid) is more than one slot, row by row.
  std::vector<CellRegion> regions() const;
  // The owners of the slots inside `range` (clamped to the grid), each once, in (row, column) order;
  // an owner outside the range is listed when its merged cell reaches into it. Empty when the range
  // starts outside the grid or ends before it starts.
  std::vector<CellPos> selected_owners(const CellRange& range) const;
  // The table as text: cells joined by tabs, rows by line feeds, line feeds inside a cell made spaces.
  std::string plain_text() const;
  // The text of the cell in grid slot `slot` (row × columns + column) as plain_text writes it, line
  // feeds made spaces, appended to `out`; nothing for a slot past the last cell. Every writer of a
  // table as plain text takes its cells from here.
  void append_cell_text(std::string& out, std::size_t slot) const;

  // ---- Edits ----
  //
  // A table that passes check() before an edit passes it after. On any other table (importers edit
  // tables they are still building) an edit still stays inside the grid: one that changes the table
  // first gives it its rows × columns cells (default cells added, cells past the last slot dropped),
  // and where it sets merged cells again it sets them as regions() reads them (spans of 0 count as 1,
  // areas end at the grid's edge). A table without rows or columns is left as it is, and so is a table
  // an edit would not change. Ranges are put in order (r0 ≤ r1, c0 ≤ c1) before they are used. Counts
  // are the caller's to bound, as for new_. Each edit costs the cells it moves or copies, and the
  // scans of the grid that finding merged cells takes.
  //
  // New and emptied cells are blank copies: every setting of the cell kept, spans 1 × 1, no picture,
  // and the text emptied down to one paragraph in the first paragraph's format (without a table) and
  // one empty run in the first run's format.

  // Inserts `count` rows before row `index` (clamped to the row count). Each copies the height and
  // mode of the row at the index (the last row when appending) and takes the kind its neighbours
  // allow: the kind of both when they agree, body between two kinds; at the top the first row's kind
  // unless it is footer, at the end the last row's unless it is header (body in those cases). New
  // cells are blank copies of that row's cells. A merged cell that reaches across the index from above
  // grows by `count` rows; one at or below the index moves down.
  void insert_rows(std::size_t index, std::size_t count);
  // The same for columns, each `width` points wide (used as given), copying the cells of the column
  // at the index (the last column when appending).
  void insert_cols(std::size_t index, std::size_t count, double width);
  // Deletes `count` rows from `start` (clamped to the row count), at most all rows but one. Merged
  // cells inside the block go with it; one reaching into it from above loses the deleted rows; one
  // below moves up; one starting inside the block and reaching below it keeps its content: its owner
  // moves over the cell in the first row after the block, and it starts at `start` with the rows left
  // of it. The remaining rows keep their kinds.
  void delete_rows(std::size_t start, std::size_t count);
  // The same for columns and their widths.
  void delete_cols(std::size_t start, std::size_t count);
  // Moves row `from` with its cells so that it then has index `to`. Refused with "no such row" when
  // either is not below the row count, and with "unmerge cells that span rows first" while any
  // merged cell spans rows. The row keeps its height and mode, and its kind unless that kind would
  // put the header and footer rows out of order where it lands: then it takes the kind insert_rows
  // gives a row there, so the table still passes check().
  std::expected<void, DocError> move_row(std::size_t from, std::size_t to);
  // The same for columns and their widths: "no such column", "unmerge cells that span columns
  // first".
  std::expected<void, DocError> move_col(std::size_t from, std::size_t to);
  // Takes apart the merged cell covering (row, col): its cells become cells of their own with what
  // they hold. Nothing happens on a slot no merged cell covers.
  void unmerge(std::size_t row, std::size_t col);
  // unmerge() at every slot of `range` (clamped to the grid), with one scan of the grid.
  void unmerge(CellRange range);
  // Merges `range` into one cell. Refused with "cell range out of bounds" when its last row or column
  // lies outside the grid. The range first grows, until it no longer changes, to take in whole every
  // merged cell it touches; a single cell is left as it is. Every other cell of the range becomes a
  // blank copy (keeping its picture, out of sight while the merge lasts) and its text, when not empty,
  // is appended to the top-left cell's in row order after a line feed, with its formats and objects;
  // while the top-left text is empty, the first such text takes its place. Tables and notes moved in
  // get keys and ids unique in their new story, new table keys from the document counter `next_id`
  // (Story::append_story). The top-left cell then spans the range.
  std::expected<void, DocError> merge(CellRange range, std::uint64_t& next_id);
  // Splits every owner of the slots in `range` in two, one above the other (`horizontally`) or side by
  // side, in row order, each at the place earlier splits moved it to. Told for rows (columns alike,
  // the new column to the right): an owner over several rows keeps its content and the upper
  // ceil(rows / 2) of them, the rest becoming a blank copy of it over the same columns. An owner one
  // row high gets a row inserted below its own (as insert_rows does), both taking half the old height,
  // the new one the kind and mode of the split row; the lower half is a blank copy of the owner over
  // its columns, the split row's other cells outside merged cells span both rows, and merged cells
  // that ended on the split row (other than the owner) grow by the new row. Refused with "cell range
  // out of bounds" when the range ends outside the grid, and on a table whose grid check() would
  // refuse: "missing split cell" (cells missing or past the grid), "invalid split boundary" (a span of
  // 0 or past the grid's edge), "missing cell owner" (overlapping merged cells). Each owner one row
  // high costs a pass over the grid.
  std::expected<void, DocError> split_cells(CellRange range, bool horizontally);

  // ---- Consistency ----

  // Success, or the first broken rule as the message of DocError::other: at least one row and one
  // column; rows × columns cells; header rows first, footer rows last, body rows between; no zero
  // span; merged cells inside the grid and not overlapping; then every cell's story passes its own
  // check, whose message comes back unchanged. Sums and products are taken wide, so spans up to
  // 2^32 − 1 cannot wrap around into the grid.
  std::expected<void, DocError> check() const;
  // check() for a table in a story nested `depth` levels deep; its cells' stories are checked one
  // level deeper, so nested tables stop at limits::MAX_NESTING. Story::check runs this.
  std::expected<void, std::string> check_nested(int depth) const;

  Table();
  // Made, copied, moved and destroyed in the module, once, rather than in every file that copies a
  // story.
  Table(const Table&);
  Table(Table&&) noexcept;
  Table& operator=(const Table&);
  Table& operator=(Table&&) noexcept;
  ~Table();
};

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Table);
QV_SHARED_EXTERN(std::vector<Cell>);
QV_SHARED_EXTERN(std::vector<Shared<std::vector<Cell>>>);
QV_SHARED_EXTERN(std::vector<Row>);
QV_SHARED_EXTERN(std::vector<Column>);
QV_SHARED_EXTERN(std::array<CellStroke, 4>);

}  // namespace qv
