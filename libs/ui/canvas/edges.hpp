#pragma once
// Items' outlines on screen: an item's path as screen polylines (for frame edges, selected items and
// every other outline the canvas draws), the frame edges of an item and its group's members with the
// cross of an empty graphics frame, where a text frame's in and out ports sit, and the dashed line of
// a ruler guide being dragged out.
#include <optional>
#include <span>
#include <vector>

#include "doc/ids.hpp"
#include "geom/affine.hpp"
#include "kit/painter.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
struct Document;
struct Item;
struct Layer;
}  // namespace qv

namespace qv::ui::canvas {

using Polylines = std::vector<std::vector<Pos2>>;

// The edge colour of items on a layer the document does not have.
inline constexpr Color32 kDefaultEdge = Color32::from_rgba_premultiplied(130, 162, 173, 191);
inline constexpr Color32 kGuideDash = Color32::from_rgb(74, 227, 255);

// The item's layer, or null when the document has no layer of its id.
const qv::Layer* item_layer(const Document& doc, const Item& item);
// A layer's colour with each component scaled by `factor` (rounded, at most 255) under `alpha`.
Color32 scaled_layer_colour(const qv::Layer& layer, double factor, std::uint8_t alpha);

// The item's path through `parent` (its container's space to canvas points), its own transform and
// the view, one polyline per sub-path of two points or more; a closed one ends on its first point
// again, and no point repeats the one before it. Curves stay within a quarter of a screen point: the
// flattening tolerance is 0.25 / max(zoom, 0.01) canvas points divided by the scale of the item's
// whole transform. With a visible screen area, curves wholly outside it become straight chords, and
// a path wholly outside it (with the 2-point margin a stroke's edge may reach) gives no polyline.
Polylines path_screen(const Item& item, const Xf& xf, const Affine& parent, std::optional<Rect> visible = {});

// The frame edges of an item (and of its group's members, down to the model's nesting limit), one
// `pixel` wide in its layer's colour at 75 %: nothing for a hidden item or one on a hidden layer;
// the outline of text and graphic frames and of items without a visible stroke; the two diagonals of
// an empty "[Basic Graphics Frame]".
void draw_item_edges(Painter& painter, const Xf& xf, float pixel, const Document& doc, const Item& item,
                     const Affine& parent);

// A text frame's in port (10 points right of its path's top-left corner) or out port (10 points left
// of its bottom-right corner), in canvas points; none for an item the document lacks.
std::optional<Point> port_pos(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId id, bool out);

// A line between two screen points in dashes of 6 and gaps of 3 points, a dash first, 1 point wide.
void dashed(Painter& painter, Pos2 a, Pos2 b);

}  // namespace qv::ui::canvas
