#include "images/psd.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "base/bytes.hpp"
#include "color/lab.hpp"
#include "images/detail/input.hpp"
#include "images/detail/limits.hpp"

namespace qv::images::psd {
namespace {

constexpr std::uint32_t kMaxSidePsd = 30'000;
constexpr std::uint32_t kMaxSidePsb = 300'000;
constexpr std::uint16_t kMaxChannels = 56;
// Bounds the RGBA result at 512 MiB.
constexpr std::uint64_t kMaxPixels = 134'217'728;
constexpr std::size_t kPaletteBytes = 768;

unsigned colour_channels(Mode mode) {
  switch (mode) {
    case Mode::Rgb:
    case Mode::Lab: return 3;
    case Mode::Cmyk: return 4;
    default: return 1;
  }
}

bool known_mode(std::uint16_t v) { return v <= 4 || v == 8 || v == 9; }

bool accepts_depth(Mode mode, std::uint16_t depth) {
  switch (mode) {
    case Mode::Bitmap: return depth == 1;
    case Mode::Indexed: return depth == 8;
    default: return depth == 8 || depth == 16;
  }
}

// PackBits into `out`, which must come out exactly full. Every header byte is consumed, so the work is
// bounded by the input.
bool unpack_into(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < in.size()) {
    const auto n = static_cast<std::int8_t>(in[i++]);
    if (n == -128) continue;
    if (n < 0) {
      const std::size_t copies = 1 - static_cast<int>(n);
      if (i >= in.size() || copies > out.size() - o) return false;
      std::memset(out.data() + o, in[i++], copies);
      o += copies;
    } else {
      const std::size_t count = static_cast<std::size_t>(n) + 1;
      if (count > in.size() - i || count > out.size() - o) return false;
      std::memcpy(out.data() + o, in.data() + i, count);
      i += count;
      o += count;
    }
  }
  return o == out.size();
}

// One row of one channel into every `step`-th byte of `out`, one 8-bit value per pixel, for the pixels
// the row holds.
void fill(std::span<const std::uint8_t> row, unsigned depth, std::uint8_t* out, std::size_t pixels, std::size_t step) {
  if (depth == 1) {
    pixels = std::min(pixels, row.size() * 8);
    for (std::size_t k = 0; k < pixels; ++k) {
      out[k * step] = ((row[k >> 3] >> (7 - (k & 7))) & 1) ? 0 : 255;  // a set bit is black
    }
  } else if (depth == 8) {
    pixels = std::min(pixels, row.size());
    if (step == 1) {
      std::memcpy(out, row.data(), pixels);
    } else {
      for (std::size_t k = 0; k < pixels; ++k) out[k * step] = row[k];
    }
  } else {
    pixels = std::min(pixels, row.size() / 2);
    for (std::size_t k = 0; k < pixels; ++k) {
      out[k * step] = detail::to8(static_cast<std::uint16_t>((row[2 * k] << 8) | row[2 * k + 1]));
    }
  }
}

// The image data section: the row byte-count table (PackBits only) and the data after it.
struct ImageData {
  bool packed = false;
  std::span<const std::uint8_t> counts;
  std::span<const std::uint8_t> data;
  unsigned count_width = 2;
  std::size_t row_bytes = 0;
  std::uint32_t rows = 0;

  std::uint64_t count(std::uint64_t index) const {
    const std::uint8_t* p = counts.data() + index * count_width;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < count_width; ++i) v = (v << 8) | p[i];
    return v;
  }

  // Whether the data holds the first n channels, checked before any pixel memory is had. A PackBits
  // row shorter than the smallest encoding of its length can never unpack, so it fails here too.
  bool holds(unsigned n) const {
    const std::uint64_t entries = std::uint64_t{n} * rows;
    if (!packed) return entries * row_bytes <= data.size();
    if (entries * count_width > counts.size()) return false;
    const std::uint64_t smallest = 2 * ((row_bytes + 127) / 128);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t c = count(i);
      if (c < smallest) return false;
      sum += c;  // at most 56 × 300,000 counts below 2^32: no overflow
      if (sum > data.size()) return false;
    }
    return true;
  }

  // Channel i into every `step`-th byte of `out`, rows `stride` bytes apart; `scratch` holds one
  // unpacked row.
  bool channel(unsigned i, unsigned depth, std::uint32_t width, std::uint8_t* out, std::size_t step,
               std::size_t stride, std::vector<std::uint8_t>& scratch) const {
    if (!packed) {
      const std::uint64_t start = std::uint64_t{i} * rows * row_bytes;
      if (!range_fits(data.size(), start, std::uint64_t{rows} * row_bytes)) return false;
      for (std::uint32_t r = 0; r < rows; ++r) {
        fill(data.subspan(start + std::uint64_t{r} * row_bytes, row_bytes), depth, out + r * stride, width, step);
      }
      return true;
    }
    const std::uint64_t first = std::uint64_t{i} * rows;
    if ((first + rows) * count_width > counts.size()) return false;
    std::uint64_t offset = 0;
    for (std::uint64_t k = 0; k < first; ++k) offset += count(k);
    scratch.resize(row_bytes);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint64_t c = count(first + r);
      if (!range_fits(data.size(), offset, c)) return false;
      if (!unpack_into(data.subspan(offset, c), scratch)) return false;
      fill(scratch, depth, out + r * stride, width, step);
      offset += c;
    }
    return true;
  }
};

// A length field: 8 bytes where PSB widens it, else 4.
std::optional<std::uint64_t> read_length(ByteReader& r, bool wide) {
  if (wide) return r.u64be();
  if (const std::optional<std::uint32_t> v = r.u32be()) return *v;
  return std::nullopt;
}

bool is_key(std::span<const std::uint8_t> key, std::initializer_list<std::string_view> keys) {
  const std::string_view k = detail::as_text(key);
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

std::uint8_t to_byte(float unit) {
  const float v = std::round(std::clamp(unit, 0.0f, 1.0f) * 255.0f);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// A semi-transparent channel value with the matte m taken out: Photoshop stores colour blended over
// the matte by the pixel's alpha.
std::uint8_t unmatte(std::uint8_t s, float m, std::uint8_t a) {
  const float v = std::round((static_cast<float>(s) - m) * 255.0f / static_cast<float>(a) + m);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Every pixel from its decoded channels (bytes 0 to 3) and alpha to R, G, B, A in place.
void convert(RgbaRaster& raster, Mode mode, const std::uint8_t* alpha, std::span<const std::uint8_t> palette) {
  const std::size_t n = std::size_t{raster.width} * raster.height;
  std::uint8_t* p = raster.pixels.data();
  const bool matte = mode != Mode::Bitmap && mode != Mode::Indexed;
  const unsigned matted = colour_channels(mode);
  const std::array<float, 4> mattes = mode == Mode::Lab ? std::array<float, 4>{255, 128, 128, 0}
                                                         : std::array<float, 4>{255, 255, 255, 255};
  std::array<std::uint8_t, 3> lab_in{0, 128, 128};
  std::array<std::uint8_t, 3> lab_out{};
  bool lab_known = false;
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    const std::uint8_t a = alpha ? alpha[i] : 255;
    if (matte && a >= 1 && a <= 254) {
      for (unsigned c = 0; c < matted; ++c) p[c] = unmatte(p[c], mattes[c], a);
    }
    switch (mode) {
      case Mode::Bitmap:
      case Mode::Grayscale:
      case Mode::Duotone: p[1] = p[2] = p[0]; break;
      case Mode::Indexed: {
        const std::uint8_t index = p[0];
        p[0] = palette[index];
        p[1] = palette[256 + index];
        p[2] = palette[512 + index];
        break;
      }
      case Mode::Rgb: break;
      case Mode::Cmyk: {
        // The file stores inks inverted (255 = none): R = (1 - c)(1 - k) is the product of the stored
        // values, as for CMYK JPEG and TIFF.
        const unsigned k = p[3];
        for (unsigned c = 0; c < 3; ++c) p[c] = detail::mul255(p[c], k);
        break;
      }
      case Mode::Lab: {
        // Neighbouring pixels often share a colour; the conversion is the costly part.
        if (!lab_known || p[0] != lab_in[0] || p[1] != lab_in[1] || p[2] != lab_in[2]) {
          lab_in = {p[0], p[1], p[2]};
          const Rgb3 rgb = cms::lab::lab_to_srgb({static_cast<float>(p[0]) * 100.0f / 255.0f,
                                                  static_cast<float>(p[1]) - 128.0f, static_cast<float>(p[2]) - 128.0f});
          lab_out = {to_byte(rgb[0]), to_byte(rgb[1]), to_byte(rgb[2])};
          lab_known = true;
        }
        std::memcpy(p, lab_out.data(), 3);
        break;
      }
    }
    p[3] = a;
  }
}

}  // namespace

std::optional<Header> header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 26 || !detail::as_text(bytes).starts_with("8BPS")) return std::nullopt;
  ByteReader r(bytes);
  r.seek(4);
  const std::uint16_t version = *r.u16be();
  if (version != 1 && version != 2) return std::nullopt;
  Header h;
  h.psb = version == 2;
  r.seek(12);
  h.channels = *r.u16be();
  h.height = *r.u32be();
  h.width = *r.u32be();
  h.depth = *r.u16be();
  const std::uint16_t mode = *r.u16be();
  if (!known_mode(mode) || mode == 5 || mode == 6) return std::nullopt;
  h.mode = static_cast<Mode>(mode);
  if (!accepts_depth(h.mode, h.depth)) return std::nullopt;
  if (h.channels < 1 || h.channels > kMaxChannels || h.channels < colour_channels(h.mode)) return std::nullopt;
  const std::uint32_t side = h.psb ? kMaxSidePsb : kMaxSidePsd;
  if (h.width < 1 || h.height < 1 || h.width > side || h.height > side) return std::nullopt;
  return h;
}

std::optional<std::int16_t> layer_count(std::span<const std::uint8_t> section, bool psb) {
  ByteReader r(section);
  const std::optional<std::uint64_t> info = read_length(r, psb);
  if (!info || *info > r.remaining()) return std::nullopt;
  if (*info >= 2) return r.i16be();
  if (*info == 1) return std::nullopt;
  // No layer info of its own: the count may sit in an additional information block (16- and 32-bit
  // documents keep their layers in "Lr16" and "Lr32").
  const std::optional<std::uint32_t> mask = r.u32be();
  if (!mask || !r.skip(*mask) || r.remaining() < 4) return std::nullopt;
  for (;;) {
    const auto signature = r.bytes(4);
    if (!signature || (!is_key(*signature, {"8BIM", "8B64"}))) return std::nullopt;
    const auto key = r.bytes(4);
    if (!key) return std::nullopt;
    const bool wide = psb && is_key(*key, {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk",
                                           "lnk2", "FEid", "FXid", "PxSD"});
    const std::optional<std::uint64_t> length = read_length(r, wide);
    if (!length || *length > r.remaining()) return std::nullopt;
    if (is_key(*key, {"Layr", "Lr16", "Lr32"})) {
      if (*length < 2) return std::nullopt;
      return r.i16be();
    }
    r.skip(static_cast<std::size_t>(*length));
    // Blocks are padded; each turn takes at least 12 bytes, so the scan ends.
    while (!r.at_end() && r.data()[r.pos()] == 0) r.skip(1);
    if (r.remaining() < 4) return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> unpack_bits(std::span<const std::uint8_t> packed, std::size_t row_length) {
  std::vector<std::uint8_t> out(row_length);
  if (!unpack_into(packed, out)) return std::nullopt;
  return out;
}

std::optional<RgbaRaster> decode(std::span<const std::uint8_t> bytes) {
  const std::optional<Header> h = header(bytes);
  if (!h || std::uint64_t{h->width} * h->height > kMaxPixels) return std::nullopt;
  const unsigned colour = colour_channels(h->mode);

  // The three sections before the image data, each length checked against what is left.
  ByteReader r(bytes);
  r.seek(26);
  const std::optional<std::uint32_t> mode_length = r.u32be();
  if (!mode_length) return std::nullopt;
  const auto mode_data = r.bytes(*mode_length);
  if (!mode_data) return std::nullopt;
  const std::optional<std::uint32_t> resources = r.u32be();
  if (!resources || !r.skip(*resources)) return std::nullopt;
  const std::optional<std::uint64_t> layers_length = read_length(r, h->psb);
  if (!layers_length || *layers_length > r.remaining()) return std::nullopt;
  const auto layers = r.bytes(static_cast<std::size_t>(*layers_length));

  bool has_alpha = false;
  if (h->channels > colour) {
    const std::optional<std::int16_t> count = layer_count(*layers, h->psb);
    has_alpha = count && *count < 0;
  }

  const std::optional<std::uint16_t> compression = r.u16be();
  if (!compression || *compression > 1) return std::nullopt;
  ImageData d;
  d.packed = *compression == 1;
  d.count_width = h->psb ? 4 : 2;
  d.row_bytes = (std::size_t{h->depth} * h->width + 7) / 8;
  d.rows = h->height;
  if (d.packed) {
    const std::uint64_t table = std::uint64_t{h->channels} * h->height * d.count_width;
    if (table > r.remaining()) return std::nullopt;
    d.counts = *r.bytes(static_cast<std::size_t>(table));
  }
  d.data = *r.bytes(r.remaining());

  std::span<const std::uint8_t> palette;
  if (h->mode == Mode::Indexed) {
    if (mode_data->size() < kPaletteBytes) return std::nullopt;
    palette = mode_data->first(kPaletteBytes);
  }
  if (!d.holds(colour + (has_alpha ? 1 : 0))) return std::nullopt;

  std::optional<RgbaRaster> raster = detail::new_raster(h->width, h->height);
  if (!raster) return std::nullopt;
  PixelBuffer alpha;
  std::vector<std::uint8_t> scratch;
  if (has_alpha) alpha = PixelBuffer(std::size_t{h->width} * h->height);
  scratch.reserve(d.packed ? d.row_bytes : 0);
  const std::size_t stride = std::size_t{h->width} * 4;
  for (unsigned c = 0; c < colour; ++c) {
    if (!d.channel(c, h->depth, h->width, raster->pixels.data() + c, 4, stride, scratch)) return std::nullopt;
  }
  if (has_alpha && !d.channel(colour, h->depth, h->width, alpha.data(), 1, h->width, scratch)) return std::nullopt;
  convert(*raster, h->mode, has_alpha ? alpha.data() : nullptr, palette);
  return raster;
}

}  // namespace qv::images::psd
