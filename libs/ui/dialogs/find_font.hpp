#pragma once
// Find/Replace Font ("findFont"): the fonts the active document uses, the missing ones marked, and the
// font to put in place of the one chosen.
//
// Find/Replace Font (Type menu) lists the fonts the document uses, missing ones in red, and OK replaces
// the chosen one by the family and style picked, in the text and in the styles.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the summary of the fonts in use, the list of them ("font.list", asked once and kept in
// "_fonts"; the missing ones marked in red) choosing "family" and "style", and the replacement's
// family and style ("toFamily", "toStyle").
void find_font(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "font.replace" with {family, style, toFamily, toStyle}; nothing runs (and nothing fails) when no
// font or no replacement family was chosen. Closed whatever the command answers; a refusal shows in
// the status bar.
Result confirm_find_font(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
