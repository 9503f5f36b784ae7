#pragma once
// The content conveyor's four commands: the session's queue of collected objects, each one object's
// snippet kept as native file bytes under its kind word, filled by "conveyor.collect" and emptied by
// placing ("conveyor.place") and by "conveyor.clear". The conveyor lives in the session only, so it
// outlasts switching and closing documents and is never part of an undo step.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::library {

// "conveyor.collect": each target (`ids`, else `id`, else the selection) appended on its own, named
// by its kind word (empty for an id naming no object); the selection stays as it was. A snippet that
// cannot be made is the error, and the entries appended before it stay. {"count": entries now}.
EngineResult<json::Value> conveyor_collect(Session& session, const json::Value& params);
// "conveyor.place": entry `index` (0 unless a non-negative integer) placed by the snippet placement
// with the command's own arguments, then taken off the conveyor unless `keep` is true. "the
// conveyor is empty" for an index past the last entry; a refused placement leaves the conveyor as
// it was. The placement's {"ids"}.
EngineResult<json::Value> conveyor_place(Session& session, const json::Value& params);
// "conveyor.list": the entries' names in order.
EngineResult<json::Value> conveyor_list(Session& session, const json::Value& params);
// "conveyor.clear": every entry dropped; null.
EngineResult<json::Value> conveyor_clear(Session& session, const json::Value& params);

}  // namespace qv::cmd::library
