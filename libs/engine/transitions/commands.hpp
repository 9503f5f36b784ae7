#pragma once
// Page transitions of interactive export: "page.transition" sets or removes the transition of whole
// spreads, "page.transitions" lists them. A spread's transition lives on its first page only; spreads
// are counted by position among the document spreads (parent spreads do not count).
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::transitions {

EngineResult<json::Value> set(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);

}  // namespace qv::cmd::transitions
