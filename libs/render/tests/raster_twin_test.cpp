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
#include "doc/items/arrow.hpp"
#include "render/raster.hpp"
#include "render/tests/draw_util.hpp"
#include "scene_util.hpp"

namespace qv::raster {
namespace {

using test::circle_path;
using test::rect_path;

// Side of the square canvas in pixels. The SVG twins spell the same 200 out in their text, as do
// the root element in differing_from_rsvg and the scene_doc calls, so changing this constant alone
// would give the two pictures different sizes.
constexpr int kSize = 200;

// Turns a path into the text of an SVG d attribute with absolute commands. Scene and twin are fed
// from the same BezPath, so a difference between the pictures comes from the drawing and not from
// the geometry.
std::string svg_d(const BezPath& path) {
  std::ostringstream d;
  // 17 significant digits carry a double through text without loss. The stream's default of six
  // would turn the star's 84.389262... into 84.3893.
  d.precision(17);
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: d << "M" << el.p[0].x << " " << el.p[0].y << " "; break;
      case PathElKind::LineTo: d << "L" << el.p[0].x << " " << el.p[0].y << " "; break;
      // SVG wants the control points first and the end point last, which is the order in which p
      // holds them: the end is p[1] for a quadratic and p[2] for a cubic.
      case PathElKind::QuadTo: d << "Q" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y << " "; break;
      case PathElKind::CubicTo:
        d << "C" << el.p[0].x << " " << el.p[0].y << " " << el.p[1].x << " " << el.p[1].y << " " << el.p[2].x << " "
          << el.p[2].y << " ";
        break;
      // The trailing space, like those of the other commands, lets two results be joined into one
      // d attribute; the drop shadow scene does so to put a hole in its ring.
      case PathElKind::ClosePath: d << "Z "; break;
    }
  }
  return d.str();
}

// A five-pointed star drawn in one stroke whose edges cross. The middle pentagon is wound twice,
// so NonZero fills it and EvenOdd leaves it open, which is what makes the shape useful for telling
// the two rules apart.
BezPath star(double cx, double cy, double r) {
  BezPath p;
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 4π/5, or 144 degrees, and so skips a corner: -90, 54, 198 degrees and so
    // on. With y running down the page, -90 degrees is the top point.
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
    if (i == 0) p.move_to(q); else p.line_to(q);
  }
  p.close_path();
  return p;
}

// An open path with two corners and two ends, so one stroke shows both joins and caps. The corners
// are about 53 and 60 degrees, giving miter ratios of about 2.2 and 2.0; both stay under the limit
// of 4, so the mitred one keeps its points.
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

// One picture told twice: draw issues it to a Context, and svg_body says the same inside a 200 by
// 200 svg element. An edit to one half needs the matching edit in the other. The name also becomes
// the test's name by way of name_of, so it must keep to letters, digits and spaces and differ from
// the other names in its list.
struct Scene {
  const char* name;
  std::function<void(Context&)> draw;
  std::string svg_body;
};

// Builds the whole list afresh on each call; a test picks its scene by position, so the count here
// must agree with the Range given to INSTANTIATE_TEST_SUITE_P. The draw functions capture by value
// because they are run after this function has returned, when references to its locals would
// dangle.
std::vector<Scene> scenes() {
  std::vector<Scene> out;
  const std::string white = "<rect width='200' height='200' fill='#ffffff'/>";
  // An opaque white ground, matched by the white rectangle that opens the twins, so that
  // half-covered edge pixels are mixed with the same colour on both sides.
  auto background = [](Context& c) {
    c.set_paint(Rgba{1, 1, 1, 1});
    c.fill_rect({0, 0, kSize, kSize});
  };

  out.push_back({"fill rules",
                 [=](Context& c) {
                   background(c);
                   // The twins' hex colours are these fractions times 255, rounded: 0.8 gives 204
                   // or cc, and 0.1 gives 25.5, taken up to 26 or 1a.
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
                   // The order of these two arrays must match that of the name arrays in the twin
                   // below, since the index i alone pairs a Join with its stroke-linejoin and a
                   // Cap with its stroke-linecap.
                   const Join joins[] = {Join::Miter, Join::Round, Join::Bevel};
                   const Cap caps[] = {Cap::Butt, Cap::Round, Cap::Square};
                   for (int i = 0; i < 3; ++i) {
                     c.set_stroke({.width = 10, .miter_limit = 4, .join = joins[i], .cap = caps[i]});
                     // Column i is shifted by 60, so the zigzags run over x from 20 to 80, 80 to
                     // 140 and 140 to 200, with a slanted segment below each to show the caps on a
                     // line without corners.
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
                   // SVG repeats a list of odd length to make it even, so 5 5 15 means 5 on, 5
                   // off, 15 on, 5 off, 5 on, 15 off, with a period of 50. The offset of 7 uses up
                   // the first dash and 2 of its gap: the line starts with 3 units of gap, and the
                   // first dash runs from x = 13 to 28.
                   c.set_stroke({.width = 6, .dashes = {5, 5, 15}, .dash_offset = 7});
                   c.stroke_path(segment(10, 70, 190, 70));
                   // Dashes of no length are visible through their round caps alone: dots 8
                   // across, centred at x = 10, 26, 42 and so on up to 186. Butt caps would leave
                   // nothing to draw.
                   c.set_stroke({.width = 8, .cap = Cap::Round, .dashes = {0, 16}});
                   c.stroke_path(segment(10, 110, 190, 110));
                   // A negative offset moves the pattern forward along the path. Here -3 falls at
                   // 15 in the period of 18, inside the gap, so the circle begins with 3 units of
                   // gap before its first dash of 12.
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
                   // The gradient runs from x = 40 to 160 while the rectangle spans 10 to 190, so
                   // the 30 units at either side also check that the end colours carry on past the
                   // stops.
                   c.set_paint(LinearGradient{{40, 0}, {160, 0},
                                              {{0, {1, 0, 0, 1}}, {0.5f, {1, 1, 0, 1}}, {1, {0, 0, 1, 1}}}});
                   // fill_rect takes two opposite corners where an SVG rect takes a corner and a
                   // size, so y from 10 to 90 here is height='80' in the twin.
                   c.fill_rect({10, 10, 190, 90});
                   // The radius of 45 reaches the top and bottom of the rectangle but not its
                   // sides, so what lies beyond it is filled with the last stop's green.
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
    // The position of a name in this table must be the numeric value of the matching Blend,
    // because the drawing below casts the same index m to Blend.
    static const char* kCss[] = {"normal",     "darken",     "multiply",   "color-burn", "lighten",   "screen",
                                 "color-dodge", "overlay",   "soft-light", "hard-light", "difference", "exclusion",
                                 "hue",        "saturation", "color",      "luminosity"};
    std::string svg = white;
    // Four pairs of bands, blue above orange, each band 25 high. A square of the grid starts 10
    // below the top of its pair and is 30 high, so it covers 15 of blue and 15 of orange and tries
    // its mode on two backdrops.
    for (int i = 0; i < 4; ++i) {
      svg += "<rect x='0' y='" + std::to_string(50 * i) + "' width='200' height='25' fill='#3080c0'/>";
      svg += "<rect x='0' y='" + std::to_string(50 * i + 25) + "' width='200' height='25' fill='#e0a020'/>";
    }
    for (int m = 0; m < 16; ++m) {
      // Mode m sits in column m % 4 and row m / 4: color-dodge, index 6, has its corner at x =
      // 110, y = 60.
      svg += "<rect x='" + std::to_string(10 + 50 * (m % 4)) + "' y='" + std::to_string(10 + 50 * (m / 4)) +
             "' width='30' height='30' fill='#b04080' style='mix-blend-mode:" + kCss[m] + "'/>";
    }
    out.push_back({"blend modes",
                   [=](Context& c) {
                     background(c);
                     for (int i = 0; i < 4; ++i) {
                       // Dividing the hex bytes by 255 gives exactly the colours named in the
                       // twin, so no rounding of the inputs is added to what the blend formulas
                       // themselves produce.
                       c.set_paint(Rgba{0x30 / 255.0f, 0x80 / 255.0f, 0xc0 / 255.0f, 1});
                       c.fill_rect({0, 50.0 * i, 200, 50.0 * i + 25});
                       c.set_paint(Rgba{0xe0 / 255.0f, 0xa0 / 255.0f, 0x20 / 255.0f, 1});
                       c.fill_rect({0, 50.0 * i + 25, 200, 50.0 * i + 50});
                     }
                     for (int m = 0; m < 16; ++m) {
                       // The mode belongs to the layer, not to the paint: the square is drawn into
                       // a layer of its own and blended with the bands when pop_layer closes it.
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
                   // Both circles are opaque inside the layer and the opacity applies to the
                   // finished group. Where they overlap the result is blue over white at one half,
                   // with no red in it; halving each circle's own alpha would let the red show
                   // through.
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
                   // A rotation by 0.3 radians about the centre (100, 100), in force while the
                   // clip is pushed and reset before the stripes are drawn. The twin likewise puts
                   // the transform on the clip path alone, so the stripes stay upright.
                   c.set_transform(Affine::translate(100, 100) * Affine::rotate(0.3) * Affine::translate(-100, -100));
                   c.push_layer({.clip = circle_path(100, 100, 70)});
                   c.set_transform(Affine::identity());
                   for (int i = 0; i < 10; ++i) {
                     // Odd stripes come to #e64d1a and even ones to #1a4de6 in the twin: 0.9, 0.3
                     // and 0.1 times 255 are 229.5, 76.5 and 25.5, each taken up to the next whole
                     // number.
                     c.set_paint(Rgba{i % 2 ? 0.9f : 0.1f, 0.3f, i % 2 ? 0.1f : 0.9f, 1});
                     c.fill_rect({20.0 * i, 0, 20.0 * i + 20, 200});
                   }
                   // This clip nests in the circle's, so yellow appears where both let it through.
                   // With the even-odd rule the star's middle stays open and the stripes show
                   // there.
                   c.push_layer({.clip = star(100, 100, 60), .clip_rule = FillRule::EvenOdd});
                   c.set_paint(Rgba{1, 1, 0, 1});
                   c.fill_rect({0, 0, 200, 200});
                   c.pop_layer();
                   c.pop_layer();
                 },
                 [=] {
                   // SVG takes degrees: 17.188733853924695 is the 0.3 radians of the drawing
                   // above, and the 100 100 after it is the centre of rotation.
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
                   // The transform at the time of the push scales the blur; it is reset before the
                   // star is drawn so that the star keeps its own coordinates. In the twin,
                   // scale(0.5) on the path undoes the outer scale(2) for the geometry but leaves
                   // it acting on the filter.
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
                   // Two circles in one path make the ring. Under the even-odd rule the inner one
                   // is a hole whichever way the circles are wound, and the shadow has to show
                   // that hole too.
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
                   // The ring is painted again after the layer is closed, on top of the shadow,
                   // just as the twin's feMerge lays SourceGraphic over the coloured blur.
                   c.set_paint(Rgba{0.2f, 0.5f, 0.9f, 1});
                   c.fill_path(ring, FillRule::EvenOdd);
                 },
                 white + filters + "<path fill-rule='evenodd' fill='#3380e6' filter='url(#s)' d='" +
                     svg_d(circle_path(100, 100, 60)) + svg_d(circle_path(100, 100, 30)) + "'/>"});
  return out;
}

// How many pixels of `ours` differ (beyond a 1 % fuzz) from rsvg-convert's drawing of the SVG body.
double differing_from_rsvg(const Rendered& ours, const std::string& svg_body, const std::string& base,
                           const char* scene, const char* fuzz = "1%") {
  // The pictures, the SVG and compare's difference image all share the prefix base and stay on
  // disk to be looked at. Tests may run side by side, so each needs a prefix of its own, or one
  // would overwrite another's files in mid-comparison.
  test::write_file(base + "_ours.png", ours.to_png());
  test::write_file(base + ".svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>" + svg_body +
                                      "</svg>");
  // A clean conversion prints nothing, so any text at all, a warning included, fails the test and
  // appears in its message. The check does not stop the function, and the comparison still
  // follows.
  const std::string rsvg = test::run("rsvg-convert -o " + base + "_rsvg.png " + base + ".svg");
  EXPECT_EQ(rsvg, "") << scene;
  // AE counts the pixels whose colours lie further apart than the fuzz. compare prints that count
  // as text on the error stream, so it is read from what run returns and not from an exit code.
  const std::string ae =
      test::run("compare -metric AE -fuzz " + std::string(fuzz) + " " + base + "_ours.png " + base + "_rsvg.png " + base +
                "_diff.png");
  char* end = nullptr;
  const double differing = std::strtod(ae.c_str(), &end);
  EXPECT_NE(end, ae.c_str()) << scene << ": " << ae;
  // When strtod finds no number it leaves end at the start of the text; the huge value then fails
  // the caller's limit as well, so a broken comparison cannot pass as zero differences. Text after
  // the number is ignored, and a count such as 1.2e+06 is read whole.
  return end == ae.c_str() ? 1e9 : differing;
}

// One test per scene, so they run side by side.
class RasterTwins : public ::testing::TestWithParam<int> {};

TEST_P(RasterTwins, SceneMatchesItsSvgTwinDrawnByRsvg) {
  const int index = GetParam();
  // Copies the scene out of the temporary vector, which is gone at the end of this statement; a
  // reference to the element would dangle.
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
  // The list type differs between suites, so the function is a template over the list-making
  // function and relies on no more than a name member. GoogleTest allows letters, digits and
  // underscores in a parameter name and wants them unique; spaces are the one thing replaced here.
  std::string name = list()[static_cast<std::size_t>(param.param)].name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Range leaves out its end, so 0 to 9 runs indices 0 to 8, one for each of the nine scenes. A
// scene added without raising the end would not be run, and an end beyond the list would index
// past the vector.
INSTANTIATE_TEST_SUITE_P(Scenes, RasterTwins, ::testing::Range(0, 9), name_of<scenes>);

// Page items' strokes drawn by the renderer beside SVG twins that say the same in SVG's own terms:
// dash arrays, round-capped dashes of no length, strokes twice as wide clipped to the shape or masked
// by it, and arrowheads as markers at the ends of the unshortened path.
struct StrokeScene {
  const char* name;
  std::vector<Item> items;
  std::string svg_body;
};

// The swatch names R, G and B are looked up in the document made by scene_doc and stand in the
// twins as #ff0000, #00ff00 and #0000ff. No fill is set here, and the twins say fill='none' to
// match.
Item stroked_item(std::uint64_t id, const BezPath& path, const char* swatch, double weight) {
  Item item(ItemId{id}, test::kLayer, qv::Shape::path, PathData::from_bezpath(path));
  item.stroke.swatch = swatch;
  item.stroke.weight = weight;
  return item;
}

// An arrowhead as an SVG marker drawn at a path end, in user units, +x out of the path; the start's
// turned round, since SVG turns a marker along the path's direction of travel.
std::string head_marker(const std::string& id, Arrowhead kind, double weight, const char* colour, bool at_start) {
  // The head's outline comes already sized for the weight, which is why the marker uses
  // userSpaceOnUse units: the default would scale it again by the stroke width of the path that
  // carries it.
  const BezPath head = arrow::head(kind, weight);
  const bool outlined = kind == Arrowhead::simple || kind == Arrowhead::simpleWide || kind == Arrowhead::circle ||
                        kind == Arrowhead::square;
  std::ostringstream width;
  // Outlined heads are stroked at nine tenths of the line's weight, with the weight taken as at
  // least 0.5: a weight of 3 gives 2.7, and one of 0.2 gives 0.45.
  width << 0.9 * std::max(weight, 0.5);
  const std::string paint = outlined ? std::string("fill='none' stroke='") + colour + "' stroke-width='" + width.str() +
                                           "' stroke-linejoin='miter' stroke-miterlimit='4' stroke-linecap='round'"
                                     : std::string("fill='") + colour + "'";
  // overflow='visible' is needed because a marker is otherwise clipped to its own small box, 3 by
  // 3 by default, which would cut the head off.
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
    // The twin shows what dotted means: round dots as wide as the stroke, spaced at twice its
    // weight. For a weight of 6 that is a dash array of 0 12, with dots centred at x = 110, 122
    // and so on up to 182.
    dots.stroke.type = StrokeType::of(StrokeType::Kind::dotted);
    Item ring = stroked_item(3, circle_path(140, 140, 40), "G", 3);
    ring.stroke.type = StrokeType::Dashed{{9, 4, 2}};
    // The qualified name matters: inside this namespace plain Join is the rasteriser's enum, while
    // an item's stroke takes the document's.
    ring.stroke.join = qv::Join::round;
    Item gapped = stroked_item(4, segment(20, 150, 90, 190), "B", 5);
    gapped.stroke.type = StrokeType::Dashed{{10, 5}};
    // A gap colour fills the spaces between dashes. The twin gets the same look from a solid red
    // line with the blue dashes drawn over it.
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
    // SVG strokes are centred on the path, so the twin doubles the width from 10 to 20 and clips
    // to the circle, leaving the inner 10.
    inside.stroke.align = StrokeAlign::inside;
    Item outside = stroked_item(2, rect_path(120, 120, 180, 180), "B", 8);
    // Here the half inside the shape must go, so the twin doubles 8 to 16 and masks it: white
    // keeps, the black shape hides. The mask area is given in user units because the default
    // reaches 10% beyond the bounding box, which is 6 units for this 60-unit square and would trim
    // a stroke that extends 8.
    outside.stroke.align = StrokeAlign::outside;
    outside.stroke.join = qv::Join::round;
    Item dashed = stroked_item(3, rect_path(120, 20, 180, 80), "G", 6);
    dashed.stroke.align = StrokeAlign::inside;
    // The dash lengths are not doubled with the width in the twin: they are measured along the
    // shape's own outline, which is the centre line of the doubled stroke.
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
    // Each line takes two paths in the twin. The visible stroke follows the shortened path that
    // arrow::apply gives, so that it does not poke through the head, and an unpainted copy of the
    // full path carries the markers, which puts the heads at the original ends. The ids built
    // here, a or b with 1 for the start and 2 for the end, must match those given to head_marker
    // above.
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
  // A page of 200 by 200 drawn into 200 by 200 pixels makes one page unit one pixel, so the
  // numbers in the twins can be the items' own coordinates and weights.
  const Rendered ours = renderer.draw(doc, kSize, kSize, 1);
  // The prefixes twin, stroke_twin and effect_twin keep the files of the three suites apart when
  // their indices coincide.
  EXPECT_LE(differing_from_rsvg(ours, scene.svg_body,
                                (test::temp_dir() / ("stroke_twin" + std::to_string(index))).string(), scene.name),
            40)
      << scene.name;
}

INSTANTIATE_TEST_SUITE_P(Strokes, StrokeTwins, ::testing::Range(0, 3), name_of<stroke_scenes>);

// Page items' transparency effects drawn by render_page beside SVG twins written in the filter
// primitives and masks that define them: a drop shadow is the shape's alpha blurred, offset, flooded
// and kept in it (feGaussianBlur, feOffset, feFlood, feComposite in); an inner shadow or glow is the
// flood kept out of the moved alpha, blurred and kept in the shape (feComposite out, then in), a
// glow or bevel blended by screen or multiply (feBlend); satin is the xor of two moved copies; the
// basic feather a mask of the shape less a band, blurred; gradient feathers masks of linear and
// radial gradients. Drawn at one pixel a point, without and with worker threads.
struct EffectScene {
  const char* name;
  std::vector<Item> items;
  std::string svg_body;
};

// Ten significant digits without padding: 10 * r2 is written as 7.071067812 and 5 simply as 5.
std::string num(double v) {
  std::ostringstream out;
  out.precision(10);
  out << v;
  return out.str();
}

// A filter over the whole scene, in sRGB as ours blurs.
std::string filter(const std::string& id, const std::string& primitives) {
  // The region reaches 200 units past the scene on every side. The default one, 10% beyond the
  // bounding box, would give a 60-unit square a margin of 6 and cut off a shadow that is moved by
  // 7 and then blurred.
  return "<filter id='" + id + "' filterUnits='userSpaceOnUse' x='-200' y='-200' width='600' height='600' "
         "color-interpolation-filters='sRGB'>" + primitives + "</filter>";
}

// The flood of `colour` outside the shape moved by (dx, dy), blurred by σ and kept inside the shape,
// as `result`: what an inner shadow, an inner glow and each half of a bevel colour.
std::string inner_edge(double dx, double dy, double sigma, const std::string& colour, double opacity,
                       const std::string& result) {
  // A primitive without an in attribute takes the result before it, so the order of this chain is
  // its wiring: the flood fills the whole region, out removes it where the moved alpha lies, the
  // blur softens what is left and in trims it to the shape. Moving by a positive dx and dy leaves
  // colour along the left and top edges. A filter that ends here outputs the coloured edge alone,
  // without the shape.
  return "<feOffset in='SourceAlpha' dx='" + num(dx) + "' dy='" + num(dy) + "' result='" + result + "o'/>" +
         "<feFlood flood-color='" + colour + "' flood-opacity='" + num(opacity) + "'/>" +
         "<feComposite in2='" + result + "o' operator='out'/><feGaussianBlur stdDeviation='" + num(sigma) + "'/>" +
         "<feComposite in2='SourceAlpha' operator='in' result='" + result + "'/>";
}

Item fx_item(std::uint64_t id, const BezPath& path, const char* fill) {
  Item item(ItemId{id}, test::kLayer, qv::Shape::rectangle, PathData::from_bezpath(path));
  item.fill = Fill::with_swatch(fill);
  return item;
}

std::vector<EffectScene> effect_scenes() {
  const std::string white = "<rect width='200' height='200' fill='#ffffff'/>";
  // The sine and cosine of 45 degrees. The effects that leave their angle at the default fall
  // equally to the right and downwards, so a distance of 10 becomes 7.07 each way.
  const double r2 = std::sqrt(0.5);
  std::vector<EffectScene> out;
  {
    Item square = fx_item(1, rect_path(30, 30, 90, 90), "R");
    // The size of a shadow or glow is twice the deviation of its blur, as the twins show: 10 here
    // is a stdDeviation of 5, and the sizes 12 and 6 below give 6 and 3.
    square.effects.drop_shadow = {.on = true, .color = "B", .opacity = 0.75f, .distance = 10, .size = 10};
    Item disc = fx_item(2, circle_path(145, 60, 30), "B");
    disc.effects.outer_glow = {.on = true, .color = "G", .opacity = 0.75f, .size = 12};
    // With no fill the item's alpha is just its 4-unit frame, so the shadow has to be that of a
    // frame and not of a solid rectangle. Its angle of 90 puts the light straight above, and the
    // distance of 8 becomes an offset of (0, 8).
    Item ring = fx_item(3, rect_path(40, 130, 160, 170), "[None]");
    ring.stroke.swatch = "R";
    ring.stroke.weight = 4;
    ring.effects.drop_shadow = {.on = true, .color = "B", .opacity = 0.6f, .angle = 90, .distance = 8, .size = 6};
    // The opacities are rounded to the nearest 255th, as a colour held in bytes would have them:
    // 0.75 becomes 191/255, or about 0.749, while 0.6 is exactly 153/255.
    const double a = std::round(0.75 * 255) / 255, b = std::round(0.6 * 255) / 255;
    out.push_back(
        {"drop shadows and a glow",
         {square, disc, ring},
         white + "<defs>" +
             filter("s", "<feGaussianBlur in='SourceAlpha' stdDeviation='5'/><feOffset dx='" + num(10 * r2) + "' dy='" +
                             num(10 * r2) + "' result='o'/><feFlood flood-color='#0000ff' flood-opacity='" + num(a) +
                             "'/><feComposite in2='o' operator='in'/><feMerge><feMergeNode/>"
                             "<feMergeNode in='SourceGraphic'/></feMerge>") +
             filter("g", "<feGaussianBlur in='SourceAlpha' stdDeviation='6' result='o'/><feFlood flood-color='#00ff00' "
                         "flood-opacity='" + num(a) + "'/><feComposite in2='o' operator='in'/><feMerge><feMergeNode/>"
                         "<feMergeNode in='SourceGraphic'/></feMerge>") +
             filter("r", "<feGaussianBlur in='SourceAlpha' stdDeviation='3'/><feOffset dx='0' dy='8' result='o'/>"
                         "<feFlood flood-color='#0000ff' flood-opacity='" + num(b) + "'/><feComposite in2='o' "
                         "operator='in'/><feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge>") +
             "</defs><path d='" + svg_d(rect_path(30, 30, 90, 90)) + "' fill='#ff0000' filter='url(#s)'/>" +
             "<path d='" + svg_d(circle_path(145, 60, 30)) + "' fill='#0000ff' filter='url(#g)'/>" +
             "<path d='" + svg_d(rect_path(40, 130, 160, 170)) + "' fill='none' stroke='#ff0000' stroke-width='4' "
             "filter='url(#r)'/>"});
  }
  {
    Item square = fx_item(1, rect_path(20, 20, 90, 90), "R");
    square.effects.inner_shadow = {.on = true, .color = "B", .opacity = 0.75f, .distance = 7, .size = 8};
    Item disc = fx_item(2, circle_path(145, 55, 35), "B");
    disc.effects.inner_glow = {.on = true, .color = "G", .opacity = 0.75f, .size = 10};
    Item bevelled = fx_item(3, rect_path(30, 120, 170, 180), "G");
    // The bevel is matched by two inner edges moved in opposite directions: the highlight blended
    // by screen and the shadow by multiply, both with a deviation of half the size.
    bevelled.effects.bevel = {.on = true, .size = 10, .highlight = "R", .shadow = "B"};
    const double a = std::round(0.75 * 255) / 255;
    // Half the bevel's size, 5, along the light's direction gives (2.5, 4.33). The highlight's
    // cut-out moves right and down and so lights the top left edges; the shadow uses (-d, -e) and
    // darkens the bottom right ones.
    const double d = -5 * std::cos(2 * M_PI / 3), e = 5 * std::sin(2 * M_PI / 3);  // the default light, at 120
    // A glow or bevel blends with what lies below it on the page: the item, then the effect drawn over
    // it as an element of its own with that blend mode (within a filter it would blend with the item
    // alone, whose anti-aliased edge has nothing below it).
    auto blended = [](const BezPath& shape, const char* fill, std::vector<std::pair<const char*, const char*>> passes) {
      std::string svg = "<path d='" + svg_d(shape) + "' fill='" + fill + "'/>";
      // The shape is drawn again in every pass only to supply SourceAlpha to the filter, whose
      // output is the coloured edge, so the fill colour given there does not show. The passes
      // blend in list order, each with the result of the one before.
      for (const auto& [id, mode] : passes) {
        svg += "<path d='" + svg_d(shape) + "' fill='" + fill + "' filter='url(#" + id + ")' style='mix-blend-mode:" +
               mode + "'/>";
      }
      return svg;
    };
    out.push_back(
        {"inner shadow glow and bevel",
         {square, disc, bevelled},
         white + "<defs>" +
             filter("i", inner_edge(7 * r2, 7 * r2, 4, "#0000ff", a, "e") +
                             "<feMerge><feMergeNode in='SourceGraphic'/><feMergeNode in='e'/></feMerge>") +
             filter("g", inner_edge(0, 0, 5, "#00ff00", a, "e")) + filter("h", inner_edge(d, e, 5, "#ff0000", a, "e")) +
             filter("s", inner_edge(-d, -e, 5, "#0000ff", a, "e")) + "</defs><path d='" + svg_d(rect_path(20, 20, 90, 90)) +
             "' fill='#ff0000' filter='url(#i)'/>" + blended(circle_path(145, 55, 35), "#0000ff", {{"g", "screen"}}) +
             blended(rect_path(30, 120, 170, 180), "#00ff00", {{"h", "screen"}, {"s", "multiply"}})});
  }
  {
    Item square = fx_item(1, rect_path(20, 20, 90, 90), "R");
    // The two copies move by half the distance each way along the angle, here 6 down and 6 up. For
    // a square from y = 20 to 90 their xor covers 14 to 26 and 84 to 96, of which 20 to 26 and 84
    // to 90 lie inside the shape. Multiplying blue by red turns those bands black before the
    // blur's softening is counted.
    square.effects.satin = {.on = true, .color = "B", .opacity = 1, .angle = 90, .distance = 12, .size = 6};
    out.push_back(
        {"satin",
         {square},
         white + "<defs>" +
             filter("t", "<feOffset in='SourceAlpha' dx='0' dy='6' result='a'/><feOffset in='SourceAlpha' dx='0' "
                         "dy='-6' result='b'/><feComposite in='a' in2='b' operator='xor' result='x'/>"
                         "<feFlood flood-color='#0000ff'/><feComposite in2='x' operator='in'/>"
                         "<feGaussianBlur stdDeviation='3'/><feComposite in2='SourceAlpha' operator='in' result='s'/>"
                         "<feBlend in='s' in2='SourceGraphic' mode='multiply'/>") +
             "</defs><path d='" + svg_d(rect_path(20, 20, 90, 90)) + "' fill='#ff0000' filter='url(#t)'/>"});
  }
  {
    Item soft = fx_item(1, rect_path(20, 20, 90, 90), "B");
    // In the mask a black stroke 10 wide, centred on the outline, takes 5 units off the inside of
    // the white shape, which is then blurred by 2.5, a quarter of the feather. The outer clip path
    // keeps the blur from reaching past the original edge.
    soft.effects.feather = 10;
    Item linear = fx_item(2, rect_path(110, 20, 190, 90), "R");
    // With the defaults the fade runs from opaque at the item's left edge to clear at its right, x
    // = 110 to 190 in the twin.
    linear.effects.gradient_feather = {.on = true};
    Item radial = fx_item(3, rect_path(20, 110, 90, 190), "G");
    // The radial fade is centred on the box, and its radius is half the longer side: 40 for this
    // box of 70 by 80. The middle of the left edge is 35 from the centre, so an eighth of the
    // opacity is left there, and the corners are clear.
    radial.effects.gradient_feather = {.on = true, .radial = true};
    Item turned = fx_item(4, rect_path(110, 110, 190, 190), "B");
    // At an angle of 90 the gradient runs upwards, so the start opacity of 0.8 lies at the bottom,
    // y = 190, and the end opacity of 0.2 at the top, y = 110.
    turned.effects.gradient_feather = {.on = true, .angle = 90, .start = 0.8f, .end = 0.2f};
    const std::string mask_area = "maskUnits='userSpaceOnUse' x='0' y='0' width='200' height='200'";
    // A mask multiplies luminance by alpha, so white stops with varying stop-opacity make the
    // mask's value equal to the opacity wanted. The gradient passed in must carry the mask's id
    // with a g added, since that is the name the rectangle's fill refers to.
    auto gradient_mask = [&](const std::string& id, const std::string& gradient) {
      return gradient + "<mask id='" + id + "' " + mask_area + "><rect width='200' height='200' fill='url(#" + id +
             "g)'/></mask>";
    };
    const double hi = std::round(0.8 * 255) / 255, lo = std::round(0.2 * 255) / 255;
    out.push_back(
        {"feathers",
         {soft, linear, radial, turned},
         white + "<defs>" + filter("fb", "<feGaussianBlur stdDeviation='2.5'/>") + "<clipPath id='fc'><path d='" +
             svg_d(rect_path(20, 20, 90, 90)) + "'/></clipPath><mask id='f' " + mask_area +
             "><g filter='url(#fb)'><path d='" + svg_d(rect_path(20, 20, 90, 90)) + "' fill='#ffffff'/><path d='" +
             svg_d(rect_path(20, 20, 90, 90)) + "' fill='none' stroke='#000000' stroke-width='10' "
             "stroke-linejoin='round'/></g></mask>" +
             gradient_mask("l", "<linearGradient id='lg' gradientUnits='userSpaceOnUse' x1='110' y1='0' x2='190' y2='0'>"
                                "<stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#ffffff' "
                                "stop-opacity='0'/></linearGradient>") +
             gradient_mask("r", "<radialGradient id='rg' gradientUnits='userSpaceOnUse' cx='55' cy='150' r='40'>"
                                "<stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#ffffff' "
                                "stop-opacity='0'/></radialGradient>") +
             gradient_mask("t", "<linearGradient id='tg' gradientUnits='userSpaceOnUse' x1='0' y1='190' x2='0' y2='110'>"
                                "<stop offset='0' stop-color='#ffffff' stop-opacity='" + num(hi) + "'/><stop offset='1' "
                                "stop-color='#ffffff' stop-opacity='" + num(lo) + "'/></linearGradient>") +
             "</defs><g clip-path='url(#fc)'><path d='" + svg_d(rect_path(20, 20, 90, 90)) +
             "' fill='#0000ff' mask='url(#f)'/></g>" + "<path d='" + svg_d(rect_path(110, 20, 190, 90)) +
             "' fill='#ff0000' mask='url(#l)'/>" + "<path d='" + svg_d(rect_path(20, 110, 90, 190)) +
             "' fill='#00ff00' mask='url(#r)'/>" + "<path d='" + svg_d(rect_path(110, 110, 190, 190)) +
             "' fill='#0000ff' mask='url(#t)'/>"});
  }
  return out;
}

class EffectTwins : public ::testing::TestWithParam<int> {};

TEST_P(EffectTwins, EffectsMatchTheirSvgTwinDrawnByRsvg) {
  const int index = GetParam();
  const EffectScene scene = effect_scenes()[static_cast<std::size_t>(index)];
  Document doc = test::scene_doc(200, 200);
  test::add_items(doc, scene.items);
  // The same twin is held against a drawing without worker threads and one with eight. Both rounds
  // write to the same files, so the pictures left on disk afterwards come from the later round.
  for (const std::uint16_t threads : {0, 8}) {
    Renderer renderer;
    renderer.threads = threads;
    const std::optional<Rendered> ours = renderer.render_page(doc, 0, false, 1, RenderOptions{});
    // An assertion and not an expectation, because the optional is dereferenced in the next
    // statement; a page that gives no picture ends the test here.
    ASSERT_TRUE(ours);
    // The fuzz is 2% here, about 5 levels in 255, against the default of 1% used by the other two
    // suites; the limit of 40 differing pixels is the same.
    EXPECT_LE(differing_from_rsvg(*ours, scene.svg_body,
                                  (test::temp_dir() / ("effect_twin" + std::to_string(index))).string(), scene.name, "2%"),
              40)
        << scene.name << " at " << threads << " threads";
  }
}

// The end of the range is the number of scenes in effect_scenes and has to be raised together with
// the list.
INSTANTIATE_TEST_SUITE_P(Effects, EffectTwins, ::testing::Range(0, 4), name_of<effect_scenes>);

}  // namespace
}  // namespace qv::raster
