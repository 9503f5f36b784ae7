#pragma once
// The engine preferences: one record for the whole run, owned by the session, loaded from and saved
// to prefs.json by the application and replaced as a whole by "prefs.set". Values are stored as
// given; whoever uses a field applies its own limits.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using AutocorrectPair = std::pair<std::string, std::string>;  // misspelled word, correction

// The twelve pairs a new preference record starts with, in their fixed order.
std::vector<AutocorrectPair> default_autocorrect();

struct Prefs {
  bool show_hidden_characters = false;
  bool typographers_quotes = true;
  std::uint32_t polygon_sides = 6;
  double star_inset = 0.0;
  bool scale_strokes = true;
  bool dimensions_include_stroke = true;
  bool transformations_are_totals = true;
  bool absolute_page_numbers = false;  // pages are named and found by absolute number
  bool highlight_hj = false;
  bool highlight_keeps = false;
  bool highlight_custom_tracking = false;
  bool highlight_substituted_fonts = true;
  bool rich_black_output = false;
  std::vector<std::string> favorite_fonts;
  std::vector<std::string> recent_fonts;
  bool show_font_names_in_english = false;
  bool smart_text_reflow = true;  // the engine adds and removes pages for the primary story
  bool autocorrect = false;
  std::vector<AutocorrectPair> autocorrect_list = default_autocorrect();
  bool show_added_text = true;
  bool show_note_anchors = true;
  double recovery_minutes = 0.5;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

}  // namespace qv
