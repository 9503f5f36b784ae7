#include "geom/shapes.hpp"

#include <cmath>
#include <utility>

#include "geom/detail/numbers.hpp"

namespace qv::shapes {
namespace {

// fmin/fmax let a NaN coordinate give way to the other one.
struct Normalized {
  double minx, miny, maxx, maxy;
};
Normalized normalize(const Rect& r) {
  return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

PathData single(std::vector<Anchor> anchors, bool closed) {
  PathData path;
  path.subpaths.push_back({std::move(anchors), closed});
  return path;
}

constexpr double kTau = detail::kTwoPi;
constexpr double kDegree = detail::kPi / 180.0;
constexpr double kQuarterTurn = detail::kPi / 2.0;

// Vertex i of n on a circle, vertex 0 at the top for rotation 0. The sum is formed in this order so
// that the vertices come out the same on every build.
Point vertex(std::uint64_t i, std::uint64_t n, double cx, double cy, double r, double rotation) {
  const double angle = double(i) * kTau / double(n) + (rotation * kDegree - kQuarterTurn);
  return {cx + r * std::cos(angle), cy + r * std::sin(angle)};
}

}  // namespace

PathData line(double x0, double y0, double x1, double y1) {
  return single({Anchor::corner({x0, y0}), Anchor::corner({x1, y1})}, false);
}

PathData rectangle(const Rect& rect) {
  const Normalized r = normalize(rect);
  return single({Anchor::corner({r.minx, r.miny}), Anchor::corner({r.maxx, r.miny}),
                 Anchor::corner({r.maxx, r.maxy}), Anchor::corner({r.minx, r.maxy})},
                true);
}

PathData ellipse(const Rect& rect) {
  const Normalized r = normalize(rect);
  const double cx = (r.minx + r.maxx) / 2.0, cy = (r.miny + r.maxy) / 2.0;
  const double rx = (r.maxx - r.minx) / 2.0, ry = (r.maxy - r.miny) / 2.0;
  const double kx = detail::kKappa * rx, ky = detail::kKappa * ry;
  // Kinds are set, not derived: a flat ellipse still has smooth anchors.
  constexpr auto smooth = AnchorKind::Smooth;
  return single({{{cx - rx, cy}, {cx - rx, cy + ky}, {cx - rx, cy - ky}, smooth},
                 {{cx, cy - ry}, {cx - kx, cy - ry}, {cx + kx, cy - ry}, smooth},
                 {{cx + rx, cy}, {cx + rx, cy - ky}, {cx + rx, cy + ky}, smooth},
                 {{cx, cy + ry}, {cx + kx, cy + ry}, {cx - kx, cy + ry}, smooth}},
                true);
}

PathData polygon(std::uint32_t sides, double cx, double cy, double radius, double rotation) {
  const std::uint64_t n = std::max<std::uint64_t>(sides, 3);
  std::vector<Anchor> anchors;
  anchors.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) anchors.push_back(Anchor::corner(vertex(i, n, cx, cy, radius, rotation)));
  return single(std::move(anchors), true);
}

PathData star(std::uint32_t points, double cx, double cy, double radius_a, double radius_b, double rotation) {
  // 64-bit so that twice a large count does not wrap.
  const std::uint64_t n = 2 * std::max<std::uint64_t>(points, 2);
  std::vector<Anchor> anchors;
  anchors.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    anchors.push_back(Anchor::corner(vertex(i, n, cx, cy, i % 2 == 0 ? radius_a : radius_b, rotation)));
  return single(std::move(anchors), true);
}

}  // namespace qv::shapes
