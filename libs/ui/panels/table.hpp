#pragma once
// The Table panel: the table holding the active document's insertion point. It shows the current
// cell's type and place (Move buttons), the table and cell styles, the numbers of rows and columns,
// the current row's height and mode and column's width, the current cell's vertical justification and
// insets, merging, inserting and deleting rows and columns, and the table's direction, alternating row
// fills, header repetition and header and footer rows. Outside a table it offers Create Table….
//
// It reads the table through "table.get", asked again only when the document or the selection moved
// (a large table costs a frame nothing while nothing changes), and changes the document only through
// named commands. Between frames it keeps only that answer and what the toolkit keeps per widget
// (typed text, open drop-downs, grid widths). Interface thread only.
//
// The Table panel shows the table at the text insertion point: Graphic… and Text for the cell type, Move
// buttons for the current row and column, the table and cell style lists with a plus for a new style, the
// Rows and Columns counts (a new count adds rows or columns at the end or deletes those past it), the
// current row's height and mode and column's width, Distribute Rows Evenly, the cell's vertical
// justification and insets, Merge Cells, Unmerge, Insert and Delete Row and Column, the direction,
// Alternating Row Fills, Repeat Header Rows and the header and footer row counts; outside a table it
// offers Create Table….
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::table {

void show(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::table
