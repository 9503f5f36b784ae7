// Damage after one keystroke in a 100-page threaded story, with the new version composed first as
// the canvas does before it asks: damage_with compares the two versions, finds the story's old
// composition in the cache, and narrows the change to the frames whose lines differ. Aim: under
// 1 ms. Every run checks that only the changed frames' boxes are damaged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compose/cache.hpp"
#include "render/damage.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

void BM_DamageAfterKeystroke100Pages(benchmark::State& state) {
  const Document before = bench::document(100, 3000, 0);
  compose::cache::Cache cache;
  const compose::ComposedRef old_comp = cache.get(before, StoryId{1});
  Document after = before;
  Story* story = after.story_mut(StoryId{1});
  // A letter typed in the middle of the story, inside a word.
  std::size_t at = story->text.size() / 2;
  while (at < story->text.size() && story->text[at] != ' ') ++at;
  story->insert(at, "x");
  const compose::ComposedRef new_comp = cache.get(after, StoryId{1});
  const std::vector<ItemId> changed = compose::cache::Cache::changed_frames(*old_comp, *new_comp);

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
}
BENCHMARK(BM_DamageAfterKeystroke100Pages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
