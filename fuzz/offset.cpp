// Offset curves of random cubics and offset paths of random element lists.
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/detail/offset_cusps.hpp"
#include "geom/offset.hpp"
#include "geom/stroke_style.hpp"

// Reads distance, tolerance and shape from the input in a fixed order and discards every result,
// so only a crash, a hang or a sanitizer report counts as a finding.
QV_FUZZ_TARGET(offset) {
  using namespace qv;
  fuzz::Input in(data);
  const double distance = in.flag() ? in.length() : -in.length();
  const double tolerance = in.flag() ? 0.01 : in.length();
  if (in.flag()) {
    // Braces evaluate left to right, so the same bytes give the same four points with any
    // compiler; parentheses would leave the order open.
    const CubicBez c{in.point(), in.point(), in.point(), in.point()};
    (void)qv::detail::cubic_cusps(c);
    (void)qv::detail::offset_reversals(c, distance);
    (void)offset_cubic(c, distance, tolerance);
  } else {
    (void)stroke_style::offset_path(in.path(16), distance, tolerance);
  }
}
