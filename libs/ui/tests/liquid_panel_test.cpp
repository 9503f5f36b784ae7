// The Liquid Layout panel in the headless harness over recording liquid and fitting commands: the
// page it shows (the selected page, else the first), the rule it reads (a parent-controlled page as
// "Off"), when the Auto-Fit box and the constraint boxes are live and what they show, the guides'
// boxes, and the one command each choice or toggle sends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/liquid.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace liquid_panel_test {

Item frame_at(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// Two spreads: a single page (index 0), then two facing pages (1 and 2, 612 wide each, the second at
// x 612). Item 10 is a graphic frame on page 2, item 20 a plain frame on page 0; parent spread "A"
// of one page, object-based.
Document two_spreads() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread first;
  first.pages.resize(1);
  first.pages[0].width = 612;
  first.pages[0].height = 792;
  first.items.push_back(share(frame_at(20, {100, 100, 200, 200})));
  Spread second;
  second.pages.resize(2);
  for (Page& p : second.pages) p.width = 612, p.height = 792;
  second.pages[0].side = PageSide::left;
  second.pages[1].side = PageSide::right;
  layout_pages(second.pages);
  Item graphic = frame_at(10, {700, 100, 900, 300});
  graphic.content = Content(Graphic{});
  second.items.push_back(share(std::move(graphic)));
  doc.spreads = {share(std::move(first)), share(std::move(second))};
  Spread parent;
  parent.id = SpreadId{7};
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  parent.pages.resize(1);
  parent.pages[0].liquid = LiquidRule::objectBased;
  doc.parents = {share(std::move(parent))};
  return doc;
}

Page& page_of(Document& doc, std::size_t spread, std::size_t index) {
  return doc.spread_mut(SpreadRef::doc(spread))->pages[index];
}

// Document page 1 (the first of the second spread) numbered iv.
Document roman() {
  Document doc = two_spreads();
  doc.sections = {Section{.start = 1, .start_number = 4, .style = attrs::NumberStyle::lowerRoman}};
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(std::optional<Document> doc = two_spreads())
      : PanelRig({"liquid.pageRule", "liquid.object", "object.fittingOptions", "guide.liquid"}) {
    body = [this](Context& c) { panels::interactive::liquid(app, c); };
    if (doc) rec.session().add_document(DocState(std::move(*doc), std::nullopt));
  }
  DocState& state() { return *rec.session().active_doc(); }
  // Everything drawn: labels, the drop-down's face, and boxes as "label" with "*" when ticked and
  // "-" when disabled.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Label || w.role == WidgetRole::Button) out.push_back(w.label);
      if (w.role == WidgetRole::Checkbox) {
        out.push_back(w.label + (w.state.selected ? "*" : "") + (w.state.enabled ? "" : "-"));
      }
    }
    return out;
  }
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const std::string& s : shown()) {
      if (s.starts_with("Auto-Fit") || s.starts_with("Height") || s.starts_with("Width") || s.starts_with("Top") ||
          s.starts_with("Left") || s.starts_with("Bottom") || s.starts_with("Right")) {
        out.push_back(s);
      }
    }
    return out;
  }
  void select(std::optional<std::uint64_t> page, std::vector<std::uint64_t> items = {}) {
    state().selection.page = page;
    state().selection.items.clear();
    for (const std::uint64_t id : items) state().selection.items.push_back(ItemId{id});
  }
};

const std::vector<std::string> kOff = {"Auto-Fit-", "Height-", "Width-", "Top-", "Left-", "Bottom-", "Right-"};

TEST(LiquidPanel, WhatItShowsOfAPage) {
  // No document: the note alone. No pages, or a selected page past them: nothing.
  Panel none(std::nullopt);
  none.frame();
  EXPECT_EQ(none.shown(), std::vector<std::string>{"No document."});
  Panel empty{Document{}};
  empty.frame();
  EXPECT_TRUE(empty.shown().empty());
  Panel stale;
  stale.select(3);
  stale.frame();
  EXPECT_TRUE(stale.shown().empty());

  // Without a selection (nor a view) the first page; its guides listed in order, a liquid one ticked.
  Document guided = two_spreads();
  Page& first = page_of(guided, 0, 0);
  first.liquid = LiquidRule::objectBased;
  first.guides = {Guide{.orientation = Orientation::horizontal, .position = 72},
                  Guide{.orientation = Orientation::vertical, .position = 310.46, .liquid = true}};
  Panel p(std::move(guided));
  p.frame();
  EXPECT_EQ(p.shown(), (std::vector<std::string>{"Liquid Page Rule:", "Page: 1", "Object-based", "Content:", "Auto-Fit-",
                                                 "Object Constraints:", "Resize with Page:", "Height-", "Width-", "Pin:",
                                                 "Top-", "Left-", "Bottom-", "Right-", "Liquid guides",
                                                 "Horizontal at 72.0", "Vertical at 310.5*"}));
  EXPECT_TRUE(p.sent().empty());
  // The guides' captions follow the interface language, the orientation translated with the position.
  p.app.ui_state.language = "de";
  p.frame();
  const std::vector<std::string> german = p.shown();
  ASSERT_GE(german.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(german.end() - 2, german.end()),
            (std::vector<std::string>{"Horizontal bei 72.0", "Vertikal bei 310.5*"}));
  p.app.ui_state.language = "";
  p.frame();

  // A page without guides shows neither their caption nor the boxes; the selected page is shown by its
  // section's name, lower-case roman here.
  Panel q(roman());
  q.select(1);
  q.frame();
  EXPECT_EQ(q.shown().at(1), "Page: iv");
  EXPECT_FALSE(q.has_label("Liquid guides"));
}

TEST(LiquidPanel, TheRuleDropDown) {
  struct Case {
    const char* what;
    LiquidRule rule;
    const char* face;
    std::optional<std::string> marked;
  };
  const Case cases[] = {
      {"off", LiquidRule::off, "Off", "Off"},
      {"guide-based", LiquidRule::guideBased, "Guide-based", "Guide-based"},
      {"controlled by the parent: Off, none marked", LiquidRule::controlledByParent, "Off", std::nullopt},
  };
  for (const Case& c : cases) {
    Document doc = two_spreads();
    page_of(doc, 1, 0).liquid = c.rule;
    Panel p(std::move(doc));
    p.select(1);
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.face)) << c.what;
    std::vector<std::string> entries, marked;
    for (const WidgetRecord& w : p.h.widgets()) {
      if (w.role != WidgetRole::MenuItem) continue;
      entries.push_back(w.label);
      if (w.state.selected) marked.push_back(w.label);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Off", "Scale", "Re-center", "Object-based", "Guide-based"})) << c.what;
    EXPECT_EQ(marked, c.marked ? std::vector<std::string>{*c.marked} : std::vector<std::string>{}) << c.what;
    // The marked entry sends nothing; "Off" on a parent-controlled page does, for page 2 (1-based).
    ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Off")) << c.what;
    const std::vector<std::string> off =
        c.marked == "Off" ? std::vector<std::string>{} : std::vector<std::string>{R"(liquid.pageRule {"pages":[2],"rule":"off"})"};
    EXPECT_EQ(p.sent(), off) << c.what;
  }
  // The page's section name does not change the number sent.
  Panel p(roman());
  p.select(2);
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Off"));
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Object-based"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(liquid.pageRule {"pages":[3],"rule":"objectBased"})"});
}

TEST(LiquidPanel, TheObjectsBoxes) {
  struct Case {
    const char* what;
    LiquidRule rule;
    std::optional<std::uint64_t> page;
    std::vector<std::uint64_t> items;
    std::optional<ObjectLiquid> stored;
    std::vector<std::string> boxes;
  };
  ObjectLiquid pinned;
  pinned.pin_top = pinned.pin_right = pinned.resize_width = true;
  const Case cases[] = {
      {"no selection on an object-based page", LiquidRule::objectBased, 2, {}, std::nullopt, kOff},
      {"graphic without settings: the defaults", LiquidRule::objectBased, 2, {10}, std::nullopt,
       {"Auto-Fit", "Height*", "Width*", "Top", "Left", "Bottom", "Right"}},
      {"graphic with its own settings", LiquidRule::objectBased, 2, {10}, pinned,
       {"Auto-Fit", "Height", "Width*", "Top*", "Left", "Bottom", "Right*"}},
      {"on a scale page: nothing ticked, whatever it keeps", LiquidRule::scale, 2, {10}, pinned,
       {"Auto-Fit", "Height-", "Width-", "Top-", "Left-", "Bottom-", "Right-"}},
      {"on a page controlled by an object-based parent", LiquidRule::controlledByParent, 2, {10}, pinned,
       {"Auto-Fit", "Height", "Width*", "Top*", "Left", "Bottom", "Right*"}},
      {"selected on another page than the one shown", LiquidRule::objectBased, 1, {10}, pinned, kOff},
      {"a frame without a graphic has no Auto-Fit", LiquidRule::objectBased, 0, {20}, std::nullopt,
       {"Auto-Fit-", "Height*", "Width*", "Top", "Left", "Bottom", "Right"}},
  };
  for (const Case& c : cases) {
    Document doc = two_spreads();
    for (std::size_t s = 0; s < 2; ++s) {
      for (Page& page : doc.spread_mut(SpreadRef::doc(s))->pages) {
        page.liquid = c.rule;
        page.parent = SpreadId{7};
      }
    }
    doc.item_mut(ItemId{10})->liquid = c.stored;
    Panel p(std::move(doc));
    p.select(c.page, c.items);
    p.frame();
    EXPECT_EQ(p.boxes(), c.boxes) << c.what;
    // A disabled box takes no click and sends nothing.
    ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Auto-Fit")) << c.what;
    ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Top")) << c.what;
    std::vector<std::string> sent;
    if (c.boxes.front() == "Auto-Fit") sent.push_back(R"(object.fittingOptions {"autoFit":true})");
    if (c.boxes.at(3) == "Top") sent.push_back(R"(liquid.object {"pinTop":true})");
    if (c.boxes.at(3) == "Top*") sent.push_back(R"(liquid.object {"pinTop":false})");
    EXPECT_EQ(p.sent(), sent) << c.what;
  }

  // Auto-Fit ticked for a graphic that fits itself; unticking sends false.
  Document fitted = two_spreads();
  fitted.item_mut(ItemId{10})->content.graphic()->auto_fit = Fitting::fitProportionally;
  Panel p(std::move(fitted));
  p.select(2, {10});
  p.frame();
  EXPECT_EQ(p.boxes().front(), "Auto-Fit*");
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Auto-Fit"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.fittingOptions {"autoFit":false})"});
}

TEST(LiquidPanel, AGuidesBox) {
  // The second guide of the second page of the second spread: its spread, its page there and its
  // index, all from 0.
  Document doc = two_spreads();
  page_of(doc, 1, 1).guides = {Guide{.orientation = Orientation::vertical, .position = 700, .liquid = true},
                               Guide{.orientation = Orientation::horizontal, .position = 72}};
  Panel p(std::move(doc));
  p.select(2);
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Horizontal at 72.0"));
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Vertical at 700.0"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(guide.liquid {"index":1,"on":true,"page":1,"spread":1})",
                                                R"(guide.liquid {"index":0,"on":false,"page":1,"spread":1})"}));
}

}  // namespace liquid_panel_test
}  // namespace qv::ui
