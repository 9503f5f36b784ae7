#pragma once
// The JSON form of the text wrap every page item carries: {"mode", "offsets", "invert", "side"}, all
// four always written. Each may be left out and reads as no wrap's: "none", [0, 0, 0, 0], false,
// "bothSides", so {} and [] are the default wrap. "offsets" is [top, left, bottom, right] in points
// (geometry.hpp), kept as given, negative ones too; the enumerations are in enums.hpp. The array form
// [mode, offsets, invert, side] reads too. Wrong type: "struct TextWrap".
#include "base/json_read.hpp"
#include "doc/items/item.hpp"

namespace qv::json {

template <>
struct Codec<TextWrap> {
  static Result<TextWrap> read(const Value& v, Setting s);
  static void write(Writer& w, const TextWrap& t);
};

}  // namespace qv::json
