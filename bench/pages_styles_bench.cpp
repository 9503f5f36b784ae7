// The Pages and Styles panels: a frame of the Pages panel over 100 pages with every thumbnail cached
// (aim under 1 ms); the first frame after an edit of those 100 pages, which hands the pages in view to
// the thumbnails' render worker and draws them from their last textures (aim under 50 ms); the slowest
// frame while the thumbnails of the book's pages fill after an edit (aim under 8 ms); and a frame of the
// Paragraph Styles panel over 1,000 styles in 100 groups (aim under 1 ms). Each beside an empty frame
// of the same context, whose cost is the toolkit's own. Then the whole window's frame with one panel
// or window open after another, over a one-page document and over the book, to show the per-frame
// work that grows with the document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "book_document.hpp"
#include "base/json.hpp"
#include "book_text.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "process_cpu.hpp"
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

// ---- A whole frame over the book with a panel open ----

// The window's whole frame, headless (bars, tool bar, dock, canvas), with the panel, window,
// selection, view setting or turned spread of `kOpened`, over a new one-page document with one text frame (argument 0) and over the
// book of GPL-3 × 80 on its 600 pages (argument 1): the processor time of a steady frame, nothing
// changing between frames. What a frame spends on work that grows with the document shows as the
// book's frame over the small one's ("vs_small", from the same case's run before it: run them
// together); aims: every case under 1 ms over the book, and "vs_small" near 1 where nothing in the
// frame walks the document. The text aids run over the book with a caption of a story of its own on
// every page as well (argument 2: some 600 stories): they look at the stories shown alone, so the aim
// there is the one-story book's frame.
struct Opened {
  const char* name;     // as the benchmark's label shows it
  const char* command;  // what opens it
  const char* params;
};
constexpr Opened kOpened[] = {
    {"idle", nullptr, nullptr},
    {"pages", "window.panel.activate", R"({"panel": "pages"})"},
    {"layers", "window.panel.activate", R"({"panel": "layers"})"},
    {"links", "window.panel.activate", R"({"panel": "links"})"},
    {"paragraphStyles", "window.panel.activate", R"({"panel": "paragraphStyles"})"},
    {"characterStyles", "window.panel.activate", R"({"panel": "characterStyles"})"},
    {"swatches", "window.panel.activate", R"({"panel": "swatches"})"},
    {"preflight", "window.panel.activate", R"({"panel": "preflight"})"},
    {"notes", "window.panel.activate", R"({"panel": "notes"})"},
    {"hyperlinks", "window.panel.activate", R"({"panel": "hyperlinks"})"},
    {"bookmarks", "window.panel.activate", R"({"panel": "bookmarks"})"},
    {"articles", "window.panel.activate", R"({"panel": "articles"})"},
    {"tags", "window.panel.activate", R"({"panel": "tags"})"},
    {"trackChanges", "window.panel.activate", R"({"panel": "trackChanges"})"},
    {"findChange", "app.findChange", "{}"},
    {"storyEditor", "app.storyEditor", R"({"story": 0})"},
    {"caret", "text.select", R"({"story": 0, "anchor": 10, "focus": 10})"},
    {"storySelected", "text.select", R"({"story": 0, "anchor": 0, "focus": -1})"},
    {"flattenerPreview", "view.flattenerPreview", R"({"on": true})"},
    {"turnedSpread", "layout.rotateSpreadView", R"({"spread": -1, "angle": 90})"},
    {"hiddenCharacters", "view.hiddenCharacters", "{}"},
    {"dynamicSpelling", "edit.dynamicSpelling", "{}"},
};

double g_small_frame_seconds[std::size(kOpened)] = {};

void BM_BookFrameWithPanel(benchmark::State& state) {
  const std::size_t which = static_cast<std::size_t>(state.range(0));
  const bool book = state.range(1) != 0;
  const Opened& opened = kOpened[which];
  state.SetLabel(opened.name);
  auto session = std::make_unique<Session>();
  if (book) {
    const std::optional<std::string> text = bench::book_text(bench::kBookTextPath, 80);
    if (!text) {
      state.SkipWithError("no book text (/usr/share/common-licenses/GPL-3)");
      return;
    }
    Document doc = bench::book_document(*text);
    if (state.range(1) == 2) {
      for (std::size_t i = 0; i < doc.spreads.size(); ++i)
        (void)doc.add_text_frame(SpreadRef::doc(i), Rect{72, 790, 540, 820}, LayerId{1},
                                 "A caption of the page, in a few words.", ParaFormat{});
    }
    session->add_document(DocState(std::move(doc), std::nullopt));
  } else {
    (void)session->execute("file.new", json::Value(json::Object()));
    (void)session->execute("frame.create", *json::parse(R"({"rect": [72, 72, 400, 300], "content": "text",
                                                             "text": "A page of a short document."})"));
  }
  ui::DesignApp app(*session, {});
  bench::Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](ui::Context& c, ui::Rect root) {
    app.logic(c);
    app.ui(c, root);
  };
  for (int i = 0; i < 5; ++i) f.frame();
  if (opened.command != nullptr) {
    json::Value params = *json::parse(opened.params);
    if (json::Object* o = params.if_object(); o != nullptr && params.find("story") != nullptr) {
      // The document's first story; a focus of -1 at its end.
      const auto& [story, text] = *session->active_doc()->document->stories.begin();
      o->insert_or_assign("story", json::Value(story.value));
      if (const json::Value* focus = params.find("focus"); focus != nullptr && focus->as_i64() == -1) {
        o->insert_or_assign("focus", json::Value(std::uint64_t{text->text.size()}));
      }
    }
    if (json::Object* o = params.if_object(); o != nullptr && params.find("spread") != nullptr) {
      // A spread of -1: the document's last.
      if (const json::Value* spread = params.find("spread"); spread->as_i64() == -1) {
        o->insert_or_assign("spread", json::Value(std::uint64_t{session->active_doc()->document->spreads.size() - 1}));
      }
    }
    if (auto r = app.run(opened.command, std::move(params)); !r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
  }
  // The page rendered, the panel laid out, the thumbnails and the preflight settled.
  for (int i = 0; i < 60; ++i) {
    f.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The widgets one frame records: what shows that the case drew what it opened.
  f.ctx.set_widget_recording(true);
  f.frame();
  state.counters["widgets"] = static_cast<double>(f.ctx.recorded_widgets().size());
  f.ctx.set_widget_recording(false);
  const double seconds = bench::cpu_seconds_per_iteration(state, [&] { f.frame(); });
  state.counters["cpu_us"] = seconds * 1e6;
  if (!book) {
    g_small_frame_seconds[which] = seconds;
  } else if (g_small_frame_seconds[which] > 0) {
    state.counters["vs_small"] = seconds / g_small_frame_seconds[which];
  }
}
constexpr int opened(std::string_view name) {
  int i = 0;
  while (kOpened[i].name != name) ++i;
  return i;
}
BENCHMARK(BM_BookFrameWithPanel)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kOpened)) - 1, 1), {0, 1}})
    ->Args({opened("idle"), 2})
    ->Args({opened("hiddenCharacters"), 2})
    ->Args({opened("dynamicSpelling"), 2})
    ->ArgNames({"opened", "book"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace


