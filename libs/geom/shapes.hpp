#pragma once
// The basic shapes new page items start from. Each builder gives one subpath in a fixed anchor order
// (corner effects assign their four settings by anchor index, so the order is part of the contract).
#include <cstdint>

#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv::shapes {

// Open: two Corner anchors, (x0, y0) then (x1, y1).
PathData line(double x0, double y0, double x1, double y1);
// Closed, four Corner anchors clockwise on the page from the top left; the corners may be given in
// any order, and a NaN coordinate gives way to the other one of its axis.
PathData rectangle(const Rect& rect);
// Closed, four Smooth anchors (left, top, right, bottom): the ellipse inscribed in the rectangle.
PathData ellipse(const Rect& rect);
// Closed regular polygon of max(sides, 3) Corner anchors on the circle of `radius` about (cx, cy);
// with rotation 0 (degrees) the first vertex is at the top and the others follow clockwise.
PathData polygon(std::uint32_t sides, double cx, double cy, double radius, double rotation);
// Closed star of 2·max(points, 2) Corner anchors alternating between radius_a (first, at the top
// with rotation 0) and radius_b.
PathData star(std::uint32_t points, double cx, double cy, double radius_a, double radius_b, double rotation);

}  // namespace qv::shapes
