// The Data Merge panel's rows, drop-downs and number fields, on the toolkit's item calls.
#include "ui/panels/datamerge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/style.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::datamerge {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace datamerge_panel {

constexpr std::string_view kHint = "Pass csv, rows, or bytes from the control channel.";
constexpr float kSmallText = 11.0f;
constexpr float kGlyph = 16.0f;
constexpr float kChoiceWidth = 200.0f;
// The largest limit the limit field takes.
constexpr std::uint32_t kMaxLimit = 100'000;

constexpr std::array<Choice, 3> kRecords{{{"all", "All records"}, {"one", "One record"}, {"range", "Range"}}};
constexpr std::array<Choice, 2> kPerPage{{{"single", "Single record"}, {"multiple", "Multiple records"}}};
constexpr std::array<Choice, 2> kArrange{{{"rows", "Rows first"}, {"columns", "Columns first"}}};
constexpr std::array<Choice, 4> kFitting{{{"fitProportionally", "Fit proportionally"},
                                          {"fillProportionally", "Fill proportionally"},
                                          {"fitContentToFrame", "Fit content to frame"},
                                          {"none", "None"}}};
constexpr std::array<std::string_view, 4> kInsetLabels{"Top", "Right", "Bottom", "Left"};

FontId small_font() {
  return FontId{kSmallText, FontFamily::proportional()};
}

float body_size(Context& ui) {
  return ui.style().text_style(TextStyle::Body).size;
}

void text_label(Context& ui, std::string_view text, FontId font, Color32 colour) {
  (void)rtl::label(ui, rtl::plain(ui, text, font, colour));
}

// "data.options" with the one key given.
void set_option(CommandContext app, std::string_view key, json::Value value) {
  (void)app.run("data.options", object_of({{key, std::move(value)}}));
}

// A decimal as the panel sends it: null when it is not finite.
json::Value decimal(double v) {
  return std::isfinite(v) ? json::Value(v) : json::Value();
}

// A format for the toolkit's number field: the prefix (its '%' doubled) before the number. The toolkit
// draws it left to right as it stands, so a right-to-left prefix goes in display order after the
// number, which then ends the prefix as it reads (its letters were reversed and apart otherwise).
std::string number_format(std::string_view prefix, std::string_view conversion) {
  const bool right_to_left = rtl::may_have_rtl(prefix);
  const std::string shown = right_to_left ? rtl::display_order(prefix) : std::string(prefix);
  std::string escaped;
  for (const char ch : shown) {
    escaped += ch;
    if (ch == '%') escaped += '%';
  }
  if (escaped.empty()) return std::string(conversion);
  return right_to_left ? std::string(conversion) + " " + escaped : escaped + " " + std::string(conversion);
}

void record_field(Context& ui, std::string_view name, double value,
                  std::optional<std::pair<double, double>> range) {
  if (!ui.widget_recording()) return;
  WidgetRecord w{Id{GImGui->LastItemData.ID}, WidgetRole::TextField, std::string(name),
                 Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min),
                      ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
                 WidgetState{(GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0,
                             ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemActive()}};
  w.value = value;
  w.range = range;
  ui.record_widget(std::move(w));
}

// A whole-number field under the toolkit id `name` on `shown` (already within lo … hi), dragged or
// typed; the new number when the person changed it in this frame.
std::optional<std::uint32_t> whole_field(Context& ui, std::string_view name, std::string_view prefix,
                                         std::uint32_t shown, std::uint32_t lo, std::uint32_t hi,
                                         float width) {
  std::uint32_t value = shown;
  const std::string id = "##" + std::string(name);
  const std::string format = number_format(prefix, "%u");
  ImGui::SetNextItemWidth(width);
  bool changed = false;
  {
    const ui::detail::MirroredItem mirrored(width);
    changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_U32, &value, 1.0f, &lo, &hi, format.c_str(),
                                ImGuiSliderFlags_AlwaysClamp);
  }
  record_field(ui, name, static_cast<double>(shown),
               std::pair<double, double>{static_cast<double>(lo), static_cast<double>(hi)});
  value = std::clamp(value, lo, hi);
  if (!changed || value == shown) return std::nullopt;
  return value;
}

// An unbounded decimal field, 1 per point of dragging; the new number when it changed in this frame.
std::optional<double> decimal_field(Context& ui, std::string_view name, std::string_view prefix, double shown,
                                    float width) {
  double value = shown;
  const std::string id = "##" + std::string(name);
  const std::string format = number_format(prefix, "%g");
  ImGui::SetNextItemWidth(width);
  bool changed = false;
  {
    const ui::detail::MirroredItem mirrored(width);
    changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, 1.0f, nullptr, nullptr, format.c_str());
  }
  record_field(ui, name, shown, std::nullopt);
  if (!changed || value == shown) return std::nullopt;
  return value;
}

float field_width() {
  return std::clamp(ImGui::GetContentRegionAvail().x, 1.0f, kChoiceWidth);
}

// The field kind's glyph, drawn into a 16 by 16 cell at the layout cursor.
void kind_glyph(Context& ui, std::string_view kind, Color32 ink) {
  const ui::detail::SensedItem cell = ui::detail::allocate({kGlyph, kGlyph}, 0, ui::detail::Sense::Hover);
  if (!cell.visible) return;
  ui::detail::WidgetPainter p(ui);
  const Rect r = cell.rect;
  const Pos2 c = r.center();
  const Stroke line{1.0f, ink};
  if (kind == "image") {
    p->rect_stroke({{r.min.x + 1.5f, r.min.y + 1.5f}, {r.max.x - 1.5f, r.max.y - 1.5f}}, Rounding::same(1.0f),
                   line);
    p->circle_stroke({c.x - 3.0f, c.y - 2.0f}, 1.5f, line);
    const std::array<Pos2, 3> hill{Pos2{r.min.x + 2.0f, r.max.y - 3.0f}, Pos2{c.x - 1.0f, c.y + 2.0f},
                                   Pos2{r.max.x - 2.0f, r.max.y - 5.0f}};
    p->polyline(hill, false, line);
  } else if (kind == "qr") {
    constexpr std::array<std::pair<float, float>, 5> kSquares{{{2, 2}, {10, 2}, {2, 10}, {10, 10}, {6, 6}}};
    for (const auto& [x, y] : kSquares) {
      p->rect_filled({{r.min.x + x, r.min.y + y}, {r.min.x + x + 3.0f, r.min.y + y + 3.0f}}, Rounding{}, ink);
    }
  } else {
    const GalleyPtr g = rtl::plain(ui, "T", theme::semibold(13.0f), ink);
    ui::detail::paint_galley(*p, g, c, Align2::center_center(), ink);
  }
}

// One field: its glyph, name, number of uses and the button that places it.
void field_line(CommandContext app, Context& ui, std::size_t index, const FieldRow& row) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  kind_glyph(ui, row.kind, t.icon);
  ImGui::SameLine();
  text_label(ui, row.name, FontId{body_size(ui), FontFamily::proportional()}, t.text);
  ImGui::SameLine();
  text_label(ui, std::to_string(row.uses), small_font(), t.text_muted);
  ImGui::SameLine();
  const bool binds = row.kind == "image" || row.kind == "qr";
  if (panels::small_button(ui, i18n::tr(lang, binds ? "Bind to frame" : "Insert field"), "place_field")) {
    // Without a role the engine takes the field's own kind, and binds it to the selected frame.
    (void)app.run("data.placeholder.add",
                  binds ? object_of({{"field", json::Value(row.name)}})
                        : object_of({{"field", json::Value(row.name)}, {"role", json::Value("text")}}));
  }
  ImGui::PopID();
}

// First, Previous, the record number, "Record", Next and Last; the record asked for, if any (the
// last control in row order that asked wins).
std::optional<std::uint32_t> navigation(Context& ui, std::string_view lang, bool previewing,
                                        std::uint32_t current, std::uint32_t count) {
  std::optional<std::uint32_t> asked;
  // The buttons centred on the number field's line, which is a frame's height.
  ImGui::AlignTextToFramePadding();
  if (panels::small_button(ui, i18n::tr_context(lang, "First", "record"), "dm_first", previewing)) asked = 1;
  ImGui::SameLine();
  if (panels::small_button(ui, i18n::tr(lang, "Previous"), "dm_previous", previewing))
    asked = std::max(current, 2u) - 1;
  ImGui::SameLine();
  ImGui::BeginDisabled(!previewing);
  if (const auto typed = whole_field(ui, "dm_record", "", current, 1, count, 56.0f)) asked = *typed;
  ImGui::EndDisabled();
  ImGui::SameLine();
  // The label is lowered onto the field's text line by the line's text offset the field leaves.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  text_label(ui, i18n::tr(lang, "Record"), FontId{body_size(ui), FontFamily::proportional()},
             previewing ? Tokens::get_or_dark(ui).text : Tokens::get_or_dark(ui).text_faint);
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y));
  if (panels::small_button(ui, i18n::tr(lang, "Next"), "dm_next", previewing))
    asked = std::min(current, count - 1) + 1;
  ImGui::SameLine();
  if (panels::small_button(ui, i18n::tr_context(lang, "Last", "record"), "dm_last", previewing))
    asked = count;
  return asked;
}

void multiple_options(CommandContext app, Context& ui, const MergeOptions& o) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  if (auto v = choice(ui, "dm_arrange", o.arrange, kArrange, lang))
    set_option(app, "arrange", json::Value(*v));
  std::array<double, 4> insets = o.insets;
  bool inset_changed = false;
  for (std::size_t i = 0; i < kInsetLabels.size(); ++i) {
    text_label(ui, i18n::tr(lang, kInsetLabels[i]), FontId{body_size(ui), FontFamily::proportional()},
               t.text);
    ImGui::SameLine(60.0f);
    const std::string name = "dm_inset_" + std::string(kInsetLabels[i]);
    if (const auto v = decimal_field(ui, name, "", o.insets[i], 80.0f)) {
      insets[i] = *v;
      inset_changed = true;
    }
  }
  if (inset_changed) {
    json::Array four;
    for (const double v : insets) four.push_back(decimal(v));
    set_option(app, "insets", json::Value(std::move(four)));
  }
  if (const auto v = decimal_field(ui, "dm_column_spacing", i18n::tr(lang, "Column spacing"),
                                   o.column_spacing, field_width())) {
    set_option(app, "columnSpacing", decimal(*v));
  }
  if (const auto v =
          decimal_field(ui, "dm_row_spacing", i18n::tr(lang, "Row spacing"), o.row_spacing, field_width())) {
    set_option(app, "rowSpacing", decimal(*v));
  }
}

void merge_options(DesignApp& app, Context& ui, const MergeOptions& o, std::uint32_t record_count) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  text_label(ui, i18n::tr(lang, "Merge options"), theme::semibold(body_size(ui)), t.text_strong);

  if (auto v = choice(ui, "dm_records", o.records, kRecords, lang))
    set_option(app, "records", json::Value(*v));
  // A stored number outside its field's limits (a source that lost rows, a limit set over the control
  // channel) is shown clamped but sent only when the person changes the field: sending it unasked
  // would make an undo step of its own that comes back at once after every undo of it, so that
  // nothing before it could be undone while the panel is shown.
  if (o.records == "one") {
    const std::uint32_t shown = std::clamp(o.one, 1u, record_count);
    if (const auto v =
            whole_field(ui, "dm_one", i18n::tr(lang, "Record"), shown, 1, record_count, field_width())) {
      set_option(app, "one", json::Value(static_cast<std::uint64_t>(*v)));
    }
  } else if (o.records == "range") {
    std::string text = o.range;
    ImGui::SetNextItemWidth(field_width());
    bool edited = false;
    {
      const ui::detail::MirroredItem mirrored(field_width());
      edited = ImGui::InputText("##dm_range", text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                ui::detail::grow_string, &text);
    }
    if (edited) {
      set_option(app, "range", json::Value(text));
    }
    record_field(ui, "dm_range", 0.0, std::nullopt);
  }

  text_label(ui, i18n::tr(lang, "Records per page"), FontId{body_size(ui), FontFamily::proportional()},
             t.text);
  if (auto v = choice(ui, "dm_per_page", o.per_page, kPerPage, lang))
    set_option(app, "perPage", json::Value(*v));
  if (o.per_page == "multiple") multiple_options(app, ui, o);

  if (auto v = choice(ui, "dm_fitting", o.fitting, kFitting, lang))
    set_option(app, "fitting", json::Value(*v));
  bool center = o.center;
  if (widgets::checkbox(ui, center, i18n::tr(lang, "Center in frame")).changed) {
    set_option(app, "center", json::Value(center));
  }
  bool link = o.link_images;
  if (widgets::checkbox(ui, link, i18n::tr(lang, "Link images")).changed) {
    set_option(app, "linkImages", json::Value(link));
  }
  const std::uint32_t limit = std::min(o.limit.value_or(0), kMaxLimit);
  if (const auto v =
          whole_field(ui, "dm_limit", i18n::tr(lang, "Limit"), limit, 0, kMaxLimit, field_width())) {
    set_option(app, "limit", *v == 0 ? json::Value() : json::Value(static_cast<std::uint64_t>(*v)));
  }
}

}  // namespace datamerge_panel
}  // namespace

std::optional<std::string> choice(Context& ui, std::string_view id, std::string_view current,
                                  std::span<const Choice> options, std::string_view language) {
  std::vector<std::string> labels;
  labels.reserve(options.size());
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < options.size(); ++i) {
    labels.emplace_back(i18n::tr(language, options[i].label));
    if (options[i].value == current) marked = i;
  }
  const std::string shown = marked ? labels[*marked] : std::string(current);
  ImGui::PushID(id.data(), id.data() + id.size());
  const std::optional<std::size_t> picked =
      widgets::dropdown_list(ui, shown, labels, marked, datamerge_panel::field_width());
  ImGui::PopID();
  if (!picked || *picked >= options.size() || options[*picked].value == current) return std::nullopt;
  return std::string(options[*picked].value);
}

FieldRow field_row(const json::Value& element) {
  FieldRow row;
  if (element.if_object() == nullptr) return row;
  if (const json::Value* v = element.find("name"); v != nullptr && v->as_string())
    row.name = std::string(*v->as_string());
  if (const json::Value* v = element.find("kind"); v != nullptr && v->as_string())
    row.kind = std::string(*v->as_string());
  if (const json::Value* v = element.find("uses"); v != nullptr && v->as_u64()) row.uses = *v->as_u64();
  return row;
}

void show(DesignApp& app, Context& ui) {
  using namespace datamerge_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const DocState* state = app.session().active_doc();
  if (state == nullptr) {
    text_label(ui, i18n::tr(lang, "No data source"), small_font(), t.text_muted);
    return;
  }
  // Held for the frame: a command run below installs another snapshot.
  const DocPtr doc = state->document;
  const std::optional<std::uint32_t> preview_record = state->preview_record;
  const DataMerge& merge = doc->data_merge;
  const DataSource* source = merge.sources.empty() ? nullptr : &merge.sources.front();
  const std::uint32_t record_count =
      source ? static_cast<std::uint32_t>(std::clamp<std::size_t>(source->rows.size(), 1, UINT32_MAX)) : 1;
  const std::uint32_t previewed = preview_record.value_or(0);
  const bool previewing = previewed != 0;
  // Asked once per document version: its answer changes only with the document.
  const std::shared_ptr<const json::Value> fields = panels::document_answer(app.session(), ui, "data.fields");

  if (source != nullptr) {
    text_label(ui, source->name, FontId{body_size(ui), FontFamily::proportional()}, t.text_strong);
  } else {
    text_label(ui, i18n::tr(lang, "No data source"), FontId{body_size(ui), FontFamily::proportional()},
               t.text_muted);
  }

  if (panels::button(ui, i18n::tr(lang, "Select Data Source\xE2\x80\xA6"), "dm_select")) {
    const std::optional<std::filesystem::path> path =
        choose_open(app, "dataMerge", PathAction{i18n::mark("Select Data Source"), "data.source.select"});
    if (path) {
      (void)app.run("data.source.select", object_of({{"path", json::Value(path->string())}}));
    } else if (!app.file_picking.path_picker) {
      app.ui_state.status = std::string(i18n::tr(lang, kHint));
    }
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Update"), "dm_update", source != nullptr)) {
    (void)app.run("data.source.update", json::Value(json::Object{}));
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Remove"), "dm_remove", source != nullptr)) {
    (void)app.run("data.source.remove", json::Value(json::Object{}));
  }
  ImGui::Separator();

  const json::Array* elements = fields ? fields->if_array() : nullptr;
  if (elements == nullptr || elements->empty()) {
    text_label(ui, i18n::tr(lang, kHint), small_font(), t.text_muted);
  } else {
    for (std::size_t i = 0; i < elements->size(); ++i) field_line(app, ui, i, field_row((*elements)[i]));
  }
  ImGui::Separator();

  bool preview = previewing;
  if (widgets::checkbox(ui, preview, i18n::tr(lang, "Preview")).changed) {
    if (preview) {
      (void)app.run("data.preview", object_of({{"record", json::Value(std::uint64_t{1})}}));
    } else {
      (void)app.run("data.preview.stop", json::Value(json::Object{}));
    }
  }
  const std::uint32_t current = previewing ? std::min(previewed, record_count) : 1;
  const std::optional<std::uint32_t> asked = navigation(ui, lang, previewing, current, record_count);
  if (asked && *asked != previewed) {
    (void)app.run("data.preview", object_of({{"record", json::Value(static_cast<std::uint64_t>(*asked))}}));
  }
  ImGui::Separator();

  merge_options(app, ui, merge.options, record_count);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  if (panels::button(ui, i18n::tr(lang, "Create Merged Document\xE2\x80\xA6"), "dm_merge")) {
    (void)app.run("data.merge", json::Value(json::Object{}));
  }
}

}  // namespace qv::ui::panels::datamerge
