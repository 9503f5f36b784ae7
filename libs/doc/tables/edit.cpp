// The structural edits of a table: rows and columns inserted, deleted and moved, cells merged,
// unmerged and split.
//
// Every edit works on the merged cells as a list of regions: it reads them as regions() does, adjusts
// the list, rebuilds the grid and then sets the spans again from the list. Going through the list
// rather than patching spans in place is what keeps a damaged table (spans of 0, areas past the edge,
// missing cells) inside its grid after any edit, and a sound one sound.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "doc/tables/table.hpp"

namespace qv {
namespace {

// Rows or columns: the edits are written once, for the line they insert, delete or move.
enum class Axis : bool { rows, cols };

constexpr std::size_t kBlankLine = std::numeric_limits<std::size_t>::max();

std::uint32_t clip_span(std::uint64_t span) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(span, std::numeric_limits<std::uint32_t>::max()));
}

std::size_t lines(const Table& t, Axis axis) { return axis == Axis::rows ? t.rows.size() : t.columns.size(); }
std::size_t& at_line(CellRegion& r, Axis axis) { return axis == Axis::rows ? r.row : r.col; }
std::uint32_t& line_span(CellRegion& r, Axis axis) { return axis == Axis::rows ? r.row_span : r.col_span; }
std::size_t slot(const Table& t, Axis axis, std::size_t line, std::size_t across) {
  return axis == Axis::rows ? line * t.columns.size() + across : across * t.columns.size() + line;
}

// The emptied text of a blank copy: the first paragraph's format without a table, one empty run in
// the first run's format, the story's own settings. `rev` moves on, as for any edit of the text.
Story blank_text(const Story& from) {
  Story out(from.id);
  out.direction = from.direction;
  out.vertical = from.vertical;
  out.rev = from.rev + (from.text.empty() ? 0 : 1);
  if (!from.paras.empty()) {
    out.paras[0] = from.paras[0];
    out.paras[0].table.reset();
  }
  if (!from.chars.empty()) out.chars[0] = CharRun(from.chars[0].format(), 0);
  return out;
}

// blank_text of a cell's text, which shares the text itself when that is already blank (an empty
// cell's), so that rows and columns of empty cells added to a large table share one story.
CellText blank_cell_text(const CellText& from) {
  const Story& s = *from;
  const bool blank = s.text.empty() && s.paras.size() == 1 && !s.paras[0].table && s.chars.size() == 1 &&
                     s.frames.empty() && !s.link && s.tables.empty() && s.notes.empty() && s.endnotes.empty() &&
                     s.anchors.empty() && s.xrefs.empty() && s.index_refs.empty() && s.objects.empty() &&
                     s.editorial.empty();
  return blank ? from : CellText(blank_text(s));
}

// A new cell in the look of `from`: every setting kept, spans 1 × 1, no picture, its text emptied.
Cell blank_copy(const Cell& from) {
  Cell out;
  out.fill = from.fill;
  out.fill_tint = from.fill_tint;
  out.insets = from.insets;
  out.vj = from.vj;
  out.rotation = from.rotation;
  out.strokes = from.strokes;
  out.border_overrides = from.border_overrides;
  out.stroke_defined = from.stroke_defined;
  out.stroke_priorities = from.stroke_priorities;
  out.style = from.style;
  out.text = blank_cell_text(from.text);
  return out;
}

// Whether no two of `regions` (as regions() reads them on a grid of `grid` rows of `cols` slots)
// share a slot. Then a slot's owner, as owners() claims it, is the top-left slot of the region
// covering it, else the slot itself: each area lies after its own slot in row order, so no claim
// can reach a slot that another area holds. Costs the regions' slots, stopping at the first shared.
bool disjoint(const std::vector<CellRegion>& regions, std::size_t grid, std::size_t cols) {
  std::vector<bool> taken(grid * cols);
  for (const CellRegion& reg : regions) {
    for (std::size_t r = reg.row; r < reg.row + std::size_t{reg.row_span}; ++r) {
      for (std::size_t c = reg.col; c < reg.col + std::size_t{reg.col_span}; ++c) {
        if (taken[r * cols + c]) return false;
        taken[r * cols + c] = true;
      }
    }
  }
  return true;
}

// The owners of the slots in a window of the grid, read from disjoint regions. A merge reads only
// the slots of its range, which grows; an owner grid of the whole table was a fresh allocation of
// sixteen bytes a slot for each merge (1.6 MB for an imported table of 500 × 200). The window is
// made again, three times the range's height and width, only when the range leaves it, so its
// extent at least doubles each time: a few passes over the regions, whatever the range's growth.
// The window names owners by their index in the list it was given, which must not change under it.
class WindowOwners {
 public:
  WindowOwners(const std::vector<CellRegion>& regions, std::size_t grid, std::size_t cols)
      : regions_(regions), grid_(grid), cols_(cols) {}

  // Makes the window hold [r0, r1] × [c0, c1], slots of the grid.
  void cover(std::size_t r0, std::size_t c0, std::size_t r1, std::size_t c1) {
    if (r0 >= wr0_ && r1 < wr1_ && c0 >= wc0_ && c1 < wc1_) return;
    const std::size_t h = r1 - r0 + 1, w = c1 - c0 + 1;
    wr0_ = r0 - std::min(r0, h);
    wr1_ = std::min(grid_, r1 + 1 + h);
    wc0_ = c0 - std::min(c0, w);
    wc1_ = std::min(cols_, c1 + 1 + w);
    const std::size_t width = wc1_ - wc0_;
    held_.assign((wr1_ - wr0_) * width, 0);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      const CellRegion& reg = regions_[i];
      const std::size_t ra = std::max(reg.row, wr0_),
                        rb = std::min(reg.row + std::size_t{reg.row_span}, wr1_);
      const std::size_t ca = std::max(reg.col, wc0_),
                        cb = std::min(reg.col + std::size_t{reg.col_span}, wc1_);
      for (std::size_t r = ra; r < rb; ++r) {
        for (std::size_t c = ca; c < cb; ++c) held_[(r - wr0_) * width + (c - wc0_)] = i + 1;
      }
    }
  }

  // The owner of slot (r, c), which the window holds.
  CellPos at(std::size_t r, std::size_t c) const {
    const std::size_t i = held_[(r - wr0_) * (wc1_ - wc0_) + (c - wc0_)];
    return i == 0 ? CellPos{r, c} : CellPos{regions_[i - 1].row, regions_[i - 1].col};
  }

 private:
  const std::vector<CellRegion>& regions_;
  std::size_t grid_, cols_;
  // The window's rows [wr0_, wr1_) and columns [wc0_, wc1_); for each of its slots, row by row, 1 + the
  // index of the region covering it, 0 for none.
  std::size_t wr0_ = 0, wr1_ = 0, wc0_ = 0, wc1_ = 0;
  std::vector<std::size_t> held_;
};

// Gives the table exactly rows × columns cells: default cells for missing slots, none past the last.
void fill_grid(Table& t) { t.cells.resize(t.rows.size() * t.columns.size()); }

// Resets every span to 1 × 1 and sets each region, clipped to the grid, on its owner. Regions come
// from regions() and the edits' adjustments of them, so clipping only ever trims what a damaged
// table brought in.
void set_regions(Table& t, const std::vector<CellRegion>& regions) {
  const std::size_t row_count = t.rows.size();
  const std::size_t cols = t.columns.size();
  // Read through the const grid and write only the cells that span: a write makes the cell's block
  // the grid's own, and a table the history still shares would otherwise have every block copied.
  std::vector<std::size_t> spanning;
  std::as_const(t.cells).read_each(t.cells.size(), [&](std::size_t i, const Cell& cell) {
    if (cell.row_span != 1 || cell.col_span != 1) spanning.push_back(i);
  });
  for (const std::size_t i : spanning) {
    Cell& cell = t.cells[i];
    cell.row_span = cell.col_span = 1;
  }
  for (const CellRegion& r : regions) {
    if (r.row >= row_count || r.col >= cols) continue;
    Cell& owner = t.cells[r.row * cols + r.col];
    owner.row_span = clip_span(std::min<std::uint64_t>(std::max<std::uint32_t>(r.row_span, 1), row_count - r.row));
    owner.col_span = clip_span(std::min<std::uint64_t>(std::max<std::uint32_t>(r.col_span, 1), cols - r.col));
  }
}

// The merged cells as regions() reads them, and whether the grid already is what regions() reads:
// rows × columns cells, no span of 0 and none past the edge. On such a grid spans travel with their
// cells through insertions, deletions and moves, so only the regions an edit lists need setting.
struct MergedCells {
  std::vector<CellRegion> regions;
  bool exact = true;
};

MergedCells merged_cells(const Table& t) {
  const std::size_t row_count = t.rows.size();
  const std::size_t cols = t.columns.size();
  MergedCells out;
  out.exact = t.cells.size() == row_count * cols;
  for (std::size_t i = 0; out.exact && i < t.cells.size(); ++i) {
    const Cell& cell = t.cells[i];
    if (cell.row_span == 1 && cell.col_span == 1) continue;
    const std::size_t r = i / cols, c = i % cols;
    if (cell.row_span == 0 || cell.col_span == 0 || r + std::uint64_t{cell.row_span} > row_count ||
        c + std::uint64_t{cell.col_span} > cols) {
      out.exact = false;
    } else {
      out.regions.push_back(CellRegion{r, c, cell.row_span, cell.col_span});
    }
  }
  if (!out.exact) out.regions = t.regions();
  return out;
}

// set_regions after an edit that kept every old owner's cell at its region's new place and made no
// other cell span more than itself: on an exact grid only the listed owners change.
void set_listed_regions(Table& t, const MergedCells& merged) {
  if (!merged.exact) {
    set_regions(t, merged.regions);
    return;
  }
  const std::size_t cols = t.columns.size();
  for (const CellRegion& r : merged.regions) {
    Cell& owner = t.cells[r.row * cols + r.col];
    owner.row_span = r.row_span;
    owner.col_span = r.col_span;
  }
}

// Rebuilds the grid along `axis` with the old lines `from` in their new order; kBlankLine stands for
// a new line of blank copies of line `model`'s cells. Moves each kept cell once. Rows and columns
// themselves are the caller's to change, after this, which reads the old counts.
void remap_lines(Table& t, Axis axis, const std::vector<std::size_t>& from, std::size_t model) {
  const std::size_t across = axis == Axis::rows ? t.columns.size() : t.rows.size();
  std::vector<Cell> blanks;
  if (std::find(from.begin(), from.end(), kBlankLine) != from.end()) {
    blanks.reserve(across);
    for (std::size_t n = 0; n < across; ++n) blanks.push_back(blank_copy(t.cells[slot(t, axis, model, n)]));
  }
  const std::size_t new_rows = axis == Axis::rows ? from.size() : t.rows.size();
  const std::size_t new_cols = axis == Axis::rows ? t.columns.size() : from.size();
  std::vector<Cell> out;
  out.reserve(new_rows * new_cols);
  for (std::size_t r = 0; r < new_rows; ++r) {
    for (std::size_t c = 0; c < new_cols; ++c) {
      const std::size_t line = axis == Axis::rows ? r : c;
      const std::size_t n = axis == Axis::rows ? c : r;
      if (from[line] == kBlankLine) {
        out.push_back(blanks[n]);
      } else {
        out.push_back(std::move(t.cells[slot(t, axis, from[line], n)]));
      }
    }
  }
  t.cells = std::move(out);
}

// The kind a row inserted before `index` takes from its neighbours, so that header rows stay first
// and footer rows last.
RowKind kind_at(const std::vector<Row>& rows, std::size_t index) {
  const bool has_above = index > 0 && index - 1 < rows.size();
  const bool has_below = index < rows.size();
  if (has_above && has_below) {
    const RowKind above = rows[index - 1].kind;
    return above == rows[index].kind ? above : RowKind::body;
  }
  if (has_below) return rows[index].kind == RowKind::footer ? RowKind::body : rows[index].kind;
  if (has_above) return rows[index - 1].kind == RowKind::header ? RowKind::body : rows[index - 1].kind;
  return RowKind::body;
}

bool rows_in_order(const std::vector<Row>& rows) {
  std::size_t i = 0;
  while (i < rows.size() && rows[i].kind == RowKind::header) ++i;
  while (i < rows.size() && rows[i].kind == RowKind::body) ++i;
  while (i < rows.size() && rows[i].kind == RowKind::footer) ++i;
  return i == rows.size();
}

// Inserts `count` lines of blank copies before `index` (at most the line count) with their rows or
// columns; spans are the caller's to set again. A new row copies the model row's settings and takes
// the kind its neighbours give it; a new column is `width` wide.
void insert_blank_lines(Table& t, Axis axis, std::size_t index, std::size_t count, double width) {
  const std::size_t old = lines(t, axis);
  const std::size_t model = index < old ? index : old - 1;
  if (axis == Axis::rows) {
    // Rows are runs of the cell vector: only the cells after the index move.
    const std::size_t cols = t.columns.size();
    std::vector<Cell> block;
    block.reserve(count * cols);
    for (std::size_t c = 0; c < cols; ++c) block.push_back(blank_copy(t.cells[model * cols + c]));
    for (std::size_t i = cols; i < count * cols; ++i) block.push_back(block[i - cols]);
    t.cells.insert(t.cells.begin() + static_cast<std::ptrdiff_t>(index * cols), std::make_move_iterator(block.begin()),
                   std::make_move_iterator(block.end()));
  } else {
    std::vector<std::size_t> from;
    from.reserve(old + count);
    for (std::size_t i = 0; i < index; ++i) from.push_back(i);
    from.insert(from.end(), count, kBlankLine);
    for (std::size_t i = index; i < old; ++i) from.push_back(i);
    remap_lines(t, axis, from, model);
  }
  if (axis == Axis::rows) {
    Row row = t.rows[model];
    row.kind = kind_at(t.rows, index);
    t.rows.insert(t.rows.begin() + static_cast<std::ptrdiff_t>(index), count, row);
  } else {
    t.columns.insert(t.columns.begin() + static_cast<std::ptrdiff_t>(index), count, Column{width});
  }
}

void insert_lines(Table& t, Axis axis, std::size_t index, std::size_t count, double width) {
  if (t.rows.empty() || t.columns.empty() || count == 0) return;
  index = std::min(index, lines(t, axis));
  MergedCells merged = merged_cells(t);
  for (CellRegion& r : merged.regions) {
    std::size_t& at = at_line(r, axis);
    std::uint32_t& span = line_span(r, axis);
    if (at < index && index < at + std::uint64_t{span}) {
      span = clip_span(std::uint64_t{span} + count);
    } else if (at >= index) {
      at += count;
    }
  }
  fill_grid(t);
  insert_blank_lines(t, axis, index, count, width);
  set_listed_regions(t, merged);
}

void delete_lines(Table& t, Axis axis, std::size_t start, std::size_t count) {
  if (t.rows.empty() || t.columns.empty()) return;
  const std::size_t old = lines(t, axis);
  start = std::min(start, old);
  const std::size_t n = std::min({count, old - start, old - 1});
  if (n == 0) return;
  const std::size_t end = start + n;
  MergedCells merged = merged_cells(t);
  fill_grid(t);
  std::vector<CellRegion> kept;
  kept.reserve(merged.regions.size());
  for (CellRegion r : merged.regions) {
    std::size_t& at = at_line(r, axis);
    std::uint32_t& span = line_span(r, axis);
    const std::uint64_t last = at + std::uint64_t{span};  // one past
    if (at >= start && last <= end) continue;
    if (at < start) {
      if (last > start) span = clip_span(span - (std::min<std::uint64_t>(last, end) - start));
    } else if (at >= end) {
      at -= n;
    } else {
      // Starts inside the block and reaches past it: the content moves to the first line after it.
      const std::size_t across = axis == Axis::rows ? r.col : r.row;
      t.cells[slot(t, axis, end, across)] = std::move(t.cells[slot(t, axis, at, across)]);
      span = clip_span(last - end);
      at = start;
    }
    kept.push_back(r);
  }
  if (axis == Axis::rows) {
    const std::ptrdiff_t cols = static_cast<std::ptrdiff_t>(t.columns.size());
    t.cells.erase(t.cells.begin() + static_cast<std::ptrdiff_t>(start) * cols,
                  t.cells.begin() + static_cast<std::ptrdiff_t>(end) * cols);
  } else {
    std::vector<std::size_t> from;
    from.reserve(old - n);
    for (std::size_t i = 0; i < old; ++i) {
      if (i < start || i >= end) from.push_back(i);
    }
    remap_lines(t, axis, from, 0);
  }
  if (axis == Axis::rows) {
    t.rows.erase(t.rows.begin() + static_cast<std::ptrdiff_t>(start), t.rows.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(start),
                    t.columns.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // A region cut to one cell stays listed, so its owner's spans go back to 1 × 1.
  merged.regions = std::move(kept);
  set_listed_regions(t, merged);
}

template <class Line>
void move_entry(std::vector<Line>& v, std::size_t from, std::size_t to) {
  const auto first = v.begin();
  if (from < to) {
    std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                first + static_cast<std::ptrdiff_t>(to) + 1);
  } else {
    std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1);
  }
}

std::expected<void, DocError> move_line(Table& t, Axis axis, std::size_t from, std::size_t to) {
  const std::size_t count = lines(t, axis);
  if (from >= count || to >= count) return std::unexpected(DocError::other(axis == Axis::rows ? "no such row" : "no such column"));
  MergedCells merged = merged_cells(t);
  for (CellRegion& r : merged.regions) {
    if (line_span(r, axis) > 1) {
      return std::unexpected(DocError::other(axis == Axis::rows ? "unmerge cells that span rows first"
                                                                : "unmerge cells that span columns first"));
    }
  }
  if (from == to || t.rows.empty() || t.columns.empty()) return {};
  fill_grid(t);
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  move_entry(order, from, to);
  std::vector<std::size_t> moved_to(count);
  for (std::size_t i = 0; i < count; ++i) moved_to[order[i]] = i;
  for (CellRegion& r : merged.regions) at_line(r, axis) = moved_to[at_line(r, axis)];
  if (axis == Axis::rows) {
    // The row's cells step aside while the rows between shift by one: each cell moves once.
    const std::size_t cols = t.columns.size();
    const auto row_at = [&](std::size_t r) { return t.cells.begin() + static_cast<std::ptrdiff_t>(r * cols); };
    std::vector<Cell> moving(std::make_move_iterator(row_at(from)), std::make_move_iterator(row_at(from + 1)));
    if (from < to) {
      std::move(row_at(from + 1), row_at(to + 1), row_at(from));
    } else {
      std::move_backward(row_at(to), row_at(from), row_at(from + 1));
    }
    std::move(moving.begin(), moving.end(), row_at(to));
  } else {
    remap_lines(t, axis, order, 0);
  }
  if (axis == Axis::rows) {
    move_entry(t.rows.mut(), from, to);
    // A header row among body rows (or a body row above the headers) would leave a table that no
    // longer opens: the moved row takes the kind a row inserted there would.
    if (!rows_in_order(t.rows)) {
      Row row = t.rows[to];
      t.rows.erase(t.rows.begin() + static_cast<std::ptrdiff_t>(to));
      row.kind = kind_at(t.rows, to);
      t.rows.insert(t.rows.begin() + static_cast<std::ptrdiff_t>(to), row);
    }
  } else {
    move_entry(t.columns.mut(), from, to);
  }
  set_listed_regions(t, merged);
  return {};
}

CellRange in_order(CellRange r) {
  if (r.r0 > r.r1) std::swap(r.r0, r.r1);
  if (r.c0 > r.c1) std::swap(r.c0, r.c1);
  return r;
}

// The grid faults split_cells refuses, in the order check() finds them.
std::expected<void, DocError> split_grid_ok(const Table& t) {
  const std::size_t row_count = t.rows.size();
  const std::size_t cols = t.columns.size();
  if (t.cells.size() != row_count * cols) return std::unexpected(DocError::other("missing split cell"));
  std::vector<bool> taken;
  for (std::size_t r = 0; r < row_count; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      const Cell& cell = t.cells[r * cols + c];
      if (cell.row_span == 0 || cell.col_span == 0 || r + std::uint64_t{cell.row_span} > row_count ||
          c + std::uint64_t{cell.col_span} > cols) {
        return std::unexpected(DocError::other("invalid split boundary"));
      }
      if (cell.row_span == 1 && cell.col_span == 1) continue;
      if (taken.empty()) taken.resize(row_count * cols);
      for (std::size_t rr = r; rr < r + cell.row_span; ++rr) {
        for (std::size_t cc = c; cc < c + cell.col_span; ++cc) {
          if (taken[rr * cols + cc]) return std::unexpected(DocError::other("missing cell owner"));
          taken[rr * cols + cc] = true;
        }
      }
    }
  }
  return {};
}

// Splits the owner at (line, across) of a sound table along `axis`.
void split_owner(Table& t, Axis axis, std::size_t line, std::size_t across) {
  const std::size_t owner_slot = slot(t, axis, line, across);
  Cell& owner = t.cells[owner_slot];
  const std::uint32_t span = axis == Axis::rows ? owner.row_span : owner.col_span;
  const std::uint32_t width = axis == Axis::rows ? owner.col_span : owner.row_span;
  if (span > 1) {
    // Divided between its own lines: no line is added.
    const std::uint32_t upper = span - span / 2;
    Cell lower = blank_copy(owner);
    (axis == Axis::rows ? owner.row_span : owner.col_span) = upper;
    (axis == Axis::rows ? lower.row_span : lower.col_span) = span - upper;
    (axis == Axis::rows ? lower.col_span : lower.row_span) = width;
    t.cells[slot(t, axis, line + upper, across)] = std::move(lower);
    return;
  }

  // One line thick: a new line below (right of) it; the rest of the split line grows over both.
  const std::vector<CellPos> owner_of = t.owners();
  std::vector<CellRegion> regions = t.regions();
  for (CellRegion& r : regions) {
    std::size_t& at = at_line(r, axis);
    std::uint32_t& s = line_span(r, axis);
    const bool is_owner = r.row == owner_slot / t.columns.size() && r.col == owner_slot % t.columns.size();
    if (at > line) {
      ++at;
    } else if (!is_owner && at + std::uint64_t{s} > line) {
      s = clip_span(std::uint64_t{s} + 1);
    }
  }
  const std::size_t across_count = axis == Axis::rows ? t.columns.size() : t.rows.size();
  for (std::size_t n = 0; n < across_count; ++n) {
    if (n >= across && n < across + width) continue;
    const std::size_t i = slot(t, axis, line, n);
    const Cell& cell = t.cells[i];
    if (owner_of[i] != CellPos{i / t.columns.size(), i % t.columns.size()} || cell.row_span != 1 || cell.col_span != 1) continue;
    CellRegion grown{i / t.columns.size(), i % t.columns.size(), 1, 1};
    line_span(grown, axis) = 2;
    regions.push_back(grown);
  }
  CellRegion lower{0, 0, 1, 1};
  at_line(lower, axis) = line + 1;
  (axis == Axis::rows ? lower.col : lower.row) = across;
  (axis == Axis::rows ? lower.col_span : lower.row_span) = width;
  regions.push_back(lower);

  Cell lower_cell = blank_copy(t.cells[owner_slot]);
  if (axis == Axis::rows) {
    const double half = t.rows[line].height / 2;
    insert_blank_lines(t, axis, line + 1, 1, 0);
    t.rows[line].height = half;
    t.rows[line + 1] = t.rows[line];
  } else {
    const double half = t.columns[line].width / 2;
    insert_blank_lines(t, axis, line + 1, 1, half);
    t.columns[line].width = half;
  }
  t.cells[slot(t, axis, line + 1, across)] = std::move(lower_cell);
  set_regions(t, regions);
}

}  // namespace

void Table::insert_rows(std::size_t index, std::size_t count) { insert_lines(*this, Axis::rows, index, count, 0); }

void Table::insert_cols(std::size_t index, std::size_t count, double width) {
  insert_lines(*this, Axis::cols, index, count, width);
}

void Table::delete_rows(std::size_t start, std::size_t count) { delete_lines(*this, Axis::rows, start, count); }

void Table::delete_cols(std::size_t start, std::size_t count) { delete_lines(*this, Axis::cols, start, count); }

std::expected<void, DocError> Table::move_row(std::size_t from, std::size_t to) {
  return move_line(*this, Axis::rows, from, to);
}

std::expected<void, DocError> Table::move_col(std::size_t from, std::size_t to) {
  return move_line(*this, Axis::cols, from, to);
}

void Table::unmerge(std::size_t row, std::size_t col) {
  unmerge(CellRange{static_cast<std::uint32_t>(std::min<std::size_t>(row, std::numeric_limits<std::uint32_t>::max())),
                    static_cast<std::uint32_t>(std::min<std::size_t>(col, std::numeric_limits<std::uint32_t>::max())),
                    static_cast<std::uint32_t>(std::min<std::size_t>(row, std::numeric_limits<std::uint32_t>::max())),
                    static_cast<std::uint32_t>(std::min<std::size_t>(col, std::numeric_limits<std::uint32_t>::max()))});
}

void Table::unmerge(CellRange range) {
  range = in_order(range);
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  if (range.r0 >= grid || range.c0 >= cols) return;
  const std::size_t r1 = std::min<std::size_t>(range.r1, grid - 1);
  const std::size_t c1 = std::min<std::size_t>(range.c1, cols - 1);
  std::vector<CellRegion> regions = this->regions();
  // The owners of the range's slots, read as merge reads them.
  const bool apart = disjoint(regions, grid, cols);
  const std::vector<CellPos> whole = apart ? std::vector<CellPos>() : owners();
  WindowOwners window(regions, grid, cols);
  if (apart) window.cover(range.r0, range.c0, r1, c1);
  std::vector<bool> undone(grid * cols);
  for (std::size_t r = range.r0; r <= r1; ++r) {
    for (std::size_t c = range.c0; c <= c1; ++c) {
      const CellPos o = apart ? window.at(r, c) : whole[r * cols + c];
      undone[o.row * cols + o.col] = true;
    }
  }
  const auto gone = [&](const CellRegion& reg) { return bool(undone[reg.row * cols + reg.col]); };
  const auto first_gone = std::find_if(regions.begin(), regions.end(), gone);
  if (first_gone == regions.end()) return;
  regions.erase(std::remove_if(first_gone, regions.end(), gone), regions.end());
  fill_grid(*this);
  set_regions(*this, regions);
}

std::expected<void, DocError> Table::merge(CellRange range, std::uint64_t& next_id) {
  range = in_order(range);
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  if (range.r1 >= grid || range.c1 >= cols) return std::unexpected(DocError::other("cell range out of bounds"));

  std::vector<CellRegion> regions = this->regions();
  // The owners of the slots the merge reads. Where no two merged cells share a slot they are read
  // from the regions, over a window about the range; only a damaged table's overlapping areas take
  // the whole grid's claim in row order.
  const bool apart = disjoint(regions, grid, cols);
  const std::vector<CellPos> whole = apart ? std::vector<CellPos>() : owners();
  WindowOwners window(regions, grid, cols);
  const auto owner_at = [&](std::size_t r, std::size_t c) {
    return apart ? window.at(r, c) : whole[r * cols + c];
  };

  // Grow to whole merged cells. The range only grows, so each pass looks at the slots the last one
  // added: the whole growth costs the slots of the final range, whatever the number of regions.
  std::size_t r0 = range.r0, c0 = range.c0, r1 = range.r1, c1 = range.c1;
  // The slots looked at so far: [sr0, sr1] × [sc0, sc1], empty at first.
  std::size_t sr0 = 1, sr1 = 0, sc0 = 1, sc1 = 0;
  while (!(sr0 == r0 && sr1 == r1 && sc0 == c0 && sc1 == c1)) {
    if (apart) window.cover(r0, c0, r1, c1);
    std::size_t nr0 = r0, nc0 = c0, nr1 = r1, nc1 = c1;
    const auto take = [&](std::size_t r, std::size_t c) {
      const CellPos o = owner_at(r, c);
      const Cell& cell = std::as_const(cells)[o.row * cols + o.col];
      const std::size_t last_row = static_cast<std::size_t>(
          std::min<std::uint64_t>(grid, o.row + std::uint64_t{std::max<std::uint32_t>(cell.row_span, 1)}) - 1);
      const std::size_t last_col = static_cast<std::size_t>(
          std::min<std::uint64_t>(cols, o.col + std::uint64_t{std::max<std::uint32_t>(cell.col_span, 1)}) - 1);
      nr0 = std::min(nr0, o.row);
      nc0 = std::min(nc0, o.col);
      nr1 = std::max(nr1, last_row);
      nc1 = std::max(nc1, last_col);
    };
    const bool seen_any = sr0 <= sr1;
    for (std::size_t r = r0; r <= r1; ++r) {
      if (seen_any && r >= sr0 && r <= sr1) {
        for (std::size_t c = c0; c < sc0; ++c) take(r, c);
        for (std::size_t c = sc1 + 1; c <= c1; ++c) take(r, c);
      } else {
        for (std::size_t c = c0; c <= c1; ++c) take(r, c);
      }
    }
    sr0 = r0, sr1 = r1, sc0 = c0, sc1 = c1;
    r0 = nr0, c0 = nc0, r1 = nr1, c1 = nc1;
  }
  if (r0 == r1 && c0 == c1) return {};

  fill_grid(*this);
  Story& joined = cells[r0 * cols + c0].text.mut();
  for (std::size_t r = r0; r <= r1; ++r) {
    for (std::size_t c = c0; c <= c1; ++c) {
      if ((r == r0 && c == c0) || owner_at(r, c) != CellPos{r, c}) continue;
      // The picture stays with the emptied cell, out of sight while the merge lasts.
      CellText text = blank_cell_text(cells[r * cols + c].text);
      std::swap(text, cells[r * cols + c].text);
      if (!text->text.empty()) joined.append_story(*text, next_id);
    }
  }
  // Only now, after the last read of the owners, which the window finds by their index in the list.
  std::erase_if(regions, [&](const CellRegion& reg) {
    return reg.row <= r1 && reg.row + std::uint64_t{reg.row_span} > r0 && reg.col <= c1 &&
           reg.col + std::uint64_t{reg.col_span} > c0;
  });
  regions.push_back(CellRegion{r0, c0, clip_span(r1 - r0 + 1), clip_span(c1 - c0 + 1)});
  set_regions(*this, regions);
  return {};
}

std::expected<void, DocError> Table::split_cells(CellRange range, bool horizontally) {
  range = in_order(range);
  if (range.r1 >= rows.size() || range.c1 >= columns.size()) {
    return std::unexpected(DocError::other("cell range out of bounds"));
  }
  if (auto ok = split_grid_ok(*this); !ok) return ok;
  const Axis axis = horizontally ? Axis::rows : Axis::cols;
  std::vector<CellPos> todo = selected_owners(range);
  for (std::size_t i = 0; i < todo.size(); ++i) {
    const CellPos at = todo[i];
    const Cell& cell = cells[at.row * columns.size() + at.col];
    const bool adds_line = (horizontally ? cell.row_span : cell.col_span) == 1;
    if (horizontally) {
      split_owner(*this, axis, at.row, at.col);
    } else {
      split_owner(*this, axis, at.col, at.row);
    }
    if (!adds_line) continue;
    for (std::size_t j = i + 1; j < todo.size(); ++j) {
      if (horizontally && todo[j].row > at.row) ++todo[j].row;
      if (!horizontally && todo[j].col > at.col) ++todo[j].col;
    }
  }
  return {};
}

}  // namespace qv
