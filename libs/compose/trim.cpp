// A composition through a thread taken as it would be through fewer frames: the frames at the end of
// the thread that the text never reached are left out (see without_unreached_frames in compose.hpp).
//
// Composition sets the paragraphs in order and looks at a frame only once its cursor enters it: a
// frame after the one where the last paragraph ended and after every frame a paragraph started in is
// never read, so composing through the frames before it alone gives the same layout. The record of
// every paragraph (where it started, where it ended) tells that; what a run places after the last
// paragraph (footnotes, endnotes) and what reads the whole document (text variables, cross-references)
// is not told by it, so a story with any of those is left to compose again.
#include <algorithm>

#include "compose/compose.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/variables.hpp"
#include "doc/story/story.hpp"

namespace qv::compose {

std::optional<ComposedStory> without_unreached_frames(const ComposedStory& longer, const Story& story,
                                                      const std::shared_ptr<const std::vector<FrameSpec>>& specs,
                                                      const ComposeOptions& options) {
  const detail::Resume* record = longer.resume.held.get();
  if (!record || !record->specs || !record->columns || !specs || longer.overset || record->stopped) return std::nullopt;
  const std::vector<FrameSpec>& all = *record->specs;
  const std::size_t kept = specs->size();
  if (kept == 0 || kept >= all.size() || longer.frames.size() != all.size() || record->columns->size() != all.size() ||
      !std::equal(specs->begin(), specs->end(), all.begin()))
    return std::nullopt;
  if (!(record->options == options) || longer.story != story.id || longer.rev != story.rev ||
      longer.text_len != story.text.size())
    return std::nullopt;
  if (!story.notes.empty() || !story.endnotes.empty() || !story.xrefs.empty()) return std::nullopt;
  if (!detail::variables_of(story.text).empty()) return std::nullopt;
  const std::size_t paragraphs = record->ranges.size();
  if (paragraphs == 0 || record->paragraphs.size() != paragraphs) return std::nullopt;
  // Paragraphs advance through the frames, so the last one's end is the furthest any reached; every
  // start is checked as well, a move to a later frame being possible for an empty paragraph.
  for (std::size_t p = 0; p < paragraphs; ++p) {
    if (record->paragraphs.start(p).snapshot.cursor.frame >= kept) return std::nullopt;
  }
  const detail::ParaInfo last = record->paragraphs.info(paragraphs - 1);
  if (last.start_frame >= kept || last.end_frame >= kept) return std::nullopt;
  for (std::size_t f = kept; f < all.size(); ++f) {
    const FrameText& frame = longer.frames.unmoved(f);
    if (!frame.lines.empty() || !frame.decos.empty() || !frame.tables.empty() || !frame.notes.empty() ||
        !frame.objects.empty())
      return std::nullopt;
  }

  ComposedStory out;
  out.overset = longer.overset;
  FrameList::Builder frames;
  frames.take(longer.frames, 0, kept, {});
  out.frames = frames.finish();
  out.run_styles = longer.run_styles;
  out.story = longer.story;
  out.rev = longer.rev;
  out.text_len = longer.text_len;
  auto trimmed = std::make_shared<detail::Resume>(*record);
  trimmed->specs = specs;
  trimmed->columns = std::make_shared<const std::vector<std::vector<Rect>>>(
      record->columns->begin(), record->columns->begin() + static_cast<std::ptrdiff_t>(kept));
  out.resume.held = std::move(trimmed);
  return out;
}

}  // namespace qv::compose
