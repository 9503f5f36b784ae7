/*
 * Collects the template's polyline in a vector: a local sink appends each call to `out`, keeping
 * elements already there in front.
 */
#include "geom/flatten.hpp"

namespace qv {

void flatten(std::span<const PathEl> elements, double tolerance, std::vector<PathEl>& out) {
  struct Append {
    std::vector<PathEl>& out;
    void move_to(Point p) { out.push_back(PathEl::move_to(p)); }
    void line_to(Point p) { out.push_back(PathEl::line_to(p)); }
    void close() { out.push_back(PathEl::close_path()); }
  };
  flatten(elements, tolerance, Append{out});
}

}  // namespace qv
