/*
 * Checks drawing at two levels. RecordingPainter keeps each call as an operation in a list, so the
 * first tests can compare shapes as plain numbers, and the overlay tests go through a fixture that
 * maps, colours and paints one overlay at a time into such a list. The later tests draw through a
 * Context into ImGui draw lists and count the vertices and callbacks that arrive. Those draws
 * happen inside root_ui, between begin_pass and end_pass, where the window's draw list is current.
 */
#include "kit/painter.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/overlay_paint.hpp"

namespace qv::ui {
namespace painter_test {

using RP = RecordingPainter;

// Picks the operations of one type out of the recorded variants, keeping their drawing order,
// which the indexed checks below depend on. The results are copies, so they stay valid after the
// painter is cleared.
template <typename T>
std::vector<T> ops_of(const RP& p) {
  std::vector<T> out;
  for (const RP::Op& op : p.ops()) {
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  }
  return out;
}

TEST(Painter, DashesRunOnAroundCorners) {
  RP p;
  const Stroke s{1, Color32::white()};
  p.dashed_line({0, 0}, {10, 0}, s, 3, 3);
  auto lines = ops_of<RP::Line>(p);
  // The pattern repeats every 6 units: dashes cover 0-3 and 6-9, and the next would start at 12,
  // past the end at 10.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].a, (Pos2{0, 0}));
  EXPECT_EQ(lines[0].b, (Pos2{3, 0}));
  EXPECT_EQ(lines[1].a, (Pos2{6, 0}));
  EXPECT_EQ(lines[1].b, (Pos2{9, 0}));

  p.clear();
  const Pos2 corner[] = {{0, 0}, {4, 0}, {4, 4}};
  p.dashed_polyline(corner, false, s, 3, 3);
  lines = ops_of<RP::Line>(p);
  // 0-3 on the first leg; the gap 3-6 spans the corner; the next dash starts 2 down the second leg.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].a, (Pos2{4, 2}));
  // The path is 8 long, so the dash due to run from 6 to 9 is cut off at its last point.
  EXPECT_EQ(lines[1].b, (Pos2{4, 4}));

  // Degenerate patterns and points draw nothing instead of looping.
  p.clear();
  p.dashed_line({0, 0}, {1e30f, 0}, s, 0, 3);
  p.dashed_line({0, 0}, {std::nanf(""), 0}, s, 3, 3);
  EXPECT_TRUE(p.ops().empty());
  p.dashed_line({0, 0}, {1e9f, 0}, s, 1e-3f, 1e-3f);  // bounded work on an absurd pattern
  // Unbounded, this pattern would need about 5e11 dashes (1e9 / 0.002), so the painter has to cap
  // the count.
  EXPECT_LE(p.ops().size(), 100'001u);
}

TEST(Painter, PathsAreMappedAndFlattened) {
  RP p;
  BezPath path;
  path.move_to({0, 0});
  path.line_to({10, 0});
  path.cubic_to({10, 10}, {0, 10}, {0, 0});
  path.close_path();
  path.move_to({100, 100});
  path.quad_to({110, 100}, {110, 110});
  // Scale and offset differ between the axes, so a swapped or skipped mapping shows up: (10, 0)
  // becomes (21, 0) and (110, 110) becomes (221, 220).
  const auto map = [](Point q) { return Pos2{static_cast<float>(q.x * 2 + 1), static_cast<float>(q.y * 2)}; };
  p.path(path.elements, map, {1, Color32::white()});
  const auto lines = ops_of<RP::Polyline>(p);
  // Each move_to starts a new polyline, and close_path closes just the one it ends.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].closed);
  EXPECT_EQ(lines[0].points.front(), (Pos2{1, 0}));
  EXPECT_EQ(lines[0].points[1], (Pos2{21, 0}));
  // The start and the line's end give two points; the rest must come from the cubic, which shows
  // it was split into several segments and not drawn as one chord.
  EXPECT_GT(lines[0].points.size(), 6u);
  EXPECT_FALSE(lines[1].closed);
  EXPECT_EQ(lines[1].points.back(), (Pos2{221, 220}));
}

TEST(Painter, ClipsNest) {
  RP p(nullptr, Rect{{0, 0}, {100, 100}});
  {
    // The new clip is intersected with the current one, so the right edge asked for at 200 stops
    // at 100.
    ClipScope a(p, {{10, 10}, {200, 50}});
    EXPECT_EQ(p.clip_rect(), (Rect{{10, 10}, {100, 50}}));
    {
      // The left edge at 0 is held at the outer scope's 10. Leaving each block brings back the
      // clip that was in force before it.
      ClipScope b(p, {{0, 20}, {30, 30}});
      EXPECT_EQ(p.clip_rect(), (Rect{{10, 20}, {30, 30}}));
    }
    EXPECT_EQ(p.clip_rect(), (Rect{{10, 10}, {100, 50}}));
  }
  EXPECT_EQ(p.clip_rect(), (Rect{{0, 0}, {100, 100}}));
}

// ---- Overlays ----

struct OverlayFixture {
  // Must stay declared before the painter, which is built with its address; members are
  // initialised in declaration order.
  Fonts fonts;
  RP painter{&fonts};
  OverlayColors colors = OverlayColors::from(Tokens::for_brightness(Brightness::Dark));
  std::function<Pos2(Point)> map = [](Point q) { return Pos2{static_cast<float>(q.x), static_cast<float>(q.y)}; };
  // Starts a font pass at one pixel a point before an overlay lays out any text.
  OverlayFixture() { fonts.begin_pass(1.0f); }
  void paint(tools::Overlay o, std::string_view language = "") {
    // Dropping earlier operations lets a test paint several times and still index from 0.
    painter.clear();
    const tools::Overlay list[] = {std::move(o)};
    paint_overlays(painter, list, map, colors, language);
  }
};

TEST(Overlays, MarqueeFillsThenDashesItsEdges) {
  OverlayFixture f;
  f.paint(tools::overlay::Marquee{{30, 40, 10, 20}});  // corners in any order
  const auto rects = ops_of<RP::RectOp>(f.painter);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, (Rect{{10, 20}, {30, 40}}));
  // The colour channels are already multiplied by the alpha of 30, so none of them exceeds it.
  EXPECT_EQ(rects[0].fill, Color32::from_rgba_premultiplied(9, 16, 30, 30));
  const auto lines = ops_of<RP::Line>(f.painter);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().a, (Pos2{10, 20}));  // the top edge first
  EXPECT_EQ(lines.front().stroke, (Stroke{1, Color32::from_rgb(200, 200, 200)}));
}

TEST(Overlays, LabelBoxesFitTheirText) {
  OverlayFixture f;
  f.paint(tools::overlay::Label{{100, 100}, ""});
  auto rects = ops_of<RP::RectOp>(f.painter);
  ASSERT_EQ(rects.size(), 1u);
  // An empty text still gets its 10 x 6 margin, 14 points right and down of the point.
  EXPECT_EQ(rects[0].rect.min, (Pos2{114, 114}));
  EXPECT_EQ(rects[0].rect.width(), 10.0f);
  EXPECT_EQ(rects[0].fill, f.colors.label_bg);
  EXPECT_EQ(rects[0].rounding, Rounding::same(3));

  f.paint(tools::overlay::Dimension{{0, 0}, {100, 50}, "12 pt"});
  // Uses at() so that a missing line throws and fails the test instead of reading past the end of
  // an empty vector.
  EXPECT_EQ(ops_of<RP::Line>(f.painter).at(0).stroke.color, Color32::from_rgb(0, 200, 83));
  rects = ops_of<RP::RectOp>(f.painter);
  ASSERT_EQ(rects.size(), 1u);
  // The midpoint of the measured line, (50, 25), is the box's top left corner, not its centre.
  EXPECT_EQ(rects[0].rect.min, (Pos2{50, 25}));
  const auto texts = ops_of<RP::Text>(f.painter);
  ASSERT_EQ(texts.size(), 1u);
  // The margin is split evenly: half of 10 across and half of 6 down moves the text from (50, 25)
  // to (55, 28).
  EXPECT_EQ(texts[0].pos, (Pos2{55, 28}));
  EXPECT_EQ(texts[0].galley->text(), "12 pt");
  EXPECT_EQ(rects[0].rect.width(), texts[0].galley->size().x + 10);
}

TEST(Overlays, TipsAreTranslatedLabelsAreNot) {
  OverlayFixture f;
  f.paint(tools::overlay::Tip{{50, 50}, "File"}, "de");
  auto texts = ops_of<RP::Text>(f.painter);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].galley->text(), "Datei");
  const auto rect = ops_of<RP::RectOp>(f.painter).at(0);
  // The box's bottom edge lies at the point's height, so the tip sits above it. Its right edge
  // follows the width of the translated text, not of the key passed in.
  EXPECT_EQ(rect.rect.max, (Pos2{50 + texts[0].galley->size().x + 8, 50}));
  EXPECT_EQ(rect.kind, StrokeKind::Inside);
  f.paint(tools::overlay::Label{{0, 0}, "File"}, "de");
  EXPECT_EQ(ops_of<RP::Text>(f.painter).at(0).galley->text(), "File");
}

TEST(Overlays, HandlesAndLiquidPins) {
  OverlayFixture f;
  f.paint(tools::overlay::Handles{{0, 0, 100, 50}});
  const auto rects = ops_of<RP::RectOp>(f.painter);
  ASSERT_EQ(rects.size(), 9u);  // the outline and eight squares (no centre)
  EXPECT_EQ(rects[1].rect, Rect::from_center_size({0, 0}, {7, 7}));
  EXPECT_EQ(rects[8].rect, Rect::from_center_size({100, 50}, {7, 7}));
  // The squares run row by row: three on top, the left and right middles, three at the bottom.
  // With no centre square, index 5 is the right middle; counting a centre would shift it.
  EXPECT_EQ(rects[5].rect.center(), (Pos2{100, 25}));

  tools::overlay::LiquidPins pins;
  pins.object = {100, 100, 200, 150};
  pins.page = {0, 0, 600, 800};
  pins.pin_top = true;
  pins.resize_width = true;
  f.paint(pins);
  const auto circles = ops_of<RP::Circle>(f.painter);
  // Four edge dots, the pinned top's page dot, three rings for the free sides.
  ASSERT_EQ(circles.size(), 8u);
  // The page dot lies on the page's top edge, straight above the middle of the object, whose x is
  // (100 + 200) / 2 = 150.
  EXPECT_EQ(circles[4].center, (Pos2{150, 0}));
  EXPECT_EQ(circles[5].center, (Pos2{214, 125}));  // the right ring, 14 outside
  const auto arcs = ops_of<RP::Polyline>(f.painter);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_EQ(arcs[0].points.size(), 9u);
  // Each arc has nine points, so index 4 is its middle one.
  EXPECT_FLOAT_EQ(arcs[0].points[4].x, 160.0f + 3.0f);  // the width may resize: moved 3 right
  EXPECT_FLOAT_EQ(arcs[1].points[4].x, 150.0f);
}

// ---- Into the toolkit's draw lists ----

TEST(DrawListPainter, DrawsEveryKindAndBlendsPremultipliedImages) {
  Context ctx;
  // An empty callback stands in for the renderer's blend switch, so the draw list can record it
  // without a graphics device.
  ctx.impl().premultiplied_blend = [](const ImDrawList*, const ImDrawCmd*) {};
  ColorImage img;
  img.width = img.height = 2;
  img.pixels.assign(4, Color32::from_rgba_premultiplied(128, 0, 0, 128));
  const TextureId tex = ctx.textures().create(img, {});
  ASSERT_TRUE(tex);
  RawInput in;
  in.screen_rect = {{0, 0}, {300, 200}};
  ctx.begin_pass(in);
  const GalleyPtr stale = ctx.layout_no_wrap("text", FontId{13, FontFamily::proportional()}, Color32::white());
  std::size_t vertices = 0, callbacks = 0;
  ctx.root_ui([&](Rect) {
    DrawListPainter p = ctx.painter();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The window's list may already hold vertices, so the count is taken as a difference.
    const int before = dl->VtxBuffer.Size;
    p.line_segment({0, 0}, {10, 10}, {1, Color32::white()});
    p.rect({{10, 10}, {50, 40}}, Rounding{1, 2, 3, 4}, Color32::from_gray(80), {1, Color32::black()}, StrokeKind::Inside);
    p.circle({100, 100}, 5, Color32::white(), {1, Color32::black()});
    const Pos2 tri[] = {{0, 0}, {10, 0}, {5, 5}};
    p.convex_polygon(tri, Color32::white(), {});
    p.shadow({{20, 20}, {60, 60}}, Rounding::same(4), Shadow{{0, 4}, 12, 0, Color32::black_alpha(90)});
    {
      // The clip covers the image alone; the text after it is drawn under the outer clip again.
      ClipScope clip(p, {{0, 0}, {50, 50}});
      p.image(tex, {{0, 0}, {20, 20}}, {{0, 0}, {1, 1}}, Color32::white());
    }
    p.galley({5, 5}, stale, Color32::white());
    p.line_segment({0, 0}, {std::nanf(""), 1}, {1, Color32::white()});  // ignored
    vertices = static_cast<std::size_t>(dl->VtxBuffer.Size - before);
    // Adds one for each command that carries a callback, over the whole list.
    for (const ImDrawCmd& cmd : dl->CmdBuffer) callbacks += cmd.UserCallback != nullptr;
  });
  ctx.end_pass();
  EXPECT_GT(vertices, 100u);
  EXPECT_EQ(callbacks, 2u);  // premultiplied blending on, then the renderer's own state back
}

// An opaque square fill on whole pixels at one pixel a point is a plain rectangle (four corners), which
// the window can leave out or make a clear of; any other keeps its anti-aliased fringe (eight).
TEST(DrawListPainter, OpaqueSquareFillsOnWholePixelsArePlainRectangles) {
  // The first row meets every condition for a plain rectangle, and each later row breaks exactly
  // one, so a failure names the condition at fault.
  struct Case {
    const char* name;
    Rect rect;
    Rounding rounding;
    std::uint8_t alpha;
    float pixels_per_point;
    bool plain;
  } const cases[] = {
      {"opaque, square, whole pixels", {{10, 20}, {300, 180}}, {}, 255, 1.0f, true},
      {"an edge between pixels", {{10.5f, 20}, {300, 180}}, {}, 255, 1.0f, false},
      {"translucent", {{10, 20}, {300, 180}}, {}, 254, 1.0f, false},
      {"one corner rounded", {{10, 20}, {300, 180}}, Rounding{0, 0, 0, 2}, 255, 1.0f, false},
      {"two pixels a point", {{10, 20}, {300, 180}}, {}, 255, 2.0f, false},
  };
  for (const Case& c : cases) {
    // A fresh context for each case keeps the pixel scale of one from affecting the next.
    Context ctx;
    RawInput in;
    in.screen_rect = {{0, 0}, {400, 300}};
    // At two pixels a point the edges 10 to 300 become 20 to 600, still whole pixels, so that row
    // tests the scale itself.
    in.pixels_per_point = c.pixels_per_point;
    ctx.begin_pass(in);
    // If the callback never ran, -1 would fail both checks below.
    int vertices = -1;
    ctx.root_ui([&](Rect) {
      DrawListPainter p = ctx.painter();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int before = dl->VtxBuffer.Size;
      // Red equals alpha, the highest value a premultiplied channel can validly hold, so the 254
      // case stays a proper colour.
      p.rect_filled(c.rect, c.rounding, Color32::from_rgba_premultiplied(c.alpha, 0, 0, c.alpha));
      vertices = dl->VtxBuffer.Size - before;
    });
    ctx.end_pass();
    if (c.plain) {
      EXPECT_EQ(vertices, 4) << c.name;
    } else {
      EXPECT_GE(vertices, 8) << c.name;  // inner and outer rings
    }
  }
}

TEST(DrawListPainter, GalleysOfOldFontsAreLaidOutAgain) {
  Context ctx;
  RawInput in;
  in.screen_rect = {{0, 0}, {300, 200}};
  ctx.begin_pass(in);
  // Held across the font change so that a galley of the earlier generation can be drawn in the
  // next pass.
  const GalleyPtr old = ctx.layout_no_wrap("abc", FontId{13, FontFamily::proportional()}, Color32::white());
  ctx.end_pass();
  // The fonts are replaced between passes, and the generation is compared once the next pass has
  // begun.
  ctx.set_fonts(FontDefinitions::defaults());
  ctx.begin_pass(in);
  EXPECT_NE(old->font_generation, ctx.fonts().generation());
  ctx.root_ui([&](Rect) { ctx.painter().galley({0, 0}, old, Color32::white()); });
  ctx.end_pass();
  // Text, font and colour match the first layout, so this would fail if a galley kept from the old
  // generation were handed back.
  EXPECT_EQ(ctx.layout_no_wrap("abc", FontId{13, FontFamily::proportional()}, Color32::white())->font_generation,
            ctx.fonts().generation());
}

}  // namespace painter_test
}  // namespace qv::ui
