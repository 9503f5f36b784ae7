// The interface fonts with the compiled-in font data (this binary links it, as the program does).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/bundled.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/canvas/rulers.hpp"
#include "kit/context.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/i18n.hpp"
#include "ui/menus.hpp"
#include "kit/theme.hpp"
#include "ui/tests/kept_bakes.hpp"

namespace qv::ui {
namespace fonts_data_test {

// The code points fc-query (fontconfig, reading the file on its own) finds in a face.
std::vector<GlyphRange> charset(const FontData& face, const std::filesystem::path& dir, const std::string& key) {
  const std::filesystem::path file = dir / (key + ".font");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(face.bytes.data()), static_cast<std::streamsize>(face.bytes.size()));
  }
  const std::string cmd = "fc-query --index " + std::to_string(face.index) + " --format '%{charset}' '" +
                          file.string() + "'";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  std::string text;
  if (pipe == nullptr) {
    ADD_FAILURE() << key << ": fc-query could not be started: " << std::strerror(errno);
    return {};
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << key << ": fc-query ended with status " << status << " after " << text.size() << " bytes";
  std::vector<GlyphRange> out;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const auto dash = word.find('-');
    const auto first = static_cast<char32_t>(std::stoul(word.substr(0, dash), nullptr, 16));
    const auto last = dash == std::string::npos ? first : static_cast<char32_t>(std::stoul(word.substr(dash + 1), nullptr, 16));
    out.push_back({first, last});
  }
  std::ranges::sort(out, {}, &GlyphRange::first);
  return out;
}

// Whether C lies in one of RANGES, sorted by their first code points.
bool in_ranges(const std::vector<GlyphRange>& ranges, char32_t c) {
  const auto after = std::ranges::upper_bound(ranges, c, {}, &GlyphRange::first);
  return after != ranges.begin() && c <= std::prev(after)->last;
}

TEST(InterfaceFontData, EveryFamilyCoversEveryAtlasCharacter) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const FontDefinitions d = theme::font_definitions("");
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-ui-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::map<std::string, std::vector<GlyphRange>> sets;  // by face key, each face read once
  for (const auto& [family, keys] : d.families) {
    for (const std::string& key : keys) {
      const FontData& face = d.font_data.at(key);
      if (face.toolkit_default || sets.contains(key)) continue;
      ASSERT_FALSE(face.bytes.empty()) << key;
      sets[key] = charset(face, dir, key);
      EXPECT_FALSE(sets[key].empty()) << key << ": fc-query read nothing";
    }
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(d.families.size(), 5u);
  for (const auto& [family, keys] : d.families) {
    std::string missing;
    for (const GlyphRange& r : d.glyph_ranges) {
      for (char32_t c = r.first; c <= r.last; ++c) {
        const bool covered = std::ranges::any_of(keys, [&](const std::string& key) {
          const auto it = sets.find(key);
          return it != sets.end() && in_ranges(it->second, c);
        });
        if (!covered) {
          char hex[16];
          std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
          missing += hex;
        }
      }
    }
    EXPECT_EQ(missing, "") << "characters the atlas asks for that no face of " << family.display_name() << " has";
  }
}

TEST(InterfaceFontData, TheBakedAtlasHoldsEveryScript) {
  Context ctx;
  theme::install_fonts(ctx, "ja");
  test::keep_bakes(ctx, "ja", 1.0f);
  RawInput in;
  in.screen_rect = {{0, 0}, {800, 600}};
  ctx.begin_pass(in);
  Fonts& f = ctx.fonts();
  const FontId body{11, FontFamily::proportional()};
  for (char32_t c : {U'A', U'\u00e9', U'\u0436', U'\u30d6', U'\u6587', U'\u0647', U'\ufeeb', U'\u2026'}) {
    EXPECT_TRUE(f.has_glyph(body, c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_TRUE(f.has_glyph(theme::semibold(15), U'\u30d6'));
  EXPECT_TRUE(f.has_glyph(FontId{11, FontFamily::named("arabic")}, U'\u0647'));
  // Hebrew, the semibold Arabic face and the symbols of labels in every family.
  for (const FontId& id : {body, theme::semibold(11), FontId{11, FontFamily::named("arabic")},
                           FontId{11, FontFamily::named("arabic-semibold")}, FontId{11.5f, FontFamily::monospace()}}) {
    for (char32_t c : {U'\u05d0', U'\ufefb', U'\u2318', U'\u23f5', U'\u26d4', U'\u2912', U'\u2713'}) {
      EXPECT_TRUE(f.has_glyph(id, c)) << id.family.display_name() << " " << std::hex << static_cast<unsigned>(c);
    }
  }
  // The semibold right-to-left family sets Arabic in the Bold face: wider than the Regular one.
  EXPECT_GT(f.glyph_width(FontId{12.5f, FontFamily::named("arabic-semibold")}, U'\ufeb3'),
            f.glyph_width(FontId{12.5f, FontFamily::named("arabic")}, U'\ufeb3'));
  EXPECT_TRUE(f.has_glyph(FontId{11.5f, FontFamily::monospace()}, U'{'));
  // Source Sans is proportional, JetBrains Mono is not.
  EXPECT_NE(f.glyph_width(body, 'i'), f.glyph_width(body, 'm'));
  const FontId mono{11.5f, FontFamily::monospace()};
  EXPECT_EQ(f.glyph_width(mono, 'i'), f.glyph_width(mono, 'm'));
  ctx.end_pass();
  // The fonts of the same language installed again, as an interface made afresh on this context does,
  // keep the bake; another language's are other fonts (a face's tweaks, the order of the CJK faces).
  const std::uint64_t generation = f.generation();
  theme::install_fonts(ctx, "ja");
  ctx.begin_pass(in);
  EXPECT_EQ(f.generation(), generation);
  ctx.end_pass();
  for (const char* other : {"", "zh", "de"}) {
    EXPECT_FALSE(same_definitions(theme::font_definitions("ja"), theme::font_definitions(other))) << other;
  }
}

// Each family draws every glyph at every size as a bake of that family alone does: its quad, advance
// and pixels, and the font's size and line. (Families that come to the same font at a size share one
// bake; a family whose faces give other characters, or give them from another face, gets its own.)
TEST(InterfaceFontData, EveryFamilyDrawsAsItsOwnBake) {
  struct Atlas {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
  };
  const auto pixels_of = [](detail::FontsImpl& fonts) {
    Atlas a;
    fonts.atlas.GetTexDataAsAlpha8(&a.pixels, &a.width, &a.height);
    return a;
  };
  // The glyph's texels with a texel of the padding around them, row by row, into `out` (a list kept
  // from glyph to glyph: one made for each of the thousands of glyphs compared cost more than the
  // comparison).
  const auto texels = [](std::vector<unsigned char>& out, const Atlas& a,
                          const ImFontGlyph& g) -> const std::vector<unsigned char>& {
    out.clear();
    const int x0 = int(std::lround(g.U0 * float(a.width))), x1 = int(std::lround(g.U1 * float(a.width)));
    const int y0 = int(std::lround(g.V0 * float(a.height))), y1 = int(std::lround(g.V1 * float(a.height)));
    out.push_back(static_cast<unsigned char>(x1 - x0));
    out.push_back(static_cast<unsigned char>(y1 - y0));
    for (int y = y0 - 1; y <= y1; ++y) {
      for (int x = x0 - 1; x <= x1; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < a.width && y < a.height;
        out.push_back(inside ? a.pixels[y * a.width + x] : 0);
      }
    }
    return out;
  };
  // Whether two glyphs' texels, padding included, are those `texels` lists alike. Glyphs of one size
  // (nearly all) are compared where they lie, a row of texels inside both atlases at once: gathering
  // every texel of the thousands of glyphs into lists took most of the case's time.
  std::vector<unsigned char> mine_texels, own_texels;
  const auto same_texels = [&](const Atlas& a, const ImFontGlyph& g, const Atlas& b, const ImFontGlyph& h) {
    const auto box = [](const Atlas& t, const ImFontGlyph& glyph) {
      return std::array<int, 4>{int(std::lround(glyph.U0 * float(t.width))), int(std::lround(glyph.V0 * float(t.height))),
                                int(std::lround(glyph.U1 * float(t.width))), int(std::lround(glyph.V1 * float(t.height)))};
    };
    const auto [ax0, ay0, ax1, ay1] = box(a, g);
    const auto [bx0, by0, bx1, by1] = box(b, h);
    if (ax1 - ax0 != bx1 - bx0 || ay1 - ay0 != by1 - by0) {
      return texels(mine_texels, a, g) == texels(own_texels, b, h);
    }
    const auto at = [](const Atlas& t, int x, int y) -> unsigned char {
      return x >= 0 && y >= 0 && x < t.width && y < t.height ? t.pixels[y * t.width + x] : 0;
    };
    for (int dy = -1; dy <= ay1 - ay0; ++dy) {
      const int ya = ay0 + dy, yb = by0 + dy;
      const bool rows_inside = ax0 >= 1 && bx0 >= 1 && ax1 < a.width && bx1 < b.width && ya >= 0 && yb >= 0 &&
                               ya < a.height && yb < b.height;
      if (rows_inside) {
        if (std::memcmp(a.pixels + ya * a.width + ax0 - 1, b.pixels + yb * b.width + bx0 - 1,
                        std::size_t(ax1 - ax0 + 2)) != 0) {
          return false;
        }
        continue;
      }
      for (int dx = -1; dx <= ax1 - ax0; ++dx) {
        if (at(a, ax0 + dx, ya) != at(b, bx0 + dx, yb)) return false;
      }
    }
    return true;
  };
  for (const char* language : {"en", "zh_CN"}) {
    detail::FontsImpl all;
    all.definitions = theme::font_definitions(language);
    // The language's bake as the interface makes it, kept by the other cases; each family's own bake,
    // which it is held against, is made here.
    all.atlas_cache_file = test::kept_bake_file(language, 1.0f);
    all.build();
    const Atlas all_pixels = pixels_of(all);
    std::size_t sizes = 0;
    for (const auto& [family, keys] : all.definitions.families) {
      detail::FontsImpl alone;
      alone.definitions = all.definitions;
      alone.definitions.families = {{family, keys}};
      alone.build();
      const Atlas alone_pixels = pixels_of(alone);
      const std::string name(family.display_name());
      for (const float size : all.definitions.sizes_of(family)) {
        ++sizes;
        const std::string at = std::string(language) + " " + name + " " + std::to_string(size);
        ImFont* mine = all.resolve(FontId{size, family}).font;
        ImFont* own = alone.resolve(FontId{size, family}).font;
        ASSERT_EQ(mine->Glyphs.Size, own->Glyphs.Size) << at;
        EXPECT_EQ(mine->FontSize, own->FontSize) << at;
        EXPECT_EQ(mine->Ascent, own->Ascent) << at;
        EXPECT_EQ(mine->Descent, own->Descent) << at;
        EXPECT_EQ(mine->FallbackChar, own->FallbackChar) << at;
        EXPECT_EQ(mine->EllipsisChar, own->EllipsisChar) << at;
        std::string wrong;
        for (const ImFontGlyph& g : own->Glyphs) {
          const ImFontGlyph* m = mine->FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint));
          if (m == nullptr || m->X0 != g.X0 || m->Y0 != g.Y0 || m->X1 != g.X1 || m->Y1 != g.Y1 ||
              m->AdvanceX != g.AdvanceX || m->Visible != g.Visible ||
              !same_texels(all_pixels, *m, alone_pixels, g)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(g.Codepoint));
            wrong += hex;
          }
        }
        EXPECT_EQ(wrong, "") << at;
      }
    }
    // The right-to-left family leads with the interface face as the proportional one does, and with
    // the characters of the Latin, Japanese and Chinese translations its faces give the same glyphs:
    // its sizes are the proportional family's fonts, not baked again. (With Chinese first, the
    // proportional family takes characters from other faces, and the fonts differ.)
    if (std::string_view(language) == "en") {
      EXPECT_EQ(static_cast<std::size_t>(all.atlas.Fonts.Size),
                sizes - all.definitions.sizes_of(FontFamily::named("arabic")).size())
          << language;
    }
  }
}

// Every character of the menus as each language shows them (titles, entries, the language names of
// the Interface Language menu, "Show All Menu Items", the check mark and the submenu arrow) is baked:
// no entry draws a missing-glyph box.
TEST(InterfaceFontData, EveryMenuCharacterIsBaked) {
  for (const i18n::Language& lang : i18n::languages()) {
    Context ctx;
    theme::install_fonts(ctx, lang.code);
    test::keep_bakes(ctx, lang.code, 1.0f);
    RawInput in;
    in.screen_rect = {{0, 0}, {800, 600}};
    ctx.begin_pass(in);
    Fonts& f = ctx.fonts();
    const FontId body{11, FontFamily::proportional()};
    const FontId arabic{11, FontFamily::named("arabic")};
    std::string missing;
    const auto check = [&](std::string_view text) {
      for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next_code_point(text, pos);
        if (c == ' ' || f.has_glyph(body, c) || f.has_glyph(arabic, c)) continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
        missing += std::string(text) + hex + ";";
      }
    };
    const auto walk = [&](const auto& self, const std::vector<menus::Item>& items) -> void {
      for (const menus::Item& item : items) {
        check(i18n::tr(lang.code, item.label));
        self(self, item.items);
      }
    };
    for (const menus::Menu& menu : menus::menu_tree()) {
      check(i18n::tr(lang.code, menu.title));
      walk(walk, menu.items);
    }
    for (const i18n::Language& named : i18n::languages()) check(named.name);
    check(i18n::tr(lang.code, "Show All Menu Items"));
    check(i18n::tr(lang.code, "Search styles and commands\u2026"));
    check("\u2713\u23f5\u2303\u2325\u21e7\u2318");
    EXPECT_EQ(missing, "") << (lang.code.empty() ? std::string_view("en") : lang.code);
    ctx.end_pass();
  }
}

// The rulers' negative numbers as the toolkit is asked to draw them: each minus sign's quad is at least
// a pixel tall and wide at every window scale, so it covers a pixel centre wherever it lands. A size
// scaled down from a larger bake shrinks the sign's one-pixel bar below a pixel, and the rasterizer
// then drew nothing of it at whole-pixel rows.
TEST(InterfaceFontData, TheRulersDrawTheirMinusSigns) {
  for (const float ppp : {1.0f, 1.25f, 2.0f}) {
    Context ctx;
    theme::install_fonts(ctx, "");
    test::keep_bakes(ctx, "", ppp);
    RawInput in;
    in.screen_rect = {{0, 0}, {1015, 615}};
    in.pixels_per_point = ppp;
    ctx.begin_pass(in);
    tools::CanvasLayout layout;
    layout.slots = {tools::SpreadSlot{SpreadRef::doc(0), {}, {-306, 0, 306, 792}, 0}};
    // The page's corner at screen (115, 115): numbers left of and above it are negative.
    const canvas::Xf xf{{-406, -100}, {15, 15}, 1, {515, 315}, 0};
    std::vector<std::pair<ImVec2, ImVec2>> minus;
    ctx.root_ui([&](Rect) {
      DrawListPainter p = ctx.painter();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int before = dl->VtxBuffer.Size;
      canvas::paint_rulers(p, {{{0, 0}, {1015, 615}}, {{15, 15}, {1015, 615}}, &xf, &layout, Unit::points, Unit::points},
                           Tokens::for_brightness(Brightness::Dark));
      // A glyph is a quad whose corners carry its atlas rectangle's corners.
      std::vector<const ImFontGlyph*> signs;
      for (ImFont* font : ctx.fonts().impl().slots) {
        if (const ImFontGlyph* g = font->FindGlyphNoFallback(0x2212)) signs.push_back(g);
      }
      for (int i = before; i + 2 < dl->VtxBuffer.Size; ++i) {
        const ImDrawVert& a = dl->VtxBuffer[i];
        const ImDrawVert& b = dl->VtxBuffer[i + 2];
        for (const ImFontGlyph* g : signs) {
          if (a.uv.x == g->U0 && a.uv.y == g->V0 && b.uv.x == g->U1 && b.uv.y == g->V1) minus.emplace_back(a.pos, b.pos);
        }
      }
    });
    ctx.end_pass();
    // "−72" in each band.
    ASSERT_EQ(minus.size(), 2u) << ppp;
    for (const auto& [a, b] : minus) {
      EXPECT_GE((b.x - a.x) * ppp, 0.999f) << ppp << " at " << a.x << ", " << a.y;
      EXPECT_GE((b.y - a.y) * ppp, 0.999f) << ppp << " at " << a.x << ", " << a.y;
    }
  }
}

// Text at the sizes the widgets set it at is drawn from a bake of its own size, glyph for pixel: a
// size drawn from the next larger bake scaled down puts each glyph off whole pixels, and a one-pixel
// mark (the middle dot between a paragraph summary's parts) is spread thin over two pixels.
TEST(InterfaceFontData, TheWidgetsSizesAreBakedAtTheirOwnSize) {
  const struct Case {
    const char* name;
    FontId font;
  } cases[] = {
      {"panel rows", FontId{12.0f, FontFamily::proportional()}},
      {"the small rows of lists", FontId{10.5f, FontFamily::proportional()}},
      {"larger labels", FontId{13.0f, FontFamily::proportional()}},
      {"a semibold panel heading", theme::semibold(12.0f)},
      {"a dialog's heading", theme::semibold(16.0f)},
      {"the start screen's title", theme::semibold(28.0f)},
  };
  for (const float ppp : {1.0f, 2.0f}) {
    Context ctx;
    theme::install_fonts(ctx, "");
    test::keep_bakes(ctx, "", ppp);
    RawInput in;
    in.screen_rect = {{0, 0}, {800, 600}};
    in.pixels_per_point = ppp;
    ctx.begin_pass(in);
    ctx.root_ui([&](Rect) {
      DrawListPainter p = ctx.painter();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const float tex_width = static_cast<float>(ctx.fonts().impl().atlas.TexWidth);
      float y = 10.0f;
      for (const Case& c : cases) {
        const int before = dl->VtxBuffer.Size;
        p.text({10.0f, y}, Align2::left_top(), "12.0 pt \u00b7 Left", c.font, Color32::white());
        y += 40.0f;
        int dots = 0;
        for (ImFont* font : ctx.fonts().impl().slots) {
          const ImFontGlyph* g = font->FindGlyphNoFallback(0x00B7);
          if (g == nullptr) continue;
          for (int i = before; i + 2 < dl->VtxBuffer.Size; ++i) {
            const ImDrawVert& a = dl->VtxBuffer[i];
            const ImDrawVert& b = dl->VtxBuffer[i + 2];
            if (a.uv.x != g->U0 || a.uv.y != g->V0 || b.uv.x != g->U1 || b.uv.y != g->V1) continue;
            ++dots;
            EXPECT_NEAR((b.pos.x - a.pos.x) * ppp, (g->U1 - g->U0) * tex_width, 1e-3f) << c.name << " at " << ppp;
            EXPECT_NEAR(a.pos.x * ppp, std::round(a.pos.x * ppp), 1e-3f) << c.name << " at " << ppp;
          }
        }
        EXPECT_EQ(dots, 1) << c.name << " at " << ppp;
      }
    });
    ctx.end_pass();
  }
}

// In Japanese the digits and Latin letters of a text ("4ページ、3スプレッド") stand about as tall as its
// kana, on their baseline, and the rows keep the height and the kana the size they have in English,
// inside the row (a small button is one row tall). Baked at one size with Source Sans's taller line,
// the digits came out three quarters of the kana's height, and the kana rose above the row.
TEST(InterfaceFontData, JapaneseDigitsStandAsTallAsTheKana) {
  // Each face with how much wider its Latin text is than in English at the least: a third for Source
  // Sans 3 and JetBrains Mono at the regular gothic's em; the semibold faces take the bold gothic's,
  // whose line is a little taller than its em.
  struct Case {
    FontId id;
    float wider;
  };
  const Case cases[] = {{FontId{12.0f, FontFamily::proportional()}, 1.25f},
                        {FontId{9.0f, FontFamily::proportional()}, 1.25f},
                        {theme::semibold(16.0f), 1.25f},
                        {theme::semibold(15.0f), 1.2f},
                        {FontId{11.5f, FontFamily::monospace()}, 1.25f},
                        {FontId{12.0f, FontFamily::named("arabic")}, 1.25f},
                        {FontId{15.0f, FontFamily::named("arabic-semibold")}, 1.2f}};
  struct Box {
    float y0 = 0, y1 = 0, advance = 0;
  };
  struct Measured {
    float row = 0, latin_width = 0;  // the row's height; the advances of a field's text
    Box kana, four;
  };
  const auto measure = [&](std::string_view language) {
    std::vector<Measured> out;
    Context ctx;
    theme::install_fonts(ctx, language);
    test::keep_bakes(ctx, language, 1.0f);
    RawInput in;
    in.screen_rect = {{0, 0}, {800, 600}};
    ctx.begin_pass(in);
    for (const Case& face : cases) {
      ImFont* font = ctx.fonts().impl().resolve(face.id).font;
      const auto box = [&](char32_t c) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        EXPECT_NE(g, nullptr) << std::hex << static_cast<unsigned>(c);
        return g == nullptr ? Box{} : Box{g->Y0, g->Y1, g->AdvanceX};
      };
      Measured m{font->FontSize, 0.0f, box(0x30DA), box('4')};  // ペ
      for (const char c : std::string_view("Letter 51p0 OK")) m.latin_width += box(c).advance;
      out.push_back(m);
    }
    ctx.end_pass();
    return out;
  };
  const std::vector<Measured> ja = measure("ja"), en = measure("");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string at = std::string(cases[i].id.family.display_name()) + " " + std::to_string(cases[i].id.size);
    const Measured& m = ja[i];
    EXPECT_EQ(m.row, en[i].row) << at;
    EXPECT_EQ(m.kana.y1 - m.kana.y0, en[i].kana.y1 - en[i].kana.y0) << at;
    EXPECT_EQ(m.kana.advance, en[i].kana.advance) << at;
    EXPECT_GE(m.kana.y0, 0.0f) << at;
    EXPECT_LE(m.kana.y1, m.row) << at;
    // Latin at the kana's em: a third larger than in English, on the kana's baseline.
    EXPECT_GE(m.latin_width, cases[i].wider * en[i].latin_width) << at;
    EXPECT_GE(m.four.y1 - m.four.y0, en[i].four.y1 - en[i].four.y0) << at;
    EXPECT_NEAR(m.four.y1, m.kana.y1, 1.5f) << at;
  }
}

// A heading's ideographs are as heavy as its semibold Latin letters: in Chinese the semibold family
// takes them from Noto Sans CJK SC Bold ("文档" over the Properties panel's document fields, "欢迎使用"
// of the start screen's title), as in Japanese it takes its kanji and kana from BIZ UDPGothic Bold.
// Taken from the Regular face they stood thin beside the Latin, as heavy as in the regular family.
TEST(InterfaceFontData, SemiboldIdeographsAreBold) {
  struct Case {
    const char* language;
    float size;  // one both families bake at
    char32_t c;
  };
  const Case cases[] = {{"zh", 12.0f, U'\u6587'},   // 文
                        {"zh", 15.0f, U'\u6863'},   // 档
                        {"zh", 14.0f, U'\u6b22'},   // 欢
                        {"zh", 12.0f, U'\u3001'},   // 、 (CJK punctuation, from the same face)
                        {"ja", 12.0f, U'\u6587'},   // 文
                        {"ja", 15.0f, U'\u30c9'}};  // ド
  std::string last;
  std::unique_ptr<detail::FontsImpl> fonts;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  for (const Case& c : cases) {
    if (last != c.language) {
      last = c.language;
      fonts = std::make_unique<detail::FontsImpl>();
      fonts->definitions = theme::font_definitions(c.language);
      // The language's bake as the interface makes it, which the earlier cases have kept.
      fonts->atlas_cache_file = test::kept_bake_file(c.language, 1.0f);
      fonts->build();
      fonts->atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    // The coverage the glyph puts on the screen, summed over its texels.
    const auto ink = [&](const FontFamily& family) {
      const ImFontGlyph* g =
          fonts->resolve(FontId{c.size, family}).font->FindGlyphNoFallback(static_cast<ImWchar>(c.c));
      EXPECT_NE(g, nullptr);
      if (g == nullptr) return 0.0;
      double sum = 0.0;
      for (int y = int(std::lround(g->V0 * float(height))); y < int(std::lround(g->V1 * float(height))); ++y) {
        for (int x = int(std::lround(g->U0 * float(width))); x < int(std::lround(g->U1 * float(width))); ++x) {
          sum += pixels[y * width + x];
        }
      }
      return sum;
    };
    const double semibold = ink(FontFamily::named("semibold")), regular = ink(FontFamily::proportional());
    char at[64];
    std::snprintf(at, sizeof at, "%s %.1f U+%04X", c.language, double(c.size), static_cast<unsigned>(c.c));
    ASSERT_GT(regular, 0.0) << at;
    // The Bold faces' strokes are about one and a half times the Regular ones' (the same face in both
    // families gives a ratio of 1).
    EXPECT_GT(semibold / regular, 1.25) << at << ": semibold ink " << semibold << ", regular " << regular;
  }
}

// Every character of every translation is baked at every size the interface sets text at: at the
// largest display scale a few more ideographs in the tables (or a smaller texture limit) must still
// bake, within the texture the renderer can draw, and never abort.
// Japanese's fonts with 600 more ideographs than its tables use: too many for an atlas of 4096 at 4
// pixels per point.
FontDefinitions with_more_ideographs() {
  FontDefinitions d = theme::font_definitions("ja");
  std::vector<char32_t> cps;
  for (const GlyphRange& r : d.glyph_ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) cps.push_back(c);
  }
  for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) cps.push_back(c);
  d.glyph_ranges = glyph_ranges_of(std::move(cps));
  return d;
}

TEST(InterfaceFontData, MoreIdeographsStillBakeAtTheLargestScale) {
  const FontDefinitions d = with_more_ideographs();
  const FontId body{12, FontFamily::proportional()};
  enum class Bake { Smaller, WithoutSomeIdeographs, ToolkitFace };
  const struct Case {
    const char* name;
    std::uint32_t side;
    Bake bake;
  } cases[] = {
      {"the usual limit", 16384, Bake::Smaller},
      {"a smaller texture", 4096, Bake::WithoutSomeIdeographs},
      {"a texture too small for the interface faces", 1024, Bake::ToolkitFace},
  };
  for (const Case& c : cases) {
    Fonts fonts;
    fonts.set_definitions(d);
    fonts.limit_atlas_side(c.side);
    fonts.begin_pass(4.0f);
    const ImFontAtlas& atlas = fonts.impl().atlas;
    EXPECT_LE(std::uint32_t(atlas.TexWidth), c.side) << c.name;
    EXPECT_LE(std::uint32_t(atlas.TexHeight), c.side) << c.name;
    EXPECT_FLOAT_EQ(fonts.pixels_per_point(), 4.0f) << c.name;
    EXPECT_NEAR(fonts.row_height(body), 12.0f, 0.5f) << c.name;
    EXPECT_TRUE(fonts.has_glyph(body, U'A')) << c.name;
    if (c.bake == Bake::ToolkitFace) {
      EXPECT_FALSE(fonts.has_glyph(body, U'\u0436')) << c.name;
      continue;
    }
    EXPECT_GE(fonts.glyph_pixels_per_point(), 1.0f) << c.name;
    EXPECT_LT(fonts.glyph_pixels_per_point(), 4.0f) << c.name;
    for (char32_t ch : {U'\u0436', U'\u30d6', U'\u0647', U'\ufeeb', U'\u4E01'}) {
      EXPECT_TRUE(fonts.has_glyph(body, ch)) << c.name << " " << std::hex << static_cast<unsigned>(ch);
    }
    int missing = 0;
    for (const GlyphRange& r : d.glyph_ranges) {
      for (char32_t ch = std::max<char32_t>(r.first, 0x4E00); ch <= std::min<char32_t>(r.last, 0x9FFF); ++ch) {
        missing += fonts.has_glyph(body, ch) ? 0 : 1;
      }
    }
    EXPECT_EQ(missing > 0, c.bake == Bake::WithoutSomeIdeographs) << c.name << ": " << missing;
    fonts.end_pass();
  }
}

struct Logged : log::Sink {
  std::mutex lock;
  std::vector<std::pair<log::Level, std::string>> records;
  void write(const log::Record& r, std::string_view) override {
    const std::lock_guard hold(lock);
    records.emplace_back(r.level, std::string(r.message));
  }
};

// Ideographs left out are said once; a bake that fails later is still said, though both are about the
// atlas being too small.
TEST(InterfaceFontData, ABakeFailureIsLoggedAfterIdeographsWereLeftOut) {
  auto sink = std::make_shared<Logged>();
  const log::Filter before = log::filter();
  log::set_filter(log::Filter::parse("warn"));
  const auto previous = log::set_sink(sink);
  Fonts fonts;
  fonts.set_definitions(with_more_ideographs());
  for (std::uint32_t side : {4096u, 1024u}) {
    fonts.limit_atlas_side(side);
    fonts.begin_pass(4.0f);
    fonts.end_pass();
  }
  log::set_sink(previous);
  log::set_filter(before);
  const auto said = [&](log::Level level, std::string_view text) {
    return std::ranges::count_if(sink->records, [&](const auto& r) {
      return r.first == level && r.second.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(said(log::Level::Warn, "ideographs are drawn as the fallback glyph"), 1);
  EXPECT_EQ(said(log::Level::Error, "the interface fonts could not be baked"), 1);
}

}  // namespace fonts_data_test
}  // namespace qv::ui
