#include <gtest/gtest.h>

#include <new>
#include <random>

#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/neighbours.hpp"
#include "engine_fixture.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using test::js;

class Execute : public ::testing::Test {
 protected:
  Execute() : s(test::test_registry()) {}

  DocState& open(std::size_t pages = 3) {
    s.add_document(DocState(test::pages_document(pages), std::nullopt));
    return *s.active_doc();
  }
  EngineResult<json::Value> run(std::string_view name, std::string_view params = "{}") {
    return s.execute(name, js(params));
  }
  std::string error_of(std::string_view name, std::string_view params = "{}") {
    const auto r = run(name, params);
    EXPECT_FALSE(r) << name;
    return r ? std::string() : r.error().message();
  }

  Session s;
};

TEST_F(Execute, RefusalsAndTheirTexts) {
  EXPECT_EQ(error_of("test.nope"), "unknown command `test.nope`");
  EXPECT_EQ(error_of("Test.noop"), "unknown command `Test.noop`");
  EXPECT_EQ(error_of("test.edit"), "command `test.edit` is not available right now: no document open");
  EXPECT_EQ(error_of("transform.move"), "command `transform.move` is not available right now: no document open");
  // A refusal "nothing selected" without a document and with named ids: no document.
  EXPECT_EQ(run("test.nothing", R"({"ids": [1]})").error(), EngineError::no_document());
  open();
  EXPECT_EQ(error_of("transform.move"), "command `transform.move` is not available right now: nothing selected");
  EXPECT_EQ(error_of("test.fail"), "no such item i7");
  EXPECT_TRUE(run("test.noop"));
}

// A file or folder argument holding a NUL byte names another path than the one given: every command
// refuses it before its handler, the folder listings and link creation as much as reads and writes.
TEST(ExecutePaths, ANulBytedPathIsRefusedBeforeTheHandler) {
  Session s;
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  const DocPtr before = s.active_doc()->document;
  const struct {
    const char* name;
    const char* params;
    const char* message;
  } cases[] = {
      {"links.relinkFolder", R"({"dir": "/tmp\u0000/etc"})", "invalid parameters for `links.relinkFolder`: `dir` holds a NUL byte"},
      {"links.relink", R"({"asset": 1, "path": "/tmp/a.png\u0000x"})", "invalid parameters for `links.relink`: `path` holds a NUL byte"},
      {"file.place", R"({"path": "/tmp/a.png\u0000.txt"})", "invalid parameters for `file.place`: `path` holds a NUL byte"},
      {"file.open", R"({"path": "/tmp/a\u0000.quorvel"})", "invalid parameters for `file.open`: `path` holds a NUL byte"},
      {"file.saveAs", R"({"path": "/tmp/a\u0000b.quorvel"})", "invalid parameters for `file.saveAs`: `path` holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const auto r = s.execute(c.name, js(c.params));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_EQ(s.active_doc()->document, before) << c.name;
    EXPECT_EQ(s.docs.size(), 1u) << c.name;
  }
}

TEST_F(Execute, NamedIdsStandInForASelection) {
  DocState& d = open();
  const struct {
    std::string_view name;
    std::string_view params;
    std::string_view error;  // empty: runs
  } cases[] = {
      {"test.byIds", R"({"ids": [100, 102]})", ""},
      {"test.byIds", R"({"id": 101})", ""},
      {"test.byIds", R"({"ids": [100, 99, 98]})", "command `test.byIds` is not available right now: no object with id 99"},
      {"test.byIds", R"({"ids": []})", "command `test.byIds` is not available right now: nothing selected"},
      {"test.byIds", R"({"ids": [], "id": 100})", "command `test.byIds` is not available right now: nothing selected"},
      // The description of transform.move names `ids` too.
      {"transform.move", R"({"ids": [101], "dx": 1})", ""},
      // test.noop has no `ids` in its description, so it never takes the list... it is always enabled;
      // test.print does not refuse with "nothing selected".
  };
  for (const auto& c : cases) {
    const auto r = run(c.name, c.params);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.params << ": " << (r ? "" : r.error().message());
    } else {
      ASSERT_FALSE(r) << c.params;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
  EXPECT_EQ(d.document->title, "ids 101x");
}

TEST_F(Execute, DataPreviewKeepsItsPreviewOtherCommandsEndIt) {
  DocState& d = open();
  const DocPtr original = d.document;
  ASSERT_TRUE(run("data.preview"));
  ASSERT_TRUE(d.merge_preview);
  ASSERT_TRUE(run("data.preview"));
  EXPECT_EQ(d.merge_kept, original);
  EXPECT_EQ(d.document->title, "Untitled (preview) (preview)");
  // A query leaves the preview on.
  ASSERT_TRUE(run("test.noop"));
  EXPECT_TRUE(d.merge_preview);
  // A recorded command ends it first: the edit applies to the document from before the preview.
  const std::uint64_t revision = d.revision;
  ASSERT_TRUE(run("test.print"));
  EXPECT_FALSE(d.merge_preview);
  EXPECT_EQ(d.document, original);
  EXPECT_EQ(d.revision, revision + 1);
  ASSERT_TRUE(run("data.preview"));
  ASSERT_TRUE(run("test.edit"));
  EXPECT_EQ(d.document->title, "Untitledx");
}

TEST_F(Execute, TransformAgainRecord) {
  DocState& d = open();
  ASSERT_TRUE(run("test.select", R"({"ids": [100]})"));
  ASSERT_TRUE(run("transform.move", R"({"dx": 1, "ids": [100]})"));
  ASSERT_TRUE(run("transform.move", R"({"dx": 2, "id": 100})"));
  ASSERT_EQ(s.transform_again.steps.size(), 2u);
  EXPECT_EQ(s.transform_again.steps[1].second, js(R"({"dx": 2})"));
  EXPECT_EQ(s.transform_again.ids, std::vector<ItemId>{ItemId{100}});
  ASSERT_TRUE(run("test.select", R"({"ids": [101]})"));
  ASSERT_TRUE(run("transform.move", R"({"dx": 3})"));
  ASSERT_EQ(s.transform_again.steps.size(), 1u);
  EXPECT_EQ(s.transform_again.ids, std::vector<ItemId>{ItemId{101}});
  // Inside an interaction, a repeated preview replaces its own entry.
  d.interaction = Interaction{d.selection, "Move", std::nullopt, d.document};
  ASSERT_TRUE(run("transform.move", R"({"dx": 4})"));
  ASSERT_TRUE(run("transform.move", R"({"dx": 5})"));
  ASSERT_EQ(s.transform_again.steps.size(), 2u);
  EXPECT_EQ(s.transform_again.steps[1].second, js(R"({"dx": 5})"));
  EXPECT_TRUE(s.transform_again.in_interaction);
  // No undo step is made while the interaction lasts: the three of the moves before it stay.
  EXPECT_EQ(d.history.undo.size(), 3u);
}

// Transform Again keeps the ids its steps were made on: an undo or redo can give those ids to other
// objects (undo gives the id counter back), so both end the record instead of letting it go on.
TEST(TransformAgain, UndoAndRedoEndTheRecord) {
  Session s;
  s.prefs.smart_text_reflow = false;
  ASSERT_TRUE(s.execute("file.new", json::Object()));
  const auto made = s.execute("frame.create", js(R"({"rect": [10, 10, 50, 50]})"));
  ASSERT_TRUE(made);
  const std::uint64_t id = *made->find("id")->as_u64();
  ASSERT_TRUE(s.execute("selection.set", js("{\"ids\": [" + std::to_string(id) + "]}")));
  ASSERT_TRUE(s.execute("transform.move", js(R"({"dx": 5, "dy": 0})")));
  ASSERT_FALSE(s.transform_again.steps.empty());
  ASSERT_TRUE(s.execute("edit.undo", json::Object()));
  EXPECT_TRUE(s.transform_again.steps.empty());
  EXPECT_TRUE(s.transform_again.ids.empty());
  ASSERT_TRUE(s.execute("transform.move", js(R"({"dx": 5, "dy": 0})")));
  ASSERT_FALSE(s.transform_again.steps.empty());
  ASSERT_TRUE(s.execute("edit.undo", json::Object()));
  ASSERT_TRUE(s.execute("edit.redo", json::Object()));
  EXPECT_TRUE(s.transform_again.steps.empty());
}

TEST_F(Execute, UndoStepsAndTheLog) {
  DocState& d = open();
  ASSERT_TRUE(run("test.print"));
  EXPECT_TRUE(d.history.undo.empty());
  ASSERT_EQ(s.command_log.size(), 1u);
  EXPECT_EQ(s.command_log.last()->name, "test.print");
  // Undoable, but the document pointer stayed: no step.
  ASSERT_TRUE(run("test.byIds", R"({"ids": []})").error().kind == EngineError::Kind::Unavailable);
  ASSERT_TRUE(run("test.noop"));
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(s.command_log.size(), 1u);  // neither recorded

  const DocPtr before = d.document;
  ASSERT_TRUE(run("test.edit", R"({"text": "!"})"));
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().label, "test.edit");
  EXPECT_EQ(d.history.undo.back().document, before);
  EXPECT_EQ(s.command_log.last()->params, js(R"({"text": "!"})"));

  // A new step after an undo empties the redo list.
  d.history.redo.push_back(d.history.undo.back());
  d.history.undo.pop_back();
  ASSERT_TRUE(run("test.edit"));
  EXPECT_TRUE(d.history.redo.empty());
  EXPECT_EQ(d.history.undo.size(), 1u);

  // The 1001st step drops the oldest.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(run("test.edit"));
  ASSERT_EQ(d.history.undo.size(), 1000u);
  EXPECT_EQ(d.history.undo.front().document->title, "Untitled!x");

  // Whatever the limit says, the newest step is kept.
  d.history.limit = 0;
  d.history.undo.clear();
  ASSERT_TRUE(run("test.edit"));
  const DocPtr last = d.document;
  ASSERT_TRUE(run("test.edit"));
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().document, last);
}

TEST_F(Execute, UndoStepKeepsTheSelectionFromBeforeTheCommand) {
  DocState& d = open();
  ASSERT_TRUE(run("test.select", R"({"ids": [100]})"));
  // A command that changes the document and the selection (as a creation selects what it made).
  ASSERT_TRUE(run("test.nestUndoable", R"({"run": [["test.edit", {}], ["test.select", {"ids": [102]}]]})"));
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().selection.items, std::vector<ItemId>{ItemId{100}});
  EXPECT_EQ(d.selection.items, std::vector<ItemId>{ItemId{102}});
}

TEST_F(Execute, RevisionAndFindState) {
  DocState& d = open();
  const std::uint64_t start = d.revision;
  s.find = FindContext::of(d);
  ASSERT_FALSE(run("test.fail"));
  EXPECT_EQ(d.revision, start);
  EXPECT_TRUE(s.find);
  ASSERT_TRUE(run("test.edit"));
  EXPECT_EQ(d.revision, start + 1);
  EXPECT_FALSE(s.find);
  ASSERT_TRUE(run("test.nestUndoable", R"({"run": [["test.edit", {}], ["test.edit", {}]]})"));
  EXPECT_EQ(d.revision, start + 3);
  // A find state that no longer fits is dropped before the handler runs.
  s.find = FindContext::of(d);
  s.find->revision = 0;
  ASSERT_TRUE(run("test.noop"));
  EXPECT_FALSE(s.find);
}

TEST_F(Execute, EditsKeepTheEndnoteStoryInStep) {
  // An endnote story id naming no story is cleared by the synchronisation every edit ends with.
  Document doc = test::pages_document(1);
  doc.endnote_story = StoryId{77};
  s.add_document(DocState(std::move(doc), std::nullopt));
  ASSERT_FALSE(run("test.fail"));
  EXPECT_EQ(s.active_doc()->document->endnote_story, StoryId{77});
  ASSERT_TRUE(run("test.edit"));
  EXPECT_EQ(s.active_doc()->document->endnote_story, std::nullopt);
}

TEST_F(Execute, NestedCommandsMakeOneStep) {
  DocState& d = open();
  // Under an undoable command: one step, the outer label; every command is logged.
  ASSERT_TRUE(run("test.nestUndoable", R"({"run": [["test.edit", {}], ["test.edit", {}]]})"));
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().label, "test.nestUndoable");
  EXPECT_EQ(s.command_log.size(), 3u);
  EXPECT_EQ(s.command_log.last()->name, "test.nestUndoable");
  // Under a command that is not undoable, each undoable inner command makes its step.
  ASSERT_TRUE(run("test.nest", R"({"run": [["test.edit", {}], ["test.edit", {}]]})"));
  EXPECT_EQ(d.history.undo.size(), 3u);
  EXPECT_EQ(d.history.undo.back().label, "test.edit");
}

TEST_F(Execute, NestingPastThirtyTwoLevelsFails) {
  DocState& d = open();
  // test.deep with n runs n + 1 levels.
  ASSERT_TRUE(run("test.deep", R"({"n": 31})"));
  EXPECT_EQ(d.history.undo.size(), 1u);
  const auto r = run("test.deep", R"({"n": 32})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "command `test.deep` is not available right now: commands are nested more than 32 levels deep");
  EXPECT_EQ(d.history.undo.size(), 1u);
}

TEST_F(Execute, FailureAfterAnEditKeepsAnUndoStep) {
  DocState& d = open();
  const DocPtr before = d.document;
  const std::size_t logged = s.command_log.size();
  const auto r = run("test.editThenFail");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::doc("second step failed"));
  EXPECT_EQ(d.document->title, "Untitledx");
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().document, before);
  EXPECT_EQ(s.command_log.size(), logged);
}

TEST_F(Execute, GuardPutsTheDocumentBack) {
  DocState& d = open();
  ASSERT_TRUE(run("test.select", R"({"ids": [100]})"));
  d.interaction = Interaction{d.selection, "Drag", std::nullopt, d.document};
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::uint64_t revision = d.revision;
  const auto r = run("test.editThenThrow");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "internal error in `test.editThenThrow` (the document was kept as it was): index out of bounds: the "
            "len is 0 but the index is 3");
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.selection, selection);
  EXPECT_FALSE(d.interaction);
  // Above both the revision at the fault (two edits later) and at the start.
  EXPECT_EQ(d.revision, revision + 3);

  EXPECT_EQ(run("test.throwInt").error().message(),
            "internal error in `test.throwInt` (the document was kept as it was): unknown panic");
}

TEST_F(Execute, GuardRestoresNothingAfterTheActiveDocumentChanged) {
  DocState& first = open();
  const std::uint64_t uid = first.uid;
  const auto r = run("test.open");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, EngineError::Kind::Internal);
  ASSERT_EQ(s.docs.size(), 2u);
  EXPECT_EQ(s.active, 1u);
  EXPECT_EQ(s.docs[0].uid, uid);
  EXPECT_EQ(s.docs[1].revision, 1u);
}

TEST_F(Execute, OutOfMemoryIsNotCaught) {
  open();
  EXPECT_THROW((void)run("test.oom"), std::bad_alloc);
}

TEST_F(Execute, ActiveLayerFollowsTheLayers) {
  DocState& d = open();
  d.active_layer = LayerId{42};
  ASSERT_TRUE(run("test.noop"));
  EXPECT_EQ(d.active_layer, LayerId{1});
}

TEST(CommandLog, KeepsTheNewestEntriesWithinItsCaps) {
  CommandLog log;
  for (std::size_t i = 0; i < CommandLog::kMaxEntries + 5; ++i) log.push("a", json::Value(i));
  EXPECT_EQ(log.size(), CommandLog::kMaxEntries);
  EXPECT_EQ(log[0].params, json::Value(std::size_t{5}));
  EXPECT_EQ(log.pushed(), CommandLog::kMaxEntries + 5);

  // The byte cap, scaled down from 64 MiB: entries of 1,000 bytes of parameters and 10 of name.
  constexpr std::size_t cap = 64'000;
  CommandLog big(CommandLog::kMaxEntries, cap);
  const std::string kb(1000, 'x');
  for (int i = 0; i < 70; ++i) big.push("file.place", json::Value(kb));
  EXPECT_LE(big.bytes(), cap);
  EXPECT_EQ(big.size(), 63u);
  // One entry over the cap on its own stays, as the newest.
  big.push("file.place", json::Value(std::string(cap + 1, 'y')));
  EXPECT_EQ(big.size(), 1u);
  big.pop_back();
  EXPECT_EQ(big.size(), 0u);
  EXPECT_EQ(big.bytes(), 0u);
}

// Random runs of commands that edit, nest, fail after an edit or fault: after each, the document is
// the old pointer or a new one, the revision never falls, and the undo list and log keep their caps.
TEST_F(Execute, RandomRunsKeepTheInvariants) {
  std::mt19937 rng(20240611);
  DocState* d = &open();
  d->history.limit = 40;
  const std::string_view commands[] = {"test.edit", "test.fail", "test.editThenFail", "test.editThenThrow",
                                       "test.noop", "test.print", "transform.move", "test.throwInt"};
  for (int step = 0; step < 400; ++step) {
    std::string name(commands[rng() % std::size(commands)]);
    json::Value params = js("{}");
    if (rng() % 4 == 0) {
      // A nest of two to four random commands, undoable or not.
      json::Array list;
      const int n = 2 + static_cast<int>(rng() % 3);
      for (int i = 0; i < n; ++i) list.push_back(json::Array{json::Value(commands[rng() % std::size(commands)]), js("{}")});
      json::Object o;
      o.insert_or_assign("run", std::move(list));
      params = std::move(o);
      name = rng() % 2 ? "test.nest" : "test.nestUndoable";
    } else if (name == "transform.move") {
      params = js(R"({"ids": [100]})");
    }
    const DocPtr before = d->document;
    const std::uint64_t revision = d->revision;
    const auto r = s.execute(name, std::move(params));
    ASSERT_EQ(s.active, 0u);
    d = s.active_doc();
    ASSERT_TRUE(d->document);
    EXPECT_GE(d->revision, revision) << name;
    // A fault puts back the document from the start of the faulting run (for a nest, the inner run).
    if (!r && r.error().kind == EngineError::Kind::Internal && !name.starts_with("test.nest")) {
      EXPECT_EQ(d->document, before) << name;
    }
    if (d->document != before) {
      EXPECT_GT(d->revision, revision) << name;
      // A single command that changed the document leaves the step that gives back the one before.
      if (!name.starts_with("test.nest")) {
        ASSERT_FALSE(d->history.undo.empty()) << name << " at step " << step;
        EXPECT_EQ(d->history.undo.back().document, before) << name << " at step " << step;
        EXPECT_EQ(d->history.undo.back().label, name) << name << " at step " << step;
      }
    }
    EXPECT_LE(d->history.undo.size(), 40u);
    EXPECT_LE(s.command_log.size(), CommandLog::kMaxEntries);
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A text fit that gives every frame of a story room for `capacity` bytes.
class FixedFit final : public TextFit {
 public:
  explicit FixedFit(std::size_t capacity) : capacity_(capacity) {}
  std::optional<Story> cached(const Document& doc, StoryId id) override {
    ++asked;
    return compose(doc, id);
  }
  std::optional<Story> compose(const Document& doc, StoryId id) override {
    const qv::Story* story = doc.story(id);
    if (!story) return std::nullopt;
    Story out;
    std::size_t at = 0;
    for (const ItemId frame : story->frames) {
      const std::size_t end = std::min(story->text.size(), at + capacity_);
      out.frames.push_back({frame, at, end});
      at = end;
    }
    out.overset = at < story->text.size();
    return out;
  }
  int asked = 0;

 private:
  std::size_t capacity_;
};

// `pages` pages, each with one frame of the primary story s1 (frames 100, 101, ...); with `frames`
// above `pages`, the extra frames go on the last page.
Document threaded_document(std::string_view text, std::size_t pages = 3, std::size_t frames = 0) {
  frames = std::max(frames, pages);
  Document doc = test::pages_document(pages, false);
  const StoryId id{1};
  qv::Story story = qv::Story::with_text(id, text, {});
  for (std::size_t i = 0; i < frames; ++i) {
    Item frame(ItemId{100 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 540, 720}));
    frame.content = TextFrame{id, {}};
    make_mut(doc.spreads[std::min(i, pages - 1)]).items.push_back(share(std::move(frame)));
    story.frames.edit().push_back(ItemId{100 + i});
  }
  doc.stories.insert_or_assign(id, share(std::move(story)));
  doc.settings.primary_story = id;
  return doc;
}

TEST(SmartTextReflow, ChangesNothingWhereNothingIsToBeDone) {
  const struct {
    std::string_view text;
    bool reflow_on;
  } cases[] = {
      {"0123456789012345678901234", true},  // fits, the last frame holds text
      {"0123456789012345678901234567890123456789", true},  // overset here; composed, it fits: no page
      {"0123", false},
  };
  for (const auto& c : cases) {
    Session s(test::test_registry());
    auto fit = std::make_shared<FixedFit>(10);
    s.set_text_fit(fit);
    s.prefs.smart_text_reflow = c.reflow_on;
    s.add_document(DocState(threaded_document(c.text), std::nullopt));
    DocState& d = *s.active_doc();
    const DocPtr before = d.document;
    // An undoable command that changes nothing makes no step, reflow or not.
    ASSERT_TRUE(s.execute("test.nestUndoable", js("{}")));
    EXPECT_EQ(d.document, before) << c.text;
    EXPECT_TRUE(d.history.undo.empty()) << c.text;
    EXPECT_EQ(fit->asked, c.reflow_on ? 1 : 0) << c.text;
    // Commands that are not undoable do not reflow.
    ASSERT_TRUE(s.execute("test.print", js("{}")));
    EXPECT_EQ(fit->asked, c.reflow_on ? 1 : 0) << c.text;
  }
}

// An autoflow that adds `pages` pages, threads a frame onto each, then fails as at its page limit.
class FlowingFit final : public TextFit {
 public:
  explicit FlowingFit(std::size_t pages) : pages_(pages) {}
  std::optional<Story> cached(const Document& doc, StoryId id) override { return compose(doc, id); }
  std::optional<Story> compose(const Document& doc, StoryId id) override {
    const qv::Story* story = doc.story(id);
    if (!story) return std::nullopt;
    Story out;
    for (const ItemId frame : story->frames) out.frames.push_back({frame, 0, 1});
    out.overset = true;
    return out;
  }
  EngineResult<std::size_t> autoflow(Document& doc, StoryId id, std::size_t, std::string_view label) override {
    for (std::size_t i = 0; i < pages_; ++i) {
      const std::size_t page = qv::page_count(doc);
      if (auto inserted = doc.insert_pages(page, 1, std::nullopt); !inserted) {
        return std::unexpected(EngineError::from(inserted.error()));
      }
      const auto made = doc.add_text_frame(SpreadRef::doc(doc.spreads.size() - 1), {72, 72, 540, 720}, LayerId{1}, "", {});
      if (!made) return std::unexpected(EngineError::from(made.error()));
      if (auto threaded = doc.thread(doc.story(id)->frames.back(), made->first); !threaded) {
        return std::unexpected(EngineError::from(threaded.error()));
      }
    }
    return std::unexpected(EngineError::unavailable(std::string(label), "autoflow stopped after 2 pages"));
  }

 private:
  std::size_t pages_;
};

// Smart Text Reflow keeps the pages an autoflow added before it failed: they go in with the command
// as one undo step. An autoflow that fails before adding anything leaves the command's own change.
TEST(SmartTextReflow, KeepsWhatAFailedAutoflowAdded) {
  for (const std::size_t added : {2u, 0u}) {
    Session s(test::test_registry());
    s.set_text_fit(std::make_shared<FlowingFit>(added));
    s.add_document(DocState(threaded_document("overset text", 1), std::nullopt));
    DocState& d = *s.active_doc();
    const DocPtr before = d.document;
    ASSERT_TRUE(s.execute("test.cut", js("{\"keep\": 8}"))) << added;
    const Document& now = *d.document;
    EXPECT_EQ(qv::page_count(now), 1 + added) << added;
    EXPECT_EQ(now.story(StoryId{1})->frames.size(), 1 + added) << added;
    EXPECT_EQ(now.story(StoryId{1})->text, "overset ") << added;
    ASSERT_EQ(d.history.undo.size(), 1u) << added;
    EXPECT_EQ(d.history.undo.back().document, before) << added;
  }
}

// The GPL-3 text fills a story threaded through five pages, a fifth of it in each frame. Cut back to
// a little more than a frame's worth, the story leaves the last three frames empty: the reflow takes
// each with its page from the end, down to the second page, which still holds text.
TEST(SmartTextReflow, CuttingRealTextBackRemovesTrailingPages) {
  const std::optional<std::string> gpl = test::read_file("/usr/share/common-licenses/GPL-3");
  ASSERT_TRUE(gpl && gpl->size() > 30000);
  const std::size_t capacity = (gpl->size() + 4) / 5;

  Session s(test::test_registry());
  s.set_text_fit(std::make_shared<FixedFit>(capacity));
  s.add_document(DocState(threaded_document(*gpl, 5), std::nullopt));
  DocState& d = *s.active_doc();
  const DocPtr full = d.document;
  ASSERT_TRUE(s.execute("test.nestUndoable", js("{}")));  // everything fits: nothing to do
  EXPECT_EQ(d.document, full);

  const std::uint64_t revision = d.revision;
  ASSERT_TRUE(s.execute("test.cut", js("{\"keep\": " + std::to_string(capacity + 100) + "}")));
  const Document& now = *d.document;
  const std::vector<ItemId> frames = now.story(StoryId{1})->frames;
  EXPECT_EQ(qv::page_count(now), 2u);
  EXPECT_EQ(frames, (std::vector{ItemId{100}, ItemId{101}}));
  EXPECT_EQ(d.revision, revision + 2);  // the cut, then the reflow
  // Cut and reflow are one step, back to the full text on five pages.
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().document, full);

  // The only page is never removed: two frames on one page, the second left empty.
  Session one(test::test_registry());
  one.set_text_fit(std::make_shared<FixedFit>(capacity));
  one.add_document(DocState(threaded_document(*gpl, 1, 2), std::nullopt));
  ASSERT_TRUE(one.execute("test.cut", js("{\"keep\": 100}")));
  EXPECT_EQ(qv::page_count(*one.active_doc()->document), 1u);
  EXPECT_EQ(one.active_doc()->document->story(StoryId{1})->frames.size(), 2u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Composition's own answers on real text: the GPL-3 overfills five frames; a paragraph of it sits in
// the first frame, and every frame after holds nothing, each frame taking up where the last stopped.
TEST(ComposedTextFit, AnswersFromTheComposedStory) {
  const std::optional<std::string> gpl = test::read_file("/usr/share/common-licenses/GPL-3");
  ASSERT_TRUE(gpl);
  ComposedTextFit fit;
  const Document full = threaded_document(*gpl, 5);
  const std::optional<TextFit::Story> over = fit.compose(full, StoryId{1});
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->overset);
  ASSERT_EQ(over->frames.size(), 5u);
  for (const TextFit::Frame& f : over->frames) EXPECT_TRUE(over->holds_text(f.frame));

  const Document cut = threaded_document(gpl->substr(0, 200), 5);
  const std::optional<TextFit::Story> fits = fit.cached(cut, StoryId{1});
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->overset);
  ASSERT_EQ(fits->frames.size(), 5u);
  EXPECT_EQ(fits->frames[0].start, 0u);
  EXPECT_TRUE(fits->holds_text(ItemId{100}));
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_FALSE(fits->holds_text(ItemId{100 + i})) << i;
    EXPECT_EQ(fits->frames[i].start, fits->frames[i - 1].end) << i;
  }
  EXPECT_FALSE(fit.compose(cut, StoryId{9}));  // no such story: nothing known
}

// The session's own text fit at work: the GPL-3 overfills five pages, and the first undoable command
// flows it onto added pages; cut to its first lines, every page but the first goes with its frame.
TEST(SmartTextReflow, FlowsOntoPagesAndRemovesPagesComposedEmpty) {
  const std::optional<std::string> gpl = test::read_file("/usr/share/common-licenses/GPL-3");
  ASSERT_TRUE(gpl);
  Session s(test::test_registry());
  s.add_document(DocState(threaded_document(*gpl, 5), std::nullopt));
  DocState& d = *s.active_doc();
  const DocPtr full = d.document;
  ASSERT_TRUE(s.execute("test.nestUndoable", js("{}")));
  EXPECT_GT(qv::page_count(*d.document), 5u);
  EXPECT_EQ(d.document->story(StoryId{1})->frames.size(), qv::page_count(*d.document));
  EXPECT_FALSE(ComposedTextFit().compose(*d.document, StoryId{1})->overset);
  ASSERT_EQ(d.history.undo.size(), 1u);
  EXPECT_EQ(d.history.undo.back().document, full);
  const DocPtr flowed = d.document;

  ASSERT_TRUE(s.execute("test.cut", js("{\"keep\": 200}")));
  EXPECT_EQ(qv::page_count(*d.document), 1u);
  EXPECT_EQ(d.document->story(StoryId{1})->frames, std::vector{ItemId{100}});
  ASSERT_EQ(d.history.undo.size(), 2u);
  EXPECT_EQ(d.history.undo.back().document, flowed);
}

}  // namespace
}  // namespace qv
