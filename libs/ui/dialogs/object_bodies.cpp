// The bodies of the small dialogs that only edit their fields until OK: Generate QR Code, Create
// Table, Polygon Settings, Go to Page, Ruby, Frame Fitting Options and Object Layer Options. Nothing here runs a
// command; what OK sends is the confirmation step's (dialogs.cpp). Numbers and measurements stay the
// text the person typed until then.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "kit/i18n.hpp"
#include "kit/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace {
namespace object_bodies {

struct Labelled {
  const char* label;
  const char* key;
};

// The kinds of QR code, in list order, with the fields each encodes. Web Hyperlink and Plain Text
// share "content", so a URL typed for one shows under the other.
struct QrType {
  const char* key;
  const char* name;
  std::array<Labelled, 5> fields;
  std::size_t count;
};
constexpr QrType kQrTypes[] = {
    {"url", "Web Hyperlink", {{{"URL:", "content"}}}, 1},
    {"text", "Plain Text", {{{"Text:", "content"}}}, 1},
    {"sms", "Text Message", {{{"Cell Number:", "number"}, {"Message:", "message"}}}, 2},
    {"email", "Email", {{{"Email Address:", "to"}, {"Subject:", "subject"}, {"Message:", "body"}}}, 3},
    {"vcard",
     "Business Card",
     {{{"Name:", "name"}, {"Organization:", "org"}, {"Phone:", "phone"}, {"Email:", "email"}, {"URL:", "url"}}},
     5},
};

// The type a "type" text shows: its own row, Web Hyperlink for any other text (letter case counts).
const QrType& qr_type_of(std::string_view key) {
  for (const QrType& t : kQrTypes) {
    if (key == t.key) return t;
  }
  return kQrTypes[0];
}

constexpr Labelled kFittings[] = {{"None", "none"},
                                  {"Fill Frame Proportionally", "fillProportionally"},
                                  {"Fit Content Proportionally", "fitProportionally"},
                                  {"Fit Content to Frame", "fitContentToFrame"},
                                  {"Center Content", "centerContent"}};

// A drop-down `width` points wide showing `face`, one translated entry per row, each stored as its key.
void keyed_combo(DesignApp& app, Context& ctx, Dialog& d, std::string_view key, std::span<const Labelled> rows,
                 const std::string& face, float width) {
  std::vector<Choice> choices;
  choices.reserve(rows.size());
  for (const Labelled& r : rows) choices.push_back({r.key, std::string(i18n::tr(app.ui_state.language, r.label))});
  combo_showing(ctx, d, key, choices, face, width);
}

// The 3 × 3 reference point of the fitting, cells 14 points square and 2 apart, in reading order.
// The current cell is a filled square, the others outlined; an index past 8 marks none.
void align_picker(Context& ctx, Dialog& d) {
  const auto current = static_cast<int>(shown_align(d));
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  if (!grid::begin("ff_align", 3, 2, 2)) return;
  for (int i = 0; i < 9; ++i) {
    if (i % 3 == 0) ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::PushID(i);
    const bool clicked = ImGui::InvisibleButton("cell", ImVec2(14, 14));
    ImGui::PopID();
    record_item(ctx, WidgetRole::Button, "Reference point " + std::to_string(i), i == current);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (i == current) {
      list->AddRectFilled(ImVec2(a.x + 2, a.y + 2), ImVec2(b.x - 2, b.y - 2), ink);
    } else {
      list->AddRect(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), ink, 0, 0, 1);
    }
    if (clicked) d.set("align", json::Value(static_cast<std::uint64_t>(i)));
  }
  grid::end();
}

}  // namespace object_bodies
}  // namespace

std::string_view shown_qr_type(const Dialog& d) { return object_bodies::qr_type_of(d.s("type")).key; }

std::string_view shown_fitting(const Dialog& d) {
  const std::string fitting = d.s("fitting");
  for (const object_bodies::Labelled& f : object_bodies::kFittings) {
    if (fitting == f.key) return f.key;
  }
  return object_bodies::kFittings[0].key;
}

// A number truncated into 0 to 255; the centre when "align" is no number.
std::uint64_t shown_align(const Dialog& d) {
  const std::optional<double> n = d.n("align");
  return n ? static_cast<std::uint64_t>(std::trunc(std::clamp(*n, 0.0, 255.0))) : 4;
}

void qr_code(DesignApp& app, Context& ctx, Dialog& d) {
  using namespace object_bodies;
  const std::string_view language = app.ui_state.language;
  // The rows below follow the type as the frame began, so that a choice changes them next frame.
  const QrType& type = qr_type_of(d.s("type"));
  grid::row_caption(language, ctx, "Type:");
  std::vector<Labelled> types;
  for (const QrType& t : kQrTypes) types.push_back({t.name, t.key});
  keyed_combo(app, ctx, d, "type", types, std::string(i18n::tr(language, type.name)), 160);
  if (!grid::begin("qr_fields", 2)) return;
  for (std::size_t i = 0; i < type.count; ++i) {
    grid::row_label(language, ctx, type.fields[i].label);
    text_field(ctx, d, type.fields[i].key, 260);
  }
  grid::row_label(language, ctx, "Color:");
  text_field(ctx, d, "color", 160);
  grid::end();
}

void insert_table(DesignApp& app, Context& ctx, Dialog& d) {
  const std::string_view language = app.ui_state.language;
  grid::heading(ctx, i18n::tr(language, "Table Dimensions"));
  if (!grid::begin("ins_table", 4)) return;
  const auto field = [&](const char* key) {
    ImGui::TableNextColumn();
    text_field(ctx, d, key, 60);
  };
  ImGui::TableNextRow();
  grid::cell_label(language, ctx, "Body Rows");
  field("bodyRows");
  // Some languages have a word of their own for the columns of a table.
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, std::string(i18n::tr_context(language, "Columns", "table")));
  field("columns");
  ImGui::TableNextRow();
  grid::cell_label(language, ctx, "Header Rows");
  field("headerRows");
  grid::cell_label(language, ctx, "Footer Rows");
  field("footerRows");
  grid::end();
}

void polygon_settings(DesignApp& app, Context& ctx, Dialog& d) {
  const std::string_view language = app.ui_state.language;
  if (!grid::begin("poly", 2)) return;
  grid::row_label(language, ctx, "Number of Sides:");
  text_field(ctx, d, "sides", 60);
  grid::row_label(language, ctx, "Star Inset:");
  text_field(ctx, d, "starInset", 60);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, "%");
  grid::end();
}

void go_to_page(DesignApp& app, Context& ctx, Dialog& d) {
  grid::row_caption(app.ui_state.language, ctx, "Page");
  text_field(ctx, d, "page", 80);
}

void ruby(DesignApp& app, Context& ctx, Dialog& d) {
  grid::row_caption(app.ui_state.language, ctx, "Ruby:");
  text_field(ctx, d, "text", 200);
  const std::string hint(i18n::tr(app.ui_state.language, "Set over the selected text; empty removes it."));
  rtl::label(ctx, rtl::plain(ctx, hint, FontId{11.0f, FontFamily::proportional()}, grid::muted(ctx)));
}

void fitting_options(DesignApp& app, Context& ctx, Dialog& d) {
  using namespace object_bodies;
  const std::string_view language = app.ui_state.language;
  check(ctx, d, "autoFit", i18n::tr(language, "Auto-Fit"));
  ImGui::Dummy(ImVec2(0, 4));
  grid::heading(ctx, i18n::tr(language, "Content Fitting"));
  grid::row_caption(language, ctx, "Fitting:");
  const std::string_view fitting = shown_fitting(d);
  const char* face = kFittings[0].label;
  for (const Labelled& f : kFittings) {
    if (fitting == f.key) face = f.label;
  }
  keyed_combo(app, ctx, d, "fitting", kFittings, std::string(i18n::tr(language, face)), 200);
  grid::row_caption(language, ctx, "Align From:");
  ImGui::BeginGroup();
  align_picker(ctx, d);
  ImGui::EndGroup();
  grid::heading(ctx, i18n::tr(language, "Crop Amount"));
  if (!grid::begin("ff_crop", 4)) return;
  constexpr Labelled kCrops[] = {{"Top:", "cropTop"}, {"Left:", "cropLeft"}, {"Bottom:", "cropBottom"}, {"Right:", "cropRight"}};
  for (std::size_t i = 0; i < std::size(kCrops); ++i) {
    if (i % 2 == 0) ImGui::TableNextRow();
    grid::cell_label(language, ctx, kCrops[i].label);
    ImGui::TableNextColumn();
    text_field(ctx, d, kCrops[i].key, 70);
  }
  grid::end();
}

void layer_options(DesignApp& app, Context& ctx, Dialog& d) {
  const json::Value* field = d.field("layers");
  const json::Array* layers = field ? field->if_array() : nullptr;
  if (layers == nullptr) d.set("layers", json::Value(json::Array{}));  // the list OK reads
  if (layers == nullptr || layers->empty()) {
    rtl::label(ctx, std::string(i18n::tr(app.ui_state.language, "This PDF has no layers.")));
    return;
  }
  std::optional<std::pair<std::size_t, bool>> toggled;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    const json::Value& layer = (*layers)[i];
    const json::Value* name = layer.find("name");
    const json::Value* visible = layer.find("visible");
    bool on = !(visible && visible->as_bool() == false);
    const std::string caption(name && name->as_string() ? *name->as_string() : std::string_view());
    if (ImGui::Checkbox(grid::caption(ctx, caption, "layer" + std::to_string(i)).c_str(), &on)) toggled = {i, on};
    record_item(ctx, WidgetRole::Checkbox, caption, on);
  }
  if (!toggled) return;
  // Only "visible" changes: the other members stay as the query gave them. An element that is
  // neither an object nor null cannot hold it and stays as it is.
  json::Array next = *layers;
  json::Value& layer = next[toggled->first];
  if (layer.is_null()) layer = json::Value(json::Object());
  if (json::Object* o = layer.if_object()) {
    o->insert_or_assign("visible", json::Value(toggled->second));
    d.set("layers", json::Value(std::move(next)));
  }
}

}  // namespace qv::ui::dialogs
