/*
 * Finds a command by name and describes it for listings. `CommandSpec::info` joins the fixed texts
 * of the record with the result of its check, and the `CommandInfo` it gives is then written out
 * as a stream or turned into a value.
 */
#include "engine/command.hpp"

namespace qv {

// Writes the keys by hand, so a field added here must be added to `to_value` too, or the two forms
// will differ.
void CommandInfo::write(json::Writer& w) const {
  w.begin_object();
  w.key("id");
  w.string(id);
  w.key("label");
  w.string(label);
  w.key("menu");
  w.begin_array();
  for (const std::string& m : menu) w.string(m);
  w.end_array();
  w.key("shortcut");
  if (shortcut) {
    w.string(*shortcut);
  } else {
    w.null();
  }
  w.key("params");
  w.string(params);
  w.key("enabled");
  w.boolean(enabled);
  w.key("disabled_reason");
  if (disabled_reason) {
    w.string(*disabled_reason);
  } else {
    w.null();
  }
  w.end_object();
}

json::Value CommandInfo::to_value() const {
  json::Array menu_values;
  menu_values.reserve(menu.size());
  for (const std::string& m : menu) menu_values.emplace_back(m);
  json::Object o;
  o.insert_or_assign("id", id);
  o.insert_or_assign("label", label);
  o.insert_or_assign("menu", std::move(menu_values));
  o.insert_or_assign("shortcut", shortcut ? json::Value(*shortcut) : json::Value());
  o.insert_or_assign("params", params);
  o.insert_or_assign("enabled", enabled);
  o.insert_or_assign("disabled_reason", disabled_reason ? json::Value(*disabled_reason) : json::Value());
  return o;
}

CommandInfo CommandSpec::info(const Session& session) const {
  CommandInfo out;
  out.id = name;
  out.label = label;
  out.menu.assign(menu.begin(), menu.end());
  if (shortcut) out.shortcut = std::string(*shortcut);
  out.params = params;
  // A spec without a check counts as enabled. The reason is set only when the check fails, so it
  // is present exactly when `enabled` is false.
  const CheckResult check = enabled ? enabled(session) : CheckResult{};
  out.enabled = check.has_value();
  if (!check) out.disabled_reason = check.error();
  return out;
}

const CommandSpec* find_command(std::span<const CommandSpec> specs, std::string_view name) {
  // string_view equality compares the lengths before the bytes.
  for (const CommandSpec& s : specs) {
    if (s.name == name) return &s;
  }
  // The pointer given above points into the caller's span and lasts only as long as those elements
  // stay in place.
  return nullptr;
}

namespace cmd {

EngineError bad(std::string_view name, std::string message) {
  return EngineError::bad_params(std::string(name), std::move(message));
}

}  // namespace cmd
}  // namespace qv
