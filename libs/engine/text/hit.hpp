#pragma once
// Text hit testing: from a frame id and a point of the spread holding the frame to a place in text,
// the story's own text or a table cell or footnote placed in the frame. Caret placement, selection
// at a point and the end of a text drag all start here.
//
// The composed story is the session's shared one (its composition cache); nothing is composed here
// while the cache is warm, and nothing is changed.
#include <cstddef>
#include <optional>

#include "compose/caret.hpp"
#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "geom/point.hpp"

namespace qv {
struct Item;
class Session;
}  // namespace qv

namespace qv::cmd::text {

// A place in text: the story of the frame that was hit, a byte offset into the text `cell` names
// (a table cell, a footnote with CellAddr::kFootnote, or without a cell the story's own text).
struct TextHit {
  StoryId story;
  std::uint64_t byte = 0;
  std::optional<CellAddr> cell;

  friend bool operator==(const TextHit&, const TextHit&) = default;
};

// The place under `at` (spread coordinates) in text frame `frame` of the active document, with `hit`
// (compose::hit for the caret, compose::hit_char for the character) finding the offset. The frame is
// found in the document spreads, then the parent spreads, inside groups at any depth. Nothing
// without a document, for an id that names no text frame, for a frame composition has not reached,
// or where the frame's transforms have no inverse or carry the point beyond the finite numbers.
// `composed`, when given, receives the story's composition the hit was read from.
std::optional<TextHit> hit_byte_with(Session& session, ItemId frame, compose::HitFn hit, Point at,
                                     compose::ComposedRef* composed = nullptr);

// The place under `at`, in the text coordinates of frame `k` of `composed` (the story `story` shown
// by `item`): text on a path first takes the point onto its path; then the table cells placed in the
// frame (fragment and cell boxes half open, the first cell holding the point), the footnotes placed
// in it, and last the frame's own text. An offset `hit` cannot give is 0. `k` must index a frame.
TextHit hit_in_frame(const compose::ComposedStory& composed, std::size_t k, const Item& item, StoryId story, Point at,
                     compose::HitFn hit);

}  // namespace qv::cmd::text
