// Table placement: cell texts, column widths, row heights, unbreakable blocks and the breaking of a
// table's rows across columns (see detail/table.hpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "compose/compose.hpp"
#include "compose/detail/flow.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/table.hpp"
#include "compose/detail/unfinished.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"

namespace qv::compose::detail {

namespace {

using table::CellLayout;
using table::clipped_span;
using table::FragmentPlace;
using table::Measured;
using table::PlacedRow;

constexpr double kCellFrameHeight = 1'000'000;
constexpr double kFit = 0.01;

// The first of the ascending block ends `ends` not below `row`, as std::lower_bound finds it. Where
// every block from the first on holds one row, the end `row` stands `row` − ends[0] places in: that
// place is looked at first, and only a table whose blocks differ is searched.
template <class Ends>
auto first_end_from(const Ends& ends, std::size_t row) {
  if (ends.empty() || row <= ends.front()) return ends.begin();
  const std::size_t guess = row - ends.front();
  if (guess < ends.size() && ends[guess] == row) return ends.begin() + static_cast<std::ptrdiff_t>(guess);
  return std::lower_bound(ends.begin(), ends.end(), row);
}

// The height a cell's text needs down to each of its lines: baseline + descent, lowered to the bottom
// of every object on the line that is not positioned freely, less the bottom inset (descenders may
// hang into it), never above the baseline.
std::vector<double> line_needs(const ComposedStory& text, const Story& story, double bottom_inset) {
  std::vector<double> out;
  if (text.frames.empty()) return out;
  const FrameText& frame = text.frames.front();
  out.reserve(frame.lines.size());
  for (std::size_t i = 0; i < frame.lines.size(); ++i) {
    const Line& line = frame.lines[i];
    double bottom = line.baseline + line.descent;
    for (const PlacedObject& o : frame.objects) {
      if (o.line != i || o.index >= story.objects.size() || !story.objects[o.index]) continue;
      if (std::holds_alternative<AnchorPosition::Custom>(story.objects[o.index]->position.value)) continue;
      bottom = std::max(bottom, o.y + o.height);
    }
    const double need = std::max(line.baseline, bottom - bottom_inset);
    out.push_back(std::isfinite(need) ? need : 0.0);
  }
  return out;
}

// Whether two stories hold the same content: the same text, formats and runs (their stamps) and the
// very same records of everything anchored in them, which are replaced, never changed in place.
bool same_story_content(const Story& a, const Story& b) {
  return a.id == b.id && a.state() == b.state() && a.direction == b.direction && a.vertical == b.vertical &&
         a.tables == b.tables && a.notes == b.notes && a.endnotes == b.endnotes && a.anchors == b.anchors &&
         a.xrefs == b.xrefs && a.index_refs == b.index_refs && a.objects == b.objects && a.editorial == b.editorial;
}

// Whether cell b, starting in column c of a table of `cols` columns laid out over the same edges as
// the table of cell a, gets the layout of a: the same text, spans and insets.
bool lays_out_alike(const Cell& a, const Cell& b, std::size_t c, std::size_t cols) {
  return clipped_span(a.col_span, c, cols) == clipped_span(b.col_span, c, cols) && a.insets == b.insets &&
         (a.text.shares(b.text) || same_story_content(a.text, b.text));
}

// Whether two cells laid out alike are drawn alike in a fragment: the same spans, fill, insets,
// justification, strokes and picture (the parts held shared compare by identity first).
bool draws_alike(const Cell& a, const Cell& b) {
  return a.row_span == b.row_span && a.col_span == b.col_span && a.fill == b.fill && a.fill_tint == b.fill_tint &&
         a.insets == b.insets && a.vj == b.vj && a.strokes == b.strokes && a.border_overrides == b.border_overrides &&
         a.stroke_defined == b.stroke_defined && a.stroke_priorities == b.stroke_priorities && a.graphic == b.graphic;
}

// What cell `cell` starting in `slot` needs with its insets, laid out as `layout`.
double need_of(const CellLayout& layout, const Cell& cell) {
  const double need = layout.height + clamp_offset(cell.insets[0]) + clamp_offset(cell.insets[2]);
  return std::isfinite(need) ? need : 0.0;
}

// The most that a cell starting in row r over one row needs, -infinity when none does.
double row_need(const Measured& m, const table::LaidCells& laid, std::size_t r) {
  double most = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < m.cols; ++c) {
    const std::size_t slot = r * m.cols + c;
    const Cell& cell = m.table->cells[slot];
    if (m.owner(slot) != CellPos{r, c} || cell.row_span > 1 || !laid.layouts[slot]) continue;
    most = std::max(most, need_of(*laid.layouts[slot], cell));
  }
  return most;
}

// The owners of table t's grid: this run's last placement's of paragraph p, or the earlier
// composition's when every cell the edit replaced spans what it spanned there; else found.
std::shared_ptr<const table::OwnerGrid> owners_for(const Run& run, const Table& t, std::size_t p, std::size_t rows,
                                                   std::size_t cols) {
  if (const auto known = run.laid_tables.find(p);
      known != run.laid_tables.end() && known->second->table == &t && known->second->owners)
    return known->second->owners;
  if (run.earlier_tables)
    for (const table::EarlierCells& e : *run.earlier_tables) {
      if (e.table->id != t.id) continue;
      const Table& was = *e.table;
      if (e.cells->table != &was || !e.cells->owners) break;
      if (&was == &t) return e.cells->owners;
      if (was.columns.size() != cols || was.rows.size() != t.rows.size() || was.cells.size() != t.cells.size())
        break;
      const CellGrid& cells = t.cells;
      bool same = true;
      for (std::size_t i = cells.next_unshared(0, was.cells); same && i < cells.size();
           i = cells.next_unshared(i + 1, was.cells))
        same = cells[i].row_span == was.cells[i].row_span && cells[i].col_span == was.cells[i].col_span;
      if (same) return e.cells->owners;
      break;
    }
  return table::OwnerGrid::of(t, rows, cols);
}

// Composes every cell's text into one frame as wide as its columns less its insets, or takes the
// cells over from this run's last placement of paragraph p when that had the same table, edges and
// page.
void lay_out_cells(Run& run, Measured& m, std::size_t p, const FrameSpec& host) {
  const Table& t = *m.table;
  const std::size_t slots = m.rows * m.cols;
  ComposeOptions options;
  options.page = run.options.page ? run.options.page : host.page_index;
  options.page_name =
      run.options.page_name ? run.options.page_name : std::optional<std::string>(host.page_name);
  options.running = run.options.running;
  options.xrefs = run.options.xrefs;
  options.shape_ahead = false;  // many small stories: helpers would cost more than they save
  // The numbers the host gave the cells' footnotes, read off slot by slot in the same order, each
  // slot's led by how many it holds: a cell taken over keeps the numbers of its own slot, and an edit
  // that moves a note from a cell before it to one after it leaves the run of numbers as it was.
  std::vector<std::uint32_t> numbers;
  for (std::size_t slot = 0; run.notes.table_has_notes(t.id, 0) && slot < slots; ++slot) {
    const auto [from, to] = run.notes.cell_notes(t.id, slot);
    numbers.push_back(static_cast<std::uint32_t>(to - from));
    numbers.insert(numbers.end(), run.notes.numbers.begin() + static_cast<std::ptrdiff_t>(from),
                   run.notes.numbers.begin() + static_cast<std::ptrdiff_t>(to));
  }
  if (const auto known = run.laid_tables.find(p); known != run.laid_tables.end()) {
    const table::LaidCells& k = *known->second;
    if (k.table == &t && k.edges == m.edges && k.page == options.page && k.page_name == options.page_name &&
        k.left_page == host.left_page && k.note_numbers == numbers && k.owners == m.owners) {
      m.cells = known->second;
      m.rows_alike.clear();
      m.alike_to = nullptr;
      m.rows_seen.reset();
      m.rows_redrawn.reset();
      return;
    }
  }
  // The earlier composition's cells of this table, when laid out for the same edges, page and note
  // numbers: each cell the edit left alone is taken from there.
  const table::LaidCells* earlier = nullptr;
  const Table* earlier_table = nullptr;
  if (run.earlier_tables)
    for (const table::EarlierCells& e : *run.earlier_tables) {
      const table::LaidCells& k = *e.cells;
      if (e.table->id != t.id || k.table != e.table.get()) continue;
      if (k.edges == m.edges && k.page == options.page && k.page_name == options.page_name &&
          k.left_page == host.left_page && k.note_numbers == numbers && k.layouts.size() == slots &&
          k.owners && k.row_needs.size() == m.rows && e.table->columns.size() == m.cols &&
          std::min(e.table->grid_rows(), e.table->rows.size()) == m.rows) {
        earlier = &k;
        earlier_table = e.table.get();
      }
      break;
    }
  // With the earlier layout's owners (owners_for found every span as it was), only the blocks of
  // cells the edit replaced are looked at: a cell in a block the edit left alone is the earlier cell
  // itself, laid out and drawn as it was.
  const bool same_owners = earlier && m.owners == earlier->owners && earlier_table->cells.size() == t.cells.size();
  // The earlier table's owners as its layout kept them.
  const std::vector<CellPos>* earlier_owners =
      earlier && earlier_table != &t && !same_owners ? &earlier->owners->slots : nullptr;
  if (earlier_owners && earlier_owners->size() != slots) {
    earlier = nullptr;
    earlier_table = nullptr;
    earlier_owners = nullptr;
  }
  auto laid = std::make_shared<table::LaidCells>();
  laid->table = &t;
  laid->owners = m.owners;
  laid->edges = m.edges;
  laid->page = options.page;
  laid->page_name = options.page_name;
  laid->left_page = host.left_page;
  laid->note_numbers = numbers;
  // The earlier layouts stand for the cells the edit left alone; the others are set below.
  if (earlier)
    laid->layouts.share(earlier->layouts);
  else
    laid->layouts.assign(slots, nullptr);
  // Past the nesting limit the cells keep their places but show no text, as the renderer draws none.
  const bool too_deep = run.nesting + 1 > limits::MAX_NESTING;
  std::vector<FrameSpec> specs(1);
  FrameSpec& spec = specs.front();
  spec.page_index = options.page;
  spec.page_name = options.page_name.value_or(std::string());
  spec.left_page = host.left_page;
  // Cells that share one text story (the empty cells of a sparse sheet, all made from one) compose
  // alike at one width and bottom inset when they hold no footnotes: the first one's layout serves
  // the others, so a table of a hundred thousand empty cells composes a handful of them.
  struct Alike {
    const Story* text;
    double width;
    double inset_bottom;
    bool operator==(const Alike&) const = default;
  };
  struct AlikeHash {
    std::size_t operator()(const Alike& a) const noexcept {
      const std::size_t h = std::hash<const Story*>()(a.text);
      return h ^ (std::hash<double>()(a.width) * 31) ^ (std::hash<double>()(a.inset_bottom) * 131);
    }
  };
  std::unordered_map<Alike, std::shared_ptr<const CellLayout>, AlikeHash> alike;
  // Per slot looked at where a cell starts: it is drawn as the earlier one was, with the layout it had.
  std::vector<std::uint8_t> alike_cells;
  if (earlier && !same_owners) alike_cells.assign(slots, 0);
  std::vector<std::size_t> unlike;  // with the same owners: the cells looked at not drawn alike
  std::vector<std::size_t> redrawn;  // of those, the ones drawn otherwise (the others laid out again)
  std::vector<std::size_t> rows_seen;  // the rows of the slots looked at, each once, in order
  std::vector<table::SpanningCell> spanning;  // of the cells looked at, in order
  const auto next = [&](std::size_t i) {
    return same_owners ? std::min(t.cells.next_unshared(i, earlier_table->cells), slots) : i;
  };
  for (std::size_t slot = next(0); slot < slots; slot = next(slot + 1)) {
    const std::size_t r = slot / m.cols;
    const std::size_t c = slot % m.cols;
    if (rows_seen.empty() || rows_seen.back() != r) rows_seen.push_back(r);
    if (m.owner(slot) != CellPos{r, c}) {
      if (laid->layouts[slot]) laid->layouts.set(slot, nullptr);
      continue;
    }
    const Cell& cell = t.cells[slot];
    // A cell in a block of cells the edit left alone is the earlier cell itself (the grids have the
    // same columns): nothing of it is compared.
    const bool same_cell = earlier && (earlier_table == &t || t.cells.shares_block(slot, earlier_table->cells));
    if (earlier && earlier->layouts[slot] &&
        (earlier_table == &t ||
         ((same_owners || (*earlier_owners)[slot] == m.owner(slot)) &&
          (same_cell || lays_out_alike(earlier_table->cells[slot], cell, c, m.cols))))) {
      const bool drawn_alike = same_cell || draws_alike(earlier_table->cells[slot], cell);
      if (!alike_cells.empty()) alike_cells[slot] = drawn_alike;
      if (!drawn_alike && same_owners) {
        unlike.push_back(slot);
        redrawn.push_back(slot);
      }
      if (cell.row_span > 1) spanning.push_back({slot, cell.row_span, need_of(*laid->layouts[slot], cell)});
      continue;
    }
    if (same_owners) {
      unlike.push_back(slot);
      if (!draws_alike(earlier_table->cells[slot], cell)) redrawn.push_back(slot);
    }
    const std::size_t cs = clipped_span(cell.col_span, c, m.cols);
    const double inset_l = clamp_offset(cell.insets[1]);
    const double inset_r = clamp_offset(cell.insets[3]);
    const double inset_b = clamp_offset(cell.insets[2]);
    const double width = std::max(m.edges[c + cs] - m.edges[c] - inset_l - inset_r, 1.0);
    const auto [from, to] = run.notes.cell_notes(t.id, slot);
    const bool shared_text = from == to && cell.text.shared().use_count() > 1;
    const Alike key{&*cell.text, std::isfinite(width) ? width : 1.0, inset_b};
    std::shared_ptr<const CellLayout> shared;
    if (shared_text)
      if (const auto same = alike.find(key); same != alike.end()) shared = same->second;
    if (!shared) {
      CellLayout layout;
      layout.source = std::make_shared<const std::string>(cell.text->text);
      if (!too_deep) {
        spec.area = Rect{0, 0, key.width, kCellFrameHeight};
        const std::span<const std::uint32_t> given(run.notes.numbers.data() + from, to - from);
        auto text = std::make_shared<ComposedStory>(compose_nested(
            run.document, cell.text, specs, options, run.database, run.nesting + 1, run.hyph_exceptions, given));
        layout.line_needs = line_needs(*text, cell.text, inset_b);
        for (double need : layout.line_needs) layout.height = std::max(layout.height, need);
        layout.text = std::move(text);
      }
      shared = std::make_shared<const CellLayout>(std::move(layout));
      if (shared_text) alike.emplace(key, shared);
    }
    if (cell.row_span > 1) spanning.push_back({slot, cell.row_span, need_of(*shared, cell)});
    laid->layouts.set(slot, std::move(shared));
  }
  // What the rows are sized from: the earlier layout's, set again for the rows looked at.
  if (same_owners) {
    laid->row_needs.share(earlier->row_needs);
    const auto looked_at = [&](std::size_t slot) { return !t.cells.shares_block(slot, earlier_table->cells); };
    laid->spanning.reserve(earlier->spanning.size() + spanning.size());
    std::size_t k = 0;
    for (const table::SpanningCell& s : earlier->spanning) {
      if (looked_at(s.slot)) continue;
      for (; k < spanning.size() && spanning[k].slot < s.slot; ++k) laid->spanning.push_back(spanning[k]);
      laid->spanning.push_back(s);
    }
    laid->spanning.insert(laid->spanning.end(), spanning.begin() + static_cast<std::ptrdiff_t>(k), spanning.end());
  } else {
    laid->row_needs.assign(m.rows, 0);
    laid->spanning = std::move(spanning);
  }
  for (const std::size_t r : rows_seen) laid->row_needs.set(r, row_need(m, *laid, r));
  m.rows_seen.reset();
  // Rows whose every slot has the owner it had, drawn alike with the layout it had.
  m.rows_changed.reset();
  m.rows_redrawn.reset();
  if (same_owners) {
    std::vector<std::size_t> redrawn_rows;
    for (const std::size_t slot : redrawn) {
      const std::size_t r = slot / m.cols;
      const std::size_t rs = clipped_span(t.cells[slot].row_span, r, m.rows);
      for (std::size_t k = r; k < r + rs; ++k) redrawn_rows.push_back(k);
    }
    std::sort(redrawn_rows.begin(), redrawn_rows.end());
    redrawn_rows.erase(std::unique(redrawn_rows.begin(), redrawn_rows.end()), redrawn_rows.end());
    m.rows_redrawn = std::move(redrawn_rows);
    std::vector<std::size_t> unlike_rows;
    for (const std::size_t slot : unlike) {
      const std::size_t r = slot / m.cols;
      const std::size_t rs = clipped_span(t.cells[slot].row_span, r, m.rows);
      for (std::size_t k = r; k < r + rs; ++k) unlike_rows.push_back(k);
    }
    std::sort(unlike_rows.begin(), unlike_rows.end());
    unlike_rows.erase(std::unique(unlike_rows.begin(), unlike_rows.end()), unlike_rows.end());
    m.rows_alike.all_but(m.rows, unlike_rows);
    m.alike_to = earlier;
    m.rows_seen = std::move(rows_seen);
    m.rows_changed = std::move(unlike_rows);  // sizing adds the rows whose heights changed
  } else if (earlier) {
    m.rows_alike.all(m.rows);
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const CellPos owner = m.owner(slot);
      if ((earlier_owners && (*earlier_owners)[slot] != owner) || !alike_cells[owner.row * m.cols + owner.col])
        m.rows_alike.unlike(slot / m.cols);
    }
    m.alike_to = earlier;
  }
  m.cells = laid;
  run.laid_tables.insert_or_assign(p, std::move(laid));
}

// The height of row r before the cells over several rows add what they lack: an exact row as set, an
// atLeast row as tall as its one-row cells need.
double base_height(const Measured& m, std::size_t r) {
  const Row& row = m.table->rows[r];
  double h = clamp_length(row.height);
  if (row.mode == RowHeightMode::atLeast) h = std::max(h, m.cells->row_needs[r]);
  return clamp_length(h);
}

// What spanning cell `s` lacks over the rows it covers, added to the last atLeast row of them.
void add_spanning(Measured& m, const table::SpanningCell& s) {
  const std::size_t r = s.slot / m.cols;
  const std::size_t rs = clipped_span(s.rows, r, m.rows);
  double spanned = 0;
  for (std::size_t k = r; k < r + rs; ++k) spanned += m.heights[k];
  if (!(s.need > spanned)) return;
  for (std::size_t k = r + rs; k-- > r;) {
    if (m.table->rows[k].mode != RowHeightMode::atLeast) continue;
    m.heights.set(k, clamp_length(m.heights[k] + (s.need - spanned)));
    break;
  }
}

// Row heights: exact rows as set, atLeast rows as tall as their one-row cells need; then each cell over
// several rows adds what it lacks to its last atLeast row.
void size_rows(Measured& m) {
  m.heights.assign(m.rows, 0);
  for (std::size_t r = 0; r < m.rows; ++r) m.heights.set(r, base_height(m, r));
  for (const table::SpanningCell& s : m.cells->spanning) add_spanning(m, s);
}

// Whether two tables' rows have the same settings. An edit of one cell copies its table and shares
// its rows, so mostly they are the one record; else the rows are compared at once, bit for bit (rows
// equal so size alike, whatever their padding or NaN), and only rows that differ so row by row.
bool same_rows(const SharedVector<Row>& a, const SharedVector<Row>& b) {
  static_assert(std::is_trivially_copyable_v<Row>);
  return a.shares(b) ||
         (a.size() == b.size() &&
          (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0 || a.get() == b.get()));
}

// Whether `before` placed a table of m's rows and columns, its header and footer rows the same.
bool same_regions(const Measured& m, const table::Placement& before) {
  return before.rows == m.rows && before.cols == m.cols && before.header_rows == m.header_rows &&
         before.footer_from == m.footer_from;
}

// Whether `before` placed the same shape: its regions and the very owners of m's slots (so the same
// blocks too).
bool same_shape(const Measured& m, const table::Placement& before) {
  return before.cells && m.owners == before.cells->owners && same_regions(m, before);
}

// The rows sized as size_rows sizes them, from the earlier placement `before` of the table: a cell over
// several rows reads and changes only the rows it covers, which lie within one block of body rows
// when no such cell crosses from one region (header, body, footer) into another, so only the blocks
// holding a row of a cell the edit replaced are sized again and the others keep their heights. Then
// m.rows_changed also names the rows whose heights changed. False when `before` does not stand for
// the rows left alone (other owners or regions, other row settings, or a replaced cell outside the
// body): m.heights and m.rows_changed then tell nothing, and the rows are sized whole.
bool size_rows_from(Measured& m, const table::Placement& before) {
  if (!m.rows_seen || !m.rows_changed || m.alike_to != before.cells.get() || !same_shape(m, before) ||
      before.heights.size() != m.rows || !before.ends)
    return false;
  const Table& was = *before.cells->table;
  if (&was != m.table && !same_rows(was.rows, m.table->rows)) return false;
  const std::vector<std::size_t>& seen = *m.rows_seen;
  if (!seen.empty() && (seen.front() < m.header_rows || seen.back() >= m.footer_from)) return false;
  const auto region = [&](std::size_t r) { return r < m.header_rows ? 0 : r < m.footer_from ? 1 : 2; };
  const std::vector<table::SpanningCell>& spanning = m.cells->spanning;
  for (const table::SpanningCell& s : spanning) {
    const std::size_t r = s.slot / m.cols;
    if (region(r) != region(r + clipped_span(s.rows, r, m.rows) - 1)) return false;
  }
  m.heights.share(before.heights);
  const std::vector<std::size_t>& ends = *before.ends;
  std::vector<std::size_t>& changed = *m.rows_changed;
  std::size_t sized_to = 0;
  for (const std::size_t r : seen) {
    if (r < sized_to) continue;
    const auto end = first_end_from(ends, r + 1);  // the first end past r
    if (end == ends.end()) return false;  // cannot be: the ends reach the footer
    const std::size_t from = end == ends.begin() ? m.header_rows : *(end - 1);
    sized_to = *end;
    for (std::size_t k = from; k < sized_to; ++k) m.heights.set(k, base_height(m, k));
    auto s = std::lower_bound(spanning.begin(), spanning.end(), from * m.cols,
                              [](const table::SpanningCell& c, std::size_t slot) { return c.slot < slot; });
    for (; s != spanning.end() && s->slot < sized_to * m.cols; ++s) add_spanning(m, *s);
    for (std::size_t k = from; k < sized_to; ++k)
      if (!(m.heights[k] == before.heights[k])) changed.push_back(k);
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return true;
}

// The ends of the blocks of body rows [from, to) that may not be separated: a block grows while a cell
// starting inside it reaches below its end.
std::vector<std::size_t> block_ends(const Measured& m, std::size_t from, std::size_t to) {
  const std::vector<table::SpanningCell>& spanning = m.cells->spanning;
  std::vector<std::size_t> ends;
  auto k = std::lower_bound(spanning.begin(), spanning.end(), from * m.cols,
                            [](const table::SpanningCell& s, std::size_t slot) { return s.slot < slot; });
  std::size_t r = from;
  while (r < to) {
    std::size_t end = r + 1;
    for (; k != spanning.end(); ++k) {
      const std::size_t s = k->slot / m.cols;
      if (s >= end || s >= to) break;
      end = std::max(end, s + clipped_span(k->rows, s, m.rows));
    }
    end = std::min(end, to);
    ends.push_back(end);
    r = end;
  }
  return ends;
}

// The column the cursor stands in: its rectangle's x range, its top (below a span carried into it)
// and its bottom (raised to a balancing limit).
struct ColumnRoom {
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
};

// Moves the cursor past frames without columns, which hold nothing; false once it stands past the
// last frame.
bool to_frame_with_columns(Run& run) {
  Cursor& cur = run.cursor;
  while (!cur.past(run.specs.size()) && run.columns[cur.frame].empty()) cur.next_column(run.columns);
  return !cur.past(run.specs.size());
}

ColumnRoom room_of(const Run& run) {
  const Cursor& cur = run.cursor;
  const std::vector<Rect>& cols = run.columns[cur.frame];
  const Rect& r = cols[std::min<std::size_t>(cur.column, cols.size() - 1)];
  ColumnRoom out{r.x0, r.x1, r.y0, usable_bottom(run, false, r.y1)};
  // In a region of paragraphs that split the column, the table stands in the current sub-column.
  if (cur.split) {
    const Rect sub = split_measure(r, cur.split->count, cur.split->inside_gutter, cur.split->outside_gutter,
                                   cur.split->index);
    out.x0 = sub.x0;
    out.x1 = sub.x1;
  }
  if (cur.span_carry) out.top = std::clamp(cur.span_carry->bottom, r.y0, std::max(r.y0, out.bottom));
  return out;
}

// The footnotes of the cells starting in rows [from, to) not assigned yet, composed for the width of
// the column the cursor stands in.
std::vector<std::pair<std::uint64_t, notes::NoteText>> row_notes(Run& run, const Measured& m, std::size_t from,
                                                                 std::size_t to) {
  std::vector<std::pair<std::uint64_t, notes::NoteText>> out;
  notes::Notes& n = run.notes;
  if (!n.places()) return out;
  const Cursor& cur = run.cursor;
  const Rect& col = run.columns[cur.frame][std::min<std::size_t>(cur.column, run.columns[cur.frame].size() - 1)];
  const notes::ComposeContext with{run.options, run.database, run.hyph_exceptions, run.nesting};
  for (std::size_t r = from; r < to; ++r)
    for (std::size_t c = 0; c < m.cols; ++c) {
      const std::size_t slot = r * m.cols + c;
      if (m.owner(slot) != CellPos{r, c}) continue;
      const auto [first, end] = n.cell_notes(m.table->id, slot);
      for (std::size_t k = first; k < end; ++k)
        if (!n.assigned(k)) out.emplace_back(k, n.compose(run.document, k, run.specs[cur.frame], with, col.x1 - col.x0));
    }
  return out;
}

// The room the column's footnotes take with `fresh` added to those assigned to it.
double notes_room(const Run& run, const std::vector<std::pair<std::uint64_t, notes::NoteText>>& fresh) {
  if (!run.notes.places()) return 0;
  notes::Notes::ColumnLoad load = run.notes.load(run.cursor.frame, run.cursor.column);
  for (const auto& [k, text] : fresh) load.height += text.height;
  load.count += fresh.size();
  return notes::Notes::room(run.document, load);
}

// Whether fragment `frag` begins and ends with the first and the last cell starting in `rows`, in
// their order, as emit makes it of those rows (a fragment of rows where no cell starts passes).
bool ends_with_cells(const Measured& m, std::span<const PlacedRow> rows, const table::TableFrag& frag) {
  const auto starts = [&](const PlacedRow& row) { return m.owners->starting(static_cast<std::size_t>(row.row)) > 0; };
  const auto first = std::find_if(rows.begin(), rows.end(), starts);
  if (first == rows.end()) return true;
  if (frag.cells.empty()) return false;
  std::optional<CellPos> first_cell, last_cell;
  const std::size_t r = static_cast<std::size_t>(first->row);
  for (std::size_t c = 0; c < m.cols && !first_cell; ++c)
    if (m.owner(r * m.cols + c) == CellPos{r, c}) first_cell = CellPos{r, c};
  const std::size_t l = static_cast<std::size_t>(std::find_if(rows.rbegin(), rows.rend(), starts)->row);
  for (std::size_t c = m.cols; c-- > 0 && !last_cell;)
    if (m.owner(l * m.cols + c) == CellPos{l, c}) last_cell = CellPos{l, c};
  return CellPos{frag.cells.front().row, frag.cells.front().col} == first_cell &&
         CellPos{frag.cells.back().row, frag.cells.back().col} == last_cell;
}

// Whether the run's own frame f holds nothing yet; a frame the run has not made holds nothing and
// is not made for the look.
bool own_frame_empty(const Run& run, std::size_t f) {
  if (run.frames.made(f)) {
    const FrameText& own = run.frames[f];
    if (!own.lines.empty() || !own.tables.empty() || !own.decos.empty() || !own.objects.empty()) return false;
  }
  return !run.shades.made(f) || run.shades[f].empty();
}

// A resumed run's look at the earlier composition's placement of the same table: a fragment whose
// column, rows, row heights and cells are those of a fragment the earlier placement made in the same
// frame comes out as that one did, and the run takes that one instead of making it again; when that
// frame held nothing else and finishing left it alone, the run shares the frame whole. A keystroke in
// one cell then makes the fragment of that cell's column, not one for every column the table fills.
class SameFragments {
 public:
  // Takes over m.rows_changed, which nothing reads after.
  SameFragments(const Run& run, Measured& m, const table::Placement* before, const attrs::ParaProps& para)
      : before_(before), whole_frames_(para.keep_with_next == 0) {
    if (!before_ || !run.resumed || run.nesting != 0 || run.notes.places()) {
      before_ = nullptr;
      return;
    }
    const Table& was = *before_->cells->table;
    const Table& now = *m.table;
    if (was.id != now.id || !same_regions(m, *before_) || before_->edges != m.edges ||
        !before_->cells->owners || before_->cells->owners->slots.size() != m.owners->slots.size() ||
        before_->heights.size() != m.rows || !(&was == &now || was.options == now.options)) {
      before_ = nullptr;
      return;
    }
    // Rows as tall as they were and drawn alike, counted once: with the same owners (so the same
    // blocks), a stretch of such rows is placed again as it was placed (rows_ahead).
    if (m.alike_to == before_->cells.get() && m.rows_alike.size() == m.rows && same_shape(m, *before_)) {
      if (m.rows_changed) {
        changed_ = std::move(*m.rows_changed);
        m.rows_changed.reset();
      } else {
        for (std::size_t r = 0; r < m.rows; ++r)
          if (!m.rows_alike[r] || !(before_->heights[r] == m.heights[r])) changed_.push_back(r);
      }
      rows_known_ = true;
    }
  }

  // The rows the earlier placement put in the column the cursor stands in after those placed there
  // so far (`placed`: the header rows, from `y` on), when they would be placed again as they were:
  // the column gives the same room, the fragment starts where it started, and every row of that
  // stretch, the header and the footer is as tall as it was and drawn alike. Each block of the
  // stretch then fits as it fitted, and the run takes the stretch whole instead of trying its blocks
  // one by one: a keystroke in one cell of a long table does not place every row again.
  struct Ahead {
    std::span<const PlacedRow> rows;
    std::size_t next_block = 0;  // in `ends`, the block after the stretch
    double y = 0;                // below the stretch
    const table::Placement::Fragment* fragment = nullptr;
    std::size_t starting = 0;  // the cells starting in `placed` and the stretch
  };
  std::optional<Ahead> rows_ahead(const Run& run, const Measured& m, const FragmentPlace& place, double room_bottom,
                                  std::span<const PlacedRow> placed, double y, std::size_t from_row,
                                  std::span<const std::size_t> ends, double footer) const {
    // The stretch runs on while the earlier rows follow one another in the body.
    const auto body_end = [&](const table::Placement::Fragment&, std::span<const PlacedRow> rows,
                              std::size_t start) -> std::optional<std::size_t> {
      std::size_t j = start;
      while (j < rows.size() && !rows[j].repeated && rows[j].row == from_row + (j - start) &&
             rows[j].row < m.footer_from)
        ++j;
      return j;
    };
    const std::optional<Match> match =
        matching_fragment(run, m, place, room_bottom, placed, y, from_row, ends, footer, body_end);
    if (!match) return std::nullopt;
    Ahead out;
    out.rows = match->rows.subspan(match->start, match->end - match->start);
    out.next_block = match->block + 1;
    out.y = match->rows[match->end - 1].y + m.heights[match->to_row - 1];
    out.fragment = match->fragment;
    out.starting = match->starting;
    return out;
  }

  // The earlier placement's fragment in the column the cursor stands in, taken whole: its rows would
  // be placed again as they were and it would end where it ended. Its body rows meet the conditions
  // of rows_ahead, and it is either the table's last fragment, its footer rows as they were, or one
  // whose next block, as it was too, did not fit below it in the same room (its repeated footer as it
  // was): the same heights, room and footer give the same fit. The run then takes its rows, shared,
  // without trying a block, and moves on to the block the next column began with
  // (`next_block` in `ends`, ends.size() after the last fragment).
  struct Whole {
    const table::Placement::Fragment* fragment = nullptr;
    std::size_t next_block = 0;
    std::size_t starting = 0;  // the cells starting in its rows
  };
  std::optional<Whole> whole(const Run& run, const Measured& m, const FragmentPlace& place, double room_bottom,
                             std::span<const PlacedRow> placed, double y, std::size_t from_row,
                             std::span<const std::size_t> ends, double footer, bool repeat_footer) const {
    // What follows the body rows: the footer rows, repeated in a continued fragment when asked. A
    // placement puts a column's body rows one after the other, so the stretch is known by its ends.
    std::size_t footer_rows = 0;
    const auto body_end = [&](const table::Placement::Fragment& was, std::span<const PlacedRow> rows,
                              std::size_t start) -> std::optional<std::size_t> {
      footer_rows = was.place.last || (repeat_footer && m.footer_from < m.rows) ? m.rows - m.footer_from : 0;
      if (rows.size() < start + 1 + footer_rows) return std::nullopt;
      const std::size_t j = rows.size() - footer_rows;
      const std::size_t to_row = from_row + (j - start);
      if (rows[j - 1].row + 1 != to_row || rows[j - 1].repeated || to_row > m.footer_from) return std::nullopt;
      return j;
    };
    const std::optional<Match> match =
        matching_fragment(run, m, place, room_bottom, placed, y, from_row, ends, footer, body_end);
    if (!match) return std::nullopt;
    const bool last = match->fragment->place.last;
    if (last != (match->block + 1 == ends.size())) return std::nullopt;
    for (std::size_t k = 0; k < footer_rows; ++k)
      if (match->rows[match->end + k].row != m.footer_from + k || match->rows[match->end + k].repeated == last)
        return std::nullopt;
    // The next block, which did not fit below it, as it was too.
    if (!last && !unchanged(match->to_row, ends[match->block + 1])) return std::nullopt;
    const std::vector<std::size_t>& before = m.owners->starts_before;
    Whole out;
    out.fragment = match->fragment;
    out.next_block = match->block + 1;
    out.starting = match->starting + (footer_rows > 0 ? before[m.rows] - before[m.footer_from] : 0);
    return out;
  }

  // What of the earlier composition the fragment of `rows` standing at `place`, with the table's left x
  // at `left`, takes: the fragment the earlier frame `place.frame` holds in that column, when it is
  // the one emit would make; and when that frame holds it and its line alone, that line (the frame is
  // then shared whole). A paragraph kept with the next shares no frame: its placeholder lines take the
  // keep's flag, which the run sets only in frames of its own.
  struct Found {
    const table::TableFrag* fragment = nullptr;
    const Line* frame_line = nullptr;
  };
  // The leading rows of a column that rows_ahead took whole for the earlier `fragment` (the header
  // rows before them counted), and the cells starting in them: same() does not look at them again.
  struct Known {
    std::size_t rows = 0;
    const table::Placement::Fragment* fragment = nullptr;
    std::size_t starting = 0;
  };
  Found same(Run& run, const Measured& m, std::span<const PlacedRow> rows, const FragmentPlace& place,
             double left, const std::optional<Known>& known = std::nullopt) {
    Found out;
    if (!before_) return out;
    const table::TableFrag* frag =
        earlier_fragment(run, m, rows, place, left, known, [&](std::size_t r) { return row_alike(m, r); });
    if (!frag) return out;
    out.fragment = frag;
    const FrameText& frame = earlier_frames(*run.resumed)[place.frame];
    // The earlier frame holds this fragment and its line only, as set (finishing moved nothing), and
    // the run's own frame there holds nothing yet.
    const TextFrameOptions& options = run.specs[place.frame].options;
    if (!whole_frames_ || place.last || options.vertical_justification != VerticalJustification::top ||
        options.column_rule || frame.lines.size() != 1 || frame.tables.size() != 1 || !frame.decos.empty() ||
        !frame.notes.empty() || !frame.objects.empty() || frame.unfinished.held)
      return out;
    const Line& line = frame.lines.front();
    if (frag->marker != m.marker || frag->line != 0 || line.start != m.marker || line.paragraph != m.paragraph ||
        line.keep_violation || line.baseline != place.bottom)
      return out;
    if (!own_frame_empty(run, place.frame)) return out;
    out.frame_line = &line;
    return out;
  }

  // The fragment the earlier composition's frame place.frame holds in this column when the fragment
  // of `rows` standing at `place` (the table's left x at `left`) is that one but for cells laid out
  // again: the same place, the same rows at the same y, each as tall as it was and none drawn
  // otherwise (m.rows_redrawn), and the fragment there holds their cells, first and last as emit
  // would make them. emit_relaid makes the fragment from it, placing anew only the cells of the rows
  // not alike: a keystroke in a cell does not place every cell of its fragment and choose its
  // strokes again.
  const table::TableFrag* relaid(const Run& run, const Measured& m, std::span<const PlacedRow> rows,
                                 const FragmentPlace& place, double left) {
    if (!before_ || !rows_known_ || !m.rows_redrawn || m.alike_to != before_->cells.get() ||
        m.rows_alike.size() != m.rows)
      return nullptr;
    const std::vector<std::size_t>& redrawn = *m.rows_redrawn;
    return earlier_fragment(run, m, rows, place, left, std::nullopt,
                            [&](std::size_t r) { return !std::binary_search(redrawn.begin(), redrawn.end(), r); });
  }

  // Whether the column the cursor has just entered, the first of a frame the table goes on into
  // (`placed`: the repeated header rows, body row `from_row` next at `y`), begins as the earlier
  // placement's fragment there began, and the earlier composition's frame begins with that fragment:
  // the same room, the same rows before and at `from_row`, every row from there to the table's end
  // and the header as tall as it was and drawn alike, and the run's own frame still empty. The
  // earlier run then placed the rest of the table just as the run would, fragment for fragment (a
  // placement does not look back at the rows before a column), and ended it where it ended.
  // Gives the index of that fragment among the earlier placement's.
  std::optional<std::size_t> rest_as_before(Run& run, const Measured& m, const FragmentPlace& place,
                                            double room_bottom, std::span<const PlacedRow> placed, double y,
                                            std::size_t from_row) {
    if (!rows_known_ || !whole_frames_ || run.cursor.split || place.column != 0 || place.first) return std::nullopt;
    const table::Placement::Fragment* was = fragment_at(place);
    if (!was || was->place.first || was->place.top != place.top || was->place.column_x0 != place.column_x0 ||
        was->place.column_x1 != place.column_x1 || was->room_bottom != room_bottom || !was->rows ||
        was->rows->size() <= placed.size())
      return std::nullopt;
    const std::span<const PlacedRow> rows(*was->rows);
    for (std::size_t i = 0; i < placed.size(); ++i)
      if (rows[i].row != placed[i].row || rows[i].y != placed[i].y || rows[i].repeated != placed[i].repeated)
        return std::nullopt;
    const PlacedRow& next = rows[placed.size()];
    if (next.row != from_row || next.repeated || next.y != y) return std::nullopt;
    if (!unchanged(0, m.header_rows) || !unchanged(from_row, m.rows)) return std::nullopt;
    // The very fragment, not one of a placement taken over where the frames moved on since.
    const FrameList& earlier = earlier_frames(*run.resumed);
    if (place.frame >= earlier.size() || place.frame >= run.specs.size()) return std::nullopt;
    const FrameText& frame = earlier[place.frame];
    const FrameText& set = frame.unfinished.held ? frame.unfinished.held->frame : frame;
    if (set.tables.empty() || set.lines.empty()) return std::nullopt;
    const table::TableFrag& frag = set.tables.front();
    if (frag.table != m.table->id || frag.column != 0 || frag.line != 0 || frag.first ||
        frag.bounds.y0 != place.top)
      return std::nullopt;
    const auto body = std::find_if(frag.cells.begin(), frag.cells.end(),
                                   [](const table::PlacedCell& cell) { return !cell.repeated; });
    if (body == frag.cells.end() || body->row != from_row) return std::nullopt;
    if (!own_frame_empty(run, place.frame)) return std::nullopt;
    return fragment_index(place);
  }

  // The earlier placement's fragments from the one in the column the cursor has just entered on
  // (`place`, a continuation column at the top of its frame: the repeated header rows `placed`, body
  // row `from_row` next at `y`), each of which the walk would make as it was (whole, or rows_ahead
  // and a next block that does not fit) and whose frame it would share whole (same), up to the first
  // whose rows the edit changed or whose next block it made taller or shorter, or after which no row
  // changed (where the rest may be taken over instead, rest_as_before): the walk would pass them
  // without a choice of its own, and the run passes them at once. Each stands in a frame of one
  // column, the frames with columns following one another, at the top of that column, whose room is
  // the column's own (no span carried, no split region, no limit in force); each holds the repeated
  // header rows as placed there from the column's top, then body rows as tall and drawn as they were
  // that fit with the footer below them, clear of the fit test's rounding, then the repeated footer,
  // and its next block is as tall as it was too (its cells may be laid out again), so the same fit
  // tests give the same fragment. Its earlier frame holds it and its line alone, as emit set it
  // (finishing moved nothing), and the run's own frame there holds nothing. Per fragment this reads a
  // few of its values and its frame's, never its rows or cells.
  struct Passed {
    std::size_t from = 0, to = 0;  // among the earlier placement's fragments
    std::size_t next_block = 0;    // in `ends`, the block the fragment after them begins with
    std::size_t last_frame = 0;    // the frame of the last of them
    std::size_t rows = 0;          // the rows they hold, repeated ones counted
    std::size_t trusted = 0;       // of them, those passed on the earlier run's finding (trusted_to)
    std::size_t header = 0, footer_rows = 0;  // the repeated rows each holds
  };
  std::optional<Passed> frames_ahead(const Run& run, const Measured& m, const FragmentPlace& place,
                                     double room_bottom, std::span<const PlacedRow> placed, double y,
                                     std::size_t from_row, std::span<const std::size_t> ends, double footer,
                                     bool repeat_footer, double shift) const {
    const Cursor& c = run.cursor;
    if (!rows_known_ || !whole_frames_ || c.split || c.span_carry || (c.span_limits && !c.span_limits->empty()) ||
        (c.split_limits && !c.split_limits->empty()) || place.first || place.column != 0)
      return std::nullopt;
    if (!unchanged(0, m.header_rows) || !unchanged(m.footer_from, m.rows)) return std::nullopt;
    const std::optional<std::size_t> at = fragment_index(place);
    if (!at) return std::nullopt;
    const FrameList& earlier = earlier_frames(*run.resumed);
    const std::vector<std::size_t>& before = m.owners->starts_before;
    const std::size_t header = placed.size();
    const std::size_t footer_rows = repeat_footer && m.footer_from < m.rows ? m.rows - m.footer_from : 0;
    const double width = m.edges.back();
    const auto& frags = before_->fragments;
    Passed out;
    out.from = out.to = *at;
    out.header = header;
    out.footer_rows = footer_rows;
    std::size_t f = place.frame;
    std::size_t row = from_row;
    const table::Placement::Passed* trust = trusted(run, m, header, footer_rows, shift);
    for (std::size_t g = out.from; g < frags.size(); ++g) {
      // Fragments the earlier run passed, as far as the rows the edit changed leave them as they were.
      if (g > out.from && trust)
        if (const std::size_t t = trusted_to(run, *trust, g, row, ends); t > g) {
          const std::span<const PlacedRow> last(*frags[t - 1].rows);
          const std::size_t to_row = static_cast<std::size_t>(last[last.size() - footer_rows - 1].row) + 1;
          out.to = t;
          out.next_block = static_cast<std::size_t>(first_end_from(ends, to_row) - ends.begin()) + 1;
          out.last_frame = f = frags[t - 1].place.frame;
          out.rows += (t - g) * (header + footer_rows) + (to_row - row);
          out.trusted += t - g;
          row = to_row;
          g = t - 1;
          continue;
        }
      // The frame the walk enters next, its first column; the first is the cursor's.
      if (g > out.from) {
        ++f;
        while (f < run.columns.size() && run.columns[f].empty()) ++f;
      }
      if (f >= run.specs.size() || f >= earlier.size() || run.columns[f].size() != 1 || unchanged(row, m.rows))
        break;
      const table::Placement::Fragment& was = frags[g];
      const Rect& column = run.columns[f].front();
      const double top = g == out.from ? place.top : column.y0;
      const double bottom = g == out.from ? room_bottom : column.y1;
      const double x0 = g == out.from ? place.column_x0 : column.x0;
      const double x1 = g == out.from ? place.column_x1 : column.x1;
      if (was.place.frame != f || was.place.column != 0 || was.place.first || was.place.last || was.place.top != top ||
          was.place.column_x0 != x0 || was.place.column_x1 != x1 || was.room_bottom != bottom ||
          was.left != x0 + shift || !was.rows || was.rows->size() < header + 1 + footer_rows)
        break;
      // The repeated header rows as placed from the column's top, then the body rows from `row`.
      const std::span<const PlacedRow> rows(*was.rows);
      double at_y = top;
      bool same_header = true;
      for (std::size_t k = 0; k < header && same_header; ++k) {
        same_header = rows[k].row == placed[k].row && rows[k].repeated == placed[k].repeated && rows[k].y == at_y;
        at_y += m.heights[static_cast<std::size_t>(placed[k].row)];
      }
      if (g == out.from) at_y = y;
      if (!same_header || rows[header].row != row || rows[header].repeated || rows[header].y != at_y) break;
      const std::size_t end = rows.size() - footer_rows;
      const std::size_t to_row = row + (end - header);
      if (rows[end - 1].row + 1 != to_row || rows[end - 1].repeated || to_row > m.footer_from ||
          !unchanged(row, to_row))
        break;
      // The next block, which did not fit below them, as tall as it was: it does not fit again,
      // whatever the edit changed in its cells.
      const auto block = first_end_from(ends, to_row);
      if (block == ends.end() || *block != to_row || block + 1 == ends.end() || !as_tall(m, to_row, *(block + 1)))
        break;
      if (!(bottom + kFit - 1e-6 >= rows[end - 1].y + m.heights[to_row - 1] + footer)) break;
      bool same_footer = true;
      for (std::size_t k = 0; k < footer_rows && same_footer; ++k)
        same_footer = rows[end + k].row == m.footer_from + k && rows[end + k].repeated;
      if (!same_footer) break;
      // Its earlier frame holds it and its line alone, as emit made it for these rows.
      const FrameText& frame = earlier[f];
      const TextFrameOptions& options = run.specs[f].options;
      if (options.vertical_justification != VerticalJustification::top || options.column_rule ||
          frame.lines.size() != 1 || frame.tables.size() != 1 || !frame.decos.empty() || !frame.notes.empty() ||
          !frame.objects.empty() || frame.unfinished.held)
        break;
      const table::TableFrag& frag = frame.tables.front();
      const Line& line = frame.lines.front();
      const std::size_t starting = (before[header] - before[0]) + (before[to_row] - before[row]) +
                                   (footer_rows > 0 ? before[m.rows] - before[m.footer_from] : 0);
      if (frag.table != m.table->id || frag.column != 0 || frag.first || frag.last || frag.marker != m.marker ||
          frag.line != 0 || frag.cells.size() != starting || starting == 0 ||
          !(frag.bounds == Rect{was.left, top, was.left + width, was.place.bottom}) || line.start != m.marker ||
          line.paragraph != m.paragraph || line.keep_violation || line.baseline != was.place.bottom)
        break;
      // The very cells, first and last: a placement taken over where the frames moved on names other
      // frames than those now holding its fragments.
      if (!ends_with_cells(m, rows, frag)) break;
      if (!own_frame_empty(run, f)) break;
      out.to = g + 1;
      out.next_block = static_cast<std::size_t>(block - ends.begin()) + 1;
      out.last_frame = f;
      out.rows += rows.size();
      row = to_row;
    }
    if (out.to == out.from) return std::nullopt;
    return out;
  }

  // The rows of the earlier placement's fragment at `place` when they are `rows`, row for row at the
  // same y; null otherwise.
  std::shared_ptr<const std::vector<PlacedRow>> earlier_rows(const FragmentPlace& place,
                                                            std::span<const PlacedRow> rows) const {
    if (!before_) return nullptr;
    const table::Placement::Fragment* was = fragment_at(place);
    if (!was || !was->rows ||
        !std::equal(was->rows->begin(), was->rows->end(), rows.begin(), rows.end(),
                    [](const PlacedRow& a, const PlacedRow& b) {
                      return a.row == b.row && a.y == b.y && a.repeated == b.repeated;
                    }))
      return nullptr;
    return was->rows;
  }

 private:
  // What the earlier placement records of the frames its run passed, when it holds for this run: that
  // run made the composition this one resumes from, with every frame it passed shared whole into it
  // (Resume::passes_of), this run lays out the same columns (the same rectangles, shared), and the
  // table stands at the same marker, paragraph and offset with the same repeated rows. Null otherwise.
  // The rows the walk compares are then as they were wherever the edit changed none (unchanged), and
  // so are the heights, owners, blocks and footer its fit tests and cells read.
  const table::Placement::Passed* trusted(const Run& run, const Measured& m, std::size_t header,
                                          std::size_t footer_rows, double shift) const {
    const std::optional<table::Placement::Passed>& p = before_->passed;
    if (!p || p->run == 0 || p->run != earlier_passes_of(*run.resumed) || p->columns != run.column_rects.get() ||
        p->marker != m.marker || p->paragraph != m.paragraph || p->shift != shift || p->header != header ||
        p->footer_rows != footer_rows || m.owners != before_->cells->owners)
      return nullptr;
    return &*p;
  }
  // How far from fragment g on (its body rows from `row`) the walk may pass on `trust` alone: to the
  // first fragment past those the earlier run passed after their first, or the first whose rows or
  // next block hold a row the edit changed; g when not at all (the walk then looks at g itself). The
  // run's own frames there must hold nothing yet: none of them is made.
  std::size_t trusted_to(const Run& run, const table::Placement::Passed& trust, std::size_t g, std::size_t row,
                         std::span<const std::size_t> ends) const {
    const auto& frags = before_->fragments;
    const std::size_t end = std::min(trust.to, frags.size());
    if (g <= trust.from || g >= end) return g;
    const std::span<const PlacedRow> first(*frags[g].rows);
    if (first.size() <= trust.header || first[trust.header].row != row || first[trust.header].repeated) return g;
    const std::size_t frame = frags[g].place.frame;
    if (run.frames.last() > frame || run.shades.last() > frame) return g;
    // The first row from `row` on that the edit changed; with none, the rest is the earlier one's
    // (rest_as_before), and the walk stops.
    const auto changed = std::lower_bound(changed_.begin(), changed_.end(), row);
    if (changed == changed_.end()) return g;
    // Fragment k passes while its rows and its next block end at or before that row.
    const auto passes = [&](std::size_t k) {
      const std::span<const PlacedRow> rows(*frags[k].rows);
      const std::size_t to_row = static_cast<std::size_t>(rows[rows.size() - trust.footer_rows - 1].row) + 1;
      const auto block = first_end_from(ends, to_row);
      return block != ends.end() && *block == to_row && block + 1 != ends.end() && *(block + 1) <= *changed;
    };
    std::size_t lo = g, hi = end;  // fragments before lo pass; none from hi on is asked
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (passes(mid))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // The earlier placement's fragment in frame place.frame, column place.column.
  const table::Placement::Fragment* fragment_at(const FragmentPlace& place) const {
    const std::optional<std::size_t> at = fragment_index(place);
    return at ? &before_->fragments[*at] : nullptr;
  }
  // Its index among the earlier placement's fragments. The placement asks for them frame after
  // frame: the search starts where the last one ended when the fragments before that lie in earlier
  // frames, and the whole list is searched only when the frame asked for lies further on.
  std::optional<std::size_t> fragment_index(const FragmentPlace& place) const {
    const table::Placement::Fragments& frags = before_->fragments;
    std::size_t g = hint_;
    constexpr std::size_t kSteps = 4;
    if (g <= frags.size() && (g == 0 || frags[g - 1].place.frame < place.frame)) {
      for (std::size_t k = 0; k < kSteps && g < frags.size() && frags[g].place.frame < place.frame; ++k) ++g;
      if (g < frags.size() && frags[g].place.frame < place.frame) g = frags.first_in_frame(place.frame);
    } else {
      g = frags.first_in_frame(place.frame);
    }
    hint_ = g;
    for (; g < frags.size() && frags[g].place.frame == place.frame; ++g)
      if (frags[g].place.column == place.column) return g;
    return std::nullopt;
  }

  // The fragment the earlier frame place.frame holds in this column, as the paragraph loop left it,
  // when the fragment of `rows` standing at `place` (the table's left x at `left`) stands where the
  // earlier placement's did, with the same rows at the same y, each as tall as it was and `keeps` (a
  // row's index) past the rows `known` took, and the earlier fragment holds their cells, first and
  // last as emit would make them; null otherwise. same() and relaid() ask it, each with its own test
  // of the rows.
  template <class Keeps>
  const table::TableFrag* earlier_fragment(const Run& run, const Measured& m, std::span<const PlacedRow> rows,
                                           const FragmentPlace& place, double left,
                                           const std::optional<Known>& known, Keeps&& keeps) {
    if (rows.empty()) return nullptr;
    const table::Placement::Fragment* it = fragment_at(place);
    if (!it) return nullptr;
    const FragmentPlace& was = it->place;
    if (was.top != place.top || was.bottom != place.bottom || was.column_x0 != place.column_x0 ||
        was.column_x1 != place.column_x1 || was.first != place.first || was.last != place.last || it->left != left ||
        !it->rows || it->rows->size() != rows.size())
      return nullptr;
    const Known taken = known && known->fragment == it && known->rows <= rows.size() ? *known : Known{};
    std::size_t starting = taken.starting;  // the cells the fragment holds, and its first and last
    for (std::size_t i = taken.rows; i < rows.size(); ++i) {
      const PlacedRow& a = (*it->rows)[i];
      const PlacedRow& b = rows[i];
      if (a.row != b.row || a.y != b.y || a.repeated != b.repeated) return nullptr;
      const std::size_t r = static_cast<std::size_t>(b.row);
      if (before_->heights[r] != m.heights[r] || !keeps(r)) return nullptr;
      starting += m.owners->starting(r);
    }
    if (place.frame >= run.specs.size()) return nullptr;
    const FrameList& earlier = earlier_frames(*run.resumed);
    if (place.frame >= earlier.size()) return nullptr;
    const FrameText& frame = earlier[place.frame];
    // The fragment as the paragraph loop left it, before finishing moved it (a frame justified
    // vertically).
    const FrameText& set = frame.unfinished.held ? frame.unfinished.held->frame : frame;
    const table::TableFrag* frag = nullptr;
    for (const table::TableFrag& t : set.tables)
      if (t.table == m.table->id && t.column == place.column) {
        frag = &t;
        break;
      }
    if (!frag || frag->first != place.first || frag->last != place.last || frag->cells.size() != starting ||
        !(frag->bounds == Rect{left, place.top, left + m.edges.back(), place.bottom}))
      return nullptr;
    // The very rows: a placement the composition took over where the frames moved on names other
    // frames than those now holding its fragments.
    return ends_with_cells(m, rows, *frag) ? frag : nullptr;
  }

  // What rows_ahead and whole both ask of the earlier placement's fragment in the column the cursor
  // stands in: the column gives the same room, the fragment starts where it started (`placed`, then
  // body row `from_row` at `y`), its body rows end with a block of `ends` where `body_end` says
  // (from the fragment, its rows and the index of the first after `placed`: the index past them, or
  // none), they, the header and the footer are as tall as they were and drawn alike, and they fit
  // with the footer below them, clear of the fit test's rounding: a block placed only because it
  // stood at the top of an empty column is tried again as it was.
  struct Match {
    const table::Placement::Fragment* fragment = nullptr;
    std::span<const PlacedRow> rows;  // all of the fragment's rows
    std::size_t start = 0;            // in `rows`, the first after `placed`
    std::size_t end = 0;              // in `rows`, past the body rows
    std::size_t to_row = 0;           // the row past the body rows
    std::size_t block = 0;            // in `ends`, the block the body rows end with
    std::size_t starting = 0;         // the cells starting in `placed` and the body rows
  };
  template <class BodyEnd>
  std::optional<Match> matching_fragment(const Run& run, const Measured& m, const FragmentPlace& place,
                                         double room_bottom, std::span<const PlacedRow> placed, double y,
                                         std::size_t from_row, std::span<const std::size_t> ends,
                                         double footer, const BodyEnd& body_end) const {
    if (!rows_known_ || run.cursor.split) return std::nullopt;
    const table::Placement::Fragment* was = fragment_at(place);
    if (!was || was->place.top != place.top || was->place.column_x0 != place.column_x0 ||
        was->place.column_x1 != place.column_x1 || was->place.first != place.first ||
        was->room_bottom != room_bottom || !was->rows || was->rows->size() <= placed.size())
      return std::nullopt;
    const std::span<const PlacedRow> rows(*was->rows);
    for (std::size_t i = 0; i < placed.size(); ++i)
      if (rows[i].row != placed[i].row || rows[i].y != placed[i].y || rows[i].repeated != placed[i].repeated)
        return std::nullopt;
    const std::size_t start = placed.size();
    if (rows[start].row != from_row || rows[start].repeated || rows[start].y != y) return std::nullopt;
    const std::optional<std::size_t> j = body_end(*was, rows, start);
    if (!j) return std::nullopt;
    const std::size_t to_row = from_row + (*j - start);
    if (!unchanged(0, m.header_rows) || !unchanged(from_row, to_row) || !unchanged(m.footer_from, m.rows))
      return std::nullopt;
    const auto end = first_end_from(ends, to_row);
    if (end == ends.end() || *end != to_row) return std::nullopt;
    if (!(room_bottom + kFit - 1e-6 >= rows[*j - 1].y + m.heights[to_row - 1] + footer)) return std::nullopt;
    const std::vector<std::size_t>& before = m.owners->starts_before;
    Match out;
    out.fragment = was;
    out.rows = rows;
    out.start = start;
    out.end = *j;
    out.to_row = to_row;
    out.block = static_cast<std::size_t>(end - ends.begin());
    out.starting = (before[start] - before[0]) + (before[to_row] - before[from_row]);
    return out;
  }

  // Whether row r's slots have the owners they had, each owner drawn alike with the layout it had.
  bool row_alike(const Measured& m, std::size_t r) {
    if (m.alike_to && m.alike_to == before_->cells.get() && m.rows_alike.size() == m.rows) return m.rows_alike[r];
    if (alike_.empty()) alike_.assign(m.rows, 2);
    std::uint8_t& known = alike_[r];
    if (known == 2) {
      const Table& was = *before_->cells->table;
      const Table& now = *m.table;
      known = 1;
      for (std::size_t c = 0; c < m.cols && known; ++c) {
        const std::size_t slot = r * m.cols + c;
        const CellPos owner = m.owner(slot);
        if (before_->cells->owners->slots[slot] != owner) {
          known = 0;
          break;
        }
        const std::size_t o = owner.row * m.cols + owner.col;
        if (o >= now.cells.size() || o >= was.cells.size() || m.cells->layouts[o] != before_->cells->layouts[o] ||
            !(&was == &now || draws_alike(was.cells[o], now.cells[o])))
          known = 0;
      }
    }
    return known == 1;
  }

  // Whether rows [from, to) are all as tall as they were, drawn alike or not.
  bool as_tall(const Measured& m, std::size_t from, std::size_t to) const {
    for (std::size_t r = from; r < to; ++r)
      if (!(before_->heights[r] == m.heights[r])) return false;
    return true;
  }

  // Whether rows [from, to) are all as tall as they were and drawn alike.
  bool unchanged(std::size_t from, std::size_t to) const {
    if (from >= to) return true;
    const auto at = std::lower_bound(changed_.begin(), changed_.end(), from);
    return at == changed_.end() || *at >= to;
  }

  const table::Placement* before_ = nullptr;
  bool whole_frames_ = true;
  // The rows taller or shorter than they were or drawn otherwise, ascending; rows_known_ false when
  // rows_ahead takes nothing.
  std::vector<std::size_t> changed_;
  bool rows_known_ = false;
  std::vector<std::uint8_t> alike_;  // per row: 0 changed, 1 alike, 2 not looked at yet
  // Where fragment_index found the first fragment in or after the frame it was last asked for.
  mutable std::size_t hint_ = 0;
};

// The earlier composition's placement of table t, for a resumed run.
const table::Placement* earlier_placement(const Run& run, const Table& t) {
  if (!run.resumed || !run.earlier_tables) return nullptr;
  for (const table::EarlierCells& e : *run.earlier_tables) {
    if (e.table->id != t.id) continue;
    const table::Placement* p = e.placement.get();
    return p && p->cells && p->cells->table == e.table.get() ? p : nullptr;
  }
  return nullptr;
}

}  // namespace

TableOutcome place_table(Run& run, const Table& t, std::uint64_t marker, std::size_t p,
                         const attrs::ParaProps& para, Resumed* resumed) {
  constexpr TableOutcome failed{TableOutcome::Kind::failed, 0};
  Cursor& cur = run.cursor;
  Measured m;
  m.table = &t;
  m.rows = std::min(t.grid_rows(), t.rows.size());
  m.cols = t.columns.size();
  m.marker = marker;
  m.paragraph = p;
  if (m.rows == 0 || m.cols == 0 || !to_frame_with_columns(run)) return failed;
  m.owners = owners_for(run, t, p, m.rows, m.cols);
  if (m.owners->slots.size() < m.rows * m.cols || m.owners->starts_before.size() != m.rows + 1) return failed;
  while (m.header_rows < m.rows && t.rows[m.header_rows].kind == RowKind::header) ++m.header_rows;
  m.footer_from = m.rows;
  while (m.footer_from > m.header_rows && t.rows[m.footer_from - 1].kind == RowKind::footer) --m.footer_from;

  // Column widths: scaled down to the room between the indents, never up; placed by the alignment.
  ColumnRoom room = room_of(run);
  const double left_indent = clamp_offset(para.left_indent);
  const double right_indent = clamp_offset(para.right_indent);
  const double available = std::max(clamp_length(room.x1 - room.x0 - left_indent - right_indent), 1.0);
  std::vector<double> widths(m.cols);
  double total = 0;
  for (std::size_t c = 0; c < m.cols; ++c) total += widths[c] = clamp_length(t.columns[c].width);
  if (total > 0 && available < total) {
    const double k = available / total;
    total = 0;
    for (double& w : widths) total += w *= k;
  }
  m.edges.assign(m.cols + 1, 0);
  for (std::size_t c = 0; c < m.cols; ++c) m.edges[c + 1] = m.edges[c] + widths[c];
  total = m.edges.back();
  double offset = 0;
  switch (para.align) {
    case attrs::Align::center:
    case attrs::Align::centerJustified:
      offset = (available - total) / 2;
      break;
    case attrs::Align::right:
    case attrs::Align::rightJustified:
      offset = available - total;
      break;
    default:
      break;
  }
  const double shift = left_indent + std::max(offset, 0.0);
  m.left = room.x0 + shift;

  // The cells' footnotes are numbered where the table stands, for the page it starts on (and again for
  // the rows that go on to a page where numbering restarts, below).
  run.notes.number_table(run.document, t.id, run.specs[cur.frame].page_index);
  std::optional<std::uint64_t> numbered_for = notes::restart_key(run.document, run.specs[cur.frame].page_index);
  const std::size_t notes_before = run.notes.placed.size();
  lay_out_cells(run, m, p, run.specs[cur.frame]);
  const table::Placement* before = earlier_placement(run, t);
  if (!before || !size_rows_from(m, *before)) {
    m.rows_changed.reset();
    size_rows(m);
  }
  // Where this placement puts the rows, for the next composition after an edit; not kept when the
  // cells are laid out again on the way (the fragments before then had other cells).
  run.table_placements.erase(p);
  std::shared_ptr<table::Placement> placement;
  if (run.nesting == 0) placement = std::make_shared<table::Placement>();
  SameFragments same(run, m, before, para);
  double footer = 0;
  for (std::size_t r = m.footer_from; r < m.rows; ++r) footer += m.heights[r];

  const TableOptions& options = t.options;
  const bool table_at_top = !cur.band_top.has_value();
  double y = cur.band_top
                 ? *cur.band_top + cur.band_height + cur.band_aux2 + clamp_offset(options.space_before)
                 : room.top;
  if (!std::isfinite(y)) y = room.top;
  // Whether this column's rows began at its top: the table's first column when it starts there, every
  // continuation column (whose rows begin at its top, before any repeated header).
  bool rows_at_top = table_at_top && std::abs(y - room.top) <= 1e-6;
  double fragment_top = y;

  std::vector<PlacedRow> placed;
  // Rows placed for the first time take their cells' footnotes to this column.
  const auto place_rows = [&](std::size_t from, std::size_t to, bool repeated) {
    for (std::size_t r = from; r < to; ++r) {
      placed.push_back(PlacedRow{r, y, repeated});
      y += m.heights[r];
    }
    if (!repeated)
      for (const auto& [k, text] : row_notes(run, m, from, to)) run.notes.assign(k, cur.frame, cur.column, text);
  };
  bool emitted = false;
  // The rows of this column taken whole from the earlier placement (rows_ahead), to be compared no
  // more when the fragment is emitted.
  std::optional<SameFragments::Known> known;
  std::optional<std::uint64_t> first_frame, first_column;
  bool first_at_top = rows_at_top;
  // Emits the rows placed in this column, or `taken`, an earlier fragment's rows taken whole.
  const auto emit_here = [&](bool last, std::shared_ptr<const std::vector<PlacedRow>> taken = nullptr) {
    FragmentPlace place{static_cast<std::size_t>(cur.frame),
                        static_cast<std::uint32_t>(cur.column),
                        fragment_top,
                        y,
                        room.x0,
                        room.x1,
                        !emitted,
                        last};
    const std::span<const PlacedRow> rows = taken ? std::span<const PlacedRow>(*taken) : std::span<const PlacedRow>(placed);
    if (placement) {
      // Rows placed as the earlier placement's fragment there placed them share its list.
      if (!taken) taken = same.earlier_rows(place, rows);
      if (!taken) taken = std::make_shared<const std::vector<PlacedRow>>(placed);
      placement->fragments.push_back({place, m.left, std::move(taken), room.bottom});
    }
    const SameFragments::Found found = same.same(run, m, rows, place, m.left, known);
    const Line* line = found.frame_line;
    if (line)
      run.table_frames_shared.push(place.frame);
    else if (found.fragment)
      line = &table::emit_made(m, *found.fragment, place, run.frames);
    else if (const table::TableFrag* was = same.relaid(run, m, rows, place, m.left)) {
      line = &table::emit_relaid(m, *was, rows, place, run.frames);
      ++run.table_fragments_relaid;
    } else {
      line = &table::emit(m, rows, place, run.frames);
    }
    note_line(run, *line);
    if (!emitted) {
      first_frame = cur.frame;
      first_column = cur.column;
    }
    emitted = true;
  };

  place_rows(0, m.header_rows, false);
  // The blocks depend on the owners and regions alone: the earlier placement's serve when those are
  // its own.
  std::shared_ptr<const std::vector<std::size_t>> block_list;
  if (before && before->ends && same_shape(m, *before))
    block_list = before->ends;
  else
    block_list = std::make_shared<const std::vector<std::size_t>>(block_ends(m, m.header_rows, m.footer_from));
  const std::vector<std::size_t>& ends = *block_list;
  std::size_t block_from = m.header_rows;
  bool block_here = false;  // a body block was placed in this column
  // On from a column whose rows are emitted (or that took none) to the next one; an outcome when the
  // placement ends there.
  const auto next_column = [&]() -> std::optional<TableOutcome> {
    // Moving on whole, the table takes along the paragraphs before it that keep with it.
    if (!emitted)
      if (const std::optional<std::uint64_t> back = table_moves_on(run, p, table_at_top))
        return TableOutcome{TableOutcome::Kind::rewind, *back};
    // On in the next sub-column of a split region (below the region's top), else the next column:
    // past the last sub-column under a balancing limit, the try failed.
    if (!(cur.split && cur.split->has_text && cur.split->index + 1 < cur.split->count))
      if (const std::optional<std::uint64_t> back = split_try_failed(run))
        return TableOutcome{TableOutcome::Kind::rewind, *back};
    advance(run, false);
    if (!to_frame_with_columns(run)) return failed;
    room = room_of(run);
    m.left = room.x0 + shift;  // the widths stay, whatever the new column's width
    const bool below_region_top = cur.split && cur.band_top;
    y = fragment_top = below_region_top ? *cur.band_top + cur.band_height + cur.band_aux2 : room.top;
    if (!std::isfinite(y)) y = fragment_top = room.top;
    placed.clear();
    known.reset();
    block_here = false;
    rows_at_top = !below_region_top;
    // Rows going on to a page where footnote numbering restarts number their cells' notes there (all
    // of the table when nothing of it stays behind), and their cells are set again with those numbers.
    const std::optional<std::uint64_t> key = notes::restart_key(run.document, run.specs[cur.frame].page_index);
    const std::size_t renumber_from = emitted ? block_from * m.cols : 0;
    if (run.notes.places() && key != numbered_for && run.notes.table_has_notes(t.id, renumber_from)) {
      run.notes.number_table(run.document, t.id, run.specs[cur.frame].page_index, renumber_from);
      numbered_for = key;
      placement.reset();
      same = SameFragments(run, m, nullptr, para);
      lay_out_cells(run, m, p, run.specs[cur.frame]);
      size_rows(m);
      footer = 0;
      for (std::size_t r = m.footer_from; r < m.rows; ++r) footer += m.heights[r];
    }
    if (!emitted) {
      // The header rows start again here, with their footnotes.
      run.notes.rewind(run.notes.scope, run.notes.next, notes_before);
      first_at_top = true;
      place_rows(0, m.header_rows, false);
    } else if (options.repeat_header) {
      place_rows(0, m.header_rows, true);
    }
    return std::nullopt;
  };
  // Where this placement is kept for the next composition, with `fragments` of it made.
  const auto keep_placement = [&] {
    if (!placement) return;
    placement->cells = m.cells;
    placement->heights = std::move(m.heights);
    placement->edges = std::move(m.edges);
    placement->rows = m.rows;
    placement->cols = m.cols;
    placement->header_rows = m.header_rows;
    placement->footer_from = m.footer_from;
    placement->ends = std::move(block_list);
    run.table_placements.insert_or_assign(p, std::move(placement));
  };
  bool ended_whole = false;  // the last fragment was taken whole, its footer rows with it
  for (std::size_t b = 0; b < ends.size();) {
    if (!block_here) {
      const FragmentPlace here{static_cast<std::size_t>(cur.frame), static_cast<std::uint32_t>(cur.column),
                               fragment_top, y, room.x0, room.x1, !emitted, false};
      // A frame the rows go on into as they went before: the rest of the table, and of the story,
      // is the earlier composition's.
      if (resumed && emitted)
        if (const std::optional<std::size_t> k = same.rest_as_before(run, m, here, room.bottom, placed, y, block_from))
          if (std::optional<ParaInfo> went = settles_in_table(*resumed, run, p, marker)) {
            const table::Placement::Fragments& rest = before->fragments;
            if (placement) placement->fragments.append(rest, *k, rest.size());
            run.table_fragments_taken += rest.size() - *k;
            run.table_rows_settled += m.rows - block_from;
            keep_placement();
            went->start_frame = *first_frame;
            went->start_column = *first_column;
            went->at_column_top = first_at_top;
            run.paragraph_went(std::move(*went));
            return {TableOutcome::Kind::settled, 0};
          }
      // The frames the rows pass through as they went before, up to the rows the edit changed: each
      // fragment taken whole with its frame shared, at once, the cursor on in the frame after them.
      if (resumed && emitted)
        if (const auto passed = same.frames_ahead(run, m, here, room.bottom, placed, y, block_from, ends, footer,
                                                  options.repeat_footer, shift)) {
          const table::Placement::Fragments& frags = before->fragments;
          if (placement) {
            placement->fragments.append(frags, passed->from, passed->to);
            if (!placement->passed)
              placement->passed = table::Placement::Passed{passed->from,        passed->to,  passed->last_frame,
                                                           run.serial,          run.column_rects.get(),
                                                           m.marker,            m.paragraph, shift,
                                                           passed->header,      passed->footer_rows};
          }
          run.table_fragments_trusted += passed->trusted;
          // Each stands alone in its frame, so frames that follow one another without a gap are one
          // range, held at once.
          const std::size_t first = frags[passed->from].place.frame, last = frags[passed->to - 1].place.frame;
          if (last - first == passed->to - passed->from - 1)
            run.table_frames_shared.push(first, last + 1);
          else
            for (std::size_t g = passed->from; g < passed->to; ++g) run.table_frames_shared.push(frags[g].place.frame);
          run.table_rows_taken += passed->rows - (passed->to - passed->from) * placed.size();
          run.table_fragments_taken += passed->to - passed->from;
          run.table_fragments_passed += passed->to - passed->from;
          b = passed->next_block;
          block_from = ends[b - 1];
          cur.frame = passed->last_frame;
          if (const std::optional<TableOutcome> end = next_column()) return *end;
          continue;
        }
      if (const auto whole =
              same.whole(run, m, here, room.bottom, placed, y, block_from, ends, footer, options.repeat_footer)) {
        const table::Placement::Fragment& was = *whole->fragment;
        run.table_rows_taken += was.rows->size() - placed.size();
        ++run.table_fragments_taken;
        y = was.place.bottom;
        b = whole->next_block;
        block_from = ends[b - 1];
        known = SameFragments::Known{was.rows->size(), &was, whole->starting};
        if (was.place.last) {
          emit_here(true, was.rows);
          ended_whole = true;
          break;
        }
        emit_here(false, was.rows);
        if (const std::optional<TableOutcome> end = next_column()) return *end;
        continue;
      }
      if (const auto ahead = same.rows_ahead(run, m, here, room.bottom, placed, y, block_from, ends, footer)) {
        placed.insert(placed.end(), ahead->rows.begin(), ahead->rows.end());
        y = ahead->y;
        block_here = true;
        b = ahead->next_block;
        block_from = ends[b - 1];
        known = SameFragments::Known{placed.size(), ahead->fragment, ahead->starting};
        run.table_rows_taken += ahead->rows.size();
        continue;
      }
    }
    double block = 0;
    for (std::size_t r = block_from; r < ends[b]; ++r) block += m.heights[r];
    // The footer rows' footnotes take their room wherever the footer may go, as its height does.
    std::vector<std::pair<std::uint64_t, notes::NoteText>> fresh = row_notes(run, m, block_from, ends[b]);
    if (m.footer_from < m.rows)
      for (auto& note : row_notes(run, m, m.footer_from, m.rows)) fresh.push_back(std::move(note));
    const bool fits = room.bottom - notes_room(run, fresh) + kFit >= y + block + footer;
    if (fits || (!block_here && rows_at_top && room.bottom + kFit >= y + block)) {
      place_rows(block_from, ends[b], false);
      block_here = true;
      block_from = ends[b];
      ++b;
      continue;
    }
    if (!block_here && rows_at_top) return failed;  // taller than an empty column
    if (block_here) {
      if (options.repeat_footer && m.footer_from < m.rows) place_rows(m.footer_from, m.rows, true);
      emit_here(false);
    }
    if (const std::optional<TableOutcome> end = next_column()) return *end;
  }
  if (!ended_whole) {
    place_rows(m.footer_from, m.rows, false);
    emit_here(true);
  }

  cur.band_top = y;
  cur.band_height = 0;
  cur.band_aux = 0;
  cur.band_aux2 = clamp_offset(options.space_after);
  keep_placement();

  ParaInfo info;
  info.start_frame = *first_frame;
  info.start_column = *first_column;
  info.end_frame = cur.frame;
  info.end_column = cur.column;
  info.lines = 1;
  info.last_lines = 1;
  info.segments = 1;
  info.first_segment = 1;
  info.last_segment = 1;
  info.keep_first = 1;
  info.keep_last = 1;
  info.keep_with_next = para.keep_with_next;
  info.at_column_top = first_at_top;
  run.paragraph_went(std::move(info));
  return {};
}

}  // namespace qv::compose::detail

namespace qv::compose::table {

std::shared_ptr<const OwnerGrid> OwnerGrid::of(const Table& t, std::size_t rows, std::size_t cols) {
  auto grid = std::make_shared<OwnerGrid>();
  grid->slots = t.owners();
  if (grid->slots.size() < rows * cols) return grid;
  grid->starts_before.assign(rows + 1, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t starting = 0;
    for (std::size_t c = 0; c < cols; ++c) starting += grid->slots[r * cols + c] == CellPos{r, c};
    grid->starts_before[r + 1] = grid->starts_before[r] + starting;
  }
  return grid;
}

}  // namespace qv::compose::table
