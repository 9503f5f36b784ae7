#include "doc/tables/table.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "doc/story/markers.hpp"

namespace qv {
namespace {

std::string table_num(std::uint64_t v) { return std::to_string(v); }

std::string table_prefix(std::uint64_t id) { return "table " + table_num(id) + ": "; }

std::expected<void, std::string> table_fail(std::string message) { return std::unexpected(std::move(message)); }

// A span as the queries read it: 0 counts as 1.
std::uint64_t span_of(std::uint32_t span) { return span == 0 ? 1 : span; }

// The table the constructors start from, with counts in the width of a vector index.
Table make_table(std::uint64_t id, std::size_t header_rows, std::size_t body_rows, std::size_t footer_rows,
                 std::size_t columns, double width) {
  Table t;
  t.id = id;
  body_rows = std::max<std::size_t>(body_rows, 1);
  columns = std::max<std::size_t>(columns, 1);
  t.rows.reserve(header_rows + body_rows + footer_rows);
  t.rows.insert(t.rows.end(), header_rows, Row{3, RowHeightMode::atLeast, RowKind::header});
  t.rows.insert(t.rows.end(), body_rows, Row{3, RowHeightMode::atLeast, RowKind::body});
  t.rows.insert(t.rows.end(), footer_rows, Row{3, RowHeightMode::atLeast, RowKind::footer});
  double column_width = width / static_cast<double>(columns);
  // Written so that NaN takes the 3 pt too.
  if (!std::isfinite(column_width) || !(column_width >= 3)) column_width = 3;
  t.columns.assign(columns, Column{column_width});
  t.cells.resize(t.rows.size() * columns);
  return t;
}

}  // namespace

std::optional<CellStroke> AltStrokes::uniform_stroke() const {
  if (skip_first != 0 || skip_last != 0) return std::nullopt;
  if (first == 0) return next != 0 ? std::optional<CellStroke>(next_stroke) : std::nullopt;
  if (next == 0) return first_stroke;
  if (first_stroke == next_stroke) return first_stroke;
  return std::nullopt;
}

Cell Cell::with_text(std::string_view text, const ParaFormat& para) {
  Cell cell;
  cell.text = Story::with_text(StoryId{}, text, para);
  return cell;
}

Table Table::new_(std::uint64_t id, std::uint32_t body_rows, std::uint32_t columns, std::uint32_t header_rows,
                  std::uint32_t footer_rows, double width) {
  return make_table(id, header_rows, body_rows, footer_rows, columns, width);
}

Table Table::from_strings(std::uint64_t id, const std::vector<std::vector<std::string>>& rows, const ParaFormat& para,
                          const CharFormat& chars, double width) {
  std::size_t columns = 1;
  for (const std::vector<std::string>& row : rows) columns = std::max(columns, row.size());
  Table t = make_table(id, 0, rows.size(), 0, columns, width);
  ParaFormat cell_para = para;
  cell_para.table.reset();
  const auto made = [&](std::string_view text) {
    Story story;
    story.paras[0] = cell_para;
    story.chars[0].format() = chars;
    story.insert_with_raw(0, text, chars);
    return story;
  };
  // The cells given an empty string (most of a sparse sheet's) share one text until edited.
  const CellText empty = cell_para == ParaFormat{} && chars == CharFormat{} ? CellText() : CellText(made({}));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string text = story::strip_table_marks(rows[r][c]);
      t.cells[r * columns + c].text = text.empty() ? empty : CellText(made(text));
    }
  }
  return t;
}

std::size_t Table::grid_rows() const {
  const std::size_t cols = columns.size();
  if (cols == 0) return 0;
  return std::min(rows.size(), cells.size() / cols);
}

namespace {

// owners() on a grid where some cell's area reaches into a slot an earlier cell already claimed
// (only a damaged table has one): sets every slot of `owner`, which holds grid × columns slots.
void claim_overlapping(const Table& t, std::size_t grid, std::vector<CellPos>& owner) {
  const std::size_t cols = t.columns.size();
  // Per row, the next column at or after c whose slot is unclaimed: next[r × (cols + 1) + c], with
  // path halving, cols standing for "none". A slot is unclaimed while its entry points at itself.
  // Claiming skips what earlier cells took, so overlapping areas in a damaged table cost no more
  // than the grid: an owner's area takes its own column's slots below it, so the rows that owners
  // walk add up to at most one per slot.
  const std::size_t stride = cols + 1;
  std::vector<std::size_t> next(grid * stride);
  for (std::size_t r = 0; r < grid; ++r) {
    for (std::size_t c = 0; c <= cols; ++c) next[r * stride + c] = c;
  }
  const auto find = [&](std::size_t r, std::size_t c) {
    std::size_t* row = next.data() + r * stride;
    while (row[c] != c) {
      row[c] = row[row[c]];
      c = row[c];
    }
    return c;
  };

  for (std::size_t r = 0; r < grid; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (next[r * stride + c] != c) continue;  // covered by an earlier cell
      const Cell& cell = t.cells[r * cols + c];
      const std::size_t row_end = static_cast<std::size_t>(std::min<std::uint64_t>(grid, r + span_of(cell.row_span)));
      const std::size_t col_end = static_cast<std::size_t>(std::min<std::uint64_t>(cols, c + span_of(cell.col_span)));
      for (std::size_t rr = r; rr < row_end; ++rr) {
        for (std::size_t cc = find(rr, c); cc < col_end; cc = find(rr, cc + 1)) {
          owner[rr * cols + cc] = CellPos{r, c};
          next[rr * stride + cc] = cc + 1;
        }
      }
    }
  }
}

}  // namespace

std::vector<CellPos> Table::owners() const {
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  // Sized once and written through a pointer: a push_back per slot, each a call with its own
  // capacity check in the unoptimised sanitized build, took a quarter of the time of an imported
  // table's merges there.
  std::vector<CellPos> owner(grid * cols);
  CellPos* slot = owner.data();
  for (std::size_t r = 0; r < grid; ++r) {
    for (std::size_t c = 0; c < cols; ++c) *slot++ = CellPos{r, c};
  }
  if (owner.empty()) return owner;

  // Only a cell of more than one slot claims another's. Its area lies after it in row order, where
  // no cell has claimed anything yet, so a slot there that no longer owns itself was claimed by an
  // earlier area: the areas overlap, and the claim is made again by the walk that skips claimed
  // slots in a bounded number of steps. Otherwise (every table that passes check()) each area is
  // taken whole, and a slot is written at most once.
  const auto self = [&](std::size_t i) { return owner[i] == CellPos{i / cols, i % cols}; };
  bool overlap = false;
  cells.read_each(owner.size(), [&](std::size_t i, const Cell& cell) {
    if (overlap || (cell.row_span <= 1 && cell.col_span <= 1) || !self(i)) return;
    const std::size_t r = i / cols, c = i % cols;
    const std::size_t row_end = static_cast<std::size_t>(std::min<std::uint64_t>(grid, r + span_of(cell.row_span)));
    const std::size_t col_end = static_cast<std::size_t>(std::min<std::uint64_t>(cols, c + span_of(cell.col_span)));
    for (std::size_t rr = r; rr < row_end && !overlap; ++rr) {
      for (std::size_t cc = c; cc < col_end; ++cc) {
        const std::size_t at = rr * cols + cc;
        if (at == i) continue;
        if (!self(at)) {
          overlap = true;
          break;
        }
        owner[at] = CellPos{r, c};
      }
    }
  });
  // The walk writes every slot, each claimed by its owner or by itself.
  if (overlap) claim_overlapping(*this, grid, owner);
  return owner;
}

std::vector<CellRegion> Table::regions() const {
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  std::vector<CellRegion> out;
  if (cols == 0) return out;
  cells.read_each(grid * cols, [&](std::size_t i, const Cell& cell) {
    if (cell.row_span <= 1 && cell.col_span <= 1) return;
    const std::size_t r = i / cols, c = i % cols;
    const std::uint64_t row_span = std::min<std::uint64_t>(span_of(cell.row_span), grid - r);
    const std::uint64_t col_span = std::min<std::uint64_t>(span_of(cell.col_span), cols - c);
    if (row_span > 1 || col_span > 1) {
      out.push_back(CellRegion{r, c, static_cast<std::uint32_t>(row_span), static_cast<std::uint32_t>(col_span)});
    }
  });
  return out;
}

std::vector<CellPos> Table::selected_owners(const CellRange& range) const {
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  if (range.r0 >= grid || range.c0 >= cols) return {};
  const std::size_t r1 = std::min<std::size_t>(range.r1, grid - 1);
  const std::size_t c1 = std::min<std::size_t>(range.c1, cols - 1);
  if (range.r0 > r1 || range.c0 > c1) return {};
  const std::vector<CellPos> owner = owners();
  std::vector<CellPos> out;
  for (std::size_t r = range.r0; r <= r1; ++r) {
    for (std::size_t c = range.c0; c <= c1; ++c) out.push_back(owner[r * cols + c]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string Table::plain_text() const {
  const std::size_t cols = columns.size();
  const std::size_t grid = grid_rows();
  std::string out;
  for (std::size_t r = 0; r < grid; ++r) {
    if (r > 0) out.push_back('\n');
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) out.push_back('\t');
      append_cell_text(out, r * cols + c);
    }
  }
  return out;
}

void Table::append_cell_text(std::string& out, std::size_t slot) const {
  if (slot >= cells.size()) return;
  const std::size_t start = out.size();
  out += cells[slot].text->text;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\n', ' ');
}

std::expected<void, DocError> Table::check() const {
  if (auto ok = check_nested(0); !ok) return std::unexpected(DocError::other(std::move(ok.error())));
  return {};
}

std::expected<void, std::string> Table::check_nested(int depth) const {
  const std::size_t row_count = rows.size();
  const std::size_t cols = columns.size();
  if (row_count == 0 || cols == 0) return table_fail(table_prefix(id) + "no rows or columns");
  std::size_t slots = 0;
  if (__builtin_mul_overflow(row_count, cols, &slots) || cells.size() != slots) {
    return table_fail(table_prefix(id) + table_num(cells.size()) + " cells for " + table_num(row_count) + "×" + table_num(cols));
  }

  // Header rows lead, footer rows trail, body rows between.
  std::size_t body_start = 0;
  while (body_start < row_count && rows[body_start].kind == RowKind::header) ++body_start;
  std::size_t body_end = row_count;
  while (body_end > body_start && rows[body_end - 1].kind == RowKind::footer) --body_end;
  for (std::size_t r = body_start; r < body_end; ++r) {
    if (rows[r].kind != RowKind::body) return table_fail(table_prefix(id) + "header/footer rows out of order");
  }

  // Merged cells: inside the grid (the sums are 64-bit, so a span near 2^32 cannot wrap into it) and
  // not overlapping. The slot map is made at the first merged cell; each slot is marked at most once
  // before an overlap stops the check, so this costs no more than the grid.
  std::vector<bool> taken;
  for (std::size_t r = 0; r < row_count; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      const Cell& cell = cells[r * cols + c];
      if (cell.row_span == 0 || cell.col_span == 0) {
        return table_fail(table_prefix(id) + "zero span at " + table_num(r) + "," + table_num(c));
      }
      if (cell.row_span == 1 && cell.col_span == 1) continue;
      const std::uint64_t row_end = std::uint64_t{r} + cell.row_span;
      const std::uint64_t col_end = std::uint64_t{c} + cell.col_span;
      if (row_end > row_count || col_end > cols) {
        return table_fail(table_prefix(id) + "span out of bounds at " + table_num(r) + "," + table_num(c));
      }
      if (taken.empty()) taken.resize(slots);
      for (std::size_t rr = r; rr < row_end; ++rr) {
        for (std::size_t cc = c; cc < col_end; ++cc) {
          if (taken[rr * cols + cc]) {
            return table_fail(table_prefix(id) + "overlapping merged cells at " + table_num(rr) + "," + table_num(cc));
          }
          taken[rr * cols + cc] = true;
        }
      }
    }
  }

  for (const Cell& cell : cells) {
    if (auto ok = cell.text->check_nested(depth + 1); !ok) return ok;
  }
  return {};
}

TableOptions::TableOptions() = default;
TableOptions::TableOptions(const TableOptions&) = default;
TableOptions::TableOptions(TableOptions&&) noexcept = default;
TableOptions& TableOptions::operator=(const TableOptions&) = default;
TableOptions& TableOptions::operator=(TableOptions&&) noexcept = default;
TableOptions::~TableOptions() = default;
bool operator==(const TableOptions&, const TableOptions&) = default;

Cell::Cell() = default;
Cell::Cell(const Cell&) = default;
Cell::Cell(Cell&&) noexcept = default;
Cell& Cell::operator=(const Cell&) = default;
Cell& Cell::operator=(Cell&&) noexcept = default;
Cell::~Cell() = default;

Table::Table() = default;
Table::Table(const Table&) = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(const Table&) = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

}  // namespace qv
