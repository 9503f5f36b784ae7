#pragma once
// JSON forms of a table's structure and options, as the table commands report them and the native
// file keeps them: rows, columns, the strokes of cells and borders, alternating fills and strokes,
// and the table options.
//
// Every member is written, in declaration order, except the table options' conditional ones:
// "borders" (top, left, bottom, right; an unset side null) only when some side is set, and "altRows",
// "altCols", "rowStrokes" and "columnStrokes" only when set. Tints are held in 32 bits (a value tree
// widens them exactly); a stroke's "kind" is a stroke type (stroke_type.hpp), so a dashed cell stroke
// nests one "kind" in another. Row height modes and kinds are the string enumerations below.
//
// Reading takes the object with its keys in any order (or the array of the values in declaration
// order); an absent key keeps the table model's default, so a record written and read back is equal;
// a column's "width" alone is required.
// The cell range of a table selection is written by doc/selection.hpp.
#include <array>
#include <string_view>

#include "base/json_read.hpp"
#include "doc/tables/table.hpp"
#include "format/enums.hpp"

namespace qv::format {

template <>
struct EnumNames<RowHeightMode> {
  static constexpr std::array names = std::to_array<std::string_view>({"atLeast", "exactly"});
};
template <>
struct EnumNames<RowKind> {
  static constexpr std::array names = std::to_array<std::string_view>({"header", "body", "footer"});
};

}  // namespace qv::format

namespace qv::json {

// {"height", "mode", "kind"}
template <>
struct Codec<Row> {
  static Result<Row> read(const Value& v, Setting s);
  static void write(Writer& w, const Row& r);
};

// {"width"}
template <>
struct Codec<Column> {
  static Result<Column> read(const Value& v, Setting s);
  static void write(Writer& w, const Column& c);
};

// {"weight", "color", "tint", "kind"}
template <>
struct Codec<CellStroke> {
  static Result<CellStroke> read(const Value& v, Setting s);
  static void write(Writer& w, const CellStroke& c);
};

// {"first", "firstColor", "firstTint", "next", "nextColor", "nextTint", "skipFirst", "skipLast"}
template <>
struct Codec<AltFills> {
  static Result<AltFills> read(const Value& v, Setting s);
  static void write(Writer& w, const AltFills& a);
};

// {"first", "next", "firstStroke", "nextStroke", "skipFirst", "skipLast"}
template <>
struct Codec<AltStrokes> {
  static Result<AltStrokes> read(const Value& v, Setting s);
  static void write(Writer& w, const AltStrokes& a);
};

// {"direction", "border", "borders"?, "spaceBefore", "spaceAfter", "repeatHeader", "repeatFooter",
// "altRows"?, "altCols"?, "rowStrokes"?, "columnStrokes"?}
template <>
struct Codec<TableOptions> {
  static Result<TableOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const TableOptions& o);
};

}  // namespace qv::json
