#pragma once
// The options of a text frame: columns, insets, vertical justification, first baseline, auto-sizing,
// column rules, the frame's own baseline grid and type on a path. A default-constructed record holds
// the defaults every new text frame starts from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/items/record_values.hpp"

namespace qv {

enum class ColumnsKind : std::uint8_t { fixedNumber, fixedWidth, flexibleWidth };
enum class VerticalJustification : std::uint8_t { top, center, bottom, justify };
enum class FirstBaseline : std::uint8_t { ascent, capHeight, leading, xHeight, fixed, emboxHeight };
enum class AutoSize : std::uint8_t { off, heightOnly, widthOnly, heightAndWidth, heightAndWidthProportionally };
enum class PathAlign : std::uint8_t { baseline, ascender, descender, center };

// The diagnostic text of a first-baseline rule: its name with a capital first letter ("CapHeight").
std::string_view debug_name(FirstBaseline v);

// Type on a path. `end` none runs the text to the path's end; start ≤ end is expected but not held.
struct PathType {
  double start = 0;
  std::optional<double> end;
  bool flip = false;  // sets the text on the other side of the path
  PathAlign align = PathAlign::baseline;

  friend bool operator==(const PathType&, const PathType&) = default;
};

// The frame's own baseline grid.
struct FrameBaselineGrid {
  double start = 0;
  double increment = 0;

  friend bool operator==(const FrameBaselineGrid&, const FrameBaselineGrid&) = default;
};

// Lengths in points. Values are kept as given: composition clamps counts and sizes (limits.hpp)
// before it loops over them.
struct TextFrameOptions {
  std::uint32_t columns = 1;
  ColumnsKind columns_kind = ColumnsKind::fixedNumber;
  double gutter = 12;
  double column_width = 0;  // for the width-based kinds
  bool balance_columns = false;
  Sides inset;
  VerticalJustification vertical_justification = VerticalJustification::top;
  double vj_paragraph_spacing_limit = 0;  // for `justify`
  FirstBaseline first_baseline = FirstBaseline::ascent;
  double first_baseline_min = 0;
  bool ignore_wrap = false;
  AutoSize auto_size = AutoSize::off;
  std::uint8_t auto_size_ref = 4;  // reference point 0 to 8, row by row; 4 is the centre
  // The column rule keeps its weight, colour and tint while it is switched off.
  bool column_rule = false;
  double column_rule_weight = 1;
  std::string column_rule_color = "[Black]";
  float column_rule_tint = 1;
  double column_rule_offset = 0;
  double column_rule_top_inset = 0;
  double column_rule_bottom_inset = 0;
  std::optional<FrameBaselineGrid> baseline_grid;
  std::optional<PathType> path;  // present when the text runs along the frame's path

  // Copied and moved by functions of the .cpp: inline, they were compiled into every file that copies
  // an item.
  TextFrameOptions() = default;
  TextFrameOptions(const TextFrameOptions&);
  TextFrameOptions(TextFrameOptions&&) noexcept;
  TextFrameOptions& operator=(const TextFrameOptions&);
  TextFrameOptions& operator=(TextFrameOptions&&) noexcept;
  ~TextFrameOptions();

  friend bool operator==(const TextFrameOptions&, const TextFrameOptions&) = default;
};

}  // namespace qv
