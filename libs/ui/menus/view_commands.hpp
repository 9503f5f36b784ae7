#pragma once
// The interface commands that change how the active document is shown without changing it.
//
// The switches (frame edges, rulers, guides, grids, threads, hidden characters, tags, the snapping
// switches, the flattener and overprint previews, dynamic spelling) each flip one flag of the
// interface state and answer its new value; they take no "on". The colour previews ("view.proofColors"
// and "window.richBlack") do take an optional "on". The screen modes, the display qualities, the
// soft-proof setup, the separations preview and the smart-guide options set their members; whatever
// changes the page images has every canvas tile rendered again.
//
// Zooming, fitting, going to a page and turning the spread in view act on the canvas's view of the
// active document; before the canvas has been drawn once (no canvas rectangle) zoom and fit do
// nothing and answer null.
#include <span>

#include "ui/menus/effects.hpp"

namespace qv::menus {

std::span<const UiHandler> view_handlers();

}  // namespace qv::menus
