/*
 * Each record type here is described once, as a constant list tying a member to its JSON key, and
 * that one list both reads and writes the type, so the two directions cannot disagree on a key.
 * The Codec bodies only forward to their list. The lists nest through the codecs: the table
 * options hold strokes and alternating patterns, which are read and written by the codecs of their
 * own types. The order of a list is part of the format, being the order of the written keys and of
 * the array form.
 */
#include "format/table.hpp"

#include <algorithm>
#include <optional>

#include "format/stroke_type.hpp"

namespace qv::json {

namespace {

constexpr auto row_record = record<Row>("Row", field<&Row::height>("height"), field<&Row::mode>("mode"),
                                        field<&Row::kind>("kind"));

// Unlike a row, which reads from {} as the default row, a column without its width is an error.
constexpr auto column_record = record<Column>("Column", required_field<&Column::width>("width"));

constexpr auto cell_stroke_record =
    record<CellStroke>("CellStroke", field<&CellStroke::weight>("weight"), field<&CellStroke::color>("color"),
                       field<&CellStroke::tint>("tint"), field<&CellStroke::kind>("kind"));

constexpr auto alt_fills_record = record<AltFills>(
    "AltFills", field<&AltFills::first>("first"), field<&AltFills::first_color>("firstColor"),
    field<&AltFills::first_tint>("firstTint"), field<&AltFills::next>("next"),
    field<&AltFills::next_color>("nextColor"), field<&AltFills::next_tint>("nextTint"),
    field<&AltFills::skip_first>("skipFirst"), field<&AltFills::skip_last>("skipLast"));

// The order differs from the alternating fills: both counts come first, then both strokes. In the
// array form the second value is therefore "next" here but "firstColor" there.
constexpr auto alt_strokes_record = record<AltStrokes>(
    "AltStrokes", field<&AltStrokes::first>("first"), field<&AltStrokes::next>("next"),
    field<&AltStrokes::first_stroke>("firstStroke"), field<&AltStrokes::next_stroke>("nextStroke"),
    field<&AltStrokes::skip_first>("skipFirst"), field<&AltStrokes::skip_last>("skipLast"));

// "borders" is left out while every side takes the table's border.
bool no_side_set(const TableOptions& o) {
  // Only presence counts, not the stroke's contents: a side holding a stroke of weight 0 is still
  // set, and makes the key appear with all four sides.
  return std::none_of(o.borders.begin(), o.borders.end(), [](const std::optional<CellStroke>& b) { return b.has_value(); });
}

// Leaving "borders" out does not shift anything, because the written form is an object. In the
// array form positions are fixed, so "altRows" is the eighth value whether or not the sides are
// set.
constexpr auto table_options_record = record<TableOptions>(
    "TableOptions", field<&TableOptions::direction>("direction"), field<&TableOptions::border>("border"),
    field<&TableOptions::borders>("borders", no_side_set), field<&TableOptions::space_before>("spaceBefore"),
    field<&TableOptions::space_after>("spaceAfter"), field<&TableOptions::repeat_header>("repeatHeader"),
    field<&TableOptions::repeat_footer>("repeatFooter"), optional_field<&TableOptions::alt_rows>("altRows"),
    optional_field<&TableOptions::alt_cols>("altCols"), optional_field<&TableOptions::row_strokes>("rowStrokes"),
    optional_field<&TableOptions::column_strokes>("columnStrokes"));

}  // namespace

// The setting must be handed on, as it tells nested readers whether the value comes from content a
// tagged parent collected, where some forms are read more leniently.
Result<Row> Codec<Row>::read(const Value& v, Setting s) { return row_record.read(v, s); }
void Codec<Row>::write(Writer& w, const Row& r) { row_record.write(w, r); }

Result<Column> Codec<Column>::read(const Value& v, Setting s) { return column_record.read(v, s); }
void Codec<Column>::write(Writer& w, const Column& c) { column_record.write(w, c); }

Result<CellStroke> Codec<CellStroke>::read(const Value& v, Setting s) { return cell_stroke_record.read(v, s); }
void Codec<CellStroke>::write(Writer& w, const CellStroke& c) { cell_stroke_record.write(w, c); }

Result<AltFills> Codec<AltFills>::read(const Value& v, Setting s) { return alt_fills_record.read(v, s); }
void Codec<AltFills>::write(Writer& w, const AltFills& a) { alt_fills_record.write(w, a); }

Result<AltStrokes> Codec<AltStrokes>::read(const Value& v, Setting s) { return alt_strokes_record.read(v, s); }
void Codec<AltStrokes>::write(Writer& w, const AltStrokes& a) { alt_strokes_record.write(w, a); }

Result<TableOptions> Codec<TableOptions>::read(const Value& v, Setting s) { return table_options_record.read(v, s); }
void Codec<TableOptions>::write(Writer& w, const TableOptions& o) { table_options_record.write(w, o); }

}  // namespace qv::json
