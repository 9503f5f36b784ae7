// The linked story module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/linked/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::linked {
namespace {

// Builds the module's registry records: rows describes each command next to its handler, and specs
// converts the rows one by one, keeping their order. The two flags after has_doc are true for the
// commands that edit the document and false for "story.links", which only reads it.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"story.placeAndLink", "Place and Link", none, {"Edit"}, has_doc, true, true,
       "{story (parent), rect, spread?} — a new frame whose story copies the parent and stays linked → {id, story}",
       place_and_link},
      {"story.links", "Linked Stories", none, {}, has_doc, false, false, "{} → [{story, parent, outOfDate}]", links},
      {"story.updateLink", "Update Link", none, {}, has_doc, true, true,
       "{story? (default: every out-of-date linked story)} — the child takes the parent's current content (its own "
       "edits are replaced)",
       update_link},
      {"story.unlink", "Unlink", none, {}, has_doc, true, true, "{story}", unlink},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector alive until it ends, so each row can be moved from.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::linked
