#pragma once
// The JSON form of a colour value, shared by the native file's colour records and the values commands
// take and give ("color.convert").
//
// A colour is tagged by "model": {"model": "rgb", "r", "g", "b"}, {"model": "cmyk", "c", "m", "y", "k"}
// or {"model": "gray", "k"}, each component a number held in 32 bits; the array form puts the model
// first and the components after it in that order (["gray", 0.25]). Every component of the model is
// required, other keys are ignored, and values are taken as they stand: no clamping, no scaling (an
// RGB component of 255 stays 255). A component beyond the 32-bit range fails as an invalid value.
// Nothing else is a colour form: "#rrggbb", a bare [r, g, b] and an object without "model" are
// refused; the commands that accept such shorthands parse them with their own reader. In content a
// tagged parent collected whole (a swatch value and its gradient stops, which is where the native file
// holds its colours) the model may also be given by its index, 0 to 2.
//
// Messages are the reader kit's: "missing field `model`", "unknown variant `RGB`, expected one of
// `rgb`, `cmyk`, `gray`", "invalid type: string \"#ff0000\", expected internally tagged enum Color",
// "invalid length 0, expected struct variant Color::Gray with 1 element", "invalid length 4, expected 3
// elements in sequence".
//
// Written: "model" first, then every component; a value tree widens each component exactly (0.1 is
// 0.10000000149011612) and holds a component that is not finite as null.
#include "base/json_read.hpp"
#include "color/color.hpp"

namespace qv::json {

template <>
struct Codec<Color> {
  static Result<Color> read(const Value& v, Setting s);
  static void write(Writer& w, const Color& c);
};

}  // namespace qv::json
