// The liquid layout commands and the rule application: where each item of a resized page goes under
// its page's rule.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"

namespace qv::cmd::liquid {
namespace {

// A former page narrower or lower than this gives no factors.
constexpr double kMinPageSide = 1e-6;
// Items narrower or lower than this have no size to follow.
constexpr double kMinItemSide = 1e-9;

// One axis of an item under its pins: the item's span [b0, b1] on a page whose span went from
// [o0, o1] to [n0, n1] with the factor k.
std::pair<double, double> pinned_span(bool resize, bool pin_start, bool pin_end, double b0, double b1, double o0,
                                      double o1, double n0, double n1, double k) {
  const double size = b1 - b0;
  const double scaled = resize ? size * k : size;
  const double start = n0 + (b0 - o0);  // as far from the page's start as before
  const double end = n1 - (o1 - b1);    // as far from the page's end as before
  // Example for the cases below: the page goes from 0..100 to 0..200, so k is 2, and the item
  // spans 10..30, giving start 10 and end 130. With both pins a resizing item becomes 10..130,
  // while one of fixed size is centred between them at 60..80.
  if (pin_start && pin_end) {
    if (resize) return {start, end};
    const double mid = (start + end) / 2;
    return {mid - size / 2, mid + size / 2};
  }
  // One pin fixes one edge and the size grows away from it: in the same example the start pin
  // gives 10..50 and the end pin 90..130.
  if (pin_start) return {start, start + scaled};
  if (pin_end) return {end - scaled, end};
  // Without pins the centre keeps its relative place on the page: 20 goes to 40, giving 20..60
  // when resizing and 30..50 when not.
  const double c = ((b0 + b1) / 2 - o0) * k + n0;
  return {c - scaled / 2, c + scaled / 2};
}

// Whether one of the positions lies strictly between a and b.
bool crossed(const std::vector<double>& guides, double a, double b) {
  // Strict on both sides, so a guide that only touches an edge of the item doesn't make it
  // stretch.
  return std::any_of(guides.begin(), guides.end(), [&](double g) { return g > a && g < b; });
}

}  // namespace

ObjectLiquid default_settings() {
  ObjectLiquid l;
  l.resize_width = true;
  l.resize_height = true;
  return l;
}

std::optional<LiquidRule> governing_rule(const Document& doc, SpreadRef::Kind kind, const Page& page) {
  if (page.liquid != LiquidRule::controlledByParent) return page.liquid;
  // A parent page has no parent to ask, so this setting can't be settled there.
  if (kind == SpreadRef::Kind::parent || !page.parent) return std::nullopt;
  for (const Shared<Spread>& p : doc.parents) {
    if (!p || p->id != *page.parent) continue;
    if (p->pages.empty()) return std::nullopt;
    const Page& from = p->pages.size() == 1 || page.side != PageSide::left ? p->pages.back() : p->pages.front();
    // Inheritance goes one level only: a parent page that itself defers to a parent yields no
    // rule, and apply() then leaves the items alone.
    if (from.liquid == LiquidRule::controlledByParent) return std::nullopt;
    return from.liquid;
  }
  return std::nullopt;
}

EngineResult<LiquidRule> rule_param(const json::Value& params, std::string_view name) {
  const json::Value* v = params.find("rule");
  // An absent key means `off`, not an error; a caller for whom absence means something else has to
  // look for the key first, as create_alternate does.
  if (!v) return LiquidRule::off;
  json::Result<LiquidRule> rule = json::read<LiquidRule>(*v);
  if (!rule) return std::unexpected(bad(name, "`rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent"));
  return *rule;
}

// The page must already have its new size when this is called, with `o` as the old rectangle. The
// work is done in two passes: the first reads the spread and collects a transform per item, the
// second changes the items.
void apply(Document& doc, SpreadRef::Kind kind, std::size_t spread_index, std::size_t page_index, const Rect& o) {
  const SpreadRef ref{kind, spread_index};
  const Spread* spread = doc.spread(ref);
  if (!spread || page_index >= spread->pages.size()) return;
  const Page& page = spread->pages[page_index];
  const std::optional<LiquidRule> rule = governing_rule(doc, kind, page);
  if (!rule || *rule == LiquidRule::off) return;

  const Rect n{page.x, 0, page.x + page.width, page.height};
  if (o.x0 == n.x0 && o.y0 == n.y0 && o.x1 == n.x1 && o.y1 == n.y1) return;
  const double ow = o.x1 - o.x0;
  const double oh = o.y1 - o.y0;
  // Written as negated comparisons so that a NaN side is refused as well as a tiny one.
  if (!(ow >= kMinPageSide) || !(oh >= kMinPageSide)) return;
  const double sx = page.width / std::max(ow, 1e-9);
  const double sy = page.height / std::max(oh, 1e-9);
  // The scale rule uses one factor for both axes, the smaller, so the old page area fits within
  // the new: from 100 x 200 to 200 x 300 the ratios are 2 and 1.5, and s is 1.5.
  const double s = std::min(page.width / ow, page.height / oh);
  const Point old_centre{(o.x0 + o.x1) / 2, (o.y0 + o.y1) / 2};
  const Point new_centre{page.x + page.width / 2, page.height / 2};
  std::vector<double> vertical;
  std::vector<double> horizontal;
  for (const Guide& g : page.guides) {
    // Only guides marked liquid count. Vertical ones decide whether an item's width follows the
    // page, horizontal ones its height.
    if (g.liquid) (g.orientation == Orientation::vertical ? vertical : horizontal).push_back(g.position);
  }
  const double inf = std::numeric_limits<double>::infinity();
  // The former span is used because the items still lie where they were before the resize.
  const double left = page_index == 0 ? -inf : o.x0;
  const double right = page_index + 1 == spread->pages.size() ? inf : o.x1;

  // The new box of each of the page's items, worked out before any item changes.
  std::vector<std::pair<std::size_t, Affine>> moves;
  for (std::size_t k = 0; k < spread->items.size(); ++k) {
    const Shared<Item>& item = spread->items[k];
    if (!item) continue;
    const Rect b = item->bounds();
    const double cx = (b.x0 + b.x1) / 2;
    const double cy = (b.y0 + b.y1) / 2;
    if (!(cx >= left && cx < right)) continue;
    const double bw = b.x1 - b.x0;
    const double bh = b.y1 - b.y0;
    // The sides are divisors further down, so an item without a usable width and height, such as a
    // level line, is left where it is.
    if (!(bw >= kMinItemSide) || !(bh >= kMinItemSide)) continue;
    Rect to;
    const auto centred = [&](double x, double y, double w, double h) { to = {x - w / 2, y - h / 2, x + w / 2, y + h / 2}; };
    switch (*rule) {
      case LiquidRule::scale:
        // The offset from the page centre is scaled along with the size: with s at 1.5, an item 20
        // from the old centre ends up 30 from the new one.
        centred((cx - old_centre.x) * s + new_centre.x, (cy - old_centre.y) * s + new_centre.y, bw * s, bh * s);
        break;
      case LiquidRule::reCenter: {
        const double dx = new_centre.x - old_centre.x;
        const double dy = new_centre.y - old_centre.y;
        to = {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
        break;
      }
      case LiquidRule::guideBased:
        // The centre always moves in proportion, but a side grows only when a guide crosses it.
        // With the width going from 100 to 200, a box at 10..30 becomes 20..60 if a guide lies at
        // 20, and 30..50 if none crosses.
        centred((cx - o.x0) * sx + page.x, (cy - o.y0) * sy, crossed(vertical, b.x0, b.x1) ? bw * sx : bw,
                crossed(horizontal, b.y0, b.y1) ? bh * sy : bh);
        break;
      case LiquidRule::objectBased: {
        const ObjectLiquid l = item->liquid.value_or(default_settings());
        // An item without settings of its own follows the page in proportion on both axes, the
        // result pinned_span gives for resizing without pins.
        if (!item->liquid) {
          centred((cx - o.x0) * sx + page.x, (cy - o.y0) * sy, bw * sx, bh * sy);
          break;
        }
        const auto [x0, x1] = pinned_span(l.resize_width, l.pin_left, l.pin_right, b.x0, b.x1, o.x0, o.x1, page.x,
                                          page.x + page.width, sx);
        const auto [y0, y1] = pinned_span(l.resize_height, l.pin_top, l.pin_bottom, b.y0, b.y1, o.y0, o.y1, 0,
                                          page.height, sy);
        to = {x0, y0, x1, y1};
        break;
      }
      default:
        // Continues the loop over the items, not just the switch, so no move is recorded from an
        // unset `to`.
        continue;
    }
    if (to.x0 == b.x0 && to.y0 == b.y0 && to.x1 == b.x1 && to.y1 == b.y1) continue;
    const double kx = (to.x1 - to.x0) / bw;
    const double ky = (to.y1 - to.y0) / bh;
    // Maps the old box onto the new one. From 10..30 to 20..60, kx is 2 and the offset 20 - 2 * 10
    // = 0, so 10 goes to 20 and 30 to 60.
    moves.emplace_back(k, Affine{kx, 0, 0, ky, to.x0 - kx * b.x0, to.y0 - ky * b.y0});
  }
  // Leaves before spread_mut, so a spread in which nothing moves isn't opened for writing.
  if (moves.empty()) return;

  // From here on only `rule` and the indexes and transforms in `moves` are used, nothing read
  // through `spread` or `page`. The indexes stay valid because items are replaced in place, not
  // added or removed.
  Spread& target = *doc.spread_mut(ref);
  for (const auto& [k, t] : moves) {
    // A copy to work on, put in place only when the change took: the shared item stays intact.
    Item moved = *target.items[k];
    // Under the scale rule both factors equal s, so `t.a` alone can be given as the overall
    // factor. The other rules may stretch the axes differently and go through follow_box.
    const bool took = *rule == LiquidRule::scale ? cmd::object::scale_item(moved, t, false, std::abs(t.a))
                                                 : layout::follow_box(moved, t);
    if (took) target.items[k] = share(std::move(moved));
  }
}

EngineResult<json::Value> page_rule(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "liquid.pageRule";
  const EngineResult<LiquidRule> rule = rule_param(params, kName);
  if (!rule) return std::unexpected(rule.error());
  std::optional<std::vector<std::uint64_t>> listed;
  // A `pages` value that isn't an array counts as absent, and the rule then goes to the whole
  // document. An empty array is still a list and sets nothing.
  if (const json::Value* v = params.find("pages"); v && v->if_array()) {
    listed.emplace();
    for (const json::Value& e : *v->if_array()) {
      if (const auto n = e.as_u64()) listed->push_back(*n);
    }
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::vector<layout::PagePlace> places = layout::page_places(doc);
    const auto set = [&](std::uint64_t number) {
      // Page numbers count from 1, so 0 is tested before the subtraction below; numbers past the
      // last page are skipped.
      if (number == 0 || number > places.size()) return;
      const layout::PagePlace& at = places[static_cast<std::size_t>(number - 1)];
      doc.spread_mut(SpreadRef::doc(at.spread))->pages[at.page].liquid = *rule;
    };
    std::size_t count = places.size();
    if (listed) {
      for (const std::uint64_t n : *listed) set(n);
      count = listed->size();
    } else {
      for (std::size_t n = 1; n <= places.size(); ++n) set(n);
    }
    json::Object r;
    r.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(count)));
    return json::Value(std::move(r));
  });
}

EngineResult<json::Value> object(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const ItemId id : *targets) {
      const Item* found = doc.item(id);
      if (!found) continue;
      // Starts from the settings in force, so a request naming only `pinTop` leaves the other five
      // flags as they were.
      ObjectLiquid l = found->liquid.value_or(default_settings());
      const std::pair<std::string_view, bool ObjectLiquid::*> keys[] = {
          {"resizeWidth", &ObjectLiquid::resize_width}, {"resizeHeight", &ObjectLiquid::resize_height},
          {"pinTop", &ObjectLiquid::pin_top},           {"pinBottom", &ObjectLiquid::pin_bottom},
          {"pinLeft", &ObjectLiquid::pin_left},         {"pinRight", &ObjectLiquid::pin_right},
      };
      for (const auto& [key, field] : keys) {
        if (const std::optional<bool> v = bool_param(params, key)) l.*field = *v;
      }
      // An item without settings never compares equal to `l`, so it gets its own even when they
      // match the defaults. An item whose settings stay the same isn't opened for writing.
      if (found->liquid == l) continue;
      doc.item_mut(id)->liquid = l;
    }
    json::Object r;
    r.insert_or_assign("objects", json::Value(static_cast<std::uint64_t>(targets->size())));
    return json::Value(std::move(r));
  });
}

EngineResult<json::Value> guide_liquid(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.liquid";
  const EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(spread.error());
  // Here `page` is an index from 0 within the spread, unlike the document page numbers of
  // page_rule; the first page is taken when it is absent.
  const std::size_t page = static_cast<std::size_t>(id_param(params, "page").value_or(0));
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(kName, "`index` required"));
  const bool on = bool_param(params, "on").value_or(true);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Spread* s = doc.spread_mut(*spread);
    if (!s) return std::unexpected(bad(kName, "no such spread"));
    // The page is tested first because the guide test indexes into `pages`.
    if (page >= s->pages.size() || *index >= s->pages[page].guides.size()) {
      return std::unexpected(bad(kName, "no such guide"));
    }
    s->pages[page].guides[static_cast<std::size_t>(*index)].liquid = on;
    return json::Value();
  });
}

}  // namespace qv::cmd::liquid
