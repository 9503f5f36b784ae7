#pragma once
// Polygon Settings ("polygonSettings"): the number of sides and the star inset of the Polygon tool.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: the number of sides and the star inset as a percentage.
void polygon_settings(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "tool.polygonSettings" with the sides (6 when missing) and the inset (0 when it does not read).
Result confirm_polygon_settings(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
