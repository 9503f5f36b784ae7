#pragma once
// Line setting: a prepared paragraph broken into lines and set into the columns under the cursor, each
// line with its metrics, baseline (first-baseline rules, leading models, the baseline grid), room
// beside text wrap and fit, its glyphs positioned, recorded in its frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "compose/detail/prepare.hpp"
#include "compose/frame_spec.hpp"
#include "compose/glyph.hpp"
#include "doc/attrs/styles.hpp"

namespace qv::compose::detail {

struct Run;
class Resumed;

// How setting a paragraph's lines ended.
struct SetOutcome {
  // renumber: the paragraph's first line moved on to a page where its footnotes number from
  // another restart; it is to be prepared again there and set from where the cursor now stands.
  // settled: a resumed run took the rest of the story over from the earlier composition inside the
  // paragraph (settles_in_paragraph), which went where the earlier one did.
  enum class Kind : std::uint8_t { done, stopped, rewind, renumber, settled };
  Kind kind = Kind::done;
  std::uint64_t rewind_to = 0;  // for rewind: the paragraph to go on from
};

// Sets the lines of paragraph p into the frames from the cursor on, moving to further columns and
// frames as lines stop fitting; adds the space after and the paragraph's rules at the end. When the
// frames run out the run stops with overset (or an open balancing search takes a step and the run
// rewinds). `range` is the paragraph's (run.ranges[p]). `resumed`: the run's view of the earlier
// composition (run.resumed), through which the paragraph may settle (settles_in_paragraph).
SetOutcome set_lines(Run& run, std::size_t p, TextRange range, const styles::ResolvedPara& resolved,
                     Prepared& prepared, Resumed* resumed = nullptr);

// Sets paragraph p of a resumed run, which the edit only moved, whole in the column the cursor
// stands in, from the earlier composition's lines and the entry of the cache of prepared paragraphs
// it was set from, without preparing it: what preparing it and setting its lines would do, where the
// short pass of set_lines would take it. False, and the run as it was but for the entry's run styles
// interned, where anything else could happen: it is to be prepared and set the general way. `range`
// is the paragraph's (run.ranges[p]).
bool set_moved(Run& run, std::size_t p, TextRange range, const styles::ResolvedPara& resolved);

// The vertical shift of a glyph by its run's character alignment against the line's largest glyph.
double alignment_shift(const shape::Glyph& glyph, const shape::Glyph& largest);

// The index in `glyphs` of the line's largest glyph: the largest font size, the last of equals.
std::size_t largest_glyph(std::span<const shape::Glyph> glyphs);

// The metrics of a line of `glyphs`; an empty line takes the paragraph's face values from `prep`.
LineMetrics line_metrics(std::span<const shape::Glyph> glyphs, const Prepared& prep);

// How far below the column top (or the carried span) the first baseline of a column lies by the
// frame's first-baseline rule, at least its minimum.
double first_baseline_offset(const FrameSpec& spec, const LineMetrics& m);

// The next grid line at or below y.
double snap_to_grid(double y, double origin, double increment);

// 0 when the word-space factor lies within [min, max]; else 1, 2 or 3 as the ratio to the violated
// limit reaches 1.1 and 1.25. Inline: every line set asks.
inline std::uint8_t spacing_class(double word_space, double min, double max) {
  double r;
  if (word_space > max + 1e-6)
    r = word_space / std::max(max, 1e-6);
  else if (word_space < min - 1e-6)
    r = min / std::max(word_space, 1e-6);
  else
    return 0;
  return r < 1.1 ? 1 : r < 1.25 ? 2 : 3;
}

// Where the text after a break character must start: the next column, frame, page, odd or even page;
// anywhere for every other character.
attrs::StartParagraph break_move(char32_t c);

}  // namespace qv::compose::detail
