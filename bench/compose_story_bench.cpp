// Composing stories through their frames, building the frame specs of a long thread, and what the
// composition cache and the caret operations cost on such a story.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "compose_digest.hpp"
#include "compose_keystrokes.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;
using bench::document;

// The heap as the application sets it up before anything else: the long stories' figures are
// otherwise dominated by 4 KB page faults and TLB misses the program does not pay.
[[maybe_unused]] const bool kHugePages = heap::prefer_huge_pages();

std::string doc_text(const Document& doc) { return doc.story(StoryId{1})->text; }

using bench::count_lines;
using bench::recompose_after_keystrokes;

// 300 paragraphs of 20 words over 20 pages with the compiled-in fonts (aim: under 30 ms).
void BM_ComposeStory20Pages(benchmark::State& state) {
  const Document doc = document(20, 300, 0);
  fonts::FontDb::global();  // made once, outside the timing
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count_lines(state, c);
}
BENCHMARK(BM_ComposeStory20Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same 20 pages, but each time with words composed for the first time: no shaping remembered
// from the composition before.
void BM_ComposeStory20PagesNewText(benchmark::State& state) {
  fonts::FontDb::global();
  const std::size_t per_story = 300 * 20;
  std::size_t first = 0;
  compose::ComposedStory c;
  for (auto _ : state) {
    state.PauseTiming();
    first += per_story;
    const Document doc = document(20, 300, 0, 20, first);
    state.ResumeTiming();
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count_lines(state, c);
}
// CPU time here is the whole process's: composition may shape on helper threads.
BENCHMARK(BM_ComposeStory20PagesNewText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Stories of new text from 5 to 80 paragraphs of 20 words (some 1 to 15 KB), composed with new text
// shaped ahead on helper threads (second argument 1) or in turn (0): where handing text to the
// helpers starts to pay.
void BM_ComposeNewTextAhead(benchmark::State& state) {
  fonts::FontDb::global();
  const auto paragraphs = static_cast<std::size_t>(state.range(0));
  compose::ComposeOptions options;
  options.shape_ahead = state.range(1) != 0;
  std::size_t first = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    first += paragraphs * 20;
    const Document doc = document(4, paragraphs, 0, 20, first);
    state.ResumeTiming();
    benchmark::DoNotOptimize(compose::compose_story(doc, StoryId{1}, options));
  }
}
BENCHMARK(BM_ComposeNewTextAhead)
    ->ArgsProduct({{5, 10, 20, 40, 80}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// 1,000 paragraphs of 12 words over 50 frames from a cold start: a new font database each time, so faces are read
// and prepared for shaping again (aim: under 1 s).
compose::ComposedStory compose_cold(benchmark::State& state, const Document& doc) {
  const Story& story = *doc.story(StoryId{1});
  const std::vector<compose::FrameSpec> specs = compose::frame_specs(doc, StoryId{1});
  compose::ComposedStory c;
  for (auto _ : state) {
    const fonts::FontDb db;
    c = compose::compose_with_db(doc, story, specs, {}, db);
    benchmark::DoNotOptimize(c);
  }
  return c;
}
void BM_Compose1000ParagraphsCold(benchmark::State& state) {
  count_lines(state, compose_cold(state, document(50, 1000, 0, 12)));
}
BENCHMARK(BM_Compose1000ParagraphsCold)->Unit(benchmark::kMillisecond);

// The frame specs of a thread of 500 frames, each page with two wrapping boxes.
void BM_FrameSpecs500(benchmark::State& state) {
  const Document doc = document(500, 1, 2);
  for (auto _ : state) benchmark::DoNotOptimize(compose::frame_specs(doc, StoryId{1}));
}
BENCHMARK(BM_FrameSpecs500)->Unit(benchmark::kMicrosecond);

// ---- The composition cache and carets, on the 300-paragraph story over 20 pages ----

// A lookup whose signature still holds: one story lookup, the signature walk over the frames'
// spreads and one map lookup (aim: under 20 µs).
void BM_CacheHit(benchmark::State& state) {
  const Document doc = document(20, 300, 0);
  compose::cache::Cache cache;
  const compose::ComposedRef first = cache.get(doc, StoryId{1});
  for (auto _ : state) {
    compose::ComposedRef c = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  state.counters["same"] = cache.get(doc, StoryId{1}) == first ? 1 : 0;
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

// The same lookup after an edit elsewhere gave the document new spread records (every spread copied,
// the same items and pages): the story's thread words are made again once, and the lookups after
// that hold as before.
void BM_CacheHitAfterTheSpreadsChanged(benchmark::State& state) {
  const Document doc = document(20, 300, 0);
  compose::cache::Cache cache;
  const compose::ComposedRef first = cache.get(doc, StoryId{1});
  Document edited = doc;
  for (Shared<Spread>& spread : edited.spreads) spread = share(Spread(*spread));
  for (auto _ : state) {
    compose::ComposedRef c = cache.get(edited, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  state.counters["same"] = cache.get(edited, StoryId{1}) == first ? 1 : 0;
}
BENCHMARK(BM_CacheHitAfterTheSpreadsChanged)->Unit(benchmark::kMicrosecond);

// One character typed in the middle of the story, then the story asked for again, typed and taken
// away by turns: the edit's story copy and a whole recomposition (aim: under 30 ms).
void BM_RecomposeAfterKeystroke(benchmark::State& state) {
  Document doc = document(20, 300, 0);
  recompose_after_keystrokes(state, doc);
}
BENCHMARK(BM_RecomposeAfterKeystroke)->Unit(benchmark::kMillisecond);

// The same with three GREP styles on every paragraph, their patterns compiled by the first
// composition (aim: under 30 ms).
void BM_RecomposeGrepStylesAfterKeystroke(benchmark::State& state) {
  Document doc = document(20, 300, 0);
  Story& story = *doc.story_mut(StoryId{1});
  for (ParaFormat& f : story.paras)
    f.para.edit().grep_styles =
        std::vector<attrs::GrepStyle>{{"[None]", "\\b\\w{7,}\\b"}, {"[None]", "(?i)\\bthe\\b"}, {"[None]", "[aeiou]{2}"}};
  recompose_after_keystrokes(state, doc);
}
BENCHMARK(BM_RecomposeGrepStylesAfterKeystroke)->Unit(benchmark::kMillisecond);

// ---- Keeps and spanning headings ----
//
// The story of `paragraphs` paragraphs of `words` words threaded through `pages` frames of two
// columns inside the 20 mm margins (or `frame` when given, of three columns): every tenth paragraph a
// heading kept with the next, and every twentieth (some one a frame) spanning the columns, whose
// columns above it are balanced; or (`kept_whole`) every paragraph kept whole.
Document flow_document(std::size_t pages, std::size_t paragraphs, std::size_t words, bool kept_whole = false,
                       std::optional<Rect> frame = std::nullopt) {
  Document doc = document(pages, paragraphs, 0, words);
  for (Shared<Spread>& spread : doc.spreads) {
    Spread s = *spread;
    const Item& old = *s.items.front();
    Item it = bench::text_frame(old.id.value, frame.value_or(Rect{56.69, 56.69, 538.59, 785.2}));
    TextFrameOptions& options = it.content.text()->options;
    options.columns = frame ? 3 : 2;
    options.gutter = 12;
    s.items.front() = share(std::move(it));
    spread = share(std::move(s));
  }
  Story& story = *doc.story_mut(StoryId{1});
  for (std::size_t p = 0; p < story.paras.size(); ++p) {
    attrs::ParaAttrFields& a = story.paras[p].para.edit();
    if (kept_whole) {
      a.keep_lines_together = true;
      a.keep_all_lines = true;
      continue;
    }
    if (p % 10 == 0) a.keep_with_next = 1;
    if (p % 20 == 15) a.span_columns = attrs::SpanColumns::span(0);
  }
  return doc;
}

// The counters of the flow benchmarks: lines, overset, digest, and the corrections the last
// composition went back for.
void count_flow(benchmark::State& state, const compose::ComposedStory& c) {
  count_lines(state, c);
  const compose::CompositionWork w = compose::composition_work(c);
  state.counters["keep_rewinds"] = static_cast<double>(w.keep_rewinds);
  state.counters["balancing_tries"] = static_cast<double>(w.balancing_tries);
}

// 1,000 paragraphs of 16 words over 50 frames of two columns, with keep-with-next headings and one
// spanning heading a frame, from a cold start (aim: under 1 s).
void BM_ComposeFlow1000ParagraphsCold(benchmark::State& state) {
  count_flow(state, compose_cold(state, flow_document(50, 1000, 16)));
}
BENCHMARK(BM_ComposeFlow1000ParagraphsCold)->Unit(benchmark::kMillisecond);

// 300 paragraphs with the same settings over 15 frames, asked for again through the cache after one
// character typed in the middle (aim: under 30 ms). The spanning headings balance against text
// around them, so the story is composed whole.
void BM_RecomposeFlowAfterKeystroke(benchmark::State& state) {
  Document doc = flow_document(15, 300, 16);
  count_flow(state, *recompose_after_keystrokes(state, doc));
}
BENCHMARK(BM_RecomposeFlowAfterKeystroke)->Unit(benchmark::kMillisecond);

// ---- Keystrokes in stories whose layout reaches past the paragraphs around the edit ----
//
// One character typed in the middle of a story of 300 paragraphs over 20 pages and taken away by
// turns, asked for again through the cache (aim for each: under 2 ms, as in a plain story).

// Begins every tenth paragraph of `story` with a text anchor and makes the paragraph five on show
// its page number, so that the story reads the document's cross-reference index.
void refer_to_own_anchors(Story& story) {
  std::vector<TextRange> ranges = story.para_ranges();
  std::vector<std::uint64_t> anchor_of(ranges.size(), 0);
  std::uint64_t largest = 0;
  for (std::size_t p = ranges.size(); p-- > 0;)
    if (p % 10 == 0) anchor_of[p] = largest = story.insert_anchor(ranges[p].start, "a" + std::to_string(p), largest);
  ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p-- > 0;)
    if (p % 10 == 5) story.insert_xref(ranges[p].start, CrossRef{anchor_of[p - 5], "Page Number"});
}

// Every tenth paragraph begins with a text anchor, and the paragraph five on refers to it by its page
// number: the story reads the document's cross-reference index.
void BM_KeystrokeAmongCrossReferences(benchmark::State& state) {
  Document doc = document(20, 300, 0);
  doc.xref_formats = xref::default_formats();
  refer_to_own_anchors(*doc.story_mut(StoryId{1}));
  count_lines(state, *recompose_after_keystrokes(state, doc));
}
BENCHMARK(BM_KeystrokeAmongCrossReferences)->Unit(benchmark::kMillisecond);

// One character typed and taken away by turns just after a cross-reference in the middle paragraph
// of the 300-page story, one that shows that very paragraph's text ("Paragraph Text") from an anchor
// just before it: every key changes what the reference shows too, so the paragraph's lines rewrap
// twice over. The cache builds the document's indexes as the program's does (aim: under 2 ms).
// Counters: the paragraphs the last recomposition set, and whether it took the rest over.
void BM_KeystrokeBesideCrossReferenceToItsParagraph(benchmark::State& state) {
  Document doc = document(300, 4950, 0);
  doc.xref_formats = xref::default_formats();
  Story& story = *doc.story_mut(StoryId{1});
  std::size_t at = story.para_ranges()[4950 / 2].start + 30;
  while (story.text[at] != ' ') ++at;
  const std::uint64_t anchor = story.insert_anchor(at, "here");
  story.insert_xref(at + story::MARK_LENGTH, CrossRef{anchor, "Paragraph Text"});
  at += 2 * story::MARK_LENGTH;
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  compose::ComposedRef composed = cache.get(doc, StoryId{1});
  std::vector<Shared<Story>> history;
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (history.size() >= 64) history.clear();
    history.push_back(doc.stories.find(StoryId{1})->second);
    Story& s = *doc.story_mut(StoryId{1});
    if (typed)
      s.delete_(at, at + 1);
    else
      s.insert(at, "x");
    typed = !typed;
    state.ResumeTiming();
    composed = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(composed);
  }
  if (typed) {
    doc.story_mut(StoryId{1})->delete_(at, at + 1);
    composed = cache.get(doc, StoryId{1});
  }
  const compose::CompositionWork w = compose::composition_work(*composed);
  state.counters["set"] = static_cast<double>(w.paragraphs_set);
  state.counters["settled"] = w.settled_at ? 1 : 0;
  count_lines(state, *composed);
}
BENCHMARK(BM_KeystrokeBesideCrossReferenceToItsParagraph)->Unit(benchmark::kMillisecond);

// What the frames of a two-column thread finish with (argument): 0 vertical justification (justify),
// 1 balanced columns, 2 column rules, 3 paragraph shading on every paragraph, 4 a paragraph kept
// whole that is taller than a column, whose lines are flagged as breaking its keep.
enum class Finished { justified, balanced, rules, shading, keep_flag };
Document finished_document(Finished kind) {
  Document doc = document(20, 300, 0);
  for (Shared<Spread>& spread : doc.spreads) {
    Spread s = *spread;
    Item it = *s.items.front();
    TextFrameOptions& options = it.content.text()->options;
    options.columns = 2;
    options.gutter = 12;
    if (kind == Finished::justified) options.vertical_justification = VerticalJustification::justify;
    if (kind == Finished::balanced) options.balance_columns = true;
    if (kind == Finished::rules) options.column_rule = true;
    s.items.front() = share(std::move(it));
    spread = share(std::move(s));
  }
  Story& story = *doc.story_mut(StoryId{1});
  if (kind == Finished::shading)
    for (ParaFormat& f : story.paras) f.para.edit().shading_on = true;
  if (kind == Finished::keep_flag) {
    const TextRange r = story.para_ranges()[40];
    const std::string words = story.text.substr(r.start, r.end - r.start) + " ";
    std::string longer;
    for (int i = 0; i < 30; ++i) longer += words;
    story.insert(r.start, longer);
    attrs::ParaAttrFields& a = story.paras[40].para.edit();
    a.keep_lines_together = true;
    a.keep_all_lines = true;
  }
  return doc;
}
void BM_KeystrokeInFinishedFrames(benchmark::State& state) {
  Document doc = finished_document(static_cast<Finished>(state.range(0)));
  count_lines(state, *recompose_after_keystrokes(state, doc));
}
BENCHMARK(BM_KeystrokeInFinishedFrames)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// 10,000 paragraphs of 12 words, each kept whole and taller than the three-line columns of 9,000
// frames of three columns: each is pushed once to a column's top, where it breaks (aim: under 2 s;
// the keep_rewinds counter gives the rewinds).
void BM_ComposeKeptWhole10000Paragraphs(benchmark::State& state) {
  const Document doc = flow_document(9000, 10000, 12, true, Rect{56.69, 56.69, 538.59, 106.69});
  fonts::FontDb::global();
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count_flow(state, c);
}
BENCHMARK(BM_ComposeKeptWhole10000Paragraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Edits of a long threaded story, composed again through the cache ----
//
// The story of `pages` pages (some 330 words a page, 16.5 paragraphs of 20 words). Each iteration
// makes one edit and asks the cache again; the edit is undone in the next iteration, so the story
// keeps its length. Only the cache's answer is timed: the edit itself (the document's copy of the
// story record it changes) and the end of the story records it replaces happen with the timer
// paused, the records being held meanwhile as an undo history would hold them (BM_StoryEdit times
// the edit). Counters: the paragraphs the last recomposition set, whether it took the rest over, and
// how many frames changed_frames reports against the composition before.
// The calling thread's processor time so far, in milliseconds.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct LongStory {
  Document doc;
  compose::cache::Cache cache;
  compose::ComposedRef composed;
  std::vector<Shared<Story>> history;

  // The story of document(pages, paragraphs, 0), changed by `change` before it is composed.
  template <class Change = void (*)(Story&)>
  LongStory(std::size_t pages, std::size_t paragraphs, Change&& change = [](Story&) {})
      : doc(document(pages, paragraphs, 0)) {
    change(*doc.story_mut(StoryId{1}));
    composed = cache.get(doc, StoryId{1});
  }
  std::vector<TextRange> ranges() const { return doc.story(StoryId{1})->para_ranges(); }

  // One timed recomposition after `edit`, which runs with the timer paused.
  template <class Edit>
  void step(benchmark::State& state, Edit&& edit) {
    state.PauseTiming();
    if (history.size() >= 64) history.clear();
    history.push_back(doc.stories.find(StoryId{1})->second);
    edit(*doc.story_mut(StoryId{1}));
    state.ResumeTiming();
    const double cpu_before = thread_cpu_ms();
    compose::ComposedRef next = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(next);
    const double cpu_after = thread_cpu_ms();
    state.PauseTiming();
    // The composing thread's own processor time: the wall time when it never waits for a helper.
    benchmark::Counter& turn = state.counters["turn_cpu_ms"];
    turn.flags = benchmark::Counter::kAvgIterations;
    turn.value += cpu_after - cpu_before;
    state.counters["changed_frames"] =
        static_cast<double>(compose::cache::Cache::changed_frames(*composed, *next).size());
    composed = std::move(next);
    state.ResumeTiming();
  }
  // An edit and the recomposition after it, the timer paused already.
  template <class Edit>
  void untimed(Edit&& edit) {
    if (history.size() >= 64) history.clear();
    history.push_back(doc.stories.find(StoryId{1})->second);
    edit(*doc.story_mut(StoryId{1}));
    composed = cache.get(doc, StoryId{1});
  }
  void count(benchmark::State& state) const {
    const compose::CompositionWork w = compose::composition_work(*composed);
    state.counters["set"] = static_cast<double>(w.paragraphs_set);
    state.counters["settled"] = w.settled_at ? 1 : 0;
    state.counters["prepared_taken"] = static_cast<double>(w.prepared_taken);
    state.counters["lines_taken"] = static_cast<double>(w.lines_taken);
    state.counters["left_packed"] = static_cast<double>(w.left_packed);
    state.counters["prepared_MB"] = static_cast<double>(w.prepared_bytes) / (1 << 20);
  }
};

// The story of 300 pages composed through its first 160 frames, as the composition cache sets it for
// a reader of the caret's place on page 150: from the whole composition the cache holds (argument 1),
// or from nothing (0). The thread's own processor time (`turn_cpu_ms`); `digest` and `lines` are the
// same for both.
void BM_ComposeThroughAPlace(benchmark::State& state) {
  LongStory story(300, 300 * 33 / 2);
  const std::vector<compose::FrameSpec> all = compose::frame_specs(story.doc, StoryId{1});
  const auto specs = std::make_shared<const std::vector<compose::FrameSpec>>(all.begin(), all.begin() + 160);
  const Story& text = *story.doc.story(StoryId{1});
  const compose::ComposeOptions options;
  const fonts::FontDb& fonts = story.cache.fonts();
  compose::ComposedStory out;
  double cpu = 0;
  for (auto _ : state) {
    const double before = thread_cpu_ms();
    out = state.range(0) ? compose::compose_through_with_db(story.doc, text, specs, options, fonts, *story.composed)
                         : compose::compose_with_db(story.doc, text, *specs, options, fonts);
    cpu += thread_cpu_ms() - before;
    state.PauseTiming();
    out = compose::ComposedStory{};  // its end is not the composition's
    state.ResumeTiming();
  }
  out = state.range(0) ? compose::compose_through_with_db(story.doc, text, specs, options, fonts, *story.composed)
                       : compose::compose_with_db(story.doc, text, *specs, options, fonts);
  state.counters["turn_cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["set"] = static_cast<double>(compose::composition_work(out).paragraphs_set);
  count_lines(state, out);
}
BENCHMARK(BM_ComposeThroughAPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Types the one-byte `text` at `at`, or takes what the call before typed out again.
void type_or_undo(Story& s, std::size_t at, std::string_view text, bool& typed) {
  if (typed)
    s.delete_(at, at + text.size());
  else
    s.insert(at, text);
  typed = !typed;
}

// Times a character (argument 0) or a paragraph break (1) typed and taken away by turns in the
// third paragraph of story 1 of `doc`, asked for as far as its second frame shows it
// (Cache::get_through, as the canvas's damage asks), with a cache that builds the indexes as the
// program's does and has the story prepared through that frame first; an undo history holds the
// records the edits replace. Counters: whether the last answer was the whole story, and the
// paragraphs it set.
void time_keys_through_second_frame(benchmark::State& state, Document& doc) {
  const std::size_t at = doc.story(StoryId{1})->para_ranges()[2].start + 4;
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  auto shown = std::make_shared<Document>(doc);
  (void)cache.get(*shown, StoryId{1});
  cache.prepare_through(shown, StoryId{1}, 1);
  cache.wait_prepared();
  std::vector<Shared<Story>> history;
  compose::cache::Through got;
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (history.size() >= 64) history.clear();
    history.push_back(doc.stories.find(StoryId{1})->second);
    type_or_undo(*doc.story_mut(StoryId{1}), at, state.range(0) ? "\n" : "x", typed);
    state.ResumeTiming();
    got = cache.get_through(doc, StoryId{1}, 1);
    benchmark::DoNotOptimize(got);
  }
  state.counters["whole"] = got.whole() ? 1 : 0;
  state.counters["set"] = static_cast<double>(compose::composition_work(*got.composed).paragraphs_set);
}

// One character (argument 0) or a paragraph break, which moves all the text after it (1), typed and
// taken away by turns in the third paragraph of the 300-page story, asked for as far as its second
// frame shows it (Cache::get_through, as the canvas's damage asks): every
// tenth paragraph shows the page of one of ten anchors in story 2, on a page after the story's, so
// the story reads the document's cross-reference index. The cache builds the indexes as the
// program's does (aim: under 2 ms). Counters: whether the last answer was the whole story, and the
// paragraphs it set.
void BM_KeystrokeBesidePageReferencesToAnotherStory(benchmark::State& state) {
  Document doc = document(300, 4950, 0);
  doc.xref_formats = xref::default_formats();
  Spread last = bench::a4_spread(300);
  Item frame = bench::text_frame(99, {56.69, 56.69, 538.59, 785.2});
  frame.content = TextFrame{StoryId{2}, TextFrameOptions{}};
  last.items.push_back(share(std::move(frame)));
  doc.spreads.push_back(share(std::move(last)));
  std::string text;
  for (int p = 0; p < 10; ++p) text += (p ? "\n" : "") + std::string("A paragraph elsewhere.");
  Story other = Story::with_text(StoryId{2}, text, ParaFormat{});
  other.frames = std::vector<ItemId>{ItemId{99}};
  std::vector<std::uint64_t> anchors;
  std::uint64_t largest = 0;
  for (std::size_t p = 10; p-- > 0;) anchors.push_back(largest = other.insert_anchor(other.para_ranges()[p].start, "b", largest));
  doc.stories.insert_or_assign(StoryId{2}, share(std::move(other)));
  Story& story = *doc.story_mut(StoryId{1});
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p-- > 0;)
    if (p % 10 == 5) story.insert_xref(ranges[p].start, CrossRef{anchors[(p / 10) % 10], "Page Number"});
  time_keys_through_second_frame(state, doc);
}
BENCHMARK(BM_KeystrokeBesidePageReferencesToAnotherStory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same keys in the 300-page story whose every tenth paragraph begins with a text anchor that the
// paragraph five on shows the page of: the story reads the index its own layout gives, asked for as
// far as its second frame shows it (aim: under 2 ms). Counters: whether the last answer was the
// whole story, and the paragraphs it set.
void BM_KeystrokeBesidePageReferencesToItsOwnAnchors(benchmark::State& state) {
  Document doc = document(300, 4950, 0);
  doc.xref_formats = xref::default_formats();
  refer_to_own_anchors(*doc.story_mut(StoryId{1}));
  time_keys_through_second_frame(state, doc);
}
BENCHMARK(BM_KeystrokeBesidePageReferencesToItsOwnAnchors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One character typed at the start, middle or end of the story (second argument 0, 1, 2) of 20, 100
// or 300 pages (aim: under 2 ms, at most 3 paragraphs set, flat in the story's length).
void BM_KeystrokeInLongStory(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  LongStory story(pages, pages * 33 / 2);
  const std::vector<TextRange> ranges = story.ranges();
  const std::size_t p = state.range(1) == 0 ? 1 : state.range(1) == 1 ? ranges.size() / 2 : ranges.size() - 2;
  const std::size_t at = ranges[p].start + 4;
  bool typed = false;
  for (auto _ : state) story.step(state, [&](Story& s) { type_or_undo(s, at, "x", typed); });
  story.count(state);
}
BENCHMARK(BM_KeystrokeInLongStory)
    ->ArgsProduct({{20, 100, 300}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The document's own part of a keystroke in the middle of the story of 20, 100 or 300 pages: the
// story record copied for the edit (an undo history holds the one before) and the character
// inserted, which composition then answers (BM_KeystrokeInLongStory).
void BM_StoryEdit(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  Document doc = document(pages, pages * 33 / 2, 0);
  const std::size_t at = doc.story(StoryId{1})->para_ranges()[pages * 33 / 4].start + 4;
  std::vector<Shared<Story>> history;
  bool typed = false;
  for (auto _ : state) {
    if (history.size() >= 64) {
      state.PauseTiming();
      history.clear();
      state.ResumeTiming();
    }
    history.push_back(doc.stories.find(StoryId{1})->second);
    type_or_undo(*doc.story_mut(StoryId{1}), at, state.range(0) ? "\n" : "x", typed);
  }
}
BENCHMARK(BM_StoryEdit)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// A paragraph break typed in the middle of the 300-page story, and taken out again (aim: under 3 ms).
void BM_ParagraphBreakInLongStory(benchmark::State& state) {
  LongStory story(300, 4950);
  const std::size_t at = story.ranges()[4950 / 2].start + 30;
  bool typed = false;
  for (auto _ : state) story.step(state, [&](Story& s) { type_or_undo(s, at, "\n", typed); });
  story.count(state);
}
BENCHMARK(BM_ParagraphBreakInLongStory)->Unit(benchmark::kMillisecond);

// An empty paragraph typed at the start of a paragraph in the middle of the 300-page story, and taken
// out again: unlike the break above, which leaves the story as many lines long, this adds a line, so
// every later line of the thread moves and no paragraph after the edit starts where it did.
void BM_ParagraphBreakMovingTheRest(benchmark::State& state) {
  LongStory story(300, 4950);
  const std::size_t at = story.ranges()[4950 / 2].start;
  bool typed = false;
  for (auto _ : state) story.step(state, [&](Story& s) { type_or_undo(s, at, "\n", typed); });
  story.count(state);
}
BENCHMARK(BM_ParagraphBreakMovingTheRest)->Unit(benchmark::kMillisecond);

// One paragraph of words from the word list, cut at the first word end past `bytes`, with the
// current page's number after every 50th word when `numbered` (some 4 bytes each).
std::string long_paragraph(std::size_t bytes, bool numbered) {
  const std::string words = doc_text(document(1, 1, 0, bytes / 3));  // more words than it takes
  std::string out;
  std::size_t count = 0;
  for (std::size_t at = 0; at < words.size() && out.size() < bytes;) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    out.append(words, at, end - at);
    if (numbered && ++count % 50 == 0) out += " \xEE\x80\x80";  // U+E000, the current page number
    out += ' ';
    at = end + 1;
  }
  out.pop_back();
  return out;
}

// The story of 12 pages made the one paragraph `text`, in frames 400 pt tall, and composed.
void make_long_paragraph(LongStory& story, const std::string& text) {
  Story& s = *story.doc.story_mut(StoryId{1});
  s.delete_(0, s.text.size());
  s.insert(0, text);
  for (Shared<Spread>& spread : story.doc.spreads) {
    Spread copy = *spread;
    copy.items.front() = share(bench::text_frame(copy.items.front()->id.value, Rect{56.69, 56.69, 538.59, 456.69}));
    spread = share(std::move(copy));
  }
  story.composed = story.cache.get(story.doc, StoryId{1});
}

// One character typed near the start of a story that is a single paragraph of some 3, 7 or 27 KB
// (first argument) running over 2, 3 or 12 frames 400 pt tall, one a page, and taken away by turns;
// with a page-number marker every 50 words (second argument 1) or none (0). Each frame the paragraph
// runs on to shows another page number, so it is prepared again there, from the line it goes on with
// and about as far as that frame's lines take it, in parts the composition before kept where they are
// the same (again_KB: the text shaped again in all; aim: under 2 ms, flat in the paragraph's length).
// Broken first fit (7 and 27 KB), the paragraph is taken over from the composition before from the
// first page on whose first line the keystroke left where it was (inside=1: here the second).
// The digest is of the story as it began.
void BM_KeystrokeInLongParagraph(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) * 1000;
  const std::string text = long_paragraph(bytes, state.range(1) != 0);
  const std::size_t at = story::snap(text, 4);
  LongStory story(12, 1);
  make_long_paragraph(story, text);
  bool typed = false;
  for (auto _ : state) story.step(state, [&](Story& s) { type_or_undo(s, at, "x", typed); });
  story.count(state);
  if (typed) story.untimed([&](Story& s) { type_or_undo(s, at, "x", typed); });
  count_lines(state, *story.composed);
  state.counters["KB"] = static_cast<double>(text.size()) / 1000;
  // What the last keystroke prepared again on the pages the paragraph runs on to.
  state.counters["again_KB"] = static_cast<double>(compose::composition_work(*story.composed).prepared_again_bytes) / 1000;
  state.counters["inside"] = compose::composition_work(*story.composed).settled_inside ? 1 : 0;
  state.counters["frames"] = static_cast<double>(std::ranges::count_if(
      story.composed->frames, [](const compose::FrameText& f) { return !f.lines.empty(); }));
}
BENCHMARK(BM_KeystrokeInLongParagraph)->ArgsProduct({{3, 7, 27}, {0, 1}})->Unit(benchmark::kMillisecond);

// The paragraph of BM_KeystrokeInLongParagraph, 27 KB, typed into near its start where every
// keystroke makes a text no composition has met: a letter of a three-letter counter there replaced
// by the next (the last one mostly), so that the paragraph is shaped again around the edit instead of
// being taken as prepared before, as the keystroke and its undo are there (aim: under 2 ms).
void BM_TypingInLongParagraph(benchmark::State& state) {
  std::string text = long_paragraph(27000, state.range(0) != 0);
  const std::size_t at = story::snap(text, 4);
  text.insert(at, "aaa ");
  LongStory story(12, 1);
  make_long_paragraph(story, text);
  std::array<char, 3> counter{'a', 'a', 'a'};
  for (auto _ : state) {
    story.step(state, [&](Story& s) {
      std::size_t k = counter.size();
      while (k-- > 0) {
        const bool carry = counter[k] == 'z';
        counter[k] = carry ? 'a' : static_cast<char>(counter[k] + 1);
        s.replace(at + k, at + k + 1, std::string(1, counter[k]));
        if (!carry) break;
      }
    });
  }
  story.count(state);
  state.counters["inside"] = compose::composition_work(*story.composed).settled_inside ? 1 : 0;
  state.counters["again_KB"] = static_cast<double>(compose::composition_work(*story.composed).prepared_again_bytes) / 1000;
}
BENCHMARK(BM_TypingInLongParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- A keystroke in a short story whose columns are balanced across pages showing page values ----
//
// Six spreads of two facing pages, one frame of two columns 280 x 160 pt on each page, a section
// every third page and a text variable of the section's last page. The story is a few paragraphs
// about 4 KB in all, one of some 3 to 4 KB showing the page's number or the variable every 15 words
// or so, which runs on over most of the frames and so is prepared again on each page it reaches:
// - 0: a heading spanning the columns after it, whose columns above the heading are balanced, the
//   region going back to that paragraph's start some frames before;
// - 1: that paragraph split into two sub-columns, numbered, with a drop cap, its last column's region
//   balanced and set again from its start on each try.
Document balanced_page_values_document(bool split) {
  Document doc;
  std::vector<ItemId> thread;
  constexpr std::size_t kSpreads = 6;
  for (std::size_t spread = 0; spread < kSpreads; ++spread) {
    Spread s;
    s.id = SpreadId{spread + 1};
    for (int side = 0; side < 2; ++side) {
      Page page;
      page.width = 600;
      page.height = 800;
      page.side = side == 0 ? PageSide::left : PageSide::right;
      s.pages.push_back(page);
    }
    layout_pages(s.pages);
    for (std::uint64_t k = 0; k < 2; ++k) {
      const std::uint64_t id = 10 + 2 * spread + k;
      Item frame = bench::text_frame(id, {40 + 600.0 * static_cast<double>(k), 40, 320 + 600.0 * static_cast<double>(k), 200});
      TextFrameOptions& options = frame.content.text()->options;
      options.columns = 2;
      options.gutter = 10;
      s.items.push_back(share(std::move(frame)));
      thread.push_back(ItemId{id});
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  for (std::size_t page = 0; page < 2 * kSpreads; page += 3) doc.sections.emplace_back().start = page;
  TextVariable last;
  last.name = "Last Page";
  last.kind = VarKind::LastPageNumber{true};
  doc.text_variables = {last};
  const auto& dict = hyphen::Dictionary::en_us();
  std::size_t w = 0;
  const auto words = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i, ++w) {
      if (i) out += ' ';
      out += dict.word((w * 7919 + 13) % dict.word_count());
    }
    return out;
  };
  // The long paragraph: its page values every 15 words, the page's number twice as often as the
  // variable.
  const auto long_paragraph = [&](std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; k += 15) {
      out += (k ? " " : "") + words(15);
      out += k % 45 == 30 ? " \xEE\x84\x80" : " \xEE\x80\x80";
    }
    return out;
  };
  std::vector<std::string> paras;
  if (split)
    paras = {words(2), long_paragraph(300), words(80)};
  else
    paras = {words(2), words(40), words(60), long_paragraph(400), words(44)};
  std::string text;
  for (const std::string& para : paras) text += (text.empty() ? "" : "\n") + para;
  Story story = Story::with_text(StoryId{1}, text, ParaFormat{});
  story.frames = thread;
  attrs::ParaAttrFields& heading = story.paras[0].para.edit();
  heading.keep_with_next = 1;
  heading.list_type = attrs::ListType::numbers;
  heading.list_name = "steps";
  if (split) {
    attrs::ParaAttrFields& a = story.paras[1].para.edit();
    a.span_columns = attrs::SpanColumns::split(2);
    a.drop_cap_lines = 2;
    a.drop_cap_chars = 1;
    a.list_type = attrs::ListType::numbers;
    a.list_name = "steps";
  } else {
    attrs::ParaAttrFields& a = story.paras.back().para.edit();
    a.span_columns = attrs::SpanColumns::span(2);
    a.space_before = 6;
    a.keep_with_next = 1;
  }
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

// One character typed a few words into the long paragraph and taken away by turns, asked for again
// through the cache (aim: under 2 ms). Counters: the balancing tries the last composition made and
// the text it prepared again on the pages the paragraph ran on to (again_KB).
void BM_KeystrokeInBalancedStoryShowingPageValues(benchmark::State& state) {
  LongStory story(1, 1);
  story.doc = balanced_page_values_document(state.range(0) != 0);
  story.composed = story.cache.get(story.doc, StoryId{1});
  const std::size_t p = state.range(0) != 0 ? 1 : 3;
  const std::size_t at = story::snap(story.doc.story(StoryId{1})->text, story.ranges()[p].start + 40);
  bool typed = false;
  for (auto _ : state) story.step(state, [&](Story& s) { type_or_undo(s, at, "x", typed); });
  story.count(state);
  if (typed) story.untimed([&](Story& s) { type_or_undo(s, at, "x", typed); });
  count_lines(state, *story.composed);
  const compose::CompositionWork work = compose::composition_work(*story.composed);
  state.counters["balancing_tries"] = static_cast<double>(work.balancing_tries);
  state.counters["again_KB"] = static_cast<double>(work.prepared_again_bytes) / 1000;
  state.counters["inside"] = static_cast<double>(work.resumed_inside);
  state.counters["frames"] = static_cast<double>(std::ranges::count_if(
      story.composed->frames, [](const compose::FrameText& f) { return !f.lines.empty(); }));
}
BENCHMARK(BM_KeystrokeInBalancedStoryShowingPageValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 330 paragraphs of 20 words from the `first` word of the word list on, each ending in a word of its
// own, so that no paste repeats a paragraph set before (the word list comes round again).
std::string new_pages(std::size_t first) {
  std::string text = doc_text(document(1, 330, 0, 20, first));
  std::string out;
  out.reserve(text.size() + 330 * 12);
  std::size_t k = 0;
  for (const char c : text) {
    if (c == '\n') out += " p" + std::to_string(first + k++);
    out += c;
  }
  return out + " p" + std::to_string(first + k);
}

// 20 pages of new text (330 paragraphs of 20 words) pasted into the middle of the 300-page story in
// 340 frames, then taken out again (aim: under 30 ms; the paste alone is timed, or with `take_out` the
// taking out alone, as an undo would: no paragraph is new, every one after the place is set again from
// the lines the paste gave it).
void paste_twenty_pages(benchmark::State& state, LongStory& story, bool take_out = false) {
  const std::size_t at = story.ranges()[4950 / 2].start;
  // New text every paste, also across the runs the library makes of this function.
  static std::size_t first = 5'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    first += 330 * 20;
    const std::string pasted = new_pages(first) + "\n";
    const auto paste = [&](Story& s) { s.insert(at, pasted); };
    const auto cut = [&](Story& s) { s.delete_(at, at + pasted.size()); };
    if (take_out) story.untimed(paste);
    state.ResumeTiming();
    if (take_out)
      story.step(state, cut);
    else
      story.step(state, paste);
    state.PauseTiming();
    story.count(state);
    if (!take_out) story.untimed(cut);
    state.ResumeTiming();
  }
}
void BM_PasteTwentyPagesInLongStory(benchmark::State& state) {
  LongStory story(340, 4950);
  paste_twenty_pages(state, story);
}
BENCHMARK(BM_PasteTwentyPagesInLongStory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
void BM_TakeOutTwentyPastedPages(benchmark::State& state) {
  LongStory story(340, 4950);
  paste_twenty_pages(state, story, true);
}
BENCHMARK(BM_TakeOutTwentyPastedPages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same paste where the third word of every paragraph has a format of its own (tracked out), as
// italics would: three character runs a paragraph, some 15,000 in the story. A paragraph's runs are
// found from where the paragraph before left off, so the paste costs about what it does in one run.
void BM_PasteTwentyPagesAmongRuns(benchmark::State& state) {
  std::size_t count = 0;
  LongStory story(340, 4950, [&count](Story& s) {
    CharFormat tracked;
    tracked.over.edit().tracking = 25;
    std::vector<CharRun> runs;
    std::size_t at = 0;
    for (const TextRange& r : s.para_ranges()) {
      const std::size_t second = s.text.find(' ', r.start);
      const std::size_t word = second < r.end ? s.text.find(' ', second + 1) : std::string::npos;
      const std::size_t end = word < r.end ? s.text.find(' ', word + 1) : std::string::npos;
      if (end > r.end) continue;
      runs.emplace_back(CharFormat{}, word + 1 - at);
      runs.emplace_back(tracked, end - word - 1);
      at = end;
    }
    runs.emplace_back(CharFormat{}, s.text.size() - at);
    s.chars = std::move(runs);
    count = s.chars.size();
  });
  state.counters["runs"] = static_cast<double>(count);
  paste_twenty_pages(state, story);
}
BENCHMARK(BM_PasteTwentyPagesAmongRuns)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same paste into a book of 15 chapters of 20 pages, each starting in a frame of its own: the
// rest of the book is taken over 20 or 21 frames on once the next chapter has begun. Pasted where a
// chapter ends (argument 0) the pasted pages are set and the next chapter's first paragraph; in the
// middle of a chapter (1) the rest of that chapter too.
void BM_PasteTwentyPagesInBook(benchmark::State& state) {
  LongStory story(340, 4950);
  Story& book = *story.doc.story_mut(StoryId{1});
  for (std::size_t p = 330; p < book.paras.size(); p += 330)
    book.paras[p].para.edit().start_paragraph = attrs::StartParagraph::nextFrame;
  story.composed = story.cache.get(story.doc, StoryId{1});
  const std::vector<TextRange> ranges = story.ranges();
  const std::size_t at = state.range(0) == 0 ? ranges[7 * 330].start - 1 : ranges[7 * 330 - 165].start - 1;
  // New text every paste, also across the runs the library makes of this function.
  static std::size_t first = 5'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    first += 330 * 20;
    const std::string pasted = "\n" + new_pages(first);
    state.ResumeTiming();
    story.step(state, [&](Story& s) { s.insert(at, pasted); });
    state.PauseTiming();
    story.count(state);
    state.counters["frames_on"] = static_cast<double>(compose::composition_work(*story.composed).settled_frames);
    story.untimed([&](Story& s) { s.delete_(at, at + pasted.size()); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteTwentyPagesInBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// What a composed 300-page story keeps for resuming, against the composition itself (aim: under 10 %).
void BM_ResumeRecordSize(benchmark::State& state) {
  const Document doc = document(300, 4950, 0);
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  std::size_t bytes = sizeof(c);
  for (const compose::FrameText& f : c.frames) {
    bytes += sizeof(f) + f.lines.size() * sizeof(compose::Line) + f.decos.capacity() * sizeof(compose::Deco);
    for (const compose::Line& l : f.lines) bytes += l.glyphs.size() * sizeof(compose::PlacedGlyph);
  }
  const std::size_t kept = compose::composition_work(c).kept_bytes;
  state.counters["composition_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["kept_MB"] = static_cast<double>(kept) / 1e6;
  state.counters["kept_percent"] = 100.0 * static_cast<double>(kept) / static_cast<double>(bytes);
  // The paragraphs kept as prepared, for the next composition to take those an edit left alone.
  state.counters["prepared_MB"] = static_cast<double>(compose::composition_work(c).prepared_bytes) / 1e6;
}
BENCHMARK(BM_ResumeRecordSize)->Unit(benchmark::kMillisecond)->Iterations(1);

// The story with a line of Arabic and Latin in its middle paragraph, composed once; the caret
// operations are asked there, past some 400 lines of the thread.
struct CaretStory {
  compose::ComposedRef composed;
  std::uint64_t offset = 0;  // inside the mixed line
  compose::CaretPos caret;
};

const CaretStory& caret_story() {
  static const CaretStory out = [] {
    Document doc = document(20, 300, 0);
    doc.settings.glyph_fallback = true;
    Story& story = *doc.story_mut(StoryId{1});
    const std::size_t at = story.para_ranges()[150].start;
    const std::string mixed = "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 abc ";  // Arabic, then Latin
    story.insert(at, mixed);
    CaretStory c;
    compose::cache::Cache cache;
    c.composed = cache.get(doc, StoryId{1});
    c.offset = at + 4;
    c.caret = *compose::caret(*c.composed, c.offset);
    return c;
  }();
  return out;
}

void BM_Caret(benchmark::State& state) {
  const CaretStory& s = caret_story();
  for (auto _ : state) benchmark::DoNotOptimize(compose::caret(*s.composed, s.offset));
}
BENCHMARK(BM_Caret)->Unit(benchmark::kMicrosecond);

void BM_Hit(benchmark::State& state) {
  const CaretStory& s = caret_story();
  const Point at{s.caret.x + 1, s.caret.y - 2};
  for (auto _ : state)
    benchmark::DoNotOptimize(compose::hit(*s.composed, static_cast<std::size_t>(s.caret.frame), at));
}
BENCHMARK(BM_Hit)->Unit(benchmark::kMicrosecond);

void BM_VisualStep(benchmark::State& state) {
  const CaretStory& s = caret_story();
  for (auto _ : state) benchmark::DoNotOptimize(compose::visual_step(*s.composed, s.offset, true));
}
BENCHMARK(BM_VisualStep)->Unit(benchmark::kMicrosecond);

}  // namespace
