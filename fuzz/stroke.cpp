// Stroke expansion of random paths at random widths, joins, caps, miter limits and tolerances.
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/stroke.hpp"

QV_FUZZ_TARGET(stroke) {
  using namespace qv;
  fuzz::Input in(data);
  stroke::Style style;
  style.width = in.length();
  style.join = static_cast<stroke::Join>(in.byte() % 3);
  style.start_cap = static_cast<stroke::Cap>(in.byte() % 3);
  style.end_cap = static_cast<stroke::Cap>(in.byte() % 3);
  style.miter_limit = in.length();
  const double tolerance = in.flag() ? 0.01 : in.length();
  (void)stroke::outline(in.path(16), style, tolerance);
}
