#pragma once
// Freehand fitting: turning the points of a pencil stroke (or samples of a stretch of path being
// smoothed) into anchors with smooth handles.
#include <span>
#include <vector>

#include "geom/path.hpp"
#include "geom/point.hpp"

namespace qv::freehand {

// Ramer-Douglas-Peucker simplification without recursion, keeping the first and last points; the
// tolerance is raised to at least 0.001. Points are kept in input order.
std::vector<Point> simplify(std::span<const Point> points, double tolerance);

// Anchors through the thinned and simplified points, each with handles along the line through its
// neighbours (kind Smooth); the ends of an open stroke are Corner anchors without handles. A closed
// stroke drops its last point when it ends within 4 × tolerance of its start. The caller makes the
// subpath and decides whether it is closed.
std::vector<Anchor> fit(std::span<const Point> points, bool closed, double tolerance);

}  // namespace qv::freehand
