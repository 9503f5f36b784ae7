#pragma once
// A frame as the paragraph loop left it, before finishing changed it: what a composition resumed after
// an edit takes the lines and decorations of a frame it sets again from (FrameText::unfinished).
#include <memory>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/boxes.hpp"

namespace qv::compose::detail {

// Finishing moves a frame's lines down by its vertical justification (and the table pieces and
// decorations on them), puts its shading in front of its decorations and adds its column rules after
// them; a run that resumes inside the frame needs them as they were set, with the run's own per-frame
// lists (shading still to come, the lines each decoration follows). Keep flags are as finished: they
// are judged again only for the paragraphs a run sets.
struct UnfinishedFrame {
  FrameText frame;  // its `unfinished` empty
  std::vector<Deco> shades;
  std::vector<DecoLines> shade_lines;
  std::vector<DecoLines> deco_lines;
};

// `unfinished` with the text before its frame moved by `shift` (as FrameList moves the frame).
Unfinished moved_unfinished(const Unfinished& unfinished, const FrameList::Shift& shift);

}  // namespace qv::compose::detail
