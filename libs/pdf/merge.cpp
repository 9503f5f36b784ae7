// Chapters joined: each file opened once, each listed page taken as a form onto a page of its size.
#include "pdf/merge.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/document.hpp"
#include "pdf/placed.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {

std::expected<std::vector<std::uint8_t>, PdfError> merge_pdfs(const std::vector<MergeInput>& inputs,
                                                             const std::optional<std::string>& title) {
  Document writer{Settings{}};
  Metadata meta;
  if (title && !title->empty()) meta.title = *title;
  meta.creator = "Vantrel Design";
  meta.producer = "Vantrel Design";
  writer.set_metadata(std::move(meta));

  std::uint64_t taken = 0;
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    const MergeInput& input = inputs[c];
    // The file must open even when none of its pages is taken: a damaged chapter fails the book.
    auto file = PlacedPdfFile::open(input.pdf);
    if (!file) return std::unexpected(PdfError::writer(file.error().message));
    for (std::size_t i = 0; i < input.page_sizes.size(); ++i) {
      const auto [w, h] = input.page_sizes[i];
      if (!std::isfinite(w) || !std::isfinite(h)) return std::unexpected(PdfError::nothing_to_export());
      const float width = std::max(w, 1.0f), height = std::max(h, 1.0f);
      auto form = writer.add_pdf_page(**file, i, {});
      if (!form) {
        return std::unexpected(PdfError::writer("chapter " + std::to_string(c + 1) + ", page " + std::to_string(i + 1) +
                                                ": " + form.error().message));
      }
      Page page = writer.start_page({width, height});
      page.surface().draw_form(*form, width, height);
      page.finish();
    }
    taken += input.page_sizes.size();
  }
  if (taken == 0) return std::unexpected(PdfError::nothing_to_export());
  auto bytes = std::move(writer).finish();
  if (!bytes) return std::unexpected(PdfError::writer(bytes.error().message));
  return std::move(*bytes);
}

}  // namespace qv::pdf
