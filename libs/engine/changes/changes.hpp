#pragma once
// Tracked changes: while a document's trackChanges setting is on, the text commands mark the text
// they insert as an inserted change and, instead of deleting text from a story's main text, mark it
// as a deleted change, so the review can accept or reject each. A change is a character run whose
// overrides hold the mark (`change`); it carries no author or time.
#include <cstddef>

namespace qv {
struct Story;
}

namespace qv::cmd::changes {

// Deletes [start, end) of `story` under tracking (both moved back to character starts, within the
// text) and gives the new end of the range: the parts of the range that are tracked insertions are
// removed for good, last first (text typed under tracking and deleted again leaves no trace), and
// what is left of the range is marked deleted. After the call the bytes from `start` up to the result
// are exactly the part of the old range that was not a tracked insertion. An empty or reversed range
// gives `start` and changes nothing. Callers insert new text at the result.
std::size_t mark_deleted(Story& story, std::size_t start, std::size_t end);

// Marks [start, end) of `story` (moved back to character starts) as a tracked insertion, whatever
// change its runs carried: text pasted or moved in under tracking.
void mark_inserted(Story& story, std::size_t start, std::size_t end);

}  // namespace qv::cmd::changes
