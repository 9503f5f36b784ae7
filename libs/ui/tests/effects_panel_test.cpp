// The Effects panel in the headless harness over recording object commands: what it shows of the
// first selected object (a frame, a group, a group's member, several selected), the drop shadow's grid
// only while the shadow is on, the angle of its own or of the global light, the group options greyed
// for an object that is no group, the command each control runs, and the prompt without an object.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/effects.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace effects_panel_test {

// Builds a plain 10 by 10 rectangle on layer 1, the one layer effects_document declares. Opacity,
// blend mode and effects keep their defaults, which the panel shows as "Normal 100%" with the
// shadow off.
Item frame(std::uint64_t id) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 10, 10})); }

// Item 1: Multiply at 12.5 %, its shadow on with its own angle; item 2 as new; group 3 (Screen,
// isolated) holds 31, whose shadow follows the global light of 30 degrees.
Document effects_document() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  // Differs from item 1's own angle of 45, so the angle tests can tell which of the two was
  // stepped: 46 for the own angle, 31 for the global light.
  doc.settings.global_light = 30;
  Page p;
  p.width = 612;
  p.height = 792;
  Spread s;
  s.pages = {p};
  layout_pages(s.pages);
  Item one = frame(1);
  // Exactly representable in binary, so commands carry it back as 0.125, while the summary rounds
  // 12.5 % up to "13%".
  one.opacity = 0.125f;
  one.blend = BlendMode::Multiply;
  one.effects.drop_shadow.on = true;
  one.effects.drop_shadow.angle = 45;
  s.items.push_back(share(std::move(one)));
  s.items.push_back(share(frame(2)));
  // Held only inside the group, not in the spread's item list, so showing item 31 depends on the
  // lookup descending into groups.
  Item member = frame(31);
  member.effects.drop_shadow.on = true;
  member.effects.drop_shadow.global_light = true;
  // The path is empty: the group has no outline of its own, and its content is the shared member.
  Item group(ItemId{3}, LayerId{1}, Shape::group, PathData{});
  group.content = Content(Content::Group({share(std::move(member))}));
  group.blend = BlendMode::Screen;
  group.isolate = true;
  s.items.push_back(share(std::move(group)));
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// A rig whose body draws only the effects panel, over a session holding effects_document. The four
// command names are those the panel can send; they are recorded and change no document. The body
// captures this, so a Panel has to stay where it was built.
struct Panel : testing::PanelRig {
  Panel()
      : PanelRig({"object.opacity", "object.dropShadow", "object.globalLight", "object.transparencyGroup"}) {
    body = [this](Context& c) { properties::effects_panel(app, c); };
    rec.session().add_document(DocState(effects_document(), std::nullopt));
  }
  // Replaces the selection directly in the document state, so no command shows up in sent(). The
  // ids are not checked, which lets a test select one that no item has. Nothing is drawn here:
  // call frame() before reading labels, boxes or fields. An active document is required.
  void select(std::vector<std::uint64_t> ids) {
    DocState& d = *rec.session().active_doc();
    d.selection.items.clear();
    for (const std::uint64_t id : ids) d.selection.items.push_back(ItemId{id});
    // The list above is edited in place, so the change has to be announced by hand.
    d.raise_selection_revision();
  }
  // The boxes drawn, in drawing order: the label, "*" when ticked, "-" when greyed.
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      // The tick mark comes before the grey mark, so a box that is both would read "Knockout
      // Group*-".
      if (w.role == WidgetRole::Checkbox) out.push_back(w.label + (w.state.selected ? "*" : "") + (w.state.enabled ? "" : "-"));
    }
    return out;
  }
  std::vector<std::string> fields() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      // Field labels are short ids such as "eop", not the captions beside them; those come from
      // labels().
      if (w.role == WidgetRole::TextField) out.push_back(w.label);
    }
    return out;
  }
  // The value a field shows, read back from what it sends when stepped up by one.
  void step_up(std::string_view field) {
    const auto f = h.find(WidgetRole::TextField, field);
    if (!f) ADD_FAILURE() << "no field " << field;
    // ADD_FAILURE records the failure and carries on, so this return keeps the empty optional
    // below from being dereferenced.
    if (!f) return;
    click_at(f->rect.center());
    // The click has put the focus in the field; the key is taken up by the next frame. With item
    // 1's angle of 45 the command sent carries 46.
    h.key(Key::ArrowUp);
    frame();
    h.key(Key::Escape);
    frame();
    frame();
  }
};

TEST(EffectsPanel, ShowsTheFirstSelectedObject) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> selected;
    std::vector<std::string> labels;  // the blend drop-down's face, then the summary
    std::vector<std::string> boxes;
    std::vector<std::string> fields;
  } cases[] = {
      {"a frame, its shadow on",
       {1},
       {"Multiply", "Opacity", "Object:", "Multiply 13%", "Distance", "Angle", "Opacity", "Size"},
       {"Drop Shadow*", "Use Global Light", "Isolate Blending-", "Knockout Group-"},
       {"eop", "dsd", "dsa", "dso", "dss"}},
      {"several: the first", {2, 1}, {"Normal", "Opacity", "Object:", "Normal 100%"}, {"Drop Shadow", "Isolate Blending-", "Knockout Group-"}, {"eop"}},
      {"a group", {3}, {"Screen", "Opacity", "Group:", "Screen 100%"}, {"Drop Shadow", "Isolate Blending*", "Knockout Group"}, {"eop"}},
      {"a group's member",
       {31},
       {"Normal", "Opacity", "Object:", "Normal 100%", "Distance", "Angle", "Opacity", "Size"},
       {"Drop Shadow*", "Use Global Light*", "Isolate Blending-", "Knockout Group-"},
       {"eop", "dsd", "dsa", "dso", "dss"}},
  };
  for (const auto& c : cases) {
    // A fresh rig for each case, so neither selection nor widget state carries over.
    Panel p;
    // Selection order decides which object is shown, not document order: {2, 1} gives item 2's
    // "Normal 100%", though item 1 comes first in the spread.
    p.select(c.selected);
    p.frame();
    EXPECT_EQ(p.labels(), c.labels) << c.name;
    EXPECT_EQ(p.boxes(), c.boxes) << c.name;
    EXPECT_EQ(p.fields(), c.fields) << c.name;
  }
}

TEST(EffectsPanel, TheBlendListHoldsTheSixteenModesTheObjectsMarked) {
  Panel p;
  p.select({1});
  p.frame();
  // The drop-down is found by its id "blend"; its visible face reads "Multiply" here.
  ASSERT_TRUE(p.click(WidgetRole::Button, "blend"));
  std::vector<std::string> rows;
  for (const WidgetRecord& w : p.h.widgets()) {
    if (w.role == WidgetRole::MenuItem) rows.push_back(w.label + (w.state.selected ? "*" : ""));
  }
  // Compares the whole list, so a missing, extra or reordered mode fails, as does a mark on any
  // row but Multiply.
  EXPECT_EQ(rows, (std::vector<std::string>{"Normal", "Multiply*", "Screen", "Overlay", "Soft Light", "Hard Light",
                                            "Color Dodge", "Color Burn", "Darken", "Lighten", "Difference", "Exclusion",
                                            "Hue", "Saturation", "Color", "Luminosity"}));
  // All in view: the last can be clicked without scrolling.
  ASSERT_TRUE(p.click(WidgetRole::MenuItem, "Luminosity"));
  // The stored opacity goes along with the mode, as 0.125 and not as the rounded 13 % on display.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(object.opacity {"blend":"Luminosity","opacity":0.125})"});
}

TEST(EffectsPanel, WithoutAnObjectAPromptWithoutADocumentNothing) {
  // No item has the id 99: a selection that names nothing in the document gets the same prompt as
  // an empty one.
  for (const std::vector<std::uint64_t>& selected : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{99}}) {
    Panel p;
    p.select(selected);
    p.frame();
    EXPECT_EQ(p.labels(), std::vector<std::string>{"Select an object."});
    EXPECT_TRUE(p.boxes().empty());
  }
  Panel p;
  // Closes the only document, after which not even the prompt is drawn.
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
}

TEST(EffectsPanel, EachControlRunsItsCommandOnTheSelection) {
  // Expected commands are compared as text, key order and number format included. Object opacity
  // is held to 0 to 100 %, so 150 sends 1.0 and -20 sends 0.0, while the shadow's 150 sends 1.5.
  // Shadow values travel with "on":true.
  const struct {
    const char* name;
    std::vector<std::uint64_t> selected;
    std::function<void(Panel&)> act;
    std::vector<std::string> sent;
  } cases[] = {
      {"a blend mode with the stored opacity", {1, 2},
       [](Panel& p) {
         // Two objects are selected but one command is expected, with the opacity of the first,
         // item 1. The row's label "Color Dodge" is sent as "ColorDodge".
         p.click(WidgetRole::Button, "blend");
         p.click(WidgetRole::MenuItem, "Color Dodge");
       },
       {R"(object.opacity {"blend":"ColorDodge","opacity":0.125})"}},
      {"an opacity", {1}, [](Panel& p) { p.type_into("eop", "40"); }, {R"(object.opacity {"opacity":0.4})"}},
      {"an opacity above the range", {1}, [](Panel& p) { p.type_into("eop", "150"); }, {R"(object.opacity {"opacity":1.0})"}},
      {"an opacity below it", {1}, [](Panel& p) { p.type_into("eop", "-20"); }, {R"(object.opacity {"opacity":0.0})"}},
      {"the shadow off", {1}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Drop Shadow"); }, {R"(object.dropShadow {"on":false})"}},
      {"the shadow on", {2}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Drop Shadow"); }, {R"(object.dropShadow {"on":true})"}},
      {"a distance", {1}, [](Panel& p) { p.type_into("dsd", "3"); }, {R"(object.dropShadow {"distance":3.0,"on":true})"}},
      {"the shadow's own angle", {1}, [](Panel& p) { p.step_up("dsa"); }, {R"(object.dropShadow {"angle":46.0,"on":true})"}},
      {"the global light's angle", {31}, [](Panel& p) { p.step_up("dsa"); }, {R"(object.globalLight {"angle":31.0})"}},
      {"the global light taken", {1}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Use Global Light"); },
       {R"(object.dropShadow {"globalLight":true,"on":true})"}},
      {"a shadow opacity, unlimited", {1}, [](Panel& p) { p.type_into("dso", "150"); }, {R"(object.dropShadow {"on":true,"opacity":1.5})"}},
      {"a size", {1}, [](Panel& p) { p.type_into("dss", "12.5"); }, {R"(object.dropShadow {"on":true,"size":12.5})"}},
      {"isolate blending off", {3}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Isolate Blending"); },
       {R"(object.transparencyGroup {"isolate":false})"}},
      {"knockout on", {3}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Knockout Group"); },
       {R"(object.transparencyGroup {"knockout":true})"}},
      {"no group option for a frame", {1}, [](Panel& p) { p.click(WidgetRole::Checkbox, "Knockout Group"); }, {}},
  };
  for (const auto& c : cases) {
    Panel p;
    p.select(c.selected);
    // The grid's columns take their widths from the frame before.
    p.frame();
    p.frame();
    c.act(p);
    // The list must match in full, so a second command sent by the same action fails too; the
    // greyed box expects an empty list.
    EXPECT_EQ(p.sent(), c.sent) << c.name;
  }
}

TEST(EffectsPanel, ShowsWhatTheDocumentHoldsAfterAChange) {
  Panel p;
  p.select({2});
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Drop Shadow"));
  // The recorder changed nothing: no grid for a click alone.
  EXPECT_EQ(p.fields(), std::vector<std::string>{"eop"});
  DocState& d = *p.rec.session().active_doc();
  // Documents, spreads and items are held through shared pointers, so the change is made on copies
  // from the document down to the spread, then swapped in. Items not replaced stay shared with the
  // old document.
  Document next = *d.document;
  Spread s = *next.spreads[0];
  // Keeps the id 2, so the selection made above still finds the object once the new document is in
  // place.
  Item two = frame(2);
  two.effects.drop_shadow.on = true;
  two.opacity = 0.5f;
  // Index 1 is item 2's place in the spread, between item 1 and the group.
  s.items[1] = share(std::move(two));
  next.spreads[0] = share(std::move(s));
  d.document = share(std::move(next));
  // Goes with the swapped pointer, to mark the document as changed before the next frame draws it.
  ++d.revision;
  p.frame();
  EXPECT_EQ(p.fields(), (std::vector<std::string>{"eop", "dsd", "dsa", "dso", "dss"}));
  // The fourth label is the summary, after the drop-down's face, "Opacity" and "Object:"; the
  // stored 0.5 reads 50%.
  EXPECT_EQ(p.labels()[3], "Normal 50%");
}

}  // namespace effects_panel_test
}  // namespace qv::ui
