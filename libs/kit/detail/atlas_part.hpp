#pragma once
// A group of an atlas's fonts baked in an atlas of its own (the grouped bake puts several side by
// side, fonts.cpp), and what a bake made as the kept file holds it. Written once, here, for the two
// copies of the toolkit that run it: the window's, and the one of the plugin that bakes apart from it
// (atlas_bake_door.hpp), which compiles these same steps against its own. Only the font system's
// sources and that plugin see this header.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/detail/atlas_cache.hpp"

namespace qv::ui::detail {

// Larger atlases (past 4 pixels per point with every script) are baked each time.
inline constexpr std::uint64_t kMaxAtlasCacheBytes = std::uint64_t{256} << 20;

// Whether the cache keeps a texture of this size: its file is read whole, kMaxAtlasCacheBytes at most.
inline bool cache_takes(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxAtlasSide && height <= kMaxAtlasSide &&
         std::uint64_t(width) * std::uint64_t(height) <= kMaxAtlasCacheBytes / 2;
}

// What a bake made, as the cache keeps it; none for an atlas it cannot keep (colour glyphs, or one
// larger than the cache takes). Reads the atlas only: nothing of the toolkit's allocator.
inline std::optional<AtlasSnapshot> snapshot_of(const ImFontAtlas& atlas) {
  if (atlas.TexPixelsAlpha8 == nullptr || atlas.TexPixelsRGBA32 != nullptr || atlas.TexPixelsUseColors ||
      !cache_takes(atlas.TexWidth, atlas.TexHeight)) {
    return std::nullopt;
  }
  AtlasSnapshot s;
  s.width = std::uint32_t(atlas.TexWidth);
  s.height = std::uint32_t(atlas.TexHeight);
  s.pixels.assign(atlas.TexPixelsAlpha8, atlas.TexPixelsAlpha8 + std::size_t(s.width) * s.height);
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
    // A glyph of the program's own in the atlas would need its font's glyph added back; none is made.
    if (r.Font != nullptr || !r.IsPacked()) return std::nullopt;
    s.rects.push_back({r.Width, r.Height, r.X, r.Y});
  }
  for (const ImFont* font : atlas.Fonts) {
    CachedFont& f = s.fonts.emplace_back();
    f.font_size = font->FontSize;
    f.ascent = font->Ascent;
    f.descent = font->Descent;
    f.metrics_total_surface = font->MetricsTotalSurface;
    f.glyphs.reserve(std::size_t(font->Glyphs.Size));
    for (const ImFontGlyph& g : font->Glyphs) {
      f.glyphs.push_back({g.Codepoint, g.Colored != 0, g.Visible != 0, g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0,
                          g.U1, g.V1});
    }
  }
  return s;
}

// One group of a planned atlas: its fonts' configurations in the order the atlas added them (each
// font's first, then those merged into it), with the atlas's settings and the group's width.
struct AtlasPart {
  std::vector<ImFontConfig> configs;  // DstFont unset; the font data borrowed, never freed or copied
  int flags = 0;
  unsigned builder_flags = 0;
  int glyph_padding = 1;
  int width = 0;
};

// The part baked by `builder` in an atlas made, built and freed here, by the copy of the toolkit that
// compiled this; none when the builder fails or the atlas is one the cache cannot keep.
inline std::optional<AtlasSnapshot> bake_part(const AtlasPart& part, const ImFontBuilderIO* builder) {
  ImFontAtlas atlas;
  atlas.FontBuilderIO = builder;
  atlas.FontBuilderFlags = part.builder_flags;
  atlas.TexGlyphPadding = part.glyph_padding;
  atlas.TexDesiredWidth = part.width;
  atlas.Flags = part.flags;
  for (ImFontConfig cfg : part.configs) {
    cfg.FontDataOwnedByAtlas = true;  // borrowed (owned, the atlas would not copy it), handed back below
    atlas.AddFont(&cfg);
  }
  std::optional<AtlasSnapshot> baked;
  if (atlas.Build()) baked = snapshot_of(atlas);
  for (ImFontConfig& cfg : atlas.ConfigData) cfg.FontDataOwnedByAtlas = false;
  return baked;
}

}  // namespace qv::ui::detail
