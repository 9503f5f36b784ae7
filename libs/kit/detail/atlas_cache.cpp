#include "kit/detail/atlas_cache.hpp"

#include <xxhash.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/bytes.hpp"

namespace qv::ui::detail {
namespace {

// Raised whenever what the file holds, or how fonts.cpp turns it into an atlas, changes: a file of
// another version is ignored and rewritten.
constexpr std::string_view kAtlasMagic{"QVATLAS", 7};
constexpr std::uint8_t kAtlasVersion = 1;

// XXH3 over the payload: finds a file cut short or changed on the disk, not a forgery (whoever can
// write the user's cache folder can as well change the program's settings).
std::uint64_t atlas_digest(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

class AtlasWriter {
 public:
  void u8(std::uint8_t v) { out.push_back(v); }
  void u16(std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  std::vector<std::uint8_t> out;
};

std::optional<float> read_atlas_float(ByteReader& r) {
  const auto bits = r.u32le();
  if (!bits) return std::nullopt;
  const float v = std::bit_cast<float>(*bits);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

constexpr std::size_t kAtlasGlyphBytes = 4 + 1 + 9 * 4;

std::uint32_t atlas_u32_at(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A glyph is read from its record taken whole: a file holds a hundred thousand of them, and reading
// each of its eleven fields through the reader, every one an optional checked alone, was most of the
// time a start takes over the kept atlas under the sanitizers. The record's bytes were checked
// against what is left as one, and every field is checked as before.
bool read_atlas_glyph(ByteReader& r, CachedGlyph& g) {
  const auto record = r.bytes(kAtlasGlyphBytes);
  if (!record) return false;
  const std::uint8_t* p = record->data();
  const std::uint32_t codepoint = atlas_u32_at(p);
  const std::uint8_t flags = p[4];
  if (codepoint > 0xFFFF || flags > 3) return false;
  g.codepoint = codepoint;
  g.colored = (flags & 1) != 0;
  g.visible = (flags & 2) != 0;
  float* const fields[] = {&g.advance_x, &g.x0, &g.y0, &g.x1, &g.y1, &g.u0, &g.v0, &g.u1, &g.v1};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const float v = std::bit_cast<float>(atlas_u32_at(p + 5 + 4 * i));
    if (!std::isfinite(v)) return false;
    *fields[i] = v;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> write_atlas_cache(const AtlasSnapshot& atlas, const AtlasKey& key) {
  AtlasWriter body;
  std::size_t glyphs = 0;
  for (const CachedFont& f : atlas.fonts) glyphs += f.glyphs.size();
  body.out.reserve(atlas.pixels.size() + glyphs * kAtlasGlyphBytes + atlas.fonts.size() * 32 + atlas.rects.size() * 8 + 64);
  body.u32(atlas.width);
  body.u32(atlas.height);
  body.out.insert(body.out.end(), atlas.pixels.begin(), atlas.pixels.end());
  body.u32(static_cast<std::uint32_t>(atlas.rects.size()));
  for (const CachedRect& r : atlas.rects) {
    body.u16(r.width);
    body.u16(r.height);
    body.u16(r.x);
    body.u16(r.y);
  }
  body.u32(static_cast<std::uint32_t>(atlas.fonts.size()));
  for (const CachedFont& f : atlas.fonts) {
    body.f32(f.font_size);
    body.f32(f.ascent);
    body.f32(f.descent);
    body.u32(static_cast<std::uint32_t>(f.metrics_total_surface));
    body.u32(static_cast<std::uint32_t>(f.glyphs.size()));
    for (const CachedGlyph& g : f.glyphs) {
      body.u32(g.codepoint);
      body.u8(std::uint8_t((g.colored ? 1 : 0) | (g.visible ? 2 : 0)));
      for (float v : {g.advance_x, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1}) body.f32(v);
    }
  }
  return atlas_cache_file(body.out, key);
}

std::vector<std::uint8_t> atlas_cache_file(std::span<const std::uint8_t> payload, const AtlasKey& key) {
  AtlasWriter out;
  out.out.reserve(payload.size() + kAtlasMagic.size() + 1 + 24);
  out.out.assign(kAtlasMagic.begin(), kAtlasMagic.end());
  out.u8(kAtlasVersion);
  out.u64(key[0]);
  out.u64(key[1]);
  out.u64(atlas_digest(payload));
  out.out.insert(out.out.end(), payload.begin(), payload.end());
  return std::move(out.out);
}

// Counts are never trusted for a reservation: every element read takes bytes, so a loop over a count
// ends when the bytes do.
std::optional<AtlasInPlace> read_atlas_cache_in_place(std::span<const std::uint8_t> bytes, const AtlasKey& key) {
  if (bytes.size() < kAtlasMagic.size() || std::memcmp(bytes.data(), kAtlasMagic.data(), kAtlasMagic.size()) != 0) return std::nullopt;
  ByteReader r(bytes);
  (void)r.skip(kAtlasMagic.size());
  const auto version = r.u8();
  const auto key0 = r.u64le();
  const auto key1 = r.u64le();
  const auto stored_digest = r.u64le();
  if (!version || *version != kAtlasVersion || !key0 || !key1 || AtlasKey{*key0, *key1} != key || !stored_digest) {
    return std::nullopt;
  }
  if (atlas_digest(bytes.subspan(r.pos())) != *stored_digest) return std::nullopt;
  AtlasInPlace in_place;
  AtlasSnapshot& atlas = in_place.atlas;
  const auto width = r.u32le();
  const auto height = r.u32le();
  if (!width || !height || *width == 0 || *height == 0 || *width > kMaxAtlasSide || *height > kMaxAtlasSide) {
    return std::nullopt;
  }
  in_place.pixels_at = r.pos();
  if (!r.skip(std::size_t(*width) * *height)) return std::nullopt;
  atlas.width = *width;
  atlas.height = *height;
  const auto rects = r.u32le();
  if (!rects) return std::nullopt;
  for (std::uint32_t i = 0; i < *rects; ++i) {
    const auto w = r.u16le(), h = r.u16le(), x = r.u16le(), y = r.u16le();
    if (!w || !h || !x || !y) return std::nullopt;
    // The toolkit draws its own pixels into these rectangles when the atlas is put together again.
    if (std::uint32_t(*x) + *w > atlas.width || std::uint32_t(*y) + *h > atlas.height) return std::nullopt;
    atlas.rects.push_back({*w, *h, *x, *y});
  }
  const auto fonts = r.u32le();
  if (!fonts) return std::nullopt;
  for (std::uint32_t i = 0; i < *fonts; ++i) {
    CachedFont& f = atlas.fonts.emplace_back();
    const auto size = read_atlas_float(r), ascent = read_atlas_float(r), descent = read_atlas_float(r);
    const auto surface = r.u32le();
    const auto glyphs = r.u32le();
    if (!size || !ascent || !descent || !surface || !glyphs) return std::nullopt;
    if (*glyphs > r.remaining() / kAtlasGlyphBytes) return std::nullopt;
    f.font_size = *size;
    f.ascent = *ascent;
    f.descent = *descent;
    f.metrics_total_surface = static_cast<std::int32_t>(*surface);
    f.glyphs.resize(*glyphs);
    for (CachedGlyph& g : f.glyphs) {
      if (!read_atlas_glyph(r, g)) return std::nullopt;
    }
  }
  if (!r.at_end()) return std::nullopt;
  return in_place;
}

std::optional<AtlasSnapshot> read_atlas_cache(std::span<const std::uint8_t> bytes, const AtlasKey& key) {
  auto read = read_atlas_cache_in_place(bytes, key);
  if (!read) return std::nullopt;
  const auto pixels = bytes.subspan(read->pixels_at, std::size_t(read->atlas.width) * read->atlas.height);
  read->atlas.pixels.assign(pixels.begin(), pixels.end());
  return std::move(read->atlas);
}

}  // namespace qv::ui::detail
