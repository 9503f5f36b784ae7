/*
 * Converts stroke types, their bands and named stroke styles to and from JSON. On reading, the tag
 * is resolved to a position in a name table, and that position picks the record that reads the
 * rest of the value, or the check for a kind without data. Writing goes the other way, from the
 * variant's index to the name and from the alternative held to its record.
 */
#include "format/stroke_type.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::json {

namespace {

using StrokeKind = StrokeType::Kind;

// Order matters here: the reader casts a position in this list to Kind, and the writer subscripts
// it with the variant's index. "dashed" is at 1, so Kind::dashed and the Dashed alternative must
// both be 1 as well. A new kind takes the same position in all three.
constexpr auto stroke_kind_names =
    std::to_array<std::string_view>({"solid", "dashed", "dotted", "thickThin", "thinThick", "thinThin", "thickThick",
                                     "thinThickThin", "thickThinThick", "wavy", "hashed", "stripes", "style"});

// The kinds with data are one-field records of their own; their array form is the one element after
// the tag, and their messages name them "struct variant StrokeType::Dashed".
constexpr auto dashed_record =
    struct_variant<StrokeType::Dashed>("StrokeType::Dashed", required_field<&StrokeType::Dashed::pattern>("pattern"));
constexpr auto stripes_record =
    struct_variant<StrokeType::Stripes>("StrokeType::Stripes", required_field<&StrokeType::Stripes::bands>("bands"));
constexpr auto style_record =
    struct_variant<StrokeType::Style>("StrokeType::Style", required_field<&StrokeType::Style::name>("name"));

constexpr auto style_def_record = record<StrokeStyleDef>("StrokeStyleDef", required_field<&StrokeStyleDef::name>("name"),
                                                         required_field<&StrokeStyleDef::kind>("kind"));

}  // namespace

Result<Band> Codec<Band>::read(const Value& v, Setting s) {
  auto pair = Codec<std::pair<double, double>>::read(v, s);
  if (!pair) return std::unexpected(std::move(pair.error()));
  // The second number is stored as a width, not as an end position: [0.5, 0.25] gives start 0.5
  // and width 0.25.
  return Band{pair->first, pair->second};
}

void Codec<Band>::write(Writer& w, const Band& b) {
  w.begin_array();
  w.f64(b.start);
  w.f64(b.width);
  w.end_array();
}

Result<StrokeType> Codec<StrokeType>::read(const Value& v, Setting s) {
  auto tag = read_internal_tag(v, "kind", "StrokeType", stroke_kind_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  const auto kind = static_cast<StrokeKind>(tag->variant);
  switch (kind) {
    case StrokeKind::dashed: return read_struct_variant<StrokeType>(dashed_record, tag->rest);
    case StrokeKind::stripes: return read_struct_variant<StrokeType>(stripes_record, tag->rest);
    case StrokeKind::style: return read_struct_variant<StrokeType>(style_record, tag->rest);
    // Kinds without data come here. A new kind with data needs its own case above, or its data
    // would not be read.
    default: break;
  }
  if (auto r = read_unit_variant(tag->rest); !r) return std::unexpected(std::move(r.error()));
  return StrokeType::of(kind);
}

void Codec<StrokeType>::write(Writer& w, const StrokeType& t) {
  // A valueless std::variant reports variant_npos, the largest size_t, so the one bound check
  // below catches it before the name lookup.
  const std::size_t i = t.value.index();
  if (i >= stroke_kind_names.size()) {  // valueless after a failed assignment: nothing to write
    w.refuse("a stroke type without a kind has no JSON form");
    return;
  }
  const std::string_view name = stroke_kind_names[i];
  if (const auto* d = t.get_if<StrokeType::Dashed>()) {
    write_internally_tagged(w, "kind", name, dashed_record, *d);
  } else if (const auto* st = t.get_if<StrokeType::Stripes>()) {
    write_internally_tagged(w, "kind", name, stripes_record, *st);
  } else if (const auto* sn = t.get_if<StrokeType::Style>()) {
    write_internally_tagged(w, "kind", name, style_record, *sn);
  } else {
    write_internally_tagged(w, "kind", name);
  }
}

Result<StrokeStyleDef> Codec<StrokeStyleDef>::read(const Value& v, Setting s) { return style_def_record.read(v, s); }

void Codec<StrokeStyleDef>::write(Writer& w, const StrokeStyleDef& d) { style_def_record.write(w, d); }

}  // namespace qv::json
