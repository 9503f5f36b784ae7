#pragma once
// Raster tracing: the outlines of the inside pixels of a mask, as polygons on the pixel-corner grid,
// simplified with Ramer-Douglas-Peucker. Used to find clipping paths in placed images.
#include <cstdint>
#include <span>
#include <vector>

#include "geom/point.hpp"

namespace qv::trace {

// A closed polygon, implicitly closed from its last point back to its first. Pixel (x, y) covers the
// square (x, y)–(x + 1, y + 1), y growing downwards.
using Outline = std::vector<Point>;

// Ramer-Douglas-Peucker simplification keeping the first and last points: a point is dropped when
// epsilon is at least its distance from the chord of its range (from the range's first point when the
// chord is shorter than 1e-12). Two points or fewer come back unchanged. Runs without recursion, so
// outlines of any length are safe.
std::vector<Point> rdp(std::span<const Point> points, double epsilon);

// The boundaries of the mask's inside pixels (bytes other than 0; width × height bytes, row by row
// from the top). Outer boundaries run clockwise on the page, holes the other way. Loops whose area is
// below `min_area` (in pixels) are dropped; the rest are simplified with `epsilon` and returned in the
// order traced: by their start vertex, leftmost column first, then top to bottom. A width or height
// below 1, or a mask whose size is not width × height, gives no outlines.
std::vector<Outline> trace(std::span<const std::uint8_t> mask, std::int64_t width, std::int64_t height, double epsilon,
                           double min_area);

}  // namespace qv::trace
