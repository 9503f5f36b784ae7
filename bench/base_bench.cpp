#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"

// Reading a table of big-endian words, the inner loop of every binary reader.
static void BM_ByteReaderU32(benchmark::State& state) {
  std::vector<std::uint8_t> data(std::size_t(state.range(0)) * 4, 0x5a);
  for (auto _ : state) {
    qv::ByteReader r(data);
    std::uint64_t sum = 0;
    while (auto v = r.u32be()) sum += *v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_ByteReaderU32)->Arg(1 << 16);
