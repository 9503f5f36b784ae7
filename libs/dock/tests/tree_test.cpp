// The whole dock surface in a real toolkit context driven frame by frame: the docked tree (splits,
// stacks, tab groups with their strips and overflow lists), floating windows with their grips, and
// the frame that runs them, read back through the output, the accessibility nodes and the draw data.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dock/surface.hpp"
#include "dock/tests/dock_test_util.hpp"
#include "dock/tests/dock_toolkit.hpp"

namespace qv::docking {
namespace {

using toolkit_test::Quad;
using toolkit_test::TestToolkit;
using TreeLayout = model::Layout<std::string>;
using TreeAction = model::Action<std::string>;
using TreeOutput = DockOutput<std::string>;
using TreePlacement = model::Placement<std::string>;

const Color kTreeAccent = toolkit_test::kTestAccent;
const Color kTreeBorder = toolkit_test::kTestBorder;
const Color kTreeStrip = toolkit_test::kTestStrip;
constexpr ImWchar kEllipsis = 0x2026;
constexpr ImWchar kMinus = 0x2212;

Rect tr_rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

bool tree_has_quad(const std::vector<Quad>& quads, const Rect& r, Color c) {
  return TestToolkit::has_quad(TestToolkit::with_color(quads, c), r);
}

bool tree_has_outline(const std::vector<Quad>& quads, const Rect& r, float width, Color c) {
  return TestToolkit::has_outline(TestToolkit::with_color(quads, c), r, width);
}

bool tree_near(float a, float b, float within = 1e-3f) { return std::fabs(a - b) <= within; }

// A host that records what it was asked to draw.
class TreeContent : public DockContent<std::string> {
 public:
  struct Body {
    Rect room;  // where its content may go
    Rect clip;
  };
  void body(Ui& ui, const std::string& panel) override { bodies[panel] = {ui.available_rect(), ui.clip_rect()}; }
  float group_header_width(std::span<const std::string>, const std::string&, bool) override { return header_width; }
  void group_header(Ui& ui, std::span<const std::string>, const std::string& visible, bool) override {
    headers[visible] = ui.clip_rect();
  }
  std::map<std::string, Body> bodies;
  std::map<std::string, Rect> headers;
  float header_width = 0.0f;
};

std::string tree_title(const std::string& panel) { return "Title-" + panel; }

// One dock over the test window, its actions applied to the layout after each frame as a host does.
struct TreeScene {
  static constexpr WidgetId kDock = 0xD0C5;
  TestToolkit tk;
  DockStyle style = toolkit_test::dock_style();
  TreeContent content;
  TreeLayout layout;
  std::map<std::string, Permissions> perms;  // absent: all granted
  std::map<std::string, SizeLimits> limits;  // absent: no limits
  std::optional<SizeLimits> every_limit;     // for every panel
  std::optional<std::string> focus;
  std::vector<Rect> blocked;
  std::optional<Rect> room;  // the room the dock is given (none: the whole window)
  std::map<std::string, std::string> titles;  // absent: tree_title
  bool apply = true;
  std::function<void(Ui&)> after;  // after the dock, in every frame
  std::function<void(Ui&)> once;   // after the dock, in the next frame only
  TreeOutput out;
  std::vector<TreeAction> all;  // every action of every frame

  explicit TreeScene(std::string_view notation, Vec2 size = {800, 600}) : tk(size), layout(test::layout(notation)) {}

  Permissions permission(const std::string& p) const {
    const auto it = perms.find(p);
    return it == perms.end() ? Permissions{} : it->second;
  }
  const TreeOutput& frame() {
    tk.frame([&](Ui& ui) {
      if (room) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        w->DC.CursorPos = detail::im(room->min);
        w->ContentRegionRect.Max = detail::im(room->max);
      }
      DockArea<std::string> area{blocked, focus, kDock};
      out = area.show_customized(
          ui, layout, style,
          [&](const std::string& p) {
            const auto it = titles.find(p);
            return it == titles.end() ? tree_title(p) : it->second;
          },
          [&](const std::string& p) { return permission(p); },
          [&](const std::string& p) {
            if (every_limit) return *every_limit;
            const auto it = limits.find(p);
            return it == limits.end() ? SizeLimits{} : it->second;
          },
          content);
      if (after) after(ui);
      if (once) once(ui);
    });
    once = nullptr;
    for (const TreeAction& a : out.actions) {
      all.push_back(a);
      if (apply) {
        if (!layout.apply_with_permissions(a, [&](const std::string& p) { return permission(p); })) {
          ADD_FAILURE() << "refused: " << test::text_of(layout);
        }
      }
    }
    return out;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Moves to `p` and lets the hover settle.
  void hover(Pos2 p) {
    tk.move_to(p);
    frames(2);
  }
  // A primary click at `p`: move, press, release, each a frame; the release frame's output.
  TreeOutput click(Pos2 p) {
    hover(p);
    tk.press();
    frame();
    tk.release();
    return frame();
  }
  // Presses at `from` and moves by `step` a frame, `steps` times, the button held; the outputs of
  // the moving frames.
  std::vector<TreeOutput> press_and_move(Pos2 from, Vec2 step, int steps) {
    hover(from);
    tk.press();
    frame();
    std::vector<TreeOutput> outs;
    Pos2 at = from;
    for (int i = 0; i < steps; ++i) {
      at = at + step;
      tk.move_to(at);
      outs.push_back(frame());
    }
    return outs;
  }
  const TreeContent::Body* body(const std::string& p) const {
    const auto it = content.bodies.find(p);
    return it == content.bodies.end() ? nullptr : &it->second;
  }
  const model::Floating<std::string>& window(std::size_t i) const { return layout.floating.at(i); }
};

// Runs one drawing step of a renderer of the scene's layout in a frame; the targets it registered.
template <typename F>
std::vector<DropTarget<std::string>> tree_step(TreeScene& s, F&& draw) {
  std::vector<DropTarget<std::string>> targets;
  s.tk.frame([&](Ui& ui) {
    DockArea<std::string> area{{}, std::nullopt, TreeScene::kDock};
    Renderer<std::string> r(area, s.layout, s.style, tree_title, [&](const std::string& p) { return s.permission(p); },
                            [&](const std::string&) { return s.every_limit.value_or(SizeLimits{}); }, s.content);
    draw(ui, r);
    targets = r.targets;
  });
  return targets;
}

// ---- Limits ----

Renderer<std::string> tree_limits_renderer(TreeScene& s, const Renderer<std::string>::LimitsFn& limits) {
  return Renderer<std::string>(DockArea<std::string>{}, s.layout, s.style, tree_title,
                               [&s](const std::string& p) { return s.permission(p); }, limits, s.content);
}

TEST(TreeLimits, OfEachKindOfNode) {
  struct Case {
    const char* name;
    const char* layout;
    SizeLimits want;
  };
  const float hh = 26, mps = 40;
  const Case cases[] = {
      {"a group: the largest least size and the smallest greatest, plus its strip", "[a b]",
       {220, 80 + hh, 600, 300 + hh}},
      {"an empty group", "[]", {0, hh, 1e6f, 1e6f}},
      {"a stack: strips of all, bodies of the open ones", "{a b- c}", {220, 3 * hh + 80 + mps, 600, 1e6f}},
      {"a split adds along its axis and takes the tighter across", "(H r0.5 [a] | [c])",
       {220 + mps + 4, 80 + hh, 1e6f, 300 + hh}},
      {"a vertical split", "(V r0.5 [a] | [c])", {220, 80 + hh + mps + hh + 4, 600, 1e6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s(c.layout);
    const std::map<std::string, SizeLimits> limits{{"a", {220, 80, 600, 300}}, {"b", {100, 20, 800, 900}}};
    const auto r = tree_limits_renderer(s, [&](const std::string& p) {
      const auto it = limits.find(p);
      return it == limits.end() ? SizeLimits{} : it->second;
    });
    EXPECT_EQ(r.node_limits(*s.layout.root), c.want);
  }
}

TEST(TreeLimits, OnePanelWithoutPermissionsHasNoStripAndNumbersThatAreNotAreSkipped) {
  TreeScene s("[a]");
  s.perms["a"] = {false, false, false, false};
  const float nan = std::nanf("");
  const auto r = tree_limits_renderer(
      s, [&](const std::string&) { return SizeLimits{nan, 90, nan, std::numeric_limits<float>::infinity()}; });
  EXPECT_EQ(r.node_limits(*s.layout.root), (SizeLimits{40, 90, 1e6f, 1e6f}));
  // A least size past the greatest extent is held to it.
  const auto far = tree_limits_renderer(s, [&](const std::string&) { return SizeLimits{3e38f, 0, 0, 0}; });
  EXPECT_EQ(far.node_limits(*s.layout.root), (SizeLimits{1e6f, 40, 1e6f, 40}));
}

// ---- Splits ----

TEST(TreeSplit, LeastSizesThatDoNotFitAreScaled) {
  // 300 wide with a 4-point splitter leaves 296; both children need 220: each gets 148 whatever the
  // ratio.
  for (const char* notation : {"(H r0.1 [a] | [b])", "(H r0.5 [a] | [b])", "(H r0.9 [a] | [b])", "(H f290 [a] | [b])"}) {
    SCOPED_TRACE(notation);
    TreeScene s(notation, {300, 200});
    s.every_limit = SizeLimits{220, 0, 1e6f, 1e6f};
    s.frame();
    ASSERT_NE(s.body("a"), nullptr);
    ASSERT_NE(s.body("b"), nullptr);
    EXPECT_EQ(s.body("a")->room, tr_rect(0, 26, 148, 200));
    EXPECT_EQ(s.body("b")->room, tr_rect(152, 26, 300, 200));
    EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(0, 0, 148, 200), 1, kTreeBorder));
    EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(152, 0, 300, 200), 1, kTreeBorder));
  }
}

TEST(TreeSplit, ADragStopsAtAChildsGreatestSizeAndKeepsTheKind) {
  struct Case {
    const char* layout;
    model::SplitSize want;  // the first child at its greatest width, 200 of 596
  };
  const Case cases[] = {
      {"(H r0.3 [a] | [b])", model::SplitSize::ratio(200.0f / 596.0f)},
      {"(H f180 [a] | [b])", model::SplitSize::fixed_first(200)},
      {"(H s416 [a] | [b])", model::SplitSize::fixed_second(396)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    TreeScene s(c.layout, {600, 400});
    s.limits["a"] = {40, 0, 200, 1e6f};
    s.frame();
    const float splitter = s.body("a")->room.max.x + 2;
    const auto outs = s.press_and_move({splitter, 200}, {10, 0}, 10);
    ASSERT_FALSE(s.all.empty());
    for (const TreeAction& a : s.all) {
      const auto* r = std::get_if<TreeAction::ResizeSplit>(&a.value);
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->path.empty());
      EXPECT_EQ(r->size.kind, c.want.kind);
    }
    EXPECT_EQ(s.layout.root->if_split()->size, c.want) << test::text_of(s.layout);
    EXPECT_EQ(s.body("a")->room.max.x, 200);
    s.tk.release();
    s.frame();
  }
}

TEST(TreeSplit, ArrowKeysOnAFocusedSplitterAndItsNode) {
  TreeScene s("(V r0.5 [a] | [b])", {400, 404});
  s.frame();
  const WidgetId handle = path_id(TreeScene::kDock, "split", {});
  s.once = [&](Ui& ui) { request_focus(ui, handle); };
  s.frame();
  s.tk.key(Key::ArrowDown);
  const TreeOutput& out = s.frame();
  ASSERT_EQ(out.actions.size(), 1u);
  EXPECT_EQ(out.actions[0], TreeAction(TreeAction::ResizeSplit{{}, model::SplitSize::ratio(208.0f / 400.0f)}));
  const AccessNode* n = s.tk.node(handle);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->label, "Resize panels");
  EXPECT_EQ(n->range, (std::pair<double, double>(66, 400 - 66)));  // each side keeps its strip and 40
}

// ---- Stacks ----

TEST(TreeStack, EntriesShareTheRoomByWeight) {
  // Three entries in 200 points, the middle closed: the strips take 78, the open two share 122 by
  // their weights (40, the least panel size, and 80).
  TreeScene s("{a b- c:80}", {300, 200});
  s.frame();
  const float p = 122.0f / 120.0f;
  ASSERT_NE(s.body("a"), nullptr);
  ASSERT_NE(s.body("c"), nullptr);
  EXPECT_EQ(s.body("b"), nullptr);
  EXPECT_TRUE(tree_near(s.body("a")->room.min.y, 26));
  EXPECT_TRUE(tree_near(s.body("a")->room.max.y, 26 + 40 * p));
  EXPECT_TRUE(tree_near(s.body("c")->room.min.y, 26 + 40 * p + 52));
  EXPECT_TRUE(tree_near(s.body("c")->room.max.y, 200));
  // The toggles: "−" of an open entry, "+" of a closed one, each a checkbox named by the title.
  const AccessNode* b = s.tk.node(AccessRole::Checkbox, "Title-b");
  const AccessNode* a = s.tk.node(AccessRole::Checkbox, "Title-a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->checked, true);
  EXPECT_EQ(b->checked, false);
  EXPECT_EQ(b->rect.min.x, 282);
  EXPECT_TRUE(s.tk.glyph_in(kMinus, a->rect));
  EXPECT_TRUE(s.tk.glyph_in('+', b->rect));

  // The strip below a pairs it with c, over b's closed entry: both weights change, their sum stays.
  const float bottom = s.body("a")->room.max.y;
  s.press_and_move({150, bottom - 1.5f}, {0, 5}, 2);
  ASSERT_EQ(s.all.size(), 2u);
  const auto* first = std::get_if<TreeAction::ResizeStack>(&s.all[0].value);
  const auto* second = std::get_if<TreeAction::ResizeStack>(&s.all[1].value);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->panel, "a");
  EXPECT_EQ(second->panel, "c");
  EXPECT_TRUE(tree_near(*first->height, 40 + 10 / p, 1e-3f));
  EXPECT_TRUE(tree_near(*first->height + *second->height, 120, 1e-4f));
}

TEST(TreeStack, ToggleAndTitleOfAClosedEntry) {
  TreeScene s("{a b- c}", {300, 300});
  s.apply = false;
  s.frame();
  const AccessNode* toggle = s.tk.node(AccessRole::Checkbox, "Title-b");
  ASSERT_NE(toggle, nullptr);
  const TreeOutput plus = s.click(toggle->rect.center());
  ASSERT_EQ(plus.actions.size(), 1u);
  EXPECT_EQ(plus.actions[0], TreeAction(TreeAction::SetStackOpen{"b", true}));
  const TreeOutput title = s.click({20, toggle->rect.center().y});
  ASSERT_EQ(title.actions.size(), 1u);
  EXPECT_EQ(title.actions[0], TreeAction(TreeAction::Activate{"b"}));
  EXPECT_EQ(title.focused, "b");
}

// Under rows that read from the right the toggle ends the header at its left end, where the strip's
// tabs end; the title beside it still activates the entry.
TEST(TreeStack, ToggleOfAHeaderThatReadsFromTheRight) {
  TreeScene s("{a b- c}", {300, 300});
  s.tk.from_right = true;
  s.apply = false;
  s.frame();
  const AccessNode* a = s.tk.node(AccessRole::Checkbox, "Title-a");
  const AccessNode* b = s.tk.node(AccessRole::Checkbox, "Title-b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rect.min.x, 0);
  EXPECT_EQ(a->rect.max.x, 18);
  EXPECT_EQ(b->rect.min.x, 0);
  EXPECT_TRUE(s.tk.glyph_in(kMinus, a->rect));
  EXPECT_TRUE(s.tk.glyph_in('+', b->rect));
  const TreeOutput plus = s.click(b->rect.center());
  ASSERT_EQ(plus.actions.size(), 1u);
  EXPECT_EQ(plus.actions[0], TreeAction(TreeAction::SetStackOpen{"b", true}));
  const TreeOutput title = s.click({280, b->rect.center().y});
  ASSERT_EQ(title.actions.size(), 1u);
  EXPECT_EQ(title.actions[0], TreeAction(TreeAction::Activate{"b"}));
}

// ---- Tab groups ----

TEST(TreeGroup, StripTabsBodyAndBorder) {
  TreeScene s("(H r0.5 [a *b] | [c])", {600, 400});
  s.frame();
  // Each group outlined, each strip filled, each visible body below its strip.
  EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(0, 0, 298, 400), 1, kTreeBorder));
  EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(302, 0, 600, 400), 1, kTreeBorder));
  EXPECT_TRUE(tree_has_quad(s.tk.window_quads, tr_rect(0, 0, 298, 26), kTreeStrip));
  EXPECT_TRUE(tree_has_quad(s.tk.window_quads, tr_rect(302, 0, 600, 26), kTreeStrip));
  ASSERT_NE(s.body("b"), nullptr);
  EXPECT_EQ(s.body("a"), nullptr);
  EXPECT_EQ(s.body("b")->room, tr_rect(0, 26, 298, 400));
  EXPECT_EQ(s.body("b")->clip, tr_rect(0, 26, 298, 400));
  // Tabs at their natural widths from the left, the active one selected; no overflow button.
  const AccessNode* a = s.tk.node(AccessRole::Tab, "Title-a");
  const AccessNode* b = s.tk.node(AccessRole::Tab, "Title-b");
  ASSERT_TRUE(a && b);
  const float wa = text_size(s.style.font, "Title-a").x + 24;
  EXPECT_EQ(a->rect, tr_rect(0, 0, wa, 26));
  EXPECT_EQ(b->rect.min.x, wa);
  EXPECT_EQ(b->selected, true);
  EXPECT_EQ(a->selected, false);
  EXPECT_EQ(s.tk.node(AccessRole::Button, "Panels"), nullptr);
}

TEST(TreeGroup, DrawingStepsOnTheirOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> panels;
    std::size_t active;
    Permissions perms;
    float width;
    std::function<void(TreeScene&, const std::vector<DropTarget<std::string>>&)> check;
  };
  const Case cases[] = {
      {"active equal to the panel count: nothing", {"a", "b"}, 2, {}, 300,
       [](TreeScene& s, const std::vector<DropTarget<std::string>>& targets) {
         EXPECT_TRUE(targets.empty());
         EXPECT_TRUE(s.content.bodies.empty());
         EXPECT_EQ(s.tk.node(AccessRole::Tab, "Title-a"), nullptr);
       }},
      {"one panel with every permission off: its body over all, no strip, no tab drops", {"a"}, 0,
       {false, false, false, false}, 300,
       [](TreeScene& s, const std::vector<DropTarget<std::string>>& targets) {
         ASSERT_EQ(targets.size(), 1u);
         EXPECT_TRUE(targets[0].tabs.empty());
         EXPECT_FALSE(targets[0].header);
         EXPECT_FALSE(targets[0].allow_tab);
         EXPECT_TRUE(targets[0].allow_split);
         ASSERT_NE(s.body("a"), nullptr);
         EXPECT_EQ(s.body("a")->room, tr_rect(0, 0, 300, 300));
         EXPECT_EQ(s.tk.node(AccessRole::Tab, "Title-a"), nullptr);
         EXPECT_TRUE(TestToolkit::with_color(s.tk.window_quads, kTreeStrip).empty());
         EXPECT_TRUE(TestToolkit::with_color(s.tk.window_quads, kTreeBorder).empty());
       }},
      {"one panel with one permission: strip and tab", {"a"}, 0, {false, false, true, false}, 300,
       [](TreeScene& s, const std::vector<DropTarget<std::string>>& targets) {
         ASSERT_EQ(targets.size(), 1u);
         EXPECT_EQ(targets[0].tabs.size(), 1u);
         EXPECT_NE(s.tk.node(AccessRole::Tab, "Title-a"), nullptr);
         EXPECT_EQ(s.body("a")->room, tr_rect(0, 26, 300, 300));
       }},
      {"too narrow: the active tab, the 22-point button, every panel in the target",
       {"a", "b", "c", "d", "e"}, 3, {}, 120,
       [](TreeScene& s, const std::vector<DropTarget<std::string>>& targets) {
         ASSERT_EQ(targets.size(), 1u);
         const DropTarget<std::string>& t = targets[0];
         EXPECT_EQ(t.tabs.size(), 5u);
         std::size_t usable_tabs = 0;
         for (const auto& [p, rect] : t.tabs) usable_tabs += usable(rect);
         EXPECT_GE(usable_tabs, 1u);
         EXPECT_LT(usable_tabs, 5u);
         EXPECT_NE(s.tk.node(AccessRole::Tab, "Title-d"), nullptr);
         const AccessNode* button = s.tk.node(AccessRole::Button, "Panels");
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->rect.width(), 22);
         EXPECT_EQ(button->rect.height(), 26);
         // The ellipsis centred in it.
         const toolkit_test::GlyphQuad* g = s.tk.glyph_at(kEllipsis, button->rect);
         ASSERT_NE(g, nullptr);
         EXPECT_LE(std::fabs((g->rect.min.x + g->rect.max.x) * 0.5f - button->rect.center().x), 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s("-", {c.width, 300});
    for (const auto& p : c.panels) s.perms[p] = c.perms;
    const auto targets =
        tree_step(s, [&](Ui& ui, Renderer<std::string>& r) { r.group(ui, c.panels, c.active, tr_rect(0, 0, c.width, 300)); });
    c.check(s, targets);
  }
}

TEST(TreeGroup, OverflowListInTheFitsOrder) {
  TreeScene s("[a b c d *e f g]", {150, 300});
  s.apply = false;
  s.frame();
  const AccessNode* button = s.tk.node(AccessRole::Button, "Panels");
  ASSERT_NE(button, nullptr);
  s.click(button->rect.center());
  s.frames(2);
  std::vector<std::string> listed;
  for (const AccessNode& n : s.tk.nodes) {
    if (n.role == AccessRole::Button && n.label.starts_with("Title-")) listed.push_back(n.label.substr(6));
  }
  // The fit keeps the active tab and those that fit beside it, in order; the rest are listed.
  std::vector<std::string> shown;
  for (const AccessNode& n : s.tk.nodes) {
    if (n.role == AccessRole::Tab && usable(n.rect)) shown.push_back(n.label.substr(6));
  }
  ASSERT_FALSE(listed.empty());
  std::vector<std::string> all(listed);
  all.insert(all.end(), shown.begin(), shown.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "e"), shown.end());
  const AccessNode* row = s.tk.node(AccessRole::Button, "Title-" + listed.back());
  ASSERT_NE(row, nullptr);
  const TreeOutput chosen = s.click(row->rect.center());
  ASSERT_EQ(chosen.actions.size(), 1u);
  EXPECT_EQ(chosen.actions[0], TreeAction(TreeAction::Activate{listed.back()}));
  EXPECT_EQ(chosen.focused, listed.back());
  s.frame();
  EXPECT_EQ(s.tk.node(AccessRole::Button, "Title-" + listed.front()), nullptr);  // the list closed
}

// A strip short of room for its tabs with all their padding gives up padding before it cuts a name,
// then has names that share their leading words go by the rest; a strip too short even so squeezes
// the tabs and cuts their names as before.
TEST(TreeGroup, AStripShortOfRoomKeepsNamesWholeWhileItCan) {
  const std::map<std::string, std::string> titles{
      {"a", "Properties"}, {"b", "Styles of characters"}, {"c", "Styles of paragraphs"}};
  float whole = 0, told = 0;
  {
    TestToolkit measure;
    measure.frame([&](Ui&) {
      const FontHandle font = toolkit_test::dock_style().font;
      whole = text_size(font, "Properties").x + text_size(font, "Styles of characters").x +
              text_size(font, "Styles of paragraphs").x;
      told = text_size(font, "Properties").x + text_size(font, "characters").x + text_size(font, "paragraphs").x;
    });
  }
  struct Case {
    const char* what;
    float width;
    std::vector<std::string> shown;  // the tabs' names as drawn, in order; empty: some name cut
  };
  const Case cases[] = {
      {"room for the names with 12 points beside each", whole + 36, {"Properties", "Styles of characters", "Styles of paragraphs"}},
      {"room for the shorter names with 10 points beside each", told + 30, {"Properties", "characters", "paragraphs"}},
      {"too little even so", told + 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeScene s("[a b *c]", {c.width, 300});
    s.titles = titles;
    s.apply = false;
    s.frame();
    bool cut = false;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string id(1, static_cast<char>('a' + k));
      const AccessNode* tab = s.tk.node(AccessRole::Tab, titles.at(id));
      ASSERT_NE(tab, nullptr) << id;
      cut = cut || s.tk.glyph_in(kEllipsis, tab->rect);
      if (c.shown.empty()) continue;
      // The name drawn whole: a glyph for each of its letters, no ellipsis.
      const auto glyphs = std::ranges::count_if(s.tk.glyphs, [&](const toolkit_test::GlyphQuad& q) {
        return q.rect.min.x >= tab->rect.min.x && q.rect.max.x <= tab->rect.max.x;
      });
      EXPECT_EQ(static_cast<std::size_t>(glyphs), static_cast<std::size_t>(std::ranges::count_if(c.shown[k], [](char ch) { return ch != ' '; })))
          << c.shown[k];
    }
    EXPECT_EQ(cut, c.shown.empty());
  }
}

// Squeezed tabs show a name that fits its tab whole, though it leaves less room than a cut name keeps
// beside its ellipsis; a name wider than its tab is cut and shown whole while the tab is hovered.
TEST(TreeGroup, SqueezedTabsShowTheNamesThatFitWhole) {
  struct Case {
    const char* what;
    float beyond;  // each tab's width beyond its name's
    std::vector<std::string> hover_texts;
  };
  const Case cases[] = {
      {"each tab 3 points wider than its name", 3, {}},
      {"each tab as wide as its name", 0, {"Title-a"}},
      {"each tab 2 points narrower than its name", -2, {"Title-a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float name = 0;
    {
      TestToolkit measure;  // text is measured inside a frame, with the toolkit's fonts
      measure.frame([&](Ui&) { name = text_size(toolkit_test::dock_style().font, "Title-a").x; });
    }
    TreeScene s("[a b]", {2 * (name + c.beyond), 300});
    s.apply = false;
    s.frame();
    const AccessNode* tab = s.tk.node(AccessRole::Tab, "Title-a");
    ASSERT_NE(tab, nullptr);
    EXPECT_NEAR(tab->rect.width(), name + c.beyond, 1.0f);  // the window is whole pixels wide
    s.tk.move_to(tab->rect.center());
    s.frames(2);
    EXPECT_EQ(s.tk.hover_texts, c.hover_texts);
  }
}

TEST(TreeGroup, TheHostsPartOfTheStrip) {
  struct Case {
    const char* name;
    float asked;
    float given;
  };
  const Case cases[] = {
      {"as asked", 60, 60},
      {"more than the group has: the strip right of the tabs' start", 1e9f, 300},
      {"not a number: none", std::nanf(""), 0},
      {"negative: none", -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s("[a b]", {300, 200});
    s.content.header_width = c.asked;
    s.frame();
    if (c.given == 0) {
      EXPECT_TRUE(s.content.headers.empty());
      continue;
    }
    ASSERT_EQ(s.content.headers.count("a"), 1u);
    EXPECT_EQ(s.content.headers["a"], tr_rect(300 - c.given, 0, 300, 26));
    const AccessNode* a = s.tk.node(AccessRole::Tab, "Title-a");
    ASSERT_NE(a, nullptr);
    if (c.given == 300) {
      EXPECT_FALSE(a->enabled);  // no room left for tabs
    } else {
      EXPECT_LE(a->rect.max.x, 300 - c.given);
    }
  }
}

// Rows that read from the right read the strip from its right end: the first tab there and the others
// leftwards in their order, the host's part at the left end, the overflow button left of the last tab
// shown, a floating window's grip at the right, and a drop between tabs as it reads.
TEST(TreeGroup, AStripThatReadsFromTheRight) {
  {
    TreeScene s("[a *b c]", {400, 200});
    s.tk.from_right = true;
    s.content.header_width = 40;
    s.frame();
    const AccessNode* a = s.tk.node(AccessRole::Tab, "Title-a");
    const AccessNode* b = s.tk.node(AccessRole::Tab, "Title-b");
    const AccessNode* c = s.tk.node(AccessRole::Tab, "Title-c");
    ASSERT_TRUE(a && b && c);
    const float wa = text_size(s.style.font, "Title-a").x + 24, wb = text_size(s.style.font, "Title-b").x + 24;
    EXPECT_EQ(a->rect, tr_rect(400 - wa, 0, 400, 26));
    EXPECT_EQ(b->rect, tr_rect(400 - wa - wb, 0, 400 - wa, 26));
    EXPECT_EQ(c->rect.max.x, b->rect.min.x);
    EXPECT_GE(c->rect.min.x, 40);
    EXPECT_EQ(s.content.headers["b"], tr_rect(0, 0, 40, 26));
  }
  {
    TreeScene s("[a b c d *e f g]", {150, 300});
    s.tk.from_right = true;
    s.apply = false;
    s.frame();
    const AccessNode* button = s.tk.node(AccessRole::Button, "Panels");
    ASSERT_NE(button, nullptr);
    float left = 150;
    for (const AccessNode& n : s.tk.nodes) {
      if (n.role == AccessRole::Tab && usable(n.rect)) left = std::fmin(left, n.rect.min.x);
    }
    EXPECT_EQ(button->rect.max.x, left);
    EXPECT_TRUE(tree_near(button->rect.min.x, 0)) << button->rect.min.x;  // the squeezed tabs fill the rest
  }
  {
    TreeScene s("- / [a b]@100,100,200,150");
    s.tk.from_right = true;
    s.frame();
    const AccessNode* grip = s.tk.node(AccessRole::Button, "Move to group");
    const AccessNode* a = s.tk.node(AccessRole::Tab, "Title-a");
    ASSERT_TRUE(grip && a);
    EXPECT_EQ(grip->rect, tr_rect(288, 100, 300, 126));
    EXPECT_EQ(a->rect.max.x, 288);
  }
  {
    // b dragged into [c d]'s strip left of d's centre goes after d: the end of the strip.
    TreeScene s("(H r0.5 [*a b] | [*c d])", {600, 300});
    s.tk.from_right = true;
    s.frame();
    const AccessNode* b = s.tk.node(AccessRole::Tab, "Title-b");
    const AccessNode* c = s.tk.node(AccessRole::Tab, "Title-c");
    const AccessNode* d = s.tk.node(AccessRole::Tab, "Title-d");
    ASSERT_TRUE(b && c && d);
    EXPECT_LT(d->rect.max.x, c->rect.min.x + 0.5f);
    const Pos2 from = b->rect.center();
    const Pos2 between{(c->rect.min.x + c->rect.center().x) * 0.5f, 13};  // right of d, on c's left half
    const Pos2 past{d->rect.min.x - 5, 13};
    for (const auto& [to, placement] : {std::pair{between, TreePlacement::tab("d")}, std::pair{past, TreePlacement::tab()}}) {
      TreeScene drag("(H r0.5 [*a b] | [*c d])", {600, 300});
      drag.tk.from_right = true;
      drag.hover(from);
      drag.tk.press();
      drag.frame();
      for (int i = 1; i <= 8; ++i) {
        drag.tk.move_to({from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
        drag.frame();
      }
      drag.tk.release();
      drag.frame();
      bool moved = false;
      for (const TreeAction& act : drag.all) {
        if (const auto* m = std::get_if<TreeAction::Move>(&act.value)) {
          EXPECT_EQ(m->panel, "b");
          EXPECT_TRUE(m->placement == placement);
          moved = true;
        }
      }
      EXPECT_TRUE(moved);
    }
  }
}

// ---- Floating windows ----

TEST(TreeFloating, ShownWithinItsLimitsWhileTheLayoutKeepsItsOwn) {
  TreeScene s("- / [a]@100,100,100,50");
  s.every_limit = SizeLimits{220, 80, 1e6f, 1e6f};
  s.frames(2);
  EXPECT_TRUE(s.all.empty());
  EXPECT_EQ(s.window(0).rect, (model::Rect{100, 100, 100, 50}));
  ASSERT_NE(s.body("a"), nullptr);
  EXPECT_EQ(s.body("a")->room, tr_rect(100, 126, 320, 206));
  EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(100, 100, 320, 206), 1, kTreeBorder));
  // The grip at the strip's start: 12 wide, a 10-point line in the border stroke through its middle.
  const AccessNode* grip = s.tk.node(AccessRole::Button, "Move to group");
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->rect, tr_rect(100, 100, 112, 126));
  bool line = false;
  for (const Quad& q : TestToolkit::with_color(s.tk.window_quads, kTreeBorder)) {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const Pos2& c : q.corners) {
      x0 = std::fmin(x0, c.x), x1 = std::fmax(x1, c.x), y0 = std::fmin(y0, c.y), y1 = std::fmax(y1, c.y);
    }
    // The toolkit strokes lines half a point over, to the middle of the pixel.
    line = line || (tree_near(x0, 106) && tree_near(x1, 107) && tree_near(y0, 108.5f) && tree_near(y1, 118.5f));
  }
  EXPECT_TRUE(line);
  EXPECT_EQ(s.tk.node(AccessRole::Tab, "Title-a")->rect.min.x, 112);  // the tabs after the grip
}

TEST(TreeFloating, TheGripMovesTheWindowEachFrameAndEscapeOrFocusLossPutItBack) {
  for (const bool by_escape : {true, false}) {
    SCOPED_TRACE(by_escape ? "Escape" : "focus lost");
    TreeScene s("- / [a b]@100,100,200,150");
    const auto outs = s.press_and_move({106, 113}, {5, 0}, 6);
    // Past the drag threshold the window follows: one move a frame with the running position.
    std::vector<float> xs;
    for (const TreeOutput& o : outs) {
      EXPECT_LE(o.actions.size(), 1u);
      if (o.actions.empty()) continue;
      const auto& m = std::get<TreeAction::MoveFloating>(o.actions[0].value);
      EXPECT_EQ(m.panel, "a");
      EXPECT_EQ(m.rect[2], 200);
      xs.push_back(m.rect[0]);
      EXPECT_EQ(o.dragging_window, "a");
    }
    EXPECT_EQ(xs, (std::vector<float>{110, 115, 120, 125, 130}));
    EXPECT_EQ(s.window(0).rect, (model::Rect{130, 100, 200, 150}));
    // A frame without movement still reports the window where it is.
    const TreeOutput& still = s.frame();
    ASSERT_EQ(still.actions.size(), 1u);
    EXPECT_EQ(std::get<TreeAction::MoveFloating>(still.actions[0].value).rect[0], 130);

    bool escape_seen = false;
    s.after = [&](Ui& ui) { escape_seen = ui.host().key_pressed(Key::Escape, {}); };
    if (by_escape) {
      s.tk.key(Key::Escape);
    } else {
      s.tk.focused = false;
    }
    s.tk.move_to({146, 113});
    const TreeOutput& back = s.frame();
    ASSERT_EQ(back.actions.size(), 1u);
    EXPECT_EQ(back.actions[0], TreeAction(TreeAction::MoveFloating{"a", {100, 100, 200, 150}}));
    EXPECT_EQ(escape_seen, by_escape);  // left for others
    s.after = nullptr;
    s.tk.focused = true;
    // The move is over though the button is still held.
    s.tk.move_to({156, 113});
    EXPECT_TRUE(s.frame().actions.empty());
    s.tk.release();
    const TreeOutput& released = s.frame();
    EXPECT_TRUE(released.actions.empty());
    EXPECT_FALSE(released.window_dropped);
    EXPECT_EQ(s.window(0).rect, (model::Rect{100, 100, 200, 150}));
  }
}

TEST(TreeFloating, EscapePutsBackTheLayoutsOwnRectangle) {
  // Shown 220 by 106 for its limits, stored 100 by 50: a move reports the shown size, Escape the
  // stored rectangle, so the layout is as it was before the move.
  TreeScene s("- / [a]@100,100,100,50");
  s.every_limit = SizeLimits{220, 80, 1e6f, 1e6f};
  s.press_and_move({106, 113}, {10, 0}, 2);
  ASSERT_FALSE(s.all.empty());
  EXPECT_EQ(s.all.back(), TreeAction(TreeAction::MoveFloating{"a", {120, 100, 220, 106}}));
  s.tk.key(Key::Escape);
  s.frame();
  EXPECT_EQ(s.all.back(), TreeAction(TreeAction::MoveFloating{"a", {100, 100, 100, 50}}));
  EXPECT_EQ(s.window(0).rect, (model::Rect{100, 100, 100, 50}));
}

TEST(TreeFloating, AReleaseDropsTheWindowWhereItIs) {
  TreeScene s("- / [a]@100,100,200,150");
  s.press_and_move({106, 113}, {10, 10}, 3);
  s.tk.release();
  const TreeOutput& out = s.frame();
  EXPECT_TRUE(out.actions.empty());
  ASSERT_TRUE(out.window_dropped);
  EXPECT_EQ(out.window_dropped->first, "a");
  EXPECT_EQ(out.window_dropped->second, (Pos2{136, 143}));
  EXPECT_EQ(s.window(0).rect, (model::Rect{130, 130, 200, 150}));
}

TEST(TreeFloating, AWindowWithAPanelThatMayNotMoveKeepsItsPlace) {
  TreeScene s("- / [a b]@100,100,200,150");
  s.perms["b"] = {false, true, true, true};
  s.frame();
  EXPECT_NE(s.tk.node(AccessRole::Button, "Move to group"), nullptr);  // the grip is shown
  s.press_and_move({106, 113}, {10, 0}, 5);
  EXPECT_TRUE(s.all.empty());
  EXPECT_EQ(s.tk.find(group_drag_memory_id(TreeScene::kDock)), nullptr);
}

TEST(TreeFloating, FocusRaisesTheWindowFromBehind) {
  TreeScene s("- / [a b]@100,100,200,150 / [c]@150,150,200,150");
  s.frames(2);
  const std::vector<WidgetId> areas{key_id(TreeScene::kDock, "floating", std::string("a")),
                                    key_id(TreeScene::kDock, "floating", std::string("c"))};
  std::vector<std::size_t> places;
  s.after = [&](Ui& ui) { places = area_places(ui, areas); };
  s.frame();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_LT(places[0], places[1]);  // the later window in front
  s.focus = "b";
  const TreeOutput raised = s.frame();
  s.focus.reset();
  EXPECT_EQ(raised.focused, "b");
  EXPECT_TRUE(raised.actions.empty());
  s.frame();
  EXPECT_GT(places[0], places[1]);
  // Its tab for b holds the keyboard focus: the ring inset 2 in the accent.
  const AccessNode* tab = s.tk.node(AccessRole::Tab, "Title-b");
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tab->rect.shrink(2), 1, kTreeAccent));
  // A window that comes back goes in front, as it is drawn after the others, wherever the layout
  // lists it; then the order stays the toolkit's.
  s.layout = test::layout("- / [a b]@100,100,200,150");
  s.frame();
  s.layout = test::layout("- / [c]@150,150,200,150 / [a b]@100,100,200,150");
  s.frames(3);
  EXPECT_LT(places[0], places[1]);
  // Docked panels are not raised.
  TreeScene docked("[a b]");
  docked.focus = "b";
  const TreeOutput none = docked.frame();
  EXPECT_FALSE(none.focused);
  EXPECT_TRUE(none.actions.empty());
}

// A corner grip focused by a first frame that asks for it.
void tree_focus_grip(TreeScene& s, const std::string& first) {
  const WidgetId grip = child_id(key_id(TreeScene::kDock, "floating", first), "resize");
  s.once = [grip](Ui& ui) { request_focus(ui, grip); };
  s.frames(2);
}

TEST(TreeFloating, TheCornerGrip) {
  struct Case {
    const char* name;
    const char* layout;
    std::function<void(TreeScene&)> act;
    std::vector<model::Rect> want;  // the rectangles of the frames' moves
  };
  const Case cases[] = {
      {"dragged up and left past every minimum: 40 by the strip and 20", "- / [a]@100,100,300,200",
       [](TreeScene& s) { s.press_and_move({395, 295}, {-100, -100}, 4); },
       {{100, 100, 200, 100}, {100, 100, 100, 46}, {100, 100, 40, 46}, {100, 100, 40, 46}}},
      {"a still pointer gives nothing", "- / [a]@100,100,300,200",
       [](TreeScene& s) {
         s.press_and_move({395, 295}, {10, 0}, 1);
         s.frames(3);
       },
       {{100, 100, 310, 200}}},
      {"Right once, then Up", "- / [a]@100,100,300,200",
       [](TreeScene& s) {
         tree_focus_grip(s, "a");
         s.tk.key(Key::ArrowRight);
         s.tk.key(Key::ArrowRight);  // twice in a frame counts once
         s.frame();
         s.tk.key(Key::ArrowUp);
         s.frame();
       },
       {{100, 100, 308, 200}, {100, 100, 308, 192}}},
      {"a window larger than the screen is made the screen's size", "- / [a]@0,0,2000,2000",
       [](TreeScene& s) {
         tree_focus_grip(s, "a");
         s.tk.key(Key::ArrowRight);
         s.frame();
       },
       {{0, 0, 800, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s(c.layout);
    s.style.min_panel_size = 0;
    c.act(s);
    std::vector<model::Rect> got;
    for (const TreeAction& a : s.all) got.push_back(std::get<TreeAction::MoveFloating>(a.value).rect);
    EXPECT_EQ(got, c.want);
  }
}

TEST(TreeFloating, TheCornerGripsLookAndNode) {
  TreeScene s("- / [a]@100,100,300,200");
  s.hover({395, 295});
  const AccessNode* grip = s.tk.node(AccessRole::Button, "Resize panel window");
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->rect, tr_rect(388, 288, 400, 300));
  EXPECT_EQ(s.tk.cursor, CursorShape::ResizeNwSe);
  // The 2-point accent diagonal from the grip's bottom-left to its top-right.
  bool diagonal = false;
  for (const Quad& q : TestToolkit::with_color(s.tk.window_quads, kTreeAccent)) {
    const Pos2 from = (q.corners[0] + q.corners[3]) * 0.5f, to = (q.corners[1] + q.corners[2]) * 0.5f;
    diagonal = diagonal || (tree_near(from.x, 388.5f) && tree_near(from.y, 300.5f) && tree_near(to.x, 400.5f) &&
                            tree_near(to.y, 288.5f) && tree_near(distance(q.corners[0], q.corners[3]), 2));
  }
  EXPECT_TRUE(diagonal);
  s.hover({200, 200});
  EXPECT_TRUE(TestToolkit::with_color(s.tk.window_quads, kTreeAccent).empty());
}

// A widget with the keyboard focus tells the host it holds the keyboard in every frame that draws it,
// until Escape, taken, gives the focus up; an Escape while the pointer drags that widget is the drag's.
TEST(TreeFloating, AFocusedWidgetHoldsTheKeyboardUntilEscape) {
  using Holds = std::vector<std::pair<WidgetId, bool>>;
  const WidgetId tab = key_id(TreeScene::kDock, "tab", std::string("b"));
  const WidgetId grip = child_id(key_id(TreeScene::kDock, "floating", std::string("a")), "resize");
  const WidgetId splitter = path_id(TreeScene::kDock, "split", {});
  struct Case {
    const char* name;
    const char* layout;
    WidgetId id;
    std::function<void(TreeScene&)> focus;
  };
  const Case cases[] = {
      {"a raised window's tab", "- / [a b]@100,100,200,150", tab,
       [](TreeScene& s) {
         s.focus = "b";
         s.frame();
         s.focus.reset();
       }},
      {"a window's corner grip", "- / [a]@100,100,300,200", grip, [](TreeScene& s) { tree_focus_grip(s, "a"); }},
      {"a splitter", "(V r0.5 [a] | [b])", splitter,
       [splitter](TreeScene& s) {
         s.frame();
         s.once = [splitter](Ui& ui) { request_focus(ui, splitter); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s(c.layout);
    c.focus(s);
    s.frames(2);
    EXPECT_EQ(s.tk.holds, (Holds{{c.id, true}}));
    s.tk.key(Key::Escape);
    s.frame();
    EXPECT_EQ(s.tk.holds, (Holds{{c.id, false}}));
    EXPECT_TRUE(s.tk.unconsumed.empty());  // taken: nothing behind gives the caret up as well
    s.frame();
    EXPECT_TRUE(s.tk.holds.empty());
  }

  // The focused tab dragged: Escape ends the drag, and the tab keeps the focus.
  TreeScene s("- / [a b]@100,100,200,150");
  cases[0].focus(s);
  s.frame();
  const AccessNode* node = s.tk.node(AccessRole::Tab, "Title-b");
  ASSERT_NE(node, nullptr);
  s.press_and_move(node->rect.center(), {0, 30}, 6);
  ASSERT_NE(s.tk.find(drag_memory_id(TreeScene::kDock)), nullptr);
  s.tk.key(Key::Escape);
  s.frame();
  EXPECT_EQ(s.tk.find(drag_memory_id(TreeScene::kDock)), nullptr);
  EXPECT_EQ(s.tk.holds, (Holds{{tab, true}}));
  EXPECT_EQ(s.layout, test::layout("- / [a b]@100,100,200,150"));
}

// ---- The frame ----

TEST(TreeFrame, InvalidLayoutsAndStylesDrawNothingAndEndADrag) {
  struct Case {
    const char* name;
    const char* layout;
    std::function<void(DockStyle&)> spoil;
    model::DockError want;
  };
  const Case cases[] = {
      {"a panel twice", "(H r0.5 [a b] | [c a])", {}, model::DockError::DuplicatePanel},
      {"a header height of 0", "[a b]", [](DockStyle& s) { s.header_height = 0; }, model::DockError::InvalidNumber},
      {"a negative splitter", "[a b]", [](DockStyle& s) { s.splitter_width = -1; }, model::DockError::InvalidNumber},
      {"a font size not a number", "[a b]", [](DockStyle& s) { s.font.size = std::nanf(""); },
       model::DockError::InvalidNumber},
      {"a border over 4096", "[a b]", [](DockStyle& s) { s.border.width = 4097; }, model::DockError::InvalidNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeScene s("(H r0.5 [a b] | [c d])");
    s.apply = false;
    // A panel drag under way.
    s.press_and_move({30, 13}, {10, 0}, 2);
    ASSERT_NE(s.tk.find(drag_memory_id(TreeScene::kDock)), nullptr);
    s.layout = test::layout(c.layout);
    if (c.spoil) c.spoil(s.style);
    Pos2 cursor_after;
    s.after = [&](Ui& ui) { cursor_after = ui.cursor(); };
    const TreeOutput& out = s.frame();
    EXPECT_EQ(out.error, c.want);
    EXPECT_TRUE(out.actions.empty());
    EXPECT_TRUE(s.tk.window_quads.empty());
    EXPECT_TRUE(s.tk.nodes.empty());
    EXPECT_EQ(cursor_after, (Pos2{0, 0}));  // no room taken
    EXPECT_EQ(s.tk.find(drag_memory_id(TreeScene::kDock)), nullptr);
  }
  TreeScene zero("[a b]");
  zero.style.splitter_width = -0.0f;
  EXPECT_FALSE(zero.frame().error);
}

TEST(TreeFrame, TheRegionIsRoundedTo32ndsOfAPoint) {
  TreeScene s("[a]");
  s.room = tr_rect(0.01f, 0.01f, 100.02f, 80.02f);
  s.frame();
  EXPECT_TRUE(tree_has_quad(s.tk.window_quads, tr_rect(0, 0, 100.03125f, 26), kTreeStrip));
  EXPECT_TRUE(tree_has_outline(s.tk.window_quads, tr_rect(0, 0, 100.03125f, 80.03125f), 1, kTreeBorder));
}

TEST(TreeFrame, AnEmptyLayoutTakesNoRoomAndTheTreeTakesAllOfIt) {
  for (const bool empty : {true, false}) {
    TreeScene s(empty ? "-" : "[a]");
    Pos2 cursor_after;
    s.after = [&](Ui& ui) { cursor_after = ui.cursor(); };
    const TreeOutput& out = s.frame();
    EXPECT_FALSE(out.error);
    if (empty) {
      EXPECT_TRUE(s.tk.window_quads.empty());
      EXPECT_EQ(cursor_after, (Pos2{0, 0}));
    } else {
      EXPECT_GE(cursor_after.y, 600);
    }
  }
}

TEST(TreeFrame, APanelDragAcrossTheWholeSurface) {
  // Onto a floating window's strip, and onto a docked group's edge; a press on a body focuses it.
  TreeScene s("(H r0.5 [a b] | [c]) / [d]@500,300,200,150");
  s.apply = false;
  s.frame();
  const AccessNode* d = s.tk.node(AccessRole::Tab, "Title-d");
  ASSERT_NE(d, nullptr);
  s.press_and_move({30, 13}, {(d->rect.max.x + 5 - 30) / 20, (313 - 13) / 20.0f}, 20);
  s.tk.release();
  const TreeOutput& strip = s.frame();
  ASSERT_EQ(strip.actions.size(), 1u);
  EXPECT_EQ(strip.actions[0], TreeAction(TreeAction::Move{"a", "d", TreePlacement::tab()}));
  s.press_and_move({30, 13}, {(410 - 30) / 20.0f, (200 - 13) / 20.0f}, 20);
  s.tk.release();
  const TreeOutput& edge = s.frame();
  ASSERT_EQ(edge.actions.size(), 1u);
  EXPECT_EQ(edge.actions[0], TreeAction(TreeAction::Move{"a", "c", TreePlacement::split(model::Zone::Left)}));
  // A floating group takes no side split: its edge joins it.
  s.press_and_move({30, 13}, {(505 - 30) / 20.0f, (400 - 13) / 20.0f}, 20);
  s.tk.release();
  const TreeOutput& side = s.frame();
  ASSERT_EQ(side.actions.size(), 1u);
  EXPECT_EQ(side.actions[0], TreeAction(TreeAction::Move{"a", "d", TreePlacement::split(model::Zone::Center)}));
  const TreeOutput& pressed = s.click({600, 500});
  EXPECT_TRUE(pressed.actions.empty());
  s.hover({600, 400});
  s.tk.press();
  EXPECT_EQ(s.frame().focused, "d");
  s.tk.release();
  s.frame();
}

// ---- Bounds, under the sanitizers ----

// A balanced tree of `leaves` one-panel groups, splits alternating their axis.
model::Node<std::string> tree_balanced(int first, int leaves, int depth) {
  if (leaves == 1) return model::Node<std::string>::tabs({"p" + std::to_string(first)});
  const int half = leaves / 2;
  return model::Node<std::string>::split(depth % 2 ? model::SplitAxis::Vertical : model::SplitAxis::Horizontal,
                                         model::SplitSize::ratio(0.5f), tree_balanced(first, half, depth + 1),
                                         tree_balanced(first + half, leaves - half, depth + 1));
}

TEST(TreeBounds, LargestLayoutsInTinyAndHugeRegions) {
  TreeScene s("-");
  s.layout.root = tree_balanced(0, 4096, 0);
  ASSERT_TRUE(s.layout.validate());
  for (const Rect room : {tr_rect(0, 0, 1, 1), tr_rect(0, 0, 1e6f, 1e6f), tr_rect(-5e5f, 0, 5e5f, 600)}) {
    s.room = room;
    s.content.bodies.clear();
    s.frames(2);
    EXPECT_FALSE(s.out.error);
    for (const auto& [p, b] : s.content.bodies) EXPECT_TRUE(b.room.is_finite());
  }
  // Every panel with limits that are not numbers; a splitter drag stays finite.
  TreeScene nan("(H r0.5 [a] | (V r0.5 [b] | {c d}))", {600, 400});
  nan.every_limit = SizeLimits{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};
  nan.press_and_move({300, 200}, {10, 0}, 3);
  ASSERT_FALSE(nan.all.empty());
  for (const TreeAction& a : nan.all) {
    const auto& r = std::get<TreeAction::ResizeSplit>(a.value);
    EXPECT_TRUE(std::isfinite(r.size.value));
  }
}

TEST(TreeBounds, ManyPanelsInOneGroupAndManyWindows) {
  TreeScene wide("-");
  std::vector<std::string> many;
  for (int i = 0; i < 4096; ++i) many.push_back("p" + std::to_string(i));
  wide.layout.root = model::Node<std::string>::tabs(many, 4000);
  wide.frames(2);
  EXPECT_FALSE(wide.out.error);
  EXPECT_NE(wide.tk.node(AccessRole::Tab, "Title-p4000"), nullptr);
  EXPECT_NE(wide.tk.node(AccessRole::Button, "Panels"), nullptr);

  TreeScene windows("-");
  for (int i = 0; i < 1000; ++i) {
    windows.layout.floating.push_back({{"w" + std::to_string(i)}, 0, {float(i % 50) * 10, float(i / 50) * 20, 120, 80}});
  }
  ASSERT_TRUE(windows.layout.validate());
  windows.frames(2);
  EXPECT_EQ(windows.content.bodies.size(), 1000u);
  windows.focus = "w3";
  EXPECT_EQ(windows.frame().focused, "w3");
}

}  // namespace
}  // namespace qv::docking
