#pragma once
// What the interface commands share: reading their parameters leniently, and the effects many of them
// have (a dialog opened, the canvas drawn afresh, a web page opened).
//
// A parameter that is missing, or of another JSON type than the one read, counts as absent unless the
// command states an error for it; numbers are read in all three JSON forms (unsigned, signed,
// floating point). Parameters that are not an object have no members.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/menus/routing.hpp"

namespace qv {
class Session;
struct DocState;
struct Item;
}  // namespace qv
namespace qv::ui {
class DesignApp;
struct Panes;
struct UiState;
}  // namespace qv::ui

namespace qv::menus {

std::optional<bool> flag_param(const json::Value& params, std::string_view key);
std::optional<double> number_param(const json::Value& params, std::string_view key);
std::optional<std::string_view> text_param(const json::Value& params, std::string_view key);

// Why an interface command cannot act now (the text its menu entry shows as the reason it is
// disabled), none when it can.
using UiCheck = std::optional<std::string> (*)(const ui::DesignApp&);

// One interface command's handler: its id, what it does with the params, and the check of what it
// needs (none: it can act whenever its menu is enabled). Run without arguments, as a menu entry runs
// it, a handler with a check refuses with the check's text, so the menu and the command never
// disagree; given arguments, which may name what it acts on, the handler alone decides.
struct UiHandler {
  std::string_view id;
  UiResult (*run)(ui::DesignApp&, const json::Value&);
  UiCheck unavailable = nullptr;
};

// A toggle with an optional boolean "on": set to "on" when given, flipped otherwise; the new value.
bool toggle(bool& flag, const json::Value& params);

// The dialog `id` with `fields` (and its defaults) replaces the open one; the command's null result.
UiResult open_dialog(ui::DesignApp& app, std::string id, const json::Value& fields = {});
// Every canvas tile of both panes is rendered again on the next frame.
void refresh_canvas(ui::Panes& panes);
// The window opens the address in the browser on the next frame.
void open_web_page(ui::UiState& state, std::string url);
// The answer of a row whose handler is not part of the program yet: "`{id}` is not available yet".
UiResult not_available_yet(std::string_view id);
// The active document, for commands that need one: "no document open" when there is none.
std::expected<const DocState*, std::string> active_document(const Session& session);
// The check of a command that needs an active document: "no document open" when there is none.
std::optional<std::string> needs_document(const ui::DesignApp& app);
// The first selected object of the active document, or null.
const qv::Item* first_selected(const Session& session);

}  // namespace qv::menus
