#pragma once
// The screen-only aids over page content, each behind its own view setting: the edges of parent-page
// items on the document pages using them and the outlines of XML-tagged frames (with the frame
// edges), the hidden-character marks, the flattener preview's highlight of transparent objects and
// the squiggles under misspelled words.
//
// Text aids walk the composed text, but only of the frames whose screen box meets the canvas (and of
// those only the lines in view), so a long story costs what shows of it, not its length.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/context.hpp"
#include "ui/painter.hpp"

namespace qv {
struct Document;
}

namespace qv::ui::canvas {

inline constexpr Color32 kParentItemEdge = Color32::from_rgba_premultiplied(138, 173, 184, 204);
inline constexpr Color32 kHiddenCharacter = Color32::from_rgb(79, 153, 255);
inline constexpr Color32 kFlattenerHighlight = Color32::from_rgba_premultiplied(99, 13, 13, 110);
inline constexpr Color32 kSquiggle = Color32::from_rgb(230, 30, 30);

// A story's byte range [first, second).
using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

struct AidsInput {
  const Document* doc = nullptr;
  const tools::CanvasLayout* layout = nullptr;
  Xf xf;
  Rect canvas_rect;
  float pixel = 1;             // one physical pixel, in points
  bool parents_shown = false;  // the layout shows the parent spreads
  // The composition of a story (the session's composition cache in the canvas).
  std::function<compose::ComposedRef(StoryId)> composed;
};

// For every slot: the parent-page item edges on document pages, the frame edges of its top-level
// items, and with `tagged` the outlines of tagged frames.
void paint_frame_edges(Painter& painter, const AidsInput& in, bool tagged);
// The marks of tabs, spaces, no-break spaces, forced line breaks, the end of the text and paragraph
// ends, in the interface's font; `painter` lays the marks out with its fonts.
void paint_hidden_characters(Painter& painter, const AidsInput& in);
// The screen boxes of the transparent top-level items (grown by their shadow or glow), filled.
void paint_flattener(Painter& painter, const AidsInput& in);
// A squiggle under each misspelled range's glyphs on each line, `ranges` sorted and disjoint.
void paint_squiggles(Painter& painter, const AidsInput& in, const compose::ComposedStory& story,
                     std::span<const ByteRange> ranges);

// The byte ranges of a story's misspelled words, the document's own words counting as correct.
using MisspellingQuery = std::function<std::vector<ByteRange>(const Document&, StoryId, std::span<const std::string>)>;
// The query the canvas uses until the spelling check is part of the interface: it finds none.
std::vector<ByteRange> no_misspellings(const Document& doc, StoryId story, std::span<const std::string> words);

// The squiggles of every story: each story's misspellings are asked for once per version of it and
// of the document's word list, and kept in the context's memory with a reference to the story value
// they were found in, so that a story freed and another made at its address never takes them over.
void paint_spelling(Painter& painter, Context& ctx, const AidsInput& in, const MisspellingQuery& query);

}  // namespace qv::ui::canvas
