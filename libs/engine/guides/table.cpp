// The ruler guide module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/guides/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::guides {
namespace {

// Describes the guide commands as rows, and specs() turns each row into the form the registry
// takes. A row ties a command's id and help text to its handler from guides.cpp, which repeats the
// id in its error messages. The ranges and defaults in the help are plain text and must be updated
// by hand when the limits there change.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"guide.add", "New Guide", none, {}, has_doc, true, true,
       "{orientation: horizontal|vertical, position (spread coordinate), spread?, page? (index in the spread; "
       "default: the page under `at` or the position), at? (the other coordinate), spreadGuide?: bool, liquid?: "
       "bool (a liquid guide, as the Page tool draws from the rulers)} → {page, index}",
       add},
      {"guide.move", "Move Guide", none, {}, has_doc, true, true, "{spread?, page, index, position}", move},
      {"guide.delete", "Delete Guide", none, {}, has_doc, true, true, "{spread?, page, index}", remove},
      {"guide.deleteAll", "Delete All Guides on Spread", none, {"View", "Grids & Guides"}, has_doc, true, true,
       "{spread?}", remove_all},
      {"guide.list", "Guides", none, {}, has_doc, false, false,
       "{spread?} → [{page, index, orientation, position, spread}]", list},
      {"layout.createGuides", "Create Guides…", none, {"Layout"}, has_doc, true, true,
       "{rows?: 0..1000, columns?: 0..1000, rowGutter?: 12, columnGutter?: 12, fitTo?: margins|page, "
       "removeExisting?: false, spread?, page? (index in the spread; default all pages)} — at most 10000 guides per "
       "command",
       create_guides},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // rows() builds a new vector on each call, and the loop keeps it alive until it ends, so moving
  // out of its elements leaves no shared table emptied.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::guides
