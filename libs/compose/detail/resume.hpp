#pragma once
// What a composition keeps so that the next composition of its story, after an edit of the text or of
// paragraph formats, can resume at the first changed paragraph instead of the story's start, and take
// the rest over once the layout settles (see recompose_with_db).
//
// The record holds the run's state at the start of every paragraph of its last pass and what the run
// derived from the whole story up front (paragraph ranges, marker places, named-list numbers), so that
// the next run derives its own from these and the edit instead of from the whole story again.
//
// Extending the composer: a value that the run carries from one paragraph to the next, or reads from
// outside the paragraph it sets, decides whether the old paragraphs after an edit may be taken over.
// It belongs in ParagraphStart (detail/run.hpp, and in resume.cpp's comparison), or must be provably equal on both
// sides, or the run must say that it cannot be resumed (Resume::resumable false).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/run.hpp"
#include "compose/frame_spec.hpp"
#include "doc/story.hpp"

namespace qv::compose::detail {

struct Resume {
  // Whether a later run may resume from this one: false when the run went back to an earlier paragraph
  // (a keep or balancing correction) or balanced a region, whose outcome depends on text after the
  // place it would resume at.
  bool resumable = true;
  // The inputs the whole composition was made under, beside the story and document.
  std::shared_ptr<const std::vector<FrameSpec>> specs;
  ComposeOptions options;
  attrs::TextDirection direction = attrs::TextDirection::leftToRight;
  // Derived from the whole story when the run began.
  std::vector<TextRange> ranges;
  std::vector<std::size_t> endnote_marks;
  std::vector<std::size_t> object_marks;
  std::vector<std::optional<std::uint32_t>> list_numbers;
  bool named_lists = false;  // some paragraph is numbered in a named list
  // The run's state at the start of each paragraph its last pass reached, in order.
  std::vector<ParagraphStart> starts;
  std::vector<ParaInfo> infos;  // where each of those paragraphs went
  bool stopped = false;
  std::uint64_t overset_at = 0;
  // What the run that made this record did: paragraphs it set, and where it took the old composition
  // over (none when it composed to the end or from the start).
  std::size_t paragraphs_set = 0;
  std::optional<std::size_t> resumed_at;
  std::optional<std::size_t> settled_at;
};

// The break a paragraph must honour because of how the previous one ended: the last character of the
// previous paragraph when it is a column, frame, page, odd-page or even-page break.
attrs::StartParagraph break_before(std::string_view text, const std::vector<TextRange>& ranges, std::size_t p);

// A run resumed after an edit (resume.cpp): at the start of each paragraph it is asked whether the
// layout has settled, and then takes the rest over from the earlier composition.
class Resumed;
// Whether the resumed run's layout has settled at the start of paragraph p; when it has, the rest of
// the earlier composition has been taken over into the run.
bool settles(Resumed& resumed, Run& run, std::size_t p);

enum class LoopEnd : std::uint8_t {
  finished,   // every paragraph set, or the frames ran out
  settled,    // the rest was taken over from the earlier composition
  abandoned,  // the resumed run met what it cannot resume through (a correction, a balanced region)
};

// The paragraph loop from paragraph p on (the whole story from 0, with no resumed run).
LoopEnd compose_paragraphs(Run& run, std::size_t p, Resumed* resumed);

// Where a resumed run began setting paragraphs and where it took the rest over.
struct RunOrigin {
  std::optional<std::size_t> resumed_at;
  std::optional<std::size_t> settled_at;
};

// Finishes the frames and makes the composed story with its record. `specs`: the run's frame specs
// when already shared; `digested`: per frame, whether it holds its digest already (a frame taken over
// unchanged).
ComposedStory end_run(Run& run, std::shared_ptr<const std::vector<FrameSpec>> specs,
                      const std::vector<std::uint8_t>& digested, const RunOrigin& origin = {});

}  // namespace qv::compose::detail
