// Classic TIFF to 8-bit RGBA. Grey, RGB and CMYK images of 8-bit or 16-bit integer or 32-bit float
// samples are read from their raw strips or tiles, so straight alpha stays straight and nothing is
// lost to libtiff's premultiplying RGBA interface; every other layout (palettes, bilevel and 2- or
// 4-bit grey, YCbCr, Lab) goes through that interface, and its premultiplied alpha is undone.
// The rows come out as stored: the Orientation tag is not applied.
#include <algorithm>
#include <cstring>

#include "images/detail/codecs.hpp"
#include "images/detail/limits.hpp"
#include "images/detail/tiff_impl.hpp"

namespace qv::images::detail {
namespace {

using Impl = TiffDecoder::Impl;

// How the raw path reads an image: its colour channels and whether the first extra sample is alpha.
struct RawLayout {
  int colors = 0;       // 1 grey, 3 RGB, 4 CMYK
  bool alpha = false;
  bool premultiplied = false;
  int channels() const { return colors + (alpha ? 1 : 0); }
};

std::optional<RawLayout> raw_layout(const TiffDecoder& dec) {
  const Impl& im = dec.impl();
  bool integer = im.format == SAMPLEFORMAT_UINT && (im.bits == 8 || im.bits == 16);
  bool floating = im.format == SAMPLEFORMAT_IEEEFP && im.bits == 32;
  if (!im.has_photometric || (!integer && !floating)) return std::nullopt;
  RawLayout l;
  switch (im.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      l.colors = 1;
      break;
    case PHOTOMETRIC_RGB:
      l.colors = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      // Read as CMYK whatever InkSet says: this is the RGB stand-in that print output falls back
      // to when it cannot keep the inks.
      l.colors = 4;
      break;
    default:
      return std::nullopt;
  }
  if (im.spp < l.colors) return std::nullopt;
  // The first sample past the colours is alpha (whatever ExtraSamples calls it); later ones are
  // ignored.
  l.alpha = im.spp > l.colors;
  if (l.alpha) {
    auto extra = dec.tag_unsigned(TIFFTAG_EXTRASAMPLES);
    l.premultiplied = extra && !extra->empty() && (*extra)[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return l;
}

std::uint8_t sample8(const std::uint8_t* p, std::uint16_t bits) {
  if (bits == 8) return *p;
  if (bits == 16) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return to8(v);
  }
  float f;
  std::memcpy(&f, p, 4);
  if (!(f > 0)) return 0;  // NaN too
  if (f >= 1) return 255;
  return static_cast<std::uint8_t>(f * 255.0f + 0.5f);
}

// One pixel's channels at 8 bits (`l.channels()` of them) as RGBA, written to `out` (which may be where
// the channels are).
void raw_to_rgba(const RawLayout& l, bool white_is_zero, const std::uint8_t* channels, std::uint8_t* out) {
  std::uint8_t ch[5];
  const int nch = l.channels();
  for (int k = 0; k < nch; ++k) ch[k] = channels[k];
  if (l.premultiplied) {
    // Associated alpha: the stored colours (or inks) are multiplied by alpha; undo it before they
    // are combined into RGB.
    const unsigned a = ch[l.colors];
    for (int k = 0; k < l.colors; ++k) {
      ch[k] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (ch[k] * 255u + a / 2) / a));
    }
  }
  if (l.colors == 1) {
    const std::uint8_t g = white_is_zero ? static_cast<std::uint8_t>(255 - ch[0]) : ch[0];
    out[0] = out[1] = out[2] = g;
  } else if (l.colors == 3) {
    out[0] = ch[0];
    out[1] = ch[1];
    out[2] = ch[2];
  } else {
    const unsigned k = 255u - ch[3];
    out[0] = mul255(255u - ch[0], k);
    out[1] = mul255(255u - ch[1], k);
    out[2] = mul255(255u - ch[2], k);
  }
  out[3] = l.alpha ? ch[l.colors] : 255;
}

// The samples are read straight into the raster, the one buffer the decode allocates. Interleaved
// samples give each pixel all its channels at once; planes of samples (which come one after the other)
// are gathered in each pixel's four bytes and made RGBA once the last has come, and with five channels
// (CMYK and alpha) the pixel is made RGBA as the fifth plane's sample comes in.
std::optional<RgbaRaster> decode_raw(const TiffDecoder& dec, const RawLayout& l) {
  const Impl& im = dec.impl();
  std::uint64_t sample_bytes = im.bits / 8;
  if (!bytes_within(im.width, im.height, im.spp * sample_bytes, TIFF_MAX_DECODED)) return std::nullopt;
  auto raster = new_raster(im.width, im.height);
  if (!raster) return std::nullopt;
  const int nch = l.channels();
  const bool white_is_zero = im.photometric == PHOTOMETRIC_MINISWHITE;
  std::uint8_t* const pixels = raster->pixels.data();
  bool ok = for_each_tiff_chunk(im, [&](const TiffChunk& c) {
    int first = im.planar ? c.plane : 0;
    int count = im.planar ? 1 : im.spp;
    if (first >= nch) return true;  // a plane of ignored extra samples
    int used = std::min(count, nch - first);
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      const std::uint8_t* src = c.data + r * c.row_bytes;
      std::uint8_t* dst = pixels + ((std::size_t{c.y} + r) * im.width + c.x) * 4;
      for (std::uint32_t x = 0; x < c.width; ++x, dst += 4) {
        const std::uint8_t* s = src + std::size_t{x} * count * sample_bytes;
        if (!im.planar) {
          std::uint8_t ch[5];
          for (int k = 0; k < used; ++k) ch[k] = sample8(s + k * sample_bytes, im.bits);
          raw_to_rgba(l, white_is_zero, ch, dst);
        } else if (first < 4) {
          dst[first] = sample8(s, im.bits);
        } else {
          const std::uint8_t ch[5] = {dst[0], dst[1], dst[2], dst[3], sample8(s, im.bits)};
          raw_to_rgba(l, white_is_zero, ch, dst);
        }
      }
    }
    return true;
  });
  if (!ok) return std::nullopt;
  if (im.planar && nch <= 4) {
    const std::size_t count = std::size_t{im.width} * im.height;
    for (std::uint8_t* p = pixels; p != pixels + count * 4; p += 4) raw_to_rgba(l, white_is_zero, p, p);
  }
  return raster;
}

struct RgbaImage {
  TIFFRGBAImage img{};
  bool begun = false;
  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() {
    if (begun) detail::libtiff().TIFFRGBAImageEnd(&img);
  }
};

std::optional<RgbaRaster> decode_through_rgba(const TiffDecoder& dec) {
  const Impl& im = dec.impl();
  // The decoded samples of the image, for the same 256 MiB limit as the raw path.
  std::uint64_t row_bits = std::uint64_t{im.width} * im.spp * im.bits;
  if (im.bits == 0 || im.spp == 0 || !bytes_within((row_bits + 7) / 8, im.height, 1, TIFF_MAX_DECODED)) {
    return std::nullopt;
  }
  char message[1024] = {};
  if (!detail::libtiff().TIFFRGBAImageOK(im.tif, message)) return std::nullopt;
  RgbaImage rgba;
  if (!detail::libtiff().TIFFRGBAImageBegin(&rgba.img, im.tif, 0, message)) return std::nullopt;
  rgba.begun = true;
  // Asking for the file's own orientation keeps the rows as stored, like the raw path.
  rgba.img.req_orientation = rgba.img.orientation;
  auto raster = new_raster(im.width, im.height);
  if (!raster) return std::nullopt;
  // The raster is allocated by operator new, aligned for 32-bit words; libtiff writes one packed
  // word per pixel, which is read back byte by byte.
  auto* words = reinterpret_cast<std::uint32_t*>(raster->pixels.data());
  if (!detail::libtiff().TIFFRGBAImageGet(&rgba.img, words, im.width, im.height)) return std::nullopt;
  std::uint8_t* p = raster->pixels.data();
  const std::size_t pixels = std::size_t{im.width} * im.height;
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    p[0] = static_cast<std::uint8_t>(TIFFGetR(v));
    p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
    p[2] = static_cast<std::uint8_t>(TIFFGetB(v));
    p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
  }
  if (rgba.img.alpha != 0) unpremultiply(raster->pixels.data(), pixels);
  return raster;
}

}  // namespace

std::optional<PixelSize> tiff_size(Bytes bytes) {
  auto dec = tiff_decoder(bytes);
  if (!dec) return std::nullopt;
  return PixelSize{dec->width(), dec->height()};
}

std::optional<RgbaRaster> tiff_decode(Bytes bytes) {
  auto dec = tiff_decoder(bytes);
  if (!dec) return std::nullopt;
  if (auto layout = raw_layout(*dec)) return decode_raw(*dec, *layout);
  return decode_through_rgba(*dec);
}

}  // namespace qv::images::detail
