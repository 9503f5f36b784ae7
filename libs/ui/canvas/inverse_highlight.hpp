#pragma once
// The inverse-video highlight of a text range in a story's own text: the selected area black and the
// selected glyphs over it in the inverse of their fill colour, rasterised on the CPU into one image on
// the display's pixel grid and kept as a texture while nothing it shows changes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "kit/id.hpp"
#include "kit/textures.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/canvas/xf.hpp"

namespace qv::ui::canvas {

// The texture's side never exceeds this (nor the graphics layer's own limit).
inline constexpr std::uint32_t kMaxInverseSide = 8192;

// The screen rectangle (points) the picture covers, aligned outwards to whole pixels at `ppp`, and its
// size in pixels (each side 1 to `max_side`; the rectangle keeps its size when capped).
struct InversePlacement {
  Rect screen;
  std::uint32_t width = 1, height = 1;
};
// None when the box has no area.
std::optional<InversePlacement> inverse_placement(Rect box, float ppp, std::uint32_t max_side);

// A picture being rasterised on the render worker; the worker sets `done` once `image` is written.
struct InverseJob {
  std::uint64_t key = 0;
  InversePlacement at;
  Xf view;
  float ppp = 0;
  std::uint64_t document = 0;
  StoryId story;
  std::optional<ColorImage> image;
  std::atomic<bool> done{false};
  // A newer picture was asked for before this one began: the worker skips it.
  std::atomic<bool> superseded{false};
};

// The cached picture, in the context's memory under Id::from_name("inverse_sel_tex"), with where it
// stands on the screen and for which view of which story: while a newer picture of that story is made
// on the worker (`job`), the old one stays on the screen as long as the view is the one it was made
// for.
struct InverseCache {
  std::uint64_t key = 0;
  TextureId texture;
  // What the picture in `texture` was made for.
  Rect screen;
  Xf view;
  float ppp = 0;
  std::uint64_t document = 0;  // DocState::uid
  StoryId story;
  // The newest picture asked of the worker, until a frame takes it in.
  std::shared_ptr<InverseJob> job;
};
Id inverse_cache_id();

// Whether a picture is still being made on the worker for the highlight the canvas shows.
bool inverse_highlight_pending(Context& ctx);

// A highlight of more glyphs and quads than this, whose old picture can stay on the screen meanwhile,
// is rasterised on the render worker rather than in the frame: a screen of selected text took 11 ms
// of cairo's fill in the frame after a font change on the whole story.
inline constexpr std::size_t kInverseInFrameCount = 1000;

// The inverse of a fill colour's component: 255 − round(clamp(c, 0, 1) × 255), a NaN counting as 0.
std::uint8_t inverse_component(float c);

// Paints the highlight of `frames` (a story's frames' shares): the cached texture while its key holds,
// else renders it first, or with `composed` (the shared composition `story` is) and the paint's worker
// hands a large one to the worker and paints the picture from before until the new one comes. Nothing
// is drawn without an active document state or outside the clip.
void draw_inverse_highlight(const TextPaint& paint, const compose::ComposedStory& story, StoryId id,
                            std::span<const HighlightFrame> frames, const compose::ComposedRef& composed = nullptr);

}  // namespace qv::ui::canvas
