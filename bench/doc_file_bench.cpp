// The native document file at scale.
//
// - The 1,000-page magazine (501 spreads, about 2,500 top-level items of every kind, 200 tables, 1,000
//   notes, pictures; format/tests/magazine_document.hpp) opened and saved, each beside a bare
//   json::parse of its document.json in the same loop, so load on the machine hits both alike.
//   Targets: each at most 3 times the parse ("ratio", elapsed time; "cpu_ratio" in CPU time of the
//   whole process, saving's deflate threads included, steadier on a shared machine).
// - The memory opening and saving add at their peak, beside the size of document.json. Target: at
//   most 3 times document.json ("peak_ratio").
// - The magazine with 200 MB of JPEG pictures (50 distinct files of 4 MB, made here) opened. Targets:
//   under 2 s, and one copy of the picture bytes beyond the archive ("copies" near 1).
// - Before anything is timed, the magazine and compose_book's book are saved, opened and saved
//   again: the check passes, the opened document equals the saved one, the second save is the same
//   bytes. A fault there fails the benchmark.
// - A keystroke in a story holding a table just after its document is opened, and the one after it
//   (aim: the first as quick as the next).
// The heap is marked for huge pages as the application does. With QV_DOC_BENCH_OUT set to a folder the
// magazine's archive is left there (magazine.qvd), so a change made for speed can be shown to save the
// same bytes (cmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/heap.hpp"
#include "base/json.hpp"
#include "base/zip.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/container.hpp"
#include "format/document.hpp"
#include "format/tests/magazine_document.hpp"
#include "images/jpeg.hpp"
#include "peak_memory.hpp"

namespace {

using namespace qv;
using Bytes = std::vector<std::uint8_t>;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The CPU seconds of the whole process, every thread.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct SavedDocument {
  Document doc;
  Bytes archive;
  std::string json;  // its document.json
  std::size_t picture_bytes = 0;
};

SavedDocument saved_document(Document doc) {
  SavedDocument s;
  s.doc = std::move(doc);
  auto archive = format::save(s.doc);
  if (!archive) return s;
  s.archive = std::move(*archive);
  auto zip = zip::Archive::open(s.archive);
  if (auto text = zip ? zip->read("document.json") : zip::Result<Bytes>()) s.json.assign(text->begin(), text->end());
  for (const auto& [id, asset] : s.doc.assets) {
    if (asset->has_bytes()) s.picture_bytes += asset->bytes->size();
  }
  return s;
}

const SavedDocument& magazine() {
  static const SavedDocument m = [] {
    heap::prefer_huge_pages();  // as the application does
    SavedDocument saved = saved_document(format::test::magazine_document(1000));
    if (const char* dir = std::getenv("QV_DOC_BENCH_OUT"); dir != nullptr && *dir != '\0') {
      std::ofstream(std::string(dir) + "/magazine.qvd", std::ios::binary)
          .write(reinterpret_cast<const char*>(saved.archive.data()), static_cast<std::streamsize>(saved.archive.size()));
    }
    return saved;
  }();
  return m;
}

// 50 distinct JPEG files of 4 MB: one encoded picture of noise, each copy told apart by a comment
// segment after its start marker.
format::test::MagazinePictures large_pictures() {
  constexpr std::uint32_t w = 1600, h = 1200;
  Bytes rgb(std::size_t{w} * h * 3);
  std::uint32_t seed = 12345;
  for (auto& b : rgb) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  const auto jpeg = images::encode_jpeg_rgb(rgb, w, h, 100);
  format::test::MagazinePictures out;
  if (!jpeg) return out;
  for (std::uint32_t i = 0; i < 50; ++i) {
    Bytes b(jpeg->begin(), jpeg->begin() + 2);
    const std::size_t fill = (std::size_t{4} << 20) > jpeg->size() ? (std::size_t{4} << 20) - jpeg->size() : 0;
    // Comment segments of at most 65,533 bytes, the first naming the copy.
    for (std::size_t left = std::max<std::size_t>(fill, 8); left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 65533);
      b.insert(b.end(), {0xff, 0xfe, static_cast<std::uint8_t>((n + 2) >> 8), static_cast<std::uint8_t>(n + 2)});
      const std::size_t at = b.size();
      b.resize(at + n, ' ');
      if (left == std::max<std::size_t>(fill, 8)) std::snprintf(reinterpret_cast<char*>(&b[at]), n, "copy %u", i);
      left -= n;
    }
    b.insert(b.end(), jpeg->begin() + 2, jpeg->end());
    out.push_back(share(std::move(b)));
  }
  return out;
}

const SavedDocument& magazine_with_pictures() {
  static const SavedDocument m = saved_document(format::test::magazine_document(1000, large_pictures()));
  return m;
}

// What is wrong with saving `doc`, opening it and saving it again; empty when nothing is.
std::string round_trip_fault(const Document& doc) {
  auto saved = format::save(doc);
  if (!saved) return "save: " + saved.error().text();
  auto opened = format::load(*saved);
  if (!opened) return "open: " + opened.error().text();
  if (auto ok = opened->check(); !ok) return "check: " + ok.error().message();
  Document compacted = doc;
  compacted.compact_assets();
  auto a = format::write_document(*opened);
  auto b = format::write_document(compacted);
  if (!a || !b || *a != *b) return "the opened document's root record differs";
  if (opened->assets.size() != compacted.assets.size()) return "the opened document's assets differ";
  for (const auto& [id, asset] : compacted.assets) {
    const Shared<Asset>* other = opened->assets.get(id);
    if (!other || !Asset::same_bytes(asset->bytes, (*other)->bytes)) return "asset " + std::to_string(id.value) + " differs";
  }
  auto again = format::save(*opened);
  if (!again || *again != *saved) return "the second save differs";
  return {};
}

void BM_RoundTripMagazine(benchmark::State& state) {
  for (auto _ : state) {
    const std::string fault = round_trip_fault(magazine().doc);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
  }
  state.counters["json_MB"] = double(magazine().json.size()) / 1e6;
  state.counters["archive_MB"] = double(magazine().archive.size()) / 1e6;
}
BENCHMARK(BM_RoundTripMagazine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RoundTripBook(benchmark::State& state) {
  const std::optional<std::string> text = bench::book_text();
  if (!text) {
    state.SkipWithError("no book text (/usr/share/common-licenses/GPL-3)");
    return;
  }
  const Document book = bench::book_document(*text);
  for (auto _ : state) {
    const std::string fault = round_trip_fault(book);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
  }
}
BENCHMARK(BM_RoundTripBook)->Unit(benchmark::kMillisecond)->Iterations(1);

// One of opening or saving the magazine beside a parse of its document.json, alternating; the
// benchmark's time is the operation's.
template <typename Operation>
void versus_parse(benchmark::State& state, Operation operation) {
  const SavedDocument& m = magazine();
  if (m.json.empty()) {
    state.SkipWithError("the magazine did not save");
    return;
  }
  double ours = 0, parse = 0, ours_cpu = 0, parse_cpu = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_seconds();
    auto tree = json::parse(m.json);
    parse += seconds_since(t0);
    parse_cpu += cpu_seconds() - c0;
    if (!tree) state.SkipWithError("document.json did not parse");
    tree = json::Value();
    t0 = std::chrono::steady_clock::now();
    c0 = cpu_seconds();
    const bool ok = operation(m);
    const double took = seconds_since(t0);
    ours_cpu += cpu_seconds() - c0;
    ours += took;
    if (!ok) state.SkipWithError("failed");
    state.SetIterationTime(took);
  }
  const double n = double(state.iterations());
  state.counters["ms"] = ours / n * 1e3;
  state.counters["parse_ms"] = parse / n * 1e3;
  state.counters["ratio"] = ours / parse;  // target: at most 3
  state.counters["cpu_ms"] = ours_cpu / n * 1e3;
  state.counters["parse_cpu_ms"] = parse_cpu / n * 1e3;
  state.counters["cpu_ratio"] = ours_cpu / parse_cpu;
}

void BM_OpenMagazineVsParse(benchmark::State& state) {
  versus_parse(state, [](const SavedDocument& m) {
    auto doc = format::load(m.archive);
    return doc.has_value();
  });
}
BENCHMARK(BM_OpenMagazineVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_SaveMagazineVsParse(benchmark::State& state) {
  versus_parse(state, [](const SavedDocument& m) {
    auto bytes = format::save(m.doc);
    return bytes.has_value();
  });
}
BENCHMARK(BM_SaveMagazineVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The memory an operation adds at its peak, beside document.json's size. Target: at most 3 times.
template <typename Operation>
void peak_versus_json(benchmark::State& state, const SavedDocument& m, Operation operation) {
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::optional<std::size_t> added = bench::peak_added([&] { operation(m); });
    if (!added) state.SkipWithError("the measuring child failed");
    peak = std::max(peak, added.value_or(0));
  }
  state.counters["peak_MB"] = double(peak) / 1e6;
  state.counters["json_MB"] = double(m.json.size()) / 1e6;
  state.counters["peak_ratio"] = double(peak) / double(m.json.size());
}

void BM_OpenMagazinePeakMemory(benchmark::State& state) {
  peak_versus_json(state, magazine(), [](const SavedDocument& m) { benchmark::DoNotOptimize(format::load(m.archive)); });
}
BENCHMARK(BM_OpenMagazinePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveMagazinePeakMemory(benchmark::State& state) {
  peak_versus_json(state, magazine(), [](const SavedDocument& m) { benchmark::DoNotOptimize(format::save(m.doc)); });
}
BENCHMARK(BM_SaveMagazinePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// A story of 300 paragraphs holding a table of 200 rows by 5 columns after its 150th, saved.
const SavedDocument& story_with_table() {
  static const SavedDocument saved = [] {
    Document doc = Document::new_(NewDocument{});
    std::string text;
    for (int p = 0; p < 300; ++p) text += "Paragraph " + std::to_string(p) + " of the story, a line of words to type in.\n";
    text.pop_back();
    auto frame = doc.add_text_frame(SpreadRef::doc(0), {36, 36, 500, 700}, doc.layers.front().id, text, ParaFormat{});
    if (!frame) return SavedDocument{};
    Story& story = *doc.story_mut(frame->second);
    story.insert_table(story.para_ranges()[150].start, Table::new_(++doc.next_id, 200, 5, 1, 0, 400));
    return saved_document(std::move(doc));
  }();
  return saved;
}

// A character typed into the first paragraph of story_with_table's story just after its document is
// opened (0), and the one typed after that (1). Opening checks the story's tables, so the first
// keystroke need not look over the story's paragraphs for them again: aim, the first as quick as the
// next (elapsed time of the keystroke alone).
void BM_KeystrokeAfterOpening(benchmark::State& state) {
  const SavedDocument& saved = story_with_table();
  const bool first = state.range(0) == 0;
  if (saved.archive.empty()) {
    state.SkipWithError("the document was not saved");
    return;
  }
  const StoryId id = saved.doc.stories.begin()->first;
  for (auto _ : state) {
    auto doc = format::load(saved.archive);
    if (!doc) {
      state.SkipWithError(doc.error().text().c_str());
      break;
    }
    Story& story = *doc->story_mut(id);
    if (!first) story.insert(1, "x");
    const auto t0 = std::chrono::steady_clock::now();
    story.insert(2, "y");
    state.SetIterationTime(seconds_since(t0));
    benchmark::DoNotOptimize(story);
  }
}
BENCHMARK(BM_KeystrokeAfterOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

// Opening the magazine with 200 MB of pictures. Target: under 2 s.
void BM_OpenWith200MBOfPictures(benchmark::State& state) {
  const SavedDocument& m = magazine_with_pictures();
  if (m.picture_bytes < (200u << 20)) {
    state.SkipWithError("the pictures were not made");
    return;
  }
  for (auto _ : state) {
    auto doc = format::load(m.archive);
    if (!doc) state.SkipWithError(doc.error().text().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.counters["pictures_MB"] = double(m.picture_bytes) / 1e6;
  state.counters["archive_MB"] = double(m.archive.size()) / 1e6;
}
BENCHMARK(BM_OpenWith200MBOfPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What opening it adds at its peak, in copies of the picture bytes (the archive itself already in
// memory). Target: about 1 (each picture read once into its buffer, nothing else of that size).
void BM_OpenWith200MBOfPicturesPeakMemory(benchmark::State& state) {
  const SavedDocument& m = magazine_with_pictures();
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::optional<std::size_t> added = bench::peak_added([&] { benchmark::DoNotOptimize(format::load(m.archive)); });
    if (!added) state.SkipWithError("the measuring child failed");
    peak = std::max(peak, added.value_or(0));
  }
  state.counters["peak_MB"] = double(peak) / 1e6;
  state.counters["pictures_MB"] = double(m.picture_bytes) / 1e6;
  state.counters["copies"] = double(peak) / double(m.picture_bytes);
}
BENCHMARK(BM_OpenWith200MBOfPicturesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

