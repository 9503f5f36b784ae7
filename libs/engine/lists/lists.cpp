// "list.define" and "list.delete".
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/lists/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/settings.hpp"

namespace qv::cmd::lists {
namespace {

// Both commands answer with the whole list rather than the changed entry. They call this inside
// the edit, after the change, so the result shows the new state.
json::Value lists_of(const Document& doc) {
  json::Array out;
  for (const NumberedList& l : doc.settings.lists) out.push_back(json::to_value(l));
  json::Object o;
  o.insert_or_assign("lists", json::Value(std::move(out)));
  return json::Value(std::move(o));
}

}  // namespace

EngineResult<json::Value> define(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad("list.define", "missing name"));
  const std::optional<bool> continues = bool_param(params, "continueAcrossStories");
  const std::optional<std::string> rename = str_param(params, "rename");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<NumberedList>& lists = doc.settings.lists;
    // The search uses the old name, so it has to run before a rename is applied. It stops at the
    // first match, and later lists of the same name stay untouched.
    const auto it = std::find_if(lists.begin(), lists.end(), [&](const NumberedList& l) { return l.name == *name; });
    if (it != lists.end()) {
      // A parameter that was not given leaves its field as it is.
      if (continues) it->continue_across_stories = *continues;
      if (rename) it->name = *rename;
    } else {
      // With no match, {name: "Steps"} appends "Steps" with true, while {name: "Steps", rename:
      // "Tasks"} appends "Tasks".
      lists.push_back(NumberedList{rename.value_or(*name), continues.value_or(true)});
    }
    return lists_of(doc);
  });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad("list.delete", "missing name"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // A name that matches nothing is no error: the list comes back unchanged.
    std::erase_if(doc.settings.lists, [&](const NumberedList& l) { return l.name == *name; });
    return lists_of(doc);
  });
}

}  // namespace qv::cmd::lists
