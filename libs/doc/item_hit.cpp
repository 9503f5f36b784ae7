// Hit testing: which item lies under a point of a spread.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "geom/hit.hpp"

namespace qv {

namespace {

// Extra reach of a text frame set on a path: its glyphs stand beside the path, not on it.
constexpr double kTextOnPathReach = 12;

// The container point mapped into the item's own coordinates; not finite when the transform
// collapses the plane.
Point to_local(const Affine& m, double x, double y) {
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double dx = x - m.e, dy = y - m.f;
  return {(m.d * dx - m.c * dy) / det, (m.a * dy - m.b * dx) / det};
}

// Whether the outline is tested for its inside: every subpath closed, except for an unfilled
// free-form path with nothing in it, which is picked by its outline only.
bool interior_applies(const Item& it) {
  const auto& subs = it.path.subpaths;
  if (subs.empty() || !std::all_of(subs.begin(), subs.end(), [](const SubPath& s) { return s.closed; })) return false;
  return !(it.fill.swatch == swatch::kNone && it.content.kind() == Content::Kind::unassigned &&
           it.shape == Shape::path);
}

// The box of every anchor and handle: it holds every curve of the outline, so a point outside it
// (grown by the margin) can be neither inside nor near.
bool in_control_box(const PathData& path, Point q, double margin) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (const SubPath& s : path.subpaths) {
    for (const Anchor& a : s.anchors) {
      for (const Point p : {a.p, a.in, a.out}) {
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
      }
    }
  }
  return q.x >= x0 - margin && q.x <= x1 + margin && q.y >= y0 - margin && q.y <= y1 + margin;
}

// A leaf item (anything but a group) at a point in its own coordinates.
bool leaf_hit(const Item& it, Point q, double tolerance) {
  const double w = std::isnan(it.stroke.weight) ? 1.0 : it.stroke.weight;
  const TextFrame* text = it.content.text();
  const double reach = text && text->options.path ? kTextOnPathReach : 0.0;
  const double m = tolerance + std::max(w, 1.0) / 2 + reach;
  // Cheap rejection first; it also turns away points that are not finite.
  if (!in_control_box(it.path, q, m)) return false;

  BezPath outline;
  for (const SubPath& s : it.path.subpaths) s.to_bezpath_into(outline);
  if (interior_applies(it) && hit::winding(outline, q) != 0) return true;
  const Rect box = outline.bounding_box();
  if (!(box.x0 - m <= q.x && q.x < box.x1 + m && box.y0 - m <= q.y && q.y < box.y1 + m)) return false;
  return hit::distance_to_outline(outline, q) <= m;  // false for NaN
}

}  // namespace

bool edit::item_hit(const Item& item, double x, double y, double tolerance) {
  // Groups are opened with a work list of (item, point in its container's coordinates), so members
  // nested to any depth are tested without recursion; the result does not depend on the order.
  std::vector<std::pair<const Item*, Point>> todo{{&item, Point{x, y}}};
  while (!todo.empty()) {
    const auto [it, p] = todo.back();
    todo.pop_back();
    const Point q = to_local(it->xf, p.x, p.y);
    if (const Content::Group* g = it->content.group()) {
      for (auto m = g->items.rbegin(); m != g->items.rend(); ++m) {
        if (*m) todo.emplace_back(m->get(), q);
      }
      continue;
    }
    if (leaf_hit(*it, q, tolerance)) return true;
  }
  return false;
}

std::optional<ItemId> Document::hit_item(std::size_t spread_index, double x, double y, double tolerance) const {
  if (spread_index >= spreads.size() || !spreads[spread_index]) return std::nullopt;
  const auto& items = spreads[spread_index]->items;
  if (items.empty()) return std::nullopt;

  // Rank each item by its layer (the frontmost layer highest; a layer the list lacks lowest) and keep
  // the list order within a rank: the order from back to front.
  struct Entry {
    std::size_t rank;
    const Item* item;
    const Layer* layer;
  };
  std::vector<Entry> order;
  order.reserve(items.size());
  for (const Shared<Item>& it : items) {
    if (!it) continue;
    const auto l = std::find_if(layers.begin(), layers.end(), [&](const Layer& L) { return L.id == it->layer; });
    const bool known = l != layers.end();
    order.push_back({known ? layers.size() - 1 - std::size_t(l - layers.begin()) : 0, it.get(), known ? &*l : nullptr});
  }
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });

  for (auto e = order.rbegin(); e != order.rend(); ++e) {
    if (e->item->hidden) continue;
    if (e->layer && (!e->layer->visible || e->layer->locked)) continue;
    if (edit::item_hit(*e->item, x, y, tolerance)) return e->item->id;
  }
  return std::nullopt;
}

}  // namespace qv
