#pragma once
// Where a colour edit goes: the one rule every colour control shares (the swatches, the colour
// panels, the tool bar's fill and stroke proxy, the colour commands), so that they all agree on
// whether the selected text or the selected frames get the colour.
#include "ui/app.hpp"

namespace qv::ui::panels {

// True when there is an active document and either its selection is text (a range or a caret), or
// "formattingAffectsText" is on and a selected item is a text frame (ids that name no item are
// skipped). False without an active document.
bool colors_affect_text(const DesignApp& app);

}  // namespace qv::ui::panels
