// The Character and Paragraph panels, the OpenType menu and the language list, on the toolkit's item
// calls (imgui_internal.h) for their rows, tables, sliders and sections.
#include "ui/panels/properties/text_panels.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "doc/attrs/otf.hpp"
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
#include "ui/app.hpp"
#include "ui/detail/character_choices.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"

namespace qv::ui::properties {

namespace {

// Both panels show this line, translated, in place of their controls when there are no text
// attributes to edit; the Paragraph panel also shows it when no document is active.
constexpr std::string_view kNoSelection = "Select text or a text frame.";

// ---- Reading the attributes ----

using detail::member;
using detail::num;
using detail::send_char;
using detail::send_para;
using detail::str;

// A key that is absent and a value that is not a boolean both give the fallback. Callers pick the
// fallback to match what an unset attribute means: hyphenation passes true, so a paragraph without
// the key shows the box ticked.
bool flag(const json::Value* obj, std::string_view key, bool fallback = false) {
  const json::Value* v = member(obj, key);
  const std::optional<bool> b = v != nullptr ? v->as_bool() : std::nullopt;
  return b.value_or(fallback);
}

// ---- Commands ----

void send_para(CommandContext app, json::Object attrs) {
  // This overload sets several attributes in one type.para command. The direction buttons and the
  // offsets field use it so that two keys which belong together change in one step; a single key
  // goes through detail::send_para.
  json::Object params;
  params.insert_or_assign("attrs", json::Value(std::move(attrs)));
  (void)app.run("type.para", json::Value(std::move(params)));
}
// The same number for all four sides, as the border weights and the two offset lists are stored.
// The panel reads only the first element back, so committing its one field replaces four differing
// sides with one value.
json::Value four(double v) {
  json::Array a;
  for (int i = 0; i < 4; ++i) a.emplace_back(detail::number(v));
  return json::Value(std::move(a));
}

// ---- Small widgets ----

void record(Context& ui, ImGuiID id, WidgetRole role, std::string label, Rect rect, bool hovered, bool selected) {
  // Records are kept only while recording is switched on; at other times the call costs no more
  // than the arguments its caller has already built.
  if (!ui.widget_recording()) return;
  ui.record_widget({Id{id}, role, std::move(label), rect, WidgetState{true, hovered, false, selected, false}});
}

// Text at the layout cursor as an item of its own, vertically centred on a field's height. With a
// `room` above 0 a longer text is cut to it with an ellipsis and shows its whole text on hover.
void text_item(Context& ui, std::string_view text, const FontId& font, Color32 colour, float height, float room = 0.0f) {
  // The text is laid out whole first, since only that width tells whether it must be cut. A galley
  // without rows counts as fitting, and a room of 0 turns cutting off.
  const GalleyPtr whole = rtl::plain(ui, text, font, colour);
  const bool cut = room > 0.0f && !whole->rows.empty() && whole->size().x > room;
  const GalleyPtr g = cut ? rtl::truncated(ui, text, font, colour, room) : whole;
  // The id comes from the whole text and not from the shortened one, so it stays the same while
  // the panel is resized and the ellipsis moves.
  const ImGuiID id = ui::detail::child_id(ui::detail::window_id("##text"), text);
  const ui::detail::SensedItem it = ui::detail::allocate({g->size().x, height}, id, ui::detail::Sense::Hover);
  record(ui, id, WidgetRole::Label, std::string(text), it.rect, it.hovered, false);
  if (cut && it.hovered) {
    // ImGui does no reordering of right-to-left text, so the string is put in display order first.
    // It is passed as an argument with its length, not as the format, so a percent sign in a label
    // is printed as it stands.
    const std::string shown = rtl::display_order(text);
    ImGui::SetTooltip("%.*s", static_cast<int>(shown.size()), shown.data());
  }
  // The early return comes after allocate and record: an item scrolled out of view still takes its
  // space in the layout and still appears in the recording, and only the painting is skipped.
  if (!it.visible) return;
  ui::detail::WidgetPainter p(ui);
  ui::detail::paint_galley(*p, g, {it.rect.min.x, it.rect.center().y}, Align2::left_center(), colour);
}

// A field label: 11-point text in the theme's text colour.
void field_label(Context& ui, std::string_view text, float room = 0.0f) {
  text_item(ui, text, FontId{11.0f, FontFamily::proportional()}, Tokens::get_or_dark(ui).text, 21.0f, room);
}
void heading(Context& ui, std::string_view text) {
  text_item(ui, text, FontId{13.0f, FontFamily::named("semibold")}, Tokens::get_or_dark(ui).text_strong, 18.0f);
}

// A check box whose label the text layer lays out, drawn as the dialogs' check boxes are: under
// mirrored rows the box stands at the right of its label. Whether it was toggled (then `on` is flipped).
bool check(Context& ui, std::string_view id, std::string_view label, bool& on) {
  if (!dialogs::check_box(ui, label, id, on)) return false;
  on = !on;
  return true;
}

// A numeric field of the panels: no step, presets, spin buttons or range of its own.
NumChange field(Context& ui, std::string_view id, std::optional<double> value, NumKind kind, float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.width = width;
  return f.show_or_clear(ui);
}
// A change has two levels: the outer one says that the field reported something, the inner one
// holds the number. A report without a number is treated like no report, so an emptied field sends
// no command and the attribute keeps its value.
std::optional<double> committed(const NumChange& ch) {
  if (ch && *ch) return **ch;
  return std::nullopt;
}

// A grid of `cols` columns, label and field in turn, with the panels' spacing (6 across, `down`
// between rows). Its columns fit their contents, so one long label (a translation twice the English)
// would push the fields after it past the panel's edge: the labels are cut to what the row has left.
struct Grid {
  // The measurements are taken once, before the table opens, and label_room works from them in
  // each label cell. Columns are expected in pairs, label then field.
  int cols = 2;
  float right = 0.0f;  // the right edge of the room the grid has, in screen points
  float field = 0.0f;  // a field's width, on average over a row's fields
  float share = 0.0f;  // a label's even share of what the fields and the cells' padding leave
};
// The horizontal padding on each side of a cell, so a column costs its content plus 6. The style
// pushed in begin_grid and the sums in label_room both use it and must agree, or the labels are
// cut at the wrong width.
constexpr float kGridPadding = 3.0f;
// Opens the table and returns its measurements, or nothing if ImGui skips it. `fields` is the sum
// of the field widths in one row, so it has to follow the widths the caller passes to its fields.
// With 4 columns, 280 points available and fields of 120 in total, a field averages 60 and a
// label's share is (280 - 120 - 24) / 2 = 68.
std::optional<Grid> begin_grid(std::string_view id, int cols, float down, float fields) {
  // At least one label, so that the divisions below never divide by zero.
  const int labels = std::max(1, cols / 2);
  const float avail = ImGui::GetContentRegionAvail().x;
  // The cursor and the available width must be read before BeginTable; inside the table they
  // describe the current cell and no longer the whole row.
  Grid grid{cols, ImGui::GetCursorScreenPos().x + avail, fields / static_cast<float>(labels),
            (avail - fields - 2.0f * kGridPadding * static_cast<float>(cols)) / static_cast<float>(labels)};
  // BeginTable reads the cell padding from the style, so it is pushed first. It stays pushed until
  // end_grid, and half of `down` above and below each cell adds up to the wanted gap between rows.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(kGridPadding, down * 0.5f));
  // A string view need not end in a null character, which BeginTable's C string must have.
  const std::string label(id);
  const bool open = ImGui::BeginTable(
      label.c_str(), cols, ui::detail::mirrorable_table(ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX));
  // ImGui forbids EndTable after a BeginTable that returned false, so this path takes back only
  // the style and the caller must not call end_grid.
  if (!open) {
    ImGui::PopStyleVar();
    return std::nullopt;
  }
  // From here the caller owes one end_grid call, made inside the branch that received the grid.
  return grid;
}
// The room of the label in the grid's current cell: what is left of the row after the fields and
// labels still to come, each of those labels keeping its even share; at least that share itself, so
// the first label never takes the room of the later ones, and a later one may use what a short first
// column left. Never less than a few letters, even in a panel narrower than its fields.
float label_room(const Grid& grid) {
  // Before the first cell of a row is entered ImGui's column index is -1, which is raised to 0
  // here.
  const int col = std::max(0, ImGui::TableGetColumnIndex());
  const int pairs = std::max(1, grid.cols / 2), pair = std::min(col / 2, pairs - 1);
  // Continuing the example of 280 points: at the row's start this gives 280 - 120 - 24 - 68 = 68,
  // the plain share. If the first label used only 40, the second pair starts at 40 + 60 + 12 = 112
  // and gets 280 - 112 - 60 - 12 = 96, its own 68 plus the 28 the first one left.
  const float left = grid.right - ImGui::GetCursorScreenPos().x - grid.field * static_cast<float>(pairs - pair) -
                     2.0f * kGridPadding * static_cast<float>(grid.cols - col) -
                     grid.share * static_cast<float>(pairs - pair - 1);
  return std::max({grid.share, left, 24.0f});
}
// Call it once for each grid that begin_grid returned, after the last cell. It closes the table
// and then drops the padding pushed for it.
void end_grid() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// ---- Tables ----

using dialogs::character_choices::Labelled;

// The first string of each entry is compared with the "digits" attribute and sent as its new
// value; the second is only a label and goes through the translation when shown.
constexpr std::array<Labelled, 5> kDigits{{{"default", i18n::mark("Default")},
                                           {"arabic", i18n::mark("Arabic")},
                                           {"hindi", i18n::mark("Hindi")},
                                           {"farsi", i18n::mark("Farsi")},
                                           {"native", i18n::mark("Native")}}};

using dialogs::character_choices::kFeatures;
using dialogs::character_choices::kFigures;
using dialogs::character_choices::kLanguages;

// An axis value as the style text writes it: the nearest whole number, halves away from zero.
std::string axis_number(float v) {
  // 2.5 becomes 3 and -2.5 becomes -3. Infinity and NaN give "0", and the clamp keeps the cast
  // below defined, since converting a double outside the range of long long is undefined
  // behaviour.
  const double r = std::round(static_cast<double>(v));
  if (!std::isfinite(r)) return "0";
  return std::to_string(static_cast<long long>(std::clamp(r, -1e15, 1e15)));
}

// Packs the characters with the first one in the highest byte, the form in which a face's
// coordinates carry their tags: "wght" becomes 0x77676874. Only four characters fit; a longer tag
// would lose its first ones, so variable_font_axes checks the length before it calls this.
std::uint32_t tag_bytes(std::string_view tag) {
  std::uint32_t out = 0;
  // Without the cast to unsigned char a negative char would be sign-extended and overwrite the
  // bytes already packed.
  for (const char c : tag) out = (out << 8) | static_cast<unsigned char>(c);
  return out;
}

// The underline or strikethrough options body.
void options_body(CommandContext app, Context& ui, const json::Value* chars, std::string_view n) {
  // `n` is "underline" or "strikethrough" and serves as the prefix of the attribute keys and of
  // the widget ids, so one body edits both lines: "underline" leads to underlineWeight,
  // underlineOffset and underlineColor.
  const std::string& language = app.ui_state.language;
  const auto tr = [&](std::string_view s) { return i18n::tr(language, s); };
  const double size = num(chars, "size").value_or(12.0);
  const double default_offset = size * (n == "underline" ? 0.12 : 0.3);
  const std::string weight_key = std::string(n) + "Weight";
  const std::string offset_key = std::string(n) + "Offset";
  const std::string colour_key = std::string(n) + "Color";
  // Both option bodies can be open at once and both name their table "opts"; the pushed id keeps
  // the two apart. The range form is used because the view need not be null-terminated.
  ImGui::PushID(n.data(), n.data() + n.size());
  // 120 is the sum of the two fields of 60 below.
  if (const auto grid = begin_grid("opts", 4, 4.0f, 120.0f)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, tr("Weight"), label_room(*grid));
    ImGui::TableNextColumn();
    const std::string wid = std::string(n) + "w";
    // A weight below zero is raised to 0 before it is sent, whereas the offset further down goes
    // out as typed and may be negative.
    if (const auto v = committed(field(ui, wid, num(chars, weight_key).value_or(size / 14.0), NumKind::number(" pt", 2), 60.0f))) {
      send_char(app, weight_key, detail::number(std::max(*v, 0.0)));
    }
    ImGui::TableNextColumn();
    field_label(ui, tr("Offset"), label_room(*grid));
    ImGui::TableNextColumn();
    const std::string oid = std::string(n) + "o";
    if (const auto v = committed(field(ui, oid, num(chars, offset_key).value_or(default_offset), NumKind::number(" pt", 2), 60.0f))) {
      send_char(app, offset_key, detail::number(*v));
    }
    end_grid();
  }
  field_label(ui, tr("Color"));
  ImGui::SameLine();
  // An empty name is no colour of its own: the line takes the text's colour.
  std::optional<std::string_view> colour = str(chars, colour_key);
  if (colour && colour->empty()) colour.reset();
  const std::string picker_id = std::string(n) + "c";
  // The callback holds its own copy of the key, because the string is local to this function.
  panels::swatch_picker(app, ui, picker_id, colour, [colour_key](CommandContext a, const std::string& name) {
    send_char(a, colour_key, json::Value(name));
  });
  ImGui::SameLine();
  if (colour) {
    rtl::label(ui, panels::swatch_label(language, *colour));
  } else {
    rtl::label(ui, tr("(Text Color)"));
  }
  ImGui::PopID();
}

// Draws a collapsible header and returns whether it is open. The id is the fixed key and the
// caption only a formatted text, so the header stays open or closed when the interface language
// changes. Nothing is pushed on ImGui's tree stack, so the caller must not call TreePop.
bool section_header(Context& ui, std::string_view key, std::string_view title) {
  const std::string caption = rtl::display_order(title);
  const std::string id(key);
  const bool open = ImGui::TreeNodeEx(id.c_str(), ImGuiTreeNodeFlags_CollapsingHeader | ImGuiTreeNodeFlags_NoTreePushOnOpen,
                                      "%s", caption.c_str());
  // LastItemData belongs to the item submitted last, so the rectangle and id have to be read
  // before another widget is submitted. The same holds at the other places here that read it.
  const ImRect bb = GImGui->LastItemData.Rect;
  record(ui, GImGui->LastItemData.ID, WidgetRole::Button, std::string(title), {ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)},
         ImGui::IsItemHovered(), open);
  return open;
}

}  // namespace

// Shows one slider for each axis of the current font and, if one moved, sends a new fontStyle
// holding the coordinates of all the axes. The face supplies the starting positions, so the
// sliders follow the document and no state is kept between frames.
void variable_font_axes(CommandContext app, Context& ui, std::string_view family, std::string_view style) {
  const DocState* doc = app.session().active_doc();
  const fonts::ScopedFonts view = app.session().fonts().scoped(doc != nullptr ? doc->document->font_scope : 0);
  const std::vector<fonts::VariationAxis> axes = view.axes(family, style);
  // A font without axes adds nothing to the panel, not even the caption.
  if (axes.empty()) return;
  const std::string base = fonts::base_style(style);
  const fonts::FaceRef face = view.face(family, style);
  // Runs parallel to `axes`: index i is the same axis in both. Each entry starts at the axis
  // default and takes the face's own coordinate if one carries the same tag.
  std::vector<float> values;
  values.reserve(axes.size());
  for (const fonts::VariationAxis& a : axes) {
    float v = a.def;
    if (a.tag.size() == 4 && face) {
      const std::uint32_t tag = tag_bytes(a.tag);
      for (const fonts::VariationCoord& c : face->coords()) {
        if (c.tag == tag) v = static_cast<float>(c.value);
      }
    }
    values.push_back(v);
  }
  text_item(ui, i18n::tr(app.ui_state.language, "Variable Font"), FontId{11.0f, FontFamily::proportional()},
            Tokens::get_or_dark(ui).text, 16.0f);
  bool changed = false;
  if (const auto grid = begin_grid("vf_axes", 2, 2.0f, 150.0f)) {
    for (std::size_t i = 0; i < axes.size(); ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      field_label(ui, axes[i].name, label_room(*grid));
      ImGui::TableNextColumn();
      // The sliders share the label "##axis", so the index is what gives each its own id; without
      // it, dragging one would be taken for dragging another.
      ImGui::PushID(static_cast<int>(i));
      // The 150 appears here, in the mirroring guard and as the field width given to begin_grid;
      // the three have to change together.
      ImGui::SetNextItemWidth(150.0f);
      // The slider works on a copy. The entry in `values` is written only when the user moves the
      // slider, so a frame without input leaves the face's coordinates as they were.
      float v = values[i];
      bool slid = false;
      {
        const ui::detail::MirroredItem mirrored(150.0f);
        slid = ImGui::SliderFloat("##axis", &v, axes[i].min, axes[i].max, "%.0f");
      }
      if (slid) {
        values[i] = std::clamp(std::round(v), axes[i].min, axes[i].max);
        changed = true;
      }
      const ImRect bb = GImGui->LastItemData.Rect;
      if (ui.widget_recording()) {
        WidgetRecord r{Id{GImGui->LastItemData.ID}, WidgetRole::Other, "axis " + axes[i].tag,
                       {ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)}, WidgetState{}};
        r.value = values[i];
        r.range = std::pair<double, double>(axes[i].min, axes[i].max);
        r.step = 1.0;
        ui.record_widget(std::move(r));
      }
      ImGui::PopID();
    }
    end_grid();
  }
  // The command runs after the grid is closed, at most once a frame, and not at all while no
  // slider moves.
  if (!changed) return;
  std::string list;
  // Each axis is written, moved or not, because the style text is replaced as a whole. Base "Bold"
  // with 650 and 100 on the axes wght and wdth gives "Bold {wght:650,wdth:100}".
  for (std::size_t i = 0; i < axes.size(); ++i) {
    if (i > 0) list += ',';
    list += axes[i].tag + ":" + axis_number(values[i]);
  }
  send_char(app, "fontStyle", json::Value(base + " {" + list + "}"));
}

// The body of the OpenType popup: feature check boxes, a radio group for the figures and a nested
// list of stylistic sets. The ticks are derived from `features` as passed in, and each click runs
// one type.openType command that carries just the part that changed.
void open_type_menu(CommandContext app, Context& ui, std::span<const std::string> features) {
  const std::string& language = app.ui_state.language;
  // An invisible item of no height that gives the popup a width of at least 220.
  ImGui::Dummy(ImVec2(220.0f, 0.0f));
  // Set by a click and acted on at the end, so the rest of the menu is still submitted in the
  // frame of the click. The nested menu's body shares it by reference.
  bool done = false;
  for (const Labelled& f : kFeatures) {
    bool on = otf::is_on(features, f.value);
    if (check(ui, f.value, i18n::tr(language, f.label), on)) {
      json::Object params;
      params.insert_or_assign("feature", json::Value(std::string(f.value)));
      // check has already flipped `on`, so this is the new state and not the one that was drawn.
      params.insert_or_assign("on", json::Value(on));
      (void)app.run("type.openType", json::Value(std::move(params)));
      done = true;
    }
  }
  ImGui::Separator();
  const std::string_view figures = otf::figures(features);
  for (const Labelled& f : kFigures) {
    // As the check boxes above: under mirrored rows the button at the right of its label.
    if (dialogs::radio(ui, i18n::tr(language, f.label), "fig" + std::string(f.value), figures == f.value)) {
      json::Object params;
      params.insert_or_assign("figures", json::Value(std::string(f.value)));
      (void)app.run("type.openType", json::Value(std::move(params)));
      done = true;
    }
  }
  ImGui::Separator();
  // A bit mask in which set n is bit n - 1: the value 5, binary 101, means sets 1 and 3.
  const std::uint32_t sets = otf::stylistic_sets(features);
  menus::menu_button(ui, rtl::WidgetText(std::string(i18n::tr(language, "Stylistic Sets"))), [&] {
    for (std::uint32_t n = 1; n <= 20; ++n) {
      bool on = (sets >> (n - 1)) & 1u;
      const std::string label = std::string(i18n::tr(language, "Set")) + " " + std::to_string(n);
      if (check(ui, "ss" + std::to_string(n), label, on)) {
        json::Array list;
        // The command takes the complete list of sets, so it is rebuilt from the mask with only
        // the clicked one replaced. With 1 and 3 on, clicking 2 sends [1, 2, 3] and clicking 3
        // sends [1].
        for (std::uint32_t k = 1; k <= 20; ++k) {
          const bool k_on = k == n ? on : ((sets >> (k - 1)) & 1u) != 0;
          if (k_on) list.emplace_back(static_cast<std::uint64_t>(k));
        }
        json::Object params;
        params.insert_or_assign("stylisticSets", json::Value(std::move(list)));
        (void)app.run("type.openType", json::Value(std::move(params)));
        done = true;
      }
    }
    // Closes the nested popup; the call after this body then closes the OpenType menu itself.
    if (done) ImGui::CloseCurrentPopup();
  });
  if (done) ImGui::CloseCurrentPopup();
}

// The rows of the language drop-down. It must be called inside an open popup, since a choice
// closes the current one. The entries of kLanguages serve both as the stored attribute value and
// as the text to translate, so rewording one changes what is written to the document.
void language_menu(CommandContext app, Context& ui, std::string_view current) {
  const std::string& language = app.ui_state.language;
  std::optional<std::string_view> chosen;
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool selected = kLanguages[i] == current;
    const std::string_view label = i18n::tr(language, kLanguages[i]);
    // The row has an empty label and ImGui draws only its highlight; the name is painted over it
    // afterwards by the text layer. With equal labels the rows depend on the pushed index for
    // their ids.
    if (ImGui::Selectable("##lang", selected, 0, ImVec2(160.0f, 20.0f))) chosen = kLanguages[i];
    const ImRect bb = GImGui->LastItemData.Rect;
    const Rect row{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)};
    record(ui, GImGui->LastItemData.ID, WidgetRole::MenuItem, std::string(label), row, ImGui::IsItemHovered(), selected);
    if (ImGui::IsItemVisible()) {
      const Tokens t = Tokens::get_or_dark(ui);
      ui::detail::WidgetPainter p(ui);
      ui::detail::paint_galley(*p, rtl::plain(ui, label, FontId{12.0f, FontFamily::proportional()}, t.text),
                           {row.min.x + 4.0f, row.center().y}, Align2::left_center(), t.text);
    }
    ImGui::PopID();
  }
  // Acting after the loop lets each row be submitted and each PopID run before the document
  // changes.
  if (chosen) {
    send_char(app, "language", json::Value(std::string(*chosen)));
    ImGui::CloseCurrentPopup();
  }
}

// Draws the Character panel from a snapshot of the selection's attributes and answers each edit
// with a command. The controls hold no state of their own, and the snapshot is not reread after a
// command, so a changed value shows from the next frame on.
void character_panel(CommandContext app, Context& ui) {
  // The ImGui context is made current before the first direct ImGui call. SkipItems is set when
  // the window is collapsed or otherwise not drawn, and then the attributes are not even gathered.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string& language = app.ui_state.language;
  const auto tr = [&](std::string_view s) { return i18n::tr(language, s); };
  // A local value that the pointers and string views taken below refer to, so it has to live until
  // the end of the function.
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) {
    rtl::label(ui, tr(kNoSelection));
    return;
  }
  const json::Value* chars = panels::char_attrs(*attrs);
  // A value that is not an object is treated like a missing one, so the readers below deal with
  // only two cases: an attribute object or a null pointer.
  if (chars != nullptr && chars->if_object() == nullptr) chars = nullptr;
  const json::Value* para = attrs->find("para");
  if (para != nullptr && para->if_object() == nullptr) para = nullptr;
  const std::string family(str(chars, "fontFamily").value_or(""));
  const std::string style(str(chars, "fontStyle").value_or(""));

  heading(ui, tr("Character"));
  if (const auto chosen = panels::font_combo(app, ui, "font_family", family, 220.0f)) {
    panels::apply_font_family(app, *chosen);
  }
  panels::font_style_picker(app, ui, family, style, 220.0f);
  // Without a family name there is no font whose axes could be looked up.
  if (!family.empty()) variable_font_axes(app, ui, family, style);

  // Language.
  field_label(ui, tr("Language"));
  ImGui::SameLine();
  const std::string_view lang = str(chars, "language").value_or("English: USA");
  if (panels::begin_combo(ui, "char_language", tr(lang), 170.0f)) {
    language_menu(app, ui, lang);
    ImGui::EndCombo();
  }

  // Digits, where they matter.
  const std::string_view digits = str(chars, "digits").value_or("default");
  // The drop-down appears for right-to-left paragraphs, and also wherever another choice than the
  // default is stored, so that such a choice can be taken back after the direction has changed.
  // Comparing with an optional makes a missing direction simply unequal.
  if (digits != "default" || str(para, "direction") == std::optional<std::string_view>("rightToLeft")) {
    field_label(ui, tr("Digits"));
    ImGui::SameLine();
    // Stays in place if the stored value matches none of the entries.
    std::string_view face = "Default";
    for (const Labelled& d : kDigits) {
      if (d.value == digits) face = d.label;
    }
    if (panels::begin_combo(ui, "char_digits", tr(face), 120.0f)) {
      std::optional<std::string_view> chosen;
      for (std::size_t i = 0; i < kDigits.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool selected = kDigits[i].value == digits;
        const std::string label = std::string(tr(kDigits[i].label)) + "##digit";
        if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) chosen = kDigits[i].value;
        const ImRect bb = GImGui->LastItemData.Rect;
        record(ui, GImGui->LastItemData.ID, WidgetRole::MenuItem, std::string(tr(kDigits[i].label)),
               {ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)}, ImGui::IsItemHovered(), selected);
        ImGui::PopID();
      }
      // The popup is closed and the combo ended before the command runs, so ImGui's stack is
      // balanced by the time the document changes.
      if (chosen) ImGui::CloseCurrentPopup();
      ImGui::EndCombo();
      if (chosen) send_char(app, "digits", json::Value(std::string(*chosen)));
    }
  }

  // Size, leading, tracking and baseline shift.
  const std::optional<double> size = num(chars, "size");
  const detail::ShownLeading leading = detail::shown_leading(chars, para);
  const bool fixed = leading.fixed;
  const std::optional<double> leading_value = leading.value;
  // 130 is 60 for the left field plus 70 for the right one, which begin_grid averages to 65 for
  // its estimate of the label room.
  if (const auto grid = begin_grid("chargrid", 4, 4.0f, 130.0f)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, tr("Size"), label_room(*grid));
    ImGui::TableNextColumn();
    if (const auto v = committed(field(ui, "pcs", size, NumKind::number(" pt", 2), 60.0f))) {
      send_char(app, "size", detail::number(*v));
    }
    ImGui::TableNextColumn();
    field_label(ui, tr("Leading"), label_room(*grid));
    ImGui::TableNextColumn();
    // The suffix tells a leading set in points from a computed one, which is shown as a number
    // with "(auto)" behind it.
    const std::string_view suffix = fixed ? std::string_view(" pt") : tr(" (auto)");
    if (const auto v = committed(field(ui, "pcl", leading_value, NumKind::number(suffix, 2), 70.0f))) {
      // The typed number is sent with the kind "points", so committing a value over an automatic
      // leading turns it into a fixed one.
      json::Object l;
      l.insert_or_assign("kind", json::Value("points"));
      l.insert_or_assign("value", detail::number(*v));
      send_char(app, "leading", json::Value(std::move(l)));
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, tr("Tracking"), label_room(*grid));
    ImGui::TableNextColumn();
    if (const auto v = committed(field(ui, "pct", num(chars, "tracking"), NumKind::number("", 0), 60.0f))) {
      send_char(app, "tracking", detail::number(*v));
    }
    ImGui::TableNextColumn();
    field_label(ui, tr("Baseline"), label_room(*grid));
    ImGui::TableNextColumn();
    if (const auto v = committed(field(ui, "pcb", num(chars, "baselineShift"), NumKind::number(" pt", 2), 70.0f))) {
      send_char(app, "baselineShift", detail::number(*v));
    }
    end_grid();
  }

  // The text's fill.
  field_label(ui, tr("Color"));
  ImGui::SameLine();
  const std::optional<std::string_view> fill = str(chars, "fill");
  panels::swatch_picker(app, ui, "tfill", fill, [](CommandContext a, const std::string& name) {
    send_char(a, "fill", json::Value(name));
  });
  if (fill && !fill->empty()) {
    ImGui::SameLine();
    rtl::label(ui, panels::swatch_label(language, *fill));
  }

  // The toggles.
  {
    const fonts::ScopedFonts view =
        app.session().fonts().scoped(app.session().active_doc() != nullptr ? app.session().active_doc()->document->font_scope : 0);
    fonts::Traits traits = view.traits_of(family, style);
    // A variable style's weight is its wght coordinate, not the weight its name's words stand for.
    if (style.find('{') != std::string::npos) {
      if (const fonts::FaceRef face = view.face(family, style)) {
        for (const fonts::VariationCoord& c : face->coords()) {
          // A style such as "Light {wght:700}" would otherwise be judged by the word Light; with
          // the coordinate, 700 passes the threshold of 650 and the B button lights.
          if (c.tag == tag_bytes("wght")) traits.weight = static_cast<float>(c.value);
        }
      }
    }
    // The tooltip of a command that may have a shortcut: the translated label, followed by the
    // keys in brackets if one is assigned.
    const auto tip = [&](std::string_view label, std::string_view command) {
      std::string out(tr(label));
      if (const std::optional<std::string> s = menus::shortcut_of(app.session(), app.ui_state, command)) out += " (" + menus::shortcut_text(*s) + ")";
      return out;
    };
    const bool caps = str(chars, "capitalization") == std::optional<std::string_view>("allCaps");
    const bool underline = flag(chars, "underline");
    const bool strike = flag(chars, "strikethrough");
    const bool superscript = str(chars, "position") == std::optional<std::string_view>("superscript");
    const Tokens t = Tokens::get_or_dark(ui);
    // The threshold lies between semibold and bold: 600 leaves the button up, 700 presses it. Bold
    // and italic go through their own commands, while the toggles after them write an attribute
    // with the opposite of the state shown.
    if (detail::text_toggle(ui, "B", traits.weight >= 650.0f, tip("Bold", "type.bold"), FontId{12.0f, FontFamily::named("semibold")},
                    t.text_strong)) {
      (void)app.run("type.bold", json::Value(json::Object()));
    }
    ImGui::SameLine();
    if (detail::text_toggle(ui, "I", traits.italic, tip("Italic", "type.italic"))) {
      (void)app.run("type.italic", json::Value(json::Object()));
    }
    ImGui::SameLine();
    if (detail::text_toggle(ui, "TT", caps, tr("All Caps"))) send_char(app, "capitalization", json::Value(caps ? "normal" : "allCaps"));
    ImGui::SameLine();
    if (detail::text_toggle(ui, "U", underline, tr("Underline"))) send_char(app, "underline", json::Value(!underline));
    ImGui::SameLine();
    if (detail::text_toggle(ui, "S", strike, tr("Strikethrough"))) send_char(app, "strikethrough", json::Value(!strike));
    ImGui::SameLine();
    if (detail::text_toggle(ui, "T\xc2\xb9", superscript, tr("Superscript"))) {
      send_char(app, "position", json::Value(superscript ? "normal" : "superscript"));
    }
    ImGui::SameLine();
    // Collects the names of the features for the menu; entries that are not strings are passed
    // over, and a missing list leaves the vector empty.
    std::vector<std::string> features;
    if (const json::Value* list = member(chars, "otfFeatures"); list != nullptr && list->if_array() != nullptr) {
      for (const json::Value& v : *list->if_array()) {
        if (const auto s = v.as_string()) features.emplace_back(*s);
      }
    }
    menus::menu_button(ui, rtl::WidgetText(std::string("OpenType")), [&] { open_type_menu(app, ui, features); });
  }

  // The header is submitted only while the attribute is on, because the flag is tested first, and
  // its body only while the header is open.
  if (flag(chars, "underline") && section_header(ui, "underline", tr("Underline Options"))) {
    options_body(app, ui, chars, "underline");
  }
  if (flag(chars, "strikethrough") && section_header(ui, "strikethrough", tr("Strikethrough Options"))) {
    options_body(app, ui, chars, "strikethrough");
  }
}

namespace {

// The Paragraph panel's own alignment buttons: the alignment (an index into the shared names) and
// its icon.
struct AlignButton {
  // An index into detail::kAlignmentNames, which supplies both the value sent and the tooltip.
  // Reordering that table changes what the buttons do.
  std::size_t alignment;
  std::string_view icon;
};
// The indices are not consecutive: the fifth button uses entry 6, and entries 4 and 5 have no
// button in this panel.
constexpr std::array<AlignButton, 5> kAlignButtons{{
    {0, "align-left"}, {1, "align-center"}, {2, "align-right"}, {3, "align-justify"}, {6, "align-justify-all"}}};

// A whole number for a drop-cap field: the fraction dropped, at least 0, at most the limit.
double whole(double v, double limit) { return std::min(std::trunc(std::max(v, 0.0)), limit); }

}  // namespace

// Works like the Character panel, from a snapshot of the attributes with a command for each edit,
// but also needs the active document for its unit and its swatches.
void paragraph_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string& language = app.ui_state.language;
  const auto tr = [&](std::string_view s) { return i18n::tr(language, s); };
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  const DocState* doc = app.session().active_doc();
  if (!attrs || doc == nullptr) {
    rtl::label(ui, tr(kNoSelection));
    return;
  }
  const json::Value* para = attrs->find("para");
  if (para != nullptr && para->if_object() == nullptr) para = nullptr;
  // A missing alignment is taken as left, so that the left button shows pressed and the direction
  // change below has something to mirror.
  const std::string_view align = detail::alignment_or_left(str(para, "align"));

  // The six indent and spacing fields below all show their lengths in this unit.
  const Unit unit = doc->document->settings.horizontal_units;
  // The choices of the shading and border drop-downs, gathered once for both, without the hidden
  // swatches. These are views of the document's names; the chosen one is copied into a string
  // before it is sent.
  std::vector<std::string_view> swatches;
  for (const Swatch& s : doc->document->swatches) {
    if (!s.hidden) swatches.push_back(s.name);
  }

  // Header and its menu.
  heading(ui, tr("Paragraph"));
  // Puts the button 28 points from the right edge. The maximum stops it from being placed left of
  // the line's start when the panel is narrower than that.
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 28.0f, ImGui::GetCursorPosX()));
  menus::menu_button(ui, rtl::WidgetText(std::string("\xe2\x98\xb0")), [&] {
    const std::string label = std::string(tr("Paragraph Rules\xe2\x80\xa6")) + "##rules";
    const bool clicked = ImGui::Selectable(rtl::display_order(label).c_str());
    const ImRect bb = GImGui->LastItemData.Rect;
    record(ui, GImGui->LastItemData.ID, WidgetRole::MenuItem, std::string(tr("Paragraph Rules\xe2\x80\xa6")),
           {ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)}, ImGui::IsItemHovered(), false);
    if (clicked) {
      (void)app.run("app.paragraphRulesDialog", json::Value(json::Object()));
      ImGui::CloseCurrentPopup();
    }
  });

  // Alignment.
  for (std::size_t i = 0; i < 5; ++i) {
    if (i > 0) ImGui::SameLine();
    const detail::AlignmentName& a = detail::kAlignmentNames[kAlignButtons[i].alignment];
    if (icons::button(ui, kAlignButtons[i].icon, a.value == align, tr(a.tooltip), 24.0f).clicked) {
      send_para(app, "align", json::Value(std::string(a.value)));
    }
  }

  // Direction.
  const bool rtl_dir = str(para, "direction") == std::optional<std::string_view>("rightToLeft");
  field_label(ui, tr("Direction"));
  ImGui::SameLine();
  // Both results are stored before they are tested, so that both buttons are submitted in each
  // frame, whichever is clicked.
  const bool to_ltr = detail::text_toggle(ui, tr("Left to Right"), !rtl_dir, "");
  ImGui::SameLine();
  const bool to_rtl = detail::text_toggle(ui, tr("Right to Left"), rtl_dir, "");
  // A click on the direction already in force does nothing; otherwise it would mirror the
  // alignment without any change of direction.
  if ((to_ltr && rtl_dir) || (to_rtl && !rtl_dir)) {
    // Left and right swap along with the direction, so text at its starting edge stays there: a
    // left-aligned paragraph becomes right-aligned when switched to right-to-left. Centred and
    // justified ones keep their alignment.
    const std::string_view mirrored = align == "right" ? "left" : align == "left" ? "right" : align;
    json::Object o;
    o.insert_or_assign("direction", json::Value(rtl_dir ? "leftToRight" : "rightToLeft"));
    o.insert_or_assign("align", json::Value(std::string(mirrored)));
    send_para(app, std::move(o));
  }

  // Indents, spaces and drop caps.
  struct Pair {
    std::string_view label, key;
  };
  // One inner array for each row of the grid, two label and key pairs across. The position also
  // makes the field's id: row 1, second column is "pp1b".
  static constexpr std::array<std::array<Pair, 2>, 3> kLengths{{
      {{{i18n::mark("Left"), "leftIndent"}, {i18n::mark("Right"), "rightIndent"}}},
      {{{i18n::mark("First"), "firstLineIndent"}, {i18n::mark("Last"), "lastLineIndent"}}},
      {{{i18n::mark("Before"), "spaceBefore"}, {i18n::mark("After"), "spaceAfter"}}},
  }};
  // 128 is the sum of the two fields of 64 in a row; the drop-cap row keeps to the same width.
  if (const auto grid = begin_grid("paragrid", 4, 4.0f, 128.0f)) {
    for (std::size_t r = 0; r < kLengths.size(); ++r) {
      ImGui::TableNextRow();
      for (std::size_t c = 0; c < 2; ++c) {
        const Pair& p = kLengths[r][c];
        ImGui::TableNextColumn();
        field_label(ui, tr(p.label), label_room(*grid));
        ImGui::TableNextColumn();
        const std::string id = "pp" + std::to_string(r) + (c == 0 ? "a" : "b");
        if (const auto v = committed(field(ui, id, num(para, p.key), NumKind::length(unit), 64.0f))) {
          send_para(app, p.key, detail::number(*v));
        }
      }
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    field_label(ui, tr("Drop Lines"), label_room(*grid));
    ImGui::TableNextColumn();
    if (const auto v = committed(field(ui, "ppdl", num(para, "dropCapLines"), NumKind::number("", 0), 64.0f))) {
      // The attribute is a whole number, so 3.7 is stored as 3, -2 as 0 and 40 as 25. The
      // character count is treated alike, with 150 as its limit.
      send_para(app, "dropCapLines", json::Value(static_cast<std::int64_t>(whole(*v, 25.0))));
    }
    ImGui::TableNextColumn();
    field_label(ui, tr("Drop Chars"), label_room(*grid));
    ImGui::TableNextColumn();
    if (const auto v = committed(field(ui, "ppdc", num(para, "dropCapChars"), NumKind::number("", 0), 64.0f))) {
      send_para(app, "dropCapChars", json::Value(static_cast<std::int64_t>(whole(*v, 150.0))));
    }
    end_grid();
  }

  // Hyphenation and the baseline grid.
  bool hyphenate = flag(para, "hyphenate", true);
  if (check(ui, "hyph", tr("Hyphenate"), hyphenate)) send_para(app, "hyphenate", json::Value(hyphenate));
  ImGui::SameLine();
  // Only "allLines" ticks the box; any other stored value shows as off. Unticking writes "none"
  // and does not remove the key.
  bool grid = str(para, "gridAlign") == std::optional<std::string_view>("allLines");
  if (check(ui, "grid", tr("Align to baseline grid"), grid)) send_para(app, "gridAlign", json::Value(grid ? "allLines" : "none"));

  // Composer.
  const bool single = str(para, "composer") == std::optional<std::string_view>("singleLine");
  field_label(ui, tr("Composer"));
  ImGui::SameLine();
  if (detail::text_toggle(ui, tr("Paragraph"), !single, "")) send_para(app, "composer", json::Value("paragraph"));
  ImGui::SameLine();
  if (detail::text_toggle(ui, tr("Single-line"), single, "")) send_para(app, "composer", json::Value("singleLine"));

  // Shading and border.
  struct Box {
    std::string_view label, on_key, colour_key;
  };
  static constexpr std::array<Box, 2> kBoxes{{{"Shading", "shadingOn", "shadingColor"}, {"Border", "borderOn", "borderColor"}}};
  for (const Box& b : kBoxes) {
    // check flips `on` when clicked, so the test below already sees the new state and the colour
    // drop-down appears or goes in the same frame.
    bool on = flag(para, b.on_key);
    if (check(ui, b.on_key, tr(b.label), on)) send_para(app, b.on_key, json::Value(on));
    if (on) {
      ImGui::SameLine();
      const std::string_view colour = str(para, b.colour_key).value_or("[Black]");
      // The two boxes both call their combo "pbs"; the pushed label keeps them apart.
      ImGui::PushID(b.label.data(), b.label.data() + b.label.size());
      if (panels::begin_combo(ui, "pbs", panels::swatch_label(app.ui_state.language, colour), 110.0f)) {
        std::optional<std::string_view> chosen;
        // Only the rows in view are submitted, which keeps a long swatch list cheap. The clipper
        // steps by a single row height, so the rows must stay equally tall; rows out of view are
        // not recorded either.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(std::min<std::size_t>(swatches.size(), INT32_MAX)));
        while (clipper.Step()) {
          for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::PushID(i);
            const std::string_view name = swatches[static_cast<std::size_t>(i)];
            const std::string_view shown = panels::swatch_label(app.ui_state.language, name);
            const bool selected = name == colour;
            if (ImGui::Selectable("##swatch", selected)) chosen = name;
            const ImRect bb = GImGui->LastItemData.Rect;
            const Rect row{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)};
            record(ui, GImGui->LastItemData.ID, WidgetRole::MenuItem, std::string(shown), row, ImGui::IsItemHovered(), selected);
            if (ImGui::IsItemVisible()) {
              const Tokens t = Tokens::get_or_dark(ui);
              ui::detail::WidgetPainter p(ui);
              // A name wider than the drop-down is cut off at its row's edge.
              ClipScope clip(*p, row);
              ui::detail::paint_galley(*p, rtl::plain(ui, shown, FontId{12.0f, FontFamily::proportional()}, t.text),
                                   {row.min.x + 2.0f, row.center().y}, Align2::left_center(), t.text);
            }
            ImGui::PopID();
          }
        }
        if (chosen) ImGui::CloseCurrentPopup();
        ImGui::EndCombo();
        if (chosen) send_para(app, b.colour_key, json::Value(std::string(*chosen)));
      }
      ImGui::PopID();
    }
    ImGui::SameLine();
    // This field follows its check box whether or not the box is ticked: the tint for shading, the
    // line weight for the border.
    if (b.on_key == "shadingOn") {
      const std::optional<double> tint = num(para, "shadingTint");
      // The tint is stored as a fraction and edited in percent: 0.5 shows as 50, and typing 120 is
      // stored as 1.0 because of the clamp.
      const std::optional<double> shown = tint ? std::optional<double>(*tint * 100.0) : std::nullopt;
      if (const auto v = committed(field(ui, "pshtint", shown, NumKind::number("%", 0), 46.0f))) {
        send_para(app, "shadingTint", detail::number(std::clamp(*v / 100.0, 0.0, 1.0)));
      }
    } else {
      const json::Value* weights = member(para, "borderWeights");
      std::optional<double> w;
      // The first side stands for all four; a missing or empty list leaves the field without a
      // value.
      if (weights != nullptr && weights->if_array() != nullptr && !weights->if_array()->empty()) w = (*weights->if_array())[0].as_f64();
      if (const auto v = committed(field(ui, "pbw", w, NumKind::number(" pt", 2), 50.0f))) {
        send_para(app, "borderWeights", four(std::max(*v, 0.0)));
      }
    }
  }

  // Offsets, while shading or a border is on.
  if (flag(para, "shadingOn") || flag(para, "borderOn")) {
    const auto first = [&](std::string_view key) -> std::optional<double> {
      const json::Value* a = member(para, key);
      if (a == nullptr || a->if_array() == nullptr || a->if_array()->empty()) return std::nullopt;
      return (*a->if_array())[0].as_f64();
    };
    // One field serves both lists. The border's offset is shown if there is one, otherwise the
    // shading's, and a committed value is written to both in a single command.
    std::optional<double> offset = first("borderOffsets");
    if (!offset) offset = first("shadingOffsets");
    field_label(ui, tr("Offsets"));
    ImGui::SameLine();
    if (const auto v = committed(field(ui, "pbo", offset, NumKind::number(" pt", 2), 50.0f))) {
      json::Object o;
      o.insert_or_assign("borderOffsets", four(*v));
      o.insert_or_assign("shadingOffsets", four(*v));
      send_para(app, std::move(o));
    }
  }

  // Paragraph style.
  const auto count = [&](std::string_view key) -> std::uint64_t {
    const json::Value* v = attrs->find(key);
    return v != nullptr ? v->as_u64().value_or(0) : 0;
  };
  field_label(ui, tr("Style"));
  ImGui::SameLine();
  const std::string_view current = str(&*attrs, "paragraphStyle").value_or("");
  // The picker is told whether the text departs from its style, which is so as soon as either
  // count, paragraph or character overrides, is above zero.
  panels::para_style_picker(app, ui, current, count("paraOverrides") + count("charOverrides") != 0, 190.0f);
}

}  // namespace qv::ui::properties
