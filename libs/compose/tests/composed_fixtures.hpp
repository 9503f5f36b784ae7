#pragma once
// Composed texts made by hand, for tests that need exact geometry without composing.
#include <cstdint>
#include <memory>
#include <vector>

#include "compose/composed.hpp"

namespace qv::compose::test {

// One frame holding one line that ends its paragraph: `characters` glyphs of one byte each, 6 pt
// wide from x 0, on baseline 10 with 8 pt above and 2 pt below it.
inline ComposedRef one_line_text(std::uint64_t characters) {
  Line line;
  line.baseline = 10;
  line.ascent = 8;
  line.descent = 2;
  line.end = characters;
  line.last_in_para = true;
  line.end_x = 6.0 * static_cast<double>(characters);
  std::vector<PlacedGlyph> glyphs;
  for (std::uint64_t i = 0; i < characters; ++i) {
    PlacedGlyph g;
    g.offset = i;  // the line starts at byte 0
    g.len = 1;
    g.x = 6.0 * static_cast<double>(i);
    g.advance = 6;
    glyphs.push_back(g);
  }
  line.glyphs = GlyphList(glyphs);
  FrameText frame;
  frame.lines.push_back(std::move(line));
  frame.end = characters;
  ComposedStory story;
  story.frames.push_back(std::move(frame));
  return std::make_shared<const ComposedStory>(std::move(story));
}

}  // namespace qv::compose::test
