#pragma once
// The inverse-video highlight of a text range in a story's own text: the selected area black and the
// selected glyphs over it in the inverse of their fill colour, rasterised on the CPU into one image on
// the display's pixel grid and kept as a texture while nothing it shows changes.
#include <cstdint>
#include <optional>
#include <span>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "kit/id.hpp"
#include "kit/textures.hpp"
#include "ui/canvas/text_selection.hpp"

namespace qv::ui::canvas {

// The texture's side never exceeds this (nor the graphics layer's own limit).
inline constexpr std::uint32_t kMaxInverseSide = 8192;

// The cached picture, in the context's memory under Id::from_name("inverse_sel_tex").
struct InverseCache {
  std::uint64_t key = 0;
  TextureId texture;
};
Id inverse_cache_id();

// The screen rectangle (points) the picture covers, aligned outwards to whole pixels at `ppp`, and its
// size in pixels (each side 1 to `max_side`; the rectangle keeps its size when capped).
struct InversePlacement {
  Rect screen;
  std::uint32_t width = 1, height = 1;
};
// None when the box has no area.
std::optional<InversePlacement> inverse_placement(Rect box, float ppp, std::uint32_t max_side);

// The inverse of a fill colour's component: 255 − round(clamp(c, 0, 1) × 255), a NaN counting as 0.
std::uint8_t inverse_component(float c);

// Paints the highlight of `frames` (a story's frames' shares): the cached texture while its key holds,
// else renders it first. Nothing is drawn without an active document state or outside the clip.
void draw_inverse_highlight(const TextPaint& paint, const compose::ComposedStory& story, StoryId id,
                            std::span<const HighlightFrame> frames);

}  // namespace qv::ui::canvas
