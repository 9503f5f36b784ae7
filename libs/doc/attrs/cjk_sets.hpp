#pragma once
// The CJK typesetting records a document's style set holds besides its styles: composite fonts, which
// set groups of characters in other fonts, sizes and scales, and mojikumi tables, which set the spacing
// between classes of CJK characters. Plain values compared field by field (numbers as IEEE numbers);
// nothing is checked here: the document's consistency check refuses composite-font factors that are
// not finite and above zero and mojikumi spacings that are not finite (Document::check).
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_read.hpp"

namespace qv::attrs {

// One entry of a composite font: the characters it sets and how.
struct CompositeFontEntry {
  std::string name;        // a label
  std::string characters;  // the characters the entry sets; empty: the base entry, for every other one
  std::string family;
  std::string style = "Regular";
  double relative_size = 1.0;     // factor on the point size
  double horizontal_scale = 1.0;  // factor on the horizontal glyph scale
  double vertical_scale = 1.0;    // factor on the vertical glyph scale
  double baseline_shift = 0.0;    // fraction of the point size, added to the character's own
  bool scale_option = true;       // a scaled glyph is also moved to make up for its change of size

  friend bool operator==(const CompositeFontEntry&, const CompositeFontEntry&) = default;
};

struct CompositeFont {
  std::string name;
  // A character is set by the last entry whose characters hold it, else by the first base entry, else
  // by none (it keeps its own attributes).
  std::vector<CompositeFontEntry> entries;

  friend bool operator==(const CompositeFont&, const CompositeFont&) = default;
};

// One spacing setting between two character classes.
struct MojikumiAki {
  std::int16_t target_class = 0;
  std::int16_t side_class = 0;
  bool after = false;  // the side character follows the target one
  double minimum = 0.0;
  double desired = 0.0;
  double maximum = 0.0;
  std::int16_t priority = 0;
  bool does_not_float = false;

  friend bool operator==(const MojikumiAki&, const MojikumiAki&) = default;
};

struct MojikumiTable {
  std::string name;
  std::string based_on;  // the mojikumi setting the table starts from
  std::vector<MojikumiAki> overrides;

  friend bool operator==(const MojikumiTable&, const MojikumiTable&) = default;
};

}  // namespace qv::attrs

namespace qv::json {

// The four records are complete values: every member is written, in declaration order, and an absent
// key reads as the member's default above (no key is required; null fails like any value of the
// wrong type). Each reads from an object or from an array of its members in declaration order, a short
// array taking the defaults; any other value fails with "struct {name}". The lists of entries and
// overrides, and the style set's lists of composite fonts and mojikumi tables, are JSON arrays ("a
// sequence"). Keys: CompositeFont {name, entries}; CompositeFontEntry {name, characters, family, style,
// relativeSize, horizontalScale, verticalScale, baselineShift, scaleOption}; MojikumiTable {name,
// basedOn, overrides}; MojikumiAki {targetClass, sideClass, after, minimum, desired, maximum, priority,
// doesNotFloat}, its classes and priority JSON integers from -32768 to 32767 ("i16").
template <>
struct Codec<attrs::CompositeFontEntry> {
  static Result<attrs::CompositeFontEntry> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::CompositeFontEntry& e);
};
template <>
struct Codec<attrs::CompositeFont> {
  static Result<attrs::CompositeFont> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::CompositeFont& f);
};
template <>
struct Codec<attrs::MojikumiAki> {
  static Result<attrs::MojikumiAki> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::MojikumiAki& a);
};
template <>
struct Codec<attrs::MojikumiTable> {
  static Result<attrs::MojikumiTable> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::MojikumiTable& t);
};

}  // namespace qv::json
