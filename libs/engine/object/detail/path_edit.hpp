#pragma once
// What the path editing files (paths, anchors, erase, pathfinder, compound, split, outlines) share:
// their common errors, the scale that turns spread lengths into an item's units, the shape change of
// an item whose anchors were edited, the insertion of a new piece beside the item it came from, and
// the result of a command that leaves exactly the items it reports selected.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/error.hpp"
#include "doc/items/item.hpp"
#include "doc/selection.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"
#include "geom/point.hpp"

namespace qv::cmd::path_edit {

inline EngineError no_item(ItemId id) {
  return EngineError::from(DocError::NoSuchItem{id});
}
inline EngineError no_inverse(std::string_view name) {
  return bad(name, "the object's transform can't be inverted");
}
inline EngineError out_of_range(std::string_view name) {
  return bad(name, "coordinates out of range");
}

// Lengths in spread points times this are lengths in the item's units: the square root of the area
// scale of the inner mapping's linear part, at least 1e-9.
inline double unit_scale(const Affine& to_inner) {
  return std::max(std::sqrt(std::abs(to_inner.determinant())), 1e-9);
}

inline bool finite(const Anchor& a) {
  return is_finite(a.p) && is_finite(a.in) && is_finite(a.out);
}

// A rectangle, oval or polygon whose anchors were edited is a free path from then on; lines, paths
// and groups keep their kind.
inline void changed_shape_becomes_path(Item& item) {
  if (item.shape == Shape::rectangle || item.shape == Shape::oval || item.shape == Shape::polygon) {
    item.shape = Shape::path;
  }
}

// Puts `piece` into the list holding the item at `at` (the spread's top-level list, or the group
// the item is a member of), `offset` places above it (clamped to the list). A piece copied from a
// group member keeps the member's transform, which is relative to the group: anywhere else it
// would be drawn displaced by the group's transforms. `at` must locate an item of `doc`.
inline std::expected<void, EngineError> insert_beside(Document& doc, const ItemLocation& at, Item piece, std::size_t offset) {
  const std::size_t position = at.path.back() + offset;
  if (at.path.size() == 1) {
    if (auto inserted = doc.insert_item(at.spread, std::move(piece), position); !inserted)
      return std::unexpected(EngineError::from(inserted.error()));
    return {};
  }
  ItemLocation parent = at;
  parent.path.pop_back();
  Item* group_item = doc.item_mut_at(parent);
  Content::Group* group = group_item ? group_item->content.group() : nullptr;
  if (!group) return std::unexpected(no_item(piece.id));
  const std::size_t clamped = std::min(position, group->items.size());
  group->items.insert(group->items.begin() + static_cast<std::ptrdiff_t>(clamped), share(std::move(piece)));
  return {};
}

// The selection becomes exactly `items`; the result is {ids: items}.
inline json::Value select_and_report(Selection& selection, const std::vector<ItemId>& items) {
  selection = Selection{};
  selection.items = items;
  json::Array ids;
  for (const ItemId id : items) ids.push_back(json::Value(id.value));
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::path_edit
