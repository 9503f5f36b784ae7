// The settings commands on the 300-page, 100,000-word document, through Session::execute: reading the
// document preferences and the footnote options without changing them (the dialogs ask on opening;
// aim: under 0.1 ms each), and a change with its undo step (aim: under 1 ms). Each change alternates
// between two values, so every call edits.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "story_document.hpp"

namespace {

using qv::json::Value;

Value params(std::string_view text) { return qv::json::parse(text).value(); }

std::unique_ptr<qv::Session> book_session() {
  qv::Document doc = qv::bench::document(300, 5000, 0);
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  doc.next_id = 1'000'000;
  auto s = std::make_unique<qv::Session>();
  s->add_document(qv::DocState(std::move(doc), std::nullopt));
  return s;
}

void run(benchmark::State& state, std::string_view name, const Value& p) {
  auto s = book_session();
  for (auto _ : state) {
    auto r = s->execute(name, p);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void alternate(benchmark::State& state, std::string_view name, const Value& a, const Value& b) {
  auto s = book_session();
  bool second = false;
  for (auto _ : state) {
    auto r = s->execute(name, second ? b : a);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
    second = !second;
  }
  if (s->active_doc()->history.undo.empty()) state.SkipWithError("no undo step");
}

void BM_DocumentPreferencesRead(benchmark::State& state) { run(state, "document.preferences", params("{}")); }
void BM_FootnoteOptionsRead(benchmark::State& state) { run(state, "footnote.options", params("{}")); }
// Arguments equal to the options: merged, read back and compared, and no edit.
void BM_FootnoteOptionsUnchanged(benchmark::State& state) {
  run(state, "footnote.options", params(R"({"startAt": 1, "rule": {"weight": 1}})"));
}
void BM_EndnoteOptionsRead(benchmark::State& state) { run(state, "endnote.options", params("{}")); }

void BM_DocumentPreferencesChange(benchmark::State& state) {
  alternate(state, "document.preferences", params(R"({"grid": {"subdivisions": 4}})"),
            params(R"({"grid": {"subdivisions": 8}})"));
}
void BM_FootnoteOptionsChange(benchmark::State& state) {
  alternate(state, "footnote.options", params(R"({"rule": {"weight": 2}})"), params(R"({"rule": {"weight": 1}})"));
}
void BM_BlendSpaceChange(benchmark::State& state) {
  alternate(state, "edit.transparencyBlendSpace", params(R"({"space": "rgb"})"), params(R"({"space": "cmyk"})"));
}

BENCHMARK(BM_DocumentPreferencesRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FootnoteOptionsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FootnoteOptionsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndnoteOptionsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentPreferencesChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FootnoteOptionsChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendSpaceChange)->Unit(benchmark::kMicrosecond);

}  // namespace
