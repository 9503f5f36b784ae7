#pragma once
// Joining the PDF files of a book's chapters into one file: every page of every chapter carried over
// whole, as PDF content (a form of the page drawn filling a new page), never re-rendered. Each
// chapter's objects are copied once however many of its pages use them. What belongs to a chapter's
// document rather than its pages (links, outline, structure tree, form fields) is not carried over.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/page_range.hpp"

namespace qv::pdf {

struct MergeInput {
  std::shared_ptr<const std::vector<std::uint8_t>> pdf;  // a complete PDF file
  // One (width, height) in points per page to take, in page order: page i of this part is page i of
  // the file. A size below 1 point is written as 1.
  std::vector<std::pair<float, float>> page_sizes;
};

// The joined file; all or nothing. "PDF writer error: {}" with the reader's text for a chapter it
// cannot open or a page it cannot read, "nothing to export (no pages selected)" when no page is taken
// or a size is not a number.
std::expected<std::vector<std::uint8_t>, PdfError> merge_pdfs(const std::vector<MergeInput>& inputs,
                                                             const std::optional<std::string>& title);

}  // namespace qv::pdf
