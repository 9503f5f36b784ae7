// The Text Wrap panel and the Properties panel's Text Wrap section in the headless harness over
// commands that record their calls: the mode buttons shown selected for the first selected item and
// what each sends, the panel's offset field (showing the first item's offset, read in the document's
// unit, sent in points with the selection's mode or boundingBox without one), and the section's Invert
// box, greyed and inert while the mode is none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/one_page.hpp"

namespace qv::ui {
namespace wrap_panel_test {

const std::vector<std::string> kModes{"No Text Wrap", "Wrap Around Bounding Box", "Wrap Around Object Shape",
                                      "Jump Object", "Jump to Next Column"};

// One page, lengths in `unit`, with items 1 and 2 wrapping as given.
Document two_items(Unit unit, TextWrap first, TextWrap second = {}) {
  std::vector<Item> items;
  for (const auto& [id, wrap] : {std::pair{1u, first}, std::pair{2u, second}}) {
    Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({100.0 * id, 100, 100.0 * id + 50, 150}));
    it.wrap = wrap;
    items.push_back(std::move(it));
  }
  return testing::one_page(std::move(items), unit);
}

// The panel, or the section when `section`, in a 300-wide column.
struct Rig : testing::FieldDriver<Rig> {
  testing::CommandRecorder rec{{"object.textWrap"}};
  DesignApp app{rec.session(), Services{}};
  testing::Harness h;
  std::size_t seen = 0;
  bool section = false;

  Rig(std::optional<Document> doc, std::vector<std::uint64_t> selected, bool as_section = false) : section(as_section) {
    if (doc) {
      rec.session().add_document(DocState(std::move(*doc), std::nullopt));
      for (auto id : selected) rec.session().active_doc()->selection.items.push_back(ItemId{id});
    }
    frame();
  }
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("dock", ImVec2(300, 860));
      if (!section) {
        properties::wrap_panel(app, c);
      } else if (const auto info = panels::sel_info(app.session())) {
        properties::wrap_section(app, c, *info);
      }
      ImGui::EndChild();
    });
  }
  std::vector<std::string> sent() { return rec.sent_since(seen); }
  std::vector<std::string> selected_modes() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.state.selected) out.push_back(w.label);
    }
    return out;
  }
};

const TextWrap kContour{WrapMode::contour, {}, false};
const TextWrap kBox{WrapMode::boundingBox, {}, false};

TEST(WrapPanel, ModeButtonsInBothPlaces) {
  for (const bool section : {false, true}) {
    SCOPED_TRACE(section ? "section" : "panel");
    // Several items selected: the first one's mode shows, a click goes to the selection.
    Rig r(two_items(Unit::points, kContour, kBox), {1, 2}, section);
    EXPECT_EQ(r.selected_modes(), std::vector<std::string>{"Wrap Around Object Shape"});
    const std::vector<std::string> json{"none", "boundingBox", "contour", "jumpObject", "jumpToNextColumn"};
    for (std::size_t i = 0; i < kModes.size(); ++i) {
      ASSERT_TRUE(r.click(WidgetRole::Button, kModes[i]));
      EXPECT_EQ(r.sent(), std::vector<std::string>{"object.textWrap {\"mode\":\"" + json[i] + "\"}"}) << kModes[i];
    }
  }
}

TEST(WrapPanel, TheOffsetField) {
  struct Case {
    std::string name;
    std::optional<Document> doc;
    std::vector<std::uint64_t> selected;
    std::string typed, shown, mode;
    double points;
  };
  const TextWrap twelve{WrapMode::boundingBox, {12, 12, 12, 12}, false};
  const TextWrap uneven{WrapMode::boundingBox, {6, 6, 6, 0}, false};
  const Case cases[] = {
      {"points, around the box", two_items(Unit::points, kBox), {1}, "12", "0 pt", "boundingBox", 12.0},
      {"the selection's mode", two_items(Unit::points, kContour), {1}, "3", "0 pt", "contour", 3.0},
      {"millimetres", two_items(Unit::millimeters, kBox), {1}, "10", "0 mm", "boundingBox", 10.0 * 72.0 / 25.4},
      {"the first item's offset, set back to 0", two_items(Unit::points, twelve, kBox), {1, 2}, "0", "12 pt", "boundingBox", 0.0},
      {"sides that differ show nothing", two_items(Unit::points, uneven), {1}, "6", "", "boundingBox", 6.0},
      {"nothing selected", two_items(Unit::points, kBox), {}, "5", "0 pt", "boundingBox", 5.0},
      {"no document, in picas", std::nullopt, {}, "1", "0p0", "boundingBox", 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(c.doc, c.selected);
    if (c.selected.empty()) {
      EXPECT_TRUE(r.selected_modes().empty());
    }
    EXPECT_EQ(r.shown("wo"), c.shown);
    r.type_into("wo", c.typed);
    ASSERT_EQ(r.rec.calls().size(), 1u);
    const json::Value& args = r.rec.calls()[0].params;
    EXPECT_EQ(args.find("mode")->as_string(), c.mode);
    EXPECT_NEAR(*args.find("offset")->as_f64(), c.points, 1e-9);
    EXPECT_EQ(args.if_object()->size(), 2u);
    // The recorder stores nothing: once the edit ends the field shows the document's offset again.
    EXPECT_EQ(r.shown("wo"), c.shown);
  }
}

TEST(WrapSection, InvertFollowsTheModeAndSendsIt) {
  struct Case {
    TextWrap wrap;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {kContour, {R"(object.textWrap {"invert":true,"mode":"contour"})"}},
      {{WrapMode::jumpObject, {}, true}, {R"(object.textWrap {"invert":false,"mode":"jumpObject"})"}},
      {{WrapMode::none, {}, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wrap.mode));
    Rig r(two_items(Unit::points, c.wrap), {1}, true);
    const auto box = r.find(WidgetRole::Checkbox, "Invert");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->state.selected, c.wrap.invert);
    EXPECT_EQ(box->state.enabled, c.wrap.mode != WrapMode::none);
    r.click(WidgetRole::Checkbox, "Invert");
    EXPECT_EQ(r.sent(), c.want);
  }
}

}  // namespace wrap_panel_test
}  // namespace qv::ui
