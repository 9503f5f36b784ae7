// The table the deflate levels of each use are chosen from: for every file named, the greedy encoder
// and each of libdeflate's levels through flate::raw_into (the blocks as the program joins them), its size as a
// share of the data and its speed on one thread (CPU time, the median of five), beside zlib's default
// level as the program deflated before. Run it on the data of each use: the native file's
// document.json (unzip -p magazine.qvd document.json, from doc_file_bench with QV_DOC_BENCH_OUT set),
// an EPUB's content document (epub_bench with QV_EPUB_BENCH_OUT), a PDF's content streams and fonts.
//
// Usage: taskset -c 0 deflate_levels FILE...
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/deflate.hpp"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename F>
double median_seconds(F run) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const double c0 = cpu_seconds();
    run();
    t.push_back(cpu_seconds() - c0);
  }
  std::sort(t.begin(), t.end());
  return t[2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: deflate_levels FILE...\n");
    return 2;
  }
  for (int f = 1; f < argc; ++f) {
    std::ifstream in(argv[f], std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "cannot read %s\n", argv[f]);
      return 1;
    }
    const double mb = static_cast<double>(data.size()) / 1e6;
    std::printf("%s: %.2f MB\n", argv[f], mb);
    std::vector<std::uint8_t> z(compressBound(static_cast<uLong>(data.size())));
    uLongf zsize = 0;
    const double zt = median_seconds([&] {
      zsize = static_cast<uLongf>(z.size());
      compress2(z.data(), &zsize, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    });
    std::printf("  zlib 6      %6.2f %%  %7.1f MB/s\n", 100.0 * double(zsize) / double(data.size()), mb / zt);
    for (int level = flate::kGreedy; level <= flate::kSmallest; ++level) {
      std::vector<std::uint8_t> out;
      const double t = median_seconds([&] {
        out.clear();
        (void)flate::raw_into(out, data, level);
      });
      std::printf("  %s %2d  %6.2f %%  %7.1f MB/s\n", level == flate::kGreedy ? "greedy    " : "libdeflate", level, 100.0 * double(out.size()) / double(data.size()), mb / t);
    }
  }
  return 0;
}
