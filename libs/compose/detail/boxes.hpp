#pragma once
// Paragraph shading, paragraph borders and column rules: the filled rectangles composition adds to a
// frame's decorations around a paragraph's lines and down the gutters between columns.
//
// Shading lies under everything else the frame draws. A run keeps it apart from the other
// decorations while it sets paragraphs (one list per frame, measured by the snapshots like the
// decorations), so that going back to an earlier paragraph drops exactly what was added after it;
// finishing the frame puts the shading in front of the decorations.
//
// Lengths that are not finite count as 0 and tints that are not finite as 1 (tints are clamped to
// [0, 1]), so no rectangle with a NaN reaches the renderer or the PDF writer.
#include <cstddef>
#include <span>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/frame_window.hpp"
#include "compose/frame_spec.hpp"
#include "doc/attrs/para.hpp"

namespace qv::compose::detail {

// The lines of its frame whose moves a decoration follows once the frame is justified vertically:
// its top edge moves with line `top`, its bottom edge with line `bottom` (indices in the frame's lines).
struct DecoLines {
  std::size_t top = 0;
  std::size_t bottom = 0;
};
// Where a run keeps those, per frame, parallel to each frame's decorations and to its shading.
struct DecoAnchors {
  FrameWindow<std::vector<DecoLines>>* decos = nullptr;
  FrameWindow<std::vector<DecoLines>>* shades = nullptr;
};

// A tint as drawn: clamped to [0, 1], 1 when not finite.
float drawn_tint(float tint);

// para_box_decos' work, for a paragraph with shading or a border.
template <class Frames, class Shades>
void add_para_box_decos(Frames& frames, Shades& shades, std::size_t paragraph, const attrs::ParaProps& para,
                        std::size_t from, std::size_t first_line, std::size_t to, const DecoAnchors& anchors);
// The shading and borders of paragraph `paragraph`, when it has either turned on, for its lines in
// frames[from] (from line `first_line` on) and the frames after it up to frames[to]: its pieces are
// the runs of its lines in one column going down the frame; shading rectangles go to the piece's
// frame's list in `shades` (one per frame), border bars are appended to the frame's decorations (top
// bar on the first piece only, bottom bar on the last only, side bars on every piece). For a run's
// frames (RunFrames, FrameWindow<std::vector<Deco>>) or plain lists of frames and shading.
// Inline: most paragraphs have neither, and closing one costs no call then.
template <class Frames, class Shades>
void para_box_decos(Frames& frames, Shades& shades, std::size_t paragraph, const attrs::ParaProps& para,
                    std::size_t from = 0, std::size_t first_line = 0, std::size_t to = static_cast<std::size_t>(-1),
                    const DecoAnchors& anchors = {}) {
  if (para.shading_on || para.border_on)
    add_para_box_decos(frames, shades, paragraph, para, from, first_line, to, anchors);
}

// The rectangles of a frame's column rules, one or more per gutter between neighbouring columns
// (ordered by their left edges): nothing with fewer than two columns or a weight that is not a
// positive number; the rule is interrupted where a paragraph's lines cross the gutter's middle.
std::vector<Rect> column_rule_rects(std::span<const Rect> columns, const LineList& lines, const TextFrameOptions& options);

}  // namespace qv::compose::detail
