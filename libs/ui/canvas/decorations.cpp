#include "ui/canvas/decorations.hpp"

#include <algorithm>
#include <tuple>
#include <cmath>
#include <span>

#include "doc/document.hpp"

namespace qv::ui::canvas {
namespace {

constexpr float kGuideDashOn = 6, kGuideDashOff = 3;
constexpr double kSpreadGuideReach = 36;  // a vertical spread guide reaches this far above and below

std::uint8_t channel_80(std::uint8_t c) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(0.8 * c + 0.5), 0.0, 255.0));
}

// A spread's marks on the screen. A book shows a spread or two of its hundreds, so every mark is
// first tested against the visible area in spread coordinates (grown by what a stroke and its
// smoothing reach), which costs a few comparisons, and only what may show is mapped and handed to
// the painter.
struct SlotPaint {
  Painter& painter;
  const Xf& xf;
  const tools::SpreadSlot& slot;
  qv::Rect visible;  // the canvas rectangle in spread coordinates
  double reach = 0;  // how far past it a mark may still touch it: half a stroke and the smoothing
  bool shows(const qv::Rect& r) const {
    return std::min(r.x0, r.x1) <= visible.x1 + reach && std::max(r.x0, r.x1) >= visible.x0 - reach &&
           std::min(r.y0, r.y1) <= visible.y1 + reach && std::max(r.y0, r.y1) >= visible.y0 - reach;
  }
  Pos2 screen(Point spread) const { return xf.to_screen(slot.xf.apply(spread)); }
  void line(Point a, Point b, Stroke s, bool dashed = false) const {
    if (!shows(qv::Rect::from_points(a, b))) return;
    if (dashed) {
      painter.dashed_line(screen(a), screen(b), s, kGuideDashOn, kGuideDashOff);
    } else {
      painter.line_segment(screen(a), screen(b), s);
    }
  }
  void box(const qv::Rect& r, Color32 fill, Stroke s) const {
    if (!shows(r)) return;
    painter.rect(Rect::from_two_pos(screen({r.x0, r.y0}), screen({r.x1, r.y1})), {}, fill, s, StrokeKind::Middle);
  }
};

bool guide_shown(const Document& doc, const Guide& g) {
  const qv::Layer* l = g.layer ? find_layer(doc, *g.layer) : nullptr;
  return !l || (l->visible && l->show_guides);  // a guide whose layer is gone is drawn
}

void bleed_box(const SlotPaint& sp, const Spread& spread, const DocSettings& settings, float pixel) {
  const Margins& b = settings.bleed;
  if (!(b.top > 0 || b.bottom > 0 || b.inside > 0 || b.outside > 0) || spread.pages.empty()) return;
  const qv::Rect bounds = spread.bounds();
  const double left = spread.pages.front().side == PageSide::left ? b.outside : b.inside;
  const double right = spread.pages.back().side == PageSide::left ? b.inside : b.outside;
  sp.box({bounds.x0 - left, -b.top, bounds.x1 + right, bounds.height() + b.bottom}, Color32::transparent(),
         {pixel, opaque(settings.bleed_color)});
}

void baseline_grid(const SlotPaint& sp, const Page& page, const BaselineGrid& grid, float pixel) {
  const qv::Rect& visible = sp.visible;
  if (!sp.shows({page.x, 0, page.x + page.width, page.height})) return;
  const double inc = grid.increment >= 1 ? grid.increment : 1;  // below 1, or not a number, counts as 1
  if (!std::isfinite(grid.start) || !std::isfinite(inc)) return;
  double first = grid.start;
  if (first < 0) {
    first = std::fmod(first, inc);
    if (first < 0) first += inc;
  }
  // Only the lines within the visible area are drawn: the others would be clipped away.
  const double from = std::max(0.0, std::ceil((visible.y0 - first) / inc));
  const double to = std::min(static_cast<double>(kMaxBaselines - 1), std::floor((visible.y1 - first) / inc));
  const Stroke stroke{pixel, at_80(grid.color)};
  for (double k = from; k <= to; k += 1) {
    const double y = first + k * inc;
    if (!(y < page.height)) break;
    sp.line({page.x, y}, {page.x + page.width, y}, stroke);
  }
}

void page_guides(const SlotPaint& sp, const Document& doc, const Page& page, double tallest, float pixel) {
  const qv::Rect& visible = sp.visible;
  const Stroke stroke{pixel, kGuideDash};
  for (const Guide& g : page.guides) {
    if (!guide_shown(doc, g)) continue;
    const double p = g.position;
    if (g.orientation == Orientation::vertical) {
      const double y0 = g.spread ? -kSpreadGuideReach : 0;
      const double y1 = g.spread ? tallest + kSpreadGuideReach : page.height;
      sp.line({p, y0}, {p, y1}, stroke, g.liquid);
    } else {
      const double x0 = g.spread ? visible.x0 : page.x;
      const double x1 = g.spread ? visible.x1 : page.x + page.width;
      sp.line({x0, p}, {x1, p}, stroke, g.liquid);
    }
  }
}

}  // namespace

const Spread* find_parent_spread(const Document& doc, SpreadId id) {
  for (const Shared<Spread>& s : doc.parents) {
    if (s && s->id == id) return s.get();
  }
  return nullptr;
}

std::optional<std::size_t> parent_page(const Spread& parent, PageSide side) {
  if (parent.pages.empty()) return std::nullopt;
  if (parent.pages.size() == 1) return 0;
  return side == PageSide::left ? 0 : parent.pages.size() - 1;
}

Color32 at_80(const std::array<std::uint8_t, 3>& rgb) {
  return Color32::from_rgba_premultiplied(channel_80(rgb[0]), channel_80(rgb[1]), channel_80(rgb[2]), 204);
}

Color32 opaque(const std::array<std::uint8_t, 3>& rgb) { return Color32::from_rgb(rgb[0], rgb[1], rgb[2]); }

std::optional<MarksReach> marks_reach(const Document& doc, const tools::CanvasLayout& layout) {
  MarksReach out;
  const Margins& bleed = doc.settings.bleed;
  for (const tools::SpreadSlot& slot : layout.slots) {
    const Spread* spread = doc.spread(slot.spread);
    if (!spread) continue;
    if (slot.quarter_turns & 1) {
      out.turned.push_back(static_cast<std::size_t>(&slot - layout.slots.data()));
      continue;
    }
    // The heights the spread's marks take in its own coordinates, as paint_decorations draws them.
    const qv::Rect bounds = spread->bounds();
    const double tallest = bounds.height();
    double lo = bounds.y0, hi = bounds.y1;
    bool finite = true;
    const auto take = [&](double y) {
      finite = finite && std::isfinite(y);
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    };
    take(lo);
    take(hi);
    take(-bleed.top);
    take(tallest + bleed.bottom);
    take(-kSpreadGuideReach);
    take(tallest + kSpreadGuideReach);
    for (const Page& page : spread->pages) {
      take(0);
      take(page.height);
      const qv::Rect margins = page.margin_rect();
      take(margins.y0);
      take(margins.y1);
      if (page.parent) {
        const Spread* parent = find_parent_spread(doc, *page.parent);
        const std::optional<std::size_t> chosen = parent ? parent_page(*parent, page.side) : std::nullopt;
        if (chosen) take(parent->pages[*chosen].height);
      }
      for (const Guide& g : page.guides) {
        if (g.orientation == Orientation::horizontal) take(g.position);
      }
    }
    const qv::Rect marks = tools::mapped_box(slot.xf, {bounds.x0, lo, bounds.x1, hi});
    out.above = std::max(out.above, slot.bounds.y0 - marks.y0);
    out.below = std::max(out.below, marks.y1 - slot.bounds.y1);
    if (!finite || !std::isfinite(out.above) || !std::isfinite(out.below)) return std::nullopt;
  }
  return out;
}

void paint_decorations(Painter& painter, const DecorationInput& in) {
  if (!in.doc || !in.layout) return;
  const Document& doc = *in.doc;
  const DocSettings& settings = doc.settings;
  // The canvas rectangle in canvas points (its corners mapped back, so a turned view works too).
  const Rect r = in.canvas_rect;
  const qv::Rect seen = in.xf.canvas_box(r);
  // Half the widest stroke here (a point) and the toolkit's smoothing, in canvas points (spread
  // units: slots only turn and shift).
  const double reach = 2.0 / std::max(in.xf.zoom, 1e-9);
  const std::span<const tools::SpreadSlot> slots = in.layout->slots;
  // Every slot, or with the reach known, those whose marks can reach the rectangle.
  std::size_t first = 0, last = slots.size();
  if (in.reach) {
    // The slots whose marks lie wholly above or below the rectangle are left out by halving the
    // stacked slots; a point more on the screen for the rounding of the mapping.
    const double slack = reach + 1.0 / std::max(in.xf.zoom, 1e-9);
    std::tie(first, last) = in.layout->rows(seen.y0 - in.reach->below - slack, seen.y1 + in.reach->above + slack);
  }
  // The slots turned a quarter, whose marks the reach leaves out, are visited wherever they lie, in
  // their places among the others.
  const std::span<const std::size_t> turned = in.reach ? std::span<const std::size_t>(in.reach->turned)
                                                       : std::span<const std::size_t>{};
  std::vector<std::size_t> visited;
  for (const std::size_t i : turned)
    if (i < first && i < slots.size()) visited.push_back(i);
  for (std::size_t i = first; i < last; ++i) visited.push_back(i);
  for (const std::size_t i : turned)
    if (i >= last && i < slots.size()) visited.push_back(i);
  for (const std::size_t index : visited) {
    const tools::SpreadSlot& slot = slots[index];
    const Spread* spread = doc.spread(slot.spread);
    if (!spread) continue;
    const std::optional<Affine> back = slot.xf.inverse();
    const qv::Rect visible = back ? tools::mapped_box(*back, seen) : seen;
    const SlotPaint sp{painter, in.xf, slot, visible, reach};
    if (in.guides) bleed_box(sp, *spread, settings, in.pixel);
    const double tallest = spread->bounds().height();
    for (const Page& page : spread->pages) {
      if (!in.parents_shown && page.show_parent_overlay && page.parent) {
        const Spread* parent = find_parent_spread(doc, *page.parent);
        const std::optional<std::size_t> chosen = parent ? parent_page(*parent, page.side) : std::nullopt;
        if (chosen) {
          const Page* pp = &parent->pages[*chosen];
          sp.box({page.x, 0, page.x + pp->width, pp->height}, kParentOverlayFill, {1.0f, kParentOverlayEdge});
        }
      }
      if (!in.guides) continue;
      if (in.baseline_grid && in.xf.zoom >= settings.baseline_grid.view_threshold) {
        baseline_grid(sp, page, settings.baseline_grid, in.pixel);
      }
      const qv::Rect margins = page.margin_rect();
      sp.box(margins, Color32::transparent(), {in.pixel, opaque(settings.margin_color)});
      // The columns span the margins' height (and may run past their sides when the gutters do not fit).
      const bool columns_show = sp.shows({-INFINITY, margins.y0, INFINITY, margins.y1});
      const std::vector<qv::Rect> columns = columns_show ? page.column_rects() : std::vector<qv::Rect>{};
      if (columns.size() >= 2) {
        const Stroke stroke{in.pixel, opaque(settings.column_color)};
        for (std::size_t i = 0; i < columns.size(); ++i) {
          const qv::Rect& c = columns[i];
          if (i > 0) sp.line({c.x0, c.y0}, {c.x0, c.y1}, stroke);
          if (i + 1 < columns.size()) sp.line({c.x1, c.y0}, {c.x1, c.y1}, stroke);
        }
      }
      page_guides(sp, doc, page, tallest, in.pixel);
    }
  }
  if (in.drag && in.drag->position) {
    const Pos2 at = *in.drag->position;
    const Pos2 a = in.drag->vertical ? Pos2{at.x, r.min.y} : Pos2{r.min.x, at.y};
    const Pos2 b = in.drag->vertical ? Pos2{at.x, r.max.y} : Pos2{r.max.x, at.y};
    if (!in.drag->spread && in.page_tool) {
      dashed(painter, a, b);  // a liquid guide in the making
    } else {
      painter.line_segment(a, b, {1.0f, kGuideDash});
    }
  }
}

}  // namespace qv::ui::canvas
