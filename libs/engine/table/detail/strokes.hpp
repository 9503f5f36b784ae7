#pragma once
// The notation the table commands share for the look of cells: strokes ("table.setCell" and
// "table.options" lay stroke keys over a stroke that is drawn already, the cell and table style
// commands build one from defaults) and insets.
#include <algorithm>
#include <array>
#include <optional>

#include "base/json.hpp"
#include "doc/tables/strokes.hpp"

namespace qv::cmd::table::detail {

// A tint: a number clamped to 0..1; none when `value` is missing or no number.
inline std::optional<float> tint_value(const json::Value* value) {
  const std::optional<double> n = value ? value->as_f64() : std::nullopt;
  return n ? std::optional<float>(static_cast<float>(std::clamp(*n, 0.0, 1.0))) : std::nullopt;
}

// `base` with the stroke keys of `value` laid over it: `weight` (a number, at least 0), `color` (a
// string, the swatch name as given), `tint` (a number, clamped to 0..1) and `type` ("solid",
// "dashed" with dashes of 3 and gaps of 2 times the weight, at least 1 pt, or "dotted"). A key of
// another type, an unknown `type`, or a value that is no object leaves the base as it is, so a kind
// this notation cannot name survives.
CellStroke parse_stroke(const json::Value& value, CellStroke base);

// A solid 1 pt "[Black]" stroke at tint 1 with `weight`, `color` and `tint` of `value` read as
// parse_stroke reads them (no `type`); none when `value` is missing or no object.
std::optional<CellStroke> stroke_param(const json::Value* value);

// The `insets` of params: a number n gives all four sides max(n, 0); an array of exactly four gives
// top, left, bottom and right, each at least 0, an element that is no number counting as 0; none for
// anything else.
std::optional<std::array<double, 4>> insets_param(const json::Value& params);

}  // namespace qv::cmd::table::detail
