#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "doc/items/item.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

// A spread's worth of items as layouts hold them: rectangles, ovals and lines, every third one turned
// a little, so the transform is not the identity.
std::vector<Shared<Item>> spread_items(std::size_t count) {
  std::vector<Shared<Item>> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = double(i % 100) * 6, y = double(i / 100) * 8;
    const Rect r{x, y, x + 5, y + 7};
    Item it = i % 3 == 1 ? Item(ItemId{i + 1}, LayerId{1}, Shape::oval, shapes::ellipse(r))
              : i % 3 == 2 ? Item(ItemId{i + 1}, LayerId{1}, Shape::graphicLine, shapes::line(x, y, x + 5, y + 7))
                           : Item(ItemId{i + 1}, LayerId{1}, Shape::rectangle, shapes::rectangle(r));
    if (i % 3 == 0) it.xf = Affine::translate(x, y) * Affine::rotate(0.1) * Affine::translate(-x, -y);
    items.push_back(share(std::move(it)));
  }
  return items;
}

// Bounds of 10,000 top-level items, as the page-of-item lookup and hit testing take them.
void BM_ItemBounds(benchmark::State& state) {
  const std::vector<Shared<Item>> items = spread_items(10000);
  for (auto _ : state) {
    Rect all = items.front()->bounds();
    for (const Shared<Item>& it : items) all = all.united(it->bounds());
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_ItemBounds)->Unit(benchmark::kMicrosecond);

// The same 10,000 items in 1,000 groups of 10, each group turned: one bounds call per group.
void BM_GroupBounds(benchmark::State& state) {
  const std::vector<Shared<Item>> items = spread_items(10000);
  std::vector<Shared<Item>> groups;
  for (std::size_t g = 0; g < 1000; ++g) {
    Item group(ItemId{20000 + g}, LayerId{1}, Shape::group, PathData{});
    group.xf = Affine::rotate(0.05);
    group.content = Content::Group(std::vector<Shared<Item>>(items.begin() + long(g * 10), items.begin() + long(g * 10 + 10)));
    groups.push_back(share(std::move(group)));
  }
  for (auto _ : state) {
    Rect all = groups.front()->bounds();
    for (const Shared<Item>& g : groups) all = all.united(g->bounds());
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_GroupBounds)->Unit(benchmark::kMicrosecond);

}  // namespace
