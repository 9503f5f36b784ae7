#pragma once
// The table commands: making tables at the insertion point or from delimited text, turning them back
// into text, deleting them and reporting them, with what every table command shares: finding the
// story, table and cell range a command acts on (`target`), the cell under a point (`cell_at`), the
// availability checks, and `edit_table`, which runs a change of one table inside Session::edit and
// then keeps the selection valid (`clamp_selection`).
//
// A table is always addressed by its top-level story and its key in that story's table map. `specs`
// is the module's list for the command registry; records whose handler is not part of the program
// yet are listed disabled.
//
// A table is made at the insertion point ("table.insert") or from selected paragraphs split at tabs
// or commas ("table.convertFromText", at most kMaxTextColumns columns and kMaxTextCells cells; the
// footnotes, anchors and anchored objects of the text move into the cells), turned back into text
// ("table.convertToText"), deleted ("table.delete") and reported as JSON ("table.get").
//
// Cells, rows, columns or the whole table are selected ("table.select" and the Table › Select
// forms), and the caret steps between cells ("table.nextCell", "table.prevCell"). Rows and columns
// are inserted, deleted and moved (the Table › Insert and Table › Delete commands, "table.moveRow",
// "table.moveColumn", and "table.dropCells" for dragged whole rows or columns). Row heights and
// column widths are set or distributed evenly, rows by the heights they are composed at.
// "table.sortRows" sorts the body rows by a column, numbers as numbers. A lone Tab typed in a cell
// (not in a cell's footnote) steps to the next cell, and stepping on from the last cell appends a
// row.
//
// "table.setCell" sets the fill, insets, vertical justification and text of cells and their side
// strokes, which are copied onto the facing sides of the cells next to the block. Cells are merged,
// unmerged and split ("table.merge", "table.unmerge", "table.splitHorizontally",
// "table.splitVertically"). "table.options" sets a table's options and its header and footer rows.
// "table.placeGraphic" shows an image in a cell, fitted or filling its content box, and
// "table.textCell" gives the cell back its text.
//
// Cell and table styles are made, applied and edited ("style.cell.create", "style.cell.apply",
// "style.cell.edit", "style.table.create", "style.table.apply", "style.table.edit"); an edit
// reaches the cells and tables that carry the style or one based on it. Cell Options
// ("table.setCell") and Table Options ("table.options") are in no menu and have no dialog yet.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "geom/point.hpp"

namespace qv {
class Session;
struct Document;
struct Table;
}  // namespace qv

namespace qv::compose {
struct ComposedStory;
}

namespace qv::cmd::table {

// The module's 41 records in registry order: the six cell and table style records, then the 35
// table records.
std::vector<CommandSpec> specs();

// ---- Targets ----

// What a table command acts on: a cell range of table `table` in story `story`. A range from `target`
// is inside the table, r0 ≤ r1 and c0 ≤ c1 when the parameters gave both ends.
struct TableTarget {
  CellRange range;
  StoryId story;
  std::uint64_t table = 0;

  friend bool operator==(const TableTarget&, const TableTarget&) = default;
};

// Availability. All three refuse "no document open" without a document. in_table: a cell selection,
// a caret or range in a cell, or a text selection whose focus is in a paragraph anchoring a table
// ("place the insertion point in a table"). in_cell: a text selection in a cell ("not in a table
// cell"). in_table_or_ids: any open document (the command names its table itself).
CheckResult in_table(const Session& session);
CheckResult in_cell(const Session& session);
CheckResult in_table_or_ids(const Session& session);

// The table and range a command acts on: "table" (with "story", else the first story by id holding
// that key), else the selection; then "rows"/"row" and "cols"/"col" narrow the range. Errors are
// BadParams under `name` ("no table {key}", "place the insertion point in a table", "the insertion
// point is not in a table", "cell range out of bounds ({rows}×{cols} table)"), or NoDocument.
EngineResult<TableTarget> target(const Session& session, const json::Value& params, std::string_view name);

// The table cell under (x, y), in spread coordinates, inside text frame `frame` as composed now:
// the frame's story and the cell. None without a document, for an id that is no text frame, or where
// no placed cell holds the point.
std::optional<std::pair<StoryId, CellAddr>> cell_at(Session& session, ItemId frame, double x, double y);
// The part of cell_at that reads the composition: the first placed cell, of the table fragments of
// the composed frame `frame`, whose box (half open, as the text hit test takes it) holds `at` in the
// frame's text coordinates.
std::optional<CellAddr> cell_in(const compose::ComposedStory& composed, ItemId frame, Point at);

// A change of one table: it gets the table for changing and the target; its result becomes the
// command's.
using TableChange = std::function<EngineResult<json::Value>(Table& table, const TableTarget& target)>;

// Runs `change` on the target's table inside one Session::edit ("no story", "no table" as BadParams
// under `name`), then clamp_selection on the transaction's copies. A failure anywhere keeps the
// document and selection as they were.
EngineResult<json::Value> edit_table(Session& session, const TableTarget& target, std::string_view name,
                                     const TableChange& change);
// The same, with `shift` run on the transaction's selection between the change and the clamping:
// a change that moves cells to other indices carries the selection along first, so the clamping
// measures a caret's offsets against the cell it is still in.
using SelectionShift = std::function<void(Selection& selection)>;
EngineResult<json::Value> edit_table(Session& session, const TableTarget& target, std::string_view name,
                                     const TableChange& change, const SelectionShift& shift);

// edit_table for a change that also needs the rest of the working copy (its id counter): the change
// gets the document and, inside it, the target's table.
using TableDocChange =
    std::function<EngineResult<json::Value>(Document& doc, Table& table, const TableTarget& target)>;
EngineResult<json::Value> edit_table_in(Session& session, const TableTarget& target, std::string_view name,
                                        const TableDocChange& change, const SelectionShift& shift = {});

// Keeps a selection valid after a table change: a cell selection of a table that is gone is dropped,
// else its corners are lowered into the table and ordered; a caret in a cell of a table that is gone
// falls back to the story text at its old anchor; in a table that shrank it moves into the owner of
// the clamped position, its offsets limited to that cell's text on character boundaries.
void clamp_selection(const Document& document, Selection& selection);

// ---- Creating, converting, deleting and reporting ----

// "table.insert": an empty table at the insertion point, in a paragraph of its own, the caret in its
// first cell; {story, table}.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
// "table.convertFromText": the selected paragraphs become the rows of a new table, split at tabs (or
// commas), each cell trimmed of white space; {table, rows}. Refused past 1000 columns or 100000
// cells, before anything changes.
EngineResult<json::Value> convert_from_text(Session& session, const json::Value& params);
// "table.convertToText": the table becomes its text, cells separated by tabs, rows by paragraphs;
// null. Notes, anchors, cross-references, index entries and anchored objects in the cells move with
// their characters.
EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params);
// "table.delete": the table with its paragraph break; null.
EngineResult<json::Value> delete_table(Session& session, const json::Value& params);
// "table.get": the whole table as JSON (rows, columns, visible cells, options, the resolved range).
EngineResult<json::Value> get(Session& session, const json::Value& params);

// ---- Selecting cells and stepping between them ----

// "table.select": the target's cells widened by `what` ("row", "column", "table"; anything else
// selects the range as targeted), with the caret at the start of the range's first cell;
// {story, table, range}. Only the selection changes, and no undo step is made.
EngineResult<json::Value> select(Session& session, const json::Value& params);
// "table.selectTable", "table.selectRow", "table.selectColumn": select with `what` set.
EngineResult<json::Value> select_table(Session& session, const json::Value& params);
EngineResult<json::Value> select_row(Session& session, const json::Value& params);
EngineResult<json::Value> select_column(Session& session, const json::Value& params);
// The caret to the next (or previous) cell in reading order, a merged cell visited once, its whole
// text selected; {row, col}. On from the last cell a row is appended after every row; back from the
// first cell gives null and changes nothing. Errors under "table.nextCell": "no caret", "not in a
// cell", "no table".
EngineResult<json::Value> step_cell(Session& session, bool next);
// "table.nextCell", "table.prevCell".
EngineResult<json::Value> next_cell(Session& session, const json::Value& params);
EngineResult<json::Value> prev_cell(Session& session, const json::Value& params);

// ---- Rows and columns ----

// Which side of the target new rows or columns go: the first (above, left as drawn), the second
// (below, right), or the one `where` names ("above", "left"; anything else is the second).
enum class Side { from_params, first, second };
// Rows or columns.
enum class Axis { rows, columns };

// `count` (1 to 1000) rows above r0 or below r1 of the target; {rows}. Errors under "table.insertRow".
// A selection in the table stays on its cells.
EngineResult<json::Value> insert_row(Session& session, const json::Value& params, Side side);
// The same for columns left or right of the target as drawn, `width` points wide (kept between 3 and
// 10000; by default column c0's width); {columns}. Errors under "table.insertColumn".
EngineResult<json::Value> insert_col(Session& session, const json::Value& params, Side side);
// The target's rows (or columns); {rows} ({columns}). Errors under "table.deleteRow"
// ("table.deleteColumn"). Taking every row or column deletes the table, as "table.delete" does, with
// its result and errors.
EngineResult<json::Value> delete_rc(Session& session, const json::Value& params, Axis axis);
// Row (column) `from` (by default the target's first) to index `to`; {from, to}. Errors under
// "table.move": "`to` required" and the table model's refusals.
EngineResult<json::Value> move_rc(Session& session, const json::Value& params, Axis axis);
// The records' handlers: "table.insertRow", "table.insertRowAbove", "table.insertRowBelow",
// "table.insertColumn", "table.insertColumnLeft", "table.insertColumnRight", "table.deleteRow",
// "table.deleteColumn", "table.moveRow", "table.moveColumn".
EngineResult<json::Value> insert_row_where(Session& session, const json::Value& params);
EngineResult<json::Value> insert_row_above(Session& session, const json::Value& params);
EngineResult<json::Value> insert_row_below(Session& session, const json::Value& params);
EngineResult<json::Value> insert_col_where(Session& session, const json::Value& params);
EngineResult<json::Value> insert_col_left(Session& session, const json::Value& params);
EngineResult<json::Value> insert_col_right(Session& session, const json::Value& params);
EngineResult<json::Value> delete_rows(Session& session, const json::Value& params);
EngineResult<json::Value> delete_cols(Session& session, const json::Value& params);
EngineResult<json::Value> move_row(Session& session, const json::Value& params);
EngineResult<json::Value> move_column(Session& session, const json::Value& params);

// ---- Sizes ----

// "table.setRowHeight" ({height: 0 to 10000, mode?: atLeast|exactly}, either one), "table.setColumnWidth"
// ({width: 3 to 10000}), "table.distributeColumns" (equal widths of the same total): null.
EngineResult<json::Value> set_row_height(Session& session, const json::Value& params);
EngineResult<json::Value> set_col_width(Session& session, const json::Value& params);
EngineResult<json::Value> distribute_cols(Session& session, const json::Value& params);
// "table.distributeRows": the target rows all made exactly as high as their composed heights' mean;
// {rows, height}. Refused while any cell spans rows or a target row is not laid out.
EngineResult<json::Value> distribute_rows(Session& session, const json::Value& params);

// ---- Sorting ----

// "table.sortRows": the body rows by the text of `column` (by default the target's first), numbers
// numerically, other text by its full lower-case form, stable; {sorted}. Refused while any cell spans
// rows.
EngineResult<json::Value> sort_rows(Session& session, const json::Value& params);
// ---- Formatting cells ----

// "table.setCell": fill, tint, insets, vertical justification, text and side strokes of the target
// cells; null. Changed sides carry one new stroke priority and are copied onto the cells facing the
// block's edge. Refused with "unknown vj `{}`" before anything changes.
EngineResult<json::Value> set_cell(Session& session, const json::Value& params);

// ---- Merging, splitting and dragging cells ----

// "table.merge": the target range, grown to every merged cell it touches, becomes one cell holding the
// texts of its cells; the caret goes to the start of it. null.
EngineResult<json::Value> merge(Session& session, const json::Value& params);
// "table.unmerge": every merged cell reaching into the target range is taken apart; null.
EngineResult<json::Value> unmerge(Session& session, const json::Value& params);
// "table.splitHorizontally", "table.splitVertically": every target cell becomes two, one above the
// other or side by side; {rows, cols} of the table after it. Errors under "table.split".
EngineResult<json::Value> split_horizontally(Session& session, const json::Value& params);
EngineResult<json::Value> split_vertically(Session& session, const json::Value& params);
// "table.dropCells": selected whole rows (or columns) dragged from `from` onto another row (column)
// move there, {moved, to}; {moved: 0} on a drop inside them; any other drag selects text from `from`
// to `to` ("text.placeCaret", then "text.extendTo").
EngineResult<json::Value> drop_cells(Session& session, const json::Value& params);

// ---- Graphic cells ----

// "table.placeGraphic" ({path | base64 + name, fit?: proportional|fill}): the image becomes a document
// asset (an identical one is used again) and the picture of the cell owning the target's first slot,
// scaled to fit (or fill) its content box and centred; the cell's text stays, hidden. {asset, col,
// row}. "table.textCell": every owner cell in the target range loses its picture; null.
EngineResult<json::Value> place_graphic(Session& session, const json::Value& params);
EngineResult<json::Value> text_cell(Session& session, const json::Value& params);

// ---- Table options ----

// "table.options": direction, outer border (the per-side borders dropped), spacing, repeated header
// and footer rows, alternating row and column fills, and the number of header and footer rows (at
// most 100 each, rows added while the table is too short to keep a body row); {options} after the
// change. A direction that is not "leftToRight" or "rightToLeft" refuses the whole change.
EngineResult<json::Value> options(Session& session, const json::Value& params);

// ---- Cell and table styles ----

// "style.cell.create", "style.table.create": {name} of the new style, made unique in its list; a cell
// style with `fromSelection` true starts from the look of the target's first cell.
EngineResult<json::Value> cell_style_create(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_create(Session& session, const json::Value& params);
// "style.cell.apply": the style on the target cells, {cells}; "style.table.apply": on the target's
// table, null. The style is looked for before the target.
EngineResult<json::Value> cell_style_apply(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_apply(Session& session, const json::Value& params);
// "style.cell.edit", "style.table.edit": the style changed, then applied again, with every style based
// on it (32 names up a chain at most), to the cells or tables that carry those names; null.
EngineResult<json::Value> cell_style_edit(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_edit(Session& session, const json::Value& params);

// The bounds "table.convertFromText" keeps.
inline constexpr std::size_t kMaxTextColumns = 1000;
inline constexpr std::size_t kMaxTextCells = 100000;

}  // namespace qv::cmd::table
