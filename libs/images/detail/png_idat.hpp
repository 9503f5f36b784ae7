#pragma once
// Rows of the commonest PNG layouts, 8-bit RGB or RGBA that is not interlaced, read from the image
// data chunks without libpng. libpng unfilters byte by byte and checks the stream's sum with zlib's
// scalar adler32; on a 24-megapixel picture that was four fifths of the decoding and the critical
// path of the re-encoding to JPEG. libpng still reads everything before the first data chunk (so the
// header is judged by it alone); from there this reader takes over and refuses whatever libpng's row
// reading refuses: a chunk cut short or with a bad CRC, a chunk other than image data before the
// stream ends, a zlib error, a bad filter type, too few rows. It also refuses what libpng lets pass
// with a warning, a bad sum met after the last row and data past the last row: a refused file goes
// to the whole-picture decode, which judges it as before.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "images/detail/codecs.hpp"

namespace qv::images::detail {

struct IdatReader;
struct IdatReaderDelete {
  void operator()(IdatReader* reader) const;
};
using IdatRows = std::unique_ptr<IdatReader, IdatReaderDelete>;

// The reader of `file`'s rows, `first_idat` being the offset of the first image data chunk (its length
// field), `channels` 3 (RGB) or 4 (RGBA); nothing when the stream's header shrinks its window below the
// filtered rows' size (such streams are libpng's to read) or zlib does not start; std::bad_alloc when
// the rows' memory cannot be had.
IdatRows idat_rows(Bytes file, std::size_t first_idat, std::uint32_t width, std::uint32_t height,
                   unsigned channels);
// As png_read_rows: the next `count` rows as RGB into `rgb`, NotOpaque at the first row holding a pixel
// whose alpha is not 255, Failed on a damaged file (and for every call after a failure).
RowsRead idat_read_rows(IdatReader& reader, std::uint8_t* rgb, std::uint32_t count);

}  // namespace qv::images::detail
