// The command palette: its rows, and its modal drawn with the toolkit (a popup modal, a text field
// bound to the search text, a child region that scrolls the rows).
#include "ui/menus/palette.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "base/utf8.hpp"
#include "compose/hyphen.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/menus/ui_commands.hpp"

namespace qv::menus {

namespace {

// Full lower-casing (root locale). Names and labels are mostly ASCII, for which that is the ASCII
// mapping: those skip the Unicode library, which keeps a search over thousands of styles cheap.
std::string lower(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return hyphen::lower_case(text);
}

bool matches(std::string_view text, std::string_view query) {
  return query.size() <= text.size() && lower(text).find(query) != std::string::npos;
}

json::Value name_params(std::string_view name) {
  json::Object o;
  o.insert_or_assign("name", json::Value(std::string(name)));
  return json::Value(std::move(o));
}

}  // namespace

std::vector<QuickItem> quick_apply_items(const Session& session, std::string_view query,
                                         std::string_view language) {
  const std::string q = lower(query);
  std::vector<QuickItem> rows;
  const auto full = [&] { return rows.size() >= kQuickItems; };
  const DocState* doc = session.active_doc();
  if (doc != nullptr && !q.empty()) {
    const styles::Styles& s = *doc->document->styles;
    const auto offer = [&](const auto& list, std::string_view command, std::string_view hint) {
      for (const auto& style : list) {
        if (full()) return;
        const std::string_view name = style.name;
        if (name.empty() || name.front() == '[' || !matches(name, q)) continue;
        rows.push_back({std::string(name), std::string(command), name_params(name), std::nullopt, std::string(hint)});
      }
    };
    offer(s.paragraph, "style.paragraph.apply", i18n::mark("Paragraph Style"));
    offer(s.character, "style.character.apply", i18n::mark("Character Style"));
    offer(s.object, "style.object.apply", i18n::mark("Object Style"));
  }
  const auto offer_command = [&](std::string_view id, std::string_view label,
                                 std::optional<std::string_view> key) {
    if (!q.empty() && !matches(label, q) && !matches(id, q)) {
      // In English the shown label is the label itself, already tried.
      const std::string_view shown = i18n::tr(language, label);
      if (shown.data() == label.data() || !matches(shown, q)) return;
    }
    rows.push_back({std::string(label), std::string(id), json::Value(json::Object()),
                    key ? std::optional<std::string>(std::string(*key)) : std::nullopt, std::string()});
  };
  for (const CommandSpec& spec : session.registry()) {
    if (full()) return rows;
    if (spec.menu.empty() && !spec.shortcut) continue;
    offer_command(spec.name, spec.label, spec.shortcut);
  }
  for (const UiCommand& row : UI_COMMANDS) {
    if (full()) return rows;
    offer_command(row.id, row.label, row.shortcut);
  }
  return rows;
}

namespace {

// What the rows read, besides the tables built into the program: the search text, the interface
// language, the active document's style set (held weakly: a style set is never changed in place, so
// the same one means the same names, and a weak hold keeps its control block, so no later set is
// taken for it) and the engine's command table.
struct RowsKey {
  std::string query;
  std::string language;
  std::weak_ptr<const styles::Styles> styles;  // empty without an active document
  const CommandSpec* commands = nullptr;
  std::size_t command_count = 0;

  bool same(std::string_view q, std::string_view lang, const std::shared_ptr<const styles::Styles>& s,
            std::span<const CommandSpec> registry) const {
    return query == q && language == lang && !styles.owner_before(s) && !s.owner_before(styles) &&
           commands == registry.data() && command_count == registry.size();
  }
};

struct RowsMemo {
  RowsKey key;
  std::shared_ptr<const std::vector<QuickItem>> rows;  // null until built
};

const ui::Id kRowsMemo = ui::Id::from_name("palette_rows");

}  // namespace

std::shared_ptr<const std::vector<QuickItem>> palette_rows(ui::Context& ctx, const Session& session,
                                                           std::string_view query, std::string_view language) {
  const DocState* doc = session.active_doc();
  const std::shared_ptr<const styles::Styles> styles =
      doc != nullptr ? doc->document->styles : std::shared_ptr<const styles::Styles>();
  const std::span<const CommandSpec> registry = session.registry();
  RowsMemo& memo = ctx.memory().get_temp_mut_or_default<RowsMemo>(kRowsMemo);
  if (!memo.rows || !memo.key.same(query, language, styles, registry)) {
    memo.key = {std::string(query), std::string(language), styles, registry.data(), registry.size()};
    memo.rows = std::make_shared<const std::vector<QuickItem>>(quick_apply_items(session, query, language));
  }
  return memo.rows;
}

namespace {

constexpr float kContentWidth = 480.0f;
constexpr float kRowsHeight = 340.0f;
constexpr float kRowWidth = 460.0f;
constexpr float kRowHeight = 22.0f;
constexpr const char* kName = "palette";


// A field bound to a string of any length (the toolkit writes into the string's own buffer).
bool text_field(const char* id, std::string& text, float width) {
  ImGui::SetNextItemWidth(width);
  return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                           ui::detail::grow_string, &text);
}

// Return pressed in this frame without Cmd, not as a repeat: the Cmd+Return that opened the palette
// does not choose a row.
bool plain_return(const ui::Context& ctx) {
  for (const ui::Event& e : ctx.input().events()) {
    const auto* k = std::get_if<ui::event::Key>(&e);
    if (k && k->key == ui::Key::Enter && k->pressed && !k->repeat && !k->modifiers.command) return true;
  }
  return false;
}

// Where the palette's popup is in the toolkit's stack of open popups, if it is there.
std::optional<int> open_level(ImGuiID id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
    if (g.OpenPopupStack[i].PopupId == id) return i;
  }
  return std::nullopt;
}

// One row: a button at least 460 by 22 with the label at its left and the faint shortcut or hint at
// its right.
// A command's label and a style row's hint are shown in the interface language; a style's name as
// the document has it.
bool row_button(ui::Context& ctx, std::size_t index, const QuickItem& row, const ui::Tokens& tokens,
                std::string_view lang) {
  ImGui::PushID(static_cast<int>(index));
  const float width = std::max(kRowWidth, ImGui::GetContentRegionAvail().x);
  const bool clicked = ImGui::Button("##row", ImVec2(width, kRowHeight));
  ImGui::PopID();
  const ui::Rect rect{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())};
  const bool hovered = ImGui::IsItemHovered();
  const float pad = ctx.style().spacing.button_padding.x;
  const ui::FontId& font = ctx.style().text_style(ui::TextStyle::Body);
  const std::string side =
      row.shortcut ? shortcut_text(*row.shortcut) : std::string(i18n::tr(lang, row.hint));
  const std::string shown = row.hint.empty() ? std::string(i18n::tr(lang, row.label)) : row.label;
  float side_width = 0;
  auto painter = ctx.painter();
  if (!side.empty()) {
    const ui::GalleyPtr faint = ui::rtl::plain(ctx, side, font, tokens.text_faint);
    side_width = faint->size().x + pad;
    painter.galley({rect.max.x - pad - faint->size().x, rect.center().y - faint->size().y * 0.5f}, faint,
                   tokens.text_faint);
  }
  const ui::GalleyPtr label =
      ui::rtl::truncated(ctx, shown, font, tokens.text, rect.width() - 3 * pad - side_width);
  painter.galley({rect.min.x + pad, rect.center().y - label->size().y * 0.5f}, label, tokens.text);
  if (ctx.widget_recording()) {
    ctx.record_widget({ui::Id::from_name(row.command + "|" + row.label),
                       ui::WidgetRole::Button,
                       shown,
                       rect,
                       {true, hovered, ImGui::IsItemActive(), false, false}});
  }
  return clicked;
}

}  // namespace

void palette(ui::DesignApp& app, ui::Context& ctx) {
  ctx.impl().make_current();
  const ImGuiID id = ImGui::GetID(kName);
  if (!app.ui_state.palette) {
    // Closed from elsewhere (a command, the control channel): the toolkit's popup goes too, or it would
    // hold its place in the stack of open popups under every menu opened later.
    if (const std::optional<int> level = open_level(id)) ImGui::ClosePopupToLevel(*level, true);
    ctx.memory().remove_temp<RowsMemo>(kRowsMemo);
    return;
  }
  std::string text = *app.ui_state.palette;
  if (!utf8::valid(text)) text = utf8::lossy(text);
  if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) {
    ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    ctx.request_repaint();  // a popup that sizes itself shows from its second frame
  }
  const ui::Rect screen = ctx.screen_rect();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, screen.min.y + screen.height() * 0.12f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::BeginPopupModal(kName, nullptr, flags)) return;
  const ui::Tokens tokens = ui::Tokens::get_or_dark(ctx);
  const std::string& lang = app.ui_state.language;

  const ImGuiID field_id = ImGui::GetID("##search");
  if (ImGui::GetActiveID() != field_id) ImGui::SetKeyboardFocusHere();
  text_field("##search", text, kContentWidth);
  if (text.empty()) {
    // The hint, laid out right to left where the language is written so.
    const ui::Rect field{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())};
    const float pad = ImGui::GetStyle().FramePadding.x;
    const ui::GalleyPtr hint = ui::rtl::truncated(ctx, i18n::tr(lang, "Search styles and commands\u2026"),
                                                  ctx.style().text_style(ui::TextStyle::Body), tokens.text_faint,
                                                  field.width() - 2 * pad);
    const float x = hint->reordered ? field.max.x - pad - hint->size().x : field.min.x + pad;
    ctx.painter().galley({x, field.center().y - hint->size().y * 0.5f}, hint, tokens.text_faint);
  }
  if (ctx.widget_recording()) {
    ctx.record_widget({ui::Id{field_id}, ui::WidgetRole::TextField, "palette",
                       {ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())},
                       {true, ImGui::IsItemHovered(), false, false, ImGui::IsItemActive()}});
  }

  // Shared: the chosen row's command may change the document and with it the rows.
  const std::shared_ptr<const std::vector<QuickItem>> kept = palette_rows(ctx, app.session(), text, lang);
  const std::vector<QuickItem>& rows = *kept;
  const bool enter = plain_return(ctx);
  std::optional<std::size_t> chosen;
  if (!rows.empty()) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float needed = static_cast<float>(rows.size()) * (kRowHeight + spacing) - spacing;
    ImGui::BeginChild("##rows", ImVec2(kContentWidth, std::min(needed, kRowsHeight)), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (row_button(ctx, i, rows[i], tokens, lang)) chosen = i;
    }
    ImGui::EndChild();
    if (enter && !chosen) chosen = 0;
  }
  const bool escape = ctx.input().key_pressed(ui::Key::Escape);
  if (chosen || escape) {
    ImGui::CloseCurrentPopup();
    if (escape) take_escape(ctx);
    app.ui_state.palette.reset();
  } else {
    app.ui_state.palette = std::move(text);
  }
  ImGui::EndPopup();
  if (!chosen) return;
  const QuickItem& row = rows[*chosen];
  // "Close" asks about unsaved changes as the menu's Close does (the control channel's "file.close"
  // still closes at once).
  if (row.command == "file.close") {
    close_document(app, std::nullopt);
  } else {
    (void)app.run(row.command, row.params);
  }
}

}  // namespace qv::menus
