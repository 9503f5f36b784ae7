#pragma once
// Conditional text: the document's named, coloured conditions, which can be shown or hidden, and the
// names that character runs carry in their `conditions` overrides. Composition hides the text that
// carries a hidden condition; these commands keep the list and the names on the text consistent:
// "condition.list", "condition.new", "condition.options", "condition.delete", "condition.apply".
//
// Names are unique in the list and compared byte for byte, case included. Every command that changes
// the document does so in one Session::edit, so a refusal leaves the document as it was.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::conditions {

// The module's five records in registry order.
std::vector<CommandSpec> specs();

// The colour a new condition takes when none is given, by the number of conditions the document
// already has: six colours in turn.
Rgb8 default_color(std::size_t existing);

// The colour under `color`: an array whose first three elements are numbers, each clamped to
// [0, 255] with its fraction dropped (further elements ignored); anything else is no colour. Never
// refuses.
std::optional<Rgb8> color_param(const json::Value& params);

// Keeps the names on the text in step with the list: every run of the main text of every story, and
// of the cells of its tables (at any depth), that lists `old_name` lists `new_name` in its place, or
// with none drops it (a run left with no name loses the field). Stories with nothing to change are
// not copied. Footnote text, paragraph formats and character styles are not searched.
void rename_everywhere(Document& doc, std::string_view old_name, std::optional<std::string_view> new_name);

// ---- Handlers ----

EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> options(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> apply(Session& session, const json::Value& params);

}  // namespace qv::cmd::conditions
