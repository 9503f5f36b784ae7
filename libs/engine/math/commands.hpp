#pragma once
// The math expression commands over the typesetter.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::mathexpr {

// "math.svg" ({latex, size?: 12}): typesets without placing. {svg, width, height}; "`latex` required",
// or the typesetter's refusal of an expression too long or too deep, or of a size it cannot draw.
EngineResult<json::Value> svg(Session& session, const json::Value& params);

}  // namespace qv::cmd::mathexpr
