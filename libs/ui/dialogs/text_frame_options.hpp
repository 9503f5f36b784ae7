#pragma once
// Text Frame Options ("textFrameOptions"): columns, gutter, insets, vertical justification and the
// column rule of text frames.
//
// Text Frame Options (Object > Text Frame Options…, or the Properties panel's Options) shows the columns,
// gutter, insets, vertical justification and column rule of the selected text frame (or the one holding
// the caret) in the document's unit; OK sets only the options whose text was changed, so several selected
// frames keep their own values for the rest, and a field that does not read brings the dialog back with
// the reason in the status bar.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// Fills the fields once from the target frame (the first selected item, else the frame holding the
// text selection; a new frame's values when that is no text frame): columns, gutter, the four insets,
// vertical justification and the column rule, lengths as text in the document's horizontal unit (the
// rule weight in points, the tint as a percentage). Fields already there stay; "_shown" keeps the
// values computed. Does nothing once "_shown" exists.
void seed_text_frame_options(CommandContext app, Dialog& dialog);
// The body: columns and gutter, inset spacing, vertical justification, the column rule.
void text_frame_options_dialog(CommandContext app, Context& ctx, Dialog& dialog);
// What the table draws: the fields seeded on the first frame, then the body.
void text_frame_options(CommandContext app, Context& ctx, Dialog& dialog);
// OK: the changed fields as "object.textFrameOptions" arguments (with "ids" of the frame holding the
// caret when nothing is selected), run once; null without running anything when nothing changed, or
// "Text Frame Options: " and the first field's problem without running anything. A field that does
// not read, or a refused command, brings the dialog back as typed, snapshot included, so that
// untouched fields still count as untouched on the next try; the error goes to the status bar.
Result confirm_text_frame_options(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
