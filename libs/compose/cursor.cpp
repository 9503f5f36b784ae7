// Moves of the composition cursor between columns, frames and pages.
#include "doc/document.hpp"
#include "compose/frame_spec.hpp"

namespace qv::compose {

// Saves the current band as the one each sub-column starts from and clears the progress counters.
// Callers must set the band fields first, which is why enter_column and enter_frame call this
// last.
void Cursor::rearm_split() {
  if (!split) return;
  split->band_top = band_top;
  split->band_height = band_height;
  split->band_aux = band_aux;
  split->band_aux2 = band_aux2;
  split->bottom = band_top ? std::optional<double>(*band_top + band_height) : std::nullopt;
  split->index = 0;
  split->has_text = false;
  split->lines = 0;
  split->paragraph = paragraph;
  split->deepest.reset();
  split->top.reset();
}

// Puts back the band saved by rearm_split, so the next sub-column starts level with the previous
// one. The index is not checked against a limit here.
void Cursor::next_sub_column() {
  if (!split) return;
  ++split->index;
  split->has_text = false;
  split->lines = 0;
  band_top = split->band_top;
  band_height = split->band_height;
  band_aux = split->band_aux;
  band_aux2 = split->band_aux2;
}

// The lower of column top and carried span bottom, with y growing downwards: a span ending at 120
// moves a column top of 72 to 120, but leaves 150 alone.
double Cursor::region_top(double column_top) const {
  return span_carry && span_carry->bottom > column_top ? span_carry->bottom : column_top;
}

void Cursor::enter_column(std::uint64_t next, bool same_frame) {
  column = next;
  if (span_carry && same_frame) {
    band_top = span_carry->baseline;
    band_height = span_carry->descent;
    band_aux = span_carry->aux;
    band_aux2 = span_carry->aux2;
  } else {
    band_top.reset();
    band_aux2 = 0;
  }
  rearm_split();
}

void Cursor::enter_frame(std::size_t frame_count) {
  // A frame equal to frame_count means past the last one; it stays there, though the resets below
  // still run.
  if (frame < frame_count) ++frame;
  column = 0;
  span_carry.reset();
  frame_start_paragraph = paragraph;
  frame_start_line = 0;
  band_top.reset();
  band_aux2 = 0;
  region_deepest.reset();
  rearm_split();
}

void Cursor::next_column(const std::vector<std::vector<Rect>>& columns) {
  const std::uint64_t next = column + 1;
  // The bounds test must come first, because it guards columns[frame]. Past the last frame, the
  // column number simply keeps growing.
  if (frame >= columns.size() || next < columns[frame].size())
    enter_column(next, true);
  else
    enter_frame(columns.size());
}

void Cursor::next_page(const std::vector<FrameSpec>& specs, const Document& document, bool odd) {
  if (frame >= specs.size()) return;
  const std::optional<std::uint64_t> here = specs[frame].page_index;
  std::size_t target = frame + 1;
  for (; target < specs.size(); ++target) {
    const std::optional<std::uint64_t> page = specs[target].page_index;
    if (!page) break;  // a frame without a page stops the search
    // Parity comes from the document's page number, not the index, so frames sharing the current
    // page are skipped by index first. With no match, target ends at specs.size().
    if (here && *page == *here) continue;
    const bool is_odd = document.page_number(static_cast<std::size_t>(*page)) % 2 == 1;
    if (is_odd == odd) break;
  }
  // Enter the chosen frame (or stand past the last one): enter_frame moves by one, so start from the
  // frame before it.
  frame = target - 1;
  enter_frame(specs.size());
}

void Cursor::start(attrs::StartParagraph kind, const std::vector<std::vector<Rect>>& columns,
                   const std::vector<FrameSpec>& specs, const Document& document) {
  using attrs::StartParagraph;
  switch (kind) {
    case StartParagraph::anywhere: return;
    case StartParagraph::nextColumn: next_column(columns); return;
    case StartParagraph::nextFrame: enter_frame(specs.size()); return;
    case StartParagraph::nextPage: {
      if (frame >= specs.size()) return;
      const std::optional<std::uint64_t> here = specs[frame].page_index;
      std::size_t target = frame + 1;
      // With page indexes 4, 4, 5 and the cursor in frame 0, target stops at 2. A current frame
      // without a page just advances by one.
      if (here)
        while (target < specs.size() && specs[target].page_index && *specs[target].page_index == *here) ++target;
      frame = target - 1;
      enter_frame(specs.size());
      return;
    }
    case StartParagraph::nextOddPage: next_page(specs, document, true); return;
    case StartParagraph::nextEvenPage: next_page(specs, document, false); return;
  }
}

}  // namespace qv::compose
