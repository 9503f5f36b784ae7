#pragma once
// JSON forms of the small geometric values that page items, placed graphics, fills and effects share,
// each a fixed array of numbers (64-bit, integers read as well as fractions):
//
// - a transform (`Affine`): [a, b, c, d, e, f], mapping (x, y) to (a·x + c·y + e, b·x + d·y + f);
// - the four sides of a box (`Sides`: frame insets, wrap offsets, crop amounts, feather widths):
//   [top, left, bottom, right];
// - a gradient line (`GradientLine`): [x1, y1, x2, y2], its start point and end point.
//
// No other form reads. Messages are the fixed arrays' of the reader kit: "invalid type: map, expected
// an array of length 6", "invalid length 3, expected an array of length 4", an element that is no
// number "invalid type: null, expected f64", an over-long array "invalid length 5, expected fewer
// elements in array" (buffered: "4 elements in sequence").
#include "base/json_read.hpp"
#include "doc/items/record_values.hpp"
#include "geom/affine.hpp"

namespace qv::json {

template <>
struct Codec<Affine> {
  static Result<Affine> read(const Value& v, Setting s);
  static void write(Writer& w, const Affine& m);
};

template <>
struct Codec<Sides> {
  static Result<Sides> read(const Value& v, Setting s);
  static void write(Writer& w, const Sides& sides);
};

template <>
struct Codec<GradientLine> {
  static Result<GradientLine> read(const Value& v, Setting s);
  static void write(Writer& w, const GradientLine& line);
};

}  // namespace qv::json
