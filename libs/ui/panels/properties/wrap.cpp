// The Text Wrap panel (the five modes and an offset) and the Properties panel's Text Wrap section (the
// five modes and Invert). Both send "object.textWrap" without "ids", so the engine applies it to the
// whole selection; with nothing selected the engine refuses and the status line says why.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"

namespace qv::ui::properties {

namespace {

using panels::kWrapModes;
using panels::WrapModeChoice;

void run_wrap(CommandContext app, std::initializer_list<std::pair<std::string_view, json::Value>> args) {
  (void)app.run("object.textWrap", panels::object_of(args));
}

}  // namespace

void wrap_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  const std::optional<panels::SelInfo> info = panels::sel_info(app.session());
  constexpr float kButton = 26.0f;
  for (std::size_t i = 0; i < kWrapModes.size(); ++i) {
    detail::wrap_before(kButton, i == 0);
    const WrapModeChoice& m = kWrapModes[i];
    if (icons::button(ui, m.icon, info && info->wrap == m.mode, i18n::tr(language, m.label), kButton).clicked) {
      run_wrap(app, {{"mode", json::Value(m.mode)}});
    }
  }
  const DocState* state = app.session().active_doc();
  const Unit unit = state != nullptr ? state->document->settings.horizontal_units : Unit::picas;
  const Tokens t = Tokens::get_or_dark(ui);
  rtl::label(ui, rtl::plain(ui, i18n::tr(language, "Offset"), FontId{11.0f, FontFamily::proportional()}, t.text));
  NumField offset;
  offset.id = "wo";
  // The first selected item's offset (empty when its four sides differ, 0 with nothing selected):
  // a field that showed anything else could never be set to what it showed.
  offset.value = info ? info->wrap_offset : 0.0;
  offset.kind = NumKind::length(unit);
  offset.width = 60.0f;
  detail::wrap_before(offset.width, false);
  if (const NumChange ch = offset.show_or_clear(ui); ch && *ch) {
    run_wrap(app, {{"mode", json::Value(info ? info->wrap : std::string_view("boundingBox"))},
                   {"offset", detail::number(**ch)}});
  }
}

void wrap_section(CommandContext app, Context& ui, const panels::SelInfo& info) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(7.0f, ImGui::GetStyle().ItemSpacing.y));
  for (std::size_t i = 0; i < kWrapModes.size(); ++i) {
    detail::wrap_before(23.0f, i == 0);
    const WrapModeChoice& m = kWrapModes[i];
    if (widgets::icon_toggle_sized(ui, m.icon, info.wrap == m.mode, i18n::tr(language, m.label), 23.0f, 21.0f).clicked) {
      run_wrap(app, {{"mode", json::Value(m.mode)}});
    }
  }
  const std::string_view invert_label = i18n::tr(language, "Invert");
  // The width the box and its label take, for the wrapping decision only.
  detail::wrap_before(18.0f + ImGui::CalcTextSize(invert_label.data(), invert_label.data() + invert_label.size()).x, false);
  bool invert = info.wrap_invert;
  bool toggled = false;
  {
    const widgets::DisabledScope off(ui, info.wrap == "none");
    toggled = widgets::checkbox(ui, invert, invert_label).changed;
  }
  ImGui::PopStyleVar();
  if (toggled) run_wrap(app, {{"mode", json::Value(info.wrap)}, {"invert", json::Value(invert)}});
}

}  // namespace qv::ui::properties
