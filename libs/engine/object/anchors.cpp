// Single anchor points of an existing path: "path.addAnchor", "path.deleteAnchor" and
// "path.convertAnchor", the document side of the Add Anchor Point, Delete Anchor Point and Convert
// Direction Point tools, and the module's command table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::anchors {
namespace {

using path_edit::changed_shape_becomes_path;
using path_edit::no_inverse;
using path_edit::no_item;
using path_edit::out_of_range;

// {id, subpath?, anchor}: the subpath falls back to the first one (the path building commands take
// the last).
struct AnchorRef {
  ItemId id;
  // Zero-based place in the item's `path.subpaths`.
  std::size_t subpath = 0;
  std::size_t anchor = 0;
};
// Only reads the parameters: a missing id or anchor is an error, a missing subpath becomes 0.
// Whether the indexes exist is not known until `referenced` compares them with the document inside
// the edit.
EngineResult<AnchorRef> anchor_param(const json::Value& params, std::string_view name) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(name, "missing id"));
  const std::optional<std::uint64_t> anchor = id_param(params, "anchor");
  if (!anchor) return std::unexpected(bad(name, "missing anchor"));
  const std::uint64_t subpath = id_param(params, "subpath").value_or(0);
  return AnchorRef{ItemId{*id}, static_cast<std::size_t>(subpath), static_cast<std::size_t>(*anchor)};
}

// The item a reference names and the subpath and anchor in range, for changing.
EngineResult<Item*> referenced(Document& doc, const AnchorRef& ref, std::string_view name) {
  const Item* found = doc.item(ref.id);
  if (!found) return std::unexpected(no_item(ref.id));
  // Has to come before the anchor check, which indexes with this subpath. Indexes count from zero,
  // so with two subpaths 1 is the last one accepted.
  if (ref.subpath >= found->path.subpaths.size()) return std::unexpected(bad(name, "no such subpath"));
  if (ref.anchor >= found->path.subpaths[ref.subpath].anchors.size())
    return std::unexpected(bad(name, "no such anchor"));
  // Changeable access is asked for only once the id and both indexes have held.
  return doc.item_mut(ref.id);
}

json::Value object_of(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

}  // namespace

// The handles lie parallel to the line from the previous anchor to the next, each a third as long
// as the distance to the neighbour on its side. For (9,12) between (0,0) and (18,0) the direction
// is (1,0) and both distances are 15, so the handles end at (4,12) and (14,12). `index` must be in
// range.
Anchor smooth_auto(const SubPath& subpath, std::size_t index) {
  const std::vector<Anchor>& anchors = subpath.anchors;
  const std::size_t n = anchors.size();
  const Anchor& a = anchors[index];
  std::optional<Point> previous, next;
  if (index > 0) {
    previous = anchors[index - 1].p;
  } else if (subpath.closed) {
    // In a closed subpath the first and last anchors are neighbours; in an open one the missing
    // side stays empty.
    previous = anchors[n - 1].p;
  }
  if (index + 1 < n) {
    next = anchors[index + 1].p;
  } else if (subpath.closed) {
    next = anchors[(index + 1) % n].p;
  }
  // At an open end the anchor stands in for its missing neighbour, so the direction follows the
  // only segment it has.
  const Point from = previous.value_or(a.p), to = next.value_or(a.p);
  const Vec2 d{to.x - from.x, to.y - from.y};
  const double length = std::hypot(d.x, d.y);
  // No direction can be drawn when the two neighbours coincide, as in a closed subpath of two
  // anchors, and the anchor comes back unchanged. This also catches a lone anchor with no
  // neighbours, which is what makes `*next` below valid when `previous` is empty. Written negated
  // so that a NaN length returns here too.
  if (!(length >= 1e-9)) return a;
  const Vec2 u{d.x / length, d.y / length};
  // An end anchor has one distance to measure, and its missing side borrows it, so both handles
  // come out equally long.
  const double in = (previous ? distance(a.p, *previous) : distance(*next, a.p)) / 3;
  const double out = next ? distance(*next, a.p) / 3 : in;
  return Anchor{
      a.p, {a.p.x - in * u.x, a.p.y - in * u.y}, {a.p.x + out * u.x, a.p.y + out * u.y}, AnchorKind::Smooth};
}

EngineResult<json::Value> add_anchor(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.addAnchor";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  const std::optional<Point> at = point_param(params, "at");
  if (!at) return std::unexpected(bad(kName, "missing at"));
  const double tolerance = number_param(params, "tolerance").value_or(4.0);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const ItemId item_id{*id};
    if (!doc.item(item_id)) return std::unexpected(no_item(item_id));
    // The click arrives in spread coordinates while the path is stored in the item's own, so the
    // point is mapped before the search.
    const std::optional<Affine> m = to_inner(doc, item_id);
    if (!m) return std::unexpected(no_inverse(kName));
    Item& item = *doc.item_mut(item_id);
    const std::optional<PathNearest> near = item.path.nearest(m->apply(*at));
    if (!near) return std::unexpected(bad(kName, "the object has no path"));
    // The distance was measured in the item's own units, so the tolerance is scaled to match: with
    // a scale of 0.5 the default 4 allows 2. The negated test refuses a NaN distance as well.
    if (!(near->distance <= tolerance * path_edit::unit_scale(*m)))
      return std::unexpected(bad(kName, "not on the path"));
    // Never a zero-length segment: a click on an anchor splits the segment just beside it.
    const double t = std::clamp(near->t, 0.0001, 0.9999);
    SubPath& sub = item.path.subpaths[near->subpath];
    const std::optional<std::size_t> inserted = sub.insert_anchor(near->segment, t);
    if (!inserted) return std::unexpected(bad(kName, "the object has no path"));
    // Looks at the whole path after the insertion, not just at the new anchor.
    if (!object::all_finite(item.path)) return std::unexpected(out_of_range(kName));
    changed_shape_becomes_path(item);
    json::Object o;
    // These indexes count the way `path.deleteAnchor` and `path.convertAnchor` expect them, so the
    // result can be passed straight on.
    o.insert_or_assign("subpath", json::Value(static_cast<std::uint64_t>(near->subpath)));
    o.insert_or_assign("anchor", json::Value(static_cast<std::uint64_t>(*inserted)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> delete_anchor(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.deleteAnchor";
  const EngineResult<AnchorRef> ref = anchor_param(params, kName);
  if (!ref) return std::unexpected(ref.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const EngineResult<Item*> item = referenced(doc, *ref, kName);
    if (!item) return std::unexpected(item.error());
    std::vector<SubPath>& subpaths = (*item)->path.subpaths;
    SubPath& sub = subpaths[ref->subpath];
    // Kept from before the erasure, since the tests below are about the old count.
    const std::size_t n = sub.anchors.size();
    if (n <= 2) {
      // Removing one of two anchors would leave no segment, so the whole subpath goes. `sub` must
      // not be used after this, and the subpaths behind it move down by one index.
      subpaths.erase(subpaths.begin() + static_cast<std::ptrdiff_t>(ref->subpath));
    } else {
      sub.anchors.erase(sub.anchors.begin() + static_cast<std::ptrdiff_t>(ref->anchor));
      if (n == 3) sub.closed = false;  // two anchors enclose nothing
    }
    changed_shape_becomes_path(**item);
    // The object outlives its subpath as long as another one remains; "deleted" speaks of the
    // object, not the anchor.
    if (!subpaths.empty()) return object_of("deleted", json::Value(false));
    // From here on `item` and `subpaths` refer to a removed object and must not be touched.
    if (auto removed = doc.remove_item(ref->id); !removed)
      return std::unexpected(EngineError::from(removed.error()));
    // Keeps the selection's item list from naming an object that is gone.
    std::erase(selection.items, ref->id);
    return object_of("deleted", json::Value(true));
  });
}

EngineResult<json::Value> convert_anchor(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.convertAnchor";
  const EngineResult<AnchorRef> ref = anchor_param(params, kName);
  if (!ref) return std::unexpected(ref.error());
  const std::optional<Point> to = point_param(params, "to");
  const std::optional<bool> corner = bool_param(params, "corner");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const EngineResult<Item*> item = referenced(doc, *ref, kName);
    if (!item) return std::unexpected(item.error());
    SubPath& sub = (*item)->path.subpaths[ref->subpath];
    // Worked on as a copy and stored only after the finite check, so a refused conversion leaves
    // the anchor as it was.
    Anchor a = sub.anchors[ref->anchor];
    if (to) {
      // Symmetric direction lines, the outgoing one ending at the drag position.
      const std::optional<Affine> m = to_inner(doc, ref->id);
      if (!m) return std::unexpected(no_inverse(kName));
      // `to` wins over `corner`, which is not looked at when both are given.
      a.out = m->apply(*to);
      // The outgoing end mirrored through the anchor: with the anchor at (10,10) and `out` at
      // (14,13), `in` becomes (6,7).
      a.in = {2 * a.p.x - a.out.x, 2 * a.p.y - a.out.y};
      a.kind = AnchorKind::Smooth;
    } else if (corner.value_or(a.has_in() || a.has_out())) {
      // An explicit `corner` decides; without it the anchor toggles, and having either handle is
      // enough to count as smooth. An explicit false on an anchor that has handles replaces them
      // with automatic ones.
      a = Anchor::corner(a.p);
    } else {
      a = smooth_auto(sub, ref->anchor);
    }
    if (!path_edit::finite(a)) return std::unexpected(out_of_range(kName));
    sub.anchors[ref->anchor] = a;
    changed_shape_becomes_path(**item);
    // Read from the anchor as stored, not from the request: `smooth_auto` may hand a corner back
    // unchanged, and the answer is then "corner".
    return object_of("kind", json::Value(a.kind == AnchorKind::Smooth ? "smooth" : "corner"));
  });
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  // The last two rows share one handler, told apart by its final argument: true erases, false
  // smooths. The default tolerance named in the `path.addAnchor` text repeats the 4.0 in
  // `add_anchor`, so the two change together.
  std::vector<CommandRow> rows{
      {"path.addAnchor",
       "Add Anchor Point",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, at: [x,y] (spread coords; the nearest point on the path), tolerance?: pt (default 4)} → "
       "{subpath, anchor}",
       add_anchor},
      {"path.deleteAnchor",
       "Delete Anchor Point",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, subpath, anchor} — removes the point (and the object when no path is left)",
       delete_anchor},
      {"path.convertAnchor",
       "Convert Direction Point",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, subpath, anchor, to?: [x,y] (spread coords: drag out symmetric handles to there), corner?: "
       "bool} — "
       "without `to`, a smooth point becomes a corner and a corner gets smooth handles",
       convert_anchor},
      {"path.erase",
       "Erase",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, points: [[x,y], …] (spread coords: the Erase tool's drag), tolerance?: pt (default 4)} — "
       "removes the "
       "stretch of path the drag ran along",
       [](Session& s, const json::Value& p) { return erase_or_smooth(s, p, true); }},
      {"path.smooth",
       "Smooth",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, points: [[x,y], …] (spread coords), tolerance?: pt (default 4)} — re-fits the stretch the drag "
       "ran "
       "along with fewer, smoother anchors",
       [](Session& s, const json::Value& p) { return erase_or_smooth(s, p, false); }},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::anchors
