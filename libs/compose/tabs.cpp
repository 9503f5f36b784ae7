// Tab advances, drop caps and list labels (see detail/tabs.hpp).
#include "compose/detail/tabs.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "compose/detail/lengths.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose::detail {

namespace {

// A stop within this distance past the pen counts as already reached, so a tab at a stop moves on
// to the next one.
constexpr double kTabTolerance = 0.01;
constexpr double kDefaultTabStep = 36;
constexpr std::uint32_t kMaxDropCapLines = 25;
constexpr double kMaxDropCapScale = 1000;

// Where the text a tab places ends: at the next tab or forced break.
bool ends_tab_text(char32_t c) { return c == 0x09 || shape::is_forced_break(c); }

}  // namespace

// The target is the first listed stop past the pen, the indent, or the next default step. `stop`
// is set only in the first case, and `following` matters only then, because just a listed stop has
// an alignment. A pen that is not finite leaves the result at its defaults.
TabAdvance tab_advance(std::span<const attrs::TabStop> stops, std::span<const shape::Glyph> following,
                       double indent_x, double pen_x) {
  TabAdvance out;
  if (!std::isfinite(pen_x)) return out;
  const double beyond = pen_x + kTabTolerance;
  const attrs::TabStop* stop = nullptr;
  // Takes the first match, not the nearest, so the stops must come in ascending position.
  for (const attrs::TabStop& s : stops) {
    if (std::isfinite(s.position) && s.position > beyond) {
      stop = &s;
      break;
    }
  }
  const bool indent = std::isfinite(indent_x) && indent_x > beyond;
  // The indent acts as an unlisted stop when it is nearer; on a tie the listed stop wins and keeps
  // its alignment.
  if (!stop || (indent && indent_x < stop->position)) {
    // Default steps count from x 0, not from the pen: pen 40 goes to 72, an advance of 32, and pen
    // 36 also goes to 72.
    const double target = indent ? indent_x : (std::floor(pen_x / kDefaultTabStep) + 1) * kDefaultTabStep;
    out.advance = clamp_length(target - pen_x);
    return out;
  }
  out.stop = stop;
  const double d = stop->position - pen_x;
  double width = 0;
  double before_char = 0;
  bool found_char = false;
  char32_t align_char = '.';
  if (!stop->align_on.empty()) {
    std::size_t i = 0;
    align_char = utf8::next_code_point(stop->align_on, i);
  }
  for (const shape::Glyph& g : following) {
    if (ends_tab_text(g.ch)) break;
    // Only the first occurrence counts, and its own advance is left out of `before_char`.
    if (!found_char && g.ch == align_char) {
      found_char = true;
      before_char = width;
    }
    if (std::isfinite(g.advance)) width += g.advance;
  }
  double advance = d;
  switch (stop->align) {
    case attrs::TabAlign::left: break;
    case attrs::TabAlign::center: advance = d - width / 2; break;
    case attrs::TabAlign::right: advance = d - width; break;
    // Puts the left edge of the character on the stop. With stop 100, pen 20 and glyphs 5 wide,
    // "12.5" gives 80 - 10 = 70; "125" has no match and aligns right, 80 - 15 = 65.
    case attrs::TabAlign::char_: advance = d - (found_char ? before_char : width); break;
  }
  out.advance = clamp_length(advance);
  return out;
}

// Moves the cap's glyphs out of the front of `glyphs`, leaving the body text there. With no glyph
// before `end_byte` it returns nothing and `glyphs` is unchanged.
std::optional<DropCap> split_drop_cap(const fonts::FontDb& db, std::vector<shape::Glyph>& glyphs,
                                      std::size_t end_byte, const DropCapSettings& settings) {
  std::size_t letters = 0;
  while (letters < glyphs.size() && glyphs[letters].text_pos < end_byte) ++letters;
  if (letters == 0) return std::nullopt;
  // Spaces after the letters leave the body with the cap, and `end` grows to cover their bytes,
  // but they add nothing to `width`.
  std::size_t spaces = letters;
  while (spaces < glyphs.size() && shape::is_space_like(glyphs[spaces])) ++spaces;

  DropCap out;
  out.glyphs.assign(std::make_move_iterator(glyphs.begin()),
                    std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(spaces)));
  glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(spaces));
  out.letters = letters;
  out.end = end_byte;
  for (std::size_t i = letters; i < spaces; ++i)
    out.end = std::max(out.end, out.glyphs[i].text_pos + out.glyphs[i].text_len);
  // At least 1, so the unsigned `lines - 1` below cannot wrap.
  out.lines = std::clamp<std::uint32_t>(settings.lines, 1, kMaxDropCapLines);

  // The body's metrics: its first text glyph's, else the paragraph's.
  double leading = settings.leading, cap_height = settings.cap_height;
  // The cap is already erased from `glyphs`, so this finds body text and not the cap itself.
  for (const shape::Glyph& g : glyphs) {
    if (g.text_len > 0 && g.metrics().cap_height > 0) {
      leading = g.metrics().leading;
      cap_height = g.metrics().cap_height;
      break;
    }
  }
  if (settings.snap_to_grid && settings.grid_step > 0) {
    // Rounds up to whole grid steps: leading 14 on a step of 12 becomes 24. The 1e-6 keeps
    // rounding noise just above 12 from costing a second step.
    const double snapped = std::max(std::ceil(leading / settings.grid_step - 1e-6), 1.0) * settings.grid_step;
    if (std::isfinite(snapped) && snapped > 0) leading = snapped;
  }
  out.depth = clamp_length(leading * (out.lines - 1));

  double tallest = 0;
  for (std::size_t i = 0; i < letters; ++i)
    if (std::isfinite(out.glyphs[i].metrics().cap_height))
      tallest = std::max(tallest, out.glyphs[i].metrics().cap_height);
  // Makes the tallest letter span the body's cap height plus the depth: 3 lines of leading 12 with
  // both cap heights 7 give (7 + 24) / 7, about 4.43. A one-line cap may shrink but not grow.
  double scale = tallest > 0 ? (cap_height + out.depth) / tallest : 1.0;
  if (out.lines == 1) scale = std::min(scale, 1.0);
  scale = std::min(scale, kMaxDropCapScale);
  // The negated test also catches NaN, which passes through the `std::min` calls above.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  for (shape::Glyph& g : out.glyphs) {
    g.advance *= scale;
    g.x_offset *= scale;
    g.y_offset *= scale;
    shape::RunMetrics& m = g.own_run();
    m.x_scale *= scale;
    m.y_scale *= scale;
    m.size *= scale;
    m.leading *= scale;
    m.ascent *= scale;
    m.descent *= scale;
    m.cap_height *= scale;
    m.x_height *= scale;
  }

  if (settings.align_left && out.glyphs[0].face()) {
    const shape::Glyph& first = out.glyphs[0];
    const std::shared_ptr<const BezPath> outline = db.outline(*first.face(), first.glyph_id);
    if (outline && !outline->empty()) {
      // Uses the metrics and offset already enlarged above, so the shift is in the cap's final
      // size; this has to follow the scaling loop.
      const double left = outline->bounding_box().x0 * first.metrics().x_scale + first.x_offset;
      if (std::isfinite(left)) out.shift = left;
    }
  }

  // Starts at the shifted position, so tabs inside the cap measure from where its letters stand.
  double pen = settings.start_x - out.shift;
  const std::span<shape::Glyph> letter_glyphs(out.glyphs.data(), letters);
  for (std::size_t i = 0; i < letters; ++i) {
    shape::Glyph& g = letter_glyphs[i];
    // Replaces the tab's scaled advance, which has no meaning as a distance to a stop. The text it
    // aligns ends with the cap's letters.
    if (g.ch == 0x09)
      g.advance = tab_advance(settings.stops, letter_glyphs.subspan(i + 1), settings.start_x, pen).advance;
    if (std::isfinite(g.advance)) pen += g.advance;
    out.width += std::isfinite(g.advance) ? g.advance : 0.0;
  }
  out.width = clamp_length(out.width);
  return out;
}

// Returns how many glyphs went in at the front; an index into `glyphs` taken earlier has to move
// up by that count.
std::size_t prepend_label(const fonts::ScopedFonts& fonts, std::vector<shape::Glyph>& glyphs, std::string_view label,
                          std::size_t text_pos, const attrs::CharProps& chars, shape::StyleTable& table,
                          const shape::ShapingSettings& settings, attrs::TextDirection direction) {
  if (label.empty()) return 0;
  const std::vector<shape::Glyph> shaped = shape::shape_label(fonts, label, text_pos, chars, table, settings, direction);
  glyphs.insert(glyphs.begin(), shaped.begin(), shaped.end());
  return shaped.size();
}

}  // namespace qv::compose::detail
