#pragma once
// The math typesetter's entry point: an expression in the math notation becomes one SVG document,
// sized in points, that draws its text by family name with the program's built-in Source Serif 4
// and Source Sans 3 and embeds no font.
#include <expected>
#include <string>
#include <string_view>

namespace qv::math {

struct Svg {
  std::string text;
  double width = 0, height = 0;  // points, unrounded
};

// Sizes above this are refused: the coordinates would stop being writable as plain decimals.
inline constexpr double kMaxSize = 100000;

// Typesets `expression` at `size` points. Malformed notation is drawn as literal text; refused are
// only an expression past the parser's length or nesting limits and a size that is not a number
// above 0 and at most kMaxSize, each with a message.
std::expected<Svg, std::string> to_svg(std::string_view expression, double size);

}  // namespace qv::math
