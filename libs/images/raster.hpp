#pragma once
// Decoded pixels of placed raster graphics: `decode_rgba` for every pixel consumer (the renderer, PDF
// export's lossless images, the colour sampler), and the CMYK TIFF path that keeps a print file's inks
// as they are. Pure functions of the bytes, safe on any thread; every failure (unknown bytes, a damaged
// file, a size over the limits below) gives nothing, never a partial picture in a bad state.
//
// Limits, checked from header values before anything large is allocated: 512 MiB for a decoded
// picture (and a codec's own buffers); for TIFF also 256 MiB for the decoded samples, 1 MiB for a tag
// value that decoding reads, 128 MiB for a strip or tile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::images {

// The bytes of a decoded picture: a fixed count, all zero when made. The memory is had zeroed from
// the system (heap::alloc_zeroed), so pages a decoder never writes are never touched: a small file
// that claims a huge picture and fails early costs address space, not memory or time.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // `size` zero bytes; throws std::bad_alloc when the memory cannot be had.
  explicit PixelBuffer(std::size_t size);
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  ~PixelBuffer();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }
  // Gives the memory of the whole pages inside [offset, offset + length) back to the system: they read
  // as zero afterwards (heap::discard_zeroed). For a copy that releases what it has taken as it goes.
  void discard(std::size_t offset, std::size_t length) noexcept;

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Rows top to bottom, each pixel R, G, B, A (8 bits each), device values as the file holds them (no
// colour management), alpha straight (not premultiplied). pixels.size() == width * height * 4.
struct RgbaRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBuffer pixels;
};

// Ink values exactly as the TIFF stores them (0 = no ink, 255 = full ink), C, M, Y, K per pixel, rows
// top to bottom; `alpha` holds one straight alpha byte per pixel, and is absent when the file has no
// alpha or all of it is 255.
struct CmykRaster {
  std::vector<std::uint8_t> cmyk;
  std::optional<std::vector<std::uint8_t>> alpha;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The picture as 8-bit RGBA. PNG, JPEG (CMYK and YCCK too), GIF and WebP (the first frame set on the
// logical screen or canvas, transparent elsewhere), classic TIFF (the first image) and BMP decode;
// 8-bit grey becomes R = G = B. Photoshop files ("8BPS") are never handed to the codecs: they give
// their composite image (psd::decode) or nothing. EPS files give the pixels of their preview
// (eps::preview_rgba: the pixels of eps::eps_proxy), nothing without a bounding box. Nothing for SVG and PDF (their callers render
// them), BigTIFF and every other kind.
std::optional<RgbaRaster> decode_rgba(std::span<const std::uint8_t> bytes);

// True when the bytes open as a TIFF (classic or BigTIFF) whose first image is CMYK or CMYK with
// alpha (4 or 5 samples, separated), at any sample depth and whatever its inks.
bool is_cmyk_tiff(std::span<const std::uint8_t> bytes);

// The inks of a CMYK TIFF, unchanged: 8-bit samples as stored, 16-bit ones rounded to the nearest
// 8-bit value. Nothing for other inks (InkSet not 1), alpha that is not unassociated, samples that are
// not 8- or 16-bit unsigned integers, images stored as separate planes, and anything over the limits;
// PDF export then falls back to `decode_rgba`.
std::optional<CmykRaster> decode_cmyk_tiff(std::span<const std::uint8_t> bytes);

}  // namespace qv::images
