#pragma once
// What the task bar's text and object controls share inside the module: the separator between groups,
// the swatch menu of a chip, and the vertical centring of a control on the bar's row. Every function
// expects the context to be the toolkit's current one and draws at the layout cursor of the bar.
#include <optional>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::taskbar::kit {

// Between two controls of the bar's row.
inline constexpr float kSpacing = 6.0f;

// The selection summary of the active document as panels::sel_info makes it, kept in the context's
// memory while the document version, the selected ids and the stroke preference stay the same: the
// summary walks the whole document, and the bar is drawn every frame (the document is replaced whole
// by every change, so the same version gives the same summary). Checking costs a comparison of the
// selected ids. None as sel_info gives none.
const std::optional<panels::SelInfo>& summary(CommandContext app, Context& ui);

// Starts the next control of the row: `spacing` right of the last one, its top placed so that a
// control `height` high sits in the middle of the bar's 36 points.
void next(float height, float spacing = kSpacing);

// A 1 × 24 rule in the divider colour between two groups of controls.
void separator(Context& ui);

// The document's swatches in a menu hung on `chip` (a click on it opens and closes the menu), the row
// of `current` marked: the name picked in this frame, else none. None without an active document.
std::optional<std::string> swatch_menu(CommandContext app, Context& ui, const Response& chip, std::string_view current);

// Runs `command` with {"attrs": {key: value}}.
void send_attr(CommandContext app, std::string_view command, std::string_view key, json::Value value);

// A JSON number for a command, null when it is not finite.
json::Value number(double v);

}  // namespace qv::ui::taskbar::kit
