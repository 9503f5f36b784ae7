// Freehand fitting of random pencil strokes, open and closed, at random tolerances.
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/freehand.hpp"

QV_FUZZ_TARGET(freehand) {
  using namespace qv;
  fuzz::Input in(data);
  const bool closed = in.flag();
  const double tolerance = in.length();
  std::vector<Point> points;
  while (!in.empty() && points.size() < 4096) points.push_back(in.point());
  (void)freehand::simplify(points, tolerance);
  (void)freehand::fit(points, closed, tolerance);
}
