// The multi-state object module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/states/commands.hpp"

namespace qv::cmd::states {
namespace {

// Lists the states commands as rows that tie a command name to its label, its selection check, its
// flags, its parameter help and the function that runs it. The fields are filled by position, so a
// new row must follow the order of the others, and neighbouring flags are easy to swap unnoticed.
// specs() turns the rows into the form that callers receive.
std::vector<CommandRow> rows() {
  using checks::has_selection;
  const std::nullopt_t none = std::nullopt;
  return {
      {"states.create",
       "Convert Selection to Multi-State Object",
       none,
       {"Window", "Interactive", "Object States"},
       has_selection,
       true,
       true,
       "{ids? (default: the selection; one group's objects or several objects become states)} → {id, states}",
       create},
      {"states.list", "Object States", none, {}, has_selection, false, false, "{id?} → {states, active}", list},
      {"states.show", "Show State", none, {}, has_selection, true, true, "{id?, index? | name?}", show},
      {"states.rename", "State Options", none, {}, has_selection, true, true, "{id?, index, name}", rename},
      {"states.release",
       "Release State to Objects",
       none,
       {},
       has_selection,
       true,
       true,
       "{id?} — back to a plain group (every state shows)",
       release},
  };
}

}  // namespace

// The vector from rows() lives until the loop ends, so its rows can be moved from. Appending one
// by one keeps the table's order.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::states
