#pragma once
// The spacing of a paragraph's glyphs: its CJK break rules and desired spacing applied before line
// breaking, the shares of a justified line's slack among word spaces, letters and glyph scaling, and
// the stretches in other languages than English that hyphenation needs.
#include <cstddef>
#include <span>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphen.hpp"
#include "compose/shaper.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"

namespace qv::compose::detail {

// Applies the paragraph's kinsoku set (no line starting or ending with its characters, no break inside
// a pair of equal inseparable characters, character-wise CJK breaks elsewhere, hanging characters),
// its bunriKinshi and rensuuji rules and its ideographic-space setting to the glyphs' break classes
// and spacing marks, then its desired word spacing, letter spacing and glyph scaling to their
// advances. Settings that are not finite numbers count as the defaults (no change).
void apply_desired_spacing(std::span<shape::Glyph> glyphs, const attrs::ParaProps& para);

// Shares `delta` (width to add, or to take away when negative) of a justified line: word spaces
// (`word_spaces`, indices into `line` of its space-like glyphs without no_justify) first, within the
// word-spacing range; then letter spacing, within its range, after every visible glyph but the last;
// then glyph scaling. What is left when stretching goes to the word spaces evenly; when shrinking,
// no share passes its range and the rest stays. `advances` (one per glyph) changes in place; `scales`
// gets the factor of every glyph that takes part in scaling. A capacity that is not finite takes no
// share.
void distribute(std::span<const shape::Glyph> line, std::span<const std::size_t> word_spaces,
                const breaker::Spacing& spacing, double delta, std::span<double> advances, std::span<double> scales);

// The stretches of the paragraph [start, end) whose runs (resolved over the paragraph's character
// attributes `para_chars`) are not in English, in run order, each with the hyphenation language of its
// primary subtag (Portuguese for "pt", Spanish for "es", none otherwise: not hyphenated). Empty when
// the paragraph and every run in it are English and no run has a character style. The runs are
// looked for from `from` (shape::run_place), so a place near the paragraph keeps the walk to its runs.
std::vector<hyphen::LangRange> foreign_ranges(const styles::Styles& styles, std::span<const CharRun> runs,
                                              std::size_t start, std::size_t end,
                                              const attrs::CharProps& para_chars, shape::RunPlace from = {});

}  // namespace qv::compose::detail
