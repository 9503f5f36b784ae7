// Right-to-left interface text with the interface fonts (this binary links the compiled-in font data):
// every glyph it draws is in the atlas, and the breaker's width bound holds with real glyph widths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/detail/i18n_tables.hpp"
#include "kit/detail/rtl_layout.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "ui/about/credits.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/panels/styles.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/kept_bakes.hpp"
#include "ui/tests/panel_rig.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace rtl_fonts_test {

struct InterfaceFonts {
  Context ctx;
  explicit InterfaceFonts(float pixels_per_point = 1.0f) {
    theme::install_fonts(ctx, "ar");
    test::keep_bakes(ctx, "ar", pixels_per_point);
    RawInput in;
    in.screen_rect = {{0, 0}, {800, 600}};
    in.pixels_per_point = pixels_per_point;
    ctx.begin_pass(in);
  }
  ~InterfaceFonts() { ctx.end_pass(); }
};

std::string row_text(const Row& r) {
  std::string s;
  for (const Glyph& g : r.glyphs) s += std::to_string(g.chr) + " ";
  return s;
}

// Whether the UTF-8 text holds a letter of the Hebrew or Arabic blocks (U+0590-U+08FF).
bool holds_right_to_left(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0xD6 && b <= 0xDF) return true;
    if (b == 0xE0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) <= 0xA3) {
      return true;
    }
  }
  return false;
}

TEST(RtlFonts, EveryGlyphOfRightToLeftTextIsBaked) {
  InterfaceFonts f;
  std::vector<std::string> texts = {
      "\u05e7\u05d5\u05d1\u05e5 \u05d7\u05d3\u05e9 (\u05d2\u05e8\u05e1\u05d4 2.0) \u2318\u21e7P",
      "\u0645\u0644\u0641 \u062c\u062f\u064a\u062f \u00ab\u0644\u0627\u00bb \u0661\u0662\u0663 \u2014 \u067e\u0686\u06af\u06a9\u06cc",
      "\u2068\u05d0\u05d1\u2069\u200f \u200d\u0628\u200c\u0628 \u25be \u2713 \u26a0 \u26d4 \u23f5 \u2912\u2913",
  };
  for (const auto& table : i18n::detail::own_rows()) {
    if (table.language != "ar") continue;
    // Rows kept as they stand (language names, "PDF/X-4") hold no right-to-left text.
    for (const auto& row : table.rows) {
      if (holds_right_to_left(row.value)) texts.emplace_back(row.value);
    }
  }
  detail::FontsImpl& fonts = f.ctx.fonts().impl();
  for (const FontId& font : {FontId{11.0f, FontFamily::proportional()}, theme::semibold(12.5f)}) {
    for (const std::string& text : texts) {
      const GalleyPtr g = rtl::layout(f.ctx, LayoutJob::simple(text, font, Color32::white()));
      ASSERT_TRUE(g->reordered) << text;
      for (const Row& r : g->rows) {
        for (const Glyph& gl : r.glyphs) {
          ImFont* baked = fonts.slot_font(gl.font_slot);
          ASSERT_NE(baked, nullptr);
          EXPECT_NE(baked->FindGlyphNoFallback(static_cast<ImWchar>(gl.chr)), nullptr)
              << "U+" << std::hex << static_cast<unsigned>(gl.chr) << " of \"" << text << "\"";
        }
      }
    }
  }
}

// The width pango-view (Pango over HarfBuzz, the same Noto faces from the system's font folders) gives
// a line of text at 72 dots per inch (points are pixels), or -1.
int pango_width(const std::string& text, const std::string& font) {
  const auto png = std::filesystem::temp_directory_path() / ("quorvel-pango-" + std::to_string(::getpid()) + ".png");
  const auto txt = std::filesystem::temp_directory_path() / ("quorvel-pango-" + std::to_string(::getpid()) + ".txt");
  {
    std::FILE* f = std::fopen(txt.c_str(), "wb");
    if (f == nullptr) return -1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string cmd = "pango-view -q --margin 0 --dpi 72 --font '" + font + "' -o '" + png.string() + "' '" +
                          txt.string() + "' && identify -format '%w' '" + png.string() + "'";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[64] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  const int status = pclose(pipe);
  std::filesystem::remove(png);
  std::filesystem::remove(txt);
  return status == 0 && n > 0 ? std::atoi(buf) : -1;
}

// Joined as HarfBuzz joins them: a right-to-left row is narrower than the same letters kept apart by
// zero-width non-joiners (each in its isolated form) by the ratio Pango's rows of the two have. The
// ratio does not depend on the size: the atlas bakes a face by its line height (ascent and descent),
// where Pango sets the em, and rounds each advance to a whole pixel, hence the tolerance.
TEST(RtlFonts, JoinedRowsNarrowAsPangoSetsThem) {
  InterfaceFonts f(4.0f);  // the largest bake: whole pixels are the smallest part of a glyph
  struct Sample {
    const char* text;
    const char* pango_font;
  };
  const Sample samples[] = {
      {"\u0645\u0644\u0641 \u062c\u062f\u064a\u062f", "Noto Sans Arabic 24"},
      {"\u062a\u062e\u0637\u064a\u0637 \u0627\u0644\u0635\u0641\u062d\u0629", "Noto Sans Arabic 24"},
      {"\u0644\u0627 \u062a\u0648\u062c\u062f \u0646\u062a\u0627\u0626\u062c \u0645\u0637\u0627\u0628\u0642\u0629",
       "Noto Sans Arabic 24"},
      {"\u0625\u063a\u0644\u0627\u0642 \u0627\u0644\u0645\u0633\u062a\u0646\u062f", "Noto Sans Arabic 24"},
  };
  const FontId font{12.5f, FontFamily::proportional()};
  for (const Sample& s : samples) {
    // The letters with a zero-width non-joiner after each.
    std::string apart;
    for (std::size_t pos = 0; s.text[pos] != 0;) {
      const std::size_t len = static_cast<unsigned char>(s.text[pos]) < 0x80 ? 1 : 2;
      apart.append(s.text + pos, len);
      if (len == 2) apart += "\u200c";
      pos += len;
    }
    const int pango_joined = pango_width(s.text, s.pango_font), pango_apart = pango_width(apart, s.pango_font);
    ASSERT_GT(pango_joined, 0) << "pango-view (pango1.0-tools) and identify (imagemagick)";
    ASSERT_GT(pango_apart, 0);
    const float joined = rtl::layout(f.ctx, LayoutJob::simple(s.text, font, Color32::white()))->rect.width();
    const float kept_apart = rtl::layout(f.ctx, LayoutJob::simple(apart, font, Color32::white()))->rect.width();
    const double ours = joined / kept_apart, pango = double(pango_joined) / pango_apart;
    EXPECT_LT(ours, 0.9) << s.text;
    EXPECT_NEAR(ours, pango, 0.06) << s.text << ": " << joined << " of " << kept_apart << " against " << pango_joined
                                   << " of " << pango_apart;
  }
}

// With the interface's widths (joined Arabic forms narrower than isolated ones, a ligature narrower
// than its two letters), the rows of the breaker that skips lines its bound shows to fit are those of
// the one that measures every line.
TEST(RtlFonts, TheBreakersBoundChangesNoRowWithRealWidths) {
  InterfaceFonts f;
  const std::vector<std::string> alphabet = {
      "\u0628", "\u0644", "\u0627", "\u0645", "\u0633", "\u0647", "\u064a", "\u0639", "\u0646", "\u0644\u0627",
      "\u064e", "\u0640", "\u05d0", "\u05e9", " ",      " ",      " ",      "ab",     "W",      "12",
      "\u0661", "(",      ")",      "\u00ab", "\u200f", "\u200d", "\u200c", "\u00a0", "\n",     ".",
  };
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    LayoutJob job;
    const int pieces = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < pieces; ++p) {
      std::string part;
      const int n = static_cast<int>(rng() % 40);
      for (int i = 0; i < n; ++i) part += alphabet[rng() % alphabet.size()];
      const FontId font = rng() % 2 == 0 ? FontId{11.0f, FontFamily::proportional()} : theme::semibold(12.5f);
      TextFormat tf = TextFormat::simple(font, Color32::white());
      tf.extra_letter_spacing = rng() % 4 == 0 ? 0.5f : 0.0f;
      job.append(part, rng() % 4 == 0 ? 2.0f : 0.0f, tf);
    }
    job.wrap.max_width = static_cast<float>(rng() % 160);
    job.wrap.max_rows = rng() % 3 == 0 ? 1 + rng() % 3 : std::numeric_limits<std::size_t>::max();
    job.wrap.break_anywhere = rng() % 2 == 0;
    job.break_on_newline = rng() % 2 == 0;
    const GalleyPtr fast = detail::lay_out_rtl(f.ctx, job, false);
    const GalleyPtr every = detail::lay_out_rtl(f.ctx, job, true);
    ASSERT_EQ(fast->rows.size(), every->rows.size()) << "round " << round << ": " << job.text;
    for (std::size_t r = 0; r < fast->rows.size(); ++r) {
      ASSERT_EQ(row_text(fast->rows[r]), row_text(every->rows[r])) << "round " << round << ": " << job.text;
    }
    EXPECT_EQ(fast->rect, every->rect) << "round " << round;
  }
}

// Where a glyph's ink lies in its galley, or none for a glyph that draws nothing.
std::optional<Rect> ink_of(detail::FontsImpl& fonts, const Glyph& g) {
  ImFont* baked = fonts.slot_font(g.font_slot);
  const ImFontGlyph* fg = baked != nullptr ? baked->FindGlyph(static_cast<ImWchar>(g.chr)) : nullptr;
  if (fg == nullptr || !fg->Visible) return std::nullopt;
  const float s = g.font_scale;
  return Rect{{g.pos.x + fg->X0 * s, g.pos.y + fg->Y0 * s}, {g.pos.x + fg->X1 * s, g.pos.y + fg->Y1 * s}};
}

// A vowel sign or other combining mark stands on its own letter wherever the letter is: the first of a
// word (at the row's right end, or after a space), inside a word, the last of the row, a tall letter
// (the mark clear above it), a letter with two marks (side by side in height, not on top of each
// other), and a Hebrew point under its letter. Noto Sans Arabic's marks start at their pen position, so set as
// they come they stood past their letter's end: in the space before a word's first letter.
TEST(RtlFonts, CombiningMarksStandOnTheirLetters) {
  InterfaceFonts f;
  detail::FontsImpl& fonts = f.ctx.fonts().impl();
  struct Case {
    const char* name;
    const char* text;
    std::size_t base;  // byte of the letter the marks belong to
  };
  const Case cases[] = {
      {"first letter of the row", "\u0633\u064f\u0645\u0643", 0},
      {"first letter after a space", "\u0643\u062a\u0628 \u0633\u064f\u0645\u0643", 7},
      {"inside a word", "\u0643\u062a\u064f\u0628", 2},
      {"last letter of the row", "\u0633\u0645\u0643\u064f", 4},
      {"tall letter", "\u0645\u0627\u064f", 2},
      {"initial lam", "\u0644\u064f\u0645", 0},
      {"shadda and fatha", "\u0645\u0633\u0651\u064e\u0645", 2},
      {"kasra under the letter", "\u0628\u0650\u0633", 0},
      {"Hebrew point", "\u05e9\u05b8\u05dc\u05d5\u05dd", 0},
      {"decomposed acute", "Cafe\u0301", 3},
      {"acute over a capital", "\u00c9E\u0301", 2},
      {"cedilla under its letter", "Franc\u0327ais", 4},
      {"Vietnamese circumflex and acute", "to\u0302\u0301i", 1},
  };
  for (const FontId& font : {FontId{11.0f, FontFamily::proportional()}, theme::semibold(12.5f)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const GalleyPtr g = rtl::layout(f.ctx, LayoutJob::simple(c.text, font, Color32::white()));
      ASSERT_EQ(g->rows.size(), 1u);
      const std::vector<Glyph>& glyphs = g->rows.front().glyphs;
      const auto base = std::ranges::find_if(glyphs, [&](const Glyph& gl) { return gl.byte_offset == c.base; });
      ASSERT_NE(base, glyphs.end());
      const std::optional<Rect> letter = ink_of(fonts, *base);
      ASSERT_TRUE(letter.has_value());
      std::vector<Rect> marks;
      for (const Glyph& gl : glyphs) {
        const bool mark = (gl.chr >= 0x0300 && gl.chr <= 0x036F) || (gl.chr >= 0x05B0 && gl.chr <= 0x05BD) ||
                          (gl.chr >= 0x064B && gl.chr <= 0x0652);
        if (!mark) continue;
        const std::optional<Rect> ink = ink_of(fonts, gl);
        ASSERT_TRUE(ink.has_value());
        const float centre = (ink->min.x + ink->max.x) * 0.5f;
        EXPECT_GE(centre, letter->min.x) << "U+" << std::hex << static_cast<unsigned>(gl.chr);
        EXPECT_LE(centre, letter->max.x) << "U+" << std::hex << static_cast<unsigned>(gl.chr);
        // Above or below the letter's ink, never across it.
        EXPECT_TRUE(ink->max.y <= letter->min.y || ink->min.y >= letter->max.y)
            << "U+" << std::hex << static_cast<unsigned>(gl.chr) << " at " << ink->min.y << ".." << ink->max.y
            << ", its letter " << letter->min.y << ".." << letter->max.y;
        for (const Rect& other : marks) EXPECT_FALSE(other.intersects(*ink)) << "two marks on top of each other";
        marks.push_back(*ink);
      }
      EXPECT_FALSE(marks.empty());
    }
  }
}

// The toolkit draws the texts of its own buttons, menu items and list rows itself, each glyph where
// the one before it ends: a vowel sign there (after its letter in display order) still stands over its
// letter, to within a pixel for a letter narrower than most (the toolkit cannot centre it on each
// letter), and so does a Latin accent typed decomposed (a document's or a font's name in a menu).
TEST(RtlFonts, MarksTheToolkitDrawsStandOverTheirLetters) {
  InterfaceFonts f;
  detail::FontsImpl& fonts = f.ctx.fonts().impl();
  struct Case {
    FontId font;
    const char* text;
  };
  const FontId arabic{11.0f, FontFamily::named("arabic")};
  const Case cases[] = {
      {arabic, "\u0633\u064f\u0645\u0643"},
      {arabic, "\u0643\u062a\u0628 \u0633\u064f\u0645\u0643"},
      {arabic, "\u0645\u064e\u0646"},
      {arabic, "\u0628\u0650\u0633"},
      {FontId{12.0f, FontFamily::proportional()}, "Cafe\u0301.quorvel"},
      {FontId{12.0f, FontFamily::proportional()}, "Garc\u0327on"},
      {theme::semibold(16.0f), "Zu\u0308rich"},
  };
  for (const Case& k : cases) {
    const char* text = k.text;
    ImFont* font = fonts.resolve(k.font).font;
    ASSERT_NE(font, nullptr);
    const std::string shown = rtl::display_order(text);
    float pen = 0.0f;
    std::optional<std::pair<float, float>> letter;  // the ink of the last letter drawn
    int marks = 0;
    for (std::size_t at = 0; at < shown.size();) {
      const char32_t c = utf8::next_code_point(shown, at);
      const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
      ASSERT_NE(g, nullptr);
      if (g->AdvanceX == 0.0f) {
        ASSERT_TRUE(letter.has_value()) << text;
        const float centre = pen + (g->X0 + g->X1) * 0.5f;
        EXPECT_GE(centre, letter->first - 1.0f) << text;
        EXPECT_LE(centre, letter->second + 1.0f) << text;
        ++marks;
      } else {
        letter = std::pair(pen + g->X0, pen + g->X1);
      }
      pen += g->AdvanceX;
    }
    EXPECT_EQ(marks, 1) << text;
  }
}

// The code points of the glyphs the last frame drew, in the order drawn, of those `keep` takes (given
// the glyph's draw list and the centre of its quad): each glyph quad found by the atlas position of
// its top left corner, the first glyph of the fonts at that position where several share it. Only
// the positions some vertex of the frame has are looked for among the glyphs, in a sorted list: a
// tree of the atlas's hundreds of thousands of glyphs, a node each, was most of these tests' time
// under the sanitizers.
std::vector<char32_t> drawn_glyphs_where(Context& ctx, const std::function<bool(const ImDrawList&, Pos2)>& keep) {
  ctx.impl().make_current();
  std::vector<char32_t> out;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return out;
  using Corner = std::pair<float, float>;
  std::vector<Corner> corners;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) corners.emplace_back(v.uv.x, v.uv.y);
  }
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  // The index of `c` in `corners`, or the list's size when it is not there.
  const auto index_of = [&](Corner c) {
    const auto it = std::lower_bound(corners.begin(), corners.end(), c);
    return it != corners.end() && !(c < *it) ? static_cast<std::size_t>(it - corners.begin()) : corners.size();
  };
  std::vector<const ImFontGlyph*> at(corners.size(), nullptr);
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      if (!g.Visible) continue;
      const std::size_t i = index_of(Corner(g.U0, g.V0));
      if (i < at.size() && at[i] == nullptr) at[i] = &g;
    }
  }
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    for (int i = 0; i + 3 < v.Size;) {
      const std::size_t c = index_of(Corner(v[i].uv.x, v[i].uv.y));
      const ImFontGlyph* found = c < at.size() ? at[c] : nullptr;
      if (found != nullptr && v[i + 2].uv.x == found->U1 && v[i + 2].uv.y == found->V1) {
        const Pos2 centre{(v[i].pos.x + v[i + 2].pos.x) * 0.5f, (v[i].pos.y + v[i + 2].pos.y) * 0.5f};
        if (keep(list, centre)) out.push_back(static_cast<char32_t>(found->Codepoint));
        i += 4;
      } else {
        ++i;
      }
    }
  }
  return out;
}

// Those the last frame drew in the windows whose names hold `window`.
std::vector<char32_t> drawn_glyphs(Context& ctx, std::string_view window) {
  return drawn_glyphs_where(ctx, [&](const ImDrawList& list, Pos2) {
    return list._OwnerName != nullptr && std::string_view(list._OwnerName).contains(window);
  });
}

// Only the letters of the Arabic blocks and their presentation forms: what a widget draws around
// its text (an arrow, a tick) is no part of the comparison.
std::vector<char32_t> arabic_of(const std::vector<char32_t>& glyphs) {
  std::vector<char32_t> out;
  for (char32_t c : glyphs) {
    if ((c >= 0x0600 && c <= 0x06ff) || (c >= 0xfb50 && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff)) out.push_back(c);
  }
  return out;
}

// Every path by which a widget has the toolkit draw a translated text itself draws its Arabic letters
// as an ordinary label shows them: joined and in the order they read, from the right. A tooltip over
// a button (the credits' order button's), a drop-down's face, a list row, a button's caption and an
// inner window's title are each drawn in a frame of their own and their glyphs compared with those of
// a label of the same text.
TEST(RtlFonts, WidgetsDrawTheirTextsInTheOrderOfAnOrdinaryLabel) {
  const std::string reverse(i18n::tr("ar", "Reverse the order"));
  ASSERT_TRUE(rtl::may_have_rtl(reverse));
  const std::string file(i18n::tr("ar", "File"));
  ASSERT_TRUE(rtl::may_have_rtl(file));
  struct Case {
    const char* what;
    std::string text;
    const char* window;  // where the text is drawn: the root window or a tooltip
    std::function<void(Context&)> draw;
    std::function<std::optional<Pos2>(testing::Harness&)> hover;  // where the pointer rests, if anywhere
  };
  static const credits::Contributor one{"sam", "", "", std::nullopt, std::nullopt, 1, 1, 1, 0, 0, 0};
  const credits::Data data{std::span(&one, 1), 1, {}};
  const auto centre_of = [](WidgetRole role, std::string label) {
    return [role, label](testing::Harness& h) -> std::optional<Pos2> {
      const auto w = h.find(role, label);
      if (!w) return std::nullopt;
      return w->rect.center();
    };
  };
  const Case cases[] = {
      {"the credits' order button's tooltip", reverse, "##Tooltip",
       [&](Context& c) { credits::contributors_ui(c, data, "ar"); }, centre_of(WidgetRole::Button, "\u25b2")},
      {"a tooltip", file, "##Tooltip",
       [&](Context& c) {
         ImGui::Button("x");
         if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(c, file);
         c.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, "x",
                          Rect{{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                               {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}},
                          WidgetState{}});
       },
       centre_of(WidgetRole::Button, "x")},
      {"a drop-down's face", file, "##quorvel-root",
       [&](Context&) {
         ImGui::SetNextItemWidth(200.0f);
         if (ui::detail::begin_combo("##face", file)) ImGui::EndCombo();
       },
       nullptr},
      {"a list row", file, "##quorvel-root",
       [&](Context&) { ImGui::Selectable(rtl::display_order(file).c_str(), false); }, nullptr},
      {"a button's caption", file, "##quorvel-root",
       [&](Context&) { ImGui::Button(rtl::display_order(file + "##b").c_str()); }, nullptr},
      {"an inner window's title", file, "###",
       [&](Context& c) {
         InnerWindowOptions options;
         options.title = file;
         options.initial_size = {300.0f, 200.0f};
         c.show_inner_window(Id::from_name("inner"), options, [](Rect) {});
       },
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing::Harness h;
    theme::install_fonts(h.ctx(), "ar");
    test::keep_bakes(h.ctx(), "ar", 1.0f);
    const auto in_root = [&](const std::function<void(Context&)>& draw) {
      return [&](Context& c, Rect) {
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        draw(c);
      };
    };
    // The label, alone in its frame.
    h.frame(in_root([&](Context& c) { rtl::label(c, k.text); }));
    h.frame(in_root([&](Context& c) { rtl::label(c, k.text); }));
    const std::vector<char32_t> label = arabic_of(drawn_glyphs(h.ctx(), "##quorvel-root"));
    ASSERT_FALSE(label.empty());
    h.frame(in_root(k.draw));
    if (k.hover) {
      const std::optional<Pos2> at = k.hover(h);
      ASSERT_TRUE(at);
      h.move_to(*at);
      for (int i = 0; i < 3; ++i) h.frame(in_root(k.draw));
    }
    h.frame(in_root(k.draw));
    EXPECT_EQ(arabic_of(drawn_glyphs(h.ctx(), k.window)), label);
  }
}

// The Styles panel draws a folder's name, a name a person gave, and the hint of the field that makes a
// new group in the order a label shows them: an Arabic group's folder, and in Arabic the hint.
TEST(RtlFonts, TheStylesPanelsFolderAndNewGroupHintReadAsLabelsDo) {
  const std::string group = "\u0639\u0646\u0627\u0648\u064a\u0646";  // "headings"
  const std::string hint(i18n::tr("ar", "New group\u2026"));
  ASSERT_TRUE(rtl::may_have_rtl(hint));
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread spread;
  Page page;
  page.width = 612;
  page.height = 792;
  spread.pages = {page};
  layout_pages(spread.pages);
  doc.spreads.push_back(share(std::move(spread)));
  for (const std::string& n : {group + "/Title", std::string("Body")}) {
    doc.styles_mut().paragraph.push_back(styles::ParagraphStyle{.name = n});
  }
  testing::PanelRig p({"type.selectionAttrs", "style.paragraph.apply", "style.group"});
  p.queries = {"type.selectionAttrs"};
  p.rec.answer("type.selectionAttrs", json::Value());
  p.rec.session().add_document(DocState(std::move(doc), std::nullopt));
  theme::install_fonts(p.h.ctx(), "ar");
  test::keep_bakes(p.h.ctx(), "ar", 1.0f);
  const auto label_of = [&](const std::string& text) {
    p.body = [&](Context& c) { rtl::label(c, text); };
    p.frame();
    p.frame();
    return arabic_of(drawn_glyphs(p.h.ctx(), "##quorvel-root"));
  };
  const std::vector<char32_t> folder_label = label_of(group);
  const std::vector<char32_t> hint_label = label_of(hint);
  ASSERT_FALSE(folder_label.empty());
  ASSERT_FALSE(hint_label.empty());
  p.body = [&](Context& c) { panels::styles::list(p.app, c, true); };
  p.frame();
  p.frame();
  EXPECT_EQ(arabic_of(drawn_glyphs(p.h.ctx(), "##quorvel-root")), folder_label);
  // The menu of an ungrouped style, in Arabic: its field's hint is the only Arabic text of the list of
  // groups.
  p.app.ui_state.language = "ar";
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Body", PointerButton::Secondary));
  const std::string move_to(i18n::tr("ar", "Move to Group"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, move_to));
  p.frame();
  const auto field = p.h.find(WidgetRole::TextField, "new_style_group");
  ASSERT_TRUE(field);
  const std::vector<char32_t> in_field =
      drawn_glyphs_where(p.h.ctx(), [&](const ImDrawList&, Pos2 centre) { return field->rect.contains(centre); });
  EXPECT_EQ(arabic_of(in_field), hint_label);
}

// The About window in Arabic: each tab's highlight, and each of the credits bar's choices', is as wide
// as the text it shows in display order (the stored text's letters, unjoined, are wider), and the bar
// reads from the right as a dialog's row does: "Show" at the right end, its choices and the sorting
// after it leftwards, the layout choices at the left end.
TEST(RtlFonts, TheAboutWindowsHighlightsFitTheirTextAndItsCreditsBarReadsFromTheRight) {
  testing::SessionWindow w({1280.0f, 800.0f}, false);
  w.app.ui_state.language = "ar";
  theme::install_fonts(w.h.ctx(), "ar");
  test::keep_bakes(w.h.ctx(), "ar", 1.0f);
  json::Object tab;
  tab.insert_or_assign("tab", "contributors");
  ASSERT_TRUE(w.app.run("help.about", json::Value(std::move(tab))));
  w.frames(4);
  const auto tr = [](std::string_view text) { return std::string(i18n::tr("ar", text)); };
  struct Fit {
    WidgetRole role;
    std::string label;
    std::optional<WidgetRecord> drawn;
  };
  std::vector<Fit> fits = {{WidgetRole::Tab, tr("About")},      {WidgetRole::Tab, tr("Contributors")},
                           {WidgetRole::Tab, tr("Models")},     {WidgetRole::Button, tr("Username")},
                           {WidgetRole::Button, tr("Real name")}, {WidgetRole::Button, tr("Grab bag")}};
  for (Fit& f : fits) f.drawn = w.h.find(f.role, f.label);
  // From the right: each stands wholly left of the one before.
  const std::vector<std::optional<WidgetRecord>> bar = {
      w.h.find(WidgetRole::Label, std::string(i18n::tr_context("ar", "Show", "credits"))),
      w.h.find(WidgetRole::Button, tr("Username")),
      w.h.find(WidgetRole::Button, tr("Real name")),
      w.h.find(WidgetRole::Label, tr("Sort")),
      w.h.find(WidgetRole::Button, "credits_sort"),
      w.h.find(WidgetRole::Button, "\u25b2"),
      w.h.find(WidgetRole::Button, tr("Grab bag")),
      w.h.find(WidgetRole::Button, tr("Table"))};
  for (std::size_t i = 0; i < bar.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(bar[i]);
    if (i > 0) {
      EXPECT_LE(bar[i]->rect.max.x, bar[i - 1]->rect.min.x);
    }
  }
  // It starts at the right end of the window's content, 640 wide, whose Close button stays at its left.
  const auto close = w.h.find(WidgetRole::Button, tr("  Close  "));
  ASSERT_TRUE(close);
  EXPECT_GT(bar[0]->rect.max.x, close->rect.min.x + 600.0f);
  // A selectable's box is its text's width and half the item spacing at each side.
  std::vector<float> shown;
  float spacing = 0;
  w.h.frame([&](Context&, Rect) {
    spacing = ImGui::GetStyle().ItemSpacing.x;
    for (const Fit& f : fits) shown.push_back(ImGui::CalcTextSize(rtl::display_order(f.label).c_str()).x);
  });
  for (std::size_t i = 0; i < fits.size(); ++i) {
    SCOPED_TRACE(fits[i].label);
    ASSERT_TRUE(rtl::may_have_rtl(fits[i].label));
    ASSERT_TRUE(fits[i].drawn);
    EXPECT_NEAR(fits[i].drawn->rect.width(), shown[i] + spacing, 1.0f);
  }
}

}  // namespace rtl_fonts_test
}  // namespace qv::ui
