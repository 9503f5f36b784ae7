// The Page Transitions panel in the headless harness over a recording "page.transition": the spread
// of the page it is given, what it shows of the transition stored on that spread's first page (the
// style, the speed row, the direction switch), the command a picked style, a toggled switch and
// "Apply to All Spreads" send, and nothing sent while the working values equal the stored ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/transitions.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace transitions_panel_test {

// Spreads of one, two and two pages; `first` and `second` on the third spread's two pages.
struct Panel : testing::PanelRig {
  Panel(std::optional<PageTransition> first, std::optional<PageTransition> second = {}, std::size_t page = 3)
      : PanelRig({"page.transition"}) {
    body = [this, page](Context& c) { panels::interactive::transitions_for_page(app, c, page); };
    Document doc;
    doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
    for (const std::size_t n : {1, 2, 2}) {
      Spread s;
      s.pages.resize(n);
      doc.spreads.push_back(share(std::move(s)));
    }
    Spread& third = *doc.spread_mut(SpreadRef::doc(2));
    third.pages[0].transition = first;
    third.pages[1].transition = second;
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Label || w.role == WidgetRole::Button) out.push_back(w.label);
      if (w.role == WidgetRole::Checkbox) out.push_back(w.label + (w.state.selected ? "*" : ""));
      if (w.role == WidgetRole::TextField) out.push_back(w.label + " " + std::to_string(*w.value).substr(0, 3));
    }
    return out;
  }
  void pick(std::string_view shown_style, std::string_view entry) {
    ASSERT_TRUE(click(WidgetRole::Button, shown_style));
    ASSERT_TRUE(click(WidgetRole::MenuItem, entry));
  }
};

constexpr const char* kNote = "Transitions play in interactive PDF (full-screen mode).";

TEST(TransitionsPanel, WhatItShows) {
  struct Case {
    const char* what;
    std::optional<PageTransition> first, second;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"no transition", std::nullopt, std::nullopt, {"Spread 3", "None", "Apply to All Spreads", kNote}},
      {"only the second page's counts for nothing", std::nullopt, PageTransition{TransitionKind::fade, 2, false},
       {"Spread 3", "None", "Apply to All Spreads", kNote}},
      {"box: the flag as Inward", PageTransition{TransitionKind::box, 2.5, true}, std::nullopt,
       {"Spread 3", "Box", "Speed", "transition_speed 2.5", "Inward*", "Apply to All Spreads", kNote}},
      {"blinds: Horizontal", PageTransition{TransitionKind::blinds, 1, false}, std::nullopt,
       {"Spread 3", "Blinds", "Speed", "transition_speed 1.0", "Horizontal", "Apply to All Spreads", kNote}},
      {"dissolve: no switch", PageTransition{TransitionKind::dissolve, 1, true}, std::nullopt,
       {"Spread 3", "Dissolve", "Speed", "transition_speed 1.0", "Apply to All Spreads", kNote}},
  };
  for (const Case& c : cases) {
    Panel p(c.first, c.second);
    p.frame();
    EXPECT_EQ(p.shown(), c.shown) << c.what;
    EXPECT_TRUE(p.sent().empty()) << c.what;
  }
  // A page past the document's pages: nothing.
  Panel past(std::nullopt, std::nullopt, 5);
  past.frame();
  EXPECT_TRUE(past.shown().empty());
}

TEST(TransitionsPanel, WhatItSends) {
  // A style picked on a spread without one goes at once, for that spread (counted from 0).
  Panel p(std::nullopt);
  p.frame();
  p.pick("None", "Fade");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(page.transition {"duration":1.0,"horizontal":false,"kind":"fade","spread":2})"});
  ASSERT_TRUE(p.click(WidgetRole::Button, "Apply to All Spreads"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(page.transition {"all":true,"duration":1.0,"horizontal":false,"kind":"none"})"});

  // None on a spread with a transition sends its duration and flag; the switch toggled sends it.
  Panel q(PageTransition{TransitionKind::split, 3, true});
  q.frame();
  ASSERT_TRUE(q.click(WidgetRole::Checkbox, "Horizontal"));
  q.pick("Split", "None");
  const std::vector<std::string> sent = q.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), R"(page.transition {"duration":3.0,"horizontal":false,"kind":"split","spread":2})");
  EXPECT_EQ(sent.back(), R"(page.transition {"duration":3.0,"horizontal":true,"kind":"none","spread":2})");
}

}  // namespace transitions_panel_test
}  // namespace qv::ui
