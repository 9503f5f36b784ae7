// The interface fonts with the compiled-in font data (this binary links it, as the program does).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/bundled.hpp"
#include "ui/context.hpp"
#include "ui/theme.hpp"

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
  return out;
}

TEST(InterfaceFontData, EmbeddedFacesCoverEveryAtlasRange) {
  ASSERT_TRUE(fonts::has_embedded_fonts());
  const FontDefinitions d = theme::font_definitions("");
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-ui-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::vector<GlyphRange>> sets;
  for (const std::string& key : *d.family(FontFamily::proportional())) {
    const FontData& face = d.font_data.at(key);
    if (face.toolkit_default) continue;
    ASSERT_FALSE(face.bytes.empty()) << key;
    sets.push_back(charset(face, dir, key));
    EXPECT_FALSE(sets.back().empty()) << key << ": fc-query read nothing";
  }
  std::filesystem::remove_all(dir);
  std::string missing;
  for (const GlyphRange& r : d.glyph_ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      const bool covered = std::ranges::any_of(sets, [c](const std::vector<GlyphRange>& set) {
        return std::ranges::any_of(set, [c](const GlyphRange& g) { return g.first <= c && c <= g.last; });
      });
      if (!covered) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
        missing += hex;
      }
    }
  }
  EXPECT_EQ(missing, "") << "characters the atlas asks for that no interface face has";
}

TEST(InterfaceFontData, TheBakedAtlasHoldsEveryScript) {
  Context ctx;
  theme::install_fonts(ctx, "ja");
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
  EXPECT_TRUE(f.has_glyph(FontId{11.5f, FontFamily::monospace()}, U'{'));
  // Source Sans is proportional, JetBrains Mono is not.
  EXPECT_NE(f.glyph_width(body, 'i'), f.glyph_width(body, 'm'));
  const FontId mono{11.5f, FontFamily::monospace()};
  EXPECT_EQ(f.glyph_width(mono, 'i'), f.glyph_width(mono, 'm'));
  ctx.end_pass();
}

}  // namespace fonts_data_test
}  // namespace qv::ui
