// The task bar's text controls: the attributes at the text selection read from one
// "type.selectionAttrs" a frame, each change one "type.char" or "type.para" with a single attribute
// (the family through the font menu's own command), Fit Text as "object.textFrameOptions". A value the
// answer lacks, or holds as another JSON type, is a mixed value.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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
#include "ui/chrome/control_kit.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panels.hpp"
#include "ui/taskbar/bar_kit.hpp"
#include "ui/taskbar/taskbar.hpp"

namespace qv::ui::taskbar {

namespace {

using detail::Sense;
using detail::SensedItem;

constexpr std::string_view kDash = "\u2014";

// Takes a null object, or a value that is no JSON object, and answers null for both, so lookups
// can be chained without a check at each step: text_controls hands it whatever char_attrs
// returned.
const json::Value* member_of(const json::Value* object, std::string_view key) {
  return object != nullptr && object->if_object() != nullptr ? object->find(key) : nullptr;
}
// The text under `key`, none when it is missing or no text (a mixed value).
std::optional<std::string> text_member(const json::Value* object, std::string_view key) {
  const json::Value* v = member_of(object, key);
  if (v == nullptr) return std::nullopt;
  const auto s = v->as_string();
  return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
}

struct AutoSize {
  std::string_view label, value;
};
constexpr std::array<AutoSize, 4> kAutoSizes{{{"Off", "off"},
                                             {"Height Only", "heightOnly"},
                                             {"Width Only", "widthOnly"},
                                             {"Height and Width", "heightAndWidth"}}};

struct AlignEntry {
  std::string_view label, value;
};
// Holds fewer alignments than align_icon knows: a paragraph set to rightJustified or
// centerJustified gets the justify icon but has no row here, so its menu opens with nothing
// marked.
constexpr std::array<AlignEntry, 5> kAlignments{{{"Align Left", "left"},
                                                {"Align Center", "center"},
                                                {"Align Right", "right"},
                                                {"Justify", "leftJustified"},
                                                {"Justify All", "fullyJustified"}}};

constexpr double kSizePresets[] = {6, 8, 9, 10, 11, 12, 14, 18, 24, 30, 36, 48, 60, 72};

void auto_size(CommandContext app, std::string_view value) {
  json::Object args;
  args.insert_or_assign("autoSize", json::Value(std::string(value)));
  (void)app.run("object.textFrameOptions", json::Value(std::move(args)));
}

// One menu row per entry, each a toolkit button with its translated label laid out for the
// interface's direction (and marked when `marked` says so): the index clicked, if any, after which
// the menu closes.
template <typename Entries, typename Marked>
std::optional<std::size_t> menu_rows(Context& ui, std::string_view lang, const Entries& entries, Marked marked) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string label(i18n::tr(lang, entries[i].label));
    // ImGui hashes the whole string for the ID but draws only what comes before "##", so the index
    // keeps two rows apart even where their translations are the same.
    const std::string id = label + "##task_bar_entry" + std::to_string(i);
    const bool on = marked(entries[i].value);
    // The flag turns off ImGui's own closing on a click; CloseCurrentPopup after the loop does it
    // instead. That call acts on the popup being built, so menu_rows must run between BeginPopupEx
    // and EndPopup, as it does inside popup_under.
    const bool clicked = ImGui::Selectable(rtl::display_order(id).c_str(), on,
                                           ImGuiSelectableFlags_DontClosePopups);
    if (ui.widget_recording()) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      // The recorded label is the translated text without the ID suffix and before display
      // ordering, so a test finds the row by exactly what i18n::tr returned.
      ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, label, {{a.x, a.y}, {b.x, b.y}},
                        WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), on, false}});
    }
    if (clicked) chosen = i;
  }
  if (chosen) ImGui::CloseCurrentPopup();
  return chosen;
}

// The popup of `opener` under it, holding `rows`; whatever `rows` returns, or none while it is shut.
template <typename Rows>
auto popup_under(const Response& opener, std::string_view name, Rows rows) -> decltype(rows()) {
  const std::optional<ImGuiID> popup = detail::button_popup(opener, name);
  // Both early returns give an empty value of whatever type `rows` returns, which for menu_rows
  // means no choice. A new `rows` callable therefore needs a result that can be
  // default-constructed.
  if (!popup) return {};
  // Has to come before BeginPopupEx, which uses the position up. The popup's top-left corner lands
  // on the opener's bottom-left one.
  ImGui::SetNextWindowPos(detail::im(Pos2{opener.rect.min.x, opener.rect.max.y}));
  // EndPopup may be called only when this returned true, so the false branch leaves without it.
  if (!ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
    return {};
  }
  auto chosen = rows();
  ImGui::EndPopup();
  return chosen;
}

// The Fit Text split button: the main part fits the frame's height, the segment opens the menu of
// every fitting.
void fit_text(CommandContext app, Context& ui, const Tokens& t) {
  const std::string_view lang = app.ui_state.language;
  const std::string caption(i18n::tr(lang, "Fit Text"));
  const GalleyPtr galley = rtl::plain(ui, caption, FontId{11.0f, FontFamily::proportional()}, t.text);
  const float caption_w = galley && !galley->rows.empty() ? galley->size().x : 0.0f;
  kit::next(21.0f);
  // Takes the layout space and senses hovering only; clicks are sensed on the two parts below. 26
  // points hold the icon and the gaps around it (5 + 16 + 5), 8 follow the caption and 18 make the
  // menu segment. A caption 40 points wide gives 92 in all: 74 for the main part and 18 for the
  // segment.
  const SensedItem whole = detail::allocate({caption_w + 26.0f + 8.0f + 18.0f, 21.0f}, 0, Sense::Hover);
  const Rect r = whole.rect;
  const float xs = r.max.x - 18.0f;
  const ImGuiID parent = detail::window_id("split");
  const SensedItem main = detail::sense_rect({r.min, {xs, r.max.y}}, detail::child_id(parent, caption), Sense::Click);
  // Both parts use the same caption for their ID, so they are hashed under different parents,
  // "split" and "splitseg", to stay apart.
  const SensedItem segment =
      detail::sense_rect({{xs, r.min.y}, r.max}, detail::child_id(detail::window_id("splitseg"), caption), Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{main.id}, WidgetRole::Button, caption, main.rect, WidgetState{true, main.hovered, main.held, false, false}});
    ui.record_widget({Id{segment.id}, WidgetRole::Button, caption + " menu", segment.rect,
                      WidgetState{true, segment.hovered, segment.held, false, false}});
  }
  if (whole.visible) {
    detail::WidgetPainter p(ui);
    if (main.hovered) p->rect_filled(main.rect, {}, t.hover);
    if (segment.hovered) p->rect_filled(segment.rect, {}, t.hover);
    icons::paint(*p, Rect::from_min_size(r.min + Vec2{5.0f, 2.5f}, {16.0f, 16.0f}), "fit-text", t.icon);
    detail::paint_galley(*p, galley, {r.min.x + 26.0f, r.center().y}, Align2::left_center(), t.text);
    const Pos2 c{(xs + r.max.x) * 0.5f, r.center().y};
    const Pos2 chevron[] = {{c.x - 4.0f, c.y - 2.0f}, {c.x, c.y + 2.0f}, {c.x + 4.0f, c.y - 2.0f}};
    p->polyline(chevron, false, {1.0f, t.icon});
    p->rect_stroke(r, {}, {1.0f, t.control_border}, StrokeKind::Inside);
    p->line_segment({xs, r.min.y}, {xs, r.max.y}, {1.0f, t.control_border});
  }
  if (main.hovered) detail::one_row_tooltip(ui, i18n::tr(lang, "Fit frame height to text"));
  if (main.clicked) auto_size(app, "heightOnly");
  // Called every frame and not just on the click, because an ImGui popup has to be submitted again
  // in each frame it stays open. No row is marked, since the frame's present fitting is not read
  // here.
  const std::optional<std::size_t> picked = popup_under(segment.response(), "fit_menu", [&] {
    return menu_rows(ui, lang, kAutoSizes, [](std::string_view) { return false; });
  });
  if (picked) auto_size(app, kAutoSizes[*picked].value);
  kit::separator(ui);
}

// The four justified alignments share one icon, so the button alone does not tell them apart.
// Whatever has no case of its own, "left" included, gets the left icon.
std::string_view align_icon(std::string_view align) {
  if (align == "right") return "palign-right";
  if (align == "center") return "palign-center";
  if (align == "leftJustified" || align == "rightJustified" || align == "fullyJustified" || align == "centerJustified") {
    return "palign-justify-left";
  }
  return "palign-left";
}

}  // namespace

void text_controls(CommandContext app, Context& ui, bool editing_text) {
  // ImGui works on one global current context, so this comes before any control below is laid out.
  ui.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  // Drawn before the attributes are asked for, so Fit Text is there even when the query gives no
  // answer and the rest of the controls are left out.
  if (!editing_text) fit_text(app, ui, t);
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  if (!attrs) return;
  const json::Value* chars = panels::char_attrs(*attrs);
  // Points into `attrs`, which therefore has to live until the alignment menu near the end has
  // used it. It is null when the answer has no "para", and text_member accepts that.
  const json::Value* para = member_of(&*attrs, "para");

  // Family and style.
  const std::optional<std::string> family = text_member(chars, "fontFamily");
  const std::optional<std::string> style = text_member(chars, "fontStyle");
  {
    const std::shared_ptr<const panels::FamilyList> menu = panels::font_menu(app, ui);
    const std::string shown = family ? panels::family_label(*menu, *family) : std::string(kDash);
    // kit::next is given the height of the control that follows it: 21 for the buttons and fields,
    // 18 for the size icon, 17 for the fill chip. Change the two together.
    kit::next(21.0f);
    const Response box = widgets::dropdown_h(ui, shown, 150.0f, 21.0f);
    if (const auto chosen = panels::font_popup(app, ui, box, *menu, family.value_or(std::string()))) {
      panels::apply_font_family(app, *chosen);
    }
  }
  {
    const std::vector<std::string> styles =
        app.session().fonts().scoped(panels::font_scope(app.session())).styles(family.value_or(std::string()));
    // Stays empty when the style is mixed or the family's list lacks it; the box still shows the
    // style's name or the dash, but no row is marked. With the styles Regular and Bold and a
    // selection in Bold it becomes 1.
    std::optional<std::size_t> marked;
    if (style) {
      if (const auto it = std::ranges::find(styles, *style); it != styles.end()) {
        marked = static_cast<std::size_t>(it - styles.begin());
      }
    }
    kit::next(21.0f);
    ImGui::PushID("tb_style");
    const std::optional<std::size_t> picked = widgets::dropdown_list(ui, style ? *style : std::string(kDash), styles, marked, 90.0f);
    ImGui::PopID();
    if (picked && *picked < styles.size()) kit::send_attr(app, "type.char", "fontStyle", json::Value(styles[*picked]));
  }

  // Size.
  {
    kit::next(18.0f);
    const SensedItem icon = detail::allocate({18.0f, 18.0f}, 0, Sense::Hover);
    if (icon.visible) {
      detail::WidgetPainter p(ui);
      icons::paint(*p, icon.rect, "font-size", t.icon);
    }
    NumField f;
    const json::Value* size = member_of(chars, "size");
    // A missing size, or one that is not a number, leaves the field's value empty, which is how a
    // mixed size reaches it.
    f.value = size != nullptr ? size->as_f64() : std::nullopt;
    f.id = "tb_size";
    f.presets = kSizePresets;
    f.kind = NumKind::number(" pt", 2);
    f.min = 0.1;
    f.max = 1296;
    f.width = 70.0f;
    kit::next(21.0f);
    if (const auto v = chrome::kit::committed(f.show_or_clear(ui))) kit::send_attr(app, "type.char", "size", chrome::kit::number(*v));
  }

  // Fill.
  kit::separator(ui);
  {
    // This one name drives the chip's colours, the tooltip and the swatch menu alike. When the
    // answer has no text under "fill", all three are given "[Black]".
    const std::string fill = text_member(chars, "fill").value_or("[Black]");
    const DocState* doc = app.session().active_doc();
    const ChipColors colours = doc != nullptr ? widgets::swatch_colors(doc->document->swatches, fill, 1.0f) : ChipColors{};
    kit::next(17.0f);
    const Response chip = widgets::swatch_chip(ui, colours, 17.0f);
    if (ui.widget_recording()) {
      ui.record_widget({chip.id, WidgetRole::Button, "Task Bar fill", chip.rect, WidgetState{true, chip.hovered, false, false, false}});
    }
    if (chip.hovered) detail::one_row_tooltip(ui, panels::swatch_hover(app.ui_state.language, false, fill));
    if (const auto picked = kit::swatch_menu(app, ui, chip, fill)) kit::send_attr(app, "type.char", "fill", json::Value(*picked));
  }

  // Alignment.
  {
    const std::string align = text_member(para, "align").value_or("left");
    kit::next(21.0f);
    const Response button = widgets::icon_toggle_sized(ui, align_icon(align), false, i18n::tr(lang, "Paragraph alignment"), 23.0f, 21.0f);
    const std::optional<std::size_t> picked = popup_under(button, "align_menu", [&] {
      return menu_rows(ui, lang, kAlignments, [&](std::string_view v) { return v == align; });
    });
    // The index leads back to the table, so the command gets the JSON word and not the translated
    // label: a click on the third row gives 2 and sends "right".
    if (picked) kit::send_attr(app, "type.para", "align", json::Value(std::string(kAlignments[*picked].value)));
  }

  // Text Frame Options.
  kit::next(21.0f);
  if (widgets::icon_toggle_sized(ui, "frame-options", false, i18n::tr(lang, "Text Frame Options"), 23.0f, 21.0f).clicked) {
    dialogs::set_dialog(app, Dialog::new_("textFrameOptions"));
  }
}

}  // namespace qv::ui::taskbar
