// Frame Fitting Options ("fittingOptions"): whether a graphic frame fits its content as it is resized,
// how, from which reference point, and how much the content is cropped on each side. The crop amounts
// stay the text typed until OK reads them, bare numbers in points.
#include "ui/dialogs/fitting_options.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct FittingOptionsFields {
  static constexpr Flag auto_fit{"autoFit"};
  static constexpr Text fitting{"fitting"};  // a value of kFittings; any other text shows as "none"
  static constexpr Number align{"align"};    // the reference point, 0 to 8 in reading order
  static constexpr Points crop_top{"cropTop"}, crop_left{"cropLeft"}, crop_bottom{"cropBottom"},
      crop_right{"cropRight"};
};

const Choice kFittings[] = {{"none", "None"},
                            {"fillProportionally", "Fill Frame Proportionally"},
                            {"fitProportionally", "Fit Content Proportionally"},
                            {"fitContentToFrame", "Fit Content to Frame"},
                            {"centerContent", "Center Content"}};

// The 3 × 3 reference point of the fitting, cells 14 points square and 2 apart, in reading order.
// The current cell is a filled square, the others outlined; an index past 8 marks none. The cells
// stand for the frame's corners and sides, so a mirrored row moves the picker but keeps its left cells
// at the left.
void align_picker(Context& ctx, Dialog& d) {
  const auto current = static_cast<int>(shown_align(d));
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  const bool mirrored = rtl::rows_mirrored();
  if (!grid::begin("ff_align", 3, 2, 2)) return;
  for (int at = 0; at < 9; ++at) {
    if (at % 3 == 0) ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const int i = mirrored ? at - at % 3 + (2 - at % 3) : at;  // the cell that lands in this place
    ImGui::PushID(i);
    bool clicked = false;
    {
      const ui::detail::MirroredItem place(14);
      clicked = ImGui::InvisibleButton("cell", ImVec2(14, 14));
    }
    ImGui::PopID();
    record_item(ctx, WidgetRole::Button, "Reference point " + std::to_string(i), i == current);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (i == current) {
      list->AddRectFilled(ImVec2(a.x + 2, a.y + 2), ImVec2(b.x - 2, b.y - 2), ink);
    } else {
      list->AddRect(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), ink, 0, 0, 1);
    }
    if (clicked) d.set(FittingOptionsFields::align, json::Value(static_cast<std::uint64_t>(i)));
  }
  grid::end();
}

}  // namespace

std::string_view shown_fitting(const Dialog& d) {
  const std::string fitting = FittingOptionsFields::fitting(d);
  for (const Choice& f : kFittings) {
    if (fitting == f.value) return f.value;
  }
  return kFittings[0].value;
}

// A number truncated into 0 to 255; the centre when "align" is no number.
std::uint64_t shown_align(const Dialog& d) {
  const std::optional<double> n = FittingOptionsFields::align(d);
  return n ? static_cast<std::uint64_t>(std::trunc(std::clamp(*n, 0.0, 255.0))) : 4;
}

void fitting_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = FittingOptionsFields;
  const std::string_view language = app.ui_state.language;
  check(ctx, d, F::auto_fit, i18n::tr(language, "Auto-Fit"));
  ImGui::Dummy(ImVec2(0, 4));
  grid::heading(ctx, i18n::tr(language, "Content Fitting"));
  grid::row_caption(language, ctx, "Fitting:");
  const std::string_view fitting = shown_fitting(d);
  std::string_view face = kFittings[0].label;
  for (const Choice& f : kFittings) {
    if (fitting == f.value) face = f.label;
  }
  translated_combo_showing(app.ui_state.language, ctx, d, F::fitting, kFittings, std::string(i18n::tr(language, face)), 200);
  grid::row_caption(language, ctx, "Align From:");
  ImGui::BeginGroup();
  align_picker(ctx, d);
  ImGui::EndGroup();
  grid::heading(ctx, i18n::tr(language, "Crop Amount"));
  if (!grid::begin("ff_crop", 4)) return;
  const std::pair<const char*, Points> kCrops[] = {
      {"Top:", F::crop_top}, {"Left:", F::crop_left}, {"Bottom:", F::crop_bottom}, {"Right:", F::crop_right}};
  for (std::size_t i = 0; i < std::size(kCrops); ++i) {
    if (i % 2 == 0) ImGui::TableNextRow();
    grid::cell_label(language, ctx, kCrops[i].first);
    ImGui::TableNextColumn();
    text_field(ctx, d, kCrops[i].second, 70);
  }
  grid::end();
}

// The crop amounts are texts as typed, bare numbers in points; anything else crops nothing on that side.
Result confirm_fitting_options(CommandContext app, Dialog& d) {
  using F = FittingOptionsFields;
  json::Object args;
  args.insert_or_assign("autoFit", F::auto_fit(d));
  args.insert_or_assign("fitting", std::string(shown_fitting(d)));
  args.insert_or_assign("align", shown_align(d));
  json::Array crop;
  for (const Points& key : {F::crop_top, F::crop_left, F::crop_bottom, F::crop_right}) {
    const json::Value* v = d.field(key);
    crop.push_back(json::Value(v && v->as_string() ? key(d).value_or(0) : 0.0));
  }
  args.insert_or_assign("crop", json::Value(std::move(crop)));
  return app.run("object.fittingOptions", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
