#pragma once
// Conditional text: the document's named, coloured conditions, which can be shown or hidden, and the
// names that character runs carry in their `conditions` overrides. Composition hides the text that
// carries a hidden condition; these commands keep the list and the names on the text consistent:
// "condition.list", "condition.new", "condition.options", "condition.delete", "condition.apply".
//
// Names are unique in the list and compared byte for byte, case included. Every command that changes
// the document does so in one Session::edit, so a refusal leaves the document as it was.
//
// Composition hides the text of hidden conditions); books ("book.new", "book.open", "book.add" and the
// other book commands: a `.qvbook` file of chapter paths and the style source, saved at every change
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
