// What the composition benchmarks share: the counters that show a composition is unchanged by a
// change meant only to make it faster, and the keystroke loop of the recomposition benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string_view>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"

namespace qv::bench {

// The composition's line count, whether it ran over and the top 32 bits of its digest (exact in a
// double; compare them with --benchmark_format=json), as the benchmark's counters: a change meant
// only to make composing faster leaves all three as they were for the same number of iterations.
inline void count_lines(benchmark::State& state, const compose::ComposedStory& c) {
  std::size_t lines = 0;
  for (const compose::FrameText& f : c.frames) lines += f.lines.size();
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["overset"] = c.overset.has_value() ? 1 : 0;
  state.counters["digest"] = static_cast<double>(composition_digest(c) >> 32);
}

// `typed` typed in the middle of story 1 (at a character boundary) and taken away by turns, the story
// asked for again from the cache each time: the edit's story copy and the recomposition. Gives the
// composition of the story as it began.
inline compose::ComposedRef recompose_after_keystrokes(benchmark::State& state, Document& doc,
                                                       std::string_view typed = "x") {
  compose::cache::Cache cache;
  cache.get(doc, StoryId{1});
  const std::string& text = doc.story(StoryId{1})->text;
  std::size_t middle = text.size() / 2;
  while (middle > 0 && story::is_continuation(text[middle])) --middle;
  bool type = true;
  compose::ComposedRef c;
  for (auto _ : state) {
    Story& story = *doc.story_mut(StoryId{1});
    if (type)
      story.insert(middle, typed);
    else
      story.delete_(middle, middle + typed.size());
    type = !type;
    c = cache.get(doc, StoryId{1});
    benchmark::DoNotOptimize(c);
  }
  // The composition given back is of the story as it began, whichever way the last keystroke went,
  // so that its digest is the same however many iterations ran.
  if (!type) {
    doc.story_mut(StoryId{1})->delete_(middle, middle + typed.size());
    c = cache.get(doc, StoryId{1});
  }
  return c;
}

}  // namespace qv::bench
