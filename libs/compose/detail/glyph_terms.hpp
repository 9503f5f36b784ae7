#pragma once
// The glyph terms that the caret functions and the selection highlight share, defined once in
// caret.cpp: a glyph's horizontal span, its vertical box, and which glyphs stand stacked (ruby,
// emphasis marks, two-line notes) above or below others.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compose/composed.hpp"

namespace qv::compose::detail {

// Glyphs whose baselines lie within this of each other share a row.
inline constexpr double kRowTolerance = 0.25;

// The ends of the glyph's horizontal span: min and max of x and x + advance.
double span_min(const PlacedGlyph& g);
double span_max(const PlacedGlyph& g);

// How far the glyph's face reaches above and below the glyph's own baseline (|sy| times the face's
// ascent or descent; 0 without a face): its vertical box runs from line baseline + y − ascent to
// line baseline + y + descent.
double face_ascent(const PlacedGlyph& g);
double face_descent(const PlacedGlyph& g);

// Which of the glyphs `among` (indices into `glyphs`) are stacked: on another row than some other of
// them (baselines more than kRowTolerance apart) and overlapping it by more than 0.2 pt on each side. One
// flag per glyph of `glyphs`, 0 for those not among them. The glyphs are swept down the rows and then
// up: those passed lie on another row than the glyph asked (ordered by y, the glyphs far enough from
// it form a prefix that only grows), and a Fenwick tree over their left edges gives the furthest right
// edge among those starting left of a point, which is all the overlap test asks of them; a line of
// stacked marks holds thousands of glyphs, and asking each against every other took the square of
// that. Glyphs on one row (nearly every line) are answered in one pass.
std::vector<std::uint8_t> stacked_among(const GlyphList& glyphs, std::span<const std::size_t> among);

}  // namespace qv::compose::detail
