// The document-wide indexes composition keeps: the cross-reference index of a 300-page document of
// 100 stories and 500 anchors built cold and asked for again warm, the running headers over the same
// document, and the counts lists continued across stories carry, for 1,000 stories of 50 numbered
// paragraphs, built in one pass against the old walk over every earlier story, then looked up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/detail/paragraphs.hpp"
#include "compose/list_starts.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

Spread page_spread(std::uint64_t id) {
  Spread s;
  s.id = SpreadId{id};
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages.push_back(p);
  return s;
}

// 300 single-page spreads; story k (1 to 100) runs through a frame on pages 3k − 3 to 3k − 1 and
// holds five headings in paragraph style "Head", each with an anchor, between paragraphs of body text;
// story 101 on the last page refers to every anchor. Text variables: a running header (first heading
// on the page) and the chapter number.
Document indexed_document() {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.xref_formats = xref::default_formats();
  TextVariable header;
  header.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  doc.text_variables = {header};
  std::vector<Spread> spreads;
  for (std::uint64_t p = 0; p < 300; ++p) spreads.push_back(page_spread(p + 1));
  const std::string body =
      "Body text that fills the frame with words of ordinary length, set in the compiled-in face at the "
      "default size, running on over several lines of the column.";
  std::uint64_t largest = 0;
  std::vector<std::uint64_t> anchors;
  for (std::uint64_t k = 1; k <= 100; ++k) {
    Story s = Story::with_text(StoryId{k}, "", ParaFormat{});
    for (std::uint64_t f = 0; f < 3; ++f) {
      const std::uint64_t page = 3 * (k - 1) + f;
      Item frame(ItemId{1000 + page}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 540, 720}));
      frame.content = TextFrame{StoryId{k}, {}};
      spreads[page].items.push_back(share(std::move(frame)));
      s.frames.edit().push_back(ItemId{1000 + page});
    }
    for (int h = 0; h < 5; ++h) {
      if (!s.text.empty()) s.insert(s.text.size(), "\n");
      const std::size_t at = s.text.size();
      s.insert(at, "Heading " + std::to_string(k) + "." + std::to_string(h));
      s.paras.back().style = "Head";
      largest = s.insert_anchor(at, "h", largest);
      anchors.push_back(largest);
      for (int b = 0; b < 6; ++b) {
        s.insert(s.text.size(), "\n" + body);
        s.paras.back().style = "[Basic Paragraph]";
      }
    }
    doc.stories.insert_or_assign(StoryId{k}, share(std::move(s)));
  }
  Story refs = Story::with_text(StoryId{101}, "See", ParaFormat{});
  Item frame(ItemId{5000}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 730, 540, 780}));
  frame.content = TextFrame{StoryId{101}, {}};
  spreads[299].items.push_back(share(std::move(frame)));
  refs.frames.edit().push_back(ItemId{5000});
  for (const std::uint64_t a : anchors) {
    refs.insert(refs.text.size(), " ");
    refs.insert_xref(refs.text.size(), CrossRef{a, "Page Number"});
  }
  doc.stories.insert_or_assign(StoryId{101}, share(std::move(refs)));
  for (Spread& s : spreads) doc.spreads.push_back(share(std::move(s)));
  return doc;
}

const Document& indexed() {
  static const Document doc = indexed_document();
  return doc;
}

// Cold: a new cache each time, so every story with anchors is composed (aim: under 1 s).
void BM_XrefIndexCold(benchmark::State& state) {
  const Document& doc = indexed();
  fonts::FontDb::global();
  std::size_t anchors = 0;
  for (auto _ : state) {
    compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
    const auto index = cache.xref_index(doc);
    anchors = index->pages.size();
    benchmark::DoNotOptimize(index.get());
  }
  state.counters["anchors"] = static_cast<double>(anchors);
}
BENCHMARK(BM_XrefIndexCold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// Warm: the same document state asks the slot again (aim: under 1 µs).
void BM_XrefIndexWarm(benchmark::State& state) {
  const Document& doc = indexed();
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  const auto first = cache.xref_index(doc);
  for (auto _ : state) {
    const auto index = cache.xref_index(doc);
    if (index != first) state.SkipWithError("the index was rebuilt");
    benchmark::DoNotOptimize(index.get());
  }
}
BENCHMARK(BM_XrefIndexWarm)->Unit(benchmark::kNanosecond);

// The running headers of the same document from a new cache (aim: under 1 s).
void BM_RunningIndexCold(benchmark::State& state) {
  const Document& doc = indexed();
  fonts::FontDb::global();
  std::size_t pages = 0;
  for (auto _ : state) {
    compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
    const auto index = cache.running_index(doc);
    pages = index->heads.begin()->second.size();
    benchmark::DoNotOptimize(index.get());
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_RunningIndexCold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// 1,000 stories of 50 numbered paragraphs of list "steps" (continued across stories), one frame each
// on a page of its own, the stories' ids running against their page order.
Document listed_document(std::size_t stories) {
  Document doc;
  doc.settings.lists.push_back(NumberedList{"steps", true});
  ParaFormat numbered;
  numbered.para.edit().list_type = attrs::ListType::numbers;
  numbered.para.edit().list_name = "steps";
  std::string text;
  for (int p = 0; p < 50; ++p) text += (p ? "\nitem " : "item ") + std::to_string(p);
  for (std::size_t k = 0; k < stories; ++k) {
    Spread s = page_spread(k + 1);
    const StoryId id{stories - k};
    Item frame(ItemId{10000 + k}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 540, 720}));
    frame.content = TextFrame{id, {}};
    s.items.push_back(share(std::move(frame)));
    doc.spreads.push_back(share(std::move(s)));
    Story story = Story::with_text(id, text, numbered);
    story.frames.edit().push_back(ItemId{10000 + k});
    doc.stories.insert_or_assign(id, share(std::move(story)));
  }
  return doc;
}

// The carried counts of every story in one pass (aim: under 20 ms for all).
void BM_ListStartsTable(benchmark::State& state) {
  const Document doc = listed_document(1000);
  std::uint64_t sum = 0;
  for (auto _ : state) {
    const compose::ListStarts table = compose::ListStarts::build(doc);
    sum = 0;
    for (const auto& [id, s] : doc.stories) sum += table.at(id, "steps");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = static_cast<double>(sum);
}
BENCHMARK(BM_ListStartsTable)->Unit(benchmark::kMillisecond);

// The rule for every story, walking the stories before each (the old path of every signature): the
// same sum as the table's.
void BM_ListStartsPerStory(benchmark::State& state) {
  const Document doc = listed_document(static_cast<std::size_t>(state.range(0)));
  std::uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const auto& [id, s] : doc.stories) sum += compose::detail::list_start(doc, id, "steps");
    benchmark::DoNotOptimize(sum);
  }
  const compose::ListStarts table = compose::ListStarts::build(doc);
  std::uint64_t table_sum = 0;
  for (const auto& [id, s] : doc.stories) {
    const std::uint32_t carried = table.at(id, "steps");
    if (carried != compose::detail::list_start(doc, id, "steps")) state.SkipWithError("the table and the rule differ");
    table_sum += carried;
  }
  if (table_sum != sum) state.SkipWithError("the table and the rule differ");
  state.counters["sum"] = static_cast<double>(sum);
}
BENCHMARK(BM_ListStartsPerStory)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A lookup in the table, as each signature makes.
void BM_ListStartLookup(benchmark::State& state) {
  const Document doc = listed_document(1000);
  const compose::ListStarts table = compose::ListStarts::build(doc);
  std::uint64_t id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.at(StoryId{id}, "steps"));
    id = id % 1000 + 1;
  }
}
BENCHMARK(BM_ListStartLookup)->Unit(benchmark::kNanosecond);

// A warm cache hit of one story of the 1,000 (the signature with its list count).
void BM_CacheHitWithContinuedLists(benchmark::State& state) {
  const Document doc = listed_document(1000);
  compose::cache::Cache cache;
  const auto first = cache.get(doc, StoryId{500});
  for (auto _ : state) {
    const auto again = cache.get(doc, StoryId{500});
    if (again != first) state.SkipWithError("recomposed");
    benchmark::DoNotOptimize(again.get());
  }
}
BENCHMARK(BM_CacheHitWithContinuedLists)->Unit(benchmark::kMicrosecond);

}  // namespace
