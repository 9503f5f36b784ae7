// The menus' per-use costs: dispatching one key press over the whole effective shortcut list (built
// again for every press, as overrides may change between presses), parsing the menu tree
// from its 500 entry strings, the command palette's rows over 2,000 styles and both command tables,
// a headless frame of the window with the palette open over the sample magazine, in English and in
// Deutsch, and frames of the window with the Type menu open (124 entries, each asked for its check
// mark, shortcut and availability every frame; under xvfb-run, where OpenGL is llvmpipe; skipped
// without an X display).
//
// Aims: one press over the whole list under 20 µs; the tree under 200 µs; the palette's rows under
// 1 ms; a frame with the palette open on a search nothing matches within 1.05 × of one with it closed
// ("vs_closed"), in either language; a frame with the Type menu open under 2 ms (the interface pass).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/native.hpp"
#include "kit/theme.hpp"
#include "process_cpu.hpp"
#include "ui/app.hpp"
#include "ui/menus.hpp"
#include "ui/menus/palette.hpp"
#include "ui/menus/shortcuts.hpp"
#include "themed_frames.hpp"
#include "window_frames.hpp"

namespace {

using namespace qv;

// A press no entry matches: every entry of the list is looked at (and parsed when it names the key),
// and no tool is tried (Cmd is held).
void BM_ShortcutPressWholeList(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  ui::DesignApp app(session, {});
  if (state.range(0) != 0) {
    // Overrides of every interface command, so each lookup finds one.
    for (const menus::Menu& m : menus::menu_tree()) {
      for (const menus::Item& item : m.items) {
        if (item.kind == menus::Item::Kind::command)
          app.ui_state.shortcuts[item.command] = "Cmd+Alt+Shift+F20";
      }
    }
  }
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = {{0, 0}, {1440, 900}};
  ui::Modifiers m;
  m.command = m.ctrl = m.alt = m.shift = true;
  in.events.push_back(ui::event::Key{ui::Key::F19, true, false, m});
  ctx.begin_pass(std::move(in));
  std::size_t entries = menus::effective_shortcuts(app.session(), app.ui_state).size();
  for (auto _ : state) {
    menus::shortcuts(app, ctx);
    benchmark::ClobberMemory();
  }
  ctx.end_pass();
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ShortcutPressWholeList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EffectiveShortcuts(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  for (auto _ : state) benchmark::DoNotOptimize(menus::effective_shortcuts(app.session(), app.ui_state));
}
BENCHMARK(BM_EffectiveShortcuts)->Unit(benchmark::kMicrosecond);

void BM_MenuTreeParse(benchmark::State& state) {
  (void)menus::menu_tree();  // the registry's index, built once
  for (auto _ : state) benchmark::DoNotOptimize(menus::parse_menu_tree());
}
BENCHMARK(BM_MenuTreeParse)->Unit(benchmark::kMicrosecond);

// The rows for a search over a document of 2,000 paragraph styles: "" (commands only), a name that
// matches one style, and a text nothing matches, which walks every style and command.
void BM_QuickApplyItems(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  DocState& doc = *session.doc_mut().value();
  Document copy = *doc.document;
  for (int i = 0; i < 2000; ++i) copy.styles_mut().paragraph.push_back(styles::ParagraphStyle{.name = "Body " + std::to_string(i)});
  doc.document = std::make_shared<const Document>(std::move(copy));
  const char* queries[] = {"", "body 1999", "zzz"};
  const char* query = queries[state.range(0)];
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto found = menus::quick_apply_items(session, query);
    rows = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_QuickApplyItems)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A whole headless frame (bars, tool bar, dock, canvas) over the sample magazine with the palette
// closed, open on a search nothing matches (every style and command is looked at), and open on one
// that fills its rows; argument 0 in English, 1 in Deutsch. An open palette's frame reports its
// processor time over the closed one's of the same language ("vs_closed"), so run them together. The
// rows are kept while the search, the language, the styles and the commands stay: an open palette's
// frame draws its modal and rows but walks no styles and no command labels.
double g_closed_palette_seconds[2] = {0, 0};
void BM_FramePaletteOpen(benchmark::State& state) {
  const int language = static_cast<int>(state.range(0));
  const char* searches[] = {nullptr, "zqx", "text"};
  const char* search = searches[state.range(1)];
  Session session;
  ui::DesignApp app(session, {});
  bench::Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    app.logic(c);
    app.ui(c, root);
  };
  if (!app.run("file.newSample", json::Value(json::Object()))) {
    state.SkipWithError("no sample magazine");
    return;
  }
  app.ui_state.language = language == 1 ? "de" : "";
  if (search != nullptr) app.ui_state.palette = search;
  for (int i = 0; i < 30; ++i) f.frame();  // the panels laid out, the page rendered, the palette open
  if (search != nullptr && app.ui_state.palette != std::optional<std::string>(search)) {
    state.SkipWithError("the palette did not stay open on its search");
    return;
  }
  const double seconds = bench::cpu_seconds_per_iteration(state, [&] { f.frame(); });
  if (search == nullptr) {
    g_closed_palette_seconds[language] = seconds;
  } else if (g_closed_palette_seconds[language] > 0) {
    state.counters["vs_closed"] = benchmark::Counter(seconds / g_closed_palette_seconds[language]);
  }
  state.counters["rows"] = static_cast<double>(
      search == nullptr ? 0 : menus::quick_apply_items(session, search, app.ui_state.language).size());
}
BENCHMARK(BM_FramePaletteOpen)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"de", "search"})
    ->Unit(benchmark::kMicrosecond);

// ---- Frames in a window with the Type menu open ----

// The application object over a new document: once the fonts are in, it clicks the Type menu's title
// (found in the widgets it recorded), then times frames from one to the next and the interface pass
// of each (DesignApp::frame_ms) while the menu stays open.
struct MenuFrames : ui::App {
  std::unique_ptr<ui::DesignApp> app;
  std::vector<double>* whole = nullptr;
  std::vector<double>* pass = nullptr;
  std::size_t* rows = nullptr;
  int frames = 0;
  std::chrono::steady_clock::time_point last;

  void raw_input_hook(ui::Context& ctx, ui::RawInput& input) override { app->raw_input_hook(ctx, input); }
  void logic(ui::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    if (frames > 40) {
      whole->push_back(std::chrono::duration<double>(now - last).count());
      pass->push_back(app->frame_state.frame_ms / 1000.0);
    }
    last = now;
    ++frames;
    ctx.set_widget_recording(frames <= 40);
    app->logic(ctx);
    if (whole->size() >= 300) {
      ctx.send_viewport_cmd(ui::viewport_cmd::Close{});
    } else {
      ctx.request_repaint();
    }
  }
  void ui(ui::Context& ctx, ui::Rect root) override {
    app->ui(ctx, root);
    if (frames == 20) {
      for (const ui::WidgetRecord& r : ctx.recorded_widgets()) {
        if (r.role != ui::WidgetRole::MenuItem || r.label != "Type") continue;
        app->control_link.control_input.push_back(ui::event::PointerMoved{r.rect.center()});
        app->control_link.control_input.push_back(
            ui::event::PointerButton{r.rect.center(), ui::PointerButton::Primary, true, {}});
        app->control_link.control_input.push_back(
            ui::event::PointerButton{r.rect.center(), ui::PointerButton::Primary, false, {}});
      }
    }
    if (frames == 40) {
      *rows = 0;
      for (const ui::WidgetRecord& r : ctx.recorded_widgets()) {
        if (r.role == ui::WidgetRole::MenuItem && r.rect.min.y > 22) ++*rows;
      }
    }
  }
};

void BM_FrameTypeMenuOpen(benchmark::State& state, bool interface_pass) {
  static bench::TimedFrames run;
  static std::size_t rows = 0;
  bench::run_window_once(run, [&](ui::CreationContext&) {
    auto session = std::make_unique<Session>();
    (void)session->execute("file.new", json::Object());
    auto frames = std::make_unique<MenuFrames>();
    frames->app = std::make_unique<ui::DesignApp>(std::move(session), Services{});
    frames->app->hooks.install_fonts = [](ui::Context& c, std::string_view language) {
      ui::theme::install_fonts(c, language);
    };
    frames->whole = &run.whole;
    frames->pass = &run.pass;
    frames->rows = &rows;
    return frames;
  });
  if (bench::report_frames(state, run, interface_pass)) {
    state.counters["rows"] = static_cast<double>(rows);  // the Type menu's rows on screen
  }
}
BENCHMARK_CAPTURE(BM_FrameTypeMenuOpen, whole, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
BENCHMARK_CAPTURE(BM_FrameTypeMenuOpen, interface_pass, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

}  // namespace
