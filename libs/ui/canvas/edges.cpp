#include "ui/canvas/edges.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "doc/item.hpp"
#include "doc/limits.hpp"
#include "geom/bezpath.hpp"
#include "geom/flatten.hpp"
#include "tools/context.hpp"

namespace qv::ui::canvas {
namespace {

// The largest factor by which the transform stretches a length (its linear part's largest singular
// value); 1 when that is not a positive number.
double stretch(const Affine& m) {
  const double s = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  const double det = m.a * m.d - m.b * m.c;
  const double root = std::sqrt(std::max(s * s - 4 * det * det, 0.0));
  const double sigma = std::sqrt((s + root) / 2);
  return std::isfinite(sigma) && sigma > 0 ? sigma : 1.0;
}

Color32 edge_colour(const qv::Layer& layer) {
  const auto scaled = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(std::floor(0.75 * c + 0.5), 255.0)); };
  return Color32::from_rgba_premultiplied(scaled(layer.color[0]), scaled(layer.color[1]), scaled(layer.color[2]), 191);
}

void draw_edges(Painter& painter, const Xf& xf, float pixel, const Document& doc, const Item& item,
                const Affine& parent, int depth) {
  if (item.hidden) return;
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const qv::Layer& l) { return l.id == item.layer; });
  if (layer != doc.layers.end() && !layer->visible) return;
  if (const Content::Group* group = item.content.group()) {
    if (depth >= limits::MAX_NESTING) return;
    const Affine inner = parent * item.xf;
    for (const Shared<Item>& member : group->items) {
      if (member) draw_edges(painter, xf, pixel, doc, *member, inner, depth + 1);
    }
    return;
  }
  const Stroke edge{pixel, layer != doc.layers.end() ? edge_colour(*layer) : kDefaultEdge};
  const Content::Kind kind = item.content.kind();
  const bool stroked = item.stroke.swatch != "[None]" && item.stroke.weight > 0;
  if (!stroked || kind == Content::Kind::text || kind == Content::Kind::graphic) {
    for (const std::vector<Pos2>& line : path_screen(item, xf, parent)) painter.polyline(line, false, edge);
  }
  if (item.object_style == "[Basic Graphics Frame]" && kind == Content::Kind::unassigned) {
    const qv::Rect b = item.path.bounds().value_or(qv::Rect{});
    const Affine m = parent * item.xf;
    const auto at = [&](double x, double y) { return xf.to_screen(m.apply({x, y})); };
    painter.line_segment(at(b.x0, b.y0), at(b.x1, b.y1), edge);
    painter.line_segment(at(b.x1, b.y0), at(b.x0, b.y1), edge);
  }
}

}  // namespace

Polylines path_screen(const Item& item, const Xf& xf, const Affine& parent) {
  Polylines out;
  BezPath path;
  for (const SubPath& sub : item.path.subpaths) sub.to_bezpath_into(path);
  if (path.empty()) return out;
  const Affine m = parent * item.xf;
  const double tolerance = 0.25 / std::max(xf.zoom, 0.01) / stretch(m);
  std::vector<PathEl> flat;
  flat.reserve(path.size() * 4);
  flatten(path.elements, tolerance, flat);

  // Item points straight to screen points in one transform, narrowed last: the view's origin is
  // taken off in 64 bits, as Xf::to_screen does.
  const Affine to_screen = xf.affine(1.0, {0, 0}) * m;
  const auto screen = [&](Point p) { return to_pos(to_screen.apply(p)); };
  // A point equal to the one before it is left out: a closed sub-path's closing segment already ends
  // on its first point, and the toolkit draws a spike at a segment of no length.
  std::vector<Pos2> line;
  const auto add = [&](Pos2 p) {
    if (line.empty() || line.back() != p) line.push_back(p);
  };
  const auto finish = [&] {
    if (line.size() >= 2) out.push_back(std::move(line));
    line.clear();
  };
  for (const PathEl& el : flat) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        finish();
        line.push_back(screen(el.p[0]));
        break;
      case PathElKind::LineTo:
        add(screen(el.p[0]));
        break;
      case PathElKind::ClosePath:
        if (!line.empty()) add(line.front());
        break;
      case PathElKind::QuadTo:
      case PathElKind::CubicTo:
        break;  // flattened away
    }
  }
  finish();
  return out;
}

void draw_item_edges(Painter& painter, const Xf& xf, float pixel, const Document& doc, const Item& item,
                     const Affine& parent) {
  draw_edges(painter, xf, pixel, doc, item, parent, 0);
}

std::optional<Point> port_pos(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId id, bool out) {
  const Item* item = doc.item(id);
  if (!item) return std::nullopt;
  const std::optional<Affine> canvas = tools::item_canvas_xf(doc, slots, id);
  if (!canvas) return std::nullopt;
  Point at = out ? Point{-10, 0} : Point{10, 0};
  if (const std::optional<qv::Rect> b = item->path.bounds()) at = out ? Point{b->x1 - 10, b->y1} : Point{b->x0 + 10, b->y0};
  return (*canvas * item->xf).apply(at);
}

void dashed(Painter& painter, Pos2 a, Pos2 b) { painter.dashed_line(a, b, {1.0f, kGuideDash}, 6.0f, 3.0f); }

}  // namespace qv::ui::canvas
