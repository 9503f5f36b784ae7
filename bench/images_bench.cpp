// Decoding and sniffing speed. decode_rgba of a 24-megapixel JPEG is timed beside djpeg (libjpeg-
// turbo's own decoder, from libjpeg-turbo-progs) on the same file in the same run, and its peak memory
// is measured in a child process; an 8000 x 8000 PackBits RGB Photoshop file is decoded beside
// ImageMagick reading its composite, with its peak memory; the EPS preview paints 200,000 rectangles
// on a 4000 x 4000 canvas; mime and natural_size run on each kind they branch on.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/eps.hpp"
#include "images/kinds.hpp"
#include "images/psd.hpp"
#include "images/raster.hpp"
#include "peak_memory.hpp"
#include "test/source_dir.hpp"

namespace {

// The bytes in a new file under /tmp, for the peer tools that read a file; its path.
std::string temp_file(const std::vector<std::uint8_t>& bytes) {
  char name[] = "/tmp/quorvel-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return name;
}

// A 6000 x 4000 picture with smooth gradients under fine texture, so it compresses like a photograph
// (a few MB at quality 90), encoded once per run with libjpeg.
struct TestJpeg {
  std::vector<std::uint8_t> bytes;
  std::string path;

  TestJpeg() {
    constexpr unsigned W = 6000, H = 4000;
    std::vector<std::uint8_t> row(W * 3);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = W;
    c.image_height = H;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::uint32_t seed = 12345;
    for (unsigned y = 0; y < H; ++y) {
      for (unsigned x = 0; x < W; ++x) {
        seed = seed * 1664525u + 1013904223u;
        int noise = static_cast<int>(seed >> 28) - 8;
        row[x * 3 + 0] = static_cast<std::uint8_t>(std::clamp(int(x * 255 / W) + noise, 0, 255));
        row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / H) + noise, 0, 255));
        row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(int(((x / 40 + y / 40) % 2) * 120 + 60) + noise, 0, 255));
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    bytes.assign(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);

    path = temp_file(bytes);
  }
  ~TestJpeg() { std::remove(path.c_str()); }
};

const TestJpeg& test_jpeg() {
  static TestJpeg jpeg;
  return jpeg;
}

bool have_djpeg() { return std::system("command -v djpeg >/dev/null 2>&1") == 0; }

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DecodeRgbaJpeg24MP(benchmark::State& state) {
  const auto& jpeg = test_jpeg();
  for (auto _ : state) {
    auto raster = qv::images::decode_rgba(jpeg.bytes);
    if (!raster) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(raster);
  }
  state.counters["file_MB"] = double(jpeg.bytes.size()) / 1e6;
}
BENCHMARK(BM_DecodeRgbaJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both decoders on the same file, alternating, so load on the machine hits them alike. djpeg reads
// the file and writes PPM to /dev/null; its time includes starting the process.
void BM_DecodeRgbaVsDjpeg(benchmark::State& state) {
  if (!have_djpeg()) {
    state.SkipWithError("djpeg not installed (libjpeg-turbo-progs)");
    return;
  }
  const auto& jpeg = test_jpeg();
  const std::string command = "djpeg -outfile /dev/null " + jpeg.path;
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto raster = qv::images::decode_rgba(jpeg.bytes);
    ours += seconds_since(t0);
    benchmark::DoNotOptimize(raster);
    raster.reset();
    t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
    theirs += seconds_since(t0);
    state.SetIterationTime(seconds_since(t0));
  }
  const double n = double(state.iterations());
  state.counters["decode_rgba_ms"] = ours / n * 1e3;
  state.counters["djpeg_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = ours / theirs;  // target: at most 1.2
}
BENCHMARK(BM_DecodeRgbaVsDjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fuzz corpus's 259-byte WebP whose header claims a 12305 x 9749 canvas (480 MB of pixels) and
// whose data then fails to decode.
const std::vector<std::uint8_t>& huge_canvas_webp() {
  static const auto bytes = read_file(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/image_rgba/webp_huge_canvas.webp");
  return bytes;
}

// Its cost: the decode fails without touching the canvas. Target: under 5 ms.
void BM_DecodeRgbaHugeCanvasWebp(benchmark::State& state) {
  const auto& bytes = huge_canvas_webp();
  if (bytes.size() != 259) state.SkipWithError("fuzz/corpus/image_rgba/webp_huge_canvas.webp missing");
  for (auto _ : state) {
    auto raster = qv::images::decode_rgba(bytes);
    if (raster) state.SkipWithError("decoded");
    benchmark::DoNotOptimize(raster);
  }
}
BENCHMARK(BM_DecodeRgbaHugeCanvasWebp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory that one decode of `bytes` adds, beyond the file already in memory, measured
// in a forked child so nothing else of the run counts; -1 when the child failed.
double decode_peak_mib(const std::vector<std::uint8_t>& bytes) {
  return qv::bench::in_child<double>([&]() -> std::optional<double> {
           rusage before{};
           getrusage(RUSAGE_SELF, &before);
           auto raster = qv::images::decode_rgba(bytes);
           rusage after{};
           getrusage(RUSAGE_SELF, &after);
           return double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
         })
      .value_or(-1);
}

// Target: under 10 MB.
void BM_DecodeRgbaHugeCanvasWebpPeakMemory(benchmark::State& state) {
  double peak_mib = 0;
  for (auto _ : state) {
    const double grown = decode_peak_mib(huge_canvas_webp());
    if (grown < 0) state.SkipWithError("child failed");
    peak_mib = std::max(peak_mib, grown);
  }
  state.counters["peak_MiB"] = peak_mib;
}
BENCHMARK(BM_DecodeRgbaHugeCanvasWebpPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory that one decode adds, beyond the file already in memory, measured in a
// forked child so nothing else of the run counts. Target: under 512 MiB.
void BM_DecodeRgbaJpeg24MPPeakMemory(benchmark::State& state) {
  const auto& jpeg = test_jpeg();
  double peak_mib = 0;
  for (auto _ : state) {
    const double grown = decode_peak_mib(jpeg.bytes);
    if (grown < 0) state.SkipWithError("child failed");
    peak_mib = std::max(peak_mib, grown);
  }
  state.counters["peak_MiB"] = peak_mib;
}
BENCHMARK(BM_DecodeRgbaJpeg24MPPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);


// PackBits of one row: runs of three or more equal bytes repeat, the rest goes out literally.
void pack_row(const std::uint8_t* row, std::size_t n, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    std::size_t lit = 0;
    while (i + lit < n && lit < 128) {
      if (i + lit + 2 < n && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<std::uint8_t>(lit - 1));
    out.insert(out.end(), row + i, row + i + lit);
    i += lit;
  }
}

void put_be(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An 8000 x 8000 RGB PSD with PackBits data: gradients under noise in the upper half (literal runs,
// as a photograph gives), flat blocks below (long repeats, as artwork gives). Written once per run.
struct TestPsd {
  static constexpr std::uint32_t kSide = 8000;
  std::vector<std::uint8_t> bytes;
  std::string path;

  TestPsd() {
    std::vector<std::uint8_t> counts;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> row(kSide);
    std::vector<std::uint8_t> packed;
    std::uint32_t seed = 777;
    for (unsigned c = 0; c < 3; ++c) {
      for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
          if (y < kSide / 2) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29) - 4;
            row[x] = static_cast<std::uint8_t>(std::clamp(int((x * (c + 1) + y) * 255 / (kSide * 4)) + noise, 0, 255));
          } else {
            row[x] = static_cast<std::uint8_t>(((x / 64 + y / 64 + c) % 4) * 60);
          }
        }
        packed.clear();
        pack_row(row.data(), kSide, packed);
        put_be(counts, packed.size(), 2);
        data.insert(data.end(), packed.begin(), packed.end());
      }
    }
    bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    put_be(bytes, 3, 2);
    put_be(bytes, kSide, 4);
    put_be(bytes, kSide, 4);
    put_be(bytes, 8, 2);
    put_be(bytes, 3, 2);
    put_be(bytes, 0, 4);
    put_be(bytes, 0, 4);
    put_be(bytes, 0, 4);
    put_be(bytes, 1, 2);
    bytes.insert(bytes.end(), counts.begin(), counts.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    path = temp_file(bytes);
  }
  ~TestPsd() { std::remove(path.c_str()); }
};

const TestPsd& test_psd() {
  static TestPsd psd;
  return psd;
}

// Target: under 1 s; ImageMagick's convert reads the same file's composite in the same run. Its time
// includes starting the process and writing 8-bit RGBA to /dev/null.
void BM_DecodePsd8000RleVsImageMagick(benchmark::State& state) {
  const auto& psd = test_psd();
  const bool magick = std::system("command -v convert >/dev/null 2>&1") == 0;
  const std::string command = "convert '" + psd.path + "[0]' -depth 8 rgba:/dev/null";
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto raster = qv::images::psd::decode(psd.bytes);
    const double took = seconds_since(t0);
    ours += took;
    if (!raster) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(raster);
    raster.reset();
    state.SetIterationTime(took);
    if (magick) {
      t0 = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
      theirs += seconds_since(t0);
    }
  }
  const double n = double(state.iterations());
  state.counters["file_MB"] = double(psd.bytes.size()) / 1e6;
  state.counters["decode_ms"] = ours / n * 1e3;
  if (magick) {
    state.counters["imagemagick_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
  }
}
BENCHMARK(BM_DecodePsd8000RleVsImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Target: under 300 MB beside the file (the RGBA result alone is 256 MB).
void BM_DecodePsd8000RlePeakMemory(benchmark::State& state) {
  const auto& psd = test_psd();
  double peak_mb = 0;
  for (auto _ : state) {
    const std::optional<std::size_t> added = qv::bench::peak_added([&] {
      auto raster = qv::images::psd::decode(psd.bytes);
      benchmark::DoNotOptimize(raster);
    });
    if (!added) state.SkipWithError("child failed");
    peak_mb = std::max(peak_mb, double(added.value_or(0)) / 1e6);
  }
  state.counters["peak_MB"] = peak_mb;
}
BENCHMARK(BM_DecodePsd8000RlePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

// 200,000 rectangles of up to 8 x 8 points in 30 colours on a 500 x 500 point box: a 4000 x 4000
// canvas at 8 pixels per point, painted and written as a PNG. Target: under 2 s.
void BM_EpsProxy200kRectangles(benchmark::State& state) {
  static const std::string eps = [] {
    std::string s = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 500 500\n%%EndComments\n/rf {rectfill} bind def\n";
    std::uint32_t seed = 4242;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int i = 0; i < 200'000; ++i) {
      if (i % 6667 == 0) {
        s += std::to_string(next() % 100 / 100.0) + " " + std::to_string(next() % 100 / 100.0) + " " +
             std::to_string(next() % 100 / 100.0) + " setrgbcolor\n";
      }
      s += std::to_string(next() % 4920 / 10.0) + " " + std::to_string(next() % 4920 / 10.0) + " " +
           std::to_string(1 + next() % 70 / 10.0) + " " + std::to_string(1 + next() % 70 / 10.0) + " rf\n";
    }
    return s + "showpage\n";
  }();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(eps.data()), eps.size());
  for (auto _ : state) {
    auto proxy = qv::images::eps::eps_proxy(bytes);
    if (!proxy || qv::images::pixel_size(proxy->image) != qv::images::PixelSize{4000, 4000}) {
      state.SkipWithError("no painted preview");
    }
    benchmark::DoNotOptimize(proxy);
  }
  state.counters["text_MB"] = double(eps.size()) / 1e6;
}
BENCHMARK(BM_EpsProxy200kRectangles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The files that sniffing and sizing meet: one per kind, the 24 MP JPEG among them.
const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& samples() {
  static const auto all = [] {
    std::string dir = QV_SOURCE_DIR;
    dir += "/libs/images/tests/data/";
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> v;
    v.emplace_back("jpeg_24mp", test_jpeg().bytes);
    for (const char* f : {"png_rgba8.png", "gif_anim.gif", "webp_lossy.webp", "tiff_cmyka_lzw.tif", "bmp_24bit.bmp",
                          "psd_rgb.psd", "sample.svg", "sample.eps"}) {
      v.emplace_back(f, read_file(dir + f));
    }
    return v;
  }();
  return all;
}

void BM_Mime(benchmark::State& state) {
  const auto& [name, bytes] = samples()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  for (auto _ : state) benchmark::DoNotOptimize(qv::images::mime(bytes));
}
BENCHMARK(BM_Mime)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

void BM_NaturalSize(benchmark::State& state) {
  const auto& [name, bytes] = samples()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  if (!qv::images::natural_size(bytes)) state.SkipWithError("no size");
  for (auto _ : state) benchmark::DoNotOptimize(qv::images::natural_size(bytes));
}
BENCHMARK(BM_NaturalSize)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
