// The text sections of the Properties panel: Text Style, Character, Paragraph and Bullets and
// Numbering. Each reads the attributes at the start of the text selection ("type.selectionAttrs",
// which looks at that one place, whatever the story's length) and the document's style lists, and
// changes the text only through DesignApp::run; the full Character and Paragraph panels are one
// more-options click away.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/sections.hpp"
#include "ui/panels/properties/text_panels.hpp"

namespace qv::ui::properties {

namespace {

using detail::num;
using detail::str;

// The width the sections lay out to: the column less 8, at least 60.
float section_width() { return std::max(ImGui::GetContentRegionAvail().x - 8.0f, 60.0f); }

void note_widget(Context& ui, Id id, WidgetRole role, std::string label, Rect rect, bool hovered, bool selected = false) {
  if (!ui.widget_recording()) return;
  ui.record_widget({id, role, std::move(label), rect, WidgetState{true, hovered, false, selected, false}});
}

// On a row that wraps: the next item, `width` wide, `spacing` after the last on the same line when it
// fits in the window's width, else on a line of its own.
void next_on_row(float width, float spacing) {
  // Where the last item ended as laid out: under mirrored rows the item itself stands at the other
  // edge, and its rect would put every next item on a line of its own.
  const float right = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + spacing + width;
  const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (right <= limit) ImGui::SameLine(0.0f, spacing);
}

// The scrolled area of a drop-down's open popup: at least `width` wide, `rows` rows of 20 at most 320
// high (at least 64 × 64, the toolkit's smallest), its scrollbar at the left when mirrored. The caller
// ends it with ImGui::EndChild.
void begin_rows(float width, std::size_t rows) {
  const float row = 20.0f + ImGui::GetStyle().ItemSpacing.y;
  const float height = std::clamp(static_cast<float>(std::min<std::size_t>(rows, 100000)) * row, 64.0f, 320.0f);
  ui::detail::begin_scrolling_child("rows", ImVec2(std::max(width, 64.0f), height), false, ImGuiWindowFlags_NoNav);
}

// ---- Text Style ----

constexpr std::array<std::string_view, 3> kSpecialStyles{
    i18n::mark("[None]"), i18n::mark("[Basic Paragraph]"), i18n::mark("[No Paragraph Style]")};

std::string shown_style(std::string_view language, std::string_view name) {
  if (std::ranges::find(kSpecialStyles, name) != kSpecialStyles.end()) return std::string(i18n::tr(language, name));
  return std::string(name);
}

// An overrides count as the answer gives it: a whole number of at least 0, anything else 0.
std::uint64_t overrides(const json::Value& attrs, std::string_view key) {
  const json::Value* v = attrs.find(key);
  return v != nullptr ? v->as_u64().value_or(0) : 0;
}

// ---- Character ----

constexpr std::array<double, 16> kSizePresets{6, 7, 8, 9, 10, 11, 12, 14, 18, 21, 24, 30, 36, 48, 60, 72};
constexpr std::array<double, 14> kTrackingPresets{-100, -75, -50, -25, -10, -5, 0, 5, 10, 25, 50, 75, 100, 200};

struct Kerning {
  std::string_view kind, label;
};
constexpr std::array<Kerning, 3> kKernings{
    {{"metrics", i18n::mark("Metrics")}, {"optical", i18n::mark("Optical")}, {"none", "0"}}};

// A number as plain decimal digits, the shortest that read back ("-20", "1.5").
std::string plain_number(double v) {
  if (!std::isfinite(v)) v = 0.0;
  std::array<char, 400> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return r.ec == std::errc{} ? std::string(buf.data(), r.ptr) : std::string("0");
}

// What the kerning box shows, in English: by the kind ("metrics" when absent).
std::string kerning_text(const json::Value* kerning) {
  const std::string_view kind = str(kerning, "kind").value_or("metrics");
  if (kind == "none") return "0";
  if (kind == "manual") return plain_number(num(kerning, "value").value_or(0.0));
  if (kind == "optical") return "Optical";
  return "Metrics";
}

// To the nearest hundredth, halves away from zero.
double hundredths(double v) { return std::round(v * 100.0) / 100.0; }

NumField metric_field(std::string_view id, std::optional<double> value, float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = NumKind::number(" pt", 2);
  f.presets = kSizePresets;
  f.width = std::max(width, 1.0f);
  f.spin = true;
  return f;
}

// ---- Paragraph ----

// The icons of the alignments, in the order of detail::kAlignmentNames.
constexpr std::array<std::string_view, detail::kAlignmentNames.size()> kAlignIcons{
    "palign-left",          "palign-center",         "palign-right",         "palign-justify-left", "palign-justify-center",
    "palign-justify-right", "palign-justify-all",    "palign-spine-towards", "palign-spine-away"};

struct ListToggle {
  std::string_view icon, type, tooltip;
};
constexpr std::array<ListToggle, 2> kListToggles{{{"bullets", "bullets", i18n::mark("Bulleted List")},
                                                  {"numbering", "numbers", i18n::mark("Numbered List")}}};

}  // namespace

void text_style_section(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  detail::section(ui, language, "Text Style");
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) return;
  const float width = section_width();
  const bool characters = app.ui_state.text_style_tab == 1;
  const std::array<std::string_view, 2> tabs{i18n::tr(language, "Paragraph Styles"), i18n::tr(language, "Character Styles")};
  if (const auto tab = widgets::segmented(ui, tabs, characters ? 1 : 0, width)) {
    app.ui_state.text_style_tab = static_cast<std::uint8_t>(*tab);
  }
  detail::advance(5.0f);
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  // The snapshot stays alive for the call whatever the commands below install.
  const DocPtr doc = state->document;
  
  // The current style of the tab.
  const std::string current(characters ? str(&*attrs, "characterStyle").value_or("[None]")
                                        : str(&*attrs, "paragraphStyle").value_or(""));
  std::string shown = shown_style(language, current);
  // Either count not zero: their sum could wrap round to zero.
  if (!characters && (overrides(*attrs, "paraOverrides") != 0 || overrides(*attrs, "charOverrides") != 0)) shown += "+";

  // The style box.
  ImGui::PushID("text_style");
  const Response box = widgets::dropdown_h(ui, "", width, 34.0f);
  note_widget(ui, box.id, WidgetRole::Label, shown, box.rect, box.hovered);
  if (box.id != Id{}) {
    ui::detail::WidgetPainter p(ui);
    const Rect r = box.rect;
    // The box's chevron moves to its left end under mirrored rows: the sample and the name take the
    // mirror places, the sample at the right end and the name ending left of it.
    const ui::detail::Flip m = ui::detail::flip(r);
    const Rect square = m.rect({{r.min.x + 6.0f, r.min.y + 6.0f}, {r.min.x + 28.0f, r.min.y + 28.0f}});
    p->rect_filled(square, Rounding::same(1.0f), Color32::white());
    ui::detail::paint_galley(*p, rtl::plain(ui, "Ag", FontId{13.0f, FontFamily::proportional()}, Color32::black()),
                             square.center(), Align2::center_center(), Color32::black());
    ClipScope clip(*p, Rect{{r.min.x + 20.0f, r.min.y}, {r.max.x - 20.0f, r.max.y}});
    ui::detail::paint_galley(*p, rtl::plain(ui, shown, FontId{11.5f, FontFamily::proportional()}, t.text),
                             m.pos({r.min.x + 36.0f, r.center().y}), m.align(Align2::left_center()), t.text);
  }
  std::optional<std::string> picked;
  if (detail::begin_menu(ui, box, width)) {
    // The tab's names, pointers into the snapshot, gathered only while the list is open.
    const styles::Styles& set = doc->styles_or_default();
    std::vector<const std::string*> names;
    if (characters) {
      names.reserve(set.character.size());
      for (const styles::CharacterStyle& s : set.character) names.push_back(&s.name);
    } else {
      names.reserve(set.paragraph.size());
      for (const styles::ParagraphStyle& s : set.paragraph) {
        if (s.name != "[No Paragraph Style]") names.push_back(&s.name);
      }
    }
    begin_rows(width, names.size());
    // Only the rows in view are drawn, whatever the number of styles.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(names.size(), INT32_MAX)), 20.0f + ImGui::GetStyle().ItemSpacing.y);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string& name = *names[static_cast<std::size_t>(i)];
        ImGui::PushID(i);
        if (detail::menu_row(ui, shown_style(language, name), name == current, width) && !picked) picked = name;
        ImGui::PopID();
      }
    }
    ImGui::EndChild();
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  if (picked) {
    if (characters) {
      (void)app.run("style.character.apply", panels::object_of({{"name", json::Value(*picked)}}));
    } else {
      (void)app.run("style.paragraph.apply",
                    panels::object_of({{"name", json::Value(*picked)}, {"clearOverrides", json::Value(false)}}));
    }
  }

  // The buttons.
  detail::advance(4.0f);
  const std::string_view panel = characters ? "characterStyles" : "paragraphStyles";
  const auto tr = [&](std::string_view s) { return i18n::tr(language, s); };
  const auto icon_button = [&](std::string_view icon, std::string_view tooltip) {
    return widgets::icon_toggle_sized(ui, icon, false, tr(tooltip), 23.0f, 21.0f).clicked;
  };
  if (icon_button("pilcrow-menu", characters ? "Character Styles panel" : "Paragraph Styles panel")) {
    app.ui_state.open_panel = std::string(panel);
  }
  next_on_row(23.0f, 12.0f);
  if (icon_button("style-new", "Create new style")) {
    (void)app.run(characters ? "style.character.create" : "style.paragraph.create", json::Value(json::Object()));
  }
  next_on_row(23.0f, 12.0f);
  if (icon_button("style-clear", "Clear overrides") && !characters && !current.empty()) {
    (void)app.run("style.paragraph.apply", panels::object_of({{"name", json::Value(current)}, {"clearOverrides", json::Value(true)}}));
  }
  next_on_row(23.0f, 12.0f);
  if (icon_button("style-load", "Styles panel")) app.ui_state.open_panel = std::string(panel);
}

void character_section(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  const auto tr = [&](std::string_view s) { return i18n::tr(language, s); };
  const Tokens t = Tokens::get_or_dark(ui);
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) return;
  const json::Value* chars = panels::char_attrs(*attrs);
  const json::Value* para = attrs->find("para");
  const float width = section_width();
  const std::string family(str(chars, "fontFamily").value_or(""));
  const std::string style(str(chars, "fontStyle").value_or(""));

  // Family.
  {
    const std::shared_ptr<const panels::FamilyList> list = panels::font_menu(app, ui);
    ImGui::PushID("char_family");
    const Response box = widgets::dropdown_h(ui, "", width, 21.0f);
    if (box.id != Id{}) {
      ui::detail::WidgetPainter p(ui);
      const Pos2 o = box.rect.min;
      icons::paint(*p, Rect{{o.x + 3.0f, o.y + 3.0f}, {o.x + 17.0f, o.y + 17.0f}}, "search", t.icon);
      p->line_segment({o.x + 18.0f, o.y + 8.5f}, {o.x + 22.0f, o.y + 12.5f}, {1.0f, t.icon});
      p->line_segment({o.x + 22.0f, o.y + 12.5f}, {o.x + 26.0f, o.y + 8.5f}, {1.0f, t.icon});
      ClipScope clip(*p, Rect{box.rect.min, {box.rect.max.x - 20.0f, box.rect.max.y}});
      ui::detail::paint_galley(*p, rtl::plain(ui, panels::family_label(*list, family), FontId{11.5f, FontFamily::proportional()}, t.text,
                                          ParagraphDirection::first_strong),
                               {o.x + 30.0f, box.rect.center().y}, Align2::left_center(), t.text);
    }
    const std::optional<std::string> chosen = panels::font_popup(app, ui, box, *list, family);
    ImGui::PopID();
    if (chosen) panels::apply_font_family(app, *chosen);
  }
  detail::advance(1.0f);

  // Style.
  {
    const std::vector<std::string> styles = app.session().fonts().scoped(panels::font_scope(app.session())).styles(family);
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < styles.size(); ++i) {
      if (styles[i] == style) current = i;
    }
    ImGui::PushID("char_style");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(ui, style.empty() ? "\u2014" : style, styles, current, width);
    ImGui::PopID();
    if (chosen) detail::send_char(app, "fontStyle", json::Value(styles[*chosen]));
  }
  detail::advance(1.0f);

  // Size, leading, kerning and tracking, two to a row.
  {
    const ui::detail::SensedItem block = ui::detail::allocate({width, 47.0f}, 0, ui::detail::Sense::Hover);
    const Pos2 o = block.rect.min;
    const float column = (width - 10.0f) / 2.0f;
    const float control = std::max(column - 24.0f, 1.0f);
    const float right = o.x + column + 10.0f;
    {
      ui::detail::WidgetPainter p(ui);
      const auto icon = [&](float x, float y, std::string_view name) {
        icons::paint(*p, Rect{{x, y}, {x + 19.0f, y + 19.0f}}, name, t.icon);
      };
      icon(o.x, o.y + 1.0f, "font-size");
      icon(right, o.y + 1.0f, "leading");
      icon(o.x, o.y + 27.0f, "kerning");
      icon(right, o.y + 27.0f, "tracking");
    }
    const std::optional<double> size = num(chars, "size");
    detail::place({o.x + 24.0f, o.y});
    NumField size_field = metric_field("csize", size, control);
    size_field.min = 0.1;
    size_field.max = 1296.0;
    if (const NumChange ch = size_field.show_or_clear(ui); ch && *ch) detail::send_char(app, "size", detail::number(**ch));

    const detail::ShownLeading leading = detail::shown_leading(chars, para);
    const bool fixed = leading.fixed;
    std::optional<double> leading_value = leading.value;
    if (leading_value) leading_value = hundredths(*leading_value);
    detail::place({right + 24.0f, o.y});
    NumField leading_field = metric_field(fixed ? "clead" : "cleadauto", leading_value, control);
    leading_field.min = 0.0;
    leading_field.max = 5000.0;
    leading_field.parenthesized = !fixed;
    if (const NumChange ch = leading_field.show_or_clear(ui); ch && *ch) {
      // Typing over an automatic leading makes it fixed.
      detail::send_char(app, "leading", panels::object_of({{"kind", json::Value("points")}, {"value", detail::number(**ch)}}));
    }

    detail::place({o.x + 24.0f, o.y + 26.0f});
    const std::string kerning = kerning_text(detail::member(chars, "kerning"));
    ImGui::PushID("char_kerning");
    const Response box = widgets::dropdown_h(ui, tr(kerning), control, 21.0f);
    std::array<std::string_view, kKernings.size()> labels{};
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < kKernings.size(); ++i) {
      labels[i] = tr(kKernings[i].label);
      if (kKernings[i].label == kerning) selected = i;
    }
    const std::optional<std::size_t> kind = detail::choice_menu(ui, box, labels, selected, 0.0f);
    ImGui::PopID();
    if (kind) detail::send_char(app, "kerning", panels::object_of({{"kind", json::Value(kKernings[*kind].kind)}}));

    detail::place({right + 24.0f, o.y + 26.0f});
    NumField tracking;
    tracking.id = "ctrack";
    tracking.value = num(chars, "tracking");
    tracking.step = 5.0;
    tracking.presets = kTrackingPresets;
    tracking.kind = NumKind::number("", 0);
    tracking.min = -1000.0;
    tracking.max = 10000.0;
    tracking.width = control;
    tracking.spin = true;
    if (const NumChange ch = tracking.show_or_clear(ui); ch && *ch) detail::send_char(app, "tracking", detail::number(**ch));
    detail::end_block(o, 47.0f);
  }
  detail::advance(1.0f);

  // Language.
  {
    const std::string_view current = str(chars, "language").value_or("English: USA");
    const std::string_view name = tr("Language");
    ImGui::PushID("char_language");
    const Response box = widgets::dropdown_h(ui, tr(current), width, 21.0f);
    // Told to an accessibility client as the Language combo box, whatever it shows.
    note_widget(ui, box.id.with("combo"), WidgetRole::Button, std::string(name), box.rect, box.hovered);
    if (box.hovered) ui::detail::one_row_tooltip(ui, name);
    if (detail::begin_menu(ui, box, width)) {
      begin_rows(width, 31);
      language_menu(app, ui, current);
      ImGui::EndChild();
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (widgets::more_options(ui, language).clicked) app.ui_state.open_panel = "character";
}

void paragraph_section(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) return;
  const json::Value* para = attrs->find("para");
  const std::string_view align = detail::alignment_or_left(str(para, "align"));

  // Nine cells across the block; the buttons stay 23 wide and the cells' spare width, to a 32nd of a
  // point, goes between them.
  const float cell = std::max(ImGui::GetContentRegionAvail().x - 8.0f, 60.0f) / 9.0f;
  const float spare = cell > 23.0f ? std::round((cell - 23.0f) * 32.0f) / 32.0f : 0.0f;
  for (std::size_t i = 0; i < kAlignIcons.size(); ++i) {
    if (i > 0) ImGui::SameLine(0.0f, spare);
    const detail::AlignmentName& a = detail::kAlignmentNames[i];
    if (widgets::icon_toggle_sized(ui, kAlignIcons[i], a.value == align, i18n::tr(app.ui_state.language, a.tooltip),
                                   std::min(cell, 23.0f), 21.0f)
            .clicked) {
      detail::send_para(app, "align", json::Value(a.value));
    }
  }
  if (widgets::more_options(ui, app.ui_state.language).clicked) app.ui_state.open_panel = "paragraph";
}

void bullets_section(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) return;
  const std::string_view list = str(attrs->find("para"), "listType").value_or("none");
  const std::string_view language = app.ui_state.language;
  for (std::size_t i = 0; i < kListToggles.size(); ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 10.0f);
    const ListToggle& l = kListToggles[i];
    const bool on = list == l.type;
    if (widgets::icon_toggle_sized(ui, l.icon, on, i18n::tr(language, l.tooltip), 23.0f, 21.0f).clicked) {
      detail::send_para(app, "listType", json::Value(on ? std::string_view("none") : l.type));
    }
  }
  // Options at the row's right end, 8 in from it.
  constexpr float kOptions = 66.0f;
  ImGui::SameLine(0.0f, 10.0f);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - 8.0f - kOptions), ImGui::GetCursorScreenPos().y + 0.5f));
  if (widgets::outline_button(ui, i18n::tr(language, "Options"), kOptions).clicked) app.ui_state.open_panel = "paragraph";
}

}  // namespace qv::ui::properties
