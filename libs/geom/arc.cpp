#include "geom/arc.hpp"

#include <algorithm>
#include <cmath>

#include "geom/detail/numbers.hpp"

namespace qv::arc {
namespace {

constexpr double kQuarter = detail::kPi / 2;
// Radial error of one quarter-turn cubic with handles 4/3·tan(θ/4), per unit radius; the error of an
// arc of angle θ falls as θ⁶.
constexpr double kQuarterError = 2.7e-4;
constexpr int kMaxPieces = 1024;

}  // namespace

void append_cubics(Point c, Vec2 a, Vec2 b, double sweep, double tolerance, std::vector<CubicBez>& out) {
  const double radius = length(a);
  if (!std::isfinite(sweep) || sweep == 0.0 || !(radius > 0.0) || !std::isfinite(radius)) return;
  double wanted = std::ceil(std::abs(sweep) / kQuarter - 1e-12);
  if (tolerance > 0.0 && radius * kQuarterError > tolerance)
    wanted = std::ceil(std::abs(sweep) / kQuarter * std::pow(radius * kQuarterError / tolerance, 1.0 / 6.0));
  // Clamped as a double: a huge or NaN count must not reach the integer conversion.
  const int pieces = wanted >= 1.0 ? int(std::min(wanted, double(kMaxPieces))) : 1;
  const double step = sweep / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  auto at = [&](double phi) { return c + a * std::cos(phi) + b * std::sin(phi); };
  auto tangent = [&](double phi) { return b * std::cos(phi) - a * std::sin(phi); };
  Point start = at(0.0);
  for (int i = 0; i < pieces; ++i) {
    const double phi0 = step * i, phi1 = i + 1 == pieces ? sweep : step * (i + 1);
    const Point end = at(phi1);
    out.push_back({start, start + tangent(phi0) * k, end - tangent(phi1) * k, end});
    start = end;
  }
}

BezPath circle(Point center, double radius) {
  BezPath path;
  if (!(radius > 0.0) || !std::isfinite(radius)) return path;
  const double r = radius, h = radius * detail::kKappa, x = center.x, y = center.y;
  path.move_to({x + r, y});
  path.cubic_to({x + r, y + h}, {x + h, y + r}, {x, y + r});
  path.cubic_to({x - h, y + r}, {x - r, y + h}, {x - r, y});
  path.cubic_to({x - r, y - h}, {x - h, y - r}, {x, y - r});
  path.cubic_to({x + h, y - r}, {x + r, y - h}, {x + r, y});
  path.close_path();
  return path;
}

}  // namespace qv::arc
