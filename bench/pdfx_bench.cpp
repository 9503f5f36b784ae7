// PDF/X-4 on a long export: the check of a 1,000-page file of about 200 MB (each page a 200 kB
// CMYK content stream), timed beside `qpdf --check` of the same file in the same run (aim: no
// slower); the check of 1,000 pages that each draw one placed page of 200 kB (aim: under 1 s, the
// placed page's walk reused on every page after the first); and the update that adds the output
// intent to the long file (aim: 0.3 s, as the page entries of pdf_update_bench). The files have the
// writer's shape and are built directly, so setting them up takes no drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/heap.hpp"
#include "color/output_profile.hpp"
#include "pdf/pdfx.hpp"

namespace {

constexpr int kPages = 1000;
constexpr std::size_t kStreamBytes = 200 * 1000;

// 200 kB of CMYK drawing: fills, strokes and text-free paths, as a page of vector art writes them.
std::string cmyk_content() {
  std::string s;
  for (int i = 0; s.size() < kStreamBytes; ++i) {
    s += "q 0.1 0.5 0 0 k " + std::to_string(i % 500) + " 10 m 20 " + std::to_string(i % 700) + " l 30 40 50 60 " +
         "70 80 c h f 0 0 0 1 K 0.5 w 1 0 0 1 3 4 cm 0 0 10 10 re S Q\n";
  }
  return s;
}

// `placed` empty: every page has its own content of `content`. Otherwise every page draws the one
// form whose content is `placed`, as a placed PDF page is written.
std::vector<std::uint8_t> long_file(const std::string& content, const std::string& placed) {
  std::string f = "%PDF-1.6\n%\xE2\xE3\xCF\xD3";
  const std::size_t first_free = 2 * kPages + 3;
  std::vector<std::size_t> offsets(first_free + 3, 0);
  auto begin = [&](std::size_t num) {
    f += "\n";
    offsets[num] = f.size();
    f += std::to_string(num) + " 0 obj\n";
  };
  const std::size_t form = first_free, meta = first_free + 1, info = first_free + 2;
  const std::string page_content = placed.empty() ? content : "q 1 0 0 1 0 0 cm /P0 Do Q";
  for (int p = 0; p < kPages; ++p) {
    begin(3 + 2 * std::size_t(p));
    f += "<</Length " + std::to_string(page_content.size()) + ">>\nstream\n" + page_content + "\nendstream\nendobj";
  }
  const std::string resources = placed.empty() ? "" : "/Resources<</XObject<</P0 " + std::to_string(form) + " 0 R>>>>";
  std::string kids;
  for (int p = 0; p < kPages; ++p) {
    begin(4 + 2 * std::size_t(p));
    f += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/TrimBox[0 0 595 842]" + resources + "/Contents " +
         std::to_string(3 + 2 * p) + " 0 R>>\nendobj";
    kids += std::to_string(4 + 2 * p) + " 0 R ";
  }
  begin(form);
  f += "<</Type/XObject/Subtype/Form/BBox[0 0 595 842]/Resources<<>>/Length " + std::to_string(placed.size()) +
       ">>\nstream\n" + placed + "\nendstream\nendobj";
  const std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></rdf:RDF></x:xmpmeta>"
                             "<?xpacket end=\"w\"?>";
  begin(meta);
  f += "<</Type/Metadata/Subtype/XML/Length " + std::to_string(packet.size()) + ">>\nstream\n" + packet +
       "\nendstream\nendobj";
  begin(info);
  f += "<</Title(Long)/Producer(Vantrel Design)>>\nendobj";
  begin(2);
  f += "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(kPages) + ">>\nendobj";
  begin(1);
  f += "<</Type/Catalog/Pages 2 0 R/Metadata " + std::to_string(meta) + " 0 R>>\nendobj\n";
  const std::size_t xref = f.size();
  f += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
  char line[32];
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
    f += line;
  }
  f += "trailer\n<</Size " + std::to_string(offsets.size()) + "/Root 1 0 R/Info " + std::to_string(info) +
       " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {f.begin(), f.end()};
}

// The long file after the PDF/X-4 update, so the colour scan runs as it does after an export.
const std::vector<std::uint8_t>& long_export() {
  static const std::vector<std::uint8_t> f = [] {
    qv::heap::prefer_huge_pages();
    return *qv::pdf::pdfx::make_pdfx4(long_file(cmyk_content(), ""), "Long");
  }();
  return f;
}

const std::vector<std::uint8_t>& placed_export() {
  static const std::vector<std::uint8_t> f = *qv::pdf::pdfx::make_pdfx4(long_file("", cmyk_content()), "Placed");
  return f;
}

void BM_CheckLongExport(benchmark::State& state) {
  (void)long_export();  // made before the clock starts
  std::size_t findings = 0;
  for (auto _ : state) findings = qv::pdf::pdfx::check_pdfx4(long_export()).size();
  state.counters["file_MB"] = double(long_export().size()) / 1e6;
  state.counters["findings"] = double(findings);
}
BENCHMARK(BM_CheckLongExport)->Unit(benchmark::kMillisecond);

void BM_QpdfCheckLongExport(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "quorvel-bench-pdfx.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(long_export().data()), std::streamsize(long_export().size()));
  }
  const std::string command = "qpdf --check " + path.string() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("qpdf --check failed");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_QpdfCheckLongExport)->Unit(benchmark::kMillisecond);

void BM_CheckPlacedOnEveryPage(benchmark::State& state) {
  (void)placed_export();
  for (auto _ : state) benchmark::DoNotOptimize(qv::pdf::pdfx::check_pdfx4(placed_export()));
  state.counters["file_MB"] = double(placed_export().size()) / 1e6;
}
BENCHMARK(BM_CheckPlacedOnEveryPage)->Unit(benchmark::kMillisecond);

void BM_Pdfx4UpdateOfLongFile(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = long_file(cmyk_content(), "");
  (void)qv::cms::icc_out::generic_cmyk_icc();  // made once per process, before the clock starts
  for (auto _ : state) {
    const auto out = qv::pdf::pdfx::make_pdfx4(file, "Long");
    if (!out) state.SkipWithError("no update");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Pdfx4UpdateOfLongFile)->Unit(benchmark::kMillisecond);

}  // namespace
