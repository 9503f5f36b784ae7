#pragma once
// The rulers: a band 15 points deep above the canvas and one to its left, with ticks and numbers in
// the document's ruler units (the horizontal unit above, the vertical one at the left), measured from
// the top-left corner of the spread whose centre is nearest to the middle of the view, and the
// pointer's place marked in both. Drawn only while the view is not turned.
#include <cstdint>
#include <optional>
#include <string>

#include "doc/doc_settings.hpp"
#include "geom/units.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/xf.hpp"

namespace qv::ui::canvas {

// A ruler's spacing at a zoom: points between numbered ticks, and how many parts each is cut into.
struct RulerStep {
  double step = 0;
  std::uint32_t subdivisions = 1;
  friend bool operator==(const RulerStep&, const RulerStep&) = default;
};

// From the unit's base step, doubled or multiplied by 2.5 (1, 2, 5, 12.5, 31.25 ... times the base)
// until 50 screen points apart, then halved while more than 160 apart, to 1/64 of the base at the
// least; the subdivisions are the unit's first choice leaving 6 screen points between ticks, else 1.
// A zoom that is not a positive number gives the base step.
RulerStep ruler_step(Unit unit, double zoom);

// A ruler number: a whole number when within 1e-6 of one, else one decimal ("12.5", "12"), negative
// ones with the minus sign U+2212 ("\u22123").
std::string ruler_number(double value);

// What the rulers are drawn from. `outer` is the canvas widget (rulers included), `inner` the canvas
// rectangle; the pointer, when known.
struct RulerInput {
  Rect outer, inner;
  const Xf* xf = nullptr;
  const tools::CanvasLayout* layout = nullptr;
  Unit horizontal = Unit::points, vertical = Unit::points;
  std::optional<Pos2> pointer;
};

// The bands, their edges and the corner's cross, the ticks and numbers, the pointer markers.
void paint_rulers(Painter& painter, const RulerInput& in, const Tokens& tokens);

}  // namespace qv::ui::canvas
