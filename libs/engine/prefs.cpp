#include "engine/prefs.hpp"

#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace qv {
namespace {

using json::field;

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

std::vector<AutocorrectPair> default_autocorrect() {
  return {
      {"teh", "the"},         {"adn", "and"},         {"taht", "that"},         {"recieve", "receive"},
      {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"},      {"wich", "which"},
      {"becuase", "because"},   {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"},
  };
}

void write_prefs(json::Writer& w, const Prefs& prefs) { prefs_record.write(w, prefs); }

json::Value prefs_to_json(const Prefs& prefs) {
  json::Writer w = json::Writer::tree();
  write_prefs(w, prefs);
  auto v = std::move(w).finish_tree();
  return v ? std::move(*v) : json::Value();
}

json::Result<Prefs> prefs_from_json(const json::Value& value) {
  // The array form every record has would read any list as preferences: only the object is theirs.
  if (!value.if_object()) return std::unexpected(json::invalid_type(value, prefs_record.expected()));
  return prefs_record.read(value, json::Setting::direct);
}

}  // namespace qv
