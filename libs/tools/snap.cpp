/*
 * Works out how far a moving box, point or angle should shift so that it lines up with something
 * nearby, and which overlays show why. The entry point turns the snap zone into a distance limit,
 * then handles x (axis 0) and y (axis 1) independently. For each axis a chain of stages runs in
 * priority order, and the first stage with a hit ends the search. Within a stage candidates
 * compete through one shared optional hit that keeps the nearest. Both axes must be settled before
 * guides are built, because a guide for one axis spans the box as shifted on the other.
 */
#include "tools/snap.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/selection.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/detail/snap_walk.hpp"

namespace qv::tools::snap {
namespace {

using detail::finite_rect;
using detail::has_members;
using detail::hi;
using detail::lo;
using detail::overlap;

// A candidate: edge value `e` against the position `t` of `target` (a line or a box). Replaces the
// hit when within the limit and strictly nearer than the hit so far.
void offer(std::optional<AxisHit>& hit, double e, double t, double limit, const std::variant<double, Rect>& target) {
  // Infinite or NaN coordinates drop out here, so the stages can offer computed positions without
  // checking each one.
  if (!std::isfinite(e) || !std::isfinite(t)) return;
  const double d = t - e;
  // Written as a negated comparison so that a NaN limit also rejects the candidate. A distance
  // exactly equal to the limit still counts.
  if (!(std::abs(d) <= limit)) return;
  // On a tie the earlier candidate stays, so the order in which callers offer candidates is a
  // priority order. With an edge at 98, a line at 100 gives delta 2; a line at 96 offered later is
  // also 2 away and loses.
  if (hit && !(std::abs(d) < hit->distance)) return;
  AxisHit h;
  h.target = target;
  h.delta = d;
  h.position = t;
  h.distance = std::abs(d);
  hit = std::move(h);
}

// The slot transform of the request's spread, or the identity when the layout has no slot for it.
Affine slot_xf(const CanvasLayout& layout, SpreadRef spread) {
  const SpreadSlot* slot = layout.slot(spread);
  return slot ? slot->xf : Affine::identity();
}

// The grid line nearest the edge: origin + step × n, n rounded half away from zero.
double nearest_line(double origin, double step, double edge) { return origin + step * std::round((edge - origin) / step); }

// Offers up to three grid lines, one per enabled edge, each being the line nearest to that edge.
// With origin 10, spacing 72 and 8 subdivisions the step is 9; an edge at 30 is 2.22 steps along,
// rounds to 2, and is offered the line at 28, a delta of -2.
std::optional<AxisHit> grid_stage(const ToolContext& ctx, const SnapRequest& request, const Spread& spread, int axis,
                                  double limit) {
  const DocumentGrid& grid = ctx.doc->settings.grid;
  const double spacing = axis == 0 ? grid.vertical : grid.horizontal;
  if (!(spacing > 0) || !std::isfinite(spacing)) return std::nullopt;
  // A subdivision count below 1 is treated as 1, which keeps the division from yielding an
  // infinite or negative step.
  const double step = spacing / std::max<double>(grid.subdivisions, 1);
  if (!(step > 0) || !std::isfinite(step)) return std::nullopt;
  // The page under the box's centre supplies the x origin, so the vertical lines restart at each
  // page's left side. When no page is found there is no grid hit on either axis, even though y
  // always counts from 0.
  const std::optional<std::size_t> page = spread.page_at_x(request.rect.center().x);
  if (!page) return std::nullopt;
  const double origin = axis == 0 ? spread.pages[*page].x : 0.0;
  const std::array<bool, 3>& edges = axis == 0 ? request.edges_x : request.edges_y;
  const double values[3] = {lo(request.rect, axis), (lo(request.rect, axis) + hi(request.rect, axis)) / 2,
                            hi(request.rect, axis)};
  std::optional<AxisHit> hit;
  for (int i = 0; i < 3; ++i) {
    // The one-entry mask pairs each line with the edge it was computed for: index 0 is the low
    // edge, 1 the centre, 2 the high edge.
    if (edges[i]) offer_line(hit, request.rect, {i == 0, i == 1, i == 2}, axis, nearest_line(origin, step, values[i]), limit);
  }
  return hit;
}

// The baseline grid's lines of every page whose x range meets the box, one hit across all pages.
std::optional<AxisHit> baseline_stage(const ToolContext& ctx, const SnapRequest& request, const Spread& spread,
                                      double limit) {
  const BaselineGrid& grid = ctx.doc->settings.baseline_grid;
  const double start = grid.start, inc = grid.increment;
  if (!std::isfinite(start) || !(inc > 0) || !std::isfinite(inc)) return std::nullopt;
  const Rect& r = request.rect;
  std::optional<AxisHit> hit;
  for (const Page& page : spread.pages) {
    // Each page is judged separately because page heights may differ, and with them the last
    // usable line.
    if (!overlap(page.x, page.x + page.width, r.x0, r.x1) || !(page.height > 0)) continue;
    // Whole numbers as doubles throughout: the counts may lie far past any integer type.
    double first = 0;
    // A negative start puts the opening lines above the page, so counting begins at the first line
    // at or below 0. With start -5 and increment 12, first is ceil(5 / 12) = 1, the line at 7. The
    // extra step corrects a rounded quotient that still lands above the page.
    if (start < 0) {
      first = std::ceil(-start / inc);
      if (start + first * inc < 0) first += 1;
    }
    double last = std::floor((page.height - start) / inc);
    // A line exactly on the bottom edge does not count. With start 4, increment 12 and height 100,
    // the quotient is 8 but that line sits at 100, so last becomes 7, the line at 88.
    if (!(start + last * inc < page.height)) last -= 1;
    // No line falls on the page, for instance when start lies beyond its height. The check must
    // precede the clamp, which requires its low bound not to exceed its high bound.
    if (!(last >= first)) continue;
    const double values[3] = {r.y0, (r.y0 + r.y1) / 2, r.y1};
    for (int i = 0; i < 3; ++i) {
      if (!request.edges_y[i]) continue;
      // Clamping keeps the choice on lines the page really has: an edge above the page is measured
      // against the first line and one below it against the last, and the limit then decides.
      const double k = std::clamp(std::round((values[i] - start) / inc), first, last);
      if (std::isnan(k)) continue;
      offer_line(hit, r, {i == 0, i == 1, i == 2}, 1, start + k * inc, limit);
    }
  }
  return hit;
}

// Whether a guide shows: no layer, a layer the document lacks, or one visible with its guides shown.
bool guide_shown(const Document& doc, const Guide& guide) {
  if (!guide.layer) return true;
  const auto layer = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == *guide.layer; });
  return layer == doc.layers.end() || (layer->visible && layer->show_guides);
}

// Ruler guides, margins and columns of every page, in page order.
std::optional<AxisHit> guide_stage(const ToolContext& ctx, const SnapRequest& request, const Spread& spread, int axis,
                                   double limit) {
  const Document& doc = *ctx.doc;
  const Rect& r = request.rect;
  const std::array<bool, 3>& edges = axis == 0 ? request.edges_x : request.edges_y;
  const Orientation serving = axis == 0 ? Orientation::vertical : Orientation::horizontal;
  // The whole spread across the axis, for spread guides.
  double left = 0, right = 0, tallest = 0;
  // The first page seeds the extents rather than the zeros above, since a spread may lie wholly to
  // one side of x = 0.
  for (std::size_t i = 0; i < spread.pages.size(); ++i) {
    const Page& p = spread.pages[i];
    left = i == 0 ? p.x : std::fmin(left, p.x);
    right = i == 0 ? p.x + p.width : std::fmax(right, p.x + p.width);
    tallest = i == 0 ? p.height : std::fmax(tallest, p.height);
  }
  std::optional<AxisHit> hit;
  for (const Page& page : spread.pages) {
    for (const Guide& guide : page.guides) {
      if (guide.orientation != serving || !guide_shown(doc, guide)) continue;
      // Across the axis: y for a vertical guide, x for a horizontal one.
      const double a0 = axis == 0 ? 0.0 : (guide.spread ? left : page.x);
      const double a1 = axis == 0 ? (guide.spread ? tallest : page.height) : (guide.spread ? right : page.x + page.width);
      const double m0 = axis == 0 ? r.y0 : r.x0, m1 = axis == 0 ? r.y1 : r.x1;
      // A guide attracts the box only where its own extent meets it: one page for an ordinary
      // guide, the full spread for a spread guide. Margins and columns below have no such test, so
      // a page's margin can catch a box lying beside that page.
      if (overlap(a0, a1, m0, m1)) offer_line(hit, r, edges, axis, guide.position, limit);
    }
    if (axis == 0) {
      const bool left_page = page.side == PageSide::left;
      // Here inside means the inset from the page's left side and outside the inset from its
      // right. A left page has its outer margin on the left, so the two values swap.
      const double inside = left_page ? page.margins.outside : page.margins.inside;
      const double outside = left_page ? page.margins.inside : page.margins.outside;
      const double first = page.x + inside;
      offer_line(hit, r, edges, axis, first, limit);
      // When the margins add up to more than the page, the right line stops at the left one
      // instead of crossing it. On a page at 0 of width 100 with insets 70 and 50, the right line
      // is 70, not 50.
      offer_line(hit, r, edges, axis, std::fmax(page.x + page.width - outside, first), limit);
      for (const Rect& column : page.column_rects()) {
        offer_line(hit, r, edges, axis, column.x0, limit);
        offer_line(hit, r, edges, axis, column.x1, limit);
      }
    } else {
      offer_line(hit, r, edges, axis, page.margins.top, limit);
      offer_line(hit, r, edges, axis, std::fmax(page.height - page.margins.bottom, page.margins.top), limit);
    }
  }
  return hit;
}

// Pages, the spread's items, then the parent-page items showing on its pages.
std::optional<AxisHit> align_stage(const ToolContext& ctx, const SnapRequest& request, const Spread& spread, int axis,
                                   double limit) {
  const Document& doc = *ctx.doc;
  const Rect& r = request.rect;
  const std::array<bool, 3>& edges = axis == 0 ? request.edges_x : request.edges_y;
  const bool edges_on = ctx.view.align_edges, centres_on = ctx.view.align_centers;
  std::optional<AxisHit> hit;
  for (const Page& page : spread.pages) {
    // Page boxes go first, so a page wins over an item at equal distance.
    offer_box(hit, r, edges, axis, {page.x, 0, page.x + page.width, page.height}, edges_on, limit, centres_on);
  }
  for (const Shared<Item>& item : spread.items) {
    if (!item) continue;
    if (const std::optional<Rect> box = item_target_rect(ctx.selection, request, *item)) {
      offer_box(hit, r, edges, axis, *box, edges_on, limit, centres_on);
    }
  }
  if (!detail::parent_items_shown(ctx.layout, request.spread)) return hit;
  detail::for_each_parent_item(doc, spread, [&](const Item& item, double dx) {
    if (const std::optional<Rect> box = item_target_rect(ctx.selection, request, item)) {
      // The box is shifted by dx on x only, to the place where the parent item appears on this
      // spread; the hit stores the shifted box, so the guide is drawn there too.
      offer_box(hit, r, edges, axis, {box->x0 + dx, box->y0, box->x1 + dx, box->y1}, edges_on, limit, centres_on);
    }
  });
  return hit;
}

}  // namespace

// Decides which items may not serve as targets. Normally these are the moving items, which would
// otherwise snap to themselves. When the moving items are themselves targets, the rest of the
// selection is barred instead: with A and B selected and only A listed as moving, B is excluded
// and A is not.
bool excluded(const Selection& selection, const SnapRequest& request, ItemId id) {
  const auto listed = [](const std::vector<ItemId>& ids, ItemId i) {
    return std::find(ids.begin(), ids.end(), i) != ids.end();
  };
  if (!request.moving_are_targets) return listed(request.moving, id);
  return listed(selection.items, id) && !listed(request.moving, id);
}

// Unlike the target variant below, this ignores the exclusion rules and the item's own hidden
// flag, though hidden members of a group are still left out.
std::optional<Rect> moving_bounds(const Item& item) {
  if (has_members(item)) {
    std::unordered_set<ItemId> visited;
    return group_box(item, visited, 0);
  }
  const Rect r = item.visible_bounds();
  if (!finite_rect(r)) return std::nullopt;
  return r;
}

std::optional<Rect> item_target_rect(const Selection& selection, const SnapRequest& request, const Item& item) {
  if (item.hidden || excluded(selection, request, item.id)) return std::nullopt;
  if (has_members(item)) {
    std::unordered_set<ItemId> visited;
    return group_box(item, visited, 0, &selection, &request);
  }
  const Rect r = item.visible_bounds();
  if (!finite_rect(r)) return std::nullopt;
  return r;
}

// Unites the boxes of a group's visible members, recursing into nested groups. Passing both
// selection and request also leaves out excluded members; passing neither measures the whole
// group. Returns nothing when no member contributes a box.
std::optional<Rect> group_box(const Item& group, std::unordered_set<ItemId>& visited, int depth,
                              const Selection* selection, const SnapRequest* request) {
  // The visited set is shared by the whole recursion, so a group that contains itself, directly or
  // through others, ends here rather than looping. The depth cap bounds the stack for long chains
  // of distinct groups.
  if (depth >= kMaxGroupDepth || !visited.insert(group.id).second) return std::nullopt;
  const Content::Group* g = group.content.group();
  if (!g || g->items.empty()) return std::nullopt;
  std::optional<Rect> out;
  for (const Shared<Item>& member : g->items) {
    if (!member || member->hidden) continue;
    if (selection && request && excluded(*selection, *request, member->id)) continue;
    std::optional<Rect> box;
    if (has_members(*member)) {
      box = group_box(*member, visited, depth + 1, selection, request);
    } else if (const Rect r = member->visible_bounds(); finite_rect(r)) {
      box = r;
    }
    if (!box) continue;
    // Every level applies its own group's transform on the way out, so a member two groups deep
    // passes through the inner transform first and then the outer one.
    const Rect mapped = mapped_box(group.xf, *box);
    out = out ? out->united(mapped) : mapped;
  }
  if (!out || !finite_rect(*out)) return std::nullopt;
  return out;
}

void offer_line(std::optional<AxisHit>& hit, const Rect& moving, const std::array<bool, 3>& edges, int axis,
                double position, double limit) {
  const double a = lo(moving, axis), b = hi(moving, axis);
  if (edges[0]) offer(hit, a, position, limit, position);
  if (edges[1]) offer(hit, (a + b) / 2, position, limit, position);
  if (edges[2]) offer(hit, b, position, limit, position);
}

// Low and high edges are matched to either edge of the target, while a centre is matched to the
// target's centre alone. The two view options switch these independently of the mask in edges.
void offer_box(std::optional<AxisHit>& hit, const Rect& moving, const std::array<bool, 3>& edges, int axis,
               const Rect& target, bool align_edges, double limit, bool align_centres) {
  const double a = lo(moving, axis), b = hi(moving, axis);
  const double t0 = lo(target, axis), t1 = hi(target, axis);
  if (align_edges) {
    if (edges[0]) {
      offer(hit, a, t0, limit, target);
      offer(hit, a, t1, limit, target);
    }
    if (edges[2]) {
      offer(hit, b, t0, limit, target);
      offer(hit, b, t1, limit, target);
    }
  }
  if (edges[1] && align_centres) offer(hit, (a + b) / 2, (t0 + t1) / 2, limit, target);
}

std::optional<AxisHit> first_on_axis(const ToolContext& ctx, const SnapRequest& request, int axis, double limit) {
  if (!ctx.doc) return std::nullopt;
  const Spread* spread = ctx.doc->spread(request.spread);
  if (!spread) return std::nullopt;
  const ViewOptions& v = ctx.view;
  if (v.snap_to_document_grid) {
    if (auto hit = grid_stage(ctx, request, *spread, axis, limit)) return hit;
  }
  if (v.snap_to_guides) {
    std::optional<AxisHit> baseline = axis == 1 ? baseline_stage(ctx, request, *spread, limit) : std::nullopt;
    std::optional<AxisHit> guide =
        v.show_guides ? guide_stage(ctx, request, *spread, axis, limit) : std::optional<AxisHit>();
    // Baselines and guides are the exception to stage order: both are computed and the nearer
    // wins, with a tie going to the guide. Hiding guides removes guides, margins and columns from
    // the contest but leaves the baselines in it.
    if (guide && baseline) return baseline->distance < guide->distance ? baseline : guide;
    if (guide) return guide;
    if (baseline) return baseline;
  }
  if (v.smart_guides && (v.align_edges || v.align_centers)) {
    if (auto hit = align_stage(ctx, request, *spread, axis, limit)) return hit;
  }
  if (request.kind == SnapKind::Move) return spacing_stage(ctx, request, axis, limit);
  if (request.kind == SnapKind::Resize || request.kind == SnapKind::Draw) return dimension_stage(ctx, request, axis, limit);
  return std::nullopt;
}

void push_hit_guides(std::vector<Overlay>& guides, const CanvasLayout& layout, const SnapRequest& request, int axis,
                     const AxisHit& hit, const Rect& snapped) {
  const Affine xf = slot_xf(layout, request.spread);
  const auto finite = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  // Only a hit on a box draws this alignment line; a hit on a plain line position carries a double
  // and adds none.
  if (const Rect* box = std::get_if<Rect>(&hit.target)) {
    // Along the target position, across both boxes.
    const int across = 1 - axis;
    // The line covers both boxes plus the overhang, measured before the slot transform. For an x
    // hit with the moving box at y 10 to 20 and the target at 50 to 80, it runs from 10 to 80,
    // lengthened at both ends.
    const double from = std::fmin(lo(snapped, across), lo(*box, across)) - kGuideOverhang;
    const double to = std::fmax(hi(snapped, across), hi(*box, across)) + kGuideOverhang;
    const Point a = axis == 0 ? Point{hit.position, from} : Point{from, hit.position};
    const Point b = axis == 0 ? Point{hit.position, to} : Point{to, hit.position};
    guides.push_back(overlay::Guide{xf.apply(a), xf.apply(b)});
  }
  for (const GapMark& mark : hit.marks) {
    const Point a = xf.apply(mark.from), b = xf.apply(mark.to);
    if (finite(a) && finite(b)) guides.push_back(overlay::Dimension{a, b, mark.text});
  }
  if (hit.label) {
    const Rect& seg = hit.label->second;
    if (finite_rect(seg)) guides.push_back(overlay::Guide{xf.apply({seg.x0, seg.y0}), xf.apply({seg.x1, seg.y1})});
    const Point at = xf.apply(request.label_at);
    if (finite(at)) guides.push_back(overlay::Label{at, hit.label->first});
  }
}

Snap snap(const ToolContext& ctx, const SnapRequest& request) {
  Snap out;
  const ViewOptions& v = ctx.view;
  if (!finite_rect(request.rect)) return out;
  if (!v.snap_to_guides && !v.snap_to_document_grid && !v.smart_guides) return out;
  if (!(v.snap_zone > 0) || !std::isfinite(v.snap_zone)) return out;
  // Dividing by the zoom keeps the pull constant on screen: a zone of 8 reaches 4 document units
  // at zoom 2 and 16 at zoom 0.5. The floor prevents division by zero or a negative zoom.
  const double limit = v.snap_zone / std::max(ctx.zoom, 1e-9);
  if (!(limit > 0) || !std::isfinite(limit)) return out;
  // Rotation has no per-axis edges, so it leaves before the axis search.
  if (request.kind == SnapKind::Rotate) return rotate_snap(ctx, request, limit);
  const auto any = [](const std::array<bool, 3>& e) { return e[0] || e[1] || e[2]; };
  // Both axes search with the original box, so a snap on x does not alter which y candidates are
  // found. An axis with no enabled edge is skipped and keeps a zero delta.
  const std::optional<AxisHit> hx = any(request.edges_x) ? first_on_axis(ctx, request, 0, limit) : std::nullopt;
  const std::optional<AxisHit> hy = any(request.edges_y) ? first_on_axis(ctx, request, 1, limit) : std::nullopt;
  out.dx = hx ? hx->delta : 0;
  out.dy = hy ? hy->delta : 0;
  out.resize_x = hx ? hx->resize : std::nullopt;
  out.resize_y = hy ? hy->resize : std::nullopt;
  const Rect snapped{request.rect.x0 + out.dx, request.rect.y0 + out.dy, request.rect.x1 + out.dx,
                     request.rect.y1 + out.dy};
  if (hx) push_hit_guides(out.guides, ctx.layout, request, 0, *hx, snapped);
  if (hy) push_hit_guides(out.guides, ctx.layout, request, 1, *hy, snapped);
  return out;
}

// Treats the point as a box of zero size, so its edges and centre coincide. The Point kind matches
// neither the spacing nor the dimension stage, leaving grid, guides and alignment. Without a hit
// the point comes back unchanged.
std::pair<Point, std::vector<Overlay>> snap_point(const ToolContext& ctx, SpreadRef spread, Point point) {
  SnapRequest request;
  request.spread = spread;
  request.rect = {point.x, point.y, point.x, point.y};
  request.label_at = point;
  request.kind = SnapKind::Point;
  Snap s = snap(ctx, request);
  return {Point{point.x + s.dx, point.y + s.dy}, std::move(s.guides)};
}

}  // namespace qv::tools::snap
