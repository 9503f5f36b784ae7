// Sees Dear ImGui's font atlas and its FreeType builder (detail/fonts_impl.hpp). An atlas taken from
// the cache is put together with the builder's own steps (imgui_internal.h's ImFontAtlasBuild*), so
// that everything the toolkit derives from the glyphs (lookup tables, the tab glyph, the fallback
// glyph, the white pixel's and lines' coordinates) is derived as after a bake.
#include "kit/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>
#include <fcntl.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY  // the streaming state on the stack
#endif
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/file_read.hpp"
#include "base/heap.hpp"
#include "base/log.hpp"
#include "base/parallel.hpp"
#include "base/profile.hpp"
#include "base/shared_library.hpp"
#include "kit/detail/atlas_bake_door.hpp"
#include "kit/detail/atlas_cache.hpp"
#include "kit/detail/atlas_part.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/detail/unicode.hpp"

namespace qv::ui {

std::string_view FontFamily::display_name() const {
  switch (kind) {
    case Kind::Proportional:
      return "proportional";
    case Kind::Monospace:
      return "monospace";
    case Kind::Name:
      break;
  }
  return name;
}

FontData FontData::from_owned(std::vector<std::uint8_t> bytes, std::uint32_t index) {
  FontData d;
  d.owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  d.bytes = *d.owned;
  d.index = index;
  return d;
}

FontDefinitions FontDefinitions::defaults() {
  FontDefinitions d;
  FontData builtin;
  builtin.toolkit_default = true;
  d.font_data.emplace(std::string(kToolkitFaceKey), builtin);
  d.families.emplace_back(FontFamily::proportional(), std::vector<std::string>{std::string(kToolkitFaceKey)});
  d.families.emplace_back(FontFamily::monospace(), std::vector<std::string>{std::string(kToolkitFaceKey)});
  d.glyph_ranges = {{0x20, 0x7E}, {0xA0, 0xFF}};
  d.sizes = {13.0f, 14.0f};
  return d;
}

std::vector<std::string>* FontDefinitions::family(const FontFamily& f) {
  for (auto& [fam, keys] : families) {
    if (fam == f) return &keys;
  }
  return nullptr;
}

const std::vector<std::string>* FontDefinitions::family(const FontFamily& f) const {
  return const_cast<FontDefinitions*>(this)->family(f);
}

std::vector<std::string>& FontDefinitions::family_or_create(const FontFamily& f) {
  if (auto* keys = family(f)) return *keys;
  families.emplace_back(f, std::vector<std::string>{});
  return families.back().second;
}

std::vector<float> FontDefinitions::sizes_of(const FontFamily& f) const {
  std::vector<float> out;
  for (float s : sizes) {
    if (std::isfinite(s) && s > 0.0f) out.push_back(s);
  }
  for (const auto& [fam, extra] : extra_sizes) {
    if (!(fam == f)) continue;
    for (float s : extra) {
      if (std::isfinite(s) && s > 0.0f) out.push_back(s);
    }
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.empty()) out.push_back(14.0f);
  return out;
}

bool same_definitions(const FontDefinitions& a, const FontDefinitions& b) {
  const auto same_face = [](const auto& x, const auto& y) {
    const FontData &f = x.second, &g = y.second;
    return x.first == y.first && f.bytes.data() == g.bytes.data() && f.bytes.size() == g.bytes.size() &&
           f.index == g.index && f.tweak == g.tweak && f.owned == g.owned && f.toolkit_default == g.toolkit_default;
  };
  return a.families == b.families && a.glyph_ranges == b.glyph_ranges && a.sizes == b.sizes &&
         a.extra_sizes == b.extra_sizes && std::ranges::equal(a.font_data, b.font_data, same_face);
}

std::vector<GlyphRange> glyph_ranges_of(std::vector<char32_t> code_points) {
  std::vector<GlyphRange> out;
  const auto add = [&out](char32_t c) {
    if (!out.empty() && (c == out.back().last || c == out.back().last + 1)) {
      out.back().last = c;
    } else {
      out.push_back({c, c});
    }
  };
  // A list in order already (a face's coverage of the wanted characters, found once for each face
  // at every bake) is read straight through.
  if (std::ranges::is_sorted(code_points)) {
    for (char32_t c : code_points) add(c);
    return out;
  }
  // The interface's list holds every character of every translation, hundreds of thousands with
  // repeats, made at each start: code points are marked in a bit table, up to the largest of them
  // (at most the code space, 136 kB), and read back in order rather than sorted. A value past the
  // code space is sorted in with the others.
  constexpr char32_t kCodeSpace = 0x110000;
  const char32_t top = std::ranges::max(code_points);
  if (top >= kCodeSpace) {
    std::ranges::sort(code_points);
    for (char32_t c : code_points) add(c);
    return out;
  }
  std::vector<std::uint64_t> marked(top / 64 + 1);
  for (char32_t c : code_points) marked[c / 64] |= std::uint64_t{1} << (c % 64);
  for (std::size_t word = 0; word < marked.size(); ++word) {
    for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
      add(static_cast<char32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
  return out;
}

namespace detail {
namespace {

constexpr std::string_view kLog = "quorvel::ui";

// Sizes outside this range are not baked or laid out: they are taken as the nearest end.
constexpr float kMinSize = 1.0f;
constexpr float kMaxSize = 512.0f;

float sane_size(float s) {
  if (!std::isfinite(s)) return 14.0f;
  return std::clamp(s, kMinSize, kMaxSize);
}

// FontsImpl::bake: one count for every font system in the process, never giving a number twice.
std::uint64_t next_bake() {
  static std::atomic<std::uint64_t> bakes{0};
  return bakes.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

namespace {

// The atlas as the font system bakes it.
void configure_atlas(ImFontAtlas& atlas) {
  // The atlas is uploaded as one-channel coverage (the renderer swizzles it), so RGBA copies are never
  // asked for; one pixel of padding keeps bilinear sampling of neighbours out.
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = 0;
  atlas.TexGlyphPadding = 1;
  // The texture as tall as its glyphs, not the next power of two: up to half of it would be empty.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

void release_borrowed_of(ImFontAtlas& atlas, std::vector<const void*>& borrowed) {
  for (ImFontConfig& cfg : atlas.ConfigData) {
    if (std::ranges::find(borrowed, static_cast<const void*>(cfg.FontData)) != borrowed.end()) {
      cfg.FontDataOwnedByAtlas = false;
    }
  }
  borrowed.clear();
}

// Exchanges everything two atlases hold, field by field: the toolkit's atlas cannot be moved (its
// fonts point back at it, and the toolkit's context holds the live one's address) and a copy would
// copy every glyph. Each font is then pointed at the atlas that holds it; a font's configurations
// stay where they are, in storage the vectors exchange. The fields are this version's: another
// version may add some, hence the check.
static_assert(IMGUI_VERSION_NUM == 18600, "swap_atlases exchanges the atlas fields of Dear ImGui 1.86");
void swap_atlases(ImFontAtlas& a, ImFontAtlas& b) {
  using std::swap;
  swap(a.Flags, b.Flags);
  swap(a.TexID, b.TexID);
  swap(a.TexDesiredWidth, b.TexDesiredWidth);
  swap(a.TexGlyphPadding, b.TexGlyphPadding);
  swap(a.Locked, b.Locked);
  swap(a.TexReady, b.TexReady);
  swap(a.TexPixelsUseColors, b.TexPixelsUseColors);
  swap(a.TexPixelsAlpha8, b.TexPixelsAlpha8);
  swap(a.TexPixelsRGBA32, b.TexPixelsRGBA32);
  swap(a.TexWidth, b.TexWidth);
  swap(a.TexHeight, b.TexHeight);
  swap(a.TexUvScale, b.TexUvScale);
  swap(a.TexUvWhitePixel, b.TexUvWhitePixel);
  a.Fonts.swap(b.Fonts);
  a.CustomRects.swap(b.CustomRects);
  a.ConfigData.swap(b.ConfigData);
  swap(a.TexUvLines, b.TexUvLines);
  swap(a.FontBuilderIO, b.FontBuilderIO);
  swap(a.FontBuilderFlags, b.FontBuilderFlags);
  swap(a.PackIdMouseCursors, b.PackIdMouseCursors);
  swap(a.PackIdLines, b.PackIdLines);
  for (ImFont* font : a.Fonts) font->ContainerAtlas = &a;
  for (ImFont* font : b.Fonts) font->ContainerAtlas = &b;
}

}  // namespace

FontsImpl::KeptBake::KeptBake() { configure_atlas(atlas); }
FontsImpl::KeptBake::~KeptBake() { release_borrowed_of(atlas, borrowed); }

namespace {

// The characters of `wanted` (sorted) a face has in its character map; empty for a face FreeType
// cannot open.
std::vector<char32_t> face_coverage(FT_Library lib, const FontData& data, const std::vector<char32_t>& wanted) {
  std::vector<char32_t> out;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                         static_cast<FT_Long>(data.index), &face) != 0) {
    return out;
  }
  for (char32_t c : wanted) {
    if (FT_Get_Char_Index(face, c) != 0) out.push_back(c);
  }
  FT_Done_Face(face);
  return out;
}

std::string decimal(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The key of a bake: every input of the atlas's sources that the baked glyphs depend on, each face's
// bytes by their digest (`digests`, else taken once per face, however many sizes use it), the atlas's
// own settings, and the versions of the toolkit and of the FreeType that rasterises.
AtlasKey bake_key(const ImFontAtlas& atlas, FT_Library ft, const FontsImpl::FaceDigests& digests) {
  XXH3_state_t state;
  XXH3_INITSTATE(&state);
  XXH3_128bits_reset(&state);
  const auto put = [&](const auto& v) { XXH3_128bits_update(&state, &v, sizeof v); };
  FT_Int major = 0, minor = 0, patch = 0;
  if (ft != nullptr) FT_Library_Version(ft, &major, &minor, &patch);
  put(IMGUI_VERSION_NUM);
  put(major);
  put(minor);
  put(patch);
  put(sizeof(ImFontGlyph));
  put(atlas.Flags);
  put(atlas.TexDesiredWidth);
  put(atlas.TexGlyphPadding);
  put(atlas.FontBuilderFlags);
  put(atlas.Fonts.Size);
  std::map<std::pair<const void*, int>, XXH128_hash_t> faces;
  for (const ImFontConfig& cfg : atlas.ConfigData) {
    const auto face = std::pair(static_cast<const void*>(cfg.FontData), cfg.FontDataSize);
    auto it = faces.find(face);
    if (it == faces.end()) {
      const auto known = digests.find(std::pair(face.first, static_cast<std::size_t>(std::max(cfg.FontDataSize, 0))));
      XXH128_hash_t digest{};
      if (known != digests.end()) {
        digest.low64 = known->second.low;
        digest.high64 = known->second.high;
      } else {
        digest = XXH3_128bits(cfg.FontData, static_cast<std::size_t>(std::max(cfg.FontDataSize, 0)));
      }
      it = faces.emplace(face, digest).first;
    }
    put(it->second.low64);
    put(it->second.high64);
    put(cfg.FontDataSize);
    put(cfg.FontNo);
    put(cfg.SizePixels);
    put(cfg.OversampleH);
    put(cfg.OversampleV);
    put(cfg.PixelSnapH);
    put(cfg.GlyphExtraSpacing.x);
    put(cfg.GlyphExtraSpacing.y);
    put(cfg.GlyphOffset.x);
    put(cfg.GlyphOffset.y);
    put(cfg.GlyphMinAdvanceX);
    put(cfg.GlyphMaxAdvanceX);
    put(cfg.MergeMode);
    put(cfg.FontBuilderFlags);
    put(cfg.RasterizerMultiply);
    put(cfg.EllipsisChar);
    put(static_cast<int>(std::find(atlas.Fonts.begin(), atlas.Fonts.end(), cfg.DstFont) - atlas.Fonts.begin()));
    int pairs = 0;
    for (const ImWchar* r = cfg.GlyphRanges; r != nullptr && r[0] != 0; r += 2) ++pairs;
    put(pairs);
    if (pairs > 0) XXH3_128bits_update(&state, cfg.GlyphRanges, sizeof(ImWchar) * 2 * static_cast<std::size_t>(pairs));
  }
  const XXH128_hash_t h = XXH3_128bits_digest(&state);
  return {h.low64, h.high64};
}

// Storage from the toolkit's allocator, which an atlas frees as its texture's pixels.
struct ToolkitFree {
  void operator()(unsigned char* p) const { IM_FREE(p); }
};
using ToolkitBytes = std::unique_ptr<unsigned char[], ToolkitFree>;

// Whether a bake made from `made_from` at these pixels per point, largest atlas side and way of baking
// is the one the fonts want now of `wanted`: the one test for the live bake, a kept one and a read.
bool same_bake(const FontsImpl& fonts, const FontDefinitions& wanted, const FontDefinitions& made_from, float ppp,
               std::uint32_t max_atlas_side, bool bake_whole) {
  return ppp == fonts.ppp && max_atlas_side == fonts.max_atlas_side && bake_whole == fonts.bake_whole &&
         same_definitions(made_from, wanted);
}

// The same for a kept bake or a worker's read, which record their inputs under the same names.
template <class Bake>
bool made_for(const Bake& bake, const FontsImpl& fonts, const FontDefinitions& wanted) {
  return same_bake(fonts, wanted, bake.definitions, bake.ppp, bake.max_atlas_side, bake.bake_whole);
}

// Puts a kept bake back into an atlas whose fonts were added as for the bake (the key says they
// were), through the builder's own first and last steps; false, with nothing drawn from it, when the
// kept atlas does not fit these fonts. The texture is a copy of `s.pixels` (or of the width × height
// coverage bytes at `copy_of`, when given), or `pixels` itself when given (the coverage bytes at its
// start), which the atlas then owns; one refused is left to the caller.
bool restore_atlas(ImFontAtlas& atlas, const AtlasSnapshot& s, ToolkitBytes* pixels = nullptr,
                   const std::uint8_t* copy_of = nullptr) {
  if (s.fonts.size() != std::size_t(atlas.Fonts.Size)) return false;
  ImFontAtlasBuildInit(&atlas);
  if (s.rects.size() != std::size_t(atlas.CustomRects.Size)) return false;
  for (std::size_t i = 0; i < s.rects.size(); ++i) {
    const ImFontAtlasCustomRect& r = atlas.CustomRects[int(i)];
    if (r.Width != s.rects[i].width || r.Height != s.rects[i].height || r.Font != nullptr) return false;
  }
  for (ImFontConfig& cfg : atlas.ConfigData) {
    const auto at = std::find(atlas.Fonts.begin(), atlas.Fonts.end(), cfg.DstFont);
    if (at == atlas.Fonts.end()) return false;
    const CachedFont& f = s.fonts[std::size_t(at - atlas.Fonts.begin())];
    ImFontAtlasBuildSetupFont(&atlas, cfg.DstFont, &cfg, f.ascent, f.descent);
  }
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    if (atlas.Fonts[i]->ContainerAtlas != &atlas) return false;
  }
  atlas.ClearTexData();
  atlas.TexWidth = int(s.width);
  atlas.TexHeight = int(s.height);
  atlas.TexUvScale = ImVec2(1.0f / float(s.width), 1.0f / float(s.height));
  if (pixels != nullptr) {
    atlas.TexPixelsAlpha8 = pixels->release();
  } else {
    const std::size_t size = std::size_t(s.width) * s.height;
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(size));
    std::memcpy(atlas.TexPixelsAlpha8, copy_of != nullptr ? copy_of : s.pixels.data(), size);
  }
  for (std::size_t i = 0; i < s.rects.size(); ++i) {
    atlas.CustomRects[int(i)].X = s.rects[i].x;
    atlas.CustomRects[int(i)].Y = s.rects[i].y;
  }
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    ImFont& font = *atlas.Fonts[i];
    const CachedFont& f = s.fonts[std::size_t(i)];
    font.FontSize = f.font_size;
    font.MetricsTotalSurface = f.metrics_total_surface;
    font.Glyphs.resize(int(f.glyphs.size()));
    for (std::size_t g = 0; g < f.glyphs.size(); ++g) {
      const CachedGlyph& c = f.glyphs[g];
      ImFontGlyph& out = font.Glyphs[int(g)];
      out.Colored = c.colored ? 1 : 0;
      out.Visible = c.visible ? 1 : 0;
      out.Codepoint = c.codepoint;
      out.AdvanceX = c.advance_x;
      out.X0 = c.x0;
      out.Y0 = c.y0;
      out.X1 = c.x1;
      out.Y1 = c.y1;
      out.U0 = c.u0;
      out.V0 = c.v0;
      out.U1 = c.u1;
      out.V1 = c.v1;
    }
    font.DirtyLookupTables = true;
  }
  ImFontAtlasBuildFinish(&atlas);
  return true;
}

// How many bakes are kept beside each other: a person switching between two languages or two
// displays' scales, and the window tests that do so many times over, take each from its own file
// instead of baking it again over the one file of the other (a bake costs about a second, each file
// some 13 MB).
constexpr std::size_t kKeptAtlases = 4;

// Each bake's file, beside the file the fonts were given and named after it and the bake's key
// (interface-fonts-<key>.atlas), so that bakes of other inputs do not replace it.
std::filesystem::path kept_atlas_file(const std::filesystem::path& base, const AtlasKey& key) {
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(key[0]),
                static_cast<unsigned long long>(key[1]));
  return base.parent_path() / (base.stem().string() + "-" + hex + base.extension().string());
}

// A kept bake as read: its glyphs and rectangles, and its texture's pixels at the start of `pixels`.
struct KeptAtlas {
  AtlasSnapshot atlas;  // pixels empty
  ToolkitBytes pixels;
};

// The file's bytes in storage of the toolkit's allocator (at least one byte), as many as it held
// when read (fewer for a file that shrank meanwhile, which its digest then refuses), up to
// `max_bytes`; none for a file that cannot be read or is not a regular file. Not filled with zeros
// first: the read writes every byte counted.
std::optional<std::pair<ToolkitBytes, std::size_t>> read_into_toolkit_bytes(const std::filesystem::path& path,
                                                                            std::uint64_t max_bytes) {
  ToolkitBytes bytes;
  const auto read = file::read_regular_into(path, max_bytes, [&](std::size_t size) {
    bytes.reset(static_cast<unsigned char*>(IM_ALLOC(std::max<std::size_t>(size, 1))));
    return bytes.get();
  });
  if (!read) return std::nullopt;
  return std::pair(std::move(bytes), *read);
}

// The file is read once, into the storage that becomes the atlas's texture: its coverage bytes are
// moved down to the start, over the header, and the rest is left unused past them.
std::optional<KeptAtlas> read_kept_atlas(const std::filesystem::path& file, const AtlasKey& key) {
  auto read = read_into_toolkit_bytes(file, kMaxAtlasCacheBytes);
  if (!read) return std::nullopt;
  auto& [bytes, size] = *read;
  auto atlas = read_atlas_cache_in_place(std::span<const std::uint8_t>(bytes.get(), size), key);
  if (!atlas) {
    log::debug(kLog, "the interface font cache " + file.string() + " is damaged or of other fonts; they are baked anew");
    return std::nullopt;
  }
  std::memmove(bytes.get(), bytes.get() + atlas->pixels_at, std::size_t(atlas->atlas.width) * atlas->atlas.height);
  // Used now: the last to go when the kept bakes are too many.
  std::error_code ignored;
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ignored);
  return KeptAtlas{std::move(atlas->atlas), std::move(bytes)};
}

}  // namespace

// Frees storage of the toolkit's allocation function as it was made, uncounted.
struct RawToolkitFree {
  ImGuiMemFreeFunc free = nullptr;
  void* user = nullptr;
  void operator()(std::uint8_t* p) const { free(p, user); }
};

struct FontsImpl::Fetch {
  FontDefinitions definitions;  // holds the faces' bytes the key was taken of
  float ppp = 0.0f;
  std::uint32_t max_atlas_side = 0;
  bool bake_whole = false;
  AtlasKey key{};
  // Set by the worker, which writes what follows only before it sets it; read once it is set.
  std::atomic<bool> done = false;
  std::optional<AtlasInPlace> atlas;  // none: no file, or one damaged or of other fonts
  // The file's bytes, the texture's coverage bytes moved to their start, in storage of the toolkit's
  // own allocation function called straight (the toolkit's counting wrapper is not thread-safe), so
  // that the atlas can take the storage as its texture as it is: a copy on the window's thread would
  // fault in as many fresh pages as the read did.
  using RawFree = RawToolkitFree;
  ImGuiMemAllocFunc alloc = nullptr;
  std::unique_ptr<std::uint8_t[], RawFree> bytes;
  // The definitions as the key was planned, kept for the bake that takes the read (key_of's plan):
  // the bake then plans nothing again.
  std::unique_ptr<KeptBake> plan;
  TextureAhead ahead;
  std::thread worker;

  ~Fetch() {
    if (worker.joinable()) worker.join();
  }
  bool ready() const { return done.load(std::memory_order_acquire); }
};

FontsImpl::FontsImpl() { configure_atlas(atlas); }

FontsImpl::~FontsImpl() {
  fetch.reset();  // a read under way is waited for: it writes into the fetch
  release_borrowed();
  if (freetype != nullptr) FT_Done_FreeType(static_cast<FT_Library>(freetype));
}

namespace {

// Restores a worker's read into the atlas. The read's storage becomes the toolkit's, counted as its
// allocations are, while the toolkit allocates as it did when the read began; else its pixels are
// copied. False when the read does not fit the atlas's fonts.
bool restore_fetched(ImFontAtlas& atlas, FontsImpl::Fetch& fetched) {
  ImGuiMemAllocFunc alloc_now = nullptr;
  ImGuiMemFreeFunc free_now = nullptr;
  void* user_now = nullptr;
  ImGui::GetAllocatorFunctions(&alloc_now, &free_now, &user_now);
  const FontsImpl::Fetch::RawFree& made_by = fetched.bytes.get_deleter();
  if (alloc_now != fetched.alloc || free_now != made_by.free || user_now != made_by.user) {
    return restore_atlas(atlas, fetched.atlas->atlas, nullptr, fetched.bytes.get());
  }
  if (ImGuiContext* ctx = ImGui::GetCurrentContext()) ++ctx->IO.MetricsActiveAllocations;
  ToolkitBytes pixels(fetched.bytes.release());
  fetched.ahead.pixels = nullptr;  // the atlas's now, or freed
  return restore_atlas(atlas, fetched.atlas->atlas, &pixels);
}

// A worker's whole part of taking a kept atlas: the file read into plain memory, its digest checked,
// its glyphs parsed. Nothing of the toolkit's.
void fetch_kept_atlas(FontsImpl::Fetch& fetch, const std::filesystem::path& file) {
  std::unique_ptr<std::uint8_t[], FontsImpl::Fetch::RawFree> bytes(nullptr, fetch.bytes.get_deleter());
  const auto read = file::read_regular_into(file, kMaxAtlasCacheBytes, [&](std::size_t size) {
    bytes.reset(static_cast<std::uint8_t*>(fetch.alloc(std::max<std::size_t>(size, 1), bytes.get_deleter().user)));
    return bytes.get();
  });
  if (read) {
    if (auto atlas = read_atlas_cache_in_place(std::span<const std::uint8_t>(bytes.get(), *read), fetch.key)) {
      std::memmove(bytes.get(), bytes.get() + atlas->pixels_at, std::size_t(atlas->atlas.width) * atlas->atlas.height);
      atlas->pixels_at = 0;
      fetch.atlas = std::move(atlas);
      fetch.bytes = std::move(bytes);
      std::error_code ignored;  // used now: the last to go when the kept bakes are too many
      std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ignored);
    }
  }
  fetch.done.store(true, std::memory_order_release);
}

// Leaves the kKeptAtlases bakes beside `base` used last and removes the others, and the one file of
// every bake that earlier versions kept under `base` itself.
void prune_kept_atlases(const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove(base, ec);
  const std::string prefix = base.stem().string() + "-", extension = base.extension().string();
  const std::size_t name_size = prefix.size() + 32 + extension.size();
  std::vector<std::pair<fs::file_time_type, fs::path>> kept;
  for (fs::directory_iterator it(base.parent_path().empty() ? fs::path(".") : base.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != name_size || !name.starts_with(prefix) || !name.ends_with(extension)) continue;
    std::error_code time_ec;
    const auto time = fs::last_write_time(it->path(), time_ec);
    if (!time_ec) kept.emplace_back(time, it->path());
  }
  if (kept.size() <= kKeptAtlases) return;
  std::ranges::sort(kept, std::ranges::greater{});
  for (std::size_t i = kKeptAtlases; i < kept.size(); ++i) fs::remove(kept[i].second, ec);
}

// Written beside itself and renamed into place, so a reader never sees half a file; several runs
// writing at once leave one whole file.
void keep_atlas(const std::filesystem::path& file, const AtlasSnapshot& atlas, const AtlasKey& key) {
  if (file.has_parent_path()) {
    if (auto made = profile::make_private_dirs(file.parent_path()); !made) {
      log::debug(kLog, "the interface font cache is not kept: " + made.error());
      return;
    }
  }
  const std::vector<std::uint8_t> bytes = write_atlas_cache(atlas, key);
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    done += std::size_t(n);
  }
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    log::debug(kLog, "the interface font cache " + file.string() + " could not be written");
  }
}

}  // namespace

void FontsImpl::release_borrowed() { release_borrowed_of(atlas, borrowed); }

namespace {

// The middle of the advances the font gives the characters of [a, b] it has, or none.
std::optional<float> median_advance(ImFont& font, char32_t a, char32_t b) {
  std::vector<float> advances;
  for (char32_t c = a; c <= b; ++c) {
    if (const ImFontGlyph* g = font.FindGlyphNoFallback(static_cast<ImWchar>(c))) advances.push_back(g->AdvanceX);
  }
  if (advances.empty()) return std::nullopt;
  std::ranges::nth_element(advances, advances.begin() + static_cast<std::ptrdiff_t>(advances.size() / 2));
  return advances[advances.size() / 2];
}

// The Arabic and Hebrew faces leave their vowel signs and points to their anchor tables: each mark
// takes no room and starts at its pen position, so that the toolkit, which draws a mark where the
// glyph before it ends, would show it past its letter, over the neighbour (or in the space before a
// word). Moved back by half a letter of its script, a mark the toolkit draws itself (a button's or a
// list row's text in display order) stands about over its letter; the interface's own layout
// (text.cpp) then centres every mark on its letter's ink exactly. Marks drawn to the left of their pen
// (the Latin faces', made for the glyph before them) are left as they are.
void hang_marks_over_their_letters(ImFontAtlas& atlas) {
  for (ImFont* font : atlas.Fonts) {
    const std::optional<float> arabic = median_advance(*font, 0xFE8D, 0xFEF4);
    const std::optional<float> hebrew = median_advance(*font, 0x05D0, 0x05EA);
    for (ImFontGlyph& g : font->Glyphs) {
      const char32_t c = g.Codepoint;
      if (g.AdvanceX != 0.0f || g.X0 < 0.0f || !detail::is_combining_mark(c)) continue;
      const std::optional<float> letter = (c >= 0x0590 && c <= 0x05FF) ? hebrew
                                          : (c >= 0x0600 && c <= 0x08FF) ? arabic
                                                                           : std::nullopt;
      if (!letter) continue;
      const float shift = std::round(-*letter * 0.5f - (g.X0 + g.X1) * 0.5f);
      g.X0 += shift;
      g.X1 += shift;
    }
  }
}

// Every solid shape the toolkit draws samples one point of the atlas, its white pixel, which the
// toolkit puts at the centre of the first texel of a block of 2x2 white texels (the start of the mouse
// cursors' rectangle, or the whole rectangle without cursors) as (x + 0.5) times one over the
// texture's side, in floats. One over a side is exact only for powers of two: for other sides the
// point comes out a float step before or past the centre, and a step before it takes in, bilinearly,
// the texel before the block (at the top of the texture, whatever the edge's clamping gives), so two
// bakes of the same glyphs in textures of other heights, grouped and whole, fill from different
// texels. A quarter texel before the block's middle the point reads the block's four texels, three
// quarters and a quarter along each side, however it rounds. Without the block the point stays where
// the toolkit put it.
void sample_white_inside_its_block(ImFontAtlas& atlas) {
  if (atlas.PackIdMouseCursors < 0 || atlas.TexPixelsAlpha8 == nullptr || atlas.TexWidth <= 0 ||
      atlas.TexHeight <= 0) {
    return;
  }
  const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(atlas.PackIdMouseCursors);
  if (r == nullptr || !r->IsPacked() || r->Width < 2 || r->Height < 2 || r->X + 2 > atlas.TexWidth ||
      r->Y + 2 > atlas.TexHeight) {
    return;
  }
  for (int y = r->Y; y < r->Y + 2; ++y) {
    for (int x = r->X; x < r->X + 2; ++x) {
      if (atlas.TexPixelsAlpha8[std::size_t(y) * std::size_t(atlas.TexWidth) + std::size_t(x)] != 0xFF) return;
    }
  }
  atlas.TexUvWhitePixel =
      ImVec2((float(r->X) + 0.75f) / float(atlas.TexWidth), (float(r->Y) + 0.75f) / float(atlas.TexHeight));
}

// The planned fonts are baked in this many groups, each in an atlas of its own on one of the parallel
// pool's threads, and the groups' textures are put side by side into one. The count is fixed, not the
// cores': the texture's layout then does not depend on the machine (the glyphs would not either way).
constexpr std::size_t kBakeGroups = 4;
// How wide each group's column of the texture is. The toolkit's packer looks along the whole width for each glyph's
// place, so groups a quarter of the width pack their glyphs in about a quarter of the time (a first
// start bakes in 530-580 ms instead of 610-710 with groups as wide as the whole, on two cores).
constexpr int kGroupWidth = 1024;

// Bakes the fonts planned in `atlas` (added, not built) in kBakeGroups atlases at once and puts them
// together into what one bake of them would have made, glyph for glyph: the same coverage of every
// glyph and the same metrics, at other places of the texture. Each group is baked in columns `stride`
// wide, less the padding the toolkit keeps between glyphs (its glyphs can reach the right and bottom
// edges of their own texture, and a neighbour's texel there would be sampled with them); the groups
// stand in as many columns as `most_width` holds, one under another in a column.
// Rasterising and hinting every glyph at every size is most of a first start, and the glyphs of one
// font do not depend on another's. None when a group's bake fails or the columns would be taller than
// `max_side` (the caller then bakes the atlas whole).
//
// The toolkit counts its allocations in its current context without a lock, and the groups' bakes
// allocate through it: the context is unset while they run, this thread waiting for them. Given the
// plugin's `door`, the groups are baked by its own copy of the toolkit instead, which counts nowhere:
// then the window's toolkit is not touched (nor its context unset), and this may run on a worker
// while the window draws, the atlas read only.
using AtlasBakeDoor = decltype(&::qv_bake_atlas_part);
std::optional<AtlasSnapshot> bake_in_groups(const ImFontAtlas& atlas, int stride, int most_width, std::uint32_t max_side,
                                            AtlasBakeDoor door = nullptr) {
  const int fonts = atlas.Fonts.Size;
  const int pad = std::max(atlas.TexGlyphPadding, 1);
  const int group_width = stride - pad;
  if (fonts < 2 || group_width <= 0 || most_width < stride) return std::nullopt;
  // Each font's cost, about its glyphs' count times their area: the groups are balanced by it, the
  // largest fonts first, each to the group with the least so far.
  std::vector<double> cost(std::size_t(fonts), 0.0);
  std::vector<int> font_of_config;
  for (const ImFontConfig& cfg : atlas.ConfigData) {
    const auto at = std::find(atlas.Fonts.begin(), atlas.Fonts.end(), cfg.DstFont);
    if (at == atlas.Fonts.end()) return std::nullopt;
    const int font = int(at - atlas.Fonts.begin());
    font_of_config.push_back(font);
    double glyphs = 224;  // the toolkit's face, Latin-1
    if (cfg.GlyphRanges != nullptr) {
      glyphs = 0;
      for (const ImWchar* r = cfg.GlyphRanges; r[0] != 0; r += 2) glyphs += double(r[1]) - r[0] + 1;
    }
    cost[std::size_t(font)] += glyphs * (double(cfg.SizePixels) + 4.0) * (double(cfg.SizePixels) + 4.0);
  }
  std::vector<int> order(static_cast<std::size_t>(fonts));
  for (int i = 0; i < fonts; ++i) order[std::size_t(i)] = i;
  std::ranges::stable_sort(order, [&](int a, int b) { return cost[std::size_t(a)] > cost[std::size_t(b)]; });
  const std::size_t groups = std::min<std::size_t>(kBakeGroups, std::size_t(fonts));
  std::vector<double> load(groups, 0.0);
  std::vector<std::size_t> group_of(std::size_t(fonts), 0);
  for (int font : order) {
    const std::size_t g = std::size_t(std::ranges::min_element(load) - load.begin());
    group_of[std::size_t(font)] = g;
    load[g] += cost[std::size_t(font)];
  }

  std::vector<std::optional<AtlasSnapshot>> baked(groups);
  const auto bake_group = [&](std::size_t g) {
    AtlasPart part;
    part.builder_flags = atlas.FontBuilderFlags;
    part.glyph_padding = atlas.TexGlyphPadding;
    part.width = group_width;
    // The toolkit's own rectangles (cursors, lines) once, in the first group, where the whole atlas's
    // are taken from.
    part.flags = atlas.Flags | (g == 0 ? 0 : ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines);
    for (int c = 0; c < atlas.ConfigData.Size; ++c) {
      if (group_of[std::size_t(font_of_config[std::size_t(c)])] != g) continue;
      part.configs.push_back(atlas.ConfigData[c]);
      part.configs.back().DstFont = nullptr;
    }
    if (door == nullptr) {
      baked[g] = bake_part(part, atlas.FontBuilderIO);
    } else if (AtlasSnapshot out; door(part, out)) {
      baked[g] = std::move(out);
    }
  };
  if (door != nullptr) {
    parallel::for_each_index(groups, groups - 1, bake_group);
  } else {
    ImGuiContext* const context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    parallel::for_each_index(groups, groups - 1, bake_group);
    ImGui::SetCurrentContext(context);
  }

  // Group g in column g modulo the columns, under the groups before it there; the first group, which
  // holds the toolkit's rectangles, at the top left.
  const std::size_t columns = std::min<std::size_t>(groups, std::size_t(most_width / stride));
  std::vector<std::uint32_t> column_height(columns, 0), left(groups, 0), top(groups, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    if (!baked[g] || baked[g]->width != std::uint32_t(group_width)) return std::nullopt;
    left[g] = std::uint32_t(g % columns) * std::uint32_t(stride);
    top[g] = column_height[g % columns];
    column_height[g % columns] += baked[g]->height + std::uint32_t(pad);
  }
  AtlasSnapshot whole;
  whole.width = std::uint32_t(columns) * std::uint32_t(stride);
  whole.height = std::ranges::max(column_height);
  if (whole.height > std::min(max_side, kMaxAtlasSide) || whole.width > std::min(max_side, kMaxAtlasSide)) {
    return std::nullopt;
  }
  whole.pixels.resize(std::size_t(whole.width) * whole.height);
  for (std::size_t g = 0; g < groups; ++g) {
    const AtlasSnapshot& part = *baked[g];
    for (std::uint32_t y = 0; y < part.height; ++y) {
      std::memcpy(whole.pixels.data() + std::size_t(top[g] + y) * whole.width + left[g],
                  part.pixels.data() + std::size_t(y) * part.width, part.width);
    }
  }
  whole.rects = baked[0]->rects;
  // Each group's fonts in the whole atlas's order, their glyphs' texture coordinates moved to where
  // the group stands, computed as the builder computes them (a pixel over the texture's side).
  std::vector<std::size_t> next(groups, 0);
  const float w = float(whole.width), h = float(whole.height);
  for (int font = 0; font < fonts; ++font) {
    const std::size_t g = group_of[std::size_t(font)];
    AtlasSnapshot& part = *baked[g];
    if (next[g] >= part.fonts.size()) return std::nullopt;
    CachedFont f = std::move(part.fonts[next[g]++]);
    const double pw = part.width, ph = part.height;
    for (CachedGlyph& glyph : f.glyphs) {
      glyph.u0 = float(std::lround(glyph.u0 * pw) + left[g]) / w;
      glyph.u1 = float(std::lround(glyph.u1 * pw) + left[g]) / w;
      glyph.v0 = float(std::lround(glyph.v0 * ph) + top[g]) / h;
      glyph.v1 = float(std::lround(glyph.v1 * ph) + top[g]) / h;
    }
    whole.fonts.push_back(std::move(f));
  }
  return whole;
}

// The live bake and a kept one change places.
void exchange_bakes(FontsImpl& fonts, FontsImpl::KeptBake& kept) {
  using std::swap;
  swap_atlases(fonts.atlas, kept.atlas);
  swap(fonts.families, kept.families);
  swap(fonts.slots, kept.slots);
  swap(fonts.ranges, kept.ranges);  // the deques' elements stay where the atlases point
  swap(fonts.borrowed, kept.borrowed);
  swap(fonts.baked_definitions, kept.definitions);
  swap(fonts.baked_ppp, kept.ppp);
  swap(fonts.glyph_ppp, kept.glyph_ppp);
  swap(fonts.baked_max_atlas_side, kept.max_atlas_side);
  swap(fonts.baked_whole, kept.bake_whole);
  swap(fonts.atlas_from_cache, kept.atlas_from_cache);
}

void drop_kept_bake(FontsImpl& fonts, std::unique_ptr<FontsImpl::KeptBake> kept) {
  if (kept->atlas.TexID != ImTextureID{}) fonts.dropped_textures.push_back(kept->atlas.TexID);
}

// Only bakes of faces of their own are kept: the toolkit's face alone, or the fallback to it after a
// failed bake, bakes in a moment.
bool worth_keeping(const FontsImpl& fonts) { return fonts.generation > 0 && !fonts.borrowed.empty(); }

// Puts back the kept bake of the definitions at the pixels per point, when there is one, and sets
// the live one aside in its place; false when there is none.
bool put_back_kept_bake(FontsImpl& fonts) {
  const auto hit = std::ranges::find_if(fonts.kept_bakes, [&](const std::unique_ptr<FontsImpl::KeptBake>& k) {
    return made_for(*k, fonts, fonts.definitions);
  });
  if (hit == fonts.kept_bakes.end()) return false;
  std::unique_ptr<FontsImpl::KeptBake> kept = std::move(*hit);
  fonts.kept_bakes.erase(hit);
  const bool keep_live = worth_keeping(fonts);
  exchange_bakes(fonts, *kept);
  if (keep_live) {
    fonts.kept_bakes.push_front(std::move(kept));
  } else {
    drop_kept_bake(fonts, std::move(kept));
  }
  return true;
}

// Sets the live bake aside before another is made, the one used longest ago going past kKeptBakes.
// The live atlas is left empty, as made, so the next bake's texture gets a name of its own.
void set_live_bake_aside(FontsImpl& fonts) {
  if (!worth_keeping(fonts)) return;
  auto kept = std::make_unique<FontsImpl::KeptBake>();
  exchange_bakes(fonts, *kept);
  fonts.kept_bakes.push_front(std::move(kept));
  while (fonts.kept_bakes.size() > FontsImpl::kKeptBakes) {
    drop_kept_bake(fonts, std::move(fonts.kept_bakes.back()));
    fonts.kept_bakes.pop_back();
  }
}

// The plugin that bakes apart from the window's toolkit, opened once for the process; none (said in
// the log once) when it is missing, and an atlas no file was kept for is then baked on the window's
// thread, as it always was.
AtlasBakeDoor atlas_bake_door() {
  static const std::expected<AtlasBakeDoor, std::string> door =
      shared_library::open_plugin<std::remove_pointer_t<AtlasBakeDoor>>("libqv_atlas_bake_door.so", "qv_bake_atlas_part");
  return door ? *door : nullptr;
}

// The fonts planned in `atlas` baked by the plugin in one atlas of their own, as the atlas's own build
// would bake them: the grouped bake's fallback, away from the window's toolkit.
std::optional<AtlasSnapshot> bake_whole_apart(const ImFontAtlas& atlas, AtlasBakeDoor door) {
  AtlasPart part;
  part.flags = atlas.Flags;
  part.builder_flags = atlas.FontBuilderFlags;
  part.glyph_padding = atlas.TexGlyphPadding;
  part.width = atlas.TexDesiredWidth;
  for (const ImFontConfig& cfg : atlas.ConfigData) {
    part.configs.push_back(cfg);
    part.configs.back().DstFont = nullptr;  // each font made again in order, its merged faces after it
  }
  if (AtlasSnapshot out; door(part, out)) return out;
  return std::nullopt;
}

// A worker's whole part of baking an atlas no file was kept for: the plan's fonts baked in groups by
// the plugin (whole when they cannot be grouped), the window's toolkit untouched, written as the kept
// file, then read back as any kept atlas is (fetch_kept_atlas), so that the swap takes it as it takes
// a read, texture made ahead and all. A bake that fails or is not written leaves the fetch without an
// atlas: the swap then bakes on the window's thread, as without a worker. `tables` is what the swap
// will allocate for the fonts' lookup tables (see prepare).
void bake_kept_atlas(FontsImpl::Fetch& fetch, AtlasBakeDoor door, FontsImpl::GroupPlan groups, std::uint32_t max_side,
                     const std::filesystem::path& base, const std::filesystem::path& file, std::size_t tables) {
  const auto t0 = std::chrono::steady_clock::now();
  try {
    std::optional<AtlasSnapshot> baked = bake_in_groups(fetch.plan->atlas, groups.stride, groups.most, max_side, door);
    if (!baked) baked = bake_whole_apart(fetch.plan->atlas, door);
    if (baked && baked->width <= max_side && baked->height <= max_side && cache_takes(baked->width, baked->height)) {
      keep_atlas(file, *baked, fetch.key);
      prune_kept_atlases(base);
      heap::expect_burst(baked->pixels.size() * 2 + tables);
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      log::debug(kLog, "the interface fonts baked aside in " + std::to_string(static_cast<int>(ms)) + " ms: atlas " +
                           std::to_string(baked->width) + " x " + std::to_string(baked->height));
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does everywhere else (the render worker's too): it
    // is not a reason to bake again on the window's thread.
    throw;
  } catch (const std::exception& e) {  // a file not written: as a bake that failed
    log::debug(kLog, std::string("the interface fonts could not be baked aside: ") + e.what());
  }
  fetch_kept_atlas(fetch, file);
}

}  // namespace

void FontsImpl::build() { (void)build_atlas(false); }

std::optional<AtlasKey> FontsImpl::key_of(const FontDefinitions& planned, std::unique_ptr<KeptBake>* plan) {
  // The live bake waits aside, untouched, while the definitions are planned in its place; then the
  // two change places again, and the plan is kept or let go (its atlas cleared, borrowing nothing).
  auto aside = std::make_unique<KeptBake>();
  exchange_bakes(*this, *aside);
  FontDefinitions given = std::exchange(definitions, planned);
  planned_groups.reset();
  const std::optional<AtlasKey> key = build_atlas(true);
  const std::optional<GroupPlan> groups = std::exchange(planned_groups, std::nullopt);
  definitions = std::move(given);
  exchange_bakes(*this, *aside);
  if (key && plan != nullptr) {
    aside->groups = groups;
    *plan = std::move(aside);
  }
  return key;
}

void FontsImpl::drop_fetch(std::unique_ptr<Fetch> f) {
  if (f && f->ahead.texture != ImTextureID{}) dropped_textures.push_back(f->ahead.texture);
}

FontsImpl::TextureAhead* FontsImpl::texture_ahead() {
  if (!uploads_ahead || !fetch || !fetch->ready() || !fetch->atlas || !fetch->bytes) return nullptr;
  TextureAhead& ahead = fetch->ahead;
  if (ahead.pixels == nullptr) {
    ahead.pixels = fetch->bytes.get();
    ahead.width = int(fetch->atlas->atlas.width);
    ahead.height = int(fetch->atlas->atlas.height);
  }
  return ahead.rows_done < ahead.height ? &ahead : nullptr;
}

bool FontsImpl::prepare(const FontDefinitions& wanted) {
  if (atlas_cache_file.empty()) return true;
  if (generation > 0 && !dirty &&
      same_bake(*this, wanted, baked_definitions, baked_ppp, baked_max_atlas_side, baked_whole)) {
    return true;
  }
  for (const std::unique_ptr<KeptBake>& k : kept_bakes) {
    if (made_for(*k, *this, wanted)) return true;
  }
  if (fetch) {
    if (!fetch->ready()) return false;
    if (made_for(*fetch, *this, wanted)) return texture_ahead() == nullptr;
    drop_fetch(std::move(fetch));
  }
  std::unique_ptr<KeptBake> plan;
  const std::optional<AtlasKey> key = key_of(wanted, &plan);
  if (!key) return true;
  std::filesystem::path file = kept_atlas_file(atlas_cache_file, *key);
  std::error_code ec;
  // No file kept: baked aside on the worker when the plan can be grouped and the plugin is there, else
  // here by the swap's pass.
  const bool kept = std::filesystem::is_regular_file(file, ec);
  const std::optional<FontsImpl::GroupPlan> groups = plan ? plan->groups : std::nullopt;
  const AtlasBakeDoor door = kept || !groups ? nullptr : atlas_bake_door();
  if (!kept && door == nullptr) return true;
  auto next = std::make_unique<Fetch>();
  next->definitions = wanted;
  next->ppp = ppp;
  next->max_atlas_side = max_atlas_side;
  next->bake_whole = bake_whole;
  next->key = *key;
  next->plan = std::move(plan);
  ImGuiMemFreeFunc free_func = nullptr;
  ImGui::GetAllocatorFunctions(&next->alloc, &free_func, &next->bytes.get_deleter().user);
  next->bytes.get_deleter().free = free_func;
  // What taking the read will allocate on this thread, some frames from now: the texture (a file is
  // mostly its pixels; llvmpipe clears a new texture's storage) and the glyphs, then each font's two
  // lookup tables over the 16-bit code points. Made resident ahead meanwhile, the fresh memory costs
  // those frames no page faults (about 5 ms a 2 MB page on these machines).
  // A bake's worker asks for the same once it has written the file.
  std::error_code size_error;
  const std::uintmax_t file_bytes = kept ? std::filesystem::file_size(file, size_error) : 0;
  const std::size_t tables = std::size_t(next->plan ? next->plan->atlas.Fonts.Size : 0) * 0x10000 *
                             (sizeof(float) + sizeof(ImWchar));
  try {
    if (kept) {
      next->worker = std::thread([f = next.get(), file = std::move(file)] { fetch_kept_atlas(*f, file); });
    } else {
      next->worker = std::thread([f = next.get(), door, g = *groups, side = max_atlas_side, base = atlas_cache_file,
                                  file = std::move(file), tables] { bake_kept_atlas(*f, door, g, side, base, file, tables); });
    }
  } catch (const std::system_error& e) {
    log::debug(kLog, std::string("the interface font cache is read or baked on the window's thread: ") + e.what());
    return true;
  }
  if (kept && !size_error && file_bytes < kMaxAtlasCacheBytes) heap::expect_burst(std::size_t(file_bytes) * 2 + tables);
  fetch = std::move(next);
  return false;
}

namespace {

// The bake of a worker's read for the definitions as they were planned when it began (key_of's
// plan): the plan takes the place of the live atlas, which was set aside, and the read is restored
// into it, with the texture made ahead of it when that is whole. False, with the plan and the read let
// go and the live atlas empty again, when the read does not fit the plan.
bool take_planned_read(FontsImpl& fonts) {
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<FontsImpl::Fetch> fetched = std::move(fonts.fetch);
  exchange_bakes(fonts, *fetched->plan);
  if (!restore_fetched(fonts.atlas, *fetched)) {
    log::debug(kLog, "the interface font cache does not fit the fonts; they are baked anew");
    exchange_bakes(fonts, *fetched->plan);
    fonts.drop_fetch(std::move(fetched));
    return false;
  }
  const FontsImpl::TextureAhead& ahead = fetched->ahead;
  if (ahead.texture != ImTextureID{} && ahead.rows_done >= ahead.height && ahead.width == fonts.atlas.TexWidth &&
      ahead.height == fonts.atlas.TexHeight) {
    fonts.atlas.SetTexID(ahead.texture);
    fonts.texture_made_ahead = true;
    fetched->ahead.texture = {};
  }
  fonts.drop_fetch(std::move(fetched));  // with its texture, when it was not whole
  hang_marks_over_their_letters(fonts.atlas);  // kept as baked
  sample_white_inside_its_block(fonts.atlas);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  log::debug(kLog, "the interface fonts taken from the cache in " + std::to_string(static_cast<int>(ms)) +
                       " ms: " + std::to_string(fonts.atlas.Fonts.Size) + " fonts, atlas " +
                       std::to_string(fonts.atlas.TexWidth) + " x " + std::to_string(fonts.atlas.TexHeight));
  fonts.atlas_from_cache = true;
  fonts.baked_ppp = fonts.ppp;  // glyph_ppp came with the plan
  fonts.baked_definitions = fonts.definitions;
  fonts.baked_max_atlas_side = fonts.max_atlas_side;
  fonts.baked_whole = fonts.bake_whole;
  fonts.dirty = false;
  ++fonts.generation;
  fonts.bake = next_bake();
  fonts.cache.clear();
  return true;
}

}  // namespace

std::optional<AtlasKey> FontsImpl::build_atlas(bool only_the_key) {
  if (!only_the_key) texture_made_ahead = false;
  if (only_the_key) {
    // Planned only: nothing is set aside or put back.
  } else if (put_back_kept_bake(*this)) {
    log::debug(kLog, "the interface fonts put back as they were last baked for these faces: " +
                         std::to_string(atlas.Fonts.Size) + " fonts, atlas " + std::to_string(atlas.TexWidth) + " x " +
                         std::to_string(atlas.TexHeight));
    dirty = false;
    ++generation;
    bake = next_bake();
    cache.clear();
    return std::nullopt;
  }
  if (!only_the_key) set_live_bake_aside(*this);
  release_borrowed();
  atlas.Clear();
  families.clear();
  slots.clear();
  ranges.clear();
  if (!only_the_key && fetch && fetch->ready() && fetch->atlas && fetch->plan &&
      made_for(*fetch, *this, definitions)) {
    const AtlasKey key = fetch->key;
    if (take_planned_read(*this)) return key;
  }

  // The wanted characters, as the toolkit can hold them.
  std::vector<char32_t> wanted;
  for (const GlyphRange& r : definitions.glyph_ranges) {
    const char32_t first = std::max<char32_t>(r.first, 1);
    const char32_t last = std::min<char32_t>(r.last, 0xFFFF);
    for (char32_t c = first; c <= last && c >= first; ++c) wanted.push_back(c);
  }
  std::ranges::sort(wanted);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.empty()) {
    for (char32_t c = 0x20; c <= 0x7E; ++c) wanted.push_back(c);
  }
  if (wanted != coverage_of) {
    coverage.clear();
    coverage_of = wanted;
  }
  const auto covered = [&](const FontData& data) -> const std::vector<char32_t>& {
    const auto key = std::pair(static_cast<const void*>(data.bytes.data()), data.index);
    auto it = coverage.find(key);
    if (it != coverage.end()) return it->second;
    std::vector<char32_t> cps;
    if (data.toolkit_default) {
      // The toolkit's own face: Basic Latin and Latin-1.
      for (char32_t c : wanted) {
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) cps.push_back(c);
      }
    } else if (!data.bytes.empty()) {
      if (freetype == nullptr) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) == 0) freetype = lib;
      }
      if (freetype != nullptr) cps = face_coverage(static_cast<FT_Library>(freetype), data, wanted);
    }
    return coverage.emplace(key, std::move(cps)).first->second;
  };
  const auto to_ranges = [&](const std::vector<char32_t>& cps) {
    std::vector<ImWchar>& r = ranges.emplace_back();
    for (const GlyphRange& g : glyph_ranges_of(cps)) {
      r.push_back(static_cast<ImWchar>(g.first));
      r.push_back(static_cast<ImWchar>(g.last));
    }
    r.push_back(0);
    return r.data();
  };

  // The characters baked: the wanted ones, less the ideographs left out when the atlas cannot hold
  // them all (see below).
  std::vector<char32_t> baked_chars = wanted;
  // Atlas pixels per point: the display's, or fewer when the glyphs would not fit at it.
  float density = ppp;

  // Each family's faces and the characters each supplies: a character comes from the first face in the
  // family's order that has it, and a face that supplies none is left out (opening a large face costs
  // milliseconds per size, and most fallbacks add nothing after the first).
  struct Source {
    const FontData* data;
    const ImWchar* ranges;
  };
  const auto sources_of = [&](const FontFamily& family, const std::vector<std::string>& keys) {
    std::vector<Source> out;
    std::vector<char32_t> remaining = baked_chars;
    for (const std::string& key : keys) {
      const auto it = definitions.font_data.find(key);
      if (it == definitions.font_data.end()) {
        log::warn(kLog, "font family " + std::string(family.display_name()) + " names no font data \"" + key + "\"");
        continue;
      }
      const std::vector<char32_t>& has = covered(it->second);
      std::vector<char32_t> takes;
      std::ranges::set_intersection(remaining, has, std::back_inserter(takes));
      if (takes.empty()) continue;
      std::vector<char32_t> rest;
      std::ranges::set_difference(remaining, takes, std::back_inserter(rest));
      remaining.swap(rest);
      out.push_back({&it->second, to_ranges(takes)});
    }
    return out;
  };

  // A face's line (ascent plus descent, as the atlas sizes it) in ems, asked of FreeType once per face;
  // 0 for a face it cannot open.
  std::map<std::pair<const void*, std::uint32_t>, float> line_ems;
  const auto line_em = [&](const FontData& data) {
    const auto key = std::pair(static_cast<const void*>(data.bytes.data()), data.index);
    if (const auto it = line_ems.find(key); it != line_ems.end()) return it->second;
    float em = 0.0f;
    FT_Face face = nullptr;
    if (freetype != nullptr && !data.bytes.empty() &&
        FT_New_Memory_Face(static_cast<FT_Library>(freetype), data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                           static_cast<FT_Long>(data.index), &face) == 0) {
      if (face->units_per_EM > 0) em = static_cast<float>(face->ascender - face->descender) / face->units_per_EM;
      FT_Done_Face(face);
    }
    return line_ems[key] = em;
  };
  // How much larger a face is baked so that its em is that of the face its tweak names.
  const auto em_scale = [&](const FontData& data) {
    if (data.tweak.em_like.empty()) return 1.0f;
    const auto ref = definitions.font_data.find(data.tweak.em_like);
    if (ref == definitions.font_data.end()) return 1.0f;
    const float mine = line_em(data), theirs = line_em(ref->second);
    return mine > 0.0f && theirs > 0.0f ? mine / theirs : 1.0f;
  };

  // The fonts baked so far by what they are made of (recipe_of), with their slots. Two families can
  // come to the same font at a size: the right-to-left families lead with the interface face as the
  // proportional family does, and where the later faces give each family the same characters at the
  // same sizes the two fonts would be baked twice, glyph for glyph. Such a font is baked once and
  // both families draw with it.
  struct Pending {
    ImFontConfig cfg;
    bool toolkit_default = false;
  };
  std::map<std::string, std::pair<ImFont*, std::uint32_t>> baked_fonts;
  const auto recipe_of = [](const std::vector<Pending>& pending) {
    // Everything of a source that the baked glyphs depend on, as bytes. The first source gives the
    // font its size, ascent and descent, which place every merged glyph; the merged sources' ranges
    // are disjoint (sources_of gives each character to one face), so their order changes no glyph
    // and they are compared as a set.
    const auto part = [](const Pending& p) {
      std::string out;
      const auto put = [&](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
      put(p.toolkit_default);
      put(p.cfg.FontData);
      put(p.cfg.FontDataSize);
      put(p.cfg.FontNo);
      put(p.cfg.SizePixels);
      put(p.cfg.GlyphOffset.x);
      put(p.cfg.GlyphOffset.y);
      put(p.cfg.PixelSnapH);
      put(p.cfg.FontBuilderFlags);
      for (const ImWchar* r = p.cfg.GlyphRanges; r != nullptr && *r != 0; ++r) put(*r);
      return out;
    };
    std::vector<std::string> merged;
    for (std::size_t i = 1; i < pending.size(); ++i) merged.push_back(part(pending[i]));
    std::ranges::sort(merged);
    std::string recipe = part(pending.front());
    for (const std::string& m : merged) {
      const std::size_t n = m.size();
      recipe.append(reinterpret_cast<const char*>(&n), sizeof(n));
      recipe += m;
    }
    return recipe;
  };

  // Whether any font has faces of its own: an atlas of the toolkit's face alone (the definitions
  // before the interface installs its fonts) bakes in a moment and is not kept, so that it does not
  // take the kept atlas's place.
  bool own_faces = false;
  const auto add_family = [&](const FontFamily& family, const std::vector<std::string>& keys) {
    std::vector<Source> sources = sources_of(family, keys);
    // The toolkit gives a font the size, ascent and descent of its first source, so the face whose line
    // sets the row goes first; a leading face whose row face gives nothing here keeps its own line.
    bool own_line = false;
    if (!sources.empty() && !sources.front().data->tweak.row_like.empty()) {
      const auto row = definitions.font_data.find(sources.front().data->tweak.row_like);
      const auto at = std::ranges::find_if(sources, [&](const Source& s) {
        return row != definitions.font_data.end() && s.data == &row->second;
      });
      if (at == sources.end()) {
        own_line = true;
      } else {
        std::rotate(sources.begin(), at, at + 1);
      }
    }
    for (float size : definitions.sizes_of(family)) {
      const float px = sane_size(size) * density;
      std::vector<Pending> pending;
      for (const Source& src : sources) {
        const FontData& data = *src.data;
        ImFontConfig cfg;
        cfg.MergeMode = !pending.empty();
        cfg.SizePixels = px * (std::isfinite(data.tweak.scale) && data.tweak.scale > 0 ? data.tweak.scale : 1.0f) *
                         (own_line && pending.empty() ? 1.0f : em_scale(data));
        cfg.GlyphRanges = src.ranges;
        cfg.GlyphOffset.y = std::isfinite(data.tweak.y_offset) ? data.tweak.y_offset * density : 0.0f;
        cfg.PixelSnapH = true;
        if (data.toolkit_default) {
          pending.push_back({cfg, true});
        } else if (data.bytes.size() < std::size_t(1) << 31) {
          cfg.FontData = const_cast<std::uint8_t*>(data.bytes.data());
          cfg.FontDataSize = static_cast<int>(data.bytes.size());
          cfg.FontDataOwnedByAtlas = true;  // borrowed: see release_borrowed
          cfg.FontNo = static_cast<int>(data.index);
          if (!data.tweak.hinting) cfg.FontBuilderFlags |= ImGuiFreeTypeBuilderFlags_NoHinting;
          pending.push_back({cfg, false});
        }
      }
      std::string recipe;
      if (!pending.empty()) {
        recipe = recipe_of(pending);
        if (const auto it = baked_fonts.find(recipe); it != baked_fonts.end()) {
          families[family].push_back({sane_size(size), it->second.first, it->second.second});
          continue;
        }
      }
      ImFont* font = nullptr;
      for (Pending& p : pending) {
        ImFont* added = nullptr;
        if (p.toolkit_default) {
          added = atlas.AddFontDefault(&p.cfg);
        } else {
          borrowed.push_back(p.cfg.FontData);
          added = atlas.AddFont(&p.cfg);
          own_faces = true;
        }
        if (font == nullptr) font = added;
      }
      if (font == nullptr) {
        // A family without any usable face (fonts not compiled in) still draws, in the toolkit's face.
        ImFontConfig cfg;
        cfg.SizePixels = px;
        static const ImWchar kLatin[] = {0x20, 0xFF, 0};
        cfg.GlyphRanges = kLatin;
        font = atlas.AddFontDefault(&cfg);
      }
      const auto slot = static_cast<std::uint32_t>(slots.size());
      slots.push_back(font);
      if (!pending.empty()) baked_fonts.emplace(std::move(recipe), std::pair(font, slot));
      families[family].push_back({sane_size(size), font, slot});
    }
  };
  // The fonts at a density, and the atlas's area their glyphs take. The toolkit packs the glyphs sorted
  // by height into rows and aborts the program when one does not fit, and every glyph of a language's
  // translations at every size the interface sets text at comes to tens of millions of pixels at 4
  // pixels per point, so the area is known before the bake. First a bound without opening a face:
  // each glyph a square of its font's line (a face's line, ascent plus descent, is what the atlas
  // sizes to the pixels asked, and no glyph of the interface's scripts is wider). Only when that is
  // over the budget, each glyph's own box, asked of FreeType unscaled once per face and character
  // (milliseconds, at the highest scales only), in pixels of the size, with a pixel of antialiasing
  // each side and the padding.
  bool tight = false;
  struct Extents {
    FT_Face face = nullptr;
    double line_units = 0.0;  // ascent plus descent
    std::map<char32_t, std::pair<std::uint32_t, std::uint32_t>> box;  // font units
  };
  std::map<std::pair<const void*, int>, Extents> extents;
  const auto extents_of = [&](const ImFontConfig& cfg) -> Extents* {
    if (cfg.FontData == nullptr || freetype == nullptr) return nullptr;
    auto [it, made] = extents.try_emplace({cfg.FontData, cfg.FontNo});
    Extents& e = it->second;
    if (made && FT_New_Memory_Face(static_cast<FT_Library>(freetype), static_cast<const FT_Byte*>(cfg.FontData),
                                   cfg.FontDataSize, cfg.FontNo, &e.face) == 0) {
      e.line_units = double(e.face->ascender) - double(e.face->descender);
    }
    return e.face != nullptr && e.line_units > 0 ? &e : nullptr;
  };
  const auto plan = [&](float d) {
    release_borrowed();
    atlas.Clear();
    families.clear();
    slots.clear();
    ranges.clear();
    baked_fonts.clear();
    own_faces = false;
    density = d;
    for (const auto& [family, keys] : definitions.families) add_family(family, keys);
    if (!families.contains(FontFamily::proportional())) add_family(FontFamily::proportional(), {});
    double area = 0.0;
    const double pad = atlas.TexGlyphPadding + 2.0;
    for (const ImFontConfig& cfg : atlas.ConfigData) {
      const double line = std::ceil(cfg.SizePixels) + pad;
      Extents* e = tight ? extents_of(cfg) : nullptr;
      if (cfg.GlyphRanges == nullptr) {
        area += 224 * line * line;  // the toolkit's face, Latin-1
        continue;
      }
      for (const ImWchar* r = cfg.GlyphRanges; r[0] != 0; r += 2) {
        if (e == nullptr) {
          area += (double(r[1]) - r[0] + 1) * line * line;
          continue;
        }
        const double px = cfg.SizePixels / e->line_units;
        for (char32_t c = r[0]; c <= r[1]; ++c) {
          auto [box, made] = e->box.try_emplace(c);
          if (made && FT_Load_Char(e->face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            box->second = {std::uint32_t(std::max<FT_Pos>(e->face->glyph->metrics.width, 0)),
                           std::uint32_t(std::max<FT_Pos>(e->face->glyph->metrics.height, 0))};
          }
          area += (std::ceil(box->second.first * px) + pad) * (std::ceil(box->second.second * px) + pad);
        }
      }
    }
    return area;
  };
  // The atlas a texture of the driver's largest side holds, as the toolkit lays it out (4096 wide at
  // most, 32768 high), less a margin for the packing's gaps.
  const double side_w = std::min<double>(4096.0, max_atlas_side), side_h = std::min<double>(32768.0, max_atlas_side);
  const double budget = side_w * side_h * 0.85;
  double area = plan(ppp);
  if (area > budget) {
    tight = true;
    area = plan(ppp);
  }
  if (area > budget) {
    // Fewer pixels per glyph at high scales: text keeps its size in points and is drawn from glyphs
    // rasterised smaller, scaled up; the area goes with the square of the density. Not below one pixel
    // per point, as sharp as the plainest display.
    const float floor = std::min(ppp, 1.0f);
    for (int tries = 0; tries < 4 && area > budget && density > floor; ++tries) {
      area = plan(std::max(floor, density * static_cast<float>(std::sqrt(budget / area)) * 0.97f));
    }
    log::debug(kLog, "the interface fonts are baked at " + decimal(density) + " pixels per point for " + decimal(ppp) +
                         ": the glyphs would not fit the atlas");
  }
  if (area > budget) {
    // Still too many: the ideographs past those that fit are left out (drawn as the fallback glyph),
    // the last code points first, and said once.
    const auto ideograph = [](char32_t c) {
      return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
    };
    std::vector<char32_t> kept_ideographs, others;
    for (char32_t c : wanted) (ideograph(c) ? kept_ideographs : others).push_back(c);
    const std::size_t all_ideographs = kept_ideographs.size();
    while (area > budget) {
      kept_ideographs.resize(kept_ideographs.size() / 2);
      baked_chars.clear();
      std::ranges::merge(others, kept_ideographs, std::back_inserter(baked_chars));
      area = plan(density);
      if (kept_ideographs.empty()) break;
    }
    if (area <= budget && !told_ideographs_left_out) {
      told_ideographs_left_out = true;
      log::warn(kLog, "the interface fonts do not fit the atlas at " + decimal(ppp) + " pixels per point: " +
                          std::to_string(all_ideographs - kept_ideographs.size()) + " of " +
                          std::to_string(all_ideographs) + " ideographs are drawn as the fallback glyph");
    }
  }

  for (auto& [face, e] : extents) {
    if (e.face != nullptr) FT_Done_Face(e.face);
  }
  // The toolkit picks the texture's width from the glyphs' area, 2048 below some 8 million pixels
  // (4096 up to the driver's limit): a bake within the budget would come out too tall for a limit
  // under 8192 at that width. The bound is only over the area there when it is the square cells'.
  atlas.TexDesiredWidth =
      max_atlas_side < 4096 || (area > 2048.0 * side_h * 0.5 && (tight || side_h < 8192)) ? static_cast<int>(side_w) : 0;
  // The planned fonts baked in groups at once, else whole. The groups' atlas as bake_in_groups put it
  // together stays in `grouped` for the cache: reading it back out of the atlas would copy it again.
  std::optional<AtlasSnapshot> grouped;
  const auto groups = [&] {
    // The columns as wide as the one atlas could be; a group twice as wide where its share of the
    // planned area (a bound, larger than the glyphs take) would come near the texture's side.
    GroupPlan g;
    g.most = atlas.TexDesiredWidth > 0 ? atlas.TexDesiredWidth : static_cast<int>(side_w);
    g.stride = std::min(kGroupWidth, g.most);
    while (g.stride * 2 <= g.most && area / double(kBakeGroups) / g.stride > double(max_atlas_side) * 0.85) {
      g.stride *= 2;
    }
    return g;
  };
  const auto bake = [&] {
    if (own_faces && !bake_whole) {
      const GroupPlan g = groups();
      grouped = bake_in_groups(atlas, g.stride, g.most, max_atlas_side);
      if (grouped && restore_atlas(atlas, *grouped)) return true;
      grouped.reset();
      atlas.ClearTexData();
    }
    return atlas.Build();
  };
  // The atlas of the last bake with the same inputs, when it was kept; else a bake, then kept.
  atlas_from_cache = false;
  std::optional<AtlasKey> key;
  const auto t0 = std::chrono::steady_clock::now();
  if (!atlas_cache_file.empty() && own_faces) {
    if (freetype == nullptr) {
      FT_Library lib = nullptr;
      if (FT_Init_FreeType(&lib) == 0) freetype = lib;
    }
    // The faces' digests are kept from one bake to the next: the interface's faces come to some tens of
    // megabytes (the Japanese and Chinese ones), and every change of language or scale hashed them all
    // again on the window's thread. Only the faces of these definitions are kept, each with the storage
    // of its bytes, so no entry outlives the bytes it was taken of and no other face comes to its place.
    FaceDigests kept_digests;
    for (const auto& [name, data] : definitions.font_data) {
      if (data.bytes.empty() || data.toolkit_default) continue;
      const auto face = std::pair(static_cast<const void*>(data.bytes.data()), data.bytes.size());
      if (kept_digests.contains(face)) continue;
      if (auto known = face_digests.find(face); known != face_digests.end() && known->second.owned == data.owned) {
        kept_digests.emplace(face, std::move(known->second));
      } else {
        const XXH128_hash_t digest = XXH3_128bits(data.bytes.data(), data.bytes.size());
        kept_digests.emplace(face, FaceDigest{digest.low64, digest.high64, data.owned});
      }
    }
    face_digests = std::move(kept_digests);
    key = bake_key(atlas, static_cast<FT_Library>(freetype), face_digests);
    if (only_the_key) {
      glyph_ppp = density;  // part of the plan, which key_of may keep
      // How a worker bakes the plan in groups, as `bake` would; none when this bake would not be
      // grouped (the whole atlas asked for) or could not be made within the budget.
      planned_groups = area <= budget && !bake_whole ? std::optional(groups()) : std::nullopt;
      return key;
    }
    // The worker's read of this bake's file, when it is done: the file is not read again here.
    std::unique_ptr<Fetch> fetched;
    if (fetch && fetch->ready()) {
      fetched = std::move(fetch);
      if (fetched->key != *key) drop_fetch(std::move(fetched));
    }
    if (fetched) {
      if (fetched->atlas) {
        atlas_from_cache = restore_fetched(atlas, *fetched);
        if (!atlas_from_cache) log::debug(kLog, "the interface font cache does not fit the fonts; they are baked anew");
      } else {
        log::debug(kLog, "the interface font cache for these fonts is missing or damaged; they are baked anew");
      }
      drop_fetch(std::move(fetched));
    } else if (auto kept = read_kept_atlas(kept_atlas_file(atlas_cache_file, *key), *key)) {
      atlas_from_cache = restore_atlas(atlas, kept->atlas, &kept->pixels);
      if (!atlas_from_cache) log::debug(kLog, "the interface font cache does not fit the fonts; they are baked anew");
    }
  }
  if (only_the_key) return std::nullopt;
  if (atlas_from_cache) {
    hang_marks_over_their_letters(atlas);  // kept as baked
  } else if (area <= budget && bake() && std::uint32_t(atlas.TexHeight) <= max_atlas_side &&
             std::uint32_t(atlas.TexWidth) <= max_atlas_side) {
    if (key) {
      if (!grouped) grouped = snapshot_of(atlas);  // baked whole
      if (grouped && cache_takes(grouped->width, grouped->height)) {
        keep_atlas(kept_atlas_file(atlas_cache_file, *key), *grouped, *key);
        prune_kept_atlases(atlas_cache_file);
      }
    }
    grouped.reset();
    hang_marks_over_their_letters(atlas);
  } else {
    if (!told_bake_failed) log::error(kLog, "the interface fonts could not be baked; using the toolkit's own face");
    told_bake_failed = true;
    density = ppp;
    release_borrowed();
    atlas.Clear();
    families.clear();
    slots.clear();
    ImFontConfig cfg;
    cfg.SizePixels = 13.0f * ppp;
    ImFont* font = atlas.AddFontDefault(&cfg);
    slots.push_back(font);
    families[FontFamily::proportional()].push_back({13.0f, font, 0});
    families[FontFamily::monospace()].push_back({13.0f, font, 0});
    atlas.Build();
  }
  sample_white_inside_its_block(atlas);
  if (own_faces) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    log::debug(kLog, std::string(atlas_from_cache ? "the interface fonts taken from the cache in " : "the interface fonts baked in ") +
                         std::to_string(static_cast<int>(ms)) + " ms: " + std::to_string(atlas.Fonts.Size) + " fonts, atlas " +
                         std::to_string(atlas.TexWidth) + " x " + std::to_string(atlas.TexHeight));
  }
  baked_ppp = ppp;
  glyph_ppp = density;
  baked_definitions = definitions;
  baked_max_atlas_side = max_atlas_side;
  baked_whole = bake_whole;
  dirty = false;
  ++generation;
  this->bake = next_bake();
  cache.clear();
  return key;
}

FontsImpl::Resolved FontsImpl::resolve(const FontId& id) {
  auto it = families.find(id.family);
  if (it == families.end()) {
    it = families.find(FontFamily::proportional());
  }
  Resolved r;
  r.size = sane_size(id.size);
  const std::vector<Baked>& baked = it->second;
  // The smallest baked size at least as large as asked (scaled down when drawn), else the largest.
  const Baked* pick = &baked.back();
  for (const Baked& b : baked) {
    if (b.size >= r.size - 1e-3f) {
      pick = &b;
      break;
    }
  }
  r.font = pick->font;
  r.slot = pick->slot;
  r.scale = r.size / (pick->size * glyph_ppp);
  return r;
}

}  // namespace detail

Fonts::Fonts() : impl_(std::make_unique<detail::FontsImpl>()) {}
Fonts::~Fonts() = default;

void Fonts::set_definitions(FontDefinitions definitions) {
  impl_->definitions = std::move(definitions);
  impl_->dirty = true;
}

const FontDefinitions& Fonts::definitions() const { return impl_->definitions; }

void Fonts::keep_atlas_in(std::filesystem::path file) { impl_->atlas_cache_file = std::move(file); }

bool Fonts::atlas_from_cache() const { return impl_->atlas_from_cache; }

bool Fonts::prepare(const FontDefinitions& definitions) { return impl_->prepare(definitions); }

bool Fonts::begin_pass(float pixels_per_point) {
  if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0.0f) pixels_per_point = 1.0f;
  // Sharpness past 4 pixels per point buys nothing and the atlas grows with its square.
  pixels_per_point = std::min(pixels_per_point, 4.0f);
  impl_->ppp = pixels_per_point;
  if (!impl_->dirty && std::abs(impl_->baked_ppp - pixels_per_point) < 1e-4f) return false;
  impl_->build();
  return true;
}

void Fonts::end_pass() {
  auto& cache = impl_->cache;
  const std::uint64_t pass = impl_->pass;
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->second.last_pass + 1 < pass) {
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
  ++impl_->pass;
}

std::uint64_t Fonts::generation() const { return impl_->generation; }
float Fonts::pixels_per_point() const { return impl_->baked_ppp > 0 ? impl_->baked_ppp : impl_->ppp; }
float Fonts::glyph_pixels_per_point() const { return impl_->baked_ppp > 0 ? impl_->glyph_ppp : impl_->ppp; }

void Fonts::limit_atlas_side(std::uint32_t side) {
  side = std::max<std::uint32_t>(side, 256);
  if (side == impl_->max_atlas_side) return;
  impl_->max_atlas_side = side;
  impl_->dirty = true;
}

std::vector<FontFamily> Fonts::families() const {
  std::vector<FontFamily> out;
  for (const auto& [family, baked] : impl_->families) out.push_back(family);
  std::ranges::sort(out);
  return out;
}

GalleyPtr Fonts::layout(LayoutJob job) {
  impl_->ensure_built();
  const std::uint64_t key = layout_job_hash(job);
  auto [first, last] = impl_->cache.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second.galley->job == job) {
      it->second.last_pass = impl_->pass;
      return it->second.galley;
    }
  }
  GalleyPtr galley = detail::lay_out(*impl_, std::move(job));
  impl_->cache.emplace(key, detail::FontsImpl::CacheEntry{galley, impl_->pass});
  return galley;
}

float Fonts::row_height(const FontId& font) {
  impl_->ensure_built();
  const auto r = impl_->resolve(font);
  return r.font->FontSize * r.scale;
}

float Fonts::glyph_width(const FontId& font, char32_t c) {
  impl_->ensure_built();
  const auto r = impl_->resolve(font);
  return detail::FontsImpl::glyph(r.font, c)->AdvanceX * r.scale;
}

bool Fonts::has_glyph(const FontId& font, char32_t c) {
  impl_->ensure_built();
  const auto r = impl_->resolve(font);
  return c <= 0xFFFF && r.font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

InkClearance Fonts::ink_clearance(const Galley& upper, const Galley& lower, Vec2 offset) {
  InkClearance out;
  if (upper.rows.empty() || lower.rows.empty() || upper.font_generation != impl_->generation ||
      lower.font_generation != impl_->generation) {
    return out;
  }
  // The lower line's ink in upper's coordinates.
  const Vec2 shift = offset + upper.rect.min - lower.rect.min;
  std::vector<Rect>& below = impl_->ink_below;
  below.clear();
  for (const Glyph& b : lower.rows.front().glyphs) {
    if (const std::optional<Rect> ink = detail::glyph_ink(*impl_, b)) below.push_back(ink->translate(shift));
  }
  std::vector<float>& apart = impl_->ink_apart;
  apart.clear();
  for (const Glyph& a : upper.rows.back().glyphs) {
    const std::optional<Rect> above = detail::glyph_ink(*impl_, a);
    if (!above) continue;
    for (const Rect& b : below) {
      if (above->max.x > b.min.x && b.max.x > above->min.x) apart.push_back(b.min.y - above->max.y);
    }
  }
  if (apart.empty()) return out;
  const auto middle = apart.begin() + static_cast<std::ptrdiff_t>(apart.size() / 2);
  std::nth_element(apart.begin(), middle, apart.end());
  out.middle = *middle;
  out.least = *std::min_element(apart.begin(), apart.end());
  return out;
}

std::size_t Fonts::cached_galleys() const { return impl_->cache.size(); }

}  // namespace qv::ui
