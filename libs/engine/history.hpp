#pragma once
// How the undo and redo lists hold their steps. The top entry of each list (the one the next undo or
// redo installs) holds its document whole. An entry below it may be held as a delta against the
// entry above it: for each long story whose text, paragraph formats and runs differ from the story
// above only in a middle part, the entry keeps that middle part of each and the lengths of the parts
// both share, with the rest of the story record and of the document shared as they were. Every
// other entry stays whole.
//
// The chain holds these invariants, which every change of a list keeps:
// - the top entry is whole, but for the top of the undo list after a keystroke written in place,
//   which holds its base (HistoryEntry::base) whole instead;
// - a delta entry's base is the entry directly above it, which was whole when the delta was taken
//   and is rebuilt with the same stamps (Story::state) when it is a delta itself;
// - so an entry can be taken off the top (it is whole) or the bottom (nothing refers to it) at any
//   time; one taken off elsewhere must not be the base of a delta below it (History::kept keeps the
//   steps from before a script whole, so that the script's own steps can go).
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "base/release.hpp"
#include "engine/session.hpp"

namespace qv {

// After an entry was pushed onto `list`: the whole entries below the two at the top become deltas
// against the entry above them where that keeps less, except those below index `floor`. The entry
// just below the top stays whole until the next push: the session's lookups hold its document until
// the command has ended, and the last reference to a long story must not be dropped on the session's
// thread. An entry holding `saved` (the saved document) stays whole while it is near the top, so
// that undoing to it gives back the very pointer that tells the document is clean. Whether anyone
// else holds an entry's document (a background job, a view) does not matter: it keeps its own
// reference, and the whole document goes when the last holder lets go. Returns the ticket of the last
// document handed to the releaser thread, 0 for none.
base::ReleaseTicket settle_history(std::deque<HistoryEntry>& list, std::size_t floor, const Document* saved);

// Lets the entries of `list` go, emptying it: their documents and deltas are freed off this thread
// (base::release_later), since a whole entry of a long story frees one block per paragraph. Returns
// the ticket of the last hand-over, 0 for none.
base::ReleaseTicket release_history(std::deque<HistoryEntry>& list);
// The same for one entry.
base::ReleaseTicket release_history_entry(HistoryEntry&& entry);

// After the top of `list` was taken off and its document, `above`, installed: the new top is made
// whole again from `above`. Whether it could be; an entry that cannot (its base is not the state the
// delta was taken against, which the invariants above rule out) is dropped with every entry below
// it, since none of them can be rebuilt.
bool restore_history_top(std::deque<HistoryEntry>& list, const DocPtr& above);

// The undo step of a keystroke that wrote the text of story `id` in place (Session::text_in_place):
// `before` is the document from before it, whose story shows the text as written, and `after` the
// document installed, whose story holds that very text, where `added` bytes at `at` were `removed`.
// The step as a delta against `after` (HistoryEntry::base), with the rest of `before` shared; null
// when `after` no longer holds the text written.
std::shared_ptr<const HistoryDelta> text_written_delta(const Document& before, const Document& after, StoryId id,
                                                       std::size_t at, std::size_t added, const std::string& removed);

// Before a keystroke writes the text of `current` (the document installed) in place: the top entry
// of `undo`, when whole, becomes a delta against `current` where that keeps less (as settle_history
// makes the entries below it), holding `current` as its base until the keystroke's own step is
// pushed above it. Left whole when it holds `saved`. Returns the ticket of the document handed to
// the releaser thread, 0 for none.
base::ReleaseTicket settle_history_top(std::deque<HistoryEntry>& undo, const DocPtr& current, const Document* saved);

// Makes an entry held as a delta against its own `base` whole. Whether it is whole now (an entry
// already whole is).
bool make_history_entry_whole(HistoryEntry& entry);

// The bytes of story text, paragraph formats, runs and edit journals that the history holds and
// `current` does not, with the deltas' own: what the undo and redo steps cost in memory beyond the
// document. Each story record, text, run list, block of paragraph formats and journal counts once
// however many entries share it.
std::size_t history_bytes(const History& history, const Document& current);

}  // namespace qv
