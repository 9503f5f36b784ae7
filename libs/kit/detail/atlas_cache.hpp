#pragma once
// The baked interface atlas kept between runs: what baking the glyph atlas made (its coverage texture,
// the places of the toolkit's own rectangles in it, and each font's metrics and glyphs), so that a
// start whose fonts, sizes and scale are those of the last bake copies it back instead of having
// FreeType rasterise and hint every glyph again. The file lives in the user's cache folder and is not
// trusted: it is read through the bounds-checked reader, checked against a digest of its bytes, the key
// of the bake's inputs and what each field may hold, and one that fails any check is ignored whole (the
// atlas is then baked and the file written anew).
//
// No toolkit type appears here, so the reader is fuzzed on its own; fonts.cpp turns a baked atlas into
// an AtlasSnapshot and back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::ui::detail {

struct CachedGlyph {
  std::uint32_t codepoint = 0;  // at most U+FFFF: the toolkit's characters are 16-bit
  bool colored = false;
  bool visible = false;
  float advance_x = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  friend bool operator==(const CachedGlyph&, const CachedGlyph&) = default;
};

// One baked font (a size of a family, its merged faces included), in the atlas's order of fonts.
struct CachedFont {
  float font_size = 0, ascent = 0, descent = 0;
  std::int32_t metrics_total_surface = 0;
  // As the bake left them, its lookup tables' tab glyph included (building the tables again keeps it).
  std::vector<CachedGlyph> glyphs;
  friend bool operator==(const CachedFont&, const CachedFont&) = default;
};

// A rectangle the toolkit packs for itself (the white pixel, the mouse cursors, the baked lines), in
// the order it asks for them; each lies inside the texture.
struct CachedRect {
  std::uint16_t width = 0, height = 0, x = 0, y = 0;
  friend bool operator==(const CachedRect&, const CachedRect&) = default;
};

struct AtlasSnapshot {
  std::uint32_t width = 0, height = 0;  // 1 to kMaxAtlasSide each
  std::vector<std::uint8_t> pixels;     // width × height coverage bytes, rows top down
  std::vector<CachedRect> rects;
  std::vector<CachedFont> fonts;
  friend bool operator==(const AtlasSnapshot&, const AtlasSnapshot&) = default;
};

// The toolkit's textures are at most this wide and high (its rectangle packer's coordinates are 16-bit).
inline constexpr std::uint32_t kMaxAtlasSide = 32768;

// A digest of everything the bake's output depends on (the faces' bytes, the sizes and ranges asked
// of each, the scale, the toolkit's and FreeType's versions): a file written for other inputs is not
// used.
using AtlasKey = std::array<std::uint64_t, 2>;

std::vector<std::uint8_t> write_atlas_cache(const AtlasSnapshot& atlas, const AtlasKey& key);
// The file of a payload (what follows the header: the texture, rectangles and fonts) under `key`: the
// header with the payload's digest, then the payload. write_atlas_cache writes through it; the fuzz
// target gives the reader payloads whose digest passes.
std::vector<std::uint8_t> atlas_cache_file(std::span<const std::uint8_t> payload, const AtlasKey& key);
// None for a file that is damaged, of another format or written under another key.
std::optional<AtlasSnapshot> read_atlas_cache(std::span<const std::uint8_t> bytes, const AtlasKey& key);

// What read_atlas_cache gives, checked the same way, but for the texture's coverage bytes, which are
// left where they lie in the file: `atlas.pixels` is empty, and the texture's width × height bytes
// start at `pixels_at` in `bytes`. A start reads the kept file into storage the toolkit then takes as
// its texture, rather than copying some ten megabytes twice on their way there.
struct AtlasInPlace {
  AtlasSnapshot atlas;
  std::size_t pixels_at = 0;
};
std::optional<AtlasInPlace> read_atlas_cache_in_place(std::span<const std::uint8_t> bytes, const AtlasKey& key);

}  // namespace qv::ui::detail
