#pragma once
// Placed SVG drawings: the parsed drawing (`SvgTree`) that PDF export draws as vectors and the
// rasters the canvas, thumbnails and page images show (`render_svg`), with the fonts the program
// carries.
//
// Every parse reads the markup from memory with no base file or URL: a drawing can bring in nothing
// from outside its own bytes (no local file, nothing from the network; data: URLs still work), so a
// placed file never leaks other files into exports or thumbnails.
//
// Text in a drawing is set by the SVG library's own font selection and fallback over one font
// configuration that the first parse makes the process's current one (svg_options): the 17 faces
// below, the generic families mapped onto them, "Source Sans 3" wherever a drawing names no family or
// only families nobody has, and the system's font folders, so that named system families and
// per-character fallback work too.
//
// Process-wide state: the options, built once (thread-safe) on the first call of any function below
// and never changed after; also fontconfig's current configuration, which they replace then.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/raster.hpp"

namespace qv::images {

struct SvgFace {
  std::string family;
  std::string style;
  friend bool operator==(const SvgFace&, const SvgFace&) = default;
};

struct SvgOptions {
  // The compiled-in faces handed to the font configuration, in order: the thirteen document and
  // interface faces of the compiled-in table, then the Japanese document faces (Mincho first). Empty
  // in a program built without the font data; a face the configuration refused is left out.
  std::vector<SvgFace> faces;
  std::string serif = "Source Serif 4";
  std::string sans_serif = "Source Sans 3";
  std::string monospace = "JetBrains Mono";
  std::string default_family = "Source Sans 3";
  // False when the font configuration could not be made: text then falls to whatever fontconfig's
  // own configuration gives.
  bool installed = false;
};

// The shared options, built on first use.
const SvgOptions& svg_options();

// A parsed drawing: shared, immutable, cheap to copy; safe to use from several threads (each use of
// the library handle is serialised inside).
class SvgTree {
 public:
  struct Handle;
  explicit SvgTree(std::shared_ptr<Handle> handle);
  // The drawing's size in user units (CSS pixels): its intrinsic width and height, a percentage (or
  // an absent side) taken of its viewBox.
  float width() const;
  float height() const;
  const Handle& handle() const { return *handle_; }

 private:
  std::shared_ptr<Handle> handle_;
};

// Nothing when the bytes do not parse as SVG or the drawing has no finite positive size.
std::optional<SvgTree> svg_tree(std::span<const std::uint8_t> bytes);

// Premultiplied RGBA8: rows top to bottom, R, G, B, A per pixel, colour multiplied by alpha.
struct PremultipliedRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBuffer pixels;
};

// Refused sizes: a side of 2^29 pixels or more, more than this many pixels (512 MiB).
inline constexpr std::uint64_t MAX_SVG_PIXELS = 134'217'728;

// The drawing with its longer side at `size` pixels, keeping its aspect ratio: each side
// max(round(side × scale), 1) with scale = size / max(width, height, 0.001), on a transparent raster.
// Nothing when the bytes give no tree, for a raster past the limits above or past the rasteriser's
// 32,767 pixels a side. Throws std::bad_alloc when the raster's memory cannot be had.
std::optional<PremultipliedRaster> render_svg(std::span<const std::uint8_t> bytes, std::uint32_t size);
std::optional<PremultipliedRaster> render_svg(const SvgTree& tree, std::uint32_t size);

// The drawing as a one-page PDF of `width` × `height` points, drawn by librsvg onto a cairo PDF
// surface in memory (its viewport the whole page, so the drawing fills it as it fills a frame), and
// whether every part drew: false when librsvg stopped at an error or a limit, after drawing what
// came before. Nothing for a size that is not finite and positive or past cairo's, or when cairo
// fails.
struct SvgPdf {
  std::vector<std::uint8_t> bytes;
  bool complete = true;
};
std::optional<SvgPdf> svg_pdf(const SvgTree& tree, double width, double height);

}  // namespace qv::images
