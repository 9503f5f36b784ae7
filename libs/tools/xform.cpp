#include "tools/xform.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/detail/rotation.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"
#include "tools/select.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace {

constexpr double kXformDegreesPerRadian = 57.29577951308232;
// Scale factors are measured against a lever of at least this much, so a press on the centre
// still gives finite factors.
constexpr double kMinLever = 1e-6;
// The shortest vertical lever of a shear, canvas units.
constexpr double kMinShearLever = 20;
constexpr double kXformTiny = 1e-9;

bool finite_box(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// c / s with |s| held at kMinLever or more, the sign taken from s's sign bit.
double factor(double c, double s) { return std::copysign(1.0, s) * c / std::max(std::abs(s), kMinLever); }

Rect centred(Point c, double w, double h) { return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2}; }

}  // namespace

std::vector<Action> XformTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: {
      guides_.clear();
      reference_rotation_.reset();
      const std::optional<Rect> box = ctx.selection_bounds();
      if (!box) return {};
      if (id_ == "rotate") reference_rotation_ = snap::reference_rotation(ctx);
      origin_ = box->center();
      start_ = event.at;
      spread_ = detail::first_selected_spread(ctx);
      active_ = true;
      return {action::Begin{id_ == "rotate" ? "Rotate" : id_ == "scale" ? "Scale" : "Shear"}};
    }
    case PointerPhase::Drag:
      if (!active_) return {};
      guides_.clear();
      if (id_ == "rotate") return drag_rotate(ctx, event);
      if (id_ == "scale") return drag_scale(ctx, event);
      return drag_shear(ctx, event);
    case PointerPhase::Up: {
      guides_.clear();
      reference_rotation_.reset();
      if (!active_) return {};
      active_ = false;
      return {action::Commit{}};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      break;
  }
  return {};
}

std::vector<Action> XformTool::drag_rotate(const ToolContext& ctx, const PointerEvent& event) {
  // A quarter turn of the spread on screen leaves angles as they are: no mapping needed here.
  const Vec2 s = start_ - origin_, c = event.at - origin_;
  const double sweep = (std::atan2(c.y, c.x) - std::atan2(s.y, s.x)) * kXformDegreesPerRadian;
  const double angle = detail::rotation_angle(ctx, spread_, reference_rotation_, sweep, event.mods, length(c), event.at, guides_);
  json::Object p;
  p.insert_or_assign("angle", number_json(angle));
  return {detail::preview("transform.rotate", std::move(p))};
}

std::vector<Action> XformTool::drag_scale(const ToolContext& ctx, const PointerEvent& event) {
  // The factors apply along the spread's axes, which a turned spread shows crosswise.
  const Vec2 s = ctx.layout->delta_to_spread(spread_, start_ - origin_);
  const Vec2 c = ctx.layout->delta_to_spread(spread_, event.at - origin_);
  const double raw_x = factor(c.x, s.x), raw_y = factor(c.y, s.y);
  double sx = raw_x, sy = raw_y;
  bool x_drives = true, y_drives = true;
  if (event.mods.shift) {
    const double ax = std::abs(sx), ay = std::abs(sy);
    const double m = std::isnan(ax) ? ay : std::isnan(ay) ? ax : std::max(ax, ay);
    x_drives = ax >= ay;
    y_drives = !x_drives;
    sx = sy = m;
  }
  const bool proportional = event.mods.shift;
  const bool negative_x = sx < 0, negative_y = sy < 0;

  const std::optional<std::pair<SpreadRef, Rect>> found =
      frame::snapping_on(ctx) && std::isfinite(sx) && std::isfinite(sy) && ctx.doc
          ? xform::selection_spread_bounds(*ctx.doc, ctx.selection.items)
          : std::nullopt;
  if (found && found->second.width() > kXformTiny && found->second.height() > kXformTiny) {
    const auto& [spread, box] = *found;
    const double w = box.width(), h = box.height();
    const Point centre = box.center();
    double W = std::abs(sx) * w, H = std::abs(sy) * h;
    const Rect scaled = centred(centre, W, H);
    const Point p = ctx.layout->to_spread(spread, event.at);
    std::array<bool, 3> ex{false, false, false}, ey{false, false, false};
    if (x_drives) (p.x < centre.x ? ex[0] : ex[2]) = true;
    if (y_drives) (p.y < centre.y ? ey[0] : ey[2]) = true;
    const Vec2 pad = xform::scale_stroke_pad(*ctx.doc, ctx.selection);
    snap::SnapRequest req;
    req.spread = spread;
    if (const double lx = std::abs(W) + pad.x; (ex[0] || ex[2]) && std::isfinite(lx)) req.length_x = lx;
    if (const double ly = std::abs(H) + pad.y; (ey[0] || ey[2]) && std::isfinite(ly)) req.length_y = ly;
    req.moving = ctx.selection.items;
    req.rect = scaled;
    req.label_at = p;
    req.edges_x = ex;
    req.edges_y = ey;
    req.kind = snap::SnapKind::Resize;
    snap::Snap snapped = snap::snap(ctx, req);
    // The box scales about its centre, so an edge moved by d changes the size by 2d.
    const auto adjust = [](double& size, std::optional<double> resize, const std::array<bool, 3>& edges, double d) {
      if (resize) {
        size += *resize;
      } else if (edges[2]) {
        size += 2 * d;
      } else if (edges[0]) {
        size -= 2 * d;
      }
    };
    adjust(W, snapped.resize_x, ex, snapped.dx);
    adjust(H, snapped.resize_y, ey, snapped.dy);
    if (proportional) {
      if (x_drives) {
        H = W / w * h;
      } else {
        W = w * H / h;
      }
    }
    guides_ = std::move(snapped.guides);
    if (std::isfinite(W) && std::isfinite(H)) {
      const Rect final_box = centred(centre, W, H);
      if (finite_box(final_box)) {
        snap::lay_dimension_guides(guides_, detail::slot_xf(ctx, spread), scaled, final_box, ex, ey, snapped.resize_x,
                                   snapped.resize_y);
      }
      if (std::abs(W) > kXformTiny && std::abs(H) > kXformTiny) {
        sx = (negative_x ? -1 : 1) * W / w;
        sy = (negative_y ? -1 : 1) * H / h;
      }
    }
  }
  json::Object p;
  p.insert_or_assign("sx", number_json(sx));
  p.insert_or_assign("sy", number_json(sy));
  return {detail::preview("transform.scale", std::move(p))};
}

std::vector<Action> XformTool::drag_shear(const ToolContext& ctx, const PointerEvent& event) {
  // A horizontal shear of the spread: on a turned spread the pointer's travel is turned first.
  // "transform.shear" moves x by tan(angle) times the distance below the centre, so the point pressed
  // follows the pointer when the lever keeps its side: a rightward drag above the centre leans the
  // top to the right (a negative angle), below it the bottom. A press on the centre line counts as
  // below it.
  const Vec2 s = ctx.layout->delta_to_spread(spread_, start_ - origin_);
  const Vec2 moved = ctx.layout->delta_to_spread(spread_, event.at - start_);
  const double lever = std::copysign(std::max(std::abs(s.y), kMinShearLever), s.y < 0 ? -1.0 : 1.0);
  json::Object p;
  p.insert_or_assign("angle", number_json(std::atan(moved.x / lever) * kXformDegreesPerRadian));
  return {detail::preview("transform.shear", std::move(p))};
}

namespace xform {

Vec2 scale_stroke_pad(const Document& doc, const Selection& selection) { return select::single_stroke_pad(doc, selection); }

std::optional<std::pair<SpreadRef, Rect>> selection_spread_bounds(const Document& doc, std::span<const ItemId> ids) {
  std::optional<std::pair<SpreadRef, Rect>> out;
  for (const std::optional<ItemLocation>& at : doc.find_each(ids)) {
    if (!at || at->path.size() != 1) return std::nullopt;
    if (out && out->first != at->spread) return std::nullopt;
    const Item* item = doc.item_at(*at);
    if (!item) return std::nullopt;
    const Rect b = item->bounds();
    if (!finite_box(b)) return std::nullopt;
    out = std::pair{at->spread, out ? out->second.united(b) : b};
  }
  return out;
}

}  // namespace xform
}  // namespace qv::tools
