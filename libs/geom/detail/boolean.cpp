#include "geom/detail/boolean.hpp"

namespace qv::detail {

pathfinder::Shape boolean(BoolOp op, const pathfinder::Shape& a, const pathfinder::Shape& b) {
  if (std::optional<pathfinder::Shape> r = geom2_boolean(op, a, b); r && boolean_result_plausible(op, a, b, *r))
    return std::move(*r);
  return polygon_boolean(op, a, b);
}

}  // namespace qv::detail
