// Paragraphs anyone can paste, composed at 10^3 to 10^6 elements: soft hyphens only, "a" with a
// combining acute, one base under many marks, a word with a soft hyphen after every syllable, one
// long word, right-to-left letters without spaces, Arabic words justified with kashidas, ideographs,
// tabs, and for comparison a run of "a" and ordinary words. Each is one paragraph in one frame 400 pt
// wide and tall enough to hold all of it, justified and hyphenated in Source Serif 4 at 11 pt (Noto
// Sans Arabic for the Arabic), so the composed record holds every glyph. One more kind sets ordinary
// words as one paragraph through a thread of A4 frames with two wrapping boxes on every page, so
// that the rest of the paragraph is broken again at every column.
//
// Usage: compose_hostile                       the whole table, each case in a child process
//        compose_hostile KIND N [--digest]     one case (KIND: a name of the table below)
//        compose_hostile --digests             the digests of every kind at 10^3 and 10^4 elements
//                                              and of the story benchmarks' documents, to show a
//                                              change that should only make composing faster
// Each row gives the time of composing (the processor time of the composing thread, which a busy
// machine does not stretch as it does the wall-clock time, given beside it), the part of it spent in
// the kernel (finding and clearing fresh pages, which past a few hundred megabytes, on a busy machine,
// can cost more than composing itself), the peak memory composition added to the process (the
// composed record included) and that peak per element; growth from one size to the next should stay
// near 10, never near 100. The machine's load average is printed before and after the table.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap.hpp"
#include "compose/compose.hpp"
#include "compose/dictionary.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "peak_memory.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;

constexpr double kWidth = 400, kMargin = 36;

struct Kind {
  const char* name;
  const char* what;
  bool rtl;
  std::string (*text)(std::size_t n);
  bool through_frames = false;  // n words through wrapped A4 frames (at most 10^5 in the table)
};

std::string repeated(std::string_view unit, std::size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// n letters of a fixed pseudo-random sequence: one word the hyphenator's patterns find points in.
std::string long_word(std::size_t n) {
  std::string s(n, 'a');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return s;
}

// n words of the built-in word list, separated by spaces.
std::string words(std::size_t n) {
  const auto& dict = hyphen::Dictionary::en_us();
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += dict.word((i * 7919 + 13) % dict.word_count());
  }
  return s;
}

// n Arabic words of two to six letters, separated by spaces.
std::string arabic_words(std::size_t n) {
  static const char* const letters[] = {"\u0628", "\u0633", "\u0645", "\u0644", "\u0643", "\u062A", "\u0627"};
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    for (std::size_t k = 0; k < 2 + i % 5; ++k) s += letters[(i * 3 + k * 5) % 7];
  }
  return s;
}

const Kind kKinds[] = {
    {"shy", "soft hyphens (U+00AD) only", false, [](std::size_t n) { return repeated("\u00AD", n); }},
    {"marks", "\"a\" + combining acute (U+0301)", false, [](std::size_t n) { return repeated("a\u0301", n); }},
    {"syllables", "\"ta\" + soft hyphen, no spaces", false, [](std::size_t n) { return repeated("ta\u00AD", n); }},
    {"stack", "one \"a\" under n combining acutes", false,
     [](std::size_t n) { return "a" + repeated("\u0301", n); }},
    {"word", "one long word of varied letters", false, long_word},
    {"rtl", "Arabic letters without spaces", true, [](std::size_t n) { return repeated("\u0628", n); }},
    {"cjk", "ideographs without spaces", false, [](std::size_t n) { return repeated("\u6F22", n); }},
    {"arabic", "Arabic words with kashidas (n words)", true, arabic_words},
    {"tabs", "tabs only", false, [](std::size_t n) { return repeated("\t", n); }},
    {"letters", "Latin \"a\" without spaces", false, [](std::size_t n) { return repeated("a", n); }},
    {"text", "ordinary words (n words)", false, words},
    {"wrapped", "ordinary words through wrapped frames (n words)", false, words, true},
};

const Kind* kind_named(std::string_view name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

Document document(const Kind& kind, std::size_t n) {
  if (kind.through_frames) {
    // A page holds some 50 lines of 9 words; the thread is long enough for all of them.
    return bench::document(n / 400 + 2, 1, 2, n);
  }
  // Tall enough for every line at a few glyphs per line, within the longest length composition takes.
  const double height = 2.8e6 - 2 * kMargin;
  Document doc;
  Spread s;
  s.id = SpreadId{1};
  Page page;
  page.width = kWidth + 2 * kMargin;
  page.height = height + 2 * kMargin;
  s.pages.push_back(page);
  layout_pages(s.pages);
  Item frame(ItemId{100}, LayerId{1}, Shape::rectangle,
             shapes::rectangle({kMargin, kMargin, kMargin + kWidth, kMargin + height}));
  frame.content = TextFrame{StoryId{1}, TextFrameOptions{}};
  s.items.push_back(share(std::move(frame)));
  doc.spreads.push_back(share(std::move(s)));
  doc.settings.glyph_fallback = true;

  ParaFormat format;
  format.para.edit().align = attrs::Align::leftJustified;
  format.para.edit().hyphenate = true;
  format.chars.edit().font_family = std::string(kind.rtl ? "Noto Sans Arabic" : "Source Serif 4");
  format.chars.edit().font_style = std::string("Regular");
  format.chars.edit().size = 11.0;
  format.chars.edit().leading = attrs::Leading{attrs::Leading::Kind::points, 13.6};
  if (kind.rtl) {
    format.para.edit().direction = attrs::TextDirection::rightToLeft;
    format.para.edit().arabic_justification = std::string("Naskh");  // justified with kashidas
  }
  Story story = Story::with_text(StoryId{1}, kind.text(n), format);
  story.frames = {ItemId{100}};
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

// The machine's load average over the last minute, as /proc/loadavg gives it (-1 when unreadable): the
// benchmark says how busy the machine was, since a shared one slows even processor time (caches,
// memory bandwidth, the kernel's work of finding fresh pages).
double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return in ? load : -1;
}

// The processor time the calling thread spent in the kernel so far (mostly finding and clearing the
// fresh pages composition writes to).
double thread_kernel_seconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Result {
  double seconds = 0;  // the composing thread's processor time
  double kernel = 0;   // the part of it spent in the kernel
  double wall = 0;     // wall-clock time
  std::size_t peak = 0;  // bytes composition added at its peak
  std::size_t glyphs = 0, lines = 0;
  bool overset = false;
  std::uint64_t digest = 0;
};

Result run_case(const Kind& kind, std::size_t n) {
  fonts::FontDb::global();
  const Document doc = document(kind, n);
  // The high-water mark starts again at what the process holds now.
  bench::reset_peak();
  const std::size_t before = bench::status_bytes("VmRSS");
  const auto t = std::chrono::steady_clock::now();
  const double cpu = thread_seconds();
  const double kernel = thread_kernel_seconds();
  const compose::ComposedStory c = compose::compose_story(doc, StoryId{1});
  Result r;
  r.seconds = thread_seconds() - cpu;
  r.kernel = thread_kernel_seconds() - kernel;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  const std::size_t hwm = bench::status_bytes("VmHWM");
  r.peak = hwm > before ? hwm - before : 0;
  for (const compose::FrameText& f : c.frames) {
    r.lines += f.lines.size();
    for (const compose::Line& l : f.lines) r.glyphs += l.glyphs.size();
  }
  r.overset = c.overset.has_value();
  r.digest = bench::composition_digest(c);
  return r;
}

// Runs one case in a child process, so that each size's peak memory is its own.
bool run_child(const Kind& kind, std::size_t n, Result& out) {
  const std::optional<Result> r = bench::in_child<Result>([&] { return std::optional<Result>(run_case(kind, n)); });
  if (!r) return false;
  out = *r;
  return true;
}

// The digests of the hostile kinds at small sizes and of the story benchmarks' documents.
void print_digests() {
  fonts::FontDb::global();
  const auto digest = [](const Document& doc) {
    return static_cast<unsigned long long>(bench::composition_digest(compose::compose_story(doc, StoryId{1})));
  };
  for (const Kind& kind : kKinds)
    for (const std::size_t n : {1000, 10000}) std::printf("%-9s %6zu  %016llx\n", kind.name, n, digest(document(kind, n)));
  struct Story {
    const char* name;
    Document doc;
  };
  Document mixed = bench::document(20, 300, 0);
  mixed.settings.glyph_fallback = true;
  {
    qv::Story& story = *mixed.story_mut(StoryId{1});
    story.insert(story.para_ranges()[150].start, "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 abc ");
  }
  const Story stories[] = {
      {"20 pages", bench::document(20, 300, 0)},
      {"20 pages, wraps", bench::document(20, 300, 2)},
      {"20 pages, new text", bench::document(20, 300, 0, 20, 6000)},
      {"20 pages, Arabic", std::move(mixed)},
      {"1000 paragraphs", bench::document(50, 1000, 0, 12)},
  };
  for (const Story& s : stories) std::printf("%-19s %016llx\n", s.name, digest(s.doc));
}

}  // namespace

int main(int argc, char** argv) {
  heap::prefer_huge_pages();  // as the application does
  if (argc == 2 && std::string_view(argv[1]) == "--digests") {
    print_digests();
    return 0;
  }
  if (argc >= 3) {
    const Kind* kind = kind_named(argv[1]);
    if (!kind) {
      std::fprintf(stderr, "unknown kind %s\n", argv[1]);
      return 1;
    }
    const std::size_t n = std::strtoull(argv[2], nullptr, 10);
    const Result r = run_case(*kind, n);
    std::printf("%s %zu: %.3f s (%.3f s of it in the kernel, %.3f s wall), peak %.1f MB (%.0f bytes per element), %zu glyphs on %zu lines%s\n", kind->name, n,
                r.seconds, r.kernel, r.wall, r.peak / 1e6, double(r.peak) / double(n ? n : 1), r.glyphs, r.lines,
                r.overset ? ", overset" : "");
    if (argc > 3 && std::string_view(argv[3]) == "--digest")
      std::printf("digest %016llx\n", static_cast<unsigned long long>(r.digest));
    return 0;
  }
  std::printf("machine load (1-minute average) at the start: %.1f\n", load_average());
  std::printf("%-8s %9s %10s %8s %9s %10s %11s %10s %9s %8s\n", "kind", "n", "seconds", "growth", "kernel s", "wall s", "peak MB", "B/element",
              "glyphs", "lines");
  for (const Kind& kind : kKinds) {
    double last = 0;
    std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    if (std::string_view(kind.name) == "word") sizes.push_back(2 << 20);  // the 2 MB word
    if (kind.through_frames) sizes.pop_back();
    for (const std::size_t n : sizes) {
      Result r;
      if (!run_child(kind, n, r)) {
        std::printf("%-8s %9zu failed\n", kind.name, n);
        continue;
      }
      std::printf("%-8s %9zu %10.4f %8.1f %9.4f %10.4f %11.1f %10.0f %9zu %8zu%s\n", kind.name, n, r.seconds,
                  last > 0 ? r.seconds / last : 0.0, r.kernel, r.wall, r.peak / 1e6, double(r.peak) / double(n), r.glyphs, r.lines,
                  r.overset ? " overset" : "");
      std::fflush(stdout);
      last = r.seconds;
    }
  }
  std::printf("machine load (1-minute average) at the end: %.1f\n", load_average());
  return 0;
}
