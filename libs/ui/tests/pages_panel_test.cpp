// The Pages panel in the headless harness over commands that record their calls: its rows, thumbnail
// geometry, footer, page size popup and clicks; the thumbnail cache over the real renderer (keys,
// edits, refused pages, density, closed documents, the frame budget); and drags with press, move and
// release frames onto thumbnails and the New Page button.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/app.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/pages/thumbnails.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace pages_panel_test {

namespace pg = panels::pages;

std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

Page page(double w = 612, double h = 792, PageSide side = PageSide::single) {
  Page p;
  p.width = w;
  p.height = h;
  p.side = side;
  return p;
}

// Spreads of the given pages laid out side by side.
Document doc_of(std::vector<std::vector<Page>> spreads, std::size_t parents = 1) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  for (std::size_t i = 0; i < parents; ++i) {
    Spread s;
    s.id = SpreadId{100 + i};
    s.pages = {page(), page()};
    layout_pages(s.pages);
    s.parent = ParentInfo{std::string(1, static_cast<char>('A' + i)), "Parent", std::nullopt};
    doc.parents.push_back(share(std::move(s)));
  }
  std::uint64_t id = 1;
  for (auto& pages : spreads) {
    Spread s;
    s.id = SpreadId{id++};
    s.pages = std::move(pages);
    double x = 0;
    for (Page& p : s.pages) {
      p.x = x;
      x += p.width;
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

Document singles(std::size_t n) {
  std::vector<std::vector<Page>> spreads(n, std::vector<Page>{page()});
  return doc_of(std::move(spreads));
}

const std::vector<std::string> kCommands{"layout.pages.move",   "layout.pages.duplicateSpread", "layout.pages.insert",
                                         "layout.pages.delete", "layout.pages.applyParent",     "layout.parents.edit",
                                         "layout.pageSize",     "layout.overrideParentItems",  "layout.removeOverrides",
                                         "layout.detachAll",    "layout.spreadShuffle",        "layout.pages.toSpread"};

struct Panel : testing::PanelRig {
  bool foreign_source = false;  // a button that starts a drag of another kind
  std::uint64_t next_uid = 1;

  explicit Panel(std::optional<Document> doc = singles(4), float ppp = 1.0f) : PanelRig(kCommands, ppp) {
    body = [this](Context& c) { pg::show(app, c, "pages"); };
    before = [this] {
      if (!foreign_source) return;
      ImGui::SetCursorScreenPos(ImVec2(600, 600));
      ImGui::Button("foreign", ImVec2(40, 40));
      if (ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload("other", "x", 1);
        ImGui::EndDragDropSource();
      }
    };
    // A frame renders the thumbnails in view until it has spent its budget, which a busy machine
    // can spend on a few: these tests count what is rendered, so a frame here may take what it
    // needs (the budget's own test sets one). They render in the frame, as the panel does where no
    // worker thread runs; the worker's own tests hand the pages to it.
    pg::thumbnails(h.ctx()).set_budget_ms(1e6);
    pg::thumbnails(h.ctx()).set_on_worker(false);
    if (doc) add(std::move(*doc));
    frame();
  }
  using PanelRig::click;
  bool click(std::string_view label, WidgetRole role = WidgetRole::Button) { return click(role, label); }
  DocState& add(Document doc) {
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
    DocState& d = *rec.session().active_doc();
    d.uid = next_uid++;
    return d;
  }
  std::optional<WidgetRecord> find(std::string_view label) const { return h.find(WidgetRole::Button, label); }
  std::vector<WidgetRecord> with_prefix(std::string_view prefix) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.label.starts_with(prefix)) out.push_back(w);
    }
    return out;
  }
  float middle() const { return find("parent [None]")->rect.center().x; }
  // A press on `from`, moves in frames of their own, a release on `to`.
  void drag(Pos2 from, Pos2 to, const std::function<void()>& midway = {}) {
    h.move_to(from);
    frame();
    h.press(from, PointerButton::Primary, h.held);
    frame();
    // Away from the source first (a drop on it is a drag too), then on to the target.
    const Pos2 away{from.x + 3.0f, from.y + 30.0f};
    const std::vector<Pos2> path{{from.x + 1.0f, from.y + 15.0f}, away, {(away.x + to.x) / 2, (away.y + to.y) / 2}, to};
    for (std::size_t i = 0; i < path.size(); ++i) {
      h.move_to(path[i]);
      frame();
      if (i == 1 && midway) midway();
    }
    h.release(to, PointerButton::Primary, h.held);
    frame();
    frame();
  }
  Pos2 at(std::string_view label) const {
    const auto w = find(label);
    EXPECT_TRUE(w.has_value()) << label;
    return w ? w->rect.center() : Pos2{};
  }
};

TEST(PagesPanel, NoDocumentDrawsNothing) {
  Panel p(std::nullopt);
  EXPECT_FALSE(p.find("parent [None]").has_value());
  EXPECT_TRUE(p.labels().empty());
}

// The row of no parent is named in the interface language, as the page menu's entry is.
TEST(PagesPanel, NoParentRowInTheInterfaceLanguage) {
  Panel p;
  p.app.ui_state.language = "fr";
  p.frame();
  EXPECT_NE(i18n::tr("fr", "[None]"), "[None]");
  EXPECT_TRUE(p.find("parent " + std::string(i18n::tr("fr", "[None]"))).has_value());
  EXPECT_FALSE(p.find("parent [None]").has_value());
}

TEST(PagesPanel, RowsAndCount) {
  {
    Panel p(doc_of({{page()}, {page(), page()}}, 0));
    EXPECT_EQ(p.with_prefix("parent ").size(), 1u) << "only [None]";
    EXPECT_EQ(p.labels(), std::vector<std::string>{"3 Pages in 2 Spreads"});
    EXPECT_EQ(p.with_prefix("page ").size(), 3u);
  }
  {
    Panel p(doc_of({}, 2));
    EXPECT_EQ(p.with_prefix("parent ").size(), 3u);
    EXPECT_TRUE(p.find("parent A-Parent").has_value());
    EXPECT_TRUE(p.find("parent B-Parent").has_value());
    EXPECT_EQ(p.labels(), std::vector<std::string>{"0 Pages in 0 Spreads"});
    // The footer still acts on page 0, which the engine refuses.
    ASSERT_TRUE(p.click("Delete selected pages"));
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.pages.delete {"pages":[0]})"});
  }
}

// Mirrored (an Arabic interface) a parent's row reads from the right: its name ends 3 points inside
// the row's right edge and its pages' icons start 10 points inside its left edge.
TEST(PagesPanel, MirroredParentRows) {
  for (const bool mirrored : {false, true}) {
    Panel p;
    p.body = [&](Context& c) {
      const rtl::MirroredRows rows(mirrored);
      pg::show(p.app, c, "pages");
    };
    p.frame();
    RecordingPainter rec(&p.h.ctx().fonts());
    p.h.ctx().impl().widget_recorder = &rec;
    p.frame();
    p.h.ctx().impl().widget_recorder = nullptr;
    const std::optional<WidgetRecord> row = p.find("parent A-Parent");
    ASSERT_TRUE(row) << mirrored;
    const Rect r = row->rect;
    const RecordingPainter::Text* name = nullptr;
    std::vector<Rect> icons;
    for (const auto& op : rec.ops()) {
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == "A-Parent") {
        name = x;
      }
      if (const auto* x = std::get_if<RecordingPainter::RectOp>(&op);
          x && x->fill == Color32::white() && x->rect.min.y >= r.min.y && x->rect.max.y <= r.max.y) {
        icons.push_back(x->rect);
      }
    }
    ASSERT_NE(name, nullptr) << mirrored;
    ASSERT_EQ(icons.size(), 2u) << "one icon for each of the parent's pages, mirrored " << mirrored;
    const float left = std::min(icons[0].min.x, icons[1].min.x), right = std::max(icons[0].max.x, icons[1].max.x);
    if (mirrored) {
      EXPECT_NEAR(name->pos.x + name->galley->size().x, r.max.x - 3, 1.0f);
      EXPECT_NEAR(left, r.min.x + 10, 0.5f);
    } else {
      EXPECT_NEAR(name->pos.x, r.min.x + 3, 1.0f);
      EXPECT_NEAR(right, r.max.x - 10, 0.5f);
    }
  }
}

TEST(PagesPanel, PageZeroIsCurrentWithoutACanvas) {
  Panel p;
  EXPECT_TRUE(p.find("page 1")->state.selected);
  EXPECT_FALSE(p.find("page 2")->state.selected);
  ASSERT_TRUE(p.click("Create new page"));
  ASSERT_TRUE(p.click("Delete selected pages"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(layout.pages.insert {"after":0,"count":1})",
                                                R"(layout.pages.delete {"pages":[0]})"}));
}

TEST(PagesPanel, CountsTakeTheirSingular) {
  struct Case {
    std::vector<std::vector<Page>> spreads;
    std::string language;
    std::string expected;
  };
  const Case cases[] = {
      {{{page()}}, "", "1 Page in 1 Spread"},
      {{{page(), page()}}, "", "2 Pages in 1 Spread"},
      {{{page()}, {page()}}, "", "2 Pages in 2 Spreads"},
      {{{page()}}, "de", "1 Seite in 1 Druckbogen"},
      {{{page(), page()}}, "fr", "2 pages dans 1 planche"},
      {{{page()}}, "uk", "Сторінок: 1, розворотів: 1"},
  };
  for (const Case& c : cases) {
    Panel p(std::nullopt);
    p.app.ui_state.language = c.language;
    p.add(doc_of(c.spreads, 0));
    p.frame();
    EXPECT_EQ(p.labels(), std::vector<std::string>{c.expected}) << c.language << " " << c.expected;
  }
}

TEST(PagesPanel, SpreadsSitOnTheSpine) {
  const double s = 37.0 / 792.0;
  Panel p(doc_of({{page(612, 792, PageSide::left), page(612, 792, PageSide::right)},
                  {page(612, 792, PageSide::right)},
                  {page(612, 792, PageSide::left), page(300, 792, PageSide::left)},
                  {page(612, 792), page(612, 792)}}));
  const float m = p.middle();
  const auto thumb = [&](int n) { return p.find("page " + std::to_string(n))->rect; };
  // Facing: the spine between the two pages.
  EXPECT_NEAR(thumb(1).max.x, m, 0.01);
  EXPECT_NEAR(thumb(2).min.x, m, 0.01);
  EXPECT_NEAR(thumb(1).width(), 612 * s, 0.01);
  EXPECT_NEAR(thumb(1).height(), 37.0, 0.01);
  // A right page alone starts on the middle line; left pages end there.
  EXPECT_NEAR(thumb(3).min.x, m, 0.01);
  EXPECT_NEAR(thumb(5).max.x, m, 0.01);
  EXPECT_NEAR(thumb(4).max.x, thumb(5).min.x, 0.01);
  // Single pages: centred on the middle of the spread.
  EXPECT_NEAR(thumb(6).max.x, m, 0.01);
  // Rows are the tallest page plus 8 plus 22.
  EXPECT_NEAR(thumb(3).min.y - thumb(1).min.y, 37.0 + 30.0, 0.01);
}

TEST(PagesPanel, ATallPageShrinksEveryThumbnail) {
  Panel p(doc_of({{page()}, {page(612, 2000)}}));
  EXPECT_NEAR(p.find("page 2")->rect.height(), 66.6, 0.01);
  EXPECT_NEAR(p.find("page 1")->rect.height(), 792 * 66.6 / 2000, 0.01);
  // The tallest page is looked for again at the document's next revision.
  DocState& d = *p.rec.session().active_doc();
  d.document = std::make_shared<const Document>(doc_of({{page()}, {page(612, 1500)}}));
  d.revision += 1;
  p.frame();
  EXPECT_NEAR(p.find("page 1")->rect.height(), 792 * 66.6 / 1500, 0.01);
}

TEST(PagesPanel, EditingParents) {
  Panel p(doc_of({{page()}, {page()}}, 2));
  p.rec.session().active_doc()->show_parents = true;
  p.frame();
  EXPECT_FALSE(p.find("parent [None]")->state.selected);
  EXPECT_TRUE(p.find("parent A-Parent")->state.selected);
  EXPECT_TRUE(p.find("parent B-Parent")->state.selected);
  EXPECT_FALSE(p.find("page 1")->state.selected) << "no page is current";
  // A click on a page ends parent editing and forgets the views.
  p.app.panes.views[77] = View{};
  ASSERT_TRUE(p.click("page 2"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.parents.edit {"on":false})"});
  EXPECT_TRUE(p.app.panes.views.empty());
  // A double click on a parent row starts it; on "[None]" nothing.
  p.rec.session().active_doc()->show_parents = false;
  for (const std::string row : {"parent [None]", "parent B-Parent"}) {
    const Pos2 at = p.at(row);
    p.h.move_to(at);
    p.frame();
    for (int i = 0; i < 2; ++i) {
      p.h.press(at);
      p.frame();
      p.h.release(at);
      p.frame();
    }
    p.frame();
  }
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.parents.edit {"on":true})"});
}

TEST(PagesPanel, AClickCentresTheViewKeepingTheZoom) {
  Panel p;
  p.app.panes.canvas_rect = Rect{{0, 0}, {800, 600}};
  View* v = p.app.view_mut();
  ASSERT_NE(v, nullptr);
  v->zoom = 2.0;
  p.frame();
  ASSERT_TRUE(p.click("page 3"));
  const DocState& d = *p.rec.session().active_doc();
  const auto r = tools::CanvasLayout::make(*d.document, false).page_rect(*d.document, 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(p.app.view()->zoom, 2.0);
  EXPECT_NEAR(p.app.view()->origin.first, r->center().x - 200.0, 1e-9);
  EXPECT_NEAR(p.app.view()->origin.second, r->center().y - 150.0, 1e-9);
  EXPECT_TRUE(p.sent().empty());
}

TEST(PagesPanel, PageLabels) {
  Document doc = singles(3);
  doc.sections = {Section{.start = 0, .start_number = 5, .style = attrs::NumberStyle::lowerRoman}};
  Panel p(std::move(doc));
  EXPECT_TRUE(p.find("page v").has_value());
  EXPECT_TRUE(p.find("page vii").has_value());
  p.rec.session().prefs.absolute_page_numbers = true;
  p.frame();
  EXPECT_TRUE(p.find("page 1").has_value());
  EXPECT_TRUE(p.find("page 3").has_value());
}

TEST(PagesPanel, PageSizePopup) {
  struct Case {
    Page page;
    std::string preset;
    std::string shown;  // the entry shown selected
    std::string sent;
  };
  const std::vector<Case> cases{
      {page(792, 612), "Letter", "Letter", R"(layout.pageSize {"height":612.0,"pages":[1],"width":792.0})"},
      {page(600, 600), "Letter", "", R"(layout.pageSize {"height":792.0,"pages":[1],"width":612.0})"},
      {page(612, 504), "Legal - Half", "Legal - Half", R"(layout.pageSize {"height":504.0,"pages":[1],"width":612.0})"},
  };
  for (const Case& c : cases) {
    Panel p(doc_of({{c.page}}));
    ASSERT_TRUE(p.click("Edit page size"));
    for (const WidgetRecord& w : p.h.widgets()) {
      if (w.role == WidgetRole::MenuItem && w.label != "Custom Page Size\u2026") {
        EXPECT_EQ(w.state.selected, w.label == c.shown) << w.label;
      }
    }
    ASSERT_TRUE(p.click(c.preset, WidgetRole::MenuItem));
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent});
    EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "A4").has_value()) << "the popup closed";
  }
  Panel p(doc_of({{page(500, 700)}}));
  ASSERT_TRUE(p.click("Edit page size"));
  ASSERT_TRUE(p.click("Custom Page Size\u2026", WidgetRole::MenuItem));
  ASSERT_TRUE(p.app.ui_state.dialog.has_value());
  EXPECT_EQ(p.app.ui_state.dialog->id, "cmd:layout.pageSize");
  EXPECT_EQ(compact(json::Value(p.app.ui_state.dialog->fields)), R"({"height":700.0,"pages":[1],"width":500.0})");
}

TEST(PresetName, MatchesWithinLessThanSixTenthsOfAPoint) {
  struct Case {
    double w, h;
    std::string_view name;
  };
  const std::vector<Case> cases{
      {612, 792, "Letter"},          {792, 612, "Letter"},       {612.5, 791.5, "Letter"}, {612.5, 792.4, "Letter"}, {612.7, 792, "Custom"},
      {612.6, 792, "Custom"},
      {595.276, 841.89, "A4"},       {841.89, 595.276, "A4"},    {504, 612, "Legal - Half"},
      {144, 252, "US Business Card"}, {252, 144, "US Business Card"}, {498.898, 708.661, "B5"},
      {std::nan(""), 792, "Custom"}, {std::nan(""), std::nan(""), "Custom"}, {612, 612, "Custom"},
  };
  for (const Case& c : cases) EXPECT_EQ(properties::preset_name(c.w, c.h), c.name) << c.w << " x " << c.h;
}

// ---- The thumbnail cache ----

TEST(PageThumbnails, KeysEditsAndClosedDocuments) {
  Panel p(singles(3));
  pg::ThumbnailCache& cache = pg::thumbnails(p.h.ctx());
  EXPECT_EQ(cache.size(), 3u);
  const std::size_t renders = cache.renders();
  p.frame();
  EXPECT_EQ(cache.renders(), renders) << "warm: nothing rendered again";

  // A second document with the same indices keeps entries of its own.
  DocState& second = p.add(singles(3));
  p.frame();
  EXPECT_EQ(cache.size(), 6u);
  // An edit of the second that deletes a page: its old entries go, also the deleted page's; the
  // first document's stay.
  second.document = std::make_shared<const Document>(singles(2));
  second.revision += 1;
  p.frame();
  EXPECT_EQ(cache.entry(second.uid, 2), std::nullopt);
  EXPECT_EQ(cache.entry(second.uid, 0)->first, second.revision);
  EXPECT_EQ(cache.entry(1, 2)->first, 1u);
  // A closed document's entries go.
  p.rec.session().close_document(1);
  p.frame();
  EXPECT_FALSE(cache.entry(2, 0).has_value());
  EXPECT_EQ(cache.size(), 3u);
}

TEST(PageThumbnails, RenderedAtThirtySevenPointsHigh) {
  for (const double height : {792.0, 200.0, 3000.0}) {
    Panel p(doc_of({{page(612, height)}}), 2.0f);
    const std::optional<pg::Thumb> t =
        pg::thumbnails(p.h.ctx()).get(p.h.ctx(), 1, 1, p.rec.session().active_doc()->document, nullptr, 0);
    ASSERT_TRUE(t.has_value());
    const auto info = p.h.ctx().textures().info(t->texture);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->height, 74u) << height;
    EXPECT_TRUE(info->options.premultiplied);
  }
}

TEST(PageThumbnails, ARefusedPageIsTriedOncePerRevision) {
  // Wider than the renderer draws at 37 points high: refused.
  Panel p(doc_of({{page(612, 792)}, {page(2.0e6, 10)}}));
  pg::ThumbnailCache& cache = pg::thumbnails(p.h.ctx());
  ASSERT_TRUE(cache.entry(1, 1).has_value());
  EXPECT_TRUE(cache.entry(1, 1)->second) << "refused";
  const std::size_t renders = cache.renders();
  for (int i = 0; i < 3; ++i) p.frame();
  EXPECT_EQ(cache.renders(), renders);
  p.rec.session().active_doc()->revision += 1;
  p.frame();
  EXPECT_EQ(cache.renders(), renders + 2) << "the next revision tries again";
}

TEST(PageThumbnails, TheFrameBudgetKeepsLastTextures) {
  Panel p(singles(4));
  pg::ThumbnailCache& cache = pg::thumbnails(p.h.ctx());
  cache.set_budget_ms(0);  // one render a frame
  DocState& d = *p.rec.session().active_doc();
  d.revision += 1;
  const std::size_t before = cache.renders();
  p.frame();
  EXPECT_EQ(cache.renders(), before + 1);
  EXPECT_EQ(p.h.last_output().repaint_after, 0.0) << "a frame asked for at once";
  // The pages not rendered yet still show their last texture.
  const auto stale = cache.get(p.h.ctx(), d.uid, d.revision, d.document, nullptr, 3);
  ASSERT_TRUE(stale.has_value());
  EXPECT_FALSE(stale->current);
  EXPECT_TRUE(stale->texture);
  for (int i = 0; i < 4; ++i) p.frame();
  EXPECT_EQ(cache.entry(d.uid, 3)->first, d.revision);
}

// Frames of the panel until the cache has no thumbnail to come (at most half a minute, for a loaded
// machine or the sanitizers); whether it settled.
bool settle(Panel& p) {
  for (int i = 0; i < 30000; ++i) {
    p.frame();
    if (!pg::thumbnails(p.h.ctx()).busy(p.h.ctx().frame_nr())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(PageThumbnails, ComeFromTheWorker) {
  Panel p(std::nullopt, 2.0f);
  pg::ThumbnailCache& cache = pg::thumbnails(p.h.ctx());
  cache.set_on_worker(true);
  cache.set_budget_ms(8.0);
  DocState& d = p.add(singles(3));
  p.frame();
  // The frame that first shows the pages renders none of them: they show as plain pages meanwhile.
  EXPECT_EQ(cache.renders(), 0u);
  EXPECT_FALSE(cache.entry(d.uid, 0).has_value());
  EXPECT_TRUE(cache.busy(p.h.ctx().frame_nr()));
  ASSERT_TRUE(settle(p));
  for (std::uint64_t g = 0; g < 3; ++g) {
    ASSERT_TRUE(cache.entry(d.uid, g).has_value()) << g;
    EXPECT_EQ(cache.entry(d.uid, g)->first, d.revision) << g;
    const auto t = cache.get(p.h.ctx(), d.uid, d.revision, d.document, nullptr, g);
    ASSERT_TRUE(t && t->current) << g;
    EXPECT_EQ(p.h.ctx().textures().info(t->texture)->height, 74u) << g;
  }
  const std::size_t renders = cache.renders();
  p.frame();
  EXPECT_EQ(cache.renders(), renders) << "warm: nothing rendered again";

  // After an edit the pages show their last pictures until the new ones come.
  d.document = std::make_shared<const Document>(singles(2));
  d.revision += 1;
  p.frame();
  const auto last = cache.get(p.h.ctx(), d.uid, d.revision, d.document, nullptr, 1);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->texture);
  EXPECT_FALSE(last->current);
  ASSERT_TRUE(settle(p));
  EXPECT_EQ(cache.entry(d.uid, 1)->first, d.revision);
  EXPECT_FALSE(cache.entry(d.uid, 2).has_value()) << "the deleted page's entry went";

  // A document closed while its pages render keeps nothing of them.
  DocState& second = p.add(singles(2));
  p.frame();
  p.rec.session().close_document(1);
  ASSERT_TRUE(settle(p));
  EXPECT_FALSE(cache.entry(second.uid, 0).has_value());
  EXPECT_EQ(cache.size(), 2u);
}

TEST(PageThumbnails, ManyPagesAndPagesAtTheLimits) {
  // Only the thumbnails in view are rendered.
  Panel p(singles(2000));
  EXPECT_GT(pg::thumbnails(p.h.ctx()).size(), 5u);
  EXPECT_LT(pg::thumbnails(p.h.ctx()).size(), 40u);
  // A page without a size that is a number has no thumbnail; the others draw, refused or not.
  Panel q(doc_of({{page(1, 1)}, {page(0, 0)}, {page(std::nan(""), 792)}, {page(1e300, 1e300)}, {page(65024, 1)}}));
  EXPECT_EQ(q.with_prefix("page ").size(), 4u);
  EXPECT_EQ(q.labels(), std::vector<std::string>{"5 Pages in 5 Spreads"});
  // A parent of 100 KB prefix and name badges a page and drags like any other.
  Document doc = doc_of({{page()}, {page()}});
  Spread big = *doc.parents[0];
  big.parent->prefix = std::string(100000, 'P');
  big.parent->name = std::string(100000, 'n');
  doc.parents[0] = share(std::move(big));
  Page applied = doc.spreads[1]->pages[0];
  applied.parent = doc.parents[0]->id;
  Spread second = *doc.spreads[1];
  second.pages[0] = applied;
  doc.spreads[1] = share(std::move(second));
  Panel r(std::move(doc));
  const auto row = r.with_prefix("parent P");
  ASSERT_EQ(row.size(), 1u);
  r.drag(row[0].rect.center(), r.at("page 1"));
  const std::vector<std::string> sent = r.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), std::string(R"(layout.pages.applyParent {"pages":[0],"parent":""})").size() + 100000);
}

// ---- Drag and drop ----

TEST(PageDrag, PayloadBytes) {
  const std::vector<pg::PageDrag> drags{{7, pg::PageDrag::PagePayload{3}},
                                        {7, pg::PageDrag::ParentPayload{std::string("A")}},
                                        {7, pg::PageDrag::ParentPayload{std::string()}},
                                        {9, pg::PageDrag::ParentPayload{}}};
  for (const auto& d : drags) EXPECT_EQ(pg::PageDrag::decode(d.encode()), d);
  EXPECT_FALSE(pg::PageDrag::decode("").has_value());
  EXPECT_FALSE(pg::PageDrag::decode(std::string(8, '\0') + "p12").has_value());
  EXPECT_FALSE(pg::PageDrag::decode(std::string(8, '\0') + "x").has_value());
}

TEST(PageDrag, DropsOnThumbnails) {
  struct Case {
    std::string from, to;
    bool alt;
    std::vector<std::string> sent;
  };
  // Spreads: [1], [2, 3], [4], [5].
  const std::vector<Case> cases{
      {"page 1", "page 4", false, {R"(layout.pages.move {"from":0,"to":3})"}},
      {"page 1", "page 1", false, {}},
      {"page 1", "page 1", true, {R"(layout.pages.duplicateSpread {"spread":0,"to":0})"}},
      {"page 4", "page 2", true, {R"(layout.pages.duplicateSpread {"spread":2,"to":1})"}},
      {"page 2", "page 5", true, {R"(layout.pages.move {"from":1,"to":4})"}},
      {"parent [None]", "page 3", false, {R"(layout.pages.applyParent {"pages":[2],"parent":null})"}},
      {"parent A-Parent", "page 3", false, {R"(layout.pages.applyParent {"pages":[2],"parent":"A"})"}},
      {"page 2", "Create new page", false, {R"(layout.pages.duplicateSpread {"atEnd":true,"spread":1})"}},
      {"page 2", "Create new page", true, {R"(layout.pages.duplicateSpread {"atEnd":true,"spread":1})"}},
      {"parent A-Parent", "Create new page", false, {}},
  };
  for (const Case& c : cases) {
    Panel p(doc_of({{page()}, {page(), page()}, {page()}, {page()}}));
    p.h.held.alt = c.alt;
    p.drag(p.at(c.from), p.at(c.to));
    EXPECT_EQ(p.sent(), c.sent) << c.from << " onto " << c.to << (c.alt ? " with Alt" : "");
    EXPECT_EQ(ImGui::GetDragDropPayload(), nullptr) << "taken";
  }
}

TEST(PageDrag, HighlightAndGhostWhileDragging) {
  Panel p;
  bool selected_new_page = false;
  p.drag(p.at("page 1"), p.at("page 3"), [&] { selected_new_page = p.find("Create new page")->state.selected; });
  EXPECT_TRUE(selected_new_page) << "New Page shown selected while a drag is in progress";
  EXPECT_FALSE(p.find("Create new page")->state.selected);
}

TEST(PageDrag, ForeignPayloadsAndSwitchedDocuments) {
  {
    // A drag of another kind is taken by a thumbnail and does nothing.
    Panel p;
    p.foreign_source = true;
    p.frame();
    p.drag({620, 620}, p.at("page 2"));
    EXPECT_TRUE(p.sent().empty());
  }
  {
    // The document changed mid-drag: the indices named the other one's pages.
    Panel p;
    p.drag(p.at("page 1"), p.at("page 3"), [&] { p.add(singles(4)); });
    EXPECT_TRUE(p.sent().empty());
  }
  {
    // The document closes mid-drag: the panel is empty and the payload is dropped.
    Panel p;
    p.drag(p.at("page 1"), p.at("page 3"), [&] { p.rec.session().close_document(0); });
    EXPECT_TRUE(p.sent().empty());
    p.frame();
    EXPECT_EQ(ImGui::GetDragDropPayload(), nullptr);
  }
}

// ---- The page menu ----

// A right click on the thumbnail of `page` (its label), and the frames that open the menu.
void open_page_menu(Panel& p, std::string_view page) {
  const Pos2 at = p.at(std::string("page ") + std::string(page));
  p.h.move_to(at);
  p.frame();
  p.h.press(at, PointerButton::Secondary);
  p.frame();
  p.h.release(at, PointerButton::Secondary);
  p.frame();
  p.frame();
}

TEST(PageMenu, EntriesAndWhatTheySend) {
  struct Case {
    std::string_view page;  // the thumbnail's label
    std::string_view entry;
    std::string sent;  // empty: the entry is not shown
  };
  // Spreads of 1, 3 and 1 pages: page 2 (index 1) begins the second spread.
  const std::vector<Case> cases{
      {"2", "Duplicate Spread", R"(layout.pages.duplicateSpread {"spread":1})"},
      {"2", "Duplicate Spread at End of Document", R"(layout.pages.duplicateSpread {"atEnd":true,"spread":1})"},
      {"3", "Delete Page", R"(layout.pages.delete {"pages":[2]})"},
      {"3", "Delete Spread", R"(layout.pages.delete {"pages":[1,2,3]})"},
      {"1", "Delete Spread", ""},
      {"5", "Add to Previous Spread", R"(layout.pages.toSpread {"page":5,"spread":1})"},
      {"1", "Add to Previous Spread", ""},
      {"3", "Override All Parent Page Items", R"(layout.overrideParentItems {"page":2})"},
      {"2", "Allow Selected Spread to Shuffle", R"(layout.spreadShuffle {"allow":false,"spread":1})"},
  };
  for (const Case& c : cases) {
    Panel p(doc_of({{page()}, {page(), page(), page()}, {page()}}));
    open_page_menu(p, c.page);
    const bool shown = p.h.find(WidgetRole::MenuItem, c.entry) || p.h.find(WidgetRole::Checkbox, c.entry);
    EXPECT_EQ(shown, !c.sent.empty()) << c.page << " " << c.entry;
    if (!shown) continue;
    const WidgetRole role = p.h.find(WidgetRole::MenuItem, c.entry) ? WidgetRole::MenuItem : WidgetRole::Checkbox;
    ASSERT_TRUE(p.click(c.entry, role)) << c.entry;
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.page << " " << c.entry;
    EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "Delete Page")) << "the menu closed after " << c.entry;
  }
}

// A submenu row and a check entry read as the plain entries around them: the same font, the text
// standing in from the row's edge (the menu opens from a panel, whose window has no padding).
TEST(PageMenu, RowsShareTheEntriesFontAndInset) {
  Panel p(doc_of({{page()}, {page(), page()}}, 2));
  open_page_menu(p, "2");
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const std::vector<std::pair<std::string_view, WidgetRole>> rows{{"Insert Pages\u2026", WidgetRole::MenuItem},
                                                                  {"Apply Parent to Pages", WidgetRole::MenuItem},
                                                                  {"Allow Selected Spread to Shuffle", WidgetRole::Checkbox}};
  std::optional<float> height, left;
  for (const auto& [text, role] : rows) {
    const std::optional<WidgetRecord> w = p.h.find(role, text);
    ASSERT_TRUE(w) << text;
    const RecordingPainter::Text* drawn = nullptr;
    for (const auto& op : rec.ops()) {
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == text) drawn = x;
    }
    ASSERT_TRUE(drawn) << text;
    EXPECT_GT(drawn->pos.x, w->rect.min.x + 1.0f) << text << " stands against the menu's border";
    if (!height) height = drawn->galley->size().y, left = drawn->pos.x;
    EXPECT_FLOAT_EQ(drawn->galley->size().y, *height) << text;
    EXPECT_FLOAT_EQ(drawn->pos.x, *left) << text;
  }
}

TEST(PageMenu, FormsAndParents) {
  Panel p(doc_of({{page()}, {page(), page()}}, 2));
  open_page_menu(p, "3");
  ASSERT_TRUE(p.click("Insert Pages\u2026", WidgetRole::MenuItem));
  ASSERT_TRUE(p.app.ui_state.dialog);
  EXPECT_EQ(p.app.ui_state.dialog->id, "cmd:layout.pages.insert");
  EXPECT_EQ(compact(json::Value(p.app.ui_state.dialog->fields)), R"({"after":2,"count":1})");
  p.app.ui_state.dialog.reset();
  p.frame();

  open_page_menu(p, "2");
  ASSERT_TRUE(p.click("Apply Parent to Pages", WidgetRole::MenuItem));
  p.frame();
  EXPECT_TRUE(p.h.find(WidgetRole::MenuItem, "[None]"));
  EXPECT_TRUE(p.h.find(WidgetRole::MenuItem, "A-Parent"));
  ASSERT_TRUE(p.click("B-Parent", WidgetRole::MenuItem));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(layout.pages.applyParent {"pages":[1],"parent":"B"})"});
}

}  // namespace pages_panel_test
}  // namespace qv::ui
