#pragma once
// New Document ("newDocument"): the page size, pages, facing pages, columns, margins, bleed and the
// primary text frame of a new document; OK runs "file.new".
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The preset drop-down (a choice fills in the page size and facing pages), then the fields in a grid
// of two labelled fields a row; in Arabic the rows read from the right.
void new_document(CommandContext app, Context& ctx, Dialog& dialog);
// The Letter preset's fields under what the opener gave.
void seed_new_document(Dialog& dialog);
// OK: "file.new" with the lengths read in picas when bare (margins 36 points and the gutter 12 when a
// field does not read), the counts at least 1.
Result confirm_new_document(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
