#pragma once
// Keeping a text selection to its characters when a command replaces stretches of a story's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "doc/document.hpp"
#include "doc/selection.hpp"
#include "doc/story/markers.hpp"

namespace qv::detail {

// One stretch of a text given a new content (doc/story/story.hpp).
using Replaced = TextReplaced;

// An offset into the text after the replacements (in text order, apart from each other): one at or
// before a stretch stays, one inside it goes to where the stretch began, one after it moves by what
// the stretch grew or shrank.
inline std::uint64_t followed(std::uint64_t offset, std::span<const Replaced> replaced) {
  std::int64_t shift = 0;
  for (const Replaced& r : replaced) {
    if (offset <= r.at) break;
    if (offset < r.at + r.removed) return static_cast<std::uint64_t>(static_cast<std::int64_t>(r.at) + shift);
    shift += static_cast<std::int64_t>(r.inserted) - static_cast<std::int64_t>(r.removed);
  }
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + shift);
}

// The text selection, when it lies in the own text of `story` (not a cell's or a note's), follows
// the replacements.
inline void follow(Selection& sel, StoryId story, std::span<const Replaced> replaced) {
  if (replaced.empty() || !sel.text || sel.text->story != story || sel.text->cell) return;
  sel.text->anchor = followed(sel.text->anchor, replaced);
  sel.text->focus = followed(sel.text->focus, replaced);
}

// A text selection in `story` kept within its text after an edit, on a character start. A caret in a
// footnote or cell the edit took away goes to the story's own text.
inline void keep_selection_inside(const Document& doc, Selection& sel, StoryId story) {
  if (!sel.text || sel.text->story != story) return;
  TextSel& t = *sel.text;
  const Story* text = doc.text_story(t.story, t.cell);
  if (!text && t.cell) {
    t.cell.reset();
    text = doc.text_story(t.story);
  }
  const std::string_view bytes = text ? std::string_view(text->text) : std::string_view();
  const auto inside = [&](std::uint64_t at) {
    return story::snap(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes.size())));
  };
  t.anchor = inside(t.anchor);
  t.focus = inside(t.focus);
}

}  // namespace qv::detail
