// Arrowheads on random paths at random weights, of every kind at either end.
#include "doc/arrow.hpp"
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
  (void)arrow::apply(in.path(16), stroke, closed);
}
