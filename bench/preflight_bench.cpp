// The background preflight while a person types into the book of bench/compose_book (Debian's GPL-3
// repeated 20 times, in one story threaded through 600 A4 pages): the check of each new version after
// one keystroke, the story composed again through the session's cache beforehand as the canvas does
// (not timed). The preflight runs on a thread of its own but shares the two cores with the frames, so
// its time after each edit is what it takes from them (aim under 2 ms). Each iteration's findings
// are compared with those of the first check, the typed letters aside (the book has none to report).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "book_document.hpp"
#include "book_text.hpp"
#include "compose/cache.hpp"
#include "engine/preflight/commands.hpp"
#include "engine/session.hpp"

namespace {

using namespace qv;

void BM_PreflightAfterKeystroke(benchmark::State& state) {
  const std::optional<std::string> text = bench::book_text();
  if (!text) {
    state.SkipWithError("no book text (/usr/share/common-licenses/GPL-3)");
    return;
  }
  Session s;
  s.add_document(DocState(bench::book_document(*text), std::nullopt));
  DocState& d = *s.active_doc();
  d.selection.text = TextSel{StoryId{1}, 150'000, 150'000, std::nullopt, std::nullopt};
  const std::vector<cmd::preflight::Issue> first = cmd::preflight::check(*d.document, s.cache.get(), s.fonts(), 150.0);
  for (auto _ : state) {
    state.PauseTiming();
    (void)s.execute("text.insert", json::parse(R"({"text": "e"})").value());
    (void)s.cache->get(*d.document, StoryId{1});
    state.ResumeTiming();
    const std::vector<cmd::preflight::Issue> found = cmd::preflight::check(*d.document, s.cache.get(), s.fonts(), 150.0);
    if (found != first) state.SkipWithError("the findings changed");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PreflightAfterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
