#pragma once
// The inside of TiffDecoder, shared by the module's two TIFF readers (the CMYK path and the RGBA
// decoder). Only the module's own TIFF sources include this header; it is the one that sees libtiff.
#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/shared_library.hpp"
#include "images/detail/input.hpp"
#include "images/tiff.hpp"

namespace qv::images {

namespace detail {

// The functions of libtiff the module calls. libtiff is opened the first time a TIFF is read, not
// linked: with the compression libraries it brings it cost every start some 1 ms, while most runs read
// no TIFF. Where it cannot be opened, every TIFF reads as one that cannot be decoded, and the log says
// why once. A decoder exists only where it is ok.
#define QV_TIFF_FUNCTIONS(X)                                                    \
  X(TIFFClientOpenExt, TIFFClientOpenExt)                                       \
  X(TIFFClose, TIFFClose)                                                       \
  X(TIFFComputeStrip, TIFFComputeStrip)                                         \
  X(TIFFComputeTile, TIFFComputeTile)                                           \
  X(TIFFGetField, TIFFGetField)                                                 \
  X(TIFFGetFieldDefaulted, TIFFGetFieldDefaulted)                               \
  X(TIFFIsTiled, TIFFIsTiled)                                                   \
  X(TIFFNumberOfStrips, TIFFNumberOfStrips)                                     \
  X(TIFFOpenOptionsAlloc, TIFFOpenOptionsAlloc)                                 \
  X(TIFFOpenOptionsFree, TIFFOpenOptionsFree)                                   \
  X(TIFFOpenOptionsSetErrorHandlerExtR, TIFFOpenOptionsSetErrorHandlerExtR)     \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc, TIFFOpenOptionsSetMaxSingleMemAlloc)   \
  X(TIFFOpenOptionsSetWarningHandlerExtR, TIFFOpenOptionsSetWarningHandlerExtR) \
  X(TIFFReadEncodedStrip, TIFFReadEncodedStrip)                                 \
  X(TIFFReadEncodedTile, TIFFReadEncodedTile)                                   \
  X(TIFFStripSize64, TIFFStripSize64)                                           \
  X(TIFFTileSize64, TIFFTileSize64)                                             \
  X(TIFFRGBAImageBegin, TIFFRGBAImageBegin)                                     \
  X(TIFFRGBAImageEnd, TIFFRGBAImageEnd)                                         \
  X(TIFFRGBAImageGet, TIFFRGBAImageGet)                                         \
  X(TIFFRGBAImageOK, TIFFRGBAImageOK)

struct LibTiff {
  QV_TIFF_FUNCTIONS(QV_LIBRARY_MEMBER)
  bool ok = false;
};
const LibTiff& libtiff();

}  // namespace detail

struct TiffDecoder::Impl {
  // One entry of the first image's directory, as scanned before libtiff reads it.
  struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t offset = 0;  // where the value bytes start in the file
  };

  std::span<const std::uint8_t> bytes;
  detail::MemoryInput stream{std::span<const std::uint8_t>{}};  // libtiff's client file
  bool big_endian = false;
  std::vector<Entry> entries;
  TIFF* tif = nullptr;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 0;
  std::uint16_t spp = 0;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = 0;
  bool has_photometric = false;
  bool planar = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (tif) detail::libtiff().TIFFClose(tif);
  }

  const Entry* find(std::uint16_t tag) const;
};

namespace detail {

// One decoded strip or tile: `rows` rows of `row_bytes` bytes covering the image's pixels
// [x, x + width) x [y, y + rows) (the part of a tile past the image's edge is left out of width and
// rows but not of row_bytes). With separate planes it holds only the samples of `plane`.
struct TiffChunk {
  std::uint16_t plane = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  const std::uint8_t* data = nullptr;
  std::size_t row_bytes = 0;
};

// Decodes every strip or tile of the first image once, in order, handing each to `sink`; false on a
// decoding error, a strip or tile over 128 MiB, a layout whose samples are not whole bytes, or when
// `sink` says false.
bool for_each_tiff_chunk(const TiffDecoder::Impl& im, const std::function<bool(const TiffChunk&)>& sink);

}  // namespace detail
}  // namespace qv::images
