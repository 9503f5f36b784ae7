// The book exported to PDF: the document of compose_book (Debian's GPL-3 repeated 20 times, about
// 113,000 words, Source Serif 4 on A4) composed and exported with subset fonts from a cold start,
// then exported again with its composition cached, and again with every sheet drawn on one thread
// (the same bytes). Prints the times, the file size and the peak memory; with a third argument the
// file is written there. bench/book_vs_pdflatex.sh runs it beside
// pdflatex writing the same text.
//
// The document has more pages than the text fills (book_document.hpp); only the pages that show text
// are exported, as pdflatex writes no empty pages. How many that is, a child process finds by
// composing the story once, so the timed export still starts cold.
//
// Usage: export_book [text file] [repeats] [out.pdf]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/heap.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "fonts/fontdb.hpp"
#include "pdf/export.hpp"
#include "peak_memory.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The pages of `doc` whose frame shows some of the story, composed in a child process; none when the
// child fails.
std::optional<std::uint64_t> filled_pages(const qv::Document& doc) {
  return qv::bench::in_child<std::uint64_t>([&]() -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    for (const qv::compose::FrameText& f : qv::compose::compose_story(doc, qv::StoryId{1}).frames) n += f.lines.empty() ? 0 : 1;
    return n;
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv;
  heap::prefer_huge_pages();  // as the application does
  const std::string path = argc > 1 ? argv[1] : bench::kBookTextPath;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::optional<std::string> text = bench::book_text(path, repeats);
  if (!text) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  Document doc = bench::book_document(*text);
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();

  const std::optional<std::uint64_t> filled = filled_pages(doc);
  if (!filled || *filled == 0) {
    std::fprintf(stderr, "the book did not compose\n");
    return 1;
  }
  pdf::PdfOptions options;
  options.time = 1772719620;  // a fixed date: equal runs write equal files
  options.pages.emplace();
  for (std::uint64_t p = 0; p < *filled; ++p) options.pages->push_back(p);
  compose::cache::Cache cache;
  const auto start = std::chrono::steady_clock::now();
  fonts::FontDb::global();
  const auto cold = pdf::export_pdf_with_report(doc, cache, options);
  const double cold_s = seconds_since(start);
  if (!cold) {
    std::fprintf(stderr, "export failed: %s\n", cold.error().message().c_str());
    return 1;
  }
  const auto t = std::chrono::steady_clock::now();
  const auto cached = pdf::export_pdf_with_report(doc, cache, options);
  const double cached_s = seconds_since(t);
  if (!cached || cached->bytes != cold->bytes) {
    std::fprintf(stderr, "the cached export differs from the cold one\n");
    return 1;
  }
  // The cached export with every sheet drawn on this thread: the same bytes.
  pdf::PdfOptions one_thread = options;
  one_thread.threads = 1;
  const auto to = std::chrono::steady_clock::now();
  const auto alone = pdf::export_pdf_with_report(doc, cache, one_thread);
  double alone_s = seconds_since(to);
  if (!alone || alone->bytes != cold->bytes) {
    std::fprintf(stderr, "the export on one thread differs from the one on several\n");
    return 1;
  }
  // The same export tagged, its composition cached as the untagged one's was: the structure's cost,
  // against the untagged export on one thread, as tagged sheets are all drawn in their turn. One
  // export takes some 40 ms, where a shared machine's noise is a tenth of that: the two are run by
  // turns and the medians compared.
  pdf::PdfOptions tagged_options = options;
  tagged_options.tagged = true;
  constexpr int kTurns = 9;
  std::vector<double> tagged_times, untagged_times;
  std::optional<pdf::ExportReport> tagged;
  for (int turn = 0; turn < kTurns; ++turn) {
    const auto tu = std::chrono::steady_clock::now();
    const auto plain = pdf::export_pdf_with_report(doc, cache, one_thread);
    untagged_times.push_back(seconds_since(tu));
    const auto tt = std::chrono::steady_clock::now();
    auto made = pdf::export_pdf_with_report(doc, cache, tagged_options);
    tagged_times.push_back(seconds_since(tt));
    if (!plain || !made) {
      std::fprintf(stderr, "tagged export failed: %s\n", (made ? plain.error() : made.error()).message().c_str());
      return 1;
    }
    if (tagged && tagged->bytes != made->bytes) {
      std::fprintf(stderr, "two tagged exports differ\n");
      return 1;
    }
    tagged = std::move(*made);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double tagged_s = median(tagged_times);
  alone_s = median(untagged_times);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("pages %zu bytes %zu warnings %zu cold %.3f s cached %.3f s peak %.1f MB\n", cold->pages,
              cold->bytes.size(), cold->warnings.size(), cold_s, cached_s, double(usage.ru_maxrss) / 1024);
  std::printf("one thread %.3f s (cached; %zu of the pages drawn ahead on several), the same bytes\n", alone_s,
              static_cast<std::size_t>(cached->pages_ahead));
  std::printf("tagged %.3f s (%.2fx the cached untagged export on one thread, medians of %d turns, aim <= 1.25x) "
              "bytes %zu (+%.1f%%)\n",
              tagged_s, tagged_s / alone_s, kTurns, tagged->bytes.size(),
              100.0 * (double(tagged->bytes.size()) - double(cold->bytes.size())) / double(cold->bytes.size()));
  if (argc > 3) {
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(cold->bytes.data()), static_cast<std::streamsize>(cold->bytes.size()));
  }
  return 0;
}
