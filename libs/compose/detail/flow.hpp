#pragma once
// Column and frame flow: where a paragraph starts (break characters, its start setting, keep moves),
// where text goes when a line does not fit (the next sub-column, column or frame), the keep rules
// that move lines or whole paragraphs by recording a forced break or a push and going back, and the
// balancing of the columns above a paragraph that spans them and of the sub-columns of a region of
// paragraphs that split one column. Every correction returns to an earlier paragraph's snapshot
// (Run::rewind) and is counted against its budget, so the run always ends.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "compose/detail/prepare.hpp"
#include "compose/detail/run.hpp"
#include "doc/attrs/para.hpp"
#include "geom/rect.hpp"

namespace qv::compose {
struct Line;
}

namespace qv::compose::detail {

// Whether the paragraph spans the columns (a span over other than one column).
bool spans_columns(const attrs::ParaProps& para);

// Moves the cursor to where paragraph p starts, before its first line: after a break ending the
// paragraph before, to the next column when the keep rules pushed it, then by its own start setting;
// then adds its space before when the column holds text. At the top of an empty column only the odd-
// and even-page kinds act.
void start_paragraph(Run& run, std::size_t p, attrs::StartParagraph broken_by, const attrs::ParaProps& para);

// Where text goes on: the next frame for a spanning paragraph; the next sub-column of an open split
// region whose sub-column holds text, while one is left; else the next column, or the first column of
// the next frame after the last.
void advance(Run& run, bool span);

// Moves the cursor by a start or break kind where the column holds text: next column as `advance`,
// the other kinds as Cursor::start.
void move_by(Run& run, attrs::StartParagraph kind, bool span);

// The lowest bottom a line may reach where the cursor stands, given the column's bottom `bottom`: a
// paragraph in the region above a span whose columns are being balanced sees
// max(min(bottom, limit), region top); a split region under a limit sees min(bottom, limit).
double usable_bottom(const Run& run, bool span, double bottom);

// Keeps what the flow needs from a line just recorded where the cursor stands: the deepest line of the
// region above a span, and an open split region's text, deepest line and top.
void note_line(Run& run, const Line& line);

// A line of paragraph p that did not fit, as line setting saw it.
struct Unfit {
  std::uint64_t placed = 0;  // lines of p set so far
  std::uint64_t before = 0;  // of those, set in earlier columns
  std::uint64_t here = 0;    // set in the current column
  bool forced = false;       // a forced break of p made the move
  bool began_at_top = false; // p's first line began a column
};

// The lines of the paragraph not yet set, the one that did not fit included, counted up to `upto`
// (counting them may break more of the rest).
class RemainingLines {
 public:
  virtual std::uint64_t count(std::uint64_t upto) = 0;

 protected:
  ~RemainingLines() = default;
};

// Whether no keep rule can act on the line of paragraph p that did not fit: p keeps none of its lines
// together with lines of its own in this column (or has none here), and the paragraph before keeps
// none of its lines with p here. The keep rules start with this test, and the short pass of a moved
// paragraph (lines.cpp) carries its lines on to the next column only where it holds: a change to
// what lets the rules act belongs in it, or the short pass sets what the rules would have moved.
// Inline: the short pass asks it at every column foot a moved paragraph reaches.
inline bool keep_rules_let_go(const Run& run, std::size_t p, const attrs::ParaProps& para, const Unfit& u) {
  // Rule b (keep lines together) acts only on a paragraph that keeps them and has lines in this column.
  if (u.here > 0 && para.keep_lines_together) return false;
  // Rule a (keep with next) acts only where the paragraph before keeps lines with p and ends here.
  if (p == 0 || u.before != 0) return true;
  const std::optional<ParaInfo> q = run.info_of(p - 1);
  return !q || q->keep_with_next == 0 || q->end_frame != run.cursor.frame || q->end_column != run.cursor.column;
}

// Where the line that did not fit goes: on in the next sub-column, on after the cursor advanced, or
// nowhere yet because the run returned to an earlier paragraph.
struct UnfitOutcome {
  enum class Kind : std::uint8_t { sub_column, advanced, rewind };
  Kind kind = Kind::advanced;
  std::uint64_t rewind_to = 0;
};

// The last sub-column of the split region the cursor stands in overflowed while the region is balanced
// under a limit: the try failed, and the search takes its step (the paragraph to go back to).
std::optional<std::uint64_t> split_try_failed(Run& run);

// A line of paragraph p did not fit: the next sub-column of a split region; a failed try of the
// region's balancing; the keep rules; else the cursor advances.
UnfitOutcome line_does_not_fit(Run& run, std::size_t p, const attrs::ParaProps& para, bool span, const Unfit& unfit,
                               RemainingLines& remaining);

// Table paragraph p moves on whole from the column the cursor stands in (its first rows do not fit
// below the text there; `began_at_top`: it began at the column's top): the keep rules for its one
// line, as for a line that did not fit, so that the paragraphs before it that keep with it go along.
// Gives the paragraph the run went back to.
std::optional<std::uint64_t> table_moves_on(Run& run, std::size_t p, bool began_at_top);

// A table paragraph p that splits its column opens a split region (or goes on with the open one,
// which the paragraph before ended otherwise), so that the table stands in a sub-column; after it the
// region ends, balanced, unless the next paragraph goes on with it. end_table_flow gives the paragraph
// to go on from when the run went back.
void begin_table_flow(Run& run, std::size_t p, const attrs::ParaProps& para);
std::optional<std::uint64_t> end_table_flow(Run& run, std::size_t p);

// Before the paragraph's first line: a split paragraph opens its region, and a spanning paragraph
// balances the columns above it or goes below their deepest line. Gives the paragraph to go on from
// when the run went back to try a limit.
std::optional<std::uint64_t> begin_flow(Run& run, std::size_t p, const attrs::ParaProps& para, const Prepared& prep);

// After the paragraph's last line: a spanning paragraph leaves its span for the columns after it in
// the frame, and a split region that the next paragraph does not go on with ends, balanced, with the
// cursor below its deepest line. Gives the paragraph to go on from when the run went back.
std::optional<std::uint64_t> end_flow(Run& run, std::size_t p, const Prepared& prep);

}  // namespace qv::compose::detail
