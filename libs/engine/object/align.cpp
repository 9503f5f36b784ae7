// Arranging items by their boxes: aligning them on an edge or centre of a reference rectangle,
// spacing them evenly along one axis, and the Gap tool's move of the empty space between objects.
//
// Boxes are geometric bounds (stroke left out) in spread coordinates: an item inside a group is
// measured through its groups' transform, and a move given in spread coordinates reaches it as
// P⁻¹ ∘ T ∘ P, so a member of a turned or scaled group lands where the page shows it. Locked items
// count in every reference and measure but never move.
#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/xform.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kAlign = "object.align";
constexpr std::string_view kDistribute = "object.distribute";
constexpr std::string_view kGapMove = "gap.move";
constexpr std::string_view kNoGap = "no gap there";

// The item's box in spread coordinates, as it lies now.
Rect box_in_spread(const Document& doc, const ItemLocation& at) {
  return xform_mapped_box(doc.item_at(at)->bounds(), doc.parent_xf(at));
}

// Moves the item at `at` by (dx, dy) in spread coordinates. False, with nothing changed, when its
// groups' transform has no inverse or the result is not finite.
bool move_by(Document& doc, const ItemLocation& at, double dx, double dy) {
  if (dx == 0 && dy == 0) return true;
  const std::optional<Affine> m = xform_in_container(doc.parent_xf(at), Affine::translate(dx, dy));
  if (!m) return true;  // passed over, as the transform commands pass such an item over
  Item* item = doc.item_mut_at(at);
  const Affine xf = *m * item->xf;
  if (!all_finite(xf)) return false;
  item->xf = xf;
  return true;
}

struct AlignTarget {
  ItemId id;
  ItemLocation at;
};

// The distinct targets the document holds, in first-seen order, with where they lie. Locations stay
// valid through the moves below: nothing here adds or removes an item.
std::vector<AlignTarget> align_locate(const Document& doc, std::span<const ItemId> ids) {
  const EngineResult<std::vector<XformTarget>> found = xform_locate(doc, ids, false);
  std::vector<AlignTarget> out;
  if (!found) return out;
  out.reserve(found->size());
  for (const XformTarget& t : *found) out.push_back({t.id, t.at});
  return out;
}

// [x, 0, x + width, height].
Rect page_rect(const Page& page) { return {page.x, 0, page.x + page.width, page.height}; }

// The reference rectangle for `to`, or none when no target is held. The spread and page come from the
// first held target (an id naming nothing does not decide them).
std::optional<Rect> align_reference(const Document& doc, std::span<const AlignTarget> targets, std::string_view to,
                                    std::optional<ItemId> key) {
  if (targets.empty()) return std::nullopt;
  Rect u = box_in_spread(doc, targets.front().at);
  for (const AlignTarget& t : targets.subspan(1)) u = u.united(box_in_spread(doc, t.at));
  const Spread* spread = doc.spread(targets.front().at.spread);
  if (!spread) return std::nullopt;
  const std::optional<std::size_t> page = spread->page_at_x((u.x0 + u.x1) / 2);
  if (to == "page" && page) return page_rect(spread->pages[*page]);
  if (to == "margins" && page) return spread->pages[*page].margin_rect();
  if (to == "spread") return spread->bounds();
  if (to == "keyObject" && key) {
    if (const std::optional<ItemLocation> at = doc.find(*key)) return box_in_spread(doc, *at);
  }
  return u;
}

// (dx, dy) that puts `b`'s `edge` on `r`'s; none for an edge of another name.
std::optional<std::pair<double, double>> align_move(std::string_view edge, const Rect& r, const Rect& b) {
  if (edge == "left") return std::pair{r.x0 - b.x0, 0.0};
  if (edge == "right") return std::pair{r.x1 - b.x1, 0.0};
  if (edge == "hcenter") return std::pair{(r.x0 + r.x1) / 2 - (b.x0 + b.x1) / 2, 0.0};
  if (edge == "top") return std::pair{0.0, r.y0 - b.y0};
  if (edge == "bottom") return std::pair{0.0, r.y1 - b.y1};
  if (edge == "vcenter") return std::pair{0.0, (r.y0 + r.y1) / 2 - (b.y0 + b.y1) / 2};
  return std::nullopt;
}

// ---- The gap ----

// A top-level item that may bound a gap: its place in the spread's list and its box.
struct Candidate {
  std::size_t index = 0;
  Rect box;
};

struct GapFound {
  bool horizontal = true;
  double lo = 0;
  double hi = 0;
  std::vector<std::size_t> before;  // places in the spread's list
  std::vector<std::size_t> after;
};

// The gap through `at` along x (or, with `horizontal` false, along y): bounded by the nearest
// candidates whose cross range holds the point, or by the page's edges.
std::optional<GapFound> find_gap(Point at, const Rect& page, std::span<const Candidate> candidates, bool horizontal) {
  const auto lo_of = [&](const Rect& r) { return horizontal ? r.x0 : r.y0; };
  const auto hi_of = [&](const Rect& r) { return horizontal ? r.x1 : r.y1; };
  const auto across = [&](const Rect& r) {
    const double p = horizontal ? at.y : at.x;
    return horizontal ? r.y0 <= p && p <= r.y1 : r.x0 <= p && p <= r.x1;
  };
  const double p = horizontal ? at.x : at.y;
  GapFound gap;
  gap.horizontal = horizontal;
  gap.lo = lo_of(page);
  gap.hi = hi_of(page);
  for (const Candidate& c : candidates) {
    if (!across(c.box)) continue;
    if (hi_of(c.box) <= p) gap.lo = std::max(gap.lo, hi_of(c.box));
    if (lo_of(c.box) >= p) gap.hi = std::min(gap.hi, lo_of(c.box));
  }
  for (const Candidate& c : candidates) {
    if (!across(c.box)) continue;
    if (std::abs(hi_of(c.box) - gap.lo) < 0.5) gap.before.push_back(c.index);
    if (std::abs(lo_of(c.box) - gap.hi) < 0.5) gap.after.push_back(c.index);
  }
  if (gap.before.empty() && gap.after.empty()) return std::nullopt;
  return gap;
}

// Maps a top-level item from its box onto `to`: a group takes the mapping into its `xf`, anything
// else has its outline reshaped in its own space. False when the result is not finite; none when the
// item could not be reshaped (its `xf` has no inverse), which leaves it as it was.
std::optional<bool> reshape_to(Item* item, const Rect& from, const Rect& to) {
  const double sx = (to.x1 - to.x0) / std::max(from.x1 - from.x0, 1e-9);
  const double sy = (to.y1 - to.y0) / std::max(from.y1 - from.y0, 1e-9);
  const Affine s{sx, 0, 0, sy, to.x0 - sx * from.x0, to.y0 - sy * from.y0};
  if (!all_finite(s)) return false;
  if (item->content.group()) {
    const Affine xf = s * item->xf;
    if (!all_finite(xf)) return false;
    item->xf = xf;
    return true;
  }
  const std::optional<Affine> inv = invert(item->xf);
  if (!inv) return std::nullopt;
  const Affine local = *inv * s * item->xf;
  if (!all_finite(local)) return false;
  Item changed = *item;
  if (!xform_map_outline(changed, local)) return false;
  *item = std::move(changed);
  return true;
}

}  // namespace

EngineResult<json::Value> align(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  const std::string edge = str_param(params, "edge").value_or("left");
  const std::string to = str_param(params, "to").value_or(ids->size() < 2 ? "page" : "selection");
  // Known before the edit, whether or not a target moves.
  if (!align_move(edge, Rect{}, Rect{})) return std::unexpected(bad(kAlign, "unknown edge `" + edge + "`"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<ItemId> key = d->selection.key;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::vector<AlignTarget> targets = align_locate(doc, *ids);
    const std::optional<Rect> r = align_reference(doc, targets, to, key);
    if (!r) return std::unexpected(bad(kAlign, "nothing to align"));
    for (const AlignTarget& t : targets) {
      if (to == "keyObject" && key && t.id == *key) continue;
      if (doc.item_at(t.at)->locked) continue;
      // Measured as it lies now: a group moved before it carries a member named after it along.
      const std::pair<double, double> m = *align_move(edge, *r, box_in_spread(doc, t.at));
      if (!move_by(doc, t.at, m.first, m.second)) return std::unexpected(bad(kAlign, std::string(kXformOutOfRange)));
    }
    return json::Value();
  });
}

EngineResult<json::Value> distribute(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  const json::Value* spacing_value = params.find("spacing");
  if (ids->size() <= 2 && !spacing_value) return std::unexpected(bad(kDistribute, "select at least three objects"));
  const bool horizontal = str_param(params, "axis") != "vertical";
  const bool spacing_mode = str_param(params, "by") == "spacing" || spacing_value;
  const std::optional<double> fixed =
      spacing_value && spacing_value->is_number() ? spacing_value->as_f64() : std::nullopt;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    struct Pair {
      AlignTarget target;
      double min = 0;
      double max = 0;
    };
    std::vector<Pair> pairs;
    for (const AlignTarget& t : align_locate(doc, *ids)) {
      const Rect b = box_in_spread(doc, t.at);
      pairs.push_back({t, horizontal ? b.x0 : b.y0, horizontal ? b.x1 : b.y1});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return std::strong_order(a.min, b.min) < 0; });
    const std::size_t n = pairs.size();
    if (n < 2) return json::Value();
    const Pair& first = pairs.front();
    const Pair& last = pairs.back();
    std::vector<double> new_min(n);
    if (spacing_mode) {
      double sizes = 0;
      for (const Pair& p : pairs) sizes += p.max - p.min;
      const double gap = fixed ? *fixed : (last.max - first.min - sizes) / static_cast<double>(n - 1);
      double at = first.min;
      for (std::size_t i = 0; i < n; ++i) {
        new_min[i] = at;
        at += pairs[i].max - pairs[i].min + gap;
      }
    } else {
      const double c0 = (first.min + first.max) / 2;
      const double span = (last.min + last.max) / 2 - c0;
      for (std::size_t i = 0; i < n; ++i) {
        const double centre = c0 + static_cast<double>(i) * span / static_cast<double>(n - 1);
        new_min[i] = centre - (pairs[i].max - pairs[i].min) / 2;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Pair& p = pairs[i];
      if (doc.item_at(p.target.at)->locked) continue;
      const double delta = new_min[i] - p.min;
      if (!move_by(doc, p.target.at, horizontal ? delta : 0, horizontal ? 0 : delta)) {
        return std::unexpected(bad(kDistribute, std::string(kXformOutOfRange)));
      }
    }
    return json::Value();
  });
}

EngineResult<json::Value> gap_move(Session& session, const json::Value& params) {
  const std::optional<Point> at = point_param(params, "at");
  if (!at) return std::unexpected(bad(kGapMove, "missing at"));
  const EngineResult<SpreadRef> which = spread_param(params, kGapMove);
  if (!which) return std::unexpected(which.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& current = *d->document;
  const Spread* spread = current.spread(*which);
  if (!spread) return std::unexpected(bad(kGapMove, std::string(kNoGap)));
  const std::optional<std::size_t> page = spread->page_at_x(at->x);
  if (!page) return std::unexpected(bad(kGapMove, std::string(kNoGap)));
  const Rect pr = page_rect(spread->pages[*page]);

  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < spread->items.size(); ++k) {
    const Shared<Item>& shared = spread->items[k];
    if (!shared || shared->hidden || shared->locked) continue;
    const auto layer = std::find_if(current.layers.begin(), current.layers.end(),
                                    [&](const Layer& l) { return l.id == shared->layer; });
    if (layer != current.layers.end() && (!layer->visible || layer->locked)) continue;
    candidates.push_back({k, shared->bounds()});
  }
  for (const Candidate& c : candidates) {
    if (c.box.x0 <= at->x && at->x < c.box.x1 && c.box.y0 <= at->y && at->y < c.box.y1) {
      return std::unexpected(bad(kGapMove, std::string(kNoGap)));
    }
  }
  std::optional<GapFound> gap = find_gap(*at, pr, candidates, true);
  if (std::optional<GapFound> vertical = find_gap(*at, pr, candidates, false)) {
    if (!gap || vertical->hi - vertical->lo < gap->hi - gap->lo) gap = std::move(vertical);
  }
  if (!gap) return std::unexpected(bad(kGapMove, std::string(kNoGap)));
  const std::optional<double> amount =
      number_param(params, "delta").or_else([&] { return number_param(params, gap->horizontal ? "dx" : "dy"); });
  const double delta = amount.value_or(0);

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::uint64_t changed = 0;
    Spread* s = doc.spread_mut(*which);
    // Each side's moving edge stops 1 pt short of the item's other edge.
    const auto resize = [&](std::size_t index, bool before) -> EngineResult<void> {
      Item* item = &make_mut(s->items[index]);
      const Rect from = item->bounds();
      Rect to = from;
      if (gap->horizontal) {
        if (before) to.x1 = std::max(from.x1 + delta, from.x0 + 1);
        else to.x0 = std::min(from.x0 + delta, from.x1 - 1);
      } else {
        if (before) to.y1 = std::max(from.y1 + delta, from.y0 + 1);
        else to.y0 = std::min(from.y0 + delta, from.y1 - 1);
      }
      const std::optional<bool> done = reshape_to(item, from, to);
      if (done && !*done) return std::unexpected(bad(kGapMove, std::string(kXformOutOfRange)));
      if (done) ++changed;
      return {};
    };
    for (const std::size_t k : gap->before) {
      if (EngineResult<void> ok = resize(k, true); !ok) return std::unexpected(ok.error());
    }
    for (const std::size_t k : gap->after) {
      if (EngineResult<void> ok = resize(k, false); !ok) return std::unexpected(ok.error());
    }
    json::Object o;
    o.insert_or_assign("axis", json::Value(std::string(gap->horizontal ? "x" : "y")));
    o.insert_or_assign("changed", json::Value(changed));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
