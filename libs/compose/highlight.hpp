#pragma once
// The selection highlight: the quadrilaterals the canvas fills to show the part of a text selection
// that falls on one composed line, in the frame's text coordinates (the space of the line's glyphs),
// for a frame's lines as for those of a text-on-path frame, a table cell's text or a footnote's text.
// A pure read of the line, like the caret functions (caret.hpp), whose caret x, stacked-glyph test and
// vertical boxes it shares.
#include <array>
#include <cstdint>
#include <vector>

#include "compose/composed.hpp"
#include "geom/point.hpp"

namespace qv::compose {

// Four corners: (left, top), (right, top), (right, bottom), (left, bottom).
using Quad = std::array<Point, 4>;

// The quadrilaterals showing the bytes [start, end) of `line`; `continues`: the selection goes on past
// the line's end. A glyph is selected by its first byte. Lines with stacked selected glyphs give one
// quad per run of selected glyphs on a row (touching or within 0.5 pt), each as tall as its glyphs'
// faces, and a 3 pt block at the end x when the selection continues; lines holding right-to-left
// glyphs one quad per stretch of selected glyphs within 0.5 pt of each other, line high, and no end
// block; other lines one quad from the caret x of start to that of end, or to the end x (at least
// 3 pt on) when the selection continues. Quads that are not finite are left out.
std::vector<Quad> highlight_quads(const Line& line, std::uint64_t start, std::uint64_t end, bool continues);

// The quadrilaterals of the selection [start, end) on every line of `frame`: each line asked for its
// share, max(line start, start) to min(line end, end), continuing when the selection ends past the
// line; a line whose share is empty is skipped unless the selection goes on past it (an empty
// paragraph inside the selection shows its end block).
std::vector<Quad> highlight_frame(const FrameText& frame, std::uint64_t start, std::uint64_t end);

}  // namespace qv::compose
