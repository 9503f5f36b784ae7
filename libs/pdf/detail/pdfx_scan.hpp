#pragma once
// The PDF/X-4 colour scan's walk over a file's pages, read with libqpdf (pdfx_scan.cpp). Kept to
// C++17, as its source is compiled so (see pdf_import.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::pdf::detail {

struct RgbPages {
  bool readable = false;  // false: qpdf could not open the file or list its pages
  // For each page in order, the distinct device RGB texts found on it, in order of first finding.
  // Empty (no pages) when the file has no PDF/X output intent with a CMYK profile.
  std::vector<std::vector<std::string>> pages;
};

// The device RGB on each page of the file. With `reuse`, a form drawn on many pages is walked once
// for each distinct context it is drawn in and its findings replayed on the others; without, every
// page is walked on its own (the same findings, for comparison).
RgbPages device_rgb_pages(const std::uint8_t* data, std::size_t size, bool reuse = true);

}  // namespace qv::pdf::detail
