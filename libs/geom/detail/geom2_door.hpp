#pragma once
// What passes between the Boolean operations and lib2geom, which sits in a plugin of its own
// (geom2_door.cpp, built as libqv_geom2_door.so) opened the first time an operation runs: linked into
// the programs, lib2geom and the cairo, GLib and GSL it needs cost every process a dozen libraries
// and some two milliseconds of CPU at start, though most never combine two shapes. Plain values
// only, so that the plugin needs nothing of the module but this header and geom/point.hpp.
#include <cstdint>
#include <vector>

#include "geom/point.hpp"

namespace qv::detail {

// A piece of a lib2geom path from where the path stands: a line (order 1) to p[0], a quadratic
// (order 2) through p[0] to p[1], or a cubic (order 3) through p[0] and p[1] to p[2].
struct Geom2Curve {
  std::uint8_t order = 1;
  Point p[3];
};

// A closed path: its start and its pieces. Going in, lines and cubics only, each cubic's control
// points monotone in x and in y (the root finder's need, geom2_boolean.cpp).
struct Geom2Path {
  Point start;
  std::vector<Geom2Curve> curves;
};

using Geom2Paths = std::vector<Geom2Path>;

enum class Geom2Status : std::uint8_t {
  Done,
  Failed,       // lib2geom threw or called its graph invalid
  OutOfMemory,  // std::bad_alloc inside the plugin: no failed operation to retry another way
};

}  // namespace qv::detail

// a ∪ b (op 0), a − b (1) or a ∩ b (2) through lib2geom's path intersection graph, into `out`.
// Operands that enclose nothing give the answer at hand without the graph, which gets it wrong.
// Nothing is thrown out of it.
extern "C" qv::detail::Geom2Status qv_geom2_boolean(int op, const qv::detail::Geom2Paths& a,
                                                     const qv::detail::Geom2Paths& b,
                                                     qv::detail::Geom2Paths& out);
