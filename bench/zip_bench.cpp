// The native file's container: 200 MB of pictures stored and 20 MB of document JSON deflated, written
// and read back whole, and the lenient Base64 decoding of legacy documents' assets. Beside each, the
// floor it stands on (zlib's own deflate and CRC over the same bytes), so a loaded machine's figures
// still say how much the archive layer adds.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/zip.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPictures = 100;
constexpr std::size_t kPictureBytes = 2'000'000;  // 100 pictures of 2 MB: 200 MB

const std::vector<Bytes>& pictures() {
  static const std::vector<Bytes> all = [] {
    std::vector<Bytes> out(kPictures, Bytes(kPictureBytes));
    std::mt19937_64 rng(1);
    for (Bytes& b : out) {
      for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(b.data() + i, &v, 8);
      }
    }
    return out;
  }();
  return all;
}

// 20 MB of pretty-printed JSON like a document's.
const std::string& json_text() {
  static const std::string text = [] {
    std::string s = "{\n  \"spreads\": [\n";
    std::mt19937 rng(2);
    for (std::size_t i = 0; s.size() < 20'000'000; ++i) {
      s += "    {\n      \"id\": " + std::to_string(i) + ",\n      \"width\": " + std::to_string(rng() % 1000) +
           ".0,\n      \"height\": 792.0,\n      \"name\": \"frame " + std::to_string(rng() % 50) + "\"\n    },\n";
    }
    return s + "    {}\n  ]\n}";
  }();
  return text;
}

Bytes write_pictures() {
  qv::zip::Writer w;
  w.reserve(kPictures * (kPictureBytes + 200));  // as the saver does, knowing its members' sizes
  for (std::size_t i = 0; i < kPictures; ++i) {
    (void)w.add("assets/" + std::to_string(i + 1) + ".png", pictures()[i], qv::zip::Method::stored);
  }
  return *std::move(w).finish();
}

Bytes write_json() {
  qv::zip::Writer w;
  (void)w.add("document.json", json_text(), qv::zip::Method::deflated);
  return *std::move(w).finish();
}

void BM_ZipWriteStoredPictures(benchmark::State& state) {
  pictures();
  for (auto _ : state) benchmark::DoNotOptimize(write_pictures());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictures * kPictureBytes));
}
BENCHMARK(BM_ZipWriteStoredPictures)->Unit(benchmark::kMillisecond);

void BM_ZipReadStoredPictures(benchmark::State& state) {
  const Bytes archive = write_pictures();
  for (auto _ : state) {
    auto a = qv::zip::Archive::open(archive);
    for (std::size_t i = 0; i < a->names().size(); ++i) benchmark::DoNotOptimize(a->read(i));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictures * kPictureBytes));
}
BENCHMARK(BM_ZipReadStoredPictures)->Unit(benchmark::kMillisecond);

// The floor of both: one copy and one CRC of every byte.
void BM_ZipFloorCopyAndCrc(benchmark::State& state) {
  pictures();
  for (auto _ : state) {
    for (const Bytes& b : pictures()) {
      Bytes copy(b);
      benchmark::DoNotOptimize(crc32_z(0, copy.data(), copy.size()));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictures * kPictureBytes));
}
BENCHMARK(BM_ZipFloorCopyAndCrc)->Unit(benchmark::kMillisecond);

void BM_ZipWriteDeflatedJson(benchmark::State& state) {
  json_text();
  for (auto _ : state) benchmark::DoNotOptimize(write_json());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json_text().size()));
}
BENCHMARK(BM_ZipWriteDeflatedJson)->Unit(benchmark::kMillisecond);

void BM_ZipReadDeflatedJson(benchmark::State& state) {
  const Bytes archive = write_json();
  for (auto _ : state) benchmark::DoNotOptimize(qv::zip::Archive::open(archive)->read("document.json"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json_text().size()));
  state.counters["ratio"] = static_cast<double>(json_text().size()) / static_cast<double>(archive.size());
}
BENCHMARK(BM_ZipReadDeflatedJson)->Unit(benchmark::kMillisecond);

// zlib alone, the same text at the same level: the floor of writing deflated JSON.
void BM_ZipFloorDeflate(benchmark::State& state) {
  const std::string& text = json_text();
  for (auto _ : state) {
    uLongf n = compressBound(text.size());
    Bytes out(n);
    compress2(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZipFloorDeflate)->Unit(benchmark::kMillisecond);

// 64 MB of pictures as a legacy document holds them: wrapped at 76 columns.
void BM_Base64DecodeLenient(benchmark::State& state) {
  static const std::string text = [] {
    std::string plain;
    for (std::size_t i = 0; plain.size() < 48'000'000; ++i) {
      const Bytes& p = pictures()[i % kPictures];
      plain.append(p.begin(), p.end());
    }
    const std::string coded = qv::base64::encode(plain);
    std::string wrapped;
    for (std::size_t i = 0; i < coded.size(); i += 76) wrapped += coded.substr(i, 76) + "\n";
    return wrapped;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(qv::base64::decode_lenient(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64DecodeLenient)->Unit(benchmark::kMillisecond);

}  // namespace
