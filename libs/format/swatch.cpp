/*
 * Reads and writes swatches and their values, gradients, colour groups and ink manager settings.
 * Most types forward to a constexpr record of their keys. A swatch value is a variant tagged by
 * "kind": the reader turns the tag into a SwatchKind and picks the matching record, and the writer
 * picks the name from the kind and the record from the alternative held. The name table and the
 * enum must therefore stay in the same order.
 */
#include "format/swatch.hpp"

#include <string>
#include <utility>

#include "format/color.hpp"

namespace qv::json {

namespace {

using SwatchKind = SwatchValue::Kind;

// In the order of SwatchValue::Kind, which is the order the unknown-kind message lists them in.
constexpr auto swatch_kind_names = std::to_array<std::string_view>({"none", "paper", "registration", "color", "tint",
                                                                    "gradient"});

// A stop without "opacity" or "midpoint" keeps the values a default GradientStop has.
constexpr auto gradient_stop_record = record<GradientStop>(
    "GradientStop", required_field<&GradientStop::offset>("offset"), required_field<&GradientStop::color>("color"),
    field<&GradientStop::opacity>("opacity"), field<&GradientStop::midpoint>("midpoint"));

constexpr auto gradient_record = record<Gradient>("Gradient", required_field<&Gradient::kind>("kind"),
                                                  required_field<&Gradient::stops>("stops"));

constexpr auto paper_record =
    struct_variant<SwatchValue::Paper>("SwatchValue::Paper", required_field<&SwatchValue::Paper::color>("color"));
// The key "color_type" is in snake case, unlike camel-case keys such as "allToProcess" below. It
// is part of the file format, so respelling it to match would make existing files fail on a
// missing required field.
constexpr auto color_record = struct_variant<SwatchValue::Color>(
    "SwatchValue::Color", required_field<&SwatchValue::Color::color>("color"),
    required_field<&SwatchValue::Color::color_type>("color_type"));
constexpr auto tint_record =
    struct_variant<SwatchValue::Tint>("SwatchValue::Tint", required_field<&SwatchValue::Tint::base>("base"),
                                      required_field<&SwatchValue::Tint::tint>("tint"));
// Wraps a whole gradient under its own key, so "kind" occurs at two levels: {"kind": "gradient",
// "gradient": {"kind": ..., "stops": [...]}}. The outer one selects the swatch variant, the inner
// one belongs to the gradient.
constexpr auto gradient_variant_record = struct_variant<SwatchValue::Gradient>(
    "SwatchValue::Gradient", required_field<&SwatchValue::Gradient::gradient>("gradient"));

// Tells the record when to leave "hidden" out, hence the negated sense: it returns true for a
// visible swatch, so the key is written only for a hidden one.
bool swatch_not_hidden(const Swatch& s) {
  return !s.hidden;
}

constexpr auto swatch_record =
    record<Swatch>("Swatch", required_field<&Swatch::name>("name"), required_field<&Swatch::value>("value"),
                   field<&Swatch::locked>("locked"), field<&Swatch::named>("named"),
                   field<&Swatch::hidden>("hidden", &swatch_not_hidden));

constexpr auto color_group_record = record<ColorGroup>("ColorGroup", required_field<&ColorGroup::name>("name"),
                                                       required_field<&ColorGroup::swatches>("swatches"));

// No key is required, so an empty object reads as a default InkManager.
constexpr auto ink_manager_record = record<InkManager>(
    "InkManager", field<&InkManager::all_to_process>("allToProcess"), field<&InkManager::to_process>("toProcess"),
    field<&InkManager::aliases>("aliases"));

}  // namespace

Result<GradientStop> Codec<GradientStop>::read(const Value& v, Setting s) { return gradient_stop_record.read(v, s); }
void Codec<GradientStop>::write(Writer& w, const GradientStop& stop) { gradient_stop_record.write(w, stop); }

Result<Gradient> Codec<Gradient>::read(const Value& v, Setting s) { return gradient_record.read(v, s); }
void Codec<Gradient>::write(Writer& w, const Gradient& g) { gradient_record.write(w, g); }

Result<SwatchValue> Codec<SwatchValue>::read(const Value& v, Setting s) {
  auto tag = read_internal_tag(v, "kind", "SwatchValue", swatch_kind_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // The switch has no default, which lets a compiler warn when a new kind lacks a case. Without
  // its own case, such a kind would drop out of the switch and be read as a gradient.
  switch (static_cast<SwatchKind>(tag->variant)) {
    case SwatchKind::None: {
      // None and registration carry no data, so the rest of the value only has to pass as a unit
      // variant. Paper differs from them in carrying a required colour.
      auto unit = read_unit_variant(tag->rest);
      if (!unit) return std::unexpected(std::move(unit.error()));
      return SwatchValue(SwatchValue::None{});
    }
    case SwatchKind::Registration: {
      auto unit = read_unit_variant(tag->rest);
      if (!unit) return std::unexpected(std::move(unit.error()));
      return SwatchValue(SwatchValue::Registration{});
    }
    case SwatchKind::Paper: return read_struct_variant<SwatchValue>(paper_record, tag->rest);
    case SwatchKind::Color: return read_struct_variant<SwatchValue>(color_record, tag->rest);
    case SwatchKind::Tint: return read_struct_variant<SwatchValue>(tint_record, tag->rest);
    // Leaves the switch for the return after it, which gives the function a return on each path.
    case SwatchKind::Gradient: break;
  }
  return read_struct_variant<SwatchValue>(gradient_variant_record, tag->rest);
}

void Codec<SwatchValue>::write(Writer& w, const SwatchValue& value) {
  // Must come before the name lookup, whose subscript has no range check of its own.
  if (value.value.valueless_by_exception()) {  // after a failed assignment: nothing to write
    w.refuse("a swatch value without a kind has no JSON form");
    return;
  }
  // A tint has kind 4 and so gets the name at position 4, "tint"; its record then adds "base" and
  // "tint" beside "kind".
  const std::string_view name = swatch_kind_names[static_cast<std::size_t>(value.kind())];
  // These tests choose the record for the alternative held, and it has to agree with the name
  // chosen above. A new alternative with data needs a branch here, or the last one would write its
  // kind alone.
  if (const auto* paper = value.get_if<SwatchValue::Paper>()) {
    write_internally_tagged(w, "kind", name, paper_record, *paper);
  } else if (const auto* color = value.get_if<SwatchValue::Color>()) {
    write_internally_tagged(w, "kind", name, color_record, *color);
  } else if (const auto* tint = value.get_if<SwatchValue::Tint>()) {
    write_internally_tagged(w, "kind", name, tint_record, *tint);
  } else if (const auto* gradient = value.get_if<SwatchValue::Gradient>()) {
    write_internally_tagged(w, "kind", name, gradient_variant_record, *gradient);
  } else {  // none, registration
    write_internally_tagged(w, "kind", name);
  }
}

// An absent "named" reads as false: a swatch read from a file is unnamed unless the file says so,
// whereas a swatch made in the program starts named.
Result<Swatch> Codec<Swatch>::read(const Value& v, Setting s) {
  Swatch swatch;
  // Set before read_into, so that a "named" key in the input still overrides it. As the writer
  // puts out "named" unconditionally, a swatch read without the key is saved again with an
  // explicit false.
  swatch.named = false;
  auto r = swatch_record.read_into(swatch, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return swatch;
}
void Codec<Swatch>::write(Writer& w, const Swatch& swatch) { swatch_record.write(w, swatch); }

Result<ColorGroup> Codec<ColorGroup>::read(const Value& v, Setting s) { return color_group_record.read(v, s); }
void Codec<ColorGroup>::write(Writer& w, const ColorGroup& group) { color_group_record.write(w, group); }

Result<InkManager> Codec<InkManager>::read(const Value& v, Setting s) { return ink_manager_record.read(v, s); }
void Codec<InkManager>::write(Writer& w, const InkManager& inks) { ink_manager_record.write(w, inks); }

}  // namespace qv::json
