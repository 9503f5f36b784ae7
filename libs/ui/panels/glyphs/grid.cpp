// The Glyphs panel's grid images, rendered in bounded steps into banded textures.
#include "ui/panels/glyphs/grid.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>

#include "fonts/fontdb.hpp"
#include "render/font_preview.hpp"

namespace qv::ui::panels::glyphs {

// One image in the making. The rows hold the glyph list cut every key.columns characters, and the
// bands cut the rows every band_rows. Progress is kept per row in `done`, because rows in view may
// be rendered before those above them, while next_row gives a quick test for the end.
struct GridImages::Grid {
  GridKey key;
  std::shared_ptr<const std::vector<char32_t>> glyphs;
  std::uint32_t rows = 0;
  std::uint32_t band_rows = 1;
  std::vector<GridBand> bands;
  std::vector<bool> band_made;      // its texture was asked for (it may have been refused)
  std::vector<std::uint32_t> done;  // cells rendered in each row, from its left
  std::uint32_t next_row = 0;       // every row above it is wholly rendered
  // This image's share of the cache's bytes_; both grow together in render_step, so that evict can
  // take back exactly this much.
  std::size_t bytes = 0;
  std::uint64_t last_frame = 0;

  // Needs row < rows, or the subtraction wraps. The last row may be short: 1,200 glyphs in 7
  // columns make 172 rows, and row 171 starts at glyph 1,197 and has 3 cells.
  std::uint32_t row_cells(std::uint32_t row) const {
    const std::size_t first = std::size_t(row) * key.columns;
    return static_cast<std::uint32_t>(std::min<std::size_t>(key.columns, glyphs->size() - first));
  }
  bool row_done(std::uint32_t row) const { return done[row] >= row_cells(row); }
  // An empty glyph list has no rows, so it is complete at once, without a step or a texture.
  bool complete() const { return next_row >= rows; }
};

namespace {

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The renderer's premultiplied RGBA bytes are Color32's layout.
ColorImage color_image(const Rendered& r) {
  static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1);
  ColorImage img{r.width, r.height, std::vector<Color32>(std::size_t(r.width) * r.height)};
  // Bounded by the smaller buffer, so that pixels of another length than the stated size overrun
  // neither side.
  std::memcpy(img.pixels.data(), r.pixels.data(), std::min(r.pixels.size(), img.pixels.size() * 4));
  return img;
}

}  // namespace

GridImages::GridImages(Textures& textures) : textures_(textures) {}

// The textures are left to the context's texture service, which goes with the window: by the time
// the context drops its memory the graphics layer may already be gone.
GridImages::~GridImages() = default;

bool GridImages::complete(const GridKey& key) const {
  for (const auto& g : grids_) {
    if (g->key == key) return g->complete();
  }
  return false;
}

GridImages::Grid* GridImages::find(const GridKey& key) {
  for (const auto& g : grids_) {
    if (g->key == key) return g.get();
  }
  return nullptr;
}

// Zero or a negative budget leaves one step a frame; NaN and infinity, which would upset the
// comparison in get, fall back to the default.
void GridImages::set_budget_ms(double ms) { budget_ms_ = std::isfinite(ms) ? ms : 6.0; }

// Renders the next cells of one row, from where its last step stopped: a row of 40 cells takes
// steps of 16, 16 and 8. The caller passes a row that is not done, so count is at least 1.
void GridImages::render_step(Grid& grid, const fonts::ScopedFonts& fonts, std::uint32_t row) {
  const GridKey& k = grid.key;
  const std::uint32_t from = grid.done[row];
  const std::uint32_t count = std::min(kChunkCells, grid.row_cells(row) - from);
  const std::span<const char32_t> chars(grid.glyphs->data() + std::size_t(row) * k.columns + from, count);
  const Color32 straight = k.colour.to_unmultiplied();
  const Rendered img = ::qv::glyphs::glyph_grid(fonts, k.family, k.style, chars, count, k.cell,
                                                {straight.r, straight.g, straight.b, straight.a});
  const std::size_t b = row / grid.band_rows;
  GridBand& band = grid.bands[b];
  if (!grid.band_made[b]) {
    // Set before the texture is asked for, so that a refusal is not followed by another request at
    // the next step.
    grid.band_made[b] = true;
    const ColorImage blank{k.columns * k.cell, band.rows * k.cell,
                           std::vector<Color32>(std::size_t(k.columns) * k.cell * band.rows * k.cell)};
    band.texture = textures_.create(blank, TextureOptions{.linear = true, .premultiplied = true});
    if (band.texture) {
      grid.bytes += blank.pixels.size() * 4;
      bytes_ += blank.pixels.size() * 4;
    }
  }
  // A piece the renderer cut short (its pixel budget) or a band the graphics layer refused is left
  // out: the cells stay empty rather than being tried again every frame.
  if (band.texture && img.height == k.cell && img.width == count * k.cell) {
    // The place is relative to the band: with 60-pixel cells, row 36 of a band starting at row 34
    // goes 120 pixels down.
    textures_.update_region(band.texture, from * k.cell, (row - band.first_row) * k.cell, color_image(img));
  }
  // Counted even when nothing was uploaded; otherwise get would choose this row again and the
  // image would never complete.
  grid.done[row] = from + count;
  while (grid.next_row < grid.rows && grid.row_done(grid.next_row)) ++grid.next_row;
  ++steps_;
}

const std::vector<GridBand>& GridImages::get(Context& ui, const GridKey& key, const fonts::ScopedFonts& fonts,
                                             const std::shared_ptr<const std::vector<char32_t>>& glyphs,
                                             std::uint32_t view_first, std::uint32_t view_end) {
  // The budget is shared by all images asked for in a frame, so it starts afresh only when the
  // frame number changes.
  if (ui.frame_nr() != frame_) {
    frame_ = ui.frame_nr();
    spent_ms_ = 0;
    stepped_this_frame_ = false;
  }
  Grid* grid = find(key);
  if (grid == nullptr) {
    auto made = std::make_unique<Grid>();
    made->key = key;
    made->key.columns = std::max<std::uint32_t>(key.columns, 1);
    made->key.cell = std::max<std::uint32_t>(key.cell, 1);
    // Sharing the list keeps it alive for the steps of later frames; a null list becomes an empty
    // one.
    made->glyphs = glyphs ? glyphs : std::make_shared<const std::vector<char32_t>>();
    const std::size_t n = made->glyphs->size();
    const std::uint32_t cols = made->key.columns;
    made->rows = static_cast<std::uint32_t>((n + cols - 1) / cols);
    const std::uint32_t side = std::min(kBandSide, textures_.max_side());
    // Whole rows only, so no cell straddles two textures: 60-pixel cells under a 2,048 limit give
    // 34 rows, 2,040 pixels high.
    made->band_rows = std::max<std::uint32_t>(side / made->key.cell, 1);
    for (std::uint32_t r = 0; r < made->rows; r += made->band_rows) {
      made->bands.push_back({r, std::min(made->band_rows, made->rows - r), {}});
    }
    made->band_made.assign(made->bands.size(), false);
    made->done.assign(made->rows, 0);
    grids_.push_back(std::move(made));
    grid = grids_.back().get();
  }
  grid->last_frame = frame_;
  view_end = std::min(view_end, grid->rows);
  while (!grid->complete()) {
    // At least one step a frame, so that an image completes however small the budget.
    if (stepped_this_frame_ && (budget_ms_ <= 0 || spent_ms_ >= budget_ms_)) break;
    // Chosen anew for each step: the first unfinished row in view, else the topmost unfinished
    // one. A row is thus finished before the next is begun.
    std::uint32_t row = grid->next_row;
    for (std::uint32_t r = view_first; r < view_end; ++r) {
      if (!grid->row_done(r)) {
        row = r;
        break;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    render_step(*grid, fonts, row);
    spent_ms_ += elapsed_ms(start);
    stepped_this_frame_ = true;
  }
  if (!grid->complete()) ui.request_repaint();
  // The image just asked for carries this frame's number and so survives; the reference returned
  // below stays valid.
  evict(frame_);
  return grid->bands;
}

void GridImages::evict(std::uint64_t frame) {
  while (grids_.size() > kMaxGrids || bytes_ > kMaxGridBytes) {
    auto oldest = grids_.end();
    for (auto it = grids_.begin(); it != grids_.end(); ++it) {
      if ((*it)->last_frame == frame) continue;
      if (oldest == grids_.end() || (*it)->last_frame < (*oldest)->last_frame) oldest = it;
    }
    // Everything left was drawn in this frame, so the limits are exceeded for now rather than
    // freeing a texture in use.
    if (oldest == grids_.end()) return;
    for (const GridBand& b : (*oldest)->bands) {
      if (b.texture) textures_.free(b.texture);
    }
    bytes_ -= (*oldest)->bytes;
    grids_.erase(oldest);
  }
}

GridImages& grid_images(Context& ui) {
  auto& held = ui.memory().get_temp_mut_or_default<std::shared_ptr<GridImages>>(Id::from_name("glyph_grid_images"));
  if (!held) held = std::make_shared<GridImages>(ui.textures());
  return *held;
}

}  // namespace qv::ui::panels::glyphs
