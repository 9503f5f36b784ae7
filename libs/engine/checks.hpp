#pragma once
// The availability checks many commands share, and the parameter readers that need the session.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {

class Session;

namespace checks {

CheckResult always(const Session& session);
// "no document open".
CheckResult has_doc(const Session& session);
// At least one selected object ("nothing selected"); a text selection alone does not count.
CheckResult has_selection(const Session& session);
// A text caret or range ("no text insertion point").
CheckResult has_text(const Session& session);
// Text, or a selected object that exists and shows text ("select text or a text frame").
CheckResult has_text_or_frames(const Session& session);

}  // namespace checks

namespace cmd {

// The objects a command acts on: the unsigned integers of "ids" (other elements skipped; may be
// empty), else "id" alone, else the active document's selected objects (NoDocument without one).
EngineResult<std::vector<ItemId>> targets(const Session& session, const json::Value& params);

// The spread named by "spread": absent, the first document spread; a non-negative integer n,
// document spread n; {"kind": "doc"|"parent", "index": n}. Errors are BadParams for `name`. The
// index is not checked against the document.
EngineResult<SpreadRef> spread_param(const json::Value& params, std::string_view name);

}  // namespace cmd
}  // namespace qv
