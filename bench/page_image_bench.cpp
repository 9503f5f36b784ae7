// The canvas's page image, its input and snapping, headless (textures kept in memory):
//
// - a whole 1440 × 900 texture of a text page rendered on the interface thread (aim under 150 ms);
// - keystrokes in a story threaded through 300 pages, from the command to their pixels in the
//   texture (aim under 16 ms, one frame at 60 Hz, for every key), counting those patched in the frame
//   and those handed to the render worker;
// - the canvas's input handling of one frame with the pointer moving over a page (aim under 20 µs);
// - snapping a moving box over 1,000 items and 50 guides (aim under 0.5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "canvas_documents.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "story_document.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/snap.hpp"
#include "ui/app.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/page_image.hpp"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// The story benchmarks' pages of threaded text in a new document's setting (its layer, swatches and
// styles).
Document text_pages(std::size_t pages, std::size_t paragraphs) {
  Session blank;
  if (!blank.execute("file.new", *json::parse(R"({"width": 595.28, "height": 841.89, "pages": 1})"))) std::abort();
  Document doc = *blank.active_doc()->document;
  Document text = bench::document(pages, paragraphs, 0);
  const LayerId layer = doc.layers.at(0).id;
  for (auto& spread : text.spreads) {
    Spread s = *spread;
    for (auto& item : s.items) {
      Item it = *item;
      it.layer = layer;
      item = share(std::move(it));
    }
    spread = share(std::move(s));
  }
  doc.spreads = std::move(text.spreads);
  doc.stories = std::move(text.stories);
  return doc;
}

// The low 32 bits of an FNV-1a digest of the pixels of the pane's last whole render (what went into
// the texture through its band), so that a change of the render path shows whether it drew other bytes.
double whole_render_digest(const ui::canvas::PageTexture& t) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto* p = reinterpret_cast<const unsigned char*>(t.band.pixels.data());
  for (std::size_t i = 0, n = t.band.pixels.size() * sizeof(t.band.pixels[0]); i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return static_cast<double>(h & 0xffffffffu);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The interface over a session, run frame by frame on a fake clock.
struct Canvas {
  Session session;
  ui::DesignApp app{session, Services{}};
  ui::Context ctx;
  double time = 0;
  // The page area 960 × 600 below the rulers: with a quarter of each side beyond every edge, the
  // texture is 1440 × 900 pixels.
  ui::Rect region{{0, 0}, {975, 615}};

  explicit Canvas(Document doc) { session.add_document(DocState(std::move(doc), std::nullopt)); }

  struct Fn final : ui::App {
    std::function<void(ui::Context&, ui::Rect)> fn;
    void ui(ui::Context& c, ui::Rect r) override { fn(c, r); }
  };
  void frame(const std::function<void(ui::Context&)>& body, std::vector<ui::Event> events = {}) {
    ui::RawInput in;
    in.screen_rect = {{0, 0}, {1440, 900}};
    in.time = time += 1.0 / 60.0;
    in.events = std::move(events);
    Fn app_fn;
    app_fn.fn = [&](ui::Context& c, ui::Rect) { body(c); };
    ctx.run(std::move(in), app_fn);
  }
  // One whole canvas frame of the pane.
  void show(std::vector<ui::Event> events = {}) {
    frame([&](ui::Context& c) { ui::canvas::show(app, c, region); }, std::move(events));
  }
  const ui::canvas::TextureCounts& counts() { return app.panes.canvas.page().counts; }
  json::Value run(std::string_view name, std::string_view params) {
    auto r = app.run(name, *json::parse(params));
    if (!r) {
      std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), r.error().c_str());
      std::abort();
    }
    return *r;
  }
};

void BM_PageTextureWhole1440x900(benchmark::State& state) {
  Canvas canvas(text_pages(1, 30));
  canvas.app.hooks.getenv = +[](const char*) -> const char* { return "1"; };  // no worker: every render here
  canvas.show();
  // Zoomed in so that the page's text fills the texture's width.
  ui::View& view = *canvas.app.view_mut();
  view.zoom = 2.4;
  view.origin = {-200, 162.5};
  canvas.show();
  const std::uint64_t before = canvas.counts().full;
  for (auto _ : state) {
    canvas.app.panes.canvas.stale = true;  // as a display command leaves it: the next frame renders whole
    canvas.show();
    state.SetIterationTime(canvas.app.frame_state.render_ms / 1000.0);
  }
  state.counters["digest"] = whole_render_digest(canvas.app.panes.canvas.page());
  const ui::canvas::TextureParams& p = *canvas.app.panes.canvas.page().current;
  if (p.width != 1440 || p.height != 900 || canvas.counts().full - before != static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("not a whole 1440 x 900 render each time");
  }
}
BENCHMARK(BM_PageTextureWhole1440x900)->Unit(benchmark::kMillisecond)->UseManualTime();

// Keystrokes in a story threaded through 300 pages, the caret's page (150) in view: runs of 100
// characters, words of five letters, typed and taken away again by Backspace, so that the paragraph
// gains lines and loses them (every line after it in view moves) as well as rewrapping its own. A
// keystroke's time is its command (composing what it changed) and its frame, which patches the
// damage; for a patch handed to the render worker, until the frame that shows the worker's pixels.
// Counters: keys patched on the interface thread (`patched`), keys handed to the worker (`to_worker`),
// whole renders (`whole`), the slowest keystroke to pixels (`slowest_ms`, aim under 16 ms for every
// key), the slowest of those handed to the worker (`worker_ms`) and of the others (`in_frame_ms`),
// the render time of the patches drawn in the frame (`patch_ms`, mean), and the slowest frame
// (`frame_ms`: a key's command with its frame, or a later frame showing the worker's rows; aim under
// 16 ms). Keys taken without a patch (`adopted`) would say that the caret's page is not in view: the
// row is not measured then. Unless `prepared` is false, the keys are measured once the cache's thread
// has made the composition in part their damage resumes from.
void keystrokes_to_patch(benchmark::State& state, Document doc, bool prepared = true,
                         const std::function<void(Canvas&)>& at_caret = {}) {
  Canvas canvas(std::move(doc));
  canvas.show();
  canvas.run("view.goToPage", R"({"page": 150})");
  canvas.show();
  canvas.run("text.placeCaret", R"({"frame": 249, "point": [200, 100]})");
  if (at_caret) at_caret(canvas);
  int typed = 0;
  bool typing = true;
  const auto keystroke = [&] {
    if (typing) {
      canvas.run("text.insert", ++typed % 6 == 0 ? R"({"text": " "})" : R"({"text": "x"})");
      typing = typed < 100;
    } else {
      canvas.run("text.delete", R"({"forward": false})");
      typing = --typed == 0;
    }
  };
  ui::canvas::PageTexture& texture = canvas.app.panes.canvas.page();
  // The slowest frame of the keys measured.
  double slowest_frame = 0;
  bool measuring = false;
  const auto timed = [&](const auto& frame) {
    const Clock::time_point start = Clock::now();
    frame();
    if (measuring) slowest_frame = std::max(slowest_frame, seconds_since(start));
  };
  // The frames until a patch on the worker is shown on screen, or (`all`) every image on the worker
  // too.
  const auto settle = [&](bool all) {
    const auto out = [&] { return texture.pending_patch && (all || !texture.pending_patch->off_screen); };
    for (int i = 0; i < 5000 && (out() || (all && (texture.pending || texture.arriving))); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      timed([&] { canvas.show(); });
    }
  };
  for (int i = 0; i < 3; ++i) {  // the story composed once, the caches warm
    keystroke();
    canvas.show();
    settle(true);
  }
  // The composition in part that a keystroke's damage resumes from, which the cache makes on its own
  // thread, at a low priority, once the caret shows (the plain story's first 160 frames, taken from
  // the whole composition held, its last frames set again: some 0.3 ms; none for a story it sets
  // whole): until it comes every key's damage sets the whole story again, which for a key that moves
  // the later lines costs some 5 ms of its frame.
  if (prepared) canvas.session.cache->wait_prepared();
  measuring = true;
  const ui::canvas::TextureCounts before = canvas.counts();
  double patch_ms = 0, slowest = 0, slowest_worker = 0, slowest_patched = 0;
  std::uint64_t to_worker = 0, interface_patches = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const std::uint64_t patches = canvas.counts().patches;
    timed([&] {
      keystroke();
      canvas.show();
    });
    // Rows of the patch below the canvas may still be out: they are not the key's pixels on screen.
    const bool on_worker = texture.pending_patch.has_value() && !texture.pending_patch->off_screen;
    if (on_worker) {
      ++to_worker;
    } else if (canvas.counts().patches != patches) {
      ++interface_patches;
      patch_ms += canvas.app.frame_state.render_ms;
    }
    settle(false);
    const double took = seconds_since(start);
    slowest = std::max(slowest, took);
    double& kind = on_worker ? slowest_worker : slowest_patched;
    kind = std::max(kind, took);
    state.SetIterationTime(took);
    settle(true);  // what the key left to the worker off screen, before the next key
  }
  const ui::canvas::TextureCounts& after = canvas.counts();
  state.counters["patched"] = static_cast<double>(interface_patches);
  state.counters["to_worker"] = static_cast<double>(to_worker);
  state.counters["whole"] = static_cast<double>(after.full - before.full + after.submitted - before.submitted);
  state.counters["slowest_ms"] = slowest * 1000;
  state.counters["worker_ms"] = slowest_worker * 1000;
  state.counters["in_frame_ms"] = slowest_patched * 1000;
  state.counters["patch_ms"] = interface_patches ? patch_ms / static_cast<double>(interface_patches) : 0;
  state.counters["frame_ms"] = slowest_frame * 1000;
  state.counters["adopted"] = static_cast<double>(after.adopted - before.adopted);
  // Of the keys patched in the frame, those whose lower rows the worker rendered while the frame
  // rendered the top ones and waited for them.
  state.counters["awaited"] = static_cast<double>(after.awaited - before.awaited);
  if (after.adopted - before.adopted > static_cast<std::uint64_t>(state.iterations()) / 10) {
    state.SkipWithError("keystrokes changed no pixel: the caret's page is not in view");
  }
  // The page in view after the last key rendered whole: its digest (`digest`, exact in
  // --benchmark_format=json), the same before and after a change of the render path that draws alike.
  canvas.app.panes.canvas.stale = true;
  canvas.show();
  state.counters["digest"] = whole_render_digest(texture);
}

void BM_KeystrokeToPatch300Pages(benchmark::State& state) { keystrokes_to_patch(state, text_pages(300, 9000)); }
BENCHMARK(BM_KeystrokeToPatch300Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

// The same keys from just after the caret was placed, as a person typing at once gives them: until
// the cache's thread has made the composition in part, a key that moves the later lines has its
// damage set the whole story on the interface thread, which `slowest_ms` and `frame_ms` would show.
void BM_KeystrokeToPatch300PagesAfterCaret(benchmark::State& state) {
  keystrokes_to_patch(state, text_pages(300, 9000), false);
}
BENCHMARK(BM_KeystrokeToPatch300PagesAfterCaret)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

// The same keys typed just after a cross-reference that shows the very paragraph typed into
// ("Paragraph Text"), from an anchor made at the caret just before it: every key changes what the
// reference shows too, so that the paragraph's lines rewrap with both, and twice as many keys move
// the lines after it.
void BM_KeystrokeToPatch300PagesBesideCrossReference(benchmark::State& state) {
  keystrokes_to_patch(state, text_pages(300, 9000), true, [](Canvas& canvas) {
    const json::Value anchor = canvas.run("anchor.create", R"({"name": "here"})");
    const json::Value* id = anchor.find("id");
    if (!id || !id->as_u64()) std::abort();
    canvas.run("xref.insert", R"({"anchor": )" + std::to_string(*id->as_u64()) + R"(, "format": "Paragraph Text"})");
    canvas.show();
  });
}
BENCHMARK(BM_KeystrokeToPatch300PagesBesideCrossReference)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

// The same keystrokes in a book whose parent spread, applied to every page, shows a running header
// (the page's first heading, a heading every 300 paragraphs: chapters of some ten pages) and the page
// number. A key whose damage were everything would draw the whole view again in its frame (`whole`).
void BM_KeystrokeToPatch300PagesUnderRunningHeader(benchmark::State& state) {
  Document doc = text_pages(300, 9000);
  bench::with_running_header(doc, 300, doc.layers.at(0).id);
  keystrokes_to_patch(state, std::move(doc));
}
BENCHMARK(BM_KeystrokeToPatch300PagesUnderRunningHeader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// A keystroke in a 100-page story with a footnote every fourth paragraph (some five notes a page),
// page 51 in view: a letter typed and taken away by turns, so that the text stays as it was. The
// patch draws again the line typed into, not the pages holding notes. Counter: the patch's render
// time.
void BM_KeystrokeToPatchWithNotes100Pages(benchmark::State& state) {
  Document doc = text_pages(100, 2000);
  {
    Story& story = *doc.story_mut(StoryId{1});
    const std::vector<TextRange> ranges = story.para_ranges();
    for (std::size_t p = ranges.size(); p >= 4; p -= 4)
      story.insert_note(ranges[p - 1].end, "A note of a few words, set at the foot of its column.", ParaFormat{});
  }
  Canvas canvas(std::move(doc));
  canvas.show();
  canvas.run("view.goToPage", R"({"page": 51})");
  canvas.show();
  canvas.run("text.placeCaret", R"({"frame": 150, "point": [200, 100]})");
  bool type = true;
  const auto keystroke = [&] {
    if (type)
      canvas.run("text.insert", R"({"text": "x"})");
    else
      canvas.run("text.delete", R"({"forward": false})");
    type = !type;
  };
  for (int i = 0; i < 4; ++i) {  // the page drawn whole once, the caches warm
    keystroke();
    canvas.show();
  }
  const std::uint64_t patches = canvas.counts().patches, full = canvas.counts().full;
  const std::uint64_t first_rows = canvas.counts().first_rows;
  double patch_ms = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    keystroke();
    canvas.show();
    state.SetIterationTime(seconds_since(start));
    patch_ms += canvas.app.frame_state.render_ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["patch_ms"] = patch_ms / n;
  // Keystrokes patched on the interface thread, and those whose large patch went in part to the
  // worker (first rows drawn at once).
  state.counters["patched"] = static_cast<double>(canvas.counts().patches - patches) / n;
  state.counters["first_rows"] = static_cast<double>(canvas.counts().first_rows - first_rows) / n;
  if (canvas.counts().full != full) state.SkipWithError("a keystroke rendered the whole texture");
}
BENCHMARK(BM_KeystrokeToPatchWithNotes100Pages)->Unit(benchmark::kMillisecond)->UseManualTime();

// handle_input alone, in frames whose pointer moves over a page of text with the selection tool:
// each frame sends the tool a Move.
void BM_HandleInputOneFrame(benchmark::State& state) {
  Canvas canvas(text_pages(1, 30));
  canvas.show();
  const ui::Rect page_area{{15, 15}, {975, 615}};
  ui::Response response;
  response.rect = canvas.region;
  response.hovered = true;
  float x = 300;
  for (auto _ : state) {
    x = x > 600 ? 300 : x + 1;
    double took = 0;
    canvas.frame(
        [&](ui::Context& c) {
          const Clock::time_point start = Clock::now();
          ui::canvas::handle_input(canvas.app, c, response, page_area);
          took = seconds_since(start);
        },
        {ui::event::PointerMoved{ui::Pos2{x, 300}}});
    state.SetIterationTime(took);
  }

}
BENCHMARK(BM_HandleInputOneFrame)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A facing spread of two Letter pages with 1,000 frames in rows and 50 guides; a box dragged among
// them.
void BM_Snap1000Items50Guides(benchmark::State& state) {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread spread = bench::facing_letter_spread();
  for (int g = 0; g < 50; ++g) {
    Guide guide;
    guide.orientation = g % 2 ? Orientation::horizontal : Orientation::vertical;
    guide.position = 13.7 + 23.9 * g;
    Page& page = spread.pages[g % 4 < 2 ? 0 : 1];
    page.guides.push_back(guide);
  }
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const double x = 7.3 + double(i % 40) * 30.1, y = 5.1 + double(i / 40) * 31.3;
    spread.items.push_back(
        share(Item(ItemId{i + 1}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 21.7, y + 19.3}))));
  }
  doc.spreads.push_back(share(std::move(spread)));
  tools::ToolContext ctx;
  ctx.doc = std::make_shared<const Document>(std::move(doc));
  ctx.layout = tools::CanvasLayout::make(*ctx.doc, false);
  ctx.selection.items = {ItemId{500}};
  tools::snap::SnapRequest request;
  request.spread = SpreadRef::doc(0);
  request.moving = {ItemId{500}};
  double dx = 0;
  for (auto _ : state) {
    dx = dx > 40 ? 0 : dx + 0.7;
    request.rect = {400 + dx, 380 + dx / 2, 421.7 + dx, 399.3 + dx / 2};
    benchmark::DoNotOptimize(tools::snap::snap(ctx, request));
  }
  request.rect = {401, 381, 422.7, 400.3};
  const tools::snap::Snap hit = tools::snap::snap(ctx, request);
  state.counters["dx"] = hit.dx;
  state.counters["dy"] = hit.dy;
  state.counters["guides"] = static_cast<double>(hit.guides.size());
}
BENCHMARK(BM_Snap1000Items50Guides)->Unit(benchmark::kMicrosecond);

}  // namespace
