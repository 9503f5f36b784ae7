#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "fonts/fontdb.hpp"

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

}  // namespace
