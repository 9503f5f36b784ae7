// EPUB and HTML export of the book (bench/book_text.hpp: about 113,000 words in 2,400 paragraphs) as
// the reflowable package and as the single HTML page, against an aim of 100 MB/s of story text; and a
// fixed layout of 1,000 pictures of 1 MB each beside the ZIP writer storing the same bytes, its aim,
// with the export's peak memory against one copy of the pages. With QV_EPUB_BENCH_OUT set to a
// folder the book's package is left there (book.epub), so a change made for speed can be shown to
// write the same bytes (cmp) and its content document fed to deflate_levels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/deflate.hpp"
#include "base/zip.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "doc/story/marks.hpp"
#include "epub/export.hpp"
#include "epub/story_html.hpp"
#include "peak_memory.hpp"

namespace {

using namespace qv;

const Document& book() {
  static const Document doc = [] {
    Document d = bench::book_document(bench::book_text().value_or("no book text"));
    d.title = "The Book";
    return d;
  }();
  return doc;
}

std::int64_t book_bytes() { return static_cast<std::int64_t>(book().story(StoryId{1})->text.size()); }

void BM_EpubBookStoryHtml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(epub::story_html(book(), StoryId{1}));
  state.SetBytesProcessed(state.iterations() * book_bytes());
}
BENCHMARK(BM_EpubBookStoryHtml)->Unit(benchmark::kMillisecond);

// FNV-1a of `bytes`, 32 bits so that a counter (a double) holds it exactly.
double fnv1a32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 2166136261u;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

void BM_EpubBookReflowable(benchmark::State& state) {
  epub::EpubOptions options;
  options.language = "en";
  for (auto _ : state) benchmark::DoNotOptimize(epub::export_epub(book(), options));
  state.SetBytesProcessed(state.iterations() * book_bytes());
  // The package's size and digest, for speed work on the package to show its bytes (or what changed).
  const std::vector<std::uint8_t> package = *epub::export_epub(book(), options);
  state.counters["package_KB"] = static_cast<double>(package.size()) / 1e3;
  state.counters["package_fnv1a"] = fnv1a32(package);
  if (const char* dir = std::getenv("QV_EPUB_BENCH_OUT"); dir != nullptr && *dir != '\0') {
    std::ofstream(std::string(dir) + "/book.epub", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  }
}
// Real time: the ZIP writer deflates the content document on several threads, and the time of this
// thread alone would hide what the others spend waiting for a core.
BENCHMARK(BM_EpubBookReflowable)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the package's time goes to: the ZIP writer deflating the content document alone, at the level
// the package deflates its members at.
void BM_EpubBookContentDeflate(benchmark::State& state) {
  epub::EpubOptions options;
  options.language = "en";
  const std::vector<std::uint8_t> archive = *epub::export_epub(book(), options);
  auto read = zip::Archive::open(archive);
  const std::vector<std::uint8_t> content = *read->read("OEBPS/content.xhtml");
  const auto le32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
  };
  std::uint32_t deflated = 0, crc = 0;
  for (auto _ : state) {
    zip::Writer w;
    (void)w.add("OEBPS/content.xhtml", content, zip::Method::deflated, flate::kPackage);
    const std::vector<std::uint8_t> bytes = *std::move(w).finish();
    crc = le32(bytes, 14);
    deflated = le32(bytes, 18);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * book_bytes());
  state.counters["content_MB"] = static_cast<double>(content.size()) / 1e6;
  state.counters["deflated_KB"] = deflated / 1e3;
  // The document's CRC-32 (from the member's header), for speed work on the markup to show it unchanged.
  state.counters["content_crc32"] = crc;
}
BENCHMARK(BM_EpubBookContentDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether an HTML page needs the anchors' pages, in a document of n cross-reference formats of names
// of their own and none showing a page: each format is to be looked at once.
void BM_ShowsAnchorPagesOfManyFormats(benchmark::State& state) {
  Document doc;
  for (int i = 0; i < state.range(0); ++i)
    doc.xref_formats.push_back(XrefFormat{.name = "Format " + std::to_string(i), .definition = "<paraText />"});
  for (auto _ : state) benchmark::DoNotOptimize(epub::shows_anchor_pages(doc));
  state.counters["per_format_ns"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShowsAnchorPagesOfManyFormats)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The HTML page of a story of n cross-references to one heading, each in a format of its own among
// n: each reference is to find its format without looking through them all. The page's digest is
// for speed work on the references to show the page unchanged.
void BM_EpubManyCrossReferences(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Document doc = bench::book_document("Target\nSee ");
  Story story = *doc.story(StoryId{1});
  const std::uint64_t anchor = story.insert_anchor(0, "t");
  for (std::size_t i = 0; i < n; ++i) {
    doc.xref_formats.push_back(XrefFormat{.name = "Format " + std::to_string(i),
                                          .definition = "<paraText /> " + std::to_string(i)});
    story.insert_xref(story.text.size(), CrossRef{anchor, "Format " + std::to_string(n - 1 - i)});
  }
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  std::string page;
  for (auto _ : state) {
    page = epub::export_html(doc, {});
    benchmark::DoNotOptimize(page);
  }
  state.counters["per_reference_ns"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  char digest[32];
  std::snprintf(digest, sizeof digest, "page_fnv1a32=%08x",
                static_cast<unsigned>(fnv1a32(std::vector<std::uint8_t>(page.begin(), page.end()))));
  state.SetLabel(digest);
}
BENCHMARK(BM_EpubManyCrossReferences)->Arg(1'000)->Arg(10'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

void BM_EpubBookHtmlPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(epub::export_html(book(), {}));
  state.SetBytesProcessed(state.iterations() * book_bytes());
}
BENCHMARK(BM_EpubBookHtmlPage)->Unit(benchmark::kMillisecond);

constexpr std::size_t kPages = 1000, kPageBytes = 1 << 20;

// 1,000 distinct pictures of 1 MB: a PNG signature and noise (stored, so only their size matters).
const std::vector<epub::FixedPage>& fixed_pages() {
  static const std::vector<epub::FixedPage> pages = [] {
    std::vector<epub::FixedPage> out(kPages);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < kPages; ++i) {
      out[i].png.resize(kPageBytes);
      for (std::size_t k = 0; k < kPageBytes; k += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out[i].png.data() + k, &v, 8);
      }
      std::memcpy(out[i].png.data(), "\x89PNG\r\n\x1a\n", 8);
      out[i].text = "Page " + std::to_string(i + 1) + "\nsome text of the page & more";
      out[i].width = 595.28;
      out[i].height = 841.89;
    }
    return out;
  }();
  return pages;
}

void BM_EpubFixedLayout1000Pages(benchmark::State& state) {
  const Document doc = bench::book_document("");
  const std::vector<epub::FixedPage>& pages = fixed_pages();
  epub::EpubOptions options;
  options.language = "en";
  for (auto _ : state) benchmark::DoNotOptimize(epub::export_fixed_epub(doc, pages, options));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPageBytes));
  const auto peak = bench::peak_added([&] { benchmark::DoNotOptimize(epub::export_fixed_epub(doc, pages, options)); });
  state.counters["peak_MB"] = peak ? static_cast<double>(*peak) / 1e6 : -1;
  state.counters["pages_MB"] = static_cast<double>(kPages * kPageBytes) / 1e6;
}
BENCHMARK(BM_EpubFixedLayout1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pages with 8-byte pictures: what the export costs beyond copying the pictures.
void BM_EpubFixedLayout1000TinyPages(benchmark::State& state) {
  const Document doc = bench::book_document("");
  std::vector<epub::FixedPage> pages = fixed_pages();
  for (epub::FixedPage& p : pages) p.png.resize(8);
  epub::EpubOptions options;
  options.language = "en";
  for (auto _ : state) benchmark::DoNotOptimize(epub::export_fixed_epub(doc, pages, options));
}
BENCHMARK(BM_EpubFixedLayout1000TinyPages)->Unit(benchmark::kMillisecond);

// The aim: the ZIP writer storing the same bytes as members, as bench/zip_bench stores pictures.
void BM_EpubZipStored1000Pages(benchmark::State& state) {
  const std::vector<epub::FixedPage>& pages = fixed_pages();
  for (auto _ : state) {
    zip::Writer w;
    w.reserve(kPages * (kPageBytes + 200));
    for (std::size_t i = 0; i < kPages; ++i)
      (void)w.add("OEBPS/pages/p" + std::to_string(i + 1) + ".png", pages[i].png, zip::Method::stored);
    benchmark::DoNotOptimize(*std::move(w).finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPageBytes));
}
BENCHMARK(BM_EpubZipStored1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
