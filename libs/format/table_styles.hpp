#pragma once
// JSON forms of cell and table styles and of the sparse stroke and pattern settings they hold.
//
// Sparse settings mirror the complete table records key for key (table.hpp), every key optional:
//   CellStrokeAttrs {"weight"?, "color"?, "tint"?, "kind"?}
//   AltFillsAttrs   {"first"?, "firstColor"?, "firstTint"?, "next"?, "nextColor"?, "nextTint"?,
//                    "skipFirst"?, "skipLast"?}
//   AltStrokesAttrs {"first"?, "next"?, "firstStroke"?, "nextStroke"?, "skipFirst"?, "skipLast"?}
// A key is written only when set (the two strokes: when they have a setting), so a record without a
// setting is {}; null and an absent key read as unset, except under "firstStroke" and "nextStroke",
// which must be records ("invalid type: null, expected struct CellStrokeAttrs"). Counts are JSON
// integers from 0 to 2^32 - 1 ("u32"), weights 64-bit and tints 32-bit numbers. The four edges of a
// style (top, left, bottom, right) are an array of exactly four CellStrokeAttrs ("an array of length
// 4"); an edge without a setting is {}.
//
// CellStyle {"name", "basedOn"?, "fill"?, "fillTint"?, "insets"?, "insetOverrides"?, "vj"?, "stroke"?,
// "strokes"?, "paragraphStyle"?}: "insetOverrides" written as all four sides, null for one without an
// override, only when some side has one; "strokes" only when some edge has a setting.
//
// TableStyle {"name", "basedOn"?, "headerSameAsBody"?, "footerSameAsBody"?, "leftColumnSameAsBody"?,
// "rightColumnSameAsBody"?, "header"?, "body"?, "footer"?, "leftColumn"?, "rightColumn"?, "border"?,
// "borders"?, "altRows"?, "rowFills"?, "columnFills"?, "rowStrokes"?, "columnStrokes"?,
// "spaceBefore"?, "spaceAfter"?}: "borders", the fills and the strokes written only when they have a
// setting, and refusing null; every other optional key reads null as unset. "border" and "altRows"
// are complete records.
//
// Both styles: no key is required ("name" absent is the empty name); an array gives the values by
// position, a short one leaving the rest unset. Only settings that are set are written, also when
// they equal a default (a weight of 0, a count of 0, false). Names are not looked up.
//
// A number that is not finite (a weight, a tint, an inset) has no JSON form: the writer refuses the
// style, naming the key, rather than write null that would read back unset.
#include "base/json_read.hpp"
#include "doc/tables/styles.hpp"

namespace qv::json {

template <>
struct Codec<styles::CellStrokeAttrs> {
  static Result<styles::CellStrokeAttrs> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::CellStrokeAttrs& a);
};

template <>
struct Codec<styles::AltFillsAttrs> {
  static Result<styles::AltFillsAttrs> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::AltFillsAttrs& a);
};

template <>
struct Codec<styles::AltStrokesAttrs> {
  static Result<styles::AltStrokesAttrs> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::AltStrokesAttrs& a);
};

template <>
struct Codec<styles::CellStyle> {
  static Result<styles::CellStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::CellStyle& style);
};

template <>
struct Codec<styles::TableStyle> {
  static Result<styles::TableStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::TableStyle& style);
};

}  // namespace qv::json
