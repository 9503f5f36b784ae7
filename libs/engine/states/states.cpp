// The multi-state object commands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/states/commands.hpp"

namespace qv::cmd::states {
namespace {

// Turns a group into an object with named states and then lists, switches, renames or drops those
// states. The state names and the index of the active one are stored on the group item itself.
// Creation resolves its targets, groups them first when there are several, and writes the names in
// an edit step of its own. The other commands find their object through object_of, and those that
// change it go through on_object, which looks the item up again inside the edit. A refusal travels
// back as an unexpected value, so each step checks the one before it.
constexpr std::string_view kCreate = "states.create";
constexpr std::string_view kSelectGroup = "select two or more objects (or a group)";

// The object every command but "states.create" works on: `id`, else the first selected item. The
// refusal is reported under the family's name, whichever command asked.
EngineResult<ItemId> object_of(const Session& session, const json::Value& params) {
  // A given id is taken as it stands, without a check that it exists, so the caller has to look
  // the item up and answer for a missing one.
  if (const std::optional<std::uint64_t> id = id_param(params, "id")) return ItemId{*id};
  const DocState* doc = session.active_doc();
  if (!doc || doc->selection.items.empty()) return std::unexpected(bad("states", "select a multi-state object"));
  return doc->selection.items.front();
}

// Null is accepted and gives false, so a lookup result can be passed straight in. A group with a
// single member does not count, as it would have only one state.
bool is_group_of_several(const Item* item) {
  const Content::Group* group = item ? item->content.group() : nullptr;
  return group && item->shape == Shape::group && group->items.size() > 1;
}

// Keeps the order of the states, so a position in this array is the index that show and rename
// take.
json::Value names_value(const std::vector<std::string>& names) {
  json::Array out;
  for (const std::string& name : names) out.emplace_back(name);
  return json::Value(std::move(out));
}

// Runs `change(Item&)` on the object in one edit step; "no such object" under `name` when it is gone.
template <class F>
EngineResult<json::Value> on_object(Session& session, ItemId id, std::string_view name, F&& change) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Ids from object_of may name nothing, and this is where that is caught. The check has to come
    // before item_mut is dereferenced.
    if (!doc.item(id)) return std::unexpected(bad(name, "no such object"));
    return change(*doc.item_mut(id));
  });
}

}  // namespace

// A single target must already be a group of two or more; several targets are grouped first
// through "object.group", which runs before the edit below. A group with three members ends up
// with "State 1", "State 2" and "State 3", and the first one active.
EngineResult<json::Value> create(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Without this check an empty list would fall into the branch for several objects and be sent to
  // "object.group".
  if (ids->empty()) return std::unexpected(bad(kCreate, std::string(kSelectGroup)));
  std::optional<ItemId> group;
  if (ids->size() == 1) {
    const DocState* doc = session.active_doc();
    if (!doc || !is_group_of_several(doc->document->item(ids->front()))) {
      return std::unexpected(bad(kCreate, std::string(kSelectGroup)));
    }
    group = ids->front();
  } else {
    json::Array list;
    for (const ItemId id : *ids) list.emplace_back(id.value);
    json::Object args;
    args.insert_or_assign("ids", json::Value(std::move(list)));
    EngineResult<json::Value> grouped = session.execute("object.group", json::Value(std::move(args)));
    if (!grouped) return std::unexpected(std::move(grouped.error()));
    // If the answer holds no id, `group` stays empty and the edit below refuses with "no such
    // group" instead of dereferencing it.
    if (const std::optional<std::uint64_t> id = id_param(*grouped, "id")) group = ItemId{*id};
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (!group || !doc.item(*group)) return std::unexpected(bad(kCreate, "no such group"));
    Item& item = *doc.item_mut(*group);
    const Content::Group* members = item.content.group();
    std::vector<std::string> names;
    // Names count from 1 but indexes from 0, so "State 1" is index 0. `members` is tested in the
    // loop condition, so content that is no group yields no names.
    for (std::size_t n = 1; members && n <= members->items.size(); ++n) names.push_back("State " + std::to_string(n));
    item.states = names;
    item.active_state = 0;
    json::Object out;
    out.insert_or_assign("id", json::Value(group->value));
    out.insert_or_assign("states", names_value(names));
    return json::Value(std::move(out));
  });
}

// Only reads, so it opens no edit step. An object without states is not refused: it answers with
// an empty `states` array.
EngineResult<json::Value> list(Session& session, const json::Value& params) {
  EngineResult<ItemId> id = object_of(session, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_document());
  const Item* item = doc->document->item(*id);
  if (!item) return std::unexpected(bad("states.list", "no such object"));
  json::Object out;
  out.insert_or_assign("states", names_value(item->states));
  out.insert_or_assign("active", json::Value(static_cast<std::uint64_t>(item->active_state)));
  return json::Value(std::move(out));
}

// `index` wins when both parameters are given. By name the first match is shown: with states A, B,
// B the name B shows index 1, and the last one can be reached only by its index.
EngineResult<json::Value> show(Session& session, const json::Value& params) {
  constexpr std::string_view kShow = "states.show";
  EngineResult<ItemId> id = object_of(session, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::optional<std::uint64_t> index = id_param(params, "index");
  const std::optional<std::string> name = str_param(params, "name");
  return on_object(session, *id, kShow, [&](Item& item) -> EngineResult<json::Value> {
    if (item.states.empty()) return std::unexpected(bad(kShow, "not a multi-state object"));
    std::uint64_t shown = 0;
    if (index) {
      shown = *index;
    } else if (name) {
      std::size_t k = 0;
      while (k < item.states.size() && item.states[k] != *name) ++k;
      if (k == item.states.size()) return std::unexpected(bad(kShow, "no state `" + *name + "`"));
      shown = k;
    } else {
      return std::unexpected(bad(kShow, "`index` or `name` required"));
    }
    // Guards the index path, since a match by name is already in range. With three states, 2 is
    // the last index accepted and 3 is refused. The test is made on the 64-bit value, before the
    // cast, so a huge index cannot be cut down to a valid one.
    if (shown >= item.states.size()) return std::unexpected(bad(kShow, "no state " + std::to_string(shown)));
    item.active_state = static_cast<std::size_t>(shown);
    json::Object out;
    out.insert_or_assign("active", json::Value(shown));
    return json::Value(std::move(out));
  });
}

// The missing index is refused before the edit starts, the range is checked inside it. An object
// without states refuses every index. Names are not compared with each other, so two states may
// share one.
EngineResult<json::Value> rename(Session& session, const json::Value& params) {
  constexpr std::string_view kRename = "states.rename";
  EngineResult<ItemId> id = object_of(session, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(kRename, "`index` required"));
  const std::string name = str_param(params, "name").value_or(std::string());
  return on_object(session, *id, kRename, [&](Item& item) -> EngineResult<json::Value> {
    if (*index >= item.states.size()) return std::unexpected(bad(kRename, "no state " + std::to_string(*index)));
    item.states[static_cast<std::size_t>(*index)] = name;
    return json::Value();
  });
}

// Drops only the names and the active index; the members of the group are not touched. The index
// goes back to 0 with the names so that it does not outlive the list it points into. An object
// that has no states passes through with the same result.
EngineResult<json::Value> release(Session& session, const json::Value& params) {
  EngineResult<ItemId> id = object_of(session, params);
  if (!id) return std::unexpected(std::move(id.error()));
  return on_object(session, *id, "states.release", [](Item& item) -> EngineResult<json::Value> {
    item.states.clear();
    item.active_state = 0;
    return json::Value();
  });
}

}  // namespace qv::cmd::states
