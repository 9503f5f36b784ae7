#pragma once
// Carets, hits and caret movement: the interactive questions asked of a composed story. Where the
// text caret for a byte offset stands, which offset or character lies under a point, where the caret
// goes one visual step left or right in right-to-left text, and which stacked row (ruby, emphasis
// marks, inline two-line notes) lies above or below it.
//
// These only read a finished composition (normally the cache's shared one) and never compose, so a
// pointer event or an arrow key costs a walk over one frame's lines, not a layout. All coordinates are
// the text coordinates of the frame concerned (vertical frames already turned a quarter, as the composed
// records hold them): callers map spread points in and results out with the frame's transforms.
//
// Nothing here fails loudly: an offset no line holds gives nothing (or false), and a point always
// gives an offset the composition shows (a line's or frame's bounds, or a glyph's), never one past
// the text. Every function is a pure read and may run on any thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "geom/point.hpp"

namespace qv::compose {

// The caret of an offset: drawn from (x, y − ascent) to (x, y + descent) in frame `frame`.
struct CaretPos {
  std::uint64_t frame = 0;  // index into ComposedStory::frames
  double x = 0;
  double y = 0;  // the baseline the caret stands on
  double ascent = 0;
  double descent = 0;

  friend bool operator==(const CaretPos&, const CaretPos&) = default;
};

// A place the caret can stand in a line: the offset and its x.
using CaretStop = std::pair<std::uint64_t, double>;

// The start of the UTF-8 character holding `offset` in `text` (offsets past the text are left as
// they are). Carets and steps given the story text snap to characters with it, so an offset inside
// a multi-byte character stands where the character starts.
std::uint64_t char_start(std::string_view text, std::uint64_t offset);

// The caret of `offset`. The line holding it is the first with start ≤ offset < end; an offset at a
// line's end belongs to that line only when the line ends its paragraph (a soft line end belongs to
// the next line's start). Nothing when no line holds it (text past the frames, overset text). When
// `text` is the composed story's text, an offset inside a character first snaps to its start.
std::optional<CaretPos> caret(const ComposedStory& story, std::uint64_t offset, std::string_view text = {});
// caret(story, offset) looked for from frame `first` on, for a caller that knows no line of an earlier
// frame ends at `offset` or past it (none of them can hold it): the same caret, without reading the
// lines before.
std::optional<CaretPos> caret_from(const ComposedStory& story, std::size_t first, std::uint64_t offset);
// The frame of caret_from's caret, found without placing it on its line.
std::optional<std::size_t> caret_frame_from(const ComposedStory& story, std::size_t first, std::uint64_t offset);

// The caret x of `offset` within `line`: the leading edge of the glyph that holds it, interpolated by
// bytes inside a glyph standing for several (a ligature), the content's end after the last glyph.
double caret_x(const Line& line, std::uint64_t offset);

// The form of `line` as CaretForm describes it, from one pass over its glyphs. Nothing for a line
// whose form does not fit one (too many runs, or more glyphs than it counts): the caret functions then
// read the line themselves.
std::optional<CaretForm::Value> caret_form(const Line& line);
// Whether composition records the form of a line of `glyphs` glyphs as it sets the line. Most lines
// are never asked a caret question (a book exported to PDF asks none), and the first question on a
// short line learns its form from a pass over its few glyphs, so only a line long enough for that pass
// to cost a person's frame has it taken while composition still holds its glyphs unpacked. The form
// is the same either way: what the caret answers does not depend on who took it.
constexpr std::size_t kRecordedFormGlyphs = 4096;
constexpr bool records_caret_form(std::size_t glyphs) noexcept { return glyphs >= kRecordedFormGlyphs; }
// The same from `glyphs`, the glyphs `line.glyphs` was made from, for composition, which still holds
// them as it sets the line.
std::optional<CaretForm::Value> caret_form(const Line& line, std::span<const PlacedGlyph> glyphs);

// Every offset of the line the caret can stand at, ascending and without repeats, with its x.
std::vector<CaretStop> caret_stops(const Line& line);

// The offset nearest to point `at` in frame `frame`: the caret placement rule. Nothing only for a
// frame index past the frames; a frame without lines gives its start.
std::optional<std::uint64_t> hit(const ComposedStory& story, std::size_t frame, Point at);

// The line of `frame` nearest to `at`: by vertical distance to the line boxes, the earlier on a tie;
// with several columns, among the lines whose measure (widened by 20 pt) holds x, or when none does,
// among the lines of the horizontally nearest column. Null for a frame without lines.
const Line* hit_line(const FrameText& frame, Point at);

// The offset nearest to `x` among `glyphs` (indices of some of the text glyphs of `line`; reordered
// here).
std::uint64_t hit_sorted(const Line& line, std::vector<std::size_t> glyphs, double x);

// The start of the character under or nearest to `at`: the character selection rule. Nothing for a
// frame index past the frames (or a drop cap without glyphs under the point).
std::optional<std::uint64_t> hit_char(const ComposedStory& story, std::size_t frame, Point at);

// Whether the line holding `offset` begins with a right-to-left text glyph.
bool line_rtl(const ComposedStory& story, std::uint64_t offset);

// The offset one visual step left (`left`) or right of `offset`, in a line that holds right-to-left
// glyphs. Nothing for a line without any, or at the line's visual edge: the caller then steps
// logically.
std::optional<std::uint64_t> visual_step(const ComposedStory& story, std::uint64_t offset, bool left,
                                         std::string_view text = {});

// The baseline of the nearest stacked row (ruby, emphasis marks, two-line notes) above (`up`) or
// below baseline y whose extent holds x; nothing when there is none.
std::optional<double> adjacent_row(const Line& line, bool up, double x, double y);

// A point rule over one composed text: `hit` or `hit_char`.
using HitFn = std::optional<std::uint64_t> (*)(const ComposedStory& story, std::size_t frame, Point at);

namespace notes {

// A hit inside a footnote: the note's key and the offset in the note's own text, and for a table
// cell's footnote the cell whose notes the key names.
struct NoteHit {
  std::uint64_t key = 0;
  std::uint64_t offset = 0;
  std::optional<PlacedNote::Cell> cell = std::nullopt;

  friend bool operator==(const NoteHit&, const NoteHit&) = default;
};

// The first footnote placed in frame `frame` whose rect holds `at` (half open: x0 <= x < x1,
// y0 <= y < y1), hit with `hit` in its own text at `at` less its origin (offset 0 when that gives
// nothing). Nothing for a frame index past the frames or a point in no note. A table cell's footnote
// (PlacedNote::cell), whose key names it among the cell's notes and not the story's, gives its cell.
std::optional<NoteHit> hit_note_with(const ComposedStory& story, std::size_t frame, HitFn hit, Point at);

// The caret of byte `offset` of footnote `key`'s own text, in the coordinates of the frame whose
// placed notes hold it first (frames and their notes in order), the note's origin added. A note
// whose text gives no caret stands it at the origin, 10 down, 9 up and 3 down; a note placed
// nowhere gives nothing. Without `cell` only the story's own footnotes are looked at; with it, only
// that cell's.
std::optional<CaretPos> note_caret(const ComposedStory& story, std::uint64_t key, std::uint64_t offset,
                                   const std::optional<PlacedNote::Cell>& cell = std::nullopt);

}  // namespace notes

}  // namespace qv::compose
