#pragma once
// What the path editing files (anchors, erase, pathfinder, compound, split) share: their common
// errors, the scale that turns spread lengths into an item's units, and the shape change of an
// item whose anchors were edited.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "doc/error.hpp"
#include "doc/item.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"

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

inline bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}
inline bool finite(const Anchor& a) {
  return finite(a.p) && finite(a.in) && finite(a.out);
}

// A rectangle, oval or polygon whose anchors were edited is a free path from then on; lines, paths
// and groups keep their kind.
inline void changed_shape_becomes_path(Item& item) {
  if (item.shape == Shape::rectangle || item.shape == Shape::oval || item.shape == Shape::polygon) {
    item.shape = Shape::path;
  }
}

}  // namespace qv::cmd::path_edit
