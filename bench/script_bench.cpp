// Command scripts: reading a 10,000-line script of every line kind (aim: under 20 ms), and 1,000
// "text.insert" steps typed into the middle of a 300-page threaded story as one "script.run" against
// the same 1,000 commands sent one by one through Session::execute (aim: the script under 3 times
// the single commands). Both ways must leave the same story text; the ratio is printed. Then the
// peak memory of long scripts against the document they finish with.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "base/release.hpp"
#include "compose/cache.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/history.hpp"
#include "engine/script/script.hpp"
#include "engine/session.hpp"
#include "peak_memory.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

std::string lines_script(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0: text += "# step " + std::to_string(i) + "\n"; break;
      case 1: text += "frame.create {\"rect\": [10, 10, 100, 100], \"content\": \"text\", \"text\": \"Hello\"}\n"; break;
      case 2: text += "{\"command\": \"selection.set\", \"params\": {\"ids\": [\"$last.id\"]}}\n"; break;
      case 3: text += "object.label = {\"label\": \"frame ${0.id}\"}\n"; break;
      default: text += "edit.selectAll\n"; break;
    }
  }
  return text;
}

void BM_ParseScript(benchmark::State& state) {
  const std::string text = lines_script(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto steps = script::parse(text);
    if (!steps) state.SkipWithError(steps.error().c_str());
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseScript)->Arg(10'000)->Unit(benchmark::kMillisecond);

constexpr std::size_t kInserts = 1000;

// The session over the 300-page story with a caret in its middle.
struct Book {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  DocPtr start;
  ItemId frame;

  Book() {
    fonts::FontDb::global();
    session->cache = std::make_shared<compose::cache::Cache>();
    session->add_document(DocState(bench::document(300, 6600, 0), std::nullopt));
    start = session->active_doc()->document;
    frame = start->story(StoryId{1})->frames[150];
  }

  void reset() {
    DocState& d = *session->active_doc();
    d.document = start;
    d.history = History{};
    const std::uint64_t middle = start->story(StoryId{1})->text.size() / 2;
    d.selection = Selection{};
    // A paragraph start: a position on a character boundary whatever the text.
    const std::uint64_t at = start->story(StoryId{1})->text.rfind('\n', middle) + 1;
    d.selection.text = TextSel{StoryId{1}, at, at, frame, std::nullopt};
  }

  std::string story_text() const { return session->active_doc()->document->story(StoryId{1})->text; }
};

Book& book() {
  static Book b;
  return b;
}

json::Value insert_params() {
  json::Object o;
  o.insert_or_assign("text", json::Value("word "));
  return json::Value(std::move(o));
}

json::Value script_params() {
  std::string text;
  for (std::size_t i = 0; i < kInserts; ++i) text += "text.insert {\"text\": \"word \"}\n";
  json::Object o;
  o.insert_or_assign("text", json::Value(text));
  return json::Value(std::move(o));
}

// The story text 1,000 single inserts leave; running them once also warms the composition cache.
const std::string& typed_by_commands() {
  static const std::string text = [] {
    Book& b = book();
    b.reset();
    for (std::size_t i = 0; i < kInserts; ++i) (void)b.session->execute("text.insert", insert_params());
    return b.story_text();
  }();
  return text;
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration types the 1,000 steps both ways, in turns, so that neither way runs on a heap the
// other left behind more than the other does; the time reported is the script's.
void BM_InsertScriptAgainstCommands(benchmark::State& state) {
  Book& b = book();
  const std::string& by_commands = typed_by_commands();
  const json::Value one = insert_params();
  const json::Value script = script_params();
  double script_ms = 0;
  double commands_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = b.session->execute("script.run", script);
    script_ms += elapsed_ms(t0);
    state.PauseTiming();
    if (!r) state.SkipWithError(r.error().message().c_str());
    if (b.story_text() != by_commands) state.SkipWithError("the script typed another text");
    if (b.session->active_doc()->history.undo.size() != 1) state.SkipWithError("not one undo step");
    b.reset();
    const auto t1 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kInserts; ++i) {
      if (!b.session->execute("text.insert", one)) state.SkipWithError("text.insert failed");
    }
    commands_ms += elapsed_ms(t1);
    if (b.story_text() != by_commands) state.SkipWithError("the commands typed another text");
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["script_ms"] = script_ms / n;
  state.counters["commands_ms"] = commands_ms / n;
  state.counters["ratio"] = script_ms / commands_ms;
  std::printf("script.run of %zu inserts: %.1f ms, one by one: %.1f ms, ratio %.2f (aim < 3)\n", kInserts,
              script_ms / n, commands_ms / n, script_ms / commands_ms);
}
BENCHMARK(BM_InsertScriptAgainstCommands)->Unit(benchmark::kMillisecond)->Iterations(4);

// ---- Long scripts: memory ----
//
// A script keeps only the undo entry from before it while it runs, so what it adds at its peak
// follows the document it ends with, not its steps times that document (aim: within 3 times what
// the finished document holds). Each run is a forked child: the peak the script adds, then what the
// document alone holds once the history is let go.
struct ScriptMemory {
  std::size_t peak = 0;
  std::size_t document = 0;
};

std::optional<ScriptMemory> script_memory(const std::string& text) {
  return bench::in_child<ScriptMemory>([&]() -> std::optional<ScriptMemory> {
    Session s;
    NewDocument n;
    s.add_document(DocState(Document::new_(n), std::nullopt));
    json::Object o;
    o.insert_or_assign("text", json::Value(text));
    const json::Value params(std::move(o));
    malloc_trim(0);
    bench::reset_peak();
    const std::size_t before = bench::status_bytes("VmRSS");
    const auto r = s.execute("script.run", params);
    ScriptMemory m;
    m.peak = bench::status_bytes("VmHWM") - before;
    DocState& d = *s.active_doc();
    base::release_pending(std::max(release_history(d.history.undo), release_history(d.history.redo)));
    malloc_trim(0);
    const std::size_t now = bench::status_bytes("VmRSS");
    m.document = now > before ? now - before : 0;
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return std::nullopt;
    }
    return m;
  });
}

void report_script_memory(benchmark::State& state, const char* what, const std::string& text) {
  std::optional<ScriptMemory> m;
  for (auto _ : state) m = script_memory(text);
  if (!m) {
    state.SkipWithError("the script failed");
    return;
  }
  const double mb = 1.0 / (1024 * 1024);
  state.counters["peak_MB"] = double(m->peak) * mb;
  state.counters["document_MB"] = double(m->document) * mb;
  state.counters["ratio"] = double(m->peak) / std::max<double>(double(m->document), 1);
  std::printf("%s: peak +%.1f MB, the finished document %.1f MB, ratio %.2f (aim < 3)\n", what, double(m->peak) * mb,
              double(m->document) * mb, double(m->peak) / std::max<double>(double(m->document), 1));
}

// 20,000 frames, one a line.
void BM_ScriptOf20000Frames(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) {
    const int x = (i % 100) * 5, y = (i / 100) % 150 * 5;
    text += "frame.create {\"rect\": [" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(x + 4) +
            ", " + std::to_string(y + 4) + "]}\n";
  }
  report_script_memory(state, "20,000 frame.create steps", text);
}
BENCHMARK(BM_ScriptOf20000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// A document grown to 9,999 pages, then 99 steps that each regroup all its spreads (the first page
// moved to the end): 100 steps of a 9,999-page document.
void BM_ScriptOf100StepsOn9999Pages(benchmark::State& state) {
  std::string text = "layout.pages.insert {\"count\": 9998}\n";
  for (int i = 0; i < 99; ++i) text += "layout.pages.move {\"from\": 0, \"to\": 9998}\n";
  report_script_memory(state, "100 steps on 9,999 pages", text);
}
BENCHMARK(BM_ScriptOf100StepsOn9999Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
