#pragma once
// How far the drawing of a composed line may reach: the box an edit's damage gives a changed line,
// and the box the text drawing culls lines by, so that a patch draws every line whose ink may fall
// into it, as a whole render does.
#include "compose/composed.hpp"
#include "geom/rect.hpp"

namespace qv::text {

// What lets a story's glyphs reach past their advances beyond the line's height: the steepest skew
// of its run styles (|tan|, a length across per length up) and the heaviest glyph stroke.
struct InkReach {
  double lean = 0;
  double stroke = 0;
};
InkReach ink_reach(const compose::ComposedStory& story);

// The height a line's drawing is grown by around its ink: its ascent and descent, at least its
// leading and at least 1 point.
double line_height(const compose::Line& line);

// The area a composed line may cover, in its frame's text coordinates: its measure, its glyphs'
// advances and baseline shifts and its drop cap, grown by the line's height for outlines that
// overhang their advances, then across by the story's lean over that height and all round by its
// strokes. Its glyph extent is the one taken as the line was set when it has one.
Rect line_reach(const compose::Line& line, const InkReach& reach);

}  // namespace qv::text
