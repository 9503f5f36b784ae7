/*
 * Spreads a line's width difference evenly over its word spaces and advances a tab by its own
 * space width; the other functions change nothing and return empty or null results.
 */
#include "compose/detail/stand_ins.hpp"

#include <algorithm>
#include <cmath>

namespace qv::compose::detail {

void apply_desired_spacing(std::span<shape::Glyph>, const attrs::ParaProps&) {}

std::vector<hyphen::LangRange> foreign_ranges(std::size_t, std::size_t) { return {}; }

void distribute(std::span<const shape::Glyph> line, std::span<const std::size_t> word_spaces,
                const breaker::Spacing& spacing, double delta, std::span<double> advances, std::span<double>) {
  // Without word spaces the share below would divide by zero.
  if (word_spaces.empty() || !std::isfinite(delta)) return;
  const double share = delta / static_cast<double>(word_spaces.size());
  for (const std::size_t i : word_spaces) {
    if (i >= line.size() || i >= advances.size()) continue;
    double d = share;
    if (d < 0) {
      // A space shrinks no further than its minimum: -6 over three spaces 4 wide, desired 1 and
      // minimum 0.75, takes 1 from each, not 2.
      const double room = line[i].space_width * std::max(spacing.word_desired - spacing.word_min, 0.0);
      d = std::max(d, -std::max(room, 0.0));
    }
    advances[i] += d;
  }
}

DropCap split_drop_cap(std::span<shape::Glyph>, std::size_t, std::uint32_t) { return {}; }

void prepend_label(std::vector<shape::Glyph>&, const std::string&) {}

double tab_advance(const shape::Glyph& tab, std::span<const attrs::TabStop>, double, double) {
  // A negative width counts as 0, so a tab never moves backwards.
  return std::max(tab.space_width, 0.0);
}

const attrs::TabStop* tab_stop_at(std::span<const attrs::TabStop>, double) { return nullptr; }

}  // namespace qv::compose::detail
