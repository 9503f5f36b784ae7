// Placed SVG drawings: the first build of the shared options (in a child process each time, so every
// iteration is a first build), the theme's scalable icons and a generated map of 50,000 paths
// rendered at 3000 pixels, each beside rsvg-convert drawing the same file at the same size in the
// same run (its time includes starting the process and writing the PNG).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "images/detail/svg_bands.hpp"
#include "images/svg.hpp"
#include "peak_memory.hpp"
#include "svg_map.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every 40th scalable icon of the Adwaita theme, in name order.
const std::vector<fs::path>& icons() {
  static const std::vector<fs::path> list = [] {
    std::vector<fs::path> all;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/icons/Adwaita/scalable", ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() == ".svg") all.push_back(it->path());
    }
    std::sort(all.begin(), all.end());
    std::vector<fs::path> some;
    for (std::size_t i = 0; i < all.size(); i += 40) some.push_back(all[i]);
    return some;
  }();
  return list;
}

// rsvg-convert drawing the file at `size` pixels wide, in seconds.
double rsvg_convert_seconds(const fs::path& svg, std::uint32_t size) {
  const std::string command = "rsvg-convert -w " + std::to_string(size) + " '" + svg.string() +
                              "' -o /tmp/quorvel-bench-rsvg.png 2>/dev/null";
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return seconds_since(t0);
}

void BM_SvgOptionsFirstBuild(benchmark::State& state) {
  for (auto _ : state) {
    const double s = qv::bench::in_child<double>([] {
                       const auto t0 = Clock::now();
                       benchmark::DoNotOptimize(qv::images::svg_options());
                       return std::optional<double>(seconds_since(t0));
                     }).value_or(0);
    state.SetIterationTime(s);
  }
  state.counters["faces"] = static_cast<double>(qv::images::svg_options().faces.size());
}
BENCHMARK(BM_SvgOptionsFirstBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One icon per iteration, in turn, at 3000 pixels (aim: under 100 ms each).
void BM_RenderSvgAdwaitaIconAt3000(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> files;
  for (const fs::path& p : icons()) files.push_back(file_bytes(p));
  if (files.empty()) {
    state.SkipWithError("adwaita-icon-theme is not installed");
    return;
  }
  std::size_t i = 0, drawn = 0;
  for (auto _ : state) {
    auto r = qv::images::render_svg(files[i++ % files.size()], 3000);
    drawn += r.has_value();
    benchmark::DoNotOptimize(r);
  }
  double peer = 0;
  for (const fs::path& p : icons()) peer += rsvg_convert_seconds(p, 3000);
  state.counters["icons"] = static_cast<double>(files.size());
  state.counters["drawn"] = static_cast<double>(drawn);
  state.counters["rsvg_convert_ms"] = 1000 * peer / static_cast<double>(files.size());
}
BENCHMARK(BM_RenderSvgAdwaitaIconAt3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 50,000-path map at 3000 pixels (aim: under 1 s), drawn in bands; beside it, once, its parse
// alone and the whole raster drawn on one thread (parse included), whose pixels the bands' must equal.
void BM_RenderSvgMap50000PathsAt3000(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = file_bytes(bench::svg_map_file());
  std::optional<qv::images::PremultipliedRaster> last;
  for (auto _ : state) {
    last = qv::images::render_svg(bytes, 3000);
    if (!last) state.SkipWithError("the map did not render");
    benchmark::DoNotOptimize(last);
  }
  auto t0 = Clock::now();
  const auto tree = qv::images::svg_tree(bytes);
  const double parse = seconds_since(t0);
  const auto whole = tree ? qv::images::detail::render_svg_in_bands(*tree, 3000, 1) : std::nullopt;
  const double one_thread = seconds_since(t0);
  state.counters["parse_ms"] = 1000 * parse;
  state.counters["one_thread_ms"] = 1000 * one_thread;
  state.counters["same_pixels"] = last && whole && last->pixels == whole->pixels;
  state.counters["rsvg_convert_ms"] = 1000 * rsvg_convert_seconds(bench::svg_map_file(), 3000);
}
BENCHMARK(BM_RenderSvgMap50000PathsAt3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
