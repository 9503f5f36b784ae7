// The liquid layout module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::liquid {
namespace {

// Rows run in registry order, so moving one moves its command. The check is has_doc except for
// "liquid.object", which acts on items and so needs a selection. The handler closes each row; its
// parameter text sits just before it and has to be kept in step with what the handler reads.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_selection;
  // Stands for the absent optional third field in each row.
  const std::nullopt_t none = std::nullopt;
  return {
      {"liquid.pageRule", "Liquid Page Rule", none, {"Layout", "Liquid Layout"}, has_doc, true, true,
       "{rule: off|scale|reCenter|guideBased|objectBased|controlledByParent (the parent page's rule), pages?: "
       "[1-based] (default: all)}",
       page_rule},
      {"liquid.object", "Object Liquid Settings", none, {}, has_selection, true, true,
       "{ids?, resizeWidth?, resizeHeight?, pinTop?, pinBottom?, pinLeft?, pinRight?} — for object-based pages",
       object},
      {"guide.liquid", "Convert to Liquid Guide", none, {}, has_doc, true, true,
       "{spread?, page, index, on?: bool (default true)}", guide_liquid},
      {"layout.createAlternate", "Create Alternate Layout…", none, {"Layout"}, has_doc, true, true,
       "{name, width, height, rule?: page rule for the copies (default: keep each page's)} — every page copied "
       "after the last at the new size (a new section marked `name`), objects following the liquid rules",
       create_alternate},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector rows() returns lives until the loop ends, so its rows can be moved from without a
  // copy.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::liquid
