#pragma once
// The pathfinder: union, differences, intersection and exclusive overlap of the outlines of several
// shapes, under the odd-crossings rule, to an accuracy of 0.01 pt.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geom/path.hpp"
#include "geom/point.hpp"

namespace qv::pathfinder {

// The operation codes, in the order the path command names them.
enum class Op : std::uint8_t { Add = 0, Subtract = 1, Intersect = 2, Exclude = 3, MinusBack = 4 };

// "add", "subtract", "intersect", "exclude", "minusBack"; none for any other name.
std::optional<Op> op_from_name(std::string_view name);
// The command's name of an operation; empty for a value outside the enumeration.
std::string_view op_name(Op op);

// One cubic piece of an outline, from the previous piece's end point (or the outline's start).
struct Piece {
  Point c1;
  Point c2;
  Point end;

  friend constexpr bool operator==(const Piece&, const Piece&) = default;
};

// A closed outline: its last piece ends at the start point.
struct Outline {
  Point start;
  std::vector<Piece> pieces;

  friend bool operator==(const Outline&, const Outline&) = default;
};

// A region bounded by all its outlines: a point is inside when a ray from it crosses the outlines an
// odd number of times. The outlines of a Boolean result are also wound by nesting (outer boundaries
// clockwise on the page, holes the other way, islands in holes clockwise again), so the non-zero rule
// gives the same region.
using Shape = std::vector<Outline>;

// The outlines of a path: every subpath of at least two anchors, open or closed, becomes one outline
// closed from its last anchor back to anchor 0. Subpaths with a coordinate that is not finite bound
// no region and are left out.
Shape to_shape(const PathData& path);

// Every outline with at least one piece becomes a closed subpath: anchors at the start and at each
// piece's end, handles from the pieces' control points, an end point within 1e-6 of the start merged
// into anchor 0 (when more than two anchors), kinds by the smoothness rule. None when nothing results.
std::optional<PathData> to_path(const Shape& shape);

// Combines the paths, index 0 the backmost:
//   Add        the union of all;
//   Subtract   path 0 minus the union of the others;
//   Intersect  the common part of all (stops at the first empty intersection);
//   Exclude    folded from path 0: A becomes (A minus S) followed by (S minus A) for each next S;
//   MinusBack  the last path minus the union of the others.
// A single path comes back converted to outlines and back, with no Boolean operation run.
//
// Why combine gives no path: `missing` empty for no paths, an empty result or an operation code
// outside the enumeration; otherwise the part of the program the operations need that could not be
// loaded, named with where it was looked for (a message to pass on as it stands).
struct Refusal {
  std::string missing;
};
std::expected<PathData, Refusal> combine(Op op, std::span<const PathData> paths);

}  // namespace qv::pathfinder
