// What the first touch of fresh memory costs, in small pages and in transparent huge pages: the
// figures the heap's page policy (base/heap.cpp) was chosen from. Each round maps MB megabytes, marks
// them for huge pages (MADV_HUGEPAGE) or not (MADV_NOHUGEPAGE), writes one byte in every 4 KB and
// times it, small and huge pages by turns; once after a pause of PAUSE seconds before each mapping
// (the state of a program started on a quiet machine: on these virtual machines the kernel hands the
// 2 MB pages that lie free back to the host a few seconds after they were freed, and a 2 MB page the
// host took back costs all 512 of its small pages to supply again) and once without (the memory a
// process freed just before is at hand). Prints the medians in milliseconds per megabyte and each
// run's figure, and whether the kernel gave huge pages at all (AnonHugePages of the mapping).
//
// Usage: first_touch_bench [MB] [rounds] [pause seconds]   (default 40 MB, 5 rounds, 3 s)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The kilobytes of the mapping at `start` that are huge pages, from /proc/self/smaps.
std::size_t huge_kb_at(std::uintptr_t start) {
  std::ifstream in("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (const std::string first = line.substr(0, line.find(' ')); first.find('-') != std::string::npos) {
      const std::uintptr_t lo = std::stoull(first.substr(0, first.find('-')), nullptr, 16);
      const std::uintptr_t hi = std::stoull(first.substr(first.find('-') + 1), nullptr, 16);
      inside = start >= lo && start < hi;
    }
    if (inside && line.starts_with("AnonHugePages:")) return std::stoull(line.substr(14));
  }
  return 0;
}

struct Touch {
  double ms_per_mb = 0;
  std::size_t huge_kb = 0;
};

// Maps `bytes` aligned to a huge page, marks them, touches every small page once; the time of the
// touching alone.
Touch touch_fresh(std::size_t bytes, bool huge) {
  void* const mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    std::exit(1);
  }
  const auto start = (reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1);
  auto* const data = reinterpret_cast<volatile unsigned char*>(start);
  madvise(reinterpret_cast<void*>(start), bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  const auto t = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < bytes; i += 4096) data[i] = 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  Touch result{ms / (double(bytes) / double(1 << 20)), huge_kb_at(start)};
  munmap(mapped, bytes + kHugePage);
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const char* label, const std::vector<Touch>& runs) {
  std::vector<double> ms;
  std::size_t huge_kb = 0;
  std::string each;
  for (const Touch& r : runs) {
    ms.push_back(r.ms_per_mb);
    huge_kb = std::max(huge_kb, r.huge_kb);
    char one[32];
    std::snprintf(one, sizeof one, " %.3f", r.ms_per_mb);
    each += one;
  }
  std::printf("%-34s median %.3f ms/MB (runs:%s), huge pages given up to %zu kB\n", label, median(ms), each.c_str(),
              huge_kb);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const double pause = argc > 3 ? std::atof(argv[3]) : 3.0;
  if (mb == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: first_touch_bench [MB] [rounds] [pause seconds]\n");
    return 1;
  }
  const std::size_t bytes = mb << 20;
  std::vector<Touch> small_quiet, huge_quiet, small_hot, huge_hot;
  const auto rest = [pause] { std::this_thread::sleep_for(std::chrono::duration<double>(pause)); };
  for (int r = 0; r < rounds; ++r) {
    rest();
    small_quiet.push_back(touch_fresh(bytes, false));
    rest();
    huge_quiet.push_back(touch_fresh(bytes, true));
  }
  for (int r = 0; r < rounds; ++r) {
    small_hot.push_back(touch_fresh(bytes, false));
    huge_hot.push_back(touch_fresh(bytes, true));
  }
  std::printf("first touch of %zu MB, %d rounds, %.1f s pause:\n", mb, rounds, pause);
  report("small pages after the pause", small_quiet);
  report("huge pages after the pause", huge_quiet);
  report("small pages, memory just freed", small_hot);
  report("huge pages, memory just freed", huge_hot);
  return 0;
}
