#pragma once
// The small document the object panels' tests draw over: one 612 × 792 page on a spread of its own,
// layer 1, the default swatches, lengths in `unit`, and the items given, in that order.
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"

namespace qv::ui::testing {

inline Document one_page(std::vector<Item> items, Unit unit = Unit::points) {
  Document doc;
  doc.settings.horizontal_units = unit;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p};
  layout_pages(s.pages);
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

}  // namespace qv::ui::testing
