#pragma once
// The colour settings commands, over the process-wide colour management (color/cms.hpp) rather than a
// document: they run with no document open, and change no document and no undo history. Their
// records stand in the registry's own list.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::colorsettings {

// "color.settings": the working RGB and CMYK profiles, the intent and black-point compensation given
// replace the active ones, and the whole is installed again (a refused setting installs nothing);
// {rgb, cmyk, intent, bpc, profiles} read back after the change.
EngineResult<json::Value> settings(Session& session, const json::Value& params);
// "color.loadProfile": the ICC profile file at `path` registered under its own name for the rest of
// the run; its {name, kind, builtin}.
EngineResult<json::Value> load_profile(Session& session, const json::Value& params);
// "color.convert": `color` (the tagged JSON form) through the working spaces to rgb, cmyk, gray, or
// lab ({l, a, b, outOfGamut}).
EngineResult<json::Value> convert(Session& session, const json::Value& params);

}  // namespace qv::cmd::colorsettings
