// The pathfinder on random outlines: up to four paths of lines and curves, often on a shared coarse
// grid so that edges overlap and vertices coincide, through every operation.
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/path.hpp"
#include "geom/pathfinder.hpp"

QV_FUZZ_TARGET(pathfinder) {
  using namespace qv;
  fuzz::Input in(data);
  const auto op = static_cast<pathfinder::Op>(in.byte() % 6);  // 5 is outside the enumeration
  std::vector<PathData> paths(1 + in.byte() % 4);
  for (PathData& p : paths) p = PathData::from_bezpath(in.path(12));
  (void)pathfinder::combine(op, paths);
}
