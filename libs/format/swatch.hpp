#pragma once
// JSON forms of the document's swatch list and what refers to it by name: swatches with their values,
// gradients and their stops, colour groups and the ink settings.
//
// Swatch: {"name", "value", "locked", "named", "hidden"?}; "name" and "value" required, the booleans
// false when absent (so a swatch read without "named" is an unnamed one, unlike a new Swatch) and
// always written but "hidden", written only when true. Array form: two to five values in that order.
//
// Swatch value: an object tagged by "kind", one of "none", "paper" {"color"}, "registration", "color"
// {"color", "color_type"}, "tint" {"base", "tint"}, "gradient" {"gradient"}, every key of a variant
// required; or the array [kind, values...]. "color_type" keeps its underscore, the one key of the file
// that is not camel case. Colour type: "process" or "spot"; gradient kind: "Linear", "Radial" or
// "Freeform" (capitalised); both also read from a one-member object holding null or, since they stand
// in a tagged value, an empty object.
//
// Gradient: {"kind", "stops"}, both required. Stop: {"offset", "color", "opacity", "midpoint"}:
// "offset" and "color" required, opacity 1 and midpoint 0.5 when absent, all four always written.
// Stops keep their order; nothing sorts them, clamps a midpoint or requires a stop at all (the colour
// model's sampling copes with what is stored, an empty list included).
//
// Colour group: {"name", "swatches"}, both required. Ink settings: {"allToProcess", "toProcess",
// "aliases"}, each alias the pair [ink, printed-on ink]; absent keys are the default settings; every key
// is written. Whether the root writes the groups and inks at all is its own decision.
//
// Numbers (tints, offsets, opacities, midpoints and the colours' components) are 32-bit: written in
// the fewest digits that read back to the same value, read from any number; one beyond the 32-bit
// range is refused ("invalid value: ..., expected f32") rather than read as an infinity no save could
// write. Names are not looked up: a tint of a missing swatch, a group naming none and two swatches of
// one name all read.
#include <array>
#include <string_view>

#include "base/json_read.hpp"
#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "doc/doc_settings.hpp"
#include "doc/document_records.hpp"
#include "format/enums.hpp"

namespace qv::format {

template <>
struct EnumNames<ColorType> {
  static constexpr std::array names = std::to_array<std::string_view>({"process", "spot"});
};
template <>
struct EnumNames<GradientKind> {
  static constexpr std::array names = std::to_array<std::string_view>({"Linear", "Radial", "Freeform"});
};

}  // namespace qv::format

namespace qv::json {

template <>
struct Codec<GradientStop> {
  static Result<GradientStop> read(const Value& v, Setting s);
  static void write(Writer& w, const GradientStop& stop);
};

template <>
struct Codec<Gradient> {
  static Result<Gradient> read(const Value& v, Setting s);
  static void write(Writer& w, const Gradient& g);
};

template <>
struct Codec<SwatchValue> {
  static Result<SwatchValue> read(const Value& v, Setting s);
  static void write(Writer& w, const SwatchValue& value);
};

template <>
struct Codec<Swatch> {
  static Result<Swatch> read(const Value& v, Setting s);
  static void write(Writer& w, const Swatch& swatch);
};

template <>
struct Codec<ColorGroup> {
  static Result<ColorGroup> read(const Value& v, Setting s);
  static void write(Writer& w, const ColorGroup& group);
};

template <>
struct Codec<InkManager> {
  static Result<InkManager> read(const Value& v, Setting s);
  static void write(Writer& w, const InkManager& inks);
};

}  // namespace qv::json
