// What the tool benchmarks share: a tool context over one spread of one 2,000 × 2,000 page.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"

namespace qv::bench {

// The page holds `items` on layer 1; `selection` is selected.
inline tools::ToolContext one_page_context(std::vector<Item> items, std::vector<ItemId> selection = {}) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Spread spread;
  Page page;
  page.width = 2000;
  page.height = 2000;
  spread.pages = {page};
  for (Item& it : items) spread.items.push_back(share(std::move(it)));
  doc.spreads.push_back(share(std::move(spread)));
  tools::ToolContext ctx;
  ctx.layout = tools::CanvasLayout::make(doc, false);
  ctx.doc = std::make_shared<const Document>(std::move(doc));
  ctx.selection.items = std::move(selection);
  return ctx;
}

}  // namespace qv::bench
