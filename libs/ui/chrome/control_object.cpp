// The control bar's object mode: the selection's union box, the first target's scale, rotation and
// shear, and the first selected item's appearance, each change one command on the selection. A
// multiple selection is never shown as mixed: the box is the union's, everything else the first
// item's. No "ref" is sent: position and size act on the box's top-left corner, the angles and scales
// about its centre, the engine's defaults for those keys.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/control_kit.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::chrome {

namespace {

void run_one(CommandContext app, std::string_view command, std::string_view key, json::Value value) {
  json::Object args;
  args.insert_or_assign(key, std::move(value));
  (void)app.run(command, json::Value(std::move(args)));
}

// A number member of the "transform.info" answer, however the number is stored.
std::optional<double> info_number(const std::optional<json::Value>& info, std::string_view key) {
  if (!info) return std::nullopt;
  const json::Value* v = info->find(key);
  return v != nullptr ? v->as_f64() : std::nullopt;
}

NumField plain_field(std::string_view id, std::optional<double> value, std::string_view suffix, std::size_t decimals,
                     float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = NumKind::number(suffix, decimals);
  f.width = width;
  return f;
}

// The reference-point picture: the top-left point, the one the geometry fields use, marked. It
// takes no clicks.
void ref_point_picture(Context& ui, const Tokens& t) {
  const ui::detail::SensedItem cell = ui::detail::allocate({30.0f, 44.0f}, ImGui::GetID("##ctl_ref"), ui::detail::Sense::Hover);
  kit::after_group();
  if (!cell.visible) return;
  const Pos2 c = cell.rect.center();
  ui::detail::WidgetPainter p(ui);
  icons::paint(*p, Rect::from_center_size(c, {26.0f, 26.0f}), "ref-point", t.icon);
  p->rect_filled(Rect{{c.x - 9.8f, c.y - 9.8f}, {c.x - 5.8f, c.y - 5.8f}}, {}, t.text_strong);
}

// A text button of the rotate and flip group: the symbol, and its translated tooltip on hover.
bool symbol_button(Context& ui, std::string_view symbol, std::string_view tooltip) {
  const Response r = widgets::outline_button(ui, symbol, kit::kButton);
  if (r.hovered) ui::detail::one_row_tooltip(ui, tooltip);
  return r.clicked;
}

constexpr std::array<kit::IconChoice, 5> kFitting{
    {{"fit-fill", i18n::mark("Fill Frame Proportionally"), "fillProportionally"},
     {"fit-prop", i18n::mark("Fit Content Proportionally"), "fitProportionally"},
     {"fit-content", i18n::mark("Fit Content to Frame"), "fitContentToFrame"},
     {"fit-frame", i18n::mark("Fit Frame to Content"), "fitFrameToContent"},
     {"fit-center", i18n::mark("Center Content"), "centerContent"}}};
// The wrap modes as the panels offer them.
constexpr std::array<kit::IconChoice, 5> kWrap = [] {
  std::array<kit::IconChoice, 5> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {panels::kWrapModes[i].icon, panels::kWrapModes[i].label, panels::kWrapModes[i].mode};
  return out;
}();

// A committed column count as the command takes it: at least 1, whole, and within an unsigned 64-bit
// integer (a value past it, infinities included, is the largest).
std::uint64_t column_count(double v) {
  if (std::isnan(v) || v < 1.0) return 1;
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(std::trunc(v));
}

}  // namespace

void control_object(CommandContext app, Context& ui) {
  ui.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const std::optional<panels::SelInfo> info = panels::sel_info(app.session());
  const DocState* doc = app.session().active_doc();
  const Unit unit = doc != nullptr && doc->document ? doc->document->settings.horizontal_units : Unit::picas;

  // The reference-point picture and the union box.
  ref_point_picture(ui, t);
  {
    std::optional<double> x, y, w, h;
    if (info) {
      const auto [x0, y0, x1, y1] = info->bounds;
      x = x0;
      y = y0;
      w = x1 - x0;
      h = y1 - y0;
    }
    const auto length = [&](std::string_view id, std::optional<double> value) {
      NumField f;
      f.id = id;
      f.value = value;
      f.kind = NumKind::length(unit);
      f.width = 64.0f;
      return f;
    };
    const std::array<kit::GridPair, 4> pairs{{{std::string(i18n::tr(lang, "X:")), {}, length("cx", x)},
                                                 {std::string(i18n::tr(lang, "W:")), {}, length("cw", w)},
                                                 {std::string(i18n::tr(lang, "Y:")), {}, length("cy", y)},
                                                 {std::string(i18n::tr(lang, "H:")), {}, length("ch", h)}}};
    const std::array<NumChange, 4> changes = kit::field_grid(ui, "ctl_xywh", pairs, 4.0f);
    constexpr std::array<std::string_view, 4> kKeys{"x", "width", "y", "height"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (auto v = kit::committed(changes[i])) run_one(app, "transform.set", kKeys[i], kit::number(*v));
    }
  }
  vsep(ui);

  // Scale, rotation and shear of the first target, asked only while something is selected.
  {
    std::optional<json::Value> angles;
    if (info) {
      if (auto answer = app.session().execute("transform.info", json::Value(json::Object())); answer && answer->if_object()) {
        angles = std::move(*answer);
      }
    }
    const std::array<kit::GridPair, 4> pairs{
        {{std::string(i18n::tr(lang, "Scale X Percentage")), "tool-scale",
          plain_field("csx", info_number(angles, "scaleX"), "%", 1, 56.0f)},
         {std::string(i18n::tr(lang, "Rotation Angle")), "tool-rotate",
          plain_field("crot", info_number(angles, "rotation"), "\u00b0", 1, 50.0f)},
         {std::string(i18n::tr(lang, "Scale Y Percentage")), "tool-scale",
          plain_field("csy", info_number(angles, "scaleY"), "%", 1, 56.0f)},
         {std::string(i18n::tr(lang, "Shear X Angle")), "tool-shear",
          plain_field("cshr", info_number(angles, "shear"), "\u00b0", 1, 50.0f)}}};
    const std::array<NumChange, 4> changes = kit::field_grid(ui, "ctl_srs", pairs, 4.0f);
    constexpr std::array<std::string_view, 4> kKeys{"scaleX", "rotation", "scaleY", "shear"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (auto v = kit::committed(changes[i])) run_one(app, "transform.set", kKeys[i], kit::number(*v));
    }
  }
  vsep(ui);

  // Rotate and flip.
  {
    kit::Stack stack(ui);
    ImGui::PushID("ctl_rotate_flip");
    stack.row(0);
    if (icons::button(ui, "tool-rotate", false, i18n::tr(lang, "Rotate 90° Counterclockwise"), kit::kButton).clicked) {
      run_one(app, "transform.rotate", "angle", json::Value(90));
    }
    stack.next();
    if (symbol_button(ui, "\u21cb", i18n::tr(lang, "Flip Horizontal"))) {
      run_one(app, "transform.flip", "axis", json::Value("horizontal"));
    }
    stack.row(1);
    if (symbol_button(ui, "\u21bb", i18n::tr(lang, "Rotate 90° Clockwise"))) {
      run_one(app, "transform.rotate", "angle", json::Value(-90));
    }
    stack.next();
    if (symbol_button(ui, "\u21f5", i18n::tr(lang, "Flip Vertical"))) {
      run_one(app, "transform.flip", "axis", json::Value("vertical"));
    }
    ImGui::PopID();
  }
  vsep(ui);

  // Fill and stroke.
  {
    kit::Stack stack(ui);
    stack.row(0);
    ImGui::AlignTextToFramePadding();  // on the line of what follows it
    kit::bar_label(ui, i18n::tr(lang, "Fill"), t.text);
    stack.next();
    panels::swatch_picker(app, ui, "ctlfill", info ? std::optional<std::string_view>(info->fill) : std::nullopt,
                          [](CommandContext a, const std::string& name) { run_one(a, "object.fill", "swatch", json::Value(name)); });
    stack.row(1);
    ImGui::AlignTextToFramePadding();  // on the line of what follows it
    kit::bar_label(ui, i18n::tr(lang, "Stroke"), t.text);
    stack.next();
    panels::swatch_picker(app, ui, "ctlstroke", info ? std::optional<std::string_view>(info->stroke) : std::nullopt,
                          [](CommandContext a, const std::string& name) { run_one(a, "object.stroke", "swatch", json::Value(name)); });
    stack.next();
    ImGui::PushID("ctl_fill_stroke");
    const NumChange weight =
        plain_field("csw", info ? std::optional(info->stroke_weight) : std::nullopt, " pt", 3, 46.0f).show_or_clear(ui);
    ImGui::PopID();
    if (auto v = kit::committed(weight)) run_one(app, "object.stroke", "weight", kit::number(*v));
  }
  vsep(ui);

  // Opacity and drop shadow.
  {
    kit::Stack stack(ui);
    ImGui::PushID("ctl_opacity");
    stack.row(0);
    ImGui::AlignTextToFramePadding();  // on the line of what follows it
    kit::bar_label(ui, i18n::tr(lang, "Opacity"), t.text);
    stack.next();
    // Not clamped: the engine decides what an opacity past 100 % means.
    const NumChange opacity =
        plain_field("cop", info ? std::optional(info->opacity * 100.0) : std::nullopt, "%", 0, 42.0f).show_or_clear(ui);
    if (auto v = kit::committed(opacity)) run_one(app, "object.opacity", "opacity", kit::number(*v / 100.0));
    stack.row(1);
    if (icons::button(ui, "panel-effects", info && info->drop_shadow, i18n::tr(lang, "Drop Shadow"), kit::kButton).clicked) {
      (void)app.run("object.dropShadow", json::Value(json::Object()));
    }
    ImGui::PopID();
  }
  vsep(ui);

  // Fitting: never shown selected.
  ImGui::PushID("ctl_fit");
  if (auto mode = kit::icon_choices(ui, app.ui_state.language, kFitting, [](std::string_view) { return false; })) {
    run_one(app, "object.fit", "mode", json::Value(std::string(*mode)));
  }
  ImGui::PopID();
  vsep(ui);

  // Text wrap: the first item's mode shown selected.
  ImGui::PushID("ctl_wrap");
  if (auto mode = kit::icon_choices(ui, app.ui_state.language, kWrap, [&](std::string_view m) { return info && info->wrap == m; })) {
    run_one(app, "object.textWrap", "mode", json::Value(std::string(*mode)));
  }
  ImGui::PopID();

  // Columns, for a text frame first in the selection.
  if (info && info->is_text_frame) {
    vsep(ui);
    kit::Stack stack(ui);
    ImGui::PushID("ctl_columns");
    stack.row(0);
    kit::bar_label(ui, i18n::tr(lang, "Columns"), t.text);
    stack.row(1);
    const std::optional<double> columns = info->columns ? std::optional<double>(*info->columns) : std::nullopt;
    if (auto v = kit::committed(plain_field("ccols", columns, "", 0, 36.0f).show_or_clear(ui))) {
      run_one(app, "object.textFrameOptions", "columns", json::Value(column_count(*v)));
    }
    ImGui::PopID();
  }
}

}  // namespace qv::ui::chrome
