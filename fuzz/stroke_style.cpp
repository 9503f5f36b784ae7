// Patterned stroke outlines (wavy, hashed, bands) and the samples under them, on random paths and
// widths: each must end and stay within its element cap, however long the path.
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/stroke_style.hpp"

QV_FUZZ_TARGET(stroke_style) {
  using namespace qv;
  fuzz::Input in(data);
  const int which = in.byte() % 4;
  const double weight = in.length();
  const double tolerance = in.flag() ? 0.01 : in.length();
  const BezPath path = in.path(12);
  switch (which) {
    case 0: (void)stroke_style::wavy(path, weight, tolerance); break;
    case 1: (void)stroke_style::hashed(path, weight, tolerance); break;
    case 2: {
      std::vector<stroke_style::Band> bands(in.byte() % 4);
      for (auto& b : bands) b = {in.length() / 64.0, in.length() / 64.0};
      (void)stroke_style::stripes(path, bands, weight, tolerance);
      break;
    }
    default: (void)stroke_style::samples(path, weight); break;
  }
}
