#pragma once
// Keeping what points into a story's own text (the text sources of hyperlinks) on its characters
// while the text is edited.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "doc/story/story.hpp"

namespace qv {

struct Document;

// How the text of one story became the text of a later state of it: edits one after another, each
// a list of stretches replaced (in text order, none overlapping another, at positions in the text the
// edit started from). `exact`: taken from the story's text log. Otherwise it is one stretch between
// the longest start and end the two texts share, which is right for one edit in one place and an
// estimate for edits in several places.
struct TextChanges {
  std::vector<std::vector<TextReplaced>> edits;
  bool exact = true;
};
TextChanges text_changes(const Story& before, const Story& after);

// A range [start, end) of a text after the changes, as text typed or deleted around it moves it:
// what is replaced before it moves it by what the replacement grew or shrank; text inserted just
// before or just after it stays outside it; text replaced inside it or over one of its ends makes it
// grow or shrink with the replacement; a range whose whole text was replaced by other text (more
// than it) or deleted is gone (nothing). A range that covered exactly the text that was replaced
// covers its replacement. An empty range follows as a caret would. Where the changes are not exact,
// an offset inside the changed stretch keeps its distance from the stretch's start, within the new
// stretch, and only a range whose text was deleted with no new text in its place is gone.
std::optional<std::pair<std::uint64_t, std::uint64_t>> follow_range(std::uint64_t start, std::uint64_t end,
                                                                     const TextChanges& changes);

// The text hyperlinks of `after`, an edited copy of `before`, moved with the changes of their stories'
// own texts; a link whose text is all gone is removed. Links the edit set or moved itself (their
// source differs from the one in `before`, or `before` has no link of that id) and links of stories
// either side lacks are left as they are. Work only for the stories of text links whose text changed.
void follow_text_edits(const Document& before, Document& after);

}  // namespace qv
