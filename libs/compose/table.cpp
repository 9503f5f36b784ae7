// Table placement: cell texts, column widths, row heights, unbreakable blocks and the breaking of a
// table's rows across columns (see detail/table.hpp).
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "compose/compose.hpp"
#include "compose/detail/flow.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/table.hpp"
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
         same_story_content(a.text, b.text);
}

// Composes every cell's text into one frame as wide as its columns less its insets, or takes the
// cells over from this run's last placement of paragraph p when that had the same table, edges and
// page.
void lay_out_cells(Run& run, Measured& m, std::size_t p, const FrameSpec& host) {
  const Table& t = *m.table;
  ComposeOptions options;
  options.page = run.options.page ? run.options.page : host.page_index;
  options.page_name =
      run.options.page_name ? run.options.page_name : std::optional<std::string>(host.page_name);
  options.running = run.options.running;
  options.xrefs = run.options.xrefs;
  options.shape_ahead = false;  // many small stories: helpers would cost more than they save
  // The numbers the host gave the cells' footnotes, read off slot by slot in the same order.
  std::vector<std::uint32_t> numbers;
  for (std::size_t slot = 0; slot < m.rows * m.cols; ++slot) {
    const auto [from, to] = run.notes.cell_notes(t.id, slot);
    numbers.insert(numbers.end(), run.notes.numbers.begin() + static_cast<std::ptrdiff_t>(from),
                   run.notes.numbers.begin() + static_cast<std::ptrdiff_t>(to));
  }
  if (const auto known = run.laid_tables.find(p); known != run.laid_tables.end()) {
    const table::LaidCells& k = *known->second;
    if (k.table == &t && k.edges == m.edges && k.page == options.page && k.page_name == options.page_name &&
        k.left_page == host.left_page && k.note_numbers == numbers) {
      m.cells = known->second;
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
          k.left_page == host.left_page && k.note_numbers == numbers && k.layouts.size() == m.rows * m.cols &&
          e.table->columns.size() == m.cols && std::min(e.table->grid_rows(), e.table->rows.size()) == m.rows) {
        earlier = &k;
        earlier_table = e.table.get();
      }
      break;
    }
  const std::vector<CellPos> earlier_owners = earlier && earlier_table != &t ? earlier_table->owners() : std::vector<CellPos>{};
  auto laid = std::make_shared<table::LaidCells>();
  laid->table = &t;
  laid->edges = m.edges;
  laid->page = options.page;
  laid->page_name = options.page_name;
  laid->left_page = host.left_page;
  laid->note_numbers = numbers;
  laid->layouts.assign(m.rows * m.cols, nullptr);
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
  for (std::size_t r = 0; r < m.rows; ++r) {
    for (std::size_t c = 0; c < m.cols; ++c) {
      const std::size_t slot = r * m.cols + c;
      if (m.owners[slot] != CellPos{r, c}) continue;
      const Cell& cell = t.cells[slot];
      if (earlier && earlier->layouts[slot] &&
          (earlier_table == &t ||
           (earlier_owners.size() > slot && earlier_owners[slot] == m.owners[slot] &&
            lays_out_alike(earlier_table->cells[slot], cell, c, m.cols)))) {
        laid->layouts[slot] = earlier->layouts[slot];
        continue;
      }
      const std::size_t cs = clipped_span(cell.col_span, c, m.cols);
      const double inset_l = clamp_offset(cell.insets[1]);
      const double inset_r = clamp_offset(cell.insets[3]);
      const double inset_b = clamp_offset(cell.insets[2]);
      const double width = std::max(m.edges[c + cs] - m.edges[c] - inset_l - inset_r, 1.0);
      const auto [from, to] = run.notes.cell_notes(t.id, slot);
      const bool shared_text = from == to && cell.text.shared().use_count() > 1;
      const Alike key{&*cell.text, std::isfinite(width) ? width : 1.0, inset_b};
      if (shared_text) {
        if (const auto same = alike.find(key); same != alike.end()) {
          laid->layouts[slot] = same->second;
          continue;
        }
      }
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
      auto shared = std::make_shared<const CellLayout>(std::move(layout));
      if (shared_text) alike.emplace(key, shared);
      laid->layouts[slot] = std::move(shared);
    }
  }
  m.cells = laid;
  run.laid_tables.insert_or_assign(p, std::move(laid));
}

double cell_need(const Measured& m, std::size_t slot) {
  const Cell& cell = m.table->cells[slot];
  const double need = m.layout(slot).height + clamp_offset(cell.insets[0]) + clamp_offset(cell.insets[2]);
  return std::isfinite(need) ? need : 0.0;
}

// Row heights: exact rows as set, atLeast rows as tall as their one-row cells need; then each cell over
// several rows adds what it lacks to its last atLeast row.
void size_rows(Measured& m) {
  const Table& t = *m.table;
  m.heights.assign(m.rows, 0);
  for (std::size_t r = 0; r < m.rows; ++r) {
    const Row& row = t.rows[r];
    double h = clamp_length(row.height);
    if (row.mode == RowHeightMode::atLeast) {
      for (std::size_t c = 0; c < m.cols; ++c) {
        const std::size_t slot = r * m.cols + c;
        if (m.owners[slot] != CellPos{r, c} || t.cells[slot].row_span > 1) continue;
        h = std::max(h, cell_need(m, slot));
      }
    }
    m.heights[r] = clamp_length(h);
  }
  for (std::size_t r = 0; r < m.rows; ++r) {
    for (std::size_t c = 0; c < m.cols; ++c) {
      const std::size_t slot = r * m.cols + c;
      if (m.owners[slot] != CellPos{r, c} || t.cells[slot].row_span < 2) continue;
      const std::size_t rs = clipped_span(t.cells[slot].row_span, r, m.rows);
      double spanned = 0;
      for (std::size_t k = r; k < r + rs; ++k) spanned += m.heights[k];
      const double need = cell_need(m, slot);
      if (!(need > spanned)) continue;
      for (std::size_t k = r + rs; k-- > r;) {
        if (t.rows[k].mode != RowHeightMode::atLeast) continue;
        m.heights[k] = clamp_length(m.heights[k] + (need - spanned));
        break;
      }
    }
  }
}

// The ends of the blocks of body rows [from, to) that may not be separated: a block grows while a cell
// starting inside it reaches below its end.
std::vector<std::size_t> block_ends(const Measured& m, std::size_t from, std::size_t to) {
  const Table& t = *m.table;
  std::vector<std::size_t> ends;
  std::size_t r = from;
  while (r < to) {
    std::size_t end = r + 1;
    for (std::size_t s = r; s < end && s < to; ++s) {
      for (std::size_t c = 0; c < m.cols; ++c) {
        const std::size_t slot = s * m.cols + c;
        if (m.owners[slot] != CellPos{s, c}) continue;
        end = std::max(end, s + clipped_span(t.cells[slot].row_span, s, m.rows));
      }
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
      if (m.owners[slot] != CellPos{r, c}) continue;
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

}  // namespace

TableOutcome place_table(Run& run, const Table& t, std::uint64_t marker, std::size_t p,
                         const attrs::ParaProps& para) {
  constexpr TableOutcome failed{TableOutcome::Kind::failed, 0};
  Cursor& cur = run.cursor;
  Measured m;
  m.table = &t;
  m.rows = std::min(t.grid_rows(), t.rows.size());
  m.cols = t.columns.size();
  m.marker = marker;
  m.paragraph = p;
  if (m.rows == 0 || m.cols == 0 || !to_frame_with_columns(run)) return failed;
  m.owners = t.owners();
  if (m.owners.size() < m.rows * m.cols) return failed;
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
  size_rows(m);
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
  std::optional<std::uint64_t> first_frame, first_column;
  bool first_at_top = rows_at_top;
  const auto emit_here = [&](bool last) {
    FragmentPlace place{static_cast<std::size_t>(cur.frame),
                        static_cast<std::uint32_t>(cur.column),
                        fragment_top,
                        y,
                        room.x0,
                        room.x1,
                        !emitted,
                        last};
    const Line& line = table::emit(m, placed, place, run.frames);
    note_line(run, line);
    if (!emitted) {
      first_frame = cur.frame;
      first_column = cur.column;
    }
    emitted = true;
  };

  place_rows(0, m.header_rows, false);
  const std::vector<std::size_t> ends = block_ends(m, m.header_rows, m.footer_from);
  std::size_t block_from = m.header_rows;
  bool block_here = false;  // a body block was placed in this column
  for (std::size_t b = 0; b < ends.size();) {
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
    // Moving on whole, the table takes along the paragraphs before it that keep with it.
    if (!emitted)
      if (const std::optional<std::uint64_t> back = table_moves_on(run, p, table_at_top))
        return {TableOutcome::Kind::rewind, *back};
    // On in the next sub-column of a split region (below the region's top), else the next column:
    // past the last sub-column under a balancing limit, the try failed.
    if (!(cur.split && cur.split->has_text && cur.split->index + 1 < cur.split->count))
      if (const std::optional<std::uint64_t> back = split_try_failed(run)) return {TableOutcome::Kind::rewind, *back};
    advance(run, false);
    if (!to_frame_with_columns(run)) return failed;
    room = room_of(run);
    m.left = room.x0 + shift;  // the widths stay, whatever the new column's width
    const bool below_region_top = cur.split && cur.band_top;
    y = fragment_top = below_region_top ? *cur.band_top + cur.band_height + cur.band_aux2 : room.top;
    if (!std::isfinite(y)) y = fragment_top = room.top;
    placed.clear();
    block_here = false;
    rows_at_top = !below_region_top;
    // Rows going on to a page where footnote numbering restarts number their cells' notes there (all
    // of the table when nothing of it stays behind), and their cells are set again with those numbers.
    const std::optional<std::uint64_t> key = notes::restart_key(run.document, run.specs[cur.frame].page_index);
    const std::size_t renumber_from = emitted ? block_from * m.cols : 0;
    if (run.notes.places() && key != numbered_for && run.notes.table_has_notes(t.id, renumber_from)) {
      run.notes.number_table(run.document, t.id, run.specs[cur.frame].page_index, renumber_from);
      numbered_for = key;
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
  }
  place_rows(m.footer_from, m.rows, false);
  emit_here(true);

  cur.band_top = y;
  cur.band_height = 0;
  cur.band_aux = 0;
  cur.band_aux2 = clamp_offset(options.space_after);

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
