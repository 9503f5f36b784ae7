// The Properties panel's Quick Actions: the outlined buttons for what is most often done next with
// the selection or the text, and the Arrange, Convert Shape and Change Case menus they open.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"

namespace qv::ui::properties {

namespace {

// Draws the Properties panel's row and full-width buttons afresh each frame and turns a click
// straight into an engine command. The object and text entry points measure the column once, then
// lay out half-width buttons on a row and full-width ones below. A button that opens a menu passes
// its response to a menu function, which looks the clicked row up in a constant table of label and
// value pairs. Nothing is kept between frames in this code, and which buttons appear depends on
// the selection summary passed in.
struct Entry {
  std::string_view label, value;
};

// Here the value is a complete command name, run as it stands; in the two tables below it is only
// an argument of a fixed command.
constexpr std::array<Entry, 4> kArrange{{{"Bring to Front", "object.bringToFront"},
                                         {"Bring Forward", "object.bringForward"},
                                         {"Send Backward", "object.sendBackward"},
                                         {"Send to Back", "object.sendToBack"}}};

constexpr std::array<Entry, 9> kShapes{{{"Rectangle", "rectangle"},
                                        {"Rounded Rectangle", "roundedRectangle"},
                                        {"Beveled Rectangle", "beveledRectangle"},
                                        {"Inverse Rounded Rectangle", "inverseRoundedRectangle"},
                                        {"Ellipse", "ellipse"},
                                        {"Triangle", "triangle"},
                                        {"Polygon", "polygon"},
                                        {"Line", "line"},
                                        {"Orthogonal Line", "orthogonalLine"}}};

constexpr std::array<Entry, 3> kCases{{{"UPPERCASE", "allCaps"}, {"Small Caps", "smallCaps"}, {"Normal", "normal"}}};

// The menu of `entries` under `opener`, their labels translated: the entry clicked in this frame, after
// which the menu is closed.
template <std::size_t N>
const Entry* entry_menu(CommandContext app, Context& ui, const Response& opener, const std::array<Entry, N>& entries) {
  // The strings own the translated text and the views point into them, so both arrays have to live
  // until the menu call returns.
  std::array<std::string, N> labels;
  std::array<std::string_view, N> views;
  for (std::size_t i = 0; i < N; ++i) {
    labels[i] = std::string(i18n::tr(app.ui_state.language, entries[i].label));
    views[i] = labels[i];
  }
  const std::optional<std::size_t> chosen = detail::choice_menu(ui, opener, views, std::nullopt, 0.0f);
  // Points into the caller's table, so the table must outlive the result; the constant tables here
  // do.
  return chosen ? &entries[*chosen] : nullptr;
}

// Sends an empty argument object, so the command acts on the selection, and drops the result.
void run(CommandContext app, std::string_view command) { (void)app.run(command, json::Value(json::Object())); }

// The section's two widths from the column's: the full one (the column less 8, at least 60) and the
// half one, two of which with the row's spacing of 10 make the full one.
struct Widths {
  float full, half;
};
// With 208 available, full is 200 and half is 95, since 95 + 10 + 95 = 200. With 50 available the
// minimum applies: full is 60 and half 25.
Widths widths() {
  const float full = std::max(ImGui::GetContentRegionAvail().x - 8.0f, 60.0f);
  return {full, (full - 10.0f) * 0.5f};
}

// Returns whether it was clicked; callers that open a menu ignore that and take the response
// instead.
bool button(CommandContext app, Context& ui, std::string_view label, float width, Response* response = nullptr) {
  const Response r = widgets::outline_button(ui, i18n::tr(app.ui_state.language, label), width);
  if (response != nullptr) *response = r;
  return r.clicked;
}

void arrange_button(CommandContext app, Context& ui, float width) {
  Response opener;
  button(app, ui, "Arrange", width, &opener);
  arrange_menu(app, ui, opener);
}

void convert_shape_button(CommandContext app, Context& ui, float width) {
  Response opener;
  button(app, ui, "Convert Shape", width, &opener);
  convert_shape_menu(app, ui, opener);
}

}  // namespace

void arrange_menu(CommandContext app, Context& ui, const Response& opener) {
  if (const Entry* e = entry_menu(app, ui, opener, kArrange)) run(app, e->value);
}

void convert_shape_menu(CommandContext app, Context& ui, const Response& opener) {
  const Entry* e = entry_menu(app, ui, opener, kShapes);
  if (e == nullptr) return;
  // Choosing Ellipse sends {"to": "ellipse"}.
  const auto result = app.run("object.convertShape", panels::object_of({{"to", json::Value(e->value)}}));
  if (!result) app.ui_state.status = "Convert Shape: " + result.error();
}

void quick_actions_text(CommandContext app, Context& ui, float width) {
  // Only the horizontal spacing changes; its 10 must match the gap subtracted in widths(), or two
  // half buttons no longer add up to the full width.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, ImGui::GetStyle().ItemSpacing.y));
  Response opener;
  button(app, ui, "Change Case", width, &opener);
  if (const Entry* e = entry_menu(app, ui, opener, kCases)) {
    (void)app.run("type.char",
                  panels::object_of({{"attrs", panels::object_of({{"capitalization", json::Value(e->value)}})}}));
  }
  detail::wrap_before(width, false);
  if (button(app, ui, "Story Editor", width)) run(app, "app.storyEditor");
  ImGui::PopStyleVar();
}

void quick_actions_for_text(CommandContext app, Context& ui) {
  ui.impl().make_current();
  // Leaves before any style is pushed, so the style stack stays balanced.
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Widths w = widths();
  quick_actions_text(app, ui, w.half);
  detail::advance(4.0f);
  if (button(app, ui, "Fill with Placeholder Text", w.full)) run(app, "type.fillWithPlaceholder");
}

void quick_actions_object(CommandContext app, Context& ui, const panels::SelInfo& info) {
  // Comes first because the ImGui calls below work on the current context.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Widths w = widths();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, ImGui::GetStyle().ItemSpacing.y));
  // Tested before the item count, so a text frame gets neither Group nor Lock. This branch returns
  // early and therefore pops the spacing itself.
  if (info.is_text_frame) {
    convert_shape_button(app, ui, w.half);
    detail::wrap_before(w.half, false);
    arrange_button(app, ui, w.half);
    ImGui::PopStyleVar();
    detail::advance(4.0f);
    if (button(app, ui, "Fill with Placeholder Text", w.full)) run(app, "type.fillWithPlaceholder");
    detail::advance(4.0f);
    if (button(app, ui, "Edit in Story Editor", w.full)) run(app, "app.storyEditor");
    return;
  }
  arrange_button(app, ui, w.half);
  detail::wrap_before(w.half, false);
  // Two items give Group; one gives Lock.
  if (info.count >= 2) {
    if (button(app, ui, "Group", w.half)) run(app, "object.group");
  } else if (button(app, ui, "Lock", w.half)) {
    run(app, "object.lock");
  }
  ImGui::PopStyleVar();
  detail::advance(4.0f);
  if (info.kind_label == "<group>") {
    if (button(app, ui, "Ungroup", w.full)) run(app, "object.ungroup");
  } else {
    convert_shape_button(app, ui, w.full);
  }
}

}  // namespace qv::ui::properties
