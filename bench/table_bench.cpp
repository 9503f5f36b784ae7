// The table commands on large tables, run through Session::execute as the interface runs them (Smart
// Text Reflow off, so the command alone is timed): "table.get" on a table of 1,000 rows and 10
// columns (aim: 20 ms), "table.convertFromText" on 5,000 lines of comma-separated text with eight
// fields each, as distro-info's release tables are written (aim: 100 ms), and the refusal of a
// megabyte-long line of commas, which must come before anything is built. Every iteration starts from
// the same document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

// One page with a text frame (id 102) showing story 1, which holds `text`.
Document table_bench_doc(std::string_view text) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Spread s;
  s.id = SpreadId{100};
  Page page;
  page.id = PageId{101};
  page.width = 595.28;
  page.height = 841.89;
  s.pages.push_back(page);
  layout_pages(s.pages);
  Item frame(ItemId{102}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{56, 56, 538, 785}));
  frame.content = TextFrame{StoryId{1}, TextFrameOptions{}};
  s.items.push_back(share(std::move(frame)));
  doc.spreads.push_back(share(std::move(s)));
  Story story = Story::with_text(StoryId{1}, text, ParaFormat{});
  story.frames.edit().push_back(ItemId{102});
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  doc.next_id = 1000;
  return doc;
}

std::unique_ptr<Session> table_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  DocState& d = *s->active_doc();
  const std::uint64_t length = d.document->story(StoryId{1})->text.size();
  d.selection.text = TextSel{StoryId{1}, 0, length, ItemId{102}, std::nullopt};
  return s;
}

// A 32-bit FNV-1a digest of the compact text of a result, shown beside the timing so that a change
// made for speed can show its answers unchanged.
double table_bench_digest(const json::Value& v) {
  std::uint32_t h = 2166136261u;
  for (const char c : json::to_compact(v).value_or("")) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return double(h);
}

// Runs `name` with `params` from the same document every iteration. `fails`: the command must refuse
// (the benchmark fails when it does not), else it must succeed.
void table_bench_run(benchmark::State& state, Session& s, std::string_view name, std::string_view params,
                     bool fails = false) {
  DocState& d = *s.active_doc();
  const DocPtr start = d.document;
  const Selection selection = d.selection;
  const json::Value p = json::parse(params).value();
  bool first = true;
  for (auto _ : state) {
    const EngineResult<json::Value> r = s.execute(name, p);
    if (bool(r) == fails) {
      state.SkipWithError(r ? "the command did not refuse" : r.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
    if (first && r) {
      state.PauseTiming();
      state.counters["digest"] = table_bench_digest(*r);
      first = false;
      state.ResumeTiming();
    }
    state.PauseTiming();
    d.document = start;
    d.selection = selection;
    d.history = History{};
    s.command_log = CommandLog();
    state.ResumeTiming();
  }
}

void BM_TableGet1000x10(benchmark::State& state) {
  Document doc = table_bench_doc("Above");
  Table table = Table::new_(7, 1000, 10, 0, 0, 480);
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    table.cells[i].text = Story::with_text(StoryId{}, "cell " + std::to_string(i), ParaFormat{});
  }
  doc.story_mut(StoryId{1})->insert_table(5, std::move(table));
  auto s = table_bench_session(std::move(doc));
  table_bench_run(state, *s, "table.get", R"({"table": 7})");
}
BENCHMARK(BM_TableGet1000x10)->Unit(benchmark::kMillisecond);

void BM_ConvertFromText5000CsvLines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) text += '\n';
    text += std::to_string(i) + ".1, Codename" + std::to_string(i) + ",series" + std::to_string(i) +
            ",1993-08-16,1996-06-17,1997-06-05, 2000-01-01 ,2005-06-30";
  }
  auto s = table_bench_session(table_bench_doc(text));
  state.counters["bytes"] = double(text.size());
  table_bench_run(state, *s, "table.convertFromText", R"({"columnSeparator": "comma"})");
}
BENCHMARK(BM_ConvertFromText5000CsvLines)->Unit(benchmark::kMillisecond);

void BM_ConvertFromTextRefusesMegabyteOfCommas(benchmark::State& state) {
  auto s = table_bench_session(table_bench_doc(std::string(1'000'000, ',')));
  table_bench_run(state, *s, "table.convertFromText", R"({"columnSeparator": "comma"})", true);
}
BENCHMARK(BM_ConvertFromTextRefusesMegabyteOfCommas)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
