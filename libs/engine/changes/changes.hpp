#pragma once
// Tracked changes: while a document's trackChanges setting is on, the text commands mark the text
// they insert as an inserted change and, instead of deleting text from a story's main text, mark it
// as a deleted change, so the review can accept or reject each. A change is a character run whose
// overrides hold the mark (`change`) "inserted" or "deleted"; it carries no author or time, and its
// extent is the run's byte range. A run marked "none" counts as unmarked.
//
// The review commands ("changes.track", "changes.list", "changes.accept", "changes.reject",
// "changes.acceptAll", "changes.rejectAll") visit the main text of every story in ascending id;
// footnotes and table cells are not visited. Every one that changes the document does so in one
// Session::edit, so a refusal leaves the document as it was.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::changes {

// The module's six records in registry order.
std::vector<CommandSpec> specs();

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

// Replaces [start, end) of `story` by `text` as Story::replace does, with tracking off: the new text
// takes the format of the run it goes into but not that run's change mark, so it is no change (text
// typed after a deletion would go with it when that is accepted).
void replace_unmarked(Story& story, std::size_t start, std::size_t end, std::string_view text);

// Puts `text` in at `at` (a character start) as a tracked insertion, in `format` marked inserted.
void insert_marked(Story& story, std::size_t at, std::string_view text, CharFormat format);

// Replaces [start, end) of `story` by `text` as typing over it does: under tracking the range stays,
// marked deleted (mark_deleted), and the text goes in after it marked inserted; without tracking as
// replace_unmarked.
void replace_text(Story& story, std::size_t start, std::size_t end, std::string_view text, bool tracked);

// Removes the change mark of a format (a mark of "none" included).
void clear_mark(CharFormat& format);

// An emptied story keeps one empty run, in the format of what was deleted, and the next text typed
// takes it: that run loses its mark, so text typed while tracking is off is no change.
void unmark_empty(Story& story);

// The runs of a story whose text a one-pass rewrite removed entirely: one empty run, unmarked, in the
// format of the old runs' first text (of the first run when none held text), as deleting the ranges
// one by one leaves it.
std::vector<CharRun> emptied_runs(std::span<const CharRun> from);

// ---- Handlers ----

EngineResult<json::Value> track(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> accept(Session& session, const json::Value& params);
EngineResult<json::Value> reject(Session& session, const json::Value& params);
EngineResult<json::Value> accept_all(Session& session, const json::Value& params);
EngineResult<json::Value> reject_all(Session& session, const json::Value& params);

}  // namespace qv::cmd::changes
