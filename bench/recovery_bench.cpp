// The crash-recovery store. The autosave writes every changed document's entry on the interface
// thread: a 300-page, 100,000-word document and a 20 MB one (a 20 MB embedded picture), each entry
// two files with a flush of the file and of the folder each (aim: 300 ms; above 100 ms the autosave
// should leave the interface thread). Start-up reopens 20 entries; the recovery list reads 1,000.
// The folders go to the temporary folder (TMPDIR, else /tmp): point TMPDIR at the disk to measure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "story_document.hpp"
#include "doc/asset.hpp"
#include "engine/file/bytes.hpp"
#include "engine/recovery/reopen.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"

namespace {

namespace fs = std::filesystem;

struct RecoveryScratch {
  fs::path dir;
  RecoveryScratch() {
    std::string tmpl = (fs::temp_directory_path() / "qv-recovery-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
  }
  ~RecoveryScratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A story document with the layer its frames sit on, so that it opens.
qv::Document story_document(std::size_t pages, std::size_t paragraphs) {
  qv::Document doc = qv::bench::document(pages, paragraphs, 0);
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  doc.next_id = 1'000'000;
  return doc;
}

qv::Document book() { return story_document(300, 5000); }  // 20 words a paragraph: 100,000 words

qv::Document picture_document() {
  qv::Document doc = story_document(1, 1);
  qv::Asset::Bytes bytes(20 * 1000 * 1000);
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = std::uint8_t(x);
  }
  bytes[0] = 0xff, bytes[1] = 0xd8;
  qv::Asset a;
  a.id = qv::AssetId{900'000};
  a.name = "picture.jpg";
  a.mime = "image/jpeg";  // stored, as pictures are
  a.bytes = qv::share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, qv::share(std::move(a)));
  qv::Item item(qv::ItemId{900'001}, doc.layers.front().id, qv::Shape::rectangle, qv::shapes::rectangle({0, 0, 100, 100}));
  qv::Graphic g;
  g.asset = qv::AssetId{900'000};
  item.content = qv::Content(g);
  if (!doc.insert_item(qv::SpreadRef::doc(0), std::move(item))) std::abort();
  return doc;
}

void save_tracked_of(benchmark::State& state, const qv::Document& doc) {
  const RecoveryScratch scratch;
  qv::Session session;
  qv::DocState d(doc, std::nullopt);
  d.saved = std::make_shared<const qv::Document>(doc);  // unsaved changes
  session.add_document(std::move(d));
  for (auto _ : state) {
    const auto n = qv::recovery::save_tracked(session, scratch.dir);
    if (!n || *n != 1) {
      state.SkipWithError(n ? "nothing written" : n.error().message().c_str());
      break;
    }
  }
  const auto size = fs::file_size(qv::recovery::files(scratch.dir, session.docs[0].uid).first);
  state.counters["MB"] = static_cast<double>(size) / 1e6;
  session.docs.clear();  // keep the entry out of the timing of the next benchmark's clean-up
}

void BM_SaveTracked300Pages100kWords(benchmark::State& state) { save_tracked_of(state, book()); }
BENCHMARK(BM_SaveTracked300Pages100kWords)->Unit(benchmark::kMillisecond);

void BM_SaveTracked20MB(benchmark::State& state) { save_tracked_of(state, picture_document()); }
BENCHMARK(BM_SaveTracked20MB)->Unit(benchmark::kMillisecond);

// The document serialised alone, the share of the save that is not file work.
void BM_Serialise300Pages100kWords(benchmark::State& state) {
  const qv::Document doc = book();
  for (auto _ : state) benchmark::DoNotOptimize(qv::cmd::file::to_bytes(doc));
}
BENCHMARK(BM_Serialise300Pages100kWords)->Unit(benchmark::kMillisecond);

// The autosave as the frame runs it: "file.recovery.save" on the interface thread over a 100-page
// document changed since its last save (aim: under 100 ms, else it should leave the interface thread).
void BM_AutosaveOnTheFrame100Pages(benchmark::State& state) {
  const RecoveryScratch scratch;
  qv::Session session;
  session.recovery_dir = scratch.dir;
  const qv::Document doc = story_document(100, 1700);
  qv::DocState d(doc, std::nullopt);
  d.saved = std::make_shared<const qv::Document>(doc);
  session.add_document(std::move(d));
  for (auto _ : state) {
    state.PauseTiming();
    session.docs[0].document = std::make_shared<const qv::Document>(*session.docs[0].document);  // a change
    ++session.docs[0].revision;
    state.ResumeTiming();
    if (auto r = session.execute("file.recovery.save", qv::json::Object()); !r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
  }
  session.docs.clear();
}
BENCHMARK(BM_AutosaveOnTheFrame100Pages)->Unit(benchmark::kMillisecond);

// Reopening 20 entries of a few pages each; every round reopens the entries the round before wrote
// under new numbers (the session is dropped without closing, as a crash would).
void BM_Open20Entries(benchmark::State& state) {
  const RecoveryScratch scratch;
  const std::vector<std::uint8_t> bytes = qv::cmd::file::to_bytes(story_document(4, 40)).value();
  for (int i = 1; i <= 20; ++i)
    if (!qv::recovery::publish_recovery_file(qv::recovery::files(scratch.dir, i).first, bytes, false)) std::abort();
  for (auto _ : state) {
    qv::Session session;
    const auto opened = qv::recovery::open(session, scratch.dir);
    if (!opened || opened->size() != 20) std::abort();
    state.PauseTiming();
    session.docs.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open20Entries)->Unit(benchmark::kMillisecond);

void BM_List1000Entries(benchmark::State& state) {
  const RecoveryScratch scratch;
  qv::Document doc;
  doc.title = "Entry";
  const qv::DocState d(doc, fs::path("/home/someone/Documents/Brochure.quorvel"));
  const std::string meta = qv::recovery::metadata_text(d, 1'766'000'000);
  for (int i = 1; i <= 1000; ++i) {
    const auto [doc_file, meta_file] = qv::recovery::files(scratch.dir, i);
    if (!qv::recovery::publish_recovery_file(doc_file, std::vector<std::uint8_t>{'x'}, false)) std::abort();
    if (!qv::recovery::publish_recovery_file(
            meta_file, std::span(reinterpret_cast<const std::uint8_t*>(meta.data()), meta.size()), false))
      std::abort();
  }
  for (auto _ : state) {
    const auto entries = qv::recovery::list(scratch.dir);
    if (entries.size() != 1000) std::abort();
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_List1000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

