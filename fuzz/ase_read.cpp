// Swatch-exchange files: reading any bytes, and writing back what was read.
#include "color/swatch_exchange.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(ase_read) {
  const auto swatches = qv::ase::read(data);
  if (swatches) (void)qv::ase::write(*swatches);
}
