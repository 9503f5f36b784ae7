#pragma once
// Inside the font system: the toolkit's glyph atlas (Dear ImGui's ImFontAtlas, baked with FreeType),
// the baked fonts of each family and the cache of laid-out text. Only the ui module's own sources see
// this header.
#include <imgui.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kit/detail/atlas_cache.hpp"
#include "kit/fonts.hpp"
#include "kit/text.hpp"

// The toolkit is Debian's prebuilt library with 16-bit characters: everything here that hands it a
// character maps code points above U+FFFF to U+FFFD first, never to half a surrogate pair.
static_assert(sizeof(ImWchar) == 2, "the toolkit's characters are 16-bit");

namespace qv::ui::detail {

// A character as the toolkit can take it.
constexpr ImWchar toolkit_char(char32_t c) { return c > 0xFFFF ? ImWchar(0xFFFD) : static_cast<ImWchar>(c); }

class FontsImpl {
 public:
  struct Baked {
    float size = 0.0f;  // points
    ImFont* font = nullptr;
    std::uint32_t slot = 0;
  };
  // A font id resolved against the baked atlas.
  struct Resolved {
    ImFont* font = nullptr;
    std::uint32_t slot = 0;
    float scale = 1.0f;  // points per baked pixel at the asked size
    float size = 14.0f;  // the asked size in points, made sane
  };

  FontsImpl();
  ~FontsImpl();
  FontsImpl(const FontsImpl&) = delete;
  FontsImpl& operator=(const FontsImpl&) = delete;

  // A kept atlas's texture made ahead of its bake, from the pixels a worker read, in bands of rows
  // over the frames before the atlas is taken (a whole atlas's upload is more than a frame on a
  // software renderer); the live atlas keeps drawing meanwhile.
  struct TextureAhead {
    const std::uint8_t* pixels = nullptr;  // the coverage bytes, rows top first
    int width = 0, height = 0;
    int rows_done = 0;         // rows uploaded, from the top
    ImTextureID texture{};     // named by the renderer at its first band
  };

  // Bakes the atlas from the definitions at the pixels per point, or puts back the kept bake of them.
  void build();
  // Fonts::prepare.
  bool prepare(const FontDefinitions& definitions);
  // The build, or with `only_the_key` only its planning: the key of the atlas the definitions bake
  // (none when it would not be kept), the atlas left as planned. Returns the bake's key.
  std::optional<AtlasKey> build_atlas(bool only_the_key);
  // The key of the atlas other definitions would bake, planned without changing the live bake; the
  // plan (the atlas with its fonts added, not built, with their families, slots and ranges, the
  // glyphs' density in glyph_ppp, and how a worker may bake it in groups) is given in `plan` when
  // asked for and there is a key.
  struct KeptBake;
  std::optional<AtlasKey> key_of(const FontDefinitions& planned, std::unique_ptr<KeptBake>* plan = nullptr);
  // The texture the renderer is to make ahead, when a worker's read is done and its texture is not
  // whole yet; none without `uploads_ahead`.
  TextureAhead* texture_ahead();
  // Bakes it when text is laid out before the first pass (a measurement at start-up) or after new
  // definitions. Within a frame (the atlas locked by the toolkit) new definitions wait for the next
  // pass, which bakes them and uploads the texture: the frame keeps laying out with the atlas it
  // started with.
  void ensure_built() {
    if (generation == 0 || (dirty && !atlas.Locked)) build();
  }
  Resolved resolve(const FontId& id);
  ImFont* slot_font(std::uint32_t slot) const { return slot < slots.size() ? slots[slot] : nullptr; }
  // The toolkit's glyph of a character in a baked font (its fallback glyph when it has none).
  static const ImFontGlyph* glyph(ImFont* font, char32_t c) { return font->FindGlyph(toolkit_char(c)); }

  FontDefinitions definitions = FontDefinitions::defaults();
  bool dirty = true;
  float ppp = 1.0f;
  float baked_ppp = 0.0f;
  // Pixels per point of the baked glyphs: baked_ppp, or fewer when the glyphs would not fit the atlas
  // at it (text keeps its size in points and is drawn scaled up).
  float glyph_ppp = 1.0f;
  // The largest texture side the atlas may take (the driver's limit, given by the renderer).
  std::uint32_t max_atlas_side = 16384;
  // Whether the log was told that ideographs were left out, and that a bake failed: each said once,
  // not at every bake, and apart, so the warning does not silence a later real failure.
  bool told_ideographs_left_out = false;
  bool told_bake_failed = false;
  std::uint64_t generation = 0;
  // Which bake the atlas's fonts belong to, unique in the process: raised with `generation`, but from
  // one count that every font system shares, so a cache that keys by a baked font can tell a font
  // from another made later at the same address, by this bake or by another context's.
  std::uint64_t bake = 0;
  ImFontAtlas atlas;
  std::unordered_map<FontFamily, std::vector<Baked>> families;
  std::vector<ImFont*> slots;
  // Each source's glyph ranges (zero-terminated pairs); the atlas points into them while it lives.
  std::deque<std::vector<ImWchar>> ranges;
  // Which of the wanted characters each face has, by its bytes: asked of FreeType once per face, not
  // once per family and size.
  std::map<std::pair<const void*, std::uint32_t>, std::vector<char32_t>> coverage;
  std::vector<char32_t> coverage_of;  // the characters `coverage` was computed for
  void* freetype = nullptr;           // FT_Library, made on first use
  // The digest of each face's bytes (by their place and length) that the last bake's key took, with
  // the storage that holds bytes of a face of its own, so that the place is not another face's while
  // the entry lasts. Static bytes (the compiled-in faces) stay as they are, as the atlas, which
  // borrows them, already relies on.
  struct FaceDigest {
    std::uint64_t low = 0, high = 0;  // XXH3 128 bits
    std::shared_ptr<const std::vector<std::uint8_t>> owned;
  };
  using FaceDigests = std::map<std::pair<const void*, std::size_t>, FaceDigest>;
  FaceDigests face_digests;
  // Where the baked atlas is kept between runs (empty: it is baked every time), and whether the last
  // build took it from there.
  std::filesystem::path atlas_cache_file;
  bool atlas_from_cache = false;
  // A bake's fonts go to the toolkit's builder in groups at once, on the parallel pool's threads, and
  // the groups' textures are stacked into one; set, the builder bakes them all in one atlas (the
  // reference the grouped bake is checked against).
  bool bake_whole = false;

  // The atlas takes font data as its own (it would otherwise copy every face for every family and
  // size: hundreds of megabytes with the CJK faces). Before it is cleared it must be told which data
  // it only borrowed, so it frees none of it.
  void release_borrowed();
  std::vector<const void*> borrowed;

  // A bake set aside when the fonts were baked anew: what it was made from and for, and everything it
  // made (the atlas, whose texture stays uploaded under its name, the families and slots, the glyph
  // ranges the atlas points into). Given the same inputs again, as a switch back to one of the last
  // languages gives them, the bake is put back as it was, in a moment, instead of being read from its
  // file, restored (every font's lookup tables built again) and uploaded. The definitions hold the
  // faces' bytes the atlas borrows, so no other face can come to their place while it is kept.
  // How the planned fonts are baked in groups (bake_in_groups): the columns' width and the widest the
  // atlas may be.
  struct GroupPlan {
    int stride = 0, most = 0;
  };
  std::optional<GroupPlan> planned_groups;  // set by a planning (build_atlas(true)), for key_of
  struct KeptBake {
    KeptBake();
    ~KeptBake();
    KeptBake(const KeptBake&) = delete;
    KeptBake& operator=(const KeptBake&) = delete;
    FontDefinitions definitions;
    float ppp = 0.0f, glyph_ppp = 0.0f;
    std::uint32_t max_atlas_side = 0;
    bool bake_whole = false, atlas_from_cache = false;
    ImFontAtlas atlas;
    std::unordered_map<FontFamily, std::vector<Baked>> families;
    std::vector<ImFont*> slots;
    std::deque<std::vector<ImWchar>> ranges;
    std::vector<const void*> borrowed;
    std::optional<GroupPlan> groups;  // a plan's (key_of), when a worker may bake it
  };
  // The bakes set aside, the one used last first. Two: a person going back and forth between two
  // languages of other scripts (English, Japanese and Chinese each have an atlas of their own) finds
  // each kept. Each holds its glyphs' tables (some megabytes) and a texture the size of its atlas.
  static constexpr std::size_t kKeptBakes = 2;
  std::deque<std::unique_ptr<KeptBake>> kept_bakes;
  // What the live bake was made from and for, as a kept bake records it.
  FontDefinitions baked_definitions;
  std::uint32_t baked_max_atlas_side = 0;
  bool baked_whole = false;
  // The textures of bakes no longer kept, for whoever uploads the atlas to free when it is next told
  // of a bake (on_fonts_baked); the atlas's texture is uploaded only when it holds pixels, which a
  // bake put back does not.
  std::vector<ImTextureID> dropped_textures;

  // A kept atlas file being read on a worker thread, for the definitions it was asked for at the
  // pixels per point then: the worker reads the file, checks its digest and parses it into plain
  // memory (the toolkit's allocator counts in its global context without a lock, so no toolkit object
  // is made or touched there), and the bake that takes it (the same definitions) builds the lookup
  // tables from that memory on the window's thread, into the fonts planned when the read began (the
  // plan is kept with the read, not made again), and takes the texture made ahead from it. With no
  // file kept for them, the worker first bakes the plan's fonts through the plugin's own copy of the
  // toolkit (atlas_bake_door.hpp), reading the plan only, and writes the file it then reads. One at a
  // time: a read under way is not stopped, and one for other definitions starts once it is done.
  struct Fetch;
  std::unique_ptr<Fetch> fetch;
  // Set by a renderer that makes a read atlas's texture ahead (texture_ahead): a chosen language's
  // fonts are then ready (prepare) once that texture is whole, and their bake takes it as the atlas's
  // texture, marked `texture_made_ahead` for the renderer, which then only drops the atlas's pixels.
  bool uploads_ahead = false;
  bool texture_made_ahead = false;
  // Drops a fetch, its texture made ahead (if any) given to dropped_textures.
  void drop_fetch(std::unique_ptr<Fetch> f);

  struct CacheEntry {
    GalleyPtr galley;
    std::uint64_t last_pass = 0;
  };
  std::unordered_multimap<std::uint64_t, CacheEntry> cache;
  std::uint64_t pass = 0;

  // Fonts::ink_clearance's working lists, kept with their capacity: the start screen asks it every
  // frame, which then allocates nothing.
  std::vector<Rect> ink_below;
  std::vector<float> ink_apart;
};

// What a section's format gives each of its glyphs: the baked font, the row height, the ascent and the
// letter spacing.
struct SectionFont {
  FontsImpl::Resolved font;
  float line_height = 0.0f;
  float ascent = 0.0f;
  float letter_spacing = 0.0f;
};
SectionFont section_font(FontsImpl& fonts, const TextFormat& format);
// The advance of a character set in the section's font, letter spacing included, as the layout takes
// it.
inline float glyph_advance(const SectionFont& f, char32_t c) {
  const ImFontGlyph* g = FontsImpl::glyph(f.font.font, c);
  return (g != nullptr ? g->AdvanceX * f.font.scale : 0.0f) + f.letter_spacing;
}

// Where a laid-out glyph's ink lies (points, in its galley's coordinates), or none for a glyph that
// draws nothing: the box of its baked bitmap.
std::optional<Rect> glyph_ink(FontsImpl& fonts, const Glyph& g);

// Lays a job out with the baked fonts (without the cache).
Galley lay_out_value(FontsImpl& fonts, LayoutJob job);
GalleyPtr lay_out(FontsImpl& fonts, LayoutJob job);
// The width lay_out gives the job when it lays it out on one row (an unwrapped job without line
// feeds, or with break_on_newline off), without making its glyphs: the same sums in the same order.
float row_width(FontsImpl& fonts, const LayoutJob& job);

}  // namespace qv::ui::detail
