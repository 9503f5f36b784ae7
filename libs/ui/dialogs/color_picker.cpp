// The Color Picker dialog's body ("colorPicker") and the colour field of other dialogs. Neither keeps
// a colour of its own: the picker works each frame on the dialog's "hex" text and writes it back only
// when the colour changed, so a colour name the opener gave ("red") stays until the user edits it;
// the colour field works on an [r, g, b] array. OK runs "object.color".

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "color/color.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Color Picker dialog's fields.
struct ColorPickerFields {
  // The colour as typed or picked: "#" and six digits, or a name the opener gave.
  static constexpr Text hex{"hex"};
  static constexpr Text target{"target"};  // what the colour is for, sent as it stands
  static constexpr Flag text{"text"};  // for text rather than an object
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace color_picker_body {

constexpr float kHexFieldWidth = 70.0f;

// A channel of 0 … 1 as 0 … 255: rounded half away from zero and held to the range.
int byte_of(float v) {
  const double scaled = std::round(static_cast<double>(v) * 255.0);
  return static_cast<int>(std::clamp(std::isfinite(scaled) ? scaled : 0.0, 0.0, 255.0));
}

std::optional<Rgb8> parse(std::string_view text) {
  const std::optional<Color> c = Color::from_hex(text);
  if (!c) return std::nullopt;
  const Rgb3 rgb = c->to_rgb();
  return Rgb8{byte_of(rgb[0]), byte_of(rgb[1]), byte_of(rgb[2])};
}

std::string hex_digits(const Rgb8& c) {
  char out[8];
  std::snprintf(out, sizeof out, "%02x%02x%02x", c.r, c.g, c.b);
  return out;
}

std::array<float, 3> floats(const Rgb8& c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f};
}

Rgb8 from_floats(const std::array<float, 3>& f) { return {byte_of(f[0]), byte_of(f[1]), byte_of(f[2])}; }

}  // namespace color_picker_body
}  // namespace

Rgb8 picker_colour(std::string_view hex) { return color_picker_body::parse(hex).value_or(Rgb8{}); }

std::string cmyk_readout(const Rgb8& c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double k = 1.0 - std::max({r, g, b});
  double cy = 0, m = 0, y = 0;
  if (k < 1.0) {
    cy = (1.0 - r - k) / (1.0 - k) * 100.0;
    m = (1.0 - g - k) / (1.0 - k) * 100.0;
    y = (1.0 - b - k) / (1.0 - k) * 100.0;
  }
  const auto whole = [](double v) { return static_cast<long>(std::lround(v)); };
  char out[64];
  std::snprintf(out, sizeof out, "C %ld%%  M %ld%%  Y %ld%%  K %ld%%", whole(cy), whole(m), whole(y),
                whole(k >= 1.0 ? 100.0 : k * 100.0));
  return out;
}

Rgb8 color_field_value(const json::Value* v) {
  constexpr Rgb8 grey{128, 128, 128};
  const json::Array* a = v != nullptr ? v->if_array() : nullptr;
  if (a == nullptr || a->size() != 3) return grey;
  std::array<int, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<double> n = (*a)[i].as_f64();
    if (!n || !(*n >= 0 && *n <= 255) || std::floor(*n) != *n) return grey;
    c[i] = static_cast<int>(*n);
  }
  return {c[0], c[1], c[2]};
}

void color_picker(CommandContext app, Context& ctx, Dialog& d) {
  using F = ColorPickerFields;
  using namespace color_picker_body;
  const Rgb8 c0 = picker_colour(F::hex(d));
  Rgb8 c = c0;

  ImGui::BeginGroup();
  std::array<float, 3> f = floats(c);
  bool picked = false;
  {
    // Mirrored rows put the area (its square and hue bar as they are) at the right.
    const ui::detail::MirroredItem mirrored(ImGui::CalcItemWidth());
    picked = ImGui::ColorPicker3("##cp_area", f.data(),
                                 ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                     ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_PickerHueBar);
  }
  if (picked) c = from_floats(f);
  record_item(ctx, WidgetRole::Other, "color picker");
  ImGui::EndGroup();
  ImGui::SameLine();

  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 2.0f));  // 6 across and 4 down between cells
  if (ImGui::BeginTable("cp_rgb", 2, ui::detail::mirrorable_table(ImGuiTableFlags_SizingFixedFit))) {
    std::array<float, 3> v{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
    const auto held = [](float x) { return static_cast<int>(std::clamp(std::isfinite(x) ? x : 0.0f, 0.0f, 255.0f)); };
    constexpr const char* kNames[] = {"R", "G", "B"};
    for (std::size_t i = 0; i < 3; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      wrapped_text(kNames[i], FLT_MAX);
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(70.0f);
      const std::string id = std::string("##cp_") + kNames[i];
      // A colour put in the field meanwhile is shown, not the channel's text from before it.
      const bool reload = let_go_if_written(id, std::to_string(held(v[i])));
      const ui::detail::MirroredItem mirrored(70.0f);
      if (reload) focus_next_afresh();
      take_first_focus();
      ImGui::DragFloat(id.c_str(), &v[i], 1.0f, 0.0f, 255.0f, "%.0f", ImGuiSliderFlags_AlwaysClamp);
      remember_shown(id, std::to_string(held(v[i])));
      record_item(ctx, WidgetRole::TextField, kNames[i]);
    }
    ImGui::EndTable();
    c = Rgb8{held(v[0]), held(v[1]), held(v[2])};
  }
  ImGui::PopStyleVar();

  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  const std::string readout = cmyk_readout(c);
  wrapped_text(readout, FLT_MAX);
  record_item(ctx, WidgetRole::Label, readout);

  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  wrapped_text("#", FLT_MAX);
  ImGui::SameLine();
  std::string text = hex_digits(c);
  ImGui::SetNextItemWidth(kHexFieldWidth);
  bool edited = false;
  {
    const bool reload = let_go_if_written("##cp_hex", text);
    const ui::detail::MirroredItem mirrored(kHexFieldWidth);
    if (reload) focus_next_afresh();
    take_first_focus();
    edited = ImGui::InputText("##cp_hex", text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                              ui::detail::grow_string, &text);
  }
  record_item(ctx, WidgetRole::TextField, "hex");
  if (edited) {
    if (const std::optional<Rgb8> typed = parse(text)) c = *typed;
  }
  // The digits it shows next, typed in part or not: a text that does not parse leaves the colour.
  remember_shown("##cp_hex", hex_digits(c));
  ImGui::EndGroup();

  if (c != c0) d.set(F::hex, json::Value("#" + hex_digits(c)));
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_color_picker(CommandContext app, Dialog& d) {
  using F = ColorPickerFields;
  json::Object args;
  args.insert_or_assign("color", json::Value(F::hex(d)));
  args.insert_or_assign("target", json::Value(F::target(d)));
  args.insert_or_assign("text", json::Value(F::text(d)));
  return put_back_on_failure(app, d, app.run("object.color", json::Value(std::move(args))));
}

void color_field(Context& ctx, Dialog& d, std::string_view key) {
  using namespace color_picker_body;
  std::array<float, 3> f = floats(color_field_value(d.field(key)));
  const std::string id = "##color_" + std::string(key);
  bool changed = false;
  {
    // Only its square: a frame high and as wide.
    const ui::detail::MirroredItem mirrored(ImGui::GetFrameHeight());
    changed = ImGui::ColorEdit3(id.c_str(), f.data(),
                                ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
  }
  record_item(ctx, WidgetRole::Button, std::string(key));
  if (!changed) return;
  const Rgb8 c = from_floats(f);
  d.set(key, json::Value(json::Array{json::Value(static_cast<std::uint64_t>(c.r)), json::Value(static_cast<std::uint64_t>(c.g)),
                                     json::Value(static_cast<std::uint64_t>(c.b))}));
}

}  // namespace qv::ui::dialogs
