#pragma once
// The Export PDF dialog ("pdfExport"): a preset that fills in a group of settings, the page range,
// spreads, image compression, bleed and printer's marks, the PDF standard and tagging. The settings
// are remembered in UiState::pdf_export (ui.json) when OK is pressed, before the save location is
// asked, so a cancelled save still keeps them; the page range and the title are not remembered.
//
// Export PDF (File > Export PDF… without arguments) sets a preset (Desktop Printing, Commercial Printing,
// Screen and Email, PDF/X-4, PDF/A-2b, Custom; any other edit makes it Custom), the page range, spreads,
// image compression, bleed, crop, bleed and page-information marks with their weight and offset, the
// standard and tagging; OK remembers the settings in `ui.json` before asking where to save "{title}.pdf"
// ("Export.pdf" untitled), and a failed export comes back with its message.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The Desktop Printing preset's fields under what the opener gave.
void seed_pdf_export(Dialog& dialog);
// Opens the dialog with the remembered settings, the active document's title (empty without one),
// pages "all", and the interface's flattener preset when the remembered flatten is empty.
void open_pdf_export(CommandContext app);
// The body, every frame. Choosing a preset sets its group of fields in that frame; any other edit
// turns the preset into "Custom".
void pdf_export(CommandContext app, Context& ctx, Dialog& dialog);
// OK: remembers the settings, asks the save picker for "{title}.pdf" ("Export.pdf" untitled) and
// exports there. Null when no file was chosen; a failed export opens the dialog again with its
// message in "status".
Result confirm_pdf_export(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
