#pragma once
// The engine preferences: one record for the whole run, owned by the session, loaded from and saved
// to prefs.json by the application and replaced as a whole by "prefs.set". Values are stored as
// given; whoever uses a field applies its own limits.
//
// Their JSON form, shared by prefs.json and "prefs.set": an object of all 22 members, written in the
// order of the record's fields (a value tree sorts them by key, as every value does). Reading takes an
// object only ("invalid type: sequence, expected struct Prefs"), skips members of other names, keeps a
// missing member's default, and fails on a member of the wrong form with the reader kit's message
// ("invalid type: floating point `5.5`, expected u32"); "polygonSides" is a u32, "starInset" and
// "recoveryMinutes" any number, the font lists arrays of texts and "autocorrectList" an array of
// [word, correction] pairs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace qv {

namespace json {
class Writer;
}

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

// The form above as a value.
json::Value prefs_to_json(const Prefs& prefs);
// The form above read from a value; the error is the reader's message.
json::Result<Prefs> prefs_from_json(const json::Value& value);
// The form above written member by member, for the file.
void write_prefs(json::Writer& w, const Prefs& prefs);

}  // namespace qv
