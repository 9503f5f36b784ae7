/*
 * Resolves cell and table styles along their chains and writes the result into cells and tables. A
 * style holds optional settings: merging lets a later style in the chain replace just what it
 * sets, and applying leaves the target's other values alone. The resolve functions fold a chain
 * into one record, and the apply_to methods read only the record they are called on, so inherited
 * settings arrive only if the style was resolved first. Applying a table style resolves its region
 * cell styles itself, then lays them over the cells from general to specific.
 */
#include "doc/tables/styles.hpp"

#include <cstddef>

#include "doc/attrs/styles.hpp"
#include "doc/detail/style_chain.hpp"
#include "doc/tables/table.hpp"

namespace qv::styles {
namespace {

// `to` takes `from` when `from` is set.
template <class T>
void take(std::optional<T>& to, const std::optional<T>& from) {
  if (from) to = from;
}

}  // namespace

// Sets all four fields, so merging the result over another record replaces it completely, where a
// partly set record would let older values show through.
CellStrokeAttrs CellStrokeAttrs::from(const CellStroke& stroke) {
  return CellStrokeAttrs{stroke.weight, stroke.color, stroke.tint, stroke.kind};
}

// Works field by field: weight 1 with "[Black]", merged with a record that sets only weight 2,
// gives weight 2 and still "[Black]".
void CellStrokeAttrs::merge(const CellStrokeAttrs& over) {
  take(weight, over.weight);
  take(color, over.color);
  take(tint, over.tint);
  take(kind, over.kind);
}

void CellStrokeAttrs::apply_to(CellStroke& stroke) const {
  if (weight) stroke.weight = *weight;
  if (color) stroke.color = *color;
  if (tint) stroke.tint = *tint;
  if (kind) stroke.kind = *kind;
}

bool no_edge_attrs(const EdgeStrokeAttrs& edges) {
  for (const CellStrokeAttrs& e : edges) {
    if (e.has_setting()) return false;
  }
  return true;
}

// A new field has to be added here as well as in merge and apply_to; if it is left out here, a
// record that sets only that field counts as empty and apply_to returns before using it.
bool AltFillsAttrs::is_empty() const {
  return !first && !first_color && !first_tint && !next && !next_color && !next_tint && !skip_first && !skip_last;
}

void AltFillsAttrs::merge(const AltFillsAttrs& over) {
  take(first, over.first);
  take(first_color, over.first_color);
  take(first_tint, over.first_tint);
  take(next, over.next);
  take(next_color, over.next_color);
  take(next_tint, over.next_tint);
  take(skip_first, over.skip_first);
  take(skip_last, over.skip_last);
}

void AltFillsAttrs::apply_to(std::optional<AltFills>& fills) const {
  // Without this return, an empty record would turn an unset pattern into the default one, which
  // fills every other row or column with "[Black]" at tint 0.2.
  if (is_empty()) return;
  // Unset fields come from the existing pattern, or from the defaults if there is none. With no
  // pattern and only `next` set to 2, the result is one "[Black]" row at tint 0.2, then two
  // "[None]" rows.
  AltFills f = fills.value_or(AltFills{});
  if (first) f.first = *first;
  if (first_color) f.first_color = *first_color;
  if (first_tint) f.first_tint = *first_tint;
  if (next) f.next = *next;
  if (next_color) f.next_color = *next_color;
  if (next_tint) f.next_tint = *next_tint;
  if (skip_first) f.skip_first = *skip_first;
  if (skip_last) f.skip_last = *skip_last;
  // A `first` of 0 means no pattern at all, so it also removes one that the target already had,
  // whatever else this record sets.
  if (f.first == 0) {
    fills.reset();
  } else {
    fills = std::move(f);
  }
}

bool AltStrokesAttrs::is_empty() const {
  return !first && !next && !skip_first && !skip_last && !first_stroke.has_setting() && !next_stroke.has_setting();
}

void AltStrokesAttrs::merge(const AltStrokesAttrs& over) {
  take(first, over.first);
  take(next, over.next);
  first_stroke.merge(over.first_stroke);
  next_stroke.merge(over.next_stroke);
  take(skip_first, over.skip_first);
  take(skip_last, over.skip_last);
}

// Unlike the fills, a `first` of 0 is kept, since the pattern can then still draw its next stroke.
// An empty record leaves an unset pattern unset.
void AltStrokesAttrs::apply_to(std::optional<AltStrokes>& strokes) const {
  if (is_empty()) return;
  AltStrokes s = strokes.value_or(AltStrokes{});
  if (first) s.first = *first;
  if (next) s.next = *next;
  first_stroke.apply_to(s.first_stroke);
  next_stroke.apply_to(s.next_stroke);
  if (skip_first) s.skip_first = *skip_first;
  if (skip_last) s.skip_last = *skip_last;
  strokes = std::move(s);
}

// Whole-cell settings go first and single edges after them, so an edge's own inset or stroke
// survives. Applying several styles in turn stacks their settings, and the last one applied leaves
// its name on the cell.
void CellStyle::apply_to(Cell& cell) const {
  if (fill) cell.fill = *fill;
  if (fill_tint) cell.fill_tint = *fill_tint;
  if (insets) cell.insets = *insets;
  for (std::size_t e = 0; e < 4; ++e) {
    if (inset_overrides[e]) cell.insets[e] = *inset_overrides[e];
  }
  if (vj) cell.vj = *vj;
  if (stroke) {
    cell.strokes.fill(*stroke);
    cell.border_overrides.fill(true);
    cell.stroke_defined.fill(true);
  }
  for (std::size_t e = 0; e < 4; ++e) {
    // An edge without settings is skipped so that its two flags stay as they were. For the others,
    // the fields the style leaves unset keep the cell's current stroke values.
    if (!strokes[e].has_setting()) continue;
    strokes[e].apply_to(cell.strokes[e]);
    cell.border_overrides[e] = true;
    cell.stroke_defined[e] = true;
  }
  if (paragraph_style) {
    for (ParaFormat& p : cell.text.mut().paras) p.style = *paragraph_style;
  }
  cell.style = name == no_cell_style ? std::string() : name;
}

void TableStyle::apply_to(Table& table, std::span<const CellStyle> cell_styles) const {
  TableOptions& o = table.options;
  // A whole border drops the table's earlier edge strokes, which would otherwise still take
  // precedence over it. This must come before the edge loop, which fills them in again.
  if (border) {
    o.border = *border;
    o.borders.fill(std::nullopt);
  }
  for (std::size_t e = 0; e < 4; ++e) {
    if (!borders[e].has_setting()) continue;
    // An edge with no stroke of its own starts from the border. If the border has weight 1 and the
    // style sets only tint 0.5 for this edge, the edge gets weight 1 at tint 0.5.
    CellStroke edge = o.borders[e].value_or(o.border);
    borders[e].apply_to(edge);
    o.borders[e] = std::move(edge);
  }
  if (alt_rows) o.alt_rows = alt_rows;
  row_fills.apply_to(o.alt_rows);
  column_fills.apply_to(o.alt_cols);
  row_strokes.apply_to(o.row_strokes);
  column_strokes.apply_to(o.column_strokes);
  if (space_before) o.space_before = *space_before;
  if (space_after) o.space_after = *space_after;

  // The regions' cell styles, each resolved once.
  const auto region = [&](const std::optional<std::string>& cell_style) -> std::optional<CellStyle> {
    // No style, or the explicit "no style" name, gives nullopt, so the region adds nothing and the
    // cell keeps what earlier steps gave it.
    if (!cell_style || *cell_style == no_cell_style) return std::nullopt;
    return resolve_cell_style(cell_styles, *cell_style);
  };
  const auto same_or = [&](const std::optional<bool>& same, const std::optional<std::string>& own) {
    // A true flag wins even when the region names its own style. The body style is then applied
    // again in that region, over whatever came before it there.
    return same.value_or(false) ? region(body) : region(own);
  };
  const std::optional<CellStyle> body_style = region(body);
  const std::optional<CellStyle> header_style = same_or(header_same_as_body, header);
  const std::optional<CellStyle> footer_style = same_or(footer_same_as_body, footer);
  const std::optional<CellStyle> left_style = same_or(left_column_same_as_body, left_column);
  const std::optional<CellStyle> right_style = same_or(right_column_same_as_body, right_column);

  const std::size_t cols = table.columns.size();
  // Guards the unsigned `cols - 1` below, which would wrap around for a table without columns.
  if (cols > 0) {
    const bool rtl = o.direction == attrs::TextDirection::rightToLeft;
    // Left and right are sides of the page, not column order: with 3 columns, left is index 0
    // normally and index 2 in a right-to-left table.
    const std::size_t left = rtl ? cols - 1 : 0;
    const std::size_t right = rtl ? 0 : cols - 1;
    const std::size_t grid = table.grid_rows();
    for (std::size_t r = 0; r < grid; ++r) {
      const RowKind kind = table.rows[r].kind;
      for (std::size_t c = 0; c < cols; ++c) {
        // Cells are stored row by row, so with 3 columns row 2, column 1 is cell 7. `cells` must
        // hold at least `grid * cols` entries.
        Cell& cell = table.cells[r * cols + c];
        // The order decides conflicts: body, side columns, then header or footer. A header cell in
        // the left column takes the header's value where both set one, and in a one-column table
        // right wins over left.
        if (body_style) body_style->apply_to(cell);
        if (c == left && left_style) left_style->apply_to(cell);
        if (c == right && right_style) right_style->apply_to(cell);
        if (kind == RowKind::header && header_style) header_style->apply_to(cell);
        if (kind == RowKind::footer && footer_style) footer_style->apply_to(cell);
      }
    }
  }
  // The basic table style is stored as an empty name, as the "no style" name is for cells.
  table.style = name == basic_table ? std::string() : name;
}

CellStyle resolve_cell_style(std::span<const CellStyle> cell_styles, std::string_view name) {
  CellStyle out;
  // The result carries the requested name, not that of a style it inherits from, so apply_to
  // records the style that was asked for.
  out.name = std::string(name);
  for (const CellStyle* style : detail::chain_of(cell_styles, name)) {
    const CellStyle& s = *style;
    take(out.fill, s.fill);
    take(out.fill_tint, s.fill_tint);
    take(out.insets, s.insets);
    for (std::size_t e = 0; e < 4; ++e) take(out.inset_overrides[e], s.inset_overrides[e]);
    take(out.vj, s.vj);
    if (s.stroke) {
      out.stroke = s.stroke;
      // A stroke for the whole cell must override edge settings from earlier in the chain. If an
      // earlier style gives edge 0 weight 2 and this one sets a stroke of weight 1, edge 0 ends at
      // weight 1. This style's own edges are merged afterwards and still win.
      out.strokes.fill(CellStrokeAttrs::from(*s.stroke));
    }
    for (std::size_t e = 0; e < 4; ++e) out.strokes[e].merge(s.strokes[e]);
    take(out.paragraph_style, s.paragraph_style);
  }
  return out;
}

TableStyle resolve_table_style(std::span<const TableStyle> table_styles, std::string_view name) {
  TableStyle out;
  out.name = std::string(name);
  for (const TableStyle* style : detail::chain_of(table_styles, name)) {
    const TableStyle& s = *style;
    take(out.header_same_as_body, s.header_same_as_body);
    take(out.footer_same_as_body, s.footer_same_as_body);
    take(out.left_column_same_as_body, s.left_column_same_as_body);
    take(out.right_column_same_as_body, s.right_column_same_as_body);
    take(out.header, s.header);
    take(out.body, s.body);
    take(out.footer, s.footer);
    take(out.left_column, s.left_column);
    take(out.right_column, s.right_column);
    if (s.border) {
      out.border = s.border;
      // As with cell strokes, a full border replaces the edges gathered so far, before this
      // style's own edges are merged on top.
      out.borders.fill(CellStrokeAttrs::from(*s.border));
    }
    for (std::size_t e = 0; e < 4; ++e) out.borders[e].merge(s.borders[e]);
    take(out.alt_rows, s.alt_rows);
    out.row_fills.merge(s.row_fills);
    out.column_fills.merge(s.column_fills);
    out.row_strokes.merge(s.row_strokes);
    out.column_strokes.merge(s.column_strokes);
    take(out.space_before, s.space_before);
    take(out.space_after, s.space_after);
  }
  return out;
}

// Defaulting these here keeps the member-wise code in this source file. The noexcept moves let
// std::vector move styles instead of copying them when it grows. Copying and comparing pick up a
// new member by themselves, but the resolve and apply functions do not.
CellStyle::CellStyle() = default;
CellStyle::CellStyle(const CellStyle&) = default;
CellStyle::CellStyle(CellStyle&&) noexcept = default;
CellStyle& CellStyle::operator=(const CellStyle&) = default;
CellStyle& CellStyle::operator=(CellStyle&&) noexcept = default;
CellStyle::~CellStyle() = default;
bool operator==(const CellStyle&, const CellStyle&) = default;

TableStyle::TableStyle() = default;
TableStyle::TableStyle(const TableStyle&) = default;
TableStyle::TableStyle(TableStyle&&) noexcept = default;
TableStyle& TableStyle::operator=(const TableStyle&) = default;
TableStyle& TableStyle::operator=(TableStyle&&) noexcept = default;
TableStyle::~TableStyle() = default;
bool operator==(const TableStyle&, const TableStyle&) = default;

}  // namespace qv::styles
