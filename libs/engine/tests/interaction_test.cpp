/*
 * Drives a session through gestures and checks what each one leaves in the document, the undo
 * list, the command log and the transform-again record. A gesture begins, shows previews and is
 * then committed or cancelled; pointer events and keys lead to the same steps through the actions
 * that the session's current tool answers with. A scripted tool supplies those answers from a
 * queue and keeps the contexts it was called with, so tests can check both directions. The session
 * owns that tool, so a raw pointer to it is good only until another tool is set. Snapshots are
 * compared by address: equal means the same document object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>

#include "doc/story/story.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using test::js;

// A tool that answers each pointer event or key with the next prepared list of actions and notes the
// contexts it was given.
class ScriptedTool final : public tools::Tool {
 public:
  explicit ScriptedTool(std::string id = "scripted") : id_(std::move(id)) {}

  // Taken from the front, one list for each pointer event or key. Once the queue is empty the tool
  // answers with no actions, which the session reports as a key not handled.
  std::deque<std::vector<tools::Action>> answers;
  // Holds copies, one for each call that passes a context, queries included. Tests that count
  // calls clear it first.
  std::vector<tools::ToolContext> seen;

  std::string_view id() const override { return id_; }
  // The event itself is ignored; the answer depends on the queue alone, so a test decides what a
  // press or a release does by the order in which it queues lists.
  std::vector<tools::Action> pointer(const tools::ToolContext& ctx, const tools::PointerEvent&) override {
    return next(ctx);
  }
  std::vector<tools::Action> key(const tools::ToolContext& ctx, tools::ToolKey, tools::Mods) override {
    return next(ctx);
  }
  // Answers with one overlay so that a test can tell a tool that was asked from the empty list the
  // session gives when there is no document.
  std::vector<tools::Overlay> overlays(const tools::ToolContext& ctx) override {
    seen.push_back(ctx);
    return {tools::overlay::Marquee{Rect{0, 0, 1, 1}}};
  }
  // Crosshair differs from the arrow the session answers on its own without a document.
  tools::Cursor cursor(const tools::ToolContext& ctx, Point, tools::Mods) override {
    seen.push_back(ctx);
    return tools::Cursor::Crosshair;
  }
  bool busy() const override { return false; }
  // The opposite of the session's own answer without a document, for the same reason as the two
  // queries above.
  bool wants_text(const tools::ToolContext& ctx) override {
    seen.push_back(ctx);
    return true;
  }

 private:
  // Notes the context before looking at the queue, so calls with no answer left are counted too.
  // The list is returned by value and shares nothing with the tool, which matters when one of its
  // actions replaces the tool.
  std::vector<tools::Action> next(const tools::ToolContext& ctx) {
    seen.push_back(ctx);
    if (answers.empty()) return {};
    std::vector<tools::Action> out = std::move(answers.front());
    answers.pop_front();
    return out;
  }

  std::string id_;
};

// An action that runs a command outright, as opposed to `preview`, whose command needs a gesture
// in progress.
tools::Action run(std::string name, std::string_view params = "{}") {
  return tools::action::Run{std::move(name), js(params)};
}
tools::Action preview(std::string name, std::string_view params = "{}") {
  return tools::action::Preview{std::move(name), js(params)};
}

class Interactions : public ::testing::Test {
 protected:
  // The raw pointer is taken before the tool is moved into the session, since `t` is empty
  // afterwards.
  Interactions() : s(test::test_registry()) {
    s.add_document(DocState(test::pages_document(3), std::nullopt));
    auto t = std::make_unique<ScriptedTool>();
    tool = t.get();
    s.tool = std::move(t);
  }
  DocState& d() { return *s.active_doc(); }
  // `ids` is the text of a JSON array, such as "[100]". The selection is made by a recorded
  // command, so it adds an entry to the log, and tests that compare log sizes have to allow for
  // it. A failing assertion here leaves this helper but not the test that called it.
  void select(std::string_view ids) {
    ASSERT_TRUE(s.execute("test.select", js(std::string(R"({"ids": )") + std::string(ids) + "}")));
  }

  Session s;
  ScriptedTool* tool = nullptr;
};

TEST_F(Interactions, PreviewsThenCommitMakeOneStep) {
  select("[100]");
  // Kept to show later that the undo step holds this very snapshot and not one of the previews.
  const DocPtr start = d().document;
  const std::size_t logged = s.command_log.size();
  const std::size_t again = s.transform_again.steps.size();

  ASSERT_TRUE(s.begin_interaction("Drag"));
  for (const std::string_view text : {"1", "2", "3"}) {
    // The command appends its text to the title. If previews built on each other, the second would
    // give "Untitled12"; starting again from the document at begin gives "Untitled2".
    ASSERT_TRUE(s.preview("transform.move", js(std::string(R"({"text": ")") + std::string(text) + "\"}")));
    // Every preview starts again from the document at begin.
    EXPECT_EQ(d().document->title, "Untitled" + std::string(text));
  }
  // While the gesture is open nothing can be undone, and the log is as long as before: the
  // previews' entries have been taken out again.
  EXPECT_TRUE(d().history.undo.empty());
  EXPECT_EQ(s.command_log.size(), logged);
  ASSERT_TRUE(s.commit_interaction());

  EXPECT_FALSE(d().interaction);
  ASSERT_EQ(d().history.undo.size(), 1u);
  EXPECT_EQ(d().history.undo.back().label, "Drag");
  EXPECT_EQ(d().history.undo.back().document, start);
  // Three previews become one entry, and it carries the last one's parameters, so replaying the
  // log gives the final result without the stages between.
  ASSERT_EQ(s.command_log.size(), logged + 1);
  EXPECT_EQ(s.command_log.last()->name, "transform.move");
  EXPECT_EQ(s.command_log.last()->params, js(R"({"text": "3"})"));
  // The same holds for the transform-again record: three previewed moves add a single step.
  EXPECT_EQ(s.transform_again.steps.size(), again + 1);
  EXPECT_FALSE(s.transform_again.in_interaction);
}

TEST_F(Interactions, CommitWithoutAChangeMakesNoStep) {
  const std::size_t logged = s.command_log.size();
  ASSERT_TRUE(s.begin_interaction("Nothing"));
  ASSERT_TRUE(s.commit_interaction());
  EXPECT_TRUE(d().history.undo.empty());
  EXPECT_EQ(s.command_log.size(), logged);
  // Committing with no gesture in progress succeeds and does nothing.
  EXPECT_TRUE(s.commit_interaction());

  // A preview that changed nothing is still the gesture's one logged command, without a step.
  ASSERT_TRUE(s.begin_interaction("Print"));
  // Unlike the empty gesture above, this one has a preview to log, so the log grows by one
  // although the document is unchanged.
  ASSERT_TRUE(s.preview("test.print", js("{}")));
  ASSERT_TRUE(s.commit_interaction());
  EXPECT_TRUE(d().history.undo.empty());
  EXPECT_EQ(s.command_log.size(), logged + 1);
}

TEST_F(Interactions, CancelPutsEverythingBack) {
  select("[100]");
  // A move before the gesture fills the undo list, the log and the transform-again record, so the
  // checks below show that earlier contents are restored and not merely cleared.
  ASSERT_TRUE(s.execute("transform.move", js("{}")));
  const TransformAgain record = s.transform_again;
  const DocPtr start = d().document;
  const Selection selection = d().selection;
  const std::size_t steps = d().history.undo.size();
  const std::size_t logged = s.command_log.size();

  ASSERT_TRUE(s.begin_interaction("Drag"));
  ASSERT_TRUE(s.preview("transform.move", js(R"({"dx": 5})")));
  // This preview changes the selection where the one before changed the document, so cancelling
  // has both to put back.
  ASSERT_TRUE(s.preview("test.select", js(R"({"ids": [101]})")));
  const std::uint64_t revision = d().revision;
  s.cancel_interaction();

  EXPECT_FALSE(d().interaction);
  EXPECT_EQ(d().document, start);
  EXPECT_EQ(d().selection, selection);
  // The document goes back but the revision must go up: a view that has drawn the preview compares
  // revisions, and an equal or lower one would leave the preview on the screen.
  EXPECT_GT(d().revision, revision);
  EXPECT_EQ(s.transform_again.steps, record.steps);
  EXPECT_EQ(s.transform_again.ids, record.ids);
  EXPECT_FALSE(s.transform_again.in_interaction);
  EXPECT_EQ(d().history.undo.size(), steps);
  EXPECT_EQ(s.command_log.size(), logged);
  s.cancel_interaction();  // nothing in progress: nothing happens
  EXPECT_EQ(d().document, start);
}

TEST_F(Interactions, PreviewRefusals) {
  const DocPtr start = d().document;
  const std::uint64_t revision = d().revision;
  // A document is open but no gesture has begun, so the refusal is "no interaction", and neither
  // document, revision nor log is touched.
  const auto r = s.preview("test.edit", js("{}"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::doc("no interaction"));
  EXPECT_EQ(d().document, start);
  EXPECT_EQ(d().revision, revision);
  EXPECT_TRUE(s.command_log.empty());

  // Without a document the answer is `no_document`, even for a preview that also lacks a gesture,
  // so the document is the first thing checked.
  Session empty(test::test_registry());
  EXPECT_EQ(empty.preview("test.edit", js("{}")).error(), EngineError::no_document());
  EXPECT_EQ(empty.begin_interaction("x").error(), EngineError::no_document());
  EXPECT_EQ(empty.commit_interaction().error(), EngineError::no_document());
  // Returns nothing to compare; the call simply has to come back with no document open.
  empty.cancel_interaction();
}

TEST_F(Interactions, FailingPreviewShowsTheStartAndIsNotLogged) {
  ASSERT_TRUE(s.begin_interaction("Edit"));
  ASSERT_TRUE(s.preview("test.edit", js("{}")));
  const std::uint64_t after_good = d().revision;
  // The snapshot the gesture goes back to is kept in the gesture itself. The next line makes sure
  // the good preview really moved away from it, without which the checks after the failure would
  // prove nothing.
  const DocPtr start = d().interaction->document;
  EXPECT_NE(d().document, start);

  ASSERT_FALSE(s.preview("test.fail", js("{}")));
  // The start is back and the revision rose, so a view of the good preview redraws.
  EXPECT_EQ(d().document, start);
  EXPECT_GT(d().revision, after_good);
  // The failure also discards the good preview before it: committing now finds the document at its
  // start and no preview to record, so it adds neither an undo step nor a log entry.
  ASSERT_TRUE(s.commit_interaction());
  EXPECT_TRUE(d().history.undo.empty());
  EXPECT_TRUE(s.command_log.empty());
}

TEST_F(Interactions, PreviewTakesBackOnlyWhatItLogged) {
  select("[100]");
  // This one entry is what the test protects. A preview that dropped the last log entry without
  // checking that it had added one would delete it.
  ASSERT_EQ(s.command_log.size(), 1u);
  ASSERT_TRUE(s.begin_interaction("Gesture"));
  // Neither recorded: the entry made before the gesture stays.
  ASSERT_TRUE(s.preview("test.noop", js("{}")));
  ASSERT_EQ(s.command_log.size(), 1u);
  EXPECT_EQ(s.command_log.last()->name, "test.select");
  // A recorded command that runs two recorded commands logs three entries; all three go.
  ASSERT_TRUE(s.preview("test.nest", js(R"({"run": [["test.print", {}], ["test.edit", {}]]})")));
  ASSERT_EQ(s.command_log.size(), 1u);
  EXPECT_EQ(s.command_log.last()->name, "test.select");
  ASSERT_TRUE(s.commit_interaction());
  // The commit logs the outer command alone, giving 1 + 1 = 2 entries; the two commands nested in
  // it run again when it is replayed.
  ASSERT_EQ(s.command_log.size(), 2u);
  EXPECT_EQ(s.command_log.last()->name, "test.nest");
}

TEST_F(Interactions, ActionsStopAtTheFirstFailure) {
  std::vector<tools::Action> actions;
  actions.push_back(run("test.edit", R"({"text": "A"})"));
  actions.push_back(run("test.fail"));
  actions.push_back(run("test.edit", R"({"text": "C"})"));
  const auto r = s.run_actions(std::move(actions));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, EngineError::Kind::Doc);
  // The first edit stays although the list failed, so a list of actions is not rolled back as a
  // whole; "C" missing from the title shows that the third action did not run.
  EXPECT_EQ(d().document->title, "UntitledA");

  // [Begin, failing Preview, Commit]: the commit never runs, so the gesture stays open; the preview's
  // own error comes back, through a key just as through the list.
  std::vector<tools::Action> gesture;
  gesture.push_back(tools::action::Begin{"Drag"});
  gesture.push_back(preview("test.fail"));
  gesture.push_back(tools::action::Commit{});
  tool->answers.push_back(std::move(gesture));
  const EngineResult<bool> key = s.tool_key(tools::ToolKey::Enter, {}, {});
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, EngineError::Kind::Doc);
  EXPECT_TRUE(d().interaction);
  // The one step comes from the edit with "A" above. The gesture left open has added none.
  EXPECT_EQ(d().history.undo.size(), 1u);
}

TEST_F(Interactions, PointerAndKeysRunTheToolsActions) {
  select("[100]");
  std::vector<tools::Action> down;
  // The press begins the gesture and shows a first preview but does not commit, so the gesture has
  // to stay open in the session until the next event.
  down.push_back(tools::action::Begin{"Move"});
  down.push_back(preview("transform.move", R"({"text": "1"})"));
  tool->answers.push_back(std::move(down));
  std::vector<tools::Action> up;
  up.push_back(preview("transform.move", R"({"text": "2"})"));
  up.push_back(tools::action::Commit{});
  up.push_back(tools::action::Dialog{"stepAndRepeat", js(R"({"count": 2})")});
  up.push_back(tools::action::View{js(R"({"pan": [1, 2]})")});
  // Comes last because setting a tool destroys the scripted one in the middle of its own answer.
  // From then on `tool` points at nothing and must not be read, so the later checks go through
  // `s.tool`.
  up.push_back(tools::action::SetTool{"rotate"});
  tool->answers.push_back(std::move(up));

  tools::ViewOptions view;
  view.zoom = 2.5;
  ASSERT_TRUE(s.pointer({Point{10, 10}, 1, tools::PointerPhase::Down, {}}, view));
  EXPECT_TRUE(d().interaction);
  ASSERT_EQ(tool->seen.size(), 1u);
  EXPECT_EQ(tool->seen[0].zoom, 2.5);
  // The context carries the selection as it stood when the event arrived.
  EXPECT_EQ(tool->seen[0].selection.items, std::vector{ItemId{100}});
  const EngineResult<bool> handled = s.tool_key(tools::ToolKey::Enter, {}, view);
  ASSERT_TRUE(handled);
  EXPECT_TRUE(*handled);  // answered with actions
  EXPECT_FALSE(d().interaction);
  EXPECT_EQ(d().document->title, "Untitled2");
  // One step for the whole gesture; the selection made at the start added none.
  EXPECT_EQ(d().history.undo.size(), 1u);
  // Dialog and view requests are not carried out by the session but kept, in the order of the
  // actions, for the user interface to collect.
  ASSERT_EQ(s.ui_requests.size(), 2u);
  EXPECT_EQ(std::get<tools::request::Dialog>(s.ui_requests[0]).id, "stepAndRepeat");
  EXPECT_EQ(std::get<tools::request::View>(s.ui_requests[1]).request, js(R"({"pan": [1, 2]})"));
  EXPECT_EQ(s.tool->id(), "rotate");  // the scripted tool is gone
  // A key the tool answers with nothing is not handled.
  const EngineResult<bool> unanswered = s.tool_key(tools::ToolKey::Tab, {}, view);
  ASSERT_TRUE(unanswered);
  // Not handled is still a success: the result holds false rather than an error, so a caller must
  // test both the result and its value.
  EXPECT_FALSE(*unanswered);
}

TEST(InteractionContext, ViewScaleAndQueriesWithoutADocument) {
  Session s(test::test_registry());
  auto owned = std::make_unique<ScriptedTool>();
  ScriptedTool* tool = owned.get();
  s.tool = std::move(owned);
  // If the session asked the tool without a document, this edit would be taken from the queue and
  // the context noted, which the check on `seen` would show.
  tool->answers.push_back({run("test.edit")});

  // Without a document the tool is not asked and the queries answer their defaults.
  EXPECT_TRUE(s.pointer({}, {}));
  EXPECT_TRUE(s.overlays({}).empty());
  EXPECT_EQ(s.cursor({}, {}, {}), tools::Cursor::Arrow);
  EXPECT_FALSE(s.wants_text());
  EXPECT_TRUE(tool->seen.empty());

  s.add_document(DocState(test::pages_document(2), std::nullopt));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Zoom given beside the zoom the tool must see. Values down to 1e-6 pass unchanged; anything
  // smaller, zero, negative or not a finite number becomes 1e-6, infinity included, so a tool can
  // divide by the zoom.
  const struct {
    double zoom;
    double seen;
  } cases[] = {{2.0, 2.0}, {1e-6, 1e-6}, {1e-9, 1e-6}, {0.0, 1e-6}, {-3.0, 1e-6}, {nan, 1e-6}, {inf, 1e-6}};
  for (const auto& c : cases) {
    tools::ViewOptions view;
    view.zoom = c.zoom;
    view.snap_zone = 7;
    tool->seen.clear();
    EXPECT_EQ(s.overlays(view).size(), 1u);
    ASSERT_EQ(tool->seen.size(), 1u);
    const tools::ToolContext& ctx = tool->seen.back();
    EXPECT_EQ(ctx.zoom, c.seen) << c.zoom;
    // Other view options reach the tool as they were given; the limit applies to the zoom.
    EXPECT_EQ(ctx.view.snap_zone, 7);
    EXPECT_EQ(ctx.doc, s.active_doc()->document);
    EXPECT_EQ(ctx.layer, LayerId{1});
    // One slot for each of the document's two pages.
    EXPECT_EQ(ctx.layout->slots.size(), 2u);
    EXPECT_EQ(ctx.layout.shared(), s.active_doc()->canvas_layout());  // the kept layout itself, not a copy
  }
  // Another snapshot: the next context shows its layout, not the one kept for the last.
  const std::shared_ptr<const tools::CanvasLayout> two = s.active_doc()->canvas_layout();
  // Replaces the snapshot directly, with no command or undo step, so the layout has to be renewed
  // because the document differs and not because some command said so.
  s.active_doc()->document = std::make_shared<const Document>(test::pages_document(3));
  tool->seen.clear();
  EXPECT_EQ(s.overlays({}).size(), 1u);
  ASSERT_EQ(tool->seen.size(), 1u);
  EXPECT_EQ(tool->seen.back().layout->slots.size(), 3u);
  EXPECT_NE(tool->seen.back().layout.shared(), two);
  EXPECT_EQ(tool->seen.back().layout.shared(), s.active_doc()->canvas_layout());
  tool->seen.clear();
  tools::ViewOptions far;
  far.zoom = 8;
  EXPECT_TRUE(s.wants_text());
  EXPECT_EQ(s.cursor({}, {}, far), tools::Cursor::Crosshair);
  ASSERT_EQ(tool->seen.size(), 2u);
  EXPECT_EQ(tool->seen[0].zoom, 1.0);  // asked at zoom 1, whatever the view
  EXPECT_EQ(tool->seen[1].zoom, 8.0);
}

// A story s1 threaded through the frames 100, 101 and 102 of a three-page document.
Document threaded() {
  Document doc = test::pages_document(3);
  Story story = Story::with_text(StoryId{1}, "one two three", {});
  // The order is the thread's order, and it matters below: when no usable frame is recorded, the
  // first one, 100, is selected.
  story.frames = {ItemId{100}, ItemId{101}, ItemId{102}};
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

TEST(SetTool, LeavingTextSelectsTheFrameShowingIt) {
  // With story 1 the recorded frame 101 is chosen if it belongs to the thread. With none recorded,
  // or with 555, which is not in it, the choice falls back to frame 100. Story 9 does not exist,
  // so no frame can be found and the selection ends up with no items.
  const struct {
    std::string_view tool;
    std::optional<ItemId> recorded;
    StoryId story;
    std::optional<std::vector<ItemId>> items;  // none: the caret stays
  } cases[] = {
      {"type", ItemId{101}, StoryId{1}, std::nullopt},
      {"selection", ItemId{101}, StoryId{1}, std::vector{ItemId{101}}},
      {"directSelection", std::nullopt, StoryId{1}, std::vector{ItemId{100}}},
      {"selection", ItemId{555}, StoryId{1}, std::vector{ItemId{100}}},  // no longer in the thread
      {"selection", ItemId{101}, StoryId{9}, std::vector<ItemId>{}},     // no such story
  };
  for (const auto& c : cases) {
    Session s(test::test_registry());
    s.add_document(DocState(threaded(), std::nullopt));
    Selection& sel = s.active_doc()->selection;
    sel.text = TextSel{c.story, 2, 5, c.recorded, std::nullopt};
    // Table cells are selected as well, to see whether they go together with the text.
    sel.cells = TableSel{c.story, 1, {}};
    // Makes the type tool current first, so that the next call is a real departure from it. In the
    // first case the next call asks for the type tool again, and the caret stays.
    s.set_tool("type");
    s.set_tool(c.tool);
    EXPECT_EQ(s.tool->id(), c.tool);
    if (!c.items) {
      EXPECT_TRUE(sel.text) << c.tool;
      continue;
    }
    EXPECT_FALSE(sel.text) << c.tool;
    EXPECT_EQ(sel.items, *c.items) << c.tool;
    // The cells are dropped when a frame takes the place of the text. With the missing story no
    // frame is found, and they stay.
    EXPECT_EQ(sel.cells.has_value(), c.items->empty()) << c.tool;
  }

  // The current tool asked for again is kept as it is, selection included.
  Session s(test::test_registry());
  s.add_document(DocState(threaded(), std::nullopt));
  s.active_doc()->selection.text = TextSel{StoryId{1}, 0, 0, std::nullopt, std::nullopt};
  const tools::Tool* before = s.tool.get();
  s.set_tool("selection");
  EXPECT_EQ(s.tool.get(), before);
  EXPECT_TRUE(s.active_doc()->selection.text);
}

// Random gestures (previews that succeed or fail, commits, cancels, tool switches, commands between
// them): the revision never falls, and during a gesture the document is its start or the result of
// the last successful preview.
TEST(Interaction, RandomSequencesKeepTheInvariants) {
  // A fixed seed gives the same sequence on each run, so a step number printed by a failure can be
  // reached again.
  std::mt19937 rng(7);
  Session s(test::test_registry());
  s.add_document(DocState(test::pages_document(3), std::nullopt));
  DocState& d = *s.active_doc();
  // Small against the 600 steps, so that the undo list can reach its limit during the run.
  d.history.limit = 20;
  DocPtr last_good;
  for (int step = 0; step < 600; ++step) {
    const std::uint64_t revision = d.revision;
    switch (rng() % 8) {
      case 0:
        // May come while a gesture is already open, and has to succeed then too.
        ASSERT_TRUE(s.begin_interaction("Gesture"));
        last_good.reset();
        break;
      case 1:
      case 2:
        // A preview is refused when no gesture is open. That is expected here, and `last_good`
        // then keeps its earlier value.
        if (s.preview("transform.move", js(R"({"ids": [100]})"))) last_good = d.document;
        break;
      case 3: {
        // Noted before the call, because the check on the start document makes sense only if a
        // gesture was open both before and after the failure.
        const bool had = d.interaction.has_value();
        // Fails either way, by the command's own failure or for want of a gesture. With a gesture
        // open the document must be back at its start, so the last good preview no longer counts.
        EXPECT_EQ(s.preview(rng() % 2 ? "test.fail" : "test.throwInt", js("{}")).has_value(), false);
        if (had && d.interaction) {
          EXPECT_EQ(d.document, d.interaction->document);
        }
        last_good.reset();
        break;
      }
      case 4:
        // Must succeed whether or not a gesture is open.
        ASSERT_TRUE(s.commit_interaction());
        break;
      case 5:
        s.cancel_interaction();
        break;
      case 6:
        s.set_tool(rng() % 2 ? "selection" : "type");
        break;
      default:
        // Commands from elsewhere run on the gesture's document too.
        if (s.execute(rng() % 2 ? "test.edit" : "test.select", js(R"({"ids": [101]})"))) last_good = d.document;
        break;
    }
    // Holds for each of the actions above, cancelling included: the document may go back, the
    // revision may not.
    EXPECT_GE(d.revision, revision) << step;
    if (d.interaction) {
      const bool at_start = d.document == d.interaction->document;
      // Snapshots are compared by address, so a document with equal contents that was neither the
      // start nor the last good result would still fail.
      EXPECT_TRUE(at_start || d.document == last_good) << step;
    }
    EXPECT_LE(d.history.undo.size(), 20u);
  }
}

}  // namespace
}  // namespace qv
