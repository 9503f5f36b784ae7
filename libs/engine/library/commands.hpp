#pragma once
// Object libraries: the eight library commands, the library file and the default name of an entry;
// the table also registers the content conveyor's commands, which name entries by kind word.
//
// The file (".qvlib") is one JSON object {"items": [{"name", "description", "snippet"}]}, each
// snippet a small native document of the entry's objects in Base64, written pretty-printed by
// atomic replacement after every change. The session holds at most one open library; each change is
// made on a copy, which replaces the open library only once it is saved, so a failed write leaves
// the library (and its file) as they were.
//
// A library opened from JSON text ("library.open" {json}), or made without a path, is kept in the
// session only. A file that is not UTF-8, not JSON or not a library is refused with the reader's
// message and its place. An entry added without a name is named after the number of objects, the
// first object's label or its kind (default_name). "library.place" places an entry as a snippet is
// placed: its objects copied under fresh ids, at their stored position or at a given point, in one
// undo step.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command.hpp"
#include "engine/error.hpp"
#include "engine/library/record.hpp"

namespace qv {
class Session;
struct Document;
struct Item;
struct Selection;
}  // namespace qv

namespace qv::cmd::library {

// The eight library commands and the four conveyor commands (conveyor.hpp) in registry order: the
// conveyor's between "library.remove" and "library.close".
std::vector<CommandSpec> specs();

// ---- The library file ----

// The file's text: two-space indentation, keys in the order items; name, description, snippet, no
// line break after the closing brace. The error is the writer's refusal (a text that is not UTF-8).
std::expected<std::string, std::string> file_text(const Library& library);
// The same content as compact JSON, for "library.json".
std::expected<std::string, std::string> compact_text(const Library& library);
// The entries of a library file's text; the caller sets the path. The object form (every key
// required, a key given twice refused, other keys ignored) or the array form [[name, description,
// snippet], ...] in place of either object. The error is the reader's message, with the line and
// column of a syntax error or the place of a wrong record ("missing field `description` at
// items[0]"); "library.open" wraps it as "not a library: {}".
std::expected<Library, std::string> parse_file(std::string_view text);
// Writes the library to its path by atomic replacement; a library without a path is kept nowhere and
// succeeds. A failure is the document error "{path}: {system text}".
EngineResult<void> save(const Library& library);

// The availability of "library.list", "library.json", "library.remove" and "library.close".
CheckResult has_library(const Session& session);

// ---- Entry names ----

// The word for an object's kind: by its content ("text frame", "image", "group"), else by its shape
// ("rectangle", "ellipse", "polygon", "line", "path").
std::string_view kind_word(const Item& item);
// The name "library.add" gives an entry without one: "{n} objects" for two or more selected objects,
// else the first one's label, else its kind word; empty when nothing is selected or the first
// selected object is not in the document.
std::string default_name(const Document& doc, const Selection& selection);

}  // namespace qv::cmd::library
