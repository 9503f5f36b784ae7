// Table fragments: cells with their rectangles, fills, text origins and cut texts; the boundary
// strokes between them; and carets and hits inside placed cells (see detail/table.hpp, table.hpp).
#include <algorithm>
#include <cmath>

#include "compose/detail/lengths.hpp"
#include "compose/detail/table.hpp"
#include "compose/table.hpp"
#include "doc/tables/drawn.hpp"

namespace qv::compose::table {

namespace {

constexpr int kTop = 0, kLeft = 1, kBottom = 2, kRight = 3;
constexpr std::uint64_t kMarkerLength = 3;  // U+E009 in UTF-8
const std::string kNoFill = qv::table::no_fill();

// The x range of logical columns [c, d): from the left edge, or mirrored from the right edge.
struct Columns {
  const std::vector<double>& edges;
  double left = 0;
  double right = 0;
  bool rtl = false;

  std::pair<double, double> range(std::size_t c, std::size_t d) const {
    if (rtl) return {right - edges[d], right - edges[c]};
    return {left + edges[c], left + edges[d]};
  }
  // The logical column shown at visual position k (0 leftmost).
  std::size_t logical(std::size_t k) const { return rtl ? edges.size() - 2 - k : k; }
  // The x of visual boundary k (0 the left edge).
  double boundary(std::size_t k) const { return rtl ? right - edges[edges.size() - 1 - k] : left + edges[k]; }
};

// The cell's text cut to the lines whose need fits `room`: the later lines, their objects and nested
// fragments dropped, the frame ending after the last line kept, the rest overset.
ComposedRef cut_text(const ComposedRef& text, const std::vector<double>& needs, double room) {
  if (!text || text->frames.empty()) return text;
  std::size_t keep = 0;
  while (keep < needs.size() && needs[keep] <= room + 0.01) ++keep;
  const FrameText& frame = text->frames.front();
  if (keep >= frame.lines.size()) return text;
  auto out = std::make_shared<ComposedStory>(*text);
  out->resume = {};
  FrameText& f = out->frames.front();
  out->overset = f.lines[keep].start;
  f.lines.resize(keep);
  std::erase_if(f.objects, [&](const PlacedObject& o) { return o.line >= keep; });
  std::erase_if(f.tables, [&](const TableFrag& t) { return t.line >= keep; });
  f.end = keep > 0 ? f.lines[keep - 1].end : f.start;
  f.digest.value = frame_digest(f);
  return out;
}

}  // namespace

void push_boundary_stroke(std::vector<PendingSeg>& segments, std::optional<StrokeSource>& previous,
                          const CellStroke& stroke, std::int32_t priority, StrokeSource source, double x0,
                          double y0, double x1, double y1) {
  if (!qv::table::line_draws(stroke)) {
    previous.reset();
    return;
  }
  if (previous && *previous == source && !segments.empty()) {
    PendingSeg& last = segments.back();
    const StrokeSeg& s = last.seg;
    if (s.x1 == x0 && s.y1 == y0 && last.priority == priority && s.kind == stroke.kind &&
        s.color == stroke.color && s.weight == stroke.weight && s.tint == stroke.tint) {
      last.seg.x1 = x1;
      last.seg.y1 = y1;
      return;
    }
  }
  segments.push_back(
      PendingSeg{StrokeSeg{stroke.kind, stroke.color, stroke.weight, stroke.tint, x0, y0, x1, y1}, priority});
  previous = source;
}

std::vector<StrokeSeg> fragment_strokes(std::vector<PendingSeg> segments) {
  // Sorted by index, so the segments themselves (a stroke type and a colour each) move once.
  std::vector<std::uint32_t> order(segments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  const auto lower = [&](std::uint32_t a, std::uint32_t b) {
    return segments[a].priority < segments[b].priority;
  };
  if (!std::is_sorted(order.begin(), order.end(), lower)) std::stable_sort(order.begin(), order.end(), lower);
  std::vector<StrokeSeg> out;
  out.reserve(segments.size());
  for (const std::uint32_t i : order) out.push_back(std::move(segments[i].seg));
  return out;
}

namespace {

// The boundary strokes of a fragment whose rows are `rows`, ending at y `bottom`.
std::vector<StrokeSeg> boundary_strokes(const Measured& m, std::span<const PlacedRow> rows,
                                        const Columns& cols, double bottom) {
  const Table& t = *m.table;
  const TableOptions& o = t.options;
  const auto cell_at = [&](std::size_t r, std::size_t c) -> std::size_t {
    const CellPos owner = m.owner(r * m.cols + c);
    return owner.row * m.cols + owner.col;
  };
  const auto is_body = [&](std::uint64_t r) { return r >= m.header_rows && r < m.footer_from; };
  const std::optional<CellStroke> row_uniform =
      o.row_strokes ? o.row_strokes->uniform_stroke() : std::nullopt;
  const std::optional<CellStroke> col_uniform =
      o.column_strokes ? o.column_strokes->uniform_stroke() : std::nullopt;

  std::vector<PendingSeg> segs;
  segs.reserve((rows.size() + 1) * m.cols + (m.cols + 1) * rows.size());
  std::optional<StrokeSource> prev;
  // Chooses between the sides of one boundary: cell slot a's edge ea and cell slot b's edge eb, either
  // kNoCell on the table's outer edge; `inner` gives the table-level stroke of body boundaries.
  constexpr std::size_t kNoCell = static_cast<std::size_t>(-1);
  const auto choose = [&](std::size_t a, int ea, std::size_t b, int eb,
                          const std::optional<CellStroke>& inner, double x0, double y0, double x1,
                          double y1) {
    if (a == b) {  // one cell on both sides, or no cell on either
      prev.reset();
      return;
    }
    const qv::table::BoundaryLine line = qv::table::boundary_line(
        o, a != kNoCell ? &t.cells[a] : nullptr, ea, b != kNoCell ? &t.cells[b] : nullptr, eb, inner);
    using Of = qv::table::BoundaryLine::Of;
    const StrokeSource source = line.of == Of::table   ? StrokeSource{true, 0, 0}
                                : line.of == Of::first ? StrokeSource{false, a, ea}
                                                       : StrokeSource{false, b, eb};
    push_boundary_stroke(segs, prev, *line.stroke, line.priority, source, x0, y0, x1, y1);
  };

  // Horizontal boundaries, top to bottom, each left to right.
  for (std::size_t i = 0; i <= rows.size(); ++i) {
    const double y = i < rows.size() ? rows[i].y : bottom;
    const std::optional<std::uint64_t> above = i > 0 ? std::optional(rows[i - 1].row) : std::nullopt;
    const std::optional<std::uint64_t> below = i < rows.size() ? std::optional(rows[i].row) : std::nullopt;
    const bool body = above && below && is_body(*above) && is_body(*below);
    prev.reset();
    for (std::size_t k = 0; k < m.cols; ++k) {
      const std::size_t c = cols.logical(k);
      const double x0 = cols.boundary(k), x1 = cols.boundary(k + 1);
      const std::size_t a = above ? cell_at(*above, c) : kNoCell;
      const std::size_t b = below ? cell_at(*below, c) : kNoCell;
      choose(a, kBottom, b, kTop, body ? row_uniform : std::nullopt, x0, y, x1, y);
    }
  }
  // Vertical boundaries, left to right, each top to bottom.
  for (std::size_t k = 0; k <= m.cols; ++k) {
    const double x = cols.boundary(k);
    prev.reset();
    for (const PlacedRow& row : rows) {
      const std::size_t r = static_cast<std::size_t>(row.row);
      const std::size_t l = k > 0 ? cell_at(r, cols.logical(k - 1)) : kNoCell;
      const std::size_t rt = k < m.cols ? cell_at(r, cols.logical(k)) : kNoCell;
      choose(l, kRight, rt, kLeft, is_body(row.row) ? col_uniform : std::nullopt, x, row.y, x,
             row.y + m.heights[r]);
    }
  }
  return fragment_strokes(std::move(segs));
}



// The columns of the fragments of m's table.
Columns columns_of(const Measured& m) {
  return Columns{m.edges, m.left, m.left + m.edges.back(), m.table->options.direction == attrs::TextDirection::rightToLeft};
}

// The cells starting in `row` of the fragment of `rows`, placed: each with its rectangle (down to the
// last row it spans), fill, picture, insets, text origin by its justification and text, cut to what
// fits when it does not.
void place_cells(const Measured& m, const Columns& cols, std::span<const PlacedRow> rows, const PlacedRow& row,
                 std::vector<PlacedCell>& cells) {
  const Table& t = *m.table;
  // Where each table row stands in this fragment (rows are placed in ascending order).
  const auto placed_at = [&](std::uint64_t at) -> const PlacedRow* {
    const auto it = std::lower_bound(rows.begin(), rows.end(), at,
                                     [](const PlacedRow& p, std::uint64_t r) { return p.row < r; });
    return it != rows.end() && it->row == at ? &*it : nullptr;
  };
  const std::size_t body_count = m.footer_from - m.header_rows;
  const std::size_t r = static_cast<std::size_t>(row.row);
  for (std::size_t c = 0; c < m.cols; ++c) {
    const std::size_t slot = r * m.cols + c;
    if (m.owner(slot) != CellPos{r, c}) continue;
    const Cell& cell = t.cells[slot];
    const CellLayout& layout = m.layout(slot);
    const std::size_t cs = clipped_span(cell.col_span, c, m.cols);
    const std::size_t rs = clipped_span(cell.row_span, r, m.rows);
    PlacedCell out;
    const auto [x0, x1] = cols.range(c, c + cs);
    double y1 = row.y + m.heights[r];
    if (const PlacedRow* last = rs > 1 ? placed_at(r + rs - 1) : nullptr) y1 = last->y + m.heights[r + rs - 1];
    out.rect = Rect{x0, row.y, x1, y1};
    if (cell.fill != kNoFill) {
      out.fill = cell.fill;
      out.fill_tint = cell.fill_tint;
    } else if (r >= m.header_rows && r < m.footer_from) {
      auto alt = qv::table::alternating_fill(t.options.alt_rows, r - m.header_rows, body_count);
      if (!alt) alt = qv::table::alternating_fill(t.options.alt_cols, c, m.cols);
      if (alt) {
        out.fill = std::string(alt->first);
        out.fill_tint = alt->second;
      }
    }
    out.graphic = cell.graphic.as_optional();
    out.source = layout.source;
    out.row = r;
    out.col = c;
    using detail::clamp_offset;
    out.inner = Rect{out.rect.x0 + clamp_offset(cell.insets[kLeft]), out.rect.y0 + clamp_offset(cell.insets[kTop]),
                     out.rect.x1 - clamp_offset(cell.insets[kRight]), out.rect.y1 - clamp_offset(cell.insets[kBottom])};
    const double inner_h = out.inner.y1 - out.inner.y0;
    const double free = inner_h - layout.height;
    double offset = 0;
    if (free > 0 && cell.vj == VerticalJustification::center) offset = free / 2;
    if (free > 0 && cell.vj == VerticalJustification::bottom) offset = free;
    out.origin = Point{out.inner.x0, out.inner.y0 + offset};
    out.text = layout.text;
    const bool already = layout.text && layout.text->overset.has_value();
    if (free < -0.01 || already) {
      out.overset = true;
      out.text = cut_text(layout.text, layout.line_needs, inner_h);
    }
    out.repeated = row.repeated;
    cells.push_back(std::move(out));
  }
}

}  // namespace

template <class Frames>
const Line& emit(const Measured& m, std::span<const PlacedRow> rows, const FragmentPlace& place, Frames& frames) {
  const Columns cols = columns_of(m);
  TableFrag frag;
  frag.table = m.table->id;
  frag.marker = m.marker;
  frag.bounds = Rect{m.left, place.top, m.left + m.edges.back(), place.bottom};
  frag.column = place.column;
  frag.first = place.first;
  frag.last = place.last;
  std::vector<PlacedCell> cells;
  cells.reserve(rows.size() * m.cols);
  for (const PlacedRow& row : rows) place_cells(m, cols, rows, row, cells);
  frag.cells = std::move(cells);
  frag.strokes = boundary_strokes(m, rows, cols, place.bottom);
  return emit_made(m, std::move(frag), place, frames);
}

template <class Frames>
const Line& emit_relaid(const Measured& m, const TableFrag& was, std::span<const PlacedRow> rows,
                        const FragmentPlace& place, Frames& frames) {
  const Columns cols = columns_of(m);
  TableFrag frag = was;  // its strokes shared
  std::vector<PlacedCell> cells;
  cells.reserve(was.cells.size());
  std::size_t k = 0;  // the earlier fragment's first cell of the row
  for (const PlacedRow& row : rows) {
    const std::size_t r = static_cast<std::size_t>(row.row);
    const std::size_t starting = m.owners->starting(r);
    if (m.rows_alike[r])
      cells.insert(cells.end(), was.cells.begin() + static_cast<std::ptrdiff_t>(k),
                   was.cells.begin() + static_cast<std::ptrdiff_t>(k + starting));
    else
      place_cells(m, cols, rows, row, cells);
    k += starting;
  }
  frag.cells = std::move(cells);
  return emit_made(m, std::move(frag), place, frames);
}

template <class Frames>
const Line& emit_made(const Measured& m, TableFrag frag, const FragmentPlace& place, Frames& frames) {
  const double width = m.edges.back();
  frag.marker = m.marker;
  FrameText& frame = frames[place.frame];
  Line line;
  line.start = m.marker;
  line.end = m.marker + kMarkerLength;
  line.baseline = place.bottom;
  line.ascent = line.leading = place.bottom - place.top;
  line.descent = 0;
  line.left = place.column_x0;
  line.right = place.column_x1;
  line.end_x = m.left + width;
  line.paragraph = m.paragraph;
  line.column = place.column;
  line.word_space = 1;
  line.first_in_para = place.first;
  line.last_in_para = place.last;
  frag.line = frame.lines.size();
  frame.lines.push_back(std::move(line));
  frame.tables.push_back(std::move(frag));
  return frame.lines.back();
}

template const Line& emit(const Measured&, std::span<const PlacedRow>, const FragmentPlace&, std::vector<FrameText>&);
template const Line& emit(const Measured&, std::span<const PlacedRow>, const FragmentPlace&, detail::RunFrames&);
template const Line& emit_made(const Measured&, TableFrag, const FragmentPlace&, std::vector<FrameText>&);
template const Line& emit_made(const Measured&, TableFrag, const FragmentPlace&, detail::RunFrames&);
template const Line& emit_relaid(const Measured&, const TableFrag&, std::span<const PlacedRow>, const FragmentPlace&,
                                 detail::RunFrames&);

std::optional<CaretPos> cell_caret(const ComposedStory& story, std::uint64_t table, std::uint64_t row,
                                   std::uint64_t col, std::uint64_t offset) {
  const PlacedCell* found = nullptr;
  std::uint64_t found_frame = 0;
  for (std::size_t f = 0; f < story.frames.size() && !(found && !found->repeated); ++f) {
    for (const TableFrag& frag : story.frames[f].tables) {
      if (frag.table != table) continue;
      for (const PlacedCell& cell : frag.cells) {
        if (cell.row != row || cell.col != col) continue;
        if (!found || (found->repeated && !cell.repeated)) {
          found = &cell;
          found_frame = f;
        }
        break;
      }
      if (found && !found->repeated) break;
    }
  }
  if (!found) return std::nullopt;
  std::optional<CaretPos> at = found->text ? caret(*found->text, offset) : std::nullopt;
  if (!at) return CaretPos{found_frame, found->origin.x, found->origin.y + 10, 9, 3};
  return CaretPos{found_frame, at->x + found->origin.x, at->y + found->origin.y, at->ascent, at->descent};
}

std::optional<CellHit> hit_cell_with(const ComposedStory& story, std::size_t frame, HitFn hit, Point at) {
  if (frame >= story.frames.size()) return std::nullopt;
  for (const TableFrag& frag : story.frames[frame].tables) {
    if (!frag.bounds.contains_half_open(at)) continue;
    for (const PlacedCell& cell : frag.cells) {
      if (!cell.rect.contains_half_open(at)) continue;
      std::optional<std::uint64_t> offset;
      if (cell.text) offset = hit(*cell.text, 0, Point{at.x - cell.origin.x, at.y - cell.origin.y});
      return CellHit{frag.table, cell.row, cell.col, offset.value_or(0)};
    }
    // In the fragment's box but in none of its cells: on to the next fragment.
  }
  return std::nullopt;
}

std::optional<CellHit> hit_cell(const ComposedStory& story, std::size_t frame, Point at) {
  return hit_cell_with(story, frame, compose::hit, at);
}

}  // namespace qv::compose::table
