#pragma once
// The preference commands: "prefs.set" changes the session's preferences, "document.preferences"
// reads and changes a chosen group of the active document's settings, "edit.transparencyBlendSpace"
// sets the colour space transparency is composited in. The first two lay the arguments over the
// settings' JSON form (merge) and read the result back through the settings' own reader, which is
// the only check of the values' types; a refusal changes nothing, neither key by key nor at all.
//
// The settings "document.preferences" reaches are the document's ruler units, keyboard increment,
// baseline and document grids, pasteboard, the colours of margins, columns, bleed and slug, the
// advanced type settings, black overprint and glyph fallback.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv::cmd::prefs {

// The module's three records in registry order: "edit.transparencyBlendSpace", "prefs.set",
// "document.preferences".
std::vector<CommandSpec> specs();

// The keys "document.preferences" takes, in this order.
std::span<const std::string_view> document_keys();

// `changes` laid over `current`: when both are objects, each key of `changes` (in key order) must be
// a key of `current` and, given `allowed`, one of those, else BadParams for `name` with "unknown
// preference {key}"; an object laid over an object replaces and adds its members one level deep and
// keeps the rest, any other value replaces the current one. When either is not an object, `current`
// comes back as it was.
EngineResult<json::Value> merge(std::string_view name, json::Value current, const json::Value& changes,
                                std::optional<std::span<const std::string_view>> allowed);

}  // namespace qv::cmd::prefs
