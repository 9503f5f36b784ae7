#pragma once
// Page transitions of interactive export: "page.transition" sets or removes the transition of whole
// spreads, "page.transitions" lists them. A spread's transition lives on its first page only; spreads
// are counted by position among the document spreads (parent spreads do not count).
//
// A transition has one of twelve styles, a duration held to 0 to 60 seconds (1 when none is given)
// and a direction, horizontal or not. "page.transition" chooses its spreads by one-based page
// numbers, by one spread's position, or all at once; a spread without pages is passed over. PDF
// export writes the transitions into its file for the viewer to play.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::transitions {

EngineResult<json::Value> set(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);

}  // namespace qv::cmd::transitions
