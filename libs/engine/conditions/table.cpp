// The conditional-text module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/conditions/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::conditions {
namespace {

// Each row pairs a command's id, menu label and parameter help with its handler, the last entry.
// The check before the two flags is has_doc, except for condition.apply, which works on selected
// text and so uses has_text.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_text;
  const std::nullopt_t none = std::nullopt;
  return {
      {"condition.list", "Conditions", none, {}, has_doc, false, false, "{} → [{name, color, visible}]", list},
      {"condition.new", "New Condition…", none, {"Window", "Type & Tables", "Conditional Text"}, has_doc, true, true,
       "{name, color?: [r, g, b], visible?} → {name}", create},
      {"condition.options", "Condition Options…", none, {}, has_doc, true, true,
       "{name, to?: new name, color?: [r, g, b], visible?: bool}", options},
      {"condition.delete", "Delete Condition", none, {}, has_doc, true, true,
       "{name} — the text it was applied to stays (shown)", remove},
      {"condition.apply", "Apply Condition", none, {}, has_text, true, true,
       "{name, on?: bool (default true), only?: bool (remove the others)} — to the selected text; `name: null` with "
       "`only` removes all",
       apply},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector returned by rows() lives until the loop ends, so each row can be bound by reference
  // and moved from. Rows keep their order, and a second call to specs() builds a fresh list.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::conditions
