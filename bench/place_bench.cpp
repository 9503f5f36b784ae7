// Placing into the 300-page, 100,000-word document: a snippet of 500 items (100 stories, 50 pictures)
// (aim: 50 ms), one page of another such document with its reading (aim: 400 ms), and a 24-megapixel
// JPEG read from its file and placed (aim: 20 ms, the file's bytes held once: the asset keeps the
// buffer the file was read into, checked on every run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/file/place.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"
#include "geom/shapes.hpp"
#include "images/jpeg.hpp"
#include "story_document.hpp"

namespace {

namespace fs = std::filesystem;
using qv::cmd::file::PlacedFile;

// Gives the document that all three benchmarks place into, and that the layout page benchmark also
// saves as its source, so a change of size here moves every timing below.
qv::Document book() {
  qv::Document doc = qv::bench::document(300, 5000, 0);  // 20 words a paragraph: 100,000 words
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  doc.next_id = 1'000'000;
  return doc;
}

// 500 items on one page: 100 text frames of their own stories, 50 frames of distinct small pictures,
// 350 rectangles.
std::vector<std::uint8_t> snippet_bytes() {
  // Every object takes its id from the one counter by pre-increment, so items, stories and assets
  // never share a number: the first frame is item 11 and its story is 12.
  qv::Document doc;
  qv::Layer layer;
  layer.id = qv::LayerId{1};
  doc.layers.push_back(layer);
  qv::Spread spread;
  qv::Page page;
  page.width = 612;
  page.height = 792;
  spread.pages.push_back(page);
  std::uint64_t id = 10;
  for (int i = 0; i < 500; ++i) {
    // A grid of 25 columns and 20 rows. Item 499 lands at x = 24 * 24 = 576 and y = 19 * 38 = 722,
    // so its box ends at 596 by 752, inside the 612 by 792 page. The steps of 24 and 38 exceed the
    // box of 20 by 30, so no two items overlap.
    const double x = (i % 25) * 24, y = (i / 25) * 38;
    qv::Item item(qv::ItemId{++id}, qv::LayerId{1}, qv::Shape::rectangle, qv::shapes::rectangle({x, y, x + 20, y + 30}));
    if (i < 100) {
      const qv::StoryId story{++id};
      qv::Story s = qv::Story::with_text(story, "A short caption of a few words, number " + std::to_string(i), {});
      // Story and frame name each other: the story lists the item's id here, and the item's
      // content gets the story's id below. Keep both sides in step when changing either.
      s.frames.edit().push_back(item.id);
      doc.stories.insert_or_assign(story, qv::share(std::move(s)));
      item.content = qv::TextFrame{story, {}};
    } else if (i < 150) {
      qv::Asset a;
      a.id = qv::AssetId{++id};
      a.name = "pic" + std::to_string(i) + ".png";
      a.mime = "image/png";
      // Each picture is 2,000 bytes of the value i, which runs from 100 to 149, so no two assets
      // hold equal bytes.
      a.bytes = qv::share(qv::Asset::Bytes(2000, std::uint8_t(i)));
      qv::Graphic g;
      g.asset = a.id;
      g.size = {20, 30};
      doc.assets.insert_or_assign(a.id, qv::share(std::move(a)));
      item.content = g;
    }
    spread.items.push_back(qv::share(std::move(item)));
  }
  doc.spreads.push_back(qv::share(std::move(spread)));
  doc.next_id = id;
  auto bytes = qv::format::save(doc);
  if (!bytes) std::abort();
  return std::move(*bytes);
}

// A session with one open document, and a second handle on that document as it was before any
// command ran.
struct Fixture {
  qv::Session session;
  qv::DocPtr start;
  explicit Fixture(qv::Document doc) {
    session.prefs.smart_text_reflow = false;
    session.add_document(qv::DocState(std::move(doc), std::nullopt));
    start = session.active_doc()->document;
  }
  // Puts back the document pointer and clears the selection, nothing else in the session. This
  // costs no copy of the book, but it relies on a command giving the session a new document and
  // leaving the one behind `start` unchanged.
  void reset() {
    session.docs[0].document = start;
    session.docs[0].selection = {};
  }
};

void BM_SnippetPlace500Items(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = snippet_bytes();
  Fixture f(book());
  for (auto _ : state) {
    auto r = qv::cmd::file::snippet_place_bytes(f.session, {}, bytes);
    if (!r) std::abort();
    // Without the reset each run would place into a document already holding the earlier snippets.
    // It stays off the clock, while `r` is destroyed at the end of the loop body, after timing
    // resumes.
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnippetPlace500Items)->Unit(benchmark::kMillisecond);

void BM_PlaceLayoutPageOfBook(benchmark::State& state) {
  auto saved = qv::format::save(book());
  if (!saved) std::abort();
  const std::vector<std::uint8_t> bytes = std::move(*saved);
  // The book is built a second time as the target; the first one lives on only as the saved bytes.
  Fixture f(book());
  qv::json::Object o;
  o.insert_or_assign("layoutPage", qv::json::Value(std::uint64_t{150}));
  const qv::json::Value params(std::move(o));
  for (auto _ : state) {
    auto r = qv::cmd::file::place_layout_page(f.session, params, bytes, "book.quorvel");
    if (!r) std::abort();
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PlaceLayoutPageOfBook)->Unit(benchmark::kMillisecond);

void BM_FilePlaceJpeg24MP(benchmark::State& state) {
  constexpr std::uint32_t w = 6000, h = 4000;
  // 6000 * 4000 * 3 = 72,000,000 bytes of RGB, filled by a fixed formula so that each run encodes
  // the same picture.
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 7) ^ (i >> 11));
  const auto jpeg = qv::images::encode_jpeg_rgb(rgb, w, h, 85);
  if (!jpeg) std::abort();
  const fs::path path = fs::temp_directory_path() / "qv_place_bench.jpg";
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // the loop opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  Fixture f(book());
  for (auto _ : state) {
    // The read is part of the command.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the file's size; the seek back to 0 must
    // come before the read.
    std::vector<std::uint8_t> read(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(read.data()), std::streamsize(read.size()));
    // The vector is moved, so the shared pointer owns the very buffer the file was read into.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(read));
    const PlacedFile file{bytes, "photo.jpg", path.string()};
    auto r = qv::cmd::file::place_file(f.session, {}, file);
    if (!r) std::abort();
    state.PauseTiming();
    // The asset is looked up by the id in the command's result. This has to come before the reset,
    // which puts back a document without that asset.
    const qv::Asset& a = **f.session.active_doc()->document->assets.get(qv::AssetId{*r->find("asset")->as_u64()});
    // Compares the pointers, not the contents: an equal copy in another buffer would abort too.
    if (a.bytes != bytes) std::abort();  // one copy of the bytes
    f.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = double(jpeg->size()) / 1e6;
  fs::remove(path);
}
BENCHMARK(BM_FilePlaceJpeg24MP)->Unit(benchmark::kMillisecond);

}  // namespace
