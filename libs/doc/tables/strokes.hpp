#pragma once
// The complete stroke and alternating-pattern records of tables: a cell edge or table border, and the
// alternating fills and strokes of rows and columns. Table options and cells hold them, and so do
// cell and table styles (doc/tables/styles.hpp), which is why they stand apart from the table record.
// A default-made record is the table model's default.
#include <cstdint>
#include <optional>
#include <string>

#include "doc/items/stroke.hpp"

namespace qv {

// One line of a cell edge, a table border or an alternating-stroke pattern. A line whose weight is
// not above 0, or whose colour is "[None]", draws nothing.
struct CellStroke {
  double weight = 1;             // points
  std::string color = "[Black]";  // swatch name
  float tint = 1;                // fraction
  StrokeType kind;               // solid by default

  // Weight 0, "[Black]", tint 1, solid: a stroke that draws nothing.
  static CellStroke none() {
    CellStroke s;
    s.weight = 0;
    return s;
  }

  friend bool operator==(const CellStroke&, const CellStroke&) = default;
};

// Alternating fills of body rows (a table's `altRows`) or of columns (`altCols`): `first` rows or
// columns in the first fill, then `next` in the next, repeating, leaving out `skipFirst` at the start
// and `skipLast` at the end.
struct AltFills {
  std::uint32_t first = 1;
  std::string first_color = "[Black]";
  float first_tint = 0.2f;
  std::uint32_t next = 1;
  std::string next_color = "[None]";
  float next_tint = 1;
  std::uint32_t skip_first = 0;
  std::uint32_t skip_last = 0;

  friend bool operator==(const AltFills&, const AltFills&) = default;
};

// Alternating strokes of the lines between rows or between columns; with both counts 0 the pattern
// draws no stroke of its own.
struct AltStrokes {
  std::uint32_t first = 0;
  std::uint32_t next = 0;
  CellStroke first_stroke;
  CellStroke next_stroke = [] {
    CellStroke s;
    s.weight = 0.25;
    return s;
  }();
  std::uint32_t skip_first = 0;
  std::uint32_t skip_last = 0;

  // The one stroke the pattern amounts to on every line, if it does: none while it skips lines at
  // either end; with `first` 0 the next stroke (none when `next` is 0 too); with `next` 0 the first
  // stroke; else the first stroke when both strokes are the same (type data included).
  std::optional<CellStroke> uniform_stroke() const;

  friend bool operator==(const AltStrokes&, const AltStrokes&) = default;
};

}  // namespace qv
