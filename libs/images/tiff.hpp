#pragma once
// A TIFF opened on bytes in memory, positioned on its first image: the colour type, the tags by
// number and the samples, for the CMYK path of print output. Classic TIFF and BigTIFF, either byte
// order. The TIFF library stays behind this header.
//
// The decoder reads the caller's bytes in place: they must outlive it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qv::images {

// The first image's layout by photometric interpretation and samples per pixel.
enum class TiffColorType : std::uint8_t {
  Gray,       // min-is-black or min-is-white, 1 sample
  GrayAlpha,  // 2 samples
  Rgb,        // 3 samples
  Rgba,       // 4 samples
  Palette,    // 1 sample through a colour map
  Cmyk,       // separated, 4 samples
  Cmyka,      // separated, 5 samples
  YCbCr,      // 3 samples
  Other,      // any other combination
};

// Samples as the file holds them after decompression, in file order.
using TiffSamples = std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>>;

class TiffDecoder {
 public:
  struct Impl;
  explicit TiffDecoder(std::unique_ptr<Impl> impl);
  TiffDecoder(TiffDecoder&&) noexcept;
  TiffDecoder& operator=(TiffDecoder&&) noexcept;
  ~TiffDecoder();

  std::uint32_t width() const;
  std::uint32_t height() const;
  TiffColorType color_type() const;
  std::uint16_t bits_per_sample() const;
  std::uint16_t samples_per_pixel() const;
  // 1 unsigned integer, 2 signed integer, 3 IEEE floating point.
  std::uint16_t sample_format() const;
  bool separate_planes() const;

  // Whether the first image's directory holds the tag at all, whatever its value.
  bool has_tag(std::uint16_t tag) const;
  // The values of an unsigned integer tag (BYTE, SHORT, LONG or LONG8) of the first image; nothing
  // when the tag is absent, has another type, lies outside the file or holds more than 1 MiB.
  std::optional<std::vector<std::uint64_t>> tag_unsigned(std::uint16_t tag) const;

  // The whole first image, strips or tiles decompressed and assembled, as 8-bit or 16-bit unsigned
  // samples, pixel-interleaved rows top to bottom (width * height * samples_per_pixel values). Nothing
  // for other sample formats or depths, images stored as separate planes, a decoding error, or over
  // the limits (256 MiB of samples, 128 MiB per strip or tile).
  std::optional<TiffSamples> read_samples() const;

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens the bytes when they begin with "II" 2A 00, "MM" 00 2A, "II" 2B 00 or "MM" 00 2B and the first
// image's directory reads; nothing otherwise. A directory tag that decoding reads (the image
// structure, strip and tile tables, colour map, ink set, extra samples) may hold at most 1 MiB.
std::optional<TiffDecoder> tiff_decoder(std::span<const std::uint8_t> bytes);

}  // namespace qv::images
