// Arrowheads on random paths at random weights, of every kind at either end.
#include <cstdlib>

#include "doc/items/arrow.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

QV_FUZZ_TARGET(arrow) {
  using namespace qv;
  fuzz::Input in(data);
  Stroke stroke;
  stroke.weight = in.length();
  stroke.start = static_cast<Arrowhead>(in.byte() % 12);
  stroke.end = static_cast<Arrowhead>(in.byte() % 12);
  const bool closed = in.flag();
  const BezPath path = in.path(16);
  const auto placed = arrow::apply(path, stroke, closed);
  const auto bare = arrow::apply(path, stroke, closed, false);
  // Leaving the head shapes out changes nothing else (counts compared: coordinates may be NaN).
  if (placed.has_value() != bare.has_value() ||
      (placed && (placed->path.elements.size() != bare->path.elements.size() ||
                  placed->shapes.size() != bare->shapes.size()))) {
    std::abort();
  }
  (void)arrow::head(stroke.end, stroke.weight);
}
