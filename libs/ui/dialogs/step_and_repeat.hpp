#pragma once
// Step and Repeat ("cmd:edit.stepAndRepeat"): the argument dialog of "edit.stepAndRepeat", a row of
// copies or a grid, with a live preview on the canvas.
#include <expected>
#include <string>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The arguments of "edit.stepAndRepeat" from its fields ({count, dx, dy}, or {rows, columns, dx, dy}
// with "grid" on; lengths in the active document's ruler units, 12 pt for an empty field, counts 1),
// or the error text of the first field that does not read.
std::expected<json::Value, std::string> step_and_repeat_params(CommandContext app, const Dialog& dialog);
// The body, which seeds the fields and keeps the live preview in step.
void step_and_repeat_dialog(CommandContext app, Context& ctx, Dialog& dialog);
// OK: the preview cancelled first, so that the real run starts from the document as it was, then the
// command; a failure brings the dialog back, preview off, with the error in "status".
Result confirm_step_and_repeat(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
