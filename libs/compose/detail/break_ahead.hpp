#pragma once
// Breaking a paragraph on a helper thread before its turn: the breaks of a whole paragraph as line
// setting makes them, what a helper keeps of a paragraph it broke, and the test that tells whether
// those breaks are the ones the turn would make.
#include <cstddef>
#include <span>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/glyph.hpp"
#include "doc/tabs_rules.hpp"

namespace qv::compose::detail {

// The breaks of the whole of the prepared paragraph `prep` (its glyphs `glyphs`, its breaker, its
// parameters and indents) without text wrap in a measure `measure_width` wide: every line narrowed by
// the indents, the first by the first-line indent or, beside a drop cap, the lines by its width. Line
// setting breaks a paragraph that starts without text wrap with this, and so does a helper that
// breaks it ahead, so that the two cannot drift apart. Never for the first-fit breaker, which line
// setting runs one line at a time.
std::vector<breaker::Break> whole_paragraph_breaks(std::span<const shape::Glyph> glyphs, const Prepared& prep,
                                                   const std::vector<attrs::TabStop>& tabs,
                                                   double measure_width);

// A paragraph a helper broke for the measure it expected it in: what the breaks were made from (the
// glyphs as preparation makes them, style indices of the helper's own table aside, and the breaker's
// inputs) and the breaks. Once broken, the glyphs are kept packed (a ninth of their size: a batch
// holds those of every paragraph broken ahead of the turn) with their text counted from `start`.
struct BrokenAhead {
  Prepared prep;  // breaker, params, indents; no drop cap; the glyphs while breaking
  PackedGlyphs glyphs;
  std::size_t start = 0;
  std::vector<attrs::TabStop> tabs;
  double width = 0;
  std::vector<breaker::Break> breaks;
};

// Whether `ahead` holds the breaks whole_paragraph_breaks gives for the paragraph prepared in turn
// as `prep`, with these tab stops, at `measure_width`: every input the breaker reads is the same, bit
// for bit (a glyph's style index is left out: the helper interned the run styles in a table of its
// own, and breaking reads no style). Costs one pass over the glyphs, far less than breaking.
bool breaks_hold(const BrokenAhead& ahead, const Prepared& prep, const std::vector<attrs::TabStop>& tabs,
                 double measure_width);

}  // namespace qv::compose::detail
