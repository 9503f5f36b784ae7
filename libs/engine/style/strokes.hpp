#pragma once
// The document's custom stroke styles: named dash, dot and stripe patterns that a stroke uses by name
// (stroke type {"kind": "style", "name"}). The registry lists the three commands itself.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::strokes {

// "strokeStyle.list": [{name, kind}] in list order.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "strokeStyle.new": defines the style, replacing every one of that name and going last; {name}.
EngineResult<json::Value> define(Session& session, const json::Value& params);
// "strokeStyle.delete": removes every style of that name; strokes that name it draw solid. null.
EngineResult<json::Value> remove(Session& session, const json::Value& params);

}  // namespace qv::cmd::strokes
