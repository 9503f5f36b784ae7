#pragma once
// The pair kerning of a shaping plan, applied outside HarfBuzz: HarfBuzz 6 spends about half of its
// time on Latin text in one class-based pair lookup of many subtables (each glyph is looked up in
// every subtable's coverage until one holds it), which a table indexed by glyph answers at once.
//
// A run is shaped by HarfBuzz with "kern" off and the pairs of the plan's kerning lookups are added
// after, as HarfBuzz adds them: the first glyph's advance takes the pair's value, and a pair that moves
// anything makes the glyphs after the first one's cluster unsafe to break before (for the whole of
// their cluster). That gives the glyphs of shaping with "kern" on wherever nothing else of the layout
// can tell the two apart, which `PairKerning::of` and `takes` make sure of.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <hb.h>

#include "fonts/shape.hpp"

namespace qv::fonts::detail {

class PairKerning {
 public:
  // The kerning of the plan of a left-to-right horizontal run of the script and language with these
  // features, when it can be taken out: the lookups "kern" adds to the plan are pair lookups with
  // first values of an x advance alone (no second value, no device table), flags that skip nothing
  // but marks, or lookups that start at none but the glyphs `takes` refuses; the features hold no
  // "kern" of their own and none over part of the run; the font has no variations. Null otherwise.
  static std::shared_ptr<const PairKerning> of(hb_font_t* font, hb_script_t script, hb_language_t language,
                                               std::span<const hb_feature_t> features);

  // Whether glyphs shaped with "kern" off may be kerned here: none is a mark (in GDEF), a glyph a mark
  // or cursive attachment starts at (which reads the advances kerning changes), or a glyph one of the
  // other lookups "kern" adds starts at.
  bool takes(std::span<const ShapedGlyph> glyphs) const;

  // Kerns glyphs in logical order, shaped with "kern" off, from one left-to-right run.
  void apply(std::span<ShapedGlyph> glyphs) const;

 private:
  struct Subtable {
    std::uint16_t format = 0;
    std::vector<std::uint16_t> coverage;  // by glyph: coverage index + 1, 0 when not covered
    // Format 1: for each coverage index, its pairs (second glyph, value) sorted by second glyph.
    std::vector<std::vector<std::pair<std::uint16_t, std::int16_t>>> pairs;
    // Format 2: the classes by glyph, their counts and the values, class 1 by class 2.
    std::vector<std::uint16_t> class1, class2;
    std::uint16_t class1_count = 0, class2_count = 0;
    std::vector<std::int16_t> values;
  };
  struct Lookup {
    std::vector<Subtable> subtables;
    // By glyph: the first subtable whose coverage holds it (kNone when none does), where the search
    // for a pair that starts at it begins.
    static constexpr std::uint16_t kNone = 0xFFFF;
    std::vector<std::uint16_t> first;
  };

  // The value of the pair (a, b) in one lookup, or none when no subtable applies to it.
  static bool value_of(const Lookup& lookup, std::uint32_t a, std::uint32_t b, std::int16_t& value);

  std::uint32_t glyph_count_ = 0;
  std::vector<bool> refused_;  // by glyph
  std::vector<Lookup> lookups_;  // in the order HarfBuzz applies them
};

}  // namespace qv::fonts::detail
