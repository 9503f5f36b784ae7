// The anchored object module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anchored/commands.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::anchored {
namespace {

// Ties the handlers insert, options, release and list to their ids, labels, menu paths and
// parameter help, as rows that specs() converts one by one into CommandSpec values. Both functions
// build a new vector on each call, so callers share no state.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  // The views point at string literals, which last for the whole program, so they stay valid after
  // this function returns.
  const std::vector<std::string_view> menu{"Object", "Anchored Object"};
  // Values are matched by position: swapping the two adjacent flags would still compile. The
  // anchored.list row alone has an empty menu path and false for both flags.
  return {
      {"anchored.insert", "Insert Anchored Object…", none, menu, has_doc, true, true,
       "{ids, story?, pos? (default: the text insertion point), position?: inline|aboveLine|custom, yOffset?, "
       "align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: "
       "anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?} "
       "— moves the items into the text",
       insert},
      {"anchored.options", "Anchored Object Options…", none, menu, has_doc, true, true,
       "{story?, index? (default: the object at the insertion point), position?: inline|aboveLine|custom, yOffset?, "
       "align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: "
       "anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?}",
       options},
      {"anchored.release", "Release", none, menu, has_doc, true, true,
       "{story?, index? (default: the object at the insertion point)} — puts the object back on the page where it is "
       "now and removes it from the text",
       release},
      {"anchored.list", "Anchored Objects", none, {}, has_doc, false, false,
       "{story?} → [{story, index, pos, position, size}]", list},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector alive until it ends, so each row can be moved from;
  // push_back preserves the row order.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::anchored
