// The inverse-video highlight of a text range covering a whole 1440 × 900 canvas at 2 pixels a
// point: rasterised again after an edit (its key changed), and the same key again (the kept texture
// painted). Aims: under 15 ms re-rasterised, under 20 µs with the key unchanged. A digest of the
// picture's pixels shows a faster rasteriser to draw the same picture.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/face.hpp"
#include "kit/context.hpp"
#include "kit/memory.hpp"
#include "ui/canvas/inverse_highlight.hpp"
#include "ui/canvas/text_selection.hpp"

namespace {

using namespace qv;

// 75 lines of 12-point text, 180 glyphs each ("e" of DejaVu Sans), `advance` points apart (added up
// glyph by glyph, as a line's pen moves); one frame.
std::shared_ptr<const compose::ComposedStory> full_screen_story(const fonts::FaceRef& face, double advance) {
  auto story = std::make_shared<compose::ComposedStory>();
  compose::FrameText frame;
  frame.frame = ItemId{1};
  std::vector<compose::Line> lines;
  const std::uint32_t gid = face ? face->glyph_for(U'e') : 0;
  const double scale = face ? 12 / face->units_per_em() : 0;
  for (std::uint64_t l = 0; l < 75; ++l) {
    compose::Line line;
    line.start = l * 181;
    line.end = line.start + 181;
    line.baseline = 10 + 12.0 * double(l);
    line.ascent = 9;
    line.descent = 3;
    line.end_x = 1440;
    line.right = 1440;
    std::vector<compose::PlacedGlyph> glyphs(180);
    double x = 0;
    for (std::size_t g = 0; g < glyphs.size(); ++g, x += advance) {
      glyphs[g].face = face;
      glyphs[g].gid = gid;
      glyphs[g].sx = glyphs[g].sy = scale;
      glyphs[g].x = x;
      glyphs[g].advance = advance;
      glyphs[g].offset = g;
      glyphs[g].len = 1;
    }
    line.glyphs = std::move(glyphs);
    lines.push_back(std::move(line));
  }
  frame.lines = std::move(lines);
  story->frames = {std::move(frame)};
  story->run_styles.resize(1);
  story->run_styles[0].fill = "Black";
  return story;
}

struct Highlight {
  ui::Context ctx;
  DocState state{Document{}, std::nullopt};
  std::shared_ptr<const compose::ComposedStory> story;
  std::vector<ui::canvas::HighlightFrame> frames;
  ui::canvas::Xf xf{{0, 0}, {0, 0}, 1, {720, 450}, 0};

  explicit Highlight(double advance = 8) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto faces = fonts::load_faces_from_bytes(bytes);
    story = full_screen_story(faces && !faces->empty() ? faces->front() : nullptr, advance);
    Document doc;
    doc.swatches.push_back(Swatch{"Black", SwatchValue{SwatchValue::Color{Color::rgb(0, 0, 0)}}});
    state = DocState(std::move(doc), std::nullopt);
    state.selection.text = TextSel{StoryId{1}, 0, 75 * 181, std::nullopt, std::nullopt};
    ui::canvas::HighlightFrame h;
    ui::canvas::collect_highlight(story->frames[0], 0, 75 * 181, h);
    frames = {std::move(h)};
  }
  void frame() {
    ui::RawInput input;
    input.screen_rect = {{0, 0}, {1440, 900}};
    input.pixels_per_point = 2;
    ctx.begin_pass(std::move(input));
    ui::RecordingPainter painter;
    painter.push_clip({{0, 0}, {1440, 900}});
    ui::canvas::draw_inverse_highlight({ctx, painter, xf, *state.document, {}, &state}, *story, StoryId{1}, frames);
    (void)ctx.end_pass();
  }
};

// Glyphs 8 points apart sit at the same place within a pixel, so their coverage is worked out once;
// 7.31 points apart (a proportional face's advances) they sit at many places, each worked out once.
void BM_InverseHighlightRerendered(benchmark::State& s, double advance) {
  Highlight h(advance);
  for (auto _ : s) {
    ++h.state.revision;  // an edit: a new key
    h.frame();
  }
  const auto cached = h.ctx.memory().get_temp<ui::canvas::InverseCache>(ui::canvas::inverse_cache_id());
  const auto* textures = dynamic_cast<const ui::MemoryTextures*>(&h.ctx.textures());
  const ui::ColorImage* image = cached && textures ? textures->image(cached->texture) : nullptr;
  std::uint64_t digest = 1469598103934665603ull;
  for (const ui::Color32 p : image ? image->pixels : std::vector<ui::Color32>{}) {
    digest = (digest ^ (std::uint64_t(p.r) | std::uint64_t(p.g) << 8 | std::uint64_t(p.b) << 16 | std::uint64_t(p.a) << 24)) *
             1099511628211ull;
  }
  s.counters["width"] = image ? image->width : 0;
  s.counters["height"] = image ? image->height : 0;
  s.counters["digest"] = static_cast<double>(digest % 1000000007);
}
BENCHMARK_CAPTURE(BM_InverseHighlightRerendered, monospaced, 8.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InverseHighlightRerendered, proportional, 7.31)->Unit(benchmark::kMillisecond);

void BM_InverseHighlightSameKey(benchmark::State& s) {
  Highlight h;
  h.frame();
  for (auto _ : s) h.frame();
}
BENCHMARK(BM_InverseHighlightSameKey)->Unit(benchmark::kMicrosecond);

}  // namespace
