#pragma once
// Selection navigation and shape conversion: the eight commands that step the selection through the
// stacking order of a spread and through groups and frames (they change the selection only, outside
// the edit transaction, and are not undoable), and "object.convertShape".
//
// Stepping through the stacking order visits only visible, unlocked objects on visible, unlocked
// layers. "object.convertShape" turns a shape into a rectangle, an ellipse, a triangle, a polygon,
// a line (also an orthogonal one) or an open or closed path; the rounded, bevelled and
// inverse-rounded rectangles get corners of a sixth of the shorter side, held to 1 to 12 points.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Item;
}  // namespace qv

namespace qv::cmd::select {

// The nine records in registry order.
std::vector<CommandSpec> specs();

// Mode 0 first above (frontmost), 1 next above, 2 next below, 3 last below (backmost): among the
// visible, unlocked top-level items on visible, unlocked layers of the selection's spread. {"id"} or
// null when there is no candidate.
EngineResult<json::Value> select_stacked(Session& session, int mode);
// The member before (+1) or after (-1) the selected one in its group, wrapping round. {"id"} or null.
EngineResult<json::Value> select_sibling(Session& session, int step);
// The group holding the selection, or the frame of a selected graphic. {"id"} or null.
EngineResult<json::Value> select_container(Session& session, const json::Value& params);
// The graphic of the selected frame, or the first member of the selected group. {"id"} or null.
EngineResult<json::Value> select_content(Session& session, const json::Value& params);

// Rebuilds one item's path as the basic shape `to` over the box of its current path; its transform
// stays. The message on failure.
std::optional<std::string> convert(Item& item, std::string_view to, std::uint32_t sides, double star_inset);
// "object.convertShape" ({to, ids?}) → {"changed": n}; groups are passed over.
EngineResult<json::Value> convert_shape(Session& session, const json::Value& params);

}  // namespace qv::cmd::select
