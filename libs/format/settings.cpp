/*
 * Reads and writes the document settings, their nested grids, type metrics and numbered lists, and
 * the layers. Each type has a constexpr record that names its keys, and the codecs at the end pass
 * their work to it. Two things go beyond the plain record: bleed and slug use EdgeArray in place
 * of the usual codec for widths, and reading DocSettings starts from a prepared object so that an
 * absent key can mean something other than the type's own default.
 */
#include "format/settings.hpp"

#include <array>

#include "format/enums.hpp"
#include "format/ids.hpp"

namespace qv::json {

namespace {

// Bleed and slug: the four widths as an array, not the margins' object.
struct EdgeArray {
  // Position alone gives each width its meaning: [1, 2, 3, 4] reads as top 1, bottom 2, inside 3,
  // outside 4. The array codec settles the length, so the four subscripts are always in range.
  static Result<EdgeWidths> read(const Value& v, Setting s) {
    auto a = Codec<std::array<double, 4>>::read(v, s);
    if (!a) return std::unexpected(std::move(a.error()));
    return EdgeWidths{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
  }
  // The order here must mirror read, or a document would come back with its edges exchanged.
  static void write(Writer& w, const EdgeWidths& e) {
    Codec<std::array<double, 4>>::write(w, {e.top, e.bottom, e.inside, e.outside});
  }
};

// No field is required, so an empty object is accepted and leaves all five members at their
// defaults.
constexpr auto baseline_grid_record = record<BaselineGrid>(
    "BaselineGrid", field<&BaselineGrid::start>("start"), field<&BaselineGrid::increment>("increment"),
    field<&BaselineGrid::relative_to>("relativeTo"), field<&BaselineGrid::color>("color"),
    field<&BaselineGrid::view_threshold>("viewThreshold"));

// None of these fields has a predicate, so the grid is written in full even when it equals the
// default.
constexpr auto document_grid_record =
    record<DocumentGrid>("DocumentGrid", field<&DocumentGrid::horizontal>("horizontal"),
                         field<&DocumentGrid::vertical>("vertical"), field<&DocumentGrid::subdivisions>("subdivisions"),
                         field<&DocumentGrid::color>("color"), field<&DocumentGrid::in_back>("inBack"));

constexpr auto advanced_type_record = record<AdvancedType>(
    "AdvancedType", field<&AdvancedType::superscript_size>("superscriptSize"),
    field<&AdvancedType::superscript_position>("superscriptPosition"),
    field<&AdvancedType::subscript_size>("subscriptSize"), field<&AdvancedType::subscript_position>("subscriptPosition"));

constexpr auto numbered_list_record =
    record<NumberedList>("NumberedList", field<&NumberedList::name>("name"),
                         field<&NumberedList::continue_across_stories>("continueAcrossStories"));

// Passing EdgeArray as the second template argument replaces the codec for that one field, which
// leaves other uses of EdgeWidths alone. A predicate answers whether to leave the key out, hence
// the negation for "rightToLeftBinding": false gives true and the key is skipped. The record knows
// nothing of the special default of "glyphFallback"; that lives in the codec's read, so settings
// should be read through the codec.
constexpr auto settings_record = record<DocSettings>(
    "DocSettings", field<&DocSettings::intent>("intent"), field<&DocSettings::page_width>("pageWidth"),
    field<&DocSettings::page_height>("pageHeight"), field<&DocSettings::facing_pages>("facingPages"),
    field<&DocSettings::right_to_left_binding>("rightToLeftBinding",
                                               [](const DocSettings& d) { return !d.right_to_left_binding; }),
    field<&DocSettings::primary_text_frame>("primaryTextFrame"), field<&DocSettings::bleed, EdgeArray>("bleed"),
    field<&DocSettings::slug, EdgeArray>("slug"), field<&DocSettings::horizontal_units>("horizontalUnits"),
    field<&DocSettings::vertical_units>("verticalUnits"), field<&DocSettings::baseline_grid>("baselineGrid"),
    field<&DocSettings::grid>("grid"), field<&DocSettings::pasteboard>("pasteboard"),
    field<&DocSettings::margin_color>("marginColor"), field<&DocSettings::column_color>("columnColor"),
    field<&DocSettings::bleed_color>("bleedColor"), field<&DocSettings::slug_color>("slugColor"),
    field<&DocSettings::keyboard_increment>("keyboardIncrement"),
    field<&DocSettings::lists>("lists", when_empty<&DocSettings::lists>),
    optional_field<&DocSettings::primary_story>("primaryStory"),
    field<&DocSettings::chapter_number>("chapterNumber"), field<&DocSettings::global_light>("globalLight"),
    field<&DocSettings::advanced_type>("advancedType"), field<&DocSettings::blend_space>("blendSpace"),
    field<&DocSettings::overprint_black>("overprintBlack"), field<&DocSettings::track_changes>("trackChanges"),
    field<&DocSettings::glyph_fallback>("glyphFallback"));

// The required fields stand ahead of the flags because an array can only leave out trailing
// values. A required field placed after a flag would force every array to give that flag too.
constexpr auto layer_record =
    record<Layer>("Layer", required_field<&Layer::id>("id"), required_field<&Layer::name>("name"),
                  required_field<&Layer::color>("color"), field<&Layer::visible>("visible"),
                  field<&Layer::locked>("locked"), field<&Layer::printable>("printable"),
                  field<&Layer::show_guides>("showGuides"),
                  field<&Layer::suppress_wrap_when_hidden>("suppressWrapWhenHidden"));

}  // namespace

Result<BaselineGrid> Codec<BaselineGrid>::read(const Value& v, Setting s) { return baseline_grid_record.read(v, s); }
void Codec<BaselineGrid>::write(Writer& w, const BaselineGrid& g) { baseline_grid_record.write(w, g); }

Result<DocumentGrid> Codec<DocumentGrid>::read(const Value& v, Setting s) { return document_grid_record.read(v, s); }
void Codec<DocumentGrid>::write(Writer& w, const DocumentGrid& g) { document_grid_record.write(w, g); }

Result<AdvancedType> Codec<AdvancedType>::read(const Value& v, Setting s) { return advanced_type_record.read(v, s); }
void Codec<AdvancedType>::write(Writer& w, const AdvancedType& t) { advanced_type_record.write(w, t); }

Result<NumberedList> Codec<NumberedList>::read(const Value& v, Setting s) { return numbered_list_record.read(v, s); }
void Codec<NumberedList>::write(Writer& w, const NumberedList& l) { numbered_list_record.write(w, l); }

Result<DocSettings> Codec<DocSettings>::read(const Value& v, Setting s) {
  DocSettings d;
  d.glyph_fallback = true;  // absent from files written before the setting: fallback was always on
  // Filling an existing object keeps what it holds for keys that are absent, so the value set
  // above must come first. With {} fallback stays on; with {"glyphFallback": false} the file's
  // value replaces it. On a fault the partly filled object is dropped.
  auto r = settings_record.read_into(d, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return d;
}
// "glyphFallback" must be written even when false: leaving it out would turn fallback on at the
// next read.
void Codec<DocSettings>::write(Writer& w, const DocSettings& d) { settings_record.write(w, d); }

Result<Layer> Codec<Layer>::read(const Value& v, Setting s) { return layer_record.read(v, s); }
void Codec<Layer>::write(Writer& w, const Layer& l) { layer_record.write(w, l); }

}  // namespace qv::json
