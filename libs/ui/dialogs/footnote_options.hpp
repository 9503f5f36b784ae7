#pragma once
// Footnote Options ("footnoteOptions"): the active document's footnote numbering and formatting on one
// page, the footnote area's layout and the rule above on the other.
//
// Footnote Options (Type > Document Footnote Options…) edits the numbering, the reference and footnote
// formatting on one page, and the spacing, first baseline, column spanning and rule above on Layout; OK
// sends both pages at once (a length that does not read keeps the document's value) as one undo step, and
// comes back with the engine's message when it is refused.
#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The options' JSON form as the opener gave it, made editable: the rule spread into "rule." fields,
// the separator in shown notation, the Numbering and Formatting page first.
void seed_footnote_options(Dialog& dialog);
// The body: the page buttons ("tab"), then the Numbering and Formatting page, or the Layout page
// when "tab" is "layout"; "status" below.
void footnote_options(CommandContext app, Context& ctx, Dialog& dialog);
// What OK sends to "footnote.options": the options of both pages, "startAt" a whole number from 0 to
// 4294967295 (1 when it reads as no number), the separator in typed notation, the lengths in points
// (a bare number is points) with those that do not read left out, so the document keeps them; the
// rule's tint is never sent.
json::Object footnote_options_args(const Dialog& dialog);
// OK: both pages in one call, one undo step; a refusal brings the dialog back as it was, page and all.
Result confirm_footnote_options(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
