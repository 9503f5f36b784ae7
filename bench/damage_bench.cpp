// Damage after one keystroke in a 100-page threaded story, with the new version composed first as
// the canvas does before it asks: damage_with compares the two versions, finds the story's old
// composition in the cache, and narrows the change to the frames whose lines differ. Aim: under
// 1 ms. Every run checks that only the changed frames' boxes are damaged, that the frames' digests
// pick the same frames as the glyph-by-glyph comparison, that the lines' glyph extents give the
// frames' areas that measuring the glyphs gives, and that composition broke anew only the paragraph
// typed in (the frames after it count as changed because their lines' ranges moved by the byte
// typed). Beside it, what composing the story again and taking its digests cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "fonts/fontdb.hpp"
#include "render/damage.hpp"
#include "doc/story/story.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

// Where a letter typed in the middle of the story stands inside a word (before the word's end).
std::size_t mid_word(const Story& story) {
  std::size_t at = story.text.size() / 2;
  while (at < story.text.size() && story.text[at] != ' ') ++at;
  return at;
}

// A letter typed in the middle of the story, inside a word; gives where.
std::size_t type_mid_word(Story& story) {
  const std::size_t at = mid_word(story);
  story.insert(at, "x");
  return at;
}

// A 100-page story of 2,000 paragraphs with a footnote at the end of every fourth (500 notes).
Document document_with_notes() {
  Document doc = bench::document(100, 2000, 0, 15);
  Story& story = *doc.story_mut(StoryId{1});
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p >= 4; p -= 4)
    story.insert_note(ranges[p - 1].end, "A note of a few words, set at the foot of its column.", ParaFormat{});
  return doc;
}

// damage_with from `before` to `after` timed over the benchmark's iterations; none, the benchmark
// ended with an error, when it damages everything.
std::optional<std::vector<damage::Entry>> timed_damage(benchmark::State& state, const Document& before,
                                                       const Document& after, compose::cache::Cache& cache) {
  std::optional<std::vector<damage::Entry>> d;
  for (auto _ : state) {
    d = damage::damage_with(before, after, &cache);
    if (!d) {
      state.SkipWithError("everything damaged");
      return std::nullopt;
    }
    benchmark::DoNotOptimize(d->size());
  }
  return d;
}

// The damage's boxes, the spreads they fall on, the first of those and their area in pages.
void count_damage(benchmark::State& state, const std::vector<damage::Entry>& d) {
  std::set<std::size_t> spreads;
  double area = 0;
  for (const damage::Entry& e : d) {
    spreads.insert(e.spread.index);
    area += e.rect.width() * e.rect.height();
  }
  state.counters["entries"] = double(d.size());
  state.counters["spreads"] = double(spreads.size());
  state.counters["first_spread"] = spreads.empty() ? 0 : double(*spreads.begin());
  state.counters["pages_of_area"] = area / (595.28 * 841.89);
}

// A 64-bit FNV-1a digest of damaged entries (their spreads and boxes), folded entry after entry
// and shown beside a row's timing: a change made for speed shows the damage unchanged.
struct DamageDigest {
  std::uint64_t value = 0xcbf29ce484222325ull;

  void fold(std::uint64_t v) {
    for (int b = 0; b < 8; ++b) value = (value ^ ((v >> (8 * b)) & 0xff)) * 0x100000001b3ull;
  }
  void fold(const std::vector<damage::Entry>& entries) {
    for (const damage::Entry& e : entries) {
      fold(e.spread.index);
      for (const double v : {e.rect.x0, e.rect.y0, e.rect.x1, e.rect.y1}) fold(std::bit_cast<std::uint64_t>(v));
    }
  }
  // The row's label: "damage digest" and the value in hexadecimal.
  void label(benchmark::State& state) const {
    char text[40];
    std::snprintf(text, sizeof text, "damage digest %016llx", static_cast<unsigned long long>(value));
    state.SetLabel(text);
  }
};

void BM_DamageAfterKeystroke100Pages(benchmark::State& state) {
  const Document before = bench::document(100, 3000, 0);
  compose::cache::Cache cache;
  const compose::ComposedRef old_comp = cache.get(before, StoryId{1});
  Document after = before;
  const std::size_t at = type_mid_word(*after.story_mut(StoryId{1}));
  const compose::ComposedRef new_comp = cache.get(after, StoryId{1});
  const std::vector<ItemId> changed = compose::cache::Cache::changed_frames(*old_comp, *new_comp);
  // The frames' digests only make the answer cheaper: without them the glyph-by-glyph comparison
  // gives the same frames.
  const auto without_digests = [](const compose::ComposedStory& c) {
    compose::ComposedStory out = c;
    for (compose::FrameText& f : out.frames) {
      f.digest.value.reset();
      for (compose::Line& l : f.lines.edit()) l.glyph_digest.value.reset();
    }
    return out;
  };
  if (compose::cache::Cache::changed_frames(without_digests(*old_comp), without_digests(*new_comp)) != changed) {
    std::fprintf(stderr, "the digests change which frames count as changed\n");
    std::abort();
  }

  // Composition breaks anew only the paragraph typed in: every other line keeps its text, its range
  // moved on by the byte typed where it lies after it. The frames after the typed one count as
  // changed all the same, their lines' ranges being compared as they stand.
  std::size_t rebroken = 0, typed_frame = 0;
  {
    std::vector<const compose::Line*> old_lines, new_lines;
    for (const compose::FrameText& f : old_comp->frames)
      for (const compose::Line& l : f.lines) old_lines.push_back(&l);
    for (const compose::FrameText& f : new_comp->frames)
      for (const compose::Line& l : f.lines) new_lines.push_back(&l);
    const auto moved = [&](std::uint64_t offset) { return offset > at ? offset + 1 : offset; };
    std::size_t paragraph = SIZE_MAX;
    for (const compose::Line* l : old_lines)
      if (l->start <= at && at < l->end) paragraph = l->paragraph;
    for (std::size_t k = 0; k < std::min(old_lines.size(), new_lines.size()); ++k) {
      const compose::Line& o = *old_lines[k];
      const compose::Line& n = *new_lines[k];
      if (moved(o.start) == n.start && moved(o.end) == n.end) continue;
      ++rebroken;
      if (o.paragraph != paragraph || n.paragraph != paragraph) {
        std::fprintf(stderr, "line %zu of paragraph %llu is broken anew by typing in paragraph %zu\n", k,
                     static_cast<unsigned long long>(o.paragraph), paragraph);
        std::abort();
      }
    }
    for (std::size_t f = 0; f < old_comp->frames.size(); ++f)
      if (old_comp->frames[f].start <= at && at < old_comp->frames[f].end) typed_frame = f;
  }
  if (old_comp->overset && new_comp->overset && *new_comp->overset != *old_comp->overset + 1) {
    std::fprintf(stderr, "the overset moved by more than the byte typed\n");
    std::abort();
  }

  // Nor do the glyph extents the lines carry change the frames' areas: measured from the glyphs
  // again they are the same, bit for bit.
  for (const auto& [doc, comp] : {std::pair<const Document*, compose::ComposedRef>{&before, old_comp}, {&after, new_comp}}) {
    compose::ComposedStory measured = *comp;
    for (compose::FrameText& f : measured.frames)
      for (compose::Line& l : f.lines.edit()) l.glyph_extent.value.reset();
    for (const ItemId f : changed) {
      const auto a = damage::frame_area(*doc, f, comp.get());
      const auto b = damage::frame_area(*doc, f, &measured);
      if (!a || !b || a->second.x0 != b->second.x0 || a->second.y0 != b->second.y0 || a->second.x1 != b->second.x1 ||
          a->second.y1 != b->second.y1) {
        std::fprintf(stderr, "the lines' glyph extents change frame %llu's area\n", static_cast<unsigned long long>(f.value));
        std::abort();
      }
    }
  }

  std::size_t entries = 0;
  for (auto _ : state) {
    const auto d = damage::damage_with(before, after, &cache);
    if (!d) {
      state.SkipWithError("everything damaged");
      return;
    }
    entries = d->size();
    benchmark::DoNotOptimize(entries);
  }
  // Each changed frame contributes its old and its new box, and nothing else is damaged.
  if (changed.empty() || entries != 2 * changed.size()) {
    std::fprintf(stderr, "damaged %zu boxes for %zu changed frames\n", entries, changed.size());
    std::abort();
  }
  state.counters["frames"] = double(old_comp->frames.size());
  state.counters["changed"] = double(changed.size());
  state.counters["entries"] = double(entries);
  state.counters["rebroken_lines"] = double(rebroken);
  state.counters["typed_frame"] = double(typed_frame);
}
BENCHMARK(BM_DamageAfterKeystroke100Pages)->Unit(benchmark::kMicrosecond);

// Damage after each keystroke of letters typed one after another into the middle of a story of
// `pages` pages (30 paragraphs of 20 words a page), each new version composed outside the timing as
// the canvas composes it before it asks: what damage_with costs a keystroke in a long story, the look
// for text variables included (which reads only what the keystroke changed). Aim: flat in the
// story's length, well under 1 ms. The damage stays the typed frames' lines, never everything.
void BM_DamageWhileTyping(benchmark::State& state) {
  const std::size_t pages = static_cast<std::size_t>(state.range(0));
  Document before = bench::document(pages, 30 * pages, 0);
  compose::cache::Cache cache;
  (void)cache.get(before, StoryId{1});
  std::size_t at = before.story(StoryId{1})->text.size() / 2;
  while (at < before.story(StoryId{1})->text.size() && before.story(StoryId{1})->text[at] != ' ') ++at;
  std::size_t entries = 0, keys = 0;
  DamageDigest digest;
  for (auto _ : state) {
    state.PauseTiming();
    Document after = before;
    after.story_mut(StoryId{1})->insert(at++, "x");
    (void)cache.get(after, StoryId{1});
    state.ResumeTiming();
    const auto d = damage::damage_with(before, after, &cache);
    state.PauseTiming();
    if (!d) {
      state.SkipWithError("everything damaged");
      return;
    }
    entries += d->size();
    ++keys;
    digest.fold(*d);
    before = std::move(after);
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(before.story(StoryId{1})->text.size());
  state.counters["entries_per_key"] = keys ? double(entries) / double(keys) : 0;
  digest.label(state);
}
BENCHMARK(BM_DamageWhileTyping)->ArgName("pages")->Arg(100)->Arg(1000)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Damage after each keystroke in a 300-page book (9,000 paragraphs, a heading every 300: chapters of
// some ten pages) whose parent spread, applied to every page, shows a running header (the page's
// first heading) and the page number: letters typed one after another into the body text of
// chapter 16 (0), or into its heading (1), which the header of each of its pages shows. The pages
// around the caret were drawn (their parent stories composed for them), and each new version of the
// body is composed outside the timing, as the canvas composes it before it asks; building the
// running headers' index for it is the damage's. Counters per key: keys that damaged everything
// (`everything`; each then draws the whole view again), the area damaged in pages, and the parent
// pages' header or number areas among it (`parent_pages`). Aim: typed lines alone in the body, and in
// a heading those and the headers of its chapter's pages.
void BM_DamageWhileTypingUnderRunningHeader(benchmark::State& state) {
  Document before = bench::document(300, 9000, 0);
  bench::with_running_header(before, 300);
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  (void)cache.get(before, StoryId{1});
  for (std::uint64_t page = 147; page < 153; ++page) {
    (void)cache.get(before, StoryId{2}, page);
    (void)cache.get(before, StoryId{3}, page);
  }
  const Story& body = *before.story(StoryId{1});
  std::size_t at = body.para_ranges()[state.range(0) ? 4500 : 4510].start + 6;
  std::size_t everything = 0, entries = 0, keys = 0, parent_pages = 0;
  double area = 0;
  DamageDigest digest;
  for (auto _ : state) {
    state.PauseTiming();
    Document after = before;
    after.story_mut(StoryId{1})->insert(at++, "x");
    (void)cache.get(after, StoryId{1});
    state.ResumeTiming();
    const auto d = damage::damage_with(before, after, &cache);
    state.PauseTiming();
    ++keys;
    if (!d) {
      ++everything;
      area += 300;
    } else {
      entries += d->size();
      std::set<std::size_t> parent_spreads;
      for (const damage::Entry& e : *d) {
        area += e.rect.width() * e.rect.height() / (595.28 * 841.89);
        if (e.rect.y0 < 20 || e.rect.y1 > 830) parent_spreads.insert(e.spread.index);
      }
      digest.fold(*d);
      parent_pages += parent_spreads.size();
    }
    before = std::move(after);
    state.ResumeTiming();
  }
  const double n = keys ? double(keys) : 1;
  state.counters["everything"] = double(everything);
  state.counters["entries_per_key"] = double(entries) / n;
  state.counters["pages_of_area"] = area / n;
  state.counters["parent_pages"] = double(parent_pages) / n;
  digest.label(state);
}
BENCHMARK(BM_DamageWhileTypingUnderRunningHeader)->ArgName("heading")->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMicrosecond);

// Damage after every text frame of a document is moved at once (a whole selection dragged): `pages`
// A4 pages of ten small text frames each, every frame showing a story of its own, all composed first
// as the canvas composes them; the moved version's stories are the same, so only the frames' text
// moves. Aim: linear in the frames moved (no walk of the whole document for each frame's place).
// The label shows a digest of every box damaged, which a change made for speed leaves as it was.
void BM_DamageAfterMovingAllFrames(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  Document before;
  std::uint64_t next = 100;
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s = bench::a4_spread(p);
    for (std::size_t k = 0; k < 10; ++k) {
      const std::uint64_t id = next++;
      const double y = 60 + 70.0 * double(k);
      Item frame = bench::text_frame(id, {60, y, 300, y + 60});
      frame.content = TextFrame{StoryId{id}, TextFrameOptions{}};
      s.items.push_back(share(std::move(frame)));
      Story story = Story::with_text(StoryId{id}, "Frame " + std::to_string(id) + " holds a caption of a few words.",
                                     ParaFormat{});
      story.frames = std::vector<ItemId>{ItemId{id}};
      before.stories.insert_or_assign(StoryId{id}, share(std::move(story)));
    }
    before.spreads.push_back(share(std::move(s)));
  }
  Document after = before;
  for (Shared<Spread>& s : after.spreads) {
    for (Shared<Item>& it : make_mut(s).items) {
      Item& item = make_mut(it);
      item.xf = Affine::translate(12, 5) * item.xf;
    }
  }
  compose::cache::Cache cache;
  for (const Document* d : {&before, &after})
    for (const auto& [id, story] : d->stories) (void)cache.get(*d, id);
  const std::optional<std::vector<damage::Entry>> d = timed_damage(state, before, after, cache);
  if (!d) return;
  DamageDigest digest;
  digest.fold(*d);
  state.counters["frames"] = double(pages * 10);
  state.counters["entries"] = double(d->size());
  digest.label(state);
}
BENCHMARK(BM_DamageAfterMovingAllFrames)->ArgName("pages")->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Damage after one keystroke in a 100-page story of 2,000 paragraphs with a footnote every fourth
// (500 notes on every page), the new version composed first (resumed from the old): the boxes
// damaged, the spreads they fall on and their area in pages, which is what the page image draws
// again. Aim: the frames whose lines or notes changed, not every frame holding notes.
void BM_DamageAfterKeystrokeWithNotes100Pages(benchmark::State& state) {
  const Document before = document_with_notes();
  compose::cache::Cache cache;
  const compose::ComposedRef old_comp = cache.get(before, StoryId{1});
  Document after = before;
  type_mid_word(*after.story_mut(StoryId{1}));
  const compose::ComposedRef new_comp = cache.get(after, StoryId{1});
  const std::optional<std::vector<damage::Entry>> d = timed_damage(state, before, after, cache);
  if (!d) return;
  std::size_t holding = 0;
  for (const compose::FrameText& f : new_comp->frames) holding += f.notes.empty() ? 0 : 1;
  state.counters["frames_with_notes"] = double(holding);
  state.counters["changed"] = double(compose::cache::Cache::changed_frames(*old_comp, *new_comp).size());
  count_damage(state, *d);
}
BENCHMARK(BM_DamageAfterKeystrokeWithNotes100Pages)->Unit(benchmark::kMicrosecond);

// Damage after a footnote's reference is put in the middle of the same 100-page story of 500 notes,
// the new version composed first: every note after it is numbered anew, so the frames from there on
// draw otherwise, and those before it not at all. Aim: not everything (before, a note put in or
// taken out damaged every page); the boxes, the spreads they fall on and their area in pages.
void BM_DamageAfterNoteInserted100Pages(benchmark::State& state) {
  const Document before = document_with_notes();
  compose::cache::Cache cache;
  (void)cache.get(before, StoryId{1});
  Document after = before;
  Story& story = *after.story_mut(StoryId{1});
  story.insert_note(mid_word(story), "A new note.", ParaFormat{});
  (void)cache.get(after, StoryId{1});
  const std::optional<std::vector<damage::Entry>> d = timed_damage(state, before, after, cache);
  if (d) count_damage(state, *d);
}
BENCHMARK(BM_DamageAfterNoteInserted100Pages)->Unit(benchmark::kMicrosecond);

// changed_frames alone for the keystroke, with the digests (1) and without them (0, the glyph-by-glyph
// comparison every frame took before), side by side in one run.
void BM_ChangedFramesAfterKeystroke100Pages(benchmark::State& state) {
  const Document before = bench::document(100, 3000, 0);
  Document after = before;
  type_mid_word(*after.story_mut(StoryId{1}));
  compose::ComposedStory old_comp = compose::compose_story(before, StoryId{1});
  compose::ComposedStory new_comp = compose::compose_story(after, StoryId{1});
  if (state.range(0) == 0) {
    for (compose::ComposedStory* c : {&old_comp, &new_comp}) {
      for (compose::FrameText& f : c->frames) {
        f.digest.value.reset();
        for (compose::Line& l : f.lines.edit()) l.glyph_digest.value.reset();
      }
    }
  }
  std::size_t changed = 0;
  for (auto _ : state) {
    changed = compose::cache::Cache::changed_frames(old_comp, new_comp).size();
    benchmark::DoNotOptimize(changed);
  }
  state.counters["changed"] = double(changed);
}
BENCHMARK(BM_ChangedFramesAfterKeystroke100Pages)->ArgName("digests")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// What composition spends on the digests: each line's glyph digest, taken here again over lines
// already out of the processor's cache (composition takes it as it sets the line, while the glyphs
// are still there, so this is the most it can cost), and then the frames' digests folding them.
void BM_Digests100Pages(benchmark::State& state) {
  const Document doc = bench::document(100, 3000, 0);
  const compose::ComposedStory c = compose::compose_story(doc, StoryId{1});
  for (auto _ : state) {
    if (state.range(0) == 0) {
      for (const compose::FrameText& f : c.frames)
        for (const compose::Line& l : f.lines) benchmark::DoNotOptimize(compose::glyph_digest(l.glyphs));
    } else {
      for (const compose::FrameText& f : c.frames) benchmark::DoNotOptimize(compose::frame_digest(f));
    }
  }
}
BENCHMARK(BM_Digests100Pages)->ArgName("frames")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The other half of a keystroke's cost: composing the 100-page story again, which the canvas does
// before it asks for the damage.
void BM_ComposeAfterKeystroke100Pages(benchmark::State& state) {
  const Document doc = bench::document(100, 3000, 0);
  for (auto _ : state) {
    const compose::ComposedStory c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c.frames.size());
  }
}
BENCHMARK(BM_ComposeAfterKeystroke100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
