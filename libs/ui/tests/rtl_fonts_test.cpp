// Right-to-left interface text with the interface fonts (this binary links the compiled-in font data):
// every glyph it draws is in the atlas, and the breaker's width bound holds with real glyph widths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/detail/fonts_impl.hpp"
#include "ui/detail/i18n_tables.hpp"
#include "ui/detail/rtl_layout.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace qv::ui {
namespace rtl_fonts_test {

struct InterfaceFonts {
  Context ctx;
  InterfaceFonts() {
    theme::install_fonts(ctx, "ar");
    RawInput in;
    in.screen_rect = {{0, 0}, {800, 600}};
    ctx.begin_pass(in);
  }
  ~InterfaceFonts() { ctx.end_pass(); }
};

std::string row_text(const Row& r) {
  std::string s;
  for (const Glyph& g : r.glyphs) s += std::to_string(g.chr) + " ";
  return s;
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
    for (const auto& row : table.rows) texts.emplace_back(row.value);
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

}  // namespace rtl_fonts_test
}  // namespace qv::ui
