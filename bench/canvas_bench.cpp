// The canvas and the tools' context: the canvas layout and a tool's context of a long document (built
// for every tool call and canvas frame), an item's outline on screen, and whole frames of a page of
// 500 items with their edges in a window (under xvfb-run, where OpenGL is llvmpipe; skipped without
// an X display).
//
// Aims: layout and context of 500 spreads under 0.3 ms; the outline of a 200-anchor curve at zoom 8
// under 20 µs; a frame of 500 visible items with edges under 4 ms; guide_at over 10,000 guides under
// 0.2 ms; a frame with rulers, page decorations, 500 guides and hidden characters of a 100-page story
// under 4 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "canvas_documents.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "ui/app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "story_document.hpp"
#include "kit/native.hpp"
#include "kit/theme.hpp"
#include "window_frames.hpp"

namespace {

using namespace qv;

// `spreads` facing spreads of two Letter pages, each with a few frames; one in ten turned a quarter.
Document long_document(std::size_t spreads, std::size_t items_on_first = 4) {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  std::uint64_t id = 1;
  for (std::size_t s = 0; s < spreads; ++s) {
    Spread spread = bench::facing_letter_spread();
    if (s % 10 == 9) {
      for (Page& page : spread.pages) page.view_rotation = 1;
    }
    const std::size_t items = s == 0 ? items_on_first : 4;
    for (std::size_t i = 0; i < items; ++i) {
      const double x = 20 + double(i % 25) * 46, y = 20 + double(i / 25) * 37;
      Item item(ItemId{id++}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 40, y + 30}));
      if (i % 2) item.object_style = "[Basic Graphics Frame]";
      spread.items.push_back(share(std::move(item)));
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  return doc;
}

void BM_CanvasLayout500(benchmark::State& state) {
  const Document doc = long_document(500);
  for (auto _ : state) benchmark::DoNotOptimize(tools::CanvasLayout::make(doc, false));
}
BENCHMARK(BM_CanvasLayout500)->Unit(benchmark::kMicrosecond);

// What every tool call costs before the tool runs: the session builds the context (the selection
// copied, the layout made) and asks the current tool.
void BM_ToolContext500(benchmark::State& state) {
  Session session;
  session.add_document(DocState(long_document(500), std::nullopt));
  session.active_doc()->selection.items = {ItemId{1}, ItemId{2}, ItemId{3}};
  const tools::ViewOptions view;
  for (auto _ : state) benchmark::DoNotOptimize(session.overlays(view));
}
BENCHMARK(BM_ToolContext500)->Unit(benchmark::kMicrosecond);

// The context's own lookups on that document: the item under a point on the last spread, and the
// selection's box.
void BM_ContextLookups500(benchmark::State& state) {
  tools::ToolContext ctx;
  ctx.doc = std::make_shared<const Document>(long_document(500));
  ctx.layout = tools::CanvasLayout::make(*ctx.doc, false);
  ctx.selection.items = {ItemId{1}, ItemId{2}};
  const Point last = ctx.layout->slots.back().xf.apply({35, 30});
  for (auto _ : state) {
    benchmark::DoNotOptimize(ctx.hit(last));
    benchmark::DoNotOptimize(ctx.selection_bounds());
  }
}
BENCHMARK(BM_ContextLookups500)->Unit(benchmark::kMicrosecond);

// A wave of 200 smooth anchors 10 points apart with handles of a third of that.
Item wave_item() {
  SubPath wave;
  for (int i = 0; i < 200; ++i) {
    const double x = i * 10.0, y = i % 2 ? 8.0 : 0.0;
    wave.anchors.push_back(Anchor::with_handles({x, y}, {x - 3.3, y}, {x + 3.3, y}));
  }
  PathData path;
  path.subpaths = {wave};
  return Item(ItemId{1}, LayerId{1}, Shape::path, std::move(path));
}

// The whole wave at zoom 8: 16,000 screen points long.
void BM_PathScreen200(benchmark::State& state) {
  const Item item = wave_item();
  const ui::canvas::Xf xf{{-50, -50}, {15, 15}, 8, {727.5, 450}, 0};
  for (auto _ : state) benchmark::DoNotOptimize(ui::canvas::path_screen(item, xf, Affine::identity()));
  // The points' bits, so that a faster outline is shown to draw the same one.
  const ui::canvas::Polylines lines = ui::canvas::path_screen(item, xf, Affine::identity());
  std::uint64_t digest = 1469598103934665603ull;
  std::size_t points = 0;
  for (const auto& line : lines) {
    points += line.size();
    for (const ui::Pos2 p : line) {
      std::uint32_t b[2];
      std::memcpy(b, &p, sizeof b);
      digest = (digest ^ b[0]) * 1099511628211ull;
      digest = (digest ^ b[1]) * 1099511628211ull;
    }
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["digest"] = static_cast<double>(digest % 1000000007);
}
BENCHMARK(BM_PathScreen200)->Unit(benchmark::kMicrosecond);

// The same curve drawn into a canvas of 1425 × 885 points, as the frame draws it: what lies
// outside the canvas is not flattened.
void BM_PathScreen200Visible(benchmark::State& state) {
  const Item item = wave_item();
  const ui::canvas::Xf xf{{-50, -50}, {15, 15}, 8, {727.5, 450}, 0};
  const ui::Rect visible{{15, 15}, {1440, 900}};
  std::size_t points = 0;
  for (auto _ : state) {
    const ui::canvas::Polylines lines = ui::canvas::path_screen(item, xf, Affine::identity(), visible);
    points = lines.empty() ? 0 : lines[0].size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PathScreen200Visible)->Unit(benchmark::kMicrosecond);

// ---- Frames in a window ----

// The application object over a document of 500 frames on its first spread (a tenth of them
// selected), timing frames from one to the next once the fonts and the first fit are done, and the
// interface pass of each (DesignApp::frame_ms).
struct FrameTimer : ui::App {
  std::unique_ptr<ui::DesignApp> app;
  int frames_to_time = 300;
  std::vector<double>* whole = nullptr;
  std::vector<double>* pass = nullptr;
  int frames = 0;
  std::chrono::steady_clock::time_point last;

  void logic(ui::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    if (frames > 10) {
      whole->push_back(std::chrono::duration<double>(now - last).count());
      pass->push_back(app->frame_state.frame_ms / 1000.0);
    }
    last = now;
    ++frames;
    app->logic(ctx);
    if (static_cast<int>(whole->size()) >= frames_to_time) {
      ctx.send_viewport_cmd(ui::viewport_cmd::Close{});
    } else {
      ctx.request_repaint();
    }
  }
  void ui(ui::Context& ctx, ui::Rect root) override { app->ui(ctx, root); }
};

// Frames of the window over a document with `items` frames on its first spread, every `stride`-th one
// selected: the whole frame, or the interface pass of it. The window runs once per item count and
// stride; its frames are reported one by one.
void BM_CanvasFrame(benchmark::State& state, int items, bool interface_pass, int stride = 10) {
  static std::map<std::pair<int, int>, bench::TimedFrames> runs;
  bench::TimedFrames& run = runs[{items, stride}];
  bench::run_window_once(run, [&](ui::CreationContext&) {
    auto session = std::make_unique<Session>();
    session->add_document(DocState(long_document(2, static_cast<std::size_t>(items)), std::nullopt));
    DocState& doc = *session->active_doc();
    for (std::uint64_t id = 1; id <= static_cast<std::uint64_t>(items); id += static_cast<std::uint64_t>(stride)) {
      doc.selection.items.push_back(ItemId{id});
    }
    auto timer = std::make_unique<FrameTimer>();
    timer->app = std::make_unique<ui::DesignApp>(std::move(session), Services{});
    timer->app->hooks.install_fonts = [](ui::Context& c, std::string_view language) {
      ui::theme::install_fonts(c, language);
    };
    timer->whole = &run.whole;
    timer->pass = &run.pass;
    return timer;
  });
  bench::report_frames(state, run, interface_pass);
}
BENCHMARK_CAPTURE(BM_CanvasFrame, items_500, 500, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK_CAPTURE(BM_CanvasFrame, items_500_interface_pass, 500, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
// All 500 selected: the selection layer's outlines and box over what a tenth of them cost.
BENCHMARK_CAPTURE(BM_CanvasFrame, items_500_all_selected_interface_pass, 500, true, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
// The pages alone, the floor the items add to.
BENCHMARK_CAPTURE(BM_CanvasFrame, items_0, 0, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);


// The guide under the pointer on a page of 10,000 guides, the one found last.
void BM_GuideAt10000(benchmark::State& state) {
  Document doc = long_document(1);
  Spread s = *doc.spreads[0];
  for (int i = 0; i < 10000; ++i) {
    Guide g;
    g.orientation = i % 2 ? Orientation::horizontal : Orientation::vertical;
    g.position = 0.05 * i;
    s.pages[0].guides.push_back(g);
  }
  doc.spreads[0] = share(std::move(s));
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, false);
  const ui::canvas::Xf xf{{-700, -100}, {15, 15}, 1, {700, 450}, 0};
  const ui::Pos2 far = xf.to_screen(layout.slots[0].xf.apply({600, 700}));
  for (auto _ : state) benchmark::DoNotOptimize(ui::canvas::guide_at(doc, layout, xf, far));
}
BENCHMARK(BM_GuideAt10000)->Unit(benchmark::kMicrosecond);

// Frames of the window over a 100-page story with rulers, margins, three columns, bleed, the baseline
// grid, `guides` guides on the first page (500; none shows what they cost llvmpipe to fill) and
// hidden characters shown.
void BM_MarkedFrame(benchmark::State& state, int guides) {
  static std::map<int, bench::TimedFrames> runs;
  bench::TimedFrames& run = runs[guides];
  bench::run_window_once(run, [&](ui::CreationContext&) {
    Document doc = bench::document(100, 700, 0);
    doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    doc.settings.bleed = {9, 9, 9, 9};
    doc.settings.baseline_grid.view_threshold = 0;
    for (Shared<Spread>& shared : doc.spreads) {
      Spread s = *shared;
      s.pages[0].margins = {36, 36, 36, 36};
      s.pages[0].columns.count = 3;
      if (&shared == &doc.spreads.front()) {
        for (int i = 0; i < guides; ++i) {
          Guide g;
          g.orientation = i % 2 ? Orientation::horizontal : Orientation::vertical;
          g.position = 1.1 * i;
          s.pages[0].guides.push_back(g);
        }
      }
      shared = share(std::move(s));
    }
    auto session = std::make_unique<Session>();
    session->add_document(DocState(std::move(doc), std::nullopt));
    auto timer = std::make_unique<FrameTimer>();
    timer->app = std::make_unique<ui::DesignApp>(std::move(session), Services{});
    timer->app->hooks.install_fonts = [](ui::Context& c, std::string_view language) {
      ui::theme::install_fonts(c, language);
    };
    timer->app->ui_state.hidden_characters = true;
    timer->app->ui_state.baseline_grid = true;
    timer->whole = &run.whole;
    timer->pass = &run.pass;
    return timer;
  });
  bench::report_frames(state, run, false);
}
BENCHMARK_CAPTURE(BM_MarkedFrame, guides_500, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
BENCHMARK_CAPTURE(BM_MarkedFrame, guides_0, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

}  // namespace
