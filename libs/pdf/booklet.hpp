#pragma once
// A document written as printer spreads: two document pages side by side on each PDF page, in the
// order a booklet is printed in. It shares the page-content exporter, the report and the errors of
// PDF export (pdf/export.hpp), and nothing else of it: no page selection, bleed, marks, links,
// outline, structure tree, form fields, media, standard or date.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "pdf/export.hpp"

namespace qv::pdf {

enum class BookletType : std::uint8_t {
  // Folded and stitched in the middle: sheet k holds the outermost pages not yet placed, so 8 pages
  // (from 1) give 8|1, 2|7, 6|3, 4|5; the page count is made up to a multiple of 4 with blanks.
  saddleStitch,
  // Pages in reading order, two by two: 1|2, 3|4, 5|blank.
  twoUpConsecutive,
};

struct BookletOptions {
  std::optional<std::string> title;  // absent: the document's title
  double space_between = 0;          // points between the two cells; negative or not a number: 0
  BookletType type = BookletType::saddleStitch;
};

// One printer spread: the document page position (from 0, over all spreads) in each slot, or none
// for a blank one.
struct PrinterSpread {
  std::optional<std::uint64_t> left;
  std::optional<std::uint64_t> right;
  friend bool operator==(const PrinterSpread&, const PrinterSpread&) = default;
};

// The printer spreads of `total` pages.
std::vector<PrinterSpread> printer_spreads(std::uint64_t total, BookletType type);

// Every cell is the largest page width by the largest page height; a smaller page sits against the
// middle of the sheet (left slot) or `space_between` after it (right slot), centred vertically, each
// drawn clipped to its own page. `pages` of the report counts the printer spreads. Fails with
// "nothing to export (no pages selected)" for a document without pages or sheets of no size, and with
// the writer error of an export for a sheet past PDF's page size.
std::expected<ExportReport, PdfError> export_booklet(const qv::Document& doc, compose::cache::Cache& cache,
                                                     const BookletOptions& options);

}  // namespace qv::pdf
