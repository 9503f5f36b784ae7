#pragma once
// Glyphs for a paragraph until the shaper takes over: each character from its run's face by the
// character map and advances, without a shaping engine or features. Break opportunities after spaces,
// hyphens and dashes, soft hyphens as hyphenation points, forced breaks as mandatory ones; anchored
// object markers as wide as their inline object.
#include <cstddef>
#include <span>
#include <vector>

#include "compose/detail/prepare.hpp"
#include "compose/glyph.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"

namespace qv::compose::detail {

struct Run;

// Appends the glyphs of story bytes `range` of paragraph p, each run's character style, then the
// character style of the last overlay covering it, laid over `resolved`.
void shape_plain(Run& run, TextRange range, const styles::ResolvedPara& resolved,
                 std::span<const LineOverlay> overlays, std::span<const ObjectBox> objects,
                 std::vector<shape::Glyph>& out);

// A hyphen in the face, size and style of `glyph`, standing just after its text.
shape::Glyph hyphen_after(const shape::Glyph& glyph);

}  // namespace qv::compose::detail
