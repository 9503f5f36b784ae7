#pragma once
// Widgets drawn alone in the harness's root window, over a dialog of the test's own, and the JSON
// helpers of the dialog tests.
#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/json_write.hpp"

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

}  // namespace qv::ui::testing
