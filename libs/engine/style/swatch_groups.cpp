// Keeping the swatch list beyond creating colours: "swatch.addUnnamed", "swatch.delete" and the
// colour groups, the folders of the Swatches panel ("swatch.newColorGroup", "swatch.moveToGroup",
// "swatch.ungroupColorGroup", "swatch.renameColorGroup").
//
// A group holds swatch names only. These commands keep every name in at most one group: a name moved
// into a group is first taken out of all of them.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kDeleteSwatch = "swatch.delete";
constexpr std::string_view kNewGroup = "swatch.newColorGroup";
constexpr std::string_view kMoveToGroup = "swatch.moveToGroup";
constexpr std::string_view kUngroup = "swatch.ungroupColorGroup";
constexpr std::string_view kRenameGroup = "swatch.renameColorGroup";

// The string elements of the array under `key`, in order, repeats kept; none when it is no array.
std::vector<std::string> name_list(const json::Value& params, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* v = params.if_object() ? params.find(key) : nullptr;
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a) return out;
  for (const json::Value& e : *a) {
    if (const std::optional<std::string_view> s = e.as_string()) out.emplace_back(*s);
  }
  return out;
}

// Takes every occurrence of the names out of every group. The names are gathered in a set, so a
// long list against many groups costs one pass over the groups.
void ungroup_names(Document& doc, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::unordered_set<std::string_view> gone(names.begin(), names.end());
  for (ColorGroup& g : doc.color_groups) {
    std::erase_if(g.swatches, [&](const std::string& n) { return gone.contains(n); });
  }
}

ColorGroup* group_named(Document& doc, std::string_view name) {
  const auto it = std::find_if(doc.color_groups.begin(), doc.color_groups.end(),
                               [&](const ColorGroup& g) { return g.name == name; });
  return it == doc.color_groups.end() ? nullptr : &*it;
}

// The first swatch of each name, so that checking a long list of names costs one pass over the list.
std::unordered_map<std::string_view, const Swatch*> first_by_name(const Document& doc) {
  std::unordered_map<std::string_view, const Swatch*> out;
  out.reserve(doc.swatches.size());
  for (const Swatch& s : doc.swatches) out.try_emplace(s.name, &s);
  return out;
}

json::Value name_result(std::string name) {
  json::Object out;
  out.insert_or_assign("name", json::Value(std::move(name)));
  return json::Value(std::move(out));
}

}  // namespace

EngineResult<json::Value> add_unnamed(Session& session, const json::Value&) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::int64_t added = 0;
    for (Swatch& s : doc.swatches) {
      if (!s.hidden) continue;
      s.hidden = false;
      ++added;
    }
    json::Object out;
    out.insert_or_assign("added", json::Value(added));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> delete_swatch(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const Swatch* first = doc.swatch(name);
    if (!first) return json::Value();
    if (first->locked) return std::unexpected(bad(kDeleteSwatch, "special swatches can't be deleted"));
    // Uses of the name stay: they then resolve to nothing, as a name that was never defined does.
    std::erase_if(doc.swatches, [&](const Swatch& s) { return s.name == name; });
    for (ColorGroup& g : doc.color_groups) std::erase(g.swatches, name);
    return json::Value();
  });
}

EngineResult<json::Value> new_color_group(Session& session, const json::Value& params) {
  const std::optional<std::string> wanted = str_param(params, "name");
  std::vector<std::string> names = name_list(params, "swatches");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto first = first_by_name(doc);
    for (const std::string& n : names) {
      const auto it = first.find(n);
      if (it == first.end() || it->second->locked) return std::unexpected(bad(kNewGroup, "`" + n + "` can't go in a group"));
    }
    std::string name;
    if (wanted) {
      if (group_named(doc, *wanted)) return std::unexpected(bad(kNewGroup, "a group named `" + *wanted + "` exists"));
      name = *wanted;
    } else {
      // Of the numbers 1 to N + 1 at most N are taken by the N groups, so one is free.
      std::unordered_set<std::string_view> taken;
      for (const ColorGroup& g : doc.color_groups) taken.insert(g.name);
      for (std::size_t n = 1; n <= doc.color_groups.size() + 1; ++n) {
        name = "Color Group " + std::to_string(n);
        if (!taken.contains(name)) break;
      }
    }
    ungroup_names(doc, names);
    doc.color_groups.push_back(ColorGroup{name, std::move(names)});
    return name_result(std::move(name));
  });
}

EngineResult<json::Value> move_to_group(Session& session, const json::Value& params) {
  const std::optional<std::string> group = str_param(params, "group");
  const std::vector<std::string> names = name_list(params, "swatches");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::optional<std::size_t> target;
    if (group) {
      const ColorGroup* g = group_named(doc, *group);
      if (!g) return std::unexpected(bad(kMoveToGroup, "no color group `" + *group + "`"));
      target = static_cast<std::size_t>(g - doc.color_groups.data());
    }
    ungroup_names(doc, names);
    if (!target) return json::Value();
    std::unordered_set<std::string_view> movable;
    for (const Swatch& s : doc.swatches) {
      if (!s.locked) movable.insert(s.name);
    }
    std::vector<std::string>& members = doc.color_groups[*target].swatches;
    for (const std::string& n : names) {
      if (movable.contains(n)) members.push_back(n);
    }
    return json::Value();
  });
}

EngineResult<json::Value> ungroup_color_group(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (std::erase_if(doc.color_groups, [&](const ColorGroup& g) { return g.name == name; }) == 0) {
      return std::unexpected(bad(kUngroup, "no color group `" + name + "`"));
    }
    return json::Value();
  });
}

EngineResult<json::Value> rename_color_group(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::string to(utf8::trim_white_space(str_param(params, "to").value_or("")));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (to.empty()) return std::unexpected(bad(kRenameGroup, "can't rename to `" + to + "`"));
    if (group_named(doc, to)) return std::unexpected(bad(kRenameGroup, "can't rename to `" + to + "`"));
    ColorGroup* g = group_named(doc, name);
    if (!g) return std::unexpected(bad(kRenameGroup, "no color group `" + name + "`"));
    g->name = to;
    return json::Value();
  });
}

}  // namespace qv::cmd::style
