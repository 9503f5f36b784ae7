#pragma once
// Widgets drawn alone in the harness's root window, over a dialog of the test's own, and the JSON
// helpers of the dialog tests.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "kit/detail/imgui.hpp"

#include "kit/detail/context_impl.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::testing {

inline json::Value obj(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return o;
}

inline std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

// The field widgets drawn alone, over a dialog of the test's own.
struct WidgetRig {
  testing::Harness h;
  Dialog d;
  std::function<void(Context&)> draw;
  void frame() {
    h.frame([&](Context& c, Rect) {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      draw(c);
    });
  }
  void click(Pos2 at) {
    h.move_to(at);
    frame();
    h.press(at);
    frame();
    h.release(at);
    frame();
  }
  std::vector<WidgetRecord> of(WidgetRole role) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role) out.push_back(w);
    }
    return out;
  }
};

// Types `text` into the numeric field `id` (all of it selected on focus) and ends with `end`; an
// empty text deletes what the field showed.
inline void type_into(WidgetRig& rig, std::string_view id, std::string_view text, Key end = Key::Enter) {
  rig.frame();
  rig.frame();  // a grid's columns take their widths in its second frame
  const auto field = rig.h.find(WidgetRole::TextField, id);
  ASSERT_TRUE(field) << id;
  rig.click({field->rect.min.x + 20, field->rect.center().y});
  if (text.empty()) {
    rig.h.key(Key::Delete);
    rig.frame();
  } else {
    rig.h.type(text);
    rig.frame();
  }
  rig.h.key(end);
  rig.frame();
  rig.frame();
}

// The text of the toolkit text field being edited, or nothing.
inline std::string editing_text(WidgetRig& rig) {
  ImGuiContext& g = *rig.h.ctx().impl().imgui;
  return g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? std::string(g.InputTextState.TextA.Data) : "";
}

}  // namespace qv::ui::testing
