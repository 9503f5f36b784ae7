// Placed PDFs through the writer: the bytes opened, a page chosen by the first byte copied into a
// new file as a form (twice, the second time found again) and drawn, and the file finished. Every
// copy must leave a file whose objects are all written.
#include <memory>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "pdf/document.hpp"
#include "pdf/placed.hpp"
#include "pdf/surface.hpp"

QV_FUZZ_TARGET(pdf_placed) {
  if (data.empty()) return;
  const std::uint64_t page = data[0] % 4;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin() + 1, data.end());
  auto file = qv::pdf::PlacedPdfFile::open(bytes);
  if (!file) return;
  qv::pdf::Document doc;
  {
    qv::pdf::Page p = doc.start_page({100, 100});
    for (int i = 0; i < 2; ++i) {
      if (const auto form = doc.add_pdf_page(**file, page, {})) p.surface().draw_form(*form, 50, 50);
    }
    p.finish();
  }
  if (!std::move(doc).finish()) __builtin_trap();
}
