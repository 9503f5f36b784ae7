// Page-range texts and standard names as users type them: any text, with a page count from the first
// two bytes. A range gives positions below the count without repeats, or an error that names the
// text or a page past the count.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "pdf/page_range.hpp"

QV_FUZZ_TARGET(pdf_page_range) {
  using namespace qv;
  if (data.size() < 2) return;
  const std::uint64_t count = (std::uint64_t(data[0]) << 8 | data[1]) % 10000;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2);
  (void)pdf::Standard::parse(text);
  const auto pages = pdf::parse_page_range(text, count);
  if (!pages) {
    const pdf::PdfError& e = pages.error();
    if (e.kind == pdf::PdfError::Kind::BadRange && e.text != text) std::abort();
    if (e.kind == pdf::PdfError::Kind::NoSuchPage && e.page <= count) std::abort();
    if (e.kind != pdf::PdfError::Kind::BadRange && e.kind != pdf::PdfError::Kind::NoSuchPage) std::abort();
    return;
  }
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  for (const std::uint64_t p : *pages) {
    if (p >= count || seen[p]) std::abort();
    seen[p] = true;
  }
}
