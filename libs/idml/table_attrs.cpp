// The families of flat attributes in which IDML spells the strokes and alternating patterns of
// tables, cells and their styles ("TopEdgeStrokeWeight", "StartRowFillColor", ...), read into the
// sparse sets that the style operations overlay: an attribute that is absent leaves its field unset.
#include <algorithm>
#include <cmath>
#include <string>

#include "idml/detail/table_edges.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::kCellEdges;
using detail::kTableBorders;

// The NaN test has to come first: std::clamp hands NaN back unchanged, and converting NaN to an
// integer is undefined. The clamp then keeps the cast in range, so -2 gives 0, 2.7 gives 2 and
// 5000000000 gives 4294967295.
std::uint32_t pattern_count(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}


// NaN needs its own case, because std::max(v, 0.0) compares false on NaN and would return it.
double weight_of(double v) { return std::isnan(v) ? 0 : std::max(v, 0.0); }

// The format must hold "{}": without it find gives npos and replace throws. "Start{}FillCount"
// with "Row" becomes "StartRowFillCount".
std::string family_attr(std::string_view format, std::string_view prefix) {
  std::string out(format);
  out.replace(out.find("{}"), 2, prefix);
  return out;
}

// An absent attribute stays unset, which an overlay treats differently from a count of 0 that was
// written.
std::optional<std::uint32_t> count_attr(const xml::El& el, std::string_view format, std::string_view prefix) {
  if (const auto v = el.num(family_attr(format, prefix))) return pattern_count(*v);
  return std::nullopt;
}

std::optional<float> tint_attr(const xml::El& el, std::string_view format, std::string_view prefix) {
  if (const auto v = el.num(family_attr(format, prefix))) return import::tint_in(*v);
  return std::nullopt;
}

}  // namespace

// The prefix is everything before "Stroke" in the attribute name, an edge of a cell or table or,
// from alt_stroke_attrs, a word such as "StartRow".
styles::CellStrokeAttrs Importer::cell_stroke_attrs(const xml::El& el, std::string_view prefix) {
  styles::CellStrokeAttrs a;
  if (const auto v = el.num(family_attr("{}StrokeWeight", prefix))) a.weight = weight_of(*v);
  if (const auto v = el.prop(family_attr("{}StrokeColor", prefix))) a.color = swatch_ref(*v);
  a.tint = tint_attr(el, "{}StrokeTint", prefix);
  if (const auto v = el.prop(family_attr("{}StrokeType", prefix))) a.kind = names::stroke_type_in(*v);
  return a;
}

styles::AltFillsAttrs Importer::alt_fill_attrs(const xml::El& el, std::string_view prefix) {
  styles::AltFillsAttrs a;
  a.first = count_attr(el, "Start{}FillCount", prefix);
  if (const auto v = el.prop(family_attr("Start{}FillColor", prefix))) a.first_color = swatch_ref(*v);
  a.first_tint = tint_attr(el, "Start{}FillTint", prefix);
  a.next = count_attr(el, "End{}FillCount", prefix);
  if (const auto v = el.prop(family_attr("End{}FillColor", prefix))) a.next_color = swatch_ref(*v);
  a.next_tint = tint_attr(el, "End{}FillTint", prefix);
  // The trailing "s" in the format makes the plural, so "Row" gives
  // "SkipFirstAlternatingFillRows".
  a.skip_first = count_attr(el, "SkipFirstAlternatingFill{}s", prefix);
  a.skip_last = count_attr(el, "SkipLastAlternatingFill{}s", prefix);
  return a;
}

styles::AltStrokesAttrs Importer::alt_stroke_attrs(const xml::El& el, std::string_view prefix) {
  styles::AltStrokesAttrs a;
  // The prefix is built in two steps: "Start" and "Row" make "StartRow", which cell_stroke_attrs
  // completes to "StartRowStrokeWeight".
  a.first_stroke = cell_stroke_attrs(el, "Start" + std::string(prefix));
  a.next_stroke = cell_stroke_attrs(el, "End" + std::string(prefix));
  // IDML names the column axis's second stroke type EndColumnLineStyle.
  if (prefix == "Column") {
    // Runs after the general read, so this name wins over EndColumnStrokeType when both are
    // present and leaves that value alone when it is absent.
    if (const auto v = el.prop("EndColumnLineStyle")) a.next_stroke.kind = names::stroke_type_in(*v);
  }
  a.first = count_attr(el, "Start{}StrokeCount", prefix);
  a.next = count_attr(el, "End{}StrokeCount", prefix);
  a.skip_first = count_attr(el, "SkipFirstAlternatingStroke{}s", prefix);
  a.skip_last = count_attr(el, "SkipLastAlternatingStroke{}s", prefix);
  return a;
}

void Importer::cell_style_strokes(const xml::El& el, styles::CellStyle& style) {
  styles::EdgeStrokeAttrs edges;
  for (std::size_t k = 0; k < 4; ++k) edges[k] = cell_stroke_attrs(el, kCellEdges[k]);
  // Just one of the two forms is filled. If an edge lacks a field, the four sparse sets are kept,
  // so that what is unset can still come from elsewhere.
  if (auto one = import::uniform_cell_stroke(edges)) style.stroke = std::move(*one);
  else style.strokes = std::move(edges);
}

void Importer::table_style_strokes(const xml::El& el, styles::TableStyle& style) {
  styles::EdgeStrokeAttrs edges;
  for (std::size_t k = 0; k < 4; ++k) edges[k] = cell_stroke_attrs(el, kTableBorders[k]);
  if (auto one = import::uniform_cell_stroke(edges)) style.border = std::move(*one);
  else style.borders = std::move(edges);
  style.row_fills = alt_fill_attrs(el, "Row");
  style.column_fills = alt_fill_attrs(el, "Column");
  style.row_strokes = alt_stroke_attrs(el, "Row");
  style.column_strokes = alt_stroke_attrs(el, "Column");
}

// Gives one full stroke if the four edges agree in weight, kind, colour and tint, and nothing if
// the first edge lacks one of them.
std::optional<CellStroke> import::uniform_cell_stroke(const styles::EdgeStrokeAttrs& edges) {
  const styles::CellStrokeAttrs& top = edges[0];
  if (!top.weight || !top.kind || !top.color || !top.tint) return std::nullopt;
  // Compared field by field as numbers, so that a NaN weight or tint never makes edges agree.
  for (const styles::CellStrokeAttrs& e : edges) {
    // The loop includes the top edge itself, so a NaN there fails against itself.
    if (!e.weight || !(*e.weight == *top.weight) || !e.tint || !(*e.tint == *top.tint)) return std::nullopt;
    // These compare optionals: an edge with no colour or kind differs from the top edge, which has
    // both by now.
    if (e.color != top.color || e.kind != top.kind) return std::nullopt;
  }
  CellStroke s;
  s.weight = *top.weight;
  s.kind = *top.kind;
  s.color = *top.color;
  s.tint = *top.tint;
  return s;
}

}  // namespace qv::idml
