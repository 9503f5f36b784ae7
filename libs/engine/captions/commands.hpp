#pragma once
// Captions: text frames describing page items, filled from a template whose variables read the item
// and the file behind its graphic. A live caption keeps its template and source and is rewritten
// whenever the source changes (refresh_live, neighbours.hpp).
//
// A template's variables are the picture's name, path, format, pixel size and effective resolution,
// and the item's label and alternative text. Live captions are refreshed after every undoable
// command, within that command's undo step.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"

namespace qv {
class Session;
struct Document;
struct Item;
}  // namespace qv

namespace qv::cmd::captions {

// The template with every {variable} expanded for `item`, whose complete transform to spread
// coordinates is `xf`. Unknown names, and values not available, expand to nothing; a "{" without a
// "}" after it is kept with the rest as written.
std::string fill(const Document& doc, const Item& item, const Affine& xf, std::string_view text);

// "object.caption" → {"ids": [caption frames]}.
EngineResult<json::Value> caption(Session& session, const json::Value& params);

}  // namespace qv::cmd::captions
