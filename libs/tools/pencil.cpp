/*
 * Pointer handling and overlays for the freehand tools, each a small state machine. An accepted
 * press stores the spread's slot transform and the first point, drags append points, and the
 * release clears the state before it builds the command. PencilTool keeps canvas points and maps
 * them into the spread at the release; PathDragTool maps each point as it arrives, so its overlay
 * has to map them back. Both go on using the transform taken at the press, so one gesture never
 * mixes two mappings.
 */
#include "tools/pencil.hpp"

#include <cmath>
#include <utility>

#include "doc/document.hpp"
#include "geom/freehand.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace {

// The pencil keeps one position per this many screen pixels of movement, which bounds the stroke
// fitted at the release.
constexpr double kPencilStepPixels = 1;
// The pencil's fit tolerance and the path tools' reach along the drag, screen pixels.
constexpr double kFitPixels = 2;
constexpr double kPathDragPixels = 6;

constexpr OverlayColor kPencilColor{0, 0, 0};
constexpr OverlayColor kEraseColor{0xDC, 0x3C, 0x3C};
constexpr OverlayColor kSmoothColor{0x3C, 0x78, 0xDC};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A transform without an inverse leaves points as they are, so a gesture still has a usable
// mapping.
Affine inverse_or_identity(const Affine& xf) { return xf.inverse().value_or(Affine::identity()); }

// A polyline as path elements, each point mapped through `xf`.
overlay::Path polyline(const std::vector<Point>& points, const Affine& xf, OverlayColor color, bool dashed) {
  overlay::Path out;
  out.color = color;
  out.dashed = dashed;
  out.elements.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = xf.apply(points[i]);
    out.elements.push_back(i == 0 ? PathEl::move_to(p) : PathEl::line_to(p));
  }
  return out;
}

}  // namespace

// A pointer position that is not a number has no place on a stroke; the pencil and the path tools
// pass such positions over rather than let one poison the fit or the engine's stretch search.

std::vector<Action> PencilTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: {
      // A press off the spreads or at a non-finite position starts no gesture, and with none under
      // way Drag and Up do nothing.
      const auto at = finite(event.at) ? ctx.layout->spread_at(event.at) : std::nullopt;
      if (!at) return {};
      spread_ = at->first;
      slot_xf_ = detail::slot_xf(ctx, at->first);
      points_.assign(1, event.at);
      return {};
    }
    case PointerPhase::Drag:
      // The step is measured from the last kept position, not the last event, so slow movement
      // adds up: with a step of 1, events at 0.4 and 0.8 are dropped and one at 1.2 is kept. The
      // call to back() relies on the press having put a point in whenever spread_ is set.
      if (spread_ && finite(event.at) && !(distance(event.at, points_.back()) < detail::pixels(ctx, kPencilStepPixels))) {
        points_.push_back(event.at);
      }
      return {};
    case PointerPhase::Up: {
      if (!spread_) return {};
      const SpreadRef spread = *spread_;
      // Cleared ahead of the fit, so the tool is idle again whichever return follows.
      spread_.reset();
      std::vector<Point> stroke = std::exchange(points_, {});
      // The release position skips the step test, so the stroke ends where the pointer was lifted.
      if (finite(event.at)) stroke.push_back(event.at);
      const Affine to_spread = inverse_or_identity(slot_xf_);
      for (Point& p : stroke) p = to_spread.apply(p);
      const std::vector<Anchor> anchors = freehand::fit(stroke, event.mods.alt, detail::pixels(ctx, kFitPixels));
      // A fit of fewer than two anchors makes no path, and the gesture ends without a command.
      if (anchors.size() < 2) return {};
      json::Array list;
      list.reserve(anchors.size());
      for (const Anchor& a : anchors) list.push_back(anchor_json(a));
      json::Object p;
      p.insert_or_assign("spread", spread_json(spread));
      p.insert_or_assign("anchors", json::Value(std::move(list)));
      p.insert_or_assign("closed", event.mods.alt);
      return {detail::run("path.create", std::move(p))};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      break;
  }
  return {};
}

std::vector<Overlay> PencilTool::overlays(const ToolContext&) {
  if (!spread_ || points_.empty()) return {};
  return {polyline(points_, Affine::identity(), kPencilColor, false)};
}

std::vector<Action> PathDragTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down: {
      if (!ctx.doc || !finite(event.at)) return {};
      std::optional<ItemId> target;
      // The first selected item is the target wherever the press lands; the item under the pointer
      // counts when nothing is selected.
      if (!ctx.selection.items.empty()) {
        target = ctx.selection.items.front();
      } else if (const auto hit = ctx.hit(event.at)) {
        target = hit->second;
      }
      if (!target) return {};
      const std::optional<ItemLocation> at = ctx.doc->find(*target);
      if (!at) return {};
      target_ = *target;
      slot_xf_ = detail::slot_xf(ctx, at->spread);
      to_spread_ = inverse_or_identity(slot_xf_);
      points_.emplace(1, to_spread_.apply(event.at));
      return {};
    }
    case PointerPhase::Drag:
      if (points_ && finite(event.at)) points_->push_back(to_spread_.apply(event.at));
      return {};
    case PointerPhase::Up: {
      if (!points_) return {};
      std::vector<Point> points = std::move(*points_);
      // Moving the vector out leaves the optional engaged, so without this reset busy() would stay
      // true.
      points_.reset();
      if (finite(event.at)) points.push_back(to_spread_.apply(event.at));
      json::Array list;
      list.reserve(points.size());
      for (const Point& p : points) list.push_back(point_json(p));
      json::Object p;
      p.insert_or_assign("id", target_.value);
      p.insert_or_assign("points", json::Value(std::move(list)));
      p.insert_or_assign("tolerance", number_json(detail::pixels(ctx, kPathDragPixels)));
      return {detail::run(erase_ ? "path.erase" : "path.smooth", std::move(p))};
    }
    case PointerPhase::Move:
    case PointerPhase::DoubleClick:
      break;
  }
  return {};
}

std::vector<Overlay> PathDragTool::overlays(const ToolContext&) {
  if (!points_ || points_->empty()) return {};
  // The points are in spread coordinates, and slot_xf_ takes them back to the canvas for drawing.
  return {polyline(*points_, slot_xf_, erase_ ? kEraseColor : kSmoothColor, true)};
}

}  // namespace qv::tools
