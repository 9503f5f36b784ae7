#pragma once
// Frames as composition sees them, and where a composition run stands in its thread.
//
// frame_specs turns each text frame of a story's thread into a FrameSpec: the text area, the frame's
// text options, its page and that page's margins, the baseline grid and the rectangles of other items
// that push text aside, all in the frame's own text coordinates. FrameSpec::columns cuts the text area
// into columns; wrap_slot finds the free stretch of a column for one line; Cursor is the running
// position of a composition run (frame, column, paragraph) with the column state that line setting
// advances and that every move resets.
//
// Text coordinates are the frame's untransformed path space, in points, y down the page. A vertical
// frame turns them a quarter: (x, y) → (y − area.y0, area.x1 − x), so lines run down the frame and
// columns follow each other from its right edge leftwards.
//
// Simplifications kept on purpose: a contour wrap pushes text aside by its bounding box like a
// boundingBox wrap, and the wrap side and invert settings play no part.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/enums.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/items/text_frame_options.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Document;
struct Story;
}
namespace qv::styles {
struct Styles;
}

namespace qv::compose {

class ItemPlaces;

// The rectangle of another item that text wraps around, in frame coordinates; never WrapMode::none.
struct WrapRect {
  Rect rect;
  WrapMode mode = WrapMode::boundingBox;

  friend bool operator==(const WrapRect&, const WrapRect&) = default;
};

// The baseline grid in frame coordinates: the y of its first line and its step.
struct BaselineGridSpec {
  double origin = 0;
  double increment = 0;

  friend bool operator==(const BaselineGridSpec&, const BaselineGridSpec&) = default;
};

// The page a frame lies on and its margin area, each the box of the mapped rectangle.
struct PageRects {
  Rect page;
  Rect margin;

  friend bool operator==(const PageRects&, const PageRects&) = default;
};

struct FrameSpec {
  // The frame's text options; `path` is always absent here. A frame that sets its text on a path has
  // one column, no insets, no column rule, fixedNumber columns and an ascent first baseline.
  TextFrameOptions options;
  std::optional<std::uint64_t> page_index;  // absent on parent spreads
  std::string page_name;
  bool left_page = false;
  std::optional<BaselineGridSpec> baseline_grid;
  std::optional<PageRects> page_rects;
  std::vector<WrapRect> wraps;
  ItemId frame;
  Rect area;  // the text area
  bool vertical = false;

  // The column rectangles, left to right: `columns` of them (0 read as 1, at most 216). Fixed-width
  // columns are laid from the area's left edge and may run past its right edge; the other kinds share
  // the area equally.
  std::vector<Rect> columns() const;

  friend bool operator==(const FrameSpec&, const FrameSpec&) = default;
};

// The specs of the text frames of the story's thread, in thread order. Frames that cannot be found,
// frames inside broken group paths and frames that are not text frames are left out; an unknown story
// gives none. `reads_text`, when given, tells whether the specs read more of the story than its
// thread and its vertical flag: a frame setting text on a path takes its height from the story's
// largest type, and a frame that names another story reads that one. `places`, when given, must hold
// `document` (ItemPlaces::holds): the frames and what wraps them are found through it.
std::vector<FrameSpec> frame_specs(const Document& document, StoryId story, bool* reads_text = nullptr,
                                   const ItemPlaces* places = nullptr);

// Whether composing `story` through the frames `b` gives exactly what composing it through `a`
// gives, for frames that differ at most in where they lie on their pages: a frame moved without
// changing its size, shape, options, page or what wraps it keeps its lines, which are in its own
// coordinates. The page rectangles only place anchored objects, so they may differ when the story
// has none (nor notes or tables, which are set against their host frame); a baseline grid may have
// moved with the frame when no paragraph style and no paragraph of the story aligns to the grid.
// Every other value of each pair of specs must be the same.
bool composes_as_moved(const std::vector<FrameSpec>& a, const std::vector<FrameSpec>& b, const Story& story,
                       const styles::Styles& styles);

// The free stretch for one line: its reference y (baseline) and x extent.
struct Slot {
  double y = 0;
  double x0 = 0;
  double x1 = 0;

  friend bool operator==(const Slot&, const Slot&) = default;
};

// Where in `column` a line whose reference y is `y` and which takes [y − above, y + below] fits beside
// the wraps, and the widest free stretch there (at least 1.5 × em wide; the last of equal widths).
// Lines move down past what blocks them: below jump objects (by `jump_clearance`, the distance from a
// line's top to its reference y, then onto the grid of `grid_step` counted from the first y given
// when the step is positive), and below the lowest-ending wrap that leaves no room. None when the line
// would leave the column, y is not a number, or after 4000 tries.
std::optional<Slot> wrap_slot(const std::vector<WrapRect>& wraps, const Rect& column, double y, double above,
                              double below, double jump_clearance, double grid_step, double em);

// ---- The composition cursor ----

// A (frame, paragraph) key of the span limits and a (frame, column, paragraph) key of the split
// limits.
struct SpanKey {
  std::uint64_t frame = 0;
  std::uint64_t paragraph = 0;
  friend bool operator==(const SpanKey&, const SpanKey&) = default;
};
struct SplitKey {
  std::uint64_t frame = 0;
  std::uint64_t column = 0;
  std::uint64_t paragraph = 0;
  friend bool operator==(const SplitKey&, const SplitKey&) = default;
};

// A table of y limits set by the balancing searches, in the order they were set. Shared by the cursor
// and the paragraph snapshots, and copied only when changed while another holder still has it.
template <class Key>
using LimitTable = std::vector<std::pair<Key, double>>;
template <class Key>
using SharedLimits = std::shared_ptr<const LimitTable<Key>>;

// The limit recorded for `key`, if any.
template <class Key>
std::optional<double> limit_of(const SharedLimits<Key>& table, const Key& key) {
  if (!table) return std::nullopt;
  for (const auto& [k, v] : *table)
    if (k == key) return v;
  return std::nullopt;
}

// Removes every entry for `key` and, when `value` is given, appends (key, value). The table is made
// unique first: snapshots still holding the old table keep it unchanged.
template <class Key>
void set_limit(SharedLimits<Key>& table, const Key& key, std::optional<double> value) {
  auto fresh = table ? std::make_shared<LimitTable<Key>>(*table) : std::make_shared<LimitTable<Key>>();
  std::erase_if(*fresh, [&](const auto& e) { return e.first == key; });
  if (value) fresh->emplace_back(key, *value);
  table = std::move(fresh);
}

// The deepest of a run of lines: the largest baseline + descent (the later line of equals), with
// that line's baseline and descent, from which text goes on below all of them.
struct DeepLine {
  double bottom = 0;
  double baseline = 0;
  double descent = 0;

  friend bool operator==(const DeepLine&, const DeepLine&) = default;
};

// What a paragraph that spans the columns leaves for the columns entered after it in the same frame.
struct SpanCarry {
  double bottom = 0;    // baseline + descent of the span's last line
  double top = 0;       // the top of the span's first line in this frame
  double baseline = 0;  // the span's last baseline
  double descent = 0;   // that line's descent
  double aux = 0;       // and its em-box adjustment
  double aux2 = 0;      // space waiting to be added before the next line
  std::uint64_t paragraph = 0;  // the (paragraph, line) position after the span
  std::uint64_t line = 0;

  friend bool operator==(const SpanCarry&, const SpanCarry&) = default;
};

// A region of paragraphs that splits one column into sub-columns.
struct SplitRegion {
  // The column state at the region's top, which each sub-column starts from.
  std::optional<double> band_top;
  double band_height = 0;
  double band_aux = 0;
  double band_aux2 = 0;
  std::optional<double> bottom;  // band_top + band_height when band_top is present
  std::uint32_t count = 2;       // sub-columns
  double inside_gutter = 0;
  double outside_gutter = 0;
  std::uint32_t index = 0;     // the current sub-column
  bool has_text = false;       // the current sub-column holds text
  std::uint64_t lines = 0;     // lines set in the current sub-column
  std::uint64_t paragraph = 0;  // where the region began in this column
  // The region's lines in this column: the deepest, and the top of the first (baseline − ascent),
  // which a balancing search takes as its bounds when the region ends.
  std::optional<DeepLine> deepest;
  std::optional<double> top;

  friend bool operator==(const SplitRegion&, const SplitRegion&) = default;
};

struct Cursor {
  std::uint64_t frame = 0;   // index into the specs; the spec count once past the last frame
  std::uint64_t column = 0;  // column of that frame
  std::uint64_t paragraph = 0;
  // (paragraph, line index) at which the current frame's text began.
  std::uint64_t frame_start_paragraph = 0;
  std::uint64_t frame_start_line = 0;

  // The column state: the last baseline placed in the column (absent at the top of an empty column),
  // that line's descent and em-box adjustment, and space waiting before the next line.
  std::optional<double> band_top;
  double band_height = 0;
  double band_aux = 0;
  double band_aux2 = 0;

  std::optional<SpanCarry> span_carry;
  std::optional<SplitRegion> split;
  // The deepest line of the region above a span: of the lines set in this frame since the cursor
  // entered it, or since the last span in it ended.
  std::optional<DeepLine> region_deepest;

  SharedLimits<SpanKey> span_limits;
  SharedLimits<SplitKey> split_limits;

  // Whether the cursor has run past the last of `frame_count` frames.
  bool past(std::size_t frame_count) const { return frame >= frame_count; }

  // Enters column `column` of the current frame: the carried span state when a span was set in this
  // frame (`same_frame`), else an empty column; an open split region is re-armed for it.
  void enter_column(std::uint64_t column, bool same_frame);
  // Enters the next frame (never further than `frame_count`, which stands for "past the last"): its
  // first column, no span carry, the frame start at the current paragraph, an empty column.
  void enter_frame(std::size_t frame_count);
  // The next column of the current frame, or the first column of the next frame after the last.
  void next_column(const std::vector<std::vector<Rect>>& columns);
  // The next sub-column of the open split region, at the region's top (the caller checks that there
  // is one).
  void next_sub_column();
  // The paragraph where the region above a span in this frame begins, and the top of that region:
  // after a span in this frame, the paragraph after it and the span's bottom when that is lower
  // than `column_top`.
  std::uint64_t region_paragraph() const { return span_carry ? span_carry->paragraph : frame_start_paragraph; }
  double region_top(double column_top) const;
  // The first later frame on another page (when the current frame has one) whose page number is odd
  // (`odd`) or even; a frame without a page stops the search, and past the end the cursor stands
  // past the last frame.
  void next_page(const std::vector<FrameSpec>& specs, const Document& document, bool odd);
  // Moves as a paragraph starting with `kind` requires: nothing for anywhere; next_column; the next
  // frame; the first frame on another page; next_page odd or even.
  void start(attrs::StartParagraph kind, const std::vector<std::vector<Rect>>& columns,
             const std::vector<FrameSpec>& specs, const Document& document);

  friend bool operator==(const Cursor&, const Cursor&) = default;

 private:
  void rearm_split();
};

}  // namespace qv::compose
