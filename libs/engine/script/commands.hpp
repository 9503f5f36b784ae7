#pragma once
// "script.run": reads a command script (engine/script/script.hpp) and runs it through
// Session::run_script. Its record stands in the registry's own list; being undoable, it makes the one
// "Run Script" step of a script that changed the active document.
//
// A script is a JSON array of commands, or lines of commands with their JSON parameters, comments
// and JSON lines; a later step may use an earlier step's result, whole or inside strings. Each step
// runs as a command of its own. The first failing step ends the run, and the changes before it stay
// as the script's one undo step. A run takes at most a million steps (Session::kScriptStepBudget),
// nested scripts included.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::scripts {

// {text} → {results, steps}. A parse fault, or the first failing step as "step {} ({}): {}", is the
// invalid-parameters error of "script.run"; the steps before a failing one keep their changes.
EngineResult<json::Value> run(Session& session, const json::Value& params);

}  // namespace qv::cmd::scripts
