// The hyperlink and bookmark module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/interactive/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::interactive {
namespace {

// Every row asks only for an open document, so a missing selection or a bad argument is refused by
// the handler and not by the availability check. The plain name `remove` means this namespace's
// handler, which is found before the C library function of the same name.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"hyperlink.create", "New Hyperlink…", none, {"Type", "Hyperlinks & Cross-References"}, has_doc, true, true,
       "{url? | email? | page? (1-based), name?, ids?} — from the selected text, or the selected frames", create},
      {"hyperlink.delete", "Delete Hyperlink", none, {}, has_doc, true, true, "{id}", remove},
      {"hyperlink.list", "Hyperlinks", none, {}, has_doc, false, false, "{}", list},
      {"hyperlink.edit", "Hyperlink Options…", none, {}, has_doc, true, true,
       "{id, name?, url? | email? | page? (1-based)}", edit},
      {"hyperlink.goToSource", "Go To Source", none, {}, has_doc, true, false,
       "{id} — selects the hyperlink's text or frame", go_to_source},
      {"bookmark.rename", "Rename Bookmark", none, {}, has_doc, true, true, "{index, name}", rename_bookmark},
      {"bookmark.add", "New Bookmark", none, {}, has_doc, true, true,
       "{name?, page? (1-based; default: current selection's page or 1)}", add_bookmark},
      {"bookmark.delete", "Delete Bookmark", none, {}, has_doc, true, true, "{index}", delete_bookmark},
      {"bookmark.list", "Bookmarks", none, {}, has_doc, false, false, "{}", list_bookmarks},
  };
}

}  // namespace

// Turns each row into a spec in table order, so moving a row above moves its command in the
// registry. The vector made by rows() lives until the loop ends, which lets its rows be moved
// from.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::interactive
