#pragma once
// The outline a page item is drawn along: what the screen, PDF export and the outlines of its text
// all follow, so that they agree.
#include "geom/bezpath.hpp"

namespace qv {

struct Item;

// The item's path with its corner options drawn in (the plain path when no corner is active), in the
// item's own coordinates.
BezPath drawn_path(const Item& item);

}  // namespace qv
