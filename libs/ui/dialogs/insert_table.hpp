#pragma once
// Create Table ("insertTable"): body rows, columns, header and footer rows.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// Four body rows and columns, no header or footer rows.
void seed_insert_table(Dialog& dialog);
// The body: the four counts.
void insert_table(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "table.insert" with the counts (rows and columns at least 1).
Result confirm_insert_table(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
