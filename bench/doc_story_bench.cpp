#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"

namespace {

// About 1 MB of story text: mostly Latin words, some accented letters, CJK runs (many of whose last
// bytes equal a marker's last byte), emoji, line feeds, and a marker every few hundred characters.
std::string mixed_text(std::size_t bytes) {
  std::mt19937 rng(3);
  const char32_t pool[] = {U'e', U't', U'a', U'o', U' ', U' ', U'n', U's', U'\u00E9', U'\u00CA', U'\u4E0A', U'\u4E0B',
                           U'\u3001', U'\U0001F60A', U'\n'};
  const char32_t marks[] = {qv::story::FOOTNOTE_MARK, qv::story::ANCHOR_MARK, qv::story::XREF_MARK,
                           qv::story::OBJECT_MARK, qv::story::TABLE_MARK};
  std::string text;
  while (text.size() < bytes) {
    const auto r = rng() % 1000;
    if (r < 3) {
      qv::utf8::append(text, marks[rng() % std::size(marks)]);
    } else if (r < 800) {
      text.push_back(static_cast<char>('a' + rng() % 26));
    } else {
      qv::utf8::append(text, pool[rng() % std::size(pool)]);
    }
  }
  return text;
}

// Counting one marker kind over a story text, as the consistency check and every edit do.
void BM_CountMarker(benchmark::State& state) {
  const std::string text = mixed_text(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::story::count_char(text, qv::story::FOOTNOTE_MARK));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CountMarker)->Arg(1 << 20);

// The plain byte loop the word-at-a-time search replaces, for the ratio: EE 80 8A is the footnote
// marker.
void BM_CountMarkerBytewise(benchmark::State& state) {
  const std::string text = mixed_text(std::size_t(state.range(0)));
  for (auto _ : state) {
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 2; i < text.size(); ++i) n += (p[i] == 0x8A && p[i - 1] == 0x80 && p[i - 2] == 0xEE) ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CountMarkerBytewise)->Arg(1 << 20);

// Counting line feeds, which every paragraph lookup does.
void BM_CountLineFeeds(benchmark::State& state) {
  const std::string text = mixed_text(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::story::count_line_feeds(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CountLineFeeds)->Arg(1 << 20);

// A story of about 1 MB in 10,000 paragraphs of 100 bytes, three runs each (plain, italic, plain),
// every paragraph in a styled format with a shared set of overrides.
qv::Story long_story() {
  qv::Story s(qv::StoryId{1});
  qv::CharFormat italic;
  italic.style = "Emphasis";
  italic.over.edit().font_style = "Italic";
  qv::ParaFormat body;
  body.style = "Body Text First Indent";
  body.chars.edit().size = 10.5;
  s.paras.assign(10'000, body);
  s.chars.clear();
  std::string para = mixed_text(99);
  para.resize(99, 'x');
  for (std::size_t i = 0; i < 10'000; ++i) {
    s.text += para;
    if (i + 1 < 10'000) s.text += '\n';
  }
  for (std::size_t i = 0; i < 10'000; ++i) {
    s.chars.emplace_back(qv::CharFormat{}, 40);
    s.chars.emplace_back(italic, 20);
    s.chars.emplace_back(qv::CharFormat{}, i + 1 < 10'000 ? 40 : 39);
  }
  s.normalize();  // as every edit leaves a story: the plain runs meeting at line feeds merge
  return s;
}

// Typing one character in the middle of a long story as the engine runs it: the edit transaction's
// copy of the story, the insertion with its run and paragraph bookkeeping, and normalisation.
void BM_TypeOneCharacter(benchmark::State& state) {
  const qv::Story original = long_story();
  const std::size_t pos = original.text.size() / 2 + 3;
  for (auto _ : state) {
    qv::Story copy = original;
    copy.insert(pos, "e");
    benchmark::DoNotOptimize(copy.text.data());
  }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

// The copy alone, to show what the insertion itself adds.
void BM_CopyLongStory(benchmark::State& state) {
  const qv::Story original = long_story();
  for (auto _ : state) {
    qv::Story copy = original;
    benchmark::DoNotOptimize(copy.text.data());
  }
}
BENCHMARK(BM_CopyLongStory)->Unit(benchmark::kMicrosecond);

}  // namespace
