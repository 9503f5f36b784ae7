#pragma once
// Place PDF ("pdfImport"): the page of a PDF to place and the box it is cropped to.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the page (with the file's page count when known) and the crop box.
void pdf_import(CommandContext app, Context& ctx, Dialog& dialog);
// OK: the pending placement of the asynchronous picker ("async"), or "file.place" of the path with the
// page and the crop box, after activating the document it was asked for ("target").
Result confirm_pdf_import(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
