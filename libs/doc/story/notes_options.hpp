#pragma once
// How a document numbers and lays out its footnotes and endnotes. Plain values held by the document;
// a default-constructed record holds the options of a new document.
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/attrs/enums.hpp"
#include "doc/items/text_frame_options.hpp"

namespace qv {

// Where footnote numbering starts again at `start_at`.
enum class NoteRestart : std::uint8_t { never, page, spread, section };
// Which labels carry the prefix and suffix: none, the reference in the story, the number before the
// note text, or both.
enum class AffixIn : std::uint8_t { none, reference, text, both };
// Capitalised value names for debug output ("Never", "Both").
std::string_view debug_name(NoteRestart v);
std::string_view debug_name(AffixIn v);

// The rule above the footnotes.
struct NoteRule {
  bool on = true;
  double weight = 1;                // points
  std::string color = "[Black]";    // swatch name
  float tint = 1;
  double width = 72;                // points
  double offset = 0;                // points
  double left_indent = 0;           // points

  friend bool operator==(const NoteRule&, const NoteRule&) = default;
};

struct FootnoteOptions {
  attrs::NumberStyle style = attrs::NumberStyle::arabic;
  std::uint32_t start_at = 1;
  NoteRestart restart = NoteRestart::never;
  std::string prefix;
  std::string suffix;
  AffixIn affix_in = AffixIn::none;
  attrs::Position ref_position = attrs::Position::superscript;
  std::string ref_char_style = "[None]";
  std::string para_style = "[Basic Paragraph]";
  std::string separator = "\t";  // between the number and the note text
  double space_before = 0;       // points
  double space_between = 0;      // points
  FirstBaseline first_baseline = FirstBaseline::leading;
  double first_baseline_min = 0;  // points
  bool span_columns = false;
  NoteRule rule;

  // The label of footnote number `n`, for the note text (`for_text`) or for the reference in the
  // story: the number in `style`, between prefix and suffix when `affix_in` puts them on that label.
  std::string label(std::uint32_t n, bool for_text) const;

  friend bool operator==(const FootnoteOptions&, const FootnoteOptions&) = default;
};

struct EndnoteOptions {
  attrs::NumberStyle style = attrs::NumberStyle::arabic;
  std::uint32_t start_at = 1;
  std::string prefix;
  std::string suffix;
  std::string heading = "Endnotes";  // the first paragraph of the endnote story
  std::string heading_style = "[Basic Paragraph]";
  std::string para_style = "[Basic Paragraph]";
  std::string separator = "\t";  // between the number label and the note text

  friend bool operator==(const EndnoteOptions&, const EndnoteOptions&) = default;
};

}  // namespace qv
