#pragma once
// Document Setup ("documentSetup"): the active document's intent, pages, binding, page size (with the
// presets and the orientation switch), bleed and slug.
//
// Document Setup shows the document's intent, page count, start page, facing pages, binding, page size (17
// presets, orientation), bleed and slug in the document's unit; a count or a side that does not read keeps
// the document's.
#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// Opens the dialog seeded from "layout.documentSetup"'s report of the active document; nothing opens
// when that fails.
void open_document_setup(CommandContext app);
// Its body: intent, pages, binding, page size with the presets and orientation, bleed and slug.
void document_setup(CommandContext app, Context& ctx, Dialog& dialog);
// What its OK sends to "layout.documentSetup": a count that does not read is left out (the document
// keeps it), a bleed or slug side that does not read keeps what the dialog was opened with.
json::Object document_setup_args(const Dialog& dialog);
// OK: "layout.documentSetup" with those arguments.
Result confirm_document_setup(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
