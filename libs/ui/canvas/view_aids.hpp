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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "geom/rect.hpp"
#include "kit/context.hpp"
#include "kit/painter.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
struct Document;
struct Spread;
struct Story;
}

namespace qv::ui::canvas {

struct ShownFrames;
struct StoryShown;

inline constexpr Color32 kParentItemEdge = Color32::from_rgba_premultiplied(138, 173, 184, 204);
inline constexpr Color32 kHiddenCharacter = Color32::from_rgb(79, 153, 255);
inline constexpr Color32 kFlattenerHighlight = Color32::from_rgba_premultiplied(99, 13, 13, 110);
inline constexpr Color32 kSquiggle = Color32::from_rgb(230, 30, 30);

// A story's byte range [first, second).
using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// The box of each spread's items in its own coordinates, kept from frame to frame with the spread
// record it was measured on (held, so a record at a freed one's address is never taken for it): a
// spread whose record is the same holds the same items, so a frame costs a comparison a spread and
// a measure of the spreads an edit changed, and the spreads whose items all lie off screen are
// passed over whole.
struct SpreadBoxes {
  struct Entry {
    Shared<Spread> spread;
    std::optional<qv::Rect> box;  // none: no items, or a box that is not a number (never passed over)
  };
  std::vector<Entry> spreads, parents;

  const Entry& of(const Document& doc, SpreadRef spread);
};

struct AidsInput {
  const Document* doc = nullptr;
  const tools::CanvasLayout* layout = nullptr;
  Xf xf;
  Rect canvas_rect;
  float pixel = 1;             // one physical pixel, in points
  bool parents_shown = false;  // the layout shows the parent spreads
  // The composition of a story (the session's composition cache in the canvas).
  std::function<compose::ComposedRef(StoryId)> composed;
  // Where the spreads' items lie, kept by the canvas; none: every item is looked at.
  SpreadBoxes* boxes = nullptr;
  // edges_reach of the document, layout and boxes: with it and `boxes` paint_frame_edges visits only
  // the slots whose items can reach the canvas rectangle, else every slot.
  std::optional<MarksReach> reach;
  // flattener_reach of the document and layout: with it paint_flattener visits only the slots whose
  // boxes can reach the canvas rectangle, else every slot.
  std::optional<MarksReach> flattener_reach;
  // The stories with frames a pane showing the canvas box `shown` draws, each with those frames
  // (stories_shown, kept by the canvas from frame to frame): the text aids look at those stories
  // alone. None, or a box not holding the canvas rectangle with the marks' margin: they look at every
  // story and find its frames in a walk over the document.
  std::function<std::vector<StoryShown>()> stories_shown;
  qv::Rect shown;
  // The snapshot `doc` is, when the caller holds it: the squiggles then know the stories unchanged
  // while it is the one drawn, without a look at each.
  Shared<Document> document;
};

// How far, in canvas points, the frame edges of a layout's spreads reach above and below their slots'
// boxes: their items' boxes and, on document pages when `parents_shown` is off, the parent pages'
// items' boxes. None where an item's box is not finite, which is never passed over.
std::optional<MarksReach> edges_reach(const Document& doc, const tools::CanvasLayout& layout, SpreadBoxes& boxes,
                                      bool parents_shown);

// For every slot: the parent-page item edges on document pages, the frame edges of its top-level
// items, and with `tagged` the outlines of tagged frames; with `boxes`, a spread or a parent page
// whose items all lie off screen is passed over without a look at its items.
void paint_frame_edges(Painter& painter, const AidsInput& in, bool tagged);
// The marks of tabs, spaces, no-break spaces, forced line breaks, the end of the text and paragraph
// ends, in the interface's font; `painter` lays the marks out with its fonts.
void paint_hidden_characters(Painter& painter, const AidsInput& in);
// How far, in canvas points, the flattener preview's boxes (the transparent top-level items' boxes,
// grown by their shadow or glow) reach above and below their slots' boxes; none where one is not
// finite, which is never passed over.
std::optional<MarksReach> flattener_reach(const Document& doc, const tools::CanvasLayout& layout);
// The screen boxes of the transparent top-level items (grown by their shadow or glow) that meet what
// the painter shows, filled.
void paint_flattener(Painter& painter, const AidsInput& in);
// A squiggle under each misspelled range's glyphs on each line, `ranges` sorted and disjoint. With the
// story's `record` the frames looked at are those `in.stories_shown` gives, when it can.
void paint_squiggles(Painter& painter, const AidsInput& in, const compose::ComposedStory& story,
                     std::span<const ByteRange> ranges, const Story* record = nullptr);

// The byte ranges of a story's misspelled words, the document's own words counting as correct.
using MisspellingQuery = std::function<std::vector<ByteRange>(const Document&, StoryId, std::span<const std::string>)>;
// The canvas's query: the engine's spelling check of the story's own text (none for a missing story).
std::vector<ByteRange> story_misspellings(const Document& doc, StoryId story, std::span<const std::string> words);

// The squiggles of every story: each story's misspellings are asked for once per version of it and
// of the document's word list, and kept in the context's memory with a reference to the story value
// they were found in, so that a story freed and another made at its address never takes them over.
// A long story is checked on a worker thread (the query must be safe to call from one), the ranges
// found before showing until its answer is in.
void paint_spelling(Painter& painter, Context& ctx, const AidsInput& in, const MisspellingQuery& query);

}  // namespace qv::ui::canvas
