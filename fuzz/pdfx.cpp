// Any bytes as a written PDF for PDF/X-4: the update that adds the output intent, and the check
// (its substring tests and the colour scan through qpdf) of the bytes and of the updated file. An
// update keeps the file it was given as its start.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "pdf/pdfx.hpp"

QV_FUZZ_TARGET(pdfx) {
  const std::vector<std::uint8_t> file(data.begin(), data.end());
  (void)qv::pdf::pdfx::check_pdfx4(file);
  const auto out = qv::pdf::pdfx::make_pdfx4(file, "T(\\");
  if (!out) return;
  if (out->size() <= file.size() || !std::equal(file.begin(), file.end(), out->begin())) std::abort();
  (void)qv::pdf::pdfx::check_pdfx4(*out);
}
