// The data-merge hook on the road of every edit and the record selection: a no-op Session::edit on a
// 100-page document without placeholders, with the hook and with the same steps less the hook (aim:
// no difference); the same edit when 50 placeholders all moved in a 100 KB story (aim: 2 ms); the
// hook alone on 10^3 to 10^4 moved placeholders over a megabyte, and on fields of angle brackets
// over a megabyte of them; select_records "1-100000, 1-100000" (aim: 5 ms) and a megabyte of
// repeated wide spans. The data source reader over 10^3 to 10^5 records (the most a source holds)
// and over its worst lines: a megabyte of delimiters in one record, a megabyte inside an unclosed
// quote; the record fill over a megabyte of "<<" whose names all break before the one closing ">>".
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/datamerge/fill.hpp"
#include "engine/datamerge/parse.hpp"
#include "engine/datamerge/table.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

Placeholder dm_bench_text_placeholder(std::uint64_t id, std::string field, StoryId story,
                                      std::uint64_t start) {
  Placeholder p;
  p.id = id;
  p.source_id = 1;
  p.role = PlaceholderRole::text;
  p.anchor = TextOrItem::Text{story, start, start + field.size() + 4};
  p.field = std::move(field);
  return p;
}

// 100 letter pages with threaded primary frames; the primary story holds `text`.
Document dm_bench_doc(const std::string& text) {
  NewDocument n;
  n.pages = 100;
  n.primary_text_frame = true;
  Document doc = Document::new_(n);
  (void)doc.set_story_text(*doc.settings.primary_story, text);
  return doc;
}

std::string dm_bench_prose(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes)
    out += "A line of prose in the letter, long enough to fill a little of the frame.\n";
  return out;
}

std::unique_ptr<Session> dm_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

void BM_NoopEditWithHook(benchmark::State& state) {
  auto s = dm_bench_session(dm_bench_doc(dm_bench_prose(100'000)));
  for (auto _ : state) {
    auto r = s->edit([](Document&, Selection&) -> EngineResult<int> { return 0; });
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_NoopEditWithHook)->Unit(benchmark::kMicrosecond);

// What the edit transaction does for a no-op change, the hook left out.
void BM_NoopEditWithoutHook(benchmark::State& state) {
  auto s = dm_bench_session(dm_bench_doc(dm_bench_prose(100'000)));
  DocState& d = *s->active_doc();
  for (auto _ : state) {
    Document copy = *d.document;
    Selection selection = d.selection;
    EngineResult<int> r = 0;
    benchmark::DoNotOptimize(r);
    copy.sync_endnote_story();
    d.document = std::make_shared<const Document>(std::move(copy));
    if (selection != d.selection) d.raise_selection_revision();
    d.selection = std::move(selection);
    ++d.revision;
    s->find.reset();
    benchmark::DoNotOptimize(d.document);
  }
}
BENCHMARK(BM_NoopEditWithoutHook)->Unit(benchmark::kMicrosecond);

// The hook alone on the same document: it returns before any work.
void BM_HookWithoutPlaceholders(benchmark::State& state) {
  Document doc = dm_bench_doc(dm_bench_prose(100'000));
  for (auto _ : state) {
    cmd::datamerge::sync_placeholders(doc);
    benchmark::DoNotOptimize(doc.data_merge.placeholders);
  }
}
BENCHMARK(BM_HookWithoutPlaceholders)->Unit(benchmark::kNanosecond);

// 50 markers spread over a 100 KB story, each placeholder stored 7 bytes before its marker (text
// typed in front of them all): every edit's hook moves all 50.
void BM_NoopEditMoving50PlaceholdersIn100KB(benchmark::State& state) {
  std::string text;
  std::vector<std::size_t> at;
  for (int k = 0; k < 50; ++k) {
    text += dm_bench_prose(2000);
    at.push_back(text.size());
    text += "<<Field " + std::to_string(k) + ">>";
  }
  Document doc = dm_bench_doc(text);
  const StoryId story = *doc.settings.primary_story;
  for (int k = 0; k < 50; ++k) {
    doc.data_merge.placeholders.push_back(
        dm_bench_text_placeholder(k, "Field " + std::to_string(k), story, at[k] - 7));
  }
  auto s = dm_bench_session(std::move(doc));
  DocState& d = *s->active_doc();
  const DocPtr stale = d.document;
  std::size_t kept = 0;
  for (auto _ : state) {
    d.document = stale;
    auto r = s->edit([](Document&, Selection&) -> EngineResult<int> { return 0; });
    benchmark::DoNotOptimize(r);
    kept = d.document->data_merge.placeholders.size();
  }
  state.counters["kept"] = double(kept);
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_NoopEditMoving50PlaceholdersIn100KB)->Unit(benchmark::kMicrosecond);

// The hook alone: `n` distinct markers over a megabyte, all one byte off their stored ranges.
void BM_HookMovedPlaceholdersInAMegabyte(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text;
  Document doc;
  std::vector<Placeholder> list;
  const std::size_t filler = (std::size_t{1} << 20) / n;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string field = "f" + std::to_string(k);
    text += "x";
    list.push_back(dm_bench_text_placeholder(k, field, StoryId{1}, text.size() - 1));
    text += "<<" + field + ">>" + std::string(filler, 'a');
  }
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, text, ParaFormat{})));
  doc.data_merge.placeholders = list;
  std::size_t kept = 0;
  for (auto _ : state) {
    Document copy = doc;
    cmd::datamerge::sync_placeholders(copy);
    kept = copy.data_merge.placeholders.size();
  }
  state.counters["kept"] = double(kept);
}
BENCHMARK(BM_HookMovedPlaceholdersInAMegabyte)->Arg(1000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The worst text for a marker search: a megabyte of "<" and ">" against 10,000 fields made of them.
void BM_HookAngleBracketsMegabyte(benchmark::State& state) {
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{1} << 20); ++i) {
    text += std::string(i % 9 + 2, '<') + std::string(i % 4 + 2, '>');
  }
  Document doc;
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, text, ParaFormat{})));
  for (std::uint64_t k = 0; k < 10'000; ++k) {
    doc.data_merge.placeholders.push_back(dm_bench_text_placeholder(
        k, std::string(k % 300, '<') + ">>" + std::string(k % 5, '>'), StoryId{1}, 1));
  }
  for (auto _ : state) {
    Document copy = doc;
    cmd::datamerge::sync_placeholders(copy);
    benchmark::DoNotOptimize(copy.data_merge.placeholders);
  }
}
BENCHMARK(BM_HookAngleBracketsMegabyte)->Unit(benchmark::kMillisecond);

void BM_SelectRecordsTwiceOver100000(benchmark::State& state) {
  std::size_t selected = 0;
  for (auto _ : state) {
    const auto r =
        cmd::datamerge::parse::select_records(100'000, "range", 1, "1-100000, 1-100000", std::nullopt);
    selected = r ? r->size() : 0;
  }
  state.counters["selected"] = double(selected);
}
BENCHMARK(BM_SelectRecordsTwiceOver100000)->Unit(benchmark::kMillisecond);

// A megabyte of range text, every part a wide span over records chosen before.
void BM_SelectRecordsMegabyteOfWideSpans(benchmark::State& state) {
  std::string range;
  while (range.size() < (std::size_t{1} << 20)) range += "1-100000, 50000-100000, 7, ";
  std::size_t selected = 0;
  for (auto _ : state) {
    const auto r = cmd::datamerge::parse::select_records(100'000, "range", 1, range, std::nullopt);
    selected = r ? r->size() : 0;
  }
  state.counters["selected"] = double(selected);
}
BENCHMARK(BM_SelectRecordsMegabyteOfWideSpans)->Unit(benchmark::kMillisecond);

std::span<const std::uint8_t> dm_bench_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void BM_ReadDelimitedRecords(benchmark::State& state) {
  std::string text = "Name,@Photo,#Code,City\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    text += "\"Surname, Given " + std::to_string(i) + "\",pics/p" + std::to_string(i) + ".png,code" +
            std::to_string(i) + ",\"A \"\"quoted\"\" town\"\r\n";
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto t = cmd::datamerge::parse::table_from_bytes(dm_bench_bytes(text), "list.csv", std::nullopt);
    rows = t ? t->rows.size() : 0;
  }
  state.counters["rows"] = double(rows);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadDelimitedRecords)->Arg(1000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Arg 0: a megabyte of delimiters in one record (one cell past the header is stored); arg 1: a
// megabyte inside a quote never closed, with the header line detection scanning it too.
void BM_ReadDelimitedHostileLine(benchmark::State& state) {
  const std::string text = state.range(0) == 0 ? "a,b\n1" + std::string(1 << 20, ',')
                                               : "\"" + std::string(1 << 20, ';') + "\n";
  for (auto _ : state) {
    auto t = cmd::datamerge::parse::table_from_bytes(dm_bench_bytes(text), "data", std::nullopt);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ReadDelimitedHostileLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FillOpenMarkersMegabyte(benchmark::State& state) {
  Document doc;
  std::string text;
  // Every "<<" sees the one ">>" at the very end, with a ">" of its own before it.
  while (text.size() < (std::size_t{1} << 20)) text += "<<a>";
  text += ">>";
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, text, ParaFormat{})));
  cmd::datamerge::fill::Maps maps;
  maps.stories.emplace(StoryId{1}, StoryId{1});
  const std::vector<DataField> fields{{"a", DataFieldKind::text}};
  const std::vector<std::string> row{"value"};
  for (auto _ : state) {
    Document copy = doc;
    auto r = cmd::datamerge::fill::fill_row(copy, fields, row, 1, MergeOptions{}, maps, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FillOpenMarkersMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
