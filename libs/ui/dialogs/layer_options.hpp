#pragma once
// Object Layer Options ("layerOptions"): which layers of a placed PDF show.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: a check box per layer of "layers", writing only each layer's "visible".
void layer_options(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "object.layerOptions" with the names of the layers left unticked.
Result confirm_layer_options(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
