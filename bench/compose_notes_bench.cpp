// Footnotes in composition: 1,000 paragraphs with 500 footnotes over 50 frames composed cold, beside
// the same story without notes (aim: within 1.5 × of it); one paragraph with 10,000 references (aim:
// under 2 s); a keystroke in a 20-page story with 100 notes recomposed through the composition cache
// (aim: under 30 ms); the same keystroke in stories of 20 and 100 pages with a note every fourth
// paragraph, and in the longer one with a table whose cells hold notes too (aim: under 2 ms, about
// flat in the story's length). Composes with the compiled-in fonts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose_digest.hpp"
#include "compose_keystrokes.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "fonts/fontdb.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;

// The story of `doc` with a footnote at the end of every `every`-th paragraph (`notes` at most).
void add_notes(Document& doc, std::size_t every, std::size_t notes) {
  Story& story = *doc.story_mut(StoryId{1});
  const std::vector<TextRange> ranges = story.para_ranges();
  std::vector<std::size_t> at;
  for (std::size_t p = every - 1; p < ranges.size() && at.size() < notes; p += every) at.push_back(ranges[p].end);
  for (auto it = at.rbegin(); it != at.rend(); ++it)
    story.insert_note(*it, "A note of a few words, set at the foot of its column.", ParaFormat{});
}

void count(benchmark::State& state, const compose::ComposedStory& c) {
  std::size_t placed = 0, lines = 0;
  for (const compose::FrameText& f : c.frames) {
    placed += f.notes.size();
    lines += f.lines.size();
  }
  state.counters["notes"] = static_cast<double>(placed);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["overset"] = c.overset.has_value() ? 1 : 0;
  state.counters["digest"] = static_cast<double>(bench::composition_digest(c) >> 32);
}

void compose_cold(benchmark::State& state, const Document& doc) {
  fonts::FontDb::global();
  compose::ComposedStory c;
  for (auto _ : state) {
    c = compose::compose_story(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  count(state, c);
}

void BM_Compose1000ParagraphsWithout(benchmark::State& state) { compose_cold(state, bench::document(50, 1000, 0, 10)); }
BENCHMARK(BM_Compose1000ParagraphsWithout)->Unit(benchmark::kMillisecond);

void BM_Compose1000Paragraphs500Notes(benchmark::State& state) {
  Document doc = bench::document(50, 1000, 0, 10);
  add_notes(doc, 2, 500);
  compose_cold(state, doc);
}
BENCHMARK(BM_Compose1000Paragraphs500Notes)->Unit(benchmark::kMillisecond);

// One paragraph of 10,000 words, each followed by a footnote reference, over 330 pages.
void BM_OneParagraph10000References(benchmark::State& state) {
  Document doc = bench::document(330, 1, 0, 10000);
  Story& story = *doc.story_mut(StoryId{1});
  std::vector<std::size_t> at;
  for (std::size_t i = story.text.find(' '); i != std::string::npos; i = story.text.find(' ', i + 1)) at.push_back(i);
  at.push_back(story.text.size());
  for (auto it = at.rbegin(); it != at.rend(); ++it) story.insert_note(*it, "Note.", ParaFormat{});
  state.counters["references"] = static_cast<double>(story.notes.size());
  compose_cold(state, doc);
}
BENCHMARK(BM_OneParagraph10000References)->Unit(benchmark::kMillisecond)->Iterations(3);

// A character typed into the middle of a 20-page story with 100 notes and taken away by turns, then
// the story asked for again.
void BM_KeystrokeIn20PagesWith100Notes(benchmark::State& state) {
  Document doc = bench::document(20, 400, 0, 15);
  add_notes(doc, 4, 100);
  const compose::ComposedRef c = bench::recompose_after_keystrokes(state, doc);
  count(state, *c);
}
BENCHMARK(BM_KeystrokeIn20PagesWith100Notes)->Unit(benchmark::kMillisecond);

// A character typed into the middle of a story of 20 or 100 pages (20 paragraphs of 15 words a
// page) with a footnote every fourth paragraph, and taken away by turns. Counters: the paragraphs
// the last recomposition set, whether it took the rest over, and how many frames changed_frames
// names for a keystroke (what the interface draws again): the typed frame alone, since the frames
// after it show the same lines and notes.
void BM_KeystrokeInStoryWithNotes(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  Document doc = bench::document(pages, 20 * pages, 0, 15);
  add_notes(doc, 4, 5 * pages);
  const compose::ComposedRef c = bench::recompose_after_keystrokes(state, doc);
  count(state, *c);
  const compose::CompositionWork w = compose::composition_work(*c);
  state.counters["set"] = static_cast<double>(w.paragraphs_set);
  state.counters["settled"] = w.settled_at ? 1 : 0;
  // One more keystroke, untimed, for the frames it changes.
  compose::cache::Cache cache;
  const compose::ComposedRef before = cache.get(doc, StoryId{1});
  const std::string& text = doc.story(StoryId{1})->text;
  std::size_t middle = text.size() / 2;
  while (middle > 0 && story::is_continuation(text[middle])) --middle;
  doc.story_mut(StoryId{1})->insert(middle, "x");
  const compose::ComposedRef after = cache.get(doc, StoryId{1});
  state.counters["changed_frames"] =
      static_cast<double>(compose::cache::Cache::changed_frames(*before, *after).size());
  std::size_t holding = 0;
  for (const compose::FrameText& f : after->frames) holding += f.notes.empty() ? 0 : 1;
  state.counters["frames_with_notes"] = static_cast<double>(holding);
}
BENCHMARK(BM_KeystrokeInStoryWithNotes)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// The same keystroke in the 100-page story with its 500 notes and, after its 1,500th paragraph, a
// table of 60 rows of 5 cells with a footnote in every fifth cell (60 notes set with the story's):
// resumed from the cells' notes as the earlier composition numbered and placed them, as in a story
// without them (aim: under 2 ms). Counters as above.
void BM_KeystrokeInStoryWithCellNotes(benchmark::State& state) {
  Document doc = bench::document(100, 2000, 0, 15);
  add_notes(doc, 4, 500);
  Table t = bench::words_table(7000, 60);
  for (std::size_t i = 0; i < t.cells.size(); i += 5) {
    Story& text = t.cells[i].text.mut();
    text.insert_note(text.text.size(), "A note in a cell.", ParaFormat{});
  }
  Story& story = *doc.story_mut(StoryId{1});
  story.insert_table(story.para_ranges()[1500].start, std::move(t));
  const compose::ComposedRef c = bench::recompose_after_keystrokes(state, doc);
  count(state, *c);
  const compose::CompositionWork w = compose::composition_work(*c);
  state.counters["set"] = static_cast<double>(w.paragraphs_set);
  state.counters["settled"] = w.settled_at ? 1 : 0;
}
BENCHMARK(BM_KeystrokeInStoryWithCellNotes)->Unit(benchmark::kMillisecond);

}  // namespace
