#pragma once
// Ruby readings and emphasis marks (kenten) set beside the text of a line.
#include <span>
#include <vector>

#include "compose/composed.hpp"
#include "compose/run_style.hpp"

namespace qv::fonts {
class ScopedFonts;
}

namespace qv::ruby {

// Appends to the line's glyphs the ruby and emphasis marks of its runs, as generated glyphs (no text
// of their own, standing at their base's first byte):
// - a stretch of consecutive text glyphs of one run style whose `ruby` is set gets the ruby text at
//   half the base's size, centred on the stretch and overhanging it by at most one ruby character at
//   each side (a longer reading is narrowed to that), above the base's em box, which in vertical text
//   is beside it to the right; stretches one after another whose styles carry the same reading (a
//   run cut into pieces of several styles by nested or GREP styles) get it once, over all of them,
//   and a reading is shaped once for the line however many stretches carry it;
// - every character of a run with `emphasis` gets one mark (`emphasis_char`, the sesame dot U+FE45
//   when empty) at half its size, centred on it on the same side, beyond the ruby when it has one.
// Characters the base's face lacks come from ScopedFonts::fallback_for when `glyph_fallback` is on.
// In vertical text the readings and marks stand upright (shaped top to bottom, turned).
void annotate(const fonts::ScopedFonts& fonts, std::vector<compose::PlacedGlyph>& glyphs,
              std::span<const shape::RunStyle> styles, bool vertical, bool glyph_fallback);

}  // namespace qv::ruby
