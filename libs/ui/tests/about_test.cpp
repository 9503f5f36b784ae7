// The About window: "help.about" and its tabs, the window opening and closing in the harness, the
// credits' orderings and number texts on fixture rows, the empty states of this build's credits, and
// the mark's pixel sizes and texture cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/help/links.hpp"
#include "engine/session.hpp"
#include "ui/about/about.hpp"
#include "ui/about/credits.hpp"
#include "ui/app.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace about_test {

json::Value params(std::string_view text) { return *json::parse(text); }

// Without the start screen, whose community card has links of the same names.
struct Window : testing::SessionWindow {
  Window() : SessionWindow({1280.0f, 800.0f}, false) {}
  bool shows(WidgetRole role, std::string_view label) const { return h.find(role, label).has_value(); }
};

TEST(About, HelpAboutChoosesItsTab) {
  Window w;
  UiState& s = w.app.ui_state;
  struct Case {
    const char* params;
    bool ok;
    std::uint8_t tab;
    bool open;
    const char* error;
  };
  const Case cases[] = {
      {R"({"tab": "CONTRIBUTORS"})", true, 1, true, ""},
      {R"({"tab": "Models"})", true, 2, true, ""},
      {R"({})", true, 2, true, ""},  // the tab stays as last chosen
      {R"({"tab": "about", "open": false})", true, 0, false, ""},
      {R"({"tab": "credits"})", false, 0, false, "help.about: unknown tab `credits` (about, contributors, models)"},
      {R"({"tab": 3})", true, 0, true, ""},  // not a text: no tab named
  };
  for (const Case& c : cases) {
    const auto r = w.app.run("help.about", params(c.params));
    EXPECT_EQ(r.has_value(), c.ok) << c.params;
    if (!r) {
      EXPECT_EQ(r.error(), c.error) << c.params;
    } else {
      EXPECT_EQ(*r, json::Value(c.open)) << c.params;
    }
    EXPECT_EQ(s.about_tab, c.tab) << c.params;
    EXPECT_EQ(s.about, c.open) << c.params;
  }
}

// The About window's support button speaks the interface language, as the start screen's does.
TEST(About, SupportButtonInTheInterfaceLanguage) {
  Window w;
  w.app.ui_state.language = "de";
  ASSERT_TRUE(w.app.run("help.about", params("{}")));
  w.frames(3);
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Button, "Hilfe zu Vantrel erhalten"));
  w.frames(1);
  EXPECT_EQ(w.h.opened_urls, std::vector<std::string>{std::string(*links::get("discord"))});
}

TEST(About, WindowOpensOnItsTabAndCloses) {
  Window w;
  ASSERT_TRUE(w.app.run("help.about", params(R"({"tab": "contributors"})")));
  w.frames(3);
  // This build credits nobody: the header counts 0 and the empty state shows.
  EXPECT_TRUE(w.shows(WidgetRole::Label, "0 contributors \u00b7 0 commits"));
  EXPECT_TRUE(w.shows(WidgetRole::Label, "No contributor data was built into this copy."));
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Tab, "About"));
  w.frames(4);  // the window takes a frame or two to fit its narrower tab
  EXPECT_EQ(w.app.ui_state.about_tab, 0);
  EXPECT_TRUE(w.shows(WidgetRole::Label, "Vantrel Design"));
  EXPECT_TRUE(w.shows(WidgetRole::Label, "Version 0.8.3"));
  // A link is run as its help command after the window: its address is queued for the browser.
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Link, "GitHub"));
  w.frames(1);
  EXPECT_EQ(w.h.opened_urls, std::vector<std::string>{std::string(*links::get("github"))});
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Button, "Get Vantrel support"));
  w.frames(1);
  ASSERT_EQ(w.h.opened_urls.size(), 2u);
  EXPECT_EQ(w.h.opened_urls.back(), *links::get("discord"));
  // Escape closes it.
  w.h.key(Key::Escape);
  w.frames(2);
  EXPECT_FALSE(w.app.ui_state.about);
  EXPECT_FALSE(w.shows(WidgetRole::Label, "Version 0.8.3"));
  // So does a click on the backdrop, and "  Close  ".
  ASSERT_TRUE(w.app.run("help.about", params(R"({"tab": "models"})")));
  w.frames(3);
  EXPECT_TRUE(w.shows(WidgetRole::Label, "% of all commits"));
  w.h.move_to({5, 5}).press({5, 5});
  w.frames(1);
  w.h.release({5, 5});
  w.frames(2);
  EXPECT_FALSE(w.app.ui_state.about);
  ASSERT_TRUE(w.app.run("help.about", params("{}")));
  w.frames(3);
  ASSERT_TRUE(w.h.click(w.host, WidgetRole::Button, "  Close  "));
  w.frames(1);
  EXPECT_FALSE(w.app.ui_state.about);
}

credits::Contributor row(std::string login, std::uint64_t added, std::uint64_t deleted, std::uint64_t commits,
                         std::string first, std::optional<std::string> display = std::nullopt) {
  credits::Contributor c;
  c.login = std::move(login);
  c.lines_added = added;
  c.lines_deleted = deleted;
  c.commits = commits;
  c.first_commit = std::move(first);
  c.display_name = std::move(display);
  return c;
}

std::vector<std::string> logins(const std::vector<const credits::Contributor*>& order) {
  std::vector<std::string> out;
  for (const credits::Contributor* c : order) out.push_back(c->login);
  return out;
}

TEST(Credits, Orderings) {
  const std::vector<credits::Contributor> rows{
      row("gamma", 10, 500, 4, "2024-03-01"),     row("Beta", 900, 100, 40, ""),
      row("alpha", 50, 20, 7, "2023-01-05"),       row("@@delta", 5, 5, 40, "2025-07-07"),
      row("eps", 0, 0, 1, "", std::string("Zed")),
  };
  struct Case {
    const char* name;
    std::uint8_t names, key;
    bool ascending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Line delta descending: the one with more deleted than added lines after every positive delta.
      {"line delta", 0, 5, false, {"Beta", "alpha", "@@delta", "eps", "gamma"}},
      // Names without leading "@" and case: Beta between alpha and Gamma; "@@delta" by "delta".
      {"names", 0, 0, true, {"alpha", "Beta", "@@delta", "eps", "gamma"}},
      {"display names", 1, 0, true, {"alpha", "Beta", "@@delta", "gamma", "eps"}},
      // Commits descending; the tie of 40 by name.
      {"commits", 0, 2, false, {"Beta", "@@delta", "alpha", "gamma", "eps"}},
      // First commit ascending: the empty dates last (tied, by name).
      {"first commit", 0, 8, true, {"alpha", "gamma", "@@delta", "Beta", "eps"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logins(credits::sorted(rows, c.names, c.key, c.ascending)), c.order) << c.name;
  }
  // Choosing a key in the drop-down sets its own direction.
  EXPECT_FALSE(credits::ascending_by_default(2));
  EXPECT_TRUE(credits::ascending_by_default(8));
  EXPECT_TRUE(credits::ascending_by_default(0));
  EXPECT_FALSE(credits::ascending_by_default(5));
  // Deltas that do not fit a signed 64-bit difference still compare.
  const credits::Contributor huge = row("huge", UINT64_MAX, 0, 0, ""), deep = row("deep", 0, UINT64_MAX, 0, "");
  EXPECT_EQ(logins(credits::sorted(std::vector{deep, huge}, 0, 5, false)), (std::vector<std::string>{"huge", "deep"}));
}

TEST(Credits, NumberTexts) {
  EXPECT_EQ(credits::group(1234567), "1,234,567");
  EXPECT_EQ(credits::group(999), "999");
  EXPECT_EQ(credits::group(1000), "1,000");
  EXPECT_EQ(credits::group(0), "0");
  EXPECT_EQ(credits::signed_group(-1234), "\u22121,234");
  EXPECT_EQ(credits::signed_group(0), "+0");
  EXPECT_EQ(credits::signed_group(INT64_MIN), "\u22129,223,372,036,854,775,808");
  EXPECT_EQ(credits::delta_text(0, UINT64_MAX), "\u221218,446,744,073,709,551,615");
  // Dates: ten bytes, never inside a character; a dash when empty.
  EXPECT_EQ(credits::shown_date("2024-03-01T10:00:00Z"), "2024-03-01");
  EXPECT_EQ(credits::shown_date(""), "\u2014");
  EXPECT_EQ(credits::shown_date("2024-03-0"), "2024-03-0");
  EXPECT_EQ(credits::shown_date("2024-03-1\u00e9x"), "2024-03-1");  // é would span bytes 10 and 11
  EXPECT_EQ(credits::shown_date("2024-03-\u00e9x"), "2024-03-\u00e9");
  EXPECT_EQ(credits::shown_date("\u20ac\u20ac\u20ac\u20ac"), "\u20ac\u20ac\u20ac");
  // A share of no commits at all is 0 %, not a division by zero.
  EXPECT_EQ(credits::percent(5, 0), "0%");
  EXPECT_EQ(credits::percent(1, 8), "12.5%");
  credits::Contributor c = row("ann", 1500, 2734, 1234, "2024-01-02T03:04:05Z");
  c.merged_prs = 12;
  c.binary_added = 3;
  c.last_commit = "2025-06-30";
  EXPECT_EQ(c.summary(""),
            "@ann: 12 PRs, 1234 commits, +1,500 / \u22122,734 lines (\u0394 \u22121,234), +3 / \u22120 binary assets, "
            "2024-01-02 \u2013 2025-06-30");
  EXPECT_EQ(c.summary("de"),
            "@ann: 12 PRs, 1234 Commits, +1,500 / \u22122,734 Zeilen (\u0394 \u22121,234), +3 / \u22120 Bin\u00e4rdateien, "
            "2024-01-02 \u2013 2025-06-30");
  // A login that holds a placeholder's name is shown as it stands.
  c.login = "{prs}";
  EXPECT_EQ(c.summary("").substr(0, 12), "@{prs}: 12 P");
}

TEST(Credits, TableOfFixtureRowsDraws) {
  testing::Harness h({1000.0f, 700.0f});
  const std::vector<credits::Contributor> rows{row("alpha", 50, 20, 7, "2023-01-05"), row("Beta", 900, 100, 40, "")};
  const credits::Data data{rows, 47, {}};
  h.ctx().memory().insert_temp(Id::from_name("credits_view"), credits::View{true, 1, 0, 8});
  for (int i = 0; i < 2; ++i) h.frame([&](Context& ctx, Rect) { credits::contributors_ui(ctx, data, ""); });
  EXPECT_TRUE(h.find(WidgetRole::Label, "2 contributors \u00b7 47 commits"));
  EXPECT_TRUE(h.find(WidgetRole::Button, "First \u25b2"));
  EXPECT_TRUE(h.find(WidgetRole::Label, "+800"));
  EXPECT_TRUE(h.find(WidgetRole::Label, "+30"));
  EXPECT_TRUE(h.find(WidgetRole::Label, "\u2014"));
  // The first row is alpha's (the empty date last).
  const auto a = h.find(WidgetRole::Link, "@alpha"), b = h.find(WidgetRole::Link, "@Beta");
  ASSERT_TRUE(a && b);
  EXPECT_LT(a->rect.min.y, b->rect.min.y);
  // The order follows a change of the view: descending, Beta's empty date comes first.
  h.ctx().memory().insert_temp(Id::from_name("credits_view"), credits::View{false, 1, 0, 8});
  h.frame([&](Context& ctx, Rect) { credits::contributors_ui(ctx, data, ""); });
  const auto a2 = h.find(WidgetRole::Link, "@alpha"), b2 = h.find(WidgetRole::Link, "@Beta");
  ASSERT_TRUE(a2 && b2);
  EXPECT_GT(a2->rect.min.y, b2->rect.min.y);
  // The labels follow the interface language, the counts filled into the translated form.
  h.frame([&](Context& ctx, Rect) { credits::contributors_ui(ctx, data, "de"); });
  EXPECT_TRUE(h.find(WidgetRole::Label, "2 Mitwirkende \u00b7 47 Commits"));
  EXPECT_TRUE(h.find(WidgetRole::Label, "Sortieren"));
  // "Show" and the "First" column read in the credits' sense: display as, the first commit.
  EXPECT_TRUE(h.find(WidgetRole::Label, "Anzeigen"));
  for (const char* label :
       {"Benutzername", "Anzeigename", "Echter Name", "Tabelle", "Erster \u25bc", "+Zeilen"}) {
    EXPECT_TRUE(h.find(WidgetRole::Button, label)) << label;
  }
  // Right to left: the Arabic forms, the counts kept.
  h.frame([&](Context& ctx, Rect) { credits::contributors_ui(ctx, data, "ar"); });
  EXPECT_TRUE(h.find(WidgetRole::Button, "\u0627\u0633\u0645 \u0627\u0644\u0645\u0633\u062a\u062e\u062f\u0645"));  // Username
}

TEST(Mark, PixelSizes) {
  struct Case {
    float side, ppp;
    std::uint32_t n;
  };
  const Case cases[] = {{30, 2, 60}, {1000, 2, 1024}, {2, 1, 8}, {44, 1, 44}, {72, 1.5f, 108}, {0, 1, 8}, {-5, 1, 8}};
  for (const Case& c : cases) EXPECT_EQ(about::mark_pixels(c.side, c.ppp), c.n) << c.side << " at " << c.ppp;
}

TEST(Mark, RasterAndCache) {
  // Every size from 8 to 1,024 pixels rasterises: some pixels filled, the corners clear.
  for (std::uint32_t n : {8u, 9u, 60u, 137u, 512u, 1024u}) {
    const ColorImage img = about::render_mark(n, Color32::from_rgb(0x4e, 0x7b, 0xfb));
    ASSERT_EQ(img.width, n);
    ASSERT_EQ(img.pixels.size(), std::size_t{n} * n);
    std::size_t filled = 0;
    for (const Color32& p : img.pixels) filled += p.a > 0;
    EXPECT_GT(filled, std::size_t{n} * n / 10) << n;
    EXPECT_EQ(img.pixels.front().a, 0) << n;
    EXPECT_EQ(img.pixels.back().a, 0) << n;
  }
  // The cache keeps the last few textures; the oldest are freed.
  auto textures = std::make_shared<MemoryTextures>();
  Context ctx(ContextOptions{{}, textures});
  RecordingPainter rec;
  ctx.begin_pass(RawInput{});
  for (float side = 10; side < 30; side += 1) about::paint_mark(ctx, rec, Rect{{0, 0}, {side, side}}, Color32::white());
  EXPECT_EQ(textures->size(), about::kMarkTextures);
  // Painting the newest again makes none.
  about::paint_mark(ctx, rec, Rect{{0, 0}, {29, 29}}, Color32::white());
  EXPECT_EQ(textures->size(), about::kMarkTextures);
  const auto* last = std::get_if<RecordingPainter::Image>(&rec.ops().back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(textures->info(last->texture)->width, 29u);
  (void)ctx.end_pass();
}

}  // namespace about_test
}  // namespace qv::ui
