#pragma once
// The JSON form of a page item's corner options: {"corners": [c0, c1, c2, c3]}, exactly four corners,
// each {"shape": name, "size": points}, both keys required and always written. Entry k is the corner
// at anchors k, k + 4, ... of each closed sub-path (geom/corners.hpp): for a rectangle the top-left,
// top-right, bottom-right and bottom-left corners. Sizes are kept as given (a negative one too). The
// shape names are in enums.hpp.
//
// The array forms [corners] and [shape, size] read too. Messages: "invalid length 3, expected an
// array of length 4" for three corners, and for five "invalid length 5, expected fewer elements in
// array" (buffered: "4 elements in sequence"); "missing field `shape`"; wrong types "struct
// CornerOptions", "struct Corner".
#include "base/json_read.hpp"
#include "geom/corners.hpp"

namespace qv::json {

template <>
struct Codec<Corner> {
  static Result<Corner> read(const Value& v, Setting s);
  static void write(Writer& w, const Corner& c);
};

template <>
struct Codec<CornerOptions> {
  static Result<CornerOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const CornerOptions& o);
};

}  // namespace qv::json
