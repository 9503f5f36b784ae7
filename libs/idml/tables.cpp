// Tables in story text: one Table element to one table of the document, its grid from the Row and
// Column children, the table style and the table's own overrides, then every Cell with its style,
// text, fill, insets, strokes and merge.
//
// The grid is rows × columns cells however few Cell elements the package writes, so a table of many
// Row and many Column elements would cost their product from input of their sum. The cells of all
// tables together are therefore capped (each cell costs about a kilobyte), as the Word reader caps
// them, and so are the merges, each of which costs a pass over its table's grid.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/tables/styles.hpp"
#include "idml/detail/table_edges.hpp"
#include "idml/importer.hpp"

namespace qv::idml {
namespace {

using detail::kCellEdges;
using detail::kTableBorders;

constexpr std::string_view kColumnsWarning = "only the first 1000 columns of a table were imported";
constexpr std::string_view kCellsWarning = "table rows past 100000 cells in all were left out";
constexpr std::string_view kMergesWarning = "some merged table cells were imported unmerged (too many merges)";
constexpr std::string_view kDeepTables = "tables nested more than 64 deep were left out";

// A count truncated to a whole number; negative and NaN give 0.
std::size_t whole_count(std::optional<double> v) {
  if (!v || std::isnan(*v) || *v <= 0) return 0;
  return static_cast<std::size_t>(std::min(*v, 4294967295.0));
}

// An unsigned decimal with an optional "+", nothing else, within 32 bits.
std::optional<std::uint32_t> cell_index(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<CellPos> cell_pos(std::string_view name) {
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto c = cell_index(name.substr(0, colon));
  const auto r = cell_index(name.substr(colon + 1));
  if (!c || !r) return std::nullopt;
  return CellPos{*r, *c};
}

// A span of at least 1, at most the slots left in that direction.
std::uint32_t span_of(std::optional<double> v, std::size_t left) {
  double s = v && !std::isnan(*v) ? std::max(*v, 1.0) : 1.0;
  s = std::min(s, double(left));
  return static_cast<std::uint32_t>(std::max(s, 1.0));
}

std::int32_t priority_of(const std::optional<std::string>& v) {
  if (!v) return 0;
  std::string_view s = utf8::trim_white_space(*v);
  if (s.starts_with('+')) s.remove_prefix(1);
  std::int32_t out = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return out;
}

VerticalJustification vj_of(std::string_view v) {
  if (v == "CenterAlign") return VerticalJustification::center;
  if (v == "BottomAlign") return VerticalJustification::bottom;
  if (v == "JustifyAlign") return VerticalJustification::justify;
  return VerticalJustification::top;
}

}  // namespace

std::optional<Table> Importer::table(const xml::El& el) {
  const limits::Nesting level(note_depth_);
  if (!level) {
    warn(kDeepTables);
    return std::nullopt;
  }
  const std::uint64_t id = new_id();
  std::vector<const xml::El*> row_els = el.find_all("Row");
  std::vector<const xml::El*> col_els = el.find_all("Column");
  if (col_els.size() > import::kMaxTableColumns) {
    warn(kColumnsWarning);
    col_els.resize(import::kMaxTableColumns);
  }
  const std::size_t n_cols = std::max<std::size_t>(col_els.size(), 1);
  const std::size_t row_cap = std::max<std::size_t>(1, table_cells_left_ / n_cols);
  if (row_els.size() > row_cap) {
    warn(kCellsWarning);
    row_els.resize(row_cap);
  }
  const std::size_t n_rows = std::max<std::size_t>(row_els.size(), 1);
  table_cells_left_ -= std::min(table_cells_left_, n_rows * n_cols);

  Table t = Table::new_(id, static_cast<std::uint32_t>(n_rows), static_cast<std::uint32_t>(n_cols), 0, 0, 0);
  TableOptions& o = t.options;
  o.direction = el.get("TableDirection") == "RightToLeftDirection" ? attrs::TextDirection::rightToLeft
                                                                  : attrs::TextDirection::leftToRight;
  for (std::size_t i = 0; i < row_els.size(); ++i) {
    Row& row = t.rows[i];
    if (row_els[i]->boolean("AutoGrow") == false) {
      row.mode = RowHeightMode::exactly;
      row.height = row_els[i]->num("SingleRowHeight").value_or(12);
    } else {
      row.mode = RowHeightMode::atLeast;
      row.height = row_els[i]->num("MinimumHeight").value_or(3);
    }
  }
  for (std::size_t i = 0; i < col_els.size(); ++i) {
    const auto w = col_els[i]->num("SingleColumnWidth");
    t.columns[i].width = !w ? 72 : std::isnan(*w) ? 3 : std::max(*w, 3.0);
  }
  const std::size_t headers = whole_count(el.num("HeaderRowCount"));
  const std::size_t footers = whole_count(el.num("FooterRowCount"));
  if (headers + footers < n_rows) {
    for (std::size_t r = 0; r < n_rows; ++r) {
      t.rows[r].kind = r < headers ? RowKind::header : r >= n_rows - footers ? RowKind::footer : RowKind::body;
    }
  }

  const auto applied = el.get("AppliedTableStyle");
  const std::string style_name = applied ? table_style_ref(*applied) : std::string("[Basic Table]");
  const styles::TableStyle style = styles.resolve_table_style(style_name);
  style.apply_to(t, styles.cell);
  for (Cell& cell : t.cells) cell.style.clear();

  std::array<CellStroke, 4> border;
  for (std::size_t k = 0; k < 4; ++k) {
    border[k] = o.borders[k] ? *o.borders[k] : o.border;
    cell_stroke_attrs(el, kTableBorders[k]).apply_to(border[k]);
  }
  o.border = border[0];
  for (std::size_t k = 0; k < 4; ++k) o.borders[k] = border[k];
  if (const auto v = el.num("SpaceBefore")) o.space_before = *v;
  if (const auto v = el.num("SpaceAfter")) o.space_after = *v;
  o.repeat_header = el.get("HeaderBehavior") != "RepeatOnce";
  o.repeat_footer = el.get("FooterBehavior") != "RepeatOnce";

  // The style's patterns with the table's own settings laid over them.
  const auto overlay = [](auto from_style, const auto& own, auto& pattern) {
    from_style.merge(own);
    from_style.apply_to(pattern);
  };
  overlay(style.row_fills, alt_fill_attrs(el, "Row"), o.alt_rows);
  overlay(style.column_fills, alt_fill_attrs(el, "Column"), o.alt_cols);
  overlay(style.row_strokes, alt_stroke_attrs(el, "Row"), o.row_strokes);
  overlay(style.column_strokes, alt_stroke_attrs(el, "Column"), o.column_strokes);

  std::vector<CellRange> merges;
  for (const xml::El* ce : el.find_all("Cell")) {
    const auto name = ce->get("Name");
    if (!name) continue;
    const auto pos = cell_pos(*name);
    if (!pos || pos->col >= n_cols || pos->row >= n_rows) continue;
    const std::size_t r = pos->row, c = pos->col;
    const std::uint32_t row_span = span_of(ce->num("RowSpan"), n_rows - r);
    const std::uint32_t col_span = span_of(ce->num("ColumnSpan"), n_cols - c);
    Cell cell = t.cells[r * n_cols + c];

    const auto cell_style = ce->get("AppliedCellStyle");
    const std::string cell_style_name = cell_style ? cell_style_ref(*cell_style) : std::string("[None]");
    if (cell_style_name != "[None]") styles::resolve_cell_style(styles.cell, cell_style_name).apply_to(cell);
    cell.style = cell_style_name == "[None]" ? std::string() : cell_style_name;

    ParaFormat first = cell.text->paras.empty() ? ParaFormat{} : cell.text->paras.front();
    first.table.reset();
    cell.text = story_with_para(StoryId{}, *ce, first);

    if (const auto v = ce->get("FillColor")) cell.fill = swatch_ref(*v);
    if (const auto v = ce->num("FillTint")) cell.fill_tint = import::tint_in(*v);
    constexpr std::string_view kInsets[] = {"TopInset", "LeftInset", "BottomInset", "RightInset"};
    for (std::size_t k = 0; k < 4; ++k) {
      if (const auto v = ce->num(kInsets[k])) cell.insets[k] = std::max(*v, 0.0);
    }
    if (const auto v = ce->get("VerticalJustification")) cell.vj = vj_of(*v);
    if (const auto v = ce->num("RotationAngle")) cell.rotation = *v;
    for (std::size_t k = 0; k < 4; ++k) {
      const styles::CellStrokeAttrs edge = cell_stroke_attrs(*ce, kCellEdges[k]);
      edge.apply_to(cell.strokes[k]);
      if (edge.has_setting()) cell.stroke_defined[k] = true;
      const std::int32_t priority = priority_of(ce->prop(std::string(kCellEdges[k]) + "StrokePriority"));
      cell.stroke_priorities[k] = priority;
      if (priority > 0) cell.border_overrides[k] = true;
    }
    t.cells[r * n_cols + c] = std::move(cell);
    if (row_span > 1 || col_span > 1) {
      merges.push_back(CellRange{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c),
                                 static_cast<std::uint32_t>(std::min(r + row_span - 1, n_rows - 1)),
                                 static_cast<std::uint32_t>(std::min(c + col_span - 1, n_cols - 1))});
    }
  }

  // Each merge looks at the whole grid once: past this many slots looked at, cells stay unmerged
  // (each keeping its own text) rather than the import taking quadratic time.
  constexpr std::size_t kMergeWork = 50'000'000;
  const std::size_t grid = n_rows * n_cols;
  std::size_t work = 0;
  for (const CellRange& range : merges) {
    work += grid;
    if (work > kMergeWork) {
      warn(kMergesWarning);
      break;
    }
    (void)t.merge(range, next_id);
  }
  return t;
}

}  // namespace qv::idml
