// Placed graphics in PDF export, each beside a peer doing the same job in the same run: a 50-page
// LibreOffice Writer PDF placed page by page on 1,000 pages (one asset per page of the file) beside
// qpdf --empty --pages copying the same pages (aim: at most 1.5 times its time, the file within 1.1
// times its size), and the 50,000-path SVG map placed on one page beside rsvg-convert -f pdf (aim: at
// most 1.2 times its time). Medians of five runs each; the ratios are counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"
#include "svg_map.hpp"
#include "beside.hpp"

namespace {

using namespace qv;
namespace fs = std::filesystem;

constexpr LayerId kLayer{1};
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using bench::median_seconds;

const fs::path& work_dir() {
  static const fs::path dir = bench::scratch_dir("quorvel-bench-placed");
  return dir;
}

// A LibreOffice Writer PDF of text on A4 pages, at least 50 of them (made once; the first 50 are
// placed).
const fs::path& writer_pdf() {
  static const fs::path pdf = [] {
    const fs::path fodt = work_dir() / "fifty.fodt";
    std::ofstream out(fodt);
    out << "<?xml version='1.0' encoding='UTF-8'?><office:document "
           "xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0' "
           "xmlns:style='urn:oasis:names:tc:opendocument:xmlns:style:1.0' "
           "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0' "
           "xmlns:fo='urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0' office:version='1.3' "
           "office:mimetype='application/vnd.oasis.opendocument.text'><office:body><office:text>";
    for (int para = 0; para < 1500; ++para) {
      out << "<text:p>Paragraph " << para + 1
          << ": the quick brown fox jumps over the lazy dog, and the five boxing wizards jump quickly "
             "while a wizard's job is to vex chumps quickly in fog.</text:p>";
    }
    out << "</office:text></office:body></office:document>";
    out.close();
    const std::string cmd = "cd '" + work_dir().string() + "' && HOME=$(mktemp -d) soffice --headless --convert-to pdf "
                            "fifty.fodt >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return work_dir() / "fifty.pdf";
  }();
  return pdf;
}

Document placed_document(std::vector<std::uint8_t> bytes, std::size_t pages, std::size_t assets, double w, double h,
                         const char* name) {
  Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  const auto shared = share(std::move(bytes));
  for (std::size_t i = 0; i < assets; ++i) {
    Asset a;
    a.id = AssetId{100 + i};
    a.name = name;
    a.page = i;
    a.bytes = shared;
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
  }
  std::uint64_t id = 1000;
  for (std::size_t i = 0; i < pages; ++i) {
    Spread s;
    s.id = SpreadId{id++};
    Page p;
    p.width = w;
    p.height = h;
    s.pages.push_back(p);
    Item frame(ItemId{id++}, kLayer, Shape::rectangle, shapes::rectangle({0, 0, w, h}));
    frame.content = Graphic{AssetId{100 + i % assets}, {w, h}, Affine::identity()};
    s.items.push_back(share(std::move(frame)));
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}


// Our export of `doc` and the peer's `command`, medians of five runs each, as the iteration's time and
// counters (`peer` names the peer's); the last file written.
std::vector<std::uint8_t> time_beside(benchmark::State& state, const Document& doc, const std::string& command,
                                      const std::string& peer_name) {
  std::vector<std::uint8_t> ours;
  for (auto _ : state) {
    const double mine = median_seconds([&] { ours = bench::exported_pdf(doc); });
    const double peer = median_seconds([&] {
      if (std::system(command.c_str()) != 0) std::abort();
    });
    state.SetIterationTime(mine);
    state.counters["ours_ms"] = 1000 * mine;
    state.counters[peer_name + "_ms"] = 1000 * peer;
    state.counters["time_ratio"] = mine / peer;
  }
  state.counters["file_bytes"] = static_cast<double>(ours.size());
  return ours;
}

void BM_PlacedPagesBesideQpdf(benchmark::State& state) {
  const std::vector<std::uint8_t> source = file_bytes(writer_pdf());
  const Document doc = placed_document(source, 1000, 50, 595.3, 841.9, "fifty.pdf");
  std::string pages;
  for (int i = 0; i < 20; ++i) pages += " '" + writer_pdf().string() + "' 1-50";
  const fs::path theirs = work_dir() / "qpdf.pdf";
  const std::string cmd = "qpdf --empty --pages" + pages + " -- '" + theirs.string() + "'";
  const std::vector<std::uint8_t> ours = time_beside(state, doc, cmd, "qpdf");
  std::ofstream(work_dir() / "ours.pdf", std::ios::binary).write(reinterpret_cast<const char*>(ours.data()),
                                                                  static_cast<std::streamsize>(ours.size()));
  state.counters["size_ratio"] = static_cast<double>(ours.size()) / static_cast<double>(fs::file_size(theirs));
}
BENCHMARK(BM_PlacedPagesBesideQpdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_SvgMapBesideRsvgConvert(benchmark::State& state) {
  const Document doc = placed_document(file_bytes(bench::svg_map_file()), 1, 1, 2000, 1500, "map.svg");
  const std::string cmd = "rsvg-convert -f pdf -o '" + (work_dir() / "map.pdf").string() + "' '" +
                          bench::svg_map_file().string() + "'";
  time_beside(state, doc, cmd, "rsvg_convert");
}
BENCHMARK(BM_SvgMapBesideRsvgConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

