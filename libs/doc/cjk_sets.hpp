#pragma once
// The CJK typesetting records a document's style set holds besides its styles: composite fonts, which
// set groups of characters in other fonts, sizes and scales, and mojikumi tables, which set the spacing
// between classes of CJK characters. Plain values compared field by field (numbers as IEEE numbers);
// nothing is checked here.
#include <cstdint>
#include <string>
#include <vector>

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
  std::vector<CompositeFontEntry> entries;  // in order: the first that claims a character sets it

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
