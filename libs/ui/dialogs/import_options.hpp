#pragma once
// Import Options ("importOptions"): how a placed text file's styles meet the document's (remove them,
// the rule for name conflicts and the style map); OK places the file.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The file's path, "remove styles", then the conflicts line with the three ways to settle them and a
// drop-down per file style mapping it onto a document style.
void import_options(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "file.place" with the path, the style switches and the map, through the opening of files (an
// alert may take the dialog's place).
Result confirm_import_options(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
