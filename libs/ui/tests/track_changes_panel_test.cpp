// The Track Changes panel in the headless harness over commands that record their calls: the switch,
// the rows it draws for what "changes.list" gives (captions, excerpts, the strike-through of a
// deletion), the commands its caption, buttons and switch send, the listing asked for once per
// document rather than once per frame, and a long list of which only the rows in view are drawn.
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
#include "ui/panels/track_changes.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace track_changes_panel_test {

namespace ia = panels::interactive;

const std::vector<std::string> kCommands{"changes.list",   "changes.track",     "changes.accept",
                                         "changes.reject", "changes.acceptAll", "changes.rejectAll",
                                         "text.select"};

json::Value parse(std::string_view text) {
  return json::parse(text).value();
}

struct Panel : testing::PanelRig {
  explicit Panel(std::string_view changes = "[]", bool tracking = false) : PanelRig(kCommands) {
    body = [this](Context& c) { ia::track_changes(app, c); };
    queries = {"changes.list"};
    rec.answer("changes.list", parse(changes));
    Document doc;
    doc.settings.track_changes = tracking;
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
  }
  std::size_t listings() const {
    return static_cast<std::size_t>(std::count_if(rec.calls().begin(), rec.calls().end(),
                                                  [](const auto& c) { return c.name == "changes.list"; }));
  }
  // The row captions drawn, top to bottom: the buttons that are none of the panel's fixed ones.
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role != WidgetRole::Button) continue;
      if (w.label == "Accept" || w.label == "Reject" || w.label == "Accept All" || w.label == "Reject All")
        continue;
      out.push_back(w.label);
    }
    return out;
  }
  std::vector<WidgetRecord> buttons(std::string_view label) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.label == label) out.push_back(w);
    }
    return out;
  }
};

TEST(TrackChangesPanel, Excerpts) {
  const auto times = [](int n, std::string_view s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string forty(40, 'x');
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a\nb", "a\u00b6b"},
      {"", ""},
      {forty + "yz", forty},  // no ellipsis
      // Forty characters of which twenty are line feeds: twenty pilcrows, then twenty of the rest.
      {times(20, "\n") + forty, times(20, "\u00b6") + std::string(20, 'x')},
      // Characters, not bytes: forty-one of two bytes keep forty.
      {times(41, "\u00e9"), times(40, "\u00e9")},
      {"\u00e9t\u00e9 \u4e2d\u6587", "\u00e9t\u00e9 \u4e2d\u6587"},
  };
  for (const auto& c : cases) EXPECT_EQ(ia::change_excerpt(c.text), c.shown) << c.text;
}

TEST(TrackChangesPanel, NothingWithoutADocument) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
  EXPECT_EQ(p.listings(), 0u);
}

TEST(TrackChangesPanel, NoChanges) {
  // An empty list, a failing query and an answer that is no array all show "No changes." and no
  // Accept All or Reject All.
  for (const bool fails : {false, true}) {
    for (const char* answer : {"[]", R"({"story": 1})"}) {
      Panel p(answer);
      if (fails) p.rec.answer("changes.list", std::unexpected(EngineError::no_document()));
      p.frame();
      const std::vector<std::string> labels = p.labels();
      EXPECT_NE(std::find(labels.begin(), labels.end(), "No changes."), labels.end()) << answer << fails;
      EXPECT_FALSE(p.h.find(WidgetRole::Button, "Accept All")) << answer << fails;
      EXPECT_FALSE(p.h.find(WidgetRole::Button, "Reject All")) << answer << fails;
      const auto sw = p.h.find(WidgetRole::Checkbox, "Track Changes in All Stories");
      ASSERT_TRUE(sw);
      EXPECT_FALSE(sw->state.selected) << "the switch shows the document's setting";
      EXPECT_TRUE(p.sent().empty()) << "a failed query reports nothing";
      EXPECT_EQ(p.app.ui_state.status, "");
    }
  }
}

TEST(TrackChangesPanel, RowsAndTheirCaptions) {
  Panel p(R"([{"story": 2, "start": 0, "end": 3, "kind": "inserted", "text": "a\nb"},
              {"story": 2, "start": 3, "end": 6, "kind": "deleted", "text": "a\nb"},
              {"story": 3, "start": 1, "end": 2, "kind": "moved", "text": "c"},
              {"kind": 4, "text": 5}, 7])");
  p.frame();
  EXPECT_EQ(p.captions(), (std::vector<std::string>{"Added \u201ca\u00b6b\u201d",
                                                    "Deleted \u201ca\u00b6b\u201d", "Deleted \u201cc\u201d",
                                                    "Deleted \u201c\u201d", "Deleted \u201c\u201d"}));
  EXPECT_EQ(p.buttons("Accept").size(), 5u);
  EXPECT_EQ(p.buttons("Reject").size(), 5u);
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Accept All"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Reject All"));
  // Each row's Reject is at the far right and its Accept to its left, on the caption's row.
  const std::vector<WidgetRecord> accept = p.buttons("Accept"), reject = p.buttons("Reject");
  const auto caption = p.h.find(WidgetRole::Button, "Added \u201ca\u00b6b\u201d");
  ASSERT_TRUE(caption);
  EXPECT_LT(caption->rect.max.x, accept[0].rect.min.x);
  EXPECT_LT(accept[0].rect.max.x, reject[0].rect.min.x);
  EXPECT_NEAR(accept[0].rect.center().y, caption->rect.center().y, 0.01);
  EXPECT_NEAR(reject[0].rect.center().y, caption->rect.center().y, 0.01);

  // Only the row of "deleted" is struck through: one line across its caption's text, none for the
  // insertion or for the kinds the panel does not know.
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  std::vector<float> struck;
  for (const auto& op : rec.ops()) {
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) struck.push_back(l->a.y);
  }
  const std::vector<WidgetRecord> rows = [&] {
    std::vector<WidgetRecord> out;
    for (const std::string& c : p.captions()) out.push_back(*p.h.find(WidgetRole::Button, c));
    return out;
  }();
  ASSERT_EQ(struck.size(), 1u);
  EXPECT_NEAR(struck[0], rows[1].rect.center().y, 0.01);
  bool drawn = false;
  for (const auto& op : rec.ops()) {
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley) {
      drawn |= x->galley->text() == "Deleted \u201ca\u00b6b\u201d" &&
               x->fallback == Tokens::get_or_dark(p.h.ctx()).text;
    }
  }
  EXPECT_TRUE(drawn) << "the caption's text in the text colour";
}

TEST(TrackChangesPanel, ButtonsSendTheirCommands) {
  Panel p(R"([{"story": 4, "start": 7, "end": 10, "kind": "inserted", "text": "new"},
              {"kind": "deleted"}])");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Added \u201cnew\u201d"));
  const std::vector<WidgetRecord> accept = p.buttons("Accept"), reject = p.buttons("Reject");
  ASSERT_EQ(accept.size(), 2u);
  ASSERT_EQ(reject.size(), 2u);
  p.click_at(accept[0].rect.center());
  p.click_at(reject[0].rect.center());
  p.click_at(accept[1].rect.center());
  p.click_at(reject[1].rect.center());
  ASSERT_TRUE(p.click(WidgetRole::Button, "Accept All"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Reject All"));
  // The values pass back as they came; missing ones as null, for the engine to refuse.
  EXPECT_EQ(p.sent(),
            (std::vector<std::string>{
                R"(text.select {"anchor":7,"focus":10,"story":4})", R"(changes.accept {"start":7,"story":4})",
                R"(changes.reject {"start":7,"story":4})", R"(changes.accept {"start":null,"story":null})",
                R"(changes.reject {"start":null,"story":null})", R"(changes.acceptAll {})",
                R"(changes.rejectAll {})"}));
  EXPECT_EQ(p.app.ui_state.status, "") << "refusals of the recorder's null answers are none";
}

TEST(TrackChangesPanel, TheSwitchSendsTheNewState) {
  for (const bool tracking : {false, true}) {
    Panel p("[]", tracking);
    p.frame();
    const auto sw = p.h.find(WidgetRole::Checkbox, "Track Changes in All Stories");
    ASSERT_TRUE(sw);
    EXPECT_EQ(sw->state.selected, tracking);
    ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Track Changes in All Stories"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{tracking ? R"(changes.track {"on":false})"
                                                          : R"(changes.track {"on":true})"});
  }
}

TEST(TrackChangesPanel, ListedOncePerDocument) {
  Panel p(R"([{"story": 1, "start": 0, "end": 1, "kind": "inserted", "text": "a"}])");
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_EQ(p.listings(), 1u) << "the same document gives the same list";
  // Another document (what every edit puts in place) is listed anew, and shows its own list.
  p.rec.answer("changes.list", parse("[]"));
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(*d.document);
  p.frame();
  p.frame();
  EXPECT_EQ(p.listings(), 2u);
  const std::vector<std::string> labels = p.labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), "No changes."), labels.end());
}

TEST(TrackChangesPanel, ALongListDrawsOnlyTheRowsInView) {
  std::string changes = "[";
  for (int i = 0; i < 20000; ++i) {
    changes += (i ? "," : "") + std::string(R"({"story": 1, "start": )") + std::to_string(2 * i) +
               R"(, "end": )" + std::to_string(2 * i + 1) + R"(, "kind": "inserted", "text": "r)" +
               std::to_string(i) + "\"}";
  }
  Panel p(changes + "]");
  p.frame();
  p.frame();
  const std::vector<std::string> rows = p.captions();
  ASSERT_FALSE(rows.empty());
  EXPECT_LE(rows.size(), 16u) << "a 260-point list holds about a dozen rows";
  EXPECT_EQ(rows.front(), "Added \u201cr0\u201d");
  // The list is at most 260 points high: Accept All sits under it.
  const auto first = p.h.find(WidgetRole::Button, rows.front());
  const auto all = p.h.find(WidgetRole::Button, "Accept All");
  ASSERT_TRUE(first && all);
  EXPECT_LE(all->rect.min.y - first->rect.min.y, 260.0f + 20.0f);
  EXPECT_GT(all->rect.min.y - first->rect.min.y, 240.0f);
}

}  // namespace track_changes_panel_test
}  // namespace qv::ui
