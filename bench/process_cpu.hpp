#pragma once
// Processor time: another process's, for the benchmarks that start the program and drive it (the time
// it spends, its own threads and the graphics driver's, beside the benchmark's wall time), and this
// process's over a benchmark's loop, for ratios that a shared machine's other programs must not sway.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace qv::bench {

// User and system time of process `pid` so far, in seconds, from /proc; 0 when unreadable.
inline double process_cpu_seconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char text[4096] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // The fields after the command name, which stands in parentheses and may hold spaces.
  const char* after = std::strrchr(text, ')');
  if (after == nullptr || n == 0) return 0;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This process's processor seconds for each run of `step`, over the benchmark's loop.
template <class Step>
double cpu_seconds_per_iteration(benchmark::State& state, Step&& step) {
  const auto cpu_now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double start = cpu_now();
  for (auto _ : state) step();
  return (cpu_now() - start) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

}  // namespace qv::bench
