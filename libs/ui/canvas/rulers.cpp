#include "ui/canvas/rulers.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "ui/canvas/frame.hpp"

namespace qv::ui::canvas {
namespace {

struct UnitRule {
  double base;
  std::array<std::uint32_t, 3> subdivisions;  // 0 ends a shorter list
};

constexpr double kCm = 72 / 2.54;

UnitRule rule_of(Unit unit) {
  switch (unit) {
    case Unit::points:
    case Unit::inches:
    case Unit::inchesDecimal:
    case Unit::pixels: return {72, {8, 4, 2}};
    case Unit::picas: return {12, {6, 3, 2}};
    case Unit::millimeters:
    case Unit::centimeters: return {kCm, {10, 5, 2}};
    case Unit::ciceros: return {units::kPointsPerCicero, {6, 3, 2}};
    case Unit::agates: return {72, {14, 7, 2}};
    case Unit::q:
    case Unit::ha: return {kCm, {4, 2, 0}};
  }
  return {72, {8, 4, 2}};
}

constexpr float kMajor = kRulerBand;
constexpr float kHalfTick = 7, kMinorTick = 4;
constexpr float kNumberSize = 9;

// The slot whose centre is nearest to the view's middle (the first on a tie). With spreads side by
// side this is the one whose horizontal centre is nearest; with spreads stacked (as the canvas lays
// them out) the one nearest vertically, so the vertical ruler counts from the spread in view rather
// than from the first spread of the document.
const tools::SpreadSlot* zero_slot(const tools::CanvasLayout& layout, Point middle) {
  const std::optional<std::size_t> i = layout.nearest_centre(middle);
  return i ? &layout.slots[*i] : nullptr;
}

// The ticks of one ruler along its axis. `lo` and `hi` are the canvas rectangle's edges as canvas
// coordinates relative to the zero; `at(v)` places a canvas offset from the zero on screen along the
// axis; `tick(pos, length)` draws a tick reaching `length` from the canvas edge; `label(pos, text)`
// a number.
template <typename At, typename Tick, typename Label>
void ticks(const RulerStep& rs, double points_per_unit, double lo, double hi, At at, Tick tick, Label label) {
  const double s = rs.step;
  if (!(s > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  const std::uint32_t n = rs.subdivisions;
  // A ruler holds a tick every 50 screen points or more; the cap guards a view so far out that adding
  // 1 to k no longer changes it.
  int budget = 4096;
  for (double k = std::floor(lo / s); k * s <= hi && budget-- > 0; k += 1) {
    const double major = k * s;
    const float x = at(major);
    tick(x, kMajor);
    label(x, ruler_number(major / points_per_unit));
    for (std::uint32_t j = 1; j < n; ++j) {
      tick(at(major + j * s / n), n % 2 == 0 && j == n / 2 ? kHalfTick : kMinorTick);
    }
  }
}

}  // namespace

RulerStep ruler_step(Unit unit, double zoom) {
  const UnitRule rule = rule_of(unit);
  const double base = rule.base;
  double s = base;
  if (!(zoom > 0) || !std::isfinite(zoom)) return {s, rule.subdivisions[0]};
  // Each pass at least doubles the step: the loops end within a few hundred passes for any zoom.
  while (s * zoom < 50 && std::isfinite(s)) {
    const double l = std::log10(s / base);
    s *= std::abs(l - std::trunc(l)) < 1e-9 ? 2 : 2.5;
  }
  if (s * zoom > 160) {
    while (s > base / 64) {
      s /= 2;
      if (s * zoom <= 160) break;
    }
  }
  std::uint32_t n = 1;
  for (const std::uint32_t choice : rule.subdivisions) {
    if (choice != 0 && s * zoom / choice >= 6) {
      n = choice;
      break;
    }
  }
  return {s, n};
}

std::string ruler_number(double value) {
  char buf[64];
  const double whole = std::round(value);
  if (std::abs(value - whole) <= 1e-6 && std::abs(whole) < 1e15) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(whole));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", value);
  }
  // Negative numbers take the minus sign, which the interface font sets as wide as a digit.
  std::string text = buf;
  if (text == "-0" || text == "-0.0") return text.substr(1);
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "\u2212");
  return text;
}

void paint_rulers(Painter& painter, const RulerInput& in, const Tokens& tokens) {
  const Rect outer = in.outer, inner = in.inner;
  const Rect top_band{{inner.min.x, outer.min.y}, {outer.max.x, inner.min.y}};
  const Rect left_band{{outer.min.x, inner.min.y}, {inner.min.x, outer.max.y}};
  const Rect corner{outer.min, inner.min};
  painter.rect_filled(top_band, {}, tokens.ruler);
  painter.rect_filled(left_band, {}, tokens.ruler);
  painter.rect_filled(corner, {}, tokens.ruler);
  const Stroke edge{0.5f, tokens.ruler_tick};
  painter.line_segment({inner.min.x, inner.min.y - 0.25f}, {outer.max.x, inner.min.y - 0.25f}, edge);
  painter.line_segment({inner.min.x - 0.25f, inner.min.y}, {inner.min.x - 0.25f, outer.max.y}, edge);
  const Stroke ink{1.0f, tokens.ruler_tick};
  const Pos2 c = corner.center();
  painter.line_segment({c.x - 4, c.y}, {c.x + 4, c.y}, ink);
  painter.line_segment({c.x, c.y - 4}, {c.x, c.y + 4}, ink);

  if (in.xf && in.layout && !in.layout->slots.empty()) {
    const Xf& xf = *in.xf;
    const Point middle{xf.origin.x + inner.width() / 2.0 / xf.zoom, xf.origin.y + inner.height() / 2.0 / xf.zoom};
    const tools::SpreadSlot* slot = zero_slot(*in.layout, middle);
    const Point zero{slot->bounds.x0, slot->bounds.y0};
    const FontId font{kNumberSize, FontFamily::proportional()};
    {
      ClipScope clip(painter, top_band);
      const RulerStep rs = ruler_step(in.horizontal, xf.zoom);
      const double lo = xf.to_canvas(inner.min).x - zero.x, hi = xf.to_canvas(inner.max).x - zero.x;
      ticks(
          rs, units::points_per_unit(in.horizontal), lo, hi,
          [&](double v) { return xf.to_screen({zero.x + v, zero.y}).x; },
          [&](float x, float length) { painter.line_segment({x, inner.min.y - length}, {x, inner.min.y}, ink); },
          [&](float x, const std::string& text) {
            painter.text({x + 2, top_band.min.y}, Align2::left_top(), text, font, tokens.ruler_text);
          });
    }
    {
      ClipScope clip(painter, left_band);
      const RulerStep rs = ruler_step(in.vertical, xf.zoom);
      const double lo = xf.to_canvas(inner.min).y - zero.y, hi = xf.to_canvas(inner.max).y - zero.y;
      ticks(
          rs, units::points_per_unit(in.vertical), lo, hi,
          [&](double v) { return xf.to_screen({zero.x, zero.y + v}).y; },
          [&](float y, float length) { painter.line_segment({inner.min.x - length, y}, {inner.min.x, y}, ink); },
          [&](float y, const std::string& text) {
            // One character a row: the minus sign is three bytes.
            std::size_t row = 0;
            for (std::size_t i = 0; i < text.size(); ++row) {
              const std::size_t n = static_cast<unsigned char>(text[i]) >= 0xE0 ? 3 : 1;
              painter.text({outer.min.x + 3, y + 2 + 8.5f * static_cast<float>(row)}, Align2::left_top(),
                           std::string_view(text).substr(i, n), font, tokens.ruler_text);
              i += n;
            }
          });
    }
  }

  if (in.pointer && inner.contains(*in.pointer)) {
    const Stroke marker{1.0f, tokens.ruler_marker};
    painter.dashed_line({in.pointer->x, outer.min.y}, {in.pointer->x, inner.min.y}, marker, 1.5f, 1.5f);
    painter.dashed_line({outer.min.x, in.pointer->y}, {inner.min.x, in.pointer->y}, marker, 1.5f, 1.5f);
  }
}

}  // namespace qv::ui::canvas
