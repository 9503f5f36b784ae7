/*
 * Works out what a pointer loaded with one end of a text thread would do, and builds the commands
 * for it without changing the document itself. A press near a port is found by port_at; from then
 * on Loaded holds the frame and the side, and target tells what lies under the pointer. click
 * turns a press and release into a command, together with an Expectation of how the thread should
 * look once it has run. resolve then has to be given the document to check that Expectation and
 * move the load to the next frame, or back after an undo. Both sides rely on neighbour, which
 * reads the order of the story's frame list.
 */
#include "tools/thread.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"
#include "tools/snap.hpp"

namespace qv::tools::thread {
namespace {

// A click this close above a column's bottom makes a frame of kClickFrameHeight instead.
constexpr double kMinColumnRoom = 12;
constexpr double kClickFrameHeight = 72;

// Null for an id that is gone as well as for an item without text, so callers also use it to test
// whether a frame still exists.
const Item* text_frame(const Document& doc, ItemId id) {
  const Item* item = doc.item(id);
  return item && item->content.text() ? item : nullptr;
}

// The frame threaded right after (out) or before `id` in its story; none at the thread's end, or
// when `id` is no text frame in its story's list.
std::optional<ItemId> neighbour(const Document& doc, ItemId id, bool out) {
  const Item* item = text_frame(doc, id);
  if (!item) return std::nullopt;
  const Story* story = doc.story(item->content.text()->story);
  if (!story) return std::nullopt;
  const auto it = std::find(story->frames.begin(), story->frames.end(), id);
  if (it == story->frames.end()) return std::nullopt;
  // For a thread A, B, C the neighbour of B is C on the out side and A on the other; C has none on
  // the out side.
  if (out) return it + 1 == story->frames.end() ? std::nullopt : std::optional<ItemId>(*(it + 1));
  return it == story->frames.begin() ? std::nullopt : std::optional<ItemId>(*(it - 1));
}

json::Value id_json(ItemId id) { return json::Value(id.value); }

// The pair threading would join for a link to `hit`: (before, after).
std::pair<ItemId, ItemId> link_pair(const Document& doc, const Loaded& l, ItemId hit) {
  if (l.out) return {l.frame, hit};
  // Loaded at B's in side in a thread A, B, a hit on X gives (A, X). At A, which has nothing
  // before it, the pair is (X, A).
  if (const auto before = neighbour(doc, l.frame, false)) return {*before, hit};
  return {hit, l.frame};
}

}  // namespace

// The out port sits at the bottom right and moves up the right edge; the in port sits at the top
// left and moves down the left edge. Both points go through the item's transform first, so the
// ports turn with the frame.
Point port_center(const Item& item, const Affine& to_canvas, bool out, double zoom) {
  const Affine xf = to_canvas * item.xf;
  const Rect b = item.path.bounds().value_or(Rect{});
  const Point corner = xf.apply(out ? Point{b.x1, b.y1} : Point{b.x0, b.y0});
  const Point edge_end = xf.apply(out ? Point{b.x1, b.y0} : Point{b.x0, b.y1});
  const double d = (out ? kOutPortPixels : kInPortPixels) / std::max(zoom, 1e-9);
  const double len = distance(corner, edge_end);
  // An edge with no usable length would make the division below yield no number, so the port stays
  // on the corner.
  if (std::isinf(d) || !std::isfinite(len) || !(len > 1e-9)) return corner;
  // At most half way along the edge: with d = 10 an edge of 100 puts the port 10 from the corner,
  // an edge of 12 only 6.
  return corner + (edge_end - corner) * (std::min(d, len / 2) / len);
}

std::optional<Point> port_center(const Document& doc, const CanvasLayout& layout, ItemId frame, bool out, double zoom) {
  const std::optional<ItemLocation> at = doc.find(frame);
  const Item* item = at ? doc.item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  return port_center(*item, item_canvas_xf(doc, layout.slots, *at), out, zoom);
}

std::optional<std::pair<ItemId, bool>> port_at(const ToolContext& ctx, Point at) {
  if (!ctx.doc) return std::nullopt;
  // The reach is in screen pixels, so it shrinks in canvas units as the zoom grows; the floor
  // avoids a division by zero.
  const double r = kPortReach / std::max(ctx.zoom, 1e-9);
  const std::vector<std::optional<ItemLocation>> found = ctx.doc->find_each(ctx.selection.items);
  for (std::size_t k = 0; k < found.size(); ++k) {
    const Item* item = found[k] ? ctx.doc->item_at(*found[k]) : nullptr;
    if (!item || !item->content.text()) continue;
    const Affine to_canvas = item_canvas_xf(*ctx.doc, ctx.layout->slots, *found[k]);
    // The out port is tried first and wins where the two ports of a small frame overlap.
    for (const bool out : {true, false}) {
      const Point c = port_center(*item, to_canvas, out, ctx.zoom);
      if (std::abs(c.x - at.x) <= r && std::abs(c.y - at.y) <= r) return std::pair{ctx.selection.items[k], out};
    }
  }
  return std::nullopt;
}

std::optional<Command> unthread_at_port(const Document& doc, ItemId frame, bool out) {
  if (!neighbour(doc, frame, out)) return std::nullopt;
  json::Object p;
  p.insert_or_assign("frame", id_json(frame));
  p.insert_or_assign("side", out ? "after" : "before");
  return Command{"text.unthread", json::Value(std::move(p))};
}

Target Loaded::target(const ToolContext& ctx, Point at) const {
  if (!ctx.doc) return {};
  const auto hit = ctx.hit(at);
  if (!hit) return {};
  const ItemId h = hit->second;
  // Must come before the link check: a click on the frame already joined on this side takes the
  // link apart. An empty neighbour never equals h.
  if (neighbour(*ctx.doc, frame, out) == h) return {TargetKind::unthread, h};
  const auto [a, b] = link_pair(*ctx.doc, *this, h);
  return {ctx.doc->check_thread(a, b) ? TargetKind::link : TargetKind::refused, h};
}

std::optional<Click> Loaded::click(const ToolContext& ctx, Mods mods, Point press, Point release) const {
  if (!ctx.doc) return std::nullopt;
  const Document& doc = *ctx.doc;
  // Read before the command runs, so that resolve can later tell a new neighbour from the old one.
  const std::optional<ItemId> n = neighbour(doc, frame, out);
  const auto finish = [&](json::Object p, std::optional<Expectation> expect) {
    if (mods.shift) p.insert_or_assign("autoflow", true);
    return Click{{"text.thread", json::Value(std::move(p))}, expect};
  };
  // A new frame made at `rect` joins the thread next to the loaded frame.
  const auto new_frame = [&](SpreadRef spread, const Rect& rect) {
    json::Object p;
    if (out) {
      p.insert_or_assign("from", id_json(frame));
    } else if (const auto before = neighbour(doc, frame, false)) {
      p.insert_or_assign("from", id_json(*before));
    } else {
      p.insert_or_assign("to", id_json(frame));
    }
    p.insert_or_assign("rect", rect_json(rect));
    p.insert_or_assign("spread", spread_json(spread));
    // With A, B loaded at A's out side, n is B. Once a new frame C is placed between them, A's
    // neighbour is no longer B, and resolve takes C.
    return finish(std::move(p), n ? Expectation{Expectation::Kind::changed_from, *n} : Expectation{});
  };
  // A drag draws a new frame whatever lies under the release; only a shorter movement looks at the
  // target.
  if (distance(press, release) >= detail::drag_threshold(ctx)) {
    const std::optional<DraggedFrame> dragged = drag_frame(ctx, press, release);
    if (!dragged) return std::nullopt;
    return new_frame(dragged->spread, dragged->rect);
  }
  const Target t = target(ctx, release);
  switch (t.kind) {
    case TargetKind::refused: return std::nullopt;
    case TargetKind::unthread: {
      json::Object p;
      p.insert_or_assign("frame", id_json(frame));
      p.insert_or_assign("side", out ? "after" : "before");
      // No expectation, so the same frame stays loaded after the link is cut.
      return Click{{"text.unthread", json::Value(std::move(p))}, std::nullopt};
    }
    case TargetKind::link: {
      const auto [a, b] = link_pair(doc, *this, *t.item);
      json::Object p;
      p.insert_or_assign("from", id_json(a));
      p.insert_or_assign("to", id_json(b));
      return finish(std::move(p), Expectation{Expectation::Kind::equal_to, *t.item});
    }
    case TargetKind::nothing: break;
  }
  const auto on = ctx.layout->spread_at(release);
  if (!on) return std::nullopt;
  const std::optional<Rect> rect = click_frame_rect(doc, on->first, on->second);
  if (!rect) return std::nullopt;
  return new_frame(on->first, *rect);
}

std::optional<Loaded> Loaded::resolve(const Document& doc) const {
  Loaded next = *this;
  bool check_expectation = true;
  // The step from origin to frame is no longer in the thread, as after an undo, so the load goes
  // back to origin. After A placed C and C became loaded, undoing that makes A loaded again.
  if (origin && text_frame(doc, *origin) && neighbour(doc, *origin, out) != frame) {
    next.frame = *origin;
    next.origin.reset();
    next.expect.reset();
    check_expectation = false;
  }
  if (check_expectation && next.expect) {
    // Taken out whether or not it is met, so one command moves the load on at most once.
    const Expectation e = *std::exchange(next.expect, std::nullopt);
    const std::optional<ItemId> m = neighbour(doc, next.frame, out);
    const bool accepted = m && text_frame(doc, *m) &&
                          (e.kind == Expectation::Kind::any || (e.kind == Expectation::Kind::changed_from && *m != e.id) ||
                           (e.kind == Expectation::Kind::equal_to && *m == e.id));
    if (accepted) {
      next.origin = next.frame;
      next.frame = *m;
    }
  }
  if (!text_frame(doc, next.frame)) return std::nullopt;
  return next;
}

std::optional<DraggedFrame> drag_frame(const ToolContext& ctx, Point press, Point current) {
  const auto on = ctx.layout->spread_at(press);
  if (!on) return std::nullopt;
  const SpreadRef spread = on->first;
  Point start = on->second;
  if (frame::snapping_on(ctx)) start = snap::snap_point(ctx, spread, start).first;
  // The spread under the press is kept even if the pointer leaves it. Empty Mods keep Shift from
  // shaping the rectangle, since click reads it as autoflow.
  auto [rect, guides] = frame::snapped_drag_rect(ctx, spread, Mods{}, start, ctx.layout->to_spread(spread, current));
  return DraggedFrame{spread, rect, std::move(guides)};
}

std::optional<Rect> click_frame_rect(const Document& doc, SpreadRef spread_ref, Point point) {
  const Spread* spread = doc.spread(spread_ref);
  if (!spread) return std::nullopt;
  const std::optional<std::size_t> page_index = spread->page_at_x(point.x);
  if (!page_index) return std::nullopt;
  const Page& page = spread->pages[*page_index];
  const std::vector<Rect> columns = page.column_rects();
  if (columns.empty()) return std::nullopt;
  const Rect* nearest = nullptr;
  double best = 0;
  for (const Rect& c : columns) {
    const double d = point.x < c.x0 ? c.x0 - point.x : point.x > c.x1 ? point.x - c.x1 : 0;
    // The strict comparison keeps the earlier column when two are equally near.
    if (!nearest || d < best) {
      nearest = &c;
      best = d;
    }
  }
  Rect r;
  // On the page the frame takes the column's sides; beside it, the frame starts at the pointer
  // with the column's width.
  if (point.x >= page.x && point.x <= page.x + page.width) {
    r.x0 = nearest->x0;
    r.x1 = nearest->x1;
  } else {
    r.x0 = point.x;
    r.x1 = point.x + nearest->width();
  }
  r.y0 = point.y;
  // For a column ending at 750, a click at 700 reaches down to 750, while one at 740 has only 10
  // left and ends at 812.
  r.y1 = nearest->y1 - point.y >= kMinColumnRoom ? nearest->y1 : point.y + kClickFrameHeight;
  r.x1 = std::fmax(r.x1, r.x0 + 1);
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) return std::nullopt;
  return r;
}

}  // namespace qv::tools::thread
