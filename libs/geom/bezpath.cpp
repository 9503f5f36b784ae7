/*
 * Collects, bounds and transforms a path's elements, the first two through the segment walk in the
 * header.
 */
#include "geom/bezpath.hpp"

#include <optional>

#include "geom/affine.hpp"

namespace qv {

std::vector<PathSeg> BezPath::segments() const {
  std::vector<PathSeg> out;
  // An element yields at most one segment, so this never reallocates.
  out.reserve(elements.size());
  for_each_segment([&out](const PathSeg& s) { out.push_back(s); });
  return out;
}

Rect BezPath::bounding_box() const {
  // Starts unset because uniting with a zero Rect would pull (0, 0) into the box.
  std::optional<Rect> box;
  for_each_segment([&box](const PathSeg& s) {
    const Rect r = s.bounds();
    box = box ? box->united(r) : r;
  });
  return box.value_or(Rect{});
}

void BezPath::apply_affine(const Affine& m) {
  for (PathEl& el : elements) {
    // Only the points the element uses: the unused ones stay (0, 0) so equal elements stay equal.
    const int used = el.kind == PathElKind::ClosePath ? 0
                     : el.kind == PathElKind::QuadTo  ? 2
                     : el.kind == PathElKind::CubicTo ? 3
                                                      : 1;
    // Mapping control points maps the whole curve, since Bezier curves are affine-invariant.
    for (int i = 0; i < used; ++i) el.p[std::size_t(i)] = m.apply(el.p[std::size_t(i)]);
  }
}

}  // namespace qv
