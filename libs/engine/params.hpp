#pragma once
// Reading the common command parameters. Params is the JSON value a command was run with; a value
// that is not an object counts as {}. Absent or mistyped values give none and leave the message to
// the handler; only spread_param and targets report errors themselves.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {
struct CommandSpec;
}

namespace qv::cmd {

// The text of `key` when it is a string.
std::optional<std::string> str_param(const json::Value& params, std::string_view key);
// The text of `key` (empty when missing or not a string) with CR LF and then every lone CR turned
// into LF, so pasted text of any platform has one kind of line end.
std::string text_param(const json::Value& params, std::string_view key);
// The id under `key`: read only from a whole number from 0 up (an integer in the JSON text, not a
// fraction or a negative number); anything else counts as absent.
std::optional<std::uint64_t> id_param(const json::Value& params, std::string_view key);
// The boolean under `key`; none when it is missing or not a JSON boolean.
std::optional<bool> bool_param(const json::Value& params, std::string_view key);
// The number under `key`, integer or not; none when it is missing or not a JSON number.
std::optional<double> number_param(const json::Value& params, std::string_view key);
// [x, y] from an array whose first two elements are numbers (more are ignored).
std::optional<Point> point_param(const json::Value& params, std::string_view key);
// [x0, y0, x1, y1] from an array whose first four elements are numbers (more are ignored).
std::optional<Rect> rect_param(const json::Value& params, std::string_view key);
// Whether params is an object with at least one member: what the reading commands ("footnote.options",
// "document.preferences") take as a change rather than a question.
bool has_members(const json::Value& params);
// A copy of params (of {} when params is not an object) with `key` set to `value`.
json::Value with_param(const json::Value& params, std::string_view key, json::Value value);
// The first of the arguments that name a file or a folder, "path" and "dir", whose text holds a NUL
// byte. The system reads a path only up to its first NUL, so such a path would name another file or
// folder than the one given: command execution refuses it for every command before its handler runs.
std::optional<std::string_view> nul_path_key(const json::Value& params);

// The explicit object list that may stand in for a selection. A description with the word "ids" (a
// run of ASCII letters and digits that is exactly "ids") takes the unsigned integers of the array
// "ids" (other elements skipped; none when that leaves nothing, and "id" is then not consulted), else
// the unsigned integer "id" as one id. A description that has only the word "id" takes that one id: a
// command given its one target by argument ("media.get", "object.pdfLayers") needs no selection
// either. Anything else gives none.
std::optional<std::vector<ItemId>> named_targets(const CommandSpec& spec, const json::Value& params);

}  // namespace qv::cmd
