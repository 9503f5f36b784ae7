// The start screen with the interface fonts (this binary links the compiled-in font data): the
// community card's title and the line under it, whose spacing comes from the letters the faces draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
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

// The allocations made on this thread while `counting` is set (this binary's own operator new:
// none is refused).
#include "base/tests/refused_allocations.hpp"
namespace {
thread_local bool counting = false;
thread_local std::size_t counted = 0;
}  // namespace
bool refuse_allocation(std::size_t) noexcept {
  if (counting) ++counted;
  return false;
}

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

// The start screen measures the room between its title's letters and the line's under it in every
// frame it draws, so the measure allocates nothing once it has run.
TEST(CommunityCard, MeasuringTheTitlesRoomAllocatesNothing) {
  Window w("ja");
  std::size_t allocations = 1;
  InkClearance first, again;
  w.h.frame([&](Context& ctx, Rect) {
    const GalleyPtr t = rtl::layout(ctx, LayoutJob::simple(std::string(i18n::tr("ja", "Join the Vantrel community")),
                                                           theme::semibold(14.0f), Color32::white()));
    const GalleyPtr b = rtl::layout(
        ctx, LayoutJob::simple(std::string(i18n::tr("ja", "Get help, share your layouts and shape what we build next.")),
                               FontId{12.0f, FontFamily::proportional()}, Color32::white()));
    first = ctx.fonts().ink_clearance(*t, *b, {0.0f, 14.0f});
    counted = 0;
    counting = true;
    again = ctx.fonts().ink_clearance(*t, *b, {0.0f, 14.0f});
    counting = false;
    allocations = counted;
  });
  ASSERT_TRUE(std::isfinite(first.middle));
  EXPECT_EQ(again.least, first.least);
  EXPECT_EQ(again.middle, first.middle);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace start_screen_fonts_test
}  // namespace qv::ui
