#pragma once
// Pictures a document holds: image XObjects made from JPEG files as they are (DCTDecode) or from 8-bit
// grey, RGB or CMYK samples (Flate), with an 8-bit soft mask only when some pixel is not opaque. Each
// distinct picture is written once per document: the writer keys it by a 128-bit hash of what makes
// it (samples, mask, size, flags) and confirms a hit by comparing the bytes written, so however often
// a file is placed, or whichever files hold the same pixels, the file holds it once.
//
// Samples are written when the picture is added: the caller may release them as soon as the call
// returns, so one decoded picture at a time is alive.
#include <cstdint>
#include <span>

namespace qv::pdf {

enum class ImageSpace : std::uint8_t { Gray, Rgb, Cmyk };

// Samples to embed, rows top to bottom: width × height × (1, 3 or 4) bytes; CMYK with 255 full ink.
// `alpha` is empty or one straight alpha byte per pixel.
struct ImagePixels {
  ImageSpace space = ImageSpace::Rgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> samples = {};
  std::span<const std::uint8_t> alpha = {};
  bool interpolate = false;
  // An ICC profile the samples are in: written once per document as an ICCBased colour space with
  // the samples' component count (the caller sees that the profile's space has that many). Empty:
  // the device space.
  std::span<const std::uint8_t> icc = {};
};

// A JPEG file embedded as it is. `components` is 1, 3 or 4 and `precision` 8: other files are refused;
// a four-component file with Adobe's marker (`inverted`) is written with the decode array that reads
// its inverted inks.
struct JpegFile {
  std::span<const std::uint8_t> bytes = {};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 3;
  bool inverted = false;
  bool interpolate = false;
  std::span<const std::uint8_t> icc = {};  // as ImagePixels::icc
};

// A picture added to a document; drawn with Surface::draw_image.
struct EmbeddedImage {
  std::uint32_t object = 0;  // the image XObject's number
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace qv::pdf
