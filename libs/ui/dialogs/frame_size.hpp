#pragma once
// The Rectangle dialog ("frameSize"): the position and size of the frame a tool's click asks for.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// A width and height given in points (JSON numbers) become text in picas.
void seed_frame_size(Dialog& dialog);
// The body: X, Y, width and height.
void frame_size(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "frame.create" at x, y with that width and height (72 points each when missing), in the spread,
// shape and content the tool gave. A failure brings the dialog back with the error in "status".
Result confirm_frame_size(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
