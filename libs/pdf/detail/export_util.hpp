#pragma once
// Small helpers shared by the export's sources.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "geom/affine.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv::pdf::detail {

// The box around the four corners of `r` mapped by `m`; any NaN makes the box NaN, so it overlaps
// nothing and the item is culled.
inline qv::Rect map_box(const Affine& m, const qv::Rect& r) {
  const qv::Point p[4] = {m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x1, r.y1}), m.apply({r.x0, r.y1})};
  qv::Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const qv::Point& q : p) {
    if (std::isnan(q.x) || std::isnan(q.y)) return {NAN, NAN, NAN, NAN};
    out.x0 = std::min(out.x0, q.x);
    out.y0 = std::min(out.y0, q.y);
    out.x1 = std::max(out.x1, q.x);
    out.y1 = std::max(out.y1, q.y);
  }
  return out;
}

// Boxes that share area or only touch; a box that is not finite overlaps nothing.
inline bool meets(const qv::Rect& a, const qv::Rect& b) {
  const bool finite = std::isfinite(a.x0) && std::isfinite(a.y0) && std::isfinite(a.x1) && std::isfinite(a.y1);
  return finite && b.x0 <= a.x1 && b.y0 <= a.y1 && a.x0 <= b.x1 && a.y0 <= b.y1;
}

// A path is filled only when it has subpaths and every one is closed.
inline bool all_closed(const PathData& path) {
  return !path.subpaths.empty() &&
         std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const SubPath& s) { return s.closed; });
}

// An unsigned decimal with an optional leading "+", as page ranges and cross-reference tables write
// them; nothing for anything else or a number past 64 bits.
inline std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// PDF readers refuse pages past 14,400 units either way (200 inches; a larger page would need a user
// unit, which is not written): a sheet that large is an export error rather than a file that does not
// open. The error's text for sheet `page` (from 1).
inline constexpr double kMostPageUnits = 14400;
inline std::string too_large_text(std::uint64_t page) {
  return "page " + std::to_string(page) + " is larger than PDF's 14,400-unit page limit";
}

// A placed file's bytes as a cache key: their XXH3-128 hash (a hit is confirmed by the bytes).
std::string file_key(std::span<const std::uint8_t> bytes);

}  // namespace qv::pdf::detail
