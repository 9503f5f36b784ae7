// IDML import's reading: a 50 MB story part through the element tree beside xmllint --noout on the
// same file in the same run (the aim: 200 MB/s, and no slower than xmllint), and a 30 MB package
// opened, every member inflated and the listed parts merged; and a package of 500 spreads, 1,000
// pages, 200 layers and 1,000 sections from bytes to a checked document (the aim: 150 ms) beside
// unzip and xmllint --noout on its parts in the same run; and floods of pages, sections and layers
// at 10^4 and 10^5 each, whose time and peak memory grow in step with the package.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/heap.hpp"
#include "base/zip.hpp"
#include "idml/import.hpp"
#include "idml_beside.hpp"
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
  // The heap marked for huge pages, as the application marks it, so that the time is the one the
  // application's reading takes: the process peaks at some 410 MB, the tree of the part most of it.
  // QV_BENCH_SMALL_PAGES set, to any value, leaves it unmarked for a comparison.
  if (std::getenv("QV_BENCH_SMALL_PAGES") == nullptr) qv::heap::prefer_huge_pages();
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

// Spreads of two facing pages each, one part per spread as IDML writers lay them out, with the
// layers and sections in the designmap.
std::vector<std::uint8_t> spreads_package() {
  qv::zip::Writer w;
  (void)w.add("mimetype", "application/vnd.adobe.indesign-idml-package", qv::zip::Method::stored);
  std::string designmap =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document xmlns:idPkg=\"p\" Name=\"Big.indd\">"
      "<DocumentPreference PageWidth=\"612\" PageHeight=\"792\" FacingPages=\"true\"/>"
      "<MarginPreference Top=\"36\" Bottom=\"36\" Left=\"36\" Right=\"36\" ColumnCount=\"2\" ColumnGutter=\"12\"/>";
  for (int l = 0; l < 200; ++l) designmap += "<Layer Self=\"l" + std::to_string(l) + "\" Name=\"Layer " + std::to_string(l) + "\"/>";
  for (int i = 0; i < 500; ++i) {
    const std::string id = std::to_string(i);
    const std::string name = "Spreads/Spread_u" + id + ".xml";
    std::string part = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Spread xmlns:idPkg=\"p\">"
                       "<Spread Self=\"s" + id + "\" ShowMasterItems=\"true\" PageCount=\"2\">";
    for (int k = 0; k < 2; ++k) {
      part += "<Page Self=\"p" + id + "_" + std::to_string(k) + "\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 " +
              (k == 0 ? "-612" : "0") + " -396\" OverrideList=\"\"><Properties><Descriptor type=\"list\">"
              "<ListItem type=\"string\"></ListItem></Descriptor></Properties>"
              "<MarginPreference ColumnCount=\"1\" ColumnGutter=\"12\" Top=\"36\" Bottom=\"36\" Left=\"36\" Right=\"36\"/></Page>";
    }
    (void)w.add(name, part + "</Spread></idPkg:Spread>", qv::zip::Method::deflated);
    designmap += "<idPkg:Spread src=\"" + name + "\"/>";
  }
  for (int i = 0; i < 1000; ++i) {
    designmap += "<Section Self=\"sec" + std::to_string(i) + "\" PageStart=\"p" + std::to_string(i / 2) + "_" +
                 std::to_string(i % 2) + "\" ContinueNumbering=\"false\" PageNumberStart=\"" + std::to_string(i + 1) + "\"/>";
  }
  (void)w.add("designmap.xml", designmap + "</Document>", qv::zip::Method::deflated);
  return *std::move(w).finish();
}

void BM_ImportSpreadsBesideXmllint(benchmark::State& state) {
  qv::bench::import_beside_xmllint(state, spreads_package(), "qv_bench_idml_spreads", "designmap.xml Spreads/*.xml",
                                   [](const qv::Document& doc) -> std::string {
                                     if (doc.spreads.size() != 500 || doc.sections.size() != 1000) return "unexpected document";
                                     return "";
                                   });
}
BENCHMARK(BM_ImportSpreadsBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ImportFloods(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // The sections and layers flood; the pages stop at the most a document holds, which the import
  // refuses beyond before reading further.
  const std::size_t pages = std::min<std::size_t>(n, 9'999);
  std::string designmap = "<Document><Spread>";
  for (std::size_t i = 0; i < pages; ++i) designmap += "<Page Self=\"p" + std::to_string(i) + "\"/>";
  designmap += "</Spread>";
  for (std::size_t i = 0; i < n; ++i) {
    designmap += "<Section PageStart=\"p" + std::to_string(i % 7) + "\" ContinueNumbering=\"false\"/><Layer Name=\"L\"/>";
  }
  qv::zip::Writer w;
  (void)w.add("designmap.xml", designmap + "</Document>", qv::zip::Method::deflated);
  const auto bytes = *std::move(w).finish();
  const auto peak = qv::bench::import_each_iteration(state, bytes);
  state.counters["designmap_MB"] = double(designmap.size()) / 1e6;
  state.counters["peak_MB"] = peak ? double(*peak) / 1e6 : -1;
  state.counters["peak_per_designmap_byte"] = peak ? double(*peak) / double(designmap.size()) : -1;
}
BENCHMARK(BM_ImportFloods)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
