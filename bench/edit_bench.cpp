// The page and edit commands on large documents, run through Session::execute as the interface runs
// them: "layout.pages.insert" of 9,999 pages into a 10-page document (aim: 1 s, the document
// repaginated once, not per page), "edit.selectAll" over a spread of 10,000 items (aim: 10 ms), and
// the clip document of 500 items showing 100 stories in a 300-page document (aim: 5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/story.hpp"
#include "engine/edit/commands.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

Item edit_bench_box(std::uint64_t id, double x, double y) {
  return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 20, y + 20}));
}

// `pages` single-page spreads of A4; on each page `boxes` rectangles and, with `frames`, a text frame
// (ids 1,000,000 + page). Frames take stories in turn: page p shows story 1 + p mod `stories`, so each
// story is threaded through pages / stories frames.
Document edit_bench_doc(std::size_t pages, std::size_t boxes, bool frames, std::size_t stories) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::uint64_t id = 10;
  std::vector<std::vector<ItemId>> threads(stories);
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s;
    s.id = SpreadId{id++};
    Page page;
    page.id = PageId{id++};
    page.width = 595.28;
    page.height = 841.89;
    s.pages.push_back(page);
    layout_pages(s.pages);
    for (std::size_t b = 0; b < boxes; ++b) {
      s.items.push_back(share(edit_bench_box(id++, double(b % 20) * 25, double(b / 20 % 30) * 25)));
    }
    if (frames) {
      Item frame(ItemId{1'000'000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{50, 50, 500, 800}));
      frame.content = TextFrame{StoryId{1 + p % stories}, TextFrameOptions{}};
      threads[p % stories].push_back(frame.id);
      s.items.push_back(share(std::move(frame)));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  for (std::size_t k = 0; k < stories && frames; ++k) {
    Story story = Story::with_text(StoryId{1 + k}, "A paragraph of text in story " + std::to_string(k) + ".\n"
                                                   "And a second one, a little longer than the first.", ParaFormat{});
    story.frames = threads[k];
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
  }
  doc.next_id = 2'000'000;
  return doc;
}

std::unique_ptr<Session> edit_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

void BM_InsertPages9999Into10(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(10, 5, false, 0));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"count": 9999, "after": 4})");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.pages.insert", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InsertPages9999Into10)->Unit(benchmark::kMillisecond);

void BM_SelectAll10000Items(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(1, 10'000, false, 0));
  const json::Value params = *json::parse("{}");
  for (auto _ : state) {
    auto r = s->execute("edit.selectAll", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["selected"] = double(s->active_doc()->selection.items.size());
}
BENCHMARK(BM_SelectAll10000Items)->Unit(benchmark::kMillisecond);

// 300 pages of five boxes and a frame (1,800 items, 100 stories of three frames each); the selection
// is every frame and 200 boxes: 500 items showing all 100 stories.
void BM_ClipDoc500Items100Stories(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(300, 5, true, 100));
  const Document& doc = *s->active_doc()->document;
  std::vector<ItemId> selected;
  for (std::size_t p = 0; p < 300; ++p) {
    selected.push_back(ItemId{1'000'000 + p});
    if (p < 200) selected.push_back(doc.spreads[p]->items.front()->id);
  }
  s->active_doc()->selection.items = selected;
  std::size_t stories = 0;
  for (auto _ : state) {
    EngineResult<Document> clip = cmd::edit::clip_doc(*s);
    if (!clip) state.SkipWithError(clip.error().message().c_str());
    stories = clip->stories.size();
    benchmark::DoNotOptimize(clip);
  }
  state.counters["items"] = double(selected.size());
  state.counters["stories"] = double(stories);
}
BENCHMARK(BM_ClipDoc500Items100Stories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
