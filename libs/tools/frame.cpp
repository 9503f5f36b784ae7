/*
 * Draws a frame, shape or line from press, drag and release, and holds the snapping arithmetic
 * behind it. The press only stores a start point; the interaction opens once the pointer passes
 * the drag threshold, after which drags return previews and the release commits the last one. A
 * release before that opens the size dialog or, for a line, draws a default one. start_ and
 * current_ are canvas points, converted to the start's spread for drawing. The functions in
 * namespace frame keep no state and work in spread points.
 */
#include "tools/frame.hpp"

#include <cmath>
#include <cstdio>

#include "tools/catalog.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace {

constexpr double kNear = 1e-4;
constexpr double kTiny = 1e-9;
constexpr double kFrameSizeDefault = 72;


// "Rectangle Frame Tool" → "Rectangle Frame": every trailing " Tool" dropped.
std::string tool_name(std::string_view label) {
  constexpr std::string_view kSuffix = " Tool";
  while (label.size() >= kSuffix.size() && label.substr(label.size() - kSuffix.size()) == kSuffix) {
    label.remove_suffix(kSuffix.size());
  }
  return std::string(label);
}

// The result is never 0, so a Shift drag straight along one axis still gives a square: (30, 0)
// becomes (30, 30).
double sign_of(double v) { return std::signbit(v) ? -1.0 : 1.0; }

// The edges of one axis that snap while drawing, as [min, centre, max].
std::array<bool, 3> drawn_edges(double lo, double hi, double start, double v, bool alt) {
  if (alt) {
    // Alt moves both sides, but just the one on the pointer's side is offered for snapping;
    // without travel there is no such side.
    if (std::abs(v) <= kTiny) return {false, false, false};
    return v >= 0 ? std::array<bool, 3>{false, false, true} : std::array<bool, 3>{true, false, false};
  }
  const bool lo_far = std::abs(lo - start) > kNear, hi_far = std::abs(hi - start) > kNear;
  // An edge lying on the start is the fixed one. Drawing from 10 to 50 leaves the minimum on the
  // start, so only the maximum snaps; with both edges on the start neither does.
  if (!lo_far || !hi_far) return {lo_far, false, hi_far && !lo_far};
  return std::abs(lo - start) > std::abs(hi - start) ? std::array<bool, 3>{true, false, false}
                                                     : std::array<bool, 3>{false, false, true};
}

snap::SnapRequest point_request(SpreadRef spread, Point p) {
  snap::SnapRequest r;
  r.spread = spread;
  r.rect = {p.x, p.y, p.x, p.y};
  r.label_at = p;
  r.kind = snap::SnapKind::Draw;
  return r;
}

}  // namespace

FrameTool::Kind FrameTool::kind(std::string_view id) {
  static constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"rectangle", {"rectangle", "unassigned"}},      {"ellipse", {"ellipse", "unassigned"}},
      {"polygon", {"polygon", "unassigned"}},          {"rectangleFrame", {"rectangle", "graphic"}},
      {"ellipseFrame", {"ellipse", "graphic"}},        {"polygonFrame", {"polygon", "graphic"}},
  };
  for (const auto& [name, k] : kKinds) {
    if (name == id) return k;
  }
  return {"line", "unassigned"};
}

FrameTool::FrameTool(std::string_view id) {
  const ToolInfo* info = catalog::tool_info(id);
  // The fallback id is set here because kind() would take an unknown id for a line.
  id_ = info ? std::string(info->id) : std::string("rectangleFrame");
  label_ = "Create " + (info ? tool_name(info->label) : std::string("Frame"));
}

Action FrameTool::preview(SpreadRef spread, const Rect& rect) const {
  const Kind k = kind(id_);
  json::Object p;
  p.insert_or_assign("spread", spread_json(spread));
  p.insert_or_assign("shape", k.shape);
  p.insert_or_assign("content", k.content);
  p.insert_or_assign("rect", rect_json(rect));
  if (std::uint64_t{cols_} * rows_ < 2) return action::Preview{"frame.create", json::Value(std::move(p))};
  p.insert_or_assign("cols", std::uint64_t{cols_});
  p.insert_or_assign("rows", std::uint64_t{rows_});
  return action::Preview{"frame.grid", json::Value(std::move(p))};
}

std::vector<Action> FrameTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: return press(ctx, event.at);
    case PointerPhase::Drag: return drag(ctx, event);
    case PointerPhase::Up: return release(ctx);
    default: return {};
  }
}

std::vector<Action> FrameTool::press(const ToolContext& ctx, Point at) {
  Point start = at;
  if (const auto on = ctx.layout->spread_at(at); on && frame::snapping_on(ctx)) {
    const Point snapped = snap::snap_point(ctx, on->first, on->second).first;
    // Snapping works in spread points while start_ is a canvas point, hence the way back through
    // the slot's transform.
    start = detail::slot_xf(ctx, on->first).apply(snapped);
  }
  start_ = start;
  current_ = at;
  dragging_ = false;
  // A grid chosen during an earlier drag must not carry over to this one.
  cols_ = rows_ = 1;
  previewed_.reset();
  guides_.clear();
  return {};
}

std::vector<Action> FrameTool::drag(const ToolContext& ctx, const PointerEvent& event) {
  if (!start_) return {};
  current_ = event.at;
  if (!dragging_ && distance(current_, *start_) < detail::drag_threshold(ctx)) return {};
  // The spread comes from the start, not from the pointer, so an item pulled out over another
  // spread still belongs to the one pressed on.
  const auto on = ctx.layout->spread_at(*start_);
  if (!on) return {};
  const auto& [spread, a] = *on;
  guides_.clear();
  std::vector<Action> out;
  if (!dragging_) {
    dragging_ = true;
    // Begin goes out once, ahead of the first preview in the same batch; dragging_ then tells
    // release that there is an interaction to commit.
    out.push_back(action::Begin{label_});
  }
  const Point c = ctx.layout->to_spread(spread, current_);
  if (is_line()) {
    Point b = c;
    if (event.mods.shift) {
      // The angle is fixed first, since snap_shift_line only moves the end along the direction it
      // is given.
      b = frame::constrain_45(a, b);
      if (frame::snapping_on(ctx)) b = frame::snap_shift_line(ctx, spread, guides_, a, b);
    } else if (frame::snapping_on(ctx)) {
      b = frame::snap_free_line(ctx, spread, guides_, a, b);
    }
    json::Object p;
    p.insert_or_assign("spread", spread_json(spread));
    p.insert_or_assign("a", point_json(a));
    p.insert_or_assign("b", point_json(b));
    out.push_back(action::Preview{"line.create", json::Value(std::move(p))});
    return out;
  }
  auto [rect, guides] = frame::snapped_drag_rect(ctx, spread, event.mods, a, c);
  guides_ = std::move(guides);
  // key() previews this rectangle again when an arrow key changes the grid while the pointer
  // rests.
  previewed_ = std::pair{spread, rect};
  out.push_back(preview(spread, rect));
  return out;
}

std::vector<Action> FrameTool::release(const ToolContext& ctx) {
  guides_.clear();
  const bool was_dragging = dragging_;
  const std::optional<Point> start = start_;
  dragging_ = false;
  start_.reset();
  if (was_dragging) return {action::Commit{}};
  if (!start) return {};
  const auto on = ctx.layout->spread_at(*start);
  if (!on) return {};
  if (is_line()) {
    // The frame size dialog makes rectangles: a click with the line tool draws a level line of the
    // default length from the point pressed, as a drag to the right would.
    json::Object p;
    p.insert_or_assign("spread", spread_json(on->first));
    p.insert_or_assign("a", point_json(on->second));
    p.insert_or_assign("b", point_json(on->second + Point{kFrameSizeDefault, 0}));
    return {action::Run{"line.create", json::Value(std::move(p))}};
  }
  const Kind k = kind(id_);
  json::Object f;
  f.insert_or_assign("spread", spread_json(on->first));
  f.insert_or_assign("shape", k.shape);
  f.insert_or_assign("content", k.content);
  f.insert_or_assign("x", number_json(on->second.x));
  f.insert_or_assign("y", number_json(on->second.y));
  f.insert_or_assign("width", kFrameSizeDefault);
  f.insert_or_assign("height", kFrameSizeDefault);
  return {action::Dialog{"frameSize", json::Value(std::move(f))}};
}

std::vector<Action> FrameTool::key(const ToolContext&, ToolKey key, Mods) {
  if (!dragging_ || is_line()) return {};
  const std::uint32_t cols = cols_, rows = rows_;
  switch (key) {
    case ToolKey::Up: rows_ = std::min(rows_ + 1, kMaxGridCount); break;
    // rows_ is at least 1, so the unsigned subtraction reaches 0 at the lowest and max lifts it
    // back to 1. The columns work the same way.
    case ToolKey::Down: rows_ = std::max<std::uint32_t>(rows_ - 1, 1); break;
    case ToolKey::Left: cols_ = std::max<std::uint32_t>(cols_ - 1, 1); break;
    case ToolKey::Right: cols_ = std::min(cols_ + 1, kMaxGridCount); break;
    default: return {};
  }
  // A key that leaves the grid as it was (Down at one row, Right at the most columns) does nothing.
  if ((cols == cols_ && rows == rows_) || !previewed_) return {};
  return {preview(previewed_->first, previewed_->second)};
}

std::vector<Overlay> FrameTool::overlays(const ToolContext&) {
  if (!dragging_ || !start_) return {};
  std::vector<Overlay> out = guides_;
  char text[128];
  std::snprintf(text, sizeof text, "W: %.0f pt  H: %.0f pt", std::abs(current_.x - start_->x),
                std::abs(current_.y - start_->y));
  out.push_back(overlay::Label{current_, text});
  return out;
}

namespace frame {

bool snapping_on(const ToolContext& ctx) {
  return ctx.view.snap_to_guides || ctx.view.snap_to_document_grid || ctx.view.smart_guides;
}

Point constrain_45(Point start, Point end) {
  const Point v = end - start;
  const double len = length(v);
  // A line of no length has no angle to round. The negated test also catches a NaN length.
  if (!(len >= kTiny)) return end;
  constexpr double kStep = 3.14159265358979323846 / 4;
  // For a travel of (10, 3) the angle is about 16.7 degrees, or 0.37 steps, which rounds to 0: the
  // line turns level and keeps its length of about 10.44.
  const double theta = std::round(std::atan2(v.y, v.x) / kStep) * kStep;
  return start + Point{std::cos(theta), std::sin(theta)} * len;
}

std::pair<Rect, std::vector<Overlay>> snapped_drag_rect(const ToolContext& ctx, SpreadRef spread, Mods mods,
                                                        Point start, Point current) {
  const Point raw = current - start;
  Point v = raw;
  if (mods.shift) {
    // The longer travel sets both sides while each axis keeps its own direction: (30, -10) becomes
    // (30, -30).
    const double m = std::fmax(std::abs(v.x), std::abs(v.y));
    v = {m * sign_of(v.x), m * sign_of(v.y)};
  }
  Rect r = mods.alt ? Rect{start.x - std::abs(v.x), start.y - std::abs(v.y), start.x + std::abs(v.x),
                           start.y + std::abs(v.y)}
                    : Rect{std::fmin(start.x, start.x + v.x), std::fmin(start.y, start.y + v.y),
                           std::fmax(start.x, start.x + v.x), std::fmax(start.y, start.y + v.y)};
  if (!snapping_on(ctx)) return {r, {}};

  std::array<bool, 3> ex = drawn_edges(r.x0, r.x1, start.x, v.x, mods.alt);
  std::array<bool, 3> ey = drawn_edges(r.y0, r.y1, start.y, v.y, mods.alt);
  // Shift: the axis the pointer went further along leads (x on a tie); the other follows it.
  const bool x_leads = std::abs(raw.x) >= std::abs(raw.y);
  if (mods.shift) (x_leads ? ey : ex) = {false, false, false};
  snap::SnapRequest req;
  req.spread = spread;
  req.rect = r;
  req.edges_x = ex;
  req.edges_y = ey;
  req.kind = snap::SnapKind::Draw;
  req.label_at = current;
  if (ex[0] || ex[2]) req.length_x = r.width();
  if (ey[0] || ey[2]) req.length_y = r.height();
  snap::Snap s = snap::snap(ctx, req);
  detail::offset_edges(r.x0, r.x1, ex, s.dx);
  detail::offset_edges(r.y0, r.y1, ey, s.dy);

  // Only the leading axis had edges to snap, so the other is rebuilt from its result; otherwise a
  // snap would leave the shape no longer square.
  if (mods.shift) {
    const double lead_v = x_leads ? raw.x : raw.y;
    const double lead_start = x_leads ? start.x : start.y;
    if (mods.alt) {
      // Half the side is the distance from the start to the snapped edge, laid off on all four
      // sides: a start at 100 with the edge at 132 gives 68 to 132.
      const double edge = lead_v >= 0 ? (x_leads ? r.x1 : r.y1) : (x_leads ? r.x0 : r.y0);
      const double half = std::abs(edge - lead_start);
      r = {start.x - half, start.y - half, start.x + half, start.y + half};
    } else {
      // The following side runs from the start in the direction of the drag: a width of 32 with
      // negative y travel from y = 0 gives y from -32 to 0.
      const double side = x_leads ? r.width() : r.height();
      const double other_sign = sign_of(x_leads ? v.y : v.x);
      const double o0 = x_leads ? start.y : start.x, o1 = o0 + side * other_sign;
      if (x_leads) {
        r.y0 = std::fmin(o0, o1);
        r.y1 = std::fmax(o0, o1);
      } else {
        r.x0 = std::fmin(o0, o1);
        r.x1 = std::fmax(o0, o1);
      }
    }
  }
  return {r, std::move(s.guides)};
}

Point snap_free_line(const ToolContext& ctx, SpreadRef spread, std::vector<Overlay>& guides, Point start, Point end) {
  const Point v = end - start;
  const double len = length(v);
  snap::SnapRequest req = point_request(spread, end);
  // length_x carries the whole length of the line, not its width, so resize_x is read below as a
  // change of that length.
  req.length_x = len;
  snap::Snap s = snap::snap(ctx, req);
  guides = std::move(s.guides);
  if (!s.resize_x) {
    return {end.x + (std::isfinite(s.dx) ? s.dx : 0), end.y + (std::isfinite(s.dy) ? s.dy : 0)};
  }
  const double change = *s.resize_x, target = len + change;
  Point out = end;
  if (std::abs(s.dy) > kTiny) {
    out.y = end.y + s.dy;
    // The end snapped in y too, so y is kept and x is solved from the wanted length: target 50
    // with dy 30 gives root 1600, so x lies 40 from the start, on the side the line already points
    // to. If the target is shorter than dy, root is negative and x stays as it was.
    const double dy = out.y - start.y, root = target * target - dy * dy;
    if (std::isfinite(target) && target >= 0 && root >= 0) {
      out.x = start.x + (v.x < -kTiny ? -1 : 1) * std::sqrt(root);
    }
  } else if (len > kTiny) {
    out = start + v * (target / len);
  }
  snap::lay_line_dimension(guides, detail::slot_xf(ctx, spread), start, end, out, change);
  return out;
}

Point snap_shift_line(const ToolContext& ctx, SpreadRef spread, std::vector<Overlay>& guides, Point start, Point end) {
  const Point v = end - start;
  const double len = length(v);
  if (!(len > kTiny)) return end;
  const Point u = v / len;
  snap::Snap s = snap::snap(ctx, point_request(spread, end));
  // An offset can be met along the line only if the line travels on that axis. A vertical line has
  // u.x near 0, and dividing by it would throw the end far away.
  const bool use_x = std::abs(s.dx) > kTiny && std::abs(u.x) > kTiny;
  const bool use_y = std::abs(s.dy) > kTiny && std::abs(u.y) > kTiny;
  if (use_x || use_y) {
    // When both axes could be used the smaller offset wins, x on a tie.
    const bool by_y = use_y && (!use_x || std::abs(s.dx) > std::abs(s.dy));
    // The offset becomes a distance along the line: at 45 degrees a dx of 3 needs about 4.24,
    // which moves the end by 3 on each axis.
    const double along = by_y ? s.dy / u.y : s.dx / u.x;
    guides = std::move(s.guides);
    return start + u * (len + along);
  }
  // A matching length is tried only when no point snap could be used, so a guide takes precedence
  // over an equal dimension.
  snap::SnapRequest req = point_request(spread, end);
  req.length_x = len;
  s = snap::snap(ctx, req);
  guides = std::move(s.guides);
  if (!s.resize_x) return end;
  const double target = len + *s.resize_x;
  // A negative length would flip the line to the other side of its start.
  if (!std::isfinite(target) || target < 0) return end;
  const Point out = start + u * target;
  snap::lay_line_dimension(guides, detail::slot_xf(ctx, spread), start, end, out, *s.resize_x);
  return out;
}

}  // namespace frame
}  // namespace qv::tools
