#pragma once
// Damage between two versions of a document: the areas of the document spreads that must be drawn
// again after an edit, so the canvas re-renders only those tiles, or "everything" when the change can
// reach anywhere (styles, swatches, settings, numbering, parent pages, effects, text that shows page
// numbers or text from elsewhere).
//
// Unchanged spreads, items and stories are the very same shared records in both versions (copy on
// write), so the comparison is mostly identity tests: its cost grows with what changed, not with the
// document. Changed text is narrowed to the frames whose composed lines differ when the composition
// cache still holds the old version's composition.
//
// Every area is conservative: it covers the item's outline, its stroke with miter spikes and
// arrowheads at the stroke's drawn width, and a text frame's composed lines and anchored objects
// wherever they reach. A change that cannot be bounded, or a rectangle that is not finite, gives
// everything.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Document;
struct Item;
struct Story;
}  // namespace qv
namespace qv::compose {
struct ComposedStory;
}
namespace qv::compose::cache {
class Cache;
}

namespace qv::damage {

// One area to draw again: a rectangle in the coordinates of a document spread. Entries may overlap
// or repeat; their order means nothing.
struct Entry {
  SpreadRef spread;
  Rect rect;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The areas that differ between `old_doc` and `new_doc`, or none for everything. With `cache`, the
// new version's changed stories are composed into it (as drawing them would) and narrowed to their
// changed frames; without one, every frame of a changed story is damaged. Reads both documents only.
//
// With `shown`, the frame of each story's thread up to which the caller draws it, the new version's
// composition of a story may be one the cache sets only a few frames past it (Cache::get_through):
// those frames past its exact ones are damaged as wholes (their boxes with the old version's text),
// and the frames after them not at all. The caller shows none of them: it must draw the story's
// frames past `shown` from a whole composition of the new version before it shows them. The old
// version's is read the same way when its whole one is not set but `drawn_from` gives the composition
// in part the caller drew it from (or the cache holds one); a frame that composition stops short of
// (a later frame the new version's composition changed, its whole one set meanwhile) takes its text
// from the old version's whole composition when the cache has come to hold it, else its box alone.
// Nor does it
// show any page of a spread holding a frame past `shown` of a story the edit changed and no frame up
// to `shown` of one where the compositions set here in part do not know the page's running headers:
// those of parent pages are not compared there. Elsewhere they are read from the stories'
// compositions as set here, in part or whole (the whole index taken where those leave a page's
// headings unknown).
//
// With `written`, the old version's story `written->story` had its text written in place by the
// edit: it reads the text as written, and the text from before is read through the note.
struct WrittenText {
  StoryId story;
  std::size_t at = 0;            // where the write began
  std::size_t added = 0;         // the bytes it wrote there
  std::string_view removed;      // the bytes they took the place of
};
std::optional<std::vector<Entry>> damage_with(const Document& old_doc, const Document& new_doc,
                                              compose::cache::Cache* cache,
                                              const std::function<std::size_t(StoryId)>& shown = {},
                                              const WrittenText* written = nullptr,
                                              const std::function<std::shared_ptr<const compose::ComposedStory>(StoryId)>& drawn_from = {});

// Whether a story's text holds a text variable's marker (U+E100 to U+E1FF), as a look over the whole
// text finds. The answer is kept per story id on the calling thread with the state it was found in
// (a text's stamp names its bytes): the same text is known at once, and a text the story's journal
// leads to from one found without a marker is looked at only where the journal says it changed, so
// a keystroke in a long story costs the bytes it changed rather than the story's length.
bool story_has_variable(const Story& story);

// The area a top-level item covers in its spread, or none when its change cannot be bounded (an
// effect or text wrap on it or any member, numbers that are not finite).
std::optional<Rect> item_area(const Item& item);

// The area of text frame `id` wherever it is nested, with the spread it lies on; none when it lies
// nowhere. With the frame's composition (`composed`, of the frame's story in `doc`) the area also
// covers the composed lines, decorations and anchored objects that reach past the frame; none when
// that composition does not hold the frame or its boxes are not finite.
std::optional<std::pair<SpreadRef, Rect>> frame_area(const Document& doc, ItemId id,
                                                     const compose::ComposedStory* composed = nullptr);

// The stories of the text frames in the item and its members, depth first.
std::vector<StoryId> text_stories(const Item& item);

}  // namespace qv::damage
