// The spooler client: a 200 MB PDF submitted to a stand-in lp that reads it into /dev/null (aim 1 GB/s
// through the pipe), beside the same bytes pushed through a shell pipeline into the same reader; and
// the listing of a 10,000-destination spooler parsed (aim 5 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/print.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPdfBytes = 200'000'000;

// A folder holding an `lp` that reads its standard input into /dev/null, first on PATH while it lives.
struct FakeLp {
  fs::path dir = fs::temp_directory_path() / ("qv-print-bench-" + std::to_string(::getpid()));
  FakeLp() {
    fs::create_directories(dir);
    std::ofstream(dir / "lp") << "#!/bin/sh\nexec cat > /dev/null\n";
    fs::permissions(dir / "lp", fs::perms(0755));
    ::setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~FakeLp() { fs::remove_all(dir); }
};

void BM_SubmitToLp(benchmark::State& state) {
  static FakeLp lp;
  const std::vector<std::uint8_t> pdf(kPdfBytes, 'x');
  qv::print::Job job;
  job.title = "bench";
  for (auto _ : state) {
    auto r = qv::print::submit_with_progress(pdf, job);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPdfBytes));
}
BENCHMARK(BM_SubmitToLp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same number of bytes from head through a shell pipe into cat.
void BM_ShellPipePeer(benchmark::State& state) {
  const std::string command = "head -c " + std::to_string(kPdfBytes) + " /dev/zero | cat > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the pipeline failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPdfBytes));
}
BENCHMARK(BM_ShellPipePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 listing lines; the destinations text repeats them all and adds as many more (range 1), the
// worst case of the check that a destination is not listed twice.
void BM_PrintersParsed(benchmark::State& state) {
  std::string listing;
  std::string destinations;
  for (int i = 0; i < 10'000; ++i) {
    listing += "printer Queue_" + std::to_string(i) + " is idle.  enabled since Mon 01 Jan 2024 09:00:00\n";
    if (state.range(0) == 1) {
      destinations += "Queue_" + std::to_string(i) + "\n  Remote_" + std::to_string(i) + "\n";
    } else if (i % 100 == 0) {
      destinations += "  Remote_" + std::to_string(i) + "\n";
    }
  }
  listing += "system default destination: Queue_5000\n";
  for (auto _ : state) benchmark::DoNotOptimize(qv::print::printers_parsed(listing, destinations));
}
BENCHMARK(BM_PrintersParsed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
