#pragma once
// Page transitions of interactive export: "page.transition" sets or removes the transition of whole
// spreads, "page.transitions" lists them. A spread's transition lives on its first page only; spreads
// are counted by position among the document spreads (parent spreads do not count).
//
// The grouping and the conversion one undo step); the page transition commands (a transition style of
// twelve, its duration held to 0 to 60 seconds and its direction set on or taken off the first page of
// spreads chosen by one-based page numbers, spread position or all at once, and listed
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::transitions {

EngineResult<json::Value> set(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);

}  // namespace qv::cmd::transitions
