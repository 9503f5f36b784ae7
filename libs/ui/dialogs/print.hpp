#pragma once
// Print ("print"): the destination, the number of copies, all pages or a range, and the spreads,
// printer's marks and bleed switches of the PDF that is printed.
//
// Print (File › Print… at the end of the File menu, or Cmd+P) asks the spooler for its destinations once
// as it opens and offers them in a drop-down on the default one (the system default alone when there are
// none), with the number of copies, all pages or a page range, spreads, printer's marks and bleed; OK
// prints through "file.print" (collated, fitted to the paper; the PDF made and handed to the spooler on a
// worker thread from the document as it was, the window drawing meanwhile) and says "Sent n page(s) to"
// the destination in the status bar when the job is done, and a refused job, a missing spooler or a bad
// range brings the dialog back as it was sent, with the error below its options.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// Opens the dialog over the spooler's destinations as "file.printers" lists them (asked once, here):
// "printers" the list (null when the listing failed or gave none), "printer" the default or else the
// first name (empty: the spooler's default), one copy, all pages with "1" in the range, spreads,
// marks and bleed off.
void open_print(CommandContext app);
// The body: the destination drop-down ("System default" without names), copies, All or Range: with
// the range text (editable either way), the three switches and "status".
void print_dialog(CommandContext app, Context& ctx, Dialog& dialog);
// OK runs "file.print" (on a worker for a person's print) and says "Sent {pages} page(s) to
// {printer}" in the status bar; a refusal brings the dialog back as it was with the error in
// "status".
Result confirm_print(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
