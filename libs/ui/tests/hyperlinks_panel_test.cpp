// The Hyperlinks panel in the headless harness over commands that record their calls: the address
// field and its buffer, when New is enabled and what it sends, the rows drawn for what
// "hyperlink.list" gives (names, destination tooltips, malformed entries), what a row's name and
// Delete send, refusals in the status line, the listing asked for once per document rather than once
// per frame, and a long list of which only the rows in view are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/links/links.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace hyperlinks_panel_test {

namespace ia = panels::interactive;

const std::vector<std::string> kCommands{"hyperlink.list", "hyperlink.create", "hyperlink.goToSource",
                                         "hyperlink.delete"};
constexpr const char* kEmpty = "No hyperlinks. Select text or a frame, type a URL and click New.";

json::Value parse(std::string_view text) { return json::parse(text).value(); }

struct Panel : testing::PanelRig {
  explicit Panel(std::string_view links = "[]") : PanelRig(kCommands) {
    body = [this](Context& c) { ia::hyperlinks(app, c); };
    queries = {"hyperlink.list"};
    rec.answer("hyperlink.list", parse(links));
    rec.session().add_document(DocState(Document{}, std::nullopt));
  }
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  std::string buffer() {
    return h.ctx().memory().get_temp<std::string>(Id::from_name("new_hyperlink_url")).value_or("(none)");
  }
  void type_address(std::string text) {
    h.ctx().memory().insert_temp(Id::from_name("new_hyperlink_url"), std::move(text));
  }
  std::size_t listings() const {
    return static_cast<std::size_t>(
        std::count_if(rec.calls().begin(), rec.calls().end(), [](const auto& c) { return c.name == "hyperlink.list"; }));
  }
  std::vector<WidgetRecord> buttons(std::string_view label) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.label == label) out.push_back(w);
    }
    return out;
  }
  bool shown(std::string_view label) const {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  void hover(Pos2 at) {
    h.move_to(at);
    frame(1.0);
    frame();
  }
};

TEST(HyperlinksPanel, DestinationsAndNewArguments) {
  const struct {
    const char* dest;
    const char* shown;
  } dests[] = {
      {R"({"kind": "url", "value": "https://example.org/"})", "https://example.org/"},
      {R"({"kind": "email", "value": "ed@example.org"})", "mailto:ed@example.org"},
      {R"({"kind": "page", "value": 0})", "Page 1"},
      {R"({"kind": "page", "value": 18446744073709551615})", "Page 18446744073709551616"},
      {R"({"kind": "page", "value": -1})", R"({"kind":"page","value":-1})"},
      {R"({"kind": "url", "value": 3})", R"({"kind":"url","value":3})"},
      {R"({"kind": "ftp", "value": "x"})", R"({"kind":"ftp","value":"x"})"},
      {"7", "7"},
  };
  for (const auto& c : dests) {
    const json::Value dest = parse(c.dest);
    EXPECT_EQ(ia::destination_text(&dest, ""), c.shown) << c.dest;
  }
  EXPECT_EQ(ia::destination_text(nullptr, ""), "null");
  // A page in the interface language, the page filled into the translated form.
  const json::Value page = parse(R"({"kind": "page", "value": 4})");
  EXPECT_EQ(ia::destination_text(&page, "de"), "Seite 5");
  EXPECT_EQ(ia::destination_text(&page, "ar"), "\u0627\u0644\u0635\u0641\u062d\u0629 5");
  const struct {
    const char* typed;
    const char* args;
  } addresses[] = {
      {"https://", R"({"url":"https://"})"},
      {"", R"({"url":""})"},
      {"mailto:ed@example.org", R"({"email":"ed@example.org"})"},
      {"mailto:", R"({"email":""})"},
      {"MAILTO:ed@example.org", R"({"url":"MAILTO:ed@example.org"})"},
      {" mailto:ed@example.org", R"({"url":" mailto:ed@example.org"})"},
  };
  for (const auto& c : addresses) {
    EXPECT_EQ(json::to_compact(ia::new_link_args(c.typed)).value(), c.args) << c.typed;
  }
}

TEST(HyperlinksPanel, WithoutADocument) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.shown(kEmpty));
  const auto made = p.h.find(WidgetRole::Button, "New");
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->state.enabled);
  EXPECT_EQ(p.listings(), 0u) << "nothing to list";
}

// New is enabled by a range of text outside cells and footnotes or a selected item, as the command
// takes its source, and only then shows its tooltip.
TEST(HyperlinksPanel, NewNeedsTextOrFrames) {
  const auto caret = [](std::uint64_t a, std::uint64_t b) {
    qv::Selection s;
    s.text = TextSel{StoryId{1}, a, b, std::nullopt, std::nullopt};
    return s;
  };
  qv::Selection caret_and_frame = caret(2, 2);
  caret_and_frame.items.push_back(ItemId{10});
  qv::Selection frame;
  frame.items.push_back(ItemId{10});
  // The command refuses text in a cell or a footnote (its offsets are not the story's), frame or not.
  qv::Selection in_cell = caret(1, 4);
  in_cell.text->cell = CellAddr{5, 0, 1};
  in_cell.items.push_back(ItemId{10});
  qv::Selection in_footnote = caret(1, 4);
  in_footnote.text->cell = CellAddr::footnote(2);
  const struct {
    const char* what;
    qv::Selection selection;
    bool enabled;
  } cases[] = {
      {"nothing selected", qv::Selection{}, false}, {"a caret", caret(2, 2), false},
      {"one character", caret(3, 2), true},     {"a frame", frame, true},
      {"a caret and a frame", caret_and_frame, true}, {"text in a table cell", in_cell, false},
      {"text in a footnote", in_footnote, false},
  };
  for (const auto& c : cases) {
    Panel p;
    p.selection() = c.selection;
    p.frame();
    const auto made = p.h.find(WidgetRole::Button, "New");
    ASSERT_TRUE(made) << c.what;
    EXPECT_EQ(made->state.enabled, c.enabled) << c.what;
    p.hover(made->rect.center());
    EXPECT_EQ(p.shown("Hyperlink from the selected text or frames"), c.enabled) << c.what;
    p.click_at(made->rect.center());
    EXPECT_EQ(p.sent().size(), c.enabled ? 1u : 0u) << c.what;
  }
}

TEST(HyperlinksPanel, NewSendsTheBufferAndKeepsIt) {
  Panel p;
  p.selection().items.push_back(ItemId{10});
  p.frame();
  EXPECT_EQ(p.buffer(), "https://") << "the field starts with the scheme";
  ASSERT_TRUE(p.click(WidgetRole::Button, "New"));
  p.type_address("mailto:ed@example.org");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "New"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(hyperlink.create {"url":"https://"})",
                                                R"(hyperlink.create {"email":"ed@example.org"})"}));
  EXPECT_EQ(p.buffer(), "mailto:ed@example.org") << "kept after New";
  // The buffer is the application's, not the document's.
  p.rec.session().add_document(DocState(Document{}, std::nullopt));
  p.frame();
  EXPECT_EQ(p.buffer(), "mailto:ed@example.org");
  // A refusal shows in the status line with the panel's prefix.
  p.rec.session().set_active(0);
  p.rec.answer("hyperlink.create",
               std::unexpected(EngineError::bad_params("hyperlink.create", "select text or frames first")));
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "New"));
  EXPECT_EQ(p.app.ui_state.status,
            "Hyperlinks: invalid parameters for `hyperlink.create`: select text or frames first");
}

TEST(HyperlinksPanel, RowsAndWhatTheySend) {
  Panel p(R"([{"id": 1001, "name": "Site", "source": {"kind": "item", "id": 10},
               "dest": {"kind": "url", "value": "https://example.org/"}},
              {"id": 1002, "name": "Site", "dest": {"kind": "page", "value": 0}},
              {"name": 5}, 7])");
  p.frame();
  EXPECT_FALSE(p.shown(kEmpty));
  const std::vector<WidgetRecord> sites = p.buttons("Site"), nameless = p.buttons("");
  const std::vector<WidgetRecord> deletes = p.buttons("Delete");
  ASSERT_EQ(sites.size(), 2u) << "two links of one name, two rows";
  ASSERT_EQ(nameless.size(), 2u) << "malformed entries still get rows";
  ASSERT_EQ(deletes.size(), 4u);
  // Each Delete at the row's right end, on the name's row.
  EXPECT_LT(sites[0].rect.max.x, deletes[0].rect.min.x);
  EXPECT_NEAR(deletes[0].rect.center().y, sites[0].rect.center().y, 1.0);
  EXPECT_LT(sites[0].rect.max.y, sites[1].rect.max.y);

  const struct {
    const WidgetRecord& row;
    const char* tooltip;
  } tips[] = {{sites[0], "https://example.org/"}, {sites[1], "Page 1"}, {nameless[0], "null"}};
  for (const auto& c : tips) {
    p.hover(c.row.rect.center());
    EXPECT_TRUE(p.shown(c.tooltip)) << c.tooltip;
  }
  p.click_at(sites[1].rect.center());
  p.click_at(deletes[0].rect.center());
  p.click_at(nameless[1].rect.center());
  p.click_at(deletes[3].rect.center());
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(hyperlink.goToSource {"id":1002})", R"(hyperlink.delete {"id":1001})",
                                                R"(hyperlink.goToSource {"id":null})", R"(hyperlink.delete {"id":null})"}));
  // A refused Delete leaves the engine's text without the panel's prefix.
  p.rec.answer("hyperlink.delete", std::unexpected(EngineError::bad_params("hyperlink.delete", "missing id")));
  p.click_at(deletes[3].rect.center());
  EXPECT_EQ(p.app.ui_state.status, "invalid parameters for `hyperlink.delete`: missing id");

  // The name is painted in the text colour at the row's left.
  RecordingPainter painted(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &painted;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  int names = 0;
  for (const auto& op : painted.ops()) {
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == "Site") {
      names += x->fallback == Tokens::get_or_dark(p.h.ctx()).text;
    }
  }
  EXPECT_EQ(names, 2);
}

// The listing is asked for once per document: frames of the same document reuse it, a changed
// document is listed again.
TEST(HyperlinksPanel, OneListingPerDocument) {
  Panel p(R"([{"id": 1, "name": "a", "dest": {"kind": "url", "value": "u"}}])");
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_EQ(p.listings(), 1u);
  p.rec.answer("hyperlink.list", parse(R"([{"id": 1, "name": "b"}])"));
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(*d.document);
  p.frame();
  EXPECT_EQ(p.listings(), 2u);
  EXPECT_EQ(p.buttons("b").size(), 1u);
  EXPECT_TRUE(p.buttons("a").empty());
}

TEST(HyperlinksPanel, ALongListDrawsOnlyTheRowsInView) {
  std::string many = "[";
  for (int i = 0; i < 20000; ++i) many += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"L)" + std::to_string(i) + "\"}";
  many += "]";
  Panel p(many);
  p.frame();
  p.frame();
  int rows = 0;
  for (const WidgetRecord& w : p.h.widgets()) rows += w.role == WidgetRole::Button && w.label.starts_with("L");
  EXPECT_GT(rows, 0);
  EXPECT_LE(rows, 60) << "an 860-point column holds about forty rows";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "L0"));
}

}  // namespace hyperlinks_panel_test
}  // namespace qv::ui
