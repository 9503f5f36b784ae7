#pragma once
// Interface fonts: font data registered under keys, named families that list keys in fallback order,
// and the font system that bakes them into the toolkit's glyph atlas and lays text out with them.
//
// A family is baked as one merged font per size: for each character the first face in the family's
// list that has it supplies the glyph (the toolkit keeps a glyph's first source), so the order of the
// list is the fallback order. Only the characters of the definitions' glyph ranges are baked; the
// toolkit draws others as its fallback glyph. Families are baked at the listed sizes times the
// display's pixels per point, so text stays sharp at every zoom; a size between two baked sizes uses
// the next larger one, scaled down. A bake the atlas cannot hold at a high scale (every character of
// every translation at every size) is baked at fewer pixels per point and drawn scaled up, and past
// one pixel per point leaves ideographs out, said once in the log: a bake never fails for its size.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/types.hpp"

namespace qv::ui {

namespace detail {
class FontsImpl;
}

struct FontFamily {
  enum class Kind : std::uint8_t { Proportional, Monospace, Name };
  Kind kind = Kind::Proportional;
  std::string name;  // Kind::Name only

  static FontFamily proportional() { return {}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string n) { return {Kind::Name, std::move(n)}; }
  // "proportional", "monospace" or the name.
  std::string_view display_name() const;

  friend bool operator==(const FontFamily&, const FontFamily&) = default;
  friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

struct FontId {
  float size = 14.0f;  // points
  FontFamily family;

  friend bool operator==(const FontId&, const FontId&) = default;
};

struct FontTweak {
  float scale = 1.0f;     // glyphs drawn this much larger or smaller than the size asks
  float y_offset = 0.0f;  // points, down
  bool hinting = true;    // grid-fitted outlines (crisper small Latin text; costly for large fonts)
  // The key of a face whose em this face's glyphs take (empty: none). The atlas bakes a face by its
  // line, ascent plus descent, at the size asked: a face with a taller line for its em (Noto Sans
  // Arabic's is 2.11 em, Source Sans 3's 1.33) would come out smaller than the text beside it. The
  // em taken is that face's own at the size, its line's, whatever tweak it has itself.
  std::string em_like;
  // The key of a face whose line sets the row (height, ascent and descent) of a font this face leads
  // (empty: its own). With em_like, a face can be baked larger than its line would allow and keep the
  // rows of the size asked: Latin letters at the em of the kana beside them, in the kana's row. When
  // the font draws nothing from that face, this face is baked at its own line, both tweaks unused.
  std::string row_like;

  friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// One face's bytes: a whole font file (or collection, with the face's index), kept alive by the
// program (compiled-in data) or by `owned`.
struct FontData {
  std::span<const std::uint8_t> bytes;
  std::uint32_t index = 0;
  FontTweak tweak;
  std::shared_ptr<const std::vector<std::uint8_t>> owned;
  bool toolkit_default = false;  // the toolkit's own built-in face (no bytes)

  static FontData from_static(std::span<const std::uint8_t> bytes, std::uint32_t index = 0) {
    FontData d;
    d.bytes = bytes;
    d.index = index;
    return d;
  }
  static FontData from_owned(std::vector<std::uint8_t> bytes, std::uint32_t index = 0);
};

// The key of the toolkit's own face, which the default definitions hold in both built-in families.
inline constexpr std::string_view kToolkitFaceKey = "ProggyClean";

// An inclusive range of code points.
struct GlyphRange {
  char32_t first = 0;
  char32_t last = 0;
  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

struct FontDefinitions {
  std::map<std::string, FontData, std::less<>> font_data;
  // Families in the order they were made, each with its face keys in fallback order.
  std::vector<std::pair<FontFamily, std::vector<std::string>>> families;
  // The characters baked for every family, sorted, not overlapping. Code points above U+FFFF are not
  // baked: the toolkit's characters are 16-bit.
  std::vector<GlyphRange> glyph_ranges;
  // Point sizes baked for every family, and the extra sizes of some families.
  std::vector<float> sizes;
  std::vector<std::pair<FontFamily, std::vector<float>>> extra_sizes;

  // The toolkit's own face in the proportional and monospace families, Basic Latin and Latin-1,
  // baked at 13 and 14 points.
  static FontDefinitions defaults();

  // The face list of a family, or null.
  std::vector<std::string>* family(const FontFamily& f);
  const std::vector<std::string>* family(const FontFamily& f) const;
  // The face list of a family, made empty (at the end of the order) when missing.
  std::vector<std::string>& family_or_create(const FontFamily& f);
  // Every size baked for the family, ascending, without repeats.
  std::vector<float> sizes_of(const FontFamily& f) const;
};

// Whether two definitions bake the same atlas: the same faces (each face's bytes the same bytes, where
// they lie in memory, with the same index, tweak and owner), families, characters and sizes. Faces
// equal in content but held apart count as different: only a needless bake follows from that.
bool same_definitions(const FontDefinitions& a, const FontDefinitions& b);

// Sorted, merged inclusive ranges of a set of code points.
std::vector<GlyphRange> glyph_ranges_of(std::vector<char32_t> code_points);

struct LayoutJob;
struct Galley;

// Of the glyph pairs of two lines of text that stand over one another: the least room between their
// ink and the middle one (the median), points. Both infinite when no two glyphs stand over one
// another, or a text was laid out with another bake.
struct InkClearance {
  float least = std::numeric_limits<float>::infinity();
  float middle = std::numeric_limits<float>::infinity();
};
using GalleyPtr = std::shared_ptr<const Galley>;

// The font system of one context: the definitions, the baked atlas, text layout and the cache of laid
// out text. Interface thread only.
class Fonts {
 public:
  Fonts();
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Replaces the definitions; they are baked at the start of the next pass, never during one.
  void set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const;
  // Keeps each baked atlas beside `file` (in the user's cache folder), in a file named after it and
  // the bake's inputs (`interface-fonts.atlas` keeps `interface-fonts-<key>.atlas`), the few used last
  // and no more, and, while the definitions' faces, characters and sizes and the pixels per point are
  // those of a kept one, takes the atlas from there instead of baking it: the same glyphs, texture
  // and metrics, without FreeType rasterising every glyph at every size. A damaged file is baked
  // over. Empty (the default): baked every time.
  void keep_atlas_in(std::filesystem::path file);
  // Whether the last bake was taken from that file.
  bool atlas_from_cache() const;
  // Readies definitions about to be given without holding up the window's thread: true when giving
  // them now bakes no slower than their kept atlas (they are baked, one of the last bakes kept in
  // memory, or have no kept file, or its read below is done); false while their kept file is read,
  // its digest checked and its contents parsed on a worker thread, which the first call after the
  // others starts; ask again in a later frame. The atlas baked meanwhile stays as it is. A read under
  // way for other definitions is finished first; one left untaken is dropped by the next bake or
  // call. Always true without a cache file.
  bool prepare(const FontDefinitions& definitions);
  // Before a pass: bakes the atlas again when the definitions or the pixels per point changed. True
  // when it did (the generation then went up and every laid-out text was dropped).
  bool begin_pass(float pixels_per_point);
  // After a pass: drops laid-out texts not asked for in this pass or the one before.
  void end_pass();

  // Counts the atlas bakes; laid-out text belongs to the generation it was made in.
  std::uint64_t generation() const;
  float pixels_per_point() const;
  // Pixels per point of the baked glyphs: the pixels per point, or fewer at a high scale whose glyphs
  // would not fit the atlas (text then keeps its size and is drawn from smaller glyphs scaled up).
  float glyph_pixels_per_point() const;
  // The largest side of a texture the renderer can draw (the driver's limit); the atlas is kept within
  // it, by baking glyphs smaller or, past that, leaving ideographs out. 16384 unless told.
  void limit_atlas_side(std::uint32_t side);
  // The families of the baked atlas.
  std::vector<FontFamily> families() const;

  // The laid-out text of a job: the same shared object for an equal job for as long as it is asked for
  // in every pass and the atlas is not baked again.
  GalleyPtr layout(LayoutJob job);
  // The height of a row of text in this font, points.
  float row_height(const FontId& font);
  // The advance of one character, points.
  float glyph_width(const FontId& font, char32_t c);
  // Whether the baked family has a glyph of its own for the character.
  bool has_glyph(const FontId& font, char32_t c);
  // How far apart the ink of two laid-out texts stands with `lower` drawn `offset` from `upper`
  // (from the top-left corner of one's box to the other's, points), over each glyph of upper's last
  // row and each glyph of lower's first row that it overlaps horizontally: the distance from the one's
  // ink bottom down to the other's ink top, negative where they overlap. Every face is baked to a row
  // of its size, so rows alone cannot say this: kana and ideographs fill their row to its edges where
  // Latin letters leave room in it.
  InkClearance ink_clearance(const Galley& upper, const Galley& lower, Vec2 offset);
  // Laid-out texts held by the cache.
  std::size_t cached_galleys() const;

  detail::FontsImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<detail::FontsImpl> impl_;
};

}  // namespace qv::ui

template <>
struct std::hash<qv::ui::FontFamily> {
  std::size_t operator()(const qv::ui::FontFamily& f) const noexcept {
    return std::hash<std::string>{}(f.name) ^ (static_cast<std::size_t>(f.kind) * 0x9e3779b97f4a7c15ull);
  }
};
