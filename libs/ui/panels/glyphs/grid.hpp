#pragma once
// The Glyphs panel's grid images: one image per browsed face, glyph list, column count, cell size and
// glyph colour, made once and drawn from textures every frame after.
//
// An image is held as horizontal bands of rows, each a texture at most kBandSide pixels high, so that
// a one-column grid of 1,200 glyphs stays within what a graphics card takes, and a frame draws only
// the bands in view. It is rendered in steps of at most kChunkCells cells (one call of the glyph grid
// renderer each) until a frame has spent its budget (about 6 ms): the rows in view first, then the
// rest from the top. A face of tens of thousands of complex glyphs (a CJK face) therefore fills in
// over a few frames instead of stalling one, and cells not rendered yet show the grid's background.
// Every frame renders at least one step, so an image always completes.
//
// At most kMaxGrids images, or kMaxGridBytes of pixels in all, are kept; the least recently drawn is
// freed first, never one drawn in the current frame (its draw command still names its textures).
// One cache per interface context (its textures belong to that context), made on first use.
// Interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/context.hpp"

namespace qv::fonts {
class ScopedFonts;
}

namespace qv::ui::panels::glyphs {

inline constexpr std::uint32_t kBandSide = 2048;
inline constexpr std::uint32_t kChunkCells = 16;
inline constexpr std::size_t kMaxGrids = 8;
inline constexpr std::size_t kMaxGridBytes = std::size_t(64) << 20;

// What an image shows. The face's id is part of it besides its family, style and scope: the same
// names may find another face once the system's fonts are catalogued, and the image must show the
// face whose characters the panel lists.
struct GridKey {
  std::string family;
  std::string style;
  std::uint32_t scope = 0;
  std::uint32_t face = 0;
  std::string query;  // trimmed
  std::uint32_t columns = 1;
  std::uint32_t cell = 1;  // pixels
  Color32 colour{};
  friend bool operator==(const GridKey&, const GridKey&) = default;
};

// One band of an image: rows [first_row, first_row + rows), drawn from `texture` once any of its cells
// has been rendered (none before, and none when the graphics layer refused it).
struct GridBand {
  std::uint32_t first_row = 0;
  std::uint32_t rows = 0;
  TextureId texture;
};

class GridImages {
 public:
  explicit GridImages(Textures& textures);
  ~GridImages();
  GridImages(const GridImages&) = delete;
  GridImages& operator=(const GridImages&) = delete;

  // The bands of the image for `key` showing `glyphs` (the list the key's face and query give, in
  // reading order, key.columns a row), made now when it is not held. Renders its missing cells within
  // this frame's budget, rows [view_first, view_end) first, through `fonts` (the view of key.scope),
  // and asks for another frame while cells are missing.
  const std::vector<GridBand>& get(Context& ui, const GridKey& key, const fonts::ScopedFonts& fonts,
                                   const std::shared_ptr<const std::vector<char32_t>>& glyphs,
                                   std::uint32_t view_first, std::uint32_t view_end);

  // Render time a frame may spend, in milliseconds (0: one step a frame).
  void set_budget_ms(double ms);
  std::size_t size() const { return grids_.size(); }
  // Steps rendered so far, and whether the image for `key` is held and wholly rendered.
  std::size_t steps() const { return steps_; }
  bool complete(const GridKey& key) const;

 private:
  struct Grid;
  Grid* find(const GridKey& key);
  void render_step(Grid& grid, const fonts::ScopedFonts& fonts, std::uint32_t row);
  void evict(std::uint64_t frame);

  Textures& textures_;
  std::vector<std::unique_ptr<Grid>> grids_;
  std::size_t bytes_ = 0;
  std::size_t steps_ = 0;
  std::uint64_t frame_ = 0;
  double spent_ms_ = 0;
  bool stepped_this_frame_ = false;
  double budget_ms_ = 6.0;
};

// The context's grid images, made on first use.
GridImages& grid_images(Context& ui);

}  // namespace qv::ui::panels::glyphs
