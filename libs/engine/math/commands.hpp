#pragma once
// The math expression commands: the typesetter's SVG stored as an embedded asset and shown by a
// graphic frame, placed in the text, on a spread, or typeset again into an existing frame.
//
// "math.svg" typesets without placing. "math.insert" stores the SVG as an asset shared between
// identical expressions and shows it in a graphic frame: at the text insertion point, as an inline
// object replacing the selected text; on a spread, at the first page's margins or a given point; or
// in an existing frame, typeset again at its top-left corner. The size is held to 2 to 400 points.
//
// The notation is TeX-like: groups, scripts, fractions, roots with an index, "left" and "right"
// delimiters, spacing, upright text and function names, four large operators and tables of Greek
// letters, operators, relations and symbols; an unknown command is drawn as its text. The layout
// takes fixed proportions of the size with spacing by atom class (layout.hpp), and the SVG names
// its fonts and embeds none (svg.hpp). An expression longer than kMaxLength characters or nested
// deeper than kMaxDepth (node.hpp), or a size that is not above 0 and at most kMaxSize points
// (svg.hpp), is refused with a message.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::mathexpr {

// A frame named "Math" at (x, y) on `layer` showing `expression` typeset at `size`, its alternative
// text the expression. Adds the SVG asset to `doc` (reusing an identical one) and takes the item's
// id, but inserts the item nowhere. Refused as the typesetter refuses (length, nesting, size).
std::expected<Item, std::string> math_item(Document& doc, std::string_view expression, double size, LayerId layer,
                                           double x, double y);

// "math.insert" ({latex, size?: 12 held to 2..400, id?, x?, y?, spread?}): with `id`, typesets into
// that frame at its top-left corner ({id}; "no such object", and text frames and groups, whose
// content it would lose, are refused); else at a text insertion point outside
// tables and notes, replacing the selected text ({inline: true, pos}); else as a new frame on the
// spread at the first page's margins or (x, y) ({id}). "`latex` required".
EngineResult<json::Value> insert(Session& session, const json::Value& params);

// "math.svg" ({latex, size?: 12}): typesets without placing. {svg, width, height}; "`latex` required",
// or the typesetter's refusal of an expression too long or too deep, or of a size it cannot draw.
EngineResult<json::Value> svg(Session& session, const json::Value& params);

}  // namespace qv::cmd::mathexpr
