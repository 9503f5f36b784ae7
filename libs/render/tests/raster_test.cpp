#include "render/raster.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "render/detail/paint_pixels.hpp"
#include "scene_util.hpp"

namespace qv::raster {
namespace {

using test::circle_path;
using test::pixel;
using test::Px;
using test::rect_path;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Raster, FillsPremultipliedRgbaInUserSpace) {
  Context cx(40, 20, 0);
  cx.set_transform(Affine::scale(2, 2));
  cx.set_paint(Rgba{1, 0, 0, 0.5f});
  cx.fill_rect({0, 0, 5, 5});
  cx.set_paint(Rgba{0, 0.2f, 1, 1});
  cx.fill_path(rect_path(10, 0, 20, 10));
  const Rendered img = cx.render();
  ASSERT_EQ(img.width, 40u);
  ASSERT_EQ(img.height, 20u);
  EXPECT_EQ(pixel(img, 0, 0), (Px{128, 0, 0, 128}));
  EXPECT_EQ(pixel(img, 9, 9), (Px{128, 0, 0, 128}));
  EXPECT_EQ(pixel(img, 10, 10), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(img, 25, 5), (Px{0, 51, 255, 255}));
}

TEST(Raster, FillRulesDecideTheHoleOfANestedSubpath) {
  BezPath nested = rect_path(0, 0, 30, 30);
  const BezPath inner = rect_path(10, 10, 20, 20);  // same direction: winding 2 inside
  nested.elements.insert(nested.elements.end(), inner.elements.begin(), inner.elements.end());
  for (const auto& [rule, filled] : {std::pair{FillRule::NonZero, true}, std::pair{FillRule::EvenOdd, false}}) {
    Context cx(30, 30, 0);
    cx.fill_path(nested, rule);
    const Rendered img = cx.render();
    EXPECT_EQ(pixel(img, 15, 15).a, filled ? 255 : 0);
    EXPECT_EQ(pixel(img, 5, 5).a, 255);
  }
}

// Each case records one hostile call between two good ones; the good ones must still draw, and the
// hostile one must leave no mark where it would have drawn.
TEST(Raster, BadCallsSkipOnlyThemselves) {
  struct Case {
    const char* name;
    void (*hostile)(Context&);
    bool marks;  // whether the hostile call still draws something (solid instead of dashes)
  };
  const Case cases[] = {
      {"NaN transform", [](Context& c) { c.set_transform({kNaN, 0, 0, 1, 0, 0}); c.fill_rect({0, 0, 100, 100}); }, false},
      {"infinite translation", [](Context& c) { c.set_transform({1, 0, 0, 1, kInf, 0}); c.fill_rect({0, 0, 100, 100}); }, false},
      {"singular transform", [](Context& c) { c.set_transform({1, 2, 2, 4, 0, 0}); c.fill_rect({0, 0, 100, 100}); }, false},
      {"zero transform", [](Context& c) { c.set_transform({0, 0, 0, 0, 10, 10}); c.stroke_path(rect_path(0, 0, 9, 9)); }, false},
      {"tiny determinant", [](Context& c) { c.set_transform({1e-170, 0, 0, 1e-170, 0, 0}); c.fill_rect({0, 0, 1e170, 1e170}); }, false},
      {"overflowing determinant", [](Context& c) { c.set_transform({1e200, 0, 0, 1e200, 0, 0}); c.fill_rect({0, 0, 1, 1}); }, false},
      {"NaN point", [](Context& c) {
         BezPath p = rect_path(40, 40, 60, 60);
         p.elements[2].p[0].x = kNaN;
         c.fill_path(p);
       }, false},
      {"infinite control point", [](Context& c) {
         BezPath p;
         p.move_to({40, 40});
         p.cubic_to({kInf, 40}, {60, 60}, {40, 60});
         c.stroke_path(p);
       }, false},
      {"NaN clip", [](Context& c) {
         c.push_layer({.clip = rect_path(kNaN, 0, 100, 100)});
         c.fill_rect({40, 40, 60, 60});
         c.pop_layer();
       }, false},
      {"singular paint transform", [](Context& c) {
         c.set_paint(LinearGradient{{40, 0}, {60, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}});
         c.set_paint_transform({0, 0, 0, 0, 0, 0});
         c.fill_rect({40, 40, 60, 60});
       }, false},
      {"negative radius", [](Context& c) {
         c.set_paint(RadialGradient{{50, 50}, 0, {50, 50}, -5, {{0, {1, 0, 0, 1}}}});
         c.fill_rect({40, 40, 60, 60});
       }, false},
      {"image too short", [](Context& c) {
         auto img = std::make_shared<Rendered>(Rendered{std::vector<std::uint8_t>(12, 255), 2, 2});
         c.set_paint(ImagePaint{img});
         c.fill_rect({40, 40, 60, 60});
       }, false},
      {"NaN stroke width", [](Context& c) {
         c.set_stroke({.width = kNaN});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, false},
      {"negative dash", [](Context& c) {
         c.set_stroke({.width = 4, .dashes = {5, -1}});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, true},
      {"all-zero dashes", [](Context& c) {
         c.set_stroke({.width = 4, .dashes = {0, 0}});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, true},
      {"NaN dash", [](Context& c) {
         c.set_stroke({.width = 4, .dashes = {5, kNaN}});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, true},
      {"dash offset 1e300", [](Context& c) {
         c.set_stroke({.width = 4, .dashes = {5, 5}, .dash_offset = 1e300});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, true},
      {"a billion dashes", [](Context& c) {
         c.set_stroke({.width = 4, .dashes = {1e-6, 1e-6}});
         c.stroke_path(rect_path(40, 40, 60, 60));
       }, true},
      {"stray pops", [](Context& c) {
         c.pop_layer();
         c.pop_layer();
       }, false},
  };
  for (const Case& tc : cases) {
    Context cx(100, 100, 0);
    cx.set_paint(Rgba{0, 0, 1, 1});
    cx.fill_rect({0, 0, 10, 10});
    cx.set_paint(Rgba{1, 0, 0, 1});
    tc.hostile(cx);
    // A later item, with everything set anew.
    cx.set_transform(Affine::identity());
    cx.reset_paint_transform();
    cx.set_paint(Rgba{0, 1, 0, 1});
    cx.fill_rect({90, 90, 100, 100});
    const Rendered img = cx.render();
    EXPECT_EQ(pixel(img, 5, 5), (Px{0, 0, 255, 255})) << tc.name;
    EXPECT_EQ(pixel(img, 95, 95), (Px{0, 255, 0, 255})) << tc.name;
    bool marked = false;
    for (std::uint32_t y = 35; y < 65; ++y) {
      for (std::uint32_t x = 35; x < 65; ++x) marked = marked || pixel(img, x, y).a > 0;
    }
    EXPECT_EQ(marked, tc.marks) << tc.name;
  }
}

TEST(Raster, SizesAreClampedAndCapped) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  const Case cases[] = {
      {0, 0, 1, 1},
      {70'000, 10, 65'024, 10},
      {65'024, 8'256, 65'024, 8'256},          // 536,838,144 pixels
      {65'024, 65'024, 65'024, 8'256},         // the height gives way to the pixel cap
      {4'294'967'295u, 4'294'967'295u, 65'024, 8'256},
  };
  for (const Case& c : cases) {
    const Context cx(c.w, c.h, 2);
    EXPECT_EQ(cx.width(), c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(cx.height(), c.want_h) << c.w << "x" << c.h;
    EXPECT_EQ(cx.threads(), 2);
  }
  Context cx(3, 3, 0);
  std::vector<std::uint8_t> wrong(4 * 3 * 2);
  EXPECT_FALSE(cx.render_to_buffer(wrong));
}

// Shapes, a gradient, an image, dashes and a clipped blend layer across the seam of two tiles.
void draw_wide_scene(Context& cx, double dx) {
  cx.set_transform(Affine::translate(-dx, 0));
  for (int i = 0; i < 40; ++i) {
    const double x = 1000.0 * i + 17.25;
    cx.set_paint(Rgba{static_cast<float>(i % 5) / 4.0f, 0.5f, 1.0f - static_cast<float>(i % 3) / 2.0f, 0.75f});
    cx.fill_path(circle_path(x + 300, 150, 120));
  }
  // Gradients and images are sampled at fixed-point positions: power-of-two scales keep those exact
  // under the whole-pixel shift between the two renders, as any scale is within one render.
  cx.set_paint(LinearGradient{{0, 0}, {65'536, 0}, {{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 0.5f}}}});
  cx.fill_rect({32'000, 20, 34'000, 60});
  auto img = std::make_shared<Rendered>(Rendered{{255, 0, 0, 255, 0, 0, 255, 255, 0, 128, 0, 128, 255, 255, 255, 255}, 2, 2});
  cx.set_paint(ImagePaint{img});
  cx.set_paint_transform(Affine::translate(32'700, 200) * Affine::scale(64, 32));
  cx.fill_rect({32'650, 180, 32'900, 290});
  cx.reset_paint_transform();
  cx.set_paint(Rgba{0, 0, 0, 1});
  cx.set_stroke({.width = 3, .join = Join::Round, .cap = Cap::Round, .dashes = {13, 7, 2, 7}, .dash_offset = 3});
  BezPath wave;
  wave.move_to({31'000, 100});
  wave.cubic_to({32'000, 0}, {33'500, 300}, {34'500, 100});
  cx.stroke_path(wave);
  cx.push_layer({.clip = circle_path(32'767, 150, 90), .blend = Blend::Difference, .opacity = 0.8f});
  cx.set_paint(Rgba{1, 1, 0, 1});
  cx.fill_rect({32'600, 0, 33'000, 300});
  cx.pop_layer();
}

TEST(Raster, WideRenderEqualsItsHalvesRenderedApart) {
  Context whole(40'000, 300, 0);
  draw_wide_scene(whole, 0);
  const Rendered all = whole.render();
  for (const std::uint32_t x0 : {0u, 20'000u}) {
    Context half(20'000, 300, 0);
    draw_wide_scene(half, x0);
    const Rendered part = half.render();
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < 300; ++y) {
      const auto* a = all.pixels.data() + (static_cast<std::size_t>(y) * 40'000 + x0) * 4;
      const auto* b = part.pixels.data() + static_cast<std::size_t>(y) * 20'000 * 4;
      if (std::memcmp(a, b, 20'000 * 4) != 0) {
        if (differing == 0) {
          for (std::uint32_t x = 0; x < 20'000; ++x) {
            if (std::memcmp(a + x * 4, b + x * 4, 4) != 0) {
              ADD_FAILURE() << "first difference at " << x0 + x << "," << y << ": " << test::str(pixel(all, x0 + x, y))
                            << " vs " << test::str(pixel(part, x, y));
              break;
            }
          }
        }
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0u) << "rows differing in the half from " << x0;
  }
  // The seam itself is drawn: the clipped Difference layer shows on both sides of x = 32,768.
  EXPECT_GT(pixel(all, 32'766, 150).a, 0);
  EXPECT_GT(pixel(all, 32'768, 150).a, 0);
}

// The widest and the tallest images are drawn in several tiles; every kind of paint across the whole
// image reaches every tile.
TEST(Raster, ExtremeSidesDrawEveryPaintAcrossTileSeams) {
  auto two = std::make_shared<Rendered>(Rendered{{255, 0, 0, 255, 0, 0, 255, 255}, 2, 1});
  for (const auto& [w, h] : {std::pair{65'024u, 2u}, std::pair{2u, 65'024u}}) {
    const double fw = w, fh = h;
    const std::pair<const char*, Paint> paints[] = {
        {"linear", LinearGradient{{0, 0}, {fw, fh}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}}},
        {"radial", RadialGradient{{0, 0}, 0, {0, 0}, std::max(fw, fh), {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}}},
        {"image", ImagePaint{two}},
    };
    for (const auto& [name, paint] : paints) {
      Context cx(w, h, 0);
      cx.set_paint(paint);
      if (std::holds_alternative<ImagePaint>(paint)) cx.set_paint_transform(Affine::scale(fw / 2, fh));
      cx.fill_rect({0, 0, fw, fh});
      const Rendered img = cx.render();
      ASSERT_EQ(img.width, w);
      ASSERT_EQ(img.height, h);
      std::size_t transparent = 0;
      for (std::size_t i = 3; i < img.pixels.size(); i += 4) transparent += img.pixels[i] != 255;
      EXPECT_EQ(transparent, 0u) << name << " " << w << "x" << h;
      EXPECT_GT(pixel(img, 0, 0).r, 250) << name << " " << w << "x" << h;
      EXPECT_GT(pixel(img, w - 1, h - 1).b, 200) << name << " " << w << "x" << h;
    }
  }
}

TEST(Raster, ShapesReachingBeyondFixedPointRangeDrawAsTheyShould) {
  // A triangle with a vertex a billion pixels away covers the lower left half of the image.
  for (const double far : {1e6, 9e6, 1e9, 1e15}) {
    Context cx(100, 100, 0);
    BezPath tri;
    tri.move_to({0, 0});
    tri.line_to({far, far});
    tri.line_to({0, far});
    tri.close_path();
    cx.fill_path(tri);
    // The same with a curve that bulges far out.
    BezPath bulge;
    bulge.move_to({50, 0});
    bulge.cubic_to({far, 0}, {far, 100}, {50, 100});
    bulge.close_path();
    cx.push_layer({.clip = rect_path(50, 0, 100, 100)});
    cx.fill_path(bulge);
    cx.pop_layer();
    const Rendered img = cx.render();
    EXPECT_EQ(pixel(img, 10, 60).a, 255) << far;
    EXPECT_EQ(pixel(img, 60, 10).a, 255) << far;
    EXPECT_EQ(pixel(img, 40, 10).a, 0) << far;
  }
  // A dashed line from -1e9 to 1e9 keeps its dash phase where it crosses the image: like a short
  // line starting at 0 (1e9 is a whole number of periods).
  const StrokeStyle dashed{.width = 4, .dashes = {10, 10}};
  Context long_line(100, 10, 0), short_line(100, 10, 0);
  long_line.set_stroke(dashed);
  short_line.set_stroke(dashed);
  BezPath a, b;
  a.move_to({-1e9, 5});
  a.line_to({1e9, 5});
  b.move_to({0, 5});
  b.line_to({100, 5});
  long_line.stroke_path(a);
  short_line.stroke_path(b);
  const Rendered la = long_line.render(), lb = short_line.render();
  EXPECT_EQ(la, lb);
  EXPECT_EQ(pixel(la, 5, 5).a, 255);
  EXPECT_EQ(pixel(la, 15, 5).a, 0);
}

TEST(Raster, ImagesAreSampledBilinearlyAndPadded) {
  // Two pixels, black and white, stretched over 0..20: the middle is grey, the ends hold.
  auto img = std::make_shared<Rendered>(Rendered{{0, 0, 0, 255, 255, 255, 255, 255}, 2, 1});
  Context cx(40, 4, 0);
  cx.set_paint(ImagePaint{img});
  cx.set_paint_transform(Affine::translate(10, 0) * Affine::scale(10, 4));
  cx.fill_rect({0, 0, 40, 4});
  const Rendered out = cx.render();
  EXPECT_EQ(pixel(out, 0, 1), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(out, 39, 1), (Px{255, 255, 255, 255}));
  const Px mid = pixel(out, 20, 1);
  EXPECT_NEAR(mid.r, 140, 2);  // pixel centre 20.5 lies 0.55 of the way between the sample centres
  EXPECT_EQ(pixel(out, 30, 1), (Px{255, 255, 255, 255}));
}

// Gradient and image fills: what cairo draws when it fills the same shape with the same source
// itself, to a level (two for images). The rasteriser works such paints out itself and composites
// them through a coverage mask of the shape's box; these cases cover the box's edges (fractional, off
// the image), both fill rules, transformed paints and a fill inside a clipped layer.
TEST(Raster, PaintedFillsMatchCairosOwnFill) {
  constexpr int kW = 64, kH = 48;
  const std::vector<ColorStop> stops{{0, {1, 0.2f, 0, 0.9f}}, {0.6f, {0, 0.5f, 1, 0.6f}}, {1, {0.1f, 1, 0.3f, 1}}};
  auto image = std::make_shared<Rendered>(Rendered{{255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 200, 200, 40, 40, 40, 255}, 2, 2});
  BezPath ring = circle_path(30, 24, 20);
  const BezPath hole = circle_path(30, 24, 9);
  ring.elements.insert(ring.elements.end(), hole.elements.begin(), hole.elements.end());
  struct Case {
    const char* name;
    BezPath path;
    Affine transform;
    Paint paint;
    Affine paint_transform;
    FillRule rule = FillRule::NonZero;
    bool in_layer = false;
    // pixman weighs an image's four samples in steps of 1/128, ours exactly.
    int levels = std::holds_alternative<ImagePaint>(paint) ? 2 : 1;
  };
  const Case cases[] = {
      {"linear on a circle", circle_path(20.3, 17.6, 11.2), Affine::identity(),
       LinearGradient{{9, 6}, {31, 29}, stops}, Affine::identity()},
      {"radial on a rotated rectangle", rect_path(-6, -4, 7, 5),
       Affine::translate(31.4, 22.7) * Affine::rotate(0.5) * Affine::scale(2.5, 2.5),
       RadialGradient{{1, 0}, 1.5, {0, 0}, 9, stops}, Affine::scale(1, 0.7)},
      {"linear beyond every edge", rect_path(-10.5, -7.25, 80.5, 60.75), Affine::identity(),
       LinearGradient{{0, 48}, {64, 0}, stops}, Affine::identity()},
      {"radial on an even-odd ring", ring, Affine::identity(), RadialGradient{{28, 22}, 0, {30, 24}, 21, stops},
       Affine::identity(), FillRule::EvenOdd},
      {"radial on a nonzero ring", ring, Affine::scale(0.75, 0.75), RadialGradient{{28, 22}, 2, {30, 24}, 21, stops},
       Affine::identity()},
      {"image on a sheared circle", circle_path(0, 0, 12), Affine::translate(33, 25) * Affine{1, 0, 0.6, 1, 0, 0},
       ImagePaint{image}, Affine::translate(-12, -12) * Affine::scale(12, 12)},
      {"linear in a clipped layer", circle_path(32, 24, 19.6), Affine::identity(),
       LinearGradient{{12, 24}, {52, 24}, stops}, Affine::identity(), FillRule::NonZero, true},
  };
  auto cairo_path = [](cairo_t* cr, const BezPath& path) {
    for (const PathEl& el : path.elements) {
      if (el.kind == PathElKind::MoveTo) cairo_move_to(cr, el.p[0].x, el.p[0].y);
      if (el.kind == PathElKind::LineTo) cairo_line_to(cr, el.p[0].x, el.p[0].y);
      if (el.kind == PathElKind::CubicTo) {
        cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
      }
      if (el.kind == PathElKind::ClosePath) cairo_close_path(cr);
    }
  };
  const BezPath clip = rect_path(10.5, 8.25, 50.75, 40);
  for (const Case& c : cases) {
    Context cx(kW, kH, 0);
    cx.set_paint(Rgba{0.2f, 0.3f, 0.1f, 0.5f});
    cx.fill_rect({0, 0, kW, kH});
    if (c.in_layer) cx.push_layer({.clip = clip});
    cx.set_transform(c.transform);
    cx.set_paint(c.paint);
    cx.set_paint_transform(c.paint_transform);
    cx.fill_path(c.path, c.rule);
    if (c.in_layer) cx.pop_layer();
    const Rendered ours = cx.render();

    // The same drawn by cairo directly; its pixels are premultiplied B, G, R, A.
    std::vector<std::uint8_t> image_bgra;
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
      image_bgra.insert(image_bgra.end(), {image->pixels[i + 2], image->pixels[i + 1], image->pixels[i], image->pixels[i + 3]});
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_surface_t* image_surface =
        cairo_image_surface_create_for_data(image_bgra.data(), CAIRO_FORMAT_ARGB32, 2, 2, 8);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.1, 0.5);
    cairo_paint(cr);
    if (c.in_layer) {
      cairo_path(cr, clip);
      cairo_clip(cr);
      cairo_push_group(cr);
      cairo_reset_clip(cr);
    }
    const cairo_matrix_t m{c.transform.a, c.transform.b, c.transform.c, c.transform.d, c.transform.e, c.transform.f};
    cairo_set_matrix(cr, &m);
    cairo_pattern_t* pattern = nullptr;
    std::vector<ColorStop> used;
    if (const auto* lg = std::get_if<LinearGradient>(&c.paint)) {
      pattern = cairo_pattern_create_linear(lg->p0.x, lg->p0.y, lg->p1.x, lg->p1.y);
      used = lg->stops;
    } else if (const auto* rg = std::get_if<RadialGradient>(&c.paint)) {
      pattern = cairo_pattern_create_radial(rg->c0.x, rg->c0.y, rg->r0, rg->c1.x, rg->c1.y, rg->r1);
      used = rg->stops;
    } else {
      pattern = cairo_pattern_create_for_surface(image_surface);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    }
    for (const ColorStop& s : used) {
      cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    const Affine inv = *c.paint_transform.inverse();
    const cairo_matrix_t pm{inv.a, inv.b, inv.c, inv.d, inv.e, inv.f};
    cairo_pattern_set_matrix(pattern, &pm);
    cairo_set_source(cr, pattern);
    cairo_path(cr, c.path);
    cairo_set_fill_rule(cr, c.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    if (c.in_layer) {
      cairo_pop_group_to_source(cr);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_flush(target);
    const std::uint8_t* theirs = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);

    int worst = 0, painted = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        const std::uint8_t* t = theirs + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
        const Px p = pixel(ours, x, y);
        const Px q{t[2], t[1], t[0], t[3]};
        const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        if (d > worst) {
          worst = d;
          if (d > c.levels) ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << test::str(p) << " vs " << test::str(q);
        }
        painted += p.a > 128;  // the backdrop alone is 128
      }
    }
    EXPECT_LE(worst, c.levels) << c.name;
    EXPECT_GT(painted, 100) << c.name;  // the case draws what it means to
    cairo_surface_destroy(target);
    cairo_surface_destroy(image_surface);
  }
}

// A solid fill on the image itself gives the bytes cairo's own fill of the path under the same matrix
// gives: the points the rasteriser maps for cairo land on the same fixed-point places, at any
// transform, tile or band (the replay maps them itself rather than through cairo's matrix).
TEST(Raster, SolidFillsGiveCairosOwnBytesUnderTheirMatrix) {
  constexpr int kW = 96, kH = 80;
  BezPath glyph;  // quadratic pieces with a counter, as a font's outlines
  glyph.move_to({0, 0});
  glyph.quad_to({6.3, -9.1}, {12.7, 0});
  glyph.quad_to({6.1, 9.3}, {0, 0});
  glyph.close_path();
  glyph.move_to({4.1, 0.2});
  glyph.line_to({8.3, 0.1});
  glyph.line_to({6.2, 3.7});
  glyph.close_path();
  BezPath open;  // no closing element, and a first element that is not a move
  open.elements.push_back(PathEl{PathElKind::LineTo, {Point{9.5, 4.25}}});
  open.line_to({2.125, 11.75});
  open.cubic_to({5, 14}, {13, 2}, {9.5, 4.25});
  BezPath ring = circle_path(0, 0, 11.3);
  const BezPath hole = circle_path(0.4, 0.2, 5.1);
  ring.elements.insert(ring.elements.end(), hole.elements.begin(), hole.elements.end());
  struct Shape {
    const char* name;
    BezPath path;
    FillRule rule;
  };
  const Shape shapes[] = {{"glyph", glyph, FillRule::NonZero},
                          {"open", open, FillRule::NonZero},
                          {"even-odd ring", ring, FillRule::EvenOdd},
                          {"nonzero ring", ring, FillRule::NonZero}};
  struct Place {
    const char* name;
    Affine transform;
  };
  const Place places[] = {
      {"identity", Affine::translate(40, 37)},
      {"a page texture's zoom", Affine::translate(-200.37, 162.5) * Affine::scale(2.4, 2.4) * Affine::translate(100.1, -47.3)},
      {"a baseline moved down", Affine::scale(1.7, 1.7) * Affine::translate(17.31, 0) * Affine::translate(0, 23.917)},
      {"skewed", Affine::translate(30.25, 41.5) * Affine{1, 0, -0.2, 1, 0, 0} * Affine::scale(2, 2)},
      {"turned", Affine::translate(48.6, 39.1) * Affine::rotate(0.5) * Affine::scale(2.5, 2.5)},
      {"mirrored", Affine::translate(50.5, 40.2) * Affine::scale(-3, 2.2)},
      {"far away in user space", Affine::translate(-30000.3, 20000.7) * Affine::translate(30040.1, -19962.4) * Affine::scale(3, 3)},
      {"tiny units", Affine::translate(20.1, 18.4) * Affine::scale(0.013, 0.013) * Affine::scale(300, 300)},
  };
  // The path as the rasteriser hands it to cairo: quadratic pieces raised to cubics in user space.
  const auto cairo_path = [](cairo_t* cr, const BezPath& path) {
    Point cur{}, start{};
    bool has_point = false;
    const auto ensure = [&] {
      if (!has_point) cairo_move_to(cr, cur.x, cur.y);
      has_point = true;
    };
    for (const PathEl& el : path.elements) {
      switch (el.kind) {
        case PathElKind::MoveTo:
          cairo_move_to(cr, el.p[0].x, el.p[0].y);
          start = cur = el.p[0];
          has_point = true;
          break;
        case PathElKind::LineTo:
          ensure();
          cairo_line_to(cr, el.p[0].x, el.p[0].y);
          cur = el.p[0];
          break;
        case PathElKind::QuadTo: {
          ensure();
          const Point c1 = cur + (el.p[0] - cur) * (2.0 / 3.0);
          const Point c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
          cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, el.p[1].x, el.p[1].y);
          cur = el.p[1];
          break;
        }
        case PathElKind::CubicTo:
          ensure();
          cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
          cur = el.p[2];
          break;
        case PathElKind::ClosePath:
          if (has_point) cairo_close_path(cr);
          cur = start;
          break;
      }
    }
  };
  const Rgba backdrop{0.93f, 0.9f, 0.8f, 1};
  for (const Rgba colour : {Rgba{0, 0, 0, 1}, Rgba{0.1f, 0.5f, 0.9f, 0.6f}}) {
    for (const Shape& shape : shapes) {
      for (const Place& place : places) {
        const std::string name = std::string(shape.name) + ", " + place.name + (colour.a < 1 ? ", translucent" : "");
        Context cx(kW, kH, 0);
        cx.set_paint(backdrop);
        cx.fill_rect({0, 0, kW, kH});
        cx.set_transform(place.transform);
        cx.set_paint(colour);
        cx.fill_path(shape.path, shape.rule);
        const Rendered ours = cx.render();

        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgba(cr, backdrop.r, backdrop.g, backdrop.b, backdrop.a);
        cairo_rectangle(cr, 0, 0, kW, kH);
        cairo_fill(cr);
        const Affine& t = place.transform;
        const cairo_matrix_t m{t.a, t.b, t.c, t.d, t.e, t.f};
        cairo_set_matrix(cr, &m);
        cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
        cairo_new_path(cr);
        cairo_path(cr, shape.path);
        cairo_set_fill_rule(cr, shape.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        const std::uint8_t* theirs = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        int differing = 0, inked = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
          for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint8_t* q = theirs + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
            const Px p = pixel(ours, x, y);
            if (p.r != q[2] || p.g != q[1] || p.b != q[0] || p.a != q[3]) ++differing;
            inked += p.b != pixel(ours, 0, 0).b;
          }
        }
        cairo_surface_destroy(target);
        EXPECT_EQ(differing, 0) << name;
        EXPECT_GT(inked, 20) << name;  // the shape lies on the image
        EXPECT_TRUE(cx.render_with_threads(8).pixels == ours.pixels) << name << ", banded";
      }
    }
  }
}

TEST(Raster, LayersCompositeWithTheirBlendOpacityAndClip) {
  Context cx(30, 10, 0);
  cx.set_paint(Rgba{1, 0, 0, 1});
  cx.fill_rect({0, 0, 30, 10});
  // Erase the middle third.
  cx.push_layer({.blend = Blend::DestinationOut});
  cx.set_paint(Rgba{0, 0, 0, 1});
  cx.fill_rect({10, 0, 20, 10});
  cx.pop_layer();
  // Keep only a band of the last third, inside a clip.
  cx.push_layer({.clip = rect_path(20, 0, 30, 10), .blend = Blend::DestinationIn});
  cx.fill_rect({20, 0, 30, 5});
  cx.pop_layer();
  // Half-opaque blue over the first third.
  cx.push_layer({.opacity = 0.5f});
  cx.set_paint(Rgba{0, 0, 1, 1});
  cx.fill_rect({0, 0, 10, 10});
  cx.pop_layer();
  const Rendered img = cx.render();
  EXPECT_NEAR(pixel(img, 5, 5).r, 128, 1);
  EXPECT_NEAR(pixel(img, 5, 5).b, 128, 1);
  EXPECT_EQ(pixel(img, 15, 5), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(img, 25, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 25, 7), (Px{0, 0, 0, 0}));
}

TEST(Raster, LayersLeftOpenArePoppedWhenTheRecordingIsReplayed) {
  Context cx(10, 10, 0);
  cx.push_layer({.opacity = 0.5f});
  cx.fill_rect({0, 0, 10, 10});
  const Rendered img = cx.render();
  EXPECT_EQ(pixel(img, 5, 5), (Px{0, 0, 0, 128}));
}

// A buffer handed back for reuse is drawn over whole: none of its old bytes shows, where the picture
// is clear as where it is drawn, whether it is smaller than the image, as large or larger, in tiles or
// bands.
TEST(Raster, ReusedBuffersShowNoneOfTheirOldBytes) {
  for (const std::uint16_t threads : {std::uint16_t{0}, std::uint16_t{4}}) {
    Context cx(70, 130, threads);
    cx.set_paint(Rgba{0.2f, 0.6f, 0.1f, 0.5f});
    cx.fill_path(circle_path(30, 60, 21.5));
    cx.set_paint(Rgba{0, 0, 0, 1});
    cx.fill_rect({40.25, 100.5, 66, 128});
    const Rendered fresh = cx.render();
    for (const std::size_t size : {std::size_t{1000}, fresh.pixels.size(), fresh.pixels.size() + 4096}) {
      std::vector<std::uint8_t> old(size, 0xa5);
      const Rendered again = cx.render(std::move(old));
      EXPECT_TRUE(again.pixels == fresh.pixels) << threads << " threads, " << size << " bytes";
    }
  }
}

TEST(Raster, ResetStartsAnEmptyRecordingWithDefaultState) {
  Context cx(10, 10, 0);
  cx.set_transform(Affine::scale(0.5, 0.5));
  cx.set_paint(Rgba{1, 0, 0, 1});
  cx.fill_rect({0, 0, 20, 20});
  cx.push_layer({});
  cx.reset();
  EXPECT_EQ(cx.transform(), Affine::identity());
  cx.fill_rect({0, 0, 5, 5});
  const Rendered img = cx.render();
  EXPECT_EQ(pixel(img, 2, 2), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 7, 7), (Px{0, 0, 0, 0}));
}

// The alpha 255 · Φ(−d / σ) of a blurred edge at distance d past it, pixel centres measured.
double blurred_edge(double d, double sigma) { return 255.0 * 0.5 * std::erfc(d / (sigma * std::sqrt(2.0))); }

TEST(Raster, BlursFollowTheGaussianOfTheirDeviationInDevicePixels) {
  struct Case {
    const char* name;
    Affine transform;  // current at the push
    double sigma;      // as pushed
    double device;     // across, in device pixels
  };
  const Case cases[] = {
      {"sampled kernel", Affine::identity(), 1.2, 1.2},
      {"three boxes", Affine::identity(), 5, 5},
      {"three boxes, even width", Affine::identity(), 20, 20},
      {"scaled", Affine::scale(4, 4), 5, 20},
      {"scaled down only", Affine::scale(1, 0.25), 12, 12},
      {"turned", Affine::rotate(0.7) * Affine::scale(2, 2), 4, 8},
      {"reduced resolution", Affine::identity(), 150, 150},
  };
  for (const Case& c : cases) {
    constexpr int kW = 1200, kEdge = 600;
    Context cx(kW, 8, 0);
    cx.set_transform(c.transform);
    cx.push_layer({.filter = Blur{c.sigma}});
    cx.set_transform(Affine::identity());
    cx.set_paint(Rgba{0, 0, 0, 1});
    cx.fill_rect({-5000, -5000, kEdge, 5000});  // the left half plane, far beyond the image
    cx.pop_layer();
    const Rendered img = cx.render();
    double worst = 0;
    for (const double k : {-2.5, -1.0, -0.3, 0.0, 0.3, 1.0, 2.5}) {
      const int x = kEdge + static_cast<int>(std::floor(k * c.device));
      worst = std::max(worst, std::abs(pixel(img, static_cast<std::uint32_t>(x), 4).a - blurred_edge(x + 0.5 - kEdge, c.device)));
    }
    // Three boxes of whole widths stand in for the Gaussian within a few levels (those of a deviation
    // of 5 are 9 pixels wide, a deviation of 4.5).
    EXPECT_LE(worst, 6.0) << c.name;
    EXPECT_EQ(pixel(img, 0, 4).a, 255) << c.name;
    EXPECT_EQ(pixel(img, kW - 1, 4).a, c.device * 3 < kEdge ? 0 : pixel(img, kW - 1, 4).a) << c.name;
  }
}

TEST(Raster, ShadowsAreTheCoverageBlurredMovedAndColoured) {
  Context cx(60, 40, 0);
  cx.push_layer({.filter = Shadow{{20, 10}, 0, Rgba{1, 0, 0, 0.5f}}});
  cx.set_paint(Rgba{0, 0, 1, 1});
  cx.fill_rect({0, 0, 20, 20});
  cx.pop_layer();
  const Rendered img = cx.render();
  EXPECT_EQ(pixel(img, 5, 5), (Px{0, 0, 0, 0}));  // the layer's own content is dropped
  EXPECT_EQ(pixel(img, 25, 15), (Px{128, 0, 0, 128}));
  EXPECT_EQ(pixel(img, 45, 15), (Px{0, 0, 0, 0}));

  // The offset is in the units of the transform at the push, and what it brings into the image may
  // be drawn outside it; so may what a blur spreads into it.
  Context far(60, 40, 0);
  far.set_transform(Affine::scale(2, 2));
  far.push_layer({.filter = Shadow{{20, 0}, 1, Rgba{0, 0, 0, 1}}});
  far.set_transform(Affine::identity());
  far.fill_rect({-30, 10, -10, 30});
  far.pop_layer();
  far.push_layer({.filter = Blur{3}});
  far.fill_rect({62, 0, 80, 40});
  far.pop_layer();
  const Rendered moved = far.render();
  EXPECT_EQ(pixel(moved, 20, 20).a, 255);
  EXPECT_EQ(pixel(moved, 2, 20).a, 0);
  EXPECT_GT(pixel(moved, 59, 20).a, 40);
}

TEST(Raster, UnusableDeviationsBlurByNothingAndHugeOnesSpreadToNothing) {
  auto draw = [](const Filter& filter, const Affine& at_push) {
    Context cx(40, 40, 0);
    cx.set_paint(Rgba{0, 1, 0, 1});
    cx.fill_rect({0, 0, 40, 10});
    cx.set_transform(at_push);
    cx.push_layer({.opacity = 0.75f, .filter = filter});
    cx.set_transform(Affine::identity());
    cx.set_paint(Rgba{1, 0, 0, 1});
    cx.fill_path(circle_path(20, 20, 12));
    cx.pop_layer();
    return cx.render();
  };
  const Rendered plain = draw({}, Affine::identity());
  const struct {
    const char* name;
    Filter filter;
    Affine at_push;
  } same[] = {
      {"0", Blur{0}, Affine::identity()},
      {"negative", Blur{-3}, Affine::identity()},
      {"NaN", Blur{kNaN}, Affine::identity()},
      {"infinite", Blur{kInf}, Affine::identity()},
      {"singular transform", Blur{5}, Affine::scale(0, 1)},
      {"shadow of a NaN offset", Shadow{{kNaN, 0}, 0, Rgba{1, 0, 0, 1}}, Affine::identity()},
      // So small that its square is 0: the kernel's centre weight would be 0 / 0.
      {"1e-300", Blur{1e-300}, Affine::identity()},
  };
  for (const auto& c : same) EXPECT_TRUE(draw(c.filter, c.at_push).pixels == plain.pixels) << c.name;
  for (const double sigma : {1e9, 1e300}) {
    const Rendered spread = draw(Blur{sigma}, Affine::identity());
    EXPECT_EQ(pixel(spread, 20, 20), (Px{0, 0, 0, 0})) << sigma;
    EXPECT_EQ(pixel(spread, 20, 5), (Px{0, 255, 0, 255})) << sigma;
  }
}

TEST(Raster, FilterLayersKeepTheirClipBlendAndOpacity) {
  // A blurred square clipped to its left half, multiplied at half opacity over a yellow band.
  Context cx(80, 40, 0);
  cx.set_paint(Rgba{1, 1, 0, 1});
  cx.fill_rect({0, 0, 80, 40});
  cx.push_layer({.clip = rect_path(0, 0, 40, 40), .blend = Blend::Multiply, .opacity = 0.5f, .filter = Blur{2}});
  cx.set_paint(Rgba{0, 0, 1, 1});
  cx.fill_rect({20, 10, 60, 30});
  cx.pop_layer();
  // A filter layer that keeps nothing: everything under it within its clip goes.
  cx.push_layer({.clip = rect_path(70, 0, 80, 40), .blend = Blend::DestinationIn, .filter = Blur{2}});
  cx.pop_layer();
  const Rendered img = cx.render();
  const Px multiplied = pixel(img, 30, 20);  // yellow times blue at half strength
  EXPECT_NEAR(multiplied.r, 128, 1);
  EXPECT_NEAR(multiplied.g, 128, 1);
  EXPECT_EQ(multiplied.b, 0);
  EXPECT_EQ(pixel(img, 50, 20), (Px{255, 255, 0, 255}));   // clipped away
  EXPECT_EQ(pixel(img, 75, 20), (Px{0, 0, 0, 0}));
}

TEST(Raster, FilterLayersNestAndCrossTileSeamsAsOneSurface) {
  // Nested filters over a seam of the 16,384-pixel tiles: the wide image's right part must equal an
  // image that holds only that part.
  auto draw = [](Context& cx, double shift) {
    cx.set_transform(Affine::translate(shift, 0));
    for (int i = 0; i < 12; ++i) {
      cx.push_layer({.filter = i % 2 ? Filter{Blur{0.5 + i % 5}} : Filter{Shadow{{1, 0}, 1, Rgba{0, 0, 0.5f, 1}}}});
    }
    cx.set_paint(Rgba{1, 0.5f, 0, 1});
    cx.fill_rect({16'300, 4, 16'460, 36});
    for (int i = 0; i < 12; ++i) cx.pop_layer();
  };
  Context wide(16'600, 40, 0), part(300, 40, 0);
  draw(wide, 0);
  draw(part, -16'250);
  const Rendered whole = wide.render(), right = part.render();
  int worst = 0;
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      const Px a = pixel(whole, x + 16'250, y), b = pixel(right, x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
  }
  EXPECT_EQ(worst, 0);
  EXPECT_GT(pixel(right, 130, 20).a, 0);
}

// A pass drawn in a single-threaded context of its own over the pixels it can reach and painted into
// the main context as an image, 1:1 at whole pixels, gives the bytes of the same pass drawn straight
// into it: what blurred effects do when the main context runs worker threads.
TEST(Raster, OffscreenPassPaintedAsAnImageEqualsThePassDrawnDirectly) {
  auto pass = [](Context& cx, const Affine& view) {
    cx.set_transform(view);
    cx.push_layer({.filter = Shadow{{3, 2}, 2.5, Rgba{0.1f, 0.1f, 0.4f, 0.8f}}});
    cx.set_paint(Rgba{1, 0, 0, 1});
    cx.fill_path(circle_path(40, 30, 14));
    cx.pop_layer();
  };
  const Affine view = Affine::scale(1.5, 1.5);
  Context direct(120, 90, 8);
  direct.set_paint(Rgba{1, 1, 1, 1});
  direct.fill_rect({0, 0, 120, 90});
  pass(direct, view);
  // The region (the circle's box moved by the offset) in device pixels, grown by 3σ + 2.
  constexpr int left = 10, top = 4, w = 90, h = 80;
  Context off(w, h, 0);
  pass(off, Affine::translate(-left, -top) * view);
  auto image = std::make_shared<Rendered>(off.render());
  Context main(120, 90, 8);
  main.set_paint(Rgba{1, 1, 1, 1});
  main.fill_rect({0, 0, 120, 90});
  main.set_transform(Affine::translate(left, top));
  main.set_paint(ImagePaint{image});
  main.fill_rect({0, 0, w, h});
  EXPECT_TRUE(main.render().pixels == direct.render().pixels);
}

// Pictures: contexts painted into another, drawn when it replays. A blurred pass drawn in a picture
// gives the bytes of the pass drawn straight into the context, with and without worker threads, many
// pictures side by side; pictures in pictures draw down to the depth limit and no further.
TEST(Raster, PicturesDrawWhenTheContextPaintingThemReplays) {
  auto pass = [](Context& cx, const Affine& view, double x) {
    cx.set_transform(view);
    cx.push_layer({.filter = Shadow{{3, 2}, 2.5, Rgba{0.1f, 0.1f, 0.4f, 0.8f}}});
    cx.set_paint(Rgba{1, 0, 0, 1});
    cx.fill_path(circle_path(x, 30, 14));
    cx.pop_layer();
  };
  const Affine view = Affine::scale(1.5, 1.5);
  Context direct(200, 90, 0), main(200, 90, 8);
  for (Context* cx : {&direct, &main}) {
    cx->set_paint(Rgba{1, 1, 1, 1});
    cx->fill_rect({0, 0, 200, 90});
  }
  for (int i = 0; i < 5; ++i) {
    const double x = 25 + 22.0 * i;
    pass(direct, view, x);
    const int left = static_cast<int>(x * 1.5) - 28;
    auto picture = std::make_shared<Context>(70, 80, 0);
    pass(*picture, Affine::translate(-left, -4) * view, x);
    main.set_transform(Affine::translate(left, 4));
    main.set_paint(PicturePaint{picture});
    main.fill_rect({0, 0, 70, 80});
  }
  const Rendered drawn = main.render();
  EXPECT_TRUE(drawn.pixels == direct.render().pixels);
  EXPECT_TRUE(main.render_with_threads(0).pixels == drawn.pixels);

  // A chain of pictures, each painting the next, the last a red square: ten deep shows nothing.
  for (const int deep : {PicturePaint::kMaxPictureDepth, PicturePaint::kMaxPictureDepth + 1}) {
    auto inner = std::make_shared<Context>(10, 10, 0);
    inner->set_paint(Rgba{1, 0, 0, 1});
    inner->fill_rect({0, 0, 10, 10});
    for (int level = 1; level < deep; ++level) {
      auto outer = std::make_shared<Context>(10, 10, 0);
      outer->set_paint(PicturePaint{inner});
      outer->fill_rect({0, 0, 10, 10});
      inner = outer;
    }
    Context top(10, 10, 2);
    top.set_paint(PicturePaint{inner});
    top.fill_rect({0, 0, 10, 10});
    EXPECT_EQ(pixel(top.render(), 5, 5), deep > PicturePaint::kMaxPictureDepth ? (Px{0, 0, 0, 0}) : test::kRed)
        << deep;
  }
}

// Images whose paint transform keeps rows level are sampled by shortcuts (a row copy for whole-pixel
// moves, one pair of image rows per span otherwise, the columns shared by the rows of an unsheared
// paint); they must give the general loop's bytes for every scale, shear, flip, fraction, step and
// edge.
TEST(Raster, ImageRowShortcutsGiveTheGeneralLoopsBytes) {
  std::uint64_t state = 7;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 400; ++trial) {
    const std::uint32_t w = 1 + static_cast<std::uint32_t>(next() * 9), h = 1 + static_cast<std::uint32_t>(next() * 9);
    Rendered img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
      const auto a = static_cast<std::uint8_t>(next() * 256);
      for (int c = 0; c < 3; ++c) img.pixels[i + c] = static_cast<std::uint8_t>(next() * (a + 1));
      img.pixels[i + 3] = a;
    }
    const detail::BgraImage bgra = detail::bgra_image(img, 16'384);
    const bool whole = trial % 3 == 0;
    const double a = whole ? 1 : (next() - 0.5) * 4, d = whole ? 1 : (next() - 0.5) * 4;
    const double c = whole || trial % 2 ? 0 : next() - 0.5;
    const double e = whole ? std::round(next() * 20 - 10) + 0.0 : next() * 20 - 10;
    const double f = whole ? std::round(next() * 20 - 10) : next() * 20 - 10;
    const detail::PaintPixels paint(ImagePaint{std::make_shared<const Rendered>(img)}, &bgra, Affine{a, 0, c, d, e, f});
    const double step = whole ? 1 : std::ldexp(1.0, static_cast<int>(next() * 3));
    const double x = std::round(next() * 30 - 15) + 0.5, y = std::round(next() * 30 - 15) + 0.5;
    const int count = 1 + static_cast<int>(next() * 40);
    std::vector<std::uint8_t> fast(static_cast<std::size_t>(count) * 4), general(fast.size());
    // Rows one after another, as a fill draws them: the columns worked out for one row are reused
    // by the next only where they must be the same.
    for (int row = 0; row < 3; ++row) {
      paint.span(x, step, y + row, count, fast.data());
      paint.general_span(x, step, y + row, count, general.data());
      ASSERT_EQ(fast, general) << "trial " << trial << " row " << row;
    }
  }
}

// A replay takes an image's converted pixels from the last replay that painted it, and only while
// that very image lives: another image, even at a freed one's address, is converted afresh.
TEST(Raster, ConvertedImagesAreReusedOnlyForTheSameImage) {
  auto image_of = [](std::uint8_t value) {
    Rendered img;
    img.width = 3;
    img.height = 2;
    img.pixels.assign(3 * 2 * 4, value);
    return std::make_shared<const Rendered>(std::move(img));
  };
  auto first = image_of(10);
  const auto a = detail::cached_bgra_image(first, 16'384), b = detail::cached_bgra_image(first, 16'384);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->bgra, detail::bgra_image(*first, 16'384).bgra);
  EXPECT_NE(detail::cached_bgra_image(first, 2).get(), a.get());  // another level of the same image
  for (int round = 0; round < 50; ++round) {
    first = image_of(static_cast<std::uint8_t>(20 + round));  // often at the address just freed
    EXPECT_EQ(detail::cached_bgra_image(first, 16'384)->bgra, detail::bgra_image(*first, 16'384).bgra) << round;
  }
}

// Under a shadow filter an image that is opaque all over is drawn as its coverage alone. The bytes
// must be those of working its colours out: the same image with one translucent pixel that nothing
// samples (which takes the long way) draws the same shadow, under clips, blend modes, nested layers
// and a turned transform.
TEST(Raster, ShadowsOfOpaqueImagesAreTheShadowsOfTheirColours) {
  Rendered opaque;
  opaque.width = 40;
  opaque.height = 30;
  opaque.pixels.resize(40 * 30 * 4);
  for (std::size_t i = 0; i < opaque.pixels.size(); i += 4) {
    opaque.pixels[i] = static_cast<std::uint8_t>(i * 7);
    opaque.pixels[i + 1] = static_cast<std::uint8_t>(i * 3);
    opaque.pixels[i + 2] = static_cast<std::uint8_t>(i);
    opaque.pixels[i + 3] = 255;
  }
  Rendered marked = opaque;
  marked.pixels[3] = 254;  // the top left pixel, which the fill below never samples
  auto draw = [](const Rendered& img) {
    Context cx(120, 90, 0);
    cx.set_paint(Rgba{1, 1, 1, 1});
    cx.fill_rect({0, 0, 120, 90});
    cx.set_transform(Affine::translate(60, 45) * Affine::rotate(0.2) * Affine::scale(1.7, 1.3));
    cx.push_layer({.filter = Shadow{{4, 3}, 2.5, Rgba{0.2f, 0.1f, 0.4f, 0.8f}}});
    cx.push_layer({.clip = circle_path(0, 0, 16), .blend = Blend::Multiply, .opacity = 0.7f});
    cx.set_paint_transform(Affine::translate(-20, -15));
    cx.set_paint(ImagePaint{std::make_shared<const Rendered>(img)});
    cx.fill_path(rect_path(-18, -13, 18, 13));
    cx.set_stroke({.width = 3});
    cx.stroke_path(circle_path(0, 0, 9));
    cx.pop_layer();
    cx.pop_layer();
    return cx.render();
  };
  const Rendered fast = draw(opaque), slow = draw(marked);
  EXPECT_TRUE(fast.pixels == slow.pixels);
  EXPECT_LT(pixel(fast, 66, 50).r, 200);  // the shadow is there
}

// Random recordings of every kind of call, hostile values among them, give the same bytes at 0 and
// 8 worker threads (and pass the sanitizers).
// Numbers in [0, 1) from a seed, and picks among n, for the seeded recordings.
struct Seeded {
  std::uint64_t state;
  explicit Seeded(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull) {}
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  int pick(int n) { return static_cast<int>(next() * n); }
};

// Held paths filled again and again (glyphs) are stamped from coverage worked out once per place in a
// pixel; the bytes must be those of the same fills copied into the recording. Seeded recordings of a
// few shapes at whole, quarter and noisy fractional places, turned, skewed, over partly covered ground,
// across the image's and the bands' edges, inside layers, in translucent and gradient paints, and too
// large to stamp. Banded or not, they give the bytes of the copied fills replayed on one thread.
TEST(Raster, HeldPathsStampTheBytesOfOrdinaryFills) {
  BezPath quads;  // a glyph-like shape of quadratic pieces with a counter
  quads.move_to({0, 0});
  quads.quad_to({6, -9}, {12, 0});
  quads.quad_to({6, 9}, {0, 0});
  quads.close_path();
  quads.move_to({4, 0});
  quads.line_to({8, 0});
  quads.line_to({6, 3});
  quads.close_path();
  BezPath open;  // no closing element, and a first element that is not a move
  open.elements.push_back(PathEl{PathElKind::LineTo, {Point{9, 4}}});
  open.line_to({2, 11});
  const std::vector<std::shared_ptr<const BezPath>> shapes{
      std::make_shared<const BezPath>(circle_path(0, 0, 5.3)),
      std::make_shared<const BezPath>(rect_path(0, -9, 2.5, 0)),
      std::make_shared<const BezPath>(rect_path(0, 0, 3, 4)),
      std::make_shared<const BezPath>(std::move(quads)), std::make_shared<const BezPath>(std::move(open))};
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    Seeded rng(seed);
    auto pick = [&](int n) { return rng.pick(n); };
    Context held(131, 97, 0), copied(131, 97, 0);
    const auto both = [&](auto&& call) {
      call(held);
      call(copied);
    };
    both([](Context& cx) {
      cx.set_paint(Rgba{0, 0, 0, 1});
      cx.fill_rect({0.5, 3.25, 120.75, 90.5});
    });
    int depth = 0;
    Affine linear = Affine::identity();
    for (int step = 0; step < 400; ++step) {
      switch (pick(10)) {
        case 0: {
          const int kind = pick(5);
          linear = kind == 0   ? Affine::identity()
                   : kind == 1 ? Affine::scale(1.5, 1.5)
                   : kind == 2 ? Affine{1, 0, -0.2, 1, 0, 0}
                   : kind == 3 ? Affine::rotate(0.3)
                               : Affine::scale(40, 40);  // too large to stamp
          break;
        }
        case 1: {
          const int kind = pick(4);
          const Paint paint =
              kind == 0   ? Paint{Rgba{1, 1, 1, 1}}
              : kind == 1 ? Paint{Rgba{0, 1, 1, 1}}
              : kind == 2 ? Paint{Rgba{0.2f, 0.4f, 0.9f, 0.5f}}
                          : Paint{LinearGradient{{0, 0}, {90, 60}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}}};
          both([&](Context& cx) { cx.set_paint(paint); });
          break;
        }
        case 2:
          if (depth < 3) {
            both([](Context& cx) { cx.push_layer(Layer{.opacity = 0.8f}); });
            ++depth;
          }
          break;
        case 3:
          if (depth > 0) {
            both([](Context& cx) { cx.pop_layer(); });
            --depth;
          }
          break;
        default: {
          // Whole pixels, quarters, or sums of tenths as a run of advances gives them.
          const int kind = pick(3);
          double x = pick(150) - 10.0, y = pick(110) - 10.0;
          if (kind == 1) x += pick(4) * 0.25, y += pick(4) * 0.25;
          if (kind == 2) {
            for (int k = pick(30); k > 0; --k) x += 0.1;
            y += 0.3;
          }
          const std::shared_ptr<const BezPath>& shape =
              shapes[static_cast<std::size_t>(pick(static_cast<int>(shapes.size())))];
          const FillRule rule = pick(4) == 0 ? FillRule::EvenOdd : FillRule::NonZero;
          const Affine m = Affine::translate(x, y) * linear;
          held.set_transform(m);
          held.fill_shared_path(shape, rule);
          copied.set_transform(m);
          copied.fill_path(*shape, rule);
        }
      }
    }
    held.fill_shared_path(nullptr);
    const Rendered alone = copied.render();
    EXPECT_TRUE(held.render().pixels == alone.pixels) << "seed " << seed;
    EXPECT_TRUE(held.render_with_threads(8).pixels == alone.pixels) << "seed " << seed << ", banded";
    EXPECT_TRUE(copied.render_with_threads(8).pixels == alone.pixels) << "seed " << seed << ", copied banded";
    const std::vector<RecordedCall> a = held.recorded(), b = copied.recorded();
    ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].kind == b[i].kind && a[i].path == b[i].path && a[i].bounds == b[i].bounds)
          << "seed " << seed << ", call " << i;
    }
  }
}

// A path filled with the facts found of it once (a kept line of text's outlines) records the call
// fill_path records and draws its bytes, under any transform, reaching past the far box (cut there)
// or not drawable at all, inside a layer or not.
TEST(Raster, HeldFillsRecordAndDrawAsCopiedOnes) {
  BezPath glyphs = circle_path(10.3, -4.1, 5.3);  // two glyphs' outlines in one path, a counter in one
  const BezPath counter = circle_path(10.3, -4.1, 2.2);
  glyphs.elements.insert(glyphs.elements.end(), counter.elements.begin(), counter.elements.end());
  glyphs.move_to({18, 0});
  glyphs.quad_to({22.5, -9.25}, {27, 0});
  glyphs.close_path();
  BezPath open;  // a first element that is not a move
  open.elements.push_back(PathEl{PathElKind::LineTo, {Point{9, 4}}});
  open.line_to({2, 11});
  BezPath bad = rect_path(1, 1, 9, 9);
  bad.line_to({kNaN, 3});
  struct Case {
    const char* name;
    BezPath path;
    Affine transform;
    bool drawn;
  };
  const Case cases[] = {
      {"moved down to a baseline", glyphs, Affine::translate(12.25, 30.6) * Affine::scale(2.4, 2.4) * Affine::translate(0, 3.91), true},
      {"mirrored", glyphs, Affine::translate(80.5, 40.2) * Affine::scale(-2, 1.5), true},
      {"skewed", glyphs, Affine::translate(20.5, 50.2) * Affine{1, 0, -0.3, 1, 0, 0} * Affine::scale(2, 2), true},
      {"turned", glyphs, Affine::translate(40.2, 40.7) * Affine::rotate(0.7) * Affine::scale(1.5, 1.5), true},
      {"past the far box", glyphs, Affine::translate(-5e7, 40) * Affine::scale(1e7, 1), true},
      {"not starting with a move", open, Affine::translate(30, 20) * Affine::scale(3, 3), true},
      {"beside the image", glyphs, Affine::translate(500, 40), false},
      {"a coordinate not a number", bad, Affine::translate(10, 10), false},
      {"no elements", BezPath{}, Affine::identity(), false},
  };
  for (const Case& c : cases) {
    for (const bool in_layer : {false, true}) {
      const std::string name = std::string(c.name) + (in_layer ? ", in a layer" : "");
      Context held(97, 83, 0), copied(97, 83, 0);
      for (Context* cx : {&held, &copied}) {
        cx->set_paint(Rgba{1, 1, 1, 1});
        cx->fill_rect({0, 0, 97, 83});
        if (in_layer) cx->push_layer({.opacity = 0.7f});
        cx->set_paint(Rgba{0, 0, 0, 1});
        cx->set_transform(c.transform);
      }
      const auto path = std::make_shared<const BezPath>(c.path);
      held.fill_held_path(path, held_facts(*path));
      copied.fill_path(*path);
      held.fill_held_path(nullptr, {});
      const std::vector<RecordedCall> a = held.recorded(), b = copied.recorded();
      ASSERT_EQ(a.size(), b.size()) << name;
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].kind == b[i].kind && a[i].transform == b[i].transform && a[i].path == b[i].path &&
                    a[i].bounds == b[i].bounds)
            << name << ", call " << i;
      }
      EXPECT_EQ(a.size(), (in_layer ? 2u : 1u) + (c.drawn ? 1u : 0u)) << name;
      const Rendered alone = copied.render();
      EXPECT_TRUE(held.render().pixels == alone.pixels) << name;
      EXPECT_TRUE(held.render_with_threads(8).pixels == alone.pixels) << name << ", banded";
    }
  }
}

// Lines of text filled render after render, as the patches after each keystroke draw the lines
// around the typed one again: the masks kept from one render are stamped in the next where a line
// lies at the same place within a pixel (in a context of another size, moved by whole pixels), and
// every render gives the bytes of the same fills copied into the recording, banded or not. A mask is
// never taken for another path made where a freed one was, nor at another place within a pixel, nor
// under a translucent paint or inside a layer; and the masks kept stay within kKeptMaskBytes.
TEST(Raster, KeptMasksStampLinesDrawnAgainWithTheBytesOfOrdinaryFills) {
  // A line of glyph-like outlines in one path (a counter in every third), as the text drawing fills it.
  const auto line = [](int glyphs, double size) {
    BezPath p;
    for (int g = 0; g < glyphs; ++g) {
      const double x = g * size * 0.61;
      const BezPath outer = circle_path(x + size * 0.3, -size * 0.35, size * 0.3);
      p.elements.insert(p.elements.end(), outer.elements.begin(), outer.elements.end());
      if (g % 3 == 0) {
        const BezPath counter = circle_path(x + size * 0.3, -size * 0.35, size * 0.12);
        p.elements.insert(p.elements.end(), counter.elements.begin(), counter.elements.end());
      }
      p.move_to({x, 0});
      p.quad_to({x + size * 0.2, -size * 0.9}, {x + size * 0.45, 0});
      p.close_path();
    }
    return std::make_shared<const BezPath>(std::move(p));
  };
  const auto kept = std::make_shared<KeptMasks>();
  std::vector<std::shared_ptr<const BezPath>> lines{line(30, 9.5), line(24, 9.5), line(28, 11.25)};
  struct Render {
    const char* name;
    std::uint32_t width, height;
    Point origin;  // where the lines' block is put
    bool takes;    // whether the lines' masks are taken from the renders before
  };
  const Render renders[] = {
      {"first", 260, 90, {10.37, 20.61}, false},
      {"again, another size, moved by whole pixels", 230, 70, {3.37, 7.61}, true},
      {"moved by a quarter pixel", 230, 70, {3.62, 7.61}, false},
      {"back where it was", 250, 80, {-2.63, 11.61}, true},
  };
  for (const Render& r : renders) {
    for (const std::uint16_t threads : {std::uint16_t{0}, std::uint16_t{8}}) {
      const std::string name = std::string(r.name) + (threads ? ", banded" : "");
      Context held(r.width, r.height, threads), copied(r.width, r.height, 0);
      held.keep_masks_in(kept);
      for (Context* cx : {&held, &copied}) {
        cx->set_paint(Rgba{1, 1, 1, 1});
        cx->fill_rect({0, 0, double(r.width), double(r.height)});
      }
      const auto fill = [&](const std::shared_ptr<const BezPath>& path, const Affine& m, const Rgba& paint, bool layer) {
        for (Context* cx : {&held, &copied}) {
          if (layer) cx->push_layer({.opacity = 0.6f});
          cx->set_paint(paint);
          cx->set_transform(m);
        }
        held.fill_held_path(path, held_facts(*path));
        copied.fill_path(*path);
        if (layer) {
          held.pop_layer();
          copied.pop_layer();
        }
      };
      const std::uint64_t before = kept->taken();
      for (std::size_t k = 0; k < lines.size(); ++k)
        fill(lines[k], Affine::translate(r.origin.x, r.origin.y + 13.3 * double(k + 1)), Rgba{0, 0, 0, 1}, false);
      // Neither of these is stamped: the same line translucent, and inside a layer.
      fill(lines[0], Affine::translate(r.origin.x, r.origin.y + 13.3), Rgba{0.8f, 0.1f, 0.1f, 0.5f}, false);
      fill(lines[1], Affine::translate(r.origin.x + 1, r.origin.y + 26.6), Rgba{0, 0, 0, 1}, true);
      const Rendered alone = copied.render();
      EXPECT_TRUE(held.render().pixels == alone.pixels) << name;
      const std::uint64_t took = kept->taken() - before;
      // A context replayed takes its own masks the second time; the first replay tells what it found.
      if (r.takes) {
        EXPECT_GE(took, lines.size()) << name;
      } else if (threads == 0) {
        EXPECT_EQ(took, 0u) << name;
      }
    }
  }
  // A line freed and another made, likely where it was: its mask is not the new one's.
  lines[0].reset();
  lines[0] = line(30, 9.6);
  {
    Context held(260, 90, 0), copied(260, 90, 0);
    held.keep_masks_in(kept);
    for (Context* cx : {&held, &copied}) {
      cx->set_transform(Affine::translate(10.37, 20.61 + 13.3));
      cx->set_paint(Rgba{0, 0, 0, 1});
    }
    held.fill_held_path(lines[0], held_facts(*lines[0]));
    copied.fill_path(*lines[0]);
    EXPECT_TRUE(held.render().pixels == copied.render().pixels) << "a new line where a freed one was";
  }
  // A path made at the very address of a freed one, with the same points joined otherwise (the
  // square's corners as two strokes of no area): only the freed path's going tells the masks apart,
  // as the address and the points are the same. The line above differs in its points as well.
  {
    BezPath slot;  // where both paths stand
    slot.move_to({0, 0});
    slot.line_to({12, 0});
    slot.line_to({12, 12});
    slot.line_to({0, 12});
    slot.close_path();
    const auto fill_slot = [&](const std::shared_ptr<const BezPath>& path) {
      Context held(40, 40, 0), copied(40, 40, 0);
      held.keep_masks_in(kept);
      for (Context* cx : {&held, &copied}) {
        cx->set_paint(Rgba{1, 1, 1, 1});
        cx->fill_rect({0, 0, 40, 40});
        cx->set_transform(Affine::translate(5.3, 6.7));
        cx->set_paint(Rgba{0, 0, 0, 1});
      }
      held.fill_held_path(path, held_facts(*path));
      copied.fill_path(*path);
      const Rendered drawn = held.render();
      return std::pair(drawn.pixels == copied.render().pixels, drawn.pixels);
    };
    auto owner = std::make_shared<int>(0);
    const auto [first_alike, square] = fill_slot(std::shared_ptr<const BezPath>(owner, &slot));
    EXPECT_TRUE(first_alike) << "the square";
    owner.reset();
    slot.elements = {PathEl::move_to({0, 0}), PathEl::line_to({12, 0}), PathEl::move_to({12, 12}),
                     PathEl::line_to({0, 12}), PathEl::close_path()};
    owner = std::make_shared<int>(1);
    const auto [second_alike, strokes] = fill_slot(std::shared_ptr<const BezPath>(owner, &slot));
    EXPECT_TRUE(second_alike) << "a path of the same points where the square was";
    EXPECT_FALSE(strokes == square) << "the two paths draw alike";
  }
  // Lines at more places within a pixel than the masks kept may hold: the least used go.
  const auto tall = line(8, 60);
  for (int step = 0; step < 48; ++step) {
    Context held(340, 70, 0), copied(340, 70, 0);
    held.keep_masks_in(kept);
    for (int k = 0; k < 16; ++k) {
      const int i = step * 16 + k;
      const Affine m = Affine::translate(2 + (i % 256) / 256.0, 55 + (i / 256) / 4.0);
      for (Context* cx : {&held, &copied}) cx->set_transform(m);
      held.fill_held_path(tall, held_facts(*tall));
      copied.fill_path(*tall);
    }
    ASSERT_TRUE(held.render().pixels == copied.render().pixels) << "step " << step;
  }
  EXPECT_LE(kept->bytes(), kKeptMaskBytes);
  EXPECT_GT(kept->size(), 0u);
}

// The masks kept hold the fixed-point points they are keyed by beside their coverage, and small
// text (a page seen whole, a line of tiny glyphs some fifty pixels wide) has many more bytes of
// points than of coverage: the bound on the masks kept holds for both, so that paths kept alive
// (the glyph cache's lines) cannot pile up memory many times the bound.
// Seeded random renders sharing one KeptMasks, each beside the same fills copied into a context of
// its own: lines of glyph-like outlines (counters, overlapping glyphs) under either fill rule, at
// whole and fractional places, scaled or turned, opaque or translucent, inside a layer or not, in
// contexts of many sizes, banded or not, and lines freed and made again between renders. Every
// render gives the copied fills' bytes; a failing seed and render are named.
TEST(Raster, KeptMasksGiveTheBytesOfCopiedFillsInRandomRenders) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto line = [&] {
      BezPath p;
      const int glyphs = 1 + static_cast<int>(pick(12));
      const double size = uniform(4, 14);
      for (int g = 0; g < glyphs; ++g) {
        const double x = g * size * uniform(0.3, 0.7);
        const BezPath outer = circle_path(x + size * 0.3, -size * 0.35, size * uniform(0.15, 0.4));
        p.elements.insert(p.elements.end(), outer.elements.begin(), outer.elements.end());
        if (pick(3) == 0) {
          const BezPath counter = circle_path(x + size * 0.3, -size * 0.35, size * 0.1);
          p.elements.insert(p.elements.end(), counter.elements.begin(), counter.elements.end());
        }
        p.move_to({x, 0});
        p.quad_to({x + size * 0.2, -size * uniform(0.5, 1.0)}, {x + size * 0.45, 0});
        p.close_path();
      }
      return std::make_shared<const BezPath>(std::move(p));
    };
    std::vector<std::shared_ptr<const BezPath>> pool;
    for (int k = 0; k < 6; ++k) pool.push_back(line());
    const auto kept = std::make_shared<KeptMasks>();
    for (int r = 0; r < 10; ++r) {
      if (pick(3) == 0) pool[pick(pool.size())] = line();
      const auto w = static_cast<std::uint32_t>(40 + pick(200)), h = static_cast<std::uint32_t>(30 + pick(120));
      const std::uint16_t threads = pick(2) ? std::uint16_t{4} : std::uint16_t{0};
      Context held(w, h, threads), copied(w, h, 0);
      held.keep_masks_in(kept);
      for (Context* cx : {&held, &copied}) {
        cx->set_paint(Rgba{1, 1, 1, 1});
        cx->fill_rect({0, 0, double(w), double(h)});
      }
      for (int f = 0; f < 14; ++f) {
        const std::shared_ptr<const BezPath>& path = pool[pick(pool.size())];
        // Places in whole pixels and halves, so that lines come back to places within a pixel they
        // were drawn at.
        Affine m = Affine::translate(double(pick(w)) - 20 + double(pick(2)) / 2, double(pick(h)) + double(pick(2)) / 2);
        const std::size_t look = pick(8);
        if (look == 0) m = m * Affine::scale(0.5, 0.5);
        if (look == 1) m = m * Affine::rotate(uniform(-0.5, 0.5));
        const FillRule rule = pick(2) ? FillRule::NonZero : FillRule::EvenOdd;
        const Rgba paint = pick(5) == 0 ? Rgba{0.2f, 0.4f, 0.9f, 0.5f} : Rgba{float(pick(2)) * 0.7f, 0.1f, 0.2f, 1};
        const bool layer = pick(6) == 0;
        for (Context* cx : {&held, &copied}) {
          if (layer) cx->push_layer({.opacity = 0.7f});
          cx->set_paint(paint);
          cx->set_transform(m);
        }
        held.fill_held_path(path, held_facts(*path), rule);
        copied.fill_path(*path, rule);
        if (layer) {
          held.pop_layer();
          copied.pop_layer();
        }
      }
      ASSERT_TRUE(held.render().pixels == copied.render().pixels) << "seed " << seed << ", render " << r;
    }
    EXPECT_GT(kept->taken(), 0u) << "seed " << seed;
  }
}

TEST(Raster, KeptMasksStayWithinTheirBoundWithTheirPoints) {
  // A line of small glyph-like outlines: four cubic quarters a circle.
  const auto line = [](int glyphs, double shift) {
    BezPath p;
    for (int g = 0; g < glyphs; ++g) {
      const BezPath outer = circle_path(g * 5.8 + 2.9 + shift, -3.3, 2.9);
      p.elements.insert(p.elements.end(), outer.elements.begin(), outer.elements.end());
    }
    return std::make_shared<const BezPath>(std::move(p));
  };
  // The bytes of the fixed-point points a fill of the path is keyed by: two numbers a point, a
  // quadratic raised to a cubic.
  const auto point_bytes = [](const BezPath& p) {
    std::size_t n = 0;
    for (const PathEl& el : p.elements) {
      if (el.kind == PathElKind::MoveTo || el.kind == PathElKind::LineTo) n += 2;
      if (el.kind == PathElKind::QuadTo || el.kind == PathElKind::CubicTo) n += 6;
    }
    return n * sizeof(std::int32_t);
  };
  const auto kept = std::make_shared<KeptMasks>();
  std::vector<std::shared_ptr<const BezPath>> lines;
  constexpr int kRenders = 24, kLines = 80;
  for (int r = 0; r < kRenders; ++r) {
    Context held(80, 200, 0), copied(80, 200, 0);
    held.keep_masks_in(kept);
    for (int k = 0; k < kLines; ++k) {
      lines.push_back(line(60, 0.01 * (r * kLines + k)));
      const Affine m = Affine::translate(2.3, 4.6 + 2.4 * k) * Affine::scale(0.125, 0.125);
      for (Context* cx : {&held, &copied}) {
        cx->set_paint(Rgba{0, 0, 0, 1});
        cx->set_transform(m);
      }
      held.fill_held_path(lines.back(), held_facts(*lines.back()));
      copied.fill_path(*lines.back());
    }
    ASSERT_TRUE(held.render().pixels == copied.render().pixels) << "render " << r;
  }
  const std::size_t each = point_bytes(*lines.front());
  ASSERT_GT(each * lines.size(), kKeptMaskBytes);  // more points than the bound, were all kept
  EXPECT_GT(kept->size(), 0u);
  EXPECT_LE(kept->size() * each, kKeptMaskBytes) << kept->size() << " masks of " << each << " bytes of points";
  EXPECT_LE(kept->bytes(), kKeptMaskBytes);
}

// From seed 25 on, the fills are small shapes, each reaching only a band or two, so a layer
// holds fills that some bands see and others do not (translucent fills inside a layer came out
// differently in bands that way).
TEST(Raster, RandomRecordingsGiveEqualBytesBandedOrNot) {
  for (std::uint64_t seed = 1; seed <= 48; ++seed) {
    Seeded rng(seed);
    auto next = [&] { return rng.next(); };
    auto pick = [&](int n) { return rng.pick(n); };
    const bool filters = seed % 2 == 0;
    const bool small_shapes = seed > 24;
    Context cx(97, 61, 0);
    int depth = 0;
    const double sigmas[] = {0, 1, 3, 9, 1e9, kNaN, -2};
    const double weights[] = {0.5, 3, 12, 1e300, kNaN};
    auto any_path = [&] {
      BezPath p;
      const double scale = pick(8) == 0 ? 1e7 : 120;
      p.move_to({next() * scale - 10, next() * scale - 10});
      for (int k = pick(6); k >= 0; --k) {
        if (pick(2)) {
          p.line_to({next() * 120 - 10, next() * 80 - 10});
        } else {
          p.cubic_to({next() * 120, next() * 80}, {next() * 120, next() * 80}, {next() * 120 - 10, next() * 80 - 10});
        }
      }
      if (pick(2)) p.close_path();
      return p;
    };
    for (int step = 0; step < 160; ++step) {
      switch (pick(8)) {
        case 0:
          cx.set_transform(pick(10) == 0 ? Affine::scale(0, 0)
                                         : Affine::translate(next() * 40, next() * 40) * Affine::rotate(next() * 6) *
                                               Affine::scale(0.2 + next() * 2, 0.2 + next() * 2));
          break;
        case 1:
          if (pick(3) == 0) {
            cx.set_paint(LinearGradient{{next() * 90, 0}, {next() * 90, 60}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5f}}}});
          } else {
            cx.set_paint(Rgba{static_cast<float>(next()), static_cast<float>(next()), static_cast<float>(next()),
                              static_cast<float>(next())});
          }
          break;
        case 2: {
          StrokeStyle style{.width = weights[pick(5)], .miter_limit = next() * 10, .join = static_cast<Join>(pick(3)),
                            .cap = static_cast<Cap>(pick(3))};
          if (pick(4) == 0) style.dashes.assign(pick(3) == 0 ? 1'000'000 : 3, 0.5 + next() * 4);
          cx.set_stroke(std::move(style));
          break;
        }
        case 3:
          if (small_shapes) {
            cx.fill_path(circle_path(next() * 110 - 5, next() * 70 - 5, 0.5 + next() * 7));
          } else {
            cx.fill_path(any_path(), pick(2) ? FillRule::EvenOdd : FillRule::NonZero);
          }
          break;
        case 4: cx.stroke_path(any_path()); break;
        case 5:
          if (depth < 64) {
            Layer layer{.blend = small_shapes && pick(4) != 0 ? Blend::Normal : static_cast<Blend>(pick(19)),
                        .opacity = static_cast<float>(next())};
            if (pick(small_shapes ? 6 : 3) == 0) layer.clip = any_path();
            if (filters && pick(2)) {
              const double sigma = sigmas[pick(7)];
              layer.filter = pick(2) ? Filter{Blur{sigma}} : Filter{Shadow{{next() * 20 - 10, next() * 20 - 10}, sigma, Rgba{0, 0, 0, 0.7f}}};
            }
            cx.push_layer(layer);
            ++depth;
          }
          break;
        case 6:
          if (depth > 0) {
            cx.pop_layer();
            --depth;
          }
          break;
        default:
          if (small_shapes) {
            const double x = next() * 90, y = next() * 60;
            cx.fill_rect({x, y, x + (next() - 0.5) * 16, y + (next() - 0.5) * 16});
          } else {
            cx.fill_rect({next() * 90, next() * 60, next() * 90, next() * 60});
          }
          break;
      }
    }
    const Rendered alone = cx.render();
    const Rendered banded = cx.render_with_threads(8);
    EXPECT_TRUE(alone.pixels == banded.pixels) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv::raster
