// The Links panel in the headless harness over commands that record their calls: the linked stories
// with their Update, the grid's name, status and page cells (texts and colours) for what "links.list"
// gives, the chosen link and the commands its buttons send, Relink… and Relink to Folder… through the
// file picker, the list asked for again after a change or half a second and not in between, and a long
// list of which only the rows in view are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/links.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace links_panel_test {

const std::vector<std::string> kCommands{"links.list",  "story.links", "story.updateLink", "links.relink",
                                         "links.goTo",  "links.update", "links.embed",     "links.relinkFolder"};

json::Value parse(std::string_view text) { return json::parse(text).value(); }

struct Panel : testing::PanelRig {
  std::vector<std::string> picked_kinds;
  std::optional<std::filesystem::path> pick;

  explicit Panel(std::string_view links = "[]", std::string_view stories = "[]") : PanelRig(kCommands) {
    body = [this](Context& c) { properties::links_panel(app, c); };
    queries = {"links.list", "story.links"};
    rec.answer("links.list", parse(links));
    rec.answer("story.links", parse(stories));
    rec.session().add_document(DocState(Document{}, std::nullopt));
  }
  void with_picker(std::optional<std::filesystem::path> path) {
    pick = std::move(path);
    app.services.pick_file = [this](std::string_view kind, std::string_view) {
      picked_kinds.emplace_back(kind);
      return pick;
    };
  }
  std::size_t asked(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(rec.calls().begin(), rec.calls().end(), [&](const auto& c) { return c.name == name; }));
  }
  // The grid's columns and rows take their sizes from the frames before: a few frames settle them.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  bool shown(std::string_view label) const {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  // The colour of the vertices drawn inside the label's rectangle (one colour for a one-colour label).
  std::set<ImU32> colours_of(std::string_view label) {
    std::vector<std::pair<ImVec2, ImU32>> vertices;
    body = [&](Context& c) {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int from = list->VtxBuffer.Size;
      properties::links_panel(app, c);
      for (int i = from; i < list->VtxBuffer.Size; ++i) vertices.emplace_back(list->VtxBuffer[i].pos, list->VtxBuffer[i].col);
    };
    frame();
    body = [this](Context& c) { properties::links_panel(app, c); };
    std::set<ImU32> out;
    const auto w = h.find(WidgetRole::Label, label);
    if (!w) return out;
    for (const auto& [pos, col] : vertices) {
      if (pos.x >= w->rect.min.x && pos.x <= w->rect.max.x && pos.y >= w->rect.min.y && pos.y <= w->rect.max.y) {
        out.insert(col);
      }
    }
    return out;
  }
};

ImU32 im(Color32 c) { return ui::detail::toolkit_color(c); }

TEST(LinksPanel, NoDocumentNoList) {
  Panel p;
  p.rec.session().close_document(0);
  p.rec.answer("story.links", std::unexpected(EngineError::no_document()));
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
  EXPECT_EQ(p.asked("links.list"), 0u);
  // A document without placed graphics, whether the list is empty, fails or is no array.
  for (const bool fails : {false, true}) {
    for (const char* answer : {"[]", R"({"asset": 1})"}) {
      Panel q(answer);
      if (fails) q.rec.answer("links.list", std::unexpected(EngineError::no_document()));
      q.frame();
      EXPECT_EQ(q.labels(), std::vector<std::string>{"No placed graphics."}) << answer << fails;
      EXPECT_EQ(q.app.ui_state.status, "");
    }
  }
}

TEST(LinksPanel, Cells) {
  Panel p(R"([{"asset": 1, "name": "twice.png", "status": "ok", "uses": [{"id": 5, "page": "3", "ppi": 300}, {"id": 6, "page": "7", "ppi": 300}]},
              {"asset": 2, "name": "low.jpg", "status": "modified", "uses": [{"id": 7, "page": "1", "ppi": 149.6}]},
              {"asset": 3, "name": "board.tif", "status": "missing", "uses": [{"id": 8, "ppi": 72}]},
              {"asset": 4, "name": "kept.psd", "status": "embedded", "uses": []},
              {"asset": 5, "name": "odd.gif", "status": "strange", "uses": [{"id": 9, "page": "2"}]},
              {"name": 7, "uses": {"page": "1"}}])");
  p.settle();
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const struct {
    const char* label;
    Color32 colour{};
  } cells[] = {
      {"Name", t.text_muted},
      {"Page \u00b7 PPI", t.text_muted},
      {"3 \u00b7 300 ppi (+1)", t.text_muted},
      // Rounded in the text, but the colour goes by the value itself.
      {"1 \u00b7 150 ppi", Color32::from_rgb(232, 179, 44)},
      {"\u25b2 Modified", Color32::from_rgb(232, 179, 44)},
      {"PB \u00b7 72 ppi", Color32::from_rgb(232, 179, 44)},
      {"\u26a0 Missing", Color32::from_rgb(229, 75, 75)},
      {"Embedded", t.text_muted},
      {"unused", t.text_muted},
      {"2", t.text_muted},
  };
  for (const auto& c : cells) {
    EXPECT_TRUE(p.shown(c.label)) << c.label;
    EXPECT_EQ(p.colours_of(c.label), std::set<ImU32>{im(c.colour)}) << c.label;
  }
  // An unknown status and a missing one read OK; a name that is no text is empty.
  const std::vector<std::string> l = p.labels();
  EXPECT_EQ(std::count(l.begin(), l.end(), "OK"), 3);
  EXPECT_EQ(std::count(l.begin(), l.end(), "unused"), 2) << "uses that are no array count as none";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "twice.png"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, ""));
  EXPECT_TRUE(p.shown("Choose a link.")) << "nothing chosen yet";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Relink to Folder\u2026"));
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "Go To"));
}

// Every status reads in the interface's language, as the rest of the row does.
TEST(LinksPanel, StatusesTranslated) {
  Panel p(R"([{"asset": 1, "name": "a.png", "status": "ok", "uses": []},
              {"asset": 2, "name": "b.png", "status": "modified", "uses": []},
              {"asset": 3, "name": "c.png", "status": "missing", "uses": []},
              {"asset": 4, "name": "d.psd", "status": "embedded", "uses": []}])");
  p.app.ui_state.language = "de";
  p.settle();
  for (const char* label : {"OK", "\u25b2 Ge\u00e4ndert", "\u26a0 Fehlt", "Eingebettet"}) EXPECT_TRUE(p.shown(label)) << label;
  for (const char* english : {"\u25b2 Modified", "\u26a0 Missing", "Embedded"}) EXPECT_FALSE(p.shown(english)) << english;
}

TEST(LinksPanel, AChosenLinksButtons) {
  Panel p(R"([{"asset": 4, "name": "a.png", "status": "ok", "uses": []},
              {"asset": 9, "name": "b.png", "status": "ok", "uses": []},
              {"name": "c.png"}, {"asset": -2, "name": "d.png"}])");
  p.with_picker(std::filesystem::path("/images/new.png"));
  p.settle();
  ASSERT_TRUE(p.click(WidgetRole::Button, "b.png"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "b.png")->state.selected);
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "a.png")->state.selected);
  for (const char* button : {"Relink\u2026", "Go To", "Update", "Embed"}) ASSERT_TRUE(p.click(WidgetRole::Button, button));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(links.relink {"asset":9,"path":"/images/new.png"})",
                                                R"(links.goTo {"asset":9})", R"(links.update {"asset":9})",
                                                R"(links.embed {"asset":9})"}));
  EXPECT_EQ(p.picked_kinds, std::vector<std::string>{"relink"});
  // A file name that is not UTF-8 goes as JSON text, its stray byte replaced.
  p.with_picker(std::filesystem::path("/images/n\xffw.png"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Relink\u2026"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{"links.relink {\"asset\":9,\"path\":\"/images/n\uFFFDw.png\"}"});
  // A cancelled pick relinks nothing, and neither does a panel without a picker.
  p.with_picker(std::nullopt);
  ASSERT_TRUE(p.click(WidgetRole::Button, "Relink\u2026"));
  p.app.services.pick_file = nullptr;
  ASSERT_TRUE(p.click(WidgetRole::Button, "Relink\u2026"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Relink to Folder\u2026"));
  EXPECT_TRUE(p.sent().empty());
  // Entries without an asset id that is a whole number from 0 up count as asset 0: choosing one
  // chooses both.
  ASSERT_TRUE(p.click(WidgetRole::Button, "c.png"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "c.png")->state.selected);
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "d.png")->state.selected);
  // The choice is the document's own: another document's asset of that number is another file.
  p.rec.session().add_document(DocState(Document{}, std::nullopt));
  p.settle();
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "Go To"));
  EXPECT_TRUE(p.shown("Choose a link."));
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "c.png")->state.selected);
  p.rec.session().set_active(0);
  p.settle();
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "c.png")->state.selected) << "back with its document";
  ASSERT_TRUE(p.click(WidgetRole::Button, "Go To"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(links.goTo {"asset":0})"});
}

TEST(LinksPanel, RelinkToFolder) {
  const struct {
    std::optional<std::filesystem::path> picked;
    const char* answer;  // null: refused
    std::vector<std::string> sent;
    const char* status;
  } cases[] = {
      {std::filesystem::path("/moved/art/a.png"), R"({"relinked": 3, "notFound": []})",
       {R"(links.relinkFolder {"dir":"/moved/art"})"}, "Relinked 3"},
      {std::filesystem::path("/moved/a.png"), "null", {R"(links.relinkFolder {"dir":"/moved"})"}, "Relinked null"},
      {std::filesystem::path("/moved/b.png"), nullptr, {R"(links.relinkFolder {"dir":"/moved"})"},
       "invalid parameters for `links.relinkFolder`: no folder"},
      // No folder to take: nothing is run.
      {std::filesystem::path("/"), "null", {}, ""},
      {std::filesystem::path("a.png"), "null", {}, ""},
      {std::nullopt, "null", {}, ""},
  };
  for (const auto& c : cases) {
    Panel p(R"([{"asset": 1, "name": "a.png", "status": "missing", "uses": []}])");
    p.with_picker(c.picked);
    if (c.answer) {
      p.rec.answer("links.relinkFolder", parse(c.answer));
    } else {
      p.rec.answer("links.relinkFolder",
                   std::unexpected(EngineError::bad_params("links.relinkFolder", "no folder")));
    }
    p.settle();
    ASSERT_TRUE(p.click(WidgetRole::Button, "Relink to Folder\u2026"));
    const std::string picked = c.picked ? c.picked->string() : "(cancelled)";
    EXPECT_EQ(p.sent(), c.sent) << picked;
    EXPECT_EQ(p.app.ui_state.status, c.status) << picked;
  }
}

TEST(LinksPanel, LinkedStories) {
  Panel p("[]", R"([{"story": 4, "parent": 2, "outOfDate": true}, {"story": 5, "parent": 2, "outOfDate": false},
                    {"story": 6, "outOfDate": 1}])");
  p.frame();
  const std::vector<std::string> l = p.labels();
  EXPECT_TRUE(p.shown("Linked Stories"));
  EXPECT_TRUE(p.shown("Story 4 \u2190 story 2"));
  EXPECT_TRUE(p.shown("Story 5 \u2190 story 2"));
  EXPECT_TRUE(p.shown("Story 6 \u2190 story null"));
  EXPECT_EQ(std::count(l.begin(), l.end(), "\u26a0 out of date"), 1) << "only a true outOfDate";
  EXPECT_EQ(p.colours_of("\u26a0 out of date"), std::set<ImU32>{im(Color32::from_rgb(230, 160, 40))});
  EXPECT_TRUE(p.shown("No placed graphics."));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Update"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(story.updateLink {"story":4})"});
}

TEST(LinksPanel, TheListIsAskedForAfterAChangeOrHalfASecond) {
  Panel p(R"([{"asset": 1, "name": "a.png", "status": "ok", "uses": []}])");
  for (int i = 0; i < 10; ++i) p.frame(0.02);
  EXPECT_EQ(p.asked("links.list"), 1u) << "0.2 s of an unchanged document";
  EXPECT_EQ(p.asked("story.links"), 1u) << "the linked stories once per document version";
  p.frame(0.35);
  EXPECT_EQ(p.asked("links.list"), 2u) << "half a second on: a file may have changed";
  // A change (another document in place, and a new revision) is asked for at once, and shows its list.
  p.rec.answer("links.list", parse(R"([{"asset": 1, "name": "a.png", "status": "modified", "uses": []}])"));
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(*d.document);
  ++d.revision;
  p.frame(0.01);
  EXPECT_EQ(p.asked("links.list"), 3u);
  EXPECT_EQ(p.asked("story.links"), 2u);
  EXPECT_TRUE(p.shown("\u25b2 Modified"));
}

TEST(LinksPanel, ALongListDrawsOnlyTheRowsInView) {
  std::string links = "[";
  for (int i = 0; i < 20000; ++i) {
    links += (i ? "," : "") + std::string(R"({"asset": )") + std::to_string(i) + R"(, "name": "g)" + std::to_string(i) +
             R"(.png", "status": "ok", "uses": []})";
  }
  Panel p(links + "]");
  p.frame();
  p.frame();
  int rows = 0;
  for (const WidgetRecord& w : p.h.widgets()) rows += w.role == WidgetRole::Button && w.label.starts_with("g");
  EXPECT_GT(rows, 0);
  EXPECT_LE(rows, 80) << "an 860-point column holds about fifty rows";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "g0.png"));
}

}  // namespace links_panel_test
}  // namespace qv::ui
