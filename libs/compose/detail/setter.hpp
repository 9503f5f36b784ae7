#pragma once
// The paragraph seam of the composition run: preparing one paragraph into breakable glyphs, and
// setting its lines into the columns under the cursor.
//
// What sits behind it for now is a plain setter: glyphs come from each run's face by its character
// map and advances (no shaping engine, no features), lines are broken first fit against the column
// and set flush left from the start indent, with the first baseline at the line's ascent, leading
// between lines, space before and after, the baseline grid and text wrap. Paragraph preparation with
// the shaper, drop caps, labels and bidirectional text, and line setting with justification, tabs
// and footnotes replace it behind the same two calls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compose/glyph.hpp"
#include "doc/styles.hpp"

namespace qv::compose::detail {

struct Run;

// A paragraph ready for line setting.
struct Prepared {
  std::vector<shape::Glyph> glyphs;
  double size = 12;     // the paragraph's font size
  double leading = 14.4;
  double ascent = 0;    // of the paragraph's face at its size, for empty lines
  double descent = 0;
};

// Fills `out` for paragraph p with its resolved attributes.
void prepare_paragraph(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out);

// How setting a paragraph's lines ended.
struct SetOutcome {
  enum class Kind : std::uint8_t { done, stopped, rewind };
  Kind kind = Kind::done;
  std::uint64_t rewind_to = 0;  // for rewind: the paragraph to go on from
};

// Sets the lines of paragraph p into the frames from the cursor on, moving to further columns and
// frames as lines stop fitting. When the frames run out the run stops with overset (or an open
// balancing search takes a step and the run rewinds).
SetOutcome set_lines(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& prepared);

}  // namespace qv::compose::detail
