#pragma once
// Conditional text: the document's named, coloured conditions, which can be shown or hidden, and the
// names that character runs carry in their `conditions` overrides. Composition hides the text that
// carries a hidden condition; these commands keep the list and the names on the text consistent:
// "condition.list", "condition.new", "condition.options", "condition.delete", "condition.apply".
//
// Names are unique in the list and compared byte for byte, case included. Every command that changes
// the document does so in one Session::edit, so a refusal leaves the document as it was.
//
// A new condition without a colour takes the next of six colours in turn, by the number of
// conditions the document has. Renaming a condition ("condition.options") or deleting it renames or
// removes its name on the text of every story and of its table cells, at any depth, so no run keeps
// a name the list lacks. "condition.apply" puts a condition on the selected text or takes it off.
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::conditions {

// The module's five records in registry order.
std::vector<CommandSpec> specs();

// ---- Handlers ----

EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> options(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> apply(Session& session, const json::Value& params);

}  // namespace qv::cmd::conditions
