// Margins and columns, and the layout adjustment that makes items follow a page's changed margin
// area: each item is mapped from the old margin box of its page onto the new one. The mapping of one
// item onto a new box is shared with the liquid rules.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/pages.hpp"

namespace qv::cmd::layout {
namespace {

// A box narrower or lower than this gives no mapping.
constexpr double kMinBoxSide = 1e-6;

// The horizontal distance from `x` to the box: 0 inside it.
double box_distance(const Rect& r, double x) {
  if (x >= r.x0 && x <= r.x1) return 0;
  return x < r.x0 ? r.x0 - x : x - r.x1;
}

// The mapping x′ = to.x0 + (x − from.x0) × to.width / from.width, and the same for y.
Affine box_mapping(const Rect& from, const Rect& to) {
  const double kx = (to.x1 - to.x0) / (from.x1 - from.x0);
  const double ky = (to.y1 - to.y0) / (from.y1 - from.y0);
  return Affine{kx, 0, 0, ky, to.x0 - from.x0 * kx, to.y0 - from.y0 * ky};
}

}  // namespace

bool follow_box(Item& item, const Affine& t) {
  using object::all_finite;
  // An item whose transform cannot be inverted has no mapping into its own space; it stays, so that
  // nothing that is not a number is stored.
  const std::optional<Affine> inv = object::invert(item.xf);
  if (!inv || !all_finite(t)) return false;
  if (item.content.group()) {
    const Affine xf = t * item.xf;
    if (!all_finite(xf)) return false;
    item.xf = xf;
    return true;
  }
  const Affine m = *inv * t * item.xf;
  if (!all_finite(m) || !object::bake(item, m)) return false;
  if (Graphic* g = item.content.graphic()) {
    const Point origin = m.apply({0, 0});
    const Affine moved = Affine::translate(origin.x, origin.y) * g->xf;
    if (all_finite(moved)) g->xf = moved;
    const Rect frame = item.path.bounds().value_or(Rect{});
    if (const std::optional<Affine> fit = g->fitted(frame, g->auto_fit); fit && all_finite(*fit)) g->xf = *fit;
  }
  return true;
}

Rect margin_box(const Page& page) {
  const bool left_page = page.side == PageSide::left;
  const double left = left_page ? page.margins.outside : page.margins.inside;
  const double right = left_page ? page.margins.inside : page.margins.outside;
  Rect r;
  r.x0 = page.x + left;
  r.y0 = page.margins.top;
  r.x1 = std::max(r.x0, page.x + page.width - right);
  r.y1 = std::max(r.y0, page.height - page.margins.bottom);
  return r;
}

std::vector<PagePlace> page_places(const Document& doc) {
  std::vector<PagePlace> out;
  out.reserve(qv::page_count(doc));
  for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
    for (std::size_t j = 0; j < doc.spreads[i]->pages.size(); ++j) out.push_back({i, j});
  }
  return out;
}

std::vector<MarginBox> margin_boxes(const Document& doc) {
  std::vector<MarginBox> out;
  for (const bool parents : {false, true}) {
    const std::vector<Shared<Spread>>& list = parents ? doc.parents : doc.spreads;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const SpreadRef ref = parents ? SpreadRef::parent(i) : SpreadRef::doc(i);
      for (const Page& p : list[i]->pages) out.push_back({ref, p.id, margin_box(p)});
    }
  }
  return out;
}

void adjust_layout(Document& doc, std::span<const MarginBox> old) {
  const std::vector<MarginBox> now = margin_boxes(doc);
  std::unordered_map<std::uint64_t, std::size_t> by_page;
  by_page.reserve(now.size());
  for (std::size_t i = 0; i < now.size(); ++i) by_page.emplace(now[i].page.value, i);

  // The old boxes of each spread in list order: an item belongs to the nearest of them.
  std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> by_spread;
  for (std::size_t i = 0; i < old.size(); ++i) {
    by_spread[{static_cast<int>(old[i].spread.kind), old[i].spread.index}].push_back(i);
  }
  for (const auto& [key, boxes] : by_spread) {
    const SpreadRef ref = old[boxes.front()].spread;
    const Spread* spread = doc.spread(ref);
    if (!spread) continue;
    // The mapping of each box, none where the box is gone, unchanged or too thin to map from.
    std::vector<std::optional<Affine>> maps(boxes.size());
    bool any = false;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const MarginBox& from = old[boxes[b]];
      const auto found = by_page.find(from.page.value);
      if (found == by_page.end() || !(now[found->second].spread == ref)) continue;
      const Rect& to = now[found->second].rect;
      const Rect& o = from.rect;
      if (o.x0 == to.x0 && o.y0 == to.y0 && o.x1 == to.x1 && o.y1 == to.y1) continue;
      if (!(o.x1 - o.x0 >= kMinBoxSide) || !(o.y1 - o.y0 >= kMinBoxSide)) continue;
      maps[b] = box_mapping(o, to);
      any = true;
    }
    if (!any) continue;
    std::vector<std::pair<std::size_t, Affine>> moves;  // item index, mapping
    for (std::size_t k = 0; k < spread->items.size(); ++k) {
      const Shared<Item>& item = spread->items[k];
      if (!item) continue;
      const double cx = item->bounds().center().x;
      std::size_t owner = 0;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t b = 0; b < boxes.size(); ++b) {
        const double dist = box_distance(old[boxes[b]].rect, cx);
        if (dist < best) best = dist, owner = b;
      }
      if (maps[owner]) moves.emplace_back(k, *maps[owner]);
    }
    if (moves.empty()) continue;
    Spread& s = *doc.spread_mut(ref);
    for (const auto& [k, t] : moves) {
      // A copy to work on, put in place only when the mapping took: the shared item stays intact.
      Item moved = *s.items[k];
      if (follow_box(moved, t)) s.items[k] = share(std::move(moved));
    }
  }
}

EngineResult<json::Value> margins_and_columns(Session& session, const json::Value& params) {
  std::optional<std::vector<std::size_t>> listed;
  if (const json::Value* v = params.find("pages"); v && v->if_array()) {
    listed.emplace();
    for (const json::Value& e : *v->if_array()) {
      if (const auto n = e.as_u64()) listed->push_back(static_cast<std::size_t>(*n));
    }
  }
  std::optional<Margins> margins;
  if (const json::Value* v = params.find("margins")) {
    if (const std::optional<double> all = v->as_f64()) {
      margins = Margins{*all, *all, *all, *all};
    } else if (v->if_object()) {
      if (json::Result<Margins> m = json::read<Margins>(*v)) margins = *m;
    }
  }
  std::optional<std::uint32_t> columns;
  if (const std::optional<std::uint64_t> n = id_param(params, "columns")) {
    columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, page::kMaxColumns));
  }
  std::optional<double> gutter;
  if (const json::Value* v = params.find("gutter")) {
    if (const std::optional<double> g = v->as_f64()) gutter = std::max(*g, 0.0);
  }
  const bool adjust = bool_param(params, "adjustLayout").value_or(false);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<MarginBox> before;
    if (adjust) before = margin_boxes(doc);
    const std::vector<PagePlace> places = page_places(doc);
    const auto change = [&](std::size_t index) {
      if (index >= places.size()) return;
      Page& p = doc.spread_mut(SpreadRef::doc(places[index].spread))->pages[places[index].page];
      if (margins) p.margins = *margins;
      if (columns) p.columns.count = *columns;
      if (gutter) p.columns.gutter = *gutter;
    };
    if (listed) {
      for (const std::size_t i : *listed) change(i);
    } else if (params.if_object()) {
      for (std::size_t i = 0; i < places.size(); ++i) change(i);
    }
    if (adjust) adjust_layout(doc, before);
    return json::Value();
  });
}

}  // namespace qv::cmd::layout
