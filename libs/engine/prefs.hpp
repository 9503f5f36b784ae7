#pragma once
// The engine preferences: one record for the whole run, owned by the session, loaded from and saved
// to prefs.json by the application and replaced as a whole by "prefs.set". Values are stored as
// given; whoever uses a field applies its own limits.
//
// Their JSON form, shared by prefs.json and "prefs.set": an object of all 22 members, written in the
// order of the record's fields (a value tree sorts them by key, as every value does); or an array of
// the members' values in that order, at most 22, the rest keeping their defaults. Reading skips members
// of other names, keeps a missing member's default, and fails on a member of the wrong form with the
// reader kit's message ("invalid type: floating point `5.5`, expected u32"); "polygonSides" is a u32,
// "starInset" and "recoveryMinutes" any number, the font lists arrays of texts and "autocorrectList"
// an array of [word, correction] pairs. Any other value fails ("invalid type: null, expected struct
// Prefs"). A read gives the whole record or an error, never a part.
//
// The text of prefs.json is that object pretty-printed (two spaces a level, "0.0" for a whole float,
// no line feed after the closing brace). Read back, a key given twice fails the whole text ("duplicate
// field `polygonSides`"), as does anything but white space after the value.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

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

  // The text of prefs.json. Fails only for a value JSON cannot hold (a float that is not finite, a
  // text that is not UTF-8), which no read can have given.
  json::Result<std::string> serialize() const;
  // Reads the whole of prefs.json.
  static json::Result<Prefs> deserialize(std::string_view text);
  // The form above as a value (keys sorted), for "prefs.set".
  json::Value to_value() const;
  static json::Result<Prefs> from_value(const json::Value& value);

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

}  // namespace qv
