#include "geom/detail/rdp.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace qv::detail {

std::vector<Point> rdp_keep(std::span<const Point> points, double epsilon, double degenerate_chord) {
  const std::size_t n = points.size();
  if (n <= 2) return {points.begin(), points.end()};
  std::vector<bool> kept(n, false);
  kept[0] = kept[n - 1] = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [start, end] = stack.back();
    if (end - start < 2) {
      stack.pop_back();
      continue;
    }
    const Point a = points[start], b = points[end];
    const double chord = distance(a, b);
    const bool degenerate = chord < degenerate_chord;
    // Starts below every distance, and a NaN distance never replaces it, so `best` is never NaN.
    double best = -1.0;
    std::size_t index = start + 1;
    for (std::size_t i = start + 1; i < end; ++i) {
      const double d = degenerate ? distance(points[i], a) : std::abs(cross(b - a, points[i] - a)) / chord;
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (!(epsilon >= best)) {
      kept[index] = true;
      stack.back() = {start, index};
      stack.push_back({index, end});  // the later half first; the order does not change the result
    } else {
      stack.pop_back();
    }
  }
  std::vector<Point> out;
  for (std::size_t i = 0; i < n; ++i)
    if (kept[i]) out.push_back(points[i]);
  return out;
}

}  // namespace qv::detail
