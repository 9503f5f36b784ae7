#pragma once
// The document's numbered list definitions: "list.define" and "list.delete". Paragraphs join a list
// by its name ("type.para" {listType: numbers, listName}); these commands change only the
// definitions, never the names paragraphs carry.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::lists {

// "list.define" ({name, continueAcrossStories?, rename?}): the first list named `name` (byte for byte)
// takes the given setting and new name; without one, a list named `rename` or `name` is appended,
// continuing across stories unless told otherwise. {lists}; "missing name".
EngineResult<json::Value> define(Session& session, const json::Value& params);

// "list.delete" ({name}): every list of that name goes. {lists}; "missing name".
EngineResult<json::Value> remove(Session& session, const json::Value& params);

}  // namespace qv::cmd::lists
