// The helpers every colour control and the status bar share: where colours go (text or frames), the
// colour target, applying a swatch, the proxy commands that flip the front attribute and apply None,
// and the preflight error count with its memo. Over recording commands for what is sent, over the
// real engine for what a document ends up with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "base/utf8.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/preflight.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"

namespace qv::ui {
namespace panel_helpers_test {

// Runs the shared panel helpers against two fixtures: one whose commands are only recorded, so a
// test reads back the text of what was sent, and one with a working session, so a test looks at
// the items that result. The colour tests follow one chain, in which the selection decides between
// text and objects, and that choice settles both where the current colour is read and which
// command a swatch becomes. The preflight tests install a check that is held outside the session,
// so a test that installs one also removes it before it ends. The last two tests draw widgets and
// examine the painted text for its order and position.
std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }
// Text that does not parse fails the running test but still yields a default value, so the caller
// goes on. An ASSERT could not be used here, because it needs a function that returns nothing.
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
// Success and failure fold into one string, so a single comparison covers both and a failed
// command shows its message in the test output.
std::string said(const std::expected<json::Value, std::string>& r) {
  return r ? compact(*r) : "error: " + r.error();
}

Item rect_item(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// One page; items 1 to 3 rectangles (1 filled "[Paper]" at tint 0.3 with a "[Registration]" stroke,
// 2 filled "[Black]"), 4 a text frame of story 1.
Document doc_of_four() {
  // Assembled by hand because the recording fixture executes nothing, so commands could not build
  // it.
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  Spread s;
  Page p;
  p.width = 612;
  p.height = 792;
  s.pages = {p};
  layout_pages(s.pages);
  // Fill and stroke get different names and different tints (0.3 and 0.75), so a helper that mixes
  // the two up cannot pass.
  Item first = rect_item(1, {10, 10, 100, 100});
  first.fill.swatch = "[Paper]";
  first.fill.tint = 0.3f;
  first.stroke.swatch = "[Registration]";
  first.stroke.tint = 0.75f;
  s.items.push_back(share(std::move(first)));
  Item second = rect_item(2, {110, 10, 200, 100});
  second.fill.swatch = "[Black]";
  s.items.push_back(share(std::move(second)));
  // Item 3 keeps the default fill and stroke.
  s.items.push_back(share(rect_item(3, {210, 10, 300, 100})));
  Item text = rect_item(4, {10, 200, 300, 400});
  // The content alone makes this a text frame; its shape is a rectangle like the others.
  text.content = Content(TextFrame{});
  s.items.push_back(share(std::move(text)));
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// The one query and the three commands these helpers may send. Recorded::last skips the query, so
// a test sees just the change that was asked for.
const std::vector<std::string> kCommands{"type.selectionAttrs", "type.char", "object.fill", "object.stroke"};

// The helpers over recording commands; "type.selectionAttrs" answers what a test tells it.
struct Recorded {
  // Must stay ahead of app, whose initializer takes the session from it; members are built in the
  // order they are declared.
  testing::CommandRecorder rec{kCommands};
  DesignApp app{rec.session(), Services{}};
  explicit Recorded(bool with_document = true) {
    if (with_document) rec.session().add_document(DocState(doc_of_four(), std::nullopt));
  }
  // Dereferences the active document, so neither this nor select may be used on a fixture built
  // with false.
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  // The ids go in unchecked and in the order given: tests rely on the order to say which item
  // comes first, and on 99 to name an item that does not exist. The caret is an empty range at the
  // start of story 1, and without it an earlier caret is cleared, so one fixture can be selected
  // anew several times.
  void select(std::vector<std::uint64_t> ids, bool caret = false) {
    selection().items.clear();
    for (auto id : ids) selection().items.push_back(ItemId{id});
    if (caret) selection().text = TextSel{StoryId{1}, 0, 0};
    else selection().text.reset();
  }
  // The last command sent, as "name {args}", queries left out.
  std::string last() const {
    // Searches from the newest call backwards, and gives an empty string when nothing but queries
    // was sent.
    for (auto it = rec.calls().rbegin(); it != rec.calls().rend(); ++it) {
      if (it->name != "type.selectionAttrs") return it->name + " " + compact(it->params);
    }
    return "";
  }
};

// Text is the target in two ways: a caret wins whatever the switch says, while selected frames
// count only with the switch on. One text frame anywhere in the selection is enough, and an
// unknown id is passed over rather than ending the search, so {99, 4} still gives true.
TEST(ColorsAffectText, CaretFramesAndTheSwitch) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> ids;
    bool caret;
    bool formatting_affects_text;
    bool to_text;
  };
  const Case cases[] = {
      {"a caret with the switch off", {4}, true, false, true},
      {"three rectangles and a text frame, switch on", {1, 2, 3, 4}, false, true, true},
      {"three rectangles and a text frame, switch off", {1, 2, 3, 4}, false, false, false},
      {"rectangles only, switch on", {1, 2, 3}, false, true, false},
      {"an id naming nothing before the frame, switch on", {99, 4}, false, true, true},
      {"nothing selected", {}, false, true, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, so no selection or switch carries over from the row before.
    Recorded r;
    r.select(c.ids, c.caret);
    r.app.ui_state.formatting_affects_text = c.formatting_affects_text;
    EXPECT_EQ(panels::colors_affect_text(r.app.session(), r.app.ui_state), c.to_text) << c.what;
  }
  Recorded none(false);
  none.app.ui_state.formatting_affects_text = true;
  EXPECT_FALSE(panels::colors_affect_text(none.app.session(), none.app.ui_state)) << "no document";
}

// Both names must be present as strings, or there is no target at all. Tints are lenient: one that
// is missing or not a number becomes 1.0, and an integer 1 is accepted as 1.0.
TEST(ColorTarget, TextReadsTheCharacterAttributes) {
  struct Case {
    const char* what;
    const char* answer;  // of "type.selectionAttrs"
    std::optional<panels::ColorTarget> target;
  };
  const Case cases[] = {
      {"names and tints", R"({"char": {"fill": "Red", "fillTint": 0.5, "stroke": "[None]", "strokeTint": 0.25}})",
       panels::ColorTarget{"Red", "[None]", 0.5f, 0.25f}},
      {"a fillTint of integer 1, no stroke tint", R"({"char": {"fill": "Red", "fillTint": 1, "stroke": "Blue"}})",
       panels::ColorTarget{"Red", "Blue", 1.0f, 1.0f}},
      {"a tint that is no number", R"({"char": {"fill": "Red", "fillTint": "half", "stroke": "Blue"}})",
       panels::ColorTarget{"Red", "Blue", 1.0f, 1.0f}},
      {"no stroke name", R"({"char": {"fill": "Red", "fillTint": 1}})", std::nullopt},
      {"a stroke that is no text", R"({"char": {"fill": "Red", "stroke": 3}})", std::nullopt},
      {"no character attributes", R"({"para": {}})", std::nullopt},
      {"null", "null", std::nullopt},
  };
  for (const Case& c : cases) {
    Recorded r;
    // The caret sends color_target to the query instead of to the item; the answer has to be in
    // place before the call.
    r.select({4}, true);
    r.rec.answer("type.selectionAttrs", js(c.answer));
    EXPECT_EQ(panels::color_target(r.app), c.target) << c.what;
  }
  // An engine error gives the same empty result as an answer without character attributes.
  Recorded failing;
  failing.select({4}, true);
  failing.rec.answer("type.selectionAttrs", std::unexpected(EngineError::bad_params("type.selectionAttrs", "no")));
  EXPECT_EQ(panels::color_target(failing.app), std::nullopt) << "the query fails";
}

TEST(ColorTarget, ObjectsGiveTheFirstSelectedItem) {
  Recorded r;
  r.select({1, 2});
  // The first item means first in selection order, not in the document: {1, 2} reads item 1, while
  // {2, 1} below reads item 2.
  EXPECT_EQ(panels::color_target(r.app), (panels::ColorTarget{"[Paper]", "[Registration]", 0.3f, 0.75f}));
  r.select({2, 1});
  // Item 2 was given only a fill name, so "[None]" and both tints of 1.0 are the defaults of a new
  // item.
  EXPECT_EQ(panels::color_target(r.app), (panels::ColorTarget{"[Black]", "[None]", 1.0f, 1.0f}));
  r.select({});
  EXPECT_EQ(panels::color_target(r.app), std::nullopt);
  // Item 1 exists and comes first, yet the unknown 99 after it empties the whole target. This is
  // stricter than colors_affect_text, which steps over such an id.
  r.select({1, 99});
  EXPECT_EQ(panels::color_target(r.app), std::nullopt) << "an id naming nothing";
  Recorded none(false);
  EXPECT_EQ(panels::color_target(none.app), std::nullopt);
  EXPECT_TRUE(none.rec.calls().empty()) << "no query without a document";
}

// With a caret the change goes to type.char, nested under "attrs" with a key for fill or stroke;
// without one, fill and stroke are commands of their own with a plain "swatch". A tint that is not
// given leaves its key out, so the command does not mention it.
TEST(ApplySwatch, OneCommandForTheTarget) {
  struct Case {
    const char* what;
    bool caret;
    bool stroke;
    const char* name;
    std::optional<float> tint;
    const char* sent;
  };
  // JSON has no form for NaN, so the expected text carries null. The finite tints pass from float
  // to double: 0.5 and 0.25 are exact in binary, but 0.3f prints as 0.30000001192092896.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"text fill at tint 0.5", true, false, "Red", 0.5f, R"(type.char {"attrs":{"fill":"Red","fillTint":0.5}})"},
      {"text stroke without tint", true, true, "Red", std::nullopt, R"(type.char {"attrs":{"stroke":"Red"}})"},
      {"text stroke tint", true, true, "Red", 0.25f, R"(type.char {"attrs":{"stroke":"Red","strokeTint":0.25}})"},
      {"[None] as an object's stroke", false, true, "[None]", std::nullopt, R"(object.stroke {"swatch":"[None]"})"},
      {"an object fill at 0.3, widened", false, false, "Red", 0.3f,
       R"(object.fill {"swatch":"Red","tint":0.30000001192092896})"},
      {"a tint that is not finite", false, false, "Red", nan, R"(object.fill {"swatch":"Red","tint":null})"},
  };
  for (const Case& c : cases) {
    Recorded r;
    // Item 1 is a rectangle in every row, so it is the caret alone that turns the command into
    // type.char.
    r.select({1}, c.caret);
    (void)panels::apply_swatch(r.app, c.stroke, c.name, c.tint);
    EXPECT_EQ(r.last(), c.sent) << c.what;
  }
}

// ---- Over the real engine ----

struct Real {
  // Declared before app, which is built on it. It starts without a document, so a test that needs
  // one runs file.new first.
  Session session;
  DesignApp app{session, Services{}};
  // A refused command fails the test and returns a default value, so later steps still run; the
  // command's name in the message tells which step was the first to fail.
  json::Value engine(std::string_view name, std::string_view params = "{}") {
    auto r = session.execute(name, js(params));
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message());
    return r ? std::move(*r) : json::Value();
  }
  // Leaves the new frame as the whole selection, which is what the object and transform commands
  // run after it act on.
  std::uint64_t rectangle() {
    const std::uint64_t id = engine("frame.create", R"({"rect": [36, 36, 200, 200]})").find("id")->as_u64().value_or(0);
    engine("selection.set", R"({"ids": [)" + std::to_string(id) + "]}");
    return id;
  }
  // The pointer belongs to the document snapshot of this moment. An edit puts another snapshot in
  // place, so fetch the item again after each command instead of keeping the pointer.
  const Item* item(std::uint64_t id) { return session.active_doc()->document->item(ItemId{id}); }
};

TEST(ProxyCommands, ToggleAnswersAndApplyNoneFollowsIt) {
  Real d;
  // Run before any document is open: the front attribute lives in the interface state, not in a
  // document.
  EXPECT_EQ(said(d.app.run("color.toggleFillStroke", js("{}"))), R"({"strokeFront":true})");
  EXPECT_TRUE(d.app.ui_state.stroke_front);
  // The second toggle puts the fill in front again, and the first color.applyNone below depends on
  // that.
  EXPECT_EQ(said(d.app.run("color.toggleFillStroke", js("{}"))), R"({"strokeFront":false})");
  EXPECT_FALSE(d.app.ui_state.stroke_front);

  d.engine("file.new", "{}");
  const std::uint64_t id = d.rectangle();
  d.engine("object.fill", R"({"swatch": "[Black]"})");
  d.engine("object.stroke", R"({"swatch": "[Black]"})");
  EXPECT_EQ(d.app.run("color.applyNone", js("{}")).has_value(), true);
  EXPECT_EQ(d.item(id)->fill.swatch, "[None]");
  EXPECT_EQ(d.item(id)->stroke.swatch, "[Black]");
  (void)d.app.run("color.toggleFillStroke", js("{}"));
  // The first color.applyNone emptied the fill. Filling it again makes the check below meaningful,
  // since otherwise "[None]" could not show which attribute was cleared the second time.
  d.engine("object.fill", R"({"swatch": "[Black]"})");
  EXPECT_EQ(d.app.run("color.applyNone", js("{}")).has_value(), true);
  EXPECT_EQ(d.item(id)->fill.swatch, "[Black]") << "after the toggle the fill is left";
  EXPECT_EQ(d.item(id)->stroke.swatch, "[None]");
}

// The engine's selection attributes and the colour target agree on where the character attributes are.
TEST(ColorTarget, SelectedTextOverTheEngine) {
  Real d;
  d.engine("file.new", "{}");
  const json::Value made = d.engine("frame.create", R"({"rect": [36, 300, 300, 400], "content": "text", "text": "abc"})");
  // The story id is spliced in as the JSON the engine returned. The range 0 to 3 covers all of
  // "abc".
  d.engine("text.select", R"({"story": )" + compact(*made.find("story")) + R"(, "anchor": 0, "focus": 3})");
  ASSERT_TRUE(panels::apply_swatch(d.app, false, "[Registration]", 0.5f).has_value());
  // Sent after the fill and without a tint; the checks below also show that setting the stroke
  // leaves the fill and its 0.5 as they were.
  ASSERT_TRUE(panels::apply_swatch(d.app, true, "[Paper]", std::nullopt).has_value());
  const auto target = panels::color_target(d.app);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->fill, "[Registration]");
  EXPECT_EQ(target->fill_tint, 0.5f);
  EXPECT_EQ(target->stroke, "[Paper]");
}

// A check that counts its runs and reports `errors` errors and a warning.
struct CountingCheck {
  // Both counters are shared because the installed check is a copy: the test reads and changes
  // through these pointers what that copy uses.
  std::shared_ptr<int> runs = std::make_shared<int>(0);
  std::shared_ptr<int> errors = std::make_shared<int>(1);
  panels::PreflightCheck check() const {
    // Captures the pointers and not this, so the function does not depend on the CountingCheck it
    // came from.
    return [runs = runs, errors = errors](const panels::PreflightInput&, double min_ppi) {
      EXPECT_EQ(min_ppi, 150.0);
      ++*runs;
      std::vector<json::Value> out;
      for (int i = 0; i < *errors; ++i) out.push_back(js(R"({"severity": "error", "kind": "overset"})"));
      out.push_back(js(R"({"severity": "warning", "kind": "lowResolution"})"));
      // Capitalised on purpose: severities are compared exactly, so this entry is listed but not
      // counted. With errors at 1 the list has three entries and the count is 1.
      out.push_back(js(R"({"severity": "Error"})"));
      return out;
    };
  }
};

// Leaves no check installed when it goes, rather than the one before it, so a failing ASSERT
// cannot leak a check into the next test.
struct PreflightCheckScope {
  explicit PreflightCheckScope(panels::PreflightCheck check) { panels::set_preflight_check(std::move(check)); }
  ~PreflightCheckScope() { panels::set_preflight_check({}); }
};

// The count is kept per document and revision. The number of runs shows when the check was really
// called, and changing the error count between steps makes an outdated result visible.
TEST(PreflightErrors, OncePerDocumentVersion) {
  CountingCheck c;
  const PreflightCheckScope scope(c.check());
  Real d;
  // Without a document the answer is 0 and the check is not even called.
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u) << "no document";
  EXPECT_EQ(*c.runs, 0);
  d.engine("file.new", "{}");
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 1u);
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 1u);
  EXPECT_EQ(*c.runs, 1) << "two calls, one run";
  // An edit and its undo bring back the very snapshot counted, at a new revision: counted again.
  const Document* counted = d.session.active_doc()->document.get();
  d.rectangle();
  d.engine("edit.undo");
  // The premise of this step: the snapshot is the same object as the one counted before. A memo
  // that went by the pointer alone would answer 1 again, while the expected 0 needs a second run.
  ASSERT_EQ(d.session.active_doc()->document.get(), counted);
  *c.errors = 0;
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u) << "warnings alone count nothing";
  EXPECT_EQ(*c.runs, 2) << "an undo runs it again";
  *c.errors = 2;
  d.engine("edit.redo");
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 2u);
  EXPECT_EQ(*c.runs, 3);
  // Another document: counted for itself.
  d.engine("file.new", "{}");
  *c.errors = 3;
  // The other document has never been counted, so neither the 2 nor the list of the first may show
  // up here.
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 3u);
  EXPECT_EQ(*c.runs, 4);
}

// The status bar's count and the panel's list come from one memo, so whichever is asked first pays
// for the run.
TEST(PreflightErrors, PanelListSharesTheCount) {
  CountingCheck c;
  const PreflightCheckScope scope(c.check());
  Real d;
  // The list is dereferenced straight away: even without a document there is an empty list, not a
  // null pointer.
  EXPECT_TRUE(panels::preflight_problems(d.app.session())->empty()) << "no document";
  d.engine("file.new", "{}");
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 1u);
  const auto listed = panels::preflight_problems(d.app.session());
  // One error, the warning and the "Error" entry: the list holds everything the check returned,
  // not just what is counted.
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(*(*listed)[0].find("kind")->as_string(), "overset");
  // Compares the pointers, so it passes only for the very same list.
  EXPECT_EQ(panels::preflight_problems(d.app.session()), listed) << "the same list, not a copy";
  EXPECT_EQ(*c.runs, 1) << "the count and the list, one run";
  d.rectangle();
  *c.errors = 2;
  const auto relisted = panels::preflight_problems(d.app.session());
  // Two errors plus the two fixed entries make four, of which two are counted.
  EXPECT_EQ(relisted->size(), 4u);
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 2u);
  EXPECT_EQ(*c.runs, 2);
  const panels::PreflightReport report = panels::preflight_report(d.app.session());
  EXPECT_EQ(report.errors, 2u);
  EXPECT_EQ(report.problems, relisted) << "the memo's list, with its count";
  EXPECT_EQ(std::ranges::count_if(*report.problems,
                                  [](const json::Value& p) {
                                    return p.find("severity")->as_string() == std::optional<std::string_view>("error");
                                  }),
            2)
      << "the count is of the list's errors";
  EXPECT_EQ(*c.runs, 2);
}

// In the background the check runs on another thread over the version it was asked for, the last count
// of the same document standing in until it answers; a check installed meanwhile drops the answer.
TEST(PreflightErrors, InTheBackgroundTheLastCountStandsUntilTheRunAnswers) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Lets a single run through: the run that passes closes it again, so the next one waits for
    // its own release.
    bool open = false;
    // Counts runs that have passed the gate, while threads below gains an entry as soon as a run
    // starts. The difference tells the test that a run is under way.
    int runs = 0;
    std::size_t errors = 1;
    std::vector<std::thread::id> threads;
  };
  const auto gate = std::make_shared<Gate>();
  panels::set_preflight_check(
      [gate](const panels::PreflightInput& in, double) {
        std::unique_lock lock(gate->mutex);
        // Noted before the wait, so the test can see that a run has begun while it is still held.
        gate->threads.push_back(std::this_thread::get_id());
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        gate->open = false;
        ++gate->runs;
        gate->changed.notify_all();
        // Read after the gate opens, so a number set while the run is waiting is the one it
        // reports.
        std::vector<json::Value> out(gate->errors, js(R"({"severity": "error"})"));
        EXPECT_FALSE(in.document.spreads.empty());
        return out;
      },
      true);
  // Returns once a run has passed the gate. It also works when the worker has not reached the gate
  // yet, because open stays set until a run takes it. The old number is read under the same lock
  // that opens the gate, so the run cannot be missed.
  const auto release_one = [&] {
    std::unique_lock lock(gate->mutex);
    const int before = gate->runs;
    gate->open = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->runs > before; });
  };
  // The answer lands in the memo just after the check returns: poll for it.
  const auto count_becomes = [](Real& d, std::size_t want) {
    for (int i = 0; i < 2000; ++i) {
      if (panels::preflight_errors(d.app.session()) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  Real d;
  d.engine("file.new", "{}");
  // This call starts the first run and returns at once. With no earlier count to stand in, the
  // answer is 0.
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u) << "nothing counted yet";
  release_one();
  EXPECT_TRUE(count_becomes(d, 1));
  d.rectangle();
  gate->errors = 3;
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 1u) << "the last count stands while the new version runs";
  release_one();
  EXPECT_TRUE(count_becomes(d, 3));
  {
    const std::lock_guard lock(gate->mutex);
    // Two versions, two runs: the repeated polling started no further ones.
    ASSERT_EQ(gate->threads.size(), 2u);
    EXPECT_NE(gate->threads[0], std::this_thread::get_id());
  }
  // A run under way when another check is installed: its answer is dropped.
  d.rectangle();
  // Asking is what starts the third run, for the version with the new rectangle.
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 3u);
  {
    std::unique_lock lock(gate->mutex);
    // Waits until the third run is inside the check. Otherwise the check could be replaced before
    // the run started, and there would be no answer to drop.
    gate->changed.wait(lock, [&] { return gate->threads.size() == 3u; });
  }
  panels::set_preflight_check({});
  release_one();
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u);
  // Gives the released run time to deliver its answer, so the second look would catch a late 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u) << "the dropped run's 3 errors never show";
}

// A run under way when the program ends: the end waits until the run has let go of what it holds, so
// that nothing it held is freed on the worker while the process tears down.
TEST(PreflightErrorsDeathTest, ARunUnderWayAtExitLetsGoBeforeTheEnd) {
  // In this style the child process starts the test program afresh instead of only forking it,
  // which matters where other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct HeldByTheRun {
    ~HeldByTheRun() {
      // The pause widens the gap between the start of the release and its end, so a process that
      // did not wait would be gone before the line is printed.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::fputs("let go before the end\n", stderr);
    }
  };
  struct Started {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
  };
  // The block runs in a child process. The parent checks two things: exit code 0, and the
  // destructor's line on stderr, which proves that the held object was fully released first.
  EXPECT_EXIT(
      {
        const auto started = std::make_shared<Started>();
        auto held = std::make_shared<const HeldByTheRun>();
        panels::set_preflight_check(
            [started, held](const panels::PreflightInput&, double) {
              {
                const std::lock_guard lock(started->mutex);
                started->started = true;
              }
              started->changed.notify_all();
              // Keeps the run going while the main thread removes the check and calls exit. The
              // test's own reference is dropped before the run starts, so the worker can be the
              // last to hold the object.
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              return std::vector<json::Value>{};
            },
            true);
        held.reset();
        Real d;
        d.engine("file.new", "{}");
        (void)panels::preflight_errors(d.app.session());
        {
          std::unique_lock lock(started->mutex);
          started->changed.wait(lock, [&] { return started->started; });
        }
        panels::set_preflight_check({});  // the run's copy of the check is now the last
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "let go before the end");
}

// Relies on the tests before it having removed their checks.
TEST(PreflightErrors, NoCheckCountsNothing) {
  Real d;
  d.engine("file.new", "{}");
  EXPECT_EQ(panels::preflight_errors(d.app.session()), 0u);
}

// Versions made and dropped until a new one's snapshot sits where a dropped one's did: the count is
// still taken anew for it.
TEST(PreflightErrors, AReusedSnapshotAddressStillRecounts) {
  CountingCheck c;
  const PreflightCheckScope scope(c.check());
  Real d;
  d.engine("file.new", "{}");
  // The rectangle stays selected, which gives transform.move something to move.
  const std::uint64_t id = d.rectangle();
  bool repeated = false;
  // Compared as an address only and never dereferenced, since the snapshot it named may be freed.
  const Document* dropped = nullptr;
  // Up to 400 tries for the allocator to hand out the same address again; the loop ends with the
  // first hit.
  for (int i = 0; i < 400 && !repeated; ++i) {
    // An edit, counted; undone, and replaced by another edit, which frees the first edit's snapshot.
    d.engine("transform.move", R"({"dx": 1, "dy": 0})");
    *c.errors = i % 2;
    EXPECT_EQ(panels::preflight_errors(d.app.session()), static_cast<std::size_t>(i % 2));
    dropped = d.session.active_doc()->document.get();
    d.engine("edit.undo");
    // A new edit after an undo discards the redo branch, and with it the last holder of the first
    // move's snapshot.
    d.engine("transform.move", R"({"dx": 0, "dy": 1})");
    repeated = d.session.active_doc()->document.get() == dropped;
    *c.errors = 7;
    const int runs = *c.runs;
    // The first count was 0 or 1, so a 7 can come only from a new run over this version.
    EXPECT_EQ(panels::preflight_errors(d.app.session()), 7u) << "step " << i;
    EXPECT_EQ(*c.runs, runs + 1) << "step " << i;
    // Back to the version with the unmoved rectangle, so each step starts from the same state.
    d.engine("edit.undo");
  }
  (void)id;
  // Under the sanitizers freed memory is held back, so the address need not come round; the counts
  // above hold either way.
  RecordProperty("address_repeated", repeated ? "yes" : "no");
}

// A swatch row in a right-to-left interface shows a name the user gave in its own direction: "PDF אב"
// still reads from the left, where the interface's own texts read from the right.
TEST(SwatchListRow, AUsersNameKeepsItsOwnDirection) {
  // Stored in reading order: the Latin letters, then alef and bet. Painted from the left, only the
  // Hebrew pair changes places, so the expected glyphs end in bet, alef.
  const std::string name = "PDF \u05d0\u05d1";
  testing::Harness h;
  RecordingPainter rec(&h.ctx().fonts());
  h.ctx().impl().widget_recorder = &rec;
  h.frame([&](Context& ctx, Rect) {
    rtl::set_interface_from_right(ctx, true);
    const rtl::MirroredRows rows(true);
    (void)panels::detail::swatch_list_row(ctx, "ar", name, false, ChipColors{}, 0.0f, WidgetRole::MenuItem);
  });
  // The context holds a plain pointer to a local painter that is destroyed before the harness, so
  // it has to be cleared.
  h.ctx().impl().widget_recorder = nullptr;
  std::vector<std::string> painted;
  for (const auto& op : rec.ops()) {
    // The galley's text keeps the stored order, which makes it fit for finding the name; the
    // glyphs of its rows give the order on screen.
    if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == name) {
      std::string shown;
      for (const Row& line : x->galley->rows) {
        for (const Glyph& g : line.glyphs) utf8::append(shown, g.chr);
      }
      painted.push_back(shown);
    }
  }
  // Comparing the whole list also requires that the name was painted exactly once.
  EXPECT_EQ(painted, std::vector<std::string>{"PDF \u05d1\u05d0"});
}

// The Preflight panel lists what the check found in the interface language, the page by its name,
// and reads from the right under mirrored rows: the mark at the row's right end, the page at its left.
TEST(PreflightPanel, ProblemsInTheInterfaceLanguageAndMirrored) {
  // One problem has a page and the other has none, so both forms of a row are drawn.
  const PreflightCheckScope scope([](const panels::PreflightInput&, double) {
    return std::vector<json::Value>{
        js(R"({"severity": "error", "kind": "missingFont", "message": "Missing font: Minion Pro", "page": 0})"),
        js(R"({"severity": "warning", "kind": "emptyText", "message": "Empty text frame"})")};
  });
  for (const bool mirrored : {false, true}) {
    testing::PanelRig rig({});
    rig.rec.session().add_document(DocState(Document{}, std::nullopt));
    rig.app.ui_state.language = "de";
    rig.body = [&](Context& c) {
      const rtl::MirroredRows rows(mirrored);
      panels::preflight::show(rig.app, c);
    };
    rig.frame();
    // Attached after a first frame, so the recorded operations are those of the second frame
    // alone.
    RecordingPainter rec(&rig.h.ctx().fonts());
    rig.h.ctx().impl().widget_recorder = &rec;
    rig.frame();
    rig.h.ctx().impl().widget_recorder = nullptr;
    // The page number counts from 0 in the problem and from 1 on screen, so page 0 reads "S. 1".
    // The font's name is carried over into the translated message.
    EXPECT_TRUE(rig.has_label("error: Fehlende Schrift: Minion Pro (S. 1)")) << mirrored;
    EXPECT_TRUE(rig.has_label("warning: Leerer Textrahmen")) << mirrored;
    std::optional<Rect> row;
    for (const WidgetRecord& w : rig.h.widgets())
      if (w.label.starts_with("error: ")) row = w.rect;
    ASSERT_TRUE(row) << mirrored;
    // These point into the recorder's own list, so nothing more may be painted into it while they
    // are in use.
    const RecordingPainter::Text *message = nullptr, *page = nullptr;
    for (const auto& op : rec.ops()) {
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley) {
        if (x->galley->text() == "Fehlende Schrift: Minion Pro") message = x;
        if (x->galley->text() == "S. 1") page = x;
      }
    }
    ASSERT_TRUE(message && page) << mirrored;
    const float mid = (row->min.x + row->max.x) / 2;
    if (mirrored) {
      // Tests the message's right edge, position plus width, because a long message may begin left
      // of the middle even when it is aligned to the right.
      EXPECT_GT(message->pos.x + message->galley->size().x, mid) << "the message ends at the right";
      EXPECT_LT(page->pos.x, mid) << "the page at the left";
    } else {
      EXPECT_LT(message->pos.x, mid);
      EXPECT_GT(page->pos.x, mid);
    }
  }
}

}  // namespace panel_helpers_test
}  // namespace qv::ui
