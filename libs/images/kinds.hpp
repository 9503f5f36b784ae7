#pragma once
// What a placed graphic file is and how large it is, read from its bytes alone: every file that is
// placed, relinked or merged arrives as bytes with no trusted name, and these functions decide its
// kind (the MIME type stored with the asset) and its size without decoding pixels. All are pure
// functions of the bytes, safe to call from any thread, and never read outside the slice; a failure
// is no answer ("application/octet-stream", false or nothing), which the caller words.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::images {

// The kinds the rest of the system branches on, by their exact MIME type text.
namespace mime_type {
inline constexpr std::string_view PDF = "application/pdf";
inline constexpr std::string_view PSD = "image/vnd.adobe.photoshop";  // PSD and PSB alike
inline constexpr std::string_view SVG = "image/svg+xml";
inline constexpr std::string_view PNG = "image/png";
inline constexpr std::string_view JPEG = "image/jpeg";
inline constexpr std::string_view GIF = "image/gif";
inline constexpr std::string_view WEBP = "image/webp";
inline constexpr std::string_view TIFF = "image/tiff";
inline constexpr std::string_view BMP = "image/bmp";
// Everything else, EPS included: formats without a decoder here (icons, DDS, HDR, AVIF, OpenEXR, QOI,
// PNM, farbfeld) and BigTIFF, which only the CMYK path opens.
inline constexpr std::string_view OCTET_STREAM = "application/octet-stream";
}  // namespace mime_type

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Points for SVG and EPS; for rasters and PSD one unit per pixel (the callers map pixels to points).
struct NaturalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const NaturalSize&, const NaturalSize&) = default;
};

// The MIME type sniffed from the leading bytes: PDF, then PSD/PSB ("8BPS"), then SVG markup, then the
// raster signatures. A signature matches only when the file is at least as long as it.
std::string_view mime(std::span<const std::uint8_t> bytes);

// What a package may bring in through a link: a picture or PDF recognised by its bytes, an EPS file,
// or a video or sound file by its name (`file_name`, the link's last component).
bool linkable(std::span<const std::uint8_t> bytes, std::string_view file_name);

// True when the first 4096 bytes, after any leading U+FEFF and then white space, begin with "<" and
// hold "<svg" (case-sensitive). A prolog, comments and a doctype may come first; gzip does not count.
bool is_svg(std::span<const std::uint8_t> bytes);

// Pixel dimensions from the header only: a PSD's or PSB's header fields when they pass psd::header's
// checks (version, mode and depth, channels, sides), else the header of a PNG, JPEG, GIF (the logical screen),
// WebP (the canvas), classic TIFF (the first image) or BMP. Nothing for anything else, including
// SVG, EPS, PDF and BigTIFF. A size too large to decode is still reported.
std::optional<PixelSize> pixel_size(std::span<const std::uint8_t> bytes);

// The size at which a graphic is placed: SVG in points (its intrinsic size in CSS pixels, else its
// viewBox, times 0.75; the markup is parsed from memory with no base file, so nothing outside it is
// fetched), EPS from its bounding box in points (only when both sides are finite and above 0), else
// the pixel size. PDF is measured by the renderer, not here.
std::optional<NaturalSize> natural_size(std::span<const std::uint8_t> bytes);

}  // namespace qv::images
