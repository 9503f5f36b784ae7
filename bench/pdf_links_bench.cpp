// Links and bookmarks in PDF export: 1,000 pages, each with a text frame holding ten text hyperlinks
// (10,000 in all, web addresses and page links) and a button, and 1,000 bookmarks, exported beside the
// same document without them (aim: at most 0.3 s more). Composition is cached before the timing, so
// both runs time the export alone; the file size is reported, so a change in the output shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"
#include "pdf/links.hpp"

namespace {

using namespace qv;

constexpr LayerId kLayer{1};
constexpr std::size_t kPages = 1000;
constexpr std::size_t kLinksPerPage = 10;

Document links_document(bool with_links) {
  Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  std::uint64_t id = 10;
  for (std::size_t p = 0; p < kPages; ++p) {
    Spread s;
    s.id = SpreadId{id++};
    Page page;
    page.width = 595;
    page.height = 842;
    page.side = PageSide::single;
    s.pages.push_back(page);
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = id;
  std::string text;
  for (std::size_t k = 0; k < kLinksPerPage; ++k) text += "A linked phrase among other words of the page. ";
  for (std::size_t p = 0; p < kPages; ++p) {
    const auto made = doc.add_text_frame(SpreadRef::doc(p), {50, 50, 545, 600}, kLayer, text, ParaFormat{});
    if (!made) std::abort();
    Spread s = *doc.spreads[p];
    Item button(ItemId{1'000'000 + p}, kLayer, Shape::rectangle, shapes::rectangle({50, 700, 150, 740}));
    if (with_links) {
      button.button = p % 2 == 0 ? ButtonAction(ButtonAction::GoToNextPage{}) : ButtonAction(ButtonAction::GoToPage{0});
      button.name = "button " + std::to_string(p);
    }
    s.items.push_back(share(std::move(button)));
    doc.spreads[p] = share(std::move(s));
    if (!with_links) continue;
    for (std::size_t k = 0; k < kLinksPerPage; ++k) {
      const std::uint64_t start = k * 48 + 2;
      Hyperlink link{.id = doc.hyperlinks.size() + 1, .name = "link " + std::to_string(k),
                     .source = StoryTextPlace{made->second, start, start + 13}};
      if (k % 2 == 0) {
        link.dest = HyperlinkDest::Url{"https://example.org/page/" + std::to_string(p) + "/" + std::to_string(k)};
      } else {
        link.dest = HyperlinkDest::Page{(p * 7 + k) % kPages};
      }
      doc.hyperlinks.push_back(std::move(link));
    }
    if (p % 10 == 0) {
      doc.bookmarks.emplace_back("Chapter " + std::to_string(p / 10), p);
    } else {
      doc.bookmarks.back().children.emplace_back("Page " + std::to_string(p), p);
    }
  }
  return doc;
}

void BM_ExportLinks(benchmark::State& state) {
  const Document doc = links_document(state.range(0) != 0);
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  pdf::PdfOptions options;
  options.time = 0;
  if (!pdf::export_pdf(doc, cache, options)) state.SkipWithError("export failed");  // composes every story
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = pdf::export_pdf(doc, cache, options);
    if (!out) state.SkipWithError("export failed");
    size = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ExportLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// The links of every sheet alone: the plan of the export and the annotations taken from it.
void BM_LinkPlan(benchmark::State& state) {
  const Document doc = links_document(true);
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  pdf::PdfOptions options;
  const auto sheets = pdf::sheets(doc, options);
  if (!sheets) state.SkipWithError("no sheets");
  std::size_t links = 0;
  for (auto _ : state) {
    const pdf::links::Plan plan(doc, cache, *sheets);
    links = 0;
    for (std::size_t i = 0; i < sheets->size(); ++i) links += plan.annotations(i).size();
  }
  state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_LinkPlan)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
