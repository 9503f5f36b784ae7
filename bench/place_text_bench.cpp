// Placing text files: fit of a story threaded through 100 pages, one autoflow round adding 50 pages
// (both composing with the compiled-in fonts), the style mapping of 500 imported paragraph styles
// against a document holding 500 of the same names, and the memory a sparse workbook's table takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/zip.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/file/commands.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "peak_memory.hpp"
#include "textimport/import.hpp"

namespace qv {
namespace {

std::string place_bench_text(std::size_t lines) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    out += "Line " + std::to_string(i) + " of the story, long enough to wrap once in a frame the width of a letter page.";
    if (i + 1 < lines) out += '\n';
  }
  return out;
}

// `pages` letter pages with threaded primary frames, the story holding `lines` lines.
Document place_bench_doc(std::size_t pages, std::size_t lines) {
  NewDocument n;
  n.pages = pages;
  n.primary_text_frame = true;
  Document doc = Document::new_(n);
  (void)doc.set_story_text(*doc.settings.primary_story, place_bench_text(lines));
  return doc;
}

// About 48 lines of text (each set on two) per page: the story fills the pages it is given.
constexpr std::size_t kLinesPerPage = 48;

void BM_FitOf100Pages(benchmark::State& state) {
  const Document doc = place_bench_doc(100, 100 * kLinesPerPage);
  const StoryId id = *doc.settings.primary_story;
  for (auto _ : state) benchmark::DoNotOptimize(place_text::fit(doc, id));
  const place_text::Fit f = place_text::fit(doc, id);
  state.counters["frames"] = double(f.measured_frames);
  state.counters["overset"] = f.overset ? 1 : 0;
}
BENCHMARK(BM_FitOf100Pages)->Unit(benchmark::kMillisecond);

// A one-page document whose story needs more than 50 further pages: one round adds 50 (the limit).
void BM_AutoflowRoundOf50Pages(benchmark::State& state) {
  const Document start = place_bench_doc(1, 60 * kLinesPerPage);
  const StoryId id = *start.settings.primary_story;
  std::size_t pages = 0;
  for (auto _ : state) {
    Document doc = start;
    benchmark::DoNotOptimize(place_text::autoflow(doc, id, 50, "bench"));
    pages = doc.spreads.size();
  }
  state.counters["spreads"] = double(pages);
}
BENCHMARK(BM_AutoflowRoundOf50Pages)->Unit(benchmark::kMillisecond);

void BM_MapStyles500Against500(benchmark::State& state) {
  styles::Styles doc_styles;
  textimport::Imported start;
  std::string text;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Style " + std::to_string(i);
    doc_styles.paragraph.push_back({.name = name, .based_on = std::nullopt, .next_style = std::nullopt, .para = {}, .chars = {}, .shortcut = {}});
    textimport::ImportedStyle s;
    s.name = name;
    if (i > 0) s.parent = "Style " + std::to_string(i - 1);
    start.para_styles.push_back(std::move(s));
    text += (i ? "\n" : "") + std::string("paragraph");
  }
  start.story = Story::with_text(StoryId{0}, text, ParaFormat{});
  for (int i = 0; i < 500; ++i) start.story.paras[i].style = "Style " + std::to_string(i);
  for (auto _ : state) {
    textimport::Imported imported = start;
    place_text::map_styles(imported, place_text::Conflicts::autoRename, {}, doc_styles);
    benchmark::DoNotOptimize(imported);
  }
}
BENCHMARK(BM_MapStyles500Against500)->Unit(benchmark::kMicrosecond);

// A sparse workbook of about a kilobyte, cells in A1 and XFD1048576 only, placed as the table the
// import makes of it: 1,000 columns of 100 rows, nearly every cell empty. Each run places it in a
// forked child and composes the story, as the canvas then does (aim: under +60 MB; each empty cell
// still holds a whole story record and four strokes, about a kilobyte, and placing copies the table).
std::vector<std::uint8_t> sparse_workbook() {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  zip::Writer w;
  (void)w.add("xl/worksheets/sheet1.xml",
              "<worksheet " + ns +
                  "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>"
                  "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>last</t></is></c></row></sheetData>"
                  "</worksheet>",
              zip::Method::deflated);
  auto bytes = std::move(w).finish();
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

void BM_PlaceSparseWorkbook(benchmark::State& state) {
  const std::vector<std::uint8_t> book = sparse_workbook();
  json::Object o;
  o.insert_or_assign("base64", json::Value(cmd::file::base64_encode(book)));
  o.insert_or_assign("name", json::Value("sparse.xlsx"));
  const json::Value params(std::move(o));
  std::optional<std::size_t> added;
  for (auto _ : state) {
    added = bench::peak_added([&] {
      Session s;
      s.add_document(DocState(Document::new_(NewDocument{}), std::nullopt));
      const auto r = s.execute("file.place", params);
      if (!r) std::fprintf(stderr, "%s\n", r.error().message().c_str());
      const Document& doc = *s.active_doc()->document;
      for (const auto& [id, story] : doc.stories) benchmark::DoNotOptimize(s.cache->get(doc, id));
    });
  }
  if (!added) {
    state.SkipWithError("the placement failed");
    return;
  }
  state.counters["peak_MB"] = double(*added) / (1024 * 1024);
  std::printf("sparse workbook placed and composed: +%.1f MB (aim < 60)\n", double(*added) / (1024 * 1024));
}
BENCHMARK(BM_PlaceSparseWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
