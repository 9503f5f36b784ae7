#include "compose/vertical_glyph.hpp"

#include "fonts/face.hpp"
#include "fonts/vertical.hpp"

namespace qv::compose {
namespace {

// cos(−90°) as computed in double precision: the turn keeps this tiny term, so positions agree with
// a rotation taken through sin and cos.
constexpr double kCos = 6.123233995736766e-17;

// The turn by −90° about `c`: (x, y) ↦ (cos·x + y, −x + cos·y) around it.
Affine turn_about(Point c) {
  constexpr Affine turn{kCos, -1, 1, kCos, 0, 0};
  return Affine::translate(c.x, c.y) * turn * Affine::translate(-c.x, -c.y);
}

}  // namespace

std::optional<Affine> vertical_xf(const PlacedGlyph& glyph, const shape::UprightBlock* block, double baseline) {
  const bool upright = block && block->upright;
  if (!glyph.face || (!upright && !glyph.shaper_flag)) return std::nullopt;
  const fonts::FontFace& face = *glyph.face;
  const fonts::EmBox box = face.em_box();
  const double upem = face.units_per_em();
  const double em = (box.top + box.bottom) / 2 / upem;
  if (upright) {
    const Point c{glyph.x + block->x_offset, baseline + glyph.y - em * block->size};
    return turn_about(c) * Affine::translate(block->x_offset + block->width, 0);
  }
  const double a = face.advance(glyph.gid) * 0.5 * glyph.sx;
  const double o = fonts::VerticalFuncs::of(face).metrics().origin(glyph.gid) * glyph.sy;
  const double m = em * upem * glyph.sy;
  return turn_about({glyph.x + (o - m + a) / 2, baseline + glyph.y + (a - m - o) / 2});
}

}  // namespace qv::compose
