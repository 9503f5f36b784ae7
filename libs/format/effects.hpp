#pragma once
// JSON forms of a page item's transparency effects: the `Effects` record under the item's "effects"
// and its nine members.
//
// Effects: {"dropShadow", "feather", "innerShadow", "outerGlow", "gradientFeather", "innerGlow",
// "bevel", "satin", "directionalFeather"}. "dropShadow" and "feather" are always written; every other
// member only when it differs from its default record, compared field by field at each field's own
// width: the opacities as 32-bit values, -0 equal to 0, strings byte for byte (a member is default
// exactly when it equals the default-made record). An effect switched on is therefore always written.
//
// The members, keys in writing order:
//   DropShadow   {"on", "color", "opacity", "angle", "globalLight", "distance", "size", "spread"}
//   InnerShadow  {"on", "color", "opacity", "angle", "globalLight", "distance", "size", "choke"}
//   OuterGlow    {"on", "color", "opacity", "size", "spread"}
//   InnerGlow    {"on", "color", "opacity", "size", "choke", "center"}
//   Bevel        {"on", "size", "depth", "angle", "globalLight", "highlight", "highlightOpacity",
//                 "shadow", "shadowOpacity"}
//   Satin        {"on", "color", "opacity", "angle", "distance", "size", "invert"}
//   GradientFeather {"on", "radial", "angle", "start", "end", "vector"}
//   DirectionalFeather {"on", "widths"}
// Every key is written but three: the shadows write "globalLight" only when true, the bevel only when
// false (its default is true), and the gradient feather writes "vector" ([x1, y1, x2, y2]) only when
// set, reading null as none. "widths" is [top, left, bottom, right] (geometry.hpp).
//
// Reading: no key is required; an absent key takes the record's default (doc/items/effects.hpp), so {} and
// [] read as the default record, and the array form takes the values in key order. Nothing is clamped
// or checked for meaning. Opacities and the gradient feather's "start" and "end" are held in 32 bits:
// a number beyond that range fails ("invalid value: ..., expected f32") rather than becoming an
// infinity that no save could write. Wrong type: "struct Effects", "struct DropShadow", ...
#include "base/json_read.hpp"
#include "doc/items/effects.hpp"

namespace qv::json {

#define QV_FORMAT_EFFECT_CODEC(T)                        \
  template <>                                            \
  struct Codec<T> {                                      \
    static Result<T> read(const Value& v, Setting s);    \
    static void write(Writer& w, const T& value);        \
  };

QV_FORMAT_EFFECT_CODEC(DropShadow)
QV_FORMAT_EFFECT_CODEC(InnerShadow)
QV_FORMAT_EFFECT_CODEC(OuterGlow)
QV_FORMAT_EFFECT_CODEC(InnerGlow)
QV_FORMAT_EFFECT_CODEC(Bevel)
QV_FORMAT_EFFECT_CODEC(Satin)
QV_FORMAT_EFFECT_CODEC(GradientFeather)
QV_FORMAT_EFFECT_CODEC(DirectionalFeather)
QV_FORMAT_EFFECT_CODEC(Effects)

#undef QV_FORMAT_EFFECT_CODEC

}  // namespace qv::json

namespace qv::format {

// Whether an effect record equals the record a new item has, field by field at the fields' widths
// (what the Effects writer leaves out).
template <typename E>
bool is_default(const E& effect) {
  return effect == E{};
}

}  // namespace qv::format
