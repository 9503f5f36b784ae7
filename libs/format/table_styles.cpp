/*
 * Reads and writes the sparse settings of cell and table styles from constant member lists, one
 * list for both directions. Two kinds of emptiness decide which keys are written: an optional
 * member is skipped when it holds no value, while a nested record or array held directly has a
 * small predicate that looks inside it. The small records come first because the styles are built
 * from them: alternating strokes hold stroke settings, and both styles hold arrays of edges.
 * Nothing here resolves a style against the one it is based on.
 */
#include "format/table_styles.hpp"

#include <algorithm>
#include <optional>

#include "format/enums.hpp"
#include "format/stroke_type.hpp"
#include "format/table.hpp"

namespace qv::json {

namespace {

using styles::AltFillsAttrs;
using styles::AltStrokesAttrs;
using styles::CellStrokeAttrs;
using styles::CellStyle;
using styles::TableStyle;

// The complete stroke in table.cpp fills an absent key with the model's default; here the absence
// itself has to survive a save, so that an unset weight stays distinct from a weight set to 0.
constexpr auto cell_stroke_attrs_record = record<CellStrokeAttrs>(
    "CellStrokeAttrs", optional_field<&CellStrokeAttrs::weight>("weight"),
    optional_field<&CellStrokeAttrs::color>("color"), optional_field<&CellStrokeAttrs::tint>("tint"),
    optional_field<&CellStrokeAttrs::kind>("kind"));

constexpr auto alt_fills_attrs_record = record<AltFillsAttrs>(
    "AltFillsAttrs", optional_field<&AltFillsAttrs::first>("first"),
    optional_field<&AltFillsAttrs::first_color>("firstColor"), optional_field<&AltFillsAttrs::first_tint>("firstTint"),
    optional_field<&AltFillsAttrs::next>("next"), optional_field<&AltFillsAttrs::next_color>("nextColor"),
    optional_field<&AltFillsAttrs::next_tint>("nextTint"), optional_field<&AltFillsAttrs::skip_first>("skipFirst"),
    optional_field<&AltFillsAttrs::skip_last>("skipLast"));

// The stroke is a record held directly, not an optional, so there is no empty state to test but
// the lack of a setting inside it. Reading goes straight to the record's codec, which is why null
// is refused under this key.
bool first_stroke_unset(const AltStrokesAttrs& a) {
  return !a.first_stroke.has_setting();
}
bool next_stroke_unset(const AltStrokesAttrs& a) {
  return !a.next_stroke.has_setting();
}

// Keys and positions follow the complete alternating strokes in table.cpp; a member inserted in
// the middle would change the meaning of existing arrays.
constexpr auto alt_strokes_attrs_record = record<AltStrokesAttrs>(
    "AltStrokesAttrs", optional_field<&AltStrokesAttrs::first>("first"),
    optional_field<&AltStrokesAttrs::next>("next"),
    field<&AltStrokesAttrs::first_stroke>("firstStroke", &first_stroke_unset),
    field<&AltStrokesAttrs::next_stroke>("nextStroke", &next_stroke_unset),
    optional_field<&AltStrokesAttrs::skip_first>("skipFirst"),
    optional_field<&AltStrokesAttrs::skip_last>("skipLast"));

// An override of 0 counts as an override: with only the second side set to 0, the key is written
// as [null,0.0,null,null].
bool cell_without_overrides(const CellStyle& c) {
  return std::none_of(c.inset_overrides.begin(), c.inset_overrides.end(),
                      [](const std::optional<double>& side) { return side.has_value(); });
}
// One edge with a setting brings out the whole array, since an edge is known by its position: a
// weight of 1 on the left alone gives [{},{"weight":1.0},{},{}].
bool cell_without_edge_settings(const CellStyle& c) {
  return styles::no_edge_attrs(c.strokes);
}

// "insets" and "insetOverrides" are stored side by side, as are "stroke" and "strokes"; neither of
// a pair is derived from the other or merged with it here. The name is a plain field, so it is
// written even when empty.
constexpr auto cell_style_record = record<CellStyle>(
    "CellStyle", field<&CellStyle::name>("name"), optional_field<&CellStyle::based_on>("basedOn"),
    optional_field<&CellStyle::fill>("fill"), optional_field<&CellStyle::fill_tint>("fillTint"),
    optional_field<&CellStyle::insets>("insets"),
    field<&CellStyle::inset_overrides>("insetOverrides", &cell_without_overrides),
    optional_field<&CellStyle::vj>("vj"), optional_field<&CellStyle::stroke>("stroke"),
    field<&CellStyle::strokes>("strokes", &cell_without_edge_settings),
    optional_field<&CellStyle::paragraph_style>("paragraphStyle"));

// Looks at the four edges only. A style that sets just "border" still leaves "borders" out.
bool table_without_edge_settings(const TableStyle& t) {
  return styles::no_edge_attrs(t.borders);
}
// The four patterns are tested separately, so a style with row fills alone writes no empty objects
// for the other three.
bool table_without_row_fills(const TableStyle& t) {
  return t.row_fills.is_empty();
}
bool table_without_column_fills(const TableStyle& t) {
  return t.column_fills.is_empty();
}
bool table_without_row_strokes(const TableStyle& t) {
  return t.row_strokes.is_empty();
}
bool table_without_column_strokes(const TableStyle& t) {
  return t.column_strokes.is_empty();
}

// "altRows" is a complete record and "rowFills" a sparse one; both may be present and each is kept
// as it stands. A directly held member added here needs a predicate of its own, or every style
// without that setting would gain an empty value in its written form.
constexpr auto table_style_record = record<TableStyle>(
    "TableStyle", field<&TableStyle::name>("name"), optional_field<&TableStyle::based_on>("basedOn"),
    optional_field<&TableStyle::header_same_as_body>("headerSameAsBody"),
    optional_field<&TableStyle::footer_same_as_body>("footerSameAsBody"),
    optional_field<&TableStyle::left_column_same_as_body>("leftColumnSameAsBody"),
    optional_field<&TableStyle::right_column_same_as_body>("rightColumnSameAsBody"),
    optional_field<&TableStyle::header>("header"), optional_field<&TableStyle::body>("body"),
    optional_field<&TableStyle::footer>("footer"), optional_field<&TableStyle::left_column>("leftColumn"),
    optional_field<&TableStyle::right_column>("rightColumn"), optional_field<&TableStyle::border>("border"),
    field<&TableStyle::borders>("borders", &table_without_edge_settings),
    optional_field<&TableStyle::alt_rows>("altRows"),
    field<&TableStyle::row_fills>("rowFills", &table_without_row_fills),
    field<&TableStyle::column_fills>("columnFills", &table_without_column_fills),
    field<&TableStyle::row_strokes>("rowStrokes", &table_without_row_strokes),
    field<&TableStyle::column_strokes>("columnStrokes", &table_without_column_strokes),
    optional_field<&TableStyle::space_before>("spaceBefore"), optional_field<&TableStyle::space_after>("spaceAfter"));

}  // namespace

// Also reached through the alternating strokes and the edge arrays, so a change to the stroke's
// keys shows in all of them.
Result<CellStrokeAttrs> Codec<CellStrokeAttrs>::read(const Value& v, Setting s) {
  return cell_stroke_attrs_record.read(v, s);
}
void Codec<CellStrokeAttrs>::write(Writer& w, const CellStrokeAttrs& a) { cell_stroke_attrs_record.write(w, a); }

Result<AltFillsAttrs> Codec<AltFillsAttrs>::read(const Value& v, Setting s) { return alt_fills_attrs_record.read(v, s); }
void Codec<AltFillsAttrs>::write(Writer& w, const AltFillsAttrs& a) { alt_fills_attrs_record.write(w, a); }

Result<AltStrokesAttrs> Codec<AltStrokesAttrs>::read(const Value& v, Setting s) {
  return alt_strokes_attrs_record.read(v, s);
}
void Codec<AltStrokesAttrs>::write(Writer& w, const AltStrokesAttrs& a) { alt_strokes_attrs_record.write(w, a); }

// The write functions return nothing, so a number the writer refuses is reported through the
// writer and not to the caller of this function.
Result<CellStyle> Codec<CellStyle>::read(const Value& v, Setting s) { return cell_style_record.read(v, s); }
void Codec<CellStyle>::write(Writer& w, const CellStyle& style) { cell_style_record.write(w, style); }

Result<TableStyle> Codec<TableStyle>::read(const Value& v, Setting s) { return table_style_record.read(v, s); }
void Codec<TableStyle>::write(Writer& w, const TableStyle& style) { table_style_record.write(w, style); }

}  // namespace qv::json
