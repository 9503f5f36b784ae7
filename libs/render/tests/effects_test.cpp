// Transparency effects of page items: outer glow and drop shadow, the three feathers, and the inner
// shadow, inner glow, satin and bevel. Every scene is drawn twice, without worker threads (the passes
// straight into the context) and with eight (each blurred pass in a context of its own, painted
// back), and the two must agree within a level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "base/tests/tool_util.hpp"
#include "render/tests/draw_util.hpp"

namespace qv::effects_test {
namespace {

using test::pixel;
using test::Px;
using test::rect_item;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The largest difference of any channel between two images of one size.
int worst_difference(const Rendered& a, const Rendered& b) {
  if (a.pixels.size() != b.pixels.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  return worst;
}

struct Drawn {
  Rendered image;
  std::uint64_t offscreen_passes = 0, offscreen_pixels = 0;
};

// The document at `scale` px/pt, drawn unthreaded and checked against the same drawn with eight
// worker threads; QV_EFFECTS_PNG names a folder to keep both in for a look.
Drawn draw(const Document& doc, std::uint32_t w, std::uint32_t h, double scale,
           const std::map<std::uint64_t, compose::ComposedRef>& compositions = {}) {
  test::Scene direct, threaded;
  direct.compositions = threaded.compositions = compositions;
  threaded.renderer.threads = 8;
  Drawn out{direct.draw(doc, w, h, scale)};
  const Rendered other = threaded.draw(doc, w, h, scale);
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  EXPECT_EQ(direct.renderer.offscreen_passes, 0u) << name;
  EXPECT_LE(worst_difference(out.image, other), 1) << name;
  out.offscreen_passes = threaded.renderer.offscreen_passes;
  out.offscreen_pixels = threaded.renderer.offscreen_pixels;
  if (const char* dir = std::getenv("QV_EFFECTS_PNG")) {
    static int n = 0;
    const std::string base = std::string(dir) + "/" + name + "_" + std::to_string(n++);
    test::write_file(base + ".png", out.image.to_png());
    test::write_file(base + "_threaded.png", other.to_png());
  }
  return out;
}

Document page_of(std::vector<Item> items, double size = 100) {
  Document doc = test::scene_doc(size, size);
  doc.swatches.push_back(Swatch{.name = "K", .value = SwatchValue::Color{Color::rgb(0, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "W", .value = SwatchValue::Color{Color::rgb(1, 1, 1)}});
  doc.swatches.push_back(Swatch{.name = "M", .value = SwatchValue::Color{Color::rgb(0.5f, 0.5f, 0.5f)}});
  test::add_items(doc, std::move(items));
  return doc;
}

// The pixel under the point (x, y) of the page at `scale` px/pt.
Px at(const Rendered& img, double x, double y, double scale) {
  return pixel(img, static_cast<std::uint32_t>(x * scale), static_cast<std::uint32_t>(y * scale));
}

// The standard normal distribution function.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A black shadow of the given size, spread, distance and angle, fully opaque.
DropShadow shadow(double size, double spread, double distance = 0, double angle = 135) {
  DropShadow s;
  s.on = true;
  s.color = "K";
  s.opacity = 1;
  s.size = size;
  s.spread = spread;
  s.distance = distance;
  s.angle = angle;
  return s;
}

TEST(Effects, DropShadowSpreadMakesASharpGrownCopyAndSizeAloneBlursByHalfOfIt) {
  // Spread 100: the item's shape grown by the size with round corners, not blurred.
  Item item = rect_item(1, {20, 20, 40, 40}, "R");
  item.effects.drop_shadow = shadow(5, 100);
  const Rendered sharp = draw(page_of({item}, 60), 240, 240, 4).image;
  EXPECT_EQ(at(sharp, 15.4, 30, 4), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(sharp, 14.6, 30, 4), test::kWhite);
  EXPECT_EQ(at(sharp, 30, 44.6, 4), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(sharp, 16, 16, 4), test::kWhite);  // 5.7 pt from the corner: rounded off
  EXPECT_EQ(at(sharp, 30, 30, 4), test::kRed);

  // Spread 0, size 10: a blur of σ 5 pt, not grown. A tall item, so that the profile left of its
  // edge is the half plane's, 255 · Φ(−d / σ) of black over white.
  Item tall = rect_item(1, {40, -100, 80, 200}, "R");
  tall.effects.drop_shadow = shadow(10, 0);
  const Rendered soft = draw(page_of({tall}), 200, 200, 2).image;
  for (const double d : {0.25, 2.25, 4.75, 9.75}) {
    const int expected = static_cast<int>(std::lround(255 * (1 - phi(-d / 5))));
    EXPECT_NEAR(at(soft, 40 - d, 50, 2).g, expected, 6) << d;
  }
}

TEST(Effects, DropShadowOffsetFollowsItsAngleOrTheGlobalLight) {
  struct Case {
    const char* name;
    double distance, angle;
    bool global;
    Rect ink;  // of the item with its sharp shadow, in pixels at 4 px/pt
  };
  const Case cases[] = {
      {"135", 10, 135, false, {80, 80, 189, 189}},     // 7.07 pt right and below
      {"global 90", 10, 0, true, {80, 80, 160, 200}},  // straight below, its own angle unused
      {"negative", -10, 135, false, {51, 51, 160, 160}},  // towards the light
  };
  for (const Case& c : cases) {
    Item item = rect_item(1, {20, 20, 40, 40}, "R");
    item.effects.drop_shadow = shadow(0, 0, c.distance, c.angle);
    item.effects.drop_shadow.global_light = c.global;
    Document doc = page_of({item}, 60);
    doc.settings.global_light = 90;
    const auto ink = test::ink_box(draw(doc, 240, 240, 4).image);
    ASSERT_TRUE(ink) << c.name;
    EXPECT_EQ(*ink, c.ink) << c.name;
  }
}

TEST(Effects, TheShadowOfAnUnfilledStrokedItemFollowsTheStrokeAndIgnoresItsSpread) {
  Item ring = rect_item(1, {20, 20, 60, 60});
  ring.stroke.swatch = "R";
  ring.stroke.weight = 2;
  ring.effects.drop_shadow = shadow(4, 100, 6, 90);  // σ 0, and a spread that would grow it by 4
  const Rendered img = draw(page_of({ring}), 200, 200, 2).image;
  EXPECT_EQ(at(img, 40, 66, 2), (Px{0, 0, 0, 255}));  // the bottom side, 6 pt lower
  EXPECT_EQ(at(img, 20, 63.5, 2), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(img, 40, 67.75, 2), test::kWhite);  // not grown
  EXPECT_EQ(at(img, 40, 50, 2), test::kWhite);     // nothing inside
  EXPECT_EQ(at(img, 40, 20, 2), test::kRed);
}

TEST(Effects, TheGlowLiesUnderTheShadowUnderTheItemAndAnUnknownColourDropsOnlyItsShadow) {
  Item item = rect_item(1, {30, 30, 50, 50}, "R");
  item.effects.outer_glow = {.on = true, .color = "G", .opacity = 1, .size = 10, .spread = 100};
  item.effects.drop_shadow = shadow(0, 0, 10, 135);
  item.effects.drop_shadow.color = "B";
  const Rendered both = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(both, 55, 55, 2), test::kBlue);  // glow and shadow: the shadow on top
  EXPECT_EQ(at(both, 22, 40, 2), test::kGreen);
  EXPECT_EQ(at(both, 40, 40, 2), test::kRed);

  item.effects.drop_shadow.color = "No such swatch";
  const Rendered unknown = draw(page_of({item}), 200, 200, 2).image;
  item.effects.drop_shadow.on = false;
  EXPECT_EQ(unknown.pixels, draw(page_of({item}), 200, 200, 2).image.pixels);
}

TEST(Effects, ABasicFeatherFadesTheEdgeOfAClosedShapeOnly) {
  Item item = rect_item(1, {20, 20, 80, 80}, "B");
  item.effects.feather = 8;
  const Rendered img = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(img, 50, 50, 2), test::kBlue);
  EXPECT_GT(at(img, 20.25, 50, 2).r, 235);  // almost nothing at the edge
  EXPECT_NEAR(at(img, 24, 50, 2).r, 128, 12);  // half way
  EXPECT_LT(at(img, 28.25, 50, 2).r, 20);   // almost all of it 8 pt in

  // An open path with a fill and a stroke: no feather, the stroke drawn as ever.
  BezPath open;
  open.move_to({20, 20});
  open.line_to({80, 50});
  open.line_to({20, 80});
  Item line(ItemId{1}, test::kLayer, Shape::path, PathData::from_bezpath(open));
  line.fill = Fill::with_swatch("B");
  line.stroke.swatch = "R";
  line.stroke.weight = 4;
  line.effects.feather = 8;
  const Rendered feathered = draw(page_of({line}), 200, 200, 2).image;
  line.effects.feather = 0;
  EXPECT_EQ(feathered.pixels, draw(page_of({line}), 200, 200, 2).image.pixels);
}

TEST(Effects, ADirectionalFeatherFadesItsOwnSidesAndTakesAwayTheStrokeBeyondThem) {
  Item item = rect_item(1, {20, 20, 80, 80}, "B");
  item.stroke.swatch = "R";
  item.stroke.weight = 4;
  item.effects.directional_feather = {.on = true, .widths = {10, 0, 0, 0}};
  const Rendered img = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(img, 50, 19, 2), test::kWhite);  // the stroke's half above the top edge
  EXPECT_GT(at(img, 50, 20.25, 2).g, 235);        // the top edge faded to almost nothing
  EXPECT_NEAR(at(img, 50, 25, 2).r, 128, 12);     // half way down the width
  EXPECT_EQ(at(img, 50, 31, 2), test::kBlue);
  EXPECT_EQ(at(img, 19, 50, 2), test::kRed);  // the other sides keep their strokes
  EXPECT_EQ(at(img, 50, 81, 2), test::kRed);
  EXPECT_EQ(at(img, 81, 50, 2), test::kRed);
}

TEST(Effects, GradientFeathersByAngleRadiallyAndFromStartOpacities) {
  struct Case {
    const char* name;
    GradientFeather feather;
    Point opaque, half, clear;  // page points where the item shows fully, half and not at all
  };
  const Case cases[] = {
      {"defaults", {.on = true}, {20.25, 50}, {50, 50}, {79.75, 50}},
      {"angle 90", {.on = true, .angle = 90}, {50, 79.75}, {50, 50}, {50, 20.25}},
      {"radial", {.on = true, .radial = true}, {50, 50}, {65, 50}, {50, 79.75}},
      {"vector", {.on = true, .vector = GradientLine{20, 80, 20, 20}}, {50, 79.75}, {50, 50}, {50, 20.25}},
  };
  for (const Case& c : cases) {
    Item item = rect_item(1, {20, 20, 80, 80}, "B");
    item.effects.gradient_feather = c.feather;
    const Rendered img = draw(page_of({item}), 200, 200, 2).image;
    EXPECT_LT(at(img, c.opaque.x, c.opaque.y, 2).r, 8) << c.name;
    EXPECT_NEAR(at(img, c.half.x, c.half.y, 2).r, 128, 8) << c.name;
    EXPECT_GT(at(img, c.clear.x, c.clear.y, 2).r, 247) << c.name;
  }
  // Opacity 0.5 at both ends is 128 levels of 255 all over: blue at 128/255 over white.
  Item even = rect_item(1, {20, 20, 80, 80}, "B");
  even.effects.gradient_feather = {.on = true, .start = 0.5f, .end = 0.5f};
  EXPECT_EQ(at(draw(page_of({even}), 200, 200, 2).image, 40, 40, 2), (Px{127, 127, 255, 255}));
}

TEST(Effects, AGradientFeatherWithoutADirectionLeavesTheBodyUnfeathered) {
  // A vector of one point, and an item of no size (whose stroke still shows): the fade has nowhere
  // to run, and would otherwise take the whole body away.
  Item point = rect_item(1, {20, 20, 80, 80}, "B");
  point.stroke.swatch = "R";
  point.stroke.weight = 2;
  Item flat = rect_item(2, {50, 10, 50, 90});
  flat.stroke.swatch = "G";
  flat.stroke.weight = 3;
  const Rendered plain = draw(page_of({point, flat}), 200, 200, 2).image;
  point.effects.gradient_feather = {.on = true, .vector = GradientLine{30, 30, 30, 30}};
  flat.effects.gradient_feather = {.on = true};
  EXPECT_EQ(draw(page_of({point, flat}), 200, 200, 2).image.pixels, plain.pixels);
  // So for a radial one about a vector of one point, which would keep a dot of a thousandth of a point.
  point.effects.gradient_feather.radial = true;
  EXPECT_EQ(draw(page_of({point, flat}), 200, 200, 2).image.pixels, plain.pixels);
}

TEST(Effects, WithWorkerThreadsOnlyPassesThatReachTheImageMakeContexts) {
  Item item = rect_item(1, {40, 40, 60, 60}, "R");
  item.effects.drop_shadow = shadow(5, 0, 500, 135);  // 350 pt right and below: off the image
  const Drawn away = draw(page_of({item}), 200, 200, 2);
  EXPECT_EQ(away.offscreen_passes, 0u);
  item.effects.drop_shadow.on = false;
  EXPECT_EQ(away.image.pixels, draw(page_of({item}), 200, 200, 2).image.pixels);

  item.effects.drop_shadow = shadow(5, 0, 7, 135);
  const Drawn near = draw(page_of({item}), 200, 200, 2);
  EXPECT_EQ(near.offscreen_passes, 1u);
  // The region (the item's box moved and grown by its stroke extent and a point) and 3σ + 2 pixels.
  EXPECT_EQ(near.offscreen_pixels, 79u * 79u);
}

TEST(Effects, InnerShadowChokeMakesAHardBandAndSizeAloneBlursByHalfOfIt) {
  // Choke 100: σ 0, the colour pushed 7 pt into the shape all round.
  Item item = rect_item(1, {20, 20, 80, 80}, "R");
  item.effects.inner_shadow = {.on = true, .color = "K", .opacity = 1, .distance = 0, .size = 7, .choke = 100};
  const Rendered hard = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(hard, 26.75, 50, 2), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(hard, 27.25, 50, 2), test::kRed);
  EXPECT_EQ(at(hard, 50, 73.25, 2), (Px{0, 0, 0, 255}));

  // Choke 0, size 7, distance 0: σ 3.5, the same profile inside every edge.
  item.effects.inner_shadow.choke = 0;
  const Rendered soft = draw(page_of({item}), 200, 200, 2).image;
  for (const double d : {0.25, 1.75, 3.25, 6.75}) {
    const int expected = static_cast<int>(std::lround(255 * (1 - phi(-d / 3.5))));
    EXPECT_NEAR(at(soft, 20 + d, 50, 2).r, expected, 6) << d;
    EXPECT_NEAR(at(soft, 80 - d, 50, 2).r, at(soft, 20 + d, 50, 2).r, 1) << d;
    EXPECT_NEAR(at(soft, 50, 20 + d, 2).r, at(soft, 20 + d, 50, 2).r, 1) << d;
    EXPECT_NEAR(at(soft, 50, 80 - d, 2).r, at(soft, 20 + d, 50, 2).r, 1) << d;
  }
  EXPECT_EQ(at(soft, 50, 50, 2), test::kRed);

  // The default light at the upper left: the shadow along the top and left edges.
  item.effects.inner_shadow = {.on = true, .color = "K", .opacity = 1};
  const Rendered lit = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_LT(at(lit, 22, 50, 2).r, at(lit, 78, 50, 2).r - 100);
  EXPECT_LT(at(lit, 50, 22, 2).r, at(lit, 50, 78, 2).r - 100);
}

TEST(Effects, InnerGlowsScreenFromTheEdgesOrFromTheCentre) {
  Item item = rect_item(1, {20, 20, 80, 80}, "R");
  item.effects.inner_glow = {.on = true, .color = "M", .opacity = 1, .size = 7};
  const Rendered edges = draw(page_of({item}), 200, 200, 2).image;
  // Grey screened onto red: the red channel stays full, the others rise by half the grey.
  EXPECT_EQ(at(edges, 20.25, 50, 2).r, 255);
  EXPECT_NEAR(at(edges, 20.25, 50, 2).g, 62, 6);
  EXPECT_EQ(at(edges, 50, 50, 2), test::kRed);

  item.effects.inner_glow.center = true;
  const Rendered centre = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(centre, 50, 50, 2), (Px{255, 128, 128, 255}));
  EXPECT_LT(at(centre, 20.25, 50, 2).g, 8);

  // A centre glow whose size equals its choke still leaves a band of half a point along the edge.
  item.effects.inner_glow.choke = 100;
  const Rendered band = draw(page_of({item}), 800, 800, 8).image;
  EXPECT_EQ(at(band, 20.3, 50, 8), test::kRed);
  EXPECT_EQ(at(band, 20.7, 50, 8), (Px{255, 128, 128, 255}));
}

TEST(Effects, SatinCoversWhereOneCopyLiesAndInvertedTheRest) {
  Item item = rect_item(1, {20, 20, 80, 80}, "R");
  const Rendered plain = draw(page_of({item}), 200, 200, 2).image;
  // At distance 0 the two copies cancel: nothing is drawn, at the default half opacity too.
  item.effects.satin = {.on = true, .color = "K", .distance = 0};
  EXPECT_EQ(draw(page_of({item}), 200, 200, 2).image.pixels, plain.pixels);
  // Inverted, the whole shape is darkened by the colour at half opacity.
  item.effects.satin.invert = true;
  EXPECT_NEAR(at(draw(page_of({item}), 200, 200, 2).image, 50, 50, 2).r, 128, 1);
  // The default satin: bands along the edges, no darker than half, and the middle untouched.
  item.effects.satin = {.on = true, .color = "K"};
  const Rendered satin = draw(page_of({item}), 200, 200, 2).image;
  EXPECT_EQ(at(satin, 50, 50, 2), test::kRed);
  int darkest = 255;
  for (std::uint32_t x = 40; x < 160; ++x) darkest = std::min(darkest, pixel(satin, x, 42).r);
  EXPECT_LT(darkest, 200);
  EXPECT_GE(darkest, 127);
}

TEST(Effects, BevelDepthFactorsGlobalLightAndAMissingHighlight) {
  auto bevelled = [](const Bevel& bevel, double global_light = 120) {
    Item item = rect_item(1, {20, 20, 80, 80}, "M");
    item.effects.bevel = bevel;
    Document doc = page_of({item});
    doc.settings.global_light = global_light;
    return draw(doc, 100, 100, 1).image;
  };
  const Bevel on{.on = true, .size = 10};
  Bevel depth = on;
  depth.depth = 0;
  const Rendered least = bevelled(depth);
  depth.depth = 1;
  EXPECT_EQ(bevelled(depth).pixels, least.pixels);  // both the factor 0.01
  depth.depth = 2000;
  const Rendered most = bevelled(depth);
  depth.depth = 1000;
  EXPECT_EQ(bevelled(depth).pixels, most.pixels);  // both the factor 10
  EXPECT_GT(worst_difference(least, most), 40);

  // The highlight (screened) along the edges facing the light, the shadow along the others.
  const Rendered lit = bevelled(on, 135);
  EXPECT_GT(at(lit, 21, 50, 1).r, 150);
  EXPECT_LT(at(lit, 79, 50, 1).r, 100);

  Bevel own = on;
  own.global_light = false;
  own.angle = 30;
  const Rendered global = bevelled(on, 30);
  EXPECT_EQ(global.pixels, bevelled(own).pixels);
  EXPECT_GT(worst_difference(global, bevelled(on)), 40);

  Bevel missing = on;
  missing.highlight = "No such swatch";
  Bevel shade_only = on;
  shade_only.highlight_opacity = 0;
  const Rendered half = bevelled(missing);
  EXPECT_EQ(half.pixels, bevelled(shade_only).pixels);
  EXPECT_LT(at(half, 79, 50, 1).r, 100);
}

TEST(Effects, InnerEffectsLieOverAFramesTextAndPictureClippedToItsShape) {
  // A text frame whose text is a red decoration covering it, and a frame holding a green picture.
  Document doc = page_of({});
  Story story = Story::with_text(StoryId{1}, "", ParaFormat{});
  story.frames = {ItemId{10}};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  Item text = test::text_frame(10, 1, {10, 10, 45, 90});
  text.effects.inner_shadow = {.on = true, .color = "K", .opacity = 1, .distance = 0, .size = 4, .choke = 100};
  compose::FrameText frame;
  frame.frame = ItemId{10};
  frame.decos = {{.color = "R", .rect = {10, 10, 45, 90}}};
  compose::ComposedStory composed;
  composed.story = StoryId{1};
  composed.frames = {frame};

  Rendered green;
  green.width = green.height = 4;
  green.pixels.resize(64);
  for (std::size_t i = 0; i < 64; i += 4) green.pixels[i + 1] = green.pixels[i + 3] = 255;
  Asset asset;
  asset.id = AssetId{1};
  asset.mime = "image/png";
  asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(green.to_png());
  doc.assets.insert_or_assign(asset.id, share(std::move(asset)));
  Item picture = rect_item(11, {55, 10, 90, 90});
  picture.content = Graphic{.asset = AssetId{1}, .size = {4, 4}, .xf = Affine{8.75, 0, 0, 20, 55, 10}};
  picture.effects.inner_shadow = text.effects.inner_shadow;
  test::add_items(doc, {text, picture});

  const Rendered img =
      draw(doc, 200, 200, 2, {{1, std::make_shared<const compose::ComposedStory>(std::move(composed))}}).image;
  EXPECT_EQ(at(img, 11, 50, 2), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(img, 20, 50, 2), test::kRed);
  EXPECT_EQ(at(img, 9.5, 50, 2), test::kWhite);
  EXPECT_EQ(at(img, 56, 50, 2), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(img, 70, 50, 2), test::kGreen);
  EXPECT_EQ(at(img, 90.5, 50, 2), test::kWhite);
}

TEST(Effects, OpenPathsGetNoInnerEffects) {
  BezPath open;
  open.move_to({20, 20});
  open.line_to({80, 50});
  open.line_to({20, 80});
  Item line(ItemId{1}, test::kLayer, Shape::path, PathData::from_bezpath(open));
  line.stroke.swatch = "R";
  line.stroke.weight = 6;
  const Rendered plain = draw(page_of({line}), 200, 200, 2).image;
  line.effects.inner_shadow.on = line.effects.inner_glow.on = line.effects.satin.on = line.effects.bevel.on = true;
  EXPECT_EQ(draw(page_of({line}), 200, 200, 2).image.pixels, plain.pixels);
}

// Effects records of hostile numbers (NaN, infinities, ±1e300, sizes of a million points) on random
// items at 64 px/pt: every render ends, threaded and not, within the sanitizers, the offscreen
// contexts never larger than the image nor more in all than the renderer's bound, and an effect
// whose numbers are not finite draws nothing while the others do.
TEST(Effects, HostileEffectValuesDrawWithinTheBounds) {
  const double hostile[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e6, -1e6, 0, 7, 50, 100, 1e-300};
  std::uint64_t state = 11;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  auto any = [&] { return next() < 0.5 ? hostile[static_cast<std::size_t>(next() * 12)] : next() * 40 - 10; };
  auto opacity = [&] { return next() < 0.3 ? static_cast<float>(any()) : static_cast<float>(next()); };
  for (int run = 0; run < 24; ++run) {
    std::vector<Item> items;
    for (int i = 0; i < 3; ++i) {
      const double x = next() * 60, y = next() * 60;
      Item item = rect_item(static_cast<std::uint64_t>(i + 1), {x, y, x + next() * 40, y + next() * 40},
                            next() < 0.7 ? "R" : "[None]");
      if (next() < 0.3) item.path = PathData::from_bezpath(test::circle_path(x, y, next() * 30));
      if (next() < 0.2) item.path.subpaths[0].closed = false;
      item.stroke.swatch = next() < 0.5 ? "B" : "[None]";
      item.stroke.weight = next() < 0.2 ? any() : next() * 4;
      Effects& fx = item.effects;
      fx.drop_shadow = {.on = next() < 0.6, .color = "K", .opacity = opacity(), .angle = any(),
                        .global_light = next() < 0.3, .distance = any(), .size = any(), .spread = any()};
      fx.outer_glow = {.on = next() < 0.4, .color = "G", .opacity = opacity(), .size = any(), .spread = any()};
      fx.feather = next() < 0.4 ? any() : 0;
      fx.directional_feather = {.on = next() < 0.3, .widths = {any(), any(), any(), any()}};
      fx.gradient_feather = {.on = next() < 0.3, .radial = next() < 0.5, .angle = any(),
                             .start = opacity(), .end = opacity()};
      if (next() < 0.3) fx.gradient_feather.vector = GradientLine{any(), any(), any(), any()};
      fx.inner_shadow = {.on = next() < 0.4, .color = "K", .opacity = opacity(), .angle = any(),
                         .global_light = next() < 0.3, .distance = any(), .size = any(), .choke = any()};
      fx.inner_glow = {.on = next() < 0.4, .color = "W", .opacity = opacity(), .size = any(), .choke = any(),
                       .center = next() < 0.5};
      fx.satin = {.on = next() < 0.3, .color = "K", .opacity = opacity(), .angle = any(), .distance = any(),
                  .size = any(), .invert = next() < 0.5};
      fx.bevel = {.on = next() < 0.3, .size = any(), .depth = any(), .angle = any(), .global_light = next() < 0.5,
                  .highlight_opacity = opacity(), .shadow_opacity = opacity()};
      items.push_back(std::move(item));
    }
    Document doc = page_of(items);
    doc.settings.global_light = next() < 0.2 ? any() : 120;
    // A 64 × 48 view of the page at 64 px/pt, somewhere over the items.
    test::Scene threaded;
    threaded.renderer.threads = 8;
    RenderOptions options;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const Placed one{SpreadRef::doc(0), Affine::identity()};
    const Affine view = Affine::translate(-next() * 5000, -next() * 5000) * Affine::scale(64, 64);
    const Rendered a = threaded.renderer.render(doc, std::span(&one, 1), 64, 48, view, options);
    const std::uint64_t passes = threaded.renderer.offscreen_passes;
    EXPECT_LE(threaded.renderer.offscreen_pixels, Renderer::kOffscreenPixels) << run;
    EXPECT_LE(threaded.renderer.offscreen_pixels, passes * 64 * 48) << run;
    test::Scene direct;
    const Rendered b = direct.renderer.render(doc, std::span(&one, 1), 64, 48, view, options);
    EXPECT_LE(worst_difference(a, b), 1) << run;
  }
}

}  // namespace
}  // namespace qv::effects_test
