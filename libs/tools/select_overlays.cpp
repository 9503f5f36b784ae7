// What the selection tools ask the canvas to draw: the brackets of type on a path while idle, the
// snap guides of a drag, the marquee, and the frame a drag with loaded text would make.
#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/select.hpp"

namespace qv::tools {
namespace {

// The bracket colour when the item or its layer is gone.
constexpr OverlayColor kNoLayer{255, 155, 43};
constexpr double kBracketHalf = 9;    // pixels either side of the path
constexpr double kTickLength = 5.4;   // pixels

OverlayColor layer_colour(const Document& doc, ItemId id) {
  const Item* item = doc.item(id);
  if (!item) return kNoLayer;
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == item->layer; });
  if (layer == doc.layers.end()) return kNoLayer;
  return {layer->color[0], layer->color[1], layer->color[2]};
}

Vec2 unit(Vec2 v) {
  const double n = std::hypot(v.x, v.y);
  return n > 0 && std::isfinite(n) ? Vec2{v.x / n, v.y / n} : Vec2{};
}

// One bracket: across the path at `offset`, its tick pointing along the path towards `towards`.
void bracket(const ToolContext& ctx, const select::BracketGeometry& g, double offset, double towards,
             OverlayColor colour, std::vector<Overlay>& out) {
  const std::optional<WarpPoint> w = g.warp.at(offset);
  if (!w) return;
  const Point p = g.to_canvas.apply(w->point);
  const Vec2 along = unit(g.to_canvas.apply_vector({std::cos(w->angle), std::sin(w->angle)}));
  const Vec2 normal{-along.y, along.x};
  const double half = detail::pixels(ctx, kBracketHalf);
  const Point end = p + normal * half;
  out.push_back(overlay::Line{p - normal * half, end, colour, false});
  const std::optional<WarpPoint> other = g.warp.at(towards);
  if (!other) return;
  const Vec2 tick = unit(g.to_canvas.apply(other->point) - p);
  out.push_back(overlay::Line{end, end + tick * detail::pixels(ctx, kTickLength), colour, false});
}

void brackets(const ToolContext& ctx, std::vector<Overlay>& out) {
  if (!ctx.doc) return;
  // One walk of the document finds every selected item: a walk for each would make a selection of
  // every frame of a book cost the square of its size each frame.
  const std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(ctx.selection.items);
  for (std::size_t i = 0; i < found.size() && i < ctx.selection.items.size(); ++i) {
    const std::optional<select::BracketGeometry> g = select::path_type_of(ctx, found[i]);
    if (!g) continue;
    const OverlayColor colour = layer_colour(*ctx.doc, ctx.selection.items[i]);
    bracket(ctx, *g, g->start, std::max(g->start + 1, g->end), colour, out);
    bracket(ctx, *g, g->end, std::min(g->start, g->end - 1), colour, out);
  }
}

Rect spanned(Point a, Point b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}; }

}  // namespace

std::vector<Overlay> SelectionTool::overlays(const ToolContext& ctx) {
  std::vector<Overlay> out;
  std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, gesture::Idle> || std::is_same_v<G, gesture::Bracket>) {
          brackets(ctx, out);
        } else if constexpr (std::is_same_v<G, gesture::Moving> || std::is_same_v<G, gesture::Resizing> ||
                             std::is_same_v<G, gesture::Rotating> || std::is_same_v<G, gesture::AnchorDrag>) {
          out = guides_;
        } else if constexpr (std::is_same_v<G, gesture::Marquee>) {
          out.push_back(overlay::Marquee{spanned(g.start, g.current)});
        } else if constexpr (std::is_same_v<G, gesture::ThreadPress>) {
          if (distance(g.press, g.current) < detail::drag_threshold(ctx)) return;
          const std::optional<thread::DraggedFrame> frame = thread::drag_frame(ctx, g.press, g.current);
          if (!frame) return;
          const Affine xf = detail::slot_xf(ctx, frame->spread);
          out.push_back(overlay::Marquee{spanned(xf.apply({frame->rect.x0, frame->rect.y0}),
                                                 xf.apply({frame->rect.x1, frame->rect.y1}))});
        }
      },
      gesture_);
  return out;
}

}  // namespace qv::tools
