#pragma once
// PDF export: a document's pages or spreads (sheets) written as one PDF file with bleed, printer's
// marks, link annotations, an outline of the bookmarks and a list of warnings.
//
// The driver chooses the sheets, sets the writer up (version, PDF/A-2b, metadata, the outline), draws
// each sheet through the Exporter (pdf/exporter.hpp) clipped to its bleed box, adds the marks and the
// sheet's links (pdf/links.hpp), finishes the file
// and runs the edits of the finished bytes: CMYK blending for transparency groups, form fields and
// media, the PDF/X-4 output intent and its check. The document and the composition cache are only
// read. Sheets are drawn ahead of their turn on helper threads (pdf::PageAhead) by copies of the
// exporter, the caller's thread drawing ahead too while it waits for a helper, and taken in page
// order where the file would have been the same had they been drawn in their turn; any other sheet,
// and everything else, is drawn on the caller's thread.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "geom/rect.hpp"
#include "pdf/document.hpp"
#include "pdf/page_range.hpp"

namespace qv {
struct Document;
namespace compose::cache {
class Cache;
}
}  // namespace qv

namespace qv::pdf {

// Printer's marks: crop and bleed marks `offset` points from the trim edge (never nearer than the bleed
// in use), stroked `weight` points wide (at least 0.05), and a line of page information.
struct Marks {
  double weight = 0.25;
  double offset = 6.0;
  bool crop = false;
  bool bleed = false;
  bool page_info = false;

  bool any() const { return crop || bleed || page_info; }
};

struct PdfOptions {
  // Seconds since 1970-01-01 00:00 UTC written as the creation date and in the page information;
  // absent: the time of the export.
  std::optional<std::int64_t> time;
  // 0-based page positions in the order wanted, repeats allowed; absent: every page.
  std::optional<std::vector<std::uint64_t>> pages;
  std::optional<std::string> title;  // absent: the document's title
  std::optional<std::string> author;
  Marks marks;
  bool spreads = false;  // a PDF page per spread rather than per page
  bool bleed = false;    // sheets grown by the document's bleed
  bool compress_images = false;
  bool compress_streams = true;
  bool tagged = false;
  bool media = false;  // placed video and sound embedded
  Standard standard;
  // The sheets drawn at once, on as many threads (at most 8): 0 for one per core this process may
  // run on, at most 4. The file is the same whatever the number.
  std::size_t threads = 0;
  // Asked before each sheet: once set (from any thread), the export ends with PdfError::stopped and
  // nothing is written. Not owned; absent: the export runs to its end.
  const std::atomic<bool>* stop = nullptr;
};

struct ExportReport {
  std::vector<std::uint8_t> bytes;
  // In the order they arose; the exporter's own without repeats, and never one text twice in a row.
  std::vector<std::string> warnings;
  std::uint64_t pages = 0;
  std::uint64_t pages_ahead = 0;  // of them, drawn ahead of their turn (mostly on helper threads)
};

// One PDF page to be written. Rectangles are in the spread's coordinates (points, y down).
struct Sheet {
  std::string label;       // the page's name; a spread's page names joined by an en dash
  std::size_t spread = 0;  // index in the document's spreads
  std::uint64_t first_page = 0;  // the document page index of the spread's first page
  qv::Rect trim;
  qv::Rect bleed;  // trim grown by the bleed in use
  qv::Rect media;  // bleed, or with marks the trim grown by the mark margin on every side
};

// The sheets `options` select, each page or spread once per request (spreads once in all), or
// NothingToExport, NoSuchPage (the first entry past the last page), or the writer error "page {} has
// no finite size" for a sheet whose size is not a number.
std::expected<std::vector<Sheet>, PdfError> sheets(const qv::Document& doc, const PdfOptions& options);
// The spread of each sheet in order; empty when sheets() fails.
std::vector<std::size_t> sheet_spreads(const qv::Document& doc, const PdfOptions& options);

// The whole file, or an error with nothing written.
std::expected<ExportReport, PdfError> export_pdf_with_report(const qv::Document& doc, compose::cache::Cache& cache,
                                                             const PdfOptions& options);
std::expected<std::vector<std::uint8_t>, PdfError> export_pdf(const qv::Document& doc, compose::cache::Cache& cache,
                                                              const PdfOptions& options);

// The text of the page-information mark: title, four spaces, "Page " and the label, and with a date
// four spaces and "YYYY-MM-DD hh:mm UTC".
std::string page_info_text(std::string_view title, std::string_view label, const std::optional<DateTime>& date);

}  // namespace qv::pdf
