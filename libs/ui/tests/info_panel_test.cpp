// The Info panel in the headless harness: the selection's place, size, fill and stroke in the
// document's unit, the document's counts with nothing selected, the render time in the muted colour,
// and lines that follow a new selection or a changed document (read again only when one of them
// changed).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/info.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace info_panel_test {

Item frame_item(std::uint64_t id, qv::Rect r, std::string fill = "[None]", std::string stroke = "[None]") {
  Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r));
  it.fill.swatch = std::move(fill);
  it.stroke.swatch = std::move(stroke);
  it.stroke.weight = 0;  // the bounds are the path's, whether or not they include the stroke
  return it;
}

// Two spreads: one of two letter pages side by side, one of a single page; the first holds frame 1 at
// (72, 36) on its first page, 144 by 72, frame 2 on its second page at (100, 100), 50 by 20, and a
// group 3 of two frames; two stories.
Document three_pages(Unit unit) {
  Document doc;
  doc.settings.horizontal_units = unit;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Page p;
  p.width = 612;
  p.height = 792;
  Spread first;
  first.pages = {p, p};
  layout_pages(first.pages);
  first.items.push_back(share(frame_item(1, {72, 36, 216, 108}, "Paper", "Black")));
  first.items.push_back(share(frame_item(2, {712, 100, 762, 120})));
  Item group(ItemId{3}, LayerId{1}, Shape::group, PathData{});
  group.content = Content(Content::Group({share(frame_item(31, {0, 0, 10, 10})), share(frame_item(32, {20, 0, 30, 10}))}));
  first.items.push_back(share(std::move(group)));
  doc.spreads.push_back(share(std::move(first)));
  Spread second;
  second.pages = {p};
  layout_pages(second.pages);
  doc.spreads.push_back(share(std::move(second)));
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, "One", ParaFormat{})));
  doc.stories.insert_or_assign(StoryId{2}, share(Story::with_text(StoryId{2}, "Two", ParaFormat{})));
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(std::optional<Document> doc) : PanelRig({}) {
    body = [this](Context& c) { properties::info_panel(app, c); };
    if (doc) rec.session().add_document(DocState(std::move(*doc), std::nullopt));
  }
  void select(std::vector<std::uint64_t> ids) {
    DocState& d = *rec.session().active_doc();
    d.selection.items.clear();
    for (const std::uint64_t id : ids) d.selection.items.push_back(ItemId{id});
    d.raise_selection_revision();
  }
};

TEST(InfoPanel, Lines) {
  const struct {
    const char* name;
    bool document;
    Unit unit;
    std::vector<std::uint64_t> selected;
    const char* language;
    std::vector<std::string> lines;
  } cases[] = {
      {"no document", false, Unit::points, {}, "en", {"Render 12.3 ms"}},
      // The group and its two members count as three items, five in all; the pages of both spreads count.
      {"nothing selected", true, Unit::points, {}, "en", {"3 pages \u00b7 2 stories \u00b7 5 items", "Render 12.3 ms"}},
      {"in Ukrainian", true, Unit::points, {}, "uk",
       {"\u0441\u0442\u043e\u0440\u0456\u043d\u043a\u0438: 3 \u00b7 \u043c\u0430\u0442\u0435\u0440\u0456\u0430\u043b\u0438: 2 \u00b7 "
        "\u0435\u043b\u0435\u043c\u0435\u043d\u0442\u0438: 5",
        "\u0412\u0456\u0434\u0442\u0432\u043e\u0440\u0435\u043d\u043d\u044f 12.3 ms"}},
      {"a frame in inches", true, Unit::inches, {1}, "en",
       {"X: 1 in   Y: 0.5 in", "W: 2 in   H: 1 in", "Fill: Paper   Stroke: Black", "Render 12.3 ms"}},
      {"a frame in points", true, Unit::points, {1}, "en",
       {"X: 72 pt   Y: 36 pt", "W: 144 pt   H: 72 pt", "Fill: Paper   Stroke: Black", "Render 12.3 ms"}},
      // The captions in the language.
      {"in Ukrainian, a frame", true, Unit::points, {1}, "uk",
       {"X: 72 pt   Y: 36 pt", "\u0428: 144 pt   \u0412: 72 pt",
        "\u0417\u0430\u043b\u0438\u0432\u043a\u0430: Paper   "
        "\u041e\u0431\u0432\u0435\u0434\u0435\u043d\u043d\u044f: Black",
        "\u0412\u0456\u0434\u0442\u0432\u043e\u0440\u0435\u043d\u043d\u044f 12.3 ms"}},
      {"in German, a frame", true, Unit::points, {1}, "de",
       {"X: 72 pt   Y: 36 pt", "B: 144 pt   H: 72 pt", "Fl\u00e4che: Paper   Kontur: Black", "Rendern 12.3 ms"}},
      // The union of both frames, x from the left edge of the page under its centre (the first).
      {"two frames", true, Unit::points, {1, 2}, "en",
       {"X: 72 pt   Y: 36 pt", "W: 690 pt   H: 84 pt", "Fill: Paper   Stroke: Black", "Render 12.3 ms"}},
      // The second frame alone is measured from the second page's left edge.
      {"on the second page", true, Unit::millimeters, {2}, "en",
       {"X: 35.278 mm   Y: 35.278 mm", "W: 17.639 mm   H: 7.056 mm", "Fill: [None]   Stroke: [None]",
        "Render 12.3 ms"}},
      // A selected id the document lacks gives no summary: the counts show.
      {"a lost id", true, Unit::points, {99}, "en", {"3 pages \u00b7 2 stories \u00b7 5 items", "Render 12.3 ms"}},
  };
  for (const auto& c : cases) {
    Panel p(c.document ? std::optional<Document>(three_pages(c.unit)) : std::nullopt);
    p.app.ui_state.language = c.language;
    p.app.frame_state.render_ms = 12.34;
    if (c.document) p.select(c.selected);
    p.frame();
    EXPECT_EQ(p.labels(), c.lines) << c.name;
  }
}

// A count of one takes the singular word, in every language but Ukrainian, which puts the count last.
TEST(InfoPanel, ACountOfOneTakesTheSingular) {
  const struct {
    const char* language;
    const char* line;
  } cases[] = {
      {"en", "1 page \u00b7 1 story \u00b7 1 item"},
      {"de", "1 Seite \u00b7 1 Textabschnitt \u00b7 1 Element"},
      {"uk", "\u0441\u0442\u043e\u0440\u0456\u043d\u043a\u0438: 1 \u00b7 \u043c\u0430\u0442\u0435\u0440\u0456\u0430\u043b\u0438: 1 \u00b7 "
             "\u0435\u043b\u0435\u043c\u0435\u043d\u0442\u0438: 1"},
  };
  for (const auto& c : cases) {
    Document doc = three_pages(Unit::points);
    doc.spreads.resize(1);
    make_mut(doc.spreads[0]).pages.resize(1);
    make_mut(doc.spreads[0]).items.resize(1);
    doc.stories.erase(StoryId{2});
    Panel p(std::move(doc));
    p.app.ui_state.language = c.language;
    p.frame();
    EXPECT_EQ(p.labels().front(), c.line) << c.language;
  }
}

// The colours of the vertices the panel put on its window's draw list inside `rect`.
std::set<ImU32> colours_in(const std::vector<std::pair<ImVec2, ImU32>>& vertices, const Rect& rect) {
  std::set<ImU32> out;
  for (const auto& [pos, col] : vertices) {
    if (pos.x >= rect.min.x && pos.x <= rect.max.x && pos.y >= rect.min.y && pos.y <= rect.max.y) out.insert(col);
  }
  return out;
}

TEST(InfoPanel, TheRenderTimeInTheMutedColour) {
  for (const auto& [ms, text] : {std::pair{12.34, "Render 12.3 ms"}, std::pair{0.0, "Render 0.0 ms"},
                                 std::pair{7.96, "Render 8.0 ms"}}) {
    Panel p(three_pages(Unit::points));
    p.app.frame_state.render_ms = ms;
    std::vector<std::pair<ImVec2, ImU32>> vertices;
    p.body = [&](Context& c) {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int from = list->VtxBuffer.Size;
      properties::info_panel(p.app, c);
      for (int i = from; i < list->VtxBuffer.Size; ++i) vertices.emplace_back(list->VtxBuffer[i].pos, list->VtxBuffer[i].col);
    };
    p.frame();
    const auto render = p.h.find(WidgetRole::Label, text);
    const auto counts = p.h.find(WidgetRole::Label, "3 pages \u00b7 2 stories \u00b7 5 items");
    ASSERT_TRUE(render && counts) << text;
    const ImU32 muted = ui::detail::toolkit_color(Tokens::get_or_dark(p.h.ctx()).text_muted);
    EXPECT_EQ(colours_in(vertices, render->rect), std::set<ImU32>{muted}) << text;
    const std::set<ImU32> plain = colours_in(vertices, counts->rect);
    EXPECT_FALSE(plain.empty());
    EXPECT_FALSE(plain.contains(muted)) << "the counts are not muted";
  }
}

TEST(InfoPanel, FollowsTheSelectionAndTheDocument) {
  Panel p(three_pages(Unit::points));
  p.select({1});
  p.frame();
  p.frame();
  ASSERT_FALSE(p.labels().empty());
  EXPECT_EQ(p.labels().front(), "X: 72 pt   Y: 36 pt");
  p.select({2});
  p.frame();
  EXPECT_EQ(p.labels().front(), "X: 100 pt   Y: 100 pt") << "a new selection";
  p.select({});
  p.frame();
  EXPECT_EQ(p.labels().front(), "3 pages \u00b7 2 stories \u00b7 5 items") << "nothing selected";
  // A changed document (a new snapshot under a raised revision) is counted again.
  DocState& d = *p.rec.session().active_doc();
  Document more = *d.document;
  more.stories.insert_or_assign(StoryId{3}, share(Story::with_text(StoryId{3}, "Three", ParaFormat{})));
  d.document = share(std::move(more));
  ++d.revision;
  p.frame();
  EXPECT_EQ(p.labels().front(), "3 pages \u00b7 3 stories \u00b7 5 items");
  // So is the same frame moved by an edit while it stays selected.
  p.select({1});
  p.frame();
  Document moved = *d.document;
  Spread s = *moved.spreads[0];
  s.items[0] = share(frame_item(1, {0, 0, 144, 72}));
  moved.spreads[0] = share(std::move(s));
  d.document = share(std::move(moved));
  ++d.revision;
  p.frame();
  EXPECT_EQ(p.labels().front(), "X: 0 pt   Y: 0 pt");
}

}  // namespace info_panel_test
}  // namespace qv::ui
