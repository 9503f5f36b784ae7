#pragma once
// The icon catalogue's drawings as constant tables (icons_catalogue.cpp): each name points at a
// drawing of up to three parts, so that drawings several names share (and the parts that drawings
// share, such as the pen nib or the guides) are stored once.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "kit/types.hpp"

namespace qv::ui::icons::detail {

struct GridPoint {
  float x = 0.0f;
  float y = 0.0f;
};

enum class ShapeKind : std::uint8_t {
  Line,     // an open polyline through the points
  Closed,   // a closed polygon outline through them
  Fill,     // a filled triangle of the three points
  Rect,     // a rectangle outline, a..d = x0, y0, x1, y1
  FRect,    // the same rectangle filled
  Circle,   // a circle outline, a, b = centre, c = radius
  FCircle,  // the same circle filled
  Ellipse,  // the 32-point outline of radii a, b about (10, 10)
  Text,     // `text` centred on (a, b) at size c
  Arrow,    // the selection arrow, outlined (a = 1) or filled (a = 0)
  ToolArc,  // the Rotate tool's open arc of 24 points
  TurnArc,  // the 12-point arc of "rotate-cw"
};

enum class Tint : std::uint8_t { Icon, Faded, Scaled, Fixed };

struct Shape {
  ShapeKind kind = ShapeKind::Line;
  std::uint8_t count = 0;
  GridPoint points[10] = {};
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
  std::string_view text;
  float width = 1.3f;
  Tint tint = Tint::Icon;
  float factor = 1.0f;  // Tint::Scaled
  Color32 fixed{};      // Tint::Fixed
};

// How a drawing's points are placed: as given, mirrored about x = 10, or with x and y exchanged.
enum class Transform : std::uint8_t { None, MirrorX, SwapXY };

struct Drawing {
  std::span<const Shape> parts[3];
  Transform transform = Transform::None;
};

struct Entry {
  std::string_view name;
  const Drawing* drawing;
};

// The 167 names in catalogue order.
std::span<const Entry> catalogue();
// The drawing of a name, or null: compared first by length (only names of 2 to 23 bytes exist), then
// byte for byte with the names of that length.
const Drawing* find(std::string_view name);

// What an icon button paints in its square: the selected fill (or, hovered and not selected, the hover
// fill) with corners of 3 points, then the icon inside a margin of 0.16 of the side.
void paint_button(Painter& painter, Rect square, std::string_view name, bool selected, bool hovered,
                  const Tokens& tokens);

}  // namespace qv::ui::icons::detail
