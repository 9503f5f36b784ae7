// The Bookmarks panel in the headless harness over commands that record their calls: the rows drawn
// for what "bookmark.list" gives (names, page tooltips by section page name or absolute number,
// malformed entries, children not listed), what New Bookmark for This Page and a row's Delete send,
// a row's name changing neither the document nor the selection, the listing asked for once per
// document, and a long list of which only the rows in view are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/links/links.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace bookmarks_panel_test {

namespace ia = panels::interactive;

const std::vector<std::string> kCommands{"bookmark.list", "bookmark.add", "bookmark.delete"};
constexpr const char* kEmpty = "No bookmarks. They become the PDF outline.";
constexpr const char* kAdd = "New Bookmark for This Page";

json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Five single pages, numbered in lower-case roman numerals from the first.
Document roman_pages() {
  Document doc;
  for (std::uint64_t i = 0; i < 5; ++i) {
    Spread s;
    s.id = SpreadId{i + 1};
    s.pages.emplace_back();
    doc.spreads.push_back(share(std::move(s)));
  }
  Section roman;
  roman.style = attrs::NumberStyle::lowerRoman;
  doc.sections.push_back(roman);
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(std::string_view marks = "[]", Document doc = Document{}) : PanelRig(kCommands) {
    body = [this](Context& c) { ia::bookmarks(app, c); };
    queries = {"bookmark.list"};
    rec.answer("bookmark.list", parse(marks));
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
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
  std::size_t listings() const {
    return static_cast<std::size_t>(
        std::count_if(rec.calls().begin(), rec.calls().end(), [](const auto& c) { return c.name == "bookmark.list"; }));
  }
};

TEST(BookmarksPanel, WithoutADocumentTheButtonStillAsks) {
  Panel p;
  p.rec.session().close_document(0);
  p.rec.answer("bookmark.add", std::unexpected(EngineError::no_document()));
  p.frame();
  EXPECT_TRUE(p.shown(kEmpty));
  ASSERT_TRUE(p.click(WidgetRole::Button, kAdd));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(bookmark.add {"page":1})"}) << "no page in view: the first";
  EXPECT_EQ(p.app.ui_state.status, EngineError::no_document().message()) << "the engine's text, no prefix";
}

TEST(BookmarksPanel, RowsTooltipsAndWhatTheySend) {
  Panel p(R"([{"name": "Cover", "page": 0},
              {"name": "Part", "page": 4, "children": [{"name": "Chapter", "page": 3}]},
              {"page": -2}, 7])",
          roman_pages());
  p.frame();
  EXPECT_FALSE(p.shown(kEmpty));
  const std::vector<WidgetRecord> deletes = p.buttons("Delete");
  ASSERT_EQ(deletes.size(), 4u) << "a row per top-level entry, malformed ones too";
  EXPECT_TRUE(p.buttons("Chapter").empty()) << "children are not listed";
  const std::vector<WidgetRecord> nameless = p.buttons("");
  ASSERT_EQ(nameless.size(), 2u);
  const auto cover = p.h.find(WidgetRole::Button, "Cover");
  const auto part = p.h.find(WidgetRole::Button, "Part");
  ASSERT_TRUE(cover && part);
  EXPECT_LT(cover->rect.max.x, deletes[0].rect.min.x);
  EXPECT_NEAR(deletes[1].rect.center().y, part->rect.center().y, 1.0);

  // The section's page name, or with absolute numbering the page counted from 1; a page that is no
  // whole number counts as the first.
  const struct {
    Rect row;
    bool absolute;
    const char* tooltip;
    const char* language = "";
  } tips[] = {{cover->rect, false, "Page i"},       {part->rect, false, "Page v"},
              {part->rect, true, "Page 5"},         {nameless[0].rect, false, "Page i"},
              {part->rect, false, "Seite v", "de"}, {part->rect, true, "5 \u30da\u30fc\u30b8", "ja"}};
  for (const auto& c : tips) {
    p.app.ui_state.language = c.language;
    p.rec.session().prefs.absolute_page_numbers = c.absolute;
    p.h.move_to(c.row.center());
    p.frame(1.0);
    p.frame();
    EXPECT_TRUE(p.shown(c.tooltip)) << c.tooltip;
  }
  p.app.ui_state.language = "";
  // A name moves only the view (there is none here): no command, and the selection stays.
  const qv::Selection before = p.rec.session().active_doc()->selection;
  const DocPtr document = p.rec.session().active_doc()->document;
  p.click_at(part->rect.center());
  EXPECT_TRUE(p.sent().empty());
  EXPECT_EQ(p.rec.session().active_doc()->selection, before);
  EXPECT_EQ(p.rec.session().active_doc()->document, document);
  p.click_at(deletes[1].rect.center());
  p.click_at(deletes[3].rect.center());
  ASSERT_TRUE(p.click(WidgetRole::Button, kAdd));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(bookmark.delete {"index":1})", R"(bookmark.delete {"index":3})",
                                                R"(bookmark.add {"page":1})"}));
  // A refusal leaves the engine's text in the status line.
  p.rec.answer("bookmark.delete", std::unexpected(EngineError::bad_params("bookmark.delete", "missing index")));
  p.click_at(deletes[0].rect.center());
  EXPECT_EQ(p.app.ui_state.status, "invalid parameters for `bookmark.delete`: missing index");

  // The names are painted in the text colour.
  RecordingPainter painted(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &painted;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  std::vector<std::string> names;
  for (const auto& op : painted.ops()) {
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op);
        x && x->galley && x->fallback == Tokens::get_or_dark(p.h.ctx()).text) {
      names.emplace_back(x->galley->text());
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Cover"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Part"), names.end());
}

TEST(BookmarksPanel, OneListingPerDocumentAndOnlyTheRowsInView) {
  std::string many = "[";
  for (int i = 0; i < 20000; ++i) many += (i ? "," : "") + std::string(R"({"page":0,"name":"B)") + std::to_string(i) + "\"}";
  many += "]";
  Panel p(many);
  for (int i = 0; i < 4; ++i) p.frame();
  EXPECT_EQ(p.listings(), 1u);
  int rows = 0;
  for (const WidgetRecord& w : p.h.widgets()) rows += w.role == WidgetRole::Button && w.label.starts_with("B");
  EXPECT_GT(rows, 0);
  EXPECT_LE(rows, 60) << "an 860-point column holds about forty rows";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "B0"));
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(*d.document);
  p.frame();
  EXPECT_EQ(p.listings(), 2u) << "a changed document is listed again";
}

}  // namespace bookmarks_panel_test
}  // namespace qv::ui
