// The engine's command path: running a command that does nothing, a one-paragraph edit with its
// undo step on a 100-page document, the memory 1,000 such steps hold beyond the document, a
// live-preview cycle of a gesture, "story.get" on a story of 100 pages already composed, and the text
// commands of a keystroke without composition: typing, deleting, replacing a range, character
// formatting and the selection attributes query in a 300-paragraph story, and that query over a
// 600-page book with every frame selected.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "book_document.hpp"
#include "book_text.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

std::vector<CommandSpec> bench_registry() {
  std::vector<CommandSpec> specs(2);
  specs[0].name = "bench.noop";
  specs[0].label = "Nothing";
  specs[0].enabled = checks::always;
  specs[0].run = [](Session&, const json::Value&) -> EngineResult<json::Value> { return json::Value(); };
  // Replaces one character of the first paragraph of the story `story`: a one-paragraph edit.
  specs[1].name = "bench.edit";
  specs[1].label = "Edit";
  specs[1].enabled = checks::has_doc;
  specs[1].recorded = true;
  specs[1].undoable = true;
  specs[1].run = [](Session& s, const json::Value& params) {
    const StoryId id{params.find("story")->as_u64().value_or(0)};
    const std::uint64_t n = params.find("n")->as_u64().value_or(0);
    return s.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
      Story* story = doc.story_mut(id);
      if (!story || story->text.empty()) return std::unexpected(EngineError::doc("no story"));
      story->text[n % 40] = static_cast<char>('a' + n % 26);
      ++story->rev;
      return json::Value();
    });
  };
  return specs;
}

const std::vector<CommandSpec>& registry() {
  static const std::vector<CommandSpec> specs = bench_registry();
  return specs;
}

// A document of one layer and no pages.
Document no_pages() {
  Document doc;
  doc.layers.push_back(Layer{});
  doc.layers.back().id = LayerId{1};
  doc.next_id = 1;
  return doc;
}

// Appends a spread of one letter-size page holding a text frame that shows `story`; gives the frame.
ItemId add_page_with_frame(Document& doc, StoryId story) {
  Spread spread;
  spread.id = SpreadId{++doc.next_id};
  Page page;
  page.id = PageId{++doc.next_id};
  page.width = 612;
  page.height = 792;
  spread.pages.push_back(page);
  Item frame(ItemId{++doc.next_id}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 540, 720}));
  frame.content = TextFrame{story, {}};
  const ItemId id = frame.id;
  spread.items.push_back(share(std::move(frame)));
  doc.spreads.push_back(share(std::move(spread)));
  return id;
}

// 100 pages, each with a text frame showing a story of its own of five paragraphs (about 2.5 KB).
Document hundred_pages() {
  Document doc = no_pages();
  std::string text;
  for (int p = 0; p < 5; ++p) {
    if (p) text += '\n';
    for (int w = 0; w < 80; ++w) text += "word ";
  }
  for (std::size_t i = 0; i < 100; ++i) {
    const StoryId story{++doc.next_id};
    Story s = Story::with_text(story, text, {});
    s.frames.edit().push_back(add_page_with_frame(doc, story));
    doc.stories.insert_or_assign(story, share(std::move(s)));
  }
  return doc;
}

json::Value size_params(double size) {
  json::Object o;
  o.insert_or_assign("size", size);
  return o;
}

json::Value edit_params(std::uint64_t story, std::uint64_t n) {
  json::Object o;
  o.insert_or_assign("story", story);
  o.insert_or_assign("n", n);
  return o;
}

void BM_ExecuteNoop(benchmark::State& state) {
  Session s(registry());
  s.add_document(DocState(hundred_pages(), std::nullopt));
  for (auto _ : state) benchmark::DoNotOptimize(s.execute("bench.noop", json::Value()));
}
BENCHMARK(BM_ExecuteNoop);

void BM_ParagraphEditWithUndo100Pages(benchmark::State& state) {
  Session s(registry());
  s.add_document(DocState(hundred_pages(), std::nullopt));
  const std::uint64_t story = s.active_doc()->document->stories.begin()->first.value;
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto r = s.execute("bench.edit", edit_params(story, n++));
    if (!r) state.SkipWithError("edit failed");
  }
}
BENCHMARK(BM_ParagraphEditWithUndo100Pages);

// One live-preview cycle of a gesture on a 100-page document: the start put back, a command that
// changes nothing run on it, and its log entry taken back; begin and commit around every 1,000.
void BM_PreviewCycleNoop100Pages(benchmark::State& state) {
  Session s(registry());
  s.add_document(DocState(hundred_pages(), std::nullopt));
  std::size_t n = 0;
  for (auto _ : state) {
    if (n++ % 1000 == 0) {
      (void)s.commit_interaction();
      (void)s.begin_interaction("Drag");
    }
    if (!s.preview("bench.noop", json::Value())) state.SkipWithError("preview failed");
  }
}
BENCHMARK(BM_PreviewCycleNoop100Pages);

// What 1,000 undo steps of one-paragraph edits (ten on each story) keep alive beyond the document itself: the changed
// stories and the copied lists of shared parts (the rest is shared with the current document).
void BM_MemoryOf1000Steps(benchmark::State& state) {
  for (auto _ : state) {
    Session s(registry());
    s.add_document(DocState(hundred_pages(), std::nullopt));
    const std::uint64_t story = s.active_doc()->document->stories.begin()->first.value;
    const std::size_t before = mallinfo2().uordblks;
    for (std::uint64_t i = 0; i < 1000; ++i) (void)s.execute("bench.edit", edit_params(story + 4 * (i % 100), i));
    const std::size_t after = mallinfo2().uordblks;
    state.counters["MB_above_document"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    state.counters["undo_steps"] = static_cast<double>(s.active_doc()->history.undo.size());
  }
}
BENCHMARK(BM_MemoryOf1000Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

// One story of about 350 KB threaded through a frame on each of 100 pages.
Document threaded_hundred_pages() {
  Document doc = no_pages();
  const StoryId story{++doc.next_id};
  std::string text;
  for (int w = 0; w < 70'000; ++w) text += (w % 400 == 399) ? "word\n" : "word ";
  Story s = Story::with_text(story, text, {});
  for (std::size_t i = 0; i < 100; ++i) s.frames.edit().push_back(add_page_with_frame(doc, story));
  doc.stories.insert_or_assign(story, share(std::move(s)));
  return doc;
}

// "story.get" through the program's registry once the story is composed: the summary with its text,
// the overset and the line count, from the cache and composing nothing. Composed with a font
// database without font data (every glyph half an em), which the first call alone pays for.
void BM_StoryGetWarm100Pages(benchmark::State& state) {
  static const fonts::FontDb fonts(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  Session s;
  s.cache = std::make_shared<compose::cache::Cache>(fonts);
  s.add_document(DocState(threaded_hundred_pages(), std::nullopt));
  json::Object params;
  params.insert_or_assign("story", s.active_doc()->document->stories.begin()->first.value);
  const json::Value p(std::move(params));
  if (!s.execute("story.get", p)) state.SkipWithError("story.get failed");
  const std::uint64_t composed = s.cache->compositions();
  for (auto _ : state) {
    auto r = s.execute("story.get", p);
    benchmark::DoNotOptimize(r);
  }
  if (s.cache->compositions() != composed) state.SkipWithError("composed on a warm cache");
  state.counters["lines"] = static_cast<double>(*s.execute("story.get", p)->find("lines")->as_u64());
}
BENCHMARK(BM_StoryGetWarm100Pages)->Unit(benchmark::kMicrosecond);

// A story of 300 paragraphs of 80 words (about 120 KB) in one frame, with the text caret or range
// `anchor`..`focus` in it; `runs` character runs of alternating tracking when above 1.
Document three_hundred_paragraphs(std::size_t runs) {
  Document doc = no_pages();
  const StoryId story{++doc.next_id};
  std::string text;
  for (int p = 0; p < 300; ++p) {
    if (p) text += '\n';
    for (int w = 0; w < 80; ++w) text += "word ";
  }
  Story s = Story::with_text(story, text, {});
  for (std::size_t r = 1; r < runs; r += 2) {
    const std::size_t at = text.size() * r / runs;
    s.format_chars(at, text.size() * (r + 1) / runs,
                   [](CharFormat& f) { (void)f.over.set_json("tracking", json::Value(20.0)); });
  }
  s.frames.edit().push_back(add_page_with_frame(doc, story));
  doc.stories.insert_or_assign(story, share(std::move(s)));
  return doc;
}

std::unique_ptr<Session> text_session(std::size_t runs, std::uint64_t anchor, std::uint64_t focus) {
  auto s = std::make_unique<Session>();
  s->add_document(DocState(three_hundred_paragraphs(runs), std::nullopt));
  DocState& d = *s->active_doc();
  const auto& [id, story] = *d.document->stories.begin();
  d.selection.text = TextSel{id, anchor, std::min<std::uint64_t>(focus, story->text.size()), story->frames.front(),
                             std::nullopt};
  return s;
}

// "type.selectionAttrs" asked again at a caret in the middle of the story, as the panels ask every
// frame: the answer kept for that document version and caret given again.
void BM_SelectionAttrsAtCaret(benchmark::State& state) {
  auto s = text_session(1, 60'000, 60'000);
  for (auto _ : state) {
    auto r = s->execute("type.selectionAttrs", json::Value());
    if (!r || !r->if_object()) state.SkipWithError("selectionAttrs failed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SelectionAttrsAtCaret)->Unit(benchmark::kMicrosecond);

// The same with the caret moved by a character before each ask: the paragraph and the run there
// resolved, the JSON views of both written.
void BM_SelectionAttrsAtMovedCaret(benchmark::State& state) {
  auto s = text_session(1, 60'000, 60'000);
  TextSel& sel = *s->active_doc()->selection.text;
  for (auto _ : state) {
    sel.anchor = sel.focus = sel.anchor == 60'000 ? 60'001 : 60'000;
    auto r = s->execute("type.selectionAttrs", json::Value());
    if (!r || !r->if_object()) state.SkipWithError("selectionAttrs failed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SelectionAttrsAtMovedCaret)->Unit(benchmark::kMicrosecond);

// "type.selectionAttrs" over the book of GPL-3 × 80 (one story threaded through 600 A4 pages) with
// every frame selected and the type tool, as the control bar and the Properties panel ask each frame:
// `state.range(0)` 0 asks again with nothing changed (the answer kept), 1 after the selection changed
// (its last frame taken out and put back by turns), 2 after an edit gave a new document version (a
// letter of the story's first paragraph replaced, not timed): what the first frame after a selection
// or a document change pays. `first_us` is the process's first ask, with nothing kept yet.
void BM_SelectionAttrsAllFramesOfBook(benchmark::State& state) {
  const std::optional<std::string> text = bench::book_text(bench::kBookTextPath, 80);
  if (!text) {
    state.SkipWithError("no book text (/usr/share/common-licenses/GPL-3)");
    return;
  }
  Session s;
  s.add_document(DocState(bench::book_document(*text), std::nullopt));
  s.set_tool("type");
  DocState& d = *s.active_doc();
  std::vector<ItemId> all;
  for (const auto& spread : d.document->spreads)
    for (const auto& item : spread->items) all.push_back(item->id);
  d.selection.items = all;
  const auto start = std::chrono::steady_clock::now();
  if (auto r = s.execute("type.selectionAttrs", json::Value()); !r || !r->if_object()) {
    state.SkipWithError("selectionAttrs failed");
    return;
  }
  state.counters["first_us"] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const std::int64_t change = state.range(0);
  std::size_t n = 0;
  for (auto _ : state) {
    if (change == 1) {
      if (n++ % 2 == 0) d.selection.items.pop_back();
      else d.selection.items.push_back(all.back());
    } else if (change == 2) {
      state.PauseTiming();
      auto edited = s.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
        Story* story = doc.story_mut(StoryId{1});
        if (!story || story->text.size() < 40) return std::unexpected(EngineError::doc("no story"));
        story->text[n % 40] = static_cast<char>('a' + n % 26);
        ++n;
        ++story->rev;
        return json::Value();
      });
      if (!edited) state.SkipWithError("the edit failed");
      state.ResumeTiming();
    }
    auto r = s.execute("type.selectionAttrs", json::Value());
    if (!r || !r->if_object()) state.SkipWithError("selectionAttrs failed");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SelectionAttrsAllFramesOfBook)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// "type.char" over the whole story of 1,000 runs (their tracking alternating), the size alternating
// between calls so every call changes every run: one edit with its undo step.
void BM_TypeCharAcross1000Runs(benchmark::State& state) {
  auto s = text_session(1000, 0, ~std::uint64_t{0});
  const json::Value sizes[2] = {size_params(9), size_params(10)};
  std::size_t n = 0;
  for (auto _ : state) {
    if (!s->execute("type.char", sizes[n++ % 2])) state.SkipWithError("type.char failed");
  }
  state.counters["runs"] = static_cast<double>(s->active_doc()->document->stories.begin()->second->chars.size());
}
BENCHMARK(BM_TypeCharAcross1000Runs)->Unit(benchmark::kMicrosecond);

// "text.insert" of one letter at a caret in the middle of the story, quotes and autocorrect on: the
// edit, its undo step and the caret; no composition cache, so nothing is composed.
void BM_TextInsert300Paragraphs(benchmark::State& state) {
  auto s = text_session(1, 60'000, 60'000);
  s->prefs.autocorrect = true;
  json::Object o;
  o.insert_or_assign("text", "e");
  const json::Value letter(std::move(o));
  for (auto _ : state) {
    if (!s->execute("text.insert", letter)) state.SkipWithError("text.insert failed");
  }
}
BENCHMARK(BM_TextInsert300Paragraphs)->Unit(benchmark::kMicrosecond);

// Backspace at a caret in the middle of the story: one character deleted, with its undo step.
// Bounded, since every run shortens the story by one character.
void BM_TextDelete300Paragraphs(benchmark::State& state) {
  auto s = text_session(1, 60'000, 60'000);
  const json::Value backspace{json::Object{}};
  for (auto _ : state) {
    if (!s->execute("text.delete", backspace)) state.SkipWithError("text.delete failed");
  }
}
BENCHMARK(BM_TextDelete300Paragraphs)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

// "story.replaceRange" of one character by another in the middle of the story, with its undo step.
void BM_StoryReplaceRange300Paragraphs(benchmark::State& state) {
  auto s = text_session(1, 60'000, 60'000);
  json::Object o;
  o.insert_or_assign("story", json::Value(s->active_doc()->document->stories.begin()->first.value));
  o.insert_or_assign("start", json::Value(std::uint64_t{60'000}));
  o.insert_or_assign("end", json::Value(std::uint64_t{60'001}));
  o.insert_or_assign("text", json::Value("x"));
  const json::Value params(std::move(o));
  for (auto _ : state) {
    if (!s->execute("story.replaceRange", params)) state.SkipWithError("story.replaceRange failed");
  }
}
BENCHMARK(BM_StoryReplaceRange300Paragraphs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
