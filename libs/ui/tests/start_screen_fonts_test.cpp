// The start screen with the interface fonts (this binary links the compiled-in font data): the
// community card's title and the line under it, whose spacing comes from the letters the faces draw.
#include <gtest/gtest.h>

#include <string>

#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/text.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/kept_bakes.hpp"

namespace qv::ui {
namespace start_screen_fonts_test {

// The whole interface in a language with its fonts installed as the program installs them.
struct Window {
  Session session;
  DesignApp app{session, Services{}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Window(std::string_view language) {
    app.ui_state.language = std::string(language);
    app.hooks.install_fonts = [](Context& ctx, std::string_view lang) {
      theme::install_fonts(ctx, lang);
      test::keep_bakes(ctx, lang, 1.0f);
    };
    for (int i = 0; i < 3; ++i) h.frame(host);
  }
};

// Every face is baked to a row of its size, but the Japanese gothic's kana and kanji fill their row
// where Latin, Cyrillic, Arabic and Chinese letters leave room in theirs: set straight under the
// title's row, the Japanese line's letters meet the title's. In every language the line keeps its
// letters clear of the title's, by a gap only where the letters leave too little room of their own.
TEST(CommunityCard, TheLineUnderTheTitleKeepsClearOfItsLetters) {
  struct Case {
    const char* language;
    bool touching_in_the_next_row;
  };
  for (const Case c : {Case{"", false}, Case{"de", false}, Case{"uk", false}, Case{"ar", false}, Case{"zh", false},
                       Case{"ja", true}}) {
    SCOPED_TRACE(c.language);
    Window w(c.language);
    const std::string title_text(i18n::tr(c.language, "Join the Vantrel community"));
    const std::string blurb_text(i18n::tr(c.language, "Get help, share your layouts and shape what we build next."));
    const auto title = w.h.find(WidgetRole::Label, title_text);
    const auto blurb = w.h.find(WidgetRole::Label, blurb_text);
    ASSERT_TRUE(title && blurb);
    // One row each, so that the lines laid out here are those drawn.
    ASSERT_FLOAT_EQ(title->rect.height(), 14.0f);
    ASSERT_FLOAT_EQ(blurb->rect.height(), 12.0f);
    InkClearance drawn, next_row;
    w.h.frame([&](Context& ctx, Rect) {
      const GalleyPtr t = rtl::layout(ctx, LayoutJob::simple(title_text, theme::semibold(14.0f), Color32::white()));
      const GalleyPtr b = rtl::layout(ctx, LayoutJob::simple(blurb_text, FontId{12.0f, FontFamily::proportional()}, Color32::white()));
      drawn = ctx.fonts().ink_clearance(*t, *b, blurb->rect.min - title->rect.min);
      next_row = ctx.fonts().ink_clearance(*t, *b, {blurb->rect.min.x - title->rect.min.x, title->rect.height()});
    });
    // The letters as drawn: never touching, and most of them four points apart or more.
    EXPECT_GE(drawn.least, 1.0f);
    EXPECT_GE(drawn.middle, 4.0f);
    if (c.touching_in_the_next_row) {
      EXPECT_LE(next_row.least, 0.0f);
      EXPECT_GT(blurb->rect.min.y, title->rect.max.y);
      EXPECT_LE(blurb->rect.min.y - title->rect.max.y, 4.0f);
    } else {
      EXPECT_GE(next_row.least, 1.0f);
      EXPECT_EQ(blurb->rect.min.y, title->rect.max.y);
    }
  }
}

}  // namespace start_screen_fonts_test
}  // namespace qv::ui
