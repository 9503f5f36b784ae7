#pragma once
// The description of one engine command (CommandSpec), what menus, the palette and control clients
// are told about it (CommandInfo), and the types of its availability check and handler.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "engine/error.hpp"

namespace qv {

class Session;

// An availability check: success, or the refusal text the interface shows ("no document open").
using CheckResult = std::expected<void, std::string>;
using Check = CheckResult (*)(const Session&);
// A command handler: the session and the JSON params (any value; helpers treat a non-object as {})
// in, the JSON result or the error out. Handlers change documents only through Session::edit.
using Handler = std::function<EngineResult<json::Value>(Session&, const json::Value& params)>;

struct CommandInfo {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::optional<std::string> shortcut;
  std::string params;
  bool enabled = false;
  std::optional<std::string> disabled_reason;  // the refusal text; none when enabled

  // The object {"id", "label", "menu", "shortcut", "params", "enabled", "disabled_reason"}, all seven
  // keys always present, written in that order (null for an absent shortcut or reason).
  void write(json::Writer& w) const;
  // The same object as a value (whose keys, as in every value, sort by name).
  json::Value to_value() const;

  friend bool operator==(const CommandInfo&, const CommandInfo&) = default;
};

// One registered command. A constant record: its texts are static and it holds no state.
struct CommandSpec {
  std::optional<std::string_view> shortcut;  // "Cmd+P"
  std::string_view name;                     // "file.print": area, dot, verb in lower camel case
  std::string_view label;                    // menus, palette and the undo history
  std::vector<std::string_view> menu;        // the menu path, outermost first; empty for none
  // The argument description: brace notation of the arguments, " — " and a help text, "→" before the
  // result. Stored as plain text; execution looks in it for the word "ids".
  std::string_view params;
  Check enabled = nullptr;
  Handler run;
  bool recorded = false;  // a successful run is logged; starting it ends a data-merge preview
  bool undoable = false;  // a run that changed the active document is one undo step

  // What the listing shows, with the check run against `session`.
  CommandInfo info(const Session& session) const;
};

// The spec in `specs` with exactly this name (case counts), the first of several; none when absent.
const CommandSpec* find_command(std::span<const CommandSpec> specs, std::string_view name);

namespace cmd {

// The error of a handler that cannot use its parameters: "invalid parameters for `{name}`: {message}".
EngineError bad(std::string_view name, std::string message);

}  // namespace cmd
}  // namespace qv
