// The font menu and the Character panel: a frame of the font menu open over 2,000 families (aim under
// 1 ms), the menu's sample line at 36 pixels (aim 200 µs), and a frame of the Character panel (aim
// 0.3 ms). Each panel frame is given beside an empty frame of the same context, whose cost is the
// toolkit's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "render/font_preview.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/properties/text_panels.hpp"
#include "ui/testing/harness.hpp"

namespace {

using namespace qv;

// A database of the compiled-in fonts and `extra` families named after the fallback face.
std::unique_ptr<fonts::FontDb> families_db(std::size_t extra) {
  auto db = std::make_unique<fonts::FontDb>();
  const fonts::FaceRef base = db->fallback_face();
  std::vector<fonts::FaceRef> faces;
  for (std::size_t i = 0; i < extra; ++i) {
    auto f = fonts::FontFace::load_named(base->file(), base->index(), "Family " + std::to_string(i), "Regular",
                                         fonts::FontSource{});
    if (f) faces.push_back(*f);
  }
  db->add_faces(faces);
  return db;
}

struct TextFrames {
  bench::Frames f;
  std::unique_ptr<fonts::FontDb> db;
  ui::testing::CommandRecorder rec{{"type.selectionAttrs", "type.char", "prefs.set"}};
  ui::DesignApp app{rec.session(), {}};
  std::function<void(ui::Context&)> body;
  explicit TextFrames(std::size_t families) : db(families_db(families)) {
    rec.session().cache = std::make_shared<compose::cache::Cache>(*db);
    Document doc;
    doc.swatches = swatch::default_swatches();
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
    rec.answer("type.selectionAttrs",
               json::parse(R"({"char": {"fontFamily": "Source Sans 3", "fontStyle": "Regular", "size": 12,
                   "leading": {"kind": "auto"}, "tracking": 0, "fill": "[Black]", "underline": true,
                   "otfFeatures": []}, "para": {"autoLeading": 1.2}})")
                   .value());
    f.in_dock([this](ui::Context& c) { body(c); });
  }
  void frame(std::vector<ui::Event> events = {}) { f.frame(std::move(events)); }
};

// Arg 0: the empty frame; 1: the menu open; 2: the menu open while a search is typed (each frame a
// new search text, the filter made anew).
void BM_FontMenuFrameTwoThousandFamilies(benchmark::State& state) {
  TextFrames t(2000);
  t.f.draw = state.range(0) != 0;
  std::string current = "Family 7";
  t.body = [&](ui::Context& c) { (void)ui::panels::font_combo(t.app, c, "font_family", current, 240.0f); };
  t.frame();
  // Open the combo: a click on its box.
  const ui::Pos2 at{1150.0f, 60.0f};
  t.f.click(at);
  for (int i = 0; i < 5; ++i) t.frame();  // the first visible samples rendered
  bool flip = false;
  for (auto _ : state) {
    if (state.range(0) == 2) {
      flip = !flip;
      t.frame({ui::event::Text{flip ? U'1' : U'2'}});
    } else {
      t.frame();
    }
  }
  t.f.ctx.set_widget_recording(true);
  t.frame();
  std::size_t rows = 0;
  for (const ui::WidgetRecord& w : t.f.ctx.recorded_widgets()) rows += w.role == ui::WidgetRole::MenuItem;
  state.counters["rows drawn"] = static_cast<double>(rows);
}
BENCHMARK(BM_FontMenuFrameTwoThousandFamilies)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_TextLineSample36(benchmark::State& state) {
  const fonts::FontDb db;
  const fonts::ScopedFonts view = db.scoped(0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Rendered r = glyphs::text_line(view, "Source Sans 3", "Regular", "Sample", 36, {230, 230, 230, 255});
    bytes = r.pixels.size();
    benchmark::DoNotOptimize(r.pixels.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextLineSample36)->Unit(benchmark::kMicrosecond);

// Arg 0: the empty frame; 1: the Character panel with underline options.
void BM_CharacterPanelFrame(benchmark::State& state) {
  TextFrames t(0);
  t.f.draw = state.range(0) != 0;
  t.body = [&](ui::Context& c) { ui::properties::character_panel(t.app, c); };
  for (int i = 0; i < 5; ++i) t.frame();
  for (auto _ : state) t.frame();
}
BENCHMARK(BM_CharacterPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
