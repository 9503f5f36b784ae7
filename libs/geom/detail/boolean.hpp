#pragma once
// The Boolean operations on two shapes behind the pathfinder. Not part of the module's public surface.
//
// lib2geom's path intersection graph does the work where it can: it keeps curves as curves. It is
// known to fail on input that is not in general position (coinciding edges, a vertex on the other
// shape's outline, identical shapes): it then throws, reports its graph invalid, or, worse, returns a
// plausible-looking wrong region while calling its graph valid. So every result it gives is checked
// against the operands' parities at sample points beside every piece, and any failure falls back to
// an exact polygon method on flattened outlines, which has no such blind spots but returns straight
// pieces only.
//
// lib2geom sits in a plugin (geom2_door.hpp). A process that cannot open it cannot combine shapes:
// the polygon method is a check on lib2geom's answers, not a stand-in for the library, and answering
// with straight pieces where the curves should be would be a different shape given as the result.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "geom/detail/geom2_door.hpp"
#include "geom/pathfinder.hpp"
#include "geom/point.hpp"

namespace qv::detail {

enum class BoolOp : std::uint8_t { Union, Difference, Intersection };

// The operation's rule for one point, from the point's parities in the two operands.
constexpr bool bool_rule(BoolOp op, bool in_a, bool in_b) {
  switch (op) {
    case BoolOp::Union: return in_a || in_b;
    case BoolOp::Difference: return in_a && !in_b;
    case BoolOp::Intersection: return in_a && in_b;
  }
  return false;
}

using Geom2Function = decltype(&::qv_geom2_boolean);

// lib2geom's plugin function, opened the first time it is asked for and kept for the process; or the
// message naming the plugin and where it was looked for (shared_library::open_plugin).
const std::expected<Geom2Function, std::string>& geom2_door();

// a ∪ b, a − b or a ∩ b, accuracy 0.01; the door's message when lib2geom's plugin cannot be opened.
std::expected<pathfinder::Shape, std::string> boolean(BoolOp op, const pathfinder::Shape& a,
                                                      const pathfinder::Shape& b);

// lib2geom's answer through `door`, none when it fails (throws, reports an invalid graph, or the
// input is outside the range it handles safely). Not checked for plausibility.
std::optional<pathfinder::Shape> geom2_boolean(Geom2Function door, BoolOp op, const pathfinder::Shape& a,
                                               const pathfinder::Shape& b);

// The exact polygon method on outlines flattened to within 0.001: even-odd parities of both operands
// are evaluated between all vertex and crossing heights, and the boundary of the result is rebuilt
// from those slabs. Straight pieces only; slivers narrower than about 0.005 are dropped.
pathfinder::Shape polygon_boolean(BoolOp op, const pathfinder::Shape& a, const pathfinder::Shape& b);

// Winds every outline by its nesting depth: outer boundaries (inside no other outline) with positive
// signed area (clockwise on the page, y down), holes in them negative, islands in holes positive again,
// and so on. The operations compute under the odd-crossings rule, but items are filled with the
// non-zero rule and hit-tested by winding number; wound this way the outlines bound the same region
// under both. Outlines of a Boolean result do not cross, so one point of each settles its depth.
void orient_by_nesting(pathfinder::Shape& shape);

// The signed area of a closed polygon: positive when it runs clockwise on the page (y down).
inline double signed_area(const std::vector<Point>& poly) {
  double twice = 0.0;
  for (std::size_t i = 0, n = poly.size(); i < n; ++i) twice += cross(poly[i], poly[(i + 1) % n]);
  return 0.5 * twice;
}

// True when `result` agrees with `op` applied to `a` and `b` at points 0.05 to either side of the
// middle of every piece of all three shapes, disagreements within 0.03 of an outline excepted (the
// accuracy allows them).
bool boolean_result_plausible(BoolOp op, const pathfinder::Shape& a, const pathfinder::Shape& b,
                              const pathfinder::Shape& result);

}  // namespace qv::detail
