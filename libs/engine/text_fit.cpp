/*
 * Turns composed stories into the small fit record the reflow reads, one start and end per frame
 * plus an overset flag, and hands autoflow on to place_text. The cache pointer picks the path in
 * each call: with a cache, `cached` reads through it and the other two borrow its fonts; without
 * one, `cached` falls back to `compose`.
 */
#include "engine/text_fit.hpp"

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "engine/place_text/place_text.hpp"

namespace qv {

const TextFit::Frame* TextFit::Story::find(ItemId frame) const {
  for (const Frame& f : frames) {
    if (f.frame == frame) return &f;
  }
  return nullptr;
}

bool TextFit::Story::holds_text(ItemId frame) const {
  const Frame* f = find(frame);
  // A frame that composition did not reach counts as empty, like one whose start equals its end.
  return f && f->start != f->end;
}

EngineResult<std::size_t> TextFit::autoflow(Document& doc, StoryId story, std::size_t max_pages,
                                            std::string_view label) {
  return place_text::autoflow(doc, story, max_pages, label);
}

namespace {

// The story's frames as composition filled them.
TextFit::Story fit_of(const compose::ComposedStory& composed) {
  TextFit::Story out;
  out.overset = composed.overset.has_value();
  out.frames.reserve(composed.frames.size());
  for (const compose::FrameText& f : composed.frames) {
    out.frames.push_back({f.frame, static_cast<std::size_t>(f.start), static_cast<std::size_t>(f.end)});
  }
  return out;
}

}  // namespace

std::optional<TextFit::Story> ComposedTextFit::cached(const Document& doc, StoryId story) {
  if (!cache_) return compose(doc, story);
  // Checked before the cache is asked, since its result is dereferenced at once; a missing story
  // gives the unknown answer.
  if (!doc.story(story)) return std::nullopt;
  return fit_of(*cache_->get(doc, story));
}

std::optional<TextFit::Story> ComposedTextFit::compose(const Document& doc, StoryId story) {
  const qv::Story* s = doc.story(story);
  if (!s) return std::nullopt;
  if (!cache_) return fit_of(compose::compose_story(doc, story));
  // Only the fonts come from the cache here.
  return fit_of(compose::compose_with_db(doc, *s, compose::frame_specs(doc, story), {}, cache_->fonts()));
}

EngineResult<std::size_t> ComposedTextFit::autoflow(Document& doc, StoryId story, std::size_t max_pages,
                                                    std::string_view label) {
  if (!cache_) return place_text::autoflow(doc, story, max_pages, label);
  return place_text::autoflow(doc, story, max_pages, label, cache_->fonts());
}

}  // namespace qv
