#pragma once
// What the engine asks of text composition after a command: whether a story fits its frames and
// which frames hold some of its text. Smart Text Reflow reads it to decide whether to add pages or to
// remove emptied ones.
//
// The session holds one TextFit, composition's own unless a caller sets another. A TextFit may answer
// "unknown" (NoTextFit always does), and the reflow does nothing on an unknown answer.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "engine/error.hpp"

namespace qv::compose::cache {
class Cache;
}

namespace qv {

struct Document;

class TextFit {
 public:
  // One frame of the story's thread as composed: the story's text from `start` to `end` (byte
  // offsets; equal when the frame holds none).
  struct Frame {
    ItemId frame;
    std::size_t start = 0;
    std::size_t end = 0;
  };
  struct Story {
    bool overset = false;  // the text does not fit the frames
    std::vector<Frame> frames;

    // The entry of `frame`, when composition reached it.
    const Frame* find(ItemId frame) const;
    // Whether `frame` holds some of the text.
    bool holds_text(ItemId frame) const;
  };

  virtual ~TextFit() = default;

  // The story as the shared composition cache has it (composed and cached on a miss), for the whole
  // story and no particular page.
  virtual std::optional<Story> cached(const Document& doc, StoryId story) = 0;
  // The story composed afresh with the default options, not cached (the reflow asks after each
  // change it makes to a working copy).
  virtual std::optional<Story> compose(const Document& doc, StoryId story) = 0;
  // Adds pages with threaded text frames after the story's last frame until it fits or `max_pages`
  // pages were added (place_text::autoflow, which measures the fit by composing); gives the number
  // added. Changes `doc` in place, and what it added stays there when it fails.
  virtual EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages,
                                             std::string_view label);
};

// The answers of text composition: the story composed through its thread's frames with the font
// database of the shared composition cache (the process-wide one without a cache), `cached` through
// that cache (composed afresh without one). Autoflow measures with the same fonts.
class ComposedTextFit final : public TextFit {
 public:
  explicit ComposedTextFit(std::shared_ptr<compose::cache::Cache> cache = nullptr) : cache_(std::move(cache)) {}
  std::optional<Story> cached(const Document& doc, StoryId story) override;
  std::optional<Story> compose(const Document& doc, StoryId story) override;
  EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages,
                                     std::string_view label) override;

 private:
  std::shared_ptr<compose::cache::Cache> cache_;
};

// The TextFit of a program without text composition: nothing is known, so nothing is reflowed.
class NoTextFit final : public TextFit {
 public:
  std::optional<Story> cached(const Document&, StoryId) override { return std::nullopt; }
  std::optional<Story> compose(const Document&, StoryId) override { return std::nullopt; }
};

}  // namespace qv
