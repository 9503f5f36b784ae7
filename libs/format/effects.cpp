/*
 * Turns an item's effects into JSON and back through one constant table per effect, plus a table
 * for the Effects record that holds them. Reading or writing Effects walks its table, which passes
 * each member to that member's codec. Two kinds of test decide what is left out: one on the whole
 * effect, in the Effects table, and one on the global light flag, inside three of the effects.
 * Whatever is left out has to be what an absent key reads as, or saving and opening would change
 * the effect.
 */
#include "format/effects.hpp"

#include "format/geometry.hpp"

namespace qv::json {

namespace {

using format::is_default;

// A test for leaving a key out, shared by the two shadows: with global_light false "globalLight"
// is not written, with true it is. This relies on a new shadow starting with the flag false.
template <typename E>
bool uses_own_light(const E& e) {
  return !e.global_light;
}

// Only "globalLight" is conditional; the other seven keys are written even at their defaults, and
// "angle" is kept also when the global light is in use.
constexpr auto drop_shadow_record = record<DropShadow>(
    "DropShadow", field<&DropShadow::on>("on"), field<&DropShadow::color>("color"),
    field<&DropShadow::opacity>("opacity"), field<&DropShadow::angle>("angle"),
    field<&DropShadow::global_light>("globalLight", &uses_own_light<DropShadow>),
    field<&DropShadow::distance>("distance"), field<&DropShadow::size>("size"), field<&DropShadow::spread>("spread"));

// Differs from the drop shadow in its last key, "choke" for "spread", so neither record's text can
// stand in for the other's.
constexpr auto inner_shadow_record = record<InnerShadow>(
    "InnerShadow", field<&InnerShadow::on>("on"), field<&InnerShadow::color>("color"),
    field<&InnerShadow::opacity>("opacity"), field<&InnerShadow::angle>("angle"),
    field<&InnerShadow::global_light>("globalLight", &uses_own_light<InnerShadow>),
    field<&InnerShadow::distance>("distance"), field<&InnerShadow::size>("size"), field<&InnerShadow::choke>("choke"));

constexpr auto outer_glow_record =
    record<OuterGlow>("OuterGlow", field<&OuterGlow::on>("on"), field<&OuterGlow::color>("color"),
                      field<&OuterGlow::opacity>("opacity"), field<&OuterGlow::size>("size"),
                      field<&OuterGlow::spread>("spread"));

constexpr auto inner_glow_record =
    record<InnerGlow>("InnerGlow", field<&InnerGlow::on>("on"), field<&InnerGlow::color>("color"),
                      field<&InnerGlow::opacity>("opacity"), field<&InnerGlow::size>("size"),
                      field<&InnerGlow::choke>("choke"), field<&InnerGlow::center>("center"));

// The bevel's light is the document's unless it says otherwise: "globalLight" is written when false.
constexpr auto bevel_record = record<Bevel>(
    "Bevel", field<&Bevel::on>("on"), field<&Bevel::size>("size"), field<&Bevel::depth>("depth"),
    field<&Bevel::angle>("angle"),
    field<&Bevel::global_light>("globalLight", [](const Bevel& b) { return b.global_light; }),
    field<&Bevel::highlight>("highlight"), field<&Bevel::highlight_opacity>("highlightOpacity"),
    field<&Bevel::shadow>("shadow"), field<&Bevel::shadow_opacity>("shadowOpacity"));

// The angle here is the effect's own: there is no "globalLight" key, and all seven keys are
// written.
constexpr auto satin_record = record<Satin>(
    "Satin", field<&Satin::on>("on"), field<&Satin::color>("color"), field<&Satin::opacity>("opacity"),
    field<&Satin::angle>("angle"), field<&Satin::distance>("distance"), field<&Satin::size>("size"),
    field<&Satin::invert>("invert"));

// "vector" is written only when set, next to the angle and not in its place; without it five keys
// are written.
constexpr auto gradient_feather_record = record<GradientFeather>(
    "GradientFeather", field<&GradientFeather::on>("on"), field<&GradientFeather::radial>("radial"),
    field<&GradientFeather::angle>("angle"), field<&GradientFeather::start>("start"),
    field<&GradientFeather::end>("end"), optional_field<&GradientFeather::vector>("vector"));

constexpr auto directional_feather_record =
    record<DirectionalFeather>("DirectionalFeather", field<&DirectionalFeather::on>("on"),
                               field<&DirectionalFeather::widths>("widths"));

// The table's tests receive the whole Effects record, so the member to look at is given as a
// template argument, which makes a separate function for each member.
template <auto M>
bool member_is_default(const Effects& e) {
  return is_default(e.*M);
}

// "dropShadow" and "feather" have no test and are written even when untouched. If only satin
// differs from its default, the keys are "dropShadow", "feather" and "satin".
constexpr auto effects_record = record<Effects>(
    "Effects", field<&Effects::drop_shadow>("dropShadow"), field<&Effects::feather>("feather"),
    field<&Effects::inner_shadow>("innerShadow", &member_is_default<&Effects::inner_shadow>),
    field<&Effects::outer_glow>("outerGlow", &member_is_default<&Effects::outer_glow>),
    field<&Effects::gradient_feather>("gradientFeather", &member_is_default<&Effects::gradient_feather>),
    field<&Effects::inner_glow>("innerGlow", &member_is_default<&Effects::inner_glow>),
    field<&Effects::bevel>("bevel", &member_is_default<&Effects::bevel>),
    field<&Effects::satin>("satin", &member_is_default<&Effects::satin>),
    field<&Effects::directional_feather>("directionalFeather", &member_is_default<&Effects::directional_feather>));

}  // namespace

// Defines both members of one codec from its table. The table is named directly, so each use must
// come after that table's definition.
#define QV_FORMAT_EFFECT_CODEC(T, table)                                               \
  Result<T> Codec<T>::read(const Value& v, Setting s) { return table.read(v, s); } \
  void Codec<T>::write(Writer& w, const T& value) { table.write(w, value); }

QV_FORMAT_EFFECT_CODEC(DropShadow, drop_shadow_record)
QV_FORMAT_EFFECT_CODEC(InnerShadow, inner_shadow_record)
QV_FORMAT_EFFECT_CODEC(OuterGlow, outer_glow_record)
QV_FORMAT_EFFECT_CODEC(InnerGlow, inner_glow_record)
QV_FORMAT_EFFECT_CODEC(Bevel, bevel_record)
QV_FORMAT_EFFECT_CODEC(Satin, satin_record)
QV_FORMAT_EFFECT_CODEC(GradientFeather, gradient_feather_record)
QV_FORMAT_EFFECT_CODEC(DirectionalFeather, directional_feather_record)
QV_FORMAT_EFFECT_CODEC(Effects, effects_record)

#undef QV_FORMAT_EFFECT_CODEC

}  // namespace qv::json
