#pragma once
// The creation, scaling, copying and path-building commands of the object command table, and the
// routines other commands build on: polygon outlines, scaling an item by its content, baking a
// transform into its path, copying items under fresh ids, and mapping spread points into an item.
//
// Transforms whose determinant is below kMinDeterminant in size count as having no inverse here:
// Affine::inverse refuses only an exact 0, and the inverse of a nearly flat transform sends points
// thousands of kilometres away. No routine here stores a coordinate, weight or transform that is not
// finite: such a result leaves the item as it was or fails the command.
//
// Frames are made as rectangles, ellipses, polygons and stars stretched to their rectangle, each a
// graphic, text or unassigned frame; frames, lines, grids of frames and paths go on the active
// layer. A path is built point by point from spread points mapped into the item through its groups;
// an item whose transform has no inverse refuses them.
//
// The transform commands move (with copies, and onto other spreads; locked objects stay in place),
// resize (by reshaping frames, or by scaling content, groups or Live Distribute; placed graphics
// are fitted again), and rotate, shear, flip and scale about the targets' centre. The members of
// turned groups are changed in page terms; an object named twice, or inside a group that changes
// too, is changed once; a result out of range is refused.
//
// Transform Again runs the recorded transforms again through their own handlers, on the targets
// together or one by one; the copies a replayed move makes carry the later steps.
//
// The Transform panel's scales, rotation and shear are measured on the page or in the enclosing
// group, by preference, and are set absolutely about a reference point; the targets' box is placed
// and sized with or without the stroke. A part that changes nothing makes no undo step.
//
// Scaling an item by its content keeps the change in the path of empty and graphic frames and in
// the transform of text frames and groups, with stroke weights scaled or kept. Copies under fresh
// ids take their stories, anchored items and assets with them: threads keep their order, and a
// group member copied alone stays where it is seen.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv {
class Session;
struct DocState;
struct Document;
struct Item;
struct Story;
}  // namespace qv

namespace qv::cmd::object {

inline constexpr double kMinDeterminant = 1e-12;

// The inverse of `m`, none when |determinant| is below kMinDeterminant or anything is not finite.
std::optional<Affine> invert(const Affine& m);
// All six numbers finite.
bool all_finite(const Affine& m);
// Every point and handle finite.
bool all_finite(const PathData& path);

// ---- Creation ----

// The layer new items go on: the document's active layer, else its first, else 0.
LayerId new_item_layer(const DocState& d);

// The outline of a polygon frame filling `rect`: a regular polygon of `sides` corners, or with
// `inset` above 0 a star of `sides` points whose inner radius is 1 − inset of the outer one, first
// corner at the top, stretched so its bounds fill the rectangle exactly.
PathData polygon_in(const Rect& rect, std::uint32_t sides, double inset);

EngineResult<json::Value> frame_create(Session& session, const json::Value& params);
EngineResult<json::Value> line_create(Session& session, const json::Value& params);
EngineResult<json::Value> frame_grid(Session& session, const json::Value& params);
EngineResult<json::Value> polygon_settings(Session& session, const json::Value& params);

// ---- Scaling, clearing and baking ----

// Applies T (in the item's parent space) to the item: path-scaled items (unassigned and graphic
// content) have their path, gradient vector and graphic mapped by xf⁻¹ ∘ T ∘ xf and, with
// `scale_strokes`, their stroke weight multiplied by `w`; transform-scaled items (text frames and
// groups) take T into `xf`, and without `scale_strokes` their strokes (every member's) are divided
// by `w` so they keep their visible weight. An item whose `xf` has no inverse, or whose result would
// not be finite, is left alone; false then.
bool scale_item(Item& item, const Affine& t, bool scale_strokes, double w);
// Multiplies the stroke weight of the item and of every group member at every depth by `k` (shared
// members are copied first); a weight whose product is not finite stays.
void scale_weights(Item& item, double k);
// Maps the path and the gradient vector by T; `xf`, stroke and content stay. Nothing changes when a
// result would not be finite; false then.
bool bake(Item& item, const Affine& t);
// The union of Item::bounds of the ids that name an item; the zero rectangle when none does.
Rect union_bounds(const Document& doc, std::span<const ItemId> ids);

// "transform.clear": each target but groups gets an `xf` without rotation, shear or scaling, its box
// keeping its centre.
EngineResult<json::Value> transform_clear(Session& session, const json::Value& params);

// ---- Transforms ----
//
// Every distance, fixed point and mapping a transform command is given is in spread coordinates; an
// item inside a group keeps its `xf` in the group's space, so a change C is applied to it as
// P⁻¹ ∘ C ∘ P with P the transform of its groups. An item for which that needs an inverse that does
// not exist (see kMinDeterminant) is passed over like a locked one. A result that would hold a
// number that is not finite fails the command with nothing changed. An item named twice, or inside
// a group that is changed too, is changed once.

// "transform.move" ({dx, dy, copy?, toSpread?, ids?}) → {ids, moved}.
EngineResult<json::Value> transform_move(Session& session, const json::Value& params);
// "transform.resize" ({from, to, content?, distribute?, ids?}) → {resized}.
EngineResult<json::Value> transform_resize(Session& session, const json::Value& params);
// "transform.rotate" ({angle}), "transform.shear" ({angle}), "transform.flip" ({axis}) and
// "transform.scale" ({sx, sy}), all about the centre of the targets' box; null.
EngineResult<json::Value> transform_rotate(Session& session, const json::Value& params);
EngineResult<json::Value> transform_shear(Session& session, const json::Value& params);
EngineResult<json::Value> transform_flip(Session& session, const json::Value& params);
EngineResult<json::Value> transform_scale(Session& session, const json::Value& params);
// Applies the linear map `l` (its e and f are ignored) to every target that exists, locked or not,
// about the centre of the union of their boxes in spread coordinates. Errors carry `command`'s name.
EngineResult<json::Value> apply_about_center(Session& session, const json::Value& params, const Affine& l,
                                             std::string_view command);

// "transform.again" ({individually?, sequence?, ids?}) → {repeated}: the last recorded transform, or
// all of them, run again by their handlers on the targets as one or each by itself. The recorded
// history is left as it was.
EngineResult<json::Value> transform_again(Session& session, const json::Value& params);

// ---- Transform panel ----
//
// An item is measured in the spread when `totals` (Transformations are Totals) is on, else in its
// parent group: its measured transform is M = P ∘ xf, with P its groups' transform when `totals`
// is on and the identity when it is off.

struct Measured {
  Affine parent;  // P
  Affine xf;      // M
};

// The measured transform of item `id` (document spreads first, then parent spreads); none when no
// item has the id.
std::optional<Measured> measured_xf(const Document& doc, ItemId id, bool totals);

// What the panel shows of a transform: scales in percent (scaleY negative when mirrored), rotation
// counter-clockwise on the page and shear in degrees. All four are 0 when the first column is
// shorter than 1e-12; a shear of a transform without area is not finite.
struct MeasuredValues {
  double scale_x = 0;
  double scale_y = 0;
  double rotation = 0;
  double shear = 0;
};
MeasuredValues measured_values(const Affine& m);
// {"rotation", "scaleX", "scaleY", "shear"}, each rounded to four decimals; null for a value that
// is not finite.
json::Value values_json(const Affine& m);

// The values part of "transform.set": rotation and shear made absolute and scaleX and scaleY
// reached through scale_item, about reference point `ref` of each target's own box. One edit, made
// only when something changes; targets without an item, or whose measured transform, groups'
// transform or linear part has no inverse, are passed over.
EngineResult<json::Value> transform_values(Session& session, const json::Value& params,
                                           std::span<const ItemId> targets, unsigned ref);
// "transform.set" ({x?, y?, width?, height?, scaleX?, scaleY?, rotation?, shear?, ref?, ids?}) and
// "transform.info" ({ids?}) → {rotation, scaleX, scaleY, shear, content?}.
EngineResult<json::Value> transform_set(Session& session, const json::Value& params);
EngineResult<json::Value> transform_info(Session& session, const json::Value& params);

// ---- Copies under fresh ids ----

// The working state of one copy call, shared by every item it copies: source story id to the id of
// its copy, and each copied text frame's source id with its copy's, for putting threads in order.
struct StoryMap {
  std::map<StoryId, StoryId> stories;
  std::vector<std::pair<ItemId, ItemId>> frames;
};

// Copies the items `ids` of `source` (a snapshot when copying within one document) onto `spread` of
// `dest`, each moved by `offset`, on top of the spread. Every copied item, member and anchored object
// takes a fresh id; stories and assets come along. Frames of one story copied in one call share one
// copied story, threaded in the source thread's order. A group member named alone lands where it is
// seen: its groups' transform is composed into its own. Ids the source lacks add nothing. Gives the
// new top-level ids in the order of `ids`.
EngineResult<std::vector<ItemId>> duplicate_from(Document& dest, const Document& source, std::span<const ItemId> ids,
                                                 SpreadRef spread, Vec2 offset);
// Gives a copied item (not yet in `dest`) and everything nested in it fresh ids, adopts its assets,
// and copies or joins the stories of its text frames through `stories`. Never fails.
void renumber(Document& dest, const Document& source, Item& item, StoryMap& stories);
// Makes a story taken from `source` fit to go into `dest`'s text: the assets it places (anchored
// pictures, picture cells, in notes and cells too) adopted, and every item anchored in it, at any
// depth, given a fresh id from `dest`'s counter. Its id, frames and text stay.
void adopt_story(Document& dest, const Document& source, Story& story);

// ---- Path building ----

// An anchor from {p, in?, out?}: none without a usable `p`; Smooth when a handle lies off the point.
std::optional<Anchor> anchor_from(const json::Value& value);

EngineResult<json::Value> path_create(Session& session, const json::Value& params);
EngineResult<json::Value> path_append(Session& session, const json::Value& params);
EngineResult<json::Value> path_set_anchor(Session& session, const json::Value& params);
EngineResult<json::Value> path_reverse(Session& session, const json::Value& params);
EngineResult<json::Value> path_close(Session& session, const json::Value& params);
EngineResult<json::Value> path_move_anchors(Session& session, const json::Value& params);

}  // namespace qv::cmd::object

namespace qv::cmd::anchors {

// From spread coordinates to the item's own: the inverse of its enclosing groups' transforms and its
// own `xf`. None for an unknown item and for a transform without an inverse (see kMinDeterminant).
std::optional<Affine> to_inner(const Document& doc, ItemId id);

}  // namespace qv::cmd::anchors

namespace qv::cmd::text {

// Sets `vertical` on each listed story that exists; a story whose flag changes has its `rev` raised.
void set_story_direction(Document& doc, std::span<const StoryId> stories, bool vertical);

}  // namespace qv::cmd::text
