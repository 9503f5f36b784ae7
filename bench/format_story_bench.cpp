// The story records of the native file in bulk. A 300-page book's story: 100,000 words, each its own
// character run (one in ten with overrides), in 2,500 paragraphs, with 200 tables of 5 × 4 cells and
// 2,000 footnotes of 15 words; written as the file's pretty text (aim: 150 MB/s) and read back from it,
// parse included (aim: 40 MB/s). A 1 MB story of 100,000 runs read (aim: under 100 ms). And
// bench/compose_book's story (113,000 words of the GPL) written and read. Each checks once that what
// it reads writes the same text again and passes the story check, and reports the peak memory a read
// adds to the process (VmHWM, which a first read of the text sets).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "book_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/story.hpp"

namespace qv {
namespace {

const std::vector<std::string_view> kStoryBenchWords = {
    "the",  "of",      "composition", "and",   "à",    "page", "typographer's", "margin",  "in", "frame", "leading",
    "a",    "justify", "café",        "—",     "line", "to",   "hyphenation",   "column",  "is", "spread", "word",
    "glyph", "naïve",  "baseline",    "story", "with", "set",  "kerning",       "measure", "on", "paper"};

// Deterministic word picks.
struct StoryBenchWords {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::string_view next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return kStoryBenchWords[(state >> 33) % kStoryBenchWords.size()];
  }
};

std::string story_bench_utf8(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

Story story_bench_note_text(StoryBenchWords& words) {
  std::string text;
  for (int i = 0; i < 15; ++i) (text += i ? " " : "") += words.next();
  ParaFormat p;
  p.style = "Footnote";
  return Story::with_text(StoryId{}, text, p);
}

// The book's story, built whole rather than by edits (2,000 insertions into a megabyte of text).
Story book_story() {
  constexpr std::size_t kWords = 100'000, kWordsPerPara = 40, kParasPerTable = 12, kWordsPerNote = 50;
  StoryBenchWords words;
  Story s(StoryId{1});
  s.text.clear();
  s.paras.clear();
  s.chars.clear();
  ParaFormat body;
  body.style = "Body";
  body.para.edit().space_before = 3;
  const std::string note_mark = story_bench_utf8(story::FOOTNOTE_MARK);
  const std::string table_mark = story_bench_utf8(story::TABLE_MARK);
  const auto run = [&](std::size_t len, std::size_t i) {
    CharRun r;
    r.len = len;
    r.style = i % 3 ? "[None]" : "Emphasis";
    if (i % 10 == 0) r.over.edit().tracking = 10;
    s.chars.push_back(std::move(r));
  };
  std::uint64_t table_id = 1000;
  for (std::size_t w = 0; w < kWords; ++w) {
    if (w % kWordsPerPara == 0) {
      if (w) {
        s.text += '\n';
        s.chars.back().len += 1;
      }
      s.paras.push_back(body);
      // A table of its own paragraph after every twelfth paragraph: 200 of them.
      if (w && (w / kWordsPerPara) % kParasPerTable == 0 && s.tables.size() < 200) {
        s.text += table_mark + "\n";
        run(table_mark.size() + 1, 1);
        ParaFormat anchor = body;
        anchor.table = table_id;
        s.paras.back() = anchor;
        s.paras.push_back(body);
        Table t = Table::new_(table_id, 4, 4, 1, 0, 400);
        for (std::size_t c = 0; c < t.cells.size(); ++c) {
          t.cells[c].text = Story::with_text(StoryId{}, std::string(words.next()) + " " + std::to_string(c), body);
        }
        s.tables.edit().insert_or_assign(table_id, share(std::move(t)));
        ++table_id;
      }
    }
    const std::size_t start = s.text.size();
    if (w % kWordsPerPara) s.text += ' ';
    s.text += words.next();
    if (w % kWordsPerNote == kWordsPerNote - 1) {
      s.text += note_mark;
      s.notes.edit().push_back(share(Footnote{s.notes.size() + 1, story_bench_note_text(words)}));
    }
    run(s.text.size() - start, w);
  }
  for (std::uint64_t f = 0; f < 300; ++f) s.frames.edit().push_back(ItemId{100 + f});
  return s;
}

// A 1 MB story of 100,000 runs of ten bytes.
Story runs_story() {
  Story s(StoryId{2});
  s.text.clear();
  s.chars.clear();
  StoryBenchWords words;
  while (s.chars.size() < 100'000) {
    std::string piece(words.next());
    piece.resize(9, '.');
    s.text += piece + ' ';
    CharRun r;
    r.len = 10;
    r.style = s.chars.size() % 2 ? "[None]" : "Emphasis";
    s.chars.push_back(std::move(r));
  }
  return s;
}

Story compose_book_story() {
  Story s = Story::with_text(StoryId{1}, bench::book_text().value_or(""), bench::book_format());
  for (std::uint64_t f = 0; f < 600; ++f) s.frames.edit().push_back(ItemId{100 + f});
  return s;
}

std::string story_bench_text(const Story& s) {
  json::Writer w;
  json::write(w, s);
  auto text = std::move(w).finish();
  return text ? std::move(*text) : std::string();
}

std::size_t story_bench_status_bytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

struct StoryBenchCase {
  Story story;
  std::string text;
};

const StoryBenchCase& book_case() {
  static const StoryBenchCase c{book_story(), story_bench_text(book_story())};
  return c;
}
const StoryBenchCase& runs_case() {
  static const StoryBenchCase c{runs_story(), story_bench_text(runs_story())};
  return c;
}
const StoryBenchCase& compose_book_case() {
  static const StoryBenchCase c{compose_book_story(), story_bench_text(compose_book_story())};
  return c;
}

void story_bench_write(benchmark::State& state, const StoryBenchCase& c) {
  if (c.text.empty()) return state.SkipWithError("the story has no text form (or the book text is missing)");
  if (!c.story.check()) return state.SkipWithError("the story fails its check");
  for (auto _ : state) benchmark::DoNotOptimize(story_bench_text(c.story));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
  state.counters["MB"] = static_cast<double>(c.text.size()) / 1e6;
}

// Parsed and mapped, as opening a document does; the first read also checks the round trip and
// measures the peak memory it adds.
void story_bench_read(benchmark::State& state, const StoryBenchCase& c) {
  if (c.text.empty()) return state.SkipWithError("the story has no text form (or the book text is missing)");
  {
    // Memory freed earlier goes back to the system first, or the read would reuse it unseen.
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const std::size_t before = story_bench_status_bytes("VmRSS:");
    const auto back = json::from_text<Story>(c.text);
    const std::size_t peak = story_bench_status_bytes("VmHWM:");
    if (!back || !back->check() || story_bench_text(*back) != c.text) {
      return state.SkipWithError("read back differently");
    }
    state.counters["peakMB"] = peak > before ? static_cast<double>(peak - before) / 1e6 : 0.0;
  }
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<Story>(c.text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
  state.counters["MB"] = static_cast<double>(c.text.size()) / 1e6;
}

void BM_BookStoryWrite(benchmark::State& state) { story_bench_write(state, book_case()); }
BENCHMARK(BM_BookStoryWrite)->Unit(benchmark::kMillisecond);
void BM_BookStoryRead(benchmark::State& state) { story_bench_read(state, book_case()); }
BENCHMARK(BM_BookStoryRead)->Unit(benchmark::kMillisecond);

void BM_RunsStoryRead(benchmark::State& state) { story_bench_read(state, runs_case()); }
BENCHMARK(BM_RunsStoryRead)->Unit(benchmark::kMillisecond);

void BM_ComposeBookStoryWrite(benchmark::State& state) { story_bench_write(state, compose_book_case()); }
BENCHMARK(BM_ComposeBookStoryWrite)->Unit(benchmark::kMillisecond);
void BM_ComposeBookStoryRead(benchmark::State& state) { story_bench_read(state, compose_book_case()); }
BENCHMARK(BM_ComposeBookStoryRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
