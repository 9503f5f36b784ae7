// Written files checked by other programs: qpdf checks every file, MuPDF cleans it, pdfinfo reads the
// boxes and metadata, and each scene drawn by pdftoppm and Ghostscript must agree with the other and
// with an SVG twin of the scene drawn by rsvg-convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"
#include "base/tests/tool_util.hpp"

namespace qv::pdf {
namespace {

namespace tools_test {

// Ratio of a cubic's handle length to the radius at which one curve closely follows a quarter
// circle. For r = 45 the handles are about 24.85 long.
constexpr float kKappa = 0.5522847f;

// Four quarter arcs starting at the rightmost point and passing through (cx, cy + r) first, so
// clockwise on a page whose y runs down. Every circle runs the same way round, which matters when
// two share one path and the fill rule decides what lies inside.
Path circle(float cx, float cy, float r) {
  PathBuilder b;
  const float k = r * kKappa;
  b.move_to({cx + r, cy});
  b.cubic_to({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
  b.cubic_to({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
  b.cubic_to({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
  b.cubic_to({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
  b.close();
  return *b.finish();
}

// Each step turns 144 degrees, so the line joins every second corner of a pentagon and crosses
// itself. The middle is wound twice: a non-zero fill paints it, an even-odd fill leaves it open.
// The first corner is at the top, for star(50, 55, 45) at (50, 10).
Path star(float cx, float cy, float r) {
  PathBuilder b;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const Point q{cx + r * float(std::cos(a)), cy + r * float(std::sin(a))};
    if (i == 0) {
      b.move_to(q);
    } else {
      b.line_to(q);
    }
  }
  b.close();
  return *b.finish();
}

// Takes a width and a height where from_rect takes two corners: rect(10, 70, 180, 60) becomes {10,
// 70, 190, 130}.
Path rect(float x, float y, float w, float h) { return *Path::from_rect({x, y, x + w, y + h}); }

// Leaves the path open, so a stroke gets caps at both ends and joins only at the points between
// them.
Path polyline(std::initializer_list<Point> pts) {
  PathBuilder b;
  bool first = true;
  for (Point p : pts) {
    if (first) {
      b.move_to(p);
    } else {
      b.line_to(p);
    }
    first = false;
  }
  return *b.finish();
}

// The SVG path data of a path, with the same numbers.
std::string d(const Path& p) {
  std::string s;
  // Index of the next unused point. Points lie in one list apart from the verbs: a move or a line
  // uses one, a cubic three, a close none.
  std::size_t i = 0;
  auto pt = [&] {
    // The space after each number pair also separates it from whatever follows, so the data of two
    // paths can be put one after the other in a single attribute, as the ring's clip path does.
    s += real_text(p.points()[i].x) + " " + real_text(p.points()[i].y) + " ";
    ++i;
  };
  for (Verb v : p.verbs()) {
    switch (v) {
      case Verb::Move: s += "M"; pt(); break;
      case Verb::Line: s += "L"; pt(); break;
      case Verb::Cubic: s += "C"; pt(); pt(); pt(); break;
      case Verb::Close: s += "Z "; break;
    }
  }
  return s;
}

// `attrs` goes in as it is and must quote its values itself. The SVG strings here use single
// quotes throughout.
std::string path_el(const Path& p, const std::string& attrs) { return "<path d='" + d(p) + "' " + attrs + "/>"; }

// The opacity belongs to this one fill. Overlapping fills made this way show through each other,
// unlike fills inside a push_opacity group.
Fill rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, float opacity = 1) { return Fill{Color{Rgb{r, g, b}}, opacity}; }

struct Scene {
  // Becomes part of file names and of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(Surface&)> draw;
  // The elements inside a 200 x 200 svg element. The test adds that element and a white ground, so
  // a scene need not draw one.
  std::string svg;
  // How far poppler may differ from the other two, in per cent; 0: not compared. Poppler's soft masks
  // round the luminosity (up to 4 % off in a radial gradient with stop opacity), and its hue,
  // saturation, color and luminosity blend modes give other colours than Ghostscript and librsvg,
  // which agree with each other.
  int poppler_fuzz = 2;
};

// Builds the whole list anew on each call. The tests address scenes by position and expect eight
// of them: a scene added here also needs the range of the test suite and the page counts of the
// sampler test changed.
std::vector<Scene> scenes() {
  std::vector<Scene> out;

  out.push_back({"fill_rules_and_clips",
                 [](Surface& s) {
                   s.fill_path(star(50, 55, 45), rgb(204, 26, 26));
                   s.fill_path(star(150, 55, 45), Fill{Color{Rgb{26, 51, 204}}, 1, FillRule::EvenOdd});
                   PathBuilder ring;
                   // Both circles are copied into one builder because the ring has to be a single
                   // path. Two nested clips would intersect and leave the inner disc instead.
                   // Lines are not handled, as circle() makes none.
                   for (float r : {45.0f, 25.0f}) {
                     const Path c = circle(100, 150, r);
                     std::size_t i = 0;
                     for (Verb v : c.verbs()) {
                       if (v == Verb::Move) ring.move_to(c.points()[i++]);
                       if (v == Verb::Cubic) {
                         ring.cubic_to(c.points()[i], c.points()[i + 1], c.points()[i + 2]);
                         i += 3;
                       }
                       if (v == Verb::Close) ring.close();
                     }
                   }
                   // Both circles run the same way, so the inner disc is wound twice. Even-odd
                   // leaves it out and the green shows only between radius 25 and 45; non-zero
                   // would let the whole disc show.
                   s.push_clip(*ring.finish(), FillRule::EvenOdd);
                   s.fill_path(rect(40, 100, 120, 100), rgb(26, 153, 51));
                   s.pop();
                 },
                 path_el(star(50, 55, 45), "fill='#cc1a1a'") +
                     path_el(star(150, 55, 45), "fill='#1a33cc' fill-rule='evenodd'") +
                     "<clipPath id='ring'><path clip-rule='evenodd' d='" + d(circle(100, 150, 45)) +
                     d(circle(100, 150, 25)) + "'/></clipPath>" +
                     "<g clip-path='url(#ring)'>" + path_el(rect(40, 100, 120, 100), "fill='#1a9933'") + "</g>"});

  out.push_back({"strokes_and_dashes",
                 [](Surface& s) {
                   const LineJoin joins[] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
                   const LineCap caps[] = {LineCap::Butt, LineCap::Round, LineCap::Square};
                   for (int i = 0; i < 3; ++i) {
                     // Width 10, miter limit 4. The legs go 20 across and 50 down, so the miter is
                     // about 53.9 / 20 = 2.7 times the width, below the limit, and the first
                     // corner keeps its point.
                     Stroke st{Color{Rgb{0, 0, 0}}, 10, 4, caps[i], joins[i]};
                     s.stroke_path(polyline({{20.0f + 60 * i, 70}, {40.0f + 60 * i, 20}, {60.0f + 60 * i, 70}}), st);
                   }
                   Stroke dash{Color{Rgb{200, 30, 30}}, 4};
                   dash.dash = Dash{{12, 6}, 0};
                   s.stroke_path(polyline({{20, 110}, {180, 110}}), dash);
                   // Starts 9 into the 12 long dash: 3 are left of it, from x = 20 to 23, then the
                   // gap of 6 runs to 29. Without the phase the first dash reaches 32.
                   dash.dash->phase = 9;
                   s.stroke_path(polyline({{20, 130}, {180, 130}}), dash);
                   // The dashes have no length, so the round caps alone make the dots: 6 wide, one
                   // every 12. Butt caps would draw nothing. The 10 is the miter limit, given only
                   // to reach the cap; a straight line has no joins.
                   Stroke dots{Color{Rgb{30, 30, 200}}, 6, 10, LineCap::Round};
                   dots.dash = Dash{{0, 12}, 0};
                   s.stroke_path(polyline({{20, 160}, {180, 160}}), dots);
                 },
                 [] {
                   // Called on the spot, so the scene holds the finished text. The names in both
                   // arrays must keep the order of the enum arrays in the drawing above.
                   std::string svg;
                   const char* joins[] = {"miter", "round", "bevel"};
                   const char* caps[] = {"butt", "round", "square"};
                   for (int i = 0; i < 3; ++i) {
                     svg += path_el(polyline({{20.0f + 60 * i, 70}, {40.0f + 60 * i, 20}, {60.0f + 60 * i, 70}}),
                                    std::string("fill='none' stroke='#000' stroke-width='10' stroke-miterlimit='4' "
                                                "stroke-linejoin='") +
                                        joins[i] + "' stroke-linecap='" + caps[i] + "'");
                   }
                   svg += path_el(polyline({{20, 110}, {180, 110}}),
                                  "fill='none' stroke='#c81e1e' stroke-width='4' stroke-dasharray='12 6'");
                   svg += path_el(polyline({{20, 130}, {180, 130}}),
                                  "fill='none' stroke='#c81e1e' stroke-width='4' stroke-dasharray='12 6' "
                                  "stroke-dashoffset='9'");
                   svg += path_el(polyline({{20, 160}, {180, 160}}),
                                  "fill='none' stroke='#1e1ec8' stroke-width='6' stroke-linecap='round' "
                                  "stroke-dasharray='0 12'");
                   return svg;
                 }()});

  out.push_back({"gradients_with_stop_opacity",
                 [](Surface& s) {
                   s.fill_path(rect(0, 0, 200, 200), rgb(250, 220, 60));
                   // The dark band lies under the middle of the fading rectangle, so its opacity
                   // is tested against a light and a dark ground.
                   s.fill_path(rect(0, 80, 200, 40), rgb(40, 40, 40));
                   LinearGradient lin{{10, 0}, {190, 0}, {}};
                   lin.stops = {{0, Rgb{255, 0, 0}, 1}, {0.5f, Rgb{0, 160, 0}, 1}, {1, Rgb{0, 0, 255}, 1}};
                   s.fill_path(rect(10, 10, 180, 50), Fill{lin});
                   // Both stops have the same colour and only the opacity falls, from 1 to 0, so a
                   // difference here comes from the opacity and not from mixing colours.
                   LinearGradient fade{{10, 0}, {190, 0}, {{0, Rgb{0, 0, 200}, 1}, {1, Rgb{0, 0, 200}, 0}}};
                   s.fill_path(rect(10, 70, 180, 60), Fill{fade});
                   RadialGradient rad{{100, 165}, 0, {100, 165}, 30, {}};
                   rad.stops = {{0, Rgb{255, 255, 255}, 0.2f}, {1, Rgb{200, 0, 100}, 1}};
                   // A move by nothing is the identity, which writes no operation but still has to
                   // be matched by a pop. The SVG twin needs no group for it.
                   s.push_transform(Transform::translate(0, 0));
                   s.fill_path(circle(100, 165, 30), Fill{rad});
                   s.pop();
                 },
                 "<defs><linearGradient id='a' gradientUnits='userSpaceOnUse' x1='10' y1='0' x2='190' y2='0'>"
                 "<stop offset='0' stop-color='#ff0000'/><stop offset='0.5' stop-color='#00a000'/>"
                 "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
                 "<linearGradient id='b' gradientUnits='userSpaceOnUse' x1='10' y1='0' x2='190' y2='0'>"
                 "<stop offset='0' stop-color='#0000c8'/><stop offset='1' stop-color='#0000c8' stop-opacity='0'/>"
                 "</linearGradient>"
                 "<radialGradient id='c' gradientUnits='userSpaceOnUse' cx='100' cy='165' r='30'>"
                 "<stop offset='0' stop-color='#ffffff' stop-opacity='0.2'/><stop offset='1' stop-color='#c80064'/>"
                 "</radialGradient></defs>"
                 "<rect width='200' height='200' fill='#fadc3c'/><rect y='80' width='200' height='40' fill='#282828'/>"
                 "<rect x='10' y='10' width='180' height='50' fill='url(#a)'/>"
                 "<rect x='10' y='70' width='180' height='60' fill='url(#b)'/>" +
                     path_el(circle(100, 165, 30), "fill='url(#c)'"),
                 4});

  // Draws `count` modes from index `first` of the two arrays and appends the scene to `out`. The
  // arrays are static and the drawing captures its numbers by value, because it is kept and run
  // after this call has returned.
  auto blend_scene = [&](const char* name, int first, int count, int poppler_fuzz) {
    static const char* css[] = {"normal",     "multiply",   "screen",     "overlay",  "darken",    "lighten",
                                "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
                                "hue",        "saturation", "color",      "luminosity"};
    // The modes in the order of `css`.
    static constexpr BlendMode modes[] = {
        BlendMode::Normal,    BlendMode::Multiply,   BlendMode::Screen,     BlendMode::Overlay,
        BlendMode::Darken,    BlendMode::Lighten,    BlendMode::ColorDodge, BlendMode::ColorBurn,
        BlendMode::HardLight, BlendMode::SoftLight,  BlendMode::Difference, BlendMode::Exclusion,
        BlendMode::Hue,       BlendMode::Saturation, BlendMode::Color,      BlendMode::Luminosity};
    Scene scene{name,
                [=](Surface& s) {
                  for (int i = 0; i < count; ++i) {
                    // Cells of 50 x 50, four to a row: i = 5 lies at x = 50, y = 50.
                    const float x = 50.0f * float(i % 4);
                    const float y = 50.0f * float(i / 4);
                    s.fill_path(rect(x, y, 25, 50), rgb(230, 120, 40));
                    s.fill_path(rect(x + 25, y, 25, 50), rgb(40, 90, 200));
                    // The blend mode has to be outside the isolated group. The group is then
                    // blended as a whole with the orange and blue below it; set inside, the mode
                    // would meet only the group's own empty backdrop and change nothing.
                    s.push_blend_mode(modes[first + i]);
                    s.push_isolated();
                    s.fill_path(circle(x + 25, y + 25, 18), rgb(60, 200, 120));
                    s.pop();
                    s.pop();
                  }
                },
                "", poppler_fuzz};
    // Repeats the cells, sizes and colours of the drawing above; a change to one must be made to
    // the other.
    for (int i = 0; i < count; ++i) {
      const float x = 50.0f * float(i % 4);
      const float y = 50.0f * float(i / 4);
      scene.svg += path_el(rect(x, y, 25, 50), "fill='#e67828'") + path_el(rect(x + 25, y, 25, 50), "fill='#285ac8'") +
                   path_el(circle(x + 25, y + 25, 18),
                           std::string("fill='#3cc878' style='mix-blend-mode:") + css[first + i] + "'");
    }
    out.push_back(std::move(scene));
  };
  blend_scene("separable_blend_modes", 0, 12, 2);
  // Poppler still has to render this scene without a message, but its picture is not compared.
  blend_scene("non_separable_blend_modes", 12, 4, 0);

  out.push_back({"groups",
                 [](Surface& s) {
                   s.fill_path(rect(0, 0, 200, 100), rgb(120, 120, 120));
                   // The group fades as a whole: where the circles overlap, from x = 65 to 95,
                   // only the later blue one shows, at half strength. The pair below, with an
                   // opacity for each fill, mixes both colours there.
                   s.push_opacity(0.5f);
                   s.fill_path(circle(60, 50, 35), rgb(220, 0, 0));
                   s.fill_path(circle(100, 50, 35), rgb(0, 0, 220));
                   s.pop();
                   s.fill_path(circle(60, 150, 35), rgb(220, 0, 0, 0.5f));
                   s.fill_path(circle(100, 150, 35), rgb(0, 0, 220, 0.5f));
                   s.fill_path(rect(130, 110, 70, 80), rgb(240, 200, 0));
                   s.push_isolated();
                   s.fill_path(rect(140, 120, 30, 60), rgb(0, 200, 200));
                   // Inside the isolated group multiply sees the cyan rectangle but not the yellow
                   // one beneath the group. The left half of the circle, up to x = 170, becomes
                   // about (0, 78, 196); the right half keeps its own colour.
                   s.push_blend_mode(BlendMode::Multiply);
                   s.fill_path(circle(170, 150, 25), rgb(200, 100, 250));
                   s.pop();
                   s.pop();
                 },
                 path_el(rect(0, 0, 200, 100), "fill='#787878'") + "<g opacity='0.5'>" +
                     path_el(circle(60, 50, 35), "fill='#dc0000'") + path_el(circle(100, 50, 35), "fill='#0000dc'") +
                     "</g>" + path_el(circle(60, 150, 35), "fill='#dc0000' fill-opacity='0.5'") +
                     path_el(circle(100, 150, 35), "fill='#0000dc' fill-opacity='0.5'") +
                     path_el(rect(130, 110, 70, 80), "fill='#f0c800'") + "<g style='isolation:isolate'>" +
                     path_el(rect(140, 120, 30, 60), "fill='#00c8c8'") +
                     path_el(circle(170, 150, 25), "fill='#c864fa' style='mix-blend-mode:multiply'") + "</g>"});

  out.push_back({"soft_masks",
                 [](Surface& s) {
                   s.fill_path(rect(0, 0, 200, 200), rgb(255, 255, 255));
                   // White shows the content, black hides it, and whatever the mask leaves
                   // unpainted hides it too. The black rectangle comes last because it cuts a hole
                   // in the white one.
                   s.push_mask([](Surface& m) {
                     m.fill_path(rect(20, 20, 160, 70), rgb(255, 255, 255));
                     m.fill_path(circle(100, 150, 40), rgb(255, 255, 255));
                     m.fill_path(rect(80, 40, 40, 30), rgb(0, 0, 0));
                   });
                   s.fill_path(rect(0, 0, 200, 200), rgb(180, 20, 160));
                   s.pop();
                 },
                 "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='200' height='200'>" +
                     path_el(rect(20, 20, 160, 70), "fill='#fff'") + path_el(circle(100, 150, 40), "fill='#fff'") +
                     path_el(rect(80, 40, 40, 30), "fill='#000'") + "</mask>" +
                     "<rect width='200' height='200' fill='#b414a0' mask='url(#m)'/>"});

  out.push_back({"separations",
                 [](Surface& s) {
                   s.fill_path(rect(10, 10, 80, 80), Fill{Color{Spot{"Warm Red", Rgb{255, 0, 0}, 255}}});
                   // The tint runs from white to the given colour: 128 / 255 is about 0.502, which
                   // leaves green and blue at 127, hence #ff7f7f in the twin. In the same way tint
                   // 64 of black gives 255 - 64 = 191, #bf.
                   s.fill_path(rect(110, 10, 80, 80), Fill{Color{Spot{"Warm Red", Rgb{255, 0, 0}, 128}}});
                   s.fill_path(rect(10, 110, 80, 80), Fill{Color{Registration{Rgb{0, 0, 0}, 255}}});
                   s.fill_path(rect(110, 110, 80, 80), Fill{Color{Spot{"Sky", Gray{0}, 64}}});
                 },
                 path_el(rect(10, 10, 80, 80), "fill='#ff0000'") + path_el(rect(110, 10, 80, 80), "fill='#ff7f7f'") +
                     path_el(rect(10, 110, 80, 80), "fill='#000000'") +
                     path_el(rect(110, 110, 80, 80), "fill='#bfbfbf'")});
  return out;
}

// The number of pixels two images differ in by more than `fuzz` per cent, leaving out the edges of
// shapes, which every renderer anti-aliases its own way: the mask of differing pixels is eroded by
// one pixel, so only differences at least three pixels across count.
long differing_pixels(const std::string& a, const std::string& b, int fuzz) {
  // Lies beside `a`, is named after both images so that the pairs of a scene don't overwrite each
  // other, and ends in the extension of `b`, which sets its format.
  const std::string mask = a + "_vs_" + std::filesystem::path(b).filename().string();
  // The metric this prints is not used. With Src and the two colours the result is a plain black
  // and white mask instead of marks laid over the picture.
  test::run("compare -fuzz " + std::to_string(fuzz) + "% -metric AE " + a + " " + b +
            " -compose Src -highlight-color white -lowlight-color black " + mask);
  // The mean of a black and white image times its area is the number of white pixels. A line two
  // pixels wide erodes to nothing, a block of 3 x 3 leaves one.
  const std::string n =
      test::run("convert " + mask + " -morphology Erode Square:1 -format '%[fx:round(mean*w*h)]' info:");
  char* end = nullptr;
  const long count = std::strtol(n.c_str(), &end, 10);
  // Without a number in the output the tools have failed. The large count, more than the 40000
  // pixels of a page, makes the comparison fail instead of passing as 0.
  return end == n.c_str() ? 1000000 : count;
}

}  // namespace tools_test

class PdfRenderedTwins : public ::testing::TestWithParam<int> {};

TEST_P(PdfRenderedTwins, PopplerGhostscriptAndSvgAgree) {
  const tools_test::Scene scene = tools_test::scenes()[static_cast<std::size_t>(GetParam())];
  const std::string base = (test::temp_dir() / ("pdf_" + std::string(scene.name))).string();
  Document doc;
  {
    // The page lives in its own block and is gone before finish() is called on the document.
    Page page = doc.start_page({.width = 200, .height = 200});
    scene.draw(page.surface());
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  test::write_file(base + ".pdf", *bytes);
  EXPECT_NE(test::run("qpdf --check " + base + ".pdf").find("No syntax or stream encoding errors found"), std::string::npos);
  // At 72 dots per inch a point is a pixel, so the image is 200 x 200 like the SVG. With
  // -singlefile no page number is added to the name, and the comparisons below rely on that.
  ASSERT_EQ(test::run("pdftoppm -r 72 -singlefile " + base + ".pdf " + base + "_poppler"), "");
  // The alpha bits turn on anti-aliasing of shapes, which the other two renderers also do.
  ASSERT_EQ(test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -dGraphicsAlphaBits=4 -sOutputFile=" +
                      base + "_gs.png " + base + ".pdf"),
            "");
  // The white rectangle stands for the paper: without it the SVG's ground would be transparent and
  // differ from the rendered PDF.
  test::write_file(base + ".svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
                                  "<rect width='200' height='200' fill='#fff'/>" +
                                      scene.svg + "</svg>");
  ASSERT_EQ(test::run("rsvg-convert -o " + base + "_rsvg.png " + base + ".svg"), "");
  // Compared in every scene, at a fixed 2 per cent; a scene can loosen or skip only the
  // comparisons with poppler.
  EXPECT_EQ(tools_test::differing_pixels(base + "_gs.png", base + "_rsvg.png", 2), 0) << scene.name;
  if (scene.poppler_fuzz > 0) {
    EXPECT_EQ(tools_test::differing_pixels(base + "_poppler.ppm", base + "_gs.png", scene.poppler_fuzz), 0);
    EXPECT_EQ(tools_test::differing_pixels(base + "_poppler.ppm", base + "_rsvg.png", scene.poppler_fuzz), 0);
  }
}

std::string pdf_scene_name(const ::testing::TestParamInfo<int>& param) {
  return tools_test::scenes()[static_cast<std::size_t>(param.param)].name;
}

// The range leaves out its end, so the values are 0 to 7, the positions in scenes().
INSTANTIATE_TEST_SUITE_P(Scenes, PdfRenderedTwins, ::testing::Range(0, 8), pdf_scene_name);

// Every scene as a page of one file with boxes and metadata, read by pdfinfo, MuPDF and qpdf.
TEST(PdfTools, PdfinfoMutoolAndQpdfReadTheFile) {
  const std::string base = (test::temp_dir() / "pdf_sampler").string();
  Document doc;
  Metadata meta;
  // The literal is split before the d because a hex escape takes every hex digit that follows:
  // \xB6d would be read as one number.
  meta.title = "Sampler \xE2\x80\x93 R\xC3\xB6" "d";
  meta.authors = {"Ann"};
  meta.creator = meta.producer = "Vantrel Design";
  meta.date = DateTime{2026, 3, 5, 14, 7, 0};
  doc.set_metadata(meta);
  for (const tools_test::Scene& scene : tools_test::scenes()) {
    // Trim and bleed lie equally far from the top and the bottom of the page, 20 and 15, so the
    // numbers expected below are the same from whichever edge y is counted.
    Page page = doc.start_page({.width = 200, .height = 200, .trim = Rect{10, 20, 190, 180}, .bleed = Rect{5, 15, 195, 185}});
    scene.draw(page.surface());
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  test::write_file(base + ".pdf", *bytes);

  EXPECT_NE(test::run("qpdf --check " + base + ".pdf").find("No syntax or stream encoding errors found"),
            std::string::npos);
  const std::string json = test::run("qpdf --json --json-key=pages " + base + ".pdf");
  EXPECT_NE(json.find("\"pages\""), std::string::npos) << json.substr(0, 300);

  const std::string info = test::run("pdfinfo -box " + base + ".pdf");
  EXPECT_NE(info.find("Title:           Sampler \xE2\x80\x93 R\xC3\xB6" "d"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           8"), std::string::npos) << info;
  EXPECT_NE(info.find("TrimBox:            10.00    20.00   190.00   180.00"), std::string::npos) << info;
  EXPECT_NE(info.find("BleedBox:            5.00    15.00   195.00   185.00"), std::string::npos) << info;
  EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos) << info;
  // The title must be in the XMP metadata as well as in the information pdfinfo lists above.
  const std::string xmp = test::run("pdfinfo -meta " + base + ".pdf");
  EXPECT_NE(xmp.find("<rdf:li xml:lang=\"x-default\">Sampler \xE2\x80\x93 R\xC3\xB6" "d</rdf:li>"), std::string::npos) << xmp;

  // MuPDF parses every object and writes the file anew; the rewrite must check as clean.
  EXPECT_EQ(test::run("mutool clean -gg " + base + ".pdf " + base + "_clean.pdf"), "");
  EXPECT_NE(test::run("qpdf --check " + base + "_clean.pdf").find("No syntax or stream encoding errors found"),
            std::string::npos);
  EXPECT_NE(test::run("mutool info " + base + "_clean.pdf").find("Pages: 8"), std::string::npos);
}

}  // namespace
}  // namespace qv::pdf
