// The transform, pencil, gradient and eyedropper tools driven through the session as the canvas
// drives them: one undo step a gesture, none for a click, a command not yet in the program failing
// without a change, and what the exported PDF shows of a pencil stroke and a gradient drag.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <unistd.h>

#include "base/tests/std_regex.hpp"
#include "creation_fixture.hpp"
#include "file_fixture.hpp"
#include "geom/freehand.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;

constexpr auto kDown = tools::PointerPhase::Down, kDrag = tools::PointerPhase::Drag, kUp = tools::PointerPhase::Up;

// One 612 × 792 page holding item 100 over (72, 72)–(144, 144), shown turned by `turns`.
struct Drawing {
  std::unique_ptr<Session> s;
  tools::ViewOptions view;

  explicit Drawing(std::uint8_t turns = 0) {
    Document doc = test::pages_document(1, true);
    doc.spread_mut(SpreadRef::doc(0))->pages[0].view_rotation = turns;
    s = session_on(std::move(doc));
    view.snap_to_guides = false;
    view.smart_guides = false;
  }
  Point canvas(Point spread_point) const {
    return tools::CanvasLayout::make(doc_of(*s), false).slots.at(0).xf.apply(spread_point);
  }
  void pointer(tools::PointerPhase phase, Point spread_point, tools::Mods mods = {}) {
    const EngineResult<void> r = s->pointer({canvas(spread_point), 1, phase, mods}, view);
    ASSERT_TRUE(r) << r.error().message();
  }
  // A press at the first point, a drag to each further one and the release at the last.
  void drag(const std::vector<Point>& points, tools::Mods mods = {}) {
    for (std::size_t i = 0; i < points.size(); ++i) pointer(i == 0 ? kDown : kDrag, points[i], mods);
    pointer(kUp, points.back(), mods);
  }
  std::size_t steps() const { return s->active_doc()->history.undo.size(); }
};

TEST(ToolDrawing, TransformToolsMakeOneUndoStepAndAClickNone) {
  for (const std::uint8_t turns : {0, 1}) {
    Drawing d(turns);
    ASSERT_EQ(run(*d.s, "selection.set", R"({"ids": [100]})"), "null");
    const Point c{108, 108};
    const Item before = item_of(*d.s, 100);

    // Shift and a sweep of 40 degrees counter-clockwise on the page: a turn of 45 degrees.
    d.s->set_tool("rotate");
    const std::size_t steps = d.steps();
    d.drag({c + Vec2{50, 0}, c + Vec2{50 * std::cos(0.3), -50 * std::sin(0.3)},
            c + Vec2{50 * std::cos(0.7), -50 * std::sin(0.7)}},
           {.shift = true});
    EXPECT_NEAR(item_of(*d.s, 100).bounds().width(), 72 * std::numbers::sqrt2, 1e-9) << int(turns);
    ASSERT_EQ(d.steps(), steps + 1);
    EXPECT_EQ(d.s->active_doc()->history.undo.back().label, "Rotate");
    ASSERT_EQ(run(*d.s, "edit.undo", "{}"), R"({"undone":"Rotate"})");
    EXPECT_EQ(item_of(*d.s, 100).bounds(), (Rect{72, 72, 144, 144}));

    // Scale: from the centre + (18, 18) to + (36, 27), twice as wide and half again as tall.
    d.s->set_tool("scale");
    d.drag({c + Vec2{18, 18}, c + Vec2{30, 20}, c + Vec2{36, 27}});
    EXPECT_TRUE(test::creation::box_is(item_of(*d.s, 100).bounds(), {36, 54, 180, 162})) << int(turns);
    ASSERT_EQ(d.steps(), steps + 1);
    ASSERT_EQ(run(*d.s, "edit.undo", "{}"), R"({"undone":"Scale"})");

    // A click opens and commits an interaction that changed nothing: no undo step.
    for (const char* tool : {"rotate", "scale", "shear"}) {
      d.s->set_tool(tool);
      d.pointer(kDown, c + Vec2{10, 10});
      d.pointer(kUp, c + Vec2{10, 10});
      EXPECT_EQ(d.steps(), steps) << tool;
      EXPECT_EQ(item_of(*d.s, 100), before) << tool;
    }
  }
}

TEST(ToolDrawing, CommandsNotInTheProgramYetFailWithoutAChange) {
  Drawing d;
  ASSERT_EQ(run(*d.s, "selection.set", R"({"ids": [100]})"), "null");
  const auto before = d.s->active_doc()->document;
  const std::size_t steps = d.steps();
  for (const char* tool : {"smooth", "erase"}) {
    d.s->set_tool(tool);
    d.pointer(kDown, {80, 80});
    d.pointer(kDrag, {120, 80});
    const EngineResult<void> r = d.s->pointer({d.canvas({130, 90}), 1, kUp, {}}, d.view);
    ASSERT_FALSE(r) << tool;
    EXPECT_NE(r.error().message().find(tool), std::string::npos) << r.error().message();
    EXPECT_EQ(d.s->active_doc()->document, before) << tool;
    EXPECT_EQ(d.steps(), steps) << tool;
    EXPECT_FALSE(d.s->tool->busy()) << tool;
  }
}

TEST(ToolDrawing, TheEyedropperGivesTheSelectedFrameTheClickedFramesFill) {
  Drawing d;
  ASSERT_NE(run(*d.s, "frame.create", R"({"rect": [300, 300, 400, 400], "shape": "rectangle"})").find("id"),
            std::string::npos);
  const ItemId red = doc_of(*d.s).spreads[0]->items.back()->id;
  ASSERT_EQ(run(*d.s, "swatch.create", R"({"name": "Red", "color": "#ff0000"})"), R"({"name":"Red"})");
  ASSERT_EQ(run(*d.s, "object.fill", R"({"ids": [)" + std::to_string(red.value) + R"(], "swatch": "Red"})"),
            R"({"changed":1})");
  ASSERT_EQ(run(*d.s, "selection.set", R"({"ids": [100]})"), "null");
  d.s->set_tool("eyedropper");
  d.pointer(kDown, {350, 350});
  d.pointer(kUp, {350, 350});
  EXPECT_EQ(item_of(*d.s, 100).fill.swatch, "Red");
  EXPECT_EQ(d.s->active_doc()->selection.items, std::vector<ItemId>{ItemId{100}});
}

// ---- What the exported file shows ----


std::filesystem::path exported_svg(Session& s, std::string_view name) {
  const std::filesystem::path pdf =
      std::filesystem::temp_directory_path() / ("qv_tools_" + std::to_string(::getpid()) + "_" + std::string(name));
  const std::string got = run(s, "file.exportPdf", R"({"path": ")" + pdf.string() + "\"}");
  EXPECT_NE(got.find("\"bytes\""), std::string::npos) << got;
  std::filesystem::path svg = pdf;
  svg.replace_extension(".svg");
  filetest::shell("pdftocairo -svg '" + pdf.string() + "' '" + svg.string() + "'");
  std::filesystem::remove(pdf);
  return svg;
}

std::vector<double> svg_numbers(const std::string& text) {
  std::vector<double> out;
  const qv::test::Regex number(R"(-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?)");
  for (const qv::test::Match& m : qv::test::regex_matches(text, number)) {
    out.push_back(std::stod(m.str()));
  }
  return out;
}

TEST(ToolDrawingPdf, APencilStrokeIsDrawnThroughItsFittedAnchors) {
  if (std::system("command -v pdftocairo >/dev/null") != 0) GTEST_SKIP() << "no pdftocairo";
  Drawing d;
  ASSERT_EQ(run(*d.s, "selection.set", R"({"ids": []})"), "null");
  d.s->set_tool("pencil");
  std::vector<Point> stroke;
  for (int i = 0; i <= 40; ++i) stroke.push_back({200 + 5.0 * i, 400 + 60 * std::sin(i / 6.0)});
  d.drag(stroke);
  const Item& drawn = *doc_of(*d.s).spreads[0]->items.back();
  ASSERT_EQ(drawn.shape, Shape::path);
  // The test document has no swatches: an ink of its own makes the stroke show.
  ASSERT_EQ(run(*d.s, "swatch.create", R"({"name": "Ink", "color": "#000000"})"), R"({"name":"Ink"})");
  ASSERT_EQ(run(*d.s, "object.stroke", R"({"swatch": "Ink"})"), R"({"changed":1})");
  const std::vector<Anchor> want = freehand::fit(stroke, false, 2);
  ASSERT_GE(want.size(), 3u);

  const std::filesystem::path svg = exported_svg(*d.s, "pencil.pdf");
  const std::string text = test::read_file(svg).value_or("");
  std::filesystem::remove(svg);
  // The one stroked path: a move to the first anchor, then a curve to each next one.
  qv::test::Match m;
  ASSERT_TRUE(qv::test::regex_search(text, m, qv::test::Regex(R"(<path[^>]*d="(M [^"]*C[^"]*)\")"))) << text.substr(0, 2000);
  const std::vector<double> got = svg_numbers(m[1]);
  ASSERT_EQ(got.size(), 2 + 6 * (want.size() - 1)) << m[1];
  std::vector<double> expected{want[0].p.x, want[0].p.y};
  for (std::size_t k = 1; k < want.size(); ++k) {
    for (const Point q : {want[k - 1].out, want[k].in, want[k].p}) {
      expected.push_back(q.x);
      expected.push_back(q.y);
    }
  }
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 0.01) << k;
}

TEST(ToolDrawingPdf, AGradientDragSetsTheVectorInPageCoordinates) {
  if (std::system("command -v pdftocairo >/dev/null") != 0) GTEST_SKIP() << "no pdftocairo";
  for (const std::uint8_t turns : {0, 1}) {
    Drawing d(turns);
    ASSERT_NE(run(*d.s, "object.gradient", R"({"ids": [100]})").find("swatch"), std::string::npos);
    ASSERT_EQ(run(*d.s, "selection.set", R"({"ids": []})"), "null");
    d.s->set_tool("gradientSwatch");
    const std::size_t steps = d.steps();
    d.drag({{80, 90}, {100, 110}, {130, 120}});
    EXPECT_EQ(d.steps(), steps + 1);
    // The shading itself, as qpdf lays the file out: its Coords are "from" and "to".
    const std::filesystem::path pdf = std::filesystem::temp_directory_path() /
                                      ("qv_tools_" + std::to_string(::getpid()) + "_gradient.pdf");
    ASSERT_NE(run(*d.s, "file.exportPdf", R"({"path": ")" + pdf.string() + "\"}").find("bytes"), std::string::npos);
    const std::string qdf = filetest::shell("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -");
    qv::test::Match coords;
    ASSERT_TRUE(qv::test::regex_search(qdf, coords, qv::test::Regex(R"(/Coords \[\s*([-0-9.e]+)\s+([-0-9.e]+)\s+([-0-9.e]+)\s+([-0-9.e]+)\s*\])")))
        << qdf.substr(0, 3000);
    const double want[] = {80, 90, 130, 120};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::stod(coords[k + 1]), want[k], 0.01) << int(turns) << " " << k;
    // pdftocairo's gradient runs along the same line (it stretches the ends over the filled box).
    const std::string svg = filetest::shell("pdftocairo -svg '" + pdf.string() + "' -");
    std::filesystem::remove(pdf);
    qv::test::Match m;
    ASSERT_TRUE(qv::test::regex_search(svg, m, qv::test::Regex(R"(<linearGradient[^>]*>)"))) << svg.substr(0, 3000);
    const std::string tag = m.str();
    const auto attr = [&](const char* name) {
      qv::test::Match v;
      const bool found = qv::test::regex_search(tag, v, qv::test::Regex(std::string(" ") + name + R"(=\"([-0-9.e]+)\")"));
      return found ? std::stod(v[1]) : NAN;
    };
    EXPECT_EQ(tag.find("gradientTransform"), std::string::npos) << tag;
    const Vec2 along{50, 30};
    for (const Point p : {Point{attr("x1"), attr("y1")}, Point{attr("x2"), attr("y2")}}) {
      const Vec2 off = p - Point{80, 90};
      EXPECT_NEAR(off.x * along.y - off.y * along.x, 0, 0.02 * length(along)) << int(turns) << tag;
    }
    const Vec2 run_of = Point{attr("x2"), attr("y2")} - Point{attr("x1"), attr("y1")};
    EXPECT_GT(run_of.x * along.x + run_of.y * along.y, 0) << tag;
  }
}

}  // namespace
}  // namespace qv
