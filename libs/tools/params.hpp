#pragma once
// The JSON pieces tools put into command parameters and read from control requests: rectangles,
// spread references, drawn anchors and held modifier keys.
#include <optional>

#include "base/json.hpp"
#include "doc/pages/page.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

// [x0, y0, x1, y1]; a coordinate that is not finite is null.
json::Value rect_json(const Rect& rect);
// [x, y]; a coordinate that is not finite is null.
json::Value point_json(Point point);
// A number, or null when it is not finite.
json::Value number_json(double value);
// {"kind": "doc" or "parent", "index": n}.
json::Value spread_json(SpreadRef spread);
// The drawing tools' anchor: {"p": [x, y], "in": [x, y], "out": [x, y]}, points as point_json.
json::Value anchor_json(const Anchor& anchor);

// Modifier keys from JSON: an object of the keys "shift", "alt", "cmd", "ctrl" and "space" (a
// missing key is false, other keys are not read), or an array of at most five booleans in that
// order; none for anything else, or a value that is not a boolean where one is read.
std::optional<Mods> mods_from_json(const json::Value& value);

}  // namespace qv::tools
