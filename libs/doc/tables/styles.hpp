#pragma once
// Cell and table styles: the records the style set holds in its `cell` and `table` lists, their sparse
// stroke and pattern settings, the resolution of their basedOn chains and their application to cells
// and tables.
//
// Every setting but the name is optional: an unset setting says nothing, so the cell or table keeps
// what it has. A setting that is set counts even when it equals a default (a weight of 0, a count of
// 0, a tint of 1). Styles are found by name, byte for byte, the first of a list winning; basedOn
// chains end at an unset basedOn, a name no style has, a name already in the chain, or after 32
// styles. None of this fails.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/tables/strokes.hpp"

namespace qv {
struct Cell;
struct Table;
}  // namespace qv

namespace qv::styles {

// The settings a style gives one line.
struct CellStrokeAttrs {
  std::optional<double> weight;
  std::optional<std::string> color;
  std::optional<float> tint;
  std::optional<StrokeType> kind;

  // Every field set, from a complete stroke.
  static CellStrokeAttrs from(const CellStroke& stroke);
  bool has_setting() const { return weight || color || tint || kind; }
  // Lays the set fields of `over` over these.
  void merge(const CellStrokeAttrs& over);
  // Lays the set fields over `stroke`.
  void apply_to(CellStroke& stroke) const;

  friend bool operator==(const CellStrokeAttrs&, const CellStrokeAttrs&) = default;
};

// Top, left, bottom, right.
using EdgeStrokeAttrs = std::array<CellStrokeAttrs, 4>;

// True when no edge has a setting.
bool no_edge_attrs(const EdgeStrokeAttrs& edges);

// The settings a style gives alternating fills.
struct AltFillsAttrs {
  std::optional<std::uint32_t> first;
  std::optional<std::string> first_color;
  std::optional<float> first_tint;
  std::optional<std::uint32_t> next;
  std::optional<std::string> next_color;
  std::optional<float> next_tint;
  std::optional<std::uint32_t> skip_first;
  std::optional<std::uint32_t> skip_last;

  // True when none of the eight settings is set.
  bool is_empty() const;
  void merge(const AltFillsAttrs& over);
  // Nothing when empty; otherwise the set settings laid over the table's fills, or over the default
  // AltFills when it has none, and no fills at all when the resulting `first` is 0.
  void apply_to(std::optional<AltFills>& fills) const;

  friend bool operator==(const AltFillsAttrs&, const AltFillsAttrs&) = default;
};

// The settings a style gives alternating strokes.
struct AltStrokesAttrs {
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> next;
  CellStrokeAttrs first_stroke;
  CellStrokeAttrs next_stroke;
  std::optional<std::uint32_t> skip_first;
  std::optional<std::uint32_t> skip_last;

  // True when the four counts are unset and neither stroke has a setting.
  bool is_empty() const;
  void merge(const AltStrokesAttrs& over);
  // Nothing when empty; otherwise the set settings laid over the table's strokes, or over the default
  // AltStrokes when it has none.
  void apply_to(std::optional<AltStrokes>& strokes) const;

  friend bool operator==(const AltStrokesAttrs&, const AltStrokesAttrs&) = default;
};

struct CellStyle {
  std::string name;
  std::optional<std::string> based_on;
  std::optional<std::string> fill;  // swatch name
  std::optional<float> fill_tint;
  std::optional<std::array<double, 4>> insets;           // points, top, left, bottom, right
  std::array<std::optional<double>, 4> inset_overrides;  // per side, laid over `insets`
  std::optional<VerticalJustification> vj;
  std::optional<CellStroke> stroke;  // all four edges
  EdgeStrokeAttrs strokes;           // per edge, laid over `stroke`
  std::optional<std::string> paragraph_style;

  // Gives `cell` every setting this (resolved) style has: fill and tint, insets then each side's
  // override, vertical justification; with `stroke`, all four strokes become it and count as the
  // cell's own (borderOverrides and strokeDefined set); then each edge's settings are laid over that
  // edge's stroke, which then counts as the cell's own too; the paragraph style goes to every
  // paragraph of the cell's text. The cell's `style` becomes the name, empty for "[None]". Stroke
  // priorities stay.
  void apply_to(Cell& cell) const;

  CellStyle();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a document's styles.
  CellStyle(const CellStyle&);
  CellStyle(CellStyle&&) noexcept;
  CellStyle& operator=(const CellStyle&);
  CellStyle& operator=(CellStyle&&) noexcept;
  ~CellStyle();

  friend bool operator==(const CellStyle&, const CellStyle&);
};

struct TableStyle {
  std::string name;
  std::optional<std::string> based_on;
  std::optional<bool> header_same_as_body;
  std::optional<bool> footer_same_as_body;
  std::optional<bool> left_column_same_as_body;
  std::optional<bool> right_column_same_as_body;
  // Cell style names of the regions; "[None]" gives no cell style.
  std::optional<std::string> header;
  std::optional<std::string> body;
  std::optional<std::string> footer;
  std::optional<std::string> left_column;
  std::optional<std::string> right_column;
  std::optional<CellStroke> border;  // all four outer edges
  EdgeStrokeAttrs borders;           // per outer edge, laid over `border`
  std::optional<AltFills> alt_rows;  // replaces the table's row fills outright
  AltFillsAttrs row_fills;           // then laid over them
  AltFillsAttrs column_fills;
  AltStrokesAttrs row_strokes;
  AltStrokesAttrs column_strokes;
  std::optional<double> space_before;
  std::optional<double> space_after;

  // Gives `table` this (resolved) style, in order: `border` replaces the table border and clears the
  // per-edge borders; each edge of `borders` with a setting is laid over that edge's stroke (its own,
  // else the border) and becomes its own; `alt_rows` replaces the row fills; the row and column fill
  // and stroke settings are laid over the table's; the spacing is copied. Then every cell takes the
  // cell style of the body, then of its column region, then of its row region, each resolved from
  // `cell_styles` (a region named "[None]" or unset takes none): the left column is the grid's first
  // and the right its last, the other way round in a right-to-left table; a one-column table's
  // column takes the left style, then the right. Finally the table's `style` becomes the name, empty
  // for "[Basic Table]".
  void apply_to(Table& table, std::span<const CellStyle> cell_styles) const;

  TableStyle();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a document's styles.
  TableStyle(const TableStyle&);
  TableStyle(TableStyle&&) noexcept;
  TableStyle& operator=(const TableStyle&);
  TableStyle& operator=(TableStyle&&) noexcept;
  ~TableStyle();

  friend bool operator==(const TableStyle&, const TableStyle&);
};

// The settings the cell style `name` gives a cell: the style and its basedOn ancestors laid over one
// another root first, so the nearer style's setting wins, each style's `stroke` first turned into the
// same settings on all four edges before its own per-edge settings. The result bears `name` and no
// basedOn; a name no style has gives a style that sets nothing.
CellStyle resolve_cell_style(std::span<const CellStyle> cell_styles, std::string_view name);

// The settings of the table style `name`, resolved the same way: each style's `border` becomes a full
// setting on all four edges before its own `borders`; `alt_rows` replaces, the fill and stroke
// patterns merge setting by setting, everything else is taken from the nearest style that sets it.
TableStyle resolve_table_style(std::span<const TableStyle> table_styles, std::string_view name);

}  // namespace qv::styles
