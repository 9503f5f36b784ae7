#pragma once
// Composing a story: its text laid out paragraph by paragraph through the text frames of its thread.
// Composition never fails: text that does not fit is reported as the composed story's overset, and
// a story id that names no story gives an empty composition.
//
// A run holds no lock of its own and may run on any thread; it reads the document and shares only the
// font database (which guards itself). Every correction loop inside it (rewinds for keep options and
// balanced columns) is bounded by fixed budgets, so composing any input ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"

namespace qv {
struct Document;
struct Story;
struct TextReplaced;
}
namespace qv::fonts {
class FontDb;
}

namespace qv::compose {

// The story composed through the frames of its thread with the process-wide font database.
ComposedStory compose_story(const Document& document, StoryId story, const ComposeOptions& options = {});

// The pipeline behind compose_story, for callers that bring their own frames (table cells, notes)
// or their own font database.
ComposedStory compose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                              const ComposeOptions& options, const fonts::FontDb& database);

// The story composed again after an edit, reusing `before`: a composition (by these functions) of
// `before_story`, an earlier state of the same story, with the same frame specs and options and in a
// document whose other inputs to composition (styles, settings, fonts, wraps) are unchanged, as the
// composition cache's signature ensures. The result equals compose_with_db's. The paragraphs before
// the first changed one are taken over, composition resumes there, and once the run's state at the
// start of a paragraph after the edit equals the earlier run's at the same paragraph, the rest is
// taken over as well: lines share their glyphs with `before`, their text offsets moved by the edit.
// Whatever cannot be resumed that way (other frames or options, a run that went back to correct an
// earlier paragraph, a region that balances its columns, a story with a footnote whose text differs
// from page to page, with cells' footnotes other than the earlier composition's, or with an endnote
// in a cell or a note in a table inside a cell) is composed whole.
// A table whose record changed is placed again, its cells the edit left alone taken from `before`.
// `written`, when given, says that `before_story`'s text was written in place since `before` was made
// of it: it reads now as a later text, in which `inserted` bytes at `at` stand for the `removed` bytes
// it held then. Only the story's journal then tells what changed, and only the text outside that
// stretch is read.
ComposedStory recompose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                                const ComposeOptions& options, const fonts::FontDb& database,
                                const Story& before_story, const ComposedStory& before,
                                const TextReplaced* written = nullptr);

// The story composed through `specs` alone, as compose_with_db gives it, taken from `whole`: a
// composition (by these functions) of the story as it is, with the same options, through frames whose
// specs begin with `specs` and go on after them. The paragraphs the earlier run set before it first
// came near the last of these frames are taken over (a run through fewer frames goes the same way
// until it enters one past them), and the rest is set from there to the end of these frames, which
// costs those last frames rather than the story. A story whose layout reads more than the frames up
// to its cursor (notes, endnotes, anchored objects, tables), or a record that does not tell where its
// paragraphs may begin, is composed through `specs` from nothing; cross-references show the texts the
// options' index gives them, as they do composed from nothing.
ComposedStory compose_through_with_db(const Document& document, const Story& story,
                                      const std::shared_ptr<const std::vector<FrameSpec>>& specs,
                                      const ComposeOptions& options, const fonts::FontDb& database,
                                      const ComposedStory& whole);

// `longer`, a composition of `story` through frames whose specs begin with `specs` and go on after
// them, as composing it through `specs` alone gives it (the same value, with a record to resume from
// made for `specs`), when `options` are those it was made with and the text never reached the frames
// after: no paragraph started or ended in them and they show nothing. None when that does not hold
// or cannot be told from what the composition keeps (a story with notes, endnotes, cross-references
// or text variables, which read past its last paragraph or the whole document): then compose it.
// Dropping the frames an autoflow added beyond the text costs no composition.
std::optional<ComposedStory> without_unreached_frames(const ComposedStory& longer, const Story& story,
                                                      const std::shared_ptr<const std::vector<FrameSpec>>& specs,
                                                      const ComposeOptions& options);

// What making a composition cost, for benchmarks and tests: how many paragraphs it set, how often it
// went back to honour a keep option and to try a limit balancing columns or sub-columns, where it
// resumed after an edit and where it took the earlier composition over again (absent when it did
// not) and how many frames further on (or back) the rest went then, the bytes it keeps for the
// next composition to resume from, and of the paragraphs it keeps as prepared (the entries are shared
// with the compositions before and after it that hold them too), with how many of them it took from
// the composition before, how many lines it took from there as they were laid out, and how many of
// the paragraphs it took it set with every line taken as laid out before (there, or for an earlier
// paragraph of the same text and format), without unpacking their glyphs; and how many times a
// paragraph was set with the breaks a helper thread made for it ahead of its turn.
struct CompositionWork {
  std::size_t paragraphs_set = 0;
  std::uint64_t keep_rewinds = 0;
  std::uint64_t balancing_tries = 0;
  std::optional<std::size_t> resumed_at;
  std::optional<std::size_t> settled_at;
  std::int64_t settled_frames = 0;
  // Whether it took the rest over inside the paragraph the edit changed, at a later page's first line.
  bool settled_inside = false;
  std::size_t kept_bytes = 0;
  std::size_t prepared_bytes = 0;
  std::size_t prepared_taken = 0;
  std::size_t lines_taken = 0;
  std::size_t left_packed = 0;
  // Bytes of text prepared again where a paragraph ran on to another page showing other page values.
  std::size_t prepared_again_bytes = 0;
  // Total-fit breaks a balancing search took as kept for the same rest of a paragraph broken before.
  std::size_t total_fits_kept = 0;
  // Preparations on a page a paragraph ran on to, and of list items where they began, taken as the
  // run made them there before (a balancing search setting its region again), not prepared again.
  std::size_t again_kept = 0;
  // Balancing tries that went on from inside their region's first paragraph, where the region
  // begins, rather than setting it again from its start.
  std::size_t resumed_inside = 0;
  // Of those, the tries that took the paragraph's preparation from the state there without preparing
  // the paragraph where it began.
  std::size_t inside_unprepared = 0;
  std::size_t broken_ahead = 0;
  std::size_t laid_ahead = 0;  // lines set as the helper that broke their paragraph laid them out
  std::size_t table_frames_shared = 0;  // frames of a table's fragments taken over as they were
  std::size_t table_rows_taken = 0;     // table rows placed again as they were, a stretch at a time
  std::size_t table_fragments_taken = 0;  // of those, fragments whose rows were all taken, no block tried
  // Table rows taken over with the rest of the story from the frame they went on into, not placed.
  std::size_t table_rows_settled = 0;
  // Of the fragments taken, those passed at once with their frames on the way to the edited rows.
  std::size_t table_fragments_passed = 0;
  // Of those, the fragments passed on what the run before found of them, without a look at each.
  std::size_t table_fragments_trusted = 0;
  // Table fragments made from the earlier composition's, placing anew only the cells laid out again.
  std::size_t table_fragments_relaid = 0;
};
CompositionWork composition_work(const ComposedStory& composed);

}  // namespace qv::compose
