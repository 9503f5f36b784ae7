#pragma once
// How the colour panels place small widgets on one row: the next widget a gap after the last one with
// its height centred on the row's middle, an 11-point label centred there, and the width of a button
// for its caption. The context must be the toolkit's current one. Interface thread only.
#include <string_view>

#include "kit/context.hpp"

namespace qv::ui::panels::swatches::layout {

// Places the next widget of the row `gap` points after the last one, its height centred on `mid`.
void next_at(float gap, float height, float mid);

// An 11-point label in `color`, centred on the row's middle `mid`, recorded as a label.
void small_label(Context& ui, std::string_view text, float mid, Color32 color);

// The width of an outline button showing `caption` (already translated): its 11-point text with 8
// points on either side, but at least `least`.
float caption_width(Context& ui, std::string_view caption, float least);

}  // namespace qv::ui::panels::swatches::layout
