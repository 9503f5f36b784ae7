#pragma once
// Facts about placed files that placing and relinking ask for before anything is drawn (the size a
// graphic is placed at, and the page count, page size and page boxes of a placed PDF), and the pixels
// of a placed PDF's page, for drawing and for flattening on export.
//
// Every PDF function opens the bytes anew with an empty password (nothing is cached) and gives
// nothing when the file cannot be opened (damaged beyond repair, protected by a user password), when
// the page does not exist, or when a size or position would not be a finite number. Pages count
// from 0. All are pure functions of the bytes, safe on any thread.
//
// Page geometry, in PDF units times the page's user unit (1 unless the page sets a positive finite
// /UserUnit) to give points: the media box (inherited from the page tree; US Letter when it is
// missing or unusable) and the crop box (inherited; the media box when missing), each normalised so
// x0 ≤ x1 and y0 ≤ y1; the visible rectangle is their intersection (an empty intersection has width
// or height 0); the rotation is /Rotate (inherited) taken modulo 360, 0 unless a multiple of 90.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/rendered.hpp"

class QPDF;

namespace qv {

struct PdfPageSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PdfPageSize&, const PdfPageSize&) = default;
};

// A page box in points, measured from the top-left corner of the page's visible rectangle with y
// pointing down (the convention of frames).
struct PdfPageBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PdfPageBox&, const PdfPageBox&) = default;
};

struct ImagePixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImagePixels&, const ImagePixels&) = default;
};

// The size a graphic is placed at: for bytes beginning "%PDF" the first page's displayed size in
// points, for SVG its natural size; both rounded half away from zero, at least 1 and at most
// 4,294,967,295. Any other bytes: the pixel size from the raster header (images::pixel_size),
// unchanged, unless a side is 0; EPS and unknown bytes give nothing.
std::optional<ImagePixels> image_size(std::span<const std::uint8_t> bytes);

// Why no PDF can be read in this process at all, whatever its bytes: a part of the program is missing
// (the message names it and where it was looked for; the log has it too). Null when PDFs can be read.
// A caller told "nothing" by a function here asks this before blaming the file.
const std::string* pdf_reading_missing();

// The number of pages; nothing when the bytes cannot be read as a PDF.
std::optional<std::uint64_t> pdf_page_count(std::span<const std::uint8_t> bytes);

// The displayed size of page `index`: the visible rectangle's width and height, each at least 1 — or
// A4 (595.2756 × 841.8898) when either side is at most 1/4096 in size — times the user unit, width
// and height exchanged for a page turned by 90 or 270 degrees.
std::optional<PdfPageSize> pdf_page_size(std::span<const std::uint8_t> bytes, std::uint64_t index);
// The displayed size of every page in order, the file read once (nothing for a page whose size is
// no number): what a caller that measures every page of one file uses. Nothing when the bytes
// cannot be read as a PDF.
std::optional<std::vector<std::optional<PdfPageSize>>> pdf_page_sizes(std::span<const std::uint8_t> bytes);

// The geometry of page `index` in the file's own units, for drawing the page as a whole elsewhere:
// the visible rectangle (x0 ≤ x1, y0 ≤ y1), the user unit, the rotation (0, 90, 180 or 270) and
// the page dictionary's object and generation (0 when the page is no indirect object).
struct PdfPageGeometry {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double unit = 1;
  int rotate = 0;
  long long object = 0;
  int generation = 0;
};
std::optional<PdfPageGeometry> pdf_page_geometry(std::span<const std::uint8_t> bytes, std::uint64_t index);
// The geometry of every page in order, the file read once: what a caller that takes many pages of one
// file uses. Nothing when the bytes cannot be read as a PDF.
std::optional<std::vector<PdfPageGeometry>> pdf_page_geometries(std::span<const std::uint8_t> bytes);
// The same of `bytes` already open in `opened` (a placed file's import): the same geometries, read
// there rather than by opening the bytes a second time.
std::optional<std::vector<PdfPageGeometry>> pdf_page_geometries(std::span<const std::uint8_t> bytes, QPDF& opened);

// Where a page box lies relative to the visible rectangle V, with u the user unit: the box B is
// "media" the media box; "trim", "bleed" or "art" the page dictionary's own TrimBox, BleedBox or
// ArtBox clipped to the media box, else V; any other name (matched exactly: "crop", but also "Trim")
// V itself. The result is ((B.x0 − V.x0)·u, (V.y1 − B.y1)·u, B width·u, B height·u); the page's
// rotation is not applied.
std::optional<PdfPageBox> pdf_page_box(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                       std::string_view box);

// Page `index` drawn with its longest displayed side (the size pdf_page_size gives, before rotation)
// near `longest` pixels: scale = min(longest ÷ max(width, height, 1), 8) pixels per point in single
// precision, each side of the picture the displayed side times the scale rounded up (less a
// thousandth, so that a side meant to be `longest` is not made one pixel longer by rounding), the
// sides exchanged for a page turned a quarter. Premultiplied RGBA8; what the page leaves unpainted is
// transparent. Nothing when the file cannot be opened or drawn, the page does not exist, a side would
// exceed 65,535 pixels or the picture 2^28 pixels.
std::optional<Rendered> render_pdf_page(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                        std::uint32_t longest);

// render_pdf_page as a PNG file (straight alpha, Rendered::to_png), drawn with the named layers hidden
// (pdf_layers::pdf_hide_layers; a file whose layers cannot be switched off is drawn as it is).
// Nothing when the page cannot be drawn; empty when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> pdf_page_png(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                                      std::uint32_t longest, const std::vector<std::string>& hidden);

}  // namespace qv
