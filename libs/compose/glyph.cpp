#include "compose/glyph.hpp"

#include <bit>
#include <cstdint>

#include "doc/attrs/language.hpp"

namespace qv::shape {

// Every field of a run's metrics is compared by same_bits: one added to RunMetrics must be compared
// there too, and this size with it.
static_assert(sizeof(RunMetrics) == 120, "a run metrics field that same_bits does not compare");

bool same_bits(const RunMetrics& a, const RunMetrics& b) noexcept {
  if (&a == &b) return true;
  // Equal is the common case, where every field is read: the fields are folded into one test rather
  // than one branch each.
  const auto differ = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) ^ std::bit_cast<std::uint64_t>(y); };
  const std::uint64_t doubles =
      differ(a.x_scale, b.x_scale) | differ(a.y_scale, b.y_scale) | differ(a.size, b.size) |
      differ(a.leading, b.leading) | differ(a.ascent, b.ascent) | differ(a.descent, b.descent) |
      differ(a.cap_height, b.cap_height) | differ(a.x_height, b.x_height) |
      differ(a.em_box_ratio, b.em_box_ratio) | differ(a.baseline_offset, b.baseline_offset) |
      differ(a.space_width, b.space_width);
  const unsigned small =
      (static_cast<unsigned>(a.leading_model) ^ static_cast<unsigned>(b.leading_model)) |
      (static_cast<unsigned>(a.character_alignment) ^ static_cast<unsigned>(b.character_alignment)) |
      (unsigned{a.no_break} ^ unsigned{b.no_break}) | (unsigned{a.allow_kashidas} ^ unsigned{b.allow_kashidas}) |
      (unsigned{a.direction} ^ unsigned{b.direction}) |
      (std::bit_cast<std::uint32_t>(a.lang) ^ std::bit_cast<std::uint32_t>(b.lang));
  return doubles == 0 && small == 0 && a.face == b.face;
}

RunMetrics& Glyph::own_run() {
  auto own = std::make_shared<RunMetrics>(metrics());
  RunMetrics& out = *own;
  run = std::move(own);
  return out;
}

std::array<char, 4> primary_subtag(std::string_view tag) {
  const std::string_view primary = attrs::language_subtag(tag);
  if (primary.size() < 2 || primary.size() > 3) return {};
  std::array<char, 4> out{};
  for (std::size_t n = 0; n < primary.size(); ++n) {
    const char c = primary[n];
    const bool upper = c >= 'A' && c <= 'Z';
    if (!upper && !(c >= 'a' && c <= 'z')) return {};
    out[n] = upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace qv::shape
