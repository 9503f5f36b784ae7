#pragma once
// The quarter turn of glyphs standing upright in vertical text. A vertical frame is composed in a text
// space turned a quarter, so a glyph drawn in it as it is lies sideways on the page, as Latin letters
// and digits do there; a glyph the shaper marked turned (kanji, kana, vertical forms of punctuation,
// placed about its vertical origin) and the glyphs of an upright block (tate-chu-yoko) take a quarter
// turn back about a centre derived from the face's em box, and stand upright on the page.
#include <optional>

#include "compose/composed.hpp"
#include "geom/affine.hpp"

namespace qv::compose {

// The transform from the glyph's unturned placement to its turned one, in the frame's text space,
// for a glyph on a line whose baseline is `baseline`: a turn by −90° about a centre C.
// - Upright block (`block` given and upright, with block x offset dx, width w and size s): C = (x + dx,
//   baseline + y − em × s), the turn applied after a translation by (dx + w, 0).
// - Turned glyph (`shaper_flag`): with a = half the glyph's advance × sx, o = its vertical origin ×
//   sy and m = em × units per em × sy, C = (x + (o − m + a) / 2, baseline + y + (a − m − o) / 2).
// em is the middle of the face's em box in ems. None for any other glyph, and for a glyph without a
// face. `block` is the glyph's upright-block marker (GlyphList::block_of), null for none.
std::optional<Affine> vertical_xf(const PlacedGlyph& glyph, const shape::UprightBlock* block, double baseline);

// The same for a glyph of `glyphs`, its marker read from the list.
inline std::optional<Affine> vertical_xf(const GlyphList& glyphs, const PlacedGlyph& glyph, double baseline) {
  return vertical_xf(glyph, glyphs.block_of(glyph), baseline);
}

}  // namespace qv::compose
