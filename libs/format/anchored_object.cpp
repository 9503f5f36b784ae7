/*
 * Converts anchored objects and their positions between JSON and C++ values. A position is an
 * object whose "kind" entry selects one of three field records: reading goes from the name to an
 * index to a Kind, while writing starts from the alternative the variant holds. Both directions
 * share the records and the name table.
 */
#include "format/anchored_object.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "format/item.hpp"

namespace qv::json {

namespace {

using PositionKind = AnchorPosition::Kind;

// In the order of AnchorPosition::Kind.
constexpr auto anchored_kind_names = std::to_array<std::string_view>({"inline", "aboveLine", "custom"});

constexpr auto inline_record = struct_variant<AnchorPosition::Inline>(
    "AnchorPosition::Inline", field<&AnchorPosition::Inline::y_offset>("y_offset"));

constexpr auto above_line_record = struct_variant<AnchorPosition::AboveLine>(
    "AnchorPosition::AboveLine", field<&AnchorPosition::AboveLine::align>("align"),
    field<&AnchorPosition::AboveLine::space_before>("space_before"),
    field<&AnchorPosition::AboveLine::space_after>("space_after"));

constexpr auto anchored_custom_record = struct_variant<AnchorPosition::Custom>(
    "AnchorPosition::Custom", field<&AnchorPosition::Custom::x_relative>("x_relative"),
    field<&AnchorPosition::Custom::y_relative>("y_relative"), field<&AnchorPosition::Custom::x_offset>("x_offset"),
    field<&AnchorPosition::Custom::y_offset>("y_offset"), field<&AnchorPosition::Custom::object_point>("object_point"),
    field<&AnchorPosition::Custom::ref_point>("ref_point"),
    field<&AnchorPosition::Custom::keep_within_column>("keep_within_column"));

// The keys named here serve both read and write, so renaming one changes the accepted and the
// emitted JSON together.
constexpr auto anchored_object_record =
    record<AnchoredObject>("AnchoredObject", required_field<&AnchoredObject::item>("item"),
                           field<&AnchoredObject::position>("position"));

}  // namespace

Result<AnchorPosition> Codec<AnchorPosition>::read(const Value& v, Setting s) {
  // The variant number is the name's place in anchored_kind_names: "aboveLine" gives 1, which the
  // cast below takes as PositionKind::aboveLine.
  auto tag = read_internal_tag(v, "kind", "AnchorPosition", anchored_kind_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (static_cast<PositionKind>(tag->variant)) {
    case PositionKind::inline_: return read_struct_variant<AnchorPosition>(inline_record, tag->rest);
    case PositionKind::aboveLine: return read_struct_variant<AnchorPosition>(above_line_record, tag->rest);
    // Custom leaves the switch so that every path ends in a return; a new kind without its own
    // case would also be read as custom.
    case PositionKind::custom: break;
  }
  return read_struct_variant<AnchorPosition>(anchored_custom_record, tag->rest);
}

void Codec<AnchorPosition>::write(Writer& w, const AnchorPosition& p) {
  if (const auto* i = std::get_if<AnchorPosition::Inline>(&p.value)) {
    // The name indexes in this chain are literals, not derived from Kind, so reordering the table
    // means changing them too, or a position is written under another kind's name.
    write_internally_tagged(w, "kind", anchored_kind_names[0], inline_record, *i);
  } else if (const auto* a = std::get_if<AnchorPosition::AboveLine>(&p.value)) {
    write_internally_tagged(w, "kind", anchored_kind_names[1], above_line_record, *a);
  } else if (const auto* c = std::get_if<AnchorPosition::Custom>(&p.value)) {
    write_internally_tagged(w, "kind", anchored_kind_names[2], anchored_custom_record, *c);
  } else {  // valueless after a failed assignment: nothing to write
    w.refuse("an anchor position without a kind has no JSON form");
  }
}

Result<AnchoredObject> Codec<AnchoredObject>::read(const Value& v, Setting s) {
  return anchored_object_record.read(v, s);
}

void Codec<AnchoredObject>::write(Writer& w, const AnchoredObject& o) {
  anchored_object_record.write(w, o);
}

}  // namespace qv::json
