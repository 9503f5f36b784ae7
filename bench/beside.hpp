#pragma once
// What the benchmarks timed beside a peer program share: the median of a few runs of each, a scratch
// folder of their own for the files the peers read and write, and the PDF export they start from.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "pdf/export.hpp"

namespace bench {

// The median wall time, in seconds, of `runs` runs.
inline double median_seconds(const std::function<void()>& run, int runs = 5) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[static_cast<std::size_t>(runs / 2)];
}

// The folder `name` under the temporary directory, made on first use.
inline std::filesystem::path scratch_dir(const std::string& name) {
  std::filesystem::path d = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(d);
  return d;
}

// The document exported with the default options at a fixed time; aborts when the export fails.
inline std::vector<std::uint8_t> exported_pdf(const qv::Document& doc) {
  qv::compose::cache::Cache cache;
  qv::pdf::PdfOptions options;
  options.time = 0;
  auto out = qv::pdf::export_pdf(doc, cache, options);
  if (!out) std::abort();
  return std::move(*out);
}

}  // namespace bench
