#pragma once
// Small helpers shared by the export's sources.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "geom/path.hpp"

namespace qv::pdf::detail {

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

}  // namespace qv::pdf::detail
