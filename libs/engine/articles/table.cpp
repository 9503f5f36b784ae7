// The article module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/articles/commands.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::articles {
namespace {

// Position matters here: specs() keeps this order, so moving a row changes the registry order.
// Since new and delete are C++ keywords, the handlers of "article.new" and "article.delete" are
// named create and erase.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"article.list", "Articles", none, {}, has_doc, false, false, "{} → [{name, items, export}]", list},
      {"article.new", "New Article", none, {"Window", "Articles"}, has_doc, true, true,
       "{name?, ids? (default: the selection)} → {name}", create},
      {"article.add", "Add Selection to Article", none, {}, has_doc, true, true,
       "{name, ids? (default: the selection)} — appended in order", add},
      {"article.remove", "Remove from Article", none, {}, has_doc, true, true, "{name, ids}", remove},
      {"article.options", "Article Options", none, {}, has_doc, true, true,
       "{name, to?: new name, export?: bool, order?: [ids] (reorder)}", options},
      {"article.delete", "Delete Article", none, {}, has_doc, true, true, "{name}", erase},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector from rows() is a temporary that lives until the loop ends, so its rows can be taken
  // by reference and moved from; each call of specs() builds them afresh.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::articles
