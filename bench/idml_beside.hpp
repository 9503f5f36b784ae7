#pragma once
// IDML import timed beside unzip and xmllint --noout on the same package's parts, in the same run:
// these machines are noisy, so the ratio says more than either time. Also import timed alone, with
// the memory it takes at its peak.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "idml/import.hpp"
#include "peak_memory.hpp"

namespace qv::bench {

// A package's links resolve to nothing.
inline idml::LinkResolver no_links() {
  return [](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); };
}

// Imports `bytes` once per iteration; gives the bytes one more import adds at its peak, none when
// that could not be measured.
inline std::optional<std::size_t> import_each_iteration(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  idml::LinkResolver none = no_links();
  for (auto _ : state) {
    auto imported = idml::import::import_idml_report(bytes, none);
    if (!imported) state.SkipWithError(imported.error().display().c_str());
    benchmark::DoNotOptimize(imported);
  }
  return peak_added([&] { (void)idml::import::import_idml_report(bytes, none); });
}

// Imports `bytes` once per iteration, then unzips them into a temporary folder and runs xmllint
// --noout on `parts` (paths in the package, shell patterns allowed). `expected` names what is wrong
// with an imported document, or gives "" when it is as the package says.
inline void import_beside_xmllint(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                                  const std::string& folder, const std::string& parts,
                                  const std::function<std::string(const Document&)>& expected) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / folder;
  fs::create_directories(dir);
  std::ofstream(dir / "package.idml", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string lint = "cd " + dir.string() + " && unzip -o -q package.idml && xmllint --noout " + parts;
  idml::LinkResolver none = no_links();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto imported = idml::import::import_idml_report(bytes, none);
    const auto t1 = std::chrono::steady_clock::now();
    if (!imported) state.SkipWithError(imported.error().display().c_str());
    else if (const std::string wrong = expected(imported->document); !wrong.empty()) state.SkipWithError(wrong.c_str());
    benchmark::DoNotOptimize(imported);
    const int rc = std::system(lint.c_str());
    const auto t2 = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("unzip or xmllint failed");
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = double(state.iterations());
  state.counters["ms"] = ours / n * 1e3;
  state.counters["unzip_xmllint_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = ours / theirs;
  fs::remove_all(dir);
}

}  // namespace qv::bench
