#pragma once
// The command palette ("Quick Apply…"): a small modal window with a search field and up to 14 rows,
// the active document's styles (applied when chosen) and the commands of both command tables (run
// when chosen). Matching is a plain substring test of the lower-cased search text in the lower-cased
// name, label or id; there is no scoring: styles come first (paragraph, character, object, each in
// document order), then the engine's commands, then the interface's.
//
// The palette is open exactly while UiState::palette holds its search text. Only the first row can
// be chosen from the keyboard (Return without Cmd); Escape closes it, a click outside does nothing.
//
// The command palette (Quick Apply, Cmd+Return) finds the document's styles and both command tables by a
// part of their name and applies or runs the first row on Return.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::ui {
class Context;
class DesignApp;
}  // namespace qv::ui

namespace qv::menus {

// One row of the palette.
struct QuickItem {
  std::string label;                    // a style's name or a command's English label
  std::string command;                  // what choosing the row runs
  json::Value params;                   // {"name": style} for a style, {} for a command
  std::optional<std::string> shortcut;  // the command's default shortcut; none for styles
  std::string hint;                     // "Paragraph Style", "Character Style", "Object Style" or ""

  friend bool operator==(const QuickItem&, const QuickItem&) = default;
};

inline constexpr std::size_t kQuickItems = 14;

// The rows for a search text, at most 14. Styles are offered only for a non-empty search; engine
// commands only when they have a menu path or a default shortcut. A command matches by its English
// label, its id, or its label in `language` (what the palette shows).
std::vector<QuickItem> quick_apply_items(const Session& session, std::string_view query,
                                         std::string_view language = {});

// The rows the open palette shows: quick_apply_items, kept in the context's temporary memory and built
// again only when the search text, the language, the active document's style set or the engine's
// command table differ from the last call's, so that a frame of an open palette walks no styles and
// no command labels. The palette forgets them when it closes.
std::shared_ptr<const std::vector<QuickItem>> palette_rows(ui::Context& ctx, const Session& session,
                                                           std::string_view query, std::string_view language);

// Draws the palette for this frame when it is open and carries out the choice: a chosen row runs its
// command through DesignApp::run once the palette has closed (its result is dropped), except "Close",
// which asks about unsaved changes as the menu's Close does.
void palette(ui::DesignApp& app, ui::Context& ctx);

}  // namespace qv::menus
