// The baked interface atlas kept in the cache folder: an atlas taken from the file is the atlas a bake
// makes, glyph for glyph and pixel for pixel, with every table the toolkit derives from it; a damaged
// file or one of other fonts is baked over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fonts/bundled.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/fonts.hpp"
#include "kit/theme.hpp"

namespace qv::ui {
namespace atlas_cache_test {

namespace fs = std::filesystem;

// The first difference between two baked atlases, in everything the toolkit draws or measures with;
// empty when there is none.
std::string atlas_difference(const ImFontAtlas& a, const ImFontAtlas& b) {
  std::ostringstream out;
  if (a.TexWidth != b.TexWidth || a.TexHeight != b.TexHeight) {
    out << "texture " << a.TexWidth << "x" << a.TexHeight << " against " << b.TexWidth << "x" << b.TexHeight;
    return out.str();
  }
  if (a.TexPixelsAlpha8 == nullptr || b.TexPixelsAlpha8 == nullptr ||
      std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, std::size_t(a.TexWidth) * std::size_t(a.TexHeight)) != 0) {
    return "the texture's pixels";
  }
  if (a.TexReady != b.TexReady || a.TexPixelsUseColors != b.TexPixelsUseColors) return "the texture's state";
  if (a.TexUvScale.x != b.TexUvScale.x || a.TexUvScale.y != b.TexUvScale.y) return "the texture's scale";
  if (a.TexUvWhitePixel.x != b.TexUvWhitePixel.x || a.TexUvWhitePixel.y != b.TexUvWhitePixel.y) return "the white pixel";
  if (std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines) != 0) return "the baked lines";
  if (a.PackIdMouseCursors != b.PackIdMouseCursors || a.PackIdLines != b.PackIdLines) return "the toolkit's rectangles";
  if (a.CustomRects.Size != b.CustomRects.Size) return "the number of rectangles";
  for (int i = 0; i < a.CustomRects.Size; ++i) {
    const ImFontAtlasCustomRect &r = a.CustomRects[i], &s = b.CustomRects[i];
    if (r.Width != s.Width || r.Height != s.Height || r.X != s.X || r.Y != s.Y || r.GlyphID != s.GlyphID ||
        r.Font != s.Font) {
      out << "rectangle " << i;
      return out.str();
    }
  }
  if (a.Fonts.Size != b.Fonts.Size) return "the number of fonts";
  for (int i = 0; i < a.Fonts.Size; ++i) {
    const ImFont &f = *a.Fonts[i], &g = *b.Fonts[i];
    out << "font " << i << " (" << f.FontSize << " px): ";
    const auto glyph_index = [](const ImFont& font) { return font.FallbackGlyph - font.Glyphs.Data; };
    if (f.FontSize != g.FontSize || f.Ascent != g.Ascent || f.Descent != g.Descent) return out.str() + "metrics";
    if (f.MetricsTotalSurface != g.MetricsTotalSurface || f.ConfigDataCount != g.ConfigDataCount) return out.str() + "sources";
    if (f.FallbackChar != g.FallbackChar || f.EllipsisChar != g.EllipsisChar || f.DotChar != g.DotChar ||
        f.FallbackAdvanceX != g.FallbackAdvanceX || glyph_index(f) != glyph_index(g)) {
      return out.str() + "fallback and ellipsis";
    }
    if (f.DirtyLookupTables != g.DirtyLookupTables || f.Scale != g.Scale || f.ContainerAtlas != &a ||
        g.ContainerAtlas != &b) {
      return out.str() + "state";
    }
    if (f.Glyphs.Size != g.Glyphs.Size) return out.str() + "the number of glyphs";
    for (int k = 0; k < f.Glyphs.Size; ++k) {
      const ImFontGlyph &x = f.Glyphs[k], &y = g.Glyphs[k];
      if (x.Codepoint != y.Codepoint || x.Colored != y.Colored || x.Visible != y.Visible || x.AdvanceX != y.AdvanceX ||
          x.X0 != y.X0 || x.Y0 != y.Y0 || x.X1 != y.X1 || x.Y1 != y.Y1 || x.U0 != y.U0 || x.V0 != y.V0 ||
          x.U1 != y.U1 || x.V1 != y.V1) {
        out << "glyph " << k << " (U+" << std::hex << x.Codepoint << ")";
        return out.str();
      }
    }
    if (f.IndexAdvanceX.Size != g.IndexAdvanceX.Size ||
        std::memcmp(f.IndexAdvanceX.Data, g.IndexAdvanceX.Data, sizeof(float) * std::size_t(f.IndexAdvanceX.Size)) != 0) {
      return out.str() + "the advance table";
    }
    if (f.IndexLookup.Size != g.IndexLookup.Size ||
        std::memcmp(f.IndexLookup.Data, g.IndexLookup.Data, sizeof(ImWchar) * std::size_t(f.IndexLookup.Size)) != 0) {
      return out.str() + "the glyph table";
    }
    if (std::memcmp(f.Used4kPagesMap, g.Used4kPagesMap, sizeof f.Used4kPagesMap) != 0) return out.str() + "the pages map";
    out.str("");
  }
  return {};
}

// The first difference between two atlases in what is drawn from them, wherever in its texture each
// holds a glyph: every font's metrics, glyphs and tables, each glyph's coverage pixel for pixel, and
// the toolkit's own rectangles (the white pixel, cursors and lines); empty when there is none.
std::string drawn_difference(const ImFontAtlas& a, const ImFontAtlas& b) {
  std::ostringstream out;
  if (a.TexPixelsAlpha8 == nullptr || b.TexPixelsAlpha8 == nullptr) return "a texture missing";
  // The coverage of a rectangle of a texture given by its texture coordinates and of the texels around
  // it, which a scaled glyph is sampled with (0 past the texture's edge), rows top down.
  const auto pixels_at = [](const ImFontAtlas& t, float u0, float v0, float u1, float v1) {
    const long x0 = std::lround(u0 * float(t.TexWidth)), x1 = std::lround(u1 * float(t.TexWidth));
    const long y0 = std::lround(v0 * float(t.TexHeight)), y1 = std::lround(v1 * float(t.TexHeight));
    std::vector<unsigned char> px;
    for (long y = y0 - 1; y <= y1; ++y) {
      for (long x = x0 - 1; x <= x1; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < t.TexWidth && y < t.TexHeight;
        px.push_back(inside ? t.TexPixelsAlpha8[std::size_t(y) * std::size_t(t.TexWidth) + std::size_t(x)] : 0);
      }
    }
    return px;
  };
  if (a.CustomRects.Size != b.CustomRects.Size) return "the number of rectangles";
  for (int i = 0; i < a.CustomRects.Size; ++i) {
    const ImFontAtlasCustomRect &r = a.CustomRects[i], &s = b.CustomRects[i];
    ImVec2 ra0, ra1, rb0, rb1;
    a.CalcCustomRectUV(&r, &ra0, &ra1);
    b.CalcCustomRectUV(&s, &rb0, &rb1);
    if (r.Width != s.Width || r.Height != s.Height ||
        pixels_at(a, ra0.x, ra0.y, ra1.x, ra1.y) != pixels_at(b, rb0.x, rb0.y, rb1.x, rb1.y)) {
      out << "rectangle " << i;
      return out.str();
    }
  }
  if (pixels_at(a, a.TexUvWhitePixel.x, a.TexUvWhitePixel.y, a.TexUvWhitePixel.x + 0.5f / float(a.TexWidth),
                a.TexUvWhitePixel.y + 0.5f / float(a.TexHeight)) !=
      pixels_at(b, b.TexUvWhitePixel.x, b.TexUvWhitePixel.y, b.TexUvWhitePixel.x + 0.5f / float(b.TexWidth),
                b.TexUvWhitePixel.y + 0.5f / float(b.TexHeight))) {
    return "the white pixel";
  }
  if (a.Fonts.Size != b.Fonts.Size) return "the number of fonts";
  for (int i = 0; i < a.Fonts.Size; ++i) {
    const ImFont &f = *a.Fonts[i], &g = *b.Fonts[i];
    out << "font " << i << " (" << f.FontSize << " px): ";
    if (f.FontSize != g.FontSize || f.Ascent != g.Ascent || f.Descent != g.Descent ||
        f.MetricsTotalSurface != g.MetricsTotalSurface || f.FallbackChar != g.FallbackChar ||
        f.EllipsisChar != g.EllipsisChar || f.FallbackAdvanceX != g.FallbackAdvanceX ||
        f.FallbackGlyph - f.Glyphs.Data != g.FallbackGlyph - g.Glyphs.Data) {
      return out.str() + "metrics";
    }
    if (f.Glyphs.Size != g.Glyphs.Size) return out.str() + "the number of glyphs";
    for (int k = 0; k < f.Glyphs.Size; ++k) {
      const ImFontGlyph &x = f.Glyphs[k], &y = g.Glyphs[k];
      if (x.Codepoint != y.Codepoint || x.Colored != y.Colored || x.Visible != y.Visible || x.AdvanceX != y.AdvanceX ||
          x.X0 != y.X0 || x.Y0 != y.Y0 || x.X1 != y.X1 || x.Y1 != y.Y1 ||
          pixels_at(a, x.U0, x.V0, x.U1, x.V1) != pixels_at(b, y.U0, y.V0, y.U1, y.V1)) {
        out << "glyph " << k << " (U+" << std::hex << x.Codepoint << ")";
        return out.str();
      }
    }
    if (f.IndexAdvanceX.Size != g.IndexAdvanceX.Size ||
        std::memcmp(f.IndexAdvanceX.Data, g.IndexAdvanceX.Data, sizeof(float) * std::size_t(f.IndexAdvanceX.Size)) != 0 ||
        f.IndexLookup.Size != g.IndexLookup.Size ||
        std::memcmp(f.IndexLookup.Data, g.IndexLookup.Data, sizeof(ImWchar) * std::size_t(f.IndexLookup.Size)) != 0) {
      return out.str() + "the tables";
    }
    out.str("");
  }
  return {};
}

// A temporary cache folder of the test's own.
struct CacheFolder {
  fs::path dir = fs::temp_directory_path() / ("quorvel-atlas-cache-" + std::to_string(::getpid()));
  fs::path file = dir / "Vantrel Design" / "interface-fonts.atlas";
  CacheFolder() { fs::remove_all(dir); }
  ~CacheFolder() { fs::remove_all(dir); }
  // The bakes' files kept beside `file`.
  std::vector<fs::path> kept() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".atlas") out.push_back(it->path());
    }
    std::ranges::sort(out);
    return out;
  }
  // The file of the one bake kept (empty when there is not exactly one).
  fs::path only_kept() const {
    const std::vector<fs::path> all = kept();
    return all.size() == 1 ? all.front() : fs::path();
  }
};

// Fonts with `definitions` baked at `ppp`, keeping the atlas in `file` when one is named.
std::unique_ptr<Fonts> baked(const FontDefinitions& definitions, float ppp, const fs::path& file = {}) {
  auto fonts = std::make_unique<Fonts>();
  fonts->set_definitions(definitions);
  fonts->keep_atlas_in(file);
  fonts->begin_pass(ppp);
  return fonts;
}

// A small atlas of the compiled-in faces: a hinted Latin face and an unhinted one merged into it for
// the characters the first lacks, at two sizes.
FontDefinitions small_definitions() {
  FontDefinitions d;
  for (const fonts::BundledFace& f : fonts::bundled_faces()) {
    if (f.family == "Source Sans 3" && f.style == "Regular") d.font_data["text"] = FontData::from_static(f.bytes, f.index);
  }
  for (const fonts::BundledFace& f : fonts::interface_faces()) {
    if (f.family == "DejaVu Sans") {
      FontData data = FontData::from_static(f.bytes, f.index);
      data.tweak.hinting = false;
      data.tweak.em_like = "text";
      d.font_data["symbols"] = data;
    }
  }
  d.families = {{FontFamily::proportional(), {"text", "symbols"}}};
  d.glyph_ranges = {{0x20, 0x7E}, {0x2190, 0x21FF}};
  d.sizes = {11.0f, 14.0f};
  return d;
}

void write_bytes(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The interface's own fonts, every script and size, at two scales: the atlas from the file is the
// one baked, and a bake that keeps its atlas bakes as one that does not.
TEST(InterfaceAtlasCache, TheKeptAtlasIsTheBakedOne) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const FontDefinitions d = theme::font_definitions("");
  for (const float ppp : {1.0f, 2.0f}) {
    CacheFolder cache;
    const auto fresh = baked(d, ppp);
    const auto keeping = baked(d, ppp, cache.file);
    EXPECT_FALSE(keeping->atlas_from_cache()) << ppp;
    ASSERT_FALSE(cache.only_kept().empty()) << ppp;
    const auto kept = baked(d, ppp, cache.file);
    EXPECT_TRUE(kept->atlas_from_cache()) << ppp;
    EXPECT_EQ(atlas_difference(fresh->impl().atlas, keeping->impl().atlas), "") << ppp;
    EXPECT_EQ(atlas_difference(fresh->impl().atlas, kept->impl().atlas), "") << ppp;
    // What the fonts give text: the same widths, rows and glyphs through the same families.
    for (const FontId& id : {FontId{11, FontFamily::proportional()}, FontId{11.5f, FontFamily::monospace()},
                             FontId{12.5f, FontFamily::named("arabic")}, theme::semibold(15)}) {
      EXPECT_EQ(fresh->row_height(id), kept->row_height(id)) << id.family.display_name();
      for (char32_t c : {U'W', U'\t', U'\u30d6', U'\ufeb3', U'\u2318', U'\U0001F600'}) {
        EXPECT_EQ(fresh->glyph_width(id, c), kept->glyph_width(id, c)) << id.family.display_name() << " " << unsigned(c);
        EXPECT_EQ(fresh->has_glyph(id, c), kept->has_glyph(id, c)) << id.family.display_name() << " " << unsigned(c);
      }
    }
  }
}

// A bake splits its fonts into groups baked at once and stacks their textures: every glyph of every
// script and size comes out as the toolkit's builder makes it baking them all in one atlas, at one
// scale and at a scale whose glyphs are baked smaller. The file keeps the stacked atlas as it is.
TEST(InterfaceAtlasCache, TheGroupedBakeIsTheWholeOne) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const FontDefinitions d = theme::font_definitions("");
  struct Case {
    float ppp;
    std::uint32_t atlas_side;
  };
  for (const Case c : {Case{1.0f, 16384}, Case{2.0f, 4096}}) {
    const auto of = [&](bool whole) {
      auto fonts = std::make_unique<Fonts>();
      fonts->impl().bake_whole = whole;
      fonts->limit_atlas_side(c.atlas_side);
      fonts->set_definitions(d);
      fonts->begin_pass(c.ppp);
      return fonts;
    };
    const auto whole = of(true), grouped = of(false);
    EXPECT_EQ(grouped->glyph_pixels_per_point(), whole->glyph_pixels_per_point()) << c.ppp;
    EXPECT_EQ(drawn_difference(whole->impl().atlas, grouped->impl().atlas), "") << c.ppp;
    EXPECT_LE(grouped->impl().atlas.TexHeight, int(c.atlas_side)) << c.ppp;
  }
}

// Every solid shape is drawn from the atlas's white point. Sampled bilinearly, as the renderer
// samples the atlas, it reads white texels only, in textures of many heights, baked whole or in
// groups: the point is a fraction of the texture's side, which a float holds exactly only for some
// sides, and a point rounded off a texel's centre reads the texel beside it as well.
TEST(InterfaceAtlasCache, FillsReadOnlyWhiteTexels) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  FontDefinitions d = small_definitions();
  std::set<std::pair<int, int>> sides;
  for (int k = 0; k < 24; ++k) {
    d.sizes = {11.0f, 14.0f + 0.75f * float(k)};
    for (const bool whole : {true, false}) {
      Fonts fonts;
      fonts.impl().bake_whole = whole;
      fonts.set_definitions(d);
      fonts.begin_pass(1.0f);
      const ImFontAtlas& a = fonts.impl().atlas;
      ASSERT_NE(a.TexPixelsAlpha8, nullptr);
      sides.emplace(a.TexWidth, a.TexHeight);
      const std::string at = std::to_string(a.TexWidth) + "x" + std::to_string(a.TexHeight);
      // The texels a coordinate reads along one side, with a weight above zero.
      const auto footprint = [](float uv, int side) {
        const float p = uv * float(side) - 0.5f;
        const float first = std::floor(p);
        std::vector<long> out{long(first)};
        if (p > first) out.push_back(long(first) + 1);
        return out;
      };
      for (const long y : footprint(a.TexUvWhitePixel.y, a.TexHeight)) {
        for (const long x : footprint(a.TexUvWhitePixel.x, a.TexWidth)) {
          ASSERT_TRUE(x >= 0 && y >= 0 && x < a.TexWidth && y < a.TexHeight) << at << " " << x << "," << y;
          EXPECT_EQ(a.TexPixelsAlpha8[std::size_t(y) * std::size_t(a.TexWidth) + std::size_t(x)], 0xFF)
              << at << " " << x << "," << y;
        }
      }
    }
  }
  EXPECT_GE(sides.size(), 8u);  // the case is about the sides: enough of them to meet inexact ones
}

// Each case changes the kept file or the inputs; the next fonts bake (the atlas not taken from the
// file), come out as a bake does, and keep their own atlas for the start after.
TEST(InterfaceAtlasCache, ADamagedOrForeignFileIsBakedOver) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const FontDefinitions d = small_definitions();
  const auto fresh = baked(d, 1.0f);
  struct Case {
    const char* name;
    void (*damage)(std::vector<char>& bytes);
    float ppp = 1.0f;
    bool other_sizes = false;
  };
  const Case cases[] = {
      {"a byte of the pixels changed", [](std::vector<char>& b) { b[b.size() / 3] ^= 0x10; }},
      {"a byte of a glyph changed", [](std::vector<char>& b) { b[b.size() - 7] ^= 0x01; }},
      {"cut short", [](std::vector<char>& b) { b.resize(b.size() - 100); }},
      {"only its header", [](std::vector<char>& b) { b.resize(40); }},
      {"empty", [](std::vector<char>& b) { b.clear(); }},
      {"another version", [](std::vector<char>& b) { b[7] = 99; }},
      {"a byte past its end", [](std::vector<char>& b) { b.push_back(0); }},
      {"kept for another scale", [](std::vector<char>&) {}, 2.0f},
      {"kept for other sizes", [](std::vector<char>&) {}, 1.0f, true},
  };
  for (const Case& c : cases) {
    CacheFolder cache;
    FontDefinitions kept_for = d;
    if (c.other_sizes) kept_for.sizes = {12.0f};
    (void)baked(kept_for, c.ppp, cache.file);
    const fs::path kept = cache.only_kept();
    ASSERT_FALSE(kept.empty()) << c.name;
    std::vector<char> bytes = read_bytes(kept);
    ASSERT_GT(bytes.size(), 1000u) << c.name;
    c.damage(bytes);
    write_bytes(kept, bytes);
    const auto after = baked(d, 1.0f, cache.file);
    EXPECT_FALSE(after->atlas_from_cache()) << c.name;
    EXPECT_EQ(atlas_difference(fresh->impl().atlas, after->impl().atlas), "") << c.name;
    const auto again = baked(d, 1.0f, cache.file);
    EXPECT_TRUE(again->atlas_from_cache()) << c.name;
    EXPECT_EQ(atlas_difference(fresh->impl().atlas, again->impl().atlas), "") << c.name;
  }
}

// Bakes of the toolkit's face alone (the definitions before the interface installs its fonts) are
// not kept: they would put the interface's atlas out of the file at every start.
TEST(InterfaceAtlasCache, TheToolkitFaceAloneIsNotKept) {
  CacheFolder cache;
  const auto fonts = baked(FontDefinitions::defaults(), 1.0f, cache.file);
  EXPECT_FALSE(fonts->atlas_from_cache());
  EXPECT_TRUE(cache.kept().empty());
}

// Bakes of other inputs (here other scales) are kept beside each other rather than over one another,
// so that going back and forth between them bakes neither again; past four, the one used longest ago
// goes, a bake taken from its file counting as used then; the single file earlier versions kept goes.
TEST(InterfaceAtlasCache, BakesOfOtherInputsAreKeptSideBySide) {
  const FontDefinitions d = small_definitions();
  CacheFolder cache;
  const float scales[] = {1.0f, 1.5f, 2.0f, 2.5f};
  std::map<float, fs::path> file_of;
  for (const float ppp : scales) {
    const std::vector<fs::path> before = cache.kept();
    EXPECT_FALSE(baked(d, ppp, cache.file)->atlas_from_cache()) << ppp;
    const std::vector<fs::path> after = cache.kept();
    ASSERT_EQ(after.size(), before.size() + 1) << ppp;
    for (const fs::path& f : after) {
      if (std::ranges::find(before, f) == before.end()) file_of[ppp] = f;
    }
  }
  for (const float ppp : scales) EXPECT_TRUE(baked(d, ppp, cache.file)->atlas_from_cache()) << ppp;
  // Used an hour apart, 1 first; then 1 taken from its file, which makes 1.5 the one used longest ago.
  const auto now = fs::file_time_type::clock::now();
  for (std::size_t i = 0; i < std::size(scales); ++i) {
    fs::last_write_time(file_of[scales[i]], now - std::chrono::hours(4 - i));
  }
  EXPECT_TRUE(baked(d, 1.0f, cache.file)->atlas_from_cache());
  write_bytes(cache.file, {'o', 'l', 'd'});
  EXPECT_FALSE(baked(d, 3.0f, cache.file)->atlas_from_cache());
  EXPECT_EQ(cache.kept().size(), 4u);
  EXPECT_FALSE(fs::exists(file_of[1.5f]));
  EXPECT_FALSE(fs::exists(cache.file));
  for (const float ppp : {1.0f, 2.0f, 2.5f, 3.0f}) EXPECT_TRUE(baked(d, ppp, cache.file)->atlas_from_cache()) << ppp;
  EXPECT_FALSE(baked(d, 1.5f, cache.file)->atlas_from_cache());
}

// One font system given other faces in turn, as a change of language gives it: a face's bytes are
// known by their content wherever they are held, so the same face given again in storage of its own
// comes back from its kept bake, and another face in the place of the first is baked, never taken
// for the one the place held before.
TEST(InterfaceAtlasCache, FacesGivenInTurnAreKnownByTheirBytes) {
  std::vector<std::uint8_t> regular, semibold;
  for (const fonts::BundledFace& f : fonts::bundled_faces()) {
    if (f.family != "Source Sans 3") continue;
    if (f.style == "Regular") regular.assign(f.bytes.begin(), f.bytes.end());
    if (f.style == "Semibold") semibold.assign(f.bytes.begin(), f.bytes.end());
  }
  ASSERT_FALSE(regular.empty());
  ASSERT_FALSE(semibold.empty());
  CacheFolder cache;
  Fonts fonts;
  fonts.keep_atlas_in(cache.file);
  const auto with_text = [&](FontData text) {
    FontDefinitions d = small_definitions();
    d.font_data["text"] = std::move(text);
    fonts.set_definitions(std::move(d));
    fonts.begin_pass(1.0f);
    return fonts.atlas_from_cache();
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t>* bytes;
    bool owned, from_cache;
  } steps[] = {
      {"the regular face", &regular, false, false},
      {"the semibold face", &semibold, true, false},
      {"the regular face held anew", &regular, true, true},
      {"the semibold face again", &semibold, true, true},
  };
  for (const auto& step : steps) {
    const FontData text = step.owned ? FontData::from_owned(*step.bytes) : FontData::from_static(*step.bytes);
    EXPECT_EQ(with_text(text), step.from_cache) << step.what;
  }
  EXPECT_EQ(cache.kept().size(), 2u);
}

// One font system given definitions in turn, as changes of language give them: the last two bakes
// are set aside with their textures and put back as they were when their definitions come again
// (the texture a renderer gave each named again, nothing baked); a bake past the last two is dropped,
// its texture given back to the renderer to free, and baked anew when it comes again.
TEST(InterfaceAtlasCache, TheLastTwoBakesArePutBackAsTheyWere) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const auto with_sizes = [](std::vector<float> sizes) {
    FontDefinitions d = small_definitions();
    d.sizes = std::move(sizes);
    return d;
  };
  const FontDefinitions defs[] = {with_sizes({11, 14}), with_sizes({12}), with_sizes({13}), with_sizes({15})};
  std::vector<std::unique_ptr<Fonts>> fresh;
  for (const FontDefinitions& d : defs) fresh.push_back(baked(d, 1.0f));
  const auto id = [](std::uintptr_t n) { return reinterpret_cast<ImTextureID>(n); };
  const struct {
    std::size_t defs;
    std::uintptr_t texture;  // the texture it was given back, 0 for a bake
    std::vector<std::uintptr_t> dropped;
  } steps[] = {
      {0, 0, {}}, {1, 0, {}}, {0, 1, {}}, {2, 0, {}}, {1, 2, {}}, {3, 0, {1}}, {0, 0, {4}},
  };
  Fonts fonts;
  detail::FontsImpl& impl = fonts.impl();
  std::uint64_t generation = fonts.generation();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    fonts.set_definitions(defs[step.defs]);
    EXPECT_TRUE(fonts.begin_pass(1.0f)) << i;
    EXPECT_GT(fonts.generation(), generation) << i;
    generation = fonts.generation();
    EXPECT_EQ(impl.atlas.TexID, id(step.texture)) << i;
    std::vector<std::uintptr_t> dropped;
    for (ImTextureID t : impl.dropped_textures) dropped.push_back(reinterpret_cast<std::uintptr_t>(t));
    EXPECT_EQ(dropped, step.dropped) << i;
    impl.dropped_textures.clear();
    // As the renderer names the texture it uploads.
    if (impl.atlas.TexID == ImTextureID{}) impl.atlas.SetTexID(id(i + 1));
    EXPECT_EQ(atlas_difference(fresh[step.defs]->impl().atlas, impl.atlas), "") << i;
    const FontId font{12, FontFamily::proportional()};
    EXPECT_EQ(fonts.row_height(font), fresh[step.defs]->row_height(font)) << i;
    EXPECT_EQ(fonts.glyph_width(font, U'W'), fresh[step.defs]->glyph_width(font, U'W')) << i;
    EXPECT_EQ(fonts.layout(LayoutJob::simple("Wa\u2192", font, Color32{}))->font_generation, generation) << i;
    EXPECT_LE(impl.kept_bakes.size(), detail::FontsImpl::kKeptBakes) << i;
  }
}

// A change of definitions whose atlas is kept in a file, readied first as a change of language
// readies it: the file is read aside while the live bake stays as it was (no bake, the same atlas and
// generation), and once the read is done the definitions given take the atlas from what was read. A
// damaged file is baked over, a missing one is not waited for, another change waits for the read
// under way, the live definitions are ready at once, and a font system can go with a read pending.
TEST(InterfaceAtlasCache, AKeptAtlasIsReadAsideWhileTheLiveOneStays) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const auto with_sizes = [](std::vector<float> sizes) {
    FontDefinitions d = small_definitions();
    d.sizes = std::move(sizes);
    return d;
  };
  const FontDefinitions live = with_sizes({11, 14}), next = with_sizes({12}), other = with_sizes({13});
  const auto fresh_live = baked(live, 1.0f), fresh_next = baked(next, 1.0f), fresh_other = baked(other, 1.0f);
  const auto ready_in_time = [](Fonts& fonts, const FontDefinitions& d) {
    for (int i = 0; i < 10000; ++i) {
      if (fonts.prepare(d)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  struct Case {
    const char* name;
    void (*change)(const fs::path& kept);
    bool waits, from_cache;
  };
  const Case cases[] = {
      {"kept", [](const fs::path&) {}, true, true},
      {"a byte of the pixels changed",
       [](const fs::path& kept) {
         std::vector<char> bytes = read_bytes(kept);
         bytes[bytes.size() / 3] ^= 0x10;
         write_bytes(kept, bytes);
       },
       true, false},
      // Baked aside on a worker, then read as a kept file is.
      {"missing", [](const fs::path& kept) { fs::remove(kept); }, true, true},
  };
  for (const Case& c : cases) {
    CacheFolder cache;
    (void)baked(next, 1.0f, cache.file);
    const fs::path kept = cache.only_kept();
    ASSERT_FALSE(kept.empty()) << c.name;
    c.change(kept);
    Fonts fonts;
    fonts.keep_atlas_in(cache.file);
    fonts.set_definitions(live);
    fonts.begin_pass(1.0f);
    const std::uint64_t generation = fonts.generation();
    const std::uint64_t bake = fonts.impl().bake;
    EXPECT_EQ(fonts.prepare(next), !c.waits) << c.name;
    EXPECT_TRUE(fonts.prepare(live)) << c.name;
    EXPECT_EQ(fonts.generation(), generation) << c.name;
    EXPECT_EQ(atlas_difference(fresh_live->impl().atlas, fonts.impl().atlas), "") << c.name;
    EXPECT_EQ(fonts.row_height({12, FontFamily::proportional()}), fresh_live->row_height({12, FontFamily::proportional()}))
        << c.name;
    EXPECT_TRUE(ready_in_time(fonts, next)) << c.name;
    fonts.set_definitions(next);
    EXPECT_TRUE(fonts.begin_pass(1.0f)) << c.name;
    EXPECT_EQ(fonts.atlas_from_cache(), c.from_cache) << c.name;
    EXPECT_EQ(atlas_difference(fresh_next->impl().atlas, fonts.impl().atlas), "") << c.name;
    EXPECT_EQ(fonts.impl().fetch, nullptr) << c.name;
    // New fonts, taken from the read or baked: a number of their own, which the caches keyed by a
    // font's address tell them from the freed ones by.
    EXPECT_GT(fonts.generation(), generation) << c.name;
    EXPECT_NE(fonts.impl().bake, bake) << c.name;
  }

  CacheFolder cache;
  (void)baked(next, 1.0f, cache.file);
  (void)baked(other, 1.0f, cache.file);
  Fonts fonts;
  fonts.keep_atlas_in(cache.file);
  fonts.set_definitions(live);
  fonts.begin_pass(1.0f);
  EXPECT_FALSE(fonts.prepare(next));
  // Chosen instead while the first is read: read once the first is done, and taken.
  EXPECT_TRUE(ready_in_time(fonts, other));
  fonts.set_definitions(other);
  fonts.begin_pass(1.0f);
  EXPECT_TRUE(fonts.atlas_from_cache());
  EXPECT_EQ(atlas_difference(fresh_other->impl().atlas, fonts.impl().atlas), "");
  // Gone with a read under way.
  auto going = std::make_unique<Fonts>();
  going->keep_atlas_in(cache.file);
  going->set_definitions(live);
  going->begin_pass(1.0f);
  EXPECT_FALSE(going->prepare(next));
  going.reset();
}

// Definitions no file was kept for are baked on a worker while the calling thread does nothing: the
// kept file appears, the live atlas stays as it was, and the toolkit's context (which counts every
// allocation of its own copy without a lock) counts none of the bake's. Taken, the atlas is a fresh
// bake's.
TEST(InterfaceAtlasCache, AnAtlasNoFileWasKeptForIsBakedAside) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  FontDefinitions live = small_definitions(), next = small_definitions();
  next.sizes = {12.0f, 16.0f};
  const auto fresh_live = baked(live, 1.0f), fresh_next = baked(next, 1.0f);
  CacheFolder cache;
  const std::unique_ptr<ImGuiContext, void (*)(ImGuiContext*)> context(ImGui::CreateContext(),
                                                                       [](ImGuiContext* c) { ImGui::DestroyContext(c); });
  Fonts fonts;
  fonts.keep_atlas_in(cache.file);
  fonts.set_definitions(live);
  fonts.begin_pass(1.0f);
  const std::size_t kept_before = cache.kept().size();  // the live bake's
  const std::uint64_t generation = fonts.generation();
  EXPECT_FALSE(fonts.prepare(next));
  const int allocations = ImGui::GetIO().MetricsActiveAllocations;
  detail::FontsImpl& impl = fonts.impl();
  ASSERT_NE(impl.fetch, nullptr);
  // Only waiting here until the file is kept: nothing on this thread bakes or allocates. Then asked
  // again until the worker has read it back (a question that allocates nothing either).
  for (int i = 0; i < 20000 && cache.kept().size() == kept_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::size_t kept_after = cache.kept().size();
  bool ready = false;
  for (int i = 0; i < 20000 && !(ready = fonts.prepare(next)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int allocations_after = ImGui::GetIO().MetricsActiveAllocations;
  ASSERT_TRUE(ready);
  EXPECT_EQ(kept_after, kept_before + 1);
  EXPECT_EQ(allocations_after, allocations);
  EXPECT_EQ(fonts.generation(), generation);
  EXPECT_EQ(atlas_difference(fresh_live->impl().atlas, impl.atlas), "");
  fonts.set_definitions(next);
  EXPECT_TRUE(fonts.begin_pass(1.0f));
  EXPECT_TRUE(fonts.atlas_from_cache());
  EXPECT_EQ(impl.fetch, nullptr);
  EXPECT_EQ(atlas_difference(fresh_next->impl().atlas, impl.atlas), "");
  // The file written aside is the one a bake on this thread keeps.
  const auto from_file = baked(next, 1.0f, cache.file);
  EXPECT_TRUE(from_file->atlas_from_cache());
  EXPECT_EQ(atlas_difference(fresh_next->impl().atlas, from_file->impl().atlas), "");
}

// A renderer that makes a read atlas's texture ahead, in bands over frames: the definitions wait
// until the texture is whole, the live atlas staying as it was; their bake then takes that texture,
// whose pixels are the atlas's own, and the renderer uploads nothing. A texture begun for definitions
// no longer chosen goes to the renderer to free, and a damaged file gives no texture to make.
TEST(InterfaceAtlasCache, AReadAtlasTakesTheTextureMadeAheadOfIt) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const auto with_sizes = [](std::vector<float> sizes) {
    FontDefinitions d = small_definitions();
    d.sizes = std::move(sizes);
    return d;
  };
  const FontDefinitions live = with_sizes({11, 14}), next = with_sizes({12}), other = with_sizes({13});
  const auto fresh_live = baked(live, 1.0f), fresh_next = baked(next, 1.0f);
  const auto id = [](std::uintptr_t n) { return reinterpret_cast<ImTextureID>(n); };
  struct Case {
    const char* name;
    bool damaged;        // a byte of the kept file's pixels changed
    int bands;           // bands made before the definitions are taken (-1: all)
    bool chosen_again;   // other definitions chosen meanwhile, then these again
  };
  const Case cases[] = {
      {"whole", false, -1, false},
      {"replaced half made", false, 1, true},
      {"damaged", true, -1, false},
  };
  for (const Case& c : cases) {
    CacheFolder cache;
    (void)baked(next, 1.0f, cache.file);
    (void)baked(other, 1.0f, cache.file);
    if (c.damaged) {
      for (const fs::path& kept : cache.kept()) {
        std::vector<char> bytes = read_bytes(kept);
        bytes[bytes.size() / 3] ^= 0x10;
        write_bytes(kept, bytes);
      }
    }
    Fonts fonts;
    detail::FontsImpl& impl = fonts.impl();
    impl.uploads_ahead = true;
    fonts.keep_atlas_in(cache.file);
    fonts.set_definitions(live);
    fonts.begin_pass(1.0f);
    const std::uint64_t generation = fonts.generation();
    // As the renderer does each frame: a band of rows into its copy of the texture.
    std::vector<std::uint8_t> texture;
    std::uintptr_t next_name = 1;
    const auto frame = [&](int bands) {
      detail::FontsImpl::TextureAhead* ahead = impl.texture_ahead();
      for (int b = 0; ahead != nullptr && b != bands; ++b, ahead = impl.texture_ahead()) {
        if (ahead->texture == ImTextureID{}) {
          ahead->texture = id(next_name++);
          texture.assign(std::size_t(ahead->width) * ahead->height, 0);
        }
        const int rows = std::min(ahead->height - ahead->rows_done, std::max(ahead->height / 3, 1));
        std::memcpy(texture.data() + std::size_t(ahead->rows_done) * ahead->width,
                    ahead->pixels + std::size_t(ahead->rows_done) * ahead->width, std::size_t(rows) * ahead->width);
        ahead->rows_done += rows;
      }
    };
    bool ready = false;
    for (int i = 0; i < 10000 && !ready; ++i) {
      ready = fonts.prepare(next);
      if (!ready && c.bands >= 0 && impl.texture_ahead() != nullptr) break;
      frame(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (c.chosen_again) {
      ASSERT_FALSE(ready) << c.name;
      for (int i = 0; i < c.bands; ++i) frame(1);
      for (int i = 0; i < 10000 && !fonts.prepare(other); ++i) {
        frame(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const auto dropped = [&] {
        std::vector<std::uintptr_t> names;
        for (ImTextureID t : impl.dropped_textures) names.push_back(reinterpret_cast<std::uintptr_t>(t));
        impl.dropped_textures.clear();
        return names;
      };
      EXPECT_EQ(dropped(), std::vector<std::uintptr_t>{1}) << c.name;  // a third made
      for (int i = 0; i < 10000 && !(ready = fonts.prepare(next)); ++i) {
        frame(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(dropped(), std::vector<std::uintptr_t>{2}) << c.name;  // whole, not taken
    }
    ASSERT_TRUE(ready) << c.name;
    EXPECT_EQ(impl.texture_ahead(), nullptr) << c.name;
    // The live atlas untouched while the texture was made.
    EXPECT_EQ(fonts.generation(), generation) << c.name;
    EXPECT_EQ(atlas_difference(fresh_live->impl().atlas, impl.atlas), "") << c.name;
    fonts.set_definitions(next);
    EXPECT_TRUE(fonts.begin_pass(1.0f)) << c.name;
    EXPECT_EQ(fonts.atlas_from_cache(), !c.damaged) << c.name;
    EXPECT_EQ(impl.texture_made_ahead, !c.damaged) << c.name;
    EXPECT_EQ(impl.atlas.TexID, c.damaged ? ImTextureID{} : id(next_name - 1)) << c.name;
    EXPECT_EQ(atlas_difference(fresh_next->impl().atlas, impl.atlas), "") << c.name;
    if (!c.damaged) {
      ASSERT_NE(impl.atlas.TexPixelsAlpha8, nullptr) << c.name;
      const std::size_t size = std::size_t(impl.atlas.TexWidth) * impl.atlas.TexHeight;
      ASSERT_EQ(texture.size(), size) << c.name;
      EXPECT_EQ(std::memcmp(texture.data(), impl.atlas.TexPixelsAlpha8, size), 0) << c.name;
    }
    EXPECT_TRUE(impl.dropped_textures.empty()) << c.name;
  }
}

}  // namespace atlas_cache_test
}  // namespace qv::ui
