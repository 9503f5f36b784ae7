#pragma once
// Every icon of the interface is drawn by name, by code, every frame: the program ships no icon
// images. A drawing is a fixed list of primitives on a 20 by 20 grid (x to the right, y down, (10, 10)
// the centre), mapped onto the target rectangle as a square as large as its shorter side allows,
// centred in it; everything is drawn in the caller's colour but for the few shapes the catalogue gives
// a faded, scaled or fixed colour. The catalogue (icons_catalogue.cpp) holds 167 names: 36 tool icons
// ("tool-"), 29 panel icons ("panel-") and 102 icons of commands and controls. Interface thread only.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/context.hpp"
#include "kit/painter.hpp"
#include "kit/types.hpp"

namespace qv::ui::icons {

// The drawing context of one icon: the primitives take grid units. A plain value made for each icon;
// it owns nothing.
struct Pen {
  Painter& painter;
  Rect target;       // the rectangle the icon is drawn into, points (the primitive `rect` takes the name)
  Color32 color{};   // of every stroke, fill and text
  float width = 1.3f;  // stroke width, grid units

  // Grid units to points: the shorter side (of those that are numbers) over 20.
  float scale() const;
  // Where the grid's (0, 0) lies: the grid's centre on the rectangle's.
  Pos2 origin() const;
  Pos2 at(float gx, float gy) const;

  // Strokes of `width` grid units centred on the path. Those of line, closed and ellipse are dropped
  // when they would be no wider than 0 or the colour is transparent black.
  void line(std::span<const Pos2> grid_points);
  void closed(std::span<const Pos2> grid_points);
  // A filled triangle, no stroke.
  void fill(Pos2 a, Pos2 b, Pos2 c);
  // Axis-aligned rectangles with square corners: outlined (stroke centred on the edge) or filled.
  void rect(float x0, float y0, float x1, float y1);
  void frect(float x0, float y0, float x1, float y1);
  void circle(float cx, float cy, float r);
  void fcircle(float cx, float cy, float r);
  // The closed outline through 32 points of the ellipse of radii rx, ry centred on the grid's centre.
  void ellipse(float rx, float ry);
  // The text in the "semibold" family at `size` grid units, its box centred on (x, y).
  void text(std::string_view text, float x, float y, float size);
};

// The colour with each of its four channels (premultiplied) times `factor`, rounded to the nearest
// integer and limited to 0..255.
Color32 scaled(Color32 c, float factor);
// The faded colour of an icon: its colour scaled by 0.45.
inline Color32 faded(Color32 c) { return scaled(c, 0.45f); }

// Draws the icon `name` into `rect` in `color`. A name the catalogue does not hold (names compare
// byte for byte, case and blanks included) draws the fallback: the outline of the square (4, 4) to
// (16, 16). Under mirrored rows (rtl::MirroredRows) an icon that points along the row (the chevrons,
// the first, previous, next and last steps) points the other way, as a right-to-left row reads: its
// counterpart is drawn. Icons of a fixed sense (alignments, rotations, flips) are drawn as named.
void paint(Painter& painter, Rect rect, std::string_view name, Color32 color);
// True when the catalogue holds the name.
bool known(std::string_view name);
// The catalogue's names in its order: the tool icons, the panel icons, then the others.
std::span<const std::string_view> names();

// A simple polygon cut into triangles by ear clipping, for filling a concave outline with a painter
// that fills convex polygons only; a polygon that is not simple is cut as far as it goes and the rest
// given as one triangle.
std::vector<std::array<Pos2, 3>> ear_clip(std::span<const Pos2> polygon);

// The selection tools' pointer arrow: outlined, or filled in the pen's colour without a stroke.
void arrow(Pen& pen, bool outline);

// A square icon button of `size` points in the current window: the icon in the theme's icon colour
// (its selected colour when selected) on the 68 % of the square inside a margin of 0.16 of its side,
// a fill behind it when selected or hovered, the tooltip (translated by the caller, may be empty) on
// hover, and a button for accessibility labelled with the tooltip. With `takes_focus` it also takes
// the keyboard focus, from a press or through the Tab order across windows (shown by an accent
// outline), and Enter or Space while it has it is a click. While it has the focus it holds the
// keyboard as a text field does (Context::text_input_focused): other keys typed then go nowhere, and
// Escape gives the focus up. Under mirrored rows (rtl::MirroredRows) it stands at the mirror image of
// its place in the window's content.
Response button(Context& ctx, std::string_view name, bool selected, std::string_view tooltip, float size,
                bool takes_focus = false);

}  // namespace qv::ui::icons
