// The page measures of placed files: the rules for sizes and boxes over the page records that
// detail/pdf_reader reads; and the pixels of PDF pages that detail/pdf_raster draws at those sizes.
#include "render/pdf_pages.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "images/kinds.hpp"
#include "render/detail/pdf_raster.hpp"
#include "render/detail/pdf_reader.hpp"
#include "render/pdf_layers.hpp"

namespace qv {
namespace {

using detail::PdfBox;
using detail::PdfPageRecord;

constexpr PdfPageSize kA4{595.2756, 841.8898};
constexpr double kEmptySide = 1.0 / 4096;
// Where a PDF header may start: readers accept junk before it within the first kilobyte. Without a
// header qpdf would still rebuild any text that looks like objects, so such bytes are refused first.
constexpr std::size_t kHeaderWindow = 1024;
constexpr float kMaxPdfScale = 8;
constexpr double kMaxSide = 65'535;
constexpr double kMaxPixels = 268'435'456;  // 2^28: a gigabyte of pixels

bool has_pdf_header(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), kHeaderWindow);
  const char* p = reinterpret_cast<const char*>(bytes.data());
  for (std::size_t i = 0; i + 5 <= n; ++i) {
    if (std::memcmp(p + i, "%PDF-", 5) == 0) return true;
  }
  return false;
}

std::optional<PdfPageRecord> page_geometry(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  if (!has_pdf_header(bytes)) return std::nullopt;
  return detail::pdf_read_page(bytes.data(), bytes.size(), index);
}

// Every page's record, in one reading of the file (its bytes opened here, or `opened` when given: the
// same file open already), each mapped by `f`.
template <typename F>
auto all_pages(std::span<const std::uint8_t> bytes, F f, QPDF* opened = nullptr)
    -> std::optional<std::vector<std::invoke_result_t<F, const PdfPageRecord&>>> {
  if (!has_pdf_header(bytes)) return std::nullopt;
  const auto pages = opened ? detail::pdf_read_pages(*opened) : detail::pdf_read_pages(bytes.data(), bytes.size());
  if (!pages) return std::nullopt;
  std::vector<std::invoke_result_t<F, const PdfPageRecord&>> out;
  out.reserve(pages->size());
  for (const PdfPageRecord& g : *pages) out.push_back(f(g));
  return out;
}

PdfPageGeometry geometry_of(const PdfPageRecord& g) {
  return {g.visible.x0, g.visible.y0, g.visible.x1, g.visible.y1, g.unit, g.rotate, g.object, g.generation};
}

// The displayed size before rotation.
std::optional<PdfPageSize> displayed(const PdfPageRecord& g) {
  const double w0 = g.visible.width(), h0 = g.visible.height();
  PdfPageSize s = (std::abs(w0) <= kEmptySide || std::abs(h0) <= kEmptySide)
                      ? kA4
                      : PdfPageSize{std::max(w0, 1.0), std::max(h0, 1.0)};
  s.width *= g.unit;
  s.height *= g.unit;
  if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
  return s;
}

// The displayed size, width and height exchanged for a page turned by a quarter.
std::optional<PdfPageSize> turned(const PdfPageRecord& g) {
  std::optional<PdfPageSize> s = displayed(g);
  if (s && (g.rotate == 90 || g.rotate == 270)) std::swap(s->width, s->height);
  return s;
}

// Half away from zero, at least 1, at most the largest u32; nothing for a value that is no number.
std::optional<std::uint32_t> whole_side(double v) {
  if (std::isnan(v)) return std::nullopt;
  const double r = std::round(v);
  if (!(r >= 1)) return 1;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// A side of a page picture: rounded up, but a thousandth less first, so that float error in a side
// meant to be exactly n pixels does not make it n + 1.
double picture_side(double v) { return std::max(1.0, std::ceil(v - 1e-3)); }

}  // namespace

std::optional<PdfPageGeometry> pdf_page_geometry(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  const std::optional<PdfPageRecord> g = page_geometry(bytes, index);
  if (!g) return std::nullopt;
  return geometry_of(*g);
}

std::optional<std::vector<PdfPageGeometry>> pdf_page_geometries(std::span<const std::uint8_t> bytes) {
  return all_pages(bytes, geometry_of);
}

std::optional<std::vector<PdfPageGeometry>> pdf_page_geometries(std::span<const std::uint8_t> bytes, QPDF& opened) {
  return all_pages(bytes, geometry_of, &opened);
}

const std::string* pdf_reading_missing() { return detail::pdf_reader_missing(); }

std::optional<std::uint64_t> pdf_page_count(std::span<const std::uint8_t> bytes) {
  if (!has_pdf_header(bytes)) return std::nullopt;
  return detail::pdf_read_count(bytes.data(), bytes.size());
}

std::optional<PdfPageSize> pdf_page_size(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  const std::optional<PdfPageRecord> g = page_geometry(bytes, index);
  if (!g) return std::nullopt;
  return turned(*g);
}

std::optional<std::vector<std::optional<PdfPageSize>>> pdf_page_sizes(std::span<const std::uint8_t> bytes) {
  return all_pages(bytes, turned);
}

std::optional<PdfPageBox> pdf_page_box(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                       std::string_view box) {
  const std::optional<PdfPageRecord> g = page_geometry(bytes, index);
  if (!g) return std::nullopt;
  PdfBox b = g->visible;
  const int own = box == "trim" ? 0 : box == "bleed" ? 1 : box == "art" ? 2 : -1;
  if (box == "media") {
    b = g->media;
  } else if (own >= 0 && g->boxes[own]) {
    b = *g->boxes[own];
  }
  const double u = g->unit;
  const PdfPageBox out{(b.x0 - g->visible.x0) * u, (g->visible.y1 - b.y1) * u, b.width() * u, b.height() * u};
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.width) || !std::isfinite(out.height)) {
    return std::nullopt;
  }
  return out;
}

std::optional<Rendered> render_pdf_page(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                        std::uint32_t longest) {
  const std::optional<PdfPageRecord> g = page_geometry(bytes, index);
  if (!g) return std::nullopt;
  const std::optional<PdfPageSize> s = displayed(*g);
  if (!s) return std::nullopt;
  const float scale = std::min(static_cast<float>(longest) / static_cast<float>(std::max({s->width, s->height, 1.0})),
                               kMaxPdfScale);
  double w = picture_side(s->width * scale), h = picture_side(s->height * scale);
  if (g->rotate == 90 || g->rotate == 270) std::swap(w, h);
  if (!(scale > 0) || !(w <= kMaxSide) || !(h <= kMaxSide) || w * h > kMaxPixels) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> pixels =
      detail::pdf_rasterize(bytes.data(), bytes.size(), index, static_cast<double>(scale) * g->unit,
                            static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  if (!pixels) return std::nullopt;
  Rendered out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.pixels = std::move(*pixels);
  return out;
}

std::optional<std::vector<std::uint8_t>> pdf_page_png(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                                      std::uint32_t longest, const std::vector<std::string>& hidden) {
  std::optional<std::vector<std::uint8_t>> layered;
  if (!hidden.empty()) layered = pdf_layers::pdf_hide_layers(bytes, hidden);
  const std::optional<Rendered> page =
      render_pdf_page(layered ? std::span<const std::uint8_t>(*layered) : bytes, index, longest);
  if (!page) return std::nullopt;
  return page->to_png();
}

std::optional<ImagePixels> image_size(std::span<const std::uint8_t> bytes) {
  std::optional<double> w, h;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
    const std::optional<PdfPageSize> s = pdf_page_size(bytes, 0);
    if (!s) return std::nullopt;
    w = s->width;
    h = s->height;
  } else if (images::is_svg(bytes)) {
    const std::optional<images::NaturalSize> s = images::natural_size(bytes);
    if (!s) return std::nullopt;
    w = s->width;
    h = s->height;
  } else {
    const std::optional<images::PixelSize> p = images::pixel_size(bytes);
    // A header that claims no pixels is no picture to place.
    if (!p || p->width == 0 || p->height == 0) return std::nullopt;
    return ImagePixels{p->width, p->height};
  }
  const std::optional<std::uint32_t> pw = whole_side(*w), ph = whole_side(*h);
  if (!pw || !ph) return std::nullopt;
  return ImagePixels{*pw, *ph};
}

}  // namespace qv
