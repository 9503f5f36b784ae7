// The threading commands through Session::execute: "text.thread" joining two stories of 50,000 words
// each (aim: 20 ms; composing with the compiled-in fonts, the result's overset flag composed afresh),
// beside the document model's own threading of the same pair; "text.unthread" and
// "text.removeFromThread" in a story of 100,000 words threaded through 200 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

// `words` words in paragraphs of 100.
std::string thread_bench_words(std::size_t words, std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < words; ++i) {
    out += word;
    out += (i + 1) % 100 == 0 ? '\n' : ' ';
  }
  return out;
}

// `frames` letter pages, one frame each (ids 1000 + page); the first `first` frames show story 1
// ("alpha" words), the rest story 2 ("beta" words).
Document thread_bench_doc(std::size_t frames, std::size_t first, std::size_t words) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::vector<ItemId> a, b;
  for (std::size_t p = 0; p < frames; ++p) {
    Spread s;
    s.id = SpreadId{10 + p};
    Page page;
    page.id = PageId{100'000 + p};
    page.width = 612;
    page.height = 792;
    s.pages.push_back(page);
    layout_pages(s.pages);
    Item frame(ItemId{1000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{36, 36, 576, 756}));
    frame.content = TextFrame{StoryId{p < first ? 1u : 2u}, TextFrameOptions{}};
    (p < first ? a : b).push_back(frame.id);
    s.items.push_back(share(std::move(frame)));
    doc.spreads.push_back(share(std::move(s)));
  }
  Story one = Story::with_text(StoryId{1}, thread_bench_words(words, "alpha"), ParaFormat{});
  one.frames = a;
  doc.stories.insert_or_assign(one.id, share(std::move(one)));
  if (!b.empty()) {
    Story two = Story::with_text(StoryId{2}, thread_bench_words(words, "beta"), ParaFormat{});
    two.frames = b;
    doc.stories.insert_or_assign(two.id, share(std::move(two)));
  }
  doc.next_id = 1'000'000;
  return doc;
}

std::unique_ptr<Session> thread_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Runs `name` on the document as it started, each time.
void thread_bench_run(benchmark::State& state, Session& s, std::string_view name, std::string_view params) {
  DocState& d = *s.active_doc();
  const DocPtr start = d.document;
  const json::Value args = *json::parse(params);
  bool ok = true;
  for (auto _ : state) {
    d.document = start;
    d.history = History{};
    d.selection = Selection{};
    ok = ok && s.execute(name, args).has_value();
  }
  if (!ok) state.SkipWithError("the command failed");
}

void BM_ThreadTwo50000WordStories(benchmark::State& state) {
  auto s = thread_bench_session(thread_bench_doc(2, 1, 50'000));
  thread_bench_run(state, *s, "text.thread", R"({"from": 1000, "to": 1001})");
  state.counters["bytes"] = double(s->active_doc()->document->story(StoryId{1})->text.size());
}
BENCHMARK(BM_ThreadTwo50000WordStories)->Unit(benchmark::kMillisecond);

// The model's part of it: the check and the merge of the two stories, nothing composed.
void BM_ModelThreadTwo50000WordStories(benchmark::State& state) {
  const Document start = thread_bench_doc(2, 1, 50'000);
  for (auto _ : state) {
    Document doc = start;
    benchmark::DoNotOptimize(doc.check_thread(ItemId{1000}, ItemId{1001}));
    benchmark::DoNotOptimize(doc.thread_keeping_story(ItemId{1000}, ItemId{1001}));
  }
}
BENCHMARK(BM_ModelThreadTwo50000WordStories)->Unit(benchmark::kMillisecond);

void BM_UnthreadMiddleOf200Frames(benchmark::State& state) {
  auto s = thread_bench_session(thread_bench_doc(200, 200, 100'000));
  thread_bench_run(state, *s, "text.unthread", R"({"frame": 1100})");
}
BENCHMARK(BM_UnthreadMiddleOf200Frames)->Unit(benchmark::kMillisecond);

void BM_RemoveFromThreadOf200Frames(benchmark::State& state) {
  auto s = thread_bench_session(thread_bench_doc(200, 200, 100'000));
  thread_bench_run(state, *s, "text.removeFromThread", R"({"frame": 1100})");
}
BENCHMARK(BM_RemoveFromThreadOf200Frames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
