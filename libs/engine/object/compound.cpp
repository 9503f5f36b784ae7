// Compound paths: "object.makeCompoundPath" merges the outlines of several items into the backmost,
// "object.releaseCompoundPath" gives each subpath an item of its own; and orient_holes, which winds
// the subpaths of a path by their nesting so that the holes show under either fill rule.
#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/session.hpp"
#include "geom/bezpath.hpp"
#include "geom/hit.hpp"

namespace qv::cmd::paths {
namespace {

// Nearer than this to an outline a point counts as lying on it.
constexpr double kOnOutline = 1e-7;

void reverse(SubPath& sub) {
  std::reverse(sub.anchors.begin(), sub.anchors.end());
  for (Anchor& a : sub.anchors) std::swap(a.in, a.out);
}

}  // namespace

void orient_holes(PathData& path) {
  // Every outline is taken before any subpath turns: the depths are all measured on one figure.
  const std::size_t n = path.subpaths.size();
  std::vector<BezPath> outlines(n);
  std::vector<std::optional<Rect>> boxes(n);
  for (std::size_t k = 0; k < n; ++k) {
    path.subpaths[k].to_bezpath_into(outlines[k]);
    boxes[k] = PathData{{path.subpaths[k]}}.bounds();
  }
  for (std::size_t k = 0; k < n; ++k) {
    SubPath& sub = path.subpaths[k];
    if (sub.anchors.empty()) continue;
    std::size_t depth = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == k || !boxes[j]) continue;
      Point q = sub.anchors.front().p;
      // Outside the drawn box the winding is 0.
      if (!(q.x >= boxes[j]->x0 && q.x <= boxes[j]->x1 && q.y >= boxes[j]->y0 && q.y <= boxes[j]->y1))
        continue;
      // A first point on the other outline (shapes that touch, as the pieces of an exclusion do)
      // says nothing about nesting: a point of the subpath off that outline decides.
      if (hit::distance_to_outline(outlines[j], q) < kOnOutline) {
        for (std::size_t s = 0; s < sub.segment_count(); ++s) {
          const Point probe = sub.segment(s).eval(0.5);
          if (hit::distance_to_outline(outlines[j], probe) >= kOnOutline) {
            q = probe;
            break;
          }
        }
      }
      if (hit::winding(outlines[j], q) != 0) ++depth;
    }
    const double area = hit::signed_area(outlines[k]);
    if ((area > 0) == (depth % 2 == 1)) reverse(sub);
  }
}

EngineResult<json::Value> make_compound(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.makeCompoundPath";
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->size() < 2) return std::unexpected(bad(kName, "select two or more paths"));
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const std::optional<SpreadPlace> first = spread_xf(doc, targets->front());
    if (!first) return std::unexpected(path_edit::no_item(targets->front()));
    // The members: targets among the spread's top-level items, back to front. Groups are left out:
    // a group cannot take an outline of its own, and its members are not merged. Each is held here,
    // so it outlives its removal below; a top-level item lies in spread coordinates through its own
    // transform.
    const std::set<ItemId> wanted(targets->begin(), targets->end());
    std::vector<Shared<Item>> members;
    for (const Shared<Item>& item : doc.spread(first->at.spread)->items) {
      if (wanted.contains(item->id) && item->content.kind() != Content::Kind::group) members.push_back(item);
    }
    if (members.empty()) return std::unexpected(bad(kName, "the paths must be on one spread"));
    const ItemId keeper = members.front()->id;
    const std::optional<Affine> into_keeper = object::invert(members.front()->xf);
    if (!into_keeper) return std::unexpected(path_edit::no_inverse(kName));
    PathData collected = members.front()->path;
    for (std::size_t i = 1; i < members.size(); ++i) {
      const PathData mapped = members[i]->path.transformed(*into_keeper * members[i]->xf);
      if (!object::all_finite(mapped)) return std::unexpected(path_edit::out_of_range(kName));
      collected.subpaths.insert(collected.subpaths.end(), mapped.subpaths.begin(), mapped.subpaths.end());
      if (auto removed = doc.remove_item(members[i]->id); !removed)
        return std::unexpected(EngineError::from(removed.error()));
    }
    orient_holes(collected);
    members.clear();  // held no longer, the keeper need not be copied to be written
    Item* item = doc.item_mut(keeper);
    if (!item) return std::unexpected(path_edit::no_item(keeper));
    item->path = std::move(collected);
    item->shape = Shape::path;
    selection = Selection{};
    selection.items = {keeper};
    json::Object o;
    o.insert_or_assign("id", json::Value(keeper.value));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> release_compound(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    std::vector<ItemId> released;
    std::set<ItemId> seen;
    for (const ItemId id : *targets) {
      // A target named twice is released once and listed once.
      if (!seen.insert(id).second) continue;
      const Item* found = doc.item(id);
      if (!found) continue;
      if (found->path.subpaths.size() < 2 || found->content.kind() == Content::Kind::group) {
        released.push_back(id);
        continue;
      }
      const std::optional<SpreadPlace> place = spread_xf(doc, id);
      if (!place) return std::unexpected(path_edit::no_item(id));
      const Item before = *found;
      Item* item = doc.item_mut_at(place->at);
      item->path.subpaths.resize(1);
      released.push_back(id);
      // The pieces lie directly above the released item in the list that holds it (its group for a
      // member), in subpath order.
      for (std::size_t i = 1; i < before.path.subpaths.size(); ++i) {
        Item piece = before;
        piece.id = ItemId{ids::take(doc.next_id)};
        piece.content = Content::Unassigned{};
        piece.path = PathData{{before.path.subpaths[i]}};
        released.push_back(piece.id);
        if (auto inserted = path_edit::insert_beside(doc, place->at, std::move(piece), i); !inserted)
          return std::unexpected(inserted.error());
      }
    }
    return path_edit::select_and_report(selection, released);
  });
}

}  // namespace qv::cmd::paths
