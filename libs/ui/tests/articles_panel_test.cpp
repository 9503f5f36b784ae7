// The Articles panel in the headless harness over commands that record their calls: when New Article
// from Selection and each row's Add are enabled and their tooltips, the rows drawn for what
// "article.list" gives (the export box, the name in strong text, the count in the muted colour, Add
// and Delete at the right end, malformed entries), the Ukrainian count, what the box, Add, Delete and
// New send, the listing asked for once per document, and a long list of which only the rows in view
// are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/articles.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace articles_panel_test {

namespace ia = panels::interactive;

const std::vector<std::string> kCommands{"article.list", "article.new", "article.add", "article.options",
                                         "article.delete"};
constexpr const char* kEmpty = "No articles: exports follow page order.";
constexpr const char* kNew = "New Article from Selection";

json::Value parse(std::string_view text) { return json::parse(text).value(); }

struct Panel : testing::PanelRig {
  explicit Panel(std::string_view articles = "[]") : PanelRig(kCommands) {
    body = [this](Context& c) { ia::articles(app, c); };
    queries = {"article.list"};
    rec.answer("article.list", parse(articles));
    rec.session().add_document(DocState(Document{}, std::nullopt));
  }
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  void select_item() { selection().items.push_back(ItemId{10}); }
  std::size_t listings() const { return runs_of("article.list"); }
  std::vector<WidgetRecord> boxes() const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Checkbox) out.push_back(w);
    }
    return out;
  }
};

const char* const kTwo = R"([{"name": "Main", "items": [3, 4, 9], "export": true},
                             {"name": "Side", "items": [], "export": false}])";

TEST(ArticlesPanel, ArticleRowValues) {
  const struct {
    const char* entry;
    const char* name;
    bool exported;
    std::uint64_t items;
  } cases[] = {
      {R"({"name": "A", "items": [1, 2], "export": false})", "A", false, 2},
      {R"({"name": "A", "items": []})", "A", true, 0},
      {R"({"name": 3, "items": "x", "export": "no"})", "", true, 0},
      {R"({"items": [1]})", "", true, 1},
      {"7", "", true, 0},
      {"[]", "", true, 0},
  };
  for (const auto& c : cases) {
    const ia::ArticleRow row = ia::article_row(parse(c.entry));
    EXPECT_EQ(row.name, c.name) << c.entry;
    EXPECT_EQ(row.exported, c.exported) << c.entry;
    EXPECT_EQ(row.items, c.items) << c.entry;
  }
}

TEST(ArticlesPanel, WithoutADocument) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.has_label(kEmpty));
  const auto made = p.h.find(WidgetRole::Button, kNew);
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->state.enabled);
  EXPECT_EQ(p.listings(), 0u) << "nothing to list";
}

// Selected items enable New and every Add, and only an enabled Add has its tooltip; a text selection
// does not count.
TEST(ArticlesPanel, TheSelectionEnablesNewAndAdd) {
  qv::Selection text;
  text.text = TextSel{StoryId{1}, 0, 3, std::nullopt, std::nullopt};
  qv::Selection frame;
  frame.items.push_back(ItemId{10});
  const struct {
    const char* what;
    qv::Selection selection;
    bool enabled;
  } cases[] = {{"nothing", qv::Selection{}, false}, {"text only", text, false}, {"a frame", frame, true}};
  for (const auto& c : cases) {
    Panel p(kTwo);
    p.selection() = c.selection;
    p.frame();
    const auto made = p.h.find(WidgetRole::Button, kNew);
    ASSERT_TRUE(made) << c.what;
    EXPECT_EQ(made->state.enabled, c.enabled) << c.what;
    const std::vector<WidgetRecord> adds = p.widgets_of(WidgetRole::Button, "Add");
    ASSERT_EQ(adds.size(), 2u) << c.what;
    for (const WidgetRecord& a : adds) EXPECT_EQ(a.state.enabled, c.enabled) << c.what;
    EXPECT_TRUE(p.widgets_of(WidgetRole::Button, "Delete")[0].state.enabled) << c.what;
    p.hover_at(adds[0].rect.center());
    EXPECT_EQ(p.has_label("Add the selection"), c.enabled) << c.what;
    p.click_at(made->rect.center());
    p.click_at(adds[1].rect.center());
    EXPECT_EQ(p.sent(), (c.enabled ? std::vector<std::string>{R"(article.new {})", R"(article.add {"name":"Side"})"}
                                   : std::vector<std::string>{}))
        << c.what;
  }
}

TEST(ArticlesPanel, RowsAndWhatTheyDraw) {
  Panel p(R"([{"name": "Main", "items": [3, 4, 9], "export": true},
              {"name": "Side", "items": [], "export": false},
              {"name": "Main", "items": [5]}, 7])");
  p.frame();
  EXPECT_FALSE(p.has_label(kEmpty));
  const std::vector<WidgetRecord> boxes = p.boxes();
  ASSERT_EQ(boxes.size(), 4u) << "a row for each entry, repeats and malformed ones too";
  const bool ticked[] = {true, false, true, true};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(boxes[i].state.selected, ticked[i]) << i;
  for (const char* label : {"Main", "Side", "", "3 objects", "0 objects", "1 objects"})
    EXPECT_TRUE(p.has_label(label)) << label;
  const std::vector<WidgetRecord> adds = p.widgets_of(WidgetRole::Button, "Add");
  const std::vector<WidgetRecord> deletes = p.widgets_of(WidgetRole::Button, "Delete");
  ASSERT_EQ(adds.size(), 4u);
  ASSERT_EQ(deletes.size(), 4u);
  // Left to right on one line: box, name, count, Add, Delete; rows 22 apart.
  const auto name = p.h.find(WidgetRole::Label, "Main");
  const auto count = p.h.find(WidgetRole::Label, "3 objects");
  ASSERT_TRUE(name && count);
  EXPECT_LT(boxes[0].rect.max.x, name->rect.min.x);
  EXPECT_LT(name->rect.max.x, count->rect.min.x);
  EXPECT_LT(count->rect.max.x, adds[0].rect.min.x);
  EXPECT_LT(adds[0].rect.max.x, deletes[0].rect.min.x);
  for (const WidgetRecord* w : {&*name, &*count, &adds[0], &deletes[0]})
    EXPECT_NEAR(w->rect.center().y, boxes[0].rect.center().y, 0.5) << w->label;
  EXPECT_NEAR(boxes[1].rect.center().y - boxes[0].rect.center().y, 22.0f, 0.5);

  // The name in strong text at 12 points, the count in the muted colour at 10.5, a tick in each
  // ticked box only.
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  bool strong = false, muted = false;
  std::size_t ticks = 0;
  for (const auto& op : rec.ops()) {
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley) {
      strong |= x->galley->text() == "Side" && x->fallback == t.text_strong;
      muted |= x->galley->text() == "0 objects" && x->fallback == t.text_muted;
    }
    if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op);
        l && !l->closed && l->points.size() == 3 && l->stroke.color == t.panel) {
      ++ticks;
    }
  }
  EXPECT_TRUE(strong);
  EXPECT_TRUE(muted);
  EXPECT_EQ(ticks, 3u);
}

TEST(ArticlesPanel, ControlsSendByName) {
  Panel p(R"([{"name": "Main", "items": [3], "export": true},
              {"name": "Side", "items": [], "export": false}, "junk"])");
  p.select_item();
  p.frame();
  const std::vector<WidgetRecord> boxes = p.boxes();
  const std::vector<WidgetRecord> adds = p.widgets_of(WidgetRole::Button, "Add");
  const std::vector<WidgetRecord> deletes = p.widgets_of(WidgetRole::Button, "Delete");
  ASSERT_EQ(boxes.size(), 3u);
  p.hover_at(boxes[0].rect.center());
  EXPECT_TRUE(p.has_label("Include when exporting"));
  p.click_at(boxes[0].rect.center());
  p.click_at(boxes[1].rect.center());
  p.click_at(boxes[2].rect.center());
  p.click_at(adds[0].rect.center());
  p.click_at(deletes[1].rect.center());
  p.click_at(deletes[2].rect.center());
  EXPECT_EQ(p.sent(), (std::vector<std::string>{
                          R"(article.options {"export":false,"name":"Main"})",
                          R"(article.options {"export":true,"name":"Side"})",
                          R"(article.options {"export":false,"name":""})", R"(article.add {"name":"Main"})",
                          R"(article.delete {"name":"Side"})", R"(article.delete {"name":""})"}));
  // A refusal leaves its text in the status line, as every command run does.
  p.rec.answer("article.delete", std::unexpected(EngineError::bad_params("article.delete", "no article `Side`")));
  p.click_at(deletes[1].rect.center());
  EXPECT_EQ(p.app.ui_state.status, "invalid parameters for `article.delete`: no article `Side`");
}

TEST(ArticlesPanel, UkrainianCount) {
  Panel p(kTwo);
  p.app.ui_state.language = "uk";
  p.frame();
  const std::string label = std::string(i18n::tr("uk", "objects"));
  EXPECT_TRUE(p.has_label(label + ": 3")) << "label first, then a colon and the number";
  EXPECT_TRUE(p.has_label(label + ": 0"));
}

TEST(ArticlesPanel, ListedOncePerDocument) {
  Panel p(kTwo);
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_EQ(p.listings(), 1u) << "the same document gives the same list";
  // Another document (what every edit puts in place) is listed anew: a deleted article's row goes.
  p.rec.answer("article.list", parse(R"([{"name": "Main", "items": [3, 4, 9], "export": true}])"));
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(*d.document);
  p.frame();
  EXPECT_EQ(p.listings(), 2u);
  EXPECT_FALSE(p.has_label("Side"));
  // A failing query or an answer that is no array shows the empty-list line, without a message.
  for (const bool fails : {false, true}) {
    if (fails) {
      p.rec.answer("article.list", std::unexpected(EngineError::no_document()));
    } else {
      p.rec.answer("article.list", parse(R"({"name": "Main"})"));
    }
    d.document = std::make_shared<const Document>(*d.document);
    p.frame();
    EXPECT_TRUE(p.has_label(kEmpty)) << fails;
    EXPECT_EQ(p.app.ui_state.status, "") << fails;
  }
}

TEST(ArticlesPanel, ALongListDrawsOnlyTheRowsInView) {
  std::string articles = "[";
  for (int i = 0; i < 20000; ++i) {
    articles += (i ? "," : "") + std::string(R"({"name": "A)") + std::to_string(i) + R"(", "items": [1]})";
  }
  Panel p(articles + "]");
  p.frame();
  p.frame();
  const std::size_t rows = p.boxes().size();
  EXPECT_GT(rows, 0u);
  EXPECT_LE(rows, 45u) << "an 860-point column holds about 40 rows";
  EXPECT_TRUE(p.has_label("A0"));
}

}  // namespace articles_panel_test
}  // namespace qv::ui
