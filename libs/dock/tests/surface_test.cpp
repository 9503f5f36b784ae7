// The dock surface's widgets in a real toolkit context driven frame by frame: the splitter handle,
// the tab widget, tabs with their context menu, and panel drags from press to drop with their preview
// in the draw data, through a test host that draws tabs and registers the drop targets itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dock/resize.hpp"
#include "dock/surface.hpp"
#include "dock/tabs.hpp"
#include "dock/tests/dock_toolkit.hpp"

namespace qv::docking {
namespace {

using toolkit_test::Quad;
using toolkit_test::TestToolkit;
using SurfaceLayout = model::Layout<std::string>;
using SurfaceNode = model::Node<std::string>;
using SurfaceAction = model::Action<std::string>;
using SurfacePlacement = model::Placement<std::string>;
using SurfaceOutput = DockOutput<std::string>;

// Tests pick the accent's shapes out of the draw data by this colour.
const Color kSurfaceAccent = toolkit_test::kTestAccent;

// Takes two corners, whereas `model::Rect` holds x, y, width and height; `to_xywh` turns the one
// into the other.
Rect sf_rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

DockStyle surface_style() { return toolkit_test::dock_style(); }

bool surface_has_outline(const std::vector<Quad>& quads, const Rect& r, float width) {
  return TestToolkit::has_outline(quads, r, width);
}

bool surface_has_quad(const std::vector<Quad>& quads, const Rect& r) { return TestToolkit::has_quad(quads, r); }

class SurfaceContent : public DockContent<std::string> {
 public:
  void body(Ui&, const std::string&) override {}
  // Records the call and draws no items, so a test can tell that the host was asked for its part
  // of the menu.
  void panel_menu(Ui&, const std::string& panel) override { menus.push_back(panel); }
  std::vector<std::string> menus;
};

std::string surface_title(const std::string& panel) { return "Title " + panel; }

// ---- The splitter handle ----

struct HandleScene {
  TestToolkit tk;
  ResizeHandle handle;
  // Runs once, at the start of the next frame and ahead of the handle, for calls that need a `Ui`.
  std::function<void(Ui&)> before;

  HandleScene() {
    // The value lies 50 above the lower end of the range and 150 below the upper one. The split is
    // vertical, so the handle is a bar 400 wide and 4 high.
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
      // Cleared after its one run, so a focus request does not repeat in later frames.
      before = nullptr;
      out = handle.show(ui);
    });
    return out;
  }
  void focus() {
    before = [this](Ui& ui) { request_focus(ui, handle.id); };
  }
};

// The handle only reports a change and does not store it. The scene never adds the delta to
// `value`, so each frame below starts from 150 again.
TEST(ResizeHandle, KeysAndAccessibilityRequests) {
  HandleScene s;
  s.focus();
  // The request for focus gets a frame of its own before the first key arrives.
  s.frame();
  s.tk.key(Key::ArrowDown);
  EXPECT_EQ(s.frame().delta, 8);
  EXPECT_TRUE(s.tk.unconsumed.empty());
  s.tk.key(Key::ArrowUp);
  s.tk.key(Key::ArrowDown);
  // One step down and one up give 8 - 8 = 0, and a sum of 0 does not count as a change.
  const ResizeHandle::Shown both = s.frame();
  EXPECT_EQ(both.delta, 0);
  EXPECT_FALSE(both.response.changed);
  // Pressed twice in one frame, a key counts once; keys across the axis are not the handle's.
  s.tk.key(Key::ArrowDown);
  s.tk.key(Key::ArrowDown);
  s.tk.key(Key::ArrowLeft);
  EXPECT_EQ(s.frame().delta, 8);
  // The key across the axis is left unconsumed for whoever else wants it.
  EXPECT_EQ(s.tk.unconsumed, std::vector<Key>{Key::ArrowLeft});

  s.tk.request(77, {AccessRequest::Kind::SetValue, 500});
  const ResizeHandle::Shown set = s.frame();
  EXPECT_EQ(set.delta, 150);  // 300, the end of the range, less the value 150
  EXPECT_TRUE(set.response.changed);
  s.tk.request(77, {AccessRequest::Kind::Increment});
  s.tk.request(77, {AccessRequest::Kind::Increment});
  s.tk.request(77, {AccessRequest::Kind::Decrement});
  // Accessibility requests add up one by one, unlike repeated presses of a key: 8 + 8 - 8 = 8.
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

// Each case spoils one field of a working handle. The handle then has to ignore the pointer, keys
// and accessibility requests together, and paint nothing.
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
    // Inside the unspoilt handle, which spans 200 to 204 down the screen, so a handle that stayed
    // enabled would report the hover.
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
  // Pointer positions are in screen points, while the handle answers in the layer's own units,
  // which are twice as large.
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
  // The delta is the movement since the last frame, not since the press: 2 points at scale 2 make
  // 1, where the whole drag would make 6.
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

TEST(TabWidget, ANarrowTabCutsItsNameAtTheEnd) {
  TestToolkit tk;
  const FontHandle font{nullptr, 13.0f};
  tk.frame([&](Ui&) {
    const std::string name = "Paragraph Styles";
    const float whole = text_size(font, name).x;
    const float ellipsis = text_size(font, "\xE2\x80\xA6").x;
    struct Case {
      const char* name;
      std::string text;
      float width;
      std::string expected;
    };
    // Widths are measured from the expected text plus half a point, so the cut has to land exactly
    // there. In "no space before the ellipsis" the width even has room for the space, yet it is
    // dropped. With no room at all a name still yields the ellipsis, and just an empty name yields
    // nothing.
    const Case cases[] = {
        {"fits", name, whole, name},
        {"cut at the end", name, text_size(font, "Paragraph Sty\xE2\x80\xA6").x + 0.5f, "Paragraph Sty\xE2\x80\xA6"},
        {"no space before the ellipsis", name, text_size(font, "Paragraph \xE2\x80\xA6").x + 0.5f, "Paragraph\xE2\x80\xA6"},
        {"room for the ellipsis alone", name, ellipsis, "\xE2\x80\xA6"},
        {"no room at all", name, 0.0f, "\xE2\x80\xA6"},
        {"a cut never splits a character", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", text_size(font, "\xC3\xA9\xC3\xA9\xE2\x80\xA6").x,
         "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
        {"empty", "", 0.0f, ""},
    };
    // A right-to-left name in display order begins at its right end: the cut keeps that end, the
    // ellipsis goes before it, and no mark is parted from its letter.
    const std::string arabic = "\xEF\xBB\xBB \xEF\xBB\x92\xEF\xBB\xA0\xEF\xBB\xA3";  // "ﻻ ﻒﻠﻣ"
    // Each letter is followed by its mark as a character of its own. The cut leaves room for the
    // last pair, so the kept part must begin with a letter, never with the mark before it.
    const std::string marked = "\xD9\x85\xD9\x8E\xD9\x84\xD9\x8E";  // meem fatha lam fatha
    const Case from_right[] = {
        {"fits", arabic, text_size(font, arabic).x, arabic},
        {"cut at the left", arabic, text_size(font, "\xE2\x80\xA6\xEF\xBB\x92\xEF\xBB\xA0\xEF\xBB\xA3").x + 0.5f,
         "\xE2\x80\xA6\xEF\xBB\x92\xEF\xBB\xA0\xEF\xBB\xA3"},
        {"no space after the ellipsis", "abc def", text_size(font, "\xE2\x80\xA6 def").x + 0.5f, "\xE2\x80\xA6" "def"},
        {"no room at all", arabic, 0.0f, "\xE2\x80\xA6"},
        {"a mark stays with its letter", marked, text_size(font, "\xE2\x80\xA6\xD9\x84\xD9\x8E").x + 0.5f,
         "\xE2\x80\xA6\xD9\x84\xD9\x8E"},
    };
    for (const Case& c : from_right) {
      // The last argument asks for the cut at the left, which keeps the end of the string.
      const std::string got = fit_text(font, c.text, c.width, true);
      EXPECT_EQ(got, c.expected) << c.name;
    }
    for (const Case& c : cases) {
      const std::string got = fit_text(font, c.text, c.width);
      EXPECT_EQ(got, c.expected) << c.name;
      // A lone ellipsis is returned even when it is wider than the tab, so the width is checked
      // just for results longer than its three bytes.
      if (got.size() > std::string_view("\xE2\x80\xA6").size()) {
        EXPECT_LE(text_size(font, got).x, c.width) << c.name;
      }
    }
  });
}

// Tabs of a strip whose cuts would read alike show the words that tell them apart: Italian's
// "Stili di paragrafo" and "Stili di carattere" both cut to "Stili di…".
TEST(TabWidget, CutsThatReadAlikeShowTheWordsThatDiffer) {
  TestToolkit tk;
  const FontHandle font{nullptr, 13.0f};
  tk.frame([&](Ui&) {
    const std::string ellipsis = "\xE2\x80\xA6";
    // Room for the first word and an ellipsis, so a plain cut turns both "Stili di paragrafo" and
    // "Stili di carattere" into "Stili…".
    const float narrow = text_size(font, "Stili " + ellipsis).x + 0.5f;
    const auto plain = [](std::string t) { return RichText{std::move(t), Color{}, false}; };
    struct Case {
      const char* name;
      std::vector<RichText> texts;
      std::vector<std::string> expected;
    };
    // Where two cuts would be equal, the shared leading words "Stili di" go and the rest is fitted
    // instead; a short rest such as "a" gets the ellipsis in front. Names that are equal in full,
    // or share no whole word, keep their ordinary cut, since nothing better can be shown.
    const Case cases[] = {
        {"two alike",
         {plain("Stili di paragrafo"), plain("Pagine"), plain("Stili di carattere")},
         {fit_text(font, "paragrafo", narrow), "Pagine", fit_text(font, "carattere", narrow)}},
        {"the rest after the ellipsis where it fits",
         {plain("Stili di a"), plain("Stili di b")},
         {ellipsis + "a", ellipsis + "b"}},
        {"one cut alone keeps its start", {plain("Stili di paragrafo"), plain("Pagine")}, {"Stili" + ellipsis, "Pagine"}},
        {"the same name twice", {plain("Stili di paragrafo"), plain("Stili di paragrafo")}, {"Stili" + ellipsis, "Stili" + ellipsis}},
        {"no whole word shared", {plain("Stilisticoabc"), plain("Stilisticoxyz")},
         {fit_text(font, "Stilisticoabc", narrow), fit_text(font, "Stilisticoxyz", narrow)}},
        {"right to left kept", {RichText{"Stili di paragrafo", Color{}, true}, RichText{"Stili di carattere", Color{}, true}},
         {fit_text(font, "Stili di paragrafo", narrow, true), fit_text(font, "Stili di carattere", narrow, true)}},
    };
    for (const Case& c : cases) {
      const std::vector<float> widths(c.texts.size(), narrow);
      EXPECT_EQ(fit_tab_texts(font, c.texts, widths), c.expected) << c.name;
    }
    // The first case again without `fit_text` supplying the expected value: the shown names must
    // differ, begin with the word that tells them apart and stay within the width.
    const std::vector<RichText> alike{plain("Stili di paragrafo"), plain("Stili di carattere")};
    const std::vector<std::string> shown = fit_tab_texts(font, alike, std::vector<float>(2, narrow));
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_TRUE(shown[0].starts_with("par")) << shown[0];
    for (const std::string& t : shown) EXPECT_LE(text_size(font, t).x, narrow) << t;
  });
}

// The names a strip short of room gives its tabs: the words two names share, or in names written
// without spaces their shared ending, are left out; names without such a partner, the same name twice,
// Latin names that merely end alike and right-to-left names have none.
TEST(TabWidget, ShorterNamesLeaveOutWhatTwoNamesShare) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const auto plain = [](std::string t) { return RichText{std::move(t), Color{}, false}; };
  struct Case {
    const char* name;
    std::vector<RichText> texts;
    std::vector<std::string> expected;
  };
  // An empty string means that there is no shorter name. Shared leading words are dropped without
  // a trace, while a shared ending is replaced by an ellipsis: in the Japanese row two characters
  // stay and the four in common go. An ending of a single shared character is too short to count.
  const Case cases[] = {
      {"French words shared",
       {plain("Propri\u00E9t\u00E9s"), plain("Styles de caract\u00E8re"), plain("Styles de paragraphe")},
       {"", "caract\u00E8re", "paragraphe"}},
      {"Japanese ending shared",
       {plain("\u30DA\u30FC\u30B8"), plain("\u6BB5\u843D\u30B9\u30BF\u30A4\u30EB"),
        plain("\u6587\u5B57\u30B9\u30BF\u30A4\u30EB")},
       {"", "\u6BB5\u843D" + ellipsis, "\u6587\u5B57" + ellipsis}},
      {"Chinese ending of two", {plain("\u6BB5\u843D\u6837\u5F0F"), plain("\u5B57\u7B26\u6837\u5F0F")},
       {"\u6BB5\u843D" + ellipsis, "\u5B57\u7B26" + ellipsis}},
      {"one character alike is no ending", {plain("\u30DA\u30FC\u30B8"), plain("\u30EC\u30A4\u30E4\u30FC")}, {"", ""}},
      {"Latin endings kept", {plain("Seiten"), plain("Ebenen"), plain("Absatzformate"), plain("Zeichenformate")},
       {"", "", "", ""}},
      {"the same name twice", {plain("Styles de x"), plain("Styles de x")}, {"", ""}},
      {"no whole word shared", {plain("Stilisticoabc"), plain("Stilisticoxyz")}, {"", ""}},
      {"right to left kept", {RichText{"Stili di a", Color{}, true}, RichText{"Stili di b", Color{}, true}}, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(told_apart_names(c.texts), c.expected) << c.name;
}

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
    // A variable of its own, because `show_at` may write to it: an unusable rectangle comes back
    // as an empty `Rect`.
    Rect rect = c.rect;
    bool painted = false;
    Response r;
    // Both results are reset at each pass, so the checks below speak of the second frame, by which
    // time the focus asked for in the first can show.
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
      // The ring is inset by 2 on each side, so a tab 4 points high leaves 4 - 2 * 2 = 0 for it.
      // That is why the case from 10 to 14 is usable and yet has no ring.
      EXPECT_TRUE(surface_has_outline(ring, c.rect.shrink(2), 1));
    }
    const AccessNode* n = tk.node(501);
    // Even a tab that cannot be drawn keeps its accessibility node, marked as disabled.
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, AccessRole::Tab);
    EXPECT_EQ(n->label, "Pages");
    EXPECT_EQ(n->enabled, c.usable);
  }
}

// ---- Tabs and their menu ----

struct MenuScene {
  TestToolkit tk;
  DockStyle style = surface_style();
  SurfaceContent content;
  SurfaceLayout layout;
  Permissions own;  // the tab's panel
  Rect group = sf_rect(100, 100, 400, 400);
  SurfaceOutput out;
  static constexpr WidgetId kDock = 0xD0C4;

  // Tab a is the one drawn; b and c exist only in the layout, as places it may be moved to.
  MenuScene() { layout.root = SurfaceNode::tabs({"a", "b", "c"}); }
  float tab_width = 80;
  // Sits in the group's top left corner: with the default width it spans 100 to 180 across and 100
  // to 126 down.
  Rect tab_rect() const { return {group.min, {group.min.x + tab_width, group.min.y + 26}}; }
  // A new `Renderer` is made for each frame, so an open menu can last only through state kept in
  // the toolkit's context. The actions it reports are not applied to `layout`. The returned
  // reference is to `out`, which the next frame overwrites.
  const SurfaceOutput& frame() {
    tk.frame([&](Ui& ui) {
      const DockArea<std::string> area{{}, std::nullopt, kDock};
      Renderer<std::string> r(area, layout, style, surface_title,
                              [&](const std::string& p) { return p == "a" ? own : Permissions{}; }, {}, content);
      r.tab(ui, "a", tab_rect(), true, group);
      out = r.output;
    });
    return out;
  }
  void open_menu() {
    tk.move_to(tab_rect().center());
    frame();
    tk.press_secondary();
    frame();
    tk.release_secondary();
    // The menu is opened by the release; two further frames let it take its place and report its
    // items.
    frame();
    frame();
    frame();
  }
  // A real click on the menu item labelled so: move, press, release, each a frame.
  bool click(std::string_view label) {
    // Looks among the items of the latest frame, so the menu must already be open; an item that is
    // not shown gives false.
    const AccessNode* n = tk.node(AccessRole::Button, label);
    if (n == nullptr) return false;
    // The centre is read here, before the next frame replaces the nodes `n` points into.
    tk.move_to(n->rect.center());
    frame();
    frame();
    tk.press();
    frame();
    tk.release();
    frame();
    return true;
  }
  bool shows(std::string_view label) const { return tk.node(AccessRole::Button, label) != nullptr; }
};

// A tab too narrow for its name shows it whole as its hover text; one that shows it whole has none.
// A name that fits the tab is shown whole, even where it leaves less than the room a cut name keeps
// beside its ellipsis.
TEST(TabMenu, CutNameHoverText) {
  struct Case {
    const char* name;
    float width;  // NaN: the name's own width and `beyond` more
    bool hovered;
    std::vector<std::string> texts;
    float beyond = 0;
  };
  // Marks the rows whose width has to be measured. Those that follow bracket the limit: 3 points
  // more than the name shows it whole, 1 point more already counts as cut and brings the hover
  // text.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"whole name, hovered", 80, true, {}},
      {"cut name, hovered", 30, true, {"Title a"}},
      {"cut name, not hovered", 30, false, {}},
      {"a name that just fits, hovered", nan, true, {}, 3},
      {"a name that would touch the edges, hovered", nan, true, {"Title a"}, 1},
      {"a name wider than the tab, hovered", nan, true, {"Title a"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuScene s;
    s.tab_width = c.width;
    // "Title a" is what `surface_title` returns for the drawn tab, so the width is that of the
    // very name shown.
    if (std::isnan(c.width)) s.tk.frame([&](Ui&) { s.tab_width = text_size(s.style.font, "Title a").x + c.beyond; });
    s.tk.move_to(c.hovered ? s.tab_rect().center() : Pos2{10, 10});
    s.frame();
    s.frame();
    EXPECT_EQ(s.tk.hover_texts, c.texts);
  }
}

TEST(TabMenu, ItemsFollowThePermissions) {
  struct Case {
    const char* name;
    Permissions perms;
    bool float_item, group_item, close_item;
  };
  // The four flags are, in order, whether the panel may move, float, close and take tabs. Floating
  // needs the first two together.
  const Case cases[] = {
      {"all off: only the host's items", {false, false, false, false}, false, false, false},
      {"movable, not floatable", {true, false, true, true}, false, true, true},
      {"movable and floatable, not closable", {true, true, false, true}, true, true, false},
      {"all on", {}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuScene s;
    s.own = c.perms;
    s.open_menu();
    EXPECT_FALSE(s.content.menus.empty());  // the host's items first, whatever the permissions
    EXPECT_EQ(s.shows("Float panel"), c.float_item);
    EXPECT_EQ(s.shows("Move to group"), c.group_item);
    EXPECT_EQ(s.shows("Close panel"), c.close_item);
  }
}

TEST(TabMenu, ClickActivatesAndMenuItemsMakeActions) {
  MenuScene s;
  s.tk.move_to(s.tab_rect().center());
  s.frame();
  s.tk.press();
  s.frame();
  s.tk.release();
  const SurfaceOutput& clicked = s.frame();
  // The action appears in the frame of the release and not in that of the press.
  ASSERT_EQ(clicked.actions.size(), 1u);
  EXPECT_EQ(clicked.actions[0], SurfaceAction(SurfaceAction::Activate{"a"}));
  EXPECT_EQ(clicked.focused, "a");
  // The active tab is painted with the highlight fill.
  EXPECT_TRUE(surface_has_quad(TestToolkit::with_color(s.tk.window_quads, s.style.highlight_fill), s.tab_rect()));

  s.open_menu();
  ASSERT_TRUE(s.click("Close panel"));
  ASSERT_EQ(s.out.actions.size(), 1u);
  EXPECT_EQ(s.out.actions[0], SurfaceAction(SurfaceAction::Close{"a"}));
  // The click is reported while the menu is still up, so one more frame is needed to see it gone.
  s.frame();
  EXPECT_FALSE(s.shows("Close panel"));  // the menu closed

  // The close above was only reported and never applied, so tab a is still there to open a second
  // menu on.
  s.open_menu();
  const AccessNode* group = s.tk.node(AccessRole::Button, "Move to group");
  ASSERT_NE(group, nullptr);
  s.tk.move_to(group->rect.center());
  // The submenu opens by hovering over its item, which takes a few frames.
  for (int i = 0; i < 4; ++i) s.frame();
  // The other panels that take tabs, in the layout's order.
  EXPECT_EQ(s.tk.node(AccessRole::Button, "Title a"), nullptr);
  ASSERT_NE(s.tk.node(AccessRole::Button, "Title b"), nullptr);
  ASSERT_TRUE(s.click("Title c"));
  ASSERT_EQ(s.out.actions.size(), 1u);
  // Without a `before` key the panel goes to the end of the group that holds c.
  EXPECT_EQ(s.out.actions[0], SurfaceAction(SurfaceAction::Move{"a", "c", SurfacePlacement::tab()}));
}

// With no other panel to join, the item stays in the menu but lists nothing, not even the panel
// itself, and hovering over it yields no action.
TEST(TabMenu, EmptyMoveToGroup) {
  MenuScene s;
  s.layout.root = SurfaceNode::tabs({"a"});
  s.open_menu();
  const AccessNode* group = s.tk.node(AccessRole::Button, "Move to group");
  ASSERT_NE(group, nullptr);
  s.tk.move_to(group->rect.center());
  for (int i = 0; i < 4; ++i) s.frame();
  EXPECT_TRUE(s.shows("Move to group"));
  EXPECT_EQ(s.tk.node(AccessRole::Button, "Title a"), nullptr);
  EXPECT_TRUE(s.out.actions.empty());
}

TEST(TabMenu, FloatRectangleStaysOnTheScreen) {
  struct Case {
    const char* name;
    Rect group;
    model::Rect want;
    SizeLimits limits{};
  };
  // The group's rectangle is shifted by 24, sized to the limits and kept on the 800 by 600 screen.
  // In the second row 700 + 24 + 100 passes 800, so x falls back to 700, and y likewise to 500. In
  // the last, 200 by 600 becomes 250 by 300, as the limits are the least width and height followed
  // by the greatest.
  const Case cases[] = {
      {"moved 24 right and down", sf_rect(100, 100, 300, 250), {124, 124, 200, 150}},
      {"at the bottom-right corner", sf_rect(700, 500, 800, 600), {700, 500, 100, 100}},
      {"larger than the screen", sf_rect(0, 0, 1000, 700), {0, 0, 800, 600}},
      {"within the float limits", sf_rect(100, 0, 300, 600), {124, 24, 250, 300}, SizeLimits{250, 0, 1e6f, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuScene s;
    s.group = c.group;
    s.style.float_limits = c.limits;
    s.open_menu();
    ASSERT_TRUE(s.click("Float panel"));
    ASSERT_EQ(s.out.actions.size(), 1u);
    EXPECT_EQ(s.out.actions[0], SurfaceAction(SurfaceAction::Float{"a", c.want}));
  }
}

// A list of every panel draws only the rows in view.
TEST(TabMenu, MoveToGroupDrawsOnlyVisibleRows) {
  MenuScene s;
  std::vector<std::string> many;
  for (int i = 0; i < 4096; ++i) many.push_back("p" + std::to_string(i));
  // The tab drawn is always a's, so a has to be among the panels of the layout.
  many[0] = "a";
  s.layout.root = SurfaceNode::tabs(many);
  s.open_menu();
  const AccessNode* group = s.tk.node(AccessRole::Button, "Move to group");
  ASSERT_NE(group, nullptr);
  s.tk.move_to(group->rect.center());
  for (int i = 0; i < 4; ++i) s.frame();
  int rows = 0;
  // Adds 1 for each label that matches; the tab's own "Title a" is not counted.
  for (const AccessNode& n : s.tk.nodes) rows += n.label.starts_with("Title p");
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 40);  // 360 points of rows, and the one the clipper measures
}

// The menu's windows that may scroll are the host's (which decides their scrollbar's side), and a host
// whose rows read from the right gets the buttons' text at their right edge.
TEST(TabMenu, TheHostPlacesScrollbarsAndRowsFromTheRightEndAtTheRight) {
  for (const bool from_right : {false, true}) {
    SCOPED_TRACE(from_right);
    MenuScene s;
    // More than a hundred panels make the list of groups long enough to scroll.
    std::vector<std::string> many{"a"};
    for (int i = 0; i < 100; ++i) many.push_back("p" + std::to_string(i));
    s.layout.root = SurfaceNode::tabs(many);
    s.tk.from_right = from_right;
    s.open_menu();
    EXPECT_GT(s.tk.scrolling_popups, 0);
    const AccessNode* item = s.tk.node(AccessRole::Button, "Float panel");
    ASSERT_NE(item, nullptr);
    // The row's glyphs may reach past its rectangle's top and bottom.
    const Rect row{{item->rect.min.x - 1, item->rect.min.y - 8}, {item->rect.max.x + 1, item->rect.max.y + 8}};
    // The text's position is judged by its first letter, looked up among the glyphs drawn inside
    // the row.
    const toolkit_test::GlyphQuad* first = s.tk.glyph_at('F', row);
    ASSERT_NE(first, nullptr);
    // The text starts and ends where the row's content does, half the item spacing inside the row.
    const float text = text_size(s.style.font, "Float panel").x;
    const float inside = std::floor(ImGui::GetStyle().ItemSpacing.x * 0.5f);
    if (from_right) {
      // A row read from the right ends at its right edge less the inset, so its first letter
      // starts a whole text width before that point.
      EXPECT_NEAR(first->rect.min.x, item->rect.max.x - inside - text, 2.0f);
    } else {
      EXPECT_NEAR(first->rect.min.x, item->rect.min.x + inside, 2.0f);
    }
    const AccessNode* group = s.tk.node(AccessRole::Button, "Move to group");
    ASSERT_NE(group, nullptr);
    EXPECT_GT(s.tk.submenus, 0) << "the host draws the submenu";
    s.tk.move_to(group->rect.center());
    // Taken before the submenu has opened, so that the rise checked below comes from the list of
    // groups.
    const int before = s.tk.scrolling_children;
    for (int i = 0; i < 4; ++i) s.frame();
    const AccessNode* listed = s.tk.node(AccessRole::Button, "Title p0");
    ASSERT_NE(listed, nullptr);
    EXPECT_GT(s.tk.scrolling_children, before) << "the list of groups";
    // The list's rows reach half the item spacing past its window at both ends; their text stays
    // inside (its first letter was cut).
    const Rect wide{{listed->rect.min.x - 1, listed->rect.min.y - 8}, {listed->rect.max.x + 1, listed->rect.max.y + 8}};
    const toolkit_test::GlyphQuad* t = s.tk.glyph_at('T', wide);
    ASSERT_NE(t, nullptr);
    // One-sided on purpose: the text may begin further inside the row, but not beyond its end,
    // where the list's window would cut it.
    if (from_right) {
      EXPECT_LE(t->rect.min.x, listed->rect.max.x - inside - text_size(s.style.font, "Title p0").x + 2.0f);
    } else {
      EXPECT_GE(t->rect.min.x, listed->rect.min.x + inside - 0.5f);
    }
  }
}

// ---- Panel drag and drop ----

struct DragGroup {
  // A tab group as the test host draws it. It is kept apart from the layout, so a test that
  // changes one has to see to the other where they must agree.
  std::vector<std::string> panels;
  std::size_t active = 0;
  Rect rect;
};

// Plays the host: it draws two groups side by side, registers each as a drop target and lets the
// renderer finish the drag. Pointer moves are fed in one frame at a time, and what each frame
// reported is kept for the checks.
struct DragScene {
  static constexpr WidgetId kDock = 0xD0C4;
  static constexpr float kHeader = 26.0f;
  // With tabs 60 wide, a covers 0 to 60, b 60 to 120, c 400 to 460 and d 460 to 520; the pointer
  // positions in the tests below rely on this.
  static constexpr float kTab = 60.0f;
  TestToolkit tk;
  DockStyle style = surface_style();
  SurfaceContent content;
  SurfaceLayout layout;
  std::vector<DragGroup> groups{{{"a", "b"}, 0, sf_rect(0, 0, 300, 300)}, {{"c", "d"}, 0, sf_rect(400, 0, 700, 300)}};
  Renderer<std::string>::PermissionFn perms;
  Renderer<std::string>::PermissionFn host_perms;  // what the host registers targets by; none: perms
  std::vector<Rect> blocked;
  // `before_finish` runs once tabs and targets are in place but before the drag is handled;
  // `after` runs when the renderer is done with the frame's input.
  std::function<void(Ui&)> before_finish, after;
  std::vector<Quad> preview;  // the foreground of the last frame with the button held
  std::vector<SurfaceOutput> held_outputs;

  DragScene() {
    layout.root = SurfaceNode::split(model::SplitAxis::Horizontal, model::SplitSize::ratio(0.5f),
                                     SurfaceNode::tabs({"a", "b"}), SurfaceNode::tabs({"c", "d"}));
  }
  static Rect tab_rect(const DragGroup& g, std::size_t i) {
    const float x = g.rect.min.x + kTab * static_cast<float>(i);
    return {{x, g.rect.min.y}, {x + kTab, g.rect.min.y + kHeader}};
  }
  // An unset function means default permissions; calling an empty `std::function` would throw.
  Permissions permission(const std::string& p) const { return perms ? perms(p) : Permissions{}; }

  SurfaceOutput frame() {
    SurfaceOutput out;
    tk.frame([&](Ui& ui) {
      const DockArea<std::string> area{blocked, std::nullopt, kDock};
      Renderer<std::string> r(area, layout, style, surface_title, perms, {}, content);
      for (const DragGroup& g : groups) {
        DropTarget<std::string> t;
        // The active panel stands for its group, so an expected action names a or c as the anchor,
        // whichever tab the pointer is over.
        t.anchor = g.panels[g.active];
        for (std::size_t i = 0; i < g.panels.size(); ++i) {
          r.tab(ui, g.panels[i], tab_rect(g, i), i == g.active, g.rect);
          t.tabs.emplace_back(g.panels[i], tab_rect(g, i));
        }
        t.rect = g.rect;
        t.header = Rect{g.rect.min, {g.rect.max.x, g.rect.min.y + kHeader}};
        // The host's own view of the permissions, which may differ from the `perms` given to the
        // renderer; one test uses this to offer a drop that the renderer must refuse.
        t.allow_tab = (host_perms ? host_perms(t.anchor) : permission(t.anchor)).tab_target;
        r.targets.push_back(std::move(t));
      }
      if (before_finish) before_finish(ui);
      // Comes after the loop because the drop is decided among the targets registered there.
      r.finish_drag(ui);
      if (after) after(ui);
      // Copied only now, since a drop adds its action while the drag is being finished.
      out = r.output;
    });
    return out;
  }

  // Null while no drag is in progress.
  const Drag<std::string>* drag_state() { return tk.get<Drag<std::string>>(drag_memory_id(kDock)); }

  // Presses at `from`, moves 10 points a frame to `to` with the button held (`each` runs before every
  // frame of the move) and releases there; the release frame's output.
  SurfaceOutput drag(Pos2 from, Pos2 to, const std::function<void(int step)>& each = {}) {
    tk.move_to(from);
    frame();
    tk.press();
    frame();
    held_outputs.clear();
    Pos2 at = from;
    const float d = distance(from, to);
    // The direction has length 1; equal points give a zero vector instead of a division by zero.
    const Vec2 dir = d > 0 ? (to - from) * (1.0f / d) : Vec2{};
    int step = 0;
    // Stops within 10 points of the goal, and the last move lands on it exactly. From (30, 13) to
    // (410, 150) it is about 404 points, so `each` sees steps 0 to 39 in the loop and 40 at the
    // goal.
    while (distance(at, to) > 10.0f) {
      at = at + dir * 10.0f;
      tk.move_to(at);
      if (each) each(step);
      ++step;
      held_outputs.push_back(frame());
    }
    tk.move_to(to);
    if (each) each(step);
    held_outputs.push_back(frame());
    // Saved before the release, whose frame no longer draws a preview.
    preview = tk.foreground_quads;
    tk.release();
    return frame();
  }
  // A drag may preview while the button is held, but must not report an action before the release.
  bool quiet_while_held() const {
    for (const SurfaceOutput& o : held_outputs) {
      if (!o.actions.empty()) return false;
    }
    return true;
  }
};

TEST(PanelDrag, DropsFromPressToRelease) {
  const Pos2 tab_a{30, 13};
  struct Case {
    const char* name;
    Pos2 to;
    std::optional<SurfaceAction> want;
  };
  // The right group spans 400 to 700 and 0 to 300. 10 points from an edge splits on that side, and
  // the middle means the centre. In the strip, 470 is left of the middle of tab d (490), so the
  // panel goes before d; 600 is past the last tab, which ends at 520. Dropping on the middle of
  // its own group does nothing.
  const Case cases[] = {
      {"a group's left edge", {410, 150}, SurfaceAction::Move{"a", "c", SurfacePlacement::split(model::Zone::Left)}},
      {"a group's bottom edge", {550, 290}, SurfaceAction::Move{"a", "c", SurfacePlacement::split(model::Zone::Bottom)}},
      {"a strip, before the tab right of the pointer", {470, 13}, SurfaceAction::Move{"a", "c", SurfacePlacement::tab("d")}},
      {"a strip past its last tab", {600, 13}, SurfaceAction::Move{"a", "c", SurfacePlacement::tab()}},
      {"a group's body", {550, 150}, SurfaceAction::Move{"a", "c", SurfacePlacement::split(model::Zone::Center)}},
      {"the own group's body", {150, 150}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragScene s;
    const SurfaceOutput out = s.drag(tab_a, c.to);
    EXPECT_TRUE(s.quiet_while_held());
    if (c.want) {
      ASSERT_EQ(out.actions.size(), 1u);
      EXPECT_EQ(out.actions[0], *c.want);
      EXPECT_EQ(out.focused, "a");
    } else {
      EXPECT_TRUE(out.actions.empty());
    }
    EXPECT_EQ(s.drag_state(), nullptr);  // the drag ends with the release
  }
}

TEST(PanelDrag, FloatsOverNothingAtPointerLessGrab) {
  DragScene s;
  std::optional<Vec2> grab;
  const Pos2 to{250, 480};
  const SurfaceOutput out = s.drag({30, 13}, to, [&](int step) {
    // Read during the move, because the drag's state is gone after the release.
    if (step == 1 && s.drag_state() != nullptr) grab = s.drag_state()->grab;
  });
  ASSERT_TRUE(grab);
  ASSERT_EQ(out.actions.size(), 1u);
  // The window takes the group's size of 300 by 300. Hung from the pointer at y = 480 it would
  // pass the bottom of the 600-point screen, so the clamp moves it up until it fits.
  const Rect want = clamp_float(Rect::from_min_size(to - *grab, {300, 300}), sf_rect(0, 0, 800, 600));
  EXPECT_EQ(out.actions[0], SurfaceAction(SurfaceAction::Float{"a", to_xywh(want)}));
  // While held over nothing the preview is that rectangle's 2-point outline.
  EXPECT_TRUE(surface_has_outline(TestToolkit::with_color(s.preview, kSurfaceAccent), want, 2));

  // A panel that may not float: nothing, and no preview.
  DragScene fixed;
  // The second flag is the one for floating, so a may be moved to another group but not dropped
  // over nothing.
  fixed.perms = [](const std::string& p) { return Permissions{true, p != "a", true, true}; };
  EXPECT_TRUE(fixed.drag({30, 13}, to).actions.empty());
  EXPECT_TRUE(fixed.preview.empty());
}

// A group taller or narrower than the float limits floats at its size within them, where dropped.
TEST(PanelDrag, FloatsWithinTheFloatLimits) {
  DragScene s;
  s.groups = {{{"a", "b"}, 0, sf_rect(0, 0, 300, 590)}, {{"c", "d"}, 0, sf_rect(400, 0, 700, 300)}};
  s.style.float_limits = SizeLimits{320.0f, 100.0f, 600.0f, 200.0f};
  std::optional<Vec2> grab;
  // x = 350 lies in the gap from 300 to 400, so no target is under the pointer.
  const Pos2 to{350, 300};  // between the groups
  const SurfaceOutput out = s.drag({30, 13}, to, [&](int step) {
    if (step == 1 && s.drag_state() != nullptr) grab = s.drag_state()->grab;
  });
  ASSERT_TRUE(grab);
  ASSERT_EQ(out.actions.size(), 1u);
  // The width of 300 rises to the least, 320, and the height of 590 falls to the greatest, 200. At
  // this spot the result is on the screen as it is, so no clamp is needed.
  EXPECT_EQ(out.actions[0], SurfaceAction(SurfaceAction::Float{"a", to_xywh(Rect::from_min_size(to - *grab, {320, 200}))}));
}

TEST(PanelDrag, AReleaseNearTheStartIsAClick) {
  // Tab b's drag starts 10 points right of the press (at 100); released 1.5 points from there nothing
  // happens, 3 points away it moves to the end of its group.
  for (const auto& [to, moves] : {std::pair<Pos2, bool>{{98.5f, 13}, false}, {{103, 13}, true}}) {
    SCOPED_TRACE(to.x);
    DragScene s;
    s.tk.move_to({90, 13});
    s.frame();
    s.tk.press();
    s.frame();
    s.tk.move_to({100, 13});
    s.frame();
    ASSERT_NE(s.drag_state(), nullptr);
    // The start is where the move was recognised as a drag and not where the button went down, so
    // the distance at the release is measured from 100.
    EXPECT_EQ(s.drag_state()->start, (Pos2{100, 13}));
    s.tk.move_to(to);
    s.frame();
    s.tk.release();
    const SurfaceOutput out = s.frame();
    EXPECT_EQ(out.actions.size(), moves ? 1u : 0u);
    if (moves) {
      // The pointer is still on b's own tab, but right of its middle at 90, so no tab follows and
      // b goes to the end of the group, whose active panel a is the anchor.
      EXPECT_EQ(out.actions[0], SurfaceAction(SurfaceAction::Move{"b", "a", SurfacePlacement::tab()}));
    }
  }
}

TEST(PanelDrag, WaysOutThatDropNothing) {
  const Pos2 edge{410, 150};
  struct Case {
    const char* name;
    std::function<void(DragScene&)> setup;
    std::function<void(DragScene&, int step)> each;
  };
  // Some cases disturb the drag for one frame only, at step 10: focus returns, and the missing
  // panel is back at step 11. The pointer then goes on to a spot that would take the drop, so the
  // empty result shows that the drag ended for good and did not resume.
  const Case cases[] = {
      {"Escape mid-drag", {},
       [](DragScene& s, int step) {
         if (step == 10) s.tk.key(Key::Escape);
       }},
      {"the window loses focus", {},
       [](DragScene& s, int step) { s.tk.focused = step != 10; }},
      {"released over a blocked rectangle",
       [](DragScene& s) { s.blocked = {sf_rect(350, 100, 500, 200)}; }, {}},
      {"the panel leaves the layout", {},
       [](DragScene& s, int step) {
         if (step == 10) {
           s.layout.root = SurfaceNode::tabs({"b", "c", "d"});
         } else if (step == 11) {
           s.layout.root = SurfaceNode::split(model::SplitAxis::Horizontal, model::SplitSize::ratio(0.5f),
                                              SurfaceNode::tabs({"a", "b"}), SurfaceNode::tabs({"c", "d"}));
         }
       }},
      {"the layout refuses: the host started a drag of a panel that may not move",
       [](DragScene& s) {
         s.perms = [](const std::string& p) { return Permissions{p != "a", true, true, true}; };
         // Starts the drag from the host's side in the frame of the press, since the tab itself
         // belongs to a panel that may not move.
         s.before_finish = [&s](Ui& ui) {
           if (s.tk.pointer().primary_pressed) begin_drag<std::string>(ui, DragScene::kDock, "a", s.groups[0].rect);
         };
       },
       {}},
      {"the permissions refuse a tab drop the host offered",
       [](DragScene& s) {
         // The renderer is told that c takes no tabs, while the host registers c's group as if it
         // did.
         s.perms = [](const std::string& p) { return Permissions{true, true, true, p != "c"}; };
         s.host_perms = [](const std::string&) { return Permissions{}; };
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragScene s;
    if (c.setup) c.setup(s);
    bool escape_seen_later = false;
    // Asks for Escape after the renderer has run. The key would still be found here if the surface
    // had not consumed it.
    s.after = [&](Ui& ui) { escape_seen_later = escape_seen_later || ui.host().key_pressed(Key::Escape, {}); };
    // The goal is chosen by the beginning of the case's name, so renaming that case would send it
    // to the edge instead of the tab strip.
    const Pos2 to = std::string_view(c.name).starts_with("the permissions") ? Pos2{470, 13} : edge;
    const SurfaceOutput out = s.drag({30, 13}, to, [&](int step) {
      // `each` may be unset, and calling an empty function would throw.
      if (c.each) c.each(s, step);
    });
    EXPECT_TRUE(out.actions.empty());
    EXPECT_TRUE(s.quiet_while_held());
    EXPECT_FALSE(escape_seen_later);  // consumed by the surface
    EXPECT_EQ(s.drag_state(), nullptr);
  }
}

TEST(PanelDrag, BlockedRectanglesShowNoPreview) {
  DragScene s;
  // Covers the left part of the right group, where the pointer ends, so the block must win over
  // the target beneath it.
  s.blocked = {sf_rect(350, 100, 500, 200)};
  s.drag({30, 13}, {410, 150});
  EXPECT_TRUE(s.preview.empty());
}

TEST(PanelDrag, PreviewInTheDrawData) {
  DragScene edge;
  edge.drag({30, 13}, {410, 150});
  // Over the right group's left edge: its left half, shrunk by 1, filled with the accent at 0.15 and
  // outlined 2 points inside in the accent.
  const Rect half = sf_rect(401, 1, 549, 299);
  const auto fills = TestToolkit::with_color(edge.preview, kSurfaceAccent.times(0.15f));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, half);
  EXPECT_EQ(kSurfaceAccent.times(0.15f), (Color{0, 18, 38, 38}));  // premultiplied, so a light tint when drawn
  // Draw data holds colours that are not premultiplied, so the tint is divided by its alpha again:
  // 18 * 255 / 38 = 120.8, which rounds to 121.
  EXPECT_EQ(fills[0].color, IM_COL32(0, 121, 255, 38));
  EXPECT_TRUE(surface_has_outline(TestToolkit::with_color(edge.preview, kSurfaceAccent), half, 2));

  DragScene strip;
  strip.drag({30, 13}, {470, 13});
  const auto accent = TestToolkit::with_color(strip.preview, kSurfaceAccent);
  // For a drop into the strip the outline goes round the whole group, while the marker, centred on
  // d's left edge at 460, shows the place among the tabs.
  EXPECT_TRUE(surface_has_outline(accent, sf_rect(401, 1, 699, 299), 2));
  EXPECT_TRUE(surface_has_quad(accent, sf_rect(459, 0, 461, 26)));  // the 2-point marker before tab d
}

TEST(PanelDrag, BeginDragAndCancel) {
  TestToolkit tk;
  bool began = true;
  tk.frame([&](Ui& ui) { began = begin_drag<std::string>(ui, 1, "a", sf_rect(0, 0, 100, 100)); });
  EXPECT_FALSE(began);  // no pointer position
  tk.move_to({150, -20});
  tk.frame([&](Ui& ui) {
    // A source without an area is refused, even though there is a pointer now.
    EXPECT_FALSE(begin_drag<std::string>(ui, 1, "a", sf_rect(0, 0, 0, 100)));
    EXPECT_TRUE(begin_drag<std::string>(ui, 1, "a", sf_rect(0, 0, 100, 100)));
  });
  const auto* d = tk.get<Drag<std::string>>(drag_memory_id(1));
  ASSERT_NE(d, nullptr);
  // The pointer is 150 right of and 20 above the source's corner; held within the 100 by 100
  // source, that becomes (100, 0). The start below keeps the pointer's real position.
  EXPECT_EQ(d->grab, (Vec2{100, 0}));  // clamped into the source
  EXPECT_EQ(d->start, (Pos2{150, -20}));
  tk.frame([&](Ui& ui) {
    // The result tells whether there was a drag to cancel, so the second call in the same frame
    // gives false.
    EXPECT_TRUE(cancel_drag(ui, 1));
    EXPECT_FALSE(cancel_drag(ui, 1));
  });
  EXPECT_EQ(tk.find(drag_memory_id(1)), nullptr);
}

TEST(PanelDrag, CancelStopsOnlyTheDocksToolkitDrag) {
  DragScene s;
  s.tk.move_to({30, 13});
  s.frame();
  s.tk.press();
  s.frame();
  s.tk.move_to({40, 13});
  s.frame();
  ASSERT_NE(s.drag_state(), nullptr);
  // Checked within the frame: cancelling must also make the toolkit let go of the tab at once, not
  // merely forget the dock's own record of the drag.
  s.after = [](Ui& ui) {
    EXPECT_NE(held_widget(ui), 0u);
    EXPECT_TRUE(cancel_drag(ui, DragScene::kDock));
    EXPECT_EQ(held_widget(ui), 0u);
  };
  s.frame();
  EXPECT_EQ(s.drag_state(), nullptr);

  // A drag of a widget that is not the dock's stays.
  TestToolkit tk;
  // A widget with an id of its own that senses drags, registered in each frame so that it keeps
  // its hold on the pointer.
  const auto other = [](Ui& ui) { interact(ui, 999, sf_rect(0, 0, 50, 50), sf_rect(0, 0, 50, 50), Sense::Drag); };
  tk.move_to({10, 10});
  tk.frame(other);
  tk.press();
  tk.frame(other);
  tk.frame([&](Ui& ui) {
    other(ui);
    EXPECT_EQ(held_widget(ui), 999u);
    // The dock has no drag under its id, so nothing is cancelled and the other widget stays held.
    EXPECT_FALSE(cancel_drag(ui, DragScene::kDock));
    EXPECT_EQ(held_widget(ui), 999u);
  });
}

TEST(Interactions, AtMostTheLimitEachOnce) {
  TestToolkit tk;
  DockStyle style = surface_style();
  SurfaceContent content;
  SurfaceLayout layout;
  tk.frame([&](Ui& ui) {
    const DockArea<std::string> area{{}, std::nullopt, 5};
    Renderer<std::string> r(area, layout, style, {}, {}, {}, content);
    // Goes one past the limit, and the last id is dropped. Registering 1 again afterwards must not
    // add a second entry, so the list still ends with the id equal to the limit.
    for (WidgetId w = 1; w <= kMaxInteractions + 1; ++w) r.register_interaction(ui, w);
    r.register_interaction(ui, 1);
    EXPECT_EQ(r.interactions.size(), kMaxInteractions);
    EXPECT_EQ(r.interactions.back(), kMaxInteractions);
  });
  // The same list is also kept in the toolkit's memory under the dock's id, where it can be read
  // after the renderer is gone.
  const auto* owned = tk.get<OwnedInteractions>(owned_memory_id(5));
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->ids.size(), kMaxInteractions);
  EXPECT_FALSE(owned->contains(kMaxInteractions + 1));
}

TEST(DockStyleFromUi, TakesTheInterfaceStyle) {
  TestToolkit tk;
  tk.toolkit_style.noninteractive_text = Color::from_rgb(200, 100, 0);
  DockStyle s;
  tk.frame([&](Ui& ui) { s = DockStyle::from_ui(ui); });
  EXPECT_EQ(s.font.size, 12);
  EXPECT_EQ(s.header_height, 26);
  EXPECT_EQ(s.splitter_width, 4);
  EXPECT_EQ(s.min_panel_size, 40);
  EXPECT_EQ(s.group_label, "Move to group");
  EXPECT_EQ(s.window_resize_label, "Resize panel window");
  EXPECT_EQ(s.text_color, Color::from_rgb(200, 100, 0));
  EXPECT_EQ(s.weak_text_color, (Color{120, 60, 0, 153}));  // times 0.6, plus 0.5, truncated
  EXPECT_EQ(s.accent, tk.toolkit_style.selection_stroke.color);
  EXPECT_EQ(s.header_fill, tk.toolkit_style.extreme_bg);
  // An override colour takes the place of the normal text colour, and a weak colour that is set is
  // used as it is instead of being derived from the text colour.
  tk.toolkit_style.override_text_color = Color::from_rgb(1, 2, 3);
  tk.toolkit_style.weak_text_color = Color::from_rgb(4, 5, 6);
  tk.frame([&](Ui& ui) { s = DockStyle::from_ui(ui); });
  EXPECT_EQ(s.text_color, Color::from_rgb(1, 2, 3));
  EXPECT_EQ(s.weak_text_color, Color::from_rgb(4, 5, 6));
}

}  // namespace
}  // namespace qv::docking
