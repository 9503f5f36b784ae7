#pragma once
// JSON form of an object anchored in a story's text, and of its placement.
//
// Anchored object: {"item", "position"}, both always written; "item" (a page item, item.hpp) is
// required, an absent "position" reads as inline with no offset (null is refused). The array form
// takes the item and optionally the position ("struct AnchoredObject with 2 elements" when empty).
//
// Position: internally tagged by "kind", written first: "inline" {"y_offset"}, "aboveLine" {"align",
// "space_before", "space_after"}, "custom" {"x_relative", "y_relative", "x_offset", "y_offset",
// "object_point", "ref_point", "keep_within_column"}. Unlike the rest of the file, the keys inside a
// position are snake case, matched exactly: "yOffset" is an unknown key and leaves the offset at 0.
// Every key of the variant is written; an absent one reads as its default. Reference points are
// whole numbers 0 to 255 ("u8"), though the editing commands store 0 to 8 only. The array form puts
// the kind first and the variant's values after it in that order. Wrong type: "internally tagged enum
// AnchorPosition".
#include <array>
#include <string_view>

#include "base/json_read.hpp"
#include "doc/items/item.hpp"
#include "format/enums.hpp"

namespace qv::format {

template <>
struct EnumNames<AnchorAlign> {
  static constexpr std::array names = std::to_array<std::string_view>({"left", "center", "right"});
};
template <>
struct EnumNames<AnchorRelative> {
  static constexpr std::array names =
      std::to_array<std::string_view>({"anchor", "textFrame", "columnEdge", "pageMargin", "pageEdge"});
};

}  // namespace qv::format

namespace qv::json {

template <>
struct Codec<AnchorPosition> {
  static Result<AnchorPosition> read(const Value& v, Setting s);
  static void write(Writer& w, const AnchorPosition& p);
};

template <>
struct Codec<AnchoredObject> {
  static Result<AnchoredObject> read(const Value& v, Setting s);
  static void write(Writer& w, const AnchoredObject& o);
};

}  // namespace qv::json
