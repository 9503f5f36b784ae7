/*
 * Maps the footnote options and their separator rule to JSON through two constant tables, each
 * used for both directions. The codecs hand the value to the table and return its result
 * unchanged, errors included.
 */
#include "format/notes.hpp"

#include "format/enums.hpp"

namespace qv::json {

namespace {

// The order here gives the array form its meaning: [true, 2] sets on and weight and leaves the
// other five members at their defaults.
constexpr auto note_rule_record =
    record<NoteRule>("NoteRule", field<&NoteRule::on>("on"), field<&NoteRule::weight>("weight"),
                     field<&NoteRule::color>("color"), field<&NoteRule::tint>("tint"),
                     field<&NoteRule::width>("width"), field<&NoteRule::offset>("offset"),
                     field<&NoteRule::left_indent>("leftIndent"));

// A new entry belongs at the end, after the rule: put earlier, it would shift the later positions
// and change what existing arrays mean. None has a skip test, so a changed default cannot alter
// options that were already written out.
constexpr auto footnote_options_record = record<FootnoteOptions>(
    "FootnoteOptions", field<&FootnoteOptions::style>("style"), field<&FootnoteOptions::start_at>("startAt"),
    field<&FootnoteOptions::restart>("restart"), field<&FootnoteOptions::prefix>("prefix"),
    field<&FootnoteOptions::suffix>("suffix"), field<&FootnoteOptions::affix_in>("affixIn"),
    field<&FootnoteOptions::ref_position>("refPosition"), field<&FootnoteOptions::ref_char_style>("refCharStyle"),
    field<&FootnoteOptions::para_style>("paraStyle"), field<&FootnoteOptions::separator>("separator"),
    field<&FootnoteOptions::space_before>("spaceBefore"), field<&FootnoteOptions::space_between>("spaceBetween"),
    field<&FootnoteOptions::first_baseline>("firstBaseline"),
    field<&FootnoteOptions::first_baseline_min>("firstBaselineMin"),
    field<&FootnoteOptions::span_columns>("spanColumns"), field<&FootnoteOptions::rule>("rule"));

}  // namespace

Result<NoteRule> Codec<NoteRule>::read(const Value& v, Setting s) { return note_rule_record.read(v, s); }

void Codec<NoteRule>::write(Writer& w, const NoteRule& r) { note_rule_record.write(w, r); }

Result<FootnoteOptions> Codec<FootnoteOptions>::read(const Value& v, Setting s) {
  return footnote_options_record.read(v, s);
}

void Codec<FootnoteOptions>::write(Writer& w, const FootnoteOptions& o) { footnote_options_record.write(w, o); }

}  // namespace qv::json
