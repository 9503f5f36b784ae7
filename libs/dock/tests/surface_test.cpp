// The dock surface's widgets in a real toolkit context driven frame by frame: the splitter handle and
// the tab widget.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dock/resize.hpp"
#include "dock/tabs.hpp"
#include "dock/tests/dock_toolkit.hpp"

namespace qv::docking {
namespace {

using toolkit_test::Quad;
using toolkit_test::TestToolkit;

const Color kSurfaceAccent = Color::from_rgb(0, 120, 255);

Rect sf_rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// Whether the quads hold the four bands of an outline `width` wide lying inside `r`.
bool surface_has_outline(const std::vector<Quad>& quads, const Rect& r, float width) {
  const Rect bands[] = {{r.min, {r.max.x, r.min.y + width}},
                        {{r.min.x, r.max.y - width}, r.max},
                        {{r.min.x, r.min.y + width}, {r.min.x + width, r.max.y - width}},
                        {{r.max.x - width, r.min.y + width}, {r.max.x, r.max.y - width}}};
  for (const Rect& b : bands) {
    bool found = false;
    for (const Quad& q : quads) found = found || q.rect == b;
    if (!found) return false;
  }
  return true;
}

// ---- The splitter handle ----

struct HandleScene {
  TestToolkit tk;
  ResizeHandle handle;
  std::function<void(Ui&)> before;

  HandleScene() {
    handle.value = 150;
    handle.range = std::pair<float, float>(100, 300);
    handle.id = 77;
    handle.label = "Resize panels";
    handle.rect = sf_rect(0, 200, 400, 204);
    handle.hover_color = Color::from_rgb(255, 0, 0);
    handle.drag_color = Color::from_rgb(0, 255, 0);
    handle.focus_color = Color::from_rgb(0, 0, 255);
    handle.axis = model::SplitAxis::Vertical;
  }
  ResizeHandle::Shown frame() {
    ResizeHandle::Shown out;
    tk.frame([&](Ui& ui) {
      if (before) before(ui);
      before = nullptr;
      out = handle.show(ui);
    });
    return out;
  }
  void focus() {
    before = [this](Ui& ui) { request_focus(ui, handle.id); };
  }
};

TEST(ResizeHandle, KeysAndAccessibilityRequests) {
  HandleScene s;
  s.focus();
  s.frame();
  s.tk.key(Key::ArrowDown);
  EXPECT_EQ(s.frame().delta, 8);
  EXPECT_TRUE(s.tk.unconsumed.empty());
  s.tk.key(Key::ArrowUp);
  s.tk.key(Key::ArrowDown);
  const ResizeHandle::Shown both = s.frame();
  EXPECT_EQ(both.delta, 0);
  EXPECT_FALSE(both.response.changed);
  // Pressed twice in one frame, a key counts once; keys across the axis are not the handle's.
  s.tk.key(Key::ArrowDown);
  s.tk.key(Key::ArrowDown);
  s.tk.key(Key::ArrowLeft);
  EXPECT_EQ(s.frame().delta, 8);
  EXPECT_EQ(s.tk.unconsumed, std::vector<Key>{Key::ArrowLeft});

  s.tk.request(77, {AccessRequest::Kind::SetValue, 500});
  const ResizeHandle::Shown set = s.frame();
  EXPECT_EQ(set.delta, 150);  // 300, the end of the range, less the value 150
  EXPECT_TRUE(set.response.changed);
  s.tk.request(77, {AccessRequest::Kind::Increment});
  s.tk.request(77, {AccessRequest::Kind::Increment});
  s.tk.request(77, {AccessRequest::Kind::Decrement});
  EXPECT_EQ(s.frame().delta, 8);

  const AccessNode* n = s.tk.node(77);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, AccessRole::Splitter);
  EXPECT_EQ(n->label, "Resize panels");
  EXPECT_EQ(n->orientation, Orientation::Horizontal);  // across a vertical split's axis
  EXPECT_EQ(n->value, 150.0);
  EXPECT_EQ(n->range, (std::pair<double, double>(100, 300)));
  EXPECT_EQ(n->step, 8.0);
  EXPECT_TRUE(n->accepts_increment && n->accepts_set_value);
}

TEST(ResizeHandle, InvalidParametersDisableIt) {
  struct Case {
    const char* name;
    std::function<void(ResizeHandle&)> spoil;
  };
  const Case cases[] = {
      {"range start above its end", [](ResizeHandle& h) { h.range = std::pair<float, float>(300, 100); }},
      {"margin of 5000", [](ResizeHandle& h) { h.margin = 5000; }},
      {"negative step", [](ResizeHandle& h) { h.step = -1; }},
      {"value not a number", [](ResizeHandle& h) { h.value = std::nanf(""); }},
      {"empty rectangle", [](ResizeHandle& h) { h.rect = sf_rect(0, 200, 400, 200); }},
      {"a height past the float range", [](ResizeHandle& h) { h.rect = sf_rect(0, -3e38f, 400, 3e38f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleScene s;
    c.spoil(s.handle);
    s.tk.move_to({100, 202});
    s.frame();
    s.tk.request(77, {AccessRequest::Kind::SetValue, 500});
    s.tk.key(Key::ArrowDown);
    const ResizeHandle::Shown shown = s.frame();
    EXPECT_EQ(shown.delta, 0);
    EXPECT_FALSE(shown.response.hovered);
    EXPECT_FALSE(shown.response.enabled);
    EXPECT_EQ(shown.response.rect.width(), 0);  // no hit area
    EXPECT_TRUE(s.tk.window_quads.empty());    // nothing painted
    EXPECT_EQ(s.tk.cursor, CursorShape::Default);
  }
}

TEST(ResizeHandle, DragOnAScaledLayerAndFillOrder) {
  HandleScene s;
  s.handle.axis = model::SplitAxis::Horizontal;
  s.handle.rect = sf_rect(200, 0, 204, 400);
  s.tk.scale = 2;
  s.tk.move_to({202, 100});
  s.frame();
  const ResizeHandle::Shown hovered = s.frame();
  EXPECT_TRUE(hovered.response.hovered);
  EXPECT_EQ(TestToolkit::with_color(s.tk.window_quads, s.handle.hover_color).size(), 1u);
  EXPECT_EQ(s.tk.cursor, CursorShape::ResizeHorizontal);
  s.tk.press();
  s.frame();
  s.tk.move_to({212, 100});
  const ResizeHandle::Shown dragged = s.frame();
  EXPECT_TRUE(dragged.response.drag_started);
  EXPECT_EQ(dragged.delta, 5);  // 10 points on a layer scaled by 2
  // Dragged and (from the drag's start) focused: the drag colour wins.
  s.tk.move_to({214, 100});
  const ResizeHandle::Shown held = s.frame();
  EXPECT_TRUE(held.response.has_focus);
  EXPECT_EQ(held.delta, 1);
  const auto fills = TestToolkit::with_color(s.tk.window_quads, s.handle.drag_color);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, s.handle.rect);  // the handle itself, not its widened hit area
  s.tk.release();
  s.frame();
  // Still focused after the drag: the focus colour.
  s.tk.move_to({500, 500});
  s.frame();
  s.frame();
  EXPECT_EQ(TestToolkit::with_color(s.tk.window_quads, s.handle.focus_color).size(), 1u);
}

// ---- The tab widget ----

TEST(TabWidget, UnusableRectanglesAndTheFocusRing) {
  TestToolkit tk;
  tk.move_to({5, 5});
  struct Case {
    const char* name;
    Rect rect;
    bool usable, ring;
  };
  const Case cases[] = {
      {"width 0", sf_rect(10, 10, 10, 40), false, false},
      {"a corner not a number", sf_rect(std::nanf(""), 10, 50, 40), false, false},
      {"taller than 1e6", sf_rect(0, 0, 50, 2e6f), false, false},
      {"4 points high: no ring", sf_rect(10, 10, 80, 14), true, false},
      {"a focus ring inset 2", sf_rect(10, 10, 80, 40), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tabs::Tab tab;
    tab.id = 501;
    tab.title = "Pages";
    tab.focus_stroke = Stroke{1.0f, kSurfaceAccent};
    Rect rect = c.rect;
    bool painted = false;
    Response r;
    for (int frame = 0; frame < 2; ++frame) {
      rect = c.rect;
      painted = false;
      tk.frame([&](Ui& ui) {
        request_focus(ui, tab.id);
        r = tab.show_at(ui, rect, [&](const Painter&, const Response&) { painted = true; });
      });
    }
    EXPECT_EQ(painted, c.usable);
    EXPECT_EQ(r.enabled, c.usable);
    if (!c.usable) {
      EXPECT_EQ(rect, Rect{});
    }
    const auto ring = TestToolkit::with_color(tk.window_quads, kSurfaceAccent);
    EXPECT_EQ(!ring.empty(), c.ring);
    if (c.ring) {
      EXPECT_TRUE(surface_has_outline(ring, c.rect.shrink(2), 1));
    }
    const AccessNode* n = tk.node(501);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, AccessRole::Tab);
    EXPECT_EQ(n->label, "Pages");
    EXPECT_EQ(n->enabled, c.usable);
  }
}

}  // namespace
}  // namespace qv::docking
