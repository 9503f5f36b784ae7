#pragma once
// What the transform command files share: reading their numbers, finding their targets in one walk
// with the transform of their groups, and mapping changes given in spread coordinates into the space
// an item's `xf` lives in.
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/error.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

// They stand in the module's own namespace, each name prefixed: a nested `detail` here would hide
// qv::detail from the other object files.
namespace qv::cmd::object {

inline constexpr std::string_view kXformOutOfRange = "the transformed objects would lie out of range";

// Whether `key` holds the JSON value true (a string "true" does not count).
bool xform_flag(const json::Value& params, std::string_view key);

// The bounding box of a rectangle's corners under `m`.
Rect xform_mapped_box(const Rect& r, const Affine& m);
// A change `c` in spread coordinates as seen from a container placed by `parent`: P⁻¹ ∘ C ∘ P.
// None when P has no usable inverse.
std::optional<Affine> xform_in_container(const Affine& parent, const Affine& c);
// C: p ↦ centre + L·(p − centre), with L the linear part of `l`.
Affine xform_about(const Affine& l, Point centre);
// cos and sin of an angle in degrees, exact at multiples of 90° (a quarter turn lands on whole
// numbers, as a user typing 90 expects to read back).
std::pair<double, double> xform_cos_sin(double degrees);
json::Value xform_id_array(std::span<const ItemId> ids);

// One target as found: where it lies, the transform of its groups, and the item itself (in the
// document it was found in; valid until that document's lists change).
struct XformTarget {
  ItemId id;
  ItemLocation at;
  Affine parent;
  const Item* item = nullptr;
};

// The distinct ids of `ids` in first-seen order, found in one walk. With `missing_fails` the first
// id naming no item fails the command (the document's "no such item"); otherwise such ids are left
// out.
EngineResult<std::vector<XformTarget>> xform_locate(const Document& doc, std::span<const ItemId> ids,
                                                    bool missing_fails);
// Drops the targets that lie inside a group that is itself among `acting`: the group's transform
// carries them already.
std::vector<XformTarget> xform_outermost(std::vector<XformTarget> acting);

// A change `t` in spread coordinates as seen in the target's own space, where its path lies:
// (P ∘ xf)⁻¹ ∘ T ∘ (P ∘ xf). None when P ∘ xf has no usable inverse.
std::optional<Affine> xform_in_item(const XformTarget& target, const Affine& t);

// Maps the item's path and gradient vector by `local` (in its own space); `xf`, stroke and content
// stay. False, with nothing changed, when a result is not finite.
bool xform_map_outline(Item& item, const Affine& local);

}  // namespace qv::cmd::object
