#pragma once
// The interface commands that edit the interface's own settings and open the dialogs that edit the
// others: the Preferences dialog (seeded from the engine's and the document's preferences and the
// interface state), the interface language, the flattener preset, the colour theme, the interface
// scale, whether formatting reaches text, the user's shortcuts, hidden menu entries, the Menus and
// Keyboard Shortcuts dialogs and the command palette.
//
// An error changes no setting. "window.brightness", "window.uiScale" and "app.preferences" never
// fail: a bad theme is dark, a bad scale is clamped or 1, and a query that fails only leaves its
// fields out of the seed.
#include <span>

#include "base/json.hpp"
#include "ui/menus/effects.hpp"

namespace qv {
class Session;
}

namespace qv::ui {
struct UiState;
}  // namespace qv::ui

namespace qv::menus {

// The twelve commands, for the interface command handler.
std::span<const UiHandler> settings_handlers();

// The fields "app.preferences" opens the "preferences" dialog with.
json::Object preferences_seed(Session& session, const ui::UiState& state);

}  // namespace qv::menus
