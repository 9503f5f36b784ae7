// Booklets: the slots of each printer spread, one cell size for all, and each page's spread drawn
// through the exporter under a clip to that page.
#include "pdf/booklet.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/exporter.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {

namespace {

// Where a document page position lies: its spread, the spread's first page position and the page.
struct PageAt {
  std::size_t spread = 0;
  std::uint64_t first_page = 0;
  const qv::Page* page = nullptr;
};

}  // namespace

std::vector<PrinterSpread> printer_spreads(std::uint64_t total, BookletType type) {
  std::vector<PrinterSpread> out;
  auto slot = [total](std::uint64_t p) { return p < total ? std::optional<std::uint64_t>(p) : std::nullopt; };
  if (type == BookletType::twoUpConsecutive) {
    for (std::uint64_t h = 0; h < (total + 1) / 2; ++h) out.push_back({slot(2 * h), slot(2 * h + 1)});
    return out;
  }
  const std::uint64_t n = (total + 3) / 4 * 4;
  for (std::uint64_t k = 0; k < n / 2; ++k) {
    if (k % 2 == 1) {
      out.push_back({slot(k), slot(n - 1 - k)});
    } else {
      out.push_back({slot(n - 1 - k), slot(k)});
    }
  }
  return out;
}

std::expected<ExportReport, PdfError> export_booklet(const qv::Document& doc, compose::cache::Cache& cache,
                                                     const BookletOptions& options) {
  std::vector<PageAt> pages;
  double cell_w = 0, cell_h = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    if (!doc.spreads[s]) continue;
    const std::uint64_t first = pages.size();
    for (const qv::Page& page : doc.spreads[s]->pages) {
      pages.push_back({s, first, &page});
      // A size that is not a number leaves the cell as it was; fmax ignores it.
      cell_w = std::fmax(cell_w, page.width);
      cell_h = std::fmax(cell_h, page.height);
    }
  }
  if (pages.empty()) return std::unexpected(PdfError::nothing_to_export());
  const double space = std::isfinite(options.space_between) ? std::fmax(options.space_between, 0) : 0;
  const float sheet_w = to_f32(2 * cell_w + space), sheet_h = to_f32(cell_h);
  if (!std::isfinite(sheet_w) || !std::isfinite(sheet_h) || !(sheet_w > 0) || !(sheet_h > 0)) {
    return std::unexpected(PdfError::nothing_to_export());
  }
  // Every sheet has this size, so the first is named.
  if (sheet_w > detail::kMostPageUnits || sheet_h > detail::kMostPageUnits) {
    return std::unexpected(PdfError::writer(detail::too_large_text(1)));
  }

  Settings settings;
  settings.version = Version::Pdf17;
  Document writer(std::move(settings));
  Metadata meta;
  meta.title = options.title ? *options.title : doc.title;
  meta.creator = "Vantrel Design";
  meta.producer = "Vantrel Design";
  writer.set_metadata(std::move(meta));

  PdfOptions export_options;
  export_options.title = options.title ? *options.title : doc.title;
  Exporter exporter(doc, cache, export_options, PdfVersion::Pdf17);
  exporter.writer = &writer;
  exporter.pdfa = false;
  exporter.cmyk_ok = true;

  const std::vector<PrinterSpread> spreads = printer_spreads(pages.size(), options.type);
  for (const PrinterSpread& ps : spreads) {
    Page page = writer.start_page({sheet_w, sheet_h});
    Surface& surface = page.surface();
    for (const bool left : {true, false}) {
      const std::optional<std::uint64_t>& at = left ? ps.left : ps.right;
      if (!at) continue;
      const PageAt& where = pages[static_cast<std::size_t>(*at)];
      const qv::Page& p = *where.page;
      const double dx = left ? cell_w - p.width - p.x : cell_w + space - p.x;
      const double dy = (cell_h - p.height) / 2;
      const qv::Rect clip{p.x, 0, p.x + p.width, p.height};
      // A page whose place or size is not a number has nothing that could be drawn where it belongs.
      if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(clip.x1) || !std::isfinite(clip.y1)) continue;
      const auto path = Path::from_rect({to_f32(clip.x0), to_f32(clip.y0), to_f32(clip.x1), to_f32(clip.y1)});
      if (!path) continue;
      surface.push_transform(Transform::translate(to_f32(dx), to_f32(dy)));
      surface.push_clip(*path, FillRule::NonZero);
      exporter.cull = clip;
      exporter.spread(surface, where.spread, where.first_page);
      surface.pop();
      surface.pop();
    }
    page.finish();
  }

  exporter.warn_missing_glyphs();
  if (auto placed = exporter.check_placed_versions(); !placed) return std::unexpected(placed.error());
  auto finished = std::move(writer).finish();
  if (!finished) return std::unexpected(PdfError::writer(finished.error().message));
  std::vector<std::uint8_t> bytes = std::move(*finished);
  if (doc.settings.blend_space == BlendSpace::cmyk) pdfx::cmyk_group_spaces(bytes);

  ExportReport report;
  report.bytes = std::move(bytes);
  report.pages = spreads.size();
  for (std::string& w : exporter.warnings) {
    if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
  }
  return report;
}

}  // namespace qv::pdf
