#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/atomic.hpp"

// Replacing a 20 MB document (aim: 200 ms on the CI disk), against the plain write-and-flush of the
// same bytes in place, which is what the replacement costs at least: the difference is the temporary
// file, the rename and the folder flush. The files go to the temporary folder (TMPDIR, else /tmp):
// point TMPDIR at the disk to measure.

namespace {

namespace fs = std::filesystem;

constexpr std::size_t DOC_SIZE = 20 * 1000 * 1000;

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "qv-atomic-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::vector<std::uint8_t> document_bytes() {
  std::vector<std::uint8_t> bytes(DOC_SIZE);
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = std::uint8_t(x);
  }
  return bytes;
}

void BM_WriteAtomic20MB(benchmark::State& state) {
  const Scratch scratch;
  const auto bytes = document_bytes();
  const fs::path target = scratch.dir / "document.qvd";
  if (!qv::atomic::write_atomic(target, bytes)) std::abort();  // every round replaces a file
  for (auto _ : state) {
    if (!qv::atomic::write_atomic(target, bytes)) std::abort();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(DOC_SIZE));
}
BENCHMARK(BM_WriteAtomic20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: open the target with truncation, write, fsync, close.
void BM_WriteInPlace20MB(benchmark::State& state) {
  const Scratch scratch;
  const auto bytes = document_bytes();
  const fs::path target = scratch.dir / "document.qvd";
  for (auto _ : state) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(DOC_SIZE));
}
BENCHMARK(BM_WriteInPlace20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
