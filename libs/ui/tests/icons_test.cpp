// The icon painter and the catalogue through the recording painter: what each drawing adds, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/detail/icons_catalogue.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace icons_test {

const Color32 kIcon = Color32::from_rgb(200, 200, 200);
const Rect kGrid{{0, 0}, {20, 20}};  // one point per grid unit

// Paints one icon and returns its ops by value, since the painter ends with the call. Fonts are
// passed by the tests that look into the set text; the others compare shapes and leave them null.
std::vector<RecordingPainter::Op> ops_of(std::string_view name, Rect rect = kGrid, Color32 color = kIcon,
                                          Fonts* fonts = nullptr) {
  RecordingPainter p(fonts);
  icons::paint(p, rect, name, color);
  return p.ops();
}

// A text form of the ops (points to four decimals), with x mirrored about 10 when asked.
std::string describe(const std::vector<RecordingPainter::Op>& ops, bool mirror = false) {
  std::ostringstream out;
  // Fixed notation with four decimals hides the last bits of float rounding, so that a drawing
  // computed as 20 - v can match one drawn there directly.
  out.setf(std::ios::fixed);
  out.precision(4);
  const auto x = [&](float v) { return mirror ? 20.0f - v : v; };
  const auto colour = [&](Color32 c) { out << '#' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a); };
  const auto stroke = [&](const Stroke& s) {
    out << " w" << s.width;
    colour(s.color);
  };
  for (const auto& op : ops) {
    if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op)) {
      out << (l->closed ? "closed" : "line");
      // Points are written in drawing order, so two lines over the same path in opposite
      // directions give different texts.
      for (const Pos2& p : l->points) out << " (" << x(p.x) << ',' << p.y << ')';
      stroke(l->stroke);
    } else if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op)) {
      out << "fill";
      for (const Pos2& p : g->points) out << " (" << x(p.x) << ',' << p.y << ')';
      // A polygon gives its points and fill here but not its stroke; the test of the filled arrow
      // checks that stroke itself.
      colour(g->fill);
    } else if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      // Mirroring swaps the left and right edges, so they are put back in order below. A rectangle
      // from 3 to 11 becomes 17 and 9, and is written as 9 to 17.
      const float x0 = x(r->rect.min.x), x1 = x(r->rect.max.x);
      out << "rect (" << std::min(x0, x1) << ',' << r->rect.min.y << ")-(" << std::max(x0, x1) << ',' << r->rect.max.y
          << ')';
      colour(r->fill);
      stroke(r->stroke);
    } else if (const auto* c = std::get_if<RecordingPainter::Circle>(&op)) {
      out << "circle (" << x(c->center.x) << ',' << c->center.y << ") r" << c->radius;
      colour(c->fill);
      stroke(c->stroke);
    } else if (const auto* t = std::get_if<RecordingPainter::Text>(&op)) {
      // The x position is left out, so a text reads the same mirrored or not; its string and
      // height are what is compared.
      out << "text " << t->galley->job.text << " at " << t->pos.y;
    } else {
      out << "other";
    }
    // One op a line, which the mirrored rows test relies on to split the text into strokes.
    out << '\n';
  }
  return out.str();
}

TEST(Icons, TheCatalogueHoldsEveryNameOnce) {
  const auto names = icons::names();
  ASSERT_EQ(names.size(), 167u);
  // A set drops duplicates, so it reaches the full count only when no name occurs twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 167u);
  std::size_t tools = 0, panels = 0;
  for (std::string_view n : names) {
    EXPECT_TRUE(icons::known(n)) << n;
    EXPECT_GE(n.size(), 2u) << n;
    EXPECT_LE(n.size(), 23u) << n;
    // The comparison adds 1 for a match and 0 otherwise, so this counts the names with the prefix.
    tools += n.starts_with("tool-");
    panels += n.starts_with("panel-");
  }
  EXPECT_EQ(tools, 36u);
  EXPECT_EQ(panels, 29u);
}

TEST(Icons, TheGridFitsTheShorterSideAndUnknownNamesDrawTheSquare) {
  struct Case {
    const char* name;
    Rect rect;
    Rect square;
  };
  // The unknown-name square runs from 4 to 16 units of the 20-unit grid, and the grid is centred
  // on the longer side. In 40 by 20 a unit is one point and the grid starts at x 10, giving 14 to
  // 26. With a width that is not a number the height of 40 sets two points a unit, giving 8 to 32
  // down the page.
  const Case cases[] = {
      {"wider than high", {{0, 0}, {40, 20}}, {{14, 4}, {26, 16}}},
      {"higher than wide", {{0, 0}, {20, 40}}, {{4, 14}, {16, 26}}},
      {"a side that is not a number does not count",
       {{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 40}},
       {{std::numeric_limits<float>::quiet_NaN(), 8}, {std::numeric_limits<float>::quiet_NaN(), 32}}},
  };
  for (const Case& c : cases) {
    const auto ops = ops_of("no such icon", c.rect);
    ASSERT_EQ(ops.size(), 1u) << c.name;
    const auto& r = std::get<RecordingPainter::RectOp>(ops[0]);
    // A value that is not a number never equals itself, so a comparison of whole rectangles would
    // fail here; the vertical edges alone are compared.
    if (std::isnan(c.square.min.x)) {
      EXPECT_EQ(r.rect.min.y, c.square.min.y) << c.name;
      EXPECT_EQ(r.rect.max.y, c.square.max.y) << c.name;
    } else {
      EXPECT_EQ(r.rect, c.square) << c.name;
    }
    EXPECT_EQ(r.rounding, Rounding{}) << c.name;
    EXPECT_EQ(r.fill, Color32::transparent()) << c.name;
  }
  const std::string fallback = describe(ops_of("no such icon"));
  // Matching is exact: case and surrounding spaces count. The names also fall on both sides of the
  // catalogue's lengths of 2 to 23, with one character, none, and 24, as well as within them.
  for (const char* name : {"Tool-pen", "tool-pen ", " tool-pen", "x", "", "tool-selection-and-more!", "TOOL-ZOOM",
                           "panel-properties-xyz1"}) {
    EXPECT_EQ(describe(ops_of(name)), fallback) << '"' << name << '"';
  }
  const auto stroke = std::get<RecordingPainter::RectOp>(ops_of("?")[0]).stroke;
  EXPECT_EQ(stroke.width, 1.3f);
  EXPECT_EQ(stroke.color, kIcon);
}

TEST(Icons, StrokesScaleAndVanishWithoutWidthOrColour) {
  // The chosen op has to be a polyline, or std::get throws; the icons asked for here, the ellipse
  // included, draw theirs that way.
  const auto width_of = [](std::string_view name, Rect rect, Color32 color, std::size_t op = 0) {
    return std::get<RecordingPainter::Polyline>(ops_of(name, rect, color)[op]).stroke;
  };
  EXPECT_FLOAT_EQ(width_of("tool-line", kGrid, kIcon).width, 1.3f);
  // Twice the side gives two points a unit, so 1.3 becomes 2.6.
  EXPECT_FLOAT_EQ(width_of("tool-line", {{0, 0}, {40, 40}}, kIcon).width, 2.6f);
  // The three lines of this icon have widths of their own, in drawing order from thin to thick.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(width_of("panel-stroke", kGrid, kIcon, i).width, (std::array{0.8f, 1.6f, 2.8f})[i]);
  }
  // Transparent black: no stroke at all; an empty rectangle: none either.
  EXPECT_EQ(width_of("tool-line", kGrid, Color32::transparent()), (Stroke{0.0f, Color32::transparent()}));
  EXPECT_EQ(width_of("tool-ellipse", kGrid, Color32::transparent()), (Stroke{0.0f, Color32::transparent()}));
  // The rectangle is 0 wide, so a unit is 0 points and the width comes to 1.3 * 0. The stroke is
  // then the empty one, with its colour dropped too.
  EXPECT_EQ(width_of("tool-line", {{5, 5}, {5, 30}}, kIcon), (Stroke{0.0f, Color32::transparent()}));
  // A transparent colour that is not black keeps its stroke; circles pass theirs on unchanged.
  const Color32 clear_white = Color32::from_rgba_premultiplied(0, 0, 0, 0);
  EXPECT_EQ(width_of("tool-line", kGrid, Color32::from_rgba_premultiplied(10, 0, 0, 0)).width, 1.3f);
  // All four channels of this colour are zero, the case that empties the stroke of a polyline
  // above, yet the circle still reports its width of 1.3.
  const auto circle = std::get<RecordingPainter::Circle>(ops_of("search", kGrid, clear_white)[0]);
  EXPECT_FLOAT_EQ(circle.stroke.width, 1.3f);
  EXPECT_FLOAT_EQ(circle.radius, 5.0f);
}

TEST(Icons, FadedScaledAndFixedColours) {
  // Each premultiplied channel, alpha included, is taken times 0.45 and rounded to the nearest: 51
  // gives 22.95, so 23; 34 gives 15.3, so 15; 17 gives 7.65, so 8; and 255 gives 114.75, so 115.
  EXPECT_EQ(icons::faded(Color32::from_rgb(51, 34, 17)), Color32::from_rgba_premultiplied(23, 15, 8, 115));
  const auto scale = std::get<RecordingPainter::RectOp>(ops_of("tool-scale", kGrid, Color32::white())[0]);
  EXPECT_EQ(scale.stroke.color, icons::faded(Color32::white()));
  EXPECT_FLOAT_EQ(scale.stroke.width, 1.0f);
  // Reads the fill alpha of the first n ops, which have to be rectangles; a gradient icon draws
  // its bands first, and later ops are not looked at.
  const auto alphas = [](std::string_view name, std::size_t n, Color32 c) {
    std::vector<int> out;
    const auto ops = ops_of(name, kGrid, c);
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::get<RecordingPainter::RectOp>(ops[i]).fill.a);
    return out;
  };
  // The bands rise by 42 from one to the next, from nearly clear to nearly opaque.
  EXPECT_EQ(alphas("tool-gradient", 6, Color32::white()), (std::vector<int>{36, 78, 120, 162, 204, 246}));
  // Seven bands rise by 0.14 of 255, which is 35.7, so after rounding the steps are 35 or 36.
  EXPECT_EQ(alphas("panel-gradient", 7, Color32::white()), (std::vector<int>{38, 74, 110, 145, 181, 217, 252}));
  // The alphas scale the icon's own colour, so a clear colour leaves six bands of alpha 0; they
  // are still drawn.
  EXPECT_EQ(alphas("tool-gradient", 6, Color32::transparent()), (std::vector<int>(6, 0)));
  EXPECT_NEAR(std::get<RecordingPainter::RectOp>(ops_of("tool-gradient")[5]).rect.max.x, 16.98f, 1e-4f);
  // "none" and "default-colors" keep their fixed parts whatever the colour.
  for (const Color32 c : {Color32::white(), Color32::from_rgb(10, 200, 30)}) {
    // The frame follows the icon colour while the stroke across it stays red.
    const auto none = ops_of("none", kGrid, c);
    EXPECT_EQ(std::get<RecordingPainter::RectOp>(none[0]).stroke.color, c);
    EXPECT_EQ(std::get<RecordingPainter::Polyline>(none[1]).stroke, (Stroke{1.6f, Color32::from_rgb(230, 40, 40)}));
    // The ops are read by position, so the drawing order matters here: the third op alone of these
    // takes the icon colour, as its stroke.
    const auto dc = ops_of("default-colors", kGrid, c);
    EXPECT_EQ(std::get<RecordingPainter::RectOp>(dc[0]).fill, Color32::black());
    EXPECT_EQ(std::get<RecordingPainter::RectOp>(dc[1]).fill, Color32::from_rgb(83, 83, 83));
    EXPECT_EQ(std::get<RecordingPainter::RectOp>(dc[2]).stroke, (Stroke{1.2f, c}));
    EXPECT_EQ(std::get<RecordingPainter::RectOp>(dc[3]).fill, Color32::white());
    EXPECT_EQ(std::get<RecordingPainter::Polyline>(dc[4]).stroke.color, Color32::from_rgb(230, 30, 30));
  }
}

TEST(Icons, SharedDrawingsMirrorsAndTheArrow) {
  const std::pair<const char*, const char*> alike[] = {
      {"tool-collector", "tool-placer"},        {"tool-type-path", "tool-type-vertical"},
      {"tool-pen", "tool-anchor"},              {"tool-pencil", "tool-smooth"},
      {"tool-pencil", "tool-erase"},            {"tool-gradient", "tool-gradient-feather"},
      {"tool-eyedropper", "tool-color-theme"},  {"wrap-jump", "wrap-next"},
      {"frame-options", "content-collector-frame"}, {"frame-dashed", "align-to"},
      {"screen-normal", "tool-rect"},
  };
  // Equal texts mean the same ops in the same order, not merely a similar look.
  for (const auto& [a, b] : alike) EXPECT_EQ(describe(ops_of(a)), describe(ops_of(b))) << a << " and " << b;
  EXPECT_NE(describe(ops_of("palign-justify-all")), describe(ops_of("align-justify-all")));
  EXPECT_NE(describe(ops_of("wrap-none")), describe(ops_of("wrap-jump")));
  // The mirror, arrow head included.
  EXPECT_EQ(describe(ops_of("rotate-ccw")), describe(ops_of("rotate-cw"), true));
  // Equality with the mirror would also hold if both icons were wrong in the same way, so some
  // coordinates of the drawing are pinned as well. The whole text is printed on failure.
  const std::string ccw = describe(ops_of("rotate-ccw"));
  EXPECT_NE(ccw.find("rect (9.0000,9.0000)-(17.0000,17.0000)"), std::string::npos) << ccw;
  EXPECT_NE(ccw.find("line (6.0000,7.0000) (4.0000,9.5000) (2.0000,7.0000)"), std::string::npos) << ccw;
  EXPECT_NE(ccw.find("line (14.0000,9.0000)"), std::string::npos) << ccw;
  const std::string flip_v = describe(ops_of("flip-v"));
  // Cutting at the first colour mark leaves the points of the first op, so the check does not
  // depend on the icon colour.
  EXPECT_EQ(flip_v.substr(0, flip_v.find('#')), "fill (16.0000,3.0000) (4.0000,8.5000) (16.0000,8.5000)");
  // The tool pen's nib with its plus and minus.
  const auto pen = ops_of("tool-pen"), add = ops_of("tool-pen-add"), del = ops_of("tool-pen-delete");
  // The plus adds two strokes to the pen and the minus adds one.
  EXPECT_EQ(add.size(), pen.size() + 2);
  EXPECT_EQ(del.size(), pen.size() + 1);
  // The selection arrow outlined; filled, as triangles that cover it.
  const auto outline = ops_of("tool-selection");
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_TRUE(std::get<RecordingPainter::Polyline>(outline[0]).closed);
  EXPECT_EQ(std::get<RecordingPainter::Polyline>(outline[0]).points.size(), 7u);
  const auto filled = ops_of("tool-direct");
  // An outline of n corners splits into n - 2 triangles, so the arrow's seven corners give five.
  ASSERT_EQ(filled.size(), 5u);
  float area = 0.0f;
  for (const auto& op : filled) {
    const auto& t = std::get<RecordingPainter::Polygon>(op);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_EQ(t.fill, kIcon);
    EXPECT_TRUE(t.stroke.is_empty());
    // Half the cross product of two sides is a triangle's area; the absolute value lets the
    // triangles turn either way. An overlap would push the sum above the arrow's area and a gap
    // would pull it below.
    area += std::abs((t.points[1].x - t.points[0].x) * (t.points[2].y - t.points[0].y) -
                     (t.points[2].x - t.points[0].x) * (t.points[1].y - t.points[0].y)) / 2.0f;
  }
  EXPECT_NEAR(area, 70.94f, 1e-3f);  // the arrow's own area, by the shoelace formula
}

// Under mirrored rows the icons that point along the row point the other way, each drawn as its own
// mirror image (its strokes in any order); those of a fixed sense (an alignment, a rotation, the
// pointer) are drawn as named.
TEST(Icons, MirroredRowsTurnTheIconsThatPointAlongTheRow) {
  // Splits a description into one line an op and sorts them, because a mirrored icon may draw the
  // same strokes in another order. Within a stroke the order of the points still counts.
  const auto strokes = [](std::string text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::ranges::sort(lines);
    return lines;
  };
  struct Case {
    const char* name;
    bool along;
  };
  const Case cases[] = {{"chevron-left", true}, {"chevron-right", true},  {"double-chevron-left", true},
                        {"double-chevron-right", true}, {"first", true}, {"prev", true},
                        {"next", true},         {"last", true},           {"chevron-down", false},
                        {"align-left", false},  {"rotate-cw", false},     {"tool-selection", false}};
  for (const Case& c : cases) {
    // Both texts are taken before the guard below is made, while rows still run left to right.
    const auto plain = strokes(describe(ops_of(c.name))), mirror = strokes(describe(ops_of(c.name), true));
    // Mirroring lasts as long as this object, to the end of the loop body, so the next case again
    // starts with plain rows. Moving it above the line before would spoil the expected texts.
    const rtl::MirroredRows mirrored(true);
    EXPECT_EQ(strokes(describe(ops_of(c.name))), c.along ? mirror : plain) << c.name;
  }
}

// Every filled polygon of the catalogue is a triangle, and only the listed icons reach outside the
// 2 to 18 square their drawings are made in.
TEST(Icons, TrianglesAndReachesBeyondTheGrid) {
  // Maps an icon's name to the smallest and largest coordinate it reaches, x and y taken together.
  std::map<std::string, std::pair<float, float>> beyond;
  for (std::string_view name : icons::names()) {
    // The bounds start crossed over, so the first point replaces them. An icon with nothing
    // measured keeps 20 and 0, which the test below does not count as reaching outside.
    float lo = 20.0f, hi = 0.0f;
    const auto see = [&](Pos2 p) {
      lo = std::min({lo, p.x, p.y});
      hi = std::max({hi, p.x, p.y});
    };
    // Text ops are not measured, so an icon that mixes text with shapes is judged by its shapes.
    // Stroke widths are not added either: the reach is that of the points, edges and radii.
    for (const auto& op : ops_of(name)) {
      if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op)) std::ranges::for_each(l->points, see);
      if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op)) {
        EXPECT_EQ(g->points.size(), 3u) << name;
        std::ranges::for_each(g->points, see);
      }
      if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
        see(r->rect.min);
        see(r->rect.max);
      }
      if (const auto* c = std::get_if<RecordingPainter::Circle>(&op)) {
        // The two corners of the box around the circle are enough, as they hold its least and
        // greatest x and y.
        see(c->center - Vec2{c->radius, c->radius});
        see(c->center + Vec2{c->radius, c->radius});
      }
    }
    // The small tolerance keeps float rounding at exactly 2 or 18 from listing an icon.
    if (lo < 2.0f - 1e-4f || hi > 18.0f + 1e-4f) beyond[std::string(name)] = {lo, hi};
  }
  // Both ends are kept even when one of them is inside the square: the minus pen starts at 2.5 and
  // is listed for its 19.
  const std::map<std::string, std::pair<float, float>> want = {
      {"tool-pen-add", {1.0f, 19.0f}}, {"tool-pen-delete", {2.5f, 19.0f}}, {"fx", {15.0f, 19.0f}},
      {"frame-dashed", {3.0f, 19.5f}}, {"align-to", {3.0f, 19.5f}},       {"default-colors", {1.0f, 19.0f}},
      {"guides-smart", {2.0f, 19.0f}},
  };
  // Equal sizes, with each wanted name found below, mean that the two lists hold the same icons,
  // so an unexpected one fails here.
  ASSERT_EQ(beyond.size(), want.size());
  for (const auto& [name, reach] : want) {
    // Stops before the lookups below, since operator[] on a map would add a missing name with
    // zeros and hide the reason for the failure.
    ASSERT_TRUE(beyond.contains(name)) << name;
    EXPECT_NEAR(beyond[name].first, reach.first, 1e-4f) << name;
    EXPECT_NEAR(beyond[name].second, reach.second, 1e-4f) << name;
  }
}

TEST(Icons, TextIconsAreSetInSemibold) {
  // The context is there to supply fonts; no frame is run, and text can be laid out all the same.
  Context ctx;
  const auto ops = ops_of("leading", {{0, 0}, {40, 40}}, kIcon, &ctx.fonts());
  const auto& t = std::get<RecordingPainter::Text>(ops[0]);
  EXPECT_EQ(t.galley->job.text, "A");
  EXPECT_EQ(t.galley->job.sections[0].format.font_id, theme::semibold(18.0f));
  // Its box centred on (13, 6) of the grid: (26, 12) at two points a unit.
  EXPECT_FLOAT_EQ(t.pos.x + t.galley->size().x / 2, 26.0f);
  // The text is placed by its top left corner, so half the measured size is added to get the
  // centre, which holds whatever the glyph's own size is.
  EXPECT_FLOAT_EQ(t.pos.y + t.galley->size().y / 2, 12.0f);
  // The op list is a temporary that lives until the end of this statement, long enough for the
  // text inside it to be compared.
  EXPECT_EQ(std::get<RecordingPainter::Text>(ops_of("pilcrow-menu", kGrid, kIcon, &ctx.fonts())[0]).galley->job.text,
            "\u00b6");
}

TEST(Icons, TheButtonsFillAndIconRectangle) {
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  struct Case {
    bool selected, hovered;
    // Empty means that no background is painted, so the icon is then the sole op.
    std::optional<Color32> fill;
    Color32 icon{};
  };
  // Selection wins over hovering: the last two cases expect the same fill and the same brighter
  // icon. Hovering alone changes the fill and leaves the icon colour as it was.
  const Case cases[] = {
      {false, false, std::nullopt, Color32::from_rgb(200, 200, 200)},
      {false, true, Color32::from_rgb(66, 66, 66), Color32::from_rgb(200, 200, 200)},
      {true, false, Color32::from_rgb(27, 27, 27), Color32::from_rgb(242, 242, 242)},
      {true, true, Color32::from_rgb(27, 27, 27), Color32::from_rgb(242, 242, 242)},
  };
  for (const Case& c : cases) {
    RecordingPainter p;
    // An unknown name draws a single square, which makes the op count exact: one for the icon and
    // one more when there is a fill.
    icons::detail::paint_button(p, Rect{{0, 0}, {30, 30}}, "not an icon", c.selected, c.hovered, dark);
    ASSERT_EQ(p.ops().size(), c.fill ? 2u : 1u);
    if (c.fill) {
      const auto& fill = std::get<RecordingPainter::RectOp>(p.ops()[0]);
      EXPECT_EQ(fill.fill, *c.fill);
      EXPECT_EQ(fill.rounding, Rounding::same(3.0f));
      EXPECT_EQ(fill.rect, (Rect{{0, 0}, {30, 30}}));
    }
    // Inset by 4.8: a 20.4-point icon at 1.02 points a unit, its square from 4 to 16 units.
    const auto& square = std::get<RecordingPainter::RectOp>(p.ops().back());
    // The inset leaves 30 - 2 * 4.8 = 20.4 points, or 1.02 a unit. The left edge is then 4.8 +
    // 4.08 = 8.88 and the bottom edge 4.8 + 16.32 = 21.12.
    EXPECT_NEAR(square.rect.min.x, 4.8f + 4 * 1.02f, 1e-4f);
    EXPECT_NEAR(square.rect.max.y, 4.8f + 16 * 1.02f, 1e-4f);
    EXPECT_NEAR(square.stroke.width, 1.3f * 1.02f, 1e-5f);
    EXPECT_EQ(square.stroke.color, c.icon);
  }
}

// Two icon buttons in one frame, one with a tooltip and one with an empty text. The test changes
// the fields between frames, and the next frame draws what they then hold.
struct ButtonScreen : App {
  int clicks = 0;
  bool selected = true;
  void ui(Context& ctx, Rect) override {
    if (icons::button(ctx, "tool-pen", selected, "Pen Tool (P)", 30.0f).clicked) ++clicks;
    icons::button(ctx, "tool-hand", false, "", 24.0f);
  }
};

TEST(Icons, TheButtonClicksShowsItsTooltipAndDescribesItself) {
  testing::Harness h({400, 300});
  ButtonScreen draw;
  // References into the screen, so that setting selected here changes the following frames and
  // clicks shows what they counted.
  int& clicks = draw.clicks;
  bool& selected = draw.selected;
  h.frame(draw);
  const auto pen = h.find(WidgetRole::Button, "Pen Tool (P)");
  ASSERT_TRUE(pen.has_value());
  EXPECT_EQ(pen->rect.size(), (Vec2{30, 30}));
  EXPECT_TRUE(pen->state.selected);
  EXPECT_TRUE(pen->state.enabled);
  const auto hand = h.find(WidgetRole::Button, "");
  ASSERT_TRUE(hand.has_value()) << "an empty tooltip still labels the button";
  EXPECT_EQ(hand->rect.size(), (Vec2{24, 24}));
  selected = false;
  // The click runs the screen's frames itself. However many it takes, the count must go up by
  // exactly one.
  ASSERT_TRUE(h.click(draw, WidgetRole::Button, "Pen Tool (P)"));
  EXPECT_EQ(clicks, 1);
  // The pointer still rests on the button after the click, so this further frame draws it as
  // hovered, with its tooltip.
  h.frame(draw);
  // Hovered: the tooltip's text is a label of its own.
  EXPECT_TRUE(h.find(WidgetRole::Button, "Pen Tool (P)")->state.hovered);
  EXPECT_TRUE(h.find(WidgetRole::Label, "Pen Tool (P)").has_value());
  // The rectangle comes from the first frame and still holds, as the sizes and order of the
  // buttons have not changed.
  h.move_to(hand->rect.center());
  h.frame(draw);
  h.frame(draw);
  EXPECT_TRUE(h.find(WidgetRole::Button, "")->state.hovered);
  // The button's own record has the same empty label, so the search goes by the Label role, which
  // the tooltip's text would have.
  EXPECT_FALSE(h.find(WidgetRole::Label, "").has_value()) << "no tooltip for an empty text";
}

}  // namespace icons_test
}  // namespace qv::ui
