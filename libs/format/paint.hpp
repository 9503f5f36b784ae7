#pragma once
// JSON forms of the fill and the stroke of page items and object styles.
//
// Fill: {"swatch", "tint", "gradientAngle", "gradientVector", "overprint"}. "gradientAngle" (degrees)
// and "gradientVector" ([x1, y1, x2, y2], geometry.hpp) are written only when set and read null as
// unset; the other three are always written. Every key may be left out and reads as a new fill's
// ("[None]", tint 1, no gradient, no overprint), so {} is that fill. Wrong type: "struct Fill".
//
// Stroke: {"swatch", "tint", "weight", "type", "align", "cap", "join", "miterLimit", "start", "end",
// "gapSwatch", "gapTint", "overprint", "gapOverprint"}: every key always written but "gapOverprint",
// written only when true. An absent key reads as the default stroke's (`Stroke{}`: "[Black]", 1 pt,
// solid, ...), so {} is the default stroke, not `Stroke::none()`; the item that holds no stroke at
// all decides that. "type" is a stroke type (stroke_type.hpp), the enumerations are in enums.hpp.
// Wrong type: "struct Stroke".
//
// Tints are held in 32 bits: written in the fewest digits that read back to the same 32-bit value
// (0.3, 12.0), and read from any number, except that one beyond the 32-bit range fails ("invalid
// value: ..., expected f32") rather than becoming an infinity no save could write. Values are not
// checked for meaning: a tint of 50, a negative weight and a swatch the document lacks all read. No key
// but the fill's two gradient keys takes null. Both records also read from the array of their values
// in key order, a short array leaving the rest at their defaults.
#include "base/json_read.hpp"
#include "doc/items/stroke.hpp"

namespace qv::json {

template <>
struct Codec<Fill> {
  static Result<Fill> read(const Value& v, Setting s);
  static void write(Writer& w, const Fill& f);
};

template <>
struct Codec<Stroke> {
  static Result<Stroke> read(const Value& v, Setting s);
  static void write(Writer& w, const Stroke& st);
};

}  // namespace qv::json
