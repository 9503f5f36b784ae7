#pragma once
// The unsaved-changes question ("closeDocument"): Save, Cancel or Don't Save for a document that is
// closed or left by a quit.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the question with the document's title, and why a save failed.
void close_document(CommandContext app, Context& ctx, Dialog& dialog);
// OK (Save) or Don't Save ("discard"): within a quit, the document's answer to the quit; otherwise the
// document saved (unless discarded) and closed. The question stays open, as it was, while the in-app
// path picker asks where to save, and with the reason when the save failed.
Result confirm_close_document(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
