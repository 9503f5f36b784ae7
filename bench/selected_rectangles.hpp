#pragma once
// The session the interface benchmarks draw a selection summary over: one spread of Letter pages
// holding a grid of small rectangles, all of them selected.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::bench {

struct RectangleGrid {
  std::size_t items = 0;
  std::size_t pages = 1;
  double pitch = 15;          // points from one rectangle's corner to the next, across and down
  double size = 10;           // each rectangle's side
  std::size_t rows = 0;       // rows of 40 before the grid starts again at the top; 0: never
};

// A document in points with the default swatches, whose one spread of `grid.pages` Letter pages
// holds `grid.items` rectangles (ids from 10 up), and the session on it with all of them selected.
// `edit` changes the document before the session takes it.
template <typename Edit>
std::unique_ptr<Session> selected_rectangles(const RectangleGrid& grid, const Edit& edit) {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.layers.emplace_back().id = LayerId{1};
  doc.swatches = swatch::default_swatches();
  Spread spread;
  Page page;
  page.width = 612;
  page.height = 792;
  spread.pages.assign(grid.pages, page);
  layout_pages(spread.pages);
  std::vector<ItemId> ids;
  for (std::size_t i = 0; i < grid.items; ++i) {
    const std::size_t row = grid.rows ? i / 40 % grid.rows : i / 40;
    const double x = double(i % 40) * grid.pitch, y = double(row) * grid.pitch;
    spread.items.push_back(share(Item(ItemId{10 + i}, LayerId{1}, Shape::rectangle,
                                      shapes::rectangle(Rect{x, y, x + grid.size, y + grid.size}))));
    ids.push_back(ItemId{10 + i});
  }
  doc.spreads.push_back(share(std::move(spread)));
  doc.next_id = 100'000;
  edit(doc);
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  s->active_doc()->selection.items = std::move(ids);
  return s;
}

inline std::unique_ptr<Session> selected_rectangles(const RectangleGrid& grid) {
  return selected_rectangles(grid, [](Document&) {});
}

}  // namespace qv::bench
