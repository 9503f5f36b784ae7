#pragma once
// JPEG files as they are: what their header says, read without decoding a pixel, and RGB pixels
// encoded as a baseline JPEG. PDF export passes JPEG files through untouched when every reader
// decodes them, and re-encodes other pictures with these.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::images {

// How the scans are coded: sequential or progressive Huffman, or arithmetic coding (sequential or
// progressive). Lossless and hierarchical files do not open.
enum class JpegCoding : std::uint8_t { Sequential, Progressive, Arithmetic };

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;  // 1 grey, 3 YCbCr or RGB, 4 CMYK or YCCK, anything else as the file says
  int precision = 8;   // bits per sample
  JpegCoding coding = JpegCoding::Sequential;
  // Adobe's APP14 marker: with it, four-component files store their inks inverted (255 = no ink).
  bool adobe = false;
};

// The header of a JPEG file, read by the codec up to the first scan; nothing when it does not read.
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> bytes);

// Whether every scan of the file decodes without an error or a warning (data cut short, a bad code):
// read at an eighth of the size, which costs the entropy decoding only.
bool jpeg_intact(std::span<const std::uint8_t> bytes);

// `rgb` (width × height × 3 bytes, rows top to bottom) as a baseline JPEG at `quality` (1..100, 4:2:0
// chroma subsampling, optimised Huffman tables); nothing when the size is zero, the count does not match, or the
// codec fails.
std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                        std::uint32_t height, int quality);

// A picture re-encoded as JPEG, with its size.
struct ReencodedJpeg {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An opaque PNG's picture as a baseline JPEG at `quality` (4:2:0), made without holding the picture:
// rows are decoded one after another into strips of whole MCU rows, which other threads encode as
// they arrive, and the strips are joined into one file by restart markers, each strip one restart
// interval, all with libjpeg's standard Huffman tables (a picture of one strip gets optimised tables,
// as encode_jpeg_rgb's). The pixels decode as encode_jpeg_rgb's of the same picture do. Nothing when
// the file is not an 8-bit (palette or low-depth grey too) PNG that is not interlaced, does not
// decode whole, has a pixel whose alpha is not 255, or passes the decoding limits: callers then take
// the whole-picture road (decode_rgba), which judges every such file.
std::optional<ReencodedJpeg> png_as_jpeg(std::span<const std::uint8_t> png, int quality);

}  // namespace qv::images
