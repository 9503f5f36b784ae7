#pragma once
// Inline notes set in rows inside one line (warichu).
//
// The shaper sets a note's glyphs at the note's size and gives each a row's share of its advance, so
// that line breaking sees about the room the note takes in the line; `place` then stacks them into
// their rows once the line is laid out.
#include <span>
#include <vector>

#include "compose/composed.hpp"
#include "compose/run_style.hpp"

namespace qv::warichu {

// Lays every note of the line's glyphs out in its rows and returns the width the rows take beyond
// what the line gave the note, by which the glyphs after each note move along and the line's end x
// grows. A note is a stretch of consecutive text glyphs whose run style has `warichu`; its characters
// are shared among min(warichu_lines, characters) rows in order, the first rows taking one more when
// the count does not divide evenly; the rows stand one above the other (beside each other from the
// right in vertical text) about the middle of the line's em box, `warichu_spacing` apart, aligned in
// the note's width as `warichu_align` says (centre and right; the others start each row at the note's
// start). A note's glyphs keep standing for their text, and lose any upright-block marker.
double place(std::vector<compose::PlacedGlyph>& glyphs, std::span<const shape::RunStyle> styles);

}  // namespace qv::warichu
