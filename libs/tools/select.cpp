// The selection tools' hit zones (handles, rotate zones, brackets, anchors) and the arithmetic of an
// interactive resize; the gestures that use them are in select_pointer.cpp.
#include "tools/select.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/snap.hpp"

namespace qv::tools::select {
namespace {

// Lengths up to this count as zero, and it is the floor for a zoom used as a divisor.
constexpr double kTiny = 1e-9;

// The handle positions of a box, in index order.
std::array<Point, kHandleCount> handle_points(const Rect& b) {
  // The order runs clockwise from the top-left with y pointing down, so even indices are corners
  // and odd ones edge middles. The cursor, quarter-turn and edge-flag functions all depend on this
  // order.
  const double mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
  return {Point{b.x0, b.y0}, Point{mx, b.y0}, Point{b.x1, b.y0}, Point{b.x1, my},
          Point{b.x1, b.y1}, Point{mx, b.y1}, Point{b.x0, b.y1}, Point{b.x0, my}};
}

// A box of signed size (w, h) laid out from the corner a handle keeps still during a proportional
// resize: the bottom-right for 0 and 1, the bottom-left for 2, the top-left for 3, 4 and 5, the
// top-right for 6 and 7.
Rect from_fixed_corner(const Rect& s, Handle handle, double w, double h) {
  // Handle 0 on the box 0, 0, 100, 50 with size (200, 100) gives -100, -50, 100, 50. A negative
  // size puts the box on the other side of the fixed corner, with its edges in reverse order.
  switch (handle) {
    case 0:
    case 1: return {s.x1 - w, s.y1 - h, s.x1, s.y1};
    case 2: return {s.x0, s.y1 - h, s.x0 + w, s.y1};
    case 6:
    case 7: return {s.x1 - w, s.y0, s.x1, s.y0 + h};
    default: return {s.x0, s.y0, s.x0 + w, s.y0 + h};
  }
}

bool is_corner(Handle handle) { return handle % 2 == 0; }

// The start with the handle's edges moved to the pointer.
Rect edges_to(const Rect& s, Handle handle, Point p) {
  // Edges are not sorted afterwards: pulling the left edge past the right one gives x0 > x1, and a
  // negative width that resize_rect uses as a negative scale.
  const auto [ex, ey] = resize_edge_flags(handle);
  return {ex[0] ? p.x : s.x0, ey[0] ? p.y : s.y0, ex[2] ? p.x : s.x1, ey[2] ? p.y : s.y1};
}

// The new length of one axis under Alt: the equal-dimension change when snapping gave one, else
// twice the edge offset (the box stays centred, so both sides move).
double alt_length(double length, const std::array<bool, 3>& edges, double d, std::optional<double> resize) {
  // With length 100 and an offset of 5, the right edge gives 110 and the left edge 90, since
  // moving the left edge rightwards shrinks the box. An axis whose edges do not move keeps its
  // length.
  if (resize && std::isfinite(*resize)) return length + *resize;
  if (!std::isfinite(d)) return length;
  if (edges[2] && !edges[0]) return length + 2 * d;
  if (edges[0] && !edges[2]) return length - 2 * d;
  return length;
}

const Item* found_item(const Document& doc, const std::optional<ItemLocation>& at) {
  return at ? doc.item_at(*at) : nullptr;
}

// Gathers what is needed to place the brackets of type on a path; empty for an item that is not
// text or whose text has no path options. Offsets run along the item's own path, and to_canvas
// takes the resulting points to the canvas.
std::optional<BracketGeometry> geometry_of(const ToolContext& ctx, const ItemLocation& at, const Item& item) {
  const TextFrame* text = item.content.text();
  if (!text || !text->options.path) return std::nullopt;
  const PathType& type = *text->options.path;
  BracketGeometry g;
  g.warp = PathWarp(item.path, type.flip);
  g.length = g.warp.total_length();
  g.to_canvas = item_canvas_xf(*ctx.doc, ctx.layout->slots, at) * item.xf;
  g.start = type.start;
  // The end is held to the path: 150 on a path of length 120 becomes 120. fmin also turns an end
  // that is not a number into the full length.
  g.end = type.end ? std::fmin(*type.end, g.length) : g.length;
  g.closed = item.path.subpaths.size() == 1 && item.path.subpaths[0].closed;
  return g;
}

bool near_offset(const BracketGeometry& g, double offset, Point at, double reach) {
  // An offset for which the path yields no point is never near.
  const std::optional<WarpPoint> w = g.warp.at(offset);
  return w && distance(g.to_canvas.apply(w->point), at) <= reach;
}

}  // namespace

Cursor handle_cursor(Handle handle) {
  switch (handle % kHandleCount) {
    case 0:
    case 4: return Cursor::ResizeNwSe;
    case 2:
    case 6: return Cursor::ResizeNeSw;
    case 1:
    case 5: return Cursor::ResizeV;
    default: return Cursor::ResizeH;
  }
}

// A clockwise quarter turn carries each handle two places on round the box.
Handle handle_to_spread(Handle canvas_handle, std::uint8_t quarter_turns) {
  // Canvas handle 0 after one quarter turn is (0 + 16 - 2) % 8 = 6. Adding two full rounds keeps
  // the sum from falling below zero before the remainder is taken.
  return static_cast<Handle>((canvas_handle + kHandleCount * 2 - 2 * (quarter_turns % 4)) % kHandleCount);
}

Handle handle_to_canvas(Handle spread_handle, std::uint8_t quarter_turns) {
  // The inverse of handle_to_spread: spread handle 6 with one quarter turn is 8 % 8 = 0.
  return static_cast<Handle>((spread_handle + 2 * (quarter_turns % 4)) % kHandleCount);
}

// Tells whether a handle can resize the box: each axis it moves must have some size. On a
// horizontal line only 3 and 7 act, because the corners need both axes.
bool handle_acts(const Rect& box, Handle handle) {
  const auto [ex, ey] = resize_edge_flags(handle % kHandleCount);
  const bool moves_x = ex[0] || ex[2], moves_y = ey[0] || ey[2];
  // Written as not-greater so that a size that is not a number also counts as flat.
  const bool flat_x = !(std::abs(box.x1 - box.x0) > kTiny), flat_y = !(std::abs(box.y1 - box.y0) > kTiny);
  return !(moves_x && flat_x) && !(moves_y && flat_y);
}

std::optional<Handle> handle_of_box(const Rect& box, Point at, double zoom) {
  // The reach is divided by the zoom to stay constant on screen, and the floor avoids a division
  // by zero.
  const double r = kHandleReach / std::max(zoom, kTiny);
  const std::array<Point, kHandleCount> points = handle_points(box);
  // Where the zones overlap on a small box, the lowest index wins. Handles that cannot act are
  // skipped, so they do not cover one that can.
  for (Handle i = 0; i < kHandleCount; ++i) {
    if (!handle_acts(box, i)) continue;
    if (std::abs(points[i].x - at.x) <= r && std::abs(points[i].y - at.y) <= r) return i;
  }
  return std::nullopt;
}

std::optional<Handle> handle_at(const ToolContext& ctx, Point at) {
  const std::optional<Rect> b = ctx.selection_bounds();
  return b ? handle_of_box(*b, at, ctx.zoom) : std::nullopt;
}

// The zone is a ring round each corner, outside the box; the value returned is the box's centre,
// not the corner that was hit.
std::optional<Point> rotate_zone_of_box(const Rect& b, Point at, double zoom) {
  if (at.x >= b.x0 && at.x <= b.x1 && at.y >= b.y0 && at.y <= b.y1) return std::nullopt;
  const double z = std::max(zoom, kTiny);
  const double inner = kRotateInner / z, outer = kRotateOuter / z;
  for (const Point corner : {Point{b.x0, b.y0}, Point{b.x1, b.y0}, Point{b.x1, b.y1}, Point{b.x0, b.y1}}) {
    const double d = distance(corner, at);
    if (d > inner && d <= outer) return b.center();
  }
  return std::nullopt;
}

std::optional<Point> rotate_zone(const ToolContext& ctx, Point at) {
  const std::optional<Rect> b = ctx.selection_bounds();
  return b ? rotate_zone_of_box(*b, at, ctx.zoom) : std::nullopt;
}

std::optional<BracketGeometry> path_type_of(const ToolContext& ctx, ItemId id) {
  if (!ctx.doc) return std::nullopt;
  return path_type_of(ctx, ctx.doc->find(id));
}

// For callers that have already located the item, which saves a second search of the document.
std::optional<BracketGeometry> path_type_of(const ToolContext& ctx, const std::optional<ItemLocation>& at) {
  if (!ctx.doc) return std::nullopt;
  const Item* item = found_item(*ctx.doc, at);
  return item ? geometry_of(ctx, *at, *item) : std::nullopt;
}

std::optional<std::pair<ItemId, BracketEnd>> bracket_at(const ToolContext& ctx, Point at) {
  if (!ctx.doc || ctx.selection.items.empty()) return std::nullopt;
  // One walk finds every selected item; only frames with type on a path cost more than a look.
  return bracket_at(ctx, ctx.doc->find_each(ctx.selection.items), at);
}

std::optional<std::pair<ItemId, BracketEnd>> bracket_at(const ToolContext& ctx,
                                                        std::span<const std::optional<ItemLocation>> found, Point at) {
  if (!ctx.doc) return std::nullopt;
  const double reach = detail::pixels(ctx, kBracketReach);
  // The locations run parallel to the selected items, and the shorter of the two lists bounds the
  // walk.
  for (std::size_t i = 0; i < found.size() && i < ctx.selection.items.size(); ++i) {
    const Item* item = found_item(*ctx.doc, found[i]);
    if (!item || item->locked) continue;
    const std::optional<BracketGeometry> g = geometry_of(ctx, *found[i], *item);
    if (!g) continue;
    // The end is tried first, so it is the one picked where both brackets lie within reach.
    if (near_offset(*g, g->end, at, reach)) return std::pair{ctx.selection.items[i], BracketEnd::end};
    if (near_offset(*g, g->start, at, reach)) return std::pair{ctx.selection.items[i], BracketEnd::start};
  }
  return std::nullopt;
}

// Returns the first match in item, subpath and anchor order, not the nearest one. Unlike
// bracket_at, it does not pass over locked items.
std::optional<AnchorHit> anchor_at_in(const ToolContext& ctx, std::span<const ItemId> items, Point at) {
  if (!ctx.doc || items.empty()) return std::nullopt;
  const double reach = detail::pixels(ctx, kAnchorReach);
  const std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(items);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Item* item = found_item(*ctx.doc, found[i]);
    if (!item) continue;
    const Affine xf = item_canvas_xf(*ctx.doc, ctx.layout->slots, *found[i]) * item->xf;
    const auto near = [&](Point p) { return distance(xf.apply(p), at) <= reach; };
    const std::vector<SubPath>& subpaths = item->path.subpaths;
    for (std::size_t s = 0; s < subpaths.size(); ++s) {
      const std::vector<Anchor>& anchors = subpaths[s].anchors;
      for (std::size_t k = 0; k < anchors.size(); ++k) {
        const Anchor& a = anchors[k];
        if (near(a.p)) return AnchorHit{items[i], s, k, AnchorHandle::none};
        // A handle lying on its anchor is retracted and cannot be picked. The anchor itself is
        // tested first, so it wins over a handle close to it.
        if (distance(a.in, a.p) > kTiny && near(a.in)) return AnchorHit{items[i], s, k, AnchorHandle::in};
        if (distance(a.out, a.p) > kTiny && near(a.out)) return AnchorHit{items[i], s, k, AnchorHandle::out};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::pair<SpreadRef, Point>> anchor_spread_point(const Document& doc, ItemId id, std::size_t subpath,
                                                               std::size_t anchor) {
  const std::optional<ItemLocation> at = doc.find(id);
  const Item* item = found_item(doc, at);
  // Indices may be out of date after an edit, so a missing item, subpath or anchor gives nothing.
  if (!item || subpath >= item->path.subpaths.size()) return std::nullopt;
  const std::vector<Anchor>& anchors = item->path.subpaths[subpath].anchors;
  if (anchor >= anchors.size()) return std::nullopt;
  // The item's own transform is applied first, then its parent's, which brings the anchor into
  // spread coordinates.
  return std::pair{at->spread, (doc.parent_xf(*at) * item->xf).apply(anchors[anchor].p)};
}

// Each triple is low edge, middle, high edge, with the middle always false. Handle 0 sets left and
// top, handle 3 just right. The handle must already be within 0 to 7.
std::pair<std::array<bool, 3>, std::array<bool, 3>> resize_edge_flags(Handle handle) {
  const bool left = handle == 0 || handle == 6 || handle == 7;
  const bool right = handle >= 2 && handle <= 4;
  const bool top = handle <= 2;
  const bool bottom = handle >= 4 && handle <= 6;
  return {{left, false, right}, {top, false, bottom}};
}

Point handle_point(const Rect& box, Handle handle) { return handle_points(box)[handle % kHandleCount]; }

// The pointer first moves the handle's edges, then Shift makes the result proportional, then Alt
// rebuilds it about the start's centre. The order matters because the Alt step reads the edges
// Shift has left.
Rect resize_rect(const Rect& s, Handle handle, Mods mods, Point at) {
  Rect r = edges_to(s, handle, at);
  const double sw = s.width(), sh = s.height();
  // A start without width or height has no scale to keep, so Shift is ignored there.
  if (mods.shift && sw > kTiny && sh > kTiny) {
    const double sx = r.width() / sw, sy = r.height() / sh;
    double scale = 0;
    if (handle == 1 || handle == 5) {
      scale = sy;
    } else if (handle == 3 || handle == 7) {
      scale = sx;
    } else {
      // The axis with the larger scale wins: a 100 by 50 box pulled from handle 4 to (150, 60) has
      // scales 1.5 and 1.2 and becomes 150 by 75.
      scale = std::abs(sx) > std::abs(sy) ? sx : sy;
    }
    r = from_fixed_corner(s, handle, sw * scale, sh * scale);
  }
  if (mods.alt) {
    // An edge handle keeps the other axis at its start size; with Shift that axis follows the
    // driving one's scale about the centre, as a snapped resize makes it.
    const Point c = s.center();
    const bool scaled = mods.shift && sw > kTiny && sh > kTiny;
    double hx = 0, hy = 0;
    switch (handle) {
      case 1:
      case 5:
        hy = handle == 1 ? c.y - r.y0 : r.y1 - c.y;
        hx = scaled ? std::abs(hy) * sw / sh : sw / 2;
        break;
      case 3:
      case 7:
        // For the box 0, 0, 100, 50 and handle 3 at x = 120, hx is 70 and the result is -20, 0,
        // 120, 50. With Shift, hy becomes 70 * 50 / 100 = 35 and the result is -20, -10, 120, 60.
        hx = handle == 3 ? r.x1 - c.x : c.x - r.x0;
        hy = scaled ? std::abs(hx) * sh / sw : sh / 2;
        break;
      default:
        hx = std::max({std::abs(r.width()) / 2, std::abs(c.x - r.x0), std::abs(r.x1 - c.x)});
        hy = std::max({std::abs(r.height()) / 2, std::abs(c.y - r.y0), std::abs(r.y1 - c.y)});
    }
    // Once an edge handle passes the centre its half-size is negative; the absolute value keeps
    // the edges in order.
    hx = std::abs(hx);
    hy = std::abs(hy);
    r = {c.x - hx, c.y - hy, c.x + hx, c.y + hy};
  }
  return r;
}

// Tells which axis sets the scale of a proportional resize. It must agree with the choice in
// resize_rect, including a tie at a corner, which goes to the height.
bool drives_x(Handle handle, const Rect& start, const Rect& dragged) {
  if (handle == 3 || handle == 7) return true;
  if (!is_corner(handle)) return false;
  const double sw = start.width(), sh = start.height();
  if (sw <= kTiny || sh <= kTiny) return true;
  return std::abs(dragged.width() / sw) > std::abs(dragged.height() / sh);
}

// How much wider and taller the visible bounds are than the geometric ones, both sides together:
// 104 against 100 gives 4. It is zero unless exactly one item is selected, and a negative or
// non-finite difference counts as zero.
Vec2 single_stroke_pad(const Document& doc, const Selection& selection) {
  if (selection.items.size() != 1) return {0, 0};
  const Item* item = doc.item(selection.items.front());
  if (!item) return {0, 0};
  const Rect g = item->bounds(), v = item->visible_bounds();
  const auto pad = [](double visible, double geometric) {
    const double d = visible - geometric;
    return std::isfinite(d) && d > 0 ? d : 0.0;
  };
  return {pad(v.width(), g.width()), pad(v.height(), g.height())};
}

Rect finish_snapped_resize(const Rect& start, Handle handle, const Rect& resized, Mods mods, bool x_drives,
                           const std::array<bool, 3>& edges_x, const std::array<bool, 3>& edges_y,
                           const snap::Snap& snap) {
  const double sw = start.width(), sh = start.height();
  const bool proportional = mods.shift && sw > kTiny && sh > kTiny;
  if (!mods.alt) {
    Rect r = resized;
    detail::offset_edges(r.x0, r.x1, edges_x, snap.dx);
    detail::offset_edges(r.y0, r.y1, edges_y, snap.dy);
    if (proportional) {
      // Snapping may have changed one axis alone, so the scale is taken again from the driving
      // axis and both sides are rebuilt from the fixed corner.
      const double s = x_drives ? r.width() / sw : r.height() / sh;
      if (std::isfinite(s)) r = from_fixed_corner(start, handle, sw * s, sh * s);
    }
    return r;
  }
  // Start 0, 0, 100, 50 with Shift and Alt on handle 3, resized to -20, -10, 120, 60 and snapped
  // by dx = 5 without an equal-size change: w is 140 + 10 = 150, the scale 1.5 and h 75, giving
  // -25, -12.5, 125, 62.5.
  double w = alt_length(resized.width(), edges_x, snap.dx, snap.resize_x);
  double h = alt_length(resized.height(), edges_y, snap.dy, snap.resize_y);
  if (proportional) {
    const double s = x_drives ? w / sw : h / sh;
    // The assignment goes to the axis that does not drive, so the snapped length stays exact.
    if (std::isfinite(s)) (x_drives ? h : w) = (x_drives ? sh : sw) * s;
  }
  // If a length is not finite, the unsnapped box is kept.
  if (!std::isfinite(w) || !std::isfinite(h)) return resized;
  const Point c = start.center();
  const double hx = std::abs(w) / 2, hy = std::abs(h) / 2;
  return {c.x - hx, c.y - hy, c.x + hx, c.y + hy};
}

// A delta is mapped as a vector, so the transform's translation has no part in it.
Vec2 spread_delta_to_canvas(const Affine& xf, double dx, double dy) { return xf.apply_vector({dx, dy}); }

}  // namespace qv::tools::select
