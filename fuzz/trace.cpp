// Raster tracing of random masks: the first bytes give the width, epsilon and minimum area, the rest
// is the mask (a height that does not match the bytes left is refused, and tried too).
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/trace.hpp"

QV_FUZZ_TARGET(trace) {
  using namespace qv;
  fuzz::Input in(data);
  const std::int64_t width = 1 + in.byte() % 64;
  const double epsilon = in.byte() / 64.0;
  const double min_area = in.byte() / 16.0;
  const bool mismatched = in.byte() == 0xFF;
  const auto mask = data.subspan(data.size() - in.remaining());
  const std::int64_t height = std::int64_t(mask.size()) / width + (mismatched ? 1 : 0);
  (void)trace::trace(mask.first(std::size_t(std::min<std::int64_t>(std::int64_t(mask.size()), width * height))),
                     width, height, epsilon, min_area);
}
