/*
 * Turns the preference record into JSON text or a value tree and back. One field table drives both
 * writers and the reader, so the two forms agree on member names. Text is parsed first and then
 * takes the same path as a value, which leaves a single place where members are checked.
 */
#include "engine/prefs.hpp"

#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace qv {
namespace {

using json::field;

// A member missing from this table would be neither written nor read. The order is part of the
// format: in the array form the third value is polygonSides, so moving an entry changes what
// stored arrays mean.
constexpr auto prefs_record = json::record<Prefs>(
    "Prefs", field<&Prefs::show_hidden_characters>("showHiddenCharacters"),
    field<&Prefs::typographers_quotes>("typographersQuotes"), field<&Prefs::polygon_sides>("polygonSides"),
    field<&Prefs::star_inset>("starInset"), field<&Prefs::scale_strokes>("scaleStrokes"),
    field<&Prefs::dimensions_include_stroke>("dimensionsIncludeStroke"),
    field<&Prefs::transformations_are_totals>("transformationsAreTotals"),
    field<&Prefs::absolute_page_numbers>("absolutePageNumbers"), field<&Prefs::highlight_hj>("highlightHj"),
    field<&Prefs::highlight_keeps>("highlightKeeps"),
    field<&Prefs::highlight_custom_tracking>("highlightCustomTracking"),
    field<&Prefs::highlight_substituted_fonts>("highlightSubstitutedFonts"),
    field<&Prefs::rich_black_output>("richBlackOutput"), field<&Prefs::favorite_fonts>("favoriteFonts"),
    field<&Prefs::recent_fonts>("recentFonts"), field<&Prefs::show_font_names_in_english>("showFontNamesInEnglish"),
    field<&Prefs::smart_text_reflow>("smartTextReflow"), field<&Prefs::autocorrect>("autocorrect"),
    field<&Prefs::autocorrect_list>("autocorrectList"), field<&Prefs::show_added_text>("showAddedText"),
    field<&Prefs::show_note_anchors>("showNoteAnchors"), field<&Prefs::recovery_minutes>("recoveryMinutes"));

}  // namespace

// Also the initializer of Prefs::autocorrect_list, so an object without "autocorrectList" keeps
// these pairs, while an empty array there gives an empty list.
std::vector<AutocorrectPair> default_autocorrect() {
  return {
      {"teh", "the"},         {"adn", "and"},         {"taht", "that"},         {"recieve", "receive"},
      {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"},      {"wich", "which"},
      {"becuase", "because"},   {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"},
  };
}

json::Result<std::string> Prefs::serialize() const {
  json::Writer w;
  prefs_record.write(w, *this);
  return std::move(w).finish();
}

json::Result<Prefs> Prefs::deserialize(std::string_view text) {
  json::ParseOptions options;
  // Repeated keys have to be refused while parsing, as from_value gets only the finished value.
  options.duplicate_keys = json::DuplicateKeys::refuse;
  auto value = json::parse(text, options);
  if (!value) return std::unexpected(std::move(value.error()));
  return from_value(*value);
}

json::Value Prefs::to_value() const {
  json::Writer w = json::Writer::tree();
  prefs_record.write(w, *this);
  auto v = std::move(w).finish_tree();
  // A writer failure is not reported here as serialize reports it: the caller gets a null value,
  // which from_value then refuses.
  return v ? std::move(*v) : json::Value();
}

json::Result<Prefs> Prefs::from_value(const json::Value& value) {
  return prefs_record.read(value, json::Setting::direct);
}

}  // namespace qv
