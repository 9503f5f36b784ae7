#include "ui/canvas/edges.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "geom/bezpath.hpp"
#include "geom/flatten.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"

namespace qv::ui::canvas {
namespace {

// A curve wholly outside the visible area (its control points' box, the curve inside it) becomes
// the chord to its end, which lies outside too: what is drawn there cannot be seen, and a path far
// larger than the screen at a high zoom costs its visible part, not its length in screen points.
void straighten_outside(BezPath& path, Rect visible) {
  const Rect area = visible.expand(2.0f);
  const auto outside = [&](std::initializer_list<Point> pts) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Point p : pts) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    return x1 < area.min.x || x0 > area.max.x || y1 < area.min.y || y0 > area.max.y;
  };
  Point start{}, cur{};
  for (PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        start = cur = el.p[0];
        break;
      case PathElKind::LineTo:
        cur = el.p[0];
        break;
      case PathElKind::QuadTo:
        if (outside({cur, el.p[0], el.p[1]})) el = PathEl::line_to(el.p[1]);
        cur = el.end();
        break;
      case PathElKind::CubicTo:
        if (outside({cur, el.p[0], el.p[1], el.p[2]})) el = PathEl::line_to(el.p[2]);
        cur = el.end();
        break;
      case PathElKind::ClosePath:
        cur = start;
        break;
    }
  }
}

// Whether a path lies wholly outside `area` (screen points) under `m` (item to screen), told from
// the box of its anchors and handles, which holds every curve: a few comparisons an anchor, where
// building and mapping the path costs far more, and a long document's frames are nearly all off
// screen. A box that is not a number is never outside.
bool outside(const PathData& path, const Affine& m, const Rect& area) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const SubPath& sub : path.subpaths) {
    for (const Anchor& a : sub.anchors) {
      for (const Point p : {a.p, a.in, a.out}) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
    }
  }
  if (!(x0 <= x1 && y0 <= y1)) return false;
  const qv::Rect s = tools::mapped_box(m, qv::Rect{x0, y0, x1, y1});
  return s.x1 < area.min.x || s.x0 > area.max.x || s.y1 < area.min.y || s.y0 > area.max.y;
}

Color32 edge_colour(const qv::Layer& layer) { return scaled_layer_colour(layer, 0.75, 191); }

void draw_edges(Painter& painter, const Xf& xf, float pixel, const Document& doc, const Item& item,
                const Affine& parent, int depth) {
  if (item.hidden) return;
  const qv::Layer* layer = item_layer(doc, item);
  if (layer && !layer->visible) return;
  if (const Content::Group* group = item.content.group()) {
    if (depth >= limits::MAX_NESTING) return;
    const Affine inner = parent * item.xf;
    for (const Shared<Item>& member : group->items) {
      if (member) draw_edges(painter, xf, pixel, doc, *member, inner, depth + 1);
    }
    return;
  }
  const Stroke edge{pixel, layer ? edge_colour(*layer) : kDefaultEdge};
  const Content::Kind kind = item.content.kind();
  const bool stroked = item.stroke.swatch != "[None]" && item.stroke.weight > 0;
  if (!stroked || kind == Content::Kind::text || kind == Content::Kind::graphic) {
    for (const std::vector<Pos2>& line : path_screen(item, xf, parent, painter.clip_rect())) {
      painter.polyline(line, false, edge);
    }
  }
  if (item.object_style == "[Basic Graphics Frame]" && kind == Content::Kind::unassigned &&
      !outside(item.path, xf.affine(1.0, {0, 0}) * parent * item.xf, painter.clip_rect().expand(2.0f))) {
    const qv::Rect b = item.path.bounds().value_or(qv::Rect{});
    const Affine m = parent * item.xf;
    const auto at = [&](double x, double y) { return xf.to_screen(m.apply({x, y})); };
    painter.line_segment(at(b.x0, b.y0), at(b.x1, b.y1), edge);
    painter.line_segment(at(b.x1, b.y0), at(b.x0, b.y1), edge);
  }
}

// The polylines of a path mapped to the screen, flattened within `tolerance`. A point equal to the
// one before it is left out: a closed sub-path's closing segment already ends on its first point,
// and the toolkit draws a spike at a segment of no length. With `Clamp`, points past the floats'
// range are clamped to it (to_pos); without, they are known to lie inside it.
// The points of the sub-path being flattened, kept by each thread from one call to the next so that
// a frame's outlines grow no buffer and clear no memory point by point: each finished polyline is
// copied out at its exact size. Only this file's flattening uses it, within one call at a time; past
// kKeptPoints it is given back after the call, so one huge outline does not stay allocated.
thread_local std::vector<Pos2> flatten_scratch;
constexpr std::size_t kKeptPoints = std::size_t{1} << 16;

template <bool Clamp>
void flatten_to_screen(const BezPath& path, double tolerance, Polylines& out) {
  // The scratch is sized ahead of the points, as flatten's room calls ask: [begin, at) is the
  // polyline so far and [at, end) room for the points announced. A point is written through `at` and
  // kept by moving `at` past it, so the curves' loops hold no check and no call, and their forward
  // differences stay in registers.
  struct ToScreen {
    Polylines& out;
    std::vector<Pos2>& line;
    Pos2* begin = line.data();
    Pos2* at = begin;
    Pos2* end = begin + line.size();
    std::uint64_t last = 0;  // the bits of the point before, compared rather than read back

    [[gnu::noinline]] void grow(std::size_t n) {
      const auto used = static_cast<std::size_t>(at - begin);
      line.resize(std::max({line.size() * 2, used + n, std::size_t{256}}));
      begin = line.data();
      at = begin + used;
      end = begin + line.size();
    }
    [[gnu::always_inline]] void room(int n) {
      if (end - at < n) grow(static_cast<std::size_t>(n));
    }
    [[gnu::always_inline]] void add(Pos2 p) {
      const auto bits = std::bit_cast<std::uint64_t>(p);
      *at = p;
      at += (bits != last) | (at == begin);
      last = bits;
    }
    [[gnu::always_inline]] static Pos2 narrow(Point p) {
      if constexpr (Clamp) {
        return to_pos(p);
      } else {
        return {static_cast<float>(p.x), static_cast<float>(p.y)};
      }
    }
    void finish() {
      if (at - begin >= 2) out.emplace_back(begin, at);
      at = begin;
    }
    void move_to(Point p) {
      finish();
      room(1);
      add(narrow(p));
    }
    [[gnu::always_inline]] void line_to(Point p) { add(narrow(p)); }
    void close() {
      if (at != begin) add(*begin);
    }
  } sink{out, flatten_scratch};
  flatten(path.elements, tolerance, sink);
  sink.finish();
  if (flatten_scratch.size() > kKeptPoints) flatten_scratch = {};
}

}  // namespace

const qv::Layer* item_layer(const Document& doc, const Item& item) {
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const qv::Layer& l) { return l.id == item.layer; });
  return layer == doc.layers.end() ? nullptr : &*layer;
}

Color32 scaled_layer_colour(const qv::Layer& layer, double factor, std::uint8_t alpha) {
  const auto scaled = [&](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(std::floor(factor * c + 0.5), 255.0)); };
  return Color32::from_rgba_premultiplied(scaled(layer.color[0]), scaled(layer.color[1]), scaled(layer.color[2]), alpha);
}

Polylines path_screen(const Item& item, const Xf& xf, const Affine& parent, std::optional<Rect> visible) {
  Polylines out;
  const Affine to_screen = xf.affine(1.0, {0, 0}) * parent * item.xf;
  if (visible && outside(item.path, to_screen, visible->expand(2.0f))) return out;
  BezPath path;
  std::size_t elements = 0;  // a move, a segment per anchor at most, a close
  for (const SubPath& sub : item.path.subpaths) elements += sub.anchors.size() + 2;
  path.elements.reserve(elements);
  for (const SubPath& sub : item.path.subpaths) sub.to_bezpath_into(path);
  if (path.empty()) return out;
  // An affine map takes a Bezier curve to the curve of the mapped control points, so the path is
  // mapped to the screen first, in 64 bits (the view's origin taken off there, as Xf::to_screen
  // does), and flattened there: within 0.25 / max(zoom, 0.01) canvas points, which is a quarter of a
  // screen point whatever the item's own transform stretches. Only the polyline's points are
  // narrowed.
  path.apply_affine(to_screen);
  const double tolerance = 0.25 * std::min(xf.zoom / 0.01, 1.0);
  if (visible) {
    // A page's worth of frames is on screen and the rest of a long document is not: those cost the
    // box of their points, not a polyline each for the toolkit to clip away.
    const Rect area = visible->expand(2.0f);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const PathEl& el : path.elements) {
      const std::size_t points = el.kind == PathElKind::ClosePath ? 0
                                 : el.kind == PathElKind::QuadTo  ? 2
                                 : el.kind == PathElKind::CubicTo ? 3
                                                                  : 1;
      for (std::size_t k = 0; k < points; ++k) {
        x0 = std::min(x0, el.p[k].x);
        y0 = std::min(y0, el.p[k].y);
        x1 = std::max(x1, el.p[k].x);
        y1 = std::max(y1, el.p[k].y);
      }
    }
    if (x1 < area.min.x || x0 > area.max.x || y1 < area.min.y || y0 > area.max.y) return out;
    straighten_outside(path, *visible);
  }

  // A curve lies inside the hull of its control points, so when every mapped point is well inside
  // the floats' range so is every point of the polyline (forward differencing strays from the curve
  // by far less than the margin): the points are then narrowed without the clamp to_pos keeps for
  // views past that range (its compares cost a third of a point's time).
  constexpr double kWithin = 1e38;
  const bool within = std::ranges::all_of(path.elements, [&](const PathEl& el) {
    return std::ranges::all_of(el.p, [&](Point q) { return std::abs(q.x) <= kWithin && std::abs(q.y) <= kWithin; });
  });
  if (within) {
    flatten_to_screen<false>(path, tolerance, out);
  } else {
    flatten_to_screen<true>(path, tolerance, out);
  }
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
