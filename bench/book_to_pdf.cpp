// The book end to end through the engine, as a user makes it: a new A4 document with 20 mm margins
// whose basic paragraph style is compose_book's (Source Serif 4, 11 pt on 13.6 pt, justified and
// hyphenated), the book text (Debian's GPL-3 repeated 20 times, about 113,000 words) placed as a
// text file with autoflow (the text branch of placing files, which adds threaded pages until the
// story fits), then exported by "file.exportPdf" to a path with subset fonts. Prints the time of
// each step and of the whole (elapsed, and the process's CPU time, steadier on a shared machine), the
// pages, the file size and the peak memory. It also prints what placing cost the kernel on the calling
// thread, which composes the story and so sets the place step's wall time: its system time and its
// page faults (nearly all the first touch of fresh heap, one per 2 MB huge page where the heap has
// them), beside the faults of the whole process in that step.
// bench/book_vs_pdflatex.sh runs it beside pdflatex and LibreOffice on the same text.
//
// Usage: book_to_pdf [text file] [repeats] [out.pdf]
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/heap.hpp"
#include "base/leaks.hpp"
#include "base/json_write.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The CPU seconds of the whole process, every thread.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

rusage usage_of(int who) {
  rusage u{};
  getrusage(who, &u);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv;
  heap::prefer_huge_pages();  // as the application does
  const std::string path = argc > 1 ? argv[1] : bench::kBookTextPath;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string out = argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "book_to_pdf.pdf").string();
  const std::optional<std::string> text = bench::book_text(path, repeats);
  if (!text) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  const rusage thread_start = usage_of(RUSAGE_THREAD);
  const rusage process_start = usage_of(RUSAGE_SELF);
  fonts::FontDb::global();
  Document doc = bench::book_new_document();
  // Held to the end and left to the process's exit there (see the end of main).
  auto session_held = std::make_unique<Session>();
  Session& session = *session_held;
  session.add_document(DocState(std::move(doc), std::nullopt));

  json::Object place;
  place.insert_or_assign("autoflow", json::Value(true));
  const auto placed = place_text::place_text(
      session, json::Value(std::move(place)), "book.txt",
      std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!placed) {
    std::fprintf(stderr, "placing failed: %s\n", placed.error().message().c_str());
    return 1;
  }
  const double place_s = seconds_since(start);
  const double place_cpu = cpu_seconds() - cpu_start;
  const rusage thread_placed = usage_of(RUSAGE_THREAD);
  const rusage process_placed = usage_of(RUSAGE_SELF);

  const auto t = std::chrono::steady_clock::now();
  json::Object params;
  params.insert_or_assign("path", json::Value(out));
  const auto exported = session.execute("file.exportPdf", json::Value(std::move(params)));
  const double export_s = seconds_since(t);
  const double total_s = seconds_since(start);
  const double total_cpu = cpu_seconds() - cpu_start;
  if (!exported) {
    std::fprintf(stderr, "export failed: %s\n", exported.error().message().c_str());
    return 1;
  }
  const rusage usage = usage_of(RUSAGE_SELF);
  std::printf("pages %llu bytes %llu warnings %zu pages added %llu place %.3f s export %.3f s total %.3f s cpu place %.3f s export %.3f s total %.3f s peak %.1f MB"
              " composing thread place sys %.3f s faults %ld process place faults %ld\n",
              static_cast<unsigned long long>(exported->find("pages")->as_u64().value_or(0)),
              static_cast<unsigned long long>(exported->find("bytes")->as_u64().value_or(0)),
              exported->find("warnings")->if_array()->size(),
              static_cast<unsigned long long>(placed->find("pagesAdded") ? placed->find("pagesAdded")->as_u64().value_or(0) : 0),
              place_s, export_s, total_s, place_cpu, total_cpu - place_cpu, total_cpu, double(usage.ru_maxrss) / 1024,
              seconds(thread_placed.ru_stime) - seconds(thread_start.ru_stime),
              thread_placed.ru_minflt + thread_placed.ru_majflt - thread_start.ru_minflt - thread_start.ru_majflt,
              process_placed.ru_minflt + process_placed.ru_majflt - process_start.ru_minflt - process_start.ru_majflt);
  if (!exported->find("warnings")->if_array()->empty()) {
    std::fprintf(stderr, "warnings: %s\n", json::to_compact(*exported->find("warnings")).value_or("?").c_str());
  }
  // The PDF is written and closed: the session, with the placed book, its compositions and caches,
  // is freed only where the leak checker wants to see it freed, not block by block before exit.
  std::fflush(stdout);
  base::leave_to_exit(std::move(session_held));
  return 0;
}
