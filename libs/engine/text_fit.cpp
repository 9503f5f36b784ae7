#include "engine/text_fit.hpp"

#include "compose/compose.hpp"
#include "doc/document.hpp"

namespace qv {

const TextFit::Frame* TextFit::Story::find(ItemId frame) const {
  for (const Frame& f : frames) {
    if (f.frame == frame) return &f;
  }
  return nullptr;
}

bool TextFit::Story::holds_text(ItemId frame) const {
  const Frame* f = find(frame);
  return f && f->start != f->end;
}

namespace {

// The story's frames as composition filled them; none when the document has no such story.
std::optional<TextFit::Story> fit_of(const Document& doc, StoryId id) {
  if (!doc.story(id)) return std::nullopt;
  const compose::ComposedStory composed = compose::compose_story(doc, id);
  TextFit::Story out;
  out.overset = composed.overset.has_value();
  out.frames.reserve(composed.frames.size());
  for (const compose::FrameText& f : composed.frames) {
    out.frames.push_back({f.frame, static_cast<std::size_t>(f.start), static_cast<std::size_t>(f.end)});
  }
  return out;
}

}  // namespace

std::optional<TextFit::Story> ComposedTextFit::cached(const Document& doc, StoryId story) { return fit_of(doc, story); }

std::optional<TextFit::Story> ComposedTextFit::compose(const Document& doc, StoryId story) { return fit_of(doc, story); }

}  // namespace qv
