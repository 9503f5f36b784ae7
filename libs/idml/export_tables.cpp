// Tables in story text: one Table element with its rows, columns and the cells that no merged cell
// covers, each cell's text written as paragraph ranges like any story's.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "doc/limits.hpp"
#include "doc/tables/table.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;

constexpr std::string_view kBorderSides[] = {"TopBorder", "LeftBorder", "BottomBorder", "RightBorder"};
constexpr std::string_view kEdgeSides[] = {"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};

bool is_default_cell_stroke(const CellStroke& s) {
  return s.weight == 1 && s.tint == 1 && s.color == "[Black]" && s.kind.kind() == StrokeType::Kind::solid;
}

}  // namespace

xml::El Ex::table_el(const Table& table) {
  const std::string self = uid(table.id);
  const std::size_t n_rows = table.rows.size(), n_cols = table.columns.size();
  std::size_t headers = 0, footers = 0;
  while (headers < n_rows && table.rows[headers].kind == RowKind::header) ++headers;
  while (footers < n_rows - headers && table.rows[n_rows - 1 - footers].kind == RowKind::footer) ++footers;
  const TableOptions& o = table.options;

  xml::El el("Table");
  el.set("Self", self);
  el.set("HeaderRowCount", headers);
  el.set("FooterRowCount", footers);
  el.set("BodyRowCount", n_rows - headers - footers);
  el.set("ColumnCount", n_cols);
  el.set("AppliedTableStyle", names::style_self("TableStyle", names::kTableStyles,
                                                table.style.empty() ? "[Basic Table]" : table.style));
  el.set("TableDirection",
         o.direction == attrs::TextDirection::rightToLeft ? "RightToLeftDirection" : "LeftToRightDirection");
  el.set("SpaceBefore", num(o.space_before));
  el.set("SpaceAfter", num(o.space_after));
  el.set("HeaderBehavior", o.repeat_header ? "RepeatOnEachTextColumn" : "RepeatOnce");
  el.set("FooterBehavior", o.repeat_footer ? "RepeatOnEachTextColumn" : "RepeatOnce");
  for (std::size_t k = 0; k < 4; ++k)
    cell_stroke_attrs(el, kBorderSides[k], o.borders[k] ? *o.borders[k] : o.border);

  const auto fills = [&](const std::string& x, const std::optional<AltFills>& f) {
    if (!f) {
      el.set("Start" + x + "FillCount", 0);
      el.set("End" + x + "FillCount", 0);
      return;
    }
    el.set("Start" + x + "FillColor", sw(f->first_color));
    el.set("Start" + x + "FillCount", f->first);
    el.set("Start" + x + "FillTint", num(double(f->first_tint) * 100));
    el.set("End" + x + "FillColor", sw(f->next_color));
    el.set("End" + x + "FillCount", f->next);
    el.set("End" + x + "FillTint", num(double(f->next_tint) * 100));
    el.set("SkipFirstAlternatingFill" + x + "s", f->skip_first);
    el.set("SkipLastAlternatingFill" + x + "s", f->skip_last);
  };
  fills("Row", o.alt_rows);
  fills("Column", o.alt_cols);
  const auto strokes = [&](const std::string& x, const std::optional<AltStrokes>& s) {
    if (!s) {
      el.set("Start" + x + "StrokeCount", 0);
      el.set("End" + x + "StrokeCount", 0);
      return;
    }
    el.set("Start" + x + "StrokeCount", s->first);
    el.set("End" + x + "StrokeCount", s->next);
    cell_stroke_attrs(el, "Start" + x, s->first_stroke);
    cell_stroke_attrs(el, "End" + x, s->next_stroke);
    if (x == "Column") {
      // IDML names the column axis's second stroke type EndColumnLineStyle.
      std::string type(el.get("EndColumnStrokeType").value_or(""));
      std::erase_if(el.attrs, [](const auto& kv) { return kv.first == "EndColumnStrokeType"; });
      el.set("EndColumnLineStyle", type);
    }
    el.set("SkipFirstAlternatingStroke" + x + "s", s->skip_first);
    el.set("SkipLastAlternatingStroke" + x + "s", s->skip_last);
  };
  strokes("Row", o.row_strokes);
  strokes("Column", o.column_strokes);

  for (std::size_t j = 0; j < n_rows; ++j) {
    const Row& row = table.rows[j];
    el.children.push_back(xml::Node{xml::El("Row")
                                        .attr("Self", self + "Row" + std::to_string(j))
                                        .attr("Name", std::to_string(j))
                                        .attr("SingleRowHeight", num(std::max(row.height, 3.0)))
                                        .attr("MinimumHeight", num(std::max(row.height, 0.0)))
                                        .attr("AutoGrow", row.mode == RowHeightMode::atLeast)});
  }
  for (std::size_t k = 0; k < n_cols; ++k) {
    el.children.push_back(xml::Node{xml::El("Column")
                                        .attr("Self", self + "Column" + std::to_string(k))
                                        .attr("Name", std::to_string(k))
                                        .attr("SingleColumnWidth", num(table.columns[k].width))});
  }

  // Cells hold stories that hold tables: a checked document nests them at most MAX_NESTING deep,
  // and the guard keeps the walk bounded for one that is not (past it, cells are written empty).
  const limits::Nesting level(text_depth_);
  const std::vector<CellPos> owners = table.owners();
  // The import takes an edge for one drawn over the table's border by its priority alone, but an edge
  // can be so without a stamp of its own (a Word table's cells give every edge its stroke without
  // one): such an edge is written with priority 1 and every stamp one higher, so that the reopened
  // table draws its border where this one does and the edges where two cells meet win as before.
  const bool lift = std::ranges::any_of(table.cells, [](const Cell& cell) {
    for (std::size_t s = 0; s < 4; ++s)
      if (cell.border_overrides[s] && cell.stroke_priorities[s] <= 0) return true;
    return false;
  });
  for (std::size_t r = 0; r < n_rows; ++r) {
    for (std::size_t c = 0; c < n_cols; ++c) {
      const std::size_t index = r * n_cols + c;
      if (index >= owners.size() || index >= table.cells.size()) continue;
      if (owners[index].row != r || owners[index].col != c) continue;
      const Cell& cell = table.cells[index];
      xml::El ce("Cell");
      ce.set("Self", self + "i" + std::to_string(index));
      ce.set("Name", std::to_string(c) + ":" + std::to_string(r));
      ce.set("RowSpan", cell.row_span);
      ce.set("ColumnSpan", cell.col_span);
      ce.set("AppliedCellStyle",
             names::style_self("CellStyle", names::kCellStyles, cell.style.empty() ? "[None]" : cell.style));
      ce.set("FillColor", sw(cell.fill));
      ce.set("FillTint", num(double(cell.fill_tint) * 100));
      ce.set("TopInset", num(cell.insets[0]));
      ce.set("LeftInset", num(cell.insets[1]));
      ce.set("BottomInset", num(cell.insets[2]));
      ce.set("RightInset", num(cell.insets[3]));
      ce.set("VerticalJustification", vertical_justification_name(cell.vj));
      ce.set("RotationAngle", num(cell.rotation));
      for (std::size_t s = 0; s < 4; ++s) {
        const std::int32_t priority = cell.stroke_priorities[s];
        if (cell.stroke_defined[s] || cell.border_overrides[s] || priority != 0 ||
            !is_default_cell_stroke(cell.strokes[s]))
          cell_stroke_attrs(ce, kEdgeSides[s], cell.strokes[s]);
        const std::string p = std::string(kEdgeSides[s]) + "StrokePriority";
        if (cell.border_overrides[s] && priority <= 0)
          ce.set(p, "1");
        else if (priority > 0)
          ce.set(p, std::to_string(priority + (lift && priority < std::numeric_limits<std::int32_t>::max())));
        else if (priority < 0)
          ce.set(p, std::to_string(priority));
      }
      if (level) {
        for (xml::El& p : story_paras(cell.text)) ce.children.push_back(xml::Node{std::move(p)});
      }
      el.children.push_back(xml::Node{std::move(ce)});
    }
  }
  return el;
}

}  // namespace qv::idml::out
