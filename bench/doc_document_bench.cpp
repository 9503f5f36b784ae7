#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

Item rect(std::uint64_t id, Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// A long document: 500 spreads of two pages with four text frames each, 2,000 stories of a few
// paragraphs, 500 embedded pictures.
Document long_document() {
  Document d;
  Layer layer;
  layer.id = LayerId{1};
  d.layers.push_back(layer);
  d.swatches = swatch::default_swatches();
  std::uint64_t next = 0;
  for (int s = 0; s < 500; ++s) {
    Spread spread;
    spread.id = SpreadId{ids::take(next)};
    for (int p = 0; p < 2; ++p) {
      Page page;
      page.id = PageId{ids::take(next)};
      page.width = 612;
      page.height = 792;
      spread.pages.push_back(page);
    }
    layout_pages(spread.pages);
    for (int f = 0; f < 4; ++f) {
      const std::uint64_t frame = ids::take(next), story = ids::take(next);
      Item it = rect(frame, {36.0 + 300 * f, 36, 300.0 + 300 * f, 756});
      it.content = TextFrame{StoryId{story}, TextFrameOptions{}};
      spread.items.push_back(share(std::move(it)));
      Story st = Story::with_text(StoryId{story}, "A paragraph of body text.\nAnother one.\nAnd a third.", ParaFormat{});
      st.frames.edit().push_back(ItemId{frame});
      d.stories.emplace(StoryId{story}, share(std::move(st)));
    }
    d.spreads.push_back(share(std::move(spread)));
  }
  for (int a = 0; a < 500; ++a) {
    Asset asset;
    asset.id = AssetId{ids::take(next)};
    asset.name = "picture" + std::to_string(a) + ".jpg";
    asset.mime = "image/jpeg";
    asset.bytes = share(Asset::Bytes(4096, std::uint8_t(a)));
    d.assets.emplace(asset.id, share(std::move(asset)));
  }
  d.next_id = next;
  return d;
}

// The copy an edit starts from (the edit transaction's working copy): pointer copies only.
void BM_DocumentCopy(benchmark::State& state) {
  const Document d = long_document();
  for (auto _ : state) {
    Document copy = d;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DocumentCopy)->Unit(benchmark::kMicrosecond);

// A copy and a one-item edit: the item, found by id in the middle of the document, is moved; its
// spread and the item are copied.
void BM_DocumentCopyForItemEdit(benchmark::State& state) {
  const Document d = long_document();
  const ItemId target = d.spreads[250]->items[2]->id;
  for (auto _ : state) {
    Document copy = d;
    copy.item_mut(target)->xf.e += 1;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DocumentCopyForItemEdit)->Unit(benchmark::kMicrosecond);

// A copy and a one-story edit: typing a character copies the story.
void BM_DocumentCopyForStoryEdit(benchmark::State& state) {
  const Document d = long_document();
  const StoryId target = d.stories.begin()[1000].first;
  for (auto _ : state) {
    Document copy = d;
    copy.story_mut(target)->insert(3, "x");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DocumentCopyForStoryEdit)->Unit(benchmark::kMicrosecond);

// 10,000 items on 100 spreads, every fifth spread's items in groups of ten; the id sought is the last
// (the whole document is searched) or missing.
Document many_items() {
  Document d;
  std::uint64_t next = 0;
  for (int s = 0; s < 100; ++s) {
    Spread spread;
    spread.pages.resize(1);
    std::vector<Shared<Item>> items;
    for (int i = 0; i < 100; ++i) items.push_back(share(rect(ids::take(next), {0, 0, 10, 10})));
    if (s % 5 == 0) {
      for (int g = 0; g < 10; ++g) {
        Item group(ItemId{1000000 + std::uint64_t(s * 10 + g)}, LayerId{1}, Shape::group, PathData{});
        group.content = Content::Group(std::vector<Shared<Item>>(items.begin() + g * 10, items.begin() + g * 10 + 10));
        spread.items.push_back(share(std::move(group)));
      }
    } else {
      spread.items = std::move(items);
    }
    d.spreads.push_back(share(std::move(spread)));
  }
  return d;
}

// The consistency check on the long document with 16 more items on each spread: 10,000 items and
// 2,000 stories (aim: under 20 ms).
void BM_CheckDocument10000Items(benchmark::State& state) {
  Document d = long_document();
  std::uint64_t next = d.next_id;
  for (Shared<Spread>& spread : d.spreads) {
    Spread& s = make_mut(spread);
    for (int i = 0; i < 16; ++i) s.items.push_back(share(rect(ids::take(next), {10.0 * i, 10, 10.0 * i + 5, 15})));
  }
  d.next_id = next;
  if (!d.check()) state.SkipWithError("the document fails its check");
  for (auto _ : state) {
    auto ok = d.check();
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_CheckDocument10000Items)->Unit(benchmark::kMillisecond);

// Dropping the 500 unused pictures of the long document (from a copy that shares them).
void BM_CompactAssets500(benchmark::State& state) {
  const Document d = long_document();
  for (auto _ : state) {
    Document copy = d;
    copy.compact_assets();
    benchmark::DoNotOptimize(copy.assets.size());
  }
}
BENCHMARK(BM_CompactAssets500)->Unit(benchmark::kMicrosecond);

void BM_FindLastOf10000(benchmark::State& state) {
  const Document d = many_items();
  const ItemId last = d.spreads.back()->items.back()->id;
  for (auto _ : state) benchmark::DoNotOptimize(d.find(last));
}
BENCHMARK(BM_FindLastOf10000)->Unit(benchmark::kMicrosecond);

void BM_FindMissingIn10000(benchmark::State& state) {
  const Document d = many_items();
  for (auto _ : state) benchmark::DoNotOptimize(d.find(ItemId{999999999}));
}
BENCHMARK(BM_FindMissingIn10000)->Unit(benchmark::kMicrosecond);

// A spread of 2,000 items scattered over two pages (rectangles, ovals, lines, a group in every
// hundred), on three layers; hit tests at random points, most of which hit nothing, so every item is
// tried.
void BM_HitItemOn2000(benchmark::State& state) {
  Document d;
  for (std::uint64_t l = 1; l <= 3; ++l) {
    Layer layer;
    layer.id = LayerId{l};
    d.layers.push_back(layer);
  }
  Spread spread;
  spread.pages.resize(2);
  spread.pages[0].width = spread.pages[1].width = 612;
  spread.pages[0].height = spread.pages[1].height = 792;
  layout_pages(spread.pages);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, 1200), y(0, 780);
  for (std::uint64_t i = 1; i <= 2000; ++i) {
    const double x0 = x(rng), y0 = y(rng);
    const Rect r{x0, y0, x0 + 8, y0 + 6};
    Item it = i % 3 == 0 ? Item(ItemId{i}, LayerId{1 + i % 3}, Shape::oval, shapes::ellipse(r))
              : i % 3 == 1 ? Item(ItemId{i}, LayerId{1 + i % 3}, Shape::graphicLine, shapes::line(x0, y0, x0 + 8, y0 + 6))
                           : Item(ItemId{i}, LayerId{1 + i % 3}, Shape::rectangle, shapes::rectangle(r));
    if (i % 100 == 0) {
      Item group(ItemId{100000 + i}, it.layer, Shape::group, PathData{});
      group.content = Content::Group({share(std::move(it)), share(rect(200000 + i, {x0, y0 + 10, x0 + 5, y0 + 15}))});
      it = std::move(group);
    }
    spread.items.push_back(share(std::move(it)));
  }
  d.spreads.push_back(share(std::move(spread)));
  std::vector<Point> points;
  for (int i = 0; i < 64; ++i) points.push_back({x(rng), y(rng)});
  std::size_t k = 0, hits = 0;
  for (auto _ : state) {
    const Point p = points[k++ % points.size()];
    const auto hit = d.hit_item(0, p.x, p.y, 2);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitItemOn2000)->Unit(benchmark::kMicrosecond);

// 1,000 pages, each in a spread of its own with three items, regrouped into facing spreads; each run
// starts from a copy of that document, as the edit transaction does.
void BM_Repaginate1000(benchmark::State& state) {
  Document base;
  base.settings.facing_pages = true;
  std::uint64_t next = 0;
  for (int p = 0; p < 1000; ++p) {
    Spread spread;
    spread.id = SpreadId{ids::take(next)};
    Page page;
    page.id = PageId{ids::take(next)};
    page.width = 612;
    page.height = 792;
    spread.pages.push_back(page);
    for (int i = 0; i < 3; ++i) spread.items.push_back(share(rect(ids::take(next), {36.0 + 100 * i, 36, 120.0 + 100 * i, 90})));
    base.spreads.push_back(share(std::move(spread)));
  }
  base.next_id = next;
  for (auto _ : state) {
    Document d = base;
    d.repaginate();
    benchmark::DoNotOptimize(d.spreads.data());
  }
}
BENCHMARK(BM_Repaginate1000)->Unit(benchmark::kMillisecond);

// A new document of 500 pages, without and with threaded primary text frames.
void BM_NewDocument500(benchmark::State& state) {
  NewDocument settings = *NewDocument::from_preset("Letter");
  settings.pages = 500;
  settings.primary_text_frame = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(Document::new_(settings));
}
BENCHMARK(BM_NewDocument500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1,000 text frames with stories of their own on 250 spreads, threaded one after the other into one
// story (each step appends the next frame's story).
void BM_Thread1000(benchmark::State& state) {
  Document base;
  std::uint64_t next = 0;
  for (int s = 0; s < 250; ++s) {
    Spread spread;
    spread.pages.resize(1);
    for (int f = 0; f < 4; ++f) {
      const std::uint64_t frame = ids::take(next), story = ids::take(next);
      Item it = rect(frame, {36, 36.0 + 180 * f, 576, 200.0 + 180 * f});
      it.content = TextFrame{StoryId{story}, TextFrameOptions{}};
      spread.items.push_back(share(std::move(it)));
      Story st = Story::with_text(StoryId{story}, "Some text.", ParaFormat{});
      st.frames.edit().push_back(ItemId{frame});
      base.stories.emplace(StoryId{story}, share(std::move(st)));
    }
    base.spreads.push_back(share(std::move(spread)));
  }
  base.next_id = next;
  for (auto _ : state) {
    Document d = base;
    for (std::uint64_t f = 3; f < 2000; f += 2) {
      if (!d.thread(ItemId{f - 2}, ItemId{f})) state.SkipWithError("thread failed");
    }
    benchmark::DoNotOptimize(d.stories.size());
  }
}
BENCHMARK(BM_Thread1000)->Unit(benchmark::kMillisecond);

}  // namespace
