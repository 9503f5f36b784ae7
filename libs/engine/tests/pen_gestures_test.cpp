// The pen, anchor point, hand and zoom tools driven through the session as the canvas drives them:
// a path drawn click by click with one undo step per anchor, a continued path, an anchor added, the
// path cut and an anchor deleted by the anchor tools, the view requests of the hand and zoom tools, and pen paths
// on an unturned and a turned spread exported to PDF and read back by pdftocairo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/tests/std_regex.hpp"
#include "color/swatch.hpp"
#include "creation_fixture.hpp"
#include "file_fixture.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
namespace {

using test::js;
using test::creation::doc_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using tools::PointerPhase;

struct Pen {
  std::unique_ptr<Session> s;
  tools::ViewOptions view;

  explicit Pen(Document doc = test::pages_document(1, false)) : s(session_on(std::move(doc))) {
    view.snap_to_guides = false;
    view.smart_guides = false;
  }
  Point canvas(Point spread_point, std::size_t spread = 0) const {
    const tools::CanvasLayout layout = tools::CanvasLayout::make(doc_of(*s), false);
    return layout.slots.at(spread).xf.apply(spread_point);
  }
  EngineResult<void> pointer(PointerPhase phase, Point spread_point, std::size_t spread = 0) {
    return s->pointer({canvas(spread_point, spread), 1, phase, {}}, view);
  }
  void click(Point p, std::size_t spread = 0) {
    ASSERT_TRUE(pointer(PointerPhase::Down, p, spread));
    ASSERT_TRUE(pointer(PointerPhase::Up, p, spread));
  }
  void drag(Point from, Point to, std::size_t spread = 0) {
    ASSERT_TRUE(pointer(PointerPhase::Down, from, spread));
    ASSERT_TRUE(pointer(PointerPhase::Drag, to, spread));
    ASSERT_TRUE(pointer(PointerPhase::Up, to, spread));
  }
  void enter() { ASSERT_TRUE(s->tool_key(tools::ToolKey::Enter, {}, view).value_or(false)); }
  const std::vector<Shared<Item>>& items(std::size_t spread = 0) const { return doc_of(*s).spreads.at(spread)->items; }
  std::vector<Anchor> anchors_of_last(std::size_t spread = 0) const {
    return items(spread).empty() ? std::vector<Anchor>{} : items(spread).back()->path.subpaths.at(0).anchors;
  }
};

std::vector<Point> points(const std::vector<Anchor>& anchors) {
  std::vector<Point> out;
  for (const Anchor& a : anchors) out.push_back(a.p);
  return out;
}

TEST(PenGestures, ClicksMakeAnOpenPathThatUndoesAnchorByAnchor) {
  Pen g;
  g.s->set_tool("pen");
  const std::size_t steps = g.s->active_doc()->history.undo.size();
  g.click({100, 100});
  EXPECT_TRUE(g.items().empty());  // one anchor makes no path yet
  g.click({200, 100});
  g.click({200, 200});
  g.enter();
  ASSERT_EQ(g.items().size(), 1u);
  const Item& path = *g.items().back();
  EXPECT_EQ(path.shape, Shape::path);
  EXPECT_FALSE(path.path.subpaths.at(0).closed);
  EXPECT_EQ(points(g.anchors_of_last()), (std::vector<Point>{{100, 100}, {200, 100}, {200, 200}}));
  EXPECT_TRUE(g.s->active_doc()->selection.items.empty());  // Enter ended the path
  EXPECT_EQ(g.s->active_doc()->history.undo.size(), steps + 2);

  ASSERT_TRUE(g.s->execute("edit.undo", json::Object()));
  EXPECT_EQ(points(g.anchors_of_last()), (std::vector<Point>{{100, 100}, {200, 100}}));
  ASSERT_TRUE(g.s->execute("edit.undo", json::Object()));
  EXPECT_TRUE(g.items().empty());
  ASSERT_TRUE(g.s->execute("edit.redo", json::Object()));
  ASSERT_TRUE(g.s->execute("edit.redo", json::Object()));
  EXPECT_EQ(g.anchors_of_last().size(), 3u);

  // A drag after a click gives a smooth anchor with mirrored handles.
  g.click({300, 300});
  g.drag({400, 300}, {450, 320});
  g.enter();
  const std::vector<Anchor> curve = g.anchors_of_last();
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[1].kind, AnchorKind::Smooth);
  EXPECT_EQ(curve[1].out, (Point{450, 320}));
  EXPECT_EQ(curve[1].in, (Point{350, 280}));

  // A click on the selected path's first anchor continues it from there: reversed, then extended.
  const ItemId first = g.items().front()->id;
  ASSERT_EQ(run(*g.s, "selection.set", R"({"ids": [)" + std::to_string(first.value) + "]}"), "null");
  g.click({100, 100});
  g.click({50, 50});
  g.enter();
  EXPECT_EQ(points(doc_of(*g.s).item(first)->path.subpaths.at(0).anchors),
            (std::vector<Point>{{200, 200}, {200, 100}, {100, 100}, {50, 50}}));
}

TEST(PenGestures, AFrameSelectedBeforeTheFirstClickIsLeftAlone) {
  Pen g(test::pages_document(1, true));  // a rectangle, 100
  ASSERT_EQ(run(*g.s, "selection.set", R"({"ids": [100]})"), "null");
  const std::vector<Anchor> frame = g.items().front()->path.subpaths.at(0).anchors;
  g.s->set_tool("pen");
  g.click({300, 400});
  g.click({400, 400});
  g.click({400, 500});
  g.enter();
  ASSERT_EQ(g.items().size(), 2u);
  EXPECT_EQ(g.items().front()->path.subpaths.at(0).anchors, frame);
  EXPECT_EQ(points(g.anchors_of_last()), (std::vector<Point>{{300, 400}, {400, 400}, {400, 500}}));
}

TEST(PenGestures, AnchorToolsRunTheirCommandsAndNavToolsAskForViews) {
  Pen g;
  g.s->set_tool("pen");
  g.click({100, 100});
  g.click({300, 100});
  g.enter();
  const ItemId path = g.items().back()->id;
  ASSERT_EQ(run(*g.s, "selection.set", R"({"ids": [)" + std::to_string(path.value) + "]}"), "null");
  const DocPtr before = g.s->active_doc()->document;
  const std::size_t items = g.items().size();
  // A press of the add anchor point tool on the line's middle gives it an anchor there; the scissors
  // cut the line at that anchor into two; the delete anchor point tool takes the first piece's start,
  // and with it the piece. One undo step each.
  const struct {
    const char* tool;
    Point at;
    std::size_t items;
  } steps[] = {{"addAnchor", {200, 100}, items}, {"scissors", {200, 100}, items + 1}, {"deleteAnchor", {100, 100}, items}};
  for (const auto& step : steps) {
    g.s->set_tool(step.tool);
    ASSERT_TRUE(g.pointer(PointerPhase::Down, step.at)) << step.tool;
    ASSERT_TRUE(g.pointer(PointerPhase::Up, step.at)) << step.tool;
    EXPECT_EQ(g.items().size(), step.items) << step.tool;
    if (std::string_view(step.tool) == "addAnchor") {
      EXPECT_EQ(points(doc_of(*g.s).item(path)->path.subpaths.at(0).anchors),
                (std::vector<Point>{{100, 100}, {200, 100}, {300, 100}}));
    }
  }
  EXPECT_EQ(doc_of(*g.s).item(path), nullptr);
  EXPECT_EQ(points(g.anchors_of_last()), (std::vector<Point>{{200, 100}, {300, 100}}));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run(*g.s, "edit.undo").substr(0, 9), R"({"undone")");
  EXPECT_EQ(g.s->active_doc()->document, before);

  g.s->set_tool("hand");
  g.s->ui_requests.clear();
  ASSERT_TRUE(g.pointer(PointerPhase::Down, {100, 100}));
  ASSERT_TRUE(g.pointer(PointerPhase::Drag, {130, 90}));
  g.s->set_tool("zoom");
  ASSERT_TRUE(g.pointer(PointerPhase::Down, {100, 100}));
  ASSERT_TRUE(g.pointer(PointerPhase::Up, {100, 100}));
  ASSERT_EQ(g.s->ui_requests.size(), 2u);
  const auto* pan = std::get_if<tools::request::View>(&g.s->ui_requests[0]);
  const auto* zoom = std::get_if<tools::request::View>(&g.s->ui_requests[1]);
  ASSERT_TRUE(pan && zoom);
  EXPECT_EQ(json::to_compact(pan->request).value(), R"({"pan":[30.0,-10.0]})");
  const Point at = g.canvas({100, 100});
  EXPECT_EQ(json::to_compact(zoom->request).value(),
            json::to_compact(js(R"({"factor": 2.0, "zoomAt": [)" + std::to_string(at.x) + ", " +
                                std::to_string(at.y) + "]}"))
                .value());
}

// The first path of an exported page as pdftocairo's SVG gives it: its points in page coordinates
// (the path's transform attribute applied, when it has one).
std::vector<Point> exported_path(const std::vector<std::uint8_t>& pdf, const std::string& name) {
  const std::filesystem::path file = filetest::scratch() / name;
  filetest::put(file, pdf);
  const std::string svg = filetest::shell("pdftocairo -svg '" + file.string() + "' -");
  qv::test::Match m;
  if (!qv::test::regex_search(svg, m, qv::test::Regex(R"re(<path [^>]*d="([^"]*)"[^>]*>)re"))) {
    ADD_FAILURE() << svg;
    return {};
  }
  const std::string element = m[0], d = m[1];
  Affine xf;
  qv::test::Match t;
  if (qv::test::regex_search(element, t, qv::test::Regex(R"re(transform="matrix\(([^,]+),([^,]+),([^,]+),([^,]+),([^,]+),([^)]+)\)")re"))) {
    xf = {std::stod(t[1]), std::stod(t[2]), std::stod(t[3]), std::stod(t[4]), std::stod(t[5]), std::stod(t[6])};
  }
  std::vector<Point> out;
  const qv::test::Regex number(R"re(-?[0-9.]+(e-?[0-9]+)?)re");
  std::vector<double> values;
  for (const qv::test::Match& n : qv::test::regex_matches(d, number)) {
    values.push_back(std::stod(n[0]));
  }
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) out.push_back(xf.apply({values[i], values[i + 1]}));
  return out;
}

// Pen paths drawn on an unturned spread and on one whose view is turned a quarter, exported: the
// outline pdftocairo reads back runs through the anchors the pen sent (and, for the curve, their
// handles), moved onto the page.
TEST(PenGesturesOutside, ExportedPathsAsPdftocairoReadsThem) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "unturned");
    Document doc = test::pages_document(1, false);
    doc.swatches = swatch::default_swatches();
    Pen g(std::move(doc));
    if (turned) {
      ASSERT_EQ(run(*g.s, "layout.rotateSpreadView", R"({"angle": 90})"), R"({"rotation":90})");
    }
    ASSERT_EQ(tools::CanvasLayout::make(doc_of(*g.s), false).slots.at(0).quarter_turns, turned ? 1 : 0);
    g.s->set_tool("pen");
    g.click({100, 150});
    g.drag({300, 150}, {360, 210});
    g.click({300, 400});
    g.enter();
    ASSERT_EQ(g.items().size(), 1u);
    const std::vector<Anchor> sent = g.anchors_of_last();
    ASSERT_EQ(points(sent), (std::vector<Point>{{100, 150}, {300, 150}, {300, 400}}));

    const EngineResult<json::Value> r = g.s->execute("file.exportPdf", js(R"({"pages": [1]})"));
    ASSERT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
    const std::vector<Point> drawn =
        exported_path(base64::decode_lenient(*r->find("base64")->as_string()), turned ? "pen_turned.pdf" : "pen.pdf");
    // M p0, C p0.out p1.in p1, C p1.out p2.in p2: the first segment is a curve because the second
    // anchor has handles.
    const std::vector<Point> want{sent[0].p, sent[0].out, sent[1].in, sent[1].p, sent[1].out, sent[2].in, sent[2].p};
    ASSERT_EQ(drawn.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_TRUE(near_point(drawn[k], want[k], 1e-3)) << k << ": " << drawn[k].x << ", " << drawn[k].y;
    }
  }
}

}  // namespace
}  // namespace qv
