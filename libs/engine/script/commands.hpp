#pragma once
// "script.run": reads a command script (engine/script/script.hpp) and runs it through
// Session::run_script. Its record stands in the registry's own list; being undoable, it makes the one
// "Run Script" step of a script that changed the active document.
//
// Command scripts ("script.run": a JSON array or lines of commands with their JSON parameters, comments
// and JSON lines, later steps using earlier results whole or inside strings; each step run as a command of
// its own, the whole script one undo step, the first failing step ending it with the changes before it
// kept as that step; at most a million steps a run, nested scripts included)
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
