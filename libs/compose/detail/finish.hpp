#pragma once
// Finishing the frames once the paragraph loop has ended: vertical justification, the places of the
// anchored objects, the keep options checked against where the paragraphs went.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/detail/run.hpp"
#include "compose/frame_spec.hpp"

namespace qv {
struct Story;
}

namespace qv::compose::detail {

// Moves the frame's lines down by its vertical justification (center, bottom or justify; nothing for
// top or a frame without lines), each group of lines by its own slack below the text area: every
// column on its own, or the whole frame when it holds a paragraph that spans its columns (`spanned`,
// with more than one column) or splits one (`split`); such a frame is left as it is for justify. A
// table fragment whose placeholder line moved by a finite δ moves with it (bounds, cells and stroke
// segments), and so do the frame's decorations (paragraph rules, shading and borders) with the
// lines `anchors` names for them, when it names lines for each of them. Baselines move, nothing else
// of a line: glyph y is relative to the baseline, so a line's glyph digest, extent and caret form
// stay true. Gives whether any line moved.
bool vertical_justify(FrameText& frame, const FrameSpec& spec, bool spanned, bool split,
                      std::span<const DecoLines> anchors = {});

// The places of the frame's anchored objects by their anchored positions (inline on the baseline,
// above the line, or custom against the anchor, text area, column, page margins or page edge, on the
// 3 × 3 grid of reference points); an object whose line does not exist or whose index is beyond the
// story's objects stays where it is.
void place_objects(FrameText& frame, const FrameSpec& spec, const Story& story);

// Whether a finished paragraph's keep options are not met by where its lines went (`info`), and
// where the next paragraph's went (`next`, none when there is none or it has no lines): kept
// together but broken with all lines kept or too few lines in its first or last segment, or kept
// with the next but that one starts in another frame or column, or starts with too few lines before
// breaking.
bool keep_violated(const ParaInfo& info, const std::optional<ParaInfo>& next);
// Whether keep_violated can be true for `info`, whatever the next paragraph: it has lines, and keeps
// with the next one or is kept together in more than one piece. keep_violated tests this first, so
// a paragraph for which it is false needs no more looking at.
inline bool keep_can_fail(const ParaInfo& info) {
  return info.segments > 0 && (info.keep_with_next > 0 || (info.keep_together && info.segments > 1));
}

// Flags the lines of every paragraph of [from, to) whose keep options are not met, and clears the
// flag of the others', in the frames the paragraphs went to (as `paragraphs` says; none past its
// end), also on lines taken over flagged from an earlier composition. Lines are only written where
// the flag changes, and the frames so written are added to `written` when given. Gives whether any
// paragraph is flagged.
bool flag_keep_violations(RunFrames& frames, std::size_t from, std::size_t to, const ParagraphRecords& paragraphs,
                          std::vector<std::size_t>* written = nullptr);

}  // namespace qv::compose::detail
