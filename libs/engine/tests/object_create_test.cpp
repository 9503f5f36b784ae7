// Frame and line creation: "frame.create", "line.create", "frame.grid" and "tool.polygonSettings",
// and the polygon outline against corners computed independently (python3's math module).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/object/creation.hpp"
#include "format/document.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// Flattens a path to the positions of its anchors, in path order across subpaths. Handles and
// anchor kinds are dropped, so a test that cares whether corners are sharp has to look at the
// anchors themselves.
std::vector<Point> create_corners(const PathData& path) {
  std::vector<Point> out;
  for (const SubPath& sp : path.subpaths) {
    for (const Anchor& a : sp.anchors) out.push_back(a.p);
  }
  return out;
}

// Corners of polygon_in, computed by python3: the unit polygon or star with its first corner at
// -90°, stretched by its bounds onto the rectangle.
TEST(FrameCreate, PolygonCornersMatchAnIndependentComputation) {
  // The inset here is a fraction, unlike the percentage in command parameters. Above 0 it adds an
  // inner point after each corner, so 5 sides give 10 points. The stretch is visible in the
  // triangle: its lower unit corners reach just y = 0.5, yet land on the bottom edge at 100.
  const struct {
    std::uint32_t sides;
    double inset;
    Rect rect;
    std::vector<Point> corners;
  } cases[] = {
      {3, 0, {0, 0, 200, 100}, {{100, 0}, {200, 100}, {0, 100}}},
      {6, 0, {0, 0, 200, 100}, {{100, 0}, {200, 25.000000000000004}, {200, 75}, {100, 100}, {0, 75}, {0, 24.999999999999993}}},
      {5, 0.5, {10, 20, 110, 120}, {{60.000000000000007, 20}, {75.450849718747378, 52.917960675006313}, {110, 58.196601125010517},
                                     {85, 83.819660112501055}, {90.901699437494742, 120}, {60.000000000000007, 102.9179606750063},
                                     {29.098300562505273, 120}, {35.000000000000007, 83.819660112501055}, {10, 58.196601125010524},
                                     {44.549150281252629, 52.917960675006313}}},
      // An inset past 1 puts every inner point on the centre.
      {4, 1.5, {0, 0, 100, 100}, {{50, 0}, {50, 50}, {100, 50}, {50, 50}, {50, 100}, {50, 50}, {0, 50}, {50, 50}}},
  };
  for (const auto& c : cases) {
    const PathData path = cmd::object::polygon_in(c.rect, c.sides, c.inset);
    // ASSERT, because subpaths[0] is read next. The size check on the corners below likewise
    // protects the indexing in the loop.
    ASSERT_EQ(path.subpaths.size(), 1u);
    EXPECT_TRUE(path.subpaths[0].closed);
    const std::vector<Point> got = create_corners(path);
    ASSERT_EQ(got.size(), c.corners.size()) << c.sides;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_TRUE(near_point(got[k], c.corners[k], 1e-9)) << c.sides << " corner " << k << ": " << got[k].x << ", " << got[k].y;
      // The positions alone would also match a smooth outline through the same points, so the
      // anchor kind is checked as well.
      EXPECT_EQ(path.subpaths[0].anchors[k].kind, AnchorKind::Corner);
    }
  }
}

TEST(FrameCreate, RectOnlyMakesAGraphicFrameOnTop) {
  auto s = session_on();
  // next_id holds the last id handed out, so the new frame gets before + 1. In a new session the
  // counter stands at 1000, which is why the other tests can expect 1001.
  const std::uint64_t before = doc_of(*s).next_id;
  EXPECT_EQ(run(*s, "frame.create", R"({"rect": [10, 20, 110, 70]})"), R"({"id":)" + std::to_string(before + 1) + "}");
  const Item& item = item_of(*s, before + 1);
  EXPECT_EQ(item.shape, Shape::rectangle);
  // With no content given, the frame is styled as a graphic frame but its content stays
  // unassigned, because no picture has been placed in it.
  EXPECT_EQ(item.content.kind(), Content::Kind::unassigned);
  EXPECT_EQ(item.stroke.swatch, "[None]");
  EXPECT_EQ(item.object_style, doc_of(*s).styles_or_default().default_graphic_frame);
  EXPECT_EQ(item.layer, LayerId{1});
  EXPECT_EQ(item.bounds(), (Rect{10, 20, 110, 70}));
  // Items are stored from back to front, so the last one in the spread is the one on top.
  EXPECT_EQ(doc_of(*s).spreads[0]->items.back()->id, item.id);
  // The new frame becomes the whole selection.
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{item.id});
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  // One undo step takes it away.
  ASSERT_EQ(s->active_doc()->history.undo.size(), 1u);
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Create Frame");
}

// Unknown words do not fail: a shape such as "hexagon" gives a rectangle, and other content words
// give an unassigned frame. Such a frame has a "[Black]" stroke and the style "[None]", whereas
// leaving content out gives the graphic frame defaults.
TEST(FrameCreate, ShapesContentWordsAndSides) {
  const struct {
    std::string_view params;
    Shape shape;
    // Tells how the side count was read. Whole numbers are clamped to 3 to 100, so 2 gives 3 and
    // 500 gives 100, while -4 and 6.0 are ignored in favour of the preference. A star inset above
    // 0 doubles the count, so 5 sides give 10 anchors.
    std::size_t anchors;
    std::string_view stroke, style;
  } cases[] = {
      {R"({"rect": [0, 0, 100, 50], "shape": "ellipse"})", Shape::oval, 4, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "oval"})", Shape::oval, 4, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "hexagon"})", Shape::rectangle, 4, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "content": "unassigned"})", Shape::rectangle, 4, "[Black]", "[None]"},
      {R"({"rect": [0, 0, 100, 50], "content": "anything"})", Shape::rectangle, 4, "[Black]", "[None]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 2})", Shape::polygon, 3, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 500})", Shape::polygon, 100, "[None]", "[Basic Graphics Frame]"},
      // Not a whole number from 0 up: the preference (6).
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 6.0})", Shape::polygon, 6, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": -4})", Shape::polygon, 6, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 5, "starInset": 50})", Shape::polygon, 10, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 5, "starInset": 0})", Shape::polygon, 5, "[None]", "[Basic Graphics Frame]"},
      {R"({"rect": [0, 0, 100, 50], "shape": "polygon", "sides": 5, "starInset": 150})", Shape::polygon, 10, "[None]", "[Basic Graphics Frame]"},
  };
  for (const auto& c : cases) {
    auto s = session_on();
    const std::string r = run(*s, "frame.create", c.params);
    const Item& item = item_of(*s, 1001);
    EXPECT_EQ(r, R"({"id":1001})") << c.params;
    EXPECT_EQ(item.shape, c.shape) << c.params;
    ASSERT_EQ(item.path.subpaths.size(), 1u) << c.params;
    EXPECT_EQ(item.path.subpaths[0].anchors.size(), c.anchors) << c.params;
    EXPECT_EQ(item.stroke.swatch, c.stroke) << c.params;
    EXPECT_EQ(item.object_style, c.style) << c.params;
    // Every outline fills the rectangle exactly.
    const Rect b = item.bounds();
    // Compares two opposite corners of the bounds, which is enough to fix the whole box. The
    // tolerance is for polygons, whose corners come from sines and cosines.
    EXPECT_TRUE(near_point({b.x0, b.y0}, {0, 0}, 1e-9) && near_point({b.x1, b.y1}, {100, 50}, 1e-9)) << c.params;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
  }
}

TEST(FrameCreate, StarInsetPutsInnerPointsHalfway) {
  auto s = session_on();
  ASSERT_EQ(run(*s, "frame.create", R"({"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 4, "starInset": 50})"),
            R"({"id":1001})");
  // A reference into the current document, so it is meant to be read before any further command
  // runs.
  const auto& anchors = item_of(*s, 1001).path.subpaths[0].anchors;
  // The outer points touch the edges; the inner ones lie halfway to the centre (50, 50).
  EXPECT_TRUE(near_point(anchors[0].p, {50, 0}));
  // The first inner point lies at -45° on half the outer radius of 50. Its offset on each axis is
  // 25 × √0.5 ≈ 17.68, which puts it at about (67.68, 32.32).
  EXPECT_TRUE(near_point(anchors[1].p, {50 + 25 * std::sqrt(0.5), 50 - 25 * std::sqrt(0.5)}, 1e-9));
}

TEST(FrameCreate, TextFramesCaretsAndDirection) {
  const struct {
    std::string_view params;
    // Whether the command ends with a text caret or with the frame selected. Leaving the parameter
    // out counts as true.
    bool caret;
    bool vertical;
  } cases[] = {
      {R"({"rect": [0, 0, 100, 50], "content": "text", "text": "abc"})", true, false},
      {R"({"rect": [0, 0, 100, 50], "content": "text", "text": "abc", "caret": false})", false, false},
      {R"({"rect": [0, 0, 100, 50], "content": "text", "vertical": true, "shape": "oval"})", true, true},
  };
  for (const auto& c : cases) {
    auto s = session_on();
    // The frame takes its id first and its story the next one, so a text frame uses up two ids.
    ASSERT_EQ(run(*s, "frame.create", c.params), R"({"id":1001,"story":1002})") << c.params;
    const Document& doc = doc_of(*s);
    const Story* story = doc.story(StoryId{1002});
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->frames, std::vector<ItemId>{ItemId{1001}});
    EXPECT_EQ(story->vertical, c.vertical) << c.params;
    EXPECT_EQ(story->paras.front().style, doc.styles_or_default().default_paragraph);
    const Selection& sel = s->active_doc()->selection;
    // The two kinds of selection exclude each other: with a caret no item is selected, and without
    // one the frame is selected and there is no text selection.
    if (c.caret) {
      ASSERT_TRUE(sel.text.has_value()) << c.params;
      EXPECT_EQ(sel.text->story, StoryId{1002});
      EXPECT_EQ(sel.text->focus, story->text.size());
      // Anchor and focus at the same place make a caret instead of a range. It stands behind the
      // last character, or at 0 in the case that gives no text.
      EXPECT_EQ(sel.text->anchor, story->text.size());
      EXPECT_TRUE(sel.items.empty());
    } else {
      EXPECT_FALSE(sel.text.has_value());
      EXPECT_EQ(sel.items, std::vector<ItemId>{ItemId{1001}});
    }
    EXPECT_TRUE(sound_and_saves(doc)) << c.params;
  }
  auto s = session_on();
  run(*s, "frame.create", R"({"rect": [0, 0, 100, 50], "content": "text", "text": "abc"})");
  // A fixed number as a cross-check: the loop compares the caret with the story's own length,
  // which would also hold if the text "abc" had been lost.
  EXPECT_EQ(s->active_doc()->selection.text->focus, 3u);
}

TEST(FrameCreate, ReversedRectCollapsesToHalfAPoint) {
  auto s = session_on();
  ASSERT_EQ(run(*s, "frame.create", R"({"rect": [100, 100, 50, 50]})"), R"({"id":1001})");
  // The corners are not swapped. The first corner stays at (100, 100), and each far edge is moved
  // to at least half a point beyond it, giving 100.5 instead of 50.
  EXPECT_EQ(item_of(*s, 1001).bounds(), (Rect{100, 100, 100.5, 100.5}));
}

TEST(FrameCreate, ParentSpreadsAndErrors) {
  auto s = session_on();
  ASSERT_EQ(run(*s, "frame.create", R"({"rect": [0, 0, 10, 10], "spread": {"kind": "parent", "index": 0}})"),
            R"({"id":1001})");
  // The frame must land on the parent spread itself, not on the document spread with the same
  // index.
  EXPECT_EQ(doc_of(*s).find(ItemId{1001})->spread, SpreadRef::parent(0));
  // Taken once for the whole table. All cases share this session, which works because none of them
  // may change the document.
  const DocPtr before = s->active_doc()->document;
  const struct {
    // The cases from -1e308 to 1e308 have finite edges, but the width of 2e308 is beyond the
    // largest double, about 1.8e308. It is reported as out of range and not as a missing rect.
    std::string_view name, params, error;
  } cases[] = {
      {"frame.create", R"({})", "invalid parameters for `frame.create`: missing rect"},
      {"frame.create", R"({"rect": [0, 0, 10]})", "invalid parameters for `frame.create`: missing rect"},
      {"frame.create", R"({"rect": [0, 0, 10, "x"]})", "invalid parameters for `frame.create`: missing rect"},
      {"frame.create", R"({"rect": [0, 0, 10, 10], "spread": 1})", "invalid parameters for `frame.create`: no such spread"},
      {"frame.create", R"({"rect": [0, 0, 10, 10], "spread": {"kind": "parent", "index": 1}})",
       "invalid parameters for `frame.create`: no such spread"},
      {"frame.create", R"({"rect": [0, 0, 10, 10], "spread": "x"})",
       "invalid parameters for `frame.create`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {"frame.create", R"({"rect": [-1e308, 0, 1e308, 10]})", "invalid parameters for `frame.create`: rect out of range"},
      {"frame.create", R"({"rect": [-1e308, 0, 1e308, 10], "shape": "polygon"})",
       "invalid parameters for `frame.create`: rect out of range"},
      {"line.create", R"({"b": [1, 1]})", "invalid parameters for `line.create`: missing a"},
      {"line.create", R"({"a": [1, 1], "b": [1]})", "invalid parameters for `line.create`: missing b"},
      {"line.create", R"({"a": [1, 1], "b": [2, 2], "spread": 4})", "no spread Doc(4)"},
      {"frame.grid", R"({"rect": "x"})", "invalid parameters for `frame.grid`: missing rect"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(*s, c.name, c.params), c.error) << c.params;
    // A pointer comparison: a refused command must leave the same document object in place, not an
    // equal copy.
    EXPECT_EQ(s->active_doc()->document, before) << c.params;
  }
  // Closing the document makes the command unavailable. The rect below is valid, so the error can
  // come from nothing else.
  s->close_document(0);
  EXPECT_EQ(run(*s, "frame.create", R"({"rect": [0, 0, 10, 10]})"),
            "command `frame.create` is not available right now: no document open");
}

TEST(LineCreate, MakesAStrokedLineOnTheActiveLayer) {
  Document doc = test::text_document();
  // The second layer lets the test tell the active layer from the first one, which new items would
  // land on by default.
  doc.layers.emplace_back().id = LayerId{7};
  auto s = session_on(std::move(doc));
  // Set on the session's state after the document has been handed over, as the active layer is not
  // part of the document.
  s->active_doc()->active_layer = LayerId{7};
  ASSERT_EQ(run(*s, "line.create", R"({"a": [10, 20], "b": [30.5, 40]})"), R"({"id":1001})");
  const Item& line = item_of(*s, 1001);
  EXPECT_EQ(line.shape, Shape::graphicLine);
  EXPECT_EQ(line.layer, LayerId{7});
  // A line gets the default stroke, unlike a graphic frame, whose swatch is "[None]".
  EXPECT_EQ(line.stroke, Stroke());
  ASSERT_EQ(line.path.subpaths.size(), 1u);
  EXPECT_FALSE(line.path.subpaths[0].closed);
  // The anchors keep the order of the parameters, a first and then b, so the line has a direction.
  EXPECT_EQ(line.path.subpaths[0].anchors[0], Anchor::corner({10, 20}));
  EXPECT_EQ(line.path.subpaths[0].anchors[1], Anchor::corner({30.5, 40}));
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{1001}});
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

TEST(FrameGrid, CellsRowByRowAllSelected) {
  auto s = session_on();
  ASSERT_EQ(run(*s, "frame.grid", R"({"rect": [0, 0, 320, 210], "cols": 3, "rows": 2, "gutter": 10})"),
            R"({"ids":[1001,1002,1003,1004,1005,1006]})");
  // Gutters lie between cells and not around them: (320 - 2 × 10) / 3 = 100 wide and (210 - 10) /
  // 2 = 100 high. The next column starts at 100 + 10 = 110.
  const Rect expected[] = {{0, 0, 100, 100},   {110, 0, 210, 100},   {220, 0, 320, 100},
                           {0, 110, 100, 210}, {110, 110, 210, 210}, {220, 110, 320, 210}};
  for (std::uint64_t k = 0; k < 6; ++k) EXPECT_EQ(item_of(*s, 1001 + k).bounds(), expected[k]) << k;
  EXPECT_EQ(s->active_doc()->selection.items.size(), 6u);
  // The six frames come and go together: one undo step covers the whole grid.
  EXPECT_EQ(s->active_doc()->history.undo.size(), 1u);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  // Text cells get their stories, and no caret: the frames are selected.
  ASSERT_EQ(run(*s, "frame.grid", R"({"rect": [0, 300, 100, 400], "cols": 2, "content": "text", "gutter": 0})"),
            R"({"ids":[1007,1009]})");
  // The ids reported just above skip from 1007 to 1009 because each text cell also takes an id for
  // its story. Rows were left out and count as 1.
  EXPECT_FALSE(s->active_doc()->selection.text.has_value());
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

// The grid makes in one edit what frame.create makes cell by cell (without a caret), to the byte of
// the saved document, for each kind of content and shape.
TEST(FrameGrid, MakesWhatFrameCreateMakesCellByCell) {
  for (const std::string_view extra :
       {R"("content": "graphic")", R"("content": "text", "text": "cell")", R"("content": "unassigned", "shape": "oval")",
        R"("shape": "polygon", "sides": 5, "starInset": 30)", R"("content": "text", "vertical": true)"}) {
    SCOPED_TRACE(extra);
    // Closes the JSON object, so it has to be the last piece joined on in both commands below.
    const std::string tail = ", " + std::string(extra) + "}";
    auto grid = session_on();
    // A success starts with {"ids", which puts the quoted key at index 1. An error message would
    // not have it there, so this checks for success without listing the twelve ids.
    ASSERT_EQ(run(*grid, "frame.grid", R"({"rect": [10, 20, 310, 220], "cols": 4, "rows": 3, "gutter": 6)" + tail)
                  .find("\"ids\""),
              1u);
    auto cells = session_on();
    // std::to_string would cut the value to six decimals, and a cell height such as 62.666… would
    // then reach frame.create as a different number and spoil the byte comparison.
    const auto num = [](double v) {  // the shortest text that reads back as `v`
      char buf[32];
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    // Four columns have three gutters and three rows have two: w = (300 - 18) / 4 = 70.5 and h =
    // (200 - 12) / 3 ≈ 62.67.
    const double w = (300 - 6 * 3) / 4.0, h = (200 - 6 * 2) / 3.0;
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 4; ++col) {
        // The height has no exact double, so how these sums are written matters: they must round
        // to the same values as the grid's own, or the saved documents differ in the last digits.
        const double x = 10 + col * (w + 6), y = 20 + row * (h + 6);
        const std::string rect = "[" + num(x) + ", " + num(y) + ", " + num(x + w) + ", " + num(y + h) + "]";
        // The caret is turned off because the grid sets none either. Going row by row, left to
        // right, also makes the ids match, and they are part of the comparison.
        ASSERT_NE(run(*cells, "frame.create", R"({"caret": false, "rect": )" + rect + tail).find("\"id\""),
                  std::string::npos);
      }
    }
    EXPECT_EQ(format::write_document(doc_of(*grid)).value(), format::write_document(doc_of(*cells)).value());
    // One step for the grid, although the other session needed twelve commands for the same
    // result.
    EXPECT_EQ(grid->active_doc()->history.undo.size(), 1u);
  }
}

// Counts are clamped to 1 to 100, so 0 columns act as 1 and 300 as 100. A count that is not a
// whole number, such as 2.5, is treated as 1, and a negative gutter as 0.
TEST(FrameGrid, CountsAndGutterLimits) {
  const struct {
    std::string_view params;
    std::size_t cells;
    // Shows the gutter that was used. With none given it is 12: (100 - 12) / 2 = 44. A hundred
    // columns with such gutters do not fit into 10 points, so the width falls back to the smallest
    // allowed, 0.5.
    Rect first;
  } cases[] = {
      {R"({"rect": [0, 0, 100, 100], "cols": 0, "rows": 2, "gutter": 0})", 2, {0, 0, 100, 50}},
      {R"({"rect": [0, 0, 100, 100], "cols": 2, "rows": 1, "gutter": -5})", 2, {0, 0, 50, 100}},
      {R"({"rect": [0, 0, 100, 100], "cols": 2.5})", 1, {0, 0, 100, 100}},
      {R"({"rect": [0, 0, 100, 100], "cols": 2})", 2, {0, 0, 44, 100}},
      {R"({"rect": [0, 0, 10, 10], "cols": 300, "rows": 1})", 100, {0, 0, 0.5, 10}},
  };
  for (const auto& c : cases) {
    auto s = session_on();
    const std::string r = run(*s, "frame.grid", c.params);
    // The new cells are what is selected afterwards, so the size of the selection gives their
    // number without reading the JSON.
    EXPECT_EQ(s->active_doc()->selection.items.size(), c.cells) << c.params << " " << r;
    EXPECT_EQ(item_of(*s, 1001).bounds(), c.first) << c.params;
  }
}

// A gutter so wide the cells run off every number: the grid stops at the first cell whose rectangle
// is no longer finite, keeping the cells made before it as one undo step.
TEST(FrameGrid, OverflowingGutterStopsAfterTheCellsItMade) {
  auto s = session_on();
  const std::size_t items = doc_of(*s).spreads[0]->items.size();
  // An error here does not mean that nothing happened, unlike the refused commands tested above.
  // The message names frame.create, although frame.grid was the command that ran.
  EXPECT_EQ(run(*s, "frame.grid", R"({"rect": [0, 0, 100, 100], "cols": 3, "gutter": 1e308})"),
            "invalid parameters for `frame.create`: missing rect");
  // The columns start at 0, at about 1e308 and at about 2e308. The last is past the largest double
  // and becomes infinite, so two cells are made.
  EXPECT_EQ(doc_of(*s).spreads[0]->items.size(), items + 2);
  EXPECT_EQ(s->active_doc()->history.undo.size(), 1u);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  // The undo step holds the document from before the first cell, so a single undo removes both.
  EXPECT_EQ(s->active_doc()->history.undo.back().document->spreads[0]->items.size(), items);
}

// The calls build on one another in a single session: each answer reports the settings in force
// after the call, so the order of these lines matters.
TEST(PolygonSettings, StoresAndReportsTheSettingsNewPolygonsUse) {
  auto s = session_on();
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({})"), R"({"sides":6,"starInset":0})");
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"starInset": 33.3})"), R"({"sides":6,"starInset":33})");
  // The parameter is a percentage and the preference a fraction. The stored value keeps its
  // precision, 33.3 becoming 0.333, while the reply shows the whole number 33.
  EXPECT_DOUBLE_EQ(s->prefs.star_inset, 0.333);
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"sides": 1, "starInset": -20})"), R"({"sides":3,"starInset":0})");
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"sides": 1000, "starInset": 1e308})"), R"({"sides":100,"starInset":100})");
  // Values of the wrong kind are ignored instead of being clamped or refused, so both settings
  // keep the 100 from the call before.
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"sides": 7.5, "starInset": "50"})"), R"({"sides":100,"starInset":100})");
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"sides": 8, "starInset": 50})"), R"({"sides":8,"starInset":50})");
  // Not undoable: no step, and the document stays.
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  // New polygons take them.
  ASSERT_EQ(run(*s, "frame.create", R"({"rect": [0, 0, 10, 10], "shape": "polygon"})"), R"({"id":1001})");
  // 8 sides with an inset above 0 give 8 outer and 8 inner points. The frame.create call named
  // neither, so both values came from the preferences.
  EXPECT_EQ(item_of(*s, 1001).path.subpaths[0].anchors.size(), 16u);
  // Runs without a document.
  s->close_document(0);
  // The inset of 50 is still there after the document is closed, because the settings belong to
  // the session's preferences.
  EXPECT_EQ(run(*s, "tool.polygonSettings", R"({"sides": 5})"), R"({"sides":5,"starInset":50})");
}

}  // namespace
}  // namespace qv
