/*
 * Draws single stroked items and checks them in two ways: the pixels of the finished image, and
 * the list of calls recorded by the raster context. The usual path is a document from scene_doc,
 * one item from stroked() with its stroke fields changed, then Scene::draw and Scene::calls. Pixel
 * checks prove where ink lands; call checks prove order, caps, dashes and layers, which pixels
 * alone cannot tell apart. A gap colour is recorded before the stroke it lies under, and the index
 * checks depend on that order. The last test calls the renderer directly to choose its own pixel
 * size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/tests/draw_util.hpp"

namespace qv {
namespace {

using raster::RecordedCall;
using test::count_kind;
using test::pixel;
using test::Px;
using test::Scene;
using test::scene_doc;

// Compared exactly in all four channels, so a blended edge pixel counts as none of these colours.
constexpr Px kPaper{255, 255, 255, 255};
constexpr Px kR{255, 0, 0, 255};
constexpr Px kG{0, 255, 0, 255};

// A stroked item over `path` (open or closed as built): "R" at `weight`, no fill.
Item stroked(const BezPath& path, double weight) {
  Item item(ItemId{1}, test::kLayer, Shape::path, PathData::from_bezpath(path));
  item.stroke.swatch = "R";
  item.stroke.weight = weight;
  return item;
}

// Two elements and no close, so the result is an open path: it can carry arrowheads, and stroke
// alignment does not apply to it.
BezPath line(Point a, Point b) {
  BezPath p;
  p.move_to(a);
  p.line_to(b);
  return p;
}

// Runs of one colour along row y from x0: (first pixel, length) of each, in order.
std::vector<std::pair<int, int>> runs(const Rendered& img, std::uint32_t y, Px colour) {
  std::vector<std::pair<int, int>> out;
  for (std::uint32_t x = 0; x < img.width; ++x) {
    if (pixel(img, x, y) != colour) continue;
    // A pixel extends the last run only when it directly follows it. Red at 20 to 43 gives (20,
    // 24); the next red pixel at 56 is not 20 + 24 = 44, so it starts a new run.
    if (!out.empty() && out.back().first + out.back().second == static_cast<int>(x)) {
      ++out.back().second;
    } else {
      out.push_back({static_cast<int>(x), 1});
    }
  }
  return out;
}

// Keeps the recorded order and drops fills and layer calls, so with a gap colour index 0 is the
// gap and index 1 the stroke itself.
std::vector<RecordedCall> strokes_of(const std::vector<RecordedCall>& calls) {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : calls) {
    if (c.kind == RecordedCall::Kind::Stroke) out.push_back(c);
  }
  return out;
}

TEST(DrawStroke, DotsAndDashesKeepTheirLengthsInPoints) {
  // At 4 px/pt along y = 10 pt (pixel row 40) from x = 5 pt (pixel 20).
  {
    Document doc = scene_doc(100, 20);
    Item dots = stroked(line({5, 10}, {95, 10}), 4);
    // A dot is a dash of length 0 whose round caps make a circle as wide as the weight. The
    // spacing is twice the weight, hence {0, 8} for a weight of 4.
    dots.stroke.type = StrokeType::of(StrokeType::Kind::dotted);
    test::add_items(doc, {dots});
    Scene scene;
    const Rendered img = scene.draw(doc, 400, 80, 4);
    const auto calls = strokes_of(scene.calls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].stroke.dashes, (std::vector<double>{0, 8}));
    EXPECT_EQ(calls[0].stroke.cap, raster::Cap::Round);
    // Round dots 4 pt (16 px) across, their centres 8 pt (32 px) apart, the first on the line's start.
    const auto dots_at = runs(img, 40, kR);
    // The 90 pt line has room for 12 dots, at 5, 13 and so on to 93 pt. Ten are compared, and the
    // assertion keeps the indexing below in range.
    ASSERT_GE(dots_at.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_NEAR(dots_at[i].second, 15, 1) << "dot " << i;  // the two edge pixels are anti-aliased
      EXPECT_NEAR(dots_at[i].first + dots_at[i].second / 2.0, 20 + 32.0 * static_cast<double>(i), 1) << "dot " << i;
    }
  }
  {
    Document doc = scene_doc(100, 20);
    Item dashes = stroked(line({5, 10}, {95, 10}), 2);
    dashes.stroke.type = StrokeType::Dashed{{6, 3}};
    dashes.stroke.gap_swatch = "G";
    test::add_items(doc, {dashes});
    Scene scene;
    const Rendered img = scene.draw(doc, 400, 80, 4);
    const auto calls = strokes_of(scene.calls());
    ASSERT_EQ(calls.size(), 2u);
    // The gap first: plain, butt-capped, at the full weight; then the dashes as stored.
    EXPECT_TRUE(calls[0].stroke.dashes.empty());
    EXPECT_EQ(calls[0].stroke.width, 2);
    EXPECT_EQ(calls[0].stroke.cap, raster::Cap::Butt);
    EXPECT_EQ(calls[1].stroke.dashes, (std::vector<double>{6, 3}));
    EXPECT_EQ(calls[1].stroke.width, 2);
    // 6 pt (24 px) dashes and 3 pt (12 px) gaps of the gap colour, both butt-ended on whole pixels.
    const auto red = runs(img, 40, kR), green = runs(img, 40, kG);
    ASSERT_GE(red.size(), 9u);
    ASSERT_GE(green.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
      // One period is 9 pt, or 36 px. Dash 2 therefore starts at 20 + 72 = 92 and runs 24 px, and
      // its gap starts at 116 and runs 12 px.
      EXPECT_EQ(red[i], (std::pair<int, int>{20 + 36 * static_cast<int>(i), 24})) << "dash " << i;
      EXPECT_EQ(green[i], (std::pair<int, int>{44 + 36 * static_cast<int>(i), 12})) << "gap " << i;
    }
    // Across the line the gap colour has the full 2 pt (8 px).
    int across = 0;
    // Column 50 lies in the first gap, which covers pixels 44 to 55, so no dash hides the gap
    // colour there. The line spans 9 to 11 pt, which is rows 36 to 43.
    for (std::uint32_t y = 0; y < 80; ++y) across += pixel(img, 50, y) == kG;
    EXPECT_EQ(across, 8);
  }
}

TEST(DrawStroke, AlignmentKeepsTheStrokeInsideOrOutsideClosedPathsOnly) {
  const BezPath closed = test::rect_path(20, 20, 80, 80);
  BezPath open = closed;
  // Removing the close element and drawing the last side by hand gives the same four edges, so a
  // difference in ink can come only from the path being open.
  open.elements.pop_back();  // the same outline, not closed
  open.line_to({20, 20});
  struct Case {
    const char* name;
    const BezPath* path;
    StrokeAlign align;
    StrokeType type;
    Rect ink;  // in pixels at 2 px/pt
  };
  // The path's edges lie at 40 and 160 px, and the weight of 10 pt is 20 px. Inside keeps the ink
  // at 40 to 160, outside moves it out by 20 to 20 and 180, and centred puts half on each side, 30
  // to 170. The open paths and the thickThin bands expect the centred box whatever alignment they
  // ask for.
  const Case cases[] = {
      {"inside", &closed, StrokeAlign::inside, {}, {40, 40, 160, 160}},
      {"outside", &closed, StrokeAlign::outside, {}, {20, 20, 180, 180}},
      {"centred", &closed, StrokeAlign::center, {}, {30, 30, 170, 170}},
      {"inside on an open path", &open, StrokeAlign::inside, {}, {30, 30, 170, 170}},
      {"outside on an open path", &open, StrokeAlign::outside, {}, {30, 30, 170, 170}},
      {"dashed inside", &closed, StrokeAlign::inside, StrokeType::Dashed{{20, 10}}, {40, 40, 160, 160}},
      {"thickThin inside", &closed, StrokeAlign::inside, StrokeType::of(StrokeType::Kind::thickThin), {30, 30, 170, 170}},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    Item item = stroked(*c.path, 10);
    item.stroke.align = c.align;
    item.stroke.type = c.type;
    test::add_items(doc, {item});
    Scene scene;
    const Rendered img = scene.draw(doc, 200, 200, 2);
    const std::optional<Rect> ink = test::ink_box(img);
    // Stops the test when nothing was drawn, because the next line dereferences the box.
    ASSERT_TRUE(ink.has_value()) << c.name;
    EXPECT_EQ(*ink, c.ink) << c.name;
    // The middle of the rectangle must stay paper: the item has a stroke but no fill.
    EXPECT_EQ(pixel(img, 100, 100), kPaper) << c.name;
  }
}

TEST(DrawStroke, GapColourOnlyWhereTheStrokeIsCentredOrThePathOpen) {
  struct Case {
    const char* name;
    StrokeAlign align;
    StrokeType type;
    std::string gap;
    bool gap_drawn;
  };
  // A gap shows only if the stroke leaves something open, the swatch resolves, and the stroke is
  // centred. Each false row breaks one of these: alignment in two, a solid type in one, and a
  // swatch that gives no colour in the last two.
  const Case cases[] = {
      {"centred dashes", StrokeAlign::center, StrokeType::Dashed{{20, 10}}, "G", true},
      {"inside dashes", StrokeAlign::inside, StrokeType::Dashed{{20, 10}}, "G", false},
      {"outside dots", StrokeAlign::outside, StrokeType::of(StrokeType::Kind::dotted), "G", false},
      {"centred bands", StrokeAlign::center, StrokeType::of(StrokeType::Kind::thinThin), "G", true},
      {"solid", StrokeAlign::center, {}, "G", false},
      {"no gap colour", StrokeAlign::center, StrokeType::Dashed{{20, 10}}, "[None]", false},
      {"a gap swatch no document has", StrokeAlign::center, StrokeType::Dashed{{20, 10}}, "Teal", false},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    Item item = stroked(test::rect_path(20, 20, 80, 80), 6);
    item.stroke.align = c.align;
    item.stroke.type = c.type;
    item.stroke.gap_swatch = c.gap;
    test::add_items(doc, {item});
    Scene scene;
    const Rendered img = scene.draw(doc, 100, 100, 1);
    // At 1 px/pt a centred stroke of weight 6 covers rows 17 to 22 along the top edge, so row 20
    // runs lengthwise through it. Counting paper only between x = 25 and x = 75 leaves out the
    // page beside the rectangle and the two upright sides.
    int gap = 0, paper_between = 0;
    for (std::uint32_t x = 0; x < 100; ++x) {
      gap += pixel(img, x, 20) == kG;
      paper_between += pixel(img, x, 20) == kPaper && x > 25 && x < 75;
    }
    EXPECT_EQ(gap > 0, c.gap_drawn) << c.name;
    // A solid stroke leaves no paper between its parts, so the check below must skip it.
    const bool patterned = c.type.kind() != StrokeType::Kind::solid;
    // Without a gap colour the paper shows between the dashes of a centred stroke.
    if (c.align == StrokeAlign::center && patterned && !c.gap_drawn) {
      EXPECT_GT(paper_between, 0) << c.name;
    }
  }
}

TEST(DrawStroke, GapOverprintFollowsTheOverprintRule) {
  struct Case {
    const char* name;
    std::string gap;
    float tint;
    bool gap_overprint, overprint_black, preview;
    bool multiplies;
  };
  // Black overprints by itself only at full tint, with the document's overprint_black on and the
  // preview on; the next three rows each take one of these away. The last row shows that
  // gap_overprint works for another swatch even with overprint_black off.
  const Case cases[] = {
      {"[Black] at 1", "[Black]", 1.0f, false, true, true, true},
      {"[Black] at 0.99", "[Black]", 0.99f, false, true, true, false},
      {"[Black] without overprintBlack", "[Black]", 1.0f, false, false, true, false},
      {"[Black] without the preview", "[Black]", 1.0f, false, true, false, false},
      {"its own flag", "G", 1.0f, true, false, true, true},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    doc.settings.overprint_black = c.overprint_black;
    Item item = stroked(line({10, 50}, {90, 50}), 4);
    item.stroke.type = StrokeType::Dashed{{8, 4}};
    item.stroke.gap_swatch = c.gap;
    item.stroke.gap_tint = c.tint;
    item.stroke.gap_overprint = c.gap_overprint;
    test::add_items(doc, {item});
    Scene scene;
    RenderOptions options;
    options.overprint_preview = c.preview;
    scene.draw(doc, 100, 100, 1, options);
    const auto calls = scene.calls();
    // The gap stroke alone sits in a Multiply layer; the dashes do not.
    ASSERT_EQ(count_kind(calls, RecordedCall::Kind::Push), c.multiplies ? 1u : 0u) << c.name;
    // The four calls are Push, the gap stroke, Pop, then the dashes. The Pop before the dashes is
    // what keeps them out of the Multiply layer.
    if (c.multiplies) {
      ASSERT_EQ(calls.size(), 4u) << c.name;
      EXPECT_EQ(calls[0].blend, raster::Blend::Multiply) << c.name;
      EXPECT_TRUE(calls[1].stroke.dashes.empty()) << c.name;
      EXPECT_EQ(calls[2].kind, RecordedCall::Kind::Pop) << c.name;
      EXPECT_EQ(calls[3].stroke.dashes, (std::vector<double>{8, 4})) << c.name;
    }
  }
}

TEST(DrawStroke, ArrowheadsShortenTheLineAndKeepTheirOwnStyle) {
  Document doc = scene_doc();
  Item item = stroked(line({10, 50}, {90, 50}), 2);
  item.stroke.start = Arrowhead::triangle;  // filled, reaching 4 weights back
  item.stroke.end = Arrowhead::simple;      // outlined, ending half a weight short of the end
  // Join, cap and dashes are set to values the outlined head must not have, so a head that took
  // over the line's style would fail the checks below.
  item.stroke.join = Join::round;
  item.stroke.cap = Cap::projecting;
  item.stroke.type = StrokeType::Dashed{{5, 2}};
  test::add_items(doc, {item});
  Scene scene;
  scene.draw(doc);
  const auto calls = scene.calls();
  ASSERT_EQ(calls.size(), 3u);
  // The line, shortened under both heads, in the stroke's own style.
  ASSERT_EQ(calls[0].kind, RecordedCall::Kind::Stroke);
  const BezPath& shortened = calls[0].path;
  ASSERT_EQ(shortened.elements.size(), 2u);
  // The weight is 2, so the triangle takes 4 × 2 = 8 off the start, 10 to 18, and the simple head
  // takes 0.5 × 2 = 1 off the end, 90 to 89.
  EXPECT_NEAR(shortened.elements[0].p[0].x, 18, 1e-6);
  EXPECT_NEAR(shortened.elements[1].p[0].x, 89, 1e-6);
  EXPECT_EQ(calls[0].stroke.join, raster::Join::Round);
  EXPECT_EQ(calls[0].stroke.cap, raster::Cap::Square);
  // The triangle filled, the chevron stroked with miter joins, round caps, no dashes.
  EXPECT_EQ(calls[1].kind, RecordedCall::Kind::Fill);
  ASSERT_EQ(calls[2].kind, RecordedCall::Kind::Stroke);
  EXPECT_EQ(calls[2].stroke.join, raster::Join::Miter);
  EXPECT_EQ(calls[2].stroke.cap, raster::Cap::Round);
  EXPECT_EQ(calls[2].stroke.miter_limit, 4);
  // The outlined head is drawn a little thinner than the line, at 0.9 of its weight: 0.9 × 2 =
  // 1.8.
  EXPECT_NEAR(calls[2].stroke.width, 1.8, 1e-9);
  EXPECT_TRUE(calls[2].stroke.dashes.empty());

  // Arrowheads belong to open paths: a closed one is stroked whole, with none.
  Document closed_doc = scene_doc();
  Item closed = stroked(test::rect_path(20, 20, 80, 80), 2);
  closed.stroke.end = Arrowhead::triangle;
  test::add_items(closed_doc, {closed});
  // The same scene draws a second document, so the count of 1 holds only if calls() gives the
  // latest draw alone.
  scene.draw(closed_doc);
  EXPECT_EQ(scene.calls().size(), 1u);
}

TEST(DrawStroke, NothingForColoursThatDoNotResolveAndSolidForUnknownStyles) {
  Document doc = scene_doc();
  doc.stroke_styles = {StrokeStyleDef{"Dots", StrokeType::of(StrokeType::Kind::dotted)}};
  struct Case {
    const char* name;
    std::string swatch;
    StrokeType type;
    std::size_t strokes;
    bool dashes;
  };
  // The gap swatch resolves in every row, yet an unknown stroke swatch drops the gap as well. A
  // known style name gives the gap and its dots, 2 strokes; an unknown one falls back to solid,
  // which has no gap, so 1. A dashed type with no lengths still gets its gap stroke, but the
  // stroke above it is unbroken.
  const Case cases[] = {
      {"a swatch no document has, gap and all", "Teal", StrokeType::Dashed{{3, 3}}, 0, false},
      {"a named style", "R", StrokeType::Style{"Dots"}, 2, true},
      {"a style the document lacks", "R", StrokeType::Style{"Waves"}, 1, false},
      {"a dashed kind without dashes", "R", StrokeType::Dashed{}, 2, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the stroke styles but holds only that case's item.
    Document d = doc;
    Item item = stroked(line({10, 50}, {90, 50}), 3);
    item.stroke.swatch = c.swatch;
    item.stroke.type = c.type;
    item.stroke.gap_swatch = "G";
    test::add_items(d, {item});
    Scene scene;
    scene.draw(d);
    const auto calls = strokes_of(scene.calls());
    ASSERT_EQ(calls.size(), c.strokes) << c.name;
    // The stroke itself is recorded last, after any gap, so back() is the one to look at. The
    // first case records nothing and has no last call.
    if (!calls.empty()) {
      EXPECT_EQ(!calls.back().stroke.dashes.empty(), c.dashes) << c.name;
    }
  }
}

// Numbers from files that no stroke can have: each draws something sensible or nothing, and the
// render ends (the sanitizers watch the rest).
TEST(DrawStroke, HostileNumbersDrawSolidOrNothing) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double weight;
    double miter;
    StrokeType type;
    StrokeAlign align = StrokeAlign::center;
    Arrowhead end = Arrowhead::none;
    bool covers_all = false;  // the image is stroke from top to bottom
    bool nothing = false;
  };
  // The line is 80 pt long, so it passes only 320 of these lengths of 0.25 before it ends.
  std::vector<double> million(1'000'000, 0.25);
  // Rows with neither flag set check only that the draw returns. A weight of 1e300 is finite and
  // floods the image, while an infinite one is expected to draw nothing. Dashes of 1e-300 could
  // not be walked one by one: 80 pt would hold about 4e301 periods.
  const Case cases[] = {
      {"a weight of 1e300", 1e300, 4, {}, StrokeAlign::center, Arrowhead::none, true},
      {"dots of 1e300", 1e300, 4, StrokeType::of(StrokeType::Kind::dotted), StrokeAlign::center, Arrowhead::none, true},
      {"an outside stroke of 1e300", 1e300, 4, {}, StrokeAlign::outside},
      {"bands of 1e300", 1e300, 4, StrokeType::of(StrokeType::Kind::thickThin)},
      {"waves of 1e300", 1e300, 4, StrokeType::of(StrokeType::Kind::wavy)},
      {"hashes of 1e300", 1e300, 4, StrokeType::of(StrokeType::Kind::hashed)},
      {"arrowheads of 1e300", 1e300, 4, {}, StrokeAlign::center, Arrowhead::circle},
      {"an infinite weight", kInf, 4, {}, StrokeAlign::center, Arrowhead::none, false, true},
      {"infinite dots", kInf, 4, StrokeType::of(StrokeType::Kind::dotted), StrokeAlign::center, Arrowhead::none, false, true},
      {"infinite waves", kInf, 4, StrokeType::of(StrokeType::Kind::wavy)},
      {"a NaN miter limit", 3, kNaN, {}},
      {"dashes with a NaN", 3, 4, StrokeType::Dashed{{kNaN, 3}}},
      {"dashes with a negative length", 3, 4, StrokeType::Dashed{{-1, 2}}},
      {"a million dashes", 3, 4, StrokeType::Dashed{million}},
      {"dashes of 1e-300", 3, 4, StrokeType::Dashed{{1e-300, 1e-300}}},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    BezPath path = line({10, 50}, {90, 50});
    // Alignment applies to closed paths only, so an outside stroke needs the rectangle to reach
    // that code at all.
    if (c.align != StrokeAlign::center) path = test::rect_path(30, 30, 70, 70);
    Item item = stroked(path, c.weight);
    item.stroke.miter_limit = c.miter;
    item.stroke.type = c.type;
    item.stroke.align = c.align;
    item.stroke.end = c.end;
    test::add_items(doc, {item});
    Scene scene;
    const Rendered img = scene.draw(doc);
    if (c.covers_all) {
      // The line runs at y = 50, so ink in both the first and the last row means the stroke covers
      // the full height.
      EXPECT_EQ(pixel(img, 50, 0), kR) << c.name;
      EXPECT_EQ(pixel(img, 50, 99), kR) << c.name;
    }
    if (c.nothing) {
      EXPECT_FALSE(test::ink_box(img).has_value()) << c.name;
    }
  }
}

// Patterned outlines are flattened to a twentieth of a device pixel; a view whose pixel size is no
// usable length (a scale of 0, infinite or not a number) flattens to a twentieth of a point instead,
// and the outline still ends.
TEST(DrawStroke, PatternedOutlinesEndWhateverThePixelSize) {
  Document doc = scene_doc();
  Item item = stroked(line({10, 50}, {90, 50}), 3);
  item.stroke.type = StrokeType::of(StrokeType::Kind::wavy);
  const RenderOptions options;
  Renderer renderer;
  // 1e-300 differs from the other three: it is positive and finite, but a twentieth of it is far
  // too fine a tolerance to flatten to.
  for (const double pixel : {std::numeric_limits<double>::quiet_NaN(), 0.0, std::numeric_limits<double>::infinity(), 1e-300}) {
    raster::Context cx(100, 100, 0);
    DrawContext dc;
    dc.doc = &doc;
    dc.options = &options;
    dc.pixel = pixel;
    // Calling draw_stroke directly, with a hand-made DrawContext, lets the test set a pixel size
    // that need not match the context's 100 × 100 image.
    renderer.draw_stroke(cx, dc, item, item.path.to_bezpath(), Affine::identity());
    const auto calls = cx.recorded();
    // A wavy stroke is built as an outline and filled, so one Fill is expected and no Stroke. The
    // element limit shows that the flattening stopped at a usable tolerance.
    ASSERT_EQ(calls.size(), 1u) << pixel;
    EXPECT_EQ(calls[0].kind, RecordedCall::Kind::Fill) << pixel;
    EXPECT_LT(calls[0].path.elements.size(), 20'000u) << pixel;
  }
}

}  // namespace
}  // namespace qv
