#pragma once
// Widgets drawn alone in the harness's root window, over a dialog of the test's own.
#include <imgui.h>

#include <functional>
#include <vector>

#include "ui/state.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::testing {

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
