#pragma once
// The interface commands that switch one of the interface state's view flags (rulers, frame edges,
// guides, grids, threads, the snapping switches, the colour previews) and choose the display quality.
// Each switch takes an optional boolean "on" (without it, the flag flips) and answers {"on": flag};
// a switch that changes what the page images show has them rendered again.
#include <span>

#include "ui/menus/effects.hpp"

namespace qv::menus {

std::span<const UiHandler> view_switch_handlers();

}  // namespace qv::menus
