#include "kit/detail/opaque_rows.hpp"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::ui::detail {
namespace {

// The first texel from `i` on whose opacity is not `opaque`, or `width`: four texels a step where
// they all agree, as a page image's paper and the clear texels around it do over long runs.
std::uint32_t run_end(const Color32* row, std::uint32_t i, std::uint32_t width, bool opaque) {
  static_assert(sizeof(Color32) == 4);
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; i + 4 <= width; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alpha), alpha));
    if (same != (opaque ? 0xffff : 0)) break;
  }
#endif
  while (i < width && (row[i].a == 255) == opaque) ++i;
  return i;
}

}  // namespace

void OpaqueRows::note(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                      const Color32* pixels) {
  const std::uint32_t x1 = x + width;
  for (std::uint32_t r = 0; r < height && y + r < rows_.size(); ++r) {
    const Color32* row = pixels + std::size_t(r) * width;
    const auto [a, b] = rows_[y + r];
    std::pair<std::uint32_t, std::uint32_t> best{0, 0};
    const auto offer = [&](std::uint32_t s, std::uint32_t e) {
      if (e > s && e - s > best.second - best.first) best = {s, e};
    };
    // What stays known left and right of the rectangle: the run cut at its edges.
    const bool left = a < b && a < x, right = a < b && b > x1;
    if (left) offer(a, std::min(b, x));
    if (right) offer(std::max(a, x1), b);
    // The opaque runs inside, the first joined to the run on the left where that reaches the
    // rectangle's edge, the last to the one on the right where that starts at its other edge.
    std::uint32_t i = 0;
    while (i < width) {
      const std::uint32_t s = run_end(row, i, width, false);
      i = run_end(row, s, width, true);
      if (i == s) break;
      const std::uint32_t rs = s == 0 && left && b >= x ? a : x + s;
      const std::uint32_t re = i == width && right && a <= x1 ? b : x + i;
      offer(rs, re);
    }
    rows_[y + r] = best;
  }
}

std::optional<std::array<std::uint32_t, 4>> OpaqueRows::box_within(std::uint32_t x0, std::uint32_t y0,
                                                                    std::uint32_t x1, std::uint32_t y1) const {
  if (x0 >= x1 || y0 >= y1 || y1 > rows_.size()) return std::nullopt;
  const auto holds = [&](std::uint32_t y) { return std::max(rows_[y].first, x0) < std::min(rows_[y].second, x1); };
  while (y0 < y1 && !holds(y0)) ++y0;
  while (y1 > y0 && !holds(y1 - 1)) --y1;
  if (y0 >= y1) return std::nullopt;
  for (std::uint32_t y = y0; y < y1; ++y) {
    x0 = std::max(x0, rows_[y].first);
    x1 = std::min(x1, rows_[y].second);
    if (x0 >= x1) return std::nullopt;
  }
  return std::array<std::uint32_t, 4>{x0, y0, x1, y1};
}

}  // namespace qv::ui::detail
