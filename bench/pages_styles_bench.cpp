// The Pages and Styles panels: a frame of the Pages panel over 100 pages with every thumbnail cached
// (aim under 1 ms); the first frame after an edit of those 100 pages, which hands the pages in view to
// the thumbnails' render worker and draws them from their last textures (aim under 50 ms); the slowest
// frame while the thumbnails of the book's pages fill after an edit (aim under 8 ms); and a frame of the
// Paragraph Styles panel over 1,000 styles in 100 groups (aim under 1 ms). Each beside an empty frame
// of the same context, whose cost is the toolkit's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "book_document.hpp"
#include "book_text.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/pages/thumbnails.hpp"
#include "ui/panels/styles.hpp"

namespace {

using namespace qv;

// Letter pages, one to a spread, each with a text frame of its own; the styles when asked.
std::unique_ptr<Session> session_of(std::size_t pages, std::size_t styles) {
  auto s = std::make_unique<Session>();
  json::Object args;
  args.insert_or_assign("pages", json::Value(std::uint64_t{pages}));
  args.insert_or_assign("facingPages", json::Value(false));
  (void)s->execute("file.new", json::Value(std::move(args)));
  for (std::size_t p = 0; p < pages; ++p) {
    json::Array rect;
    for (const double v : {72.0, 72.0, 400.0, 300.0}) rect.push_back(json::Value(v));
    json::Object frame;
    frame.insert_or_assign("rect", json::Value(std::move(rect)));
    frame.insert_or_assign("content", json::Value("text"));
    frame.insert_or_assign("text", json::Value("Page " + std::to_string(p + 1) + " of a long document."));
    frame.insert_or_assign("spread", json::Value(std::uint64_t{p}));
    if (!s->execute("frame.create", json::Value(std::move(frame)))) return nullptr;
  }
  if (styles > 0) {
    DocState& d = *s->active_doc();
    Document doc = *d.document;
    for (std::size_t i = 0; i < styles; ++i) {
      doc.styles_mut().paragraph.push_back(
          styles::ParagraphStyle{.name = "Group " + std::to_string(i % 100) + "/Style " + std::to_string(i)});
    }
    d.document = std::make_shared<const Document>(std::move(doc));
    d.revision += 1;
  }
  return s;
}

// Frames until every thumbnail in view shows the document's revision (the worker renders them between
// frames, as it does while the program waits for its pictures); the slowest frame's time, in ms.
double fill(bench::Frames& f, std::size_t* frames = nullptr) {
  ui::panels::pages::ThumbnailCache& thumbs = ui::panels::pages::thumbnails(f.ctx);
  double slowest = 0;
  do {
    const auto start = std::chrono::steady_clock::now();
    f.frame();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (frames != nullptr) ++*frames;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (thumbs.busy(f.ctx.frame_nr()));
  return slowest;
}

// Arg 0: the empty frame; 1: the panel, its thumbnails all cached.
void BM_PagesPanelWarm(benchmark::State& state) {
  bench::Frames f;
  auto session = session_of(100, 0);
  if (!session) {
    state.SkipWithError("the frames could not be made");
    return;
  }
  ui::DesignApp app(*session, {});
  f.draw = state.range(0) != 0;
  f.in_dock([&](ui::Context& c) { ui::panels::pages::show(app, c, "pages"); });
  for (int i = 0; i < 3; ++i) fill(f);
  for (auto _ : state) f.frame();
  state.counters["renders"] = static_cast<double>(ui::panels::pages::thumbnails(f.ctx).renders());
}
BENCHMARK(BM_PagesPanelWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first frame after an edit: every thumbnail of the new revision missing.
void BM_PagesPanelAfterEdit(benchmark::State& state) {
  bench::Frames f;
  auto session = session_of(100, 0);
  if (!session) {
    state.SkipWithError("the frames could not be made");
    return;
  }
  ui::DesignApp app(*session, {});
  f.in_dock([&](ui::Context& c) { ui::panels::pages::show(app, c, "pages"); });
  fill(f);
  for (auto _ : state) {
    state.PauseTiming();
    session->active_doc()->revision += 1;
    state.ResumeTiming();
    f.frame();
  }
}
BENCHMARK(BM_PagesPanelAfterEdit)->Unit(benchmark::kMillisecond);

// The thumbnails of the book's pages (bench/compose_book's: some 310 A4 pages full of text, of 600)
// filling after an edit, rendered on the worker and uploaded frame after frame within the frame's
// budget until every page in view shows the new revision: the time of the whole fill, with the
// slowest of its frames ("slowestMs", aim under 8 ms) and how many frames it took.
void BM_PagesPanelFilling300(benchmark::State& state) {
  bench::Frames f;
  const std::optional<std::string> text = bench::book_text();
  if (!text) {
    state.SkipWithError("no book text (/usr/share/common-licenses/GPL-3)");
    return;
  }
  auto session = std::make_unique<Session>();
  session->add_document(DocState(bench::book_document(*text), std::nullopt));
  ui::DesignApp app(*session, {});
  f.in_dock([&](ui::Context& c) { ui::panels::pages::show(app, c, "pages"); });
  fill(f);
  double slowest = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    session->active_doc()->revision += 1;
    slowest = std::max(slowest, fill(f, &frames));
  }
  state.counters["slowestMs"] = slowest;
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PagesPanelFilling300)->Unit(benchmark::kMillisecond);

// Arg 0: the empty frame; 1: the Paragraph Styles panel over 1,000 styles.
void BM_StylesPanel(benchmark::State& state) {
  bench::Frames f;
  auto session = session_of(1, 1000);
  if (!session) {
    state.SkipWithError("the frames could not be made");
    return;
  }
  ui::DesignApp app(*session, {});
  f.draw = state.range(0) != 0;
  f.in_dock([&](ui::Context& c) { ui::panels::styles::list(app, c, true); });
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_StylesPanel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace


