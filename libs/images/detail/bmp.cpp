// Windows and OS/2 bitmaps, read with the bounds-checked byte reader: 1, 2, 4 and 8-bit palettes
// (RLE4 and RLE8 too), 16 and 32-bit pixels through bit fields (with the default 5-5-5 and 8-8-8
// layouts), 24-bit, bottom-up and top-down rows. Embedded JPEG or PNG data is not decoded.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "base/bytes.hpp"
#include "images/detail/codecs.hpp"
#include "images/detail/limits.hpp"

namespace qv::images::detail {
namespace {

enum Compression : std::uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHABITFIELDS = 6 };

// One colour channel packed in a pixel: where it sits and how many bits it has.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the largest value of the field; 0 when the channel is absent

  static std::optional<Field> of(std::uint32_t mask) {
    Field f;
    f.mask = mask;
    if (mask == 0) return f;
    f.shift = std::countr_zero(mask);
    std::uint32_t bits = mask >> f.shift;
    if ((bits & (bits + 1)) != 0) return std::nullopt;  // the mask's bits are not contiguous
    f.max = bits;
    return f;
  }

  std::uint8_t value(std::uint32_t pixel) const {
    std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint16_t bpp = 0;
  std::uint32_t compression = RGB;
  std::uint32_t data_offset = 0;
  std::array<std::uint8_t, 256 * 4> palette{};  // B, G, R, unused
  std::uint32_t colors = 0;
  Field r, g, b, a;
};

bool set_fields(Header& h, std::uint32_t rm, std::uint32_t gm, std::uint32_t bm, std::uint32_t am) {
  auto r = Field::of(rm), g = Field::of(gm), b = Field::of(bm), a = Field::of(am);
  if (!r || !g || !b || !a) return false;
  h.r = *r;
  h.g = *g;
  h.b = *b;
  h.a = *a;
  return true;
}

// Reads and checks everything before the pixel data: the file header, the info header (12 bytes for
// the old core form, 16 to 64 for OS/2, 40 to 124 for the Windows forms), masks and palette.
std::optional<Header> read_header(Bytes bytes) {
  ByteReader r(bytes);
  Header h;
  if (!r.skip(10)) return std::nullopt;  // "BM", file size, reserved
  auto offset = r.u32le();
  auto info_size = r.u32le();
  if (!offset || !info_size) return std::nullopt;
  h.data_offset = *offset;
  std::size_t info_start = 14;
  bool core = *info_size == 12;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t clr_used = 0;
  bool os2 = false;
  if (core) {
    auto w = r.u16le(), hh = r.u16le(), planes = r.u16le(), bpp = r.u16le();
    if (!w || !hh || !planes || !bpp) return std::nullopt;
    width = *w;
    height = *hh;
    h.bpp = *bpp;
  } else {
    if (*info_size < 16 || *info_size > (1u << 16)) return std::nullopt;
    os2 = *info_size < 40 || *info_size == 64;
    // An OS/2 header may stop after any field; what it leaves out reads as 0.
    auto info = r.sub(info_start, *info_size);
    if (!info) return std::nullopt;
    std::array<std::uint8_t, 56> fields{};
    std::size_t present = std::min<std::size_t>(info->size(), fields.size());
    std::copy_n(info->data().begin(), present, fields.begin());
    ByteReader f{std::span<const std::uint8_t>(fields)};
    f.skip(4);
    width = static_cast<std::int32_t>(*f.u32le());
    height = static_cast<std::int32_t>(*f.u32le());
    f.skip(2);  // planes
    h.bpp = *f.u16le();
    h.compression = *f.u32le();
    f.skip(12);  // image size, resolution
    clr_used = *f.u32le();
    f.skip(4);  // important colours
    std::uint32_t rm = *f.u32le(), gm = *f.u32le(), bm = *f.u32le(), am = *f.u32le();
    if (os2 && h.compression > RLE4) return std::nullopt;  // Huffman 1D, RLE24
    if (h.compression == BITFIELDS || h.compression == ALPHABITFIELDS) {
      if (h.bpp != 16 && h.bpp != 32) return std::nullopt;
      // A 40-byte header keeps the masks right after it; the V2 and later headers hold them.
      if (*info_size == 40) {
        auto masks = r.sub(info_start + 40, h.compression == ALPHABITFIELDS ? 16 : 12);
        if (!masks) return std::nullopt;
        rm = *masks->u32le();
        gm = *masks->u32le();
        bm = *masks->u32le();
        am = h.compression == ALPHABITFIELDS ? *masks->u32le() : 0;
      } else if (*info_size < 52) {
        return std::nullopt;  // no room for the masks
      }  // else the masks are the header's own; a header shorter than 56 bytes has no alpha mask
      if (!set_fields(h, rm, gm, bm, am)) return std::nullopt;
      if (h.r.max == 0 && h.g.max == 0 && h.b.max == 0) return std::nullopt;
    } else if (h.compression == RLE8) {
      if (h.bpp != 8) return std::nullopt;
    } else if (h.compression == RLE4) {
      if (h.bpp != 4) return std::nullopt;
    } else if (h.compression != RGB) {
      return std::nullopt;  // embedded JPEG or PNG, or unknown
    }
  }
  if (h.compression == RGB && h.bpp == 16) set_fields(h, 0x7c00, 0x03e0, 0x001f, 0);
  if (h.compression == RGB && h.bpp == 32) set_fields(h, 0xff0000, 0x00ff00, 0x0000ff, 0);
  switch (h.bpp) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  if (h.compression == RGB && core && h.bpp > 24) return std::nullopt;

  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  h.top_down = height < 0;
  if (h.top_down && (h.compression == RLE8 || h.compression == RLE4)) return std::nullopt;
  h.width = static_cast<std::uint32_t>(width);
  h.height = static_cast<std::uint32_t>(height < 0 ? -height : height);

  if (h.bpp <= 8) {
    std::uint32_t max_colors = 1u << h.bpp;
    h.colors = clr_used == 0 ? max_colors : std::min(clr_used, max_colors);
    std::size_t entry = core ? 3 : 4;
    auto pal = r.sub(info_start + *info_size, std::size_t{h.colors} * entry);
    if (!pal) return std::nullopt;
    for (std::uint32_t i = 0; i < h.colors; ++i) {
      auto e = pal->bytes(entry);
      std::copy_n(e->begin(), 3, h.palette.begin() + i * 4);
    }
  }
  if (h.data_offset > bytes.size()) return std::nullopt;
  return h;
}

void put_index(const Header& h, std::uint8_t* px, unsigned index) {
  if (index >= h.colors) {  // outside the palette: opaque black
    px[3] = 255;
    return;
  }
  const std::uint8_t* e = h.palette.data() + index * 4;
  px[0] = e[2];
  px[1] = e[1];
  px[2] = e[0];
  px[3] = 255;
}

std::uint64_t row_stride(const Header& h) { return ((std::uint64_t{h.width} * h.bpp + 31) / 32) * 4; }

// Whether the file holds every row of uncompressed pixel data (checked before the picture is
// allocated, so a damaged size costs nothing).
bool rows_present(const Header& h, Bytes bytes) {
  std::uint64_t stride = row_stride(h);
  std::uint64_t available = bytes.size() - h.data_offset;
  return stride != 0 && h.height <= available / stride;
}

void decode_rows(const Header& h, Bytes bytes, RgbaRaster& out) {
  const std::uint64_t stride = row_stride(h);
  const std::uint8_t* base = bytes.data() + h.data_offset;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    const std::uint8_t* src = base + stride * y;
    std::uint32_t out_y = h.top_down ? y : h.height - 1 - y;
    std::uint8_t* dst = out.pixels.data() + std::size_t{out_y} * h.width * 4;
    for (std::uint32_t x = 0; x < h.width; ++x, dst += 4) {
      switch (h.bpp) {
        case 1: case 2: case 4: case 8: {
          std::uint64_t bit = std::uint64_t{x} * h.bpp;
          unsigned byte = src[bit / 8];
          unsigned shift = 8 - h.bpp - static_cast<unsigned>(bit % 8);
          put_index(h, dst, (byte >> shift) & ((1u << h.bpp) - 1));
          break;
        }
        case 24:
          dst[0] = src[x * 3 + 2];
          dst[1] = src[x * 3 + 1];
          dst[2] = src[x * 3];
          dst[3] = 255;
          break;
        default: {
          std::uint32_t p = h.bpp == 16 ? std::uint32_t{src[x * 2]} | std::uint32_t{src[x * 2 + 1]} << 8
                                        : std::uint32_t{src[x * 4]} | std::uint32_t{src[x * 4 + 1]} << 8 |
                                              std::uint32_t{src[x * 4 + 2]} << 16 |
                                              std::uint32_t{src[x * 4 + 3]} << 24;
          dst[0] = h.r.max ? h.r.value(p) : 0;
          dst[1] = h.g.max ? h.g.value(p) : 0;
          dst[2] = h.b.max ? h.b.value(p) : 0;
          dst[3] = h.a.max ? h.a.value(p) : 255;
        }
      }
    }
  }
}

// Run-length data, bottom-up. Pixels that the runs skip (by a delta, an early end of line or of the
// picture) stay transparent, as browsers show them. A run past the row's end is cut there; data that
// ends without its end-of-picture code keeps what was decoded.
void decode_rle(const Header& h, Bytes bytes, RgbaRaster& out) {
  ByteReader r(bytes);
  r.seek(h.data_offset);
  std::uint32_t x = 0;
  std::uint32_t y = 0;  // counted from the bottom
  bool four = h.compression == RLE4;
  auto put = [&](unsigned index) {
    if (x < h.width && y < h.height) {
      put_index(h, out.pixels.data() + (std::size_t{h.height - 1 - y} * h.width + x) * 4, index);
    }
    ++x;
  };
  while (y < h.height) {
    auto count = r.u8();
    auto value = r.u8();
    if (!count || !value) return;
    if (*count > 0) {
      for (unsigned i = 0; i < *count && x < h.width; ++i) {
        put(four ? ((i % 2 == 0) ? *value >> 4 : *value & 0x0f) : *value);
      }
      continue;
    }
    switch (*value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return;
      case 2: {  // move right and up
        auto dx = r.u8();
        auto dy = r.u8();
        if (!dx || !dy) return;
        x += *dx;
        y += *dy;
        break;
      }
      default: {  // a literal run of `value` pixels, padded to an even number of bytes
        unsigned n = *value;
        std::size_t len = four ? (n + 1) / 2 : n;
        auto run = r.bytes(len);
        if (!run) return;
        for (unsigned i = 0; i < n && x < h.width; ++i) {
          put(four ? ((i % 2 == 0) ? (*run)[i / 2] >> 4 : (*run)[i / 2] & 0x0f) : (*run)[i]);
        }
        if (len % 2 == 1 && !r.skip(1)) return;
      }
    }
  }
}

}  // namespace

std::optional<PixelSize> bmp_size(Bytes bytes) {
  auto h = read_header(bytes);
  if (!h) return std::nullopt;
  return PixelSize{h->width, h->height};
}

std::optional<RgbaRaster> bmp_decode(Bytes bytes) {
  auto h = read_header(bytes);
  if (!h) return std::nullopt;
  const bool rle = h->compression == RLE8 || h->compression == RLE4;
  if (!rle && !rows_present(*h, bytes)) return std::nullopt;
  auto raster = new_raster(h->width, h->height);
  if (!raster) return std::nullopt;
  if (rle) {
    decode_rle(*h, bytes, *raster);
  } else {
    decode_rows(*h, bytes, *raster);
  }
  return raster;
}

}  // namespace qv::images::detail
