// Incremental updates on a long file: /Dur and /Trans entries added to every page of a 1,000-page
// file of about 200 MB (each page with a 200 kB content stream), the catalog entries of viewer
// settings, and a form field on every page. Locating the pages must not cost a search of the whole
// file per page; the target is 0.3 s for the page entries and for the fields. The file has the
// writer's shape and is built directly, so setting it up takes no drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/heap.hpp"
#include "pdf/forms.hpp"
#include "pdf/transitions.hpp"

namespace {

constexpr int kPages = 1000;
constexpr std::size_t kStreamBytes = 200 * 1000;

std::vector<std::uint8_t> long_file() {
  std::string f = "%PDF-1.7\n%\xE2\xE3\xCF\xD3";
  std::vector<std::size_t> offsets(2 * kPages + 3, 0);
  auto begin = [&](std::size_t num) {
    f += "\n";
    offsets[num] = f.size();
    f += std::to_string(num) + " 0 obj\n";
  };
  const std::string data(kStreamBytes, 'x');
  for (int p = 0; p < kPages; ++p) {
    begin(3 + 2 * std::size_t(p));
    f += "<</Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream\nendobj";
  }
  std::string kids;
  for (int p = 0; p < kPages; ++p) {
    begin(4 + 2 * std::size_t(p));
    f += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents " + std::to_string(3 + 2 * p) + " 0 R>>\nendobj";
    kids += std::to_string(4 + 2 * p) + " 0 R ";
  }
  begin(2);
  f += "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(kPages) + ">>\nendobj";
  begin(1);
  f += "<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  const std::size_t xref = f.size();
  f += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
  char line[32];
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
    f += line;
  }
  f += "trailer\n<</Size " + std::to_string(offsets.size()) + "/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) +
       "\n%%EOF\n";
  return {f.begin(), f.end()};
}

const std::vector<std::uint8_t>& file() {
  static const std::vector<std::uint8_t> f = [] {
    qv::heap::prefer_huge_pages();  // as the application does: each update copies 200 MB
    return long_file();
  }();
  return f;
}

void BM_PageEntriesOnEveryPage(benchmark::State& state) {
  (void)file();  // made before the clock starts
  const std::vector<std::optional<std::string>> entries(kPages, std::string("/Dur 2.00"));
  std::size_t size = 0;
  for (auto _ : state) {
    const auto out = qv::pdf::transitions::add_page_entries(file(), entries);
    if (!out) state.SkipWithError("no update");
    size = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["file_MB"] = double(file().size()) / 1e6;
  state.counters["update_kB"] = double(size - file().size()) / 1e3;
}
BENCHMARK(BM_PageEntriesOnEveryPage)->Unit(benchmark::kMillisecond);

void BM_TransitionsOnEveryPage(benchmark::State& state) {
  (void)file();  // made before the clock starts
  const std::vector<std::optional<qv::PageTransition>> pages(kPages, qv::PageTransition{qv::TransitionKind::split, 1.5, true});
  for (auto _ : state) benchmark::DoNotOptimize(qv::pdf::transitions::add_transitions(file(), pages));
}
BENCHMARK(BM_TransitionsOnEveryPage)->Unit(benchmark::kMillisecond);

void BM_CatalogEntries(benchmark::State& state) {
  (void)file();  // made before the clock starts
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::pdf::transitions::add_catalog_entries(file(), "/PageMode/FullScreen"));
  }
}
BENCHMARK(BM_CatalogEntries)->Unit(benchmark::kMillisecond);

// One text field on each of the 1,000 pages: the widgets, the pages that gain /Annots and the
// catalog's /AcroForm in one update (aim 0.3 s, as for the page entries).
void BM_FieldsOnEveryPage(benchmark::State& state) {
  (void)file();  // made before the clock starts
  std::vector<qv::pdf::forms::Field> fields;
  for (std::size_t p = 0; p < kPages; ++p) {
    qv::FormField f;
    f.name = "field " + std::to_string(p);
    f.value = "value";
    fields.push_back({p, {50, 700, 300, 720}, f});
  }
  std::size_t size = 0;
  for (auto _ : state) {
    const auto out = qv::pdf::forms::add_fields(file(), fields, {});
    if (!out) state.SkipWithError("no update");
    size = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["update_kB"] = double(size - file().size()) / 1e3;
}
BENCHMARK(BM_FieldsOnEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace
