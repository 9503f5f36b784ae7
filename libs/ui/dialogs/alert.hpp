#pragma once
// The message ("alert"): a title, an optional file heading and a message, with OK alone.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the file heading ("file") and the message wrapped at 420 points.
void alert(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
