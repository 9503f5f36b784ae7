// The table module's list of commands, in the order the registry keeps them: the cell and table style
// records first, then the table records. A row without a handler is listed disabled ("not available
// yet"), so the order stands; its check waits for the handler.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/table/commands.hpp"

namespace qv::cmd::table {
namespace {

// Builds the style rows as one braced list whose fields go by position: id, title, shortcut, menu
// path, check, two flags, parameter help, handler. The two flags are neighbouring bools, so
// swapping them still compiles. The create and edit rows use has_doc, since they work on a named
// style; the two apply rows use in_table, because they need cells or a table to act on.
std::vector<CommandRow> style_rows() {
  using checks::has_doc;
  // Fills the shortcut place in each row below, as none of them has a key. An empty menu path is
  // written {} instead, one place further on.
  const std::nullopt_t none = std::nullopt;
  // The help strings are plain literals that nothing here ties to what a handler reads, so a
  // parameter added to cell_style_create has to be written into its row by hand. The edit rows
  // point to the create rows for their keys ("same as style.cell.create"), so a change to the
  // create text speaks for both.
  return {
      {"style.cell.create", "New Cell Style…", none, {}, has_doc, true, true,
       "{name, fromSelection?: bool (the target cell's look), fill?, tint?, insets?: n|[t,l,b,r], vj?: "
       "top|center|bottom|justify, stroke?: {weight, color, tint?}, paragraphStyle?} → {name}",
       cell_style_create},
      {"style.cell.apply", "Apply Cell Style", none, {}, in_table, true, true,
       "{name, story?, table?} — the target cells (the whole table when the cursor is in it)", cell_style_apply},
      {"style.cell.edit", "Cell Style Options…", none, {}, has_doc, true, true,
       "{name, …same as style.cell.create} — cells using the style follow", cell_style_edit},
      {"style.table.create", "New Table Style…", none, {}, has_doc, true, true,
       "{name, header?, body?, footer?, leftColumn?, rightColumn?: cell style names, border?: {weight, color}, "
       "altRows?: {first, firstColor, next, nextColor}, spaceBefore?, spaceAfter?} → {name}",
       table_style_create},
      {"style.table.apply", "Apply Table Style", none, {}, in_table, true, true, "{name, story?, table?}",
       table_style_apply},
      {"style.table.edit", "Table Style Options…", none, {}, has_doc, true, true,
       "{name, …same as style.table.create} — tables using the style follow", table_style_edit},
  };
}

// Builds the table rows in the same field order as style_rows(). The check follows what a row
// needs: has_text where a table is about to be made, in_table where one must be at hand, in_cell
// for stepping between cells, in_table_or_ids where the parameters may name the table.
// table.dropCells takes has_doc, because its frame and points come with the parameters rather than
// from the selection.
std::vector<CommandRow> table_rows() {
  using checks::has_doc;
  using checks::has_text;
  // Only table.insert has a shortcut; every other row puts this in that place.
  const std::nullopt_t none = std::nullopt;
  // Menu paths run from the outer menu inward, so this one stands directly under Table. The views
  // point at string literals, which live as long as the program, so they stay valid after this
  // function returns.
  const std::vector<std::string_view> table{"Table"};
  // Shared by the four insert rows with a fixed side. table.insertRow and table.insertColumn,
  // which take the side as `where`, carry {} instead.
  const std::vector<std::string_view> insert_menu{"Table", "Insert"};
  // Shared by the rows that delete rows, columns or the whole table, so their path is spelled the
  // same in all three.
  const std::vector<std::string_view> delete_menu{"Table", "Delete"};
  // Shared by table.placeGraphic and table.textCell, the two directions of one conversion.
  const std::vector<std::string_view> cell_type{"Table", "Convert Cell Type"};
  // For the rows that select a whole table, row or column; table.select, which reads its cells
  // from the parameters, carries {}.
  const std::vector<std::string_view> select_menu{"Table", "Select"};
  // The flags differ between rows here: the table.select family passes true, false and table.get
  // passes false, false, while the others pass true, true. That includes table.nextCell and
  // table.prevCell, which go with the editing rows and not with the selecting ones, so take care
  // which row a new one is copied from.
  return {
      {"table.insert", "Create Table", "Cmd+Alt+Shift+T", {}, has_text, true, true,
       "{rows?: body rows (4), cols? (4), headerRows? (0), footerRows? (0), width?} — at the text insertion point",
       insert},
      {"table.convertFromText", "Convert Text to Table", none, table, has_text, true, true,
       "{columnSeparator?: tab|comma} — selected paragraphs become rows", convert_from_text},
      {"table.convertToText", "Convert Table to Text", none, table, in_table, true, true,
       "{} — cells separated by tabs, rows by paragraphs", convert_to_text},
      {"table.insertRow", "Insert Row", none, {}, in_table, true, true, "{where?: above|below, count? (1)}",
       insert_row_where},
      {"table.insertRowAbove", "Insert Row Above", none, insert_menu, in_table, true, true, "{count?}",
       insert_row_above},
      {"table.insertRowBelow", "Insert Row Below", none, insert_menu, in_table, true, true, "{count?}",
       insert_row_below},
      {"table.insertColumn", "Insert Column", none, {}, in_table, true, true,
       "{where?: left|right, count? (1), width?}", insert_col_where},
      {"table.insertColumnLeft", "Insert Column Left", none, insert_menu, in_table, true, true, "{count?}",
       insert_col_left},
      {"table.insertColumnRight", "Insert Column Right", none, insert_menu, in_table, true, true, "{count?}",
       insert_col_right},
      {"table.deleteRow", "Delete Row", none, delete_menu, in_table, true, true, "{} — the rows of the target cells",
       delete_rows},
      {"table.deleteColumn", "Delete Column", none, delete_menu, in_table, true, true,
       "{} — the columns of the target cells", delete_cols},
      {"table.delete", "Delete Table", none, delete_menu, in_table, true, true, "{}", delete_table},
      {"table.merge", "Merge Cells", none, table, in_table, true, true, "{} — merge the target cell range", merge},
      {"table.dropCells", "Drag Rows or Columns", none, {}, has_doc, true, true,
       "{frame, from: [x, y], to: [x, y]} — selected whole rows (or columns) dragged from `from` move to the row "
       "(column) at `to`; otherwise a text drag",
       drop_cells},
      {"table.placeGraphic", "Convert Cell to Graphic Cell", none, cell_type, in_table, true, true,
       "{path | base64+name, fit?: proportional|fill (default proportional)} — an image in the target cell (its "
       "text is kept but hidden)",
       place_graphic},
      {"table.textCell", "Convert Cell to Text Cell", none, cell_type, in_table, true, true,
       "{} — drop the target cells' graphics", text_cell},
      {"table.moveRow", "Move Row", none, {}, in_table, true, true,
       "{from?, to} (0-based; from defaults to the target row) — like dragging a row", move_row},
      {"table.moveColumn", "Move Column", none, {}, in_table, true, true,
       "{from?, to} (0-based; from defaults to the target column)", move_column},
      {"table.sortRows", "Sort", none, table, in_table, true, true,
       "{column?: 0-based (default: the target cell's), descending?: bool} — body rows by that column's text "
       "(numbers numerically)",
       sort_rows},
      {"table.unmerge", "Unmerge Cells", none, table, in_table, true, true, "{}", unmerge},
      {"table.splitHorizontally", "Split Cell Horizontally", none, table, in_table, true, true,
       "{} — each target cell becomes two, one above the other", split_horizontally},
      {"table.splitVertically", "Split Cell Vertically", none, table, in_table, true, true,
       "{} — each target cell becomes two, side by side", split_vertically},
      {"table.setCell", "Cell Options", none, {}, in_table, true, true,
       "{fill?: swatch, tint?, insets?: n | [t,l,b,r], vj?: top|center|bottom|justify, text?, stroke?: {weight?, "
       "color?, tint?, type?: solid|dashed|dotted, edges?: all|outer|inner|top|left|bottom|right}}",
       set_cell},
      {"table.setRowHeight", "Row Height", none, {}, in_table, true, true, "{height, mode?: atLeast|exactly}",
       set_row_height},
      {"table.setColumnWidth", "Column Width", none, {}, in_table, true, true, "{width}", set_col_width},
      {"table.distributeColumns", "Distribute Columns Evenly", none, table, in_table, true, true, "{}",
       distribute_cols},
      {"table.distributeRows", "Distribute Rows Evenly", none, table, in_table, true, true,
       "{story?, table?, rows?: [a,b]} — equal fixed heights preserving the selected rows' composed total height; "
       "may overset cell text; unmerge row-spanning cells first",
       distribute_rows},
      {"table.options", "Table Options", none, {}, in_table, true, true,
       "{direction?: leftToRight|rightToLeft, border?: {weight?, color?, tint?, type?}, spaceBefore?, spaceAfter?, "
       "headerRows?, footerRows?, repeatHeader?, repeatFooter?, altRows?: {first, firstColor, firstTint, next, "
       "nextColor, nextTint, skipFirst, skipLast} | null, altCols?: … | null}",
       options},
      {"table.select", "Select Cells", none, {}, in_table_or_ids, true, false,
       "{story?, table?, rows?: [a,b], cols?: [a,b], what?: cell|row|column|table}", select},
      {"table.selectTable", "Select Table", none, select_menu, in_table, true, false, "{}", select_table},
      {"table.selectRow", "Select Row", none, select_menu, in_table, true, false, "{}", select_row},
      {"table.selectColumn", "Select Column", none, select_menu, in_table, true, false, "{}", select_column},
      {"table.nextCell", "Next Cell", none, {}, in_cell, true, true, "{}", next_cell},
      {"table.prevCell", "Previous Cell", none, {}, in_cell, true, true, "{}", prev_cell},
      {"table.get", "Get Table", none, {}, in_table_or_ids, false, false,
       "{story?, table?} → rows, columns, cells (text, spans, fill), options", get},
  };
}

}  // namespace

// Passes each row through command_spec() and collects the results. Both lists are built anew on
// each call, so callers share no state.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The temporary vector lives until the loop ends, so a non-const reference into it is valid, and
  // each row can be moved out because nothing reads it again.
  for (CommandRow& row : style_rows()) out.push_back(command_spec(std::move(row)));
  // Has to follow the loop above: the order of `out` is the order of the list, and swapping the
  // loops would put the table records before the style records.
  for (CommandRow& row : table_rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::table
