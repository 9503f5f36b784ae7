// The frame, type and selection tools driven through the session as the canvas drives them, on the
// program's own commands: what a gesture makes, its one undo step, the frame grid, the frame size
// request, typing into a new text frame, and the selection tools' moves, resizes, rotations,
// duplicates and anchor drags.
#include <gtest/gtest.h>

#include <random>

#include "creation_fixture.hpp"
#include "doc/story/story.hpp"
#include "format/container.hpp"
#include "tools/select.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

struct Gestures {
  std::unique_ptr<Session> s = session_on(test::pages_document(1, false));
  tools::ViewOptions view;

  Gestures() {
    view.snap_to_guides = false;
    view.smart_guides = false;
  }
  Point canvas(Point spread_point) const {
    const tools::CanvasLayout layout = tools::CanvasLayout::make(doc_of(*s), false);
    return layout.slots.at(0).xf.apply(spread_point);
  }
  void pointer(tools::PointerPhase phase, Point spread_point, tools::Mods mods = {}) {
    const EngineResult<void> r = s->pointer({canvas(spread_point), 1, phase, mods}, view);
    ASSERT_TRUE(r) << r.error().message();
  }
  void drag(Point from, Point to, tools::Mods mods = {}) {
    pointer(tools::PointerPhase::Down, from, mods);
    pointer(tools::PointerPhase::Drag, to, mods);
    pointer(tools::PointerPhase::Up, to, mods);
  }
  std::size_t items() const { return doc_of(*s).spreads[0]->items.size(); }
  const Item& last() const { return *doc_of(*s).spreads[0]->items.back(); }
};

TEST(ToolGestures, ADraggedFrameIsOneUndoStep) {
  Gestures g;
  g.s->set_tool("rectangleFrame");
  const std::size_t before = g.items(), steps = g.s->active_doc()->history.undo.size();
  g.drag({100, 100}, {250, 180});
  ASSERT_EQ(g.items(), before + 1);
  EXPECT_EQ(g.last().bounds(), (Rect{100, 100, 250, 180}));
  EXPECT_EQ(g.last().shape, Shape::rectangle);
  ASSERT_EQ(g.s->active_doc()->history.undo.size(), steps + 1);
  EXPECT_EQ(g.s->active_doc()->history.undo.back().label, "Create Rectangle Frame");
  ASSERT_TRUE(g.s->execute("edit.undo", json::Object()));
  EXPECT_EQ(g.items(), before);

  // Shift makes it square.
  g.drag({100, 100}, {250, 180}, {.shift = true});
  EXPECT_EQ(g.last().bounds(), (Rect{100, 100, 250, 250}));

  // Right Right Up while dragging: a grid of 3 × 2 frames.
  g.s->set_tool("ellipse");
  const std::size_t grid_before = g.items();
  g.pointer(tools::PointerPhase::Down, {50, 300});
  g.pointer(tools::PointerPhase::Drag, {350, 500});
  for (const tools::ToolKey k : {tools::ToolKey::Right, tools::ToolKey::Right, tools::ToolKey::Up}) {
    ASSERT_TRUE(g.s->tool_key(k, {}, g.view).value_or(false));
  }
  g.pointer(tools::PointerPhase::Up, {350, 500});
  EXPECT_EQ(g.items(), grid_before + 6);
  EXPECT_EQ(g.last().shape, Shape::oval);

  // The line tool's click draws a line of the default length, in one step.
  g.s->set_tool("line");
  g.s->ui_requests.clear();
  const std::size_t line_steps = g.s->active_doc()->history.undo.size();
  g.pointer(tools::PointerPhase::Down, {40, 40});
  g.pointer(tools::PointerPhase::Up, {40, 40});
  EXPECT_TRUE(g.s->ui_requests.empty());
  EXPECT_EQ(g.last().shape, Shape::graphicLine);
  EXPECT_EQ(g.s->active_doc()->history.undo.size(), line_steps + 1);
  // A dragged line.
  g.drag({40, 40}, {140, 90});
  EXPECT_EQ(g.last().shape, Shape::graphicLine);
}

TEST(ToolGestures, TheTypeToolDrawsAFrameAndTypesIntoIt) {
  Gestures g;
  g.s->set_tool("type");
  g.drag({100, 100}, {300, 200});
  const Item& frame = g.last();
  ASSERT_NE(frame.content.text(), nullptr);
  const StoryId story = frame.content.text()->story;
  ASSERT_TRUE(g.s->active_doc()->selection.text);
  EXPECT_TRUE(g.s->wants_text());
  ASSERT_TRUE(g.s->execute("text.insert", test::js(R"({"text": "Hello, world"})")));
  ASSERT_TRUE(g.s->tool_key(tools::ToolKey::Enter, {}, g.view).value_or(false));
  ASSERT_TRUE(g.s->tool_key(tools::ToolKey::Backspace, {}, g.view).value_or(false));
  EXPECT_EQ(doc_of(*g.s).story(story)->text, "Hello, world");

  // A click in the text places the caret and the release keeps it; a double click selects a word.
  g.pointer(tools::PointerPhase::Down, {110, 105});
  g.pointer(tools::PointerPhase::Up, {110, 105});
  ASSERT_TRUE(g.s->active_doc()->selection.text);
  const EngineResult<void> word =
      g.s->pointer({g.canvas({110, 105}), 2, tools::PointerPhase::DoubleClick, {}}, g.view);
  ASSERT_TRUE(word) << word.error().message();
  const TextSel sel = *g.s->active_doc()->selection.text;
  EXPECT_NE(sel.anchor, sel.focus);

  // Escape leaves the text for the Selection tool with the frame selected.
  ASSERT_TRUE(g.s->tool_key(tools::ToolKey::Escape, {}, g.view).value_or(false));
  EXPECT_EQ(g.s->tool->id(), "selection");
  EXPECT_FALSE(g.s->active_doc()->selection.text);
}

// The document as it saves: two states are equal when they write the same bytes.
std::vector<std::uint8_t> bytes_of(const Session& s) { return format::save(doc_of(s)).value_or(std::vector<std::uint8_t>{}); }

TEST(ToolGestures, SelectionDragsAreOneUndoStepEach) {
  const tools::Mods none{}, shift{.shift = true}, alt{.alt = true};
  const struct {
    const char* name;
    Point from, to;
    tools::Mods mods;
    const char* label;
    std::size_t items;              // on the spread afterwards
    Rect moved;                     // the last item's bounds afterwards
    const char* again;              // the Transform Again step, or none
  } cases[] = {
      {"a move", {150, 125}, {200, 145}, none, "Move", 1, {150, 120, 250, 170}, "transform.move"},
      {"a corner resize with Shift", {200, 150}, {300, 170}, shift, "Resize", 1, {100, 100, 300, 200}, nullptr},
      // From (60, 35) off the centre to (-35, 60): a quarter turn clockwise on screen.
      {"a rotation", {210, 160}, {115, 185}, shift, "Rotate", 1, {125, 75, 175, 175}, "transform.rotate"},
      {"an Alt duplicate", {150, 125}, {150, 225}, alt, "Duplicate", 2, {100, 200, 200, 250}, "transform.move"},
  };
  for (const auto& c : cases) {
    Gestures g;
    ASSERT_EQ(run(*g.s, "frame.create", R"({"rect": [100, 100, 200, 150]})"), R"({"id":4})") << c.name;
    ASSERT_EQ(g.s->tool->id(), "selection");
    g.s->transform_again = {};
    const std::vector<std::uint8_t> before = bytes_of(*g.s);
    const std::size_t steps = g.s->active_doc()->history.undo.size();
    g.drag(c.from, c.to, c.mods);
    EXPECT_FALSE(g.s->tool->busy()) << c.name;
    ASSERT_EQ(g.items(), c.items) << c.name;
    const Rect b = g.last().bounds();
    EXPECT_TRUE(std::abs(b.x0 - c.moved.x0) < 1e-6 && std::abs(b.y0 - c.moved.y0) < 1e-6 &&
                std::abs(b.x1 - c.moved.x1) < 1e-6 && std::abs(b.y1 - c.moved.y1) < 1e-6)
        << c.name << ": " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
    ASSERT_EQ(g.s->active_doc()->history.undo.size(), steps + 1) << c.name;
    EXPECT_EQ(g.s->active_doc()->history.undo.back().label, c.label) << c.name;
    if (c.again) {
      ASSERT_EQ(g.s->transform_again.steps.size(), 1u) << c.name;
      EXPECT_EQ(g.s->transform_again.steps[0].first, c.again) << c.name;
    }
    ASSERT_TRUE(g.s->execute("edit.undo", json::Object())) << c.name;
    EXPECT_EQ(bytes_of(*g.s), before) << c.name;
  }
}

TEST(ToolGestures, AnAnchorDraggedOnATurnedSpreadFollowsThePointer) {
  Gestures g;
  ASSERT_TRUE(g.s->execute("layout.rotateSpreadView", test::js(R"({"spread": 0, "angle": 90})")));
  ASSERT_EQ(run(*g.s, "path.create", R"({"spread": {"kind": "doc", "index": 0}, "anchors": [{"p": [100, 300]}, {"p": [300, 350]}]})"),
            R"({"id":4})");
  g.s->set_tool("directSelection");
  const auto canvas_of = [&](std::size_t anchor) {
    const Document& doc = doc_of(*g.s);
    const auto at = tools::select::anchor_spread_point(doc, ItemId{4}, 0, anchor);
    return tools::CanvasLayout::make(doc, false).slots.at(0).xf.apply(at ? at->second : Point{});
  };
  const Point start = canvas_of(1), other = canvas_of(0);
  const Point to = start + Point{30, 10};
  for (const auto& [phase, p] : {std::pair{tools::PointerPhase::Down, start}, std::pair{tools::PointerPhase::Drag, to},
                                std::pair{tools::PointerPhase::Up, to}}) {
    const EngineResult<void> r = g.s->pointer({p, 1, phase, {}}, g.view);
    ASSERT_TRUE(r) << r.error().message();
  }
  const Point now = canvas_of(1);
  EXPECT_NEAR(now.x, to.x, 1e-6);
  EXPECT_NEAR(now.y, to.y, 1e-6);
  EXPECT_EQ(canvas_of(0), other);
  EXPECT_EQ(g.s->active_doc()->history.undo.back().label, "Move Anchor");
}

TEST(ToolGestures, RandomSelectionGesturesKeepTheDocumentSoundAndUndoable) {
  // Seeded random presses, drags and releases of both selection tools, with random modifiers, over
  // frames, a group, a path and a text frame: after each gesture the document passes its check, and
  // a gesture that made an undo step undoes to the document before it and redoes to the one after.
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    Gestures g;
    g.view.snap_to_guides = true;
    g.view.smart_guides = true;
    ASSERT_EQ(run(*g.s, "frame.create", R"({"rect": [100, 100, 200, 150]})"), R"({"id":4})");
    ASSERT_EQ(run(*g.s, "frame.create", R"({"rect": [300, 120, 380, 220], "content": "text", "text": "Hi"})"),
              R"({"id":5,"story":6})");
    ASSERT_TRUE(g.s->execute("frame.create", test::js(R"({"rect": [150, 300, 250, 400]})")));
    ASSERT_TRUE(g.s->execute("frame.create", test::js(R"({"rect": [260, 300, 330, 360]})")));
    ASSERT_TRUE(g.s->execute("selection.set", test::js(R"({"ids": [7, 8]})")));
    ASSERT_TRUE(g.s->execute("object.group", json::Object()));
    ASSERT_TRUE(g.s->execute("path.create", test::js(R"({"anchors": [{"p": [50, 500]}, {"p": [250, 560], "in": [200, 500]}]})")));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(0, 600);
    std::uniform_int_distribution<int> coin(0, 3), steps(1, 3);
    int made = 0;
    for (int gesture = 0; gesture < 100; ++gesture) {
      g.s->set_tool(coin(rng) == 0 ? "directSelection" : "selection");
      const auto mods = [&] {
        return tools::Mods{.shift = coin(rng) == 0, .alt = coin(rng) == 0, .cmd = coin(rng) == 0, .space = coin(rng) == 0};
      };
      const std::vector<std::uint8_t> before = bytes_of(*g.s);
      const std::size_t undo = g.s->active_doc()->history.undo.size();
      // Half the presses land near something a press grabs: centres, corners and edges, anchors,
      // direction handles, a text frame's port.
      static constexpr Point kSpots[] = {{150, 125}, {100, 100}, {200, 150}, {150, 100}, {210, 160}, {340, 170},
                                         {380, 208}, {380, 220}, {240, 350}, {330, 400}, {50, 500},  {250, 560},
                                         {200, 500}, {340, 228}};
      const Point jitter{coord(rng) / 50 - 6, coord(rng) / 50 - 6};
      const Point from = coin(rng) < 2 ? kSpots[std::size_t(coord(rng)) % std::size(kSpots)] + jitter
                                       : Point{coord(rng), coord(rng)};
      (void)g.s->pointer({g.canvas(from), 1, tools::PointerPhase::Down, mods()}, g.view);
      Point at = from;
      for (int k = steps(rng); k > 0; --k) {
        at = at + Point{coord(rng) / 6 - 50, coord(rng) / 6 - 50};
        (void)g.s->pointer({g.canvas(at), 1, tools::PointerPhase::Drag, mods()}, g.view);
      }
      (void)g.s->pointer({g.canvas(at), 1, tools::PointerPhase::Up, mods()}, g.view);
      const std::string where = "seed " + std::to_string(seed) + " gesture " + std::to_string(gesture);
      ASSERT_FALSE(g.s->tool->busy()) << where;
      ASSERT_FALSE(g.s->active_doc()->interaction) << where;
      const auto checked = doc_of(*g.s).check();
      ASSERT_TRUE(checked) << where << ": " << checked.error().message();
      if (g.s->active_doc()->history.undo.size() == undo) continue;
      ASSERT_EQ(g.s->active_doc()->history.undo.size(), undo + 1) << where;
      ++made;
      const std::vector<std::uint8_t> after = bytes_of(*g.s);
      ASSERT_TRUE(g.s->execute("edit.undo", json::Object())) << where;
      ASSERT_EQ(bytes_of(*g.s), before) << where;
      ASSERT_TRUE(g.s->execute("edit.redo", json::Object())) << where;
      ASSERT_EQ(bytes_of(*g.s), after) << where;
    }
    EXPECT_GE(made, 10) << "seed " << seed << ": the gestures changed too little to test anything";
  }
}

}  // namespace
}  // namespace qv
