// The image data of an 8-bit RGB or RGBA PNG, inflated a row at a time through zlib and unfiltered in
// place against the row before. The sum over the inflated bytes is libdeflate's (zlib's own check is
// turned off: its scalar adler32 cost a sixth of the decoding), compared with the stream's trailer.
//
// Sub, Average and Paeth rows depend on the pixel to their left, so they go a pixel at a time, the
// pixel's channels side by side in one SSE2 register; Up rows go sixteen bytes at a time. Loads and
// stores of a pixel are 4 bytes wide for RGB too: each row buffer has kIdatPad spare bytes after it,
// and the next pixel's filtered bytes are loaded before the store that overwrites its first byte.
#include "images/detail/png_idat.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "images/detail/limits.hpp"

namespace qv::images::detail {
namespace {

constexpr std::uint32_t kIdatType = 0x49444154;  // "IDAT"
constexpr std::size_t kIdatPad = 16;
constexpr std::size_t kIdatChunkOverhead = 12;  // length, type and CRC

std::uint32_t idat_be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

#if defined(__SSE2__)

__m128i idat_load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

void idat_store4(std::uint8_t* p, __m128i v) {
  const std::int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

template <unsigned Bpp>
void idat_sub(std::uint8_t* row, std::size_t n) {
  __m128i a = _mm_setzero_si128(), x = idat_load4(row);
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i next = idat_load4(row + i + Bpp);
    a = _mm_add_epi8(x, a);
    idat_store4(row + i, a);
    x = next;
  }
}

template <unsigned Bpp>
void idat_avg(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128(), x = idat_load4(row);
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i next = idat_load4(row + i + Bpp), b = idat_load4(prior + i);
    // _mm_avg_epu8 rounds up; the filter's mean rounds down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(x, mean);
    idat_store4(row + i, a);
    x = next;
  }
}

// Paeth's choice rewritten so that little of it waits for the pixel to the left. With e = b - c and
// t = a - c the distances are |e|, |t| and |t + e|, and the predictor is a exactly when t lies outside
// (min(e, -2e), max(e, -2e)); else b when 2t + e has e's sign (or is 0), else c. The bounds depend on
// the row above only, so the left pixel's chain is a subtraction, three comparisons and a selection.
template <unsigned Bpp>
void idat_paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1), low = _mm_set1_epi16(0xff);
  __m128i a = zero, c = zero, x = idat_load4(row);
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i next = idat_load4(row + i + Bpp);
    const __m128i b = _mm_unpacklo_epi8(idat_load4(prior + i), zero);
    const __m128i e = _mm_sub_epi16(b, c);
    const __m128i neg = _mm_srai_epi16(e, 15);
    const __m128i abs_e = _mm_sub_epi16(_mm_xor_si128(e, neg), neg);
    const __m128i minus_2e = _mm_sub_epi16(zero, _mm_add_epi16(e, e));
    const __m128i lo = _mm_min_epi16(e, minus_2e), hi = _mm_max_epi16(e, minus_2e);
    // b is chosen over c when t > ~(|e| >> 1) for e >= 0, when t <= |e| >> 1 for e < 0.
    const __m128i mid = _mm_xor_si128(_mm_srli_epi16(abs_e, 1), _mm_xor_si128(neg, ones));
    const __m128i xc = _mm_add_epi16(_mm_unpacklo_epi8(x, zero), c);
    const __m128i t = _mm_sub_epi16(a, c);
    const __m128i not_a = _mm_and_si128(_mm_cmpgt_epi16(t, lo), _mm_cmpgt_epi16(hi, t));
    const __m128i take_b = _mm_xor_si128(_mm_cmpgt_epi16(t, mid), neg);
    const __m128i step = _mm_or_si128(_mm_andnot_si128(not_a, t), _mm_and_si128(_mm_and_si128(take_b, not_a), e));
    a = _mm_and_si128(_mm_add_epi16(xc, step), low);
    idat_store4(row + i, _mm_packus_epi16(a, a));
    c = b;
    x = next;
  }
}

void idat_up(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
  }
  for (; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

#else  // the portable road, a byte at a time

template <unsigned Bpp>
void idat_sub(std::uint8_t* row, std::size_t n) {
  for (std::size_t i = Bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - Bpp]);
}

template <unsigned Bpp>
void idat_avg(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = i >= Bpp ? row[i - Bpp] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + ((a + prior[i]) >> 1));
  }
}

template <unsigned Bpp>
void idat_paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= Bpp ? row[i - Bpp] : 0, b = prior[i], c = i >= Bpp ? prior[i - Bpp] : 0;
    const int pa = b > c ? b - c : c - b, pb = a > c ? a - c : c - a;
    const int pc = a + b - 2 * c >= 0 ? a + b - 2 * c : 2 * c - a - b;
    const int p = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
    row[i] = static_cast<std::uint8_t>(row[i] + p);
  }
}

void idat_up(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

#endif

// Undoes the row's filter in place; false for a filter type PNG does not define.
template <unsigned Bpp>
bool idat_unfilter(unsigned filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  switch (filter) {
    case 0: return true;
    case 1: idat_sub<Bpp>(row, n); return true;
    case 2: idat_up(row, prior, n); return true;
    case 3: idat_avg<Bpp>(row, prior, n); return true;
    case 4: idat_paeth<Bpp>(row, prior, n); return true;
    default: return false;
  }
}

// RGBA pixels to RGB; whether every alpha is 255. A pixel is moved as 4 bytes whose last one the next
// pixel overwrites, the last pixel as 3.
bool idat_rgba_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  std::uint32_t all = 0xffffffffu;
  for (std::uint32_t x = 0; x + 1 < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, in + std::size_t{x} * 4, 4);
    all &= p;
    std::memcpy(out + std::size_t{x} * 3, &p, 4);
  }
  const std::uint8_t* last = in + std::size_t{width - 1} * 4;
  std::memcpy(out + std::size_t{width - 1} * 3, last, 3);
  std::uint8_t alpha[4];
  std::memcpy(alpha, &all, 4);
  return (alpha[3] & last[3]) == 255;
}

// Whether the stream's header allows the whole 32 KiB window, or a smaller one that holds all the
// filtered rows. zlib checks a distance against the window it holds plus what the current call wrote,
// and this reader calls it with other pieces than libpng does, so a stream reaching past a window its
// header shrank could read here and fail in libpng. Encoders shrink the window only for data that fits
// in it; other streams are left to libpng. A header that cannot be found is judged by the reading.
bool idat_window_fits(Bytes file, std::size_t at, std::uint64_t filtered) {
  while (file.size() - at >= kIdatChunkOverhead + 1) {
    const std::uint32_t length = idat_be32(file.data() + at);
    if (idat_be32(file.data() + at + 4) != kIdatType || length > file.size() - at - kIdatChunkOverhead) return true;
    if (length > 0) {
      const unsigned bits = file[at + 8] >> 4;
      return bits >= 7 || filtered <= std::uint64_t{1} << (bits + 8);
    }
    at += kIdatChunkOverhead;
  }
  return true;
}

}  // namespace

struct IdatReader {
  Bytes file;
  std::size_t next_chunk = 0;  // offset of the next chunk's length field
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 0;
  std::size_t stride = 0;  // a filtered row: its filter type, then width x channels bytes
  std::uint32_t row = 0;   // rows read so far
  std::vector<std::uint8_t> rows;  // two rows of stride + kIdatPad bytes: this one and the one before
  std::uint8_t* cur = nullptr;
  std::uint8_t* prev = nullptr;
  z_stream strm{};
  bool zlib_started = false;
  bool failed = false;
  // The chunk data being inflated, and the last 4 bytes of those before it: the stream's trailer, once
  // it is met, is the last 4 bytes of what was given to zlib, however the chunks split it.
  const std::uint8_t* piece = nullptr;
  std::size_t piece_size = 0;
  std::uint8_t before[4] = {};
  std::uint32_t adler = 1;
  bool ended = false;

  ~IdatReader() {
    if (zlib_started) inflateEnd(&strm);
  }

  // Gives zlib the next non-empty image data chunk, once its CRC is checked.
  bool next_input() {
    if (piece_size >= 4) {
      std::memcpy(before, piece + piece_size - 4, 4);
    } else if (piece_size > 0) {
      std::memmove(before, before + piece_size, 4 - piece_size);
      std::memcpy(before + 4 - piece_size, piece, piece_size);
    }
    piece = nullptr;
    piece_size = 0;
    for (;;) {
      if (file.size() - next_chunk < kIdatChunkOverhead) return false;
      const std::uint8_t* at = file.data() + next_chunk;
      const std::uint32_t length = idat_be32(at);
      if (idat_be32(at + 4) != kIdatType || length > file.size() - next_chunk - kIdatChunkOverhead) return false;
      if (libdeflate_crc32(0, at + 4, std::size_t{length} + 4) != idat_be32(at + 8 + length)) return false;
      next_chunk += kIdatChunkOverhead + length;
      if (length == 0) continue;
      piece = at + 8;
      piece_size = length;
      strm.next_in = const_cast<std::uint8_t*>(piece);
      strm.avail_in = length;
      return true;
    }
  }

  // On the stream's end: whether its trailer holds the sum of everything inflated.
  bool trailer_matches() const {
    const std::size_t used = static_cast<std::size_t>(strm.next_in - piece);
    std::uint8_t last[4];
    if (used >= 4) {
      std::memcpy(last, strm.next_in - 4, 4);
    } else {
      std::memcpy(last, before + used, 4 - used);
      std::memcpy(last + 4 - used, piece, used);
    }
    return idat_be32(last) == adler;
  }

  // Inflates `size` bytes into `out`; false on a zlib error, or when the stream ends short of them.
  bool inflate_into(std::uint8_t* out, std::size_t size) {
    strm.next_out = out;
    strm.avail_out = static_cast<uInt>(size);
    while (strm.avail_out > 0) {
      if (strm.avail_in == 0 && !next_input()) return false;
      const int ret = inflate(&strm, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (ret != Z_OK) return false;
    }
    adler = libdeflate_adler32(adler, out, size - strm.avail_out);
    return strm.avail_out == 0;
  }

  // After the last row: the stream must end there, with the right sum.
  bool finish() {
    std::uint8_t spare[64];
    while (!ended) {
      if (strm.avail_in == 0 && !next_input()) return false;
      strm.next_out = spare;
      strm.avail_out = sizeof spare;
      const int ret = inflate(&strm, Z_NO_FLUSH);
      if (strm.avail_out != sizeof spare) return false;  // data past the last row
      if (ret == Z_STREAM_END) ended = true;
      else if (ret != Z_OK) return false;
    }
    return trailer_matches();
  }

  // The next row, unfiltered in `cur`; false on a damaged file.
  bool next_row() {
    std::swap(cur, prev);
    if (!inflate_into(cur, stride)) return false;
    if (ended && row + 1 < height) return false;
    const std::size_t n = stride - 1;
    const bool known = channels == 3 ? idat_unfilter<3>(cur[0], cur + 1, prev + 1, n)
                                     : idat_unfilter<4>(cur[0], cur + 1, prev + 1, n);
    if (!known) return false;
    ++row;
    return row < height || finish();
  }
};

void IdatReaderDelete::operator()(IdatReader* reader) const { delete reader; }

IdatRows idat_rows(Bytes file, std::size_t first_idat, std::uint32_t width, std::uint32_t height,
                   unsigned channels) {
  if ((channels != 3 && channels != 4) || width == 0 || height == 0 || first_idat > file.size()) return nullptr;
  const std::optional<std::uint64_t> row_bytes = bytes_within(width, 1, channels, MAX_ALLOC);
  if (!row_bytes || !idat_window_fits(file, first_idat, (*row_bytes + 1) * height)) return nullptr;
  IdatRows reader(new IdatReader);
  IdatReader& r = *reader;
  r.file = file;
  r.next_chunk = first_idat;
  r.width = width;
  r.height = height;
  r.channels = channels;
  r.stride = static_cast<std::size_t>(*row_bytes) + 1;
  r.rows.assign(2 * (r.stride + kIdatPad), 0);
  r.cur = r.rows.data();
  r.prev = r.cur + r.stride + kIdatPad;
  // The window size is the stream header's, as libpng asks, so that a stream reaching further back
  // than its header allows fails here too.
  if (inflateInit2(&r.strm, 0) != Z_OK) return nullptr;
  r.zlib_started = true;
  if (inflateValidate(&r.strm, 0) != Z_OK) return nullptr;
  return reader;
}

RowsRead idat_read_rows(IdatReader& r, std::uint8_t* rgb, std::uint32_t count) {
  if (r.failed) return RowsRead::Failed;
  const std::size_t out_stride = std::size_t{r.width} * 3;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (r.row >= r.height || !r.next_row()) {
      r.failed = true;
      return RowsRead::Failed;
    }
    std::uint8_t* out = rgb + i * out_stride;
    if (r.channels == 3) {
      std::memcpy(out, r.cur + 1, out_stride);
    } else if (!idat_rgba_to_rgb(r.cur + 1, out, r.width)) {
      return RowsRead::NotOpaque;
    }
  }
  return RowsRead::Read;
}

}  // namespace qv::images::detail
