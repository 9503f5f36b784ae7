#pragma once
// The transform of one view for one frame, between screen points (the interface's logical pixels)
// and canvas points (the canvas layout's, where spreads stack top to bottom): the view's origin sits
// at the canvas rectangle's top-left corner, the zoom scales, and the whole is turned by quarter turns
// about the rectangle's centre.
#include <cmath>
#include <cstdint>

#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "kit/types.hpp"

namespace qv::ui {
struct View;
}

namespace qv::ui::canvas {

// Every change of a view keeps its zoom in [kMinZoom, kMaxZoom].
inline constexpr double kMinZoom = 0.05;
inline constexpr double kMaxZoom = 40;

// A zoom clamped into [kMinZoom, kMaxZoom], the lower bound first: not a number gives kMinZoom.
double clamp_zoom(double zoom);

// A screen point worked out in 64 bits, narrowed to the interface's floats (a value past their range
// is clamped to it rather than overflowing).
inline Pos2 to_pos(Point screen) {
  constexpr double kMax = 3.4028234663852886e38;  // the largest float
  const auto narrow = [](double v) { return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v); };
  return {narrow(screen.x), narrow(screen.y)};
}

struct Xf {
  Point origin;          // the canvas point at screen_min when the view is not turned
  Pos2 screen_min;       // the canvas rectangle's top-left corner
  double zoom = 1;       // screen points per canvas point
  Pos2 screen_centre;    // the centre of the turn
  std::uint8_t quarter_turns = 0;  // clockwise on screen, 0 to 3

  // The view's transform in a canvas rectangle (a zoom outside its range is clamped).
  static Xf of(const View& view, Rect canvas_rect);

  // Canvas to screen. The origin is taken off in 64 bits and only the screen point is narrowed, so
  // spreads far down a long document land on the same pixels as near ones.
  Pos2 to_screen(Point p) const;
  Point to_canvas(Pos2 s) const;
  // The box in canvas points of a screen rectangle, whatever the turn.
  qv::Rect canvas_box(Rect screen) const;
  // A screen displacement with the turn undone (no translation).
  Vec2 unrotate_delta(Vec2 d) const;
  // Canvas points to the pixels of an image whose top-left corner lies at the screen point `corner`,
  // with `ppp` pixels per screen point: ppp × (to_screen(p) − corner).
  Affine affine(double ppp, Pos2 corner) const;
};

}  // namespace qv::ui::canvas
