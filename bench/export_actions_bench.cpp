// The interface's exports: a PNG of an A4 page at 2 pixels per point through the PNG action, render
// and encoding included (aim under 150 ms), and the PDF action on a 100-page document beside
// "file.exportPdf" run alone with the same arguments (aim: within 5 %). The writer keeps the bytes in
// memory, so the disk does not take part; the PDF action's bytes are checked equal in size to the
// engine's own answer before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/menus/export.hpp"

namespace {

using namespace qv;

json::Value parsed(std::string_view text) { return json::parse(text).value_or(json::Value()); }

// A session holding a document of `pages` A4 pages, each with a text frame and a filled rectangle.
void fill(Session& session, int pages) {
  (void)session.execute("file.new", parsed(R"({"width": 595.276, "height": 841.89, "facingPages": false, "pages": )" +
                                           std::to_string(pages) + "}"));
  for (int p = 0; p < pages; ++p) {
    const std::string spread = std::to_string(p);
    (void)session.execute("frame.create",
                          parsed(R"({"spread": )" + spread + R"(, "rect": [56, 56, 540, 400], "content": "text", )"
                                 R"("text": "Page text for the export, set in the default paragraph style, long enough to wrap over several lines of the frame."})"));
    (void)session.execute("frame.create", parsed(R"({"spread": )" + spread + R"(, "rect": [56, 420, 540, 780]})"));
  }
}

struct Sink {
  std::size_t bytes = 0;
  Services services() {
    Services s;
    s.write = [this](const std::filesystem::path&, std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
      bytes = b.size();
      return {};
    };
    return s;
  }
};

void BM_ExportPngA4(benchmark::State& state) {
  Session session;
  fill(session, 1);
  Sink sink;
  ui::DesignApp app(session, sink.services());
  const json::Value args = parsed(R"({"page": 0, "scale": 2, "path": "page.png"})");
  for (auto _ : state) {
    auto r = menus::export_png(app, args);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.counters["png_bytes"] = static_cast<double>(sink.bytes);
}
BENCHMARK(BM_ExportPngA4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Range 0: "file.exportPdf" alone with the arguments the action sends; 1: the action, which adds
// decoding the answer and handing it to the writer.
void BM_ExportPdf100Pages(benchmark::State& state) {
  Session session;
  fill(session, 100);
  Sink sink;
  ui::DesignApp app(session, sink.services());
  const json::Value engine_args = parsed(R"({"bleed": true, "tagged": true})");
  const json::Value action_args = parsed(R"({"path": "out.pdf"})");
  auto alone = session.execute("file.exportPdf", engine_args);
  auto action = menus::export_pdf(app, action_args);
  if (!alone || !action) {
    state.SkipWithError("the export failed");
    return;
  }
  const std::size_t engine_bytes = base64::decode_lenient(alone->find("base64")->as_string().value_or("")).size();
  if (engine_bytes != sink.bytes) {
    state.SkipWithError("the action wrote other bytes than the engine answered");
    return;
  }
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(session.execute("file.exportPdf", engine_args));
    } else {
      benchmark::DoNotOptimize(menus::export_pdf(app, action_args));
    }
  }
  state.counters["pdf_bytes"] = static_cast<double>(sink.bytes);
  state.SetLabel(state.range(0) == 0 ? "file.exportPdf alone" : "menus::export_pdf");
}
BENCHMARK(BM_ExportPdf100Pages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

