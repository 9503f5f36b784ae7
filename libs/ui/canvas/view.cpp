/*
 * Turns the stored view (an origin in canvas points, a zoom, quarter turns) into screen
 * coordinates and back, and changes that view for zooms, fits, page jumps and JSON requests.
 * Changes read the view and the recorded canvas rectangle from the app, work out a new origin in
 * doubles and store it only when it is finite, so a bad number leaves the view as it was. Readers
 * of the current spread or page go from the rectangle's centre to the nearest slot of the layout
 * and then to a page in it. The zoom passes through clamp_zoom wherever it scales or divides a
 * position here.
 */
#include "ui/canvas/view.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/input.hpp"
#include "ui/app.hpp"

namespace qv::ui::canvas {
namespace {

// Points of margin on each side of what fit shows.
constexpr double kFitMargin = 40;

bool finite_point(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Point origin_of(const View& v) { return {v.origin.first, v.origin.second}; }

// The canvas point under the centre of the canvas rectangle; the turn about that centre leaves it.
Point centre_point(const View& v, Rect rect) {
  return origin_of(v) + Point{rect.width() / 2.0, rect.height() / 2.0} / clamp_zoom(v.zoom);
}

// (x, y) turned by q clockwise quarter turns on screen (y down).
Point turn(Point d, int q) {
  // Masking keeps the two low bits, so 4 counts as no turn and the inverse of q may be passed as 4
  // - q.
  switch (q & 3) {
    case 1: return {-d.y, d.x};
    case 2: return {-d.x, -d.y};
    case 3: return {d.y, -d.x};
    default: return d;
  }
}

// The active document's view in the pane, only when it exists.
View* existing_view(DesignApp& app) { return app.view() ? app.view_mut() : nullptr; }

// Sets the zoom to `zoom` (clamped) keeping the canvas point `fixed` where it is on screen.
void zoom_about(View& v, Point fixed, double zoom) {
  const double before = clamp_zoom(v.zoom);
  const double after = clamp_zoom(zoom);
  // The distance from the origin to the fixed point shrinks as the zoom grows. With the origin at
  // 0, the fixed point at 100 and the zoom going from 1 to 2, the origin becomes 100 - 100 * 0.5 =
  // 50, and (100 - 50) * 2 is still 100 on screen. The clamped zooms are used on both sides, so at
  // a zoom limit the ratio is 1 and nothing slides.
  const Point origin = fixed - (fixed - origin_of(v)) * (before / after);
  if (!finite_point(origin)) return;
  v.zoom = after;
  v.origin = {origin.x, origin.y};
}

// Centres the canvas point `p` in the rectangle at `zoom`.
void centre_on(View& v, Point p, double zoom, Rect rect) {
  const double z = clamp_zoom(zoom);
  const Point origin = p - Point{rect.width() / 2.0, rect.height() / 2.0} / z;
  if (!finite_point(origin)) return;
  v.zoom = z;
  v.origin = {origin.x, origin.y};
}

// [x, y] of a request: two elements at least, an element that is not a number read as 0.
std::optional<Point> point_of(const json::Value* v) {
  const json::Array* a = v ? v->if_array() : nullptr;
  // Elements past the second are ignored; a shorter array counts as no point at all.
  if (!a || a->size() < 2) return std::nullopt;
  return Point{(*a)[0].as_f64().value_or(0), (*a)[1].as_f64().value_or(0)};
}

}  // namespace

double clamp_zoom(double zoom) {
  // Written as a negated comparison so that NaN, which fails every comparison, also ends at
  // kMinZoom.
  if (!(zoom >= kMinZoom)) return kMinZoom;
  return zoom > kMaxZoom ? kMaxZoom : zoom;
}

Xf Xf::of(const View& view, Rect canvas_rect) {
  return Xf{origin_of(view), canvas_rect.min, clamp_zoom(view.zoom), canvas_rect.center(),
            static_cast<std::uint8_t>(view.rotation & 3)};
}

Pos2 Xf::to_screen(Point p) const {
  // Zoom and shift come first, as if the view were not turned; the turn then goes about the
  // rectangle's centre in screen points. to_canvas and affine must keep to this order.
  Point s{zoom * (p.x - origin.x) + screen_min.x, zoom * (p.y - origin.y) + screen_min.y};
  if (quarter_turns & 3) {
    const Point c{screen_centre.x, screen_centre.y};
    s = c + turn(s - c, quarter_turns);
  }
  return to_pos(s);
}

Point Xf::to_canvas(Pos2 screen) const {
  Point s{screen.x, screen.y};
  if (quarter_turns & 3) {
    const Point c{screen_centre.x, screen_centre.y};
    // The turn is undone before the zoom and shift, the reverse of to_screen. One quarter turn is
    // undone by three more: 4 - 1 = 3.
    s = c + turn(s - c, 4 - (quarter_turns & 3));
  }
  return Point{(s.x - screen_min.x) / zoom + origin.x, (s.y - screen_min.y) / zoom + origin.y};
}

// With a quarter turn the sides change places: an 800 by 600 screen rectangle at zoom 2 covers 300
// by 400 canvas points.
qv::Rect Xf::canvas_box(Rect screen) const {
  return qv::Rect::from_points(to_canvas(screen.min), to_canvas(screen.max))
      .united(to_canvas(Pos2{screen.min.x, screen.max.y}))
      .united(to_canvas(Pos2{screen.max.x, screen.min.y}));
}

// Only the direction changes: the result is still in screen points, not divided by the zoom.
Vec2 Xf::unrotate_delta(Vec2 d) const {
  return to_pos(turn({d.x, d.y}, 4 - (quarter_turns & 3)));
}

Affine Xf::affine(double ppp, Pos2 corner) const {
  // Exact table values keep the matrix free of the tiny remainders that std::cos and std::sin
  // leave at quarter turns.
  static constexpr double kCos[] = {1, 0, -1, 0};
  static constexpr double kSin[] = {0, 1, 0, -1};
  const int q = quarter_turns & 3;
  const Affine rot{kCos[q], kSin[q], -kSin[q], kCos[q], 0, 0};
  // Read from right to left, this is to_screen as one matrix: origin to zero, zoom, rectangle's
  // centre to zero, turn, then back out relative to `corner` and scaled by `ppp`. A change to
  // to_screen has to be made here too.
  return Affine::scale(ppp, ppp) * Affine::translate(screen_centre.x - corner.x, screen_centre.y - corner.y) * rot *
         Affine::translate(screen_min.x - screen_centre.x, screen_min.y - screen_centre.y) *
         Affine::scale(zoom, zoom) * Affine::translate(-origin.x, -origin.y);
}

tools::ViewOptions tool_view(const UiState& state, const View* view) {
  tools::ViewOptions o = state.view;
  o.zoom = view != nullptr ? view->zoom : 1.0;
  return o;
}

// The values are filled in by position, so their order has to follow that of tools::Mods.
tools::Mods tool_mods(const Modifiers& m, bool space) { return {m.shift, m.alt, m.command, m.ctrl, space}; }

std::shared_ptr<const tools::CanvasLayout> layout_of(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return nullptr;
  return d->canvas_layout();
}

std::optional<Xf> view_xf(const DesignApp& app) {
  const View* v = app.view();
  if (!v || !app.panes.canvas_rect) return std::nullopt;
  return Xf::of(*v, *app.panes.canvas_rect);
}

void zoom_at(DesignApp& app, Pos2 screen, double factor) {
  View* v = existing_view(app);
  if (!v || !app.panes.canvas_rect) return;
  // The fixed point is worked out with the old zoom, before zoom_about replaces it.
  const Point fixed = Xf::of(*v, *app.panes.canvas_rect).to_canvas(screen);
  zoom_about(*v, fixed, factor * clamp_zoom(v->zoom));
}

void set_zoom(DesignApp& app, double zoom) {
  View* v = existing_view(app);
  if (!v || !app.panes.canvas_rect) return;
  zoom_about(*v, centre_point(*v, *app.panes.canvas_rect), zoom);
}

void fit(DesignApp& app, Rect rect, std::string_view kind) {
  const DocState* d = app.session().active_doc();
  if (!d) return;
  const Document& doc = *d->document;
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, d->show_parents);
  if (layout.slots.empty()) return;

  // A view still as it was made has never been shown: its centre says nothing yet, and the first
  // spread is the one to show (a copy of another pane's view fits the spread that one shows).
  std::optional<Point> centre;
  if (const View* v = app.view(); v && app.panes.canvas_rect && *v != View{})
    centre = centre_point(*v, *app.panes.canvas_rect);
  // Without a usable centre the first slot is taken; the layout is known to have one here.
  const tools::SpreadSlot& slot = layout.slots[centre ? slot_near(layout, centre->y).value_or(0) : 0];

  qv::Rect target = slot.bounds;
  if (kind == "all") {
    for (const tools::SpreadSlot& s : layout.slots) target = target.united(s.bounds);
  } else if (kind == "page") {
    const Spread* spread = doc.spread(slot.spread);
    if (!spread || spread->pages.empty()) return;
    // Only the horizontal place of the view's centre picks the page. The height is taken from the
    // slot, so a view resting between two spreads still names a page of this one.
    const Point at = slot.to_spread({centre ? centre->x : 0.0, slot.bounds.center().y});
    const Page& page = spread->pages[spread->page_at_x(at.x).value_or(0)];
    target = tools::mapped_box(slot.xf, {page.x, 0, page.x + page.width, page.height});
  } else if (kind == "selection") {
    // Each item through its groups' transforms as well as its spread's slot, so a group member is
    // fitted where it is drawn.
    std::optional<qv::Rect> box;
    for (ItemId id : d->selection.items) {
      const Item* item = doc.item(id);
      const std::optional<Affine> xf = item ? tools::item_canvas_xf(doc, layout.slots, id) : std::nullopt;
      // A selected id with no item or no place on the canvas is passed over, and the others are
      // still fitted.
      if (!xf) continue;
      const qv::Rect mapped = tools::mapped_box(*xf, item->bounds());
      box = box ? box->united(mapped) : mapped;
    }
    if (!box) return;
    // Five percent of the longer side plus one point: a 200 by 100 box gets 11 on each side and
    // becomes 222 by 122. The extra point keeps a selection of no size, such as a single point,
    // from giving a target of zero width and height.
    const double pad = std::max(box->width(), box->height()) * 0.05 + 1;
    target = {box->x0 - pad, box->y0 - pad, box->x1 + pad, box->y1 + pad};
  }

  const double across = (rect.width() - 2 * kFitMargin) / target.width();
  const double down = (rect.height() - 2 * kFitMargin) / target.height();
  // The smaller ratio lets both sides fit. An 800 by 600 rectangle leaves 720 by 520 inside the
  // margins, so a 360 by 520 target gives 2 across and 1 down, and the zoom is 1 before clamping.
  // A NaN across ends at kMinZoom through clamp_zoom.
  const double zoom = clamp_zoom(std::isnan(down) ? across : std::min(across, down));
  const Point origin = target.center() - Point{rect.width() / 2.0, rect.height() / 2.0} / zoom;
  if (!finite_point(origin)) return;
  // The view is asked for only after every early return, because asking may make one: a fit with
  // nothing to show leaves the pane without a view.
  View& v = *app.view_mut();
  v.zoom = zoom;
  v.origin = {origin.x, origin.y};
  v.fitted = true;
}

void go_to_page(DesignApp& app, std::size_t page) {
  View* v = existing_view(app);
  const DocState* d = app.session().active_doc();
  if (!v || !d || !app.panes.canvas_rect) return;
  // Parent spreads are left out even while they are being edited, since `page` counts document
  // pages.
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*d->document, false);
  if (const std::optional<qv::Rect> r = layout.page_rect(*d->document, page)) {
    centre_on(*v, r->center(), v->zoom, *app.panes.canvas_rect);
  }
}

std::optional<std::size_t> slot_near(const tools::CanvasLayout& layout, double y) {
  const std::span<const tools::SpreadSlot> slots = layout.slots;
  if (slots.empty()) return std::nullopt;
  const auto distance = [&](std::size_t i) { return std::fabs(slots[i].bounds.center().y - y); };
  // Slots that are not stacked have no order by height to search, so each is measured. With a NaN
  // height no distance compares as smaller and slot 0 is the answer.
  if (!layout.stacked || std::isnan(y)) {
    std::size_t best = 0;
    double best_distance = distance(0);
    for (std::size_t i = 1; i < slots.size(); ++i) {
      // The strict comparison keeps the earlier slot on a tie.
      if (const double d = distance(i); d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
    return best;
  }
  // Stacked slots' centres rise with the index: the distance falls up to the first centre at or below
  // `y` and rises from there, so the nearest is that slot or the earliest as near among those above.
  const auto centre_above = [&](const tools::SpreadSlot& s) { return s.bounds.center().y < y; };
  // Finds the first slot whose centre is not above `y`. For centres 100, 300 and 500 and y = 220
  // that is slot 1, 80 away against 120 for slot 0, so 1 is returned; for y = 200 both are 100
  // away and slot 0 wins.
  const std::size_t below = static_cast<std::size_t>(std::partition_point(slots.begin(), slots.end(), centre_above) -
                                                     slots.begin());
  if (below == 0) return 0;
  const double above_distance = distance(below - 1);
  // Several slots may share the nearest centre above `y`, and the earliest is wanted. With centres
  // 100, 100 and 300 and y = 120, `below` is 2 and this search goes back to slot 0.
  const std::size_t above = static_cast<std::size_t>(
      std::partition_point(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(below),
                           [&](const tools::SpreadSlot& s) { return std::fabs(s.bounds.center().y - y) > above_distance; }) -
      slots.begin());
  // The end test has to come first: distance(below) would read past the last slot.
  if (below == slots.size() || above_distance <= distance(below)) return above;
  return below;
}

std::optional<std::size_t> current_slot(const DesignApp& app, const tools::CanvasLayout& layout) {
  const View* v = app.view();
  if (!v || !app.panes.canvas_rect) return std::nullopt;
  return slot_near(layout, centre_point(*v, *app.panes.canvas_rect).y);
}

std::optional<std::pair<SpreadRef, Point>> view_centre(const DesignApp& app) {
  const auto layout = layout_of(app.session());
  if (!layout) return std::nullopt;
  const std::optional<std::size_t> i = current_slot(app, *layout);
  if (!i) return std::nullopt;
  const tools::SpreadSlot& slot = layout->slots[*i];
  // The view and the rectangle can be dereferenced here because current_slot answers only when
  // both exist.
  return std::pair{slot.spread, slot.to_spread(centre_point(*app.view(), *app.panes.canvas_rect))};
}

namespace {

// The document-wide index of the page under the view's centre; on a parent spread 0, or none when
// `parent_as_first` is false.
std::optional<std::size_t> page_in_view(const DesignApp& app, bool parent_as_first) {
  const auto layout = layout_of(app.session());
  if (!layout) return std::nullopt;
  const std::optional<std::size_t> i = current_slot(app, *layout);
  if (!i) return std::nullopt;
  const tools::SpreadSlot& slot = layout->slots[*i];
  if (slot.spread.kind == SpreadRef::Kind::parent) return parent_as_first ? std::optional<std::size_t>(0) : std::nullopt;
  // An active document is certain at this point, as layout_of gives no layout without one.
  const Document& doc = *app.session().active_doc()->document;
  const Spread* spread = doc.spread(slot.spread);
  if (!spread || spread->pages.empty()) return std::nullopt;
  const Point centre = centre_point(*app.view(), *app.panes.canvas_rect);
  const Point at = slot.to_spread({centre.x, slot.bounds.center().y});
  // The spread's first page index plus the place within the spread: a spread starting at index 3
  // with its second page under the centre gives 4.
  return layout->first_page(slot.spread.index) + spread->page_at_x(at.x).value_or(0);
}

}  // namespace

std::optional<std::size_t> current_page(const DesignApp& app) { return page_in_view(app, true); }

std::optional<std::size_t> current_document_page(const DesignApp& app) { return page_in_view(app, false); }

std::optional<Affine> item_canvas_xf(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId id) {
  return tools::item_canvas_xf(doc, slots, id);
}

// The three parts are not exclusive. One request may hold them all, and each works on the view the
// part before it left.
void apply_view_request(DesignApp& app, const json::Value& request) {
  if (!request.if_object()) return;
  if (const json::Value* mode = request.find("powerZoom"); mode && mode->as_string()) {
    const std::optional<Point> at = point_of(request.find("at"));
    PowerZoom& pz = app.panes.power_zoom;
    if (*mode->as_string() == "start") {
      if (const View* v = app.view(); v && app.panes.canvas_rect) {
        // The zoom and the place to return to are saved before fit overwrites the view.
        pz.zoom = clamp_zoom(v->zoom);
        pz.back = at ? *at : centre_point(*v, *app.panes.canvas_rect);
        pz.active = true;
        fit(app, *app.panes.canvas_rect, "spread");
      }
    } else if (*mode->as_string() == "move") {
      // A move only changes where the end will land; the view itself stays on the fitted spread.
      if (pz.active && at) pz.back = *at;
    } else {
      // The flag is cleared even when nothing can be shown, while an end without a start leaves
      // the view alone.
      const bool was = pz.active;
      pz.active = false;
      if (View* v = existing_view(app); was && v && app.panes.canvas_rect)
        centre_on(*v, at ? *at : pz.back, pz.zoom, *app.panes.canvas_rect);
    }
  }
  if (const json::Value* pan = request.find("pan"); pan && pan->if_array()) {
    if (View* v = existing_view(app)) {
      const json::Array& d = *pan->if_array();
      const Point by{d.size() > 0 ? d[0].as_f64().value_or(0) : 0.0, d.size() > 1 ? d[1].as_f64().value_or(0) : 0.0};
      // Dividing turns screen points into canvas points, and subtracting makes the page follow the
      // pan: [20, 0] at zoom 2 moves the origin 10 to the left, so the content goes 20 to the
      // right on screen.
      const Point origin = origin_of(*v) - by / clamp_zoom(v->zoom);
      if (finite_point(origin)) v->origin = {origin.x, origin.y};
    }
  }
  if (const std::optional<Point> at = point_of(request.find("zoomAt"))) {
    const json::Value* f = request.find("factor");
    const double factor = f && f->as_f64() ? *f->as_f64() : 2.0;
    // The canvas point stays under its own screen point: worked in canvas points, nothing narrowed.
    if (View* v = existing_view(app); v && app.panes.canvas_rect)
      zoom_about(*v, *at, factor * clamp_zoom(v->zoom));
  }
}

Rect screen_box(const Xf& xf, const Affine& m, const qv::Rect& r) {
  Rect box = Rect::nothing();
  // Two opposite corners are not enough for a turned item: a 10 by 10 square turned by 45 degrees
  // has one diagonal upright, and those two corners alone would give a box of no width.
  for (const Point c : {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x1, r.y1}, Point{r.x0, r.y1}}) {
    const Pos2 s = xf.to_screen(m.apply(c));
    // A box of no size at the corner, so that uniting grows the result just far enough to hold it.
    box = box.united({s, s});
  }
  return box;
}

}  // namespace qv::ui::canvas
