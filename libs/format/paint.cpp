/*
 * Reads and writes the fill and stroke through one constant table each, with enumerations, stroke
 * types and gradient vectors left to their own codecs.
 */
#include "format/paint.hpp"

#include "format/enums.hpp"
#include "format/geometry.hpp"
#include "format/stroke_type.hpp"

namespace qv::json {

namespace {

// Both gradient members are optional so that an angle of 0 stays distinct from no angle: the 0 is
// written, the unset one is left out.
constexpr auto fill_record =
    record<Fill>("Fill", field<&Fill::swatch>("swatch"), field<&Fill::tint>("tint"),
                 optional_field<&Fill::gradient_angle>("gradientAngle"),
                 optional_field<&Fill::gradient_vector>("gradientVector"), field<&Fill::overprint>("overprint"));

// Only the last key has a skip test, so a stroke with no gap overprint is written with thirteen
// keys and reads back with the flag false.
constexpr auto stroke_record = record<Stroke>(
    "Stroke", field<&Stroke::swatch>("swatch"), field<&Stroke::tint>("tint"), field<&Stroke::weight>("weight"),
    field<&Stroke::type>("type"), field<&Stroke::align>("align"), field<&Stroke::cap>("cap"),
    field<&Stroke::join>("join"), field<&Stroke::miter_limit>("miterLimit"), field<&Stroke::start>("start"),
    field<&Stroke::end>("end"), field<&Stroke::gap_swatch>("gapSwatch"), field<&Stroke::gap_tint>("gapTint"),
    field<&Stroke::overprint>("overprint"),
    field<&Stroke::gap_overprint>("gapOverprint", [](const Stroke& s) { return !s.gap_overprint; }));

}  // namespace

Result<Fill> Codec<Fill>::read(const Value& v, Setting s) { return fill_record.read(v, s); }
void Codec<Fill>::write(Writer& w, const Fill& f) { fill_record.write(w, f); }

Result<Stroke> Codec<Stroke>::read(const Value& v, Setting s) { return stroke_record.read(v, s); }
void Codec<Stroke>::write(Writer& w, const Stroke& st) { stroke_record.write(w, st); }

}  // namespace qv::json
