#pragma once
// Multi-state objects: "states.create", "states.list", "states.show", "states.rename",
// "states.release". A multi-state object is a group whose `states` list names its members, one state
// per member in member order; only the member at `active_state` is drawn and exported while the list
// is not empty. Releasing empties the list, and the group draws all its members again.
//
// All but "states.create" act on `id`, else the first selected item. Every change happens in one
// Session::edit, so a refusal leaves the document as it was. "states.create" on several objects
// first groups them with "object.group"; the grouping and the conversion make one undo step, and
// when the conversion is then refused the grouping stays, as that step.
//
// "states.create" makes one selected group of two or more members, or the selected objects grouped
// first, a multi-state object with one state per member, named "State 1", "State 2" and so on. A
// state is shown by its position or its name, and only the shown one is drawn and exported.
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::states {

// The module's five records in registry order.
std::vector<CommandSpec> specs();

// ---- Handlers ----

EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> show(Session& session, const json::Value& params);
EngineResult<json::Value> rename(Session& session, const json::Value& params);
EngineResult<json::Value> release(Session& session, const json::Value& params);

}  // namespace qv::cmd::states
