// The file commands end to end through the engine session, reading and writing real files.
//
// - "file.open" and "file.save" of a 300-page, 100,000-word document (the recovery benchmark's story
//   document). Aims: 400 ms each; the memory each adds at its peak at most 3 times the size of its
//   document.json ("peak_ratio").
// - The same with 200 MB of JPEG pictures (50 distinct files of 4 MB). Aims: open under 2 s, save
//   under 1 s, one copy of the picture bytes beyond the file ("copies": the peak beyond the file
//   size, over the picture bytes, near 1).
// Beside them, the floors on this machine: the native reader and writer alone in memory, reading the
// file into memory, and writing its bytes to a new file with a flush.
// Run on two cores as the aims are set: `taskset -c 0,1 build/release/bench/file_commands_bench`.
// The files go to the temporary folder (TMPDIR, else /tmp): point TMPDIR at the disk to measure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/zip.hpp"
#include "doc/asset.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"
#include "images/jpeg.hpp"
#include "peak_memory.hpp"
#include "story_document.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct FileBenchScratch {
  fs::path dir;
  FileBenchScratch() {
    std::string tmpl = (fs::temp_directory_path() / "qv-file-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
  }
  ~FileBenchScratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const FileBenchScratch& file_bench_scratch() {
  static const FileBenchScratch s;
  return s;
}

qv::Document file_bench_story(std::size_t pages, std::size_t paragraphs) {
  qv::Document doc = qv::bench::document(pages, paragraphs, 0);
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  doc.next_id = 1'000'000;
  return doc;
}

// 50 distinct JPEG files of 4 MB: one encoded picture of noise, each copy told apart by comment
// segments after its start marker.
qv::Document file_bench_pictures() {
  qv::Document doc = file_bench_story(50, 50);
  constexpr std::uint32_t w = 1600, h = 1200;
  Bytes rgb(std::size_t{w} * h * 3);
  std::uint32_t seed = 12345;
  for (auto& b : rgb) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  const auto jpeg = qv::images::encode_jpeg_rgb(rgb, w, h, 100);
  if (!jpeg) std::abort();
  for (std::uint32_t i = 0; i < 50; ++i) {
    Bytes b(jpeg->begin(), jpeg->begin() + 2);
    const std::size_t fill = (std::size_t{4} << 20) > jpeg->size() ? (std::size_t{4} << 20) - jpeg->size() : 8;
    for (std::size_t left = fill; left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 65533);
      b.insert(b.end(), {0xff, 0xfe, static_cast<std::uint8_t>((n + 2) >> 8), static_cast<std::uint8_t>(n + 2)});
      const std::size_t at = b.size();
      b.resize(at + n, ' ');
      if (left == fill) std::snprintf(reinterpret_cast<char*>(&b[at]), n, "copy %u", i);
      left -= n;
    }
    b.insert(b.end(), jpeg->begin() + 2, jpeg->end());
    qv::Asset a;
    a.id = qv::AssetId{2'000'000 + i};
    a.name = "picture" + std::to_string(i) + ".jpg";
    a.mime = "image/jpeg";
    a.bytes = qv::share(std::move(b));
    doc.assets.insert_or_assign(a.id, qv::share(std::move(a)));
  }
  // Every picture placed, so that a save keeps it.
  auto& items = qv::make_mut(doc.spreads.front()).items;
  for (std::uint32_t i = 0; i < 50; ++i) {
    qv::Item frame(qv::ItemId{3'000'000 + i}, qv::LayerId{1}, qv::Shape::rectangle, qv::PathData{});
    qv::Graphic g;
    g.asset = qv::AssetId{2'000'000 + i};
    g.size = {1600, 1200};
    frame.content = qv::Content(std::move(g));
    items.push_back(qv::share(std::move(frame)));
  }
  doc.next_id = 4'000'000;
  return doc;
}

struct SavedFile {
  fs::path path;
  std::size_t file_bytes = 0;
  std::size_t json_bytes = 0;
  std::size_t picture_bytes = 0;
};

SavedFile saved_file(const std::string& name, const qv::Document& doc) {
  SavedFile s;
  s.path = file_bench_scratch().dir / name;
  auto bytes = qv::cmd::file::to_bytes(doc);
  if (!bytes) std::abort();
  std::FILE* f = std::fopen(s.path.c_str(), "wb");
  if (!f || std::fwrite(bytes->data(), 1, bytes->size(), f) != bytes->size()) std::abort();
  std::fclose(f);
  s.file_bytes = bytes->size();
  auto zip = qv::zip::Archive::open(*bytes);
  if (auto text = zip ? zip->read("document.json") : qv::zip::Result<Bytes>()) s.json_bytes = text->size();
  for (const auto& [id, asset] : doc.assets) {
    if (asset->has_bytes()) s.picture_bytes += asset->bytes->size();
  }
  return s;
}

const SavedFile& book_file() {
  static const SavedFile f = saved_file("book.quorvel", file_bench_story(300, 5000));
  return f;
}
const SavedFile& pictures_file() {
  static const SavedFile f = saved_file("pictures.quorvel", file_bench_pictures());
  return f;
}

std::string file_bench_quoted(const fs::path& p) { return qv::json::to_compact(qv::json::Value(p.string())).value(); }

bool file_bench_run(qv::Session& s, std::string_view name, const std::string& params) {
  return s.execute(name, qv::json::parse(params).value()).has_value();
}

void report(benchmark::State& state, const SavedFile& f, std::size_t peak) {
  state.counters["file_MB"] = double(f.file_bytes) / 1e6;
  state.counters["json_MB"] = double(f.json_bytes) / 1e6;
  state.counters["peak_MB"] = double(peak) / 1e6;
  if (f.json_bytes) state.counters["peak_ratio"] = double(peak) / double(f.json_bytes);
  if (f.picture_bytes)
    state.counters["copies"] = (double(peak) - double(f.file_bytes)) / double(f.picture_bytes);
}

void open_file(benchmark::State& state, const SavedFile& f) {
  const std::string params = "{\"path\": " + file_bench_quoted(f.path) + "}";
  for (auto _ : state) {
    qv::Session s;
    if (!file_bench_run(s, "file.open", params)) state.SkipWithError("file.open failed");
    state.PauseTiming();
    s.docs.clear();  // the document goes outside the time
    state.ResumeTiming();
  }
  const auto peak = qv::bench::peak_added([&] {
    qv::Session s;
    if (!file_bench_run(s, "file.open", params)) std::abort();
  });
  report(state, f, peak.value_or(0));
}

void save_file(benchmark::State& state, const SavedFile& f) {
  qv::Session s;
  if (!file_bench_run(s, "file.open", "{\"path\": " + file_bench_quoted(f.path) + "}")) {
    state.SkipWithError("file.open failed");
    return;
  }
  const std::string params = "{\"path\": " + file_bench_quoted(f.path.string() + ".saved") + "}";
  for (auto _ : state) {
    if (!file_bench_run(s, "file.save", params)) state.SkipWithError("file.save failed");
  }
  const auto peak = qv::bench::peak_added([&] {
    if (!file_bench_run(s, "file.save", params)) std::abort();
  });
  report(state, f, peak.value_or(0));
}

// The native reader and writer alone on the same file, in memory: what the commands add is the
// difference (reading and writing the file, the session's record).
void format_alone(benchmark::State& state, const SavedFile& f, bool open) {
  Bytes bytes(f.file_bytes);
  std::FILE* in = std::fopen(f.path.c_str(), "rb");
  if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) std::abort();
  std::fclose(in);
  auto doc = qv::format::load(bytes);
  if (!doc) std::abort();
  for (auto _ : state) {
    if (open) {
      benchmark::DoNotOptimize(qv::format::load(bytes));
    } else {
      benchmark::DoNotOptimize(qv::format::save(*doc));
    }
  }
  const auto peak = qv::bench::peak_added([&] {
    if (open) {
      auto again = qv::format::load(bytes);
      benchmark::DoNotOptimize(again);
    } else {
      auto again = qv::format::save(*doc);
      benchmark::DoNotOptimize(again);
    }
  });
  report(state, f, peak.value_or(0));
}

void BM_FormatLoadBook(benchmark::State& state) { format_alone(state, book_file(), true); }
BENCHMARK(BM_FormatLoadBook)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_FormatSaveBook(benchmark::State& state) { format_alone(state, book_file(), false); }
BENCHMARK(BM_FormatSaveBook)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_FormatLoadPictures(benchmark::State& state) { format_alone(state, pictures_file(), true); }
BENCHMARK(BM_FormatLoadPictures)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_FormatSavePictures(benchmark::State& state) { format_alone(state, pictures_file(), false); }
BENCHMARK(BM_FormatSavePictures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadPicturesFile(benchmark::State& state) {
  const SavedFile& f = pictures_file();
  for (auto _ : state) benchmark::DoNotOptimize(qv::cmd::file::read_file(f.path));
}
BENCHMARK(BM_ReadPicturesFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of a save: the same bytes written to a new file and flushed, as `dd conv=fsync` does.
void BM_WriteAndFlushPictures(benchmark::State& state) {
  const SavedFile& f = pictures_file();
  const auto bytes = qv::cmd::file::read_file(f.path);
  if (!bytes) std::abort();
  const fs::path out = f.path.string() + ".plain";
  for (auto _ : state) {
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file || std::fwrite(bytes->data(), 1, bytes->size(), file) != bytes->size()) std::abort();
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
  }
}
BENCHMARK(BM_WriteAndFlushPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileOpenBook(benchmark::State& state) { open_file(state, book_file()); }
BENCHMARK(BM_FileOpenBook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileSaveBook(benchmark::State& state) { save_file(state, book_file()); }
BENCHMARK(BM_FileSaveBook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileOpenPictures(benchmark::State& state) { open_file(state, pictures_file()); }
BENCHMARK(BM_FileOpenPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileSavePictures(benchmark::State& state) { save_file(state, pictures_file()); }
BENCHMARK(BM_FileSavePictures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

