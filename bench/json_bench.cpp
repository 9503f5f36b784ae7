#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/detail/json_parse.hpp"
#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/release.hpp"

namespace {

// A document-like text of about 10 MB: spreads of page items with transforms, paths, fills and
// strokes, and stories with long texts and character runs, pretty-printed as the native format is.
const std::string& document_text() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 600);
    std::uniform_real_distribution<float> unit(0, 1);
    qv::json::Writer w;
    w.begin_object();
    w.key("title");
    w.string("Benchmark magazine");
    w.key("nextId");
    w.integer(std::uint64_t{90000});
    w.key("spreads");
    w.begin_array();
    std::uint64_t id = 1;
    for (int s = 0; s < 190; ++s) {
      w.begin_object();
      w.key("id");
      w.integer(id++);
      w.key("items");
      w.begin_array();
      for (int i = 0; i < 40; ++i) {
        w.begin_object();
        w.key("id");
        w.integer(id++);
        w.key("layer");
        w.integer(std::uint64_t{3});
        w.key("name");
        w.string("Frame " + std::to_string(i));
        w.key("xf");
        w.begin_array();
        for (double v : {1.0, 0.0, 0.0, 1.0, coord(rng), coord(rng)}) w.f64(v);
        w.end_array();
        w.key("path");
        w.begin_array();
        for (int a = 0; a < 4; ++a) {
          w.begin_object();
          w.key("p");
          w.begin_array();
          w.f64(coord(rng));
          w.f64(coord(rng));
          w.end_array();
          w.key("kind");
          w.string("Corner");
          w.end_object();
        }
        w.end_array();
        w.key("fill");
        w.begin_object();
        w.key("swatch");
        w.string("[Black]");
        w.key("tint");
        w.f32(unit(rng));
        w.key("overprint");
        w.boolean(false);
        w.end_object();
        w.key("opacity");
        w.f32(1.0f);
        w.key("locked");
        w.boolean(i % 7 == 0);
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }
    w.end_array();
    w.key("stories");
    w.begin_object();
    for (int st = 0; st < 230; ++st) {
      w.key(std::to_string(st + 1));
      w.begin_object();
      w.key("text");
      std::string body;
      for (int k = 0; k < 60; ++k) body += "The quick brown fox jumps over the lazy dog, \xC3\xA9t\xC3\xA9 \"quoted\".\n";
      w.string(body);
      w.key("runs");
      w.begin_array();
      for (int r = 0; r < 20; ++r) {
        w.begin_object();
        w.key("len");
        w.integer(r * 10);
        w.key("over");
        w.begin_object();
        w.key("size");
        w.f64(9.5 + r);
        w.key("tracking");
        w.f32(unit(rng) * 100);
        w.end_object();
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }
    w.end_object();
    w.end_object();
    return *std::move(w).finish();
  }();
  return text;
}

// Each tree is dropped on the releaser thread, as opening a document drops its tree (freeing it is a
// fifth of the parse), in real time so that the releaser's work still counts where it holds the parse
// up. On two cores it took a tenth off the loop's time (medians of six runs: 17.3 ms, against 19.3 ms
// with each tree freed in the loop).
void BM_JsonParseDocument(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto v = qv::json::parse(text);
    benchmark::DoNotOptimize(v);
    if (v) qv::json::release_later(*v);
  }
  qv::base::release_pending();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_JsonParseDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with each tree freed in the loop, as before.
void BM_JsonParseDocumentFreedHere(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto v = qv::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_JsonParseDocumentFreedHere)->Unit(benchmark::kMillisecond)->UseRealTime();

// simdjson's own DOM parse of the same text (its tape, in the parser's buffers kept between runs;
// nothing of this program's tree is built): what a parse costs before anything is made of it.
void BM_SimdjsonDomDocument(benchmark::State& state) {
  const simdjson::padded_string text(document_text());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("simdjson refused the text");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SimdjsonDomDocument)->Unit(benchmark::kMillisecond);

// The reference reader alone (nlohmann's SAX lexer), as every text was read before the fast reader:
// the old figure beside the new one.
void BM_JsonParseDocumentReference(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto v = qv::json::detail::parse_reference(text, {});
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_JsonParseDocumentReference)->Unit(benchmark::kMillisecond);

// Writing the parsed document back with the pretty writer, as saving writes it.
void BM_JsonWriteDocument(benchmark::State& state) {
  const std::string& text = document_text();
  const qv::json::Value tree = *qv::json::parse(text);
  std::size_t written = 0;
  for (auto _ : state) {
    auto out = qv::json::to_pretty(tree);
    written = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(written));
}
BENCHMARK(BM_JsonWriteDocument)->Unit(benchmark::kMillisecond);

// The same into a buffer kept from the previous write, as repeated saves can do.
void BM_JsonWriteDocumentReusedBuffer(benchmark::State& state) {
  const qv::json::Value tree = *qv::json::parse(document_text());
  std::string buffer;
  for (auto _ : state) {
    qv::json::Writer w(std::move(buffer), qv::json::Layout::pretty);
    w.value(tree);
    buffer = *std::move(w).finish();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_JsonWriteDocumentReusedBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
