// The Glyphs panel over a face of 45,000 characters (Noto Sans CJK JP, Debian's fonts-noto-cjk) and a
// Latin one (the compiled-in Source Serif 4): a frame with the grid image held (aim well under 1 ms),
// a frame while a query is typed over the CJK face (each frame a new query: the list filtered anew
// and a new image begun), the worst frame while a CJK grid is built in steps (aim under 16 ms, the
// budget being 6 ms), and beside it the renderer's one call for the same 1,200 CJK cells, which is
// what a frame would pay if the image were made whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/memory.hpp"
#include "render/font_preview.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/panels/glyphs/grid.hpp"
#include "ui/testing/harness.hpp"

namespace {

using namespace qv;

constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kCjkFamily = "Noto Sans CJK JP";

// The compiled-in fonts and the faces of the Noto CJK collection, made once.
fonts::FontDb& database() {
  static fonts::FontDb* db = [] {
    auto* made = new fonts::FontDb();
    std::ifstream in(kNotoCjk, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto faces = fonts::load_faces_from_bytes(bytes)) made->add_faces(*faces);
    return made;
  }();
  return *db;
}

struct GlyphFrames {
  bench::Frames f;
  ui::testing::CommandRecorder rec{{"type.selectionAttrs", "text.insert"}};
  ui::DesignApp app{rec.session(), {}};
  GlyphFrames(std::string family, std::string style) {
    rec.session().cache = std::make_shared<compose::cache::Cache>(database());
    rec.session().add_document(DocState(Document{}, std::nullopt));
    f.ctx.memory().insert_temp(ui::Id::from_name("glyphs_panel"),
                               ui::panels::glyphs::State{std::move(family), std::move(style), "", {}});
    f.in_dock([this](ui::Context& c) { ui::panels::glyphs::show(app, c); });
  }
  void query(std::string q) {
    auto* s = f.ctx.memory().get_temp_mut<ui::panels::glyphs::State>(ui::Id::from_name("glyphs_panel"));
    if (s != nullptr) s->query = std::move(q);
  }
};

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Arg 0: the empty frame; 1: Source Serif 4 with its image held; 2: Noto Sans CJK JP with its image
// held; 3: the CJK face while a query is typed (two queries in turn, each a new list).
void BM_GlyphsPanelFrame(benchmark::State& state) {
  const bool cjk = state.range(0) >= 2;
  GlyphFrames g(cjk ? kCjkFamily : "Source Serif 4", "Regular");
  g.f.draw = state.range(0) != 0;
  for (int i = 0; i < 400; ++i) g.f.frame();  // every image complete
  bool flip = false;
  int typed = 0;
  for (auto _ : state) {
    if (state.range(0) == 3) {
      flip = !flip;
      // Codes of digits only, each a new list: every listed character's code is searched.
      g.query(flip ? "4E" + std::to_string(10 + typed % 80) : "5" + std::to_string(100 + typed % 800));
      ++typed;
    }
    g.f.frame();
  }
}
BENCHMARK(BM_GlyphsPanelFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// A fresh panel on the CJK face: its first frame lists the face's 45,000 characters and begins the
// image; the frames after render it in steps. Counters: the worst frame and the frames it took.
void BM_GlyphsPanelBuildCjk(benchmark::State& state) {
  double worst = 0;
  double frames = 0;
  double first = 0;
  for (auto _ : state) {
    GlyphFrames g(kCjkFamily, "Regular");
    // The interface's own first frames (its font atlas) before the panel's.
    g.f.draw = false;
    for (int i = 0; i < 3; ++i) g.f.frame();
    g.f.draw = true;
    ui::panels::glyphs::GridImages& images = ui::panels::glyphs::grid_images(g.f.ctx);
    std::size_t steps = 0;
    int n = 0;
    for (; n < 1000; ++n) {
      const auto t = std::chrono::steady_clock::now();
      g.f.frame();
      const double ms = ms_since(t);
      if (n == 0) first = std::max(first, ms);
      worst = std::max(worst, ms);
      if (n > 0 && images.steps() == steps) break;  // nothing left to render
      steps = images.steps();
    }
    frames = n;
  }
  state.counters["worst frame ms"] = worst;
  state.counters["first frame ms"] = first;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_GlyphsPanelBuildCjk)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole grid of the CJK face's first 1,200 listed characters, nine columns of 30 pixels, in one
// call of the renderer.
void BM_GlyphGridCjkWhole(benchmark::State& state) {
  const fonts::ScopedFonts view = database().scoped(0);
  const fonts::FaceRef face = view.face(kCjkFamily, "Regular");
  std::vector<std::pair<char32_t, std::uint32_t>> map = face->chars();
  const std::vector<char32_t> chars = ui::panels::glyphs::find_glyphs(ui::panels::glyphs::listable(map), "");
  for (auto _ : state) {
    const Rendered r = glyphs::glyph_grid(view, kCjkFamily, "Regular", chars, 9, 30, {242, 242, 242, 255});
    benchmark::DoNotOptimize(r.pixels.data());
  }
  state.counters["cells"] = static_cast<double>(chars.size());
}
BENCHMARK(BM_GlyphGridCjkWhole)->Unit(benchmark::kMillisecond);

// The face's character map listed and filtered: what a face change (Arg 0) and a keystroke in the
// search field (Arg 1, the query "4E0") cost once.
void BM_GlyphListCjk(benchmark::State& state) {
  const fonts::ScopedFonts view = database().scoped(0);
  const fonts::FaceRef face = view.face(kCjkFamily, "Regular");
  const std::vector<char32_t> listed = ui::panels::glyphs::listable(face->chars());
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(ui::panels::glyphs::listable(face->chars()).size());
    } else {
      benchmark::DoNotOptimize(ui::panels::glyphs::find_glyphs(listed, "4E0").size());
    }
  }
  state.counters["characters"] = static_cast<double>(listed.size());
}
BENCHMARK(BM_GlyphListCjk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
