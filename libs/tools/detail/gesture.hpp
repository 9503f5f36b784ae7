#pragma once
// The conventions every drawing tool shares: how far a press must move to become a drag, in screen
// pixels made canvas units at the view's zoom.
#include <algorithm>

#include "tools/context.hpp"

namespace qv::tools::detail {

inline constexpr double kDragPixels = 3;

// Screen pixels as canvas units; the zoom is never taken below 1e-9.
inline double pixels(const ToolContext& ctx, double n) { return n / std::max(ctx.zoom, 1e-9); }
inline double drag_threshold(const ToolContext& ctx) { return pixels(ctx, kDragPixels); }

}  // namespace qv::tools::detail
