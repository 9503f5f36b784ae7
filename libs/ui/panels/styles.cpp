// The Paragraph and Character Styles panels, on the toolkit's item calls (imgui_internal.h) for the
// rows, the folders and the row menus.
#include "ui/panels/styles.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::styles {

namespace {

// Lists the paragraph or character styles of the active document. The function list draws a line
// with the selection's current style, then the ungrouped rows, then one folder per group, then a
// hint and a create button. Its rows come from style_row, which applies a style on a click, opens
// its options on a double click and its menu on a right click. A group exists only as the part of
// a style's name before the last slash, so the folders are derived from the names every frame.
// Folder states and a half-typed group name live in the toolkit's temporary memory.
constexpr float kRowHeight = 22.0f;

// What differs between the two panels: the attribute keys read from the selection, the command
// ids, the word sent as "kind", the name for a new style and the name of the "no style" entry. The
// two constants below fill it by position, so a change in the order of the members must be made
// there too.
struct Kind {
  std::string_view current_key, overrides_key, apply, create, word, new_name, none;
};
constexpr Kind kParagraph{"paragraphStyle", "paraOverrides", "style.paragraph.apply", "style.paragraph.create",
                          "paragraph", "Paragraph Style 1", "[No Paragraph Style]"};
constexpr Kind kCharacter{"characterStyle", "charOverrides", "style.character.apply", "style.character.create",
                          "character", "Character Style 1", "[None]"};
const Kind& kind_of(bool paragraph) { return paragraph ? kParagraph : kCharacter; }

// The row's label: the leaf name, or the translation of an ungrouped built-in name.
std::string_view row_label(std::string_view language, std::string_view name) {
  // "Headings/H1" shows as "H1" and is never translated, even if its leaf equals a built-in name.
  return group_of(name) ? leaf_of(name) : dialogs::shown_style_name(language, name);
}

// Builds an object argument from key and value pairs; when a key is repeated the last value stays.
json::Value object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return json::Value(std::move(o));
}

// Without a value for `clear_overrides` the key is left out of the command, which is not the same
// message as an explicit false: the menu entry sends no key, a click on a row sends true or false.
void apply(CommandContext app, bool paragraph, std::string_view name, std::optional<bool> clear_overrides) {
  json::Object args;
  args.insert_or_assign("name", json::Value(name));
  if (clear_overrides) args.insert_or_assign("clearOverrides", json::Value(*clear_overrides));
  (void)app.run(kind_of(paragraph).apply, json::Value(std::move(args)));
}

// The style is named by its full stored name, group included. An empty `group` is what the "[No
// Group]" entry sends. The open menus close whatever the command answered.
void move_to_group(CommandContext app, bool paragraph, std::string_view name, std::string_view group) {
  json::Array names;
  names.push_back(json::Value(name));
  (void)app.run("style.group", object({{"kind", json::Value(kind_of(paragraph).word)},
                                        {"names", json::Value(std::move(names))},
                                        {"group", json::Value(group)}}));
  menus::close_menus();
}

// A menu entry showing a name as stored (a group path): no translation, no right-to-left layout of an
// interface text, at most what a row can show.
bool name_entry(Context& ui, std::string_view text, std::size_t index) {
  // The entries share the label "##group", so the pushed index is what tells them apart. It is
  // clamped because the toolkit takes an int here.
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const bool chosen = ImGui::Selectable("##group");
  const Rect r{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())};
  if (ui.widget_recording()) {
    ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, std::string(text), r,
                      WidgetState{true, ImGui::IsItemHovered(), false, false, false}});
  }
  // The name is painted by hand over the unlabelled entry, so a "##" inside it is shown instead of
  // being read as an id, and it is clipped to the entry's rectangle.
  if (ImGui::IsItemVisible()) {
    const Tokens t = Tokens::get_or_dark(ui);
    ui::detail::WidgetPainter p(ui);
    ClipScope clip(*p, r);
    p->text({r.min.x, r.center().y}, Align2::left_center(), detail::shown_name(text),
            FontId{13.0f, FontFamily::proportional()}, t.text);
  }
  ImGui::PopID();
  return chosen;
}

// The row's context menu, while open.
void row_menu(CommandContext app, Context& ui, bool paragraph, std::string_view name,
              std::optional<std::string_view> current, std::span<const std::string_view> groups) {
  const std::string_view lang = app.ui_state.language;
  const Kind& kind = kind_of(paragraph);
  const std::string label(row_label(lang, name));
  // The "no style" entry has no options to edit, so its menu starts with Apply.
  if (name != kind.none) {
    std::string edit(i18n::tr(lang, "Edit \"{name}\"\u2026"));
    // The name goes in after translation, so each language can place it where its grammar wants
    // it. A translation without the placeholder is shown as it stands; 6 is the length of
    // "{name}".
    if (const std::size_t at = edit.find("{name}"); at != std::string::npos) edit.replace(at, 6, label);
    if (menus::menu_entry(ui, edit, "edit")) {
      dialogs::open_style_options(app, paragraph, name);
      menus::close_menus();
    }
  }
  std::string apply_label(i18n::tr(lang, "Apply \"{name}\""));
  if (const std::size_t at = apply_label.find("{name}"); at != std::string::npos) apply_label.replace(at, 6, label);
  if (menus::menu_entry(ui, apply_label, "apply")) {
    apply(app, paragraph, name, std::nullopt);
    menus::close_menus();
  }
  // Offered only on the row of the selection's current style. The command carries the kind and no
  // name.
  if (current && *current == name && menus::menu_entry(ui, i18n::tr(lang, "Break Link to Style"), "break-link")) {
    (void)app.run("style.breakLink", object({{"kind", json::Value(kind.word)}}));
    menus::close_menus();
  }
  // Names that start with a bracket, such as "[None]", get no group menu.
  if (name.empty() || !name.starts_with('[')) {
    (void)menus::menu_button(ui, std::string(i18n::tr(lang, "Move to Group")),
                             [&] { group_chooser(app, ui, paragraph, name, groups); });
  }
}

// What the selection says about its style. `current` stays empty when the text attributes give no
// style name, and the panel then shows "No text selected".
struct Header {
  std::optional<std::string> current;
  bool overridden = false;
};

// Reads the style name and the count of overrides separately, so a missing or odd value for one
// leaves the other usable. The name is copied because the attributes are gone when this returns.
Header header_of(CommandContext app, const Kind& kind) {
  Header h;
  const std::optional<json::Value> attrs = text_attrs(app.session());
  if (!attrs || !attrs->if_object()) return h;
  if (const json::Value* v = attrs->find(kind.current_key); v != nullptr && v->as_string()) {
    h.current = std::string(*v->as_string());
  }
  if (const json::Value* n = attrs->find(kind.overrides_key); n != nullptr) {
    // A positive whole number; 2.5, true or "2" show no mark.
    if (const std::optional<double> d = n->as_f64()) h.overridden = *d >= 1 && *d == std::floor(*d);
  }
  return h;
}

}  // namespace

// Splits at the last slash: "A/B/c" is in the group "A/B", and "c" is in none. "/c" is in a group
// with an empty name, which is not the same as no group. The result is a view into `name` and
// lives no longer than its text.
std::optional<std::string_view> group_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return name.substr(0, slash);
}

// The part after the last slash, or the whole name without one; "A/" gives an empty leaf. Like
// group_of, it returns a view into the caller's text.
std::string_view leaf_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The distinct groups in byte order: "B/x", "a", "A/y", "B/z" give "A", "B". Groups are not
// nested, so "A/B/c" adds "A/B" but no "A". The views point into the names' text, which must
// outlive the result.
std::vector<std::string_view> group_list(std::span<const std::string_view> names) {
  std::vector<std::string_view> groups;
  for (std::string_view n : names) {
    if (const auto g = group_of(n)) groups.push_back(*g);
  }
  // string_view compares by char_traits<char>, which compares as unsigned char: byte order.
  std::ranges::sort(groups);
  // std::unique drops only neighbouring duplicates, so it relies on the sort above.
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

// The kind is part of the key, so a paragraph folder and a character folder of the same name open
// and close independently.
Id folder_key(bool paragraph, std::string_view group) {
  return Id::from_name("style_group").with(paragraph ? 1u : 0u).with(group);
}
// One text per kind, not per style: a name typed but not submitted in one row's menu is still
// there in the menu of another row of that kind.
Id new_group_key(bool paragraph) { return Id::from_name("new_style_group").with(paragraph ? 1u : 0u); }

// The content of the "Move to Group" submenu: a way out of the present group, the other groups,
// and a field for a new one. It returns as soon as an entry is chosen, so one frame sends at most
// one move.
void group_chooser(CommandContext app, Context& ui, bool paragraph, std::string_view name,
                   std::span<const std::string_view> groups) {
  ui.impl().make_current();
  const std::string_view lang = app.ui_state.language;
  const std::optional<std::string_view> own = group_of(name);
  if (own && menus::menu_entry(ui, i18n::tr(lang, "[No Group]"), "no-group")) {
    move_to_group(app, paragraph, name, "");
    return;
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The style's own group is left out, as moving there would change nothing. The index still
    // counts it, so the ids of the other entries follow their place in `groups`.
    if (own && *own == groups[i]) continue;
    if (name_entry(ui, groups[i], i)) {
      move_to_group(app, paragraph, name, groups[i]);
      return;
    }
  }
  ImGui::Separator();
  // A reference into the toolkit's memory, edited in place by the field below and kept across
  // frames. The resize callback grows the string when the typed text outgrows its capacity; the
  // extra 1 in the size passed is for the terminating NUL.
  std::string& text = ui.memory().get_temp_mut_or_default<std::string>(new_group_key(paragraph));
  // The toolkit draws the hint itself: it gets the text in visual order.
  const std::string hint = rtl::display_order(i18n::tr(lang, "New group\u2026"));
  ImGui::SetNextItemWidth(140.0f);
  // Enter ends the editing (the field loses focus) and is the only way to submit.
  const bool entered =
      ImGui::InputTextWithHint("##new_style_group", hint.c_str(), text.data(), text.capacity() + 1,
                               ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue,
                               ui::detail::grow_string, &text);
  if (ui.widget_recording()) {
    ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::TextField, "new_style_group",
                      Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min),
                           ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
                      WidgetState{true, ImGui::IsItemHovered(), false, false, ImGui::IsItemActive()}});
  }
  if (entered) {
    // A trimmed copy, taken before `text` is cleared. A name of nothing but white space sends no
    // command and leaves the menu open.
    const std::string group(utf8::trim_white_space(text));
    if (!group.empty()) {
      text.clear();
      move_to_group(app, paragraph, name, group);
    }
  }
}

// One row: its painting, its clicks and its context menu. `name` is the full stored name and
// serves for the id, the commands and the comparison with `current`; the shorter label is only for
// show.
void style_row(CommandContext app, Context& ui, bool paragraph, std::string_view name,
               std::optional<std::string_view> current, std::span<const std::string_view> groups,
               const Tokens& colours) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const Kind& kind = kind_of(paragraph);
  const bool is_current = current && *current == name;
  const std::string_view label = row_label(lang, name);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate(
      {width, kRowHeight}, ui::detail::child_id(ui::detail::window_id("##stylerow"), name), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{row.id}, WidgetRole::Button, std::string(detail::shown_name(label)), row.rect,
                      WidgetState{row.enabled, row.hovered, row.held, is_current, false}});
  }
  // Only the painting is skipped for a row out of view; the input and menu code below still runs,
  // so a menu opened from a row is still drawn after that row scrolls away.
  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    const Rect r = row.rect;
    // The highlight of the current style takes precedence over the hover colour.
    if (is_current) {
      p->rect_filled(r, {}, colours.row_selected);
    } else if (row.hovered) {
      p->rect_filled(r, {}, colours.hover);
    }
    ClipScope clip(*p, r);
    // A built-in style's translated name reads as the interface does; a name the user gave keeps the
    // direction of its first strong character.
    const bool translated = !group_of(name) && label != name;
    const GalleyPtr text = rtl::plain(ui, detail::shown_name(label), FontId{12.5f, FontFamily::proportional()}, colours.text,
                                      translated ? ParagraphDirection::interface : ParagraphDirection::first_strong);
    // At the row's start: its right end under mirrored rows, as the panel's other rows.
    const ui::detail::Flip f = ui::detail::flip(r);
    ui::detail::paint_galley(*p, text, f.pos({r.min.x + 8.0f, r.min.y + 11.0f}), f.align(Align2::left_center()), colours.text);
  }

  // The "no style" entry opens no options, so a double click on it is simply two clicks that each
  // apply it.
  const bool editable = name != kind.none;
  // The second press of a double click on an editable row opens the options; its release then
  // applies nothing (the first click applied the style already).
  const Id swallow = Id::from_name("style_row_double").with(paragraph ? 1u : 0u);
  if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && editable) {
    // The row's id is stored, not a plain flag, so that only a click on this same row is
    // swallowed. In order: the first release applies, the second press stores the id and opens the
    // options, and the second release finds the id and removes it.
    ui.memory().insert_temp(swallow, static_cast<std::uint64_t>(row.id));
    dialogs::open_style_options(app, paragraph, name);
  }
  if (row.clicked) {
    // With nothing stored the lookup is empty and equals no id, so an ordinary click goes on to
    // apply the style.
    if (ui.memory().get_temp<std::uint64_t>(swallow) == static_cast<std::uint64_t>(row.id)) {
      ui.memory().remove_temp<std::uint64_t>(swallow);
    } else {
      // Alt held at the click asks for the overrides to be cleared; a plain click sends an
      // explicit false.
      apply(app, paragraph, name, ui.input().modifiers().alt);
    }
  }
  // The popup's id comes from the row's, so each row has its own menu and a right click opens the
  // one for the style under the pointer.
  const ImGuiID menu = ui::detail::child_id(row.id, "menu");
  if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  // True only while this row's menu is open, and EndPopup may be called only then.
  if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    row_menu(app, ui, paragraph, name, current, groups);
    ImGui::EndPopup();
  }
}

void list(CommandContext app, Context& ui, bool paragraph) {
  const Tokens colours = Tokens::get_or_dark(ui);
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocPtr doc = state->document;  // alive for the frame whatever the rows run
  const std::string_view lang = app.ui_state.language;
  const Kind& kind = kind_of(paragraph);

  // Views into the document's own style names. `doc` keeps them valid until the end of this
  // function, even if a row runs a command that replaces the session's document.
  std::vector<std::string_view> names;
  if (paragraph) {
    names.reserve(doc->styles->paragraph.size());
    for (const auto& s : doc->styles->paragraph) names.push_back(s.name);
  } else {
    names.reserve(doc->styles->character.size());
    for (const auto& s : doc->styles->character) names.push_back(s.name);
  }
  const Header head = header_of(app, kind);
  // Views the string held by `head`, which therefore has to stay alive and unchanged while the
  // rows are drawn.
  const std::optional<std::string_view> current =
      head.current ? std::optional<std::string_view>(*head.current) : std::nullopt;

  {
    // A "+" marks overrides: "Body" with two of them reads "Body+". The full stored name is shown
    // here, group included, unlike in the rows.
    std::string text = head.current ? std::string(dialogs::shown_style_name(lang, *head.current)) + (head.overridden ? "+" : "")
                                    : std::string(i18n::tr(lang, "No text selected"));
    // The current style's name as its row shows it (the user's own in its own direction).
    const bool own_name = head.current && dialogs::shown_style_name(lang, *head.current) == *head.current;
    const GalleyPtr g = rtl::plain(ui, detail::shown_name(text), FontId{11.0f, FontFamily::proportional()},
                                   colours.text_muted,
                                   own_name ? ParagraphDirection::first_strong : ParagraphDirection::interface);
    (void)rtl::label(ui, g);
  }

  const std::vector<std::string_view> groups = group_list(names);
  // The members of each folder, in document order, gathered in one pass over the names.
  std::unordered_map<std::string_view, std::vector<std::size_t>> members;
  const ImGuiStyle& style = ImGui::GetStyle();
  // No vertical gap, so that the rows touch each other. It must be undone after the folders,
  // before the footer is laid out.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    if (const auto g = group_of(n)) {
      // Grouped styles are only noted here and drawn with their folder later. The map has no order
      // of its own; the folders' order comes from `groups`.
      members[*g].push_back(i);
      continue;
    }
    // The paragraph panel gives "[No Paragraph Style]" no row, though the line at the top can
    // still name it. The character panel keeps its "[None]" row.
    if (paragraph && n == kParagraph.none) continue;
    ImGui::PushID(static_cast<int>(std::min<std::size_t>(i, INT32_MAX)));
    style_row(app, ui, paragraph, n, current, groups, colours);
    ImGui::PopID();
  }
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const std::string_view group = groups[gi];
    const Id key = folder_key(paragraph, group);
    // A folder with nothing stored starts open.
    const bool open = ui.memory().get_temp<bool>(key).value_or(true);
    // Each folder uses the same label, "folder", so the index pushed here keeps their ids apart.
    ImGui::PushID(static_cast<int>(std::min<std::size_t>(gi, INT32_MAX)));
    // Forces the remembered state on the toolkit every frame, so our own memory decides. A click
    // shows up as a differing result from the header, which is then stored.
    ImGui::SetNextItemOpen(open, ImGuiCond_Always);
    const std::string title(detail::shown_name(group));
    // The title is user data: passed as a format argument, never as a label the toolkit would parse;
    // the toolkit draws it itself, so it gets it in visual order.
    const bool now_open =
        ImGui::TreeNodeEx("folder", ImGuiTreeNodeFlags_CollapsingHeader, "%s",
                          rtl::display_order(title, ParagraphDirection::first_strong).c_str());
    if (ui.widget_recording()) {
      ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::Button, "folder " + title,
                        Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min),
                             ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
                        WidgetState{true, ImGui::IsItemHovered(), false, now_open, false}});
    }
    if (now_open != open) ui.memory().insert_temp(key, now_open);
    if (now_open) {
      // The collapsing-header flag makes the toolkit push no tree level, so the indent is made by
      // hand and no TreePop belongs here.
      ImGui::Indent();
      for (const std::size_t i : members[group]) {
        ImGui::PushID(static_cast<int>(std::min<std::size_t>(i, INT32_MAX)));
        style_row(app, ui, paragraph, names[i], current, groups, colours);
        ImGui::PopID();
      }
      ImGui::Unindent();
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));

  {
    const GalleyPtr hint = rtl::plain(ui, i18n::tr(lang, "Alt+click clears overrides"),
                                      FontId{10.5f, FontFamily::proportional()}, colours.text_faint);
    (void)rtl::label(ui, hint);
  }
  const float right = ImGui::GetContentRegionMax().x;
  // Puts the 20-wide button at the right edge of the hint's line: with the content ending at 200
  // it starts at 180. In a panel too narrow for that, the cursor's own position is the lower
  // limit, so the offset cannot turn negative.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 20.0f));
  // The fixed name is only what is asked for; "fromSelection" tells the command to take the
  // attributes from the selected text.
  if (icons::button(ui, "plus", false, i18n::tr(lang, "Create New Style from Selection"), 20.0f).clicked) {
    (void)app.run(kind.create, object({{"name", json::Value(kind.new_name)}, {"fromSelection", json::Value(true)}}));
  }
}

}  // namespace qv::ui::panels::styles
