// The panel docking: the registry's name lookup and layout check, the older state's layout, every
// panel command with its result and the state it leaves (a failed command none), the control
// channel's two members, and frames of the surface in the harness: the older columns without a
// stored layout, the collapsed dock, a discarded layout, blocked drags, drags from rail icons and the panel
// menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "dock/json.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/control/handle.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/panel_docking/registry.hpp"
#include "ui/panel_docking/surface.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace panel_docking_test {

namespace pd = panel_docking;
using pd::Layout;

// A text that does not parse is reported as a non-fatal failure, and the caller goes on with a
// default value, so one bad literal shows up by its text and does not end the test at once.
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// The expected texts in these tests list members alphabetically ("active" before "panels",
// "floating" before "root") although the inputs often have them the other way round. Comparisons
// go through this printed form, so an input's member order does not matter.
std::string compact(const json::Value& v) { return *json::to_compact(v); }

// Reads the layout's form only and does not apply pd::valid. Texts with a label in place of an id,
// or with a panel named twice, therefore become Layout objects, which the tests for bad layouts
// depend on.
Layout layout_of(std::string_view text) {
  auto l = docking::from_text<Layout>(text);
  EXPECT_TRUE(l.has_value()) << text << ": " << (l ? "" : l.error().text());
  return l ? std::move(*l) : Layout{};
}

std::string text_of(const Layout& l) { return compact(docking::to_value(l)); }

// The members a panel command reads and writes.
struct Panels {
  std::optional<Layout> docking;
  // The places remembered for panels that are out of the dock, keyed by panel. A floating panel
  // has an entry here too, so that docking it again finds its old place.
  docking::Locations hidden;
  // Panel name and top left corner of the floating panels. The commands keep it in step with the
  // rects in docking->floating, which hold the sizes as well.
  std::vector<std::pair<std::string, std::array<float, 2>>> floating;
  std::optional<std::string> open_panel;
  bool expanded = true;
  std::optional<std::string> focused;
  // Copies the members, so the snapshot stays as it was while a command changes the state. The
  // values are given in declaration order; a member added above has to be added here at the same
  // position.
  static Panels of(const UiState& s) {
    return {s.docking, s.docking_hidden, s.floating, s.open_panel, s.dock_expanded, s.focused_panel};
  }
  // Defaulted, so a new member takes part in the comparison without further work. State outside
  // this struct, such as dock_tab or reveal_panel, is not compared.
  friend bool operator==(const Panels&, const Panels&) = default;
};

// An app without a window for testing commands: no frame is drawn, so what a test sees in the
// state was left there by the command and not by the surface. The session is declared before the
// app because the app is constructed from it.
struct Desk {
  Session session;
  DesignApp app{session, Services{}};
  UiState& s = app.ui_state;

  std::expected<json::Value, std::string> run(std::string_view name, std::string_view params) {
    return app.run(name, js(params));
  }
  // Runs a command that must succeed.
  json::Value ok(std::string_view name, std::string_view params) {
    auto r = run(name, params);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failure the
    // test goes on with a default value.
    EXPECT_TRUE(r.has_value()) << name << " " << params << ": " << (r ? "" : r.error());
    return r ? std::move(*r) : json::Value();
  }
  // Runs a command that must fail with `error`, changing nothing.
  void fails(std::string_view name, std::string_view params, std::string_view error) {
    // Taken before the command runs and compared as a whole afterwards, so a command that changes
    // one member and then fails on another is caught.
    const Panels before = Panels::of(s);
    auto r = run(name, params);
    // ASSERT leaves this helper but not the calling test, so the checks after the call still run.
    // It also keeps the next line from reading an error that is not there.
    ASSERT_FALSE(r.has_value()) << name << " " << params;
    EXPECT_EQ(r.error(), error) << name << " " << params;
    EXPECT_TRUE(Panels::of(s) == before) << name << " " << params;
  }
  // The docked tree alone, without the floating groups. "none" stands both for no stored layout
  // and for a layout whose root is null.
  std::string root() const { return s.docking && s.docking->root ? compact(json::to_value(*s.docking->root)) : "none"; }
};


// ---- Registry ----

TEST(PanelRegistry, NamesAndIcons) {
  // Fatal on a mismatch because the checks below index row 36, the last one. Adding a panel
  // changes this count and also the 34 rail icons (37 less the three docked ones) expected by the
  // frame tests.
  ASSERT_EQ(pd::panels().size(), 37u);
  EXPECT_EQ(pd::panels()[0].id, "properties");
  EXPECT_EQ(pd::panels()[36].icon, "panel-datamerge");
  EXPECT_EQ(pd::find("gradient")->icon, "tool-gradient");
  EXPECT_EQ(pd::find("pathfinder")->icon, "tool-scissors");
  // A row's own id has to be canonical, because stored layouts and remembered places are checked
  // against the ids.
  for (const pd::PanelRow& row : pd::panels()) EXPECT_TRUE(pd::canonical(row.id)) << row.id;

  struct Case {
    std::string_view name;
    std::optional<std::string_view> id;
  };
  // A name matches an id or a label without regard to case, with blanks around it cut off. Label
  // and id can differ, as "Conditional Text" gives "conditions". Two blanks inside a name, an icon
  // name, a part of an id and a translated title do not match and give no id.
  const Case cases[] = {
      {"SWATCHES", "swatches"},   {"  Swatches \t", "swatches"},        {"\xC2\xA0swatches\xE2\x80\x83", "swatches"},
      {"text wrap", "textWrap"},  {"Conditional Text", "conditions"},  {"object states", "states"},
      {"textwrap", "textWrap"},   {"DataMerge", "dataMerge"},          {"", std::nullopt},
      {"   ", std::nullopt},      {"panel-stroke", std::nullopt},      {"swatch", std::nullopt},
      {"Text  Wrap", std::nullopt}, {"Muestras", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pd::normalize(c.name), c.id) << "[" << c.name << "]";
}

TEST(PanelRegistry, ValidTitlesAndErrors) {
  struct Case {
    std::string_view layout;
    bool valid;
  };
  // The check is stricter than the name lookup: "SWATCHES" finds a panel by name but is refused
  // inside a layout, where the exact id is needed. A panel listed twice in one group and a corner
  // at 1e9 are refused as well, while a layout with nothing docked or floating is valid.
  const Case cases[] = {
      {R"({"root": {"Tabs": {"panels": ["properties", "swatches"], "active": 1}}, "floating": []})", true},
      {R"({"root": {"Tabs": {"panels": ["properties", "Swatches"], "active": 1}}, "floating": []})", false},
      {R"({"root": {"Tabs": {"panels": ["properties", "SWATCHES"], "active": 1}}, "floating": []})", false},
      {R"({"root": {"Tabs": {"panels": ["properties", " swatches"], "active": 1}}, "floating": []})", false},
      {R"({"root": null, "floating": [{"panels": ["nothing"], "active": 0, "rect": [0, 0, 10, 10]}]})", false},
      {R"({"root": {"Tabs": {"panels": ["layers", "layers"], "active": 0}}, "floating": []})", false},
      {R"({"root": null, "floating": [{"panels": ["stroke"], "active": 0, "rect": [1e9, 0, 10, 10]}]})", false},
      {R"({"root": null, "floating": []})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(pd::valid(layout_of(c.layout)), c.valid) << c.layout;

  EXPECT_EQ(pd::title("", "textWrap"), "Text Wrap");
  // A panel that is not in the registry is shown by its id, so a title is never missing for it.
  EXPECT_EQ(pd::title("", "noSuchPanel"), "noSuchPanel");
  EXPECT_EQ(pd::limits("swatches"), (docking::SizeLimits{220.0f, 80.0f, 1e6f, 1e6f}));
  // An unknown panel gets the default permissions and not an error, so callers need no check of
  // their own beforehand.
  EXPECT_EQ(pd::permissions("x"), docking::Permissions{});

  using E = docking::model::DockError;
  // The command tests below compare several of these texts literally, so a changed wording has to
  // be changed there too.
  const std::pair<E, std::string_view> texts[] = {
      {E::TooLarge, "docking layout exceeds its size or depth limit"},
      {E::DuplicatePanel, "panel occurs in more than one docking location"},
      {E::PanelNotFound, "source panel is not present in the docking layout"},
      {E::AnchorNotFound, "docking destination is no longer present"},
      {E::ActiveOutOfRange, "active docking tab is out of bounds"},
      {E::InvalidNumber, "docking geometry is not finite and bounded"},
      {E::InvalidPlacement, "docking destination does not support this placement"},
      {E::NotPermitted, "this panel does not allow the requested docking operation"},
  };
  for (const auto& [e, text] : texts) EXPECT_EQ(pd::error_text(e), text);
}

// ---- The older state ----

TEST(PanelLegacy, TheOlderStateAsALayout) {
  struct Case {
    std::string_view dock_tab;
    std::vector<std::pair<std::string, std::array<float, 2>>> floating;
    std::optional<std::string> open;
    std::string_view layout;
  };
  // The older column is always properties, pages, layers, and dock_tab picks the active index:
  // "layers" gives 2, and "swatches", which is not in the column, gives 0. An open fly-out is
  // appended and made active, here at index 3. A floating panel gets the size 280 by 360 at its
  // stored corner, and "pages" is not floated because the column already holds it.
  const Case cases[] = {
      {"properties", {}, {}, R"({"floating":[],"root":{"Tabs":{"active":0,"panels":["properties","pages","layers"]}}})"},
      {"layers", {}, {}, R"({"floating":[],"root":{"Tabs":{"active":2,"panels":["properties","pages","layers"]}}})"},
      {"swatches", {}, {}, R"({"floating":[],"root":{"Tabs":{"active":0,"panels":["properties","pages","layers"]}}})"},
      {"properties", {}, "swatches",
       R"({"floating":[],"root":{"Tabs":{"active":3,"panels":["properties","pages","layers","swatches"]}}})"},
      {"properties", {{"stroke", {50, 60}}, {"pages", {1, 1}}}, {},
       R"({"floating":[{"active":0,"panels":["stroke"],"rect":[50.0,60.0,280.0,360.0]}],"root":{"Tabs":{"active":0,"panels":["properties","pages","layers"]}}})"},
      // A label keeps the canonical id; a repeat, a corner too far out and an unknown name are dropped;
      // the fly-out's panel already floating is not docked again.
      {"properties", {{" Stroke", {5, 6}}, {"stroke", {7, 8}}, {"color", {1e9f, 0}}, {"nope", {0, 0}}}, "STROKE",
       R"({"floating":[{"active":0,"panels":["stroke"],"rect":[5.0,6.0,280.0,360.0]}],"root":{"Tabs":{"active":0,"panels":["properties","pages","layers"]}}})"},
  };
  for (const Case& c : cases) {
    UiState s;
    s.dock_tab = c.dock_tab;
    s.floating = c.floating;
    s.open_panel = c.open;
    // Builds the layout from the three members set above; the expected text covers docked and
    // floating panels together. The result must also pass the check, since commands start from it
    // when no layout is stored.
    const Layout l = pd::legacy(s);
    EXPECT_EQ(text_of(l), c.layout) << c.dock_tab;
    EXPECT_TRUE(pd::valid(l));
  }
}

// ---- Commands ----

TEST(PanelCommands, ActivateCloseAndActivateAgain) {
  Desk d;
  // No layout is stored yet, so the command starts from the older state's column. Swatches is in
  // no group there and is appended to properties, pages, layers, which makes it index 3 and
  // active.
  const json::Value r = d.ok("window.panel.activate", R"({"panel": "Swatches"})");
  EXPECT_EQ(compact(r),
            R"({"floating":[],"layout":{"floating":[],"root":{"Tabs":{"active":3,"panels":["properties","pages","layers","swatches"]}}},"panel":"swatches"})");
  EXPECT_TRUE(d.s.dock_expanded);
  EXPECT_EQ(d.s.focused_panel, "swatches");
  EXPECT_EQ(d.s.reveal_panel, "swatches");

  d.ok("window.panel.close", R"({"panel": "pages"})");
  // Swatches stays the active tab, but its index goes from 3 to 2 because pages was removed in
  // front of it. An index left at 3 would be out of range for three tabs.
  EXPECT_EQ(d.root(), R"({"Tabs":{"active":2,"panels":["properties","layers","swatches"]}})");
  ASSERT_TRUE(d.s.docking_hidden.contains("pages"));
  // The focus is cleared although Swatches had it and Pages was the panel closed.
  EXPECT_FALSE(d.s.focused_panel.has_value());
  d.ok("window.panel.activate", R"({"panel": "pages"})");
  // Pages returns to index 1, between properties and layers, and not to the end, because its place
  // was remembered on closing. The entry is used up: a docked panel must not keep a remembered
  // place.
  EXPECT_EQ(d.root(), R"({"Tabs":{"active":1,"panels":["properties","pages","layers","swatches"]}})");
  EXPECT_FALSE(d.s.docking_hidden.contains("pages"));
}

TEST(PanelCommands, FloatAndDock) {
  Desk d;
  json::Value r = d.ok("window.panel.float", R"({"panel": "layers"})");
  EXPECT_EQ(compact(*r.find("floating")), R"(["layers"])");
  ASSERT_EQ(d.s.floating.size(), 1u);
  // Without coordinates the panel goes to 400, 140 with the size 300 by 400. The state's floating
  // list holds the corner and the layout the whole rect, and both are checked because both are
  // written.
  EXPECT_EQ(d.s.floating[0], (std::pair<std::string, std::array<float, 2>>{"layers", {400, 140}}));
  EXPECT_EQ(d.s.docking->floating[0].rect, (docking::model::Rect{400, 140, 300, 400}));
  // The entry is the panel's old place in the dock, kept while it floats. The dock command further
  // down needs it.
  EXPECT_TRUE(d.s.docking_hidden.contains("layers"));

  // Two stages refuse bad numbers. A string, 2000000 and -1e7 fail as coordinates with the
  // member's name in the text; a width of 0 is a usable number and is refused later by the
  // layout's geometry check. Either way the floating panel keeps its rect.
  d.fails("window.panel.float", R"({"panel": "layers", "x": "10"})", "x must be a finite coordinate");
  d.fails("window.panel.float", R"({"panel": "layers", "x": 2000000})", "x must be a finite coordinate");
  d.fails("window.panel.float", R"({"panel": "layers", "height": -1e7})", "height must be a finite coordinate");
  d.fails("window.panel.float", R"({"panel": "layers", "width": 0})", "docking geometry is not finite and bounded");

  // Back to the remembered place while its anchor is docked.
  d.ok("window.panel.dock", R"({"panel": "layers"})");
  EXPECT_EQ(d.root(), R"({"Tabs":{"active":2,"panels":["properties","pages","layers"]}})");
  EXPECT_TRUE(d.s.floating.empty());
  EXPECT_FALSE(d.s.docking_hidden.contains("layers"));

  // Without a remembered place: into the first other docked panel's group.
  d.ok("window.panel.float", R"({"panel": "stroke", "x": 10, "y": 20})");
  // Clearing the remembered places forces the fallback. Stroke was never in the column, and it
  // ends up behind the three tabs there, at index 3.
  d.s.docking_hidden.clear();
  d.ok("window.panel.dock", R"({"panel": "stroke"})");
  EXPECT_EQ(d.root(), R"({"Tabs":{"active":3,"panels":["properties","pages","layers","stroke"]}})");

  // Nothing else docked: opened alone.
  d.s.docking = layout_of(R"({"root": null, "floating": [{"panels": ["stroke"], "active": 0, "rect": [0, 0, 100, 100]}]})");
  d.ok("window.panel.dock", R"({"panel": "stroke"})");
  EXPECT_EQ(text_of(*d.s.docking), R"({"floating":[],"root":{"Tabs":{"active":0,"panels":["stroke"]}}})");
}

TEST(PanelCommands, MoveZonesAndPlacements) {
  Desk d;
  d.ok("window.panel.activate", R"({"panel": "swatches"})");
  // Stroke is not in the layout yet, so the move also opens it. The zone "left" splits the group
  // that holds Swatches: Stroke becomes the first half, the old group with all four tabs the
  // second, at a ratio of 0.5.
  d.ok("window.panel.move", R"({"panel": "stroke", "anchor": "swatches", "zone": "left"})");
  EXPECT_EQ(d.root(),
            R"({"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["stroke"]}},"second":{"Tabs":{"active":3,"panels":["properties","pages","layers","swatches"]}},"size":{"Ratio":0.5}}})");
  // "onto" is accepted in place of "anchor", and the label "Pages" in place of the id. "before"
  // puts Stroke in front of layers, at index 2. Its old group is then empty, so the split
  // disappears and a single group remains.
  d.ok("window.panel.move", R"({"panel": "stroke", "onto": "Pages", "before": "layers"})");
  EXPECT_EQ(d.root(), R"({"Tabs":{"active":2,"panels":["properties","pages","stroke","layers","swatches"]}})");

  // Zone names are matched exactly, unlike panel names: "Left" is refused where "left" works. A
  // zone of the wrong type has its own text.
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": "swatches", "zone": "Left"})",
          "zone must be tab, center, left, right, top or bottom");
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": "swatches", "zone": 3})", "zone must be a string");
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": "swatches", "before": "nope"})", "before must name a panel");
  d.fails("window.panel.move", R"({"panel": "stroke"})", "move requires a destination panel");
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": 7})", "anchor must name a registered panel");
  d.fails("window.panel.dock", R"({"panel": "stroke", "onto": "nope"})", "anchor must name a registered panel");
  // Two different refusals: a panel cannot be its own destination, and Glyphs is a registered
  // panel that is not in the layout at the moment.
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": "stroke"})",
          "docking destination does not support this placement");
  d.fails("window.panel.move", R"({"panel": "stroke", "anchor": "glyphs"})", "docking destination is no longer present");
  // A missing name, a wrong type, an unknown name and parameters that are not an object all end in
  // the same text.
  for (std::string_view params : {R"({})", R"({"panel": 3})", R"({"panel": "nope"})", R"([])"}) {
    d.fails("window.panel.activate", params, "panel must name a registered panel");
  }
  d.fails("window.panel.close", R"({"panel": "glyphs"})", "source panel is not present in the docking layout");
}

TEST(PanelCommands, OlderNamesAndTheTablePanel) {
  Desk d;
  // Without a stored layout these belong to the older command handling.
  EXPECT_FALSE(pd::command(d.app, "window.panel", js(R"({"panel": "swatches"})")).has_value());
  // An empty result means that the command is not handled here, which is different from an error,
  // and the caller can pass it on. A workspace command gives the same empty result.
  EXPECT_FALSE(pd::command(d.app, "app.tablePanel", js("{}")).has_value());
  EXPECT_FALSE(pd::command(d.app, "window.workspace", js("{}")).has_value());
  // The older handling: a dock column tab, the fly-out's panel shown, and shown still when asked
  // again, as a stored layout keeps a panel asked for twice.
  d.ok("window.panel", R"({"panel": "layers"})");
  EXPECT_EQ(d.s.dock_tab, "layers");
  d.ok("window.panel", R"({"panel": "swatches"})");
  EXPECT_EQ(d.s.open_panel, "swatches");
  // The fly-out's panel is the last tab of the layout made from the older state, so it is still
  // there when a later command stores that layout.
  EXPECT_EQ(pd::legacy(d.s).root->if_tabs()->panels.back(), "swatches");
  d.ok("window.panel", R"({"panel": "swatches"})");
  EXPECT_EQ(d.s.open_panel, "swatches");
  EXPECT_FALSE(d.s.docking.has_value());
  // This command stores a layout, and from here on the older names act on it too.
  d.ok("window.panel.activate", R"({"panel": "layers"})");
  // The panel named in the parameters is not used: the table panel opens. The second call closes
  // it again, so the command is a toggle.
  d.ok("app.tablePanel", R"({"panel": "swatches"})");
  EXPECT_TRUE(d.s.docking->contains("table"));
  d.ok("app.tablePanel", "{}");
  EXPECT_FALSE(d.s.docking->contains("table"));
  d.ok("window.panel", R"({"panel": "Glyphs"})");
  EXPECT_TRUE(d.s.docking->contains("glyphs"));
}

TEST(PanelCommands, RawActions) {
  Desk d;
  // A raw action takes the layout's own action form, and the result holds the layout alone,
  // without the "panel" and "floating" members that the named commands add.
  json::Value r = d.ok("window.panel.layout", R"({"action": {"Activate": {"panel": "layers"}}})");
  EXPECT_EQ(compact(r), R"({"layout":{"floating":[],"root":{"Tabs":{"active":2,"panels":["properties","pages","layers"]}}}})");
  EXPECT_EQ(d.s.focused_panel, "layers");
  d.ok("window.panel.layout", R"({"action": {"Close": {"panel": "layers"}}})");
  // Raw actions must keep the remembered places, the focus and the floating list in step just as
  // the named commands do, since the rest of the state does not know which way a change came.
  EXPECT_TRUE(d.s.docking_hidden.contains("layers"));
  EXPECT_FALSE(d.s.focused_panel.has_value());
  d.ok("window.panel.layout", R"({"action": {"Float": {"panel": "pages", "rect": [10, 20, 300, 200]}}})");
  EXPECT_EQ(d.s.floating, (std::vector<std::pair<std::string, std::array<float, 2>>>{{"pages", {10, 20}}}));
  d.ok("window.panel.layout", R"({"action": {"MoveFloating": {"panel": "pages", "rect": [30, 40, 300, 200]}}})");
  EXPECT_EQ(d.s.floating[0].second, (std::array<float, 2>{30, 40}));

  constexpr std::string_view kBad = "docking action contains an unknown panel or an excessive split path";
  // Raw actions take exact ids: "Swatches" is refused here although the named commands accept it.
  // The anchor of a Move or an Open is checked in the same way as the panel.
  d.fails("window.panel.layout", R"({"action": {"Activate": {"panel": "Swatches"}}})", kBad);
  d.fails("window.panel.layout", R"({"action": {"Move": {"panel": "pages", "anchor": "Layers", "placement": {"Tab": {"before": null}}}}})", kBad);
  d.fails("window.panel.layout", R"({"action": {"Open": {"panel": "stroke", "anchor": "x"}}})", kBad);
  std::string path = R"({"action": {"ResizeSplit": {"path": [)";
  // Writes a split path of 64 steps, with a comma before each but the first. A path this long is
  // refused before the layout is searched for it, as the text of the error shows.
  for (int i = 0; i < 64; ++i) path += i == 0 ? "false" : ",false";
  path += R"(], "size": {"Ratio": 0.5}}}})";
  d.fails("window.panel.layout", path, kBad);
  d.fails("window.panel.layout", "{}", "action is required");
  d.fails("window.panel.layout", "[]", "action is required");
  // Run directly and not through fails(), because the text comes from reading the action and only
  // a part of it is compared.
  const auto unread = d.run("window.panel.layout", R"({"action": "Activate"})");
  ASSERT_FALSE(unread.has_value());
  EXPECT_NE(unread.error().find("invalid"), std::string::npos) << unread.error();
  d.fails("window.panel.layout", R"({"action": {"Close": {"panel": "glyphs"}}})",
          "source panel is not present in the docking layout");

  // A stored layout that fails the check stops every command until it is replaced.
  d.s.docking = layout_of(R"({"root": {"Tabs": {"panels": ["Swatches"], "active": 0}}, "floating": []})");
  d.fails("window.panel.activate", R"({"panel": "layers"})", "saved panel layout is invalid; reset the workspace first");
  d.fails("window.panel.layout", R"({"action": {"Activate": {"panel": "layers"}}})",
          "saved panel layout is invalid; reset the workspace first");
}

TEST(PanelCommands, RememberedPlacesAreTrimmed) {
  Desk d;
  const docking::model::Location<std::string> place;
  // Fills the remembered places far beyond what the panels can need: 100000 unknown names, then
  // the id of every panel, then one label. One successful command has to bring this down to at
  // most 64 entries with canonical keys.
  for (int i = 0; i < 100000; ++i) d.s.docking_hidden.emplace("junk" + std::to_string(i), place);
  for (const pd::PanelRow& row : pd::panels()) d.s.docking_hidden.emplace(row.id, place);
  d.s.docking_hidden.emplace("Stroke", place);
  d.ok("window.panel.activate", R"({"panel": "color"})");
  EXPECT_LE(d.s.docking_hidden.size(), 64u);
  for (const auto& [key, location] : d.s.docking_hidden) EXPECT_TRUE(pd::canonical(key)) << key;
  // Color was opened by the command and so loses its remembered place, while Stroke, which was not
  // touched, keeps its own.
  EXPECT_FALSE(d.s.docking_hidden.contains("color"));
  EXPECT_TRUE(d.s.docking_hidden.contains("stroke"));
}

TEST(PanelCommands, AThousandCommandsKeepTheLayoutValid) {
  Desk d;
  const char* words[] = {"activate", "close", "float", "dock", "move"};
  // A fixed seed and unsigned arithmetic that wraps give the same sequence in every run, so a
  // failing step number can be repeated. The first step gives 1168705048: shifted by 24 that is
  // 69, and 69 % 5 picks "move"; the panel is row 4565254 % 37 = 9 and the anchor row 17833 % 37 =
  // 36. The low eight bits are left out because they repeat after short periods in such a
  // generator.
  std::uint32_t seed = 93;
  for (int i = 0; i < 1000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const pd::PanelRow& a = pd::panels()[(seed >> 8) % pd::panels().size()];
    const pd::PanelRow& b = pd::panels()[(seed >> 16) % pd::panels().size()];
    json::Object params;
    // The panel is given by its label and the anchor by its id, so both ways of naming are used
    // all along.
    params.insert_or_assign("panel", json::Value(a.label));
    params.insert_or_assign("anchor", json::Value(b.id));
    const Panels before = Panels::of(d.s);
    auto r = pd::change(d.app, words[(seed >> 24) % 5], json::Value(std::move(params)));
    // Many random commands are expected to fail, such as a move onto a panel that is not in the
    // layout. Which error comes back does not matter, as long as nothing has changed.
    if (!r) {
      EXPECT_TRUE(Panels::of(d.s) == before) << "step " << i;
    }
    // Until a first command succeeds there may be no stored layout to check. ASSERT stops at the
    // first bad layout, as later steps would only repeat the failure.
    if (d.s.docking) {
      ASSERT_TRUE(pd::valid(*d.s.docking)) << "step " << i;
    }
  }
}

TEST(PanelCommands, ControlChannelMembers) {
  Desk d;
  testing::Harness h;
  const auto ui_set = [&](std::string_view params) {
    auto made = control::ControlRequest::make("ui.set", js(params));
    const control::ControlOutcome o = control::handle_request(d.app, h.ctx(), made.first);
    // std::get throws if the request ends in anything but a JSON answer, so such an outcome fails
    // the test.
    return compact(std::get<json::Value>(o));
  };
  d.s.open_panel = "swatches";
  // The presence of the member is what counts: null closes the panel here, just as true does
  // below. Without a stored layout the fly-out is closed.
  EXPECT_EQ(ui_set(R"({"closePanel": null})"), R"({"ok":true,"result":null})");
  EXPECT_FALSE(d.s.open_panel.has_value());
  d.ok("window.panel.activate", R"({"panel": "stroke"})");
  // With a stored layout the same member closes the panel in the docking layout, here Stroke,
  // which the command before had activated and focused. Both members of one request are applied.
  EXPECT_EQ(ui_set(R"({"closePanel": true, "dockExpanded": false})"), R"({"ok":true,"result":null})");
  EXPECT_FALSE(d.s.docking->contains("stroke"));
  EXPECT_FALSE(d.s.dock_expanded);
}

TEST(PanelState, DockingMembersReadAndWrite) {
  UiState s;
  // The fractions are exact as floats (1.5 and 2), so the state read back can be compared for
  // equality. The floating list below repeats the corner of this rect to keep the two in step.
  s.docking = layout_of(R"({"root": {"Tabs": {"panels": ["layers", "swatches"], "active": 1}}, "floating": [{"panels": ["stroke"], "active": 0, "rect": [1.5, 2, 300, 400]}]})");
  s.docking_hidden.emplace("pages", docking::model::Location<std::string>{});
  s.floating = {{"stroke", {1.5f, 2.0f}}};
  s.open_panel = "glyphs";
  s.dock_tab = "pages";
  s.dock_expanded = false;
  s.focused_panel = "stroke";
  const auto text = s.to_json();
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto back = UiState::from_preferences_json(*text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->docking, s.docking);
  EXPECT_EQ(back->docking_hidden, s.docking_hidden);
  EXPECT_EQ(back->floating, s.floating);
  EXPECT_EQ(back->open_panel, s.open_panel);
  EXPECT_EQ(back->dock_tab, "pages");
  EXPECT_FALSE(back->dock_expanded);
  // The focus belongs to the running window and is not written, so it is empty after reading
  // although it was set before.
  EXPECT_FALSE(back->focused_panel.has_value());
  // Writing what was read gives the same text, so saving again and again does not change the file.
  EXPECT_EQ(back->to_json(), text);

  // Null for these two members means none, and members that are missing take their defaults: the
  // properties tab and an expanded dock.
  const auto defaults = UiState::from_preferences_json(R"({"docking": null, "openPanel": null})");
  ASSERT_TRUE(defaults.has_value());
  EXPECT_FALSE(defaults->docking.has_value());
  EXPECT_EQ(defaults->dock_tab, "properties");
  EXPECT_TRUE(defaults->dock_expanded);
  // These members are strict: a null tab, a string for a flag or a number for a panel name makes
  // the whole reading fail, unlike the docking members below.
  for (std::string_view bad : {R"({"dockTab": null})", R"({"dockExpanded": "yes"})", R"({"openPanel": 1})"}) {
    EXPECT_FALSE(UiState::from_preferences_json(bad).has_value()) << bad;
  }
  // A docking layout or remembered places that do not read are dropped; the file's other settings stay.
  const auto dropped = UiState::from_preferences_json(R"({"docking": 3, "dockingHidden": [], "controlBar": true})");
  ASSERT_TRUE(dropped.has_value());
  EXPECT_FALSE(dropped->docking.has_value());
  EXPECT_TRUE(dropped->floating.empty() && dropped->docking_hidden.empty() && dropped->control_bar);
}

}  // namespace panel_docking_test
}  // namespace qv::ui

namespace qv::ui {
namespace panel_docking_frames {

namespace pd = panel_docking;
using pd::Layout;

Layout layout_of(std::string_view text) {
  auto l = docking::from_text<Layout>(text);
  EXPECT_TRUE(l.has_value()) << text;
  return l ? std::move(*l) : Layout{};
}

// The window's frames, with what a frame left of the Escape presses after the whole window was drawn.
struct Probe final : App {
  DesignApp& app;
  bool escape_left = false;
  explicit Probe(DesignApp& a) : app(a) {}
  // The three overrides pass straight on to the app, so the frames are the app's own. The probe
  // only adds a look at the input after them.
  void raw_input_hook(Context& ctx, RawInput& input) override { app.raw_input_hook(ctx, input); }
  void logic(Context& ctx) override { app.logic(ctx); }
  void ui(Context& ctx, Rect root) override {
    app.ui(ctx, root);
    // Read after the whole interface was drawn. A drag that uses Escape must take the key out of
    // the input, and then this is false; true means that a later widget would still have seen it.
    escape_left = ctx.input().key_pressed(Key::Escape);
  }
};

struct Window {
  Session session;
  DesignApp app{session, Services{}};
  UiState& s = app.ui_state;
  testing::Harness h;
  Probe probe{app};

  // Widgets can be looked up only after they were drawn, so the window draws a few frames before a
  // test asks for the first one.
  Window() { frames(3); }
  void frame() { h.frame(probe); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return h.find(role, label); }
  // The centre of a widget drawn in the last frame. A missing widget is reported and gives the
  // default position, so a click on it then lands somewhere else and later checks may fail as
  // well.
  Pos2 at(WidgetRole role, std::string_view label) {
    const auto w = find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    return w ? w->rect.center() : Pos2{};
  }
  void click(Pos2 at, PointerButton button = PointerButton::Primary) {
    // Move, press and release each get their own frame, so that the widget is hovered before it is
    // pressed and the press is seen before the release. The second frame after the release shows
    // what the click has opened.
    h.move_to(at);
    frame();
    h.press(at, button);
    frame();
    h.release(at, button);
    frames(2);
  }
  // A press at `from`, a move in steps to `to`, and a release there.
  void drag(Pos2 from, Pos2 to, bool release = true) {
    h.move_to(from);
    frame();
    h.press(from);
    frame();
    // The pointer goes in quarters of the way: from x = 100 to x = 500 it stops at 200, 300, 400
    // and 500, with a frame at each. A single jump would not show the places a drag passes over.
    for (int i = 1; i <= 4; ++i) {
      h.move_to({from.x + (to.x - from.x) * float(i) / 4.0f, from.y + (to.y - from.y) * float(i) / 4.0f});
      frame();
    }
    // With release false the button stays down, so a test can look at the state in the middle of a
    // drag. It then has to release the button itself.
    if (release) {
      h.release(to);
      frame();
      frame();
    }
  }
};

// A floating Properties panel stored narrower than its rows is shown as wide as they need: the page
// list's last button stands inside the window, at the right in English and at the left in Arabic,
// where it was cut at the window's edge.
TEST(PanelSurface, AFloatingPropertiesPanelIsAsWideAsItsRows) {
  for (const char* lang : {"en", "ar"}) {
    SCOPED_TRACE(lang);
    Window w;
    w.s.language = lang;
    // A document is needed so that the page list has its rows and the Delete Page button is drawn.
    ASSERT_TRUE(w.app.run("file.new", json::Object()));
    w.s.docking = layout_of(R"({"root": null, "floating": [{"panels": ["properties"], "active": 0, "rect": [300, 100, 220, 500]}]})");
    w.frames(4);
    const auto tab = w.find(WidgetRole::Tab, i18n::tr(lang, "Properties"));
    const auto remove = w.find(WidgetRole::Button, i18n::tr(lang, "Delete Page"));
    ASSERT_TRUE(tab && remove);
    // Clear of the scrollbar, at the right in English and at the left in Arabic.
    w.h.ctx().impl().make_current();
    // GetStyle reads from the current ImGui context, so the harness's context has to be made
    // current first.
    const float bar = ImGui::GetStyle().ScrollbarSize;
    // The panel starts at x = 300 and is stored 220 wide. In English the button must end before
    // the scrollbar at the right edge of the wider panel; in Arabic the bar is at the left, so the
    // button must start after it.
    if (std::string_view(lang) == "en") {
      EXPECT_LE(remove->rect.max.x, 300.0f + pd::kPropertiesMinWidth - bar);
    } else {
      EXPECT_GE(remove->rect.min.x, 300.0f + bar);
    }
  }
  // The limit from the registry and the width used above have to be the same number, or the
  // surface and the layout would disagree on the panel's size.
  EXPECT_EQ(pd::limits("properties").min_width, pd::kPropertiesMinWidth);
}

TEST(PanelSurface, WithoutAStoredLayoutTheOlderStateShows) {
  Window w;
  EXPECT_FALSE(w.s.docking.has_value());
  for (std::string_view tab : {"Properties", "Pages", "Layers"}) EXPECT_TRUE(w.find(WidgetRole::Tab, tab)) << tab;
  // The rail: the other 34 panels in registry order, as many as the window's height shows.
  std::vector<std::string> rail;
  for (const WidgetRecord& r : w.h.widgets()) {
    // Other buttons of the window are skipped because their labels do not name a panel.
    if (r.role == WidgetRole::Button && pd::normalize(r.label)) rail.push_back(r.label);
  }
  // Icons scrolled out of view are not counted on, hence a lower bound and not 34. It is fatal
  // because the next lines read the first four entries.
  ASSERT_GE(rail.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(rail.begin(), rail.begin() + 4),
            (std::vector<std::string>{"Stroke", "Swatches", "Color", "Gradient"}));
  // A click on an icon opens the panel's fly-out; no layout is stored.
  w.click(w.at(WidgetRole::Button, "Swatches"));
  EXPECT_FALSE(w.s.docking.has_value());
  EXPECT_EQ(w.s.open_panel, "swatches");
  // A panel command stores one, and the surface takes over.
  ASSERT_TRUE(w.app.run("window.panel.activate", json::parse(R"({"panel": "swatches"})").value()));
  w.frames(2);
  // A panel is either an icon in the rail or a tab in the dock: once Swatches is docked, its icon
  // is gone.
  EXPECT_FALSE(w.find(WidgetRole::Button, "Swatches"));
  EXPECT_TRUE(w.find(WidgetRole::Tab, "Swatches"));
}

// The rail's icons are in the Tab order across windows: from the application bar's search field Tab
// reaches the first icon and then each in turn, Shift+Tab goes back, past the last Tab comes round
// to the search field, and Enter or Space opens the focused icon's panel.
TEST(PanelSurface, TabReachesEachRailIconAndEnterOpensItsPanel) {
  Window w;
  // Stores the layout made from the older state, so the surface with its rail is drawn while the
  // panels stay where they were.
  w.s.docking = pd::legacy(w.s);
  const Layout stored = *w.s.docking;
  w.frames(2);
  // Every panel but the three docked ones, in registry order, also those scrolled out of view.
  std::vector<std::string> rail;
  for (const pd::PanelRow& row : pd::panels()) {
    if (row.id != "properties" && row.id != "pages" && row.id != "layers") rail.emplace_back(row.label);
  }
  ASSERT_EQ(rail.size(), 34u);
  const auto focused = [&]() -> std::string {
    // The label of the focused button or text field, or an empty text if the focus is on neither,
    // which then differs from any expected label.
    for (const WidgetRecord& r : w.h.widgets()) {
      if (r.state.focused && (r.role == WidgetRole::Button || r.role == WidgetRole::TextField)) return r.label;
    }
    return "";
  };
  const auto tab = [&](Modifiers m = {}) {
    // Two frames follow the key, so that the focus has moved and the rail has scrolled before the
    // widgets are read.
    w.h.key(Key::Tab, m);
    w.frames(2);
    return focused();
  };
  w.click(w.at(WidgetRole::TextField, "Search"));
  ASSERT_EQ(focused(), "Search");
  for (const std::string& icon : rail) {
    EXPECT_EQ(tab(), icon);
    // Brought into the rail's view: drawn within the window.
    const auto shown = w.find(WidgetRole::Button, icon);
    // The half unit allows for rounding of the position at the lower edge of the window.
    EXPECT_TRUE(shown && shown->rect.max.y <= w.h.ctx().screen_rect().max.y + 0.5f) << icon;
  }
  EXPECT_EQ(tab(), "Search");  // round again
  // Shift+Tab from the search field reaches the last icon, then the one before it, and a plain Tab
  // returns to the last. The two directions must go through the same order, also over the ends.
  EXPECT_EQ(tab(Modifiers{.shift = true}), rail.back());
  EXPECT_EQ(tab(Modifiers{.shift = true}), rail[rail.size() - 2]);
  EXPECT_EQ(tab(), rail.back());
  EXPECT_EQ(panel_docking_test::text_of(*w.s.docking), panel_docking_test::text_of(stored));  // focus alone opens nothing

  // Enter on the first icon opens its panel (and the icon leaves the rail); Space on the next too.
  w.click(w.at(WidgetRole::TextField, "Search"));
  EXPECT_EQ(tab(), rail[0]);
  w.h.key(Key::Enter);
  w.frames(2);
  ASSERT_TRUE(w.s.docking.has_value());
  EXPECT_TRUE(w.find(WidgetRole::Tab, rail[0]));
  EXPECT_FALSE(w.find(WidgetRole::Button, rail[0]));
  w.click(w.at(WidgetRole::TextField, "Search"));
  // The first icon has left the rail, so a single Tab from the search field now reaches what was
  // the second one.
  EXPECT_EQ(tab(), rail[1]);
  w.h.key(Key::Space);
  w.frames(2);
  EXPECT_TRUE(w.find(WidgetRole::Tab, rail[1]));
}

TEST(PanelSurface, ACollapsedDockShowsItsPanelsInTheRail) {
  Window w;
  w.s.docking = layout_of(
      R"({"root": {"Tabs": {"panels": ["properties", "swatches"], "active": 0}}, "floating": [{"panels": ["stroke"], "active": 0, "rect": [300, 200, 300, 300]}]})");
  w.s.dock_expanded = false;
  w.frames(2);
  // Collapsing hides the docked tabs and puts their panels into the rail. Stroke floats, so it
  // keeps its window and gets no icon.
  EXPECT_FALSE(w.find(WidgetRole::Tab, "Properties"));
  EXPECT_TRUE(w.find(WidgetRole::Tab, "Stroke"));
  EXPECT_TRUE(w.find(WidgetRole::Button, "Properties"));
  EXPECT_TRUE(w.find(WidgetRole::Button, "Swatches"));
  EXPECT_FALSE(w.find(WidgetRole::Button, "Stroke"));
}

TEST(PanelSurface, AnInvalidStoredLayoutIsDiscarded) {
  Window w;
  // The same kind of layout that the commands refuse. The surface does not draw it but drops it,
  // tells the user in the status and shows the older dock in the same frame.
  w.s.docking = layout_of(R"({"root": {"Tabs": {"panels": ["Swatches"], "active": 0}}, "floating": []})");
  w.frame();
  EXPECT_FALSE(w.s.docking.has_value());
  EXPECT_EQ(w.s.status, "Invalid panel layout; restored the default dock");
  EXPECT_TRUE(w.find(WidgetRole::Tab, "Properties"));
}

TEST(PanelSurface, DragsFromRailIcons) {
  Window w;
  // Released where nothing takes it: the state is exactly as before, no layout stored.
  // (The dock collapsed, so that the place lies over the surface's rail, which appears with the
  // layout the drag stores, and inside the icon's drag area.)
  w.s.dock_expanded = false;
  w.frames(2);
  const Pos2 icon = w.at(WidgetRole::Button, "Swatches");
  w.drag(icon, {icon.x, icon.y + 100.0f});
  EXPECT_FALSE(w.s.docking.has_value());
  EXPECT_TRUE(w.s.floating.empty());
  w.s.dock_expanded = true;

  // Onto another group (past the icon's drag area, where a release leaves everything as it was):
  // the panel joins that group and nothing is undone afterwards.
  w.s.docking = layout_of(
      R"({"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": ["properties", "pages"], "active": 0}}, "second": {"Tabs": {"panels": ["layers"], "active": 0}}}}, "floating": []})");
  w.frames(2);
  const Pos2 layers = w.at(WidgetRole::Tab, "Layers");
  // A point well below the Layers tab, inside the lower of the two groups, so the drop goes to
  // that group and not to the one with Properties.
  const Pos2 group{1400.0f, layers.y + 60.0f};
  w.drag(w.at(WidgetRole::Button, "Swatches"), group, false);
  // The panel is already placed in the stored layout before the release, so a cancelled drag has
  // something to undo.
  EXPECT_TRUE(w.s.docking->contains("swatches")) << "while dragging";
  w.h.release(group);
  w.frames(2);
  ASSERT_TRUE(w.s.docking.has_value());
  EXPECT_TRUE(w.s.docking->contains("swatches"));
  EXPECT_FALSE(w.s.docking->same_group("swatches", "properties"));
  const Layout after = *w.s.docking;
  // A drag that still took itself for open would put back its saved state in one of these frames.
  w.frames(3);
  EXPECT_EQ(*w.s.docking, after);

  // Escape in the middle: undone, and no later widget sees the key.
  w.drag(w.at(WidgetRole::Button, "Stroke"), group, false);
  EXPECT_TRUE(w.s.docking->contains("stroke"));
  w.h.key(Key::Escape);
  w.frame();
  EXPECT_FALSE(w.probe.escape_left);
  EXPECT_EQ(*w.s.docking, after);
  // The button is still down after Escape. Its release belongs to a drag that no longer exists and
  // must not drop the panel after all.
  w.h.release(group);
  w.frames(2);
  EXPECT_EQ(*w.s.docking, after);

  // A workspace switch while dragging: the new arrangement stays.
  w.drag(w.at(WidgetRole::Button, "Stroke"), group, false);
  const Layout replaced = layout_of(R"({"root": {"Tabs": {"panels": ["layers"], "active": 0}}, "floating": []})");
  w.s.docking = replaced;
  // The counter goes up together with the replaced layout, as the change did not come from the
  // drag. The release must then neither drop Stroke into the new layout nor bring back the one
  // from before the drag.
  ++w.s.docking_generation;
  w.frame();
  w.h.release(group);
  w.frames(2);
  EXPECT_EQ(*w.s.docking, replaced);
}

TEST(PanelSurface, AnOpenDialogBlocksDrags) {
  Window w;
  w.s.docking = pd::legacy(w.s);
  w.frames(2);
  const Layout before = *w.s.docking;
  w.s.dialog = Dialog::new_("newWorkspace");
  const Pos2 tab = w.at(WidgetRole::Tab, "Pages");
  w.drag(tab, {tab.x - 400.0f, tab.y + 100.0f});
  EXPECT_EQ(*w.s.docking, before);
  w.s.dialog.reset();
  w.frames(2);
  // The same drag without the dialog. It takes Pages out of the dock and floats it, which shows
  // that the first one was stopped by the dialog and not by a wrong position.
  w.drag(w.at(WidgetRole::Tab, "Pages"), {tab.x - 400.0f, tab.y + 100.0f});
  EXPECT_NE(*w.s.docking, before);
  EXPECT_EQ(w.s.floating.size(), 1u);
}

TEST(PanelSurface, ThePanelMenuOfARailIcon) {
  Window w;
  w.click(w.at(WidgetRole::Button, "Swatches"), PointerButton::Secondary);
  EXPECT_TRUE(w.find(WidgetRole::MenuItem, "Group with"));
  w.click(w.at(WidgetRole::MenuItem, "Float Panel"));
  ASSERT_TRUE(w.s.docking.has_value());
  ASSERT_EQ(w.s.floating.size(), 1u);
  // The same default corner as for the float command without coordinates.
  EXPECT_EQ(w.s.floating[0], (std::pair<std::string, std::array<float, 2>>{"swatches", {400, 140}}));
}

TEST(PanelSurface, GroupWithOpensTheDestinationFirst) {
  Window w;
  w.click(w.at(WidgetRole::Button, "Swatches"), PointerButton::Secondary);
  // The entry opens its list when the pointer rests on it, without a click, and the list needs a
  // few frames to appear.
  w.h.move_to(w.at(WidgetRole::MenuItem, "Group with"));
  w.frames(3);
  // The other panels in registry order, as many as the list shows.
  std::vector<std::string> rows;
  for (const WidgetRecord& r : w.h.widgets()) {
    // (below the menu bar, whose titles are menu items too)
    if (r.role == WidgetRole::MenuItem && r.rect.min.y > 30.0f && pd::normalize(r.label)) rows.push_back(r.label);
  }
  ASSERT_GE(rows.size(), 5u);
  // Swatches is missing between Stroke and Color, as a panel cannot be grouped with itself.
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
            (std::vector<std::string>{"Properties", "Pages", "Layers", "Stroke", "Color"}));
  EXPECT_EQ(std::ranges::count(rows, "Swatches"), 0);
  // Stroke is closed: it is opened, then Swatches joins its group.
  w.click(w.at(WidgetRole::MenuItem, "Stroke"));
  ASSERT_TRUE(w.s.docking.has_value());
  EXPECT_TRUE(w.s.docking->same_group("swatches", "stroke"));
  // Choosing a destination closes the whole menu, not just the list beside it.
  EXPECT_FALSE(w.find(WidgetRole::MenuItem, "Float Panel"));
}

TEST(PanelMenu, NothingForANameThatIsNotAPanel) {
  Window w;
  std::size_t drawn = 0;
  w.h.frame([&](Context& ctx, Rect) {
    // ImGui draws widgets into the current window, so the calls get a window of their own here.
    ImGui::Begin("menu-host");
    pd::panel_menu(w.app, ctx, "");
    pd::panel_menu(w.app, ctx, "panel-stroke");
    ImGui::End();
  });
  // This frame replaced the app's frame, so the titles of the menu bar, which are menu items too,
  // are not in the list. An item found here can only come from the two calls above.
  for (const WidgetRecord& r : w.h.widgets()) drawn += r.role == WidgetRole::MenuItem;
  EXPECT_EQ(drawn, 0u);
}

}  // namespace panel_docking_frames
}  // namespace qv::ui
