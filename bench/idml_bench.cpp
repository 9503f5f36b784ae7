// IDML import's reading: a 50 MB story part through the element tree beside xmllint --noout on the
// same file in the same run (the aim: 200 MB/s, and no slower than xmllint), and a 30 MB package
// opened, every member inflated and the listed parts merged.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/zip.hpp"
#include "idml/package.hpp"
#include "idml/xml.hpp"

namespace {

// A story as InDesign writes one: style ranges with properties, content with references, breaks.
std::string idml_story_text(std::size_t bytes, int seed) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Story "
      "xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"18.0\">\n\t<Story Self=\"u" +
      std::to_string(seed) + "\" AppliedTOCStyle=\"n\" TrackChanges=\"false\" StoryTitle=\"$ID/\">\n";
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    s += "\t\t<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/Body%3aText\">\n"
         "\t\t\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\" "
         "PointSize=\"10.5\" FontStyle=\"Regular\">\n\t\t\t\t<Properties>\n\t\t\t\t\t<Leading type=\"unit\">"
         "12.6</Leading>\n\t\t\t\t\t<AppliedFont type=\"string\">Minion Pro</AppliedFont>\n\t\t\t\t</Properties>\n"
         "\t\t\t\t<Content>Paragraph " + std::to_string(i) +
         " of the story, with caf\xC3\xA9, &amp; and &lt;tags&gt; among plain words that fill the line.</Content>\n"
         "\t\t\t\t<Br/>\n\t\t\t</CharacterStyleRange>\n\t\t</ParagraphStyleRange>\n";
  }
  return s + "\t</Story>\n</idPkg:Story>\n";
}

void BM_ParseStoryBesideXmllint(benchmark::State& state) {
  const std::string text = idml_story_text(50'000'000, 1);
  const auto path = std::filesystem::temp_directory_path() / "qv_bench_story.xml";
  std::ofstream(path, std::ios::binary) << text;
  const std::string lint = "xmllint --noout --huge " + path.string();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto el = qv::idml::xml::parse(text);
    const auto t1 = std::chrono::steady_clock::now();
    if (!el) state.SkipWithError(el.error().c_str());
    benchmark::DoNotOptimize(el);
    const int rc = std::system(lint.c_str());
    const auto t2 = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("xmllint failed");
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = double(state.iterations());
  state.counters["MB/s"] = double(text.size()) / 1e6 / (ours / n);
  state.counters["xmllint_MB/s"] = double(text.size()) / 1e6 / (theirs / n);
  state.counters["ratio"] = ours / theirs;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ParseStoryBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OpenAndMergePackage(benchmark::State& state) {
  qv::zip::Writer w;
  std::string designmap = "<?xml version=\"1.0\"?>\n<Document xmlns:idPkg=\"p\">";
  std::size_t total = 0;
  for (int i = 0; total < 30'000'000; ++i) {
    const std::string name = "Stories/Story_u" + std::to_string(i) + ".xml";
    const std::string story = idml_story_text(300'000, i);
    total += story.size();
    (void)w.add(name, story, qv::zip::Method::deflated);
    designmap += "<idPkg:Story src=\"" + name + "\"/>";
  }
  (void)w.add("designmap.xml", designmap + "</Document>", qv::zip::Method::deflated);
  const auto bytes = *std::move(w).finish();
  for (auto _ : state) {
    auto pkg = qv::idml::read_package(bytes);
    if (!pkg) state.SkipWithError(pkg.error().display().c_str());
    benchmark::DoNotOptimize(pkg);
  }
  state.counters["MB/s"] = benchmark::Counter(double(total) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenAndMergePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
