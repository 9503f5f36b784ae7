#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <cstdlib>
#include <string>

#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace {

using qv::fonts::FaceRef;
using qv::fonts::FontDb;

// The glyphs of a line of text in a compiled-in face.
std::vector<std::uint32_t> glyphs_of(const FaceRef& face, std::u32string_view text) {
  std::vector<std::uint32_t> out;
  for (const char32_t c : text) out.push_back(face->glyph_for(c));
  return out;
}

constexpr std::u32string_view kText = U"Sphinx of black quartz, judge my vow! 0123456789";

// Reading an outline from the font file every time (what a cache miss costs).
void BM_OutlineUncached(benchmark::State& state) {
  const FaceRef face = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const std::vector<std::uint32_t> glyphs = glyphs_of(face, kText);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(face->outline(glyphs[i]));
    i = (i + 1) % glyphs.size();
  }
}
BENCHMARK(BM_OutlineUncached);

// The same glyphs through the database's outline cache, already filled.
void BM_OutlineCached(benchmark::State& state) {
  FontDb& db = FontDb::global();
  const FaceRef face = db.scoped(0).face("Source Serif 4", "Regular");
  const std::vector<std::uint32_t> glyphs = glyphs_of(face, kText);
  for (const std::uint32_t g : glyphs) db.outline(*face, g);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.outline(*face, glyphs[i]));
    i = (i + 1) % glyphs.size();
  }
}
BENCHMARK(BM_OutlineCached);

// Face lookup by family and style in a document's view: a hit, a hit that differs in letter case and
// carries a format tag, and an unknown family that falls back.
void BM_FaceLookup(benchmark::State& state, std::string_view family, std::string_view style) {
  const qv::fonts::ScopedFonts fonts = FontDb::global().scoped(0);
  for (auto _ : state) benchmark::DoNotOptimize(fonts.face(family, style));
}
BENCHMARK_CAPTURE(BM_FaceLookup, exact, std::string_view("Source Serif 4"), std::string_view("Bold Italic"));
BENCHMARK_CAPTURE(BM_FaceLookup, caseless_tagged, std::string_view("inter (otf)"), std::string_view("semibold"));
BENCHMARK_CAPTURE(BM_FaceLookup, unknown_family, std::string_view("Minion Pro"), std::string_view("Regular"));

// Making the view itself, as each composition run does once.
void BM_ScopedView(benchmark::State& state) {
  FontDb& db = FontDb::global();
  for (auto _ : state) benchmark::DoNotOptimize(db.scoped(0));
}
BENCHMARK(BM_ScopedView);

// A paragraph of about 500 glyphs.
std::string paragraph(std::string_view sentence, std::size_t glyphs) {
  std::string out;
  while (out.size() < glyphs) out += sentence;
  return out;
}

// Shaping a paragraph of about 500 characters with one face: Latin with ligatures and kerning, and
// Arabic (joining, marks, a right-to-left run reversed into logical order).
void BM_ShapeWithContext(benchmark::State& state, std::string_view family, std::string_view sentence) {
  const FaceRef face = FontDb::global().scoped(0).face(family, "Regular");
  const std::string text = paragraph(sentence, 500);
  std::size_t glyphs = 0;
  for (auto _ : state) {
    const auto shaped = qv::fonts::shape_with_context(*face, text, {}, {});
    glyphs = shaped.size();
    benchmark::DoNotOptimize(shaped.data());
  }
  state.counters["glyphs"] = double(glyphs);
}
BENCHMARK_CAPTURE(BM_ShapeWithContext, latin, std::string_view("Source Serif 4"),
                  std::string_view("The office affords fine views of the fjord; AVATAR waves. "));
BENCHMARK_CAPTURE(BM_ShapeWithContext, arabic, std::string_view("Noto Sans Arabic"),
                  std::string_view("بسم الله الرحمن الرحيم "));

// Cataloguing every font file of the system's font folders on the calling thread: what the
// background scan does after start-up. fc-scan reading the same folders is the peer.
void BM_SystemFontScan(benchmark::State& state) {
  const std::vector<std::string> folders = qv::fonts::system_font_folders();
  for (auto _ : state) {
    FontDb db(FontDb::Options{.compiled_in = false});
    const qv::fonts::ScanReport report = db.scan_folders(folders);
    state.counters["files"] = double(report.files);
    state.counters["faces"] = double(report.faces);
  }
}
BENCHMARK(BM_SystemFontScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same scan as a later start runs it: every file known from the scan's cache (made first, outside
// the timing, in a temporary folder).
void BM_SystemFontScanCached(benchmark::State& state) {
  const std::vector<std::string> folders = qv::fonts::system_font_folders();
  const std::string cache = (std::filesystem::temp_directory_path() /
                             ("qv-font-scan-bench-" + std::to_string(::getpid()) + ".cache")).string();
  {
    FontDb db(FontDb::Options{.compiled_in = false});
    db.scan_folders(folders, {}, cache);
  }
  for (auto _ : state) {
    FontDb db(FontDb::Options{.compiled_in = false});
    const qv::fonts::ScanReport report = db.scan_folders(folders, {}, cache);
    state.counters["files"] = double(report.files);
    state.counters["cached"] = double(report.cached);
  }
  std::filesystem::remove(cache);
}
BENCHMARK(BM_SystemFontScanCached)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FcScanPeer(benchmark::State& state) {
  std::string command = "fc-scan --format '' ";
  for (const std::string& f : qv::fonts::system_font_folders()) command += "'" + f + "' ";
  command += ">/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_FcScanPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// What starting the background scan costs the thread that starts it (the first frame waits for
// nothing else).
void BM_ScanInBackgroundStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<FontDb>(FontDb::Options{.compiled_in = false});
    state.ResumeTiming();
    db->scan_in_background();
    state.PauseTiming();
    db.reset();  // stops the scan and waits for it
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScanInBackgroundStart)->Unit(benchmark::kMicrosecond)->Iterations(20);

// The first use of a catalogued face: reading its file and opening it, then shaping one word.
void BM_CataloguedFaceFirstUse(benchmark::State& state) {
  const std::vector<std::string> folders = {"/usr/share/fonts/opentype/noto"};
  for (auto _ : state) {
    state.PauseTiming();
    FontDb db(FontDb::Options{.compiled_in = false});
    db.scan_folders(folders);
    const FaceRef face = db.scoped(0).face("Noto Sans CJK JP", "Regular");
    state.ResumeTiming();
    benchmark::DoNotOptimize(qv::fonts::shape_with_context(*face, "漢字", {}, {}));
  }
}
BENCHMARK(BM_CataloguedFaceFirstUse)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
