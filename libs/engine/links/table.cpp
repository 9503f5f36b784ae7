// The link module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/links/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::links {
namespace {

// Builds the six rows anew on each call, so specs() can move them out without emptying a shared
// table. `links.list` is the one row with an empty menu path; the other five use `menu`. The
// values of a row are positional, so a new entry must keep the column order of the others.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::string_view> menu{"Window", "Links"};
  return {
      {"links.list", "Links", none, {}, has_doc, false, false,
       "{} → [{asset, name, path, status: ok|modified|missing|embedded, pixels, uses: [{id, page, ppi}]}]", list_links},
      {"links.relink", "Relink…", none, menu, has_doc, true, true,
       "{asset, path} — use another file for every placement of the graphic", relink},
      {"links.relinkFolder", "Relink to Folder…", none, menu, has_doc, true, true,
       "{dir?: folder to look in (default: each link's own folder), extension?: e.g. \"tif\" (Relink File Extension), "
       "assets?: [ids], missingOnly?: bool (default true with `dir`)} → {relinked, notFound: [names]}",
       relink_folder},
      {"links.update", "Update Link", none, menu, has_doc, true, true,
       "{asset?} — reload modified links from their files (all when no asset)", update},
      {"links.embed", "Embed Link", none, menu, has_doc, true, true, "{asset} — keep only the copy in the document",
       embed},
      {"links.goTo", "Go To Link", none, menu, has_doc, true, false, "{asset} — selects the frames showing the graphic",
       go_to},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector returned by rows() lives until the loop ends, which lets each row be moved into
  // command_spec; `out` keeps the order of the rows above.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::links
