// Whole page items through their codec: 100,000 new items (default effects, unassigned content)
// written as the file's pretty text and read back from it, and some 10 MB of varied items (text,
// graphic and grouped frames, effects switched on, export options, buttons, form fields) read from
// their text, beside the toolkit's parse of the same text: the MB/s to set against bench/json_bench's
// document parse.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/items/item.hpp"
#include "format/item.hpp"

namespace qv {
namespace {

using PageItems = std::vector<Shared<Item>>;

// The path is closed, so its four corner anchors are enough and the first point isn't repeated at
// the end: 144 wide and 72 high, with (x, y) the corner of smallest coordinates.
PathData page_items_bench_rect(double x, double y) {
  PathData path;
  SubPath& sp = path.subpaths.emplace_back();
  sp.closed = true;
  for (const Point p : {Point{x, y}, Point{x + 144, y}, Point{x + 144, y + 72}, Point{x, y + 72}}) {
    sp.anchors.push_back(Anchor::corner(p));
  }
  return path;
}

// Built on the first call and kept for the rest of the run. Benchmarks call it once before their
// timed loop, so that making the 100,000 items isn't counted.
const PageItems& page_items_bench_new() {
  static const PageItems all = [] {
    PageItems out;
    out.reserve(100'000);
    for (std::uint64_t i = 0; i < 100'000; ++i) {
      // Ids run from 1 to 100,000, so they are unique and never zero.
      out.push_back(share(Item(ItemId{i + 1}, LayerId{1}, Shape::rectangle,
                               page_items_bench_rect(static_cast<double>(i % 500), static_cast<double>(i % 700)))));
    }
    return out;
  }();
  return all;
}

std::string page_items_bench_text(const PageItems& items) {
  json::Writer w;
  json::write(w, items);
  return *std::move(w).finish();
}

// Varied items until their text passes 10 MB.
const std::string& page_items_bench_varied_text() {
  static const std::string text = [] {
    PageItems items;
    std::string out;
    // The size is looked at once per batch of 1,000 items, so the text overshoots 10 MB by up to a
    // batch.
    for (std::uint64_t i = 0; out.size() < 10'000'000; i += 1000) {
      for (std::uint64_t k = i; k < i + 1000; ++k) {
        Item it(ItemId{k + 1}, LayerId{1 + k % 3}, Shape::rectangle,
                page_items_bench_rect(static_cast<double>(k % 500), static_cast<double>(k % 700)));
        it.name = "Frame " + std::to_string(k);
        // The content turns on k % 3: a text frame at 0, a graphic at 1, the default content at 2.
        // The tests below use other divisors, so the features overlap in changing mixes: k = 12 is
        // a text frame with shadow, glow and export alignment.
        if (k % 3 == 0) it.content = TextFrame{StoryId{k}, {}};
        if (k % 3 == 1) {
          Graphic g;
          g.asset = AssetId{k};
          g.size = {640, 480};
          it.content = g;
        }
        if (k % 4 == 0) it.effects.drop_shadow.on = true, it.effects.outer_glow.on = true;
        if (k % 5 == 0) it.effects.gradient_feather.vector = GradientLine{0, 0, 144, 72};
        if (k % 6 == 0) it.export_options.align = "center";
        if (k % 7 == 0) it.button = ButtonAction(ButtonAction::GoToPage{k % 40});
        if (k % 11 == 0) it.form_field = FormField{FieldKind::comboBox, "f", "a", {"a", "b", "c"}, false, true, 10};
        // At k = 9 the list holds items 0 to 8; 6, 7 and 8 move into the group, which takes their
        // place, and item 9 follows. Nine plain items come between two groups, so three are always
        // there to take and no group lands inside another.
        if (k % 10 == 9) {  // a group of the last few
          Item group(ItemId{k + 1'000'000}, LayerId{1}, Shape::group, PathData{});
          // The handles are copied before the resize drops them from the list, so the members live
          // on in the group.
          std::vector<Shared<Item>> members(items.end() - 3, items.end());
          items.resize(items.size() - 3);
          group.content = Content::Group(std::move(members));
          items.push_back(share(std::move(group)));
        }
        items.push_back(share(std::move(it)));
      }
      // Written afresh from the whole list, because the text is one complete array and can't be
      // extended by appending a batch.
      out = page_items_bench_text(items);
    }
    return out;
  }();
  return text;
}

void BM_PageItemsNewWrite(benchmark::State& state) {
  const PageItems& items = page_items_bench_new();
  std::size_t written = 0;
  for (auto _ : state) {
    // Finishing consumes the writer, so each round needs a new one.
    json::Writer w;
    json::write(w, items);
    auto text = std::move(w).finish();
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_PageItemsNewWrite)->Unit(benchmark::kMillisecond);

// Parsed and mapped, as opening a document does.
void BM_PageItemsNewRead(benchmark::State& state) {
  // Static, so the text is made once even when the library calls this function again to settle the
  // number of iterations.
  static const std::string text = page_items_bench_text(page_items_bench_new());
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<PageItems>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PageItemsNewRead)->Unit(benchmark::kMillisecond);

void BM_PageItemsVariedRead(benchmark::State& state) {
  const std::string& text = page_items_bench_varied_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<PageItems>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PageItemsVariedRead)->Unit(benchmark::kMillisecond);

// Runs on the same text as the varied read, so the difference between the two times is the cost of
// mapping the tree to items.
void BM_PageItemsVariedParseOnly(benchmark::State& state) {
  const std::string& text = page_items_bench_varied_text();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PageItemsVariedParseOnly)->Unit(benchmark::kMillisecond);

// What is read back is what was written.
void BM_PageItemsCheck(benchmark::State& state) {
  for (auto _ : state) {
    const auto back = json::from_text<PageItems>(page_items_bench_text(page_items_bench_new()));
    bool same = back && back->size() == page_items_bench_new().size();
    // Compares the items behind the handles, not the handles. The size test comes first, so the
    // index is valid in both lists; a failed read leaves `same` false and the loop never looks
    // into `back`.
    for (std::size_t i = 0; same && i < back->size(); ++i) same = *(*back)[i] == *page_items_bench_new()[i];
    if (!same) state.SkipWithError("read back differently");
    const auto varied = json::from_text<PageItems>(page_items_bench_varied_text());
    // Only the text of the varied items is kept, so they are checked by writing them again: the
    // result must match byte for byte.
    if (!varied || page_items_bench_text(*varied) != page_items_bench_varied_text()) {
      state.SkipWithError("varied items read back differently");
    }
  }
}
// One pass settles whether the round trip holds; the time it reports is of no interest.
BENCHMARK(BM_PageItemsCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
