/*
 * Turns each tool overlay into painter calls, with std::visit choosing the drawing overload by the
 * overlay's type. Positions go through the caller's mapping first, and sizes such as strokes,
 * handles, text offsets and padding are then added in screen units, so they do not grow with the
 * zoom. Overlays are painted in list order, later ones on top of earlier ones. Without fonts the
 * text is left out but its boxes are still drawn.
 */
#include "ui/overlay_paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "kit/fonts.hpp"
#include "kit/i18n.hpp"

namespace qv::ui {
namespace {

// Premultiplied, so no channel may exceed the alpha: 30 of 255 is about 12% cover of a blue near
// (77, 136, 255).
constexpr Color32 kMarqueeFill = Color32::from_rgba_premultiplied(9, 16, 30, 30);
constexpr Color32 kMarqueeEdge = Color32::from_rgb(200, 200, 200);
constexpr Color32 kHandleBlue = Color32::from_rgb(79, 153, 255);
constexpr Color32 kLiquid = Color32::from_rgb(178, 88, 18);
constexpr Color32 kWhite = Color32::white();
constexpr float kDash = 3.0f;

Color32 opaque(tools::OverlayColor c) { return Color32::from_rgb(c.r, c.g, c.b); }

// Holds references to the arguments of paint_overlays, so it must not outlive that call.
// std::visit needs a call operator for every overlay type, so a new type needs one here too.
struct OverlayPainter {
  Painter& p;
  const std::function<Pos2(Point)>& map;
  const OverlayColors& colors;
  std::string_view language;

  // The upright screen box around the mapped rectangle. All four corners count because a rotated
  // view can put any of them outermost: a 100 by 100 square turned by 45 degrees gives a box about
  // 141 wide and high.
  Rect screen_rect(const qv::Rect& r) const {
    const Pos2 a = map({r.x0, r.y0}), b = map({r.x1, r.y0}), c = map({r.x1, r.y1}), d = map({r.x0, r.y1});
    return {{std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y})},
            {std::max({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y})}};
  }

  // Null when the painter has no fonts, so callers test the result before drawing it. The default
  // infinite wrap width never breaks a line for length.
  GalleyPtr text(std::string_view s, float size, float wrap = std::numeric_limits<float>::infinity()) const {
    if (p.fonts() == nullptr) return nullptr;
    return p.fonts()->layout(LayoutJob::simple(std::string(s), FontId{size, FontFamily::proportional()},
                                               colors.label_text, wrap));
  }
  // A missing galley counts as zero size, which leaves a label box of 10 by 6.
  static Vec2 size_of(const GalleyPtr& g) { return g ? g->size() : Vec2{}; }

  // A box at `at` as large as the text plus (10, 6), the text inside at (5, 3).
  void label_box(Pos2 at, const GalleyPtr& g) const {
    const Rect box = Rect::from_min_size(at, size_of(g) + Vec2{10.0f, 6.0f});
    p.rect_filled(box, Rounding::same(3.0f), colors.label_bg);
    if (g) p.galley(at + Vec2{5.0f, 3.0f}, g, colors.label_text);
  }

  void operator()(const tools::overlay::Marquee& m) const {
    const Rect r = screen_rect(m.rect);
    p.rect_filled(r, {}, kMarqueeFill);
    const Stroke s{1.0f, kMarqueeEdge};
    p.dashed_line({r.min.x, r.min.y}, {r.max.x, r.min.y}, s, kDash, kDash);  // top
    p.dashed_line({r.max.x, r.min.y}, {r.max.x, r.max.y}, s, kDash, kDash);  // right
    p.dashed_line({r.max.x, r.max.y}, {r.min.x, r.max.y}, s, kDash, kDash);  // bottom
    p.dashed_line({r.min.x, r.max.y}, {r.min.x, r.min.y}, s, kDash, kDash);  // left
  }
  void operator()(const tools::overlay::Path& path) const {
    p.path(path.elements, map, {1.0f, opaque(path.color)}, path.dashed, kDash, kDash);
  }
  void operator()(const tools::overlay::Line& l) const {
    const Stroke s{1.0f, opaque(l.color)};
    if (l.dashed) {
      p.dashed_line(map(l.from), map(l.to), s, kDash, kDash);
    } else {
      p.line_segment(map(l.from), map(l.to), s);
    }
  }
  void operator()(const tools::overlay::Label& l) const { label_box(map(l.at) + Vec2{14.0f, 14.0f}, text(l.text, 11.0f)); }
  void operator()(const tools::overlay::Guide& g) const {
    p.line_segment(map(g.from), map(g.to), {1.0f, colors.accent});
  }
  void operator()(const tools::overlay::Dimension& d) const {
    const Pos2 a = map(d.from), b = map(d.to);
    p.line_segment(a, b, {1.0f, colors.accent});
    // The midpoint of the line is the box's top left corner, not its centre.
    label_box((a + b) * 0.5f, text(d.text, 11.0f));
  }
  void operator()(const tools::overlay::Handles& h) const {
    const Rect r = screen_rect(h.rect);
    const Stroke blue{1.0f, kHandleBlue};
    p.rect_stroke(r, {}, blue);
    const Vec2 half = r.size() * 0.5f;
    // Walks a 3 by 3 grid, column i % 3 and row i / 3, and skips the centre at 4. For example, 5
    // is column 2, row 1: the middle of the right edge.
    for (int i = 0; i < 9; ++i) {
      if (i == 4) continue;
      const Pos2 c = r.min + Vec2{static_cast<float>(i % 3) * half.x, static_cast<float>(i / 3) * half.y};
      p.rect(Rect::from_center_size(c, {7.0f, 7.0f}), {}, kWhite, blue, StrokeKind::Inside);
    }
  }
  void operator()(const tools::overlay::Tip& t) const {
    const GalleyPtr g = text(i18n::tr(language, t.text), 10.0f);
    const Vec2 sz = size_of(g);
    const Pos2 at = map(t.at);
    // The box stands on the mapped point with its bottom left corner. For a 40 by 12 text at (100,
    // 100) it spans (100, 84) to (148, 100), and the text starts at (104, 86).
    const Rect box{{at.x, at.y - sz.y - 4.0f}, {at.x + sz.x + 8.0f, at.y}};
    p.rect(box, Rounding::same(2.0f), colors.label_bg, {1.0f, kHandleBlue}, StrokeKind::Inside);
    if (g) p.galley({at.x + 4.0f, at.y - sz.y - 2.0f}, g, colors.label_text);
  }
  void operator()(const tools::overlay::Hint& h) const {
    label_box(map(h.at) + Vec2{14.0f, 14.0f}, text(i18n::tr(language, h.text), 11.0f, 260.0f));
  }
  void operator()(const tools::overlay::LiquidPins& pins) const {
    const Rect o = screen_rect(pins.object);
    const Rect page = screen_rect(pins.page);
    const Pos2 c = o.center();
    const Stroke thin{1.0f, kLiquid};
    p.dashed_line({o.min.x, c.y}, {o.max.x, c.y}, thin, kDash, kDash);
    p.dashed_line({c.x, o.min.y}, {c.x, o.max.y}, thin, kDash, kDash);
    // The arrays here all run top, right, bottom, left, because the loop below reads them with one
    // index.
    const std::array<Pos2, 4> mids{Pos2{c.x, o.min.y}, Pos2{o.max.x, c.y}, Pos2{c.x, o.max.y}, Pos2{o.min.x, c.y}};
    for (Pos2 m : mids) p.circle_filled(m, 3.5f, kLiquid);
    const std::array<bool, 4> pinned{pins.pin_top, pins.pin_right, pins.pin_bottom, pins.pin_left};
    // Each end keeps the object's own centre coordinate, so a pin line runs straight up, down or
    // sideways on the screen.
    const std::array<Pos2, 4> page_ends{Pos2{c.x, page.min.y}, Pos2{page.max.x, c.y}, Pos2{c.x, page.max.y},
                                        Pos2{page.min.x, c.y}};
    const std::array<Vec2, 4> outward{Vec2{0, -1}, Vec2{1, 0}, Vec2{0, 1}, Vec2{-1, 0}};
    const Stroke pin{1.5f, kLiquid};
    for (std::size_t i = 0; i < 4; ++i) {
      if (pinned[i]) {
        p.line_segment(mids[i], page_ends[i], pin);
        p.circle_filled(page_ends[i], 4.0f, kLiquid);
      } else {
        // An unpinned side gets a hollow ring 14 units outside the object's edge instead of a line
        // to the page.
        p.circle_stroke(mids[i] + outward[i] * 14.0f, 4.0f, pin);
      }
    }
    const auto indicator = [&](Pos2 centre, bool resizes) {
      // One unit larger than the coloured box on every side, which leaves a white rim that sets it
      // off from the dashed centre lines.
      p.rect_filled(Rect::from_center_size(centre, {10.0f, 8.0f}), Rounding::same(1.0f), kWhite);
      const Rect box = Rect::from_center_size(centre, {8.0f, 6.0f});
      p.rect_filled(box, Rounding::same(1.0f), kLiquid);
      // Resizing shifts the arc 3 units right, off the middle of the box. With the centre at x =
      // 50 the arc spans 47.4 to 52.6 when fixed and 50.4 to 55.6 when resizing, past the box's
      // right edge at 54.
      const float a = box.center().x + (resizes ? 3.0f : 0.0f);
      const float t = box.min.y;
      std::array<Pos2, 9> arc;
      // Nine points for eight equal steps of a half turn, from the left foot over the top, 3 units
      // above the box, to the right foot.
      for (int i = 0; i <= 8; ++i) {
        const float ang = static_cast<float>(i) * std::numbers::pi_v<float> / 8.0f;
        arc[static_cast<std::size_t>(i)] = {a - 2.6f * std::cos(ang), t - 3.0f * std::sin(ang)};
      }
      p.polyline(arc, false, {1.3f, kLiquid});
    };
    indicator({c.x + 10.0f, c.y + 2.0f}, pins.resize_width);
    indicator({c.x, c.y - 8.0f}, pins.resize_height);
  }
};

}  // namespace

void paint_overlays(Painter& painter, std::span<const tools::Overlay> overlays,
                    const std::function<Pos2(Point)>& to_screen, const OverlayColors& colors,
                    std::string_view language) {
  const OverlayPainter op{painter, to_screen, colors, language};
  for (const tools::Overlay& o : overlays) std::visit(op, o);
}

}  // namespace qv::ui
