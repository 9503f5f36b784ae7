#pragma once
// Paths the geometry benchmarks share.
#include <cmath>
#include <cstddef>

#include "geom/path.hpp"

namespace qv::bench {

// A closed wavy ring about (500, 500), radius 400 with 37 waves of 20: smooth anchors whose handles run
// along the circle's tangent and swing 3 points in and out, so every segment is a true cubic, and at
// 1,000 segments each one curls tighter than a 4-point stroke is wide.
inline PathData wavy_ring(std::size_t segments) {
  SubPath sp;
  sp.closed = true;
  const double step = 6.283185307179586 / double(segments);
  for (std::size_t i = 0; i < segments; ++i) {
    const double a = double(i) * step;
    const double r = 400 + 20 * std::sin(a * 37);
    const Point p{500 + r * std::cos(a), 500 + r * std::sin(a)};
    const Vec2 tangent{-std::sin(a) * r * step / 3, std::cos(a) * r * step / 3};
    const Vec2 wobble{std::cos(a) * 3, std::sin(a) * 3};
    sp.anchors.push_back(Anchor::with_handles(p, p - tangent + wobble, p + tangent - wobble));
  }
  return PathData{{sp}};
}

}  // namespace qv::bench
