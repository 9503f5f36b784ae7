// The Attributes panel in the headless harness over a recording "object.attributes": the four boxes
// showing the first selected object's flags (on a spread, in a group, on a parent spread), the one
// key each click sends, a box that shows the document's flag again after a refused command, and the
// prompt without an object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/attributes.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace attributes_panel_test {

const char* const kLabels[] = {"Overprint Fill", "Overprint Stroke", "Nonprinting", "Overprint Gap"};

// An item with the four flags given in display order.
Item flagged(std::uint64_t id, std::array<bool, 4> f) {
  Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
  it.fill.overprint = f[0];
  it.stroke.overprint = f[1];
  it.nonprinting = f[2];
  it.stroke.gap_overprint = f[3];
  return it;
}

// Item 1 overprints its fill, 2 is nonprinting, group 3 holds 31 (overprint stroke) and parent-spread
// item 4 overprints its gap.
Document flags_document() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Page p;
  p.width = 612;
  p.height = 792;
  Spread s;
  s.pages = {p};
  layout_pages(s.pages);
  s.items.push_back(share(flagged(1, {true, false, false, false})));
  s.items.push_back(share(flagged(2, {false, false, true, false})));
  Item group(ItemId{3}, LayerId{1}, Shape::group, PathData{});
  group.content = Content(Content::Group({share(flagged(31, {false, true, false, false}))}));
  s.items.push_back(share(std::move(group)));
  doc.spreads.push_back(share(std::move(s)));
  Spread parent;
  parent.pages = {p};
  parent.items.push_back(share(flagged(4, {false, false, false, true})));
  doc.parents.push_back(share(std::move(parent)));
  return doc;
}

struct Panel : testing::PanelRig {
  Panel() : PanelRig({"object.attributes"}) {
    body = [this](Context& c) { properties::attributes_panel(app, c); };
    rec.session().add_document(DocState(flags_document(), std::nullopt));
  }
  void select(std::vector<std::uint64_t> ids) {
    DocState& d = *rec.session().active_doc();
    d.selection.items.clear();
    for (const std::uint64_t id : ids) d.selection.items.push_back(ItemId{id});
    d.raise_selection_revision();
  }
  // The boxes drawn, in drawing order, with whether each is ticked.
  std::vector<std::pair<std::string, bool>> boxes() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Checkbox) out.emplace_back(w.label, w.state.selected);
    }
    return out;
  }
};

std::vector<std::pair<std::string, bool>> ticked(std::array<bool, 4> f) {
  std::vector<std::pair<std::string, bool>> out;
  for (std::size_t i = 0; i < 4; ++i) out.emplace_back(kLabels[i], f[i]);
  return out;
}

TEST(AttributesPanel, ShowsTheFirstSelectedObjectsFlags) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> selected;
    std::array<bool, 4> flags;
  } cases[] = {
      {"a frame", {1}, {true, false, false, false}},
      {"several: the first", {2, 1}, {false, false, true, false}},
      {"a group's member", {31}, {false, true, false, false}},
      {"on a parent spread", {4}, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    Panel p;
    p.select(c.selected);
    p.frame();
    EXPECT_EQ(p.boxes(), ticked(c.flags)) << c.name;
  }
  // Two to a row, in table order (the columns take their widths from the frame before).
  Panel p;
  p.select({1});
  p.frame();
  p.frame();
  const auto fill = p.h.find(WidgetRole::Checkbox, "Overprint Fill");
  const auto stroke = p.h.find(WidgetRole::Checkbox, "Overprint Stroke");
  const auto nonprinting = p.h.find(WidgetRole::Checkbox, "Nonprinting");
  const auto gap = p.h.find(WidgetRole::Checkbox, "Overprint Gap");
  ASSERT_TRUE(fill && stroke && nonprinting && gap);
  EXPECT_EQ(fill->rect.min.y, stroke->rect.min.y);
  EXPECT_EQ(nonprinting->rect.min.y, gap->rect.min.y);
  EXPECT_GT(nonprinting->rect.min.y, fill->rect.max.y);
  EXPECT_EQ(fill->rect.min.x, nonprinting->rect.min.x);
  EXPECT_NEAR(stroke->rect.min.x - fill->rect.max.x, 16.0f, 1.0f) << "16 between the columns, to whole points";
}

TEST(AttributesPanel, WithoutAnObjectAPrompt) {
  for (const std::vector<std::uint64_t>& selected : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{99}}) {
    Panel p;
    p.select(selected);
    p.frame();
    EXPECT_TRUE(p.boxes().empty());
    EXPECT_EQ(p.labels(), std::vector<std::string>{"Select an object."});
  }
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_EQ(p.labels(), std::vector<std::string>{"Select an object."});
}

TEST(AttributesPanel, AClickSendsThatAttributesNewState) {
  Panel p;
  p.select({1, 2});
  p.frame();
  for (const char* label : kLabels) ASSERT_TRUE(p.click(WidgetRole::Checkbox, label));
  // No ids: the command goes to the whole selection.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(object.attributes {"overprintFill":false})",
                                                R"(object.attributes {"overprintStroke":true})",
                                                R"(object.attributes {"nonprinting":true})",
                                                R"(object.attributes {"overprintGap":true})"}));
  // The recorder changed nothing: the boxes show the document's flags, not the clicks.
  EXPECT_EQ(p.boxes(), ticked({true, false, false, false}));
  // A changed document shows its new flags.
  DocState& d = *p.rec.session().active_doc();
  Document next = *d.document;
  Spread s = *next.spreads[0];
  s.items[0] = share(flagged(1, {false, false, true, false}));
  next.spreads[0] = share(std::move(s));
  d.document = share(std::move(next));
  ++d.revision;
  p.frame();
  EXPECT_EQ(p.boxes(), ticked({false, false, true, false}));
}

}  // namespace attributes_panel_test
}  // namespace qv::ui
