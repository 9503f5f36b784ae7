#pragma once
// Ruby ("ruby"): the reading set over the selected text.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the reading ("text") and a hint.
void ruby(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "type.ruby" with the text; an empty text removes the reading.
Result confirm_ruby(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
