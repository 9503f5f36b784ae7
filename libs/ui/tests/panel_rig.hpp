#pragma once
// A dock panel drawn in a 300-wide column of the harness over commands that record their calls: the
// frames, the commands it sent (queries left out), the labels it drew and real clicks.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::testing {

struct PanelRig {
  CommandRecorder rec;
  DesignApp app{rec.session(), Services{}};
  Harness h;
  std::set<std::string> queries;  // not counted as sent
  std::function<void(Context&)> body;
  std::function<void()> before;  // drawn before the column, in the root window
  std::size_t seen = 0;

  PanelRig(std::vector<std::string> commands, float pixels_per_point = 1.0f)
      : rec(std::move(commands)), h({1440.0f, 900.0f}, pixels_per_point) {}

  void frame(double dt = 1.0 / 60.0) {
    h.frame(
        [&](Context& c, Rect) {
          if (before) before();
          ImGui::SetCursorScreenPos(ImVec2(10, 10));
          ImGui::BeginChild("dock", ImVec2(300, 860));
          if (body) body(c);
          ImGui::EndChild();
        },
        dt);
  }
  // The commands run since the last call, as "name {compact JSON}".
  std::vector<std::string> sent() {
    return rec.sent_since(seen, queries);
  }
  // The application's file dialogs as stand-ins that note what they were asked ("save {name}",
  // "open {kind}") in `asked` and answer `chosen` (none: cancelled).
  std::vector<std::string> asked;
  std::optional<std::filesystem::path> chosen;
  void stand_in_dialogs() {
    app.services.save_file = [this](std::string_view name) {
      asked.push_back("save " + std::string(name));
      return chosen;
    };
    app.services.pick_file = [this](std::string_view kind, std::string_view) {
      asked.push_back("open " + std::string(kind));
      return chosen;
    };
  }
  // The captions of the buttons drawn, top to bottom.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button) out.push_back(w.label);
    }
    return out;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Label) out.push_back(w.label);
    }
    return out;
  }
  // Whether a label of exactly that text was drawn.
  bool has_label(std::string_view label) const {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  // Every widget of that role and label, top to bottom.
  std::vector<WidgetRecord> widgets_of(WidgetRole role, std::string_view label) const {
    std::vector<WidgetRecord> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role && w.label == label) out.push_back(w);
    }
    return out;
  }
  // How often `command` was run, queries included.
  std::size_t runs_of(std::string_view command) const {
    return static_cast<std::size_t>(
        std::count_if(rec.calls().begin(), rec.calls().end(), [&](const auto& c) { return c.name == command; }));
  }
  // The pointer resting at `at` a second after the frames before, long enough for a tooltip.
  void hover_at(Pos2 at) {
    h.move_to(at);
    frame(1.0);
    frame();
  }
  // A press and a release in frames of their own, with the held modifiers.
  void press_release(Pos2 p, PointerButton b = PointerButton::Primary) {
    h.press(p, b, h.held);
    frame();
    h.release(p, b, h.held);
    frame();
  }
  // A click a second after the frames before (no double click with an earlier one).
  void click_at(Pos2 p, PointerButton b = PointerButton::Primary) {
    h.move_to(p);
    frame(1.0);
    press_release(p, b);
    frame();
  }
  // Types into the text field of that label, clicked first, and leaves it with Enter.
  void type_into(std::string_view field, std::string_view text) {
    const auto f = h.find(WidgetRole::TextField, field);
    if (!f) ADD_FAILURE() << "no field " << field;
    if (!f) return;
    click_at(f->rect.center());
    h.type(text);
    frame();
    h.key(Key::Enter);
    frame();
    frame();
  }
  bool click(WidgetRole role, std::string_view label, PointerButton b = PointerButton::Primary) {
    const auto w = h.find(role, label);
    if (!w) ADD_FAILURE() << "no widget " << label;
    if (!w) return false;
    click_at(w->rect.center(), b);
    return true;
  }
};

}  // namespace qv::ui::testing
