#pragma once
// The text variable commands: "variables.list", "variables.define", "variables.delete" and
// "variables.insert". A story shows variable n of the document's list by the marker U+E100 + n, so
// a variable's place in the list is what its markers hold: redefining one under its name keeps its
// place, and deleting one turns its markers into their text and moves every later variable's markers
// down by one with the list. The list holds at most 256 variables, the markers U+E100 to U+E1FF.
#include <cstddef>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::cmd::variables {

// The most variables a document holds: one per marker U+E100 to U+E1FF.
inline constexpr std::size_t kMaxVariables = 256;

// "variables.list", "variables.define", "variables.delete", "variables.insert", in registry order.
std::vector<CommandSpec> specs();

// "variables.list": each variable's JSON form with its "index" and its "value" on the first page
// (null for a running header, which only composition can fill).
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "variables.define": the variable of that name replaced in its place, or a new one appended;
// gives {index}.
EngineResult<json::Value> define(Session& session, const json::Value& params);
// "variables.delete": the variable's markers become its first-page text in the marker's format, in
// the stories' own text and in the footnotes, endnotes and table cells they hold; later markers move
// down by one. A caret or range in a story's own text keeps to its characters.
EngineResult<json::Value> delete_(Session& session, const json::Value& params);
// "variables.insert": the variable's marker typed at the insertion point through "text.insert",
// whose result or refusal it gives.
EngineResult<json::Value> insert(Session& session, const json::Value& params);

}  // namespace qv::cmd::variables
