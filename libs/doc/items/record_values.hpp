#pragma once
// Small values several document records share: an amount for each of the four sides of a box, and
// the start and end point of a gradient line.
namespace qv {

// In points, in this order: frame insets, text-wrap offsets, graphic crop, directional feather widths.
struct Sides {
  double top = 0.0;
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;

  friend constexpr bool operator==(const Sides&, const Sides&) = default;
};

// The line a gradient (fill or gradient feather) runs along, from (x0, y0) to (x1, y1), in the item's
// own coordinates.
struct GradientLine {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  friend constexpr bool operator==(const GradientLine&, const GradientLine&) = default;
};

}  // namespace qv
