#pragma once
// Font preview images for the interface, drawn outside any document render: a grid of characters of
// one face (the glyphs panel) and one shaped sample line of a face (the font menu). Each draws the
// face's outlines in one solid colour on a short-lived rasteriser context of its own, without worker
// threads, and never fails: an unknown family or style draws the database's fallback face, characters
// the face lacks leave their cells or advances empty, sizes are clamped. Any thread.
#include <cstdint>
#include <span>
#include <string_view>

#include "render/rendered.hpp"

namespace qv::fonts {
class ScopedFonts;
}

namespace qv::glyphs {

// Straight (not premultiplied) colour bytes.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// The largest sides of the images: a grid is cut at kMaxGridSide (its right columns and bottom rows
// fall outside), the rasteriser's largest side, and then to its pixel budget (raster::clamp_size); a
// sample line at kMaxLineWidth × kMaxLineHeight.
inline constexpr std::uint32_t kMaxGridSide = 65'024;
inline constexpr std::uint32_t kMaxLineWidth = 2'048;
inline constexpr std::uint32_t kMaxLineHeight = 512;

// `chars` in reading order, `cols` cells a row (0 counts as 1), each `cell` pixels square; each glyph
// at 0.62 of the cell's size, centred across its cell, its ascent-to-descent box centred down it.
// An empty list gives one empty row. The image is cols × cell by rows × cell pixels (1 for a side of 0).
Rendered glyph_grid(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                    std::span<const char32_t> chars, std::uint32_t cols, std::uint32_t cell, Rgba8 colour);

// `text` shaped without features, scaled so that an em is 0.72 × `height` pixels, drawn from x = 1
// with the ascent-to-descent box centred down the image. Its width is the shaped width rounded up
// plus 2 (2 without glyphs), its height `height`; at most kMaxLineWidth × kMaxLineHeight and at least
// 1 × 1 (the glyphs keep the scale `height` gives). A missing character draws the face's own .notdef
// glyph when it has one, else nothing, and keeps its advance.
Rendered text_line(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                   std::string_view text, std::uint32_t height, Rgba8 colour);

}  // namespace qv::glyphs
