#pragma once
// Encapsulated PostScript as far as placing it needs: recognising the file (the DOS binary header or a
// PostScript header line naming EPSF), reading its bounding box from the DSC comments, and the
// preview raster it is shown, printed and exported by. PostScript is never interpreted in general:
// the preview is the TIFF a DOS EPS carries, else a rasterisation of colour settings and filled
// rectangles, else a neutral placeholder of the box's proportions. EPS has no MIME type of its own;
// `mime` calls it "application/octet-stream".
//
// Lines of the PostScript text end at CR LF, LF or a lone CR (classic Mac OS files use CR alone).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "images/raster.hpp"

namespace qv::images::eps {

// In PostScript points, y pointing up; x0 < x1 and y0 < y1, all finite.
struct BoundingBox {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// True for the DOS EPS magic C5 D0 D3 C6, or for a file of at least 10 bytes that begins with
// "%!PS-Adobe" and names "EPSF" within its first 64 bytes.
bool is_eps(std::span<const std::uint8_t> bytes);

// The first "%%HiResBoundingBox:" line (key at the very start of a line) whose remainder holds exactly
// four numbers forming a valid box, else the first such "%%BoundingBox:" line, searched in the first
// 64 KiB of the PostScript text (the section a DOS EPS header points at, or the whole file). Other
// words on the line are skipped; a line that defers the box to the trailer does not stop the search.
std::optional<BoundingBox> bounding_box(std::span<const std::uint8_t> bytes);

// A placed EPS file's preview: encoded image bytes (the embedded TIFF preview byte for byte, or an
// 8-bit RGBA PNG made here) and the graphic's size in points, the bounding box's width and height.
struct Proxy {
  std::vector<std::uint8_t> image;
  double width = 0;
  double height = 0;
};

// The preview of an EPS file: its TIFF preview when a DOS EPS carries one whose header reads, else
// `render_rectangles` of its PostScript at up to 8 pixels per point and 4000 pixels a side, else (text
// that is not UTF-8, operators outside that subset, a limit passed) the placeholder: light grey with
// a mid-grey frame and diagonals, 2 pixels per point, 2 to 4000 pixels a side. Nothing only when the
// file has no bounding box (or the placeholder cannot be encoded).
std::optional<Proxy> eps_proxy(std::span<const std::uint8_t> bytes);

// The pixels of that preview, as decode_rgba of eps_proxy's image gives them, without encoding a
// preview made here only to decode it again: the TIFF preview decoded, else the painted pixels.
std::optional<RgbaRaster> preview_rgba(std::span<const std::uint8_t> bytes);

// The canvas a PostScript text is painted on: its pixel size and pixels per point.
struct Canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 0;
};

// Paints the subset of PostScript that colour settings and rectangle fills make up ("setgray",
// "setrgbcolor", "setcmykcolor", "rectfill", one-operator definitions such as `/rf {rectfill} def`,
// and operators without effect such as "gsave" and "showpage") onto a transparent canvas, the box's
// top-left corner at pixel (0, 0). Nothing for any other operator, missing operands, a number that is
// not finite, a run without a "rectfill", more than 2,000,000 tokens, more than 200,000 fills, or a
// painted area above 64 canvases.
std::optional<RgbaRaster> render_rectangles(std::string_view text, const BoundingBox& box, const Canvas& canvas);

}  // namespace qv::images::eps
