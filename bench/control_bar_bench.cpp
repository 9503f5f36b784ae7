// The control bar: a frame of the bar in object mode with 1, 1,000 and 10,000 of as many items
// selected (aim under 1 ms at 1,000: the selection summary and "transform.info" run every frame), in
// page mode, and in text mode with 1,000 and 10,000 frames selected (the type tool over an item
// selection: "type.selectionAttrs" looks the selected frames up every frame), beside an empty frame of
// the same context, whose cost is the toolkit's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/chrome/control_bar.hpp"

namespace {

using namespace qv;

// One spread of one page holding `items` rectangles, all selected.
std::unique_ptr<Session> bar_session(std::size_t items) {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  doc.layers.emplace_back().id = LayerId{1};
  doc.swatches = swatch::default_swatches();
  Spread spread;
  Page page;
  page.width = 612;
  page.height = 792;
  spread.pages = {page};
  layout_pages(spread.pages);
  std::vector<ItemId> ids;
  for (std::size_t i = 0; i < items; ++i) {
    const double x = double(i % 40) * 15, y = double(i / 40 % 50) * 15;
    spread.items.push_back(share(Item(ItemId{10 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 10, y + 10}))));
    ids.push_back(ItemId{10 + i});
  }
  doc.spreads.push_back(share(std::move(spread)));
  doc.next_id = 100'000;
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  s->active_doc()->selection.items = std::move(ids);
  return s;
}

// 0: an empty frame; 1: object mode; 2: page mode (the page tool, its page chosen); 3: text mode (the
// type tool).
void BM_ControlBarFrame(benchmark::State& state) {
  const auto mode = static_cast<int>(state.range(0));
  const auto items = static_cast<std::size_t>(state.range(1));
  std::unique_ptr<Session> session = bar_session(items);
  if (mode == 2) {
    session->set_tool("page");
    session->active_doc()->selection.page = 0;
  }
  if (mode == 3) session->set_tool("type");
  ui::DesignApp app(*session, {});
  bench::Frames f;
  app.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    ui::Rect free = root;
    if (mode != 0) ui::chrome::control_bar(app, c, free);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ControlBarFrame)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Args({2, 1000})
    ->Args({3, 1000})
    ->Args({3, 10000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
