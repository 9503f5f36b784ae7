/*
 * Builds a run style from resolved character attributes, with its sizes, tints and offsets
 * clamped, and hands it to a table that keeps one copy of each distinct style. The table is
 * searched from the front by equality, so the cost of an intern grows with the number of distinct
 * styles. The index returned is the style's position in `styles_`.
 */
#include <algorithm>
#include <cmath>

#include "compose/detail/run_style_seam.hpp"
#include "doc/char_attrs.hpp"
#include "doc/limits.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose::seam {

std::uint32_t StyleTable::intern(const attrs::CharProps& a, const fonts::ScopedFonts& fonts) {
  RunStyle s;
  // Set before the underline and strike, whose defaults are fractions of it: at a size of 20 the
  // offsets are 2.4 and −6 and both weights about 1.43.
  s.size = limits::clamp_size(a.size, 0.1, 1296, 12);
  s.fill = a.fill;
  s.fill_tint = static_cast<float>(limits::clamp_scale(a.fill_tint, 0, 1, 1));
  s.stroke = a.stroke;
  s.stroke_tint = static_cast<float>(limits::clamp_scale(a.stroke_tint, 0, 1, 1));
  s.stroke_weight = limits::clamp_size(a.stroke_weight, 0, 800, 1);
  s.skew = limits::clamp_scale(a.skew, -85, 85, 0);
  s.underline = a.underline;
  s.underline_color = a.underline_color.empty() ? a.fill : a.underline_color;
  s.underline_offset = limits::clamp_size(a.underline_offset.value_or(0.12 * s.size), -1296, 1296, 0);
  s.underline_weight = limits::clamp_size(a.underline_weight.value_or(s.size / 14), 0, 800, 0);
  // A tint of the underline's own counts only along with a colour of its own; otherwise colour and
  // tint both come from the fill.
  s.underline_tint = a.underline_color.empty() ? s.fill_tint
                                               : static_cast<float>(limits::clamp_scale(a.underline_tint, 0, 1, 1));
  s.strike = a.strikethrough;
  s.strike_color = a.strikethrough_color.empty() ? a.fill : a.strikethrough_color;
  s.strike_offset = -limits::clamp_size(a.strikethrough_offset.value_or(0.3 * s.size), -1296, 1296, 0);
  s.strike_weight = limits::clamp_size(a.strikethrough_weight.value_or(s.size / 14), 0, 800, 0);
  s.strike_tint = a.strikethrough_color.empty()
                      ? s.fill_tint
                      : static_cast<float>(limits::clamp_scale(a.strikethrough_tint, 0, 1, 1));
  // Only the family is asked for; the font style plays no part in this flag.
  s.font_missing = !fonts.has_exact_family(a.font_family);
  s.spaced = std::abs(a.tracking) > 1e-9 || a.kerning.kind == attrs::Kerning::Kind::manual;
  s.inserted = a.change == attrs::ChangeMark::inserted;
  if (!a.conditions.empty()) s.condition = a.conditions.front();
  if (!a.xml_tag.empty()) s.xml_tag = a.xml_tag;
  return intern(std::move(s));
}

std::uint32_t StyleTable::intern(RunStyle style) {
  // Equality covers the whole style, so one differing field makes a new entry: with three styles
  // held, a fourth look gets index 3.
  const auto it = std::find(styles_.begin(), styles_.end(), style);
  if (it != styles_.end()) return static_cast<std::uint32_t>(it - styles_.begin());
  styles_.push_back(std::move(style));
  return static_cast<std::uint32_t>(styles_.size() - 1);
}

}  // namespace qv::compose::seam
