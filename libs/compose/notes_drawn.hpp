// Whether two lists of a frame's footnotes draw alike, as Cache::changed_frames compares them: each
// note's label, place, area, column and cell, and its text's first frame (the one drawn), the
// frames' style indices meaning the same styles. The notes' indexes in the story take no part.
#pragma once

#include <vector>

#include "compose/composed.hpp"

namespace qv::compose::cache {

bool notes_drawn_alike(const std::vector<PlacedNote>& before, const std::vector<PlacedNote>& after);

}  // namespace qv::compose::cache
