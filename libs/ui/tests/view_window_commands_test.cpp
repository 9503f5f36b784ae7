// The interface commands that change how the document is shown (zoom, fit, pages, screen modes, the
// view switches, the colour previews and snapping), that arrange the window (panels, bars, the task
// bar's pin, panes, workspaces), and the proxy, fitting and help rows, on a real session in the
// headless harness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/state.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace view_window_commands_test {

// Text that isn't valid JSON is reported as a test failure and becomes a null value, so the
// calling test runs on instead of stopping.
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
// The result of `to_compact` is dereferenced without a check, so `v` has to be a value that can be
// written as JSON.
std::string compact(const json::Value& v) { return *json::to_compact(v); }

// An outcome as one text: the result's compact JSON, or "error: " and the message.
std::string said(const std::expected<json::Value, std::string>& r) {
  // Compact JSON can't begin with the bare word error, and a string result begins with a quote.
  // One text comparison therefore tells success from failure and checks the content too.
  return r ? compact(*r) : "error: " + r.error();
}

// The whole interface over a session with a document, drawn until the canvas knows its rectangle.
struct Desk : testing::SessionWindow {
  // No document is open yet. Tests that need one call `document()` first, and
  // RotateSpreadTurnsTheDocumentSpreadInView uses the empty state for its first check.
  Desk() : SessionWindow({1440.0f, 900.0f}, false) {}

  // Runs an interface command through the app, with a failure kept as text for comparison.
  // `engine()` below goes straight to the session and treats a failure as a broken test.
  std::string run(std::string_view name, std::string_view params = "{}") { return said(app.run(name, js(params))); }
  // For setup steps that have to succeed. A failure is recorded with the command's name and
  // message, and a null value is handed back so the test isn't cut short here.
  json::Value engine(std::string_view name, std::string_view params = "{}") {
    auto r = session.execute(name, js(params));
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message());
    return r ? std::move(*r) : json::Value();
  }
  // A document of `pages` pages, shown.
  void document(int pages = 1) {
    // Separates the setup from whatever the facing-pages default is; the page indexes the tests
    // expect count from the front of this plain run of pages.
    engine("file.new", R"({"facingPages": false})");
    // The new document already has one page, so the rest are inserted: `document(8)` inserts 7.
    // With 1 or less nothing is inserted.
    if (pages > 1) engine("layout.pages.insert", R"({"count": )" + std::to_string(pages - 1) + "}");
    // The canvas rectangle is filled in by drawing. `centre()` dereferences it, and the zoom and
    // fit commands do nothing without it, so frames come before the check.
    frames(3);
    ASSERT_TRUE(app.panes.canvas_rect.has_value());
  }
  // Creates a frame at a fixed place on the first page and gives its id, or 0 if the answer's id
  // isn't an unsigned number. It needs an open document.
  std::uint64_t frame() {
    const json::Value made = engine("frame.create", R"({"rect": [36, 36, 200, 200]})");
    return made.find("id")->as_u64().value_or(0);
  }
  // A reference to the live view, not a copy. A test that compares before and after has to save
  // the number itself, as the zoom test does. There must be a view, so call `document()` first.
  const View& view() { return *app.view(); }
  // The canvas point under the canvas rectangle's centre.
  std::pair<double, double> centre() {
    // The origin is the canvas point at the rectangle's top left, and dividing by the zoom turns
    // screen lengths into canvas lengths. With origin 10, width 1000 and zoom 2 the centre is at
    // 10 + 1000 / 2 / 2 = 260.
    const Rect r = *app.panes.canvas_rect;
    return {view().origin.first + r.width() / 2.0 / view().zoom, view().origin.second + r.height() / 2.0 / view().zoom};
  }
};

// ---- View and display ----

TEST(ViewCommands, ZoomAboutTheCanvasCentreAndItsLimits) {
  Desk d;
  d.document();
  // Saved as values before the first command, since zooming has to move the origin to keep this
  // point in the middle.
  const auto before = d.centre();
  const double zoom = d.view().zoom;
  EXPECT_EQ(d.run("view.zoomIn"), "null");
  // One step in multiplies the zoom by 1.5 and one step out divides it again. The comparisons
  // allow a small difference because the arithmetic is in floating point.
  EXPECT_NEAR(d.view().zoom, zoom * 1.5, 1e-12);
  EXPECT_NEAR(d.centre().first, before.first, 1e-9);
  EXPECT_NEAR(d.centre().second, before.second, 1e-9);
  EXPECT_EQ(d.run("view.zoomOut"), "null");
  EXPECT_NEAR(d.view().zoom, zoom, 1e-12);

  // The zoom is held between 0.05 and 40: 1e308 ends at 40, while -7, minus zero and the tiny
  // 5e-324 end at 0.05. A missing zoom, or one given as a string, means 1.0.
  const struct {
    const char* params;
    double zoom;
  } cases[] = {
      {R"({"zoom": 2})", 2.0},     {"{}", 1.0},           {R"({"zoom": 1e308})", 40.0}, {R"({"zoom": -0.0})", 0.05},
      {R"({"zoom": 5e-324})", 0.05}, {R"({"zoom": "3"})", 1.0}, {R"({"zoom": -7})", 0.05},
  };
  for (const auto& c : cases) {
    // None of the cases expects 0.5, so starting there shows up a command that changed nothing.
    d.app.panes.views.begin()->second.zoom = 0.5;
    EXPECT_EQ(d.run("view.zoom", c.params), "null") << c.params;
    EXPECT_EQ(d.view().zoom, c.zoom) << c.params;
    // The origin is worked out with the zoom as a divisor, so an extreme request must not leave an
    // infinity or a NaN that later drawing would carry on.
    EXPECT_TRUE(std::isfinite(d.view().origin.first) && std::isfinite(d.view().origin.second)) << c.params;
  }
  EXPECT_EQ(d.run("view.actualSize"), "null");
  EXPECT_EQ(d.view().zoom, 1.0);
  // Nothing is selected here, yet `view.fitSelection` still has to answer null and not an error.
  for (const char* fit : {"view.fitPage", "view.fitSpread", "view.fitSelection", "view.entirePasteboard"}) {
    EXPECT_EQ(d.run(fit), "null") << fit;
  }
}

// Builds the app directly instead of using Desk, so no frame is drawn and there is no canvas
// rectangle to zoom about or fit into.
TEST(ViewCommands, ZoomAndFitBeforeTheCanvasWasDrawnDoNothing) {
  Session s;
  DesignApp app(s, {});
  ASSERT_TRUE(s.execute("file.new", json::Value(json::Object())));
  // A copy, so that the whole map can be compared after the commands have run.
  const std::map<std::uint64_t, View> views = app.panes.views;
  for (const char* id : {"view.zoomIn", "view.zoomOut", "view.zoom", "view.actualSize", "view.fitPage",
                         "view.fitSpread", "view.fitSelection", "view.entirePasteboard", "view.goToPage"}) {
    // The page is passed to all of them, so `view.goToPage` has a target and isn't merely asking
    // for its dialog.
    const auto r = app.run(id, js(R"({"page": 1})"));
    EXPECT_EQ(said(r), "null") << id;
  }
  EXPECT_EQ(app.panes.views, views);
  // Turning a spread is the exception: with no canvas drawn it reports an error, where the
  // commands above quietly answer null.
  EXPECT_EQ(said(app.run("view.rotateSpread", json::Object())), "error: no spread");
}

TEST(ViewCommands, GoToPageByPositionNameOrDialog) {
  Desk d;
  d.document(8);
  // Section numbering from page 3 on starts again at 1: "5" is a section page name, "+5" a position.
  d.engine("layout.section", R"({"page": 3, "startNumber": 1})");
  // Numbers are positions counted from 1, and `page` below is the index counted from 0. Zero,
  // negative and fractional numbers all lead to the first page, so 2.5 is not rounded to a
  // neighbour.
  const struct {
    const char* params;
    std::string answer;
    std::optional<std::size_t> page;  // the page in view afterwards
    const char* dialog = "";
  } cases[] = {
      {R"({"page": 3})", "null", 2},
      {R"({"page": 0})", "null", 0},
      {R"({"page": -2})", "null", 0},
      {R"({"page": 2.5})", "null", 0},
      {R"({"page": 8})", "null", 7},
      {R"({"page": "+5"})", "null", 4},
      {R"({"page": "5"})", "null", 6},
      {R"({"page": 1e300})", "null", std::nullopt},  // no such page: the view stays
      {R"({"page": "nowhere"})", "error: no page \"nowhere\"", std::nullopt},
      {"{}", "null", std::nullopt, "goToPage"},
      {R"({"page": true})", "null", std::nullopt, "goToPage"},
  };
  for (const auto& c : cases) {
    // Each case starts on the fourth page, index 3. That is why a case without an expected page is
    // compared with 3 below.
    d.run("view.goToPage", R"({"page": 4})");
    // Cleared so that a dialog opened by one case can't be taken for the next one's. The dialog is
    // asked for when the page is missing or is neither a number nor a string.
    d.app.ui_state.dialog.reset();
    EXPECT_EQ(d.run("view.goToPage", c.params), c.answer) << c.params;
    EXPECT_EQ(canvas::current_page(d.app), c.page.value_or(3)) << c.params;
    EXPECT_EQ(d.app.ui_state.dialog ? d.app.ui_state.dialog->id : "", c.dialog) << c.params;
  }
}

TEST(ViewCommands, ScreenModesAndDisplayQuality) {
  Desk d;
  UiState& s = d.app.ui_state;
  // In each case `from` differs from `to`, so a command that did nothing would fail. Mode names
  // are case-sensitive: "Preview", a number or no mode at all gives the normal mode.
  const struct {
    const char* id;
    const char* params;
    ScreenMode from, to;
  } cases[] = {
      {"view.screenMode", R"({"mode": "preview"})", ScreenMode::normal, ScreenMode::preview},
      {"view.screenMode", R"({"mode": "Preview"})", ScreenMode::bleed, ScreenMode::normal},
      {"view.screenMode", R"({"mode": "presentation"})", ScreenMode::normal, ScreenMode::presentation},
      {"view.screenMode", R"({"mode": 3})", ScreenMode::slug, ScreenMode::normal},
      {"view.screenMode", "{}", ScreenMode::slug, ScreenMode::normal},
      {"view.togglePreview", "{}", ScreenMode::normal, ScreenMode::preview},
      {"view.togglePreview", "{}", ScreenMode::bleed, ScreenMode::normal},
      {"view.togglePreview", "{}", ScreenMode::preview, ScreenMode::normal},
  };
  for (const auto& c : cases) {
    // Set directly in the state. Toggling depends on it: normal goes to preview, and the other
    // modes tried, bleed and preview, go back to normal.
    s.screen_mode = c.from;
    EXPECT_EQ(d.run(c.id, c.params), "null") << c.id << " " << c.params;
    EXPECT_EQ(s.screen_mode, c.to) << c.id << " " << c.params;
  }
  s.screen_mode = ScreenMode::normal;
  for (const auto& [id, q] : {std::pair{"view.fastDisplay", DisplayQuality::Fast},
                              std::pair{"view.typicalDisplay", DisplayQuality::Typical},
                              std::pair{"view.highQualityDisplay", DisplayQuality::High},
                              std::pair{"view.highQualityDisplay", DisplayQuality::High}}) {
    // Cleared first, so that a true value afterwards can come from this command alone. The high
    // quality appears twice to cover choosing the quality already in use.
    d.app.panes.canvas.stale = false;
    EXPECT_EQ(d.run(id), "null");
    EXPECT_EQ(s.display_quality, q) << id;
    EXPECT_TRUE(d.app.panes.canvas.stale) << id;  // even when it was the quality already
  }
}

// Each switch flips its flag, "on" or not, and answers the new value; those the page images show are
// rendered again.
TEST(ViewCommands, SwitchesFlipWhateverTheyAreGiven) {
  Desk d;
  // `StateFlag` takes a member of either `UiState` or its view options, so one table covers flags
  // that live in two structs. `of` reads the flag from the whole state.
  const struct {
    const char* id;
    StateFlag member;
    bool refresh;
  } cases[] = {
      {"view.frameEdges", &UiState::frame_edges, false},
      {"view.rulers", &UiState::rulers, false},
      {"view.guides", &tools::ViewOptions::show_guides, false},
      {"view.baselineGrid", &UiState::baseline_grid, false},
      {"view.textThreads", &UiState::text_threads, false},
      {"view.hiddenCharacters", &UiState::hidden_characters, false},
      {"view.taggedFrames", &UiState::tagged_frames, false},
      {"view.snapToGuides", &tools::ViewOptions::snap_to_guides, false},
      {"view.snapToDocumentGrid", &tools::ViewOptions::snap_to_document_grid, false},
      {"view.smartGuides", &tools::ViewOptions::smart_guides, false},
      {"view.flattenerPreview", &UiState::flattener_preview, false},
      {"edit.dynamicSpelling", &UiState::dynamic_spelling, false},
      {"view.tagMarkers", &UiState::tag_markers, true},
      {"view.overprintPreview", &UiState::overprint_preview, true},
  };
  for (const auto& c : cases) {
    // Four flips per switch bring the flag back to where it began, so the order of the table
    // doesn't matter.
    for (const char* params : {"{}", R"({"on": false})", R"({"on": true})", "null"}) {
      const bool before = c.member.of(d.app.ui_state);
      d.app.panes.canvas.stale = false;
      EXPECT_EQ(d.run(c.id, params), before ? "false" : "true") << c.id << " " << params;
      EXPECT_EQ(c.member.of(d.app.ui_state), !before) << c.id << " " << params;
      // Checked in both directions: a switch with `refresh` false must leave the page images
      // alone, not just flip its flag.
      EXPECT_EQ(d.app.panes.canvas.stale, c.refresh) << c.id;
    }
  }
  // The colour previews take "on".
  d.app.ui_state.proof_colors = false;
  // Without "on" the value flips, from false to true here. With "on" true it stays true on the
  // next line, where the switches above would have turned it off.
  EXPECT_EQ(d.run("view.proofColors"), "true");
  EXPECT_EQ(d.run("view.proofColors", R"({"on": true})"), "true");
  EXPECT_EQ(d.run("view.proofColors", R"({"on": "no"})"), "false");
  // This row answers with an object instead of a bare true or false. Without "on" it flips as
  // well, so the second call turns it off.
  EXPECT_EQ(d.run("window.richBlack", R"({"on": true})"), R"({"on":true})");
  EXPECT_EQ(d.run("window.richBlack"), R"({"on":false})");
  EXPECT_FALSE(d.app.ui_state.rich_black);
}

TEST(ViewCommands, ProofSetupSeparationsAndSnapping) {
  Desk d;
  UiState& s = d.app.ui_state;
  s.proof_colors = false;
  // Choosing a setup also turns proofing on: the flag was cleared above and the answer says "on"
  // is true.
  EXPECT_EQ(d.run("view.proofSetup", R"({"target": "srgb", "simulatePaper": true})"),
            R"({"on":true,"simulatePaper":true,"target":"srgb"})");
  EXPECT_EQ(d.run("view.proofSetup", R"({"simulatePaper": "toggle"})"),
            R"({"on":true,"simulatePaper":false,"target":"srgb"})");
  // Only the lower-case "toggle" flips the paper setting; "Toggle" leaves it false. The intent
  // isn't part of the answer, so it is read from the state.
  EXPECT_EQ(d.run("view.proofSetup", R"({"simulatePaper": "Toggle", "intent": "Absolute Colorimetric"})"),
            R"({"on":true,"simulatePaper":false,"target":"srgb"})");
  EXPECT_EQ(s.proof_setup.intent, cms::Intent::AbsoluteColorimetric);

  // An unknown target changes nothing; a known target with an unknown intent stays applied, but
  // the canvas is not drawn afresh.
  s.proof_colors = false;
  // Both flags are cleared so the refused requests below can be told apart by what they changed.
  d.app.panes.canvas.stale = false;
  EXPECT_EQ(d.run("view.proofSetup", R"({"target": "cmyk2"})"), "error: unknown proof target `cmyk2`");
  EXPECT_EQ(s.proof_setup.target, cms::ProofTarget::srgb());
  EXPECT_FALSE(s.proof_colors);
  EXPECT_EQ(d.run("view.proofSetup", R"({"target": "protanopia", "intent": "vivid"})"),
            "error: unknown intent `vivid`");
  EXPECT_EQ(s.proof_setup.target, cms::ProofTarget::protanopia());
  EXPECT_TRUE(s.proof_colors);
  // Still the intent from the earlier successful call: the unknown one did not overwrite it.
  EXPECT_EQ(s.proof_setup.intent, cms::Intent::AbsoluteColorimetric);
  EXPECT_FALSE(d.app.panes.canvas.stale);

  // The cases run in order on one state, and a missing key keeps the last value, as the second
  // case shows. Null, an unknown plate name or a limit that isn't a number clears its setting.
  const struct {
    const char* params;
    std::optional<std::uint8_t> plate;
    // The limit is given in percent and kept as a ratio, so 280 becomes 2.8. A value too big for a
    // float, such as 1e308, is held at the largest float.
    std::optional<float> limit;
  } separations[] = {
      {R"({"plate": "magenta", "inkLimit": 280})", 1, 2.8f},
      {"{}", 1, 2.8f},
      {R"({"plate": "spot"})", std::nullopt, 2.8f},
      {R"({"plate": "black", "inkLimit": null})", 3, std::nullopt},
      {R"({"plate": "Black", "inkLimit": 1e308})", std::nullopt, 3.4028235e38f},
      {R"({"plate": null, "inkLimit": "300"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : separations) {
    EXPECT_EQ(d.run("view.separations", c.params), "null") << c.params;
    EXPECT_EQ(s.separation_plate, c.plate) << c.params;
    EXPECT_EQ(s.ink_limit, c.limit) << c.params;
  }

  // With no parameters the command changes nothing and answers the current settings, which makes
  // this a check of the defaults.
  EXPECT_EQ(d.run("view.snapPreferences"),
            R"({"alignCenters":true,"alignEdges":true,"smartDimensions":true,"smartSpacing":true,"zone":4.0})");
  // A negative zone is raised to 0. The number 1 is not a boolean, so `smartSpacing` keeps its old
  // value, while the real false for `alignEdges` is taken.
  EXPECT_EQ(d.run("view.snapPreferences", R"({"zone": -3, "alignEdges": false, "smartSpacing": 1})"),
            R"({"alignCenters":true,"alignEdges":false,"smartDimensions":true,"smartSpacing":true,"zone":0.0})");
  EXPECT_EQ(s.view.snap_zone, 0.0);
  // An answer that opens as a JSON object is enough to rule out the "error: " text; the value
  // itself is checked in the state.
  EXPECT_EQ(d.run("view.snapPreferences", R"({"zone": 12.5})").substr(0, 2), "{\"");
  EXPECT_EQ(s.view.snap_zone, 12.5);
}

TEST(ViewCommands, RotateSpreadTurnsTheDocumentSpreadInView) {
  Desk d;
  EXPECT_EQ(d.run("view.rotateSpread"), "error: no document");
  d.document();
  EXPECT_EQ(d.run("view.rotateSpread", R"({"angle": 45.0})"), "90");
  // The page stores quarter turns and the command answers degrees, so 90 goes with 1.
  EXPECT_EQ(d.session.active_doc()->document->spreads[0]->pages[0].view_rotation, 1);
  EXPECT_EQ(d.run("view.rotateSpread", R"({"angle": -90})"), "0");
  EXPECT_EQ(d.run("view.rotateSpread", R"({"angle": 180})"), "180");
  // This number is the largest unsigned 64-bit integer and doesn't fit a signed one. The answer
  // still has to be one of the quarter turns.
  EXPECT_EQ(d.run("view.rotateSpread", R"({"angle": 18446744073709551615})"), "270");
  // On a parent spread.
  d.engine("layout.parents.edit", R"({"on": true})");
  d.frames(2);
  EXPECT_EQ(d.run("view.rotateSpread"), "error: parent spreads don't turn");
}

// ---- Window, panels and workspaces ----

TEST(WindowCommands, PanelsAndBars) {
  Desk d;
  UiState& s = d.app.ui_state;
  // Without a docking layout, the panel commands below work on the plain fields: `dock_tab`,
  // `open_panel` and `floating`.
  s.docking.reset();
  // The pages panel is a tab of the dock, so it sets `dock_tab` and expands the dock. The other
  // panels asked for below go to `open_panel`.
  EXPECT_EQ(d.run("window.panel", R"({"panel": "pages"})"), "null");
  EXPECT_EQ(s.dock_tab, "pages");
  EXPECT_TRUE(s.dock_expanded);
  EXPECT_FALSE(s.open_panel.has_value());
  d.run("window.panel", R"({"panel": "swatches"})");
  EXPECT_EQ(s.open_panel, "swatches");
  d.run("window.panel", R"({"panel": "swatches"})");  // asked again: still shown
  EXPECT_EQ(s.open_panel, "swatches");
  d.run("window.panel", R"({"panel": "no such panel"})");
  EXPECT_EQ(s.open_panel, "no such panel");  // the dock ignores it
  // A panel that already floats is not opened in the dock as well, so `open_panel` keeps its
  // earlier value.
  s.floating = {{"stroke", {10, 10}}};
  d.run("window.panel", R"({"panel": "stroke"})");
  EXPECT_EQ(s.open_panel, "no such panel");
  // Unlike `window.panel`, this row is a toggle: the first call opens the table panel and the
  // second closes it.
  d.run("app.tablePanel");
  EXPECT_EQ(s.open_panel, "table");
  d.run("app.tablePanel");
  EXPECT_FALSE(s.open_panel.has_value());
  s.floating.clear();

  // Floating and docking check the name, where `window.panel` accepts anything. The check is
  // case-sensitive, so "Swatches" is refused too.
  EXPECT_EQ(d.run("window.floatPanel", R"({"panel": "layers"})"), "error: window.floatPanel: unknown panel `layers`");
  EXPECT_EQ(d.run("window.floatPanel"), "error: window.floatPanel: unknown panel ``");
  EXPECT_EQ(d.run("window.dockPanel", R"({"panel": "Swatches"})"), "error: window.dockPanel: unknown panel `Swatches`");
  EXPECT_FALSE(s.docking.has_value());
  EXPECT_EQ(d.run("window.floatPanel", R"({"panel": "swatches"})"), R"({"floating":["swatches"]})");
  ASSERT_EQ(s.floating.size(), 1u);
  EXPECT_EQ(s.floating[0].second, (std::array<float, 2>{400, 160}));
  // A coordinate that isn't a number falls back to its default: "9" is a string, so y becomes 160
  // while x takes 20.5.
  EXPECT_EQ(d.run("window.floatPanel", R"({"panel": "stroke", "x": 20.5, "y": "9"})"),
            R"({"floating":["swatches","stroke"]})");
  EXPECT_EQ(s.floating[1].second, (std::array<float, 2>{20.5f, 160}));
  // 1e308 is finite as a double but not as a float, so the request is refused before anything
  // floats. The next answer lists stroke alone, without color.
  EXPECT_EQ(d.run("window.floatPanel", R"({"panel": "color", "x": 1e308})"), "error: x must be a finite coordinate");
  EXPECT_EQ(d.run("window.dockPanel", R"({"panel": "swatches"})"), R"({"floating":["stroke"]})");

  // The state is 0 for nothing hidden, 1 for `window.hidePanels` and 2 for
  // `window.hidePanelsExceptTools`. A command sets its own value, or goes back to 0 if that value
  // is already there, so 2 then `window.hidePanels` gives 1.
  const struct {
    const char* id;
    std::uint8_t from;
    const char* answer;
  } hide[] = {
      {"window.hidePanelsExceptTools", 0, "2"}, {"window.hidePanels", 2, "1"},   {"window.hidePanels", 1, "0"},
      {"window.hidePanelsExceptTools", 2, "0"}, {"window.hidePanelsExceptTools", 1, "2"},
  };
  for (const auto& c : hide) {
    s.hidden_panels = c.from;
    EXPECT_EQ(d.run(c.id), c.answer) << c.id << " from " << int(c.from);
  }
  s.hidden_panels = 0;
  // These rows ignore "on" and flip. If the flag was already true, asking with "on" true turns it
  // off.
  for (const auto& [id, member] : {std::pair{"window.controlBar", &UiState::control_bar},
                                   std::pair{"window.toolsDoubleColumn", &UiState::tools_double_column},
                                   std::pair{"window.taskBar", &UiState::task_bar}}) {
    const bool before = s.*member;
    EXPECT_EQ(d.run(id, R"({"on": true})"), before ? "false" : "true") << id;
    EXPECT_EQ(s.*member, !before) << id;
  }
}

TEST(WindowCommands, TaskBarPin) {
  Desk d;
  UiState& s = d.app.ui_state;
  // With neither a pin nor a drawn position, the command has no place to pin to and has to ask for
  // `at`.
  s.task_bar_pin.reset();
  s.task_bar_shown_at.reset();
  const std::string not_showing = "error: window.taskBarPin: the Contextual Task Bar isn't showing; give `at`";
  const std::string bad_at = "error: window.taskBarPin: `at` is [x, y] in points";
  EXPECT_EQ(d.run("window.taskBarPin"), not_showing);
  // The cases run in order and each starts from the pin the one before left. Coordinates are held
  // within a million either way, a malformed `at` leaves the pin alone, and "on" false removes it
  // even when `at` is given. With no parameters an existing pin is removed.
  const struct {
    const char* params;
    std::string answer;
    std::optional<std::array<float, 2>> pin;
  } cases[] = {
      {R"({"at": [10, 2000000]})", "[10.0,1000000.0]", std::array<float, 2>{10, 1e6f}},
      {"{}", "null", std::nullopt},
      {R"({"at": [-1e308, 1e308]})", "[-1000000.0,1000000.0]", std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"on": true})", "[-1000000.0,1000000.0]", std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"at": [1]})", bad_at, std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"at": [1, 2, 3]})", bad_at, std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"at": [1, "2"]})", bad_at, std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"at": {"x": 1}})", bad_at, std::array<float, 2>{-1e6f, 1e6f}},
      {R"({"at": null, "on": false})", "null", std::nullopt},
      {R"({"at": [3.5, 4], "on": false})", "null", std::nullopt},
      {R"({"on": true})", not_showing, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.run("window.taskBarPin", c.params), c.answer) << c.params;
    EXPECT_EQ(s.task_bar_pin, c.pin) << c.params;
  }
  // Where the bar is drawn now.
  s.task_bar_shown_at = std::array<float, 2>{300, 40};
  EXPECT_EQ(d.run("window.taskBarPin"), "[300.0,40.0]");
  EXPECT_EQ(d.run("window.taskBarReset"), "null");
  EXPECT_FALSE(s.task_bar_pin.has_value());
}

TEST(WindowCommands, PanesAndWindows) {
  Desk d;
  d.document();
  EXPECT_EQ(d.run("window.newWindow"), "true");
  // Asking twice still answers true: this row opens the second window and isn't a toggle.
  // Splitting is one, as the two calls below show, and it closes the second window.
  EXPECT_EQ(d.run("window.newWindow"), "true");
  EXPECT_TRUE(d.app.panes.second_window);
  EXPECT_EQ(d.run("window.split"), "true");
  EXPECT_FALSE(d.app.panes.second_window);
  EXPECT_EQ(d.run("window.split"), "false");
  // Joining the panes has to leave the first one active, since the second is no longer there.
  EXPECT_EQ(d.app.panes.active_pane, 0);
  EXPECT_EQ(d.run("window.newWindow", R"({"on": false})"), "false");
}

TEST(WindowCommands, Workspaces) {
  Desk d;
  UiState& s = d.app.ui_state;
  s.docking.reset();
  // These fields are set to values the Typography arrangement doesn't use, so the checks below
  // prove that it was applied.
  s.control_bar = false;
  s.dock_expanded = false;
  s.open_panel = "links";
  const std::uint64_t generation = s.docking_generation;
  s.focused_panel = "links";
  EXPECT_EQ(d.run("window.workspace", R"({"name": "Typography"})"), "null");
  EXPECT_TRUE(s.control_bar);
  EXPECT_EQ(s.dock_tab, "properties");
  EXPECT_TRUE(s.dock_expanded);
  EXPECT_EQ(s.open_panel, "paragraphStyles");
  EXPECT_EQ(s.workspace, "Typography");
  // The generation goes up by one per switch here, and the focused panel is forgotten.
  EXPECT_EQ(s.docking_generation, generation + 1);
  EXPECT_FALSE(s.focused_panel.has_value());

  // A docking layout is dropped (and its floating panels) for a built-in arrangement.
  ASSERT_EQ(d.run("window.panel.float", R"({"panel": "stroke"})").substr(0, 2), "{\"");
  ASSERT_TRUE(s.docking.has_value());
  // A name that is neither built in nor saved gives a plain arrangement but is still kept as the
  // current name. A name that isn't a string, like the 7 below, becomes Essentials.
  EXPECT_EQ(d.run("window.workspace", R"({"name": "My Setup"})"), "null");
  EXPECT_FALSE(s.docking.has_value());
  EXPECT_TRUE(s.floating.empty());
  EXPECT_TRUE(s.docking_hidden.empty());
  EXPECT_FALSE(s.control_bar);
  EXPECT_FALSE(s.open_panel.has_value());
  EXPECT_EQ(s.dock_tab, "properties");
  EXPECT_EQ(s.workspace, "My Setup");
  d.run("window.workspace", R"({"name": "Digital Publishing"})");
  EXPECT_EQ(s.dock_tab, "pages");
  EXPECT_EQ(s.open_panel, "liquid");
  d.run("window.workspace", R"({"name": 7})");
  EXPECT_EQ(s.workspace, "Essentials");

  // Saving: trimmed, the same name again replaces the first and goes to the end.
  s.control_bar = true;
  EXPECT_EQ(d.run("window.newWorkspace", R"({"name": " A "})"), "null");
  EXPECT_EQ(d.run("window.newWorkspace", R"({"name": "B"})"), "null");
  // Changed between the two saves of "A", so the stored panel shows which save was kept.
  s.open_panel = "info";
  EXPECT_EQ(d.run("window.newWorkspace", R"({"name": "\tA  "})"), "null");
  ASSERT_EQ(s.custom_workspaces.size(), 2u);
  EXPECT_EQ(s.custom_workspaces[0].name, "B");
  EXPECT_EQ(s.custom_workspaces[1].name, "A");
  EXPECT_EQ(s.custom_workspaces[1].open_panel, "info");
  EXPECT_TRUE(s.custom_workspaces[1].control_bar);
  EXPECT_EQ(s.workspace, "A");
  // A missing, blank or non-string name saves nothing. The command succeeds and opens a dialog
  // with an empty name field instead.
  for (const char* params : {"{}", R"({"name": "   "})", R"({"name": 3})"}) {
    s.dialog.reset();
    EXPECT_EQ(d.run("window.newWorkspace", params), "null") << params;
    ASSERT_TRUE(s.dialog.has_value()) << params;
    EXPECT_EQ(s.dialog->id, "newWorkspace");
    EXPECT_EQ(compact(*s.dialog->field("name")), "\"\"");
  }
  EXPECT_EQ(s.custom_workspaces.size(), 2u);

  // A saved workspace wins over a built-in one of its name and comes back whole.
  s.control_bar = false;
  s.open_panel = "glyphs";
  d.run("window.newWorkspace", R"({"name": "Typography"})");
  s.control_bar = true;
  s.open_panel.reset();
  d.run("window.workspace", R"({"name": "Typography"})");
  EXPECT_FALSE(s.control_bar);
  EXPECT_EQ(s.open_panel, "glyphs");
  s.open_panel.reset();
  // Resetting applies the current workspace again, here the saved Typography, which brings back
  // the panel closed just above.
  EXPECT_EQ(d.run("window.resetWorkspace"), "null");
  EXPECT_EQ(s.open_panel, "glyphs");

  // Deleting the current one keeps the arrangement and makes Essentials current.
  EXPECT_EQ(d.run("window.deleteWorkspace", R"({"name": "Typography"})"), "null");
  EXPECT_EQ(s.workspace, "Essentials");
  EXPECT_EQ(s.open_panel, "glyphs");
  EXPECT_EQ(d.run("window.deleteWorkspace", R"({"name": "Typography"})"), "error: no saved workspace `Typography`");
  EXPECT_EQ(d.run("window.deleteWorkspace"), "error: no saved workspace ``");
  // The two left are "B" and "A"; the refused deletions removed nothing.
  EXPECT_EQ(s.custom_workspaces.size(), 2u);
}

// Many saved workspaces, long names and bytes that are not UTF-8: saved, switched to and written.
TEST(WindowCommands, HostileWorkspaces) {
  Desk d;
  UiState& s = d.app.ui_state;
  for (int i = 0; i < 10'000; ++i) {
    ui::SavedWorkspace w;
    w.name = "w" + std::to_string(i);
    w.open_panel = "info";
    s.custom_workspaces.push_back(std::move(w));
  }
  // The last entry, so the search has to go through the whole list.
  EXPECT_EQ(d.run("window.workspace", R"({"name": "w9999"})"), "null");
  EXPECT_EQ(s.open_panel, "info");
  // Saving under a name in use replaces that entry, so the count stays at 10,000 and "w0" moves
  // from the front to the back.
  EXPECT_EQ(d.run("window.newWorkspace", R"({"name": "w0"})"), "null");
  EXPECT_EQ(s.custom_workspaces.size(), 10'000u);
  EXPECT_EQ(s.custom_workspaces.back().name, "w0");
  EXPECT_EQ(d.run("window.deleteWorkspace", R"({"name": "w5000"})"), "null");
  EXPECT_EQ(s.custom_workspaces.size(), 9'999u);

  // The first name is 1,048,576 characters long. The second is 8 bytes: 0xff and 0xfe never occur
  // in UTF-8, and 0xc3 starts a character that never ends.
  for (const std::string& name : {std::string(1 << 20, 'n'), std::string("\xff\xfe bad \xc3", 8)}) {
    // Built as an object instead of parsed from text, so the raw bytes reach the command
    // unchanged.
    json::Object args;
    args.insert_or_assign("name", json::Value(name));
    ASSERT_TRUE(d.app.run("window.newWorkspace", json::Value(args)).has_value());
    EXPECT_EQ(s.custom_workspaces.back().name, name);
    ASSERT_TRUE(d.app.run("window.workspace", json::Value(args)).has_value());
    EXPECT_EQ(s.workspace, name);
    const auto deleted = d.app.run("window.deleteWorkspace", json::Value(args));
    ASSERT_TRUE(deleted.has_value());
    const auto missing = d.app.run("window.deleteWorkspace", json::Value(std::move(args)));
    ASSERT_FALSE(missing.has_value());
    // The message must quote the name whole, neither cut nor re-encoded: 21 characters of text
    // plus the name, so 29 for the 8-byte one.
    EXPECT_EQ(missing.error().size(), name.size() + std::string("no saved workspace ``").size());
  }
  // ui.json is still written, whatever it holds.
  (void)s.to_json();
}

// ---- Proxy, fitting and help ----

TEST(ObjectCommands, FittingNeedsASelection) {
  Desk d;
  d.document();
  // `rows` and `modes` are matched by index, so a new row needs its mode at the same place in the
  // other list.
  const char* rows[] = {"fit.fillFrameProportionally", "fit.contentProportionally", "fit.frameToContent",
                        "fit.contentToFrame", "fit.centerContent"};
  const char* modes[] = {"fillProportionally", "fitProportionally", "fitFrameToContent", "fitContentToFrame",
                         "centerContent"};
  d.engine("selection.set", R"({"ids": []})");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto engine = d.session.execute("object.fit", js(std::string(R"({"mode": ")") + modes[i] + "\"}"));
    ASSERT_FALSE(engine.has_value());
    // The row has to pass the engine's own message on; comparing with a live refusal avoids a
    // second copy of the wording.
    EXPECT_EQ(d.run(rows[i]), "error: " + engine.error().message()) << rows[i];
  }
  // With a frame selected each row is the engine's "object.fit" of its mode: the same answer, one
  // undoable step.
  const std::uint64_t id = d.frame();
  d.engine("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The row runs first, is undone, and then the engine command runs from the same state. Both
    // the answers and the number of undo steps can then be compared directly.
    const std::size_t undo = d.session.active_doc()->history.undo.size();
    const std::string answer = d.run(rows[i]);
    const std::size_t steps = d.session.active_doc()->history.undo.size() - undo;
    // Guarded because a fitting that was refused or changed nothing adds no step; an undo would
    // then take back earlier work such as creating the frame.
    if (steps > 0) d.engine("edit.undo");
    auto engine = d.session.execute("object.fit", js(std::string(R"({"mode": ")") + modes[i] + "\"}"));
    EXPECT_EQ(answer, engine ? compact(*engine) : "error: " + engine.error().message()) << rows[i];
    EXPECT_EQ(d.session.active_doc()->history.undo.size() - undo, steps) << rows[i];
    if (steps > 0) d.engine("edit.undo");
  }
}

TEST(ObjectCommands, DefaultAndSwapFillStrokeOnFramesAndText) {
  Desk d;
  d.document();
  const std::uint64_t id = d.frame();
  d.engine("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
  d.engine("object.fill", R"({"swatch": "[Paper]"})");
  d.engine("object.stroke", R"({"swatch": "[Registration]"})");
  // Looked up again on every call, so no pointer is held across commands and undo.
  const auto item = [&] { return d.session.active_doc()->document->item(ItemId{id}); };
  ASSERT_NE(item(), nullptr);
  // Searching backwards from position 0 tests for a prefix, so `npos` means the answer does not
  // start with "error".
  EXPECT_EQ(d.run("color.swapFillStroke").rfind("error", 0), std::string::npos);
  EXPECT_EQ(item()->fill.swatch, "[Registration]");
  EXPECT_EQ(item()->stroke.swatch, "[Paper]");
  EXPECT_EQ(d.run("color.defaultFillStroke").rfind("error", 0), std::string::npos);
  const std::string fill = item()->fill.swatch, stroke = item()->stroke.swatch;
  // Takes the row's change back so the engine's own command starts from the same colours. The two
  // results must match, whatever the defaults are.
  d.engine("edit.undo");
  d.engine("object.defaultFillStroke");
  EXPECT_EQ(item()->fill.swatch, fill);
  EXPECT_EQ(item()->stroke.swatch, stroke);

  // Text selected: the characters get black with no stroke, and swap their own colours.
  const json::Value made =
      d.engine("frame.create", R"({"rect": [36, 300, 300, 400], "content": "text", "text": "abc"})");
  // Anchor 0 and focus 3 cover all of "abc". The story id comes from the answer that created the
  // frame.
  d.engine("text.select", R"({"story": )" + compact(*made.find("story")) + R"(, "anchor": 0, "focus": 3})");
  // Gives the fill and stroke of the selected characters as JSON, quotes included, or "none" if
  // the selection has no character attributes.
  const auto chars = [&] {
    const json::Value attrs = d.engine("type.selectionAttrs");
    const json::Value* c = attrs.find("char");
    return c ? compact(*c->find("fill")) + " " + compact(*c->find("stroke")) : std::string("none");
  };
  const std::uint64_t frame_id = made.find("id")->as_u64().value_or(0);
  // Remembered so the last check can show that colouring the text didn't reach the frame around
  // it.
  const std::string frame_fill = d.session.active_doc()->document->item(ItemId{frame_id})->fill.swatch;
  d.engine("type.char", R"({"attrs": {"fill": "[Paper]", "stroke": "[Registration]"}})");
  EXPECT_EQ(chars(), R"("[Paper]" "[Registration]")");
  EXPECT_EQ(d.run("color.swapFillStroke").rfind("error", 0), std::string::npos);
  EXPECT_EQ(chars(), R"("[Registration]" "[Paper]")");
  EXPECT_EQ(d.run("color.defaultFillStroke").rfind("error", 0), std::string::npos);
  EXPECT_EQ(chars(), R"("[Black]" "[None]")");
  EXPECT_EQ(d.session.active_doc()->document->item(ItemId{frame_id})->fill.swatch, frame_fill);  // the frame is untouched

  // Without a selection the engine's availability error comes back.
  d.engine("selection.set", R"({"ids": []})");
  // Here the prefix must be found at position 0, the opposite of the checks above.
  EXPECT_EQ(d.run("color.swapFillStroke").rfind("error: ", 0), 0u);
}

TEST(HelpCommands, AppPagesTakeOnlyProductKeys) {
  Desk d;
  const std::string refused = "error: help.app: give `app` (e.g. \"brenholt\")";
  // A name with a space, dot, slash or accented letter, an empty one, a number and a missing one
  // all get this same message, and no address is queued.
  for (const char* params : {R"({"app": "a b"})", R"({"app": "a.b"})", R"({"app": ""})", R"({"app": 5})", "{}",
                             R"({"app": "a/../b"})", R"({"app": "é"})"}) {
    d.app.ui_state.pending_urls.clear();
    EXPECT_EQ(d.run("help.app", params), refused) << params;
    EXPECT_TRUE(d.app.ui_state.pending_urls.empty()) << params;
  }
  const std::string answer = d.run("help.app", R"({"app": "brenholt"})");
  // The address is put in the queue and also returned, so the two can be compared.
  ASSERT_EQ(d.app.ui_state.pending_urls.size(), 1u);
  EXPECT_EQ(answer, R"({"url":")" + d.app.ui_state.pending_urls[0] + "\"}");
  EXPECT_TRUE(d.app.ui_state.pending_urls[0].starts_with("https://")) << answer;
  EXPECT_NE(d.app.ui_state.pending_urls[0].find("brenholt"), std::string::npos) << answer;
}

// Every row of these families with every JSON type in each parameter it reads, and with parameters
// that are not an object: no crash, and an answer or one of the rows' own messages.
TEST(UiCommands, EveryRowTakesAnyJsonInEachParameter) {
  Desk d;
  d.document(3);
  // Each key is tried alone with each value, so a row also meets keys it doesn't read.
  const char* keys[] = {"zoom", "page", "angle", "mode", "on", "target", "intent", "simulatePaper", "plate",
                        "inkLimit", "alignEdges", "zone", "panel", "x", "y", "at", "name", "app", "tab", "open"};
  const char* values[] = {"null", "true", "false", "0", "-1", "18446744073709551615", "-9223372036854775808",
                          "1e308", "-1e308", "5e-324", "-0.0", "2.5", "\"\"", "\"x\"", "[]", "[1, 2]", "{}"};
  // Matched as prefixes. The last two are full names, which take single rows from groups that are
  // otherwise left out.
  const std::string_view families[] = {"view.", "window.", "fit.", "color.", "help.", "edit.dynamicSpelling",
                                       "app.tablePanel"};
  std::size_t ran = 0;
  // Goes through the command table itself, so a row added to one of these families is covered
  // without a change here.
  for (const menus::UiCommand& row : menus::UI_COMMANDS) {
    const std::string_view id = row.id;
    if (!std::ranges::any_of(families, [&](std::string_view f) { return id.starts_with(f); })) continue;
    // The rows that open the browser, switch languages or quit are not these families' business here.
    if (id.starts_with("window.panel.") || id == "window.setShortcut" || id == "window.resetShortcuts") continue;
    // Parameters that aren't objects at all: a row may not assume it can look up a key.
    for (const char* params : {"null", "[]", "3", "\"text\""}) {
      (void)d.app.run(id, js(params));
      ++ran;
    }
    for (const char* key : keys) {
      for (const char* value : values) {
        (void)d.app.run(id, js(std::string("{\"") + key + "\": " + value + "}"));
        ++ran;
      }
    }
    // Cleared between rows so that dialogs and addresses don't pile up. Other state carries over,
    // so later rows run on whatever earlier ones left.
    d.app.ui_state.dialog.reset();
    d.app.ui_state.pending_urls.clear();
  }
  // Guards against the filter matching almost nothing. One row makes 4 + 20 × 17 = 344 runs, so at
  // least three rows are needed to pass 1000.
  EXPECT_GT(ran, 1000u);
  d.frames(2);  // and the window still draws what they left
  EXPECT_TRUE(d.app.panes.canvas_rect.has_value());
}

}  // namespace view_window_commands_test
}  // namespace qv::ui
