#pragma once
// The processor time another process has used, for the benchmarks that start the program and drive it:
// the time it spends (its own threads and the graphics driver's) beside the benchmark's wall time.
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

}  // namespace qv::bench
