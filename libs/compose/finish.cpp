// Finishing the frames (see detail/finish.hpp).
#include "compose/detail/finish.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "compose/detail/resume.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"

namespace qv::compose::detail {

namespace {

// Only vertical positions change, by the same `d` for bounds, cells and strokes, so the fragment
// keeps its shape and its x positions.
void move_fragment(table::TableFrag& frag, double d) {
  frag.bounds.y0 += d;
  frag.bounds.y1 += d;
  for (table::PlacedCell& c : frag.cells.edit()) {
    c.rect.y0 += d;
    c.rect.y1 += d;
    c.origin.y += d;
    c.inner.y0 += d;
    c.inner.y1 += d;
  }
  for (table::StrokeSeg& s : frag.strokes.edit()) {
    s.y0 += d;
    s.y1 += d;
  }
}

// 0, 0.5 or 1 for the grid index 0, 1 or 2.
double grid_factor(std::uint32_t i) { return i == 0 ? 0.0 : i == 1 ? 0.5 : 1.0; }
// Points count row by row in a three by three grid: point 5 gives 5 % 3 = 2, the right edge (1.0),
// and 5 / 3 = 1, the middle height (0.5). Values above 8 stay in the bottom row, since the row
// index is capped at 2.
double x_factor(std::uint8_t point) { return grid_factor(point % 3u); }
double y_factor(std::uint8_t point) { return grid_factor(std::min<std::uint32_t>(point / 3u, 2)); }

}  // namespace

// Works out a shift for each line first, then applies the shifts to lines, table fragments and
// decorations together. Gives true only when a line got a nonzero shift; on false the frame is
// unchanged. `frame.objects` is not touched here, so place_objects has to run afterwards to read
// the final baselines.
bool vertical_justify(FrameText& frame, const FrameSpec& spec, bool spanned, bool split,
                      std::span<const DecoLines> anchors) {
  const VerticalJustification vj = spec.options.vertical_justification;
  if (vj == VerticalJustification::top || frame.lines.empty()) return false;
  const bool one_group = (frame.columns.size() > 1 && spanned) || split;
  // Spreading lines needs columns that can be treated separately, so a frame handled as one group
  // stays as set.
  if (one_group && vj == VerticalJustification::justify) return false;

  // The anchor baselines of the table fragments, before anything moves (0 for a line that is not).
  std::vector<double> table_anchors;
  table_anchors.reserve(frame.tables.size());
  for (const table::TableFrag& t : frame.tables)
    table_anchors.push_back(t.line < frame.lines.size() ? frame.lines[static_cast<std::size_t>(t.line)].baseline : 0.0);

  // The groups: the lines of each column, or all of them.
  std::vector<std::uint32_t> groups;
  if (one_group) {
    // A single placeholder: `in_group` accepts every line in this case and ignores the number.
    groups.push_back(0);
  } else {
    for (const Line& l : frame.lines)
      if (std::find(groups.begin(), groups.end(), l.column) == groups.end()) groups.push_back(l.column);
  }
  const double area_bottom = spec.area.y1;
  std::vector<double> shift(frame.lines.size(), 0.0);
  bool moved = false;
  for (const std::uint32_t g : groups) {
    const auto in_group = [&](const Line& l) { return one_group || l.column == g; };
    double bottom = -std::numeric_limits<double>::infinity();
    std::size_t n = 0;
    for (const Line& l : frame.lines)
      if (in_group(l)) {
        // The lowest descent of the group counts, which need not be that of its last line in list
        // order.
        bottom = std::max(bottom, l.baseline + l.descent);
        ++n;
      }
    const double slack = area_bottom - bottom;
    // A slack that is not a number (or not finite) moves nothing.
    if (!(slack > 0) || !std::isfinite(slack)) continue;
    // A single line has no gap to widen, and n - 1 would make the division below divide by zero.
    if (vj == VerticalJustification::justify && n < 2) continue;
    std::size_t i = 0;
    for (std::size_t k = 0; k < frame.lines.size(); ++k) {
      if (!in_group(frame.lines[k])) continue;
      switch (vj) {
        case VerticalJustification::center: shift[k] = slack / 2; break;
        case VerticalJustification::bottom: shift[k] = slack; break;
        case VerticalJustification::justify:
          // The first line stays and the last takes the whole slack: with 60 to spare and four
          // lines the shifts are 0, 20, 40 and 60.
          shift[k] = static_cast<double>(i) * slack / static_cast<double>(n - 1);
          break;
        case VerticalJustification::top: break;
      }
      moved = moved || shift[k] != 0;
      ++i;
    }
  }
  // Leaving before `edit()` keeps the line list from being opened for writing when nothing moves.
  if (!moved) return false;
  std::vector<Line>& lines = frame.lines.edit();
  for (std::size_t k = 0; k < lines.size(); ++k) lines[k].baseline += shift[k];
  for (std::size_t t = 0; t < frame.tables.size(); ++t) {
    table::TableFrag& frag = frame.tables[t];
    // A fragment follows the baseline of its line, compared with the one recorded before the
    // shifts. A line index past the end gives 0 both times, so that fragment stays put.
    const double now = frag.line < lines.size() ? lines[static_cast<std::size_t>(frag.line)].baseline : 0.0;
    const double d = now - table_anchors[t];
    if (d != 0 && std::isfinite(d)) move_fragment(frag, d);
  }
  // Anchors are matched to decorations by position, so they are used only when there is exactly
  // one for each.
  if (anchors.size() == frame.decos.size()) {
    const auto moved_by = [&](std::size_t line) { return line < shift.size() ? shift[line] : 0.0; };
    for (std::size_t k = 0; k < anchors.size(); ++k) {
      // The two edges follow their own lines, so a decoration spanning several lines grows with
      // the gaps when the lines are spread.
      frame.decos[k].rect.y0 += moved_by(anchors[k].top);
      frame.decos[k].rect.y1 += moved_by(anchors[k].bottom);
    }
  }
  return true;
}

// Turns each object's anchor settings into a top left corner, with y growing downward. It reads
// the line's baseline as it stands, so any later move of the lines would leave the objects behind.
void place_objects(FrameText& frame, const FrameSpec& spec, const Story& story) {
  for (PlacedObject& o : frame.objects) {
    // An object whose line or story entry does not exist keeps the position it had.
    if (o.line >= frame.lines.size() || o.index >= story.objects.size() || !story.objects[o.index]) continue;
    const Line& line = frame.lines[static_cast<std::size_t>(o.line)];
    const AnchorPosition& position = story.objects[o.index]->position;
    if (const auto* in = std::get_if<AnchorPosition::Inline>(&position.value)) {
      o.x = o.anchor_x;
      o.y = line.baseline - in->y_offset - o.height;
    } else if (const auto* above = std::get_if<AnchorPosition::AboveLine>(&position.value)) {
      switch (above->align) {
        case AnchorAlign::left: o.x = line.left; break;
        case AnchorAlign::center: o.x = (line.left + line.right - o.width) / 2; break;
        case AnchorAlign::right: o.x = line.right - o.width; break;
      }
      // The object's bottom edge ends `space_after` above the line's ascent: baseline 100, ascent
      // 10, space 4 and height 30 put its top at 56.
      o.y = line.baseline - o.line_ascent - above->space_after - o.height;
    } else if (const auto* custom = std::get_if<AnchorPosition::Custom>(&position.value)) {
      const Rect column = line.column < frame.columns.size() ? frame.columns[line.column] : spec.area;
      const auto range = [&](AnchorRelative relative) -> std::optional<Rect> {
        switch (relative) {
          // No rectangle means the anchor itself, so the fallbacks below take `anchor_x` across
          // and the line's baseline down.
          case AnchorRelative::anchor: return std::nullopt;
          case AnchorRelative::textFrame: return spec.area;
          case AnchorRelative::columnEdge: return column;
          case AnchorRelative::pageMargin: return spec.page_rects ? spec.page_rects->margin : spec.area;
          case AnchorRelative::pageEdge: return spec.page_rects ? spec.page_rects->page : spec.area;
        }
        return spec.area;
      };
      const std::optional<Rect> xr = range(custom->x_relative);
      const std::optional<Rect> yr = range(custom->y_relative);
      const double ref_x = xr ? xr->x0 + x_factor(custom->ref_point) * (xr->x1 - xr->x0) : o.anchor_x;
      const double ref_y = yr ? yr->y0 + y_factor(custom->ref_point) * (yr->y1 - yr->y0) : line.baseline;
      // The object's own point lands on the reference point plus the offset: in a column from 100
      // to 300 with both points 4, an offset of 10 and a width of 40, x is 200 + 10 - 20 = 190.
      o.x = ref_x + custom->x_offset - x_factor(custom->object_point) * o.width;
      o.y = ref_y + custom->y_offset - y_factor(custom->object_point) * o.height;
      if (custom->keep_within_column) {
        // `high` is never less than `low`, so an object taller than the column starts at the
        // column's top and runs out below. Only y is limited, not x.
        const double low = column.y0, high = std::max(column.y1 - o.height, column.y0);
        // std::clamp with NaN bounds is undefined; compare by hand.
        if (o.y < low) o.y = low;
        if (o.y > high) o.y = high;
      }
    }
  }
}

// Judges one paragraph from its placement and that of the paragraph after it; without a next
// paragraph, or with one that has no segments, keeping with the next cannot fail.
bool keep_violated(const ParaInfo& info, const std::optional<ParaInfo>& next) {
  if (!keep_can_fail(info)) return false;
  // A paragraph in one segment cannot break this rule. Once split, it fails outright under
  // `keep_all`, otherwise when its first or last segment is below its minimum, where a minimum of
  // 0 counts as 1.
  if (info.keep_together && info.segments > 1 &&
      (info.keep_all || info.first_segment < std::max<std::uint64_t>(info.keep_first, 1) ||
       info.last_segment < std::max<std::uint64_t>(info.keep_last, 1)))
    return true;
  if (info.keep_with_next > 0 && next && next->segments > 0) {
    if (next->start_frame != info.end_frame || next->start_column != info.end_column) return true;
    // Starting in the same column is not enough if the next paragraph splits too early: with
    // `keep_with_next` 2, a first segment of 1 fails. An unsplit next paragraph passes however
    // short it is.
    if (next->first_segment < info.keep_with_next && next->segments > 1) return true;
  }
  return false;
}

// Judges paragraphs `from` up to but not including `to`, then brings their lines' flags in step.
// The result tells whether a violation exists, not whether a flag changed: clearing old flags can
// fill `written` and still give false.
bool flag_keep_violations(RunFrames& frames, std::size_t from, std::size_t to, const ParagraphRecords& paragraphs,
                          std::vector<std::size_t>* written) {
  if (from >= to || frames.empty()) return false;
  const ParagraphRecords::Reader reader(paragraphs);
  const auto info = [&](std::size_t p) {
    return p < paragraphs.size() ? std::optional<ParaInfo>(reader.placement(p)) : std::nullopt;
  };
  std::vector<std::uint8_t> violated(to - from, 0);
  bool any = false;
  // Starting values that make an empty range, so no frame is walked when no paragraph in the range
  // has segments.
  std::size_t first_frame = frames.size(), last_frame = 0;
  for (std::size_t p = from; p < to && p < paragraphs.size(); ++p) {
    // Read in place: nearly every paragraph's keep options cannot fail, and it is not copied.
    const ParagraphRecords::Reader::InPlace here = reader.in_place(p);
    if (here.info.segments == 0) continue;
    if (keep_can_fail(here.info)) {
      // The next paragraph is read even when it lies at `to`, outside the range being flagged,
      // because the last one's keep with next depends on it.
      violated[p - from] = keep_violated(reader.placement(p), info(p + 1)) ? 1 : 0;
      any = any || violated[p - from];
    }
    const std::uint64_t start = here.start_frame, end = here.end_frame;
    // The bounds are limited while still 64 bits wide, so a frame number past the list cannot
    // index outside it; `frames.size() - 1` is sound because empty frames returned earlier.
    first_frame = std::min<std::size_t>(first_frame, static_cast<std::size_t>(std::min<std::uint64_t>(start, frames.size())));
    last_frame = std::max<std::size_t>(last_frame, static_cast<std::size_t>(std::min<std::uint64_t>(end, frames.size() - 1)));
  }
  // Even without a violation the walk below runs: lines a resumed run took over from an earlier
  // composition may carry that one's flags, which it clears.
  // The paragraphs' lines lie in the frames from the first's first to the last's last; they are
  // written only where a flag changes, so frames taken over unchanged stay shared.
  const auto wanted = [&](const Line& l) {
    // True where the flag differs from the verdict, which is why flipping it below is enough both
    // to set and to clear.
    return l.paragraph >= from && l.paragraph < to && (violated[l.paragraph - from] != 0) != l.keep_violation;
  };
  // Only the frames the run made hold lines: a table through many frames, most of them taken over,
  // is not walked frame by frame.
  const std::size_t end_frame = std::min({last_frame + 1, frames.size(), frames.last()});
  // A frame not made holds no line.
  for (std::size_t f = frames.next_made(first_frame, end_frame); f < end_frame; f = frames.next_made(f + 1, end_frame)) {
    const LineList& lines = frames[f].lines;
    if (std::none_of(lines.begin(), lines.end(), wanted)) continue;
    for (Line& l : frames[f].lines.edit())
      if (wanted(l)) l.keep_violation = !l.keep_violation;
    // Frame numbers are appended in ascending order, each once per call, after whatever the
    // caller's list already holds.
    if (written) written->push_back(f);
  }
  return any;
}

}  // namespace qv::compose::detail
