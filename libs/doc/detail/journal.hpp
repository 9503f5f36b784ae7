#pragma once
// The parts of a story's edits that keep its journal (Story::journal): run normalizing that says
// what it changed, and the frame of one journalled edit.
#include <cstddef>
#include <limits>
#include <vector>

#include "doc/story/story.hpp"

namespace qv::detail {

// What normalizing the runs changed: the runs from `first_run` on and the bytes [lo, hi) may differ
// in boundaries or formats (nothing when lo >= hi and first_run is the run count).
struct RunsChanged {
  std::size_t first_run = std::numeric_limits<std::size_t>::max();
  std::size_t lo = std::numeric_limits<std::size_t>::max();
  std::size_t hi = 0;

  bool any() const { return first_run != std::numeric_limits<std::size_t>::max(); }
};

// The story's text log, ready to take entries at its end. A log this story alone holds grows in
// place, however many entries: no other state of the story shares it, so nothing can be waiting to
// follow the text from between them, and an edit of many steps (a command on its own copy of the
// story) keeps all of them. A log shared with another copy (the document before the command, the
// history) is copied first, with only its last kJournalLength - 1 entries, so the log a copy starts
// from stays short and typing copies no more than that.
std::vector<TextEdit>& writable_text_log(Story& story);

// Story::normalize on a run list, saying what it changed.
RunsChanged normalize_runs(std::vector<CharRun>& chars);

// One edit of a story that the journal records. Made before the edit's first write (which go
// through the fields' untracked()); finish() stamps text, formats and runs anew and adds the entry,
// or adds none when the story was out of step at the start (runs not covering the text, an empty
// run, formats not one per paragraph are left to whoever reads the whole story) or a write went
// through the barrier meanwhile.
class JournalledEdit {
 public:
  explicit JournalledEdit(Story& story);
  // The runs of the story as it was: how many end strictly before `pos`, and their bytes.
  std::pair<std::size_t, std::size_t> runs_ending_before(std::size_t pos) const;
  // The story is out of step in a way the edit found (formats short of its paragraphs): no entry.
  void refuse() { in_step_ = false; }
  // The edit changes formats only: its text stays as it was, which the text log records as such.
  void keeps_text() { keeps_text_ = true; }
  // The edit began on runs covering the text and added to them exactly the bytes it inserted, so
  // finish() need not add them up again.
  void runs_kept_in_step() { runs_cover_text_ = true; }
  // The edit is done. The text's first `prefix` and last `suffix` bytes, the runs before
  // `runs_before` and the paragraphs lying wholly in those bytes kept their formats; `lf_delta`: the
  // line feeds added (negative: removed), which the formats' count must have followed. `runs`: what
  // normalizing changed, on top. The runs must be merged by then (normalized, or kept so): when they
  // cover the text the story learns that they are sound (Story::runs_sound_at).
  void finish(std::size_t prefix, std::size_t suffix, std::size_t runs_before, std::size_t runs_bytes,
              std::ptrdiff_t lf_delta, const RunsChanged& runs);

 private:
  Story& story_;
  StoryState before_;
  std::size_t paras_before_ = 0;
  bool in_step_ = false;
  std::size_t text_before_ = 0;
  bool keeps_text_ = false;
  bool runs_cover_text_ = false;
};

}  // namespace qv::detail
