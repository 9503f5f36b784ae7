#pragma once
// Editing existing paths: single anchor points (add, delete, convert), erasing and smoothing the
// stretch a drag ran along, the pathfinder, compound paths and cutting a path with the Scissors.
// Points in parameters are in spread coordinates; paths stay in their items' own coordinates and no
// command here changes an item's `xf`. Every handler reads its parameters first and then makes its
// whole change in one Session::edit step, so a failure leaves the document and selection as they were.
//
// An item whose transform (or an enclosing group's) has no inverse (see object::kMinDeterminant)
// cannot take points from the spread: the commands that need the inverse refuse it with "the
// object's transform can't be inverted" rather than store coordinates that are no numbers.
//
// Anchor points are added on the path, deleted, and converted between corner and smooth; the
// stretch a drag ran along is erased, or fitted again to smooth it. The pathfinder (add, subtract,
// intersect, exclude, minus back) works on the shapes of one spread, and the result keeps the look
// of the backmost shape, or for minus back of the frontmost. A compound path winds its holes by
// nesting, and releasing it makes one object per subpath. The Scissors cut a path at the point
// nearest to a position.
//
// Outlines turn a text frame into the outlines of its glyphs where the frame stood: one compound
// path per fill and stroke, grouped when there are several; text on a path is outlined along its
// path. Gradient feathers are switched on and off with their kind, angle and opacities, and the
// vector of a drag is kept in the item's own coordinates.
#include <optional>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::anchors {

// "path.addAnchor", "path.deleteAnchor", "path.convertAnchor", "path.erase", "path.smooth".
std::vector<CommandSpec> specs();

EngineResult<json::Value> add_anchor(Session& session, const json::Value& params);
EngineResult<json::Value> delete_anchor(Session& session, const json::Value& params);
EngineResult<json::Value> convert_anchor(Session& session, const json::Value& params);
// "path.erase" (`erase` true) and "path.smooth": the stretch between the first and the last place
// along the path that the drag came within the tolerance of, on the subpath it touched most often.
EngineResult<json::Value> erase_or_smooth(Session& session, const json::Value& params, bool erase);

// Anchor `index` of `subpath` with handles parallel to the line from its previous to its next
// neighbour, each a third of the distance to its own neighbour, kind Smooth; unchanged when the two
// neighbours (or the point itself where one is missing) coincide.
Anchor smooth_auto(const SubPath& subpath, std::size_t index);

}  // namespace qv::cmd::anchors

namespace qv::cmd::paths {

// "object.makeCompoundPath", "object.releaseCompoundPath", "type.createOutlines",
// "object.pathfinder", "object.gradientFeather", "path.split". Rows whose handler is not part of the
// program yet are listed disabled.
std::vector<CommandSpec> specs();

// Where an item lies and how its own coordinates map to the spread: its location (spread and index
// path through groups) and the product of its groups' transforms and its own `xf`.
struct SpreadPlace {
  ItemLocation at;
  Affine xf;
};
// Document spreads first, then parent spreads; none when the item lies on no spread.
std::optional<SpreadPlace> spread_xf(const Document& doc, ItemId id);

// Gives every subpath the direction of its nesting: a subpath whose first point lies inside an even
// number of the others (an outer contour, or an island in a hole) gets positive signed area
// (clockwise on the page), one inside an odd number (a hole) negative. Where the first point lies on
// another outline, the middle of the first segment off that outline is tested against it instead.
// A subpath is turned by reversing its anchors and swapping their handles; a hole of zero area is
// left as it was.
void orient_holes(PathData& path);

EngineResult<json::Value> pathfinder(Session& session, const json::Value& params);
EngineResult<json::Value> make_compound(Session& session, const json::Value& params);
EngineResult<json::Value> release_compound(Session& session, const json::Value& params);
EngineResult<json::Value> split_path(Session& session, const json::Value& params);
// "type.createOutlines": each text frame among the targets replaced by the outlines of its glyphs, one
// compound path per fill and stroke (a group of them when there are several) where the frame stood;
// other objects stay and are reported as they are, frames without glyphs to outline are left out.
EngineResult<json::Value> create_outlines(Session& session, const json::Value& params);
// "object.gradientFeather": the targets' gradient feather switched on (or off with `on` false) with
// the settings given; the others stay. {changed: the number of targets}.
EngineResult<json::Value> gradient_feather(Session& session, const json::Value& params);

}  // namespace qv::cmd::paths
