#pragma once
// The Paragraph Styles and Character Styles panels: one routine with a kind flag. The active
// document's styles of the kind in document order, the ungrouped ones first, then a collapsing folder
// per group path (the part of a name before its last "/"; folders are not nested) holding the styles
// of exactly that path. The current text's style is filled; a click applies a style (Alt: clearing
// the paragraph's overrides), a double click opens its options, a secondary click opens its menu
// (Edit, Apply, Break Link to Style, Move to Group), and the footer's plus button makes a style from
// the selection.
//
// Nothing is kept between frames but the folders' open states and the new-group field's text, in the
// context's memory. Every change is a command run through DesignApp::run. Interface thread only.
//
// The Paragraph Styles and Character Styles panels list the document's styles, the ungrouped ones first
// and then a folder per group path (the part of a name before its last "/"), mark the current text's style
// (with "+" when its paragraph overrides it), apply a style on a click (Alt clears the overrides), open
// its options on a double click, and offer Edit, Apply, Break Link to Style and Move to Group (no group,
// another group or a new one) on a secondary click; the plus button makes "Paragraph Style 1" or
// "Character Style 1" from the selection, numbered on by the engine.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/context.hpp"
#include "kit/theme.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
}

namespace qv::ui::panels::styles {

// The group path of a style name (before its last "/"), or none for a name without "/".
std::optional<std::string_view> group_of(std::string_view name);
// The leaf name: after the last "/", the whole name without one.
std::string_view leaf_of(std::string_view name);
// The group paths of the names, in byte order, each once.
std::vector<std::string_view> group_list(std::span<const std::string_view> names);

// The key of a folder's open state (a bool; no entry: open).
Id folder_key(bool paragraph, std::string_view group);
// The key of the kind's pending new-group text (a std::string).
Id new_group_key(bool paragraph);

// The whole panel into the current window; nothing without an active document.
void list(CommandContext app, Context& ui, bool paragraph);

// One style row: `name` the full name, `current` the current text's style of the kind.
void style_row(CommandContext app, Context& ui, bool paragraph, std::string_view name,
               std::optional<std::string_view> current, std::span<const std::string_view> groups,
               const Tokens& colours);

// The body of a style's "Move to Group" submenu: "[No Group]" for a grouped style, every listed group
// but its own, then the "New group…" field (Enter with a text that is not blank after trimming).
// Each choice runs "style.group" {"kind", "names": [name], "group"} and closes the menus.
void group_chooser(CommandContext app, Context& ui, bool paragraph, std::string_view name,
                   std::span<const std::string_view> groups);

}  // namespace qv::ui::panels::styles
