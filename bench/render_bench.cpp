// Rendering speed: a page of 2,000 filled and gradient shapes through the rasteriser (alone and on 8
// worker threads), and the same page as a document through the renderer's render_page, each beside
// poppler's pdftoppm drawing the same page (its SVG twin made PDF by rsvg-convert) in the same run;
// the page as a thumbnail; PNG output of an A4 page at 300 dpi; the CMYK table lookup; the soft proof
// of a 2-megapixel image; building and hitting the glyph outline cache; an A4 page of two-column text
// with a warm and a cold glyph cache, beside pdftoppm drawing its glyph outlines, and a canvas tile
// of it; a blurred A4 layer; a dashed, arrowed path of 10,000 segments; a drop shadow under a
// full-page picture; a spread of 100 frames with a shadow, a feather and an inner glow each.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color/cms.hpp"
#include "compose/compose.hpp"
#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/path.hpp"
#include "geom/shapes.hpp"
#include "render/cmyk_lut.hpp"
#include "render/glyph_cache.hpp"
#include "render/raster.hpp"
#include "render/renderer.hpp"
#include "render/views.hpp"

namespace {

using namespace qv;

constexpr double kPageW = 595.276, kPageH = 841.89;  // A4 in points

struct Shape {
  BezPath path;
  int kind = 0;  // 0 solid, 1 linear, 2 radial
  raster::Rgba a, b;
  Point p0, p1;
  double radius = 0;
};

struct Lcg {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

// A spread of one A4 page holding `items`.
Shared<Spread> a4_spread(std::vector<Shared<Item>> items) {
  Spread spread;
  Page page;
  page.width = kPageW;
  page.height = kPageH;
  spread.pages = {page};
  spread.items = std::move(items);
  return share(std::move(spread));
}

// An ellipse of four cubics about c, clockwise on the page.
void add_ellipse(BezPath& p, Point c, double rx, double ry) {
  constexpr double k = 0.5522847498307936;
  p.move_to({c.x + rx, c.y});
  p.cubic_to({c.x + rx, c.y + k * ry}, {c.x + k * rx, c.y + ry}, {c.x, c.y + ry});
  p.cubic_to({c.x - k * rx, c.y + ry}, {c.x - rx, c.y + k * ry}, {c.x - rx, c.y});
  p.cubic_to({c.x - rx, c.y - k * ry}, {c.x - k * rx, c.y - ry}, {c.x, c.y - ry});
  p.cubic_to({c.x + k * rx, c.y - ry}, {c.x + rx, c.y - k * ry}, {c.x + rx, c.y});
  p.close_path();
}

std::vector<Shape> page_shapes() {
  std::vector<Shape> shapes;
  Lcg rng;
  for (int i = 0; i < 2000; ++i) {
    Shape s;
    const double w = 5 + rng.next() * 75, h = 5 + rng.next() * 75;
    const double x = rng.next() * (kPageW - w), y = rng.next() * (kPageH - h);
    if (i % 2 == 0) {
      s.path.move_to({x, y});
      s.path.line_to({x + w, y});
      s.path.line_to({x + w, y + h});
      s.path.line_to({x, y + h});
      s.path.close_path();
    } else {
      add_ellipse(s.path, {x + w / 2, y + h / 2}, w / 2, h / 2);
    }
    const double pick = rng.next();
    s.kind = pick < 0.6 ? 0 : pick < 0.8 ? 1 : 2;
    auto colour = [&] {
      return raster::Rgba{static_cast<float>(std::round(rng.next() * 255) / 255),
                          static_cast<float>(std::round(rng.next() * 255) / 255),
                          static_cast<float>(std::round(rng.next() * 255) / 255),
                          static_cast<float>(std::round((0.5 + rng.next() / 2) * 255) / 255)};
    };
    s.a = colour();
    s.b = colour();
    s.p0 = {x, y};
    s.p1 = {x + w, y + h};
    s.radius = std::max(w, h) / 2;
    shapes.push_back(std::move(s));
  }
  return shapes;
}

void draw_page(raster::Context& cx, const std::vector<Shape>& shapes, double scale) {
  cx.set_transform(Affine::scale(scale, scale));
  cx.set_paint(raster::Rgba{1, 1, 1, 1});
  cx.fill_rect({0, 0, kPageW, kPageH});
  for (const Shape& s : shapes) {
    if (s.kind == 0) {
      cx.set_paint(s.a);
    } else if (s.kind == 1) {
      cx.set_paint(raster::LinearGradient{s.p0, s.p1, {{0, s.a}, {1, s.b}}});
    } else {
      const Point c = lerp(s.p0, s.p1, 0.5);
      cx.set_paint(raster::RadialGradient{c, 0, c, s.radius, {{0, s.a}, {1, s.b}}});
    }
    cx.fill_path(s.path);
  }
}

std::string hex(const raster::Rgba& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
  return buf;
}

// A path as SVG path data.
void path_d(std::ostream& out, const BezPath& path) {
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: out << "M" << el.p[0].x << " " << el.p[0].y; break;
      case PathElKind::LineTo: out << "L" << el.p[0].x << " " << el.p[0].y; break;
      case PathElKind::QuadTo: out << "Q" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y; break;
      case PathElKind::CubicTo:
        out << "C" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y << " " << el.p[2].x << " "
            << el.p[2].y;
        break;
      case PathElKind::ClosePath: out << "Z"; break;
    }
  }
}

std::string page_svg(const std::vector<Shape>& shapes) {
  std::ostringstream out;
  out.precision(10);
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kPageW << "pt' height='" << kPageH
      << "pt' viewBox='0 0 " << kPageW << " " << kPageH << "'><defs>";
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    const std::string stops = "<stop offset='0' stop-color='" + hex(s.a) + "' stop-opacity='" + std::to_string(s.a.a) +
                              "'/><stop offset='1' stop-color='" + hex(s.b) + "' stop-opacity='" + std::to_string(s.b.a) + "'/>";
    if (s.kind == 1) {
      out << "<linearGradient id='g" << i << "' gradientUnits='userSpaceOnUse' x1='" << s.p0.x << "' y1='" << s.p0.y
          << "' x2='" << s.p1.x << "' y2='" << s.p1.y << "'>" << stops << "</linearGradient>";
    } else if (s.kind == 2) {
      const Point c = lerp(s.p0, s.p1, 0.5);
      out << "<radialGradient id='g" << i << "' gradientUnits='userSpaceOnUse' cx='" << c.x << "' cy='" << c.y
          << "' r='" << s.radius << "'>" << stops << "</radialGradient>";
    }
  }
  out << "</defs><rect width='" << kPageW << "' height='" << kPageH << "' fill='#ffffff'/>";
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    out << "<path d='";
    path_d(out, s.path);
    if (s.kind == 0) {
      out << "' fill='" << hex(s.a) << "' fill-opacity='" << s.a.a << "'/>";
    } else {
      out << "' fill='url(#g" << i << ")'/>";
    }
  }
  out << "</svg>";
  return out.str();
}

// Seconds per page of the rasteriser, for the ratio printed beside pdftoppm.
double g_page_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = page_shapes();
  return s;
}

// render_page's work at 2 px/pt: record the page and rasterise it, the context reused, with the
// argument's worker threads (aim: 8 four times as fast as none, on 8 cores or more).
void BM_PageOf2000ShapesAt2PxPerPt(benchmark::State& state) {
  raster::Context cx(static_cast<std::uint32_t>(std::lround(kPageW * 2)), static_cast<std::uint32_t>(std::lround(kPageH * 2)),
                     static_cast<std::uint16_t>(state.range(0)));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(cx.width()) * cx.height() * 4);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cx.reset();
    draw_page(cx, shapes(), 2.0);
    cx.render_to_buffer(pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  // pdftoppm is compared with the page on the calling thread alone.
  if (state.range(0) == 0) g_page_seconds = seconds_since(t0) / static_cast<double>(state.iterations());
  state.counters["cores"] = static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
}
BENCHMARK(BM_PageOf2000ShapesAt2PxPerPt)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds per page of pdftoppm -r 144 on the SVG twin of `page` made PDF by rsvg-convert; 0 after
// reporting an error.
void time_pdftoppm_svg(benchmark::State& state, const std::string& svg, double ours) {
  const auto dir = std::filesystem::temp_directory_path() / ("qv_render_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "page.svg") << svg;
  const std::string pdf = (dir / "page.pdf").string();
  if (std::system(("rsvg-convert -f pdf -o " + pdf + " " + (dir / "page.svg").string()).c_str()) != 0) {
    state.SkipWithError("rsvg-convert failed");
    return;
  }
  const std::string command = "pdftoppm -r 144 " + pdf + " " + (dir / "out").string();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftoppm failed");
      break;
    }
  }
  // Above 1 we are faster.
  if (ours > 0) state.counters["pdftoppm/ours"] = seconds_since(t0) / static_cast<double>(state.iterations()) / ours;
  std::filesystem::remove_all(dir);
}

void time_pdftoppm(benchmark::State& state, const std::vector<Shape>& page, double ours) {
  time_pdftoppm_svg(state, page_svg(page), ours);
}

// The same page by poppler.
void BM_PagePdftoppmAt144Dpi(benchmark::State& state) { time_pdftoppm(state, shapes(), g_page_seconds); }
BENCHMARK(BM_PagePdftoppmAt144Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page as a document: each shape an item filled with one of 64 solid or 64 gradient swatches
// (solids opaque, as the renderer does not draw item opacity yet), on one A4 page. `twin` gets the
// shapes as drawn, for the SVG twin.
Document page_document(std::vector<Shape>& twin) {
  constexpr std::size_t kPalette = 64;
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  const std::vector<Shape>& all = shapes();
  auto rgb = [](const raster::Rgba& c) { return Color::rgb(c.r, c.g, c.b); };
  for (std::size_t i = 0; i < kPalette; ++i) {
    doc.swatches.push_back(Swatch{.name = "S" + std::to_string(i), .value = SwatchValue::Color{rgb(all[i].a)}});
    Gradient g;
    g.kind = i % 2 ? GradientKind::Radial : GradientKind::Linear;
    g.stops = {GradientStop{0, rgb(all[i].a), all[i].a.a, 0.5f}, GradientStop{1, rgb(all[i].b), all[i].b.a, 0.5f}};
    doc.swatches.push_back(Swatch{.name = "G" + std::to_string(i), .value = SwatchValue::Gradient{std::move(g)}});
  }
  std::vector<Shared<Item>> items;
  twin.clear();
  for (std::size_t i = 0; i < all.size(); ++i) {
    Shape s = all[i];
    const std::size_t pick = i % kPalette;
    Item item(ItemId{i + 1}, LayerId{1}, qv::Shape::path, PathData::from_bezpath(s.path));
    if (s.kind == 0) {
      item.fill = Fill::with_swatch("S" + std::to_string(pick));
      s.a = all[pick].a;
      s.a.a = 1;
    } else {
      // Even palette entries are linear (along the shape's diagonal), odd ones radial (about the box
      // centre, half the longer side).
      item.fill = Fill::with_swatch("G" + std::to_string(pick));
      s.kind = pick % 2 ? 2 : 1;
      s.a = all[pick].a;
      s.b = all[pick].b;
      if (s.kind == 1) item.fill.gradient_vector = GradientLine{s.p0.x, s.p0.y, s.p1.x, s.p1.y};
    }
    items.push_back(share(std::move(item)));
    twin.push_back(std::move(s));
  }
  doc.spreads = {a4_spread(std::move(items))};
  return doc;
}

struct PageDocument {
  std::vector<Shape> twin;
  Document doc = page_document(twin);
};

const PageDocument& page_doc() {
  static const PageDocument d;
  return d;
}

double g_render_page_seconds = 0;

// Renderer::render_page of that page at 2 px/pt (1191 × 1684 pixels), the renderer reused, on the
// calling thread alone.
void BM_RenderPageOf2000ItemsAt2PxPerPt(benchmark::State& state) {
  Renderer r;
  r.threads = 0;
  RenderOptions o;
  o.paper = true;
  o.print_only = true;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto img = r.render_page(page_doc().doc, 0, false, 2.0, o);
    benchmark::DoNotOptimize(img);
  }
  g_render_page_seconds = seconds_since(t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderPageOf2000ItemsAt2PxPerPt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPagePdftoppmAt144Dpi(benchmark::State& state) {
  time_pdftoppm(state, page_doc().twin, g_render_page_seconds);
}
BENCHMARK(BM_RenderPagePdftoppmAt144Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page as a Pages-panel thumbnail at 0.25 px/pt (149 × 210 pixels).
void BM_RenderPageThumbnail(benchmark::State& state) {
  Renderer r;
  r.threads = 0;
  RenderOptions o;
  o.paper = true;
  o.print_only = true;
  for (auto _ : state) {
    auto img = r.render_page(page_doc().doc, 0, false, 0.25, o);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_RenderPageThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// An A4 page at 300 dpi (2480 × 3508 pixels) as a PNG file.
void BM_ToPngA4At300Dpi(benchmark::State& state) {
  const double scale = 300.0 / 72.0;
  raster::Context cx(2480, 3508, 0);
  draw_page(cx, shapes(), scale);
  const Rendered page = cx.render();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto png = page.to_png();
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ToPngA4At300Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// One lookup of the CMYK table (its lock and the interpolation), the table already built.
void BM_CmykLutPerCall(benchmark::State& state) {
  cmyk_lut({0.5f, 0.5f, 0.5f});
  float v = 0;
  for (auto _ : state) {
    v = v > 1.0f ? 0.0f : v + 0.0137f;
    benchmark::DoNotOptimize(cmyk_lut({v, 1.0f - v, 0.3f}));
  }
}
BENCHMARK(BM_CmykLutPerCall);

// The soft proof of a rendered 2-megapixel image (1632 × 1224) under the default colour settings.
void BM_ProofView2Mpx(benchmark::State& state) {
  raster::Context cx(1632, 1224, 0);
  draw_page(cx, shapes(), 2.0);
  const Rendered source = cx.render();
  cms::active()->proof_lut(cms::ProofSetup{});
  Rendered img;
  for (auto _ : state) {
    state.PauseTiming();
    img = source;
    state.ResumeTiming();
    proof_view(img, cms::ProofSetup{});
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1632 * 1224);
}
BENCHMARK(BM_ProofView2Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

// A composed frame of 40 lines of 60 glyphs of 10 pt Source Sans 3, one underlined run per line.
compose::ComposedRef text_frame() {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
  compose::ComposedStory story;
  story.run_styles.resize(2);
  story.run_styles[1].underline = true;
  story.run_styles[1].underline_color = "Black";
  story.run_styles[1].underline_weight = 0.5;
  const std::string text = "The quick brown fox jumps over the lazy dog while packing my box. ";
  compose::FrameText& frame = story.frames.emplace_back();
  frame.frame = ItemId{1};
  for (int l = 0; l < 40; ++l) {
    compose::Line& line = frame.lines.edit().emplace_back();
    line.baseline = 12.0 * (l + 1);
    double x = 0;
    std::vector<compose::PlacedGlyph> glyphs;
    for (int i = 0; i < 60; ++i) {
      compose::PlacedGlyph g;
      g.face = face;
      g.gid = face->glyph_for(static_cast<char32_t>(text[static_cast<std::size_t>(l + i) % text.size()]));
      g.sx = g.sy = 10.0 / face->units_per_em();
      g.x = x;
      g.advance = face->advance(g.gid) * g.sx;
      g.style = i >= 20 && i < 30 ? 1 : 0;
      x += g.advance;
      glyphs.push_back(g);
    }
    line.glyphs = compose::GlyphList(glyphs);
  }
  return std::make_shared<const compose::ComposedStory>(std::move(story));
}

// A frame of 2,400 glyphs built: its outlines placed (from the font database's warm outline cache),
// grouped by style, with bars and bounds. Each iteration is a new composition, so every get misses.
void BM_GlyphCacheBuild(benchmark::State& state) {
  const compose::ComposedRef source = text_frame();
  text::GlyphCache cache;
  cache.get(source, source->frames[0]);  // warm the outline cache
  for (auto _ : state) {
    state.PauseTiming();
    auto story = std::make_shared<const compose::ComposedStory>(*source);
    cache.advance_generation();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache.get(story, story->frames[0]));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2400);
}
BENCHMARK(BM_GlyphCacheBuild)->Unit(benchmark::kMicrosecond);

// The same frame found again.
void BM_GlyphCacheHit(benchmark::State& state) {
  const compose::ComposedRef story = text_frame();
  text::GlyphCache cache;
  cache.get(story, story->frames[0]);
  for (auto _ : state) benchmark::DoNotOptimize(cache.get(story, story->frames[0]));
}
BENCHMARK(BM_GlyphCacheHit);

// An A4 page of two-column text: one frame inside 36 pt margins, 10 pt Source Serif 4 on 12 pt,
// justified paragraphs filling both columns, composed once; the render takes that composition.
struct TextPage {
  Document doc;
  compose::ComposedRef composed;
  std::string twin;  // the page as SVG: paper and every line's glyph outlines as paths
};

TextPage text_page() {
  TextPage page;
  Document& doc = page.doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  const std::string sentence =
      "The licenses for most software and other practical works are designed to take away your freedom to "
      "share and change the works. By contrast, the General Public License is intended to guarantee your "
      "freedom to share and change all versions of a program. ";
  std::string text;
  for (int p = 0; p < 14; ++p) {
    if (p > 0) text += "\n";
    for (int k = 0; k < 3; ++k) text += sentence;
  }
  ParaFormat para;
  para.chars.edit().size = 10;
  para.chars.edit().leading = attrs::Leading::points(12);
  para.para.edit().align = attrs::Align::leftJustified;
  Story story = Story::with_text(StoryId{1}, text, para);
  story.frames = {ItemId{1}};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  Item frame(ItemId{1}, LayerId{1}, qv::Shape::rectangle, shapes::rectangle({36, 36, kPageW - 36, kPageH - 36}));
  TextFrameOptions options;
  options.columns = 2;
  options.gutter = 18;
  frame.content = TextFrame{StoryId{1}, options};
  doc.spreads = {a4_spread({share(std::move(frame))})};
  page.composed = std::make_shared<const compose::ComposedStory>(compose::compose_story(doc, StoryId{1}));

  std::ostringstream out;
  out.precision(10);
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kPageW << "pt' height='" << kPageH
      << "pt' viewBox='0 0 " << kPageW << " " << kPageH << "'><rect width='" << kPageW << "' height='" << kPageH
      << "' fill='#ffffff'/><path fill='#231f20' d='";
  for (const compose::FrameText& f : page.composed->frames) {
    for (const compose::Line& line : f.lines) {
      for (const auto& [style, path] : text::build_line(fonts::FontDb::global(), *page.composed, line, false).paths) {
        path_d(out, path);
      }
    }
  }
  out << "'/></svg>";
  page.twin = out.str();
  return page;
}

const TextPage& text_page_doc() {
  static const TextPage page = text_page();
  return page;
}

double g_text_page_seconds = 0;

// A renderer of the text page with the benchmark argument's worker threads, taking the page's one
// composition.
Renderer text_renderer(const benchmark::State& state) {
  Renderer r;
  r.threads = static_cast<std::uint16_t>(state.range(0));
  r.compositions = [](const Document&, StoryId, std::optional<std::uint64_t>) { return text_page_doc().composed; };
  return r;
}

// The text page at 2 px/pt through render_page, the renderer reused: its glyph cache warm after the
// first iteration; with the argument's worker threads.
void BM_TextPageWarmGlyphCacheAt2PxPerPt(benchmark::State& state) {
  const TextPage& page = text_page_doc();
  Renderer r = text_renderer(state);
  RenderOptions o;
  o.paper = true;
  r.render_page(page.doc, 0, false, 2.0, o);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto img = r.render_page(page.doc, 0, false, 2.0, o);
    benchmark::DoNotOptimize(img);
  }
  if (state.range(0) == 0) g_text_page_seconds = seconds_since(t0) / static_cast<double>(state.iterations());
  state.counters["glyphs"] = static_cast<double>(r.glyphs_drawn);
  state.counters["lines"] = static_cast<double>(page.composed->frames.at(0).lines.size());
}
BENCHMARK(BM_TextPageWarmGlyphCacheAt2PxPerPt)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The warm text page with every on-screen text indicator on, without worker threads (aim: within
// 10 % of BM_TextPageWarmGlyphCacheAt2PxPerPt/0): argument 0 the page as composed (no run carries a
// flag, every line is looked at), 1 the worst case, every run style flagged substituted, tracked,
// inserted, tagged and conditional, so every glyph gets its boxes, brackets and bar.
void BM_TextPageIndicatorsAt2PxPerPt(benchmark::State& state) {
  const TextPage& page = text_page_doc();
  Document doc = page.doc;
  compose::ComposedRef composed = page.composed;
  if (state.range(0) == 1) {
    compose::ComposedStory flagged = *page.composed;
    for (compose::RunStyle& s : flagged.run_styles) {
      s.font_missing = s.spaced = s.inserted = true;
      s.xml_tag = "Body";
      s.condition = "Print";
    }
    composed = std::make_shared<const compose::ComposedStory>(std::move(flagged));
    doc.conditions = {Condition{"Print", {200, 0, 0}, true}};
    doc.xml.tags = {XmlTag{"Body", {0, 0, 200}}};
  }
  Renderer r;
  r.threads = 0;
  r.compositions = [&](const Document&, StoryId, std::optional<std::uint64_t>) { return composed; };
  RenderOptions o;
  o.paper = true;
  o.highlight_substituted_fonts = o.highlight_keeps = o.highlight_hj = o.highlight_custom_tracking = true;
  o.tag_markers = o.show_added_text = o.show_note_anchors = o.show_conditions = true;
  r.render_page(doc, 0, false, 2.0, o);
  for (auto _ : state) {
    auto img = r.render_page(doc, 0, false, 2.0, o);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_TextPageIndicatorsAt2PxPerPt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a cold glyph cache: every iteration draws a new composition of equal contents, so
// every frame's outlines are placed again (the font database's outline cache stays warm).
void BM_TextPageColdGlyphCacheAt2PxPerPt(benchmark::State& state) {
  const TextPage& page = text_page_doc();
  compose::ComposedRef current;
  Renderer r;
  r.compositions = [&](const Document&, StoryId, std::optional<std::uint64_t>) { return current; };
  RenderOptions o;
  o.paper = true;
  for (auto _ : state) {
    state.PauseTiming();
    current = std::make_shared<const compose::ComposedStory>(*page.composed);
    state.ResumeTiming();
    auto img = r.render_page(page.doc, 0, false, 2.0, o);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_TextPageColdGlyphCacheAt2PxPerPt)->Unit(benchmark::kMillisecond)->UseRealTime();

// A canvas tile of 1024 × 1024 pixels from the middle of the text page at 2 px/pt, warm, with the
// argument's worker threads (aim: under 16 ms at 8).
void BM_TextTile1024WarmGlyphCache(benchmark::State& state) {
  const TextPage& page = text_page_doc();
  Renderer r = text_renderer(state);
  RenderOptions o;
  o.paper = true;
  const Placed spread{SpreadRef::doc(0), Affine::identity()};
  const Affine view = Affine::translate(-(kPageW - 512), -(kPageH - 512)) * Affine::scale(2, 2);
  r.render(page.doc, std::span(&spread, 1), 1024, 1024, view, o);
  for (auto _ : state) {
    auto img = r.render(page.doc, std::span(&spread, 1), 1024, 1024, view, o);
    benchmark::DoNotOptimize(img);
  }
  state.counters["glyphs"] = static_cast<double>(r.glyphs_drawn);
}
BENCHMARK(BM_TextTile1024WarmGlyphCache)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A blur of 10 pt over a layer covering a whole A4 page at 2 px/pt (a deviation of 20 pixels over
// 1191 × 1684: the page filled, with a ring and a band of other colours on it), recorded and
// rasterised; the blur's passes share the argument's worker threads (aim: under 20 ms).
void BM_BlurA4LayerSigma10PtAt2PxPerPt(benchmark::State& state) {
  raster::Context cx(static_cast<std::uint32_t>(std::lround(kPageW * 2)), static_cast<std::uint32_t>(std::lround(kPageH * 2)),
                     static_cast<std::uint16_t>(state.range(0)));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(cx.width()) * cx.height() * 4);
  BezPath ring;
  for (const double r : {200.0, 120.0}) add_ellipse(ring, {kPageW / 2, kPageH / 2}, r, r);
  for (auto _ : state) {
    cx.reset();
    cx.set_transform(Affine::scale(2, 2));
    cx.push_layer({.filter = raster::Blur{10}});
    cx.set_paint(raster::Rgba{0.9f, 0.85f, 0.7f, 1});
    cx.fill_rect({0, 0, kPageW, kPageH});
    cx.set_paint(raster::Rgba{0.1f, 0.3f, 0.8f, 1});
    cx.fill_path(ring, raster::FillRule::EvenOdd);
    cx.set_paint(raster::Rgba{0.8f, 0.1f, 0.1f, 0.7f});
    cx.fill_rect({40, 100, kPageW - 40, 160});
    cx.pop_layer();
    cx.render_to_buffer(pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BlurA4LayerSigma10PtAt2PxPerPt)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document's first page on paper through render_page at 2 px/pt, with the argument's worker
// threads; "offscreen" counts the blurred passes one render drew in contexts of their own.
void time_first_page(benchmark::State& state, const Document& doc) {
  Renderer r;
  r.threads = static_cast<std::uint16_t>(state.range(0));
  RenderOptions o;
  o.paper = true;
  for (auto _ : state) {
    auto img = r.render_page(doc, 0, false, 2.0, o);
    benchmark::DoNotOptimize(img);
  }
  state.counters["offscreen"] = static_cast<double>(r.offscreen_passes);
}

// One page item: a dashed line of 10,000 segments zigzagging over an A4 page, with a triangle at its
// start and a chevron at its end, through render_page at 2 px/pt (aim: under 10 ms); with the
// argument's worker threads.
void BM_DashedArrowedPathOf10000Segments(benchmark::State& state) {
  static const Document doc = [] {
    Document d;
    d.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    d.swatches = swatch::default_swatches();
    // A hundred rows of a hundred teeth, 5.5 pt across and 4 pt high.
    BezPath zigzag;
    zigzag.move_to({20, 20});
    for (int i = 1; i <= 10'000; ++i) {
      zigzag.line_to({20 + 5.5 * (i % 100), 20.0 + 8 * (i / 100) + 4 * (i % 2)});
    }
    Item item(ItemId{1}, LayerId{1}, qv::Shape::path, PathData::from_bezpath(zigzag));
    item.stroke.weight = 0.5;
    item.stroke.type = StrokeType::Dashed{{4, 2}};
    item.stroke.start = Arrowhead::triangle;
    item.stroke.end = Arrowhead::simple;
    d.spreads = {a4_spread({share(std::move(item))})};
    return d;
  }();
  time_first_page(state, doc);
}
BENCHMARK(BM_DashedArrowedPathOf10000Segments)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-page picture (a 1191 × 1684 PNG of bands and a ring) in a frame with a drop shadow of 10 pt
// (σ 5 pt: 10 pixels), through render_page at 2 px/pt with the argument's worker threads (aim: under
// 50 ms on 8). With threads the shadow is drawn in a context of its own and painted back.
void BM_DropShadowOnFullPageImageAt2PxPerPt(benchmark::State& state) {
  static const Document doc = [] {
    Document d;
    d.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    d.swatches = swatch::default_swatches();
    raster::Context cx(1191, 1684, 0);
    cx.set_paint(raster::Rgba{0.9f, 0.85f, 0.7f, 1});
    cx.fill_rect({0, 0, 1191, 1684});
    for (int i = 0; i < 12; ++i) {
      cx.set_paint(raster::Rgba{0.1f + 0.07f * i, 0.3f, 0.8f - 0.05f * i, 1});
      cx.fill_rect({0, 140.0 * i, 1191, 140.0 * i + 70});
    }
    BezPath ring;
    for (const double r : {400.0, 250.0}) add_ellipse(ring, {595, 842}, r, r);
    cx.set_paint(raster::Rgba{0.8f, 0.1f, 0.1f, 1});
    cx.fill_path(ring, raster::FillRule::EvenOdd);
    Asset asset;
    asset.id = AssetId{1};
    asset.mime = "image/png";
    asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(cx.render().to_png());
    d.assets.insert_or_assign(asset.id, share(std::move(asset)));
    Item frame(ItemId{1}, LayerId{1}, qv::Shape::rectangle, shapes::rectangle({40, 40, kPageW - 40, kPageH - 40}));
    Graphic g;
    g.asset = AssetId{1};
    g.size = {1191, 1684};
    g.xf = Affine::translate(40, 40) * Affine::scale((kPageW - 80) / 1191, (kPageH - 80) / 1684);
    frame.content = g;
    frame.effects.drop_shadow.on = true;
    frame.effects.drop_shadow.size = 10;
    d.spreads = {a4_spread({share(std::move(frame))})};
    return d;
  }();
  time_first_page(state, doc);
}
BENCHMARK(BM_DropShadowOnFullPageImageAt2PxPerPt)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A spread of two A4 pages holding 100 frames (10 rows of 10, 90 × 60 pt), each filled and given the
// default drop shadow, a feather of 6 pt and the default inner glow, through render at 2 px/pt with
// the argument's worker threads (aim: under 150 ms on 8).
void BM_SpreadOf100FramesWithShadowFeatherAndGlowAt2PxPerPt(benchmark::State& state) {
  static const Document doc = [] {
    Document d;
    d.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    d.swatches = swatch::default_swatches();
    d.swatches.push_back(Swatch{.name = "Teal", .value = SwatchValue::Color{Color::rgb(0.1f, 0.5f, 0.6f)}});
    Spread spread;
    for (int p = 0; p < 2; ++p) {
      Page page;
      page.width = kPageW;
      page.height = kPageH;
      page.x = p * kPageW;
      spread.pages.push_back(page);
    }
    for (int i = 0; i < 100; ++i) {
      const double x = 40 + (i % 10) * 2 * kPageW / 10.5, y = 60 + (i / 10) * 75.0;
      Item frame(ItemId{static_cast<std::uint64_t>(i + 1)}, LayerId{1}, qv::Shape::rectangle,
                 shapes::rectangle({x, y, x + 90, y + 60}));
      frame.fill = Fill::with_swatch("Teal");
      frame.effects.drop_shadow.on = true;
      frame.effects.feather = 6;
      frame.effects.inner_glow.on = true;
      spread.items.push_back(share(std::move(frame)));
    }
    d.spreads = {share(std::move(spread))};
    return d;
  }();
  Renderer r;
  r.threads = static_cast<std::uint16_t>(state.range(0));
  RenderOptions o;
  o.paper = true;
  o.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  const Placed spread{SpreadRef::doc(0), Affine::identity()};
  const auto w = static_cast<std::uint32_t>(std::lround(4 * kPageW)), h = static_cast<std::uint32_t>(std::lround(2 * kPageH));
  for (auto _ : state) {
    auto img = r.render(doc, std::span(&spread, 1), w, h, Affine::scale(2, 2), o);
    benchmark::DoNotOptimize(img);
  }
  state.counters["offscreen"] = static_cast<double>(r.offscreen_passes);
}
BENCHMARK(BM_SpreadOf100FramesWithShadowFeatherAndGlowAt2PxPerPt)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its SVG twin made PDF by rsvg-convert, drawn by pdftoppm -r 144; the ratio is to the warm page.
void BM_TextPagePdftoppmAt144Dpi(benchmark::State& state) {
  time_pdftoppm_svg(state, text_page_doc().twin, g_text_page_seconds);
}
BENCHMARK(BM_TextPagePdftoppmAt144Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
