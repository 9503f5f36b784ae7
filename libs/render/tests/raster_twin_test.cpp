// Scenes drawn through the rasteriser, and page items' strokes drawn by the renderer, beside SVG twins
// of them drawn by rsvg-convert, compared by ImageMagick: the two must differ in no more than a few
// edge pixels (beyond a 1 % fuzz).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "base/tests/tool_util.hpp"
#include "doc/arrow.hpp"
#include "render/raster.hpp"
#include "render/tests/draw_util.hpp"
#include "scene_util.hpp"

namespace qv::raster {
namespace {

using test::circle_path;
using test::rect_path;

constexpr int kSize = 200;

std::string svg_d(const BezPath& path) {
  std::ostringstream d;
  d.precision(17);
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: d << "M" << el.p[0].x << " " << el.p[0].y << " "; break;
      case PathElKind::LineTo: d << "L" << el.p[0].x << " " << el.p[0].y << " "; break;
      case PathElKind::QuadTo: d << "Q" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y << " "; break;
      case PathElKind::CubicTo:
        d << "C" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y << " " << el.p[2].x << " "
          << el.p[2].y << " ";
        break;
      case PathElKind::ClosePath: d << "Z "; break;
    }
  }
  return d.str();
}

BezPath star(double cx, double cy, double r) {
  BezPath p;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
    if (i == 0) p.move_to(q); else p.line_to(q);
  }
  p.close_path();
  return p;
}

BezPath zigzag(double x, double y) {
  BezPath p;
  p.move_to({x, y + 40});
  p.line_to({x + 20, y});
  p.line_to({x + 40, y + 40});
  p.line_to({x + 60, y + 10});
  return p;
}

BezPath segment(double x0, double y0, double x1, double y1) {
  BezPath p;
  p.move_to({x0, y0});
  p.line_to({x1, y1});
  return p;
}

struct Scene {
  const char* name;
  std::function<void(Context&)> draw;
  std::string svg_body;
};

std::vector<Scene> scenes() {
  std::vector<Scene> out;
  const std::string white = "<rect width='200' height='200' fill='#ffffff'/>";
  auto background = [](Context& c) {
    c.set_paint(Rgba{1, 1, 1, 1});
    c.fill_rect({0, 0, kSize, kSize});
  };

  out.push_back({"fill rules",
                 [=](Context& c) {
                   background(c);
                   c.set_paint(Rgba{0.8f, 0.1f, 0.1f, 1});
                   c.fill_path(star(55, 100, 50), FillRule::NonZero);
                   c.set_paint(Rgba{0.1f, 0.2f, 0.8f, 1});
                   c.fill_path(star(150, 100, 50), FillRule::EvenOdd);
                 },
                 white + "<path d='" + svg_d(star(55, 100, 50)) + "' fill='#cc1a1a' fill-rule='nonzero'/>" +
                     "<path d='" + svg_d(star(150, 100, 50)) + "' fill='#1a33cc' fill-rule='evenodd'/>"});

  out.push_back({"joins and caps",
                 [=](Context& c) {
                   background(c);
                   c.set_paint(Rgba{0, 0, 0, 1});
                   const Join joins[] = {Join::Miter, Join::Round, Join::Bevel};
                   const Cap caps[] = {Cap::Butt, Cap::Round, Cap::Square};
                   for (int i = 0; i < 3; ++i) {
                     c.set_stroke({.width = 10, .miter_limit = 4, .join = joins[i], .cap = caps[i]});
                     c.stroke_path(zigzag(20 + 60.0 * i, 20));
                     c.stroke_path(segment(30 + 60.0 * i, 120, 60 + 60.0 * i, 170));
                   }
                 },
                 [=] {
                   std::string s = white;
                   const char* joins[] = {"miter", "round", "bevel"};
                   const char* caps[] = {"butt", "round", "square"};
                   for (int i = 0; i < 3; ++i) {
                     const std::string style = std::string("fill='none' stroke='#000000' stroke-width='10' stroke-miterlimit='4' ") +
                                               "stroke-linejoin='" + joins[i] + "' stroke-linecap='" + caps[i] + "'";
                     s += "<path d='" + svg_d(zigzag(20 + 60.0 * i, 20)) + "' " + style + "/>";
                     s += "<path d='" + svg_d(segment(30 + 60.0 * i, 120, 60 + 60.0 * i, 170)) + "' " + style + "/>";
                   }
                   return s;
                 }()});

  out.push_back({"dashes",
                 [=](Context& c) {
                   background(c);
                   c.set_paint(Rgba{0.1f, 0.4f, 0.2f, 1});
                   c.set_stroke({.width = 6, .dashes = {20, 10}});
                   c.stroke_path(segment(10, 30, 190, 30));
                   c.set_stroke({.width = 6, .dashes = {5, 5, 15}, .dash_offset = 7});
                   c.stroke_path(segment(10, 70, 190, 70));
                   c.set_stroke({.width = 8, .cap = Cap::Round, .dashes = {0, 16}});
                   c.stroke_path(segment(10, 110, 190, 110));
                   c.set_stroke({.width = 4, .join = Join::Round, .dashes = {12, 6}, .dash_offset = -3});
                   c.stroke_path(circle_path(100, 160, 30));
                 },
                 white + "<g fill='none' stroke='#1a6633'>" +
                     "<path d='" + svg_d(segment(10, 30, 190, 30)) + "' stroke-width='6' stroke-dasharray='20 10'/>" +
                     "<path d='" + svg_d(segment(10, 70, 190, 70)) +
                     "' stroke-width='6' stroke-dasharray='5 5 15' stroke-dashoffset='7'/>" +
                     "<path d='" + svg_d(segment(10, 110, 190, 110)) +
                     "' stroke-width='8' stroke-linecap='round' stroke-dasharray='0 16'/>" +
                     "<path d='" + svg_d(circle_path(100, 160, 30)) +
                     "' stroke-width='4' stroke-linejoin='round' stroke-dasharray='12 6' stroke-dashoffset='-3'/></g>"});

  out.push_back({"gradients",
                 [=](Context& c) {
                   background(c);
                   c.set_paint(LinearGradient{{40, 0}, {160, 0},
                                              {{0, {1, 0, 0, 1}}, {0.5f, {1, 1, 0, 1}}, {1, {0, 0, 1, 1}}}});
                   c.fill_rect({10, 10, 190, 90});
                   c.set_paint(RadialGradient{{100, 145}, 0, {100, 145}, 45, {{0, {1, 1, 1, 1}}, {1, {0, 0.4f, 0, 1}}}});
                   c.fill_rect({10, 100, 190, 190});
                 },
                 white +
                     "<defs><linearGradient id='l' gradientUnits='userSpaceOnUse' x1='40' y1='0' x2='160' y2='0'>"
                     "<stop offset='0' stop-color='#ff0000'/><stop offset='0.5' stop-color='#ffff00'/>"
                     "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
                     "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='100' cy='145' r='45' fx='100' fy='145'>"
                     "<stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#006600'/></radialGradient></defs>"
                     "<rect x='10' y='10' width='180' height='80' fill='url(#l)'/>"
                     "<rect x='10' y='100' width='180' height='90' fill='url(#r)'/>"});

  {
    static const char* kCss[] = {"normal",     "darken",     "multiply",   "color-burn", "lighten",   "screen",
                                 "color-dodge", "overlay",   "soft-light", "hard-light", "difference", "exclusion",
                                 "hue",        "saturation", "color",      "luminosity"};
    std::string svg = white;
    for (int i = 0; i < 4; ++i) {
      svg += "<rect x='0' y='" + std::to_string(50 * i) + "' width='200' height='25' fill='#3080c0'/>";
      svg += "<rect x='0' y='" + std::to_string(50 * i + 25) + "' width='200' height='25' fill='#e0a020'/>";
    }
    for (int m = 0; m < 16; ++m) {
      svg += "<rect x='" + std::to_string(10 + 50 * (m % 4)) + "' y='" + std::to_string(10 + 50 * (m / 4)) +
             "' width='30' height='30' fill='#b04080' style='mix-blend-mode:" + kCss[m] + "'/>";
    }
    out.push_back({"blend modes",
                   [=](Context& c) {
                     background(c);
                     for (int i = 0; i < 4; ++i) {
                       c.set_paint(Rgba{0x30 / 255.0f, 0x80 / 255.0f, 0xc0 / 255.0f, 1});
                       c.fill_rect({0, 50.0 * i, 200, 50.0 * i + 25});
                       c.set_paint(Rgba{0xe0 / 255.0f, 0xa0 / 255.0f, 0x20 / 255.0f, 1});
                       c.fill_rect({0, 50.0 * i + 25, 200, 50.0 * i + 50});
                     }
                     for (int m = 0; m < 16; ++m) {
                       c.push_layer({.blend = static_cast<Blend>(m)});
                       c.set_paint(Rgba{0xb0 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1});
                       const double x = 10 + 50.0 * (m % 4), y = 10 + 50.0 * (m / 4);
                       c.fill_rect({x, y, x + 30, y + 30});
                       c.pop_layer();
                     }
                   },
                   svg});
  }

  out.push_back({"group opacity",
                 [=](Context& c) {
                   background(c);
                   c.push_layer({.opacity = 0.5f});
                   c.set_paint(Rgba{1, 0, 0, 1});
                   c.fill_path(circle_path(80, 100, 50));
                   c.set_paint(Rgba{0, 0, 1, 1});
                   c.fill_path(circle_path(120, 100, 50));
                   c.pop_layer();
                 },
                 white + "<g opacity='0.5'><path d='" + svg_d(circle_path(80, 100, 50)) + "' fill='#ff0000'/>" +
                     "<path d='" + svg_d(circle_path(120, 100, 50)) + "' fill='#0000ff'/></g>"});

  out.push_back({"clips",
                 [=](Context& c) {
                   background(c);
                   c.set_transform(Affine::translate(100, 100) * Affine::rotate(0.3) * Affine::translate(-100, -100));
                   c.push_layer({.clip = circle_path(100, 100, 70)});
                   c.set_transform(Affine::identity());
                   for (int i = 0; i < 10; ++i) {
                     c.set_paint(Rgba{i % 2 ? 0.9f : 0.1f, 0.3f, i % 2 ? 0.1f : 0.9f, 1});
                     c.fill_rect({20.0 * i, 0, 20.0 * i + 20, 200});
                   }
                   c.push_layer({.clip = star(100, 100, 60), .clip_rule = FillRule::EvenOdd});
                   c.set_paint(Rgba{1, 1, 0, 1});
                   c.fill_rect({0, 0, 200, 200});
                   c.pop_layer();
                   c.pop_layer();
                 },
                 [=] {
                   std::string s = white + "<defs><clipPath id='c'><path transform='rotate(17.188733853924695 100 100)' d='" +
                                   svg_d(circle_path(100, 100, 70)) + "'/></clipPath>" +
                                   "<clipPath id='s'><path clip-rule='evenodd' d='" + svg_d(star(100, 100, 60)) +
                                   "'/></clipPath></defs><g clip-path='url(#c)'>";
                   for (int i = 0; i < 10; ++i) {
                     s += "<rect x='" + std::to_string(20 * i) + "' y='0' width='20' height='200' fill='" +
                          (i % 2 ? "#e64d1a" : "#1a4de6") + "'/>";
                   }
                   return s + "<g clip-path='url(#s)'><rect width='200' height='200' fill='#ffff00'/></g></g>";
                 }()});
  // Filters in sRGB, as ours blur; the region wide enough that nothing of the blur is cut. Deviations
  // below 2 are left out: rsvg-convert's small kernel blurs them as if they were at most 1.
  const std::string filters =
      "<defs><filter id='b6' x='-1' y='-1' width='3' height='3' color-interpolation-filters='sRGB'>"
      "<feGaussianBlur stdDeviation='6'/></filter>"
      "<filter id='b2' x='-1' y='-1' width='3' height='3' color-interpolation-filters='sRGB'>"
      "<feGaussianBlur stdDeviation='2.5'/></filter>"
      "<filter id='b4' x='-1' y='-1' width='3' height='3' color-interpolation-filters='sRGB'>"
      "<feGaussianBlur stdDeviation='4'/></filter>"
      // feDropShadow spelt out in the primitives it is defined by (rsvg-convert 2.54 ignores it).
      "<filter id='s' x='-1' y='-1' width='3' height='3' color-interpolation-filters='sRGB'>"
      "<feGaussianBlur in='SourceAlpha' stdDeviation='3'/><feOffset dx='8' dy='5' result='o'/>"
      "<feFlood flood-color='#402010' flood-opacity='0.7'/><feComposite in2='o' operator='in'/>"
      "<feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge></filter></defs>";
  out.push_back({"blurs",
                 [=](Context& c) {
                   background(c);
                   c.push_layer({.filter = Blur{6}});
                   c.set_paint(Rgba{0.8f, 0.1f, 0.1f, 1});
                   c.fill_rect({20, 20, 80, 80});
                   c.pop_layer();
                   c.push_layer({.filter = Blur{2.5}});
                   c.set_paint(Rgba{0.1f, 0.2f, 0.8f, 1});
                   c.fill_path(circle_path(150, 50, 30));
                   c.pop_layer();
                   // Under a scale of 2 the deviation of 4 blurs by 8 pixels.
                   c.set_transform(Affine::scale(2, 2));
                   c.push_layer({.filter = Blur{4}});
                   c.set_transform(Affine::identity());
                   c.set_paint(Rgba{0.1f, 0.6f, 0.2f, 0.8f});
                   c.fill_path(star(100, 145, 45));
                   c.pop_layer();
                 },
                 white + filters + "<rect x='20' y='20' width='60' height='60' fill='#cc1a1a' filter='url(#b6)'/>" +
                     "<path d='" + svg_d(circle_path(150, 50, 30)) + "' fill='#1a33cc' filter='url(#b2)'/>" +
                     "<g transform='scale(2)'><g filter='url(#b4)'><path transform='scale(0.5)' d='" +
                     svg_d(star(100, 145, 45)) + "' fill='#1a9933' fill-opacity='0.8'/></g></g>"});

  out.push_back({"drop shadow",
                 [=](Context& c) {
                   background(c);
                   const BezPath ring = [] {
                     BezPath p = circle_path(100, 100, 60);
                     const BezPath hole = circle_path(100, 100, 30);
                     p.elements.insert(p.elements.end(), hole.elements.begin(), hole.elements.end());
                     return p;
                   }();
                   c.push_layer({.filter = Shadow{{8, 5}, 3, Rgba{0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0.7f}}});
                   c.set_paint(Rgba{0.2f, 0.5f, 0.9f, 1});
                   c.fill_path(ring, FillRule::EvenOdd);
                   c.pop_layer();
                   c.set_paint(Rgba{0.2f, 0.5f, 0.9f, 1});
                   c.fill_path(ring, FillRule::EvenOdd);
                 },
                 white + filters + "<path fill-rule='evenodd' fill='#3380e6' filter='url(#s)' d='" +
                     svg_d(circle_path(100, 100, 60)) + svg_d(circle_path(100, 100, 30)) + "'/>"});
  return out;
}

// How many pixels of `ours` differ (beyond a 1 % fuzz) from rsvg-convert's drawing of the SVG body.
double differing_from_rsvg(const Rendered& ours, const std::string& svg_body, const std::string& base,
                           const char* scene) {
  test::write_file(base + "_ours.png", ours.to_png());
  test::write_file(base + ".svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>" + svg_body +
                                      "</svg>");
  const std::string rsvg = test::run("rsvg-convert -o " + base + "_rsvg.png " + base + ".svg");
  EXPECT_EQ(rsvg, "") << scene;
  const std::string ae =
      test::run("compare -metric AE -fuzz 1% " + base + "_ours.png " + base + "_rsvg.png " + base + "_diff.png");
  char* end = nullptr;
  const double differing = std::strtod(ae.c_str(), &end);
  EXPECT_NE(end, ae.c_str()) << scene << ": " << ae;
  return end == ae.c_str() ? 1e9 : differing;
}

// One test per scene, so they run side by side.
class RasterTwins : public ::testing::TestWithParam<int> {};

TEST_P(RasterTwins, SceneMatchesItsSvgTwinDrawnByRsvg) {
  const int index = GetParam();
  const Scene scene = scenes()[static_cast<std::size_t>(index)];
  Context cx(kSize, kSize, 0);
  scene.draw(cx);
  const Rendered ours = cx.render();
  test::expect_same_at_every_thread_count(cx, ours, scene.name);
  // Anti-aliasing of a few edge pixels may differ; anything more is a real difference.
  EXPECT_LE(differing_from_rsvg(ours, scene.svg_body, (test::temp_dir() / ("twin" + std::to_string(index))).string(),
                                scene.name),
            40)
      << scene.name;
}

// A test's name from its scene's, for a list of scenes made by `list`.
template <auto list>
std::string name_of(const ::testing::TestParamInfo<int>& param) {
  std::string name = list()[static_cast<std::size_t>(param.param)].name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RasterTwins, ::testing::Range(0, 9), name_of<scenes>);

// Page items' strokes drawn by the renderer beside SVG twins that say the same in SVG's own terms:
// dash arrays, round-capped dashes of no length, strokes twice as wide clipped to the shape or masked
// by it, and arrowheads as markers at the ends of the unshortened path.
struct StrokeScene {
  const char* name;
  std::vector<Item> items;
  std::string svg_body;
};

Item stroked_item(std::uint64_t id, const BezPath& path, const char* swatch, double weight) {
  Item item(ItemId{id}, test::kLayer, qv::Shape::path, PathData::from_bezpath(path));
  item.stroke.swatch = swatch;
  item.stroke.weight = weight;
  return item;
}

// An arrowhead as an SVG marker drawn at a path end, in user units, +x out of the path; the start's
// turned round, since SVG turns a marker along the path's direction of travel.
std::string head_marker(const std::string& id, Arrowhead kind, double weight, const char* colour, bool at_start) {
  const BezPath head = arrow::head(kind, weight);
  const bool outlined = kind == Arrowhead::simple || kind == Arrowhead::simpleWide || kind == Arrowhead::circle ||
                        kind == Arrowhead::square;
  std::ostringstream width;
  width << 0.9 * std::max(weight, 0.5);
  const std::string paint = outlined ? std::string("fill='none' stroke='") + colour + "' stroke-width='" + width.str() +
                                           "' stroke-linejoin='miter' stroke-miterlimit='4' stroke-linecap='round'"
                                     : std::string("fill='") + colour + "'";
  return "<marker id='" + id + "' markerUnits='userSpaceOnUse' orient='auto' overflow='visible'>" + "<path " + paint +
         (at_start ? " transform='rotate(180)'" : "") + " d='" + svg_d(head) + "'/></marker>";
}

std::vector<StrokeScene> stroke_scenes() {
  const std::string white = "<rect width='200' height='200' fill='#ffffff'/>";
  std::vector<StrokeScene> out;
  {
    Item rect = stroked_item(1, rect_path(20, 20, 90, 90), "R", 4);
    rect.stroke.type = StrokeType::Dashed{{12, 6}};
    Item dots = stroked_item(2, segment(110, 30, 190, 30), "B", 6);
    dots.stroke.type = StrokeType::of(StrokeType::Kind::dotted);
    Item ring = stroked_item(3, circle_path(140, 140, 40), "G", 3);
    ring.stroke.type = StrokeType::Dashed{{9, 4, 2}};
    ring.stroke.join = qv::Join::round;
    Item gapped = stroked_item(4, segment(20, 150, 90, 190), "B", 5);
    gapped.stroke.type = StrokeType::Dashed{{10, 5}};
    gapped.stroke.gap_swatch = "R";
    out.push_back({"dashes and dots",
                   {rect, dots, ring, gapped},
                   white + "<path fill='none' stroke='#ff0000' stroke-width='4' stroke-dasharray='12 6' d='" +
                       svg_d(rect_path(20, 20, 90, 90)) + "'/>" +
                       "<path fill='none' stroke='#0000ff' stroke-width='6' stroke-linecap='round' "
                       "stroke-dasharray='0 12' d='" + svg_d(segment(110, 30, 190, 30)) + "'/>" +
                       "<path fill='none' stroke='#00ff00' stroke-width='3' stroke-linejoin='round' "
                       "stroke-dasharray='9 4 2' d='" + svg_d(circle_path(140, 140, 40)) + "'/>" +
                       "<path fill='none' stroke='#ff0000' stroke-width='5' d='" + svg_d(segment(20, 150, 90, 190)) +
                       "'/><path fill='none' stroke='#0000ff' stroke-width='5' stroke-dasharray='10 5' d='" +
                       svg_d(segment(20, 150, 90, 190)) + "'/>"});
  }
  {
    Item inside = stroked_item(1, circle_path(60, 60, 40), "R", 10);
    inside.stroke.align = StrokeAlign::inside;
    Item outside = stroked_item(2, rect_path(120, 120, 180, 180), "B", 8);
    outside.stroke.align = StrokeAlign::outside;
    outside.stroke.join = qv::Join::round;
    Item dashed = stroked_item(3, rect_path(120, 20, 180, 80), "G", 6);
    dashed.stroke.align = StrokeAlign::inside;
    dashed.stroke.type = StrokeType::Dashed{{10, 6}};
    out.push_back({"inside and outside",
                   {inside, outside, dashed},
                   white + "<defs><clipPath id='in'><path d='" + svg_d(circle_path(60, 60, 40)) + "'/></clipPath>" +
                       "<clipPath id='in2'><path d='" + svg_d(rect_path(120, 20, 180, 80)) + "'/></clipPath>" +
                       "<mask id='out' maskUnits='userSpaceOnUse' x='0' y='0' width='200' height='200'>"
                       "<rect width='200' height='200' fill='#ffffff'/><path fill='#000000' d='" +
                       svg_d(rect_path(120, 120, 180, 180)) + "'/></mask></defs>" +
                       "<path fill='none' stroke='#ff0000' stroke-width='20' clip-path='url(#in)' d='" +
                       svg_d(circle_path(60, 60, 40)) + "'/>" +
                       "<path fill='none' stroke='#0000ff' stroke-width='16' stroke-linejoin='round' mask='url(#out)' d='" +
                       svg_d(rect_path(120, 120, 180, 180)) + "'/>" +
                       "<path fill='none' stroke='#00ff00' stroke-width='12' stroke-dasharray='10 6' clip-path='url(#in2)' d='" +
                       svg_d(rect_path(120, 20, 180, 80)) + "'/>"});
  }
  {
    Item straight = stroked_item(1, segment(20, 40, 180, 40), "R", 3);
    straight.stroke.start = Arrowhead::triangle;
    straight.stroke.end = Arrowhead::simple;
    BezPath curve;
    curve.move_to({30, 170});
    curve.cubic_to({60, 90}, {130, 190}, {170, 110});
    Item bent = stroked_item(2, curve, "B", 2);
    bent.stroke.start = Arrowhead::circle;
    bent.stroke.end = Arrowhead::barbed;
    std::string svg = white + "<defs>" + head_marker("a1", Arrowhead::triangle, 3, "#ff0000", true) +
                      head_marker("a2", Arrowhead::simple, 3, "#ff0000", false) +
                      head_marker("b1", Arrowhead::circle, 2, "#0000ff", true) +
                      head_marker("b2", Arrowhead::barbed, 2, "#0000ff", false) + "</defs>";
    for (const Item* it : {&straight, &bent}) {
      const BezPath path = it->path.to_bezpath();
      const auto arrowed = arrow::apply(path, it->stroke, false);
      const char* colour = it == &straight ? "#ff0000" : "#0000ff";
      const std::string ids = it == &straight ? "a" : "b";
      std::ostringstream width;
      width << it->stroke.weight;
      svg += "<path fill='none' stroke='" + std::string(colour) + "' stroke-width='" + width.str() + "' d='" +
             svg_d(arrowed->path) + "'/>";
      svg += "<path fill='none' stroke='none' marker-start='url(#" + ids + "1)' marker-end='url(#" + ids + "2)' d='" +
             svg_d(path) + "'/>";
    }
    out.push_back({"arrowheads", {straight, bent}, svg});
  }
  return out;
}

class StrokeTwins : public ::testing::TestWithParam<int> {};

TEST_P(StrokeTwins, StrokeMatchesItsSvgTwinDrawnByRsvg) {
  const int index = GetParam();
  const StrokeScene scene = stroke_scenes()[static_cast<std::size_t>(index)];
  Document doc = test::scene_doc(200, 200);
  test::add_items(doc, scene.items);
  test::Scene renderer;
  const Rendered ours = renderer.draw(doc, kSize, kSize, 1);
  EXPECT_LE(differing_from_rsvg(ours, scene.svg_body,
                                (test::temp_dir() / ("stroke_twin" + std::to_string(index))).string(), scene.name),
            40)
      << scene.name;
}

INSTANTIATE_TEST_SUITE_P(Strokes, StrokeTwins, ::testing::Range(0, 3), name_of<stroke_scenes>);

}  // namespace
}  // namespace qv::raster
