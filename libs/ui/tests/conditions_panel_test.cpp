// The Conditional Text panel in the headless harness over commands that record their calls: its rows
// (the eye of a shown condition, the box ticked for the conditions on the selected text, the name and
// the colour, where the row's geometry puts them), what the eye, the name, the row menu, New and
// Remove Conditions from Selection send, the status texts of refusals and of a click without text,
// and a long list of which only the rows in view are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/conditions.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace conditions_panel_test {

const std::vector<std::string> kCommands{"type.selectionAttrs", "condition.apply", "condition.options",
                                         "condition.new", "condition.delete"};

json::Value parse(std::string_view text) {
  return json::parse(text).value();
}

Document with_conditions(std::vector<Condition> conditions) {
  Document doc;
  doc.conditions = std::move(conditions);
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(std::vector<Condition> conditions = {}) : PanelRig(kCommands) {
    body = [this](Context& c) { panels::conditions::show(app, c); };
    queries = {"type.selectionAttrs"};
    rec.answer("type.selectionAttrs", json::Value());
    rec.session().add_document(DocState(with_conditions(std::move(conditions)), std::nullopt));
  }
  // A text selection, and the conditions "type.selectionAttrs" gives for it.
  void select(std::string_view applied) {
    rec.session().active_doc()->selection.text = TextSel{StoryId{1}, 0, 4, std::nullopt, std::nullopt};
    rec.answer("type.selectionAttrs",
               parse(std::string(R"({"char": {"conditions": )") + std::string(applied) + "}}"));
  }
  void field(std::string text) {
    h.ctx().memory().insert_temp(Id::from_name("new_condition_name"), std::move(text));
  }
  std::string field_text() {
    return h.ctx().memory().get_temp<std::string>(Id::from_name("new_condition_name")).value_or("?");
  }
  bool shown(std::string_view label) {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
};

const Condition kA{"A", {255, 79, 79}, true};
const Condition kB{"B", {79, 255, 79}, false};

TEST(ConditionsPanel, NothingWithoutADocument) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
}

TEST(ConditionsPanel, NoConditions) {
  Panel p;
  p.frame();
  EXPECT_TRUE(p.shown("No conditions. Create one, then select text and click it to apply."));
  EXPECT_TRUE(p.h.find(WidgetRole::TextField, "new_condition_name"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "New"));
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "Remove Conditions from Selection"));
}

TEST(ConditionsPanel, RowDrawing) {
  Panel p({kA, kB});
  // "B" is on the selected text; entries that are no names are passed over.
  p.select(R"(["B", 3])");
  p.frame();
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const auto a = p.h.find(WidgetRole::Button, "A");
  const auto b = p.h.find(WidgetRole::Button, "B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->rect.min.y - a->rect.min.y, 22.0f) << "rows of 22";
  EXPECT_FALSE(a->state.selected);
  EXPECT_TRUE(b->state.selected) << "applied";
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  // The row's left edge and right edge, from its name area (x0 + 42 to x1 - 24).
  const auto row_of = [](const WidgetRecord& w) {
    return Rect{{w.rect.min.x - 42.0f, w.rect.min.y}, {w.rect.max.x + 24.0f, w.rect.max.y}};
  };
  const Rect ra = row_of(*a), rb = row_of(*b);
  const auto at = [](Rect r, float x0, float y0, float x1, float y1) {
    return Rect{{r.min.x + x0, r.min.y + y0}, {r.min.x + x1, r.min.y + y1}};
  };
  // The eye of the shown condition only.
  EXPECT_TRUE(testing::contains_run(rec.ops(), testing::icon_ops("eye", at(ra, 2, 3, 18, 19), t.text_muted)));
  EXPECT_FALSE(
      testing::contains_run(rec.ops(), testing::icon_ops("eye", at(rb, 2, 3, 18, 19), t.text_muted)));
  int boxes = 0, marks = 0;
  std::vector<Color32> swatches;
  for (const auto& op : rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      if ((r->rect == at(ra, 24, 5, 36, 17) || r->rect == at(rb, 24, 5, 36, 17)) &&
          r->stroke.color == t.text_muted && r->kind == StrokeKind::Inside) {
        ++boxes;
      }
      if (r->rect == Rect{{ra.max.x - 20.0f, ra.min.y + 5.0f}, {ra.max.x - 6.0f, ra.min.y + 17.0f}} ||
          r->rect == Rect{{rb.max.x - 20.0f, rb.min.y + 5.0f}, {rb.max.x - 6.0f, rb.min.y + 17.0f}}) {
        swatches.push_back(r->fill);
      }
    }
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      // The tick of B's box, two strokes of 1.5 in the strong-text colour.
      const bool first = l->a == Pos2{rb.min.x + 26.0f, rb.min.y + 11.0f} &&
                         l->b == Pos2{rb.min.x + 30.0f, rb.min.y + 14.0f};
      const bool second =
          l->a == Pos2{rb.min.x + 30.0f, rb.min.y + 14.0f} && l->b == Pos2{rb.min.x + 34.0f, rb.min.y + 8.0f};
      marks += (first || second) && l->stroke.width == 1.5f && l->stroke.color == t.text_strong;
      EXPECT_TRUE(first || second) << "no mark but B's";
    }
  }
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(marks, 2);
  EXPECT_EQ(swatches, (std::vector<Color32>{Color32::from_rgb(255, 79, 79), Color32::from_rgb(79, 255, 79)}));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Remove Conditions from Selection"));
}

TEST(ConditionsPanel, EyesAndNames) {
  Panel p({kA, kB});
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "eye A"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "eye B"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(condition.options {"name":"A","visible":false})",
                                                R"(condition.options {"name":"B","visible":true})"}));
  // Without text nothing is applied; the status line says why.
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  EXPECT_TRUE(p.sent().empty());
  EXPECT_EQ(p.app.ui_state.status, "Select text to apply a condition");
  EXPECT_FALSE(p.h.find(WidgetRole::Button, "Remove Conditions from Selection")) << "no text";
  // With text, a click puts a condition on or takes it off, whatever modifier is held.
  p.select(R"(["B"])");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  p.h.held = Modifiers{.alt = true, .shift = true};
  ASSERT_TRUE(p.click(WidgetRole::Button, "B"));
  p.h.held = Modifiers{};
  ASSERT_TRUE(p.click(WidgetRole::Button, "Remove Conditions from Selection"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(condition.apply {"name":"A","on":true})",
                                                R"(condition.apply {"name":"B","on":false})",
                                                R"(condition.apply {"name":null,"only":true})"}));
  p.rec.answer("condition.apply",
               std::unexpected(EngineError::bad_params("condition.apply", "no condition `A`")));
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  EXPECT_EQ(p.app.ui_state.status,
            "Conditional Text: invalid parameters for `condition.apply`: no condition `A`");
}

TEST(ConditionsPanel, RowMenuDeletes) {
  Panel p({kA, kB});
  p.frame();
  const auto b = p.h.find(WidgetRole::Button, "B");
  ASSERT_TRUE(b);
  p.click_at(b->rect.center(), PointerButton::Secondary);
  const auto entry = p.h.find(WidgetRole::MenuItem, "Delete Condition");
  ASSERT_TRUE(entry) << "the row's menu is open";
  EXPECT_TRUE(p.sent().empty());
  p.click_at(entry->rect.center());
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(condition.delete {"name":"B"})"});
  EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "Delete Condition")) << "and closes";
}

TEST(ConditionsPanel, NewCondition) {
  const struct {
    const char* text;
    bool sends;
  } cases[] = {{"", false}, {" \t ", false}, {"  Draft ", true}};
  for (const auto& c : cases) {
    Panel p;
    p.field(c.text);
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, "New"));
    EXPECT_EQ(p.sent(), c.sends ? std::vector<std::string>{R"(condition.new {"name":"Draft"})"}
                                : std::vector<std::string>{})
        << "\"" << c.text << "\"";
    EXPECT_EQ(p.field_text(), c.sends ? "" : c.text) << "emptied once made";
  }
  // A refusal shows with the panel's prefix and the name stays in the field.
  Panel p({kA});
  p.rec.answer("condition.new",
               std::unexpected(EngineError::bad_params("condition.new", "a condition named `A` exists")));
  p.field("A");
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "New"));
  EXPECT_EQ(p.app.ui_state.status,
            "Conditional Text: invalid parameters for `condition.new`: a condition named `A` exists");
  EXPECT_EQ(p.field_text(), "A");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(condition.new {"name":"A"})"});
  // Enter in the field makes nothing.
  const auto f = p.h.find(WidgetRole::TextField, "new_condition_name");
  ASSERT_TRUE(f);
  p.click_at(f->rect.center());
  p.h.key(Key::Enter);
  p.frame();
  EXPECT_TRUE(p.sent().empty());
}

TEST(ConditionsPanel, ALongListDrawsOnlyTheRowsInView) {
  std::vector<Condition> many;
  for (int i = 0; i < 20000; ++i) many.push_back({"C" + std::to_string(i), {1, 2, 3}, true});
  Panel p(std::move(many));
  p.frame();
  p.frame();
  int rows = 0;
  for (const WidgetRecord& w : p.h.widgets())
    rows += w.role == WidgetRole::Button && w.label.starts_with("C");
  EXPECT_GT(rows, 0);
  EXPECT_LE(rows, 60) << "an 860-point column holds about forty rows";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "C0"));
}

}  // namespace conditions_panel_test
}  // namespace qv::ui
