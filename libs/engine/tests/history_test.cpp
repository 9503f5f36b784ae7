// The undo history of long stories: steps below the top held as what they changed give back exactly
// the documents and selections whole snapshots would, through undo, redo, the limit and scripts,
// and hold about what was typed rather than a copy of the story per step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <span>
#include <stdexcept>
#include <memory>
#include <thread>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/release.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/xref_index.hpp"
#include "creation_fixture.hpp"
#include "doc/ids.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/history.hpp"
#include "engine/registry.hpp"
#include "engine/text_fit.hpp"
#include "fonts/fontdb.hpp"
#include "format/container.hpp"

namespace qv {
namespace {

using test::creation::run;
using test::creation::session_on;

// text_document() with story 1 (frame 10) holding `paragraphs` numbered paragraphs.
Document history_story_document(int paragraphs) {
  std::string text;
  for (int i = 0; i < paragraphs; ++i) {
    if (i) text += '\n';
    text += "Paragraph " + std::to_string(i) + " of a long story, with words enough to fill a line or two.";
  }
  Document doc = test::text_document();
  compose::test::add_story(doc, compose::test::story_of(1, text, {10}));
  return doc;
}

// What a whole snapshot would give back: the document's native bytes, the stamps and revision
// counters of its stories (which the file does not hold), and the selection.
struct HistorySnapshot {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<StoryState, std::uint64_t>> stories;
  Selection selection;

  friend bool operator==(const HistorySnapshot&, const HistorySnapshot&) = default;
};

HistorySnapshot history_snapshot(const DocState& d) {
  HistorySnapshot s;
  const auto bytes = format::save(*d.document);
  EXPECT_TRUE(bytes);
  if (bytes) s.bytes = *bytes;
  for (const auto& [id, story] : d.document->stories) s.stories.emplace_back(story->state(), story->rev);
  s.selection = d.selection;
  return s;
}

std::size_t delta_entry_count(const History& h) {
  std::size_t n = 0;
  for (const auto* list : {&h.undo, &h.redo}) {
    for (const HistoryEntry& e : *list) n += e.document ? 0 : 1;
  }
  return n;
}

void history_caret(DocState& d, std::size_t anchor, std::size_t focus, ItemId frame = ItemId{10}) {
  const std::string_view text = d.document->story(StoryId{1})->text;
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, story::snap(text, anchor), story::snap(text, focus), frame, std::nullopt};
}

// The seed of a seeded test, printed: QV_HISTORY_SEED runs a failing seed again, else a new one.
std::uint32_t history_seed() {
  const char* const given = std::getenv("QV_HISTORY_SEED");
  const std::uint32_t seed = given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("seed %u\n", seed);
  return seed;
}

// Random text edits, undo, redo and scripts on a long story, each through Session::execute, against
// a reference of whole snapshots kept beside the history.
TEST(HistoryDeltas, RandomEditsUndoAndRedoGiveBackWholeSnapshots) {
  const std::uint32_t seed = history_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto s = session_on(history_story_document(300));
  DocState& d = *s->active_doc();
  d.history.limit = 40;  // the oldest steps drop too
  std::vector<HistorySnapshot> undo_ref;
  std::vector<HistorySnapshot> redo_ref;
  std::size_t most_deltas = 0;
  const char* const aligns[] = {"left", "center", "right", "justify"};
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::size_t size = d.document->story(StoryId{1})->text.size();
    const std::size_t at = rng() % (size + 1);
    const std::uint32_t what = rng() % 12;
    if (what >= 9) {
      const bool redo = what == 11;
      std::vector<HistorySnapshot>& from = redo ? redo_ref : undo_ref;
      std::vector<HistorySnapshot>& to = redo ? undo_ref : redo_ref;
      HistorySnapshot now = history_snapshot(d);
      const EngineResult<json::Value> r = s->execute(redo ? "edit.redo" : "edit.undo", json::Value(json::Object{}));
      ASSERT_EQ(r.has_value(), !from.empty()) << (r ? "" : r.error().message());
      if (!r) continue;
      to.push_back(std::move(now));
      HistorySnapshot want = std::move(from.back());
      from.pop_back();
      { auto c = d.document->check(); ASSERT_TRUE(c) << c.error().message(); }
      ASSERT_TRUE(history_snapshot(d) == want) << (redo ? "redo" : "undo") << " gives another document or selection";
      ASSERT_EQ(d.history.undo.size(), undo_ref.size());
      ASSERT_EQ(d.history.redo.size(), redo_ref.size());
      continue;
    }
    history_caret(d, at, what == 1 || what == 3 || what >= 5 ? at + 1 + rng() % 200 : at);
    HistorySnapshot before = history_snapshot(d);
    const DocPtr before_doc = d.document;
    std::string name = "text.insert";
    std::string params = R"({"text": "e"})";
    switch (what) {
      case 0: break;
      case 1: name = "text.delete", params = "{}"; break;
      case 2: params = R"({"text": "\n"})"; break;
      case 3:
        if (run(*s, "edit.copy").substr(0, 8) != R"({"text":)") continue;  // nothing selected at the end
        {
          const std::size_t to = rng() % (size + 1);
          history_caret(d, to, to);
        }
        before = history_snapshot(d);
        name = "edit.paste", params = "{}";
        break;
      case 4: params = R"({"text": "two words"})"; break;
      case 5: name = "type.para", params = std::string(R"({"align": ")") + aligns[rng() % 4] + "\"}"; break;
      case 6: name = "type.char", params = R"({"size": )" + std::to_string(8 + rng() % 10) + "}"; break;
      case 7: name = "type.bold", params = "{}"; break;
      default:
        name = "script.run";
        params = R"({"text": "text.insert {\"text\": \"ab\"}\ntext.insert {\"text\": \"\\n\"}\ntext.insert {\"text\": \"c\"}"})";
        break;
    }
    const EngineResult<json::Value> r = s->execute(name, *json::parse(params));
    { auto c = d.document->check(); ASSERT_TRUE(c) << name << " " << params << ": " << c.error().message(); }
    if (d.document != before_doc) {
      undo_ref.push_back(std::move(before));
      redo_ref.clear();
      if (undo_ref.size() > d.history.limit) undo_ref.erase(undo_ref.begin());
    }
    ASSERT_EQ(d.history.undo.size(), undo_ref.size()) << name << " " << params;
    ASSERT_EQ(d.history.redo.size(), redo_ref.size()) << name << " " << params;
    most_deltas = std::max(most_deltas, delta_entry_count(d.history));
  }
  EXPECT_GT(most_deltas, 0u) << "no step was held as a delta";
  // Everything undone, then everything redone.
  while (!undo_ref.empty()) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_TRUE(history_snapshot(d).bytes == undo_ref.back().bytes);
    undo_ref.pop_back();
  }
  EXPECT_FALSE(s->execute("edit.undo", json::Value(json::Object{})));
}

// A size given to a stretch of a long story that ends inside a run, so that the run is split where
// the stretch ends, then undo and redo back and forth over it. The story with the split and the one
// without share the text after the stretch, but not the run boundary at its start: the steps held
// as deltas must still give back the runs each had.
TEST(HistoryDeltas, ARunSplitAtTheSharedEndIsGivenBack) {
  auto s = session_on(history_story_document(300));
  DocState& d = *s->active_doc();
  const std::size_t size = d.document->story(StoryId{1})->text.size();
  history_caret(d, 10, 10);
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "e"})").substr(0, 7), R"({"pos":)");
  history_caret(d, size - 500, size - 300);
  ASSERT_TRUE(s->execute("type.char", *json::parse(R"({"size": 14})")));
  const HistorySnapshot split = history_snapshot(d);
  for (const char* name : {"edit.undo", "edit.undo", "edit.redo", "edit.undo", "edit.redo", "edit.redo", "edit.undo", "edit.redo"}) {
    ASSERT_TRUE(s->execute(name, json::Value(json::Object{}))) << name;
    const auto c = d.document->check();
    ASSERT_TRUE(c) << name << ": " << c.error().message();
  }
  EXPECT_TRUE(history_snapshot(d) == split);
}

// 200 letters typed into a long story: the history holds one whole copy of the story (the step at
// the top) and about what was typed for the others; undo and redo give back every state, the limit
// drops the oldest, and undoing to the saved document gives back the saved pointer (clean).
TEST(HistoryDeltas, TypingIntoALongStoryHoldsWhatWasTyped) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  const std::string original = d.document->story(StoryId{1})->text;
  const std::size_t story_bytes = original.size();
  history_caret(d, story_bytes / 2, story_bytes / 2);
  std::vector<std::string> texts{original};
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(run(*s, "text.insert", R"({"text": "x"})").substr(0, 7), R"({"pos":)");
    texts.push_back(d.document->story(StoryId{1})->text);
    if (i == 189) d.saved = d.document;
  }
  ASSERT_EQ(d.history.undo.size(), 200u);
  const Story& story = *d.document->story(StoryId{1});
  const std::size_t whole = story.text.capacity() + story.paras.capacity() * sizeof(ParaFormat) +
                            story.chars.capacity() * sizeof(CharRun);
  const std::size_t held = history_bytes(d.history, *d.document);
  // Snapshots held 200 copies. Now four steps are whole: the top, the one below it (which waits for
  // the next push) and the two that were the saved document when they were pushed; every other step
  // holds what its letter changed, one run and its story's edit journal (a few KB, whatever the
  // story's length).
  EXPECT_LT(held, 4 * whole + 200 * 4096) << "whole story " << whole;
  EXPECT_GE(delta_entry_count(d.history), 196u);

  for (int i = 199; i >= 0; --i) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(d.document->story(StoryId{1})->text, texts[static_cast<std::size_t>(i)]) << "undo to " << i;
    if (i == 190) {
      EXPECT_EQ(d.document, d.saved) << "undo to the saved state leaves it clean";
    }
  }
  for (int i = 1; i <= 200; ++i) {
    ASSERT_TRUE(s->execute("edit.redo", json::Value(json::Object{})));
    ASSERT_EQ(d.document->story(StoryId{1})->text, texts[static_cast<std::size_t>(i)]) << "redo to " << i;
  }

  // The limit: 80 letters under a limit of 50 keep the newest 50, and undoing them all ends 50
  // letters back.
  d.history = History{};
  d.history.limit = 50;
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ(run(*s, "text.insert", R"({"text": "y"})").substr(0, 7), R"({"pos":)");
    texts.push_back(d.document->story(StoryId{1})->text);
  }
  ASSERT_EQ(d.history.undo.size(), 50u);
  while (s->execute("edit.undo", json::Value(json::Object{}))) {
  }
  EXPECT_EQ(d.document->story(StoryId{1})->text, texts[texts.size() - 51]);
  EXPECT_TRUE(d.document->check());
}

// Keystrokes in a story long enough that its text is copied ahead of each one, when they copy the
// text they write (a view holds the document): once a command has run, the text the caret is in is
// copied on the side, and the next Enter, letter or Backspace writes that copy instead of copying
// the text itself; undo and redo give back every state.
TEST(HistoryDeltas, KeystrokesWriteTheTextCopiedAheadOfThem) {
  auto s = session_on(history_story_document(5000));
  s->text_in_place = false;  // as when a view holds the document
  DocState& d = *s->active_doc();
  const std::string original = d.document->story(StoryId{1})->text;
  ASSERT_GE(original.size(), detail::kCopyAheadFrom);
  history_caret(d, original.size() / 2, original.size() / 2);
  std::vector<std::string> texts{original};
  d.document->story(StoryId{1})->text.copy_ahead();  // as a command run before would have
  const char* const keys[][2] = {{"text.insert", R"({"text": "e"})"},
                                 {"text.insert", R"({"text": "\n"})"},
                                 {"text.delete", "{}"},
                                 {"text.insert", R"({"text": "\n"})"}};
  for (int round = 0; round < 3; ++round) {
    for (const auto& [name, params] : keys) {
      SCOPED_TRACE(std::string(name) + " " + params + ", round " + std::to_string(round));
      const std::string* const ahead = detail::wait_text_copy();
      ASSERT_NE(ahead, nullptr) << "nothing copied ahead";
      ASSERT_TRUE(s->execute(name, *json::parse(params)));
      const Story& now = *d.document->story(StoryId{1});
      EXPECT_EQ(&now.text.get(), ahead) << "the keystroke copied the text itself";
      EXPECT_TRUE(now.check());
      texts.push_back(now.text);
    }
  }
  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(d.document->story(StoryId{1})->text, texts[i]) << "undo to " << i;
  }
  for (std::size_t i = 1; i < texts.size(); ++i) {
    ASSERT_TRUE(s->execute("edit.redo", json::Value(json::Object{})));
    ASSERT_EQ(d.document->story(StoryId{1})->text, texts[i]) << "redo to " << i;
  }
}

// Seeded keystrokes in a story long enough that its text is copied ahead of each, when they copy
// the text they write (a view holds the document): letters, Enter, Backspace, Delete, a two-byte
// letter and a typed-over selection, the caret moved now and then, and
// the copy made ahead waited for or not, so that the keystrokes meet copies in their shape, copies in
// another and copies still being made. Undoing them all gives back the document's native bytes after
// each step, down to the first; redoing them all gives back each again.
TEST(HistoryDeltas, RandomKeystrokesOnATextCopiedAheadUndoToTheBytes) {
  const std::uint32_t seed = history_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto s = session_on(history_story_document(5000));
  s->text_in_place = false;  // as when a view holds the document
  DocState& d = *s->active_doc();
  ASSERT_GE(d.document->story(StoryId{1})->text.size(), detail::kCopyAheadFrom);
  const std::size_t middle = d.document->story(StoryId{1})->text.size() / 2;
  history_caret(d, middle, middle);
  const char* const keys[][2] = {{"text.insert", R"({"text": "e"})"},
                                 {"text.insert", R"({"text": "\n"})"},
                                 {"text.insert", R"({"text": "\u00e9"})"},
                                 {"text.delete", "{}"},
                                 {"text.delete", R"({"forward": true})"}};
  std::vector<std::vector<std::uint8_t>> states{history_snapshot(d).bytes};
  const std::size_t shaped_before = detail::shaped_copies_taken();
  for (int step = 0; step < 60; ++step) {
    const std::size_t size = d.document->story(StoryId{1})->text.size();
    const std::size_t focus = d.selection.text ? d.selection.text->focus : middle;
    const std::uint32_t what = rng() % 10;
    if (what == 0) {
      // The caret moved some way off, or a few characters selected to be typed over.
      const std::size_t to = std::min(size, focus + rng() % 4096);
      history_caret(d, to, to);
    } else if (what == 1) {
      history_caret(d, focus, std::min(size, focus + 1 + rng() % 8));
    }
    // Most keystrokes come repeated, as typing goes on (runs of six letters and six Backspaces); a few
    // switch key.
    const auto& [name, params] = keys[rng() % 3 == 0 ? rng() % 5 : (step / 6) % 2 == 0 ? 0 : 3];
    SCOPED_TRACE("step " + std::to_string(step) + ": " + name + " " + params);
    if (rng() % 2 == 0) detail::wait_text_copy();
    const EngineResult<json::Value> r = s->execute(name, *json::parse(params));
    ASSERT_TRUE(r) << r.error().message();
    { auto c = d.document->check(); ASSERT_TRUE(c) << c.error().message(); }
    states.push_back(history_snapshot(d).bytes);
    if (states.back() == states[states.size() - 2]) states.pop_back();  // nothing to take out at an end
  }
  EXPECT_GT(detail::shaped_copies_taken(), shaped_before) << "no keystroke met a copy in its shape";
  ASSERT_EQ(d.history.undo.size(), states.size() - 1);
  for (std::size_t i = states.size() - 1; i-- > 0;) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_TRUE(history_snapshot(d).bytes == states[i]) << "undo to " << i;
  }
  EXPECT_FALSE(s->execute("edit.undo", json::Value(json::Object{})));
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(s->execute("edit.redo", json::Value(json::Object{})));
    ASSERT_TRUE(history_snapshot(d).bytes == states[i]) << "redo to " << i;
  }
}

// Two steps that each centred one paragraph of a long story: the stories of both steps and the
// current one share their text and runs and all but a block or two of their paragraph formats, so
// the history holds about a block of formats a step, not every format of the story once a step.
TEST(HistoryDeltas, StepsCountTheFormatBlocksTheyShareOnce) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  const std::size_t story_bytes = d.document->story(StoryId{1})->text.size();
  for (const std::size_t at : {story_bytes / 4, 3 * story_bytes / 4}) {
    history_caret(d, at, at);
    ASSERT_TRUE(s->execute("type.para", *json::parse(R"({"align": "center"})")));
  }
  ASSERT_EQ(d.history.undo.size(), 2u);
  const std::size_t formats = d.document->story(StoryId{1})->paras.size() * sizeof(ParaFormat);
  const std::size_t block = ParaList::kMaxBlock * sizeof(ParaFormat);
  const std::size_t held = history_bytes(d.history, *d.document);
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, 4 * block) << "the story's formats take " << formats;
}

// A background job (the hit index's helper, a render worker, the preflight) may hold the document
// of a step for as long as it likes: the step is held as a delta all the same, the job keeps the
// whole document it holds, and undo gives back every state.
TEST(HistoryDeltas, AStepWhoseDocumentAJobHoldsIsHeldAsADelta) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  const std::size_t story_bytes = d.document->story(StoryId{1})->text.size();
  history_caret(d, story_bytes / 2, story_bytes / 2);
  std::vector<std::string> texts{std::string(d.document->story(StoryId{1})->text)};
  DocPtr held;
  for (int i = 0; i < 8; ++i) {
    if (i == 1) held = d.document;  // the document the second letter's step goes back to
    ASSERT_EQ(run(*s, "text.insert", R"({"text": "x"})").substr(0, 7), R"({"pos":)");
    texts.push_back(d.document->story(StoryId{1})->text);
  }
  ASSERT_EQ(d.history.undo.size(), 8u);
  ASSERT_EQ(d.history.undo[1].document, nullptr) << "the held step stayed whole";
  EXPECT_EQ(held->story(StoryId{1})->text, texts[1]);
  for (int i = 7; i >= 0; --i) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(d.document->story(StoryId{1})->text, texts[static_cast<std::size_t>(i)]) << "undo to " << i;
  }
}

// Handed to the releaser thread, it holds the thread until the gate opens (or ten seconds pass) and
// notes when it was freed.
struct Gated {
  Gated(std::shared_future<void> g, std::atomic<bool>* f) : gate(std::move(g)), freed(f) {}
  Gated(const Gated&) = delete;
  ~Gated() {
    gate.wait_for(std::chrono::seconds(10));
    freed->store(true);
  }
  std::shared_future<void> gate;
  std::atomic<bool>* freed;
};

// A session ends without waiting for what others handed to the releaser thread (a detached export's
// session ends on the interface thread, and hands nothing over), and what its own history handed over
// is gone once it has ended.
TEST(HistoryRelease, ASessionEndingWaitsOnlyForWhatItHandedOver) {
  {
    std::promise<void> open;
    std::atomic<bool> freed{false};
    const base::ReleaseTicket others = base::release_later(std::make_shared<const Gated>(open.get_future().share(), &freed));
    ASSERT_GT(others, 0u);
    session_on(history_story_document(20)).reset();
    const bool freed_before_it_ended = freed.load();
    open.set_value();
    base::release_pending(others);
    EXPECT_FALSE(freed_before_it_ended) << "the session waited for a hand-over not its own";
  }
  {
    auto s = session_on(history_story_document(20));
    DocState& d = *s->active_doc();
    d.history.limit = 2;
    const std::weak_ptr<const Document> first = d.document;
    history_caret(d, 0, 0);
    // Held up behind a value given over first, the steps past the limit are still pending when the
    // session ends.
    std::promise<void> open;
    std::atomic<bool> freed{false};
    base::release_later(std::make_shared<const Gated>(open.get_future().share(), &freed));
    for (int i = 0; i < 6; ++i) ASSERT_EQ(run(*s, "text.insert", R"({"text": "x"})").substr(0, 7), R"({"pos":)");
    EXPECT_GT(d.history.handed, 0u);
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      open.set_value();
    });
    s.reset();
    const bool freed_when_it_ended = freed.load();
    const bool first_gone = first.expired();
    opener.join();
    EXPECT_TRUE(freed_when_it_ended) << "the session ended before its hand-overs were freed";
    EXPECT_TRUE(first_gone);
  }
}

// ---- Keystrokes written in place ----

// What a session shows of its active document after each step: the native bytes, the stories'
// revisions, the selection, "document.inspect" and "document.history".
std::string shown_state(Session& s) {
  const DocState& d = *s.active_doc();
  const HistorySnapshot snap = history_snapshot(d);
  std::string out(snap.bytes.begin(), snap.bytes.end());
  // The stamps come from one counter for the process, so the two sessions' differ: each story's
  // revision counter and whether its stamps are those of the state before.
  for (const auto& [state, rev] : snap.stories) out += " " + std::to_string(rev);
  if (d.selection.text) out += " caret " + std::to_string(d.selection.text->anchor) + "-" + std::to_string(d.selection.text->focus);
  out += " " + run(s, "document.inspect") + " " + run(s, "document.history");
  out += " dirty " + std::to_string(d.dirty()) + " revision " + std::to_string(d.revision);
  // The inspection composed the stories, and the compositions hold them: a composition cache of its
  // own from here on, as a view that let go of the document.
  s.cache = std::make_shared<compose::cache::Cache>(fonts::FontDb::global(), compose::cache::document_indexes());
  s.set_text_fit(std::make_shared<ComposedTextFit>(s.cache));
  return out;
}

// A fault in a keystroke, as the registry below runs it: none, after the keystroke's edit was
// installed, or inside its edit once the text is written.
enum class Fault { none, after_edit, inside_edit };
Fault g_fault = Fault::none;
// Called after the keystroke's edit and before a fault after it, when set.
std::function<void()> g_before_fault;

// The program's commands with "text.insert" made to fault when g_fault says so.
const std::vector<CommandSpec>& faulting_registry() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out(command_specs().begin(), command_specs().end());
    for (CommandSpec& spec : out) {
      if (spec.name != "text.insert") continue;
      spec.run = [real = spec.run](Session& session, const json::Value& params) -> EngineResult<json::Value> {
        if (g_fault == Fault::inside_edit) {
          return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
            Story* story = doc.text_story_mut(sel.text->story, sel.text->cell);
            story->insert(story::snap(story->text, sel.text->focus), "lost");
            throw std::runtime_error("a fault inside the edit");
          });
        }
        EngineResult<json::Value> r = real(session, params);
        if (g_fault == Fault::after_edit) {
          if (g_before_fault) g_before_fault();
          throw std::runtime_error("a fault after the edit");
        }
        return r;
      };
    }
    return out;
  }();
  return specs;
}

// The keystrokes the seeded in-place tests type: a letter, Enter, a two-byte letter, Backspace, Delete
// and two words.
constexpr const char* kSeededKeys[][2] = {{"text.insert", R"({"text": "e"})"},  {"text.insert", R"({"text": "\n"})"},
                                          {"text.insert", R"({"text": "\u00e9"})"}, {"text.delete", "{}"},
                                          {"text.delete", R"({"forward": true})"}, {"text.insert", R"({"text": "two words"})"}};

// Seeded keystrokes in a long story through two sessions, one writing keystrokes in place and one
// copying: letters, Enter, a two-byte letter, Backspace and Delete (across paragraph ends too),
// typing over a selection, undo, redo, the caret moved, the document saved, a second holder of the
// document (as a view's), and faults recovered from. Both show the same document, stamps, selection,
// inspection and history after every step, and undoing everything gives the same states back.
TEST(HistoryInPlace, SeededKeystrokesGiveWhatCopyingGives) {
  const std::uint32_t seed = history_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::unique_ptr<Session> sessions[2];
  for (int k = 0; k < 2; ++k) {
    sessions[k] = std::make_unique<Session>(std::span<const CommandSpec>(faulting_registry()));
    sessions[k]->prefs.smart_text_reflow = false;
    sessions[k]->text_in_place = k == 0;
    sessions[k]->add_document(DocState(history_story_document(600), std::nullopt));
    sessions[k]->active_doc()->history.limit = 30;
  }
  Session& in_place = *sessions[0];
  const std::size_t middle = in_place.active_doc()->document->story(StoryId{1})->text.size() / 2;
  for (auto& s : sessions) history_caret(*s->active_doc(), middle, middle);
  int written = 0;
  DocPtr view;  // a second holder, as a view's, now and then
  for (int step = 0; step < 300; ++step) {
    const std::uint32_t what = rng() % 20;
    const DocState& d = *in_place.active_doc();
    const std::size_t size = d.document->story(StoryId{1})->text.size();
    const std::size_t focus = d.selection.text ? d.selection.text->focus : middle;
    std::string name;
    std::string params = "{}";
    g_fault = Fault::none;
    if (what == 0) {
      // The caret at a paragraph's start or end, for a Backspace or Delete across the line feed.
      const std::string_view text = d.document->story(StoryId{1})->text;
      const std::size_t lf = text.find('\n', std::min(size, focus + rng() % 2000));
      const std::size_t to = lf == std::string_view::npos ? size : lf + rng() % 2;
      for (auto& s : sessions) history_caret(*s->active_doc(), to, to);
    } else if (what == 1) {
      const std::size_t to = std::min(size, focus + 1 + rng() % 12);
      for (auto& s : sessions) history_caret(*s->active_doc(), focus, to);
    } else if (what == 2) {
      name = rng() % 3 == 0 ? "edit.redo" : "edit.undo";
    } else if (what == 3) {
      for (auto& s : sessions) s->active_doc()->saved = s->active_doc()->document;
    } else if (what == 4) {
      view = view ? nullptr : in_place.active_doc()->document;
    } else if (what == 5) {
      g_fault = rng() % 2 == 0 ? Fault::after_edit : Fault::inside_edit;
      name = "text.insert";
      params = R"({"text": "f"})";
    }
    if (name.empty() && what > 5) {
      // Most keystrokes come repeated, as typing goes on.
      const auto& key = kSeededKeys[rng() % 3 == 0 ? rng() % 6 : step % 2 == 0 ? 0 : 3];
      name = key[0];
      params = key[1];
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + (name.empty() ? std::to_string(what) : name + " " + params));
    const bool faults = g_fault != Fault::none;
    if (!name.empty()) {
      const std::string* const text_before = &d.document->story(StoryId{1})->text.get();
      const std::string view_text = view ? std::string(view->story(StoryId{1})->text) : std::string();
      std::string results[2];
      for (int k = 0; k < 2; ++k) results[k] = run(*sessions[k], name, params);
      ASSERT_EQ(results[0], results[1]);
      if (view) {
        ASSERT_EQ(std::string_view(view->story(StoryId{1})->text), view_text) << "a holder saw the edit";
      }
      const Story& now = *in_place.active_doc()->document->story(StoryId{1});
      if (!faults && name != "edit.undo" && name != "edit.redo" && &now.text.get() == text_before) ++written;
    }
    g_fault = Fault::none;
    { auto c = in_place.active_doc()->document->check(); ASSERT_TRUE(c) << c.error().message(); }
    ASSERT_EQ(shown_state(in_place), shown_state(*sessions[1]));
  }
  EXPECT_GT(written, 50) << "few keystrokes were written in place";
  while (in_place.execute("edit.undo", json::Value(json::Object{}))) {
    ASSERT_TRUE(sessions[1]->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(shown_state(in_place), shown_state(*sessions[1]));
  }
  EXPECT_FALSE(sessions[1]->execute("edit.undo", json::Value(json::Object{})));
}

// With nothing but the session holding the document, a letter, Enter and Backspace write the text
// where it lies: the text's storage is the same before and after, held by the story alone, and the
// undo steps hold what each keystroke took out rather than a copy of the story. A view holding the
// document, or a composition holding the story, keeps it as it was: the keystroke copies then.
TEST(HistoryInPlace, AKeystrokeWritesTheTextWhereItLiesWhenNobodyElseHoldsIt) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  const std::string original = d.document->story(StoryId{1})->text;
  history_caret(d, original.size() / 2, original.size() / 2);
  std::vector<std::string> texts{original};
  // The first keystroke copies: the document as opened is the saved one, which stays as it is.
  ASSERT_EQ(d.saved, d.document);
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "s"})").substr(0, 7), R"({"pos":)");
  texts.push_back(d.document->story(StoryId{1})->text);
  const std::string* const storage = &d.document->story(StoryId{1})->text.get();
  for (int i = 0; i < 60; ++i) {
    const char* const keys[][2] = {{"text.insert", R"({"text": "e"})"}, {"text.insert", R"({"text": "\n"})"},
                                   {"text.delete", "{}"}};
    ASSERT_TRUE(s->execute(keys[i % 3][0], *json::parse(keys[i % 3][1])));
    const Story& story = *d.document->story(StoryId{1});
    ASSERT_EQ(&story.text.get(), storage) << "keystroke " << i << " copied the text";
    ASSERT_EQ(story.text.holders(), 1);
    texts.push_back(story.text);
  }
  // No step holds the document whole but the saved one: the top one is a delta on the document
  // installed.
  EXPECT_EQ(delta_entry_count(d.history), d.history.undo.size() - 1);
  EXPECT_EQ(d.history.undo.front().document, d.saved);

  // A view's document: the keystroke copies, and the view shows the text from before.
  DocPtr view = d.document;
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "v"})").substr(0, 7), R"({"pos":)");
  EXPECT_NE(&d.document->story(StoryId{1})->text.get(), storage);
  EXPECT_EQ(std::string_view(view->story(StoryId{1})->text), texts.back());
  texts.push_back(d.document->story(StoryId{1})->text);
  view.reset();
  // The story composed, as the canvas has it: the session's composition cache keeps the story it
  // was made of and is told of the write, so the keystroke writes in place; another cache keeping
  // it (a holder the session does not know) has the keystroke copy.
  const std::string* const composed_text = &d.document->story(StoryId{1})->text.get();
  const compose::ComposedRef composed = s->cache->get(*d.document, StoryId{1});
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "w"})").substr(0, 7), R"({"pos":)");
  EXPECT_EQ(&d.document->story(StoryId{1})->text.get(), composed_text);
  texts.push_back(d.document->story(StoryId{1})->text);
  compose::cache::Cache other;
  const std::string* const copied = &d.document->story(StoryId{1})->text.get();
  const compose::ComposedRef elsewhere = other.get(*d.document, StoryId{1});
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "x"})").substr(0, 7), R"({"pos":)");
  EXPECT_NE(&d.document->story(StoryId{1})->text.get(), copied);
  texts.push_back(d.document->story(StoryId{1})->text);

  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(std::string_view(d.document->story(StoryId{1})->text), texts[i]) << "undo to " << i;
  }
  for (std::size_t i = 1; i < texts.size(); ++i) {
    ASSERT_TRUE(s->execute("edit.redo", json::Value(json::Object{})));
    ASSERT_EQ(std::string_view(d.document->story(StoryId{1})->text), texts[i]) << "redo to " << i;
  }
}

// A view that keeps the document and reads its text from before a keystroke through the write's note
// (DocState::written_over), as the canvas's page image does, lets the keystroke write in place: it
// counts the reference the session sees, and reads the text as it was through the note. A view that
// keeps a state no write may reach has the keystroke copy. The session counts how each keystroke
// wrote, and why the last copy did.
TEST(HistoryInPlace, AViewReadingThroughTheWritesNoteLetsTheKeystrokeWriteInPlace) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  history_caret(d, 1000, 1000);
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "s"})")));  // the saved document copies
  ASSERT_EQ(s->text_writes.copied, 1u);
  EXPECT_EQ(s->text_writes.in_place, 0u);

  DocPtr view;
  std::optional<long> held_by_view = 1;
  s->write_in_place_views = [&](const DocState& doc, StoryId story) -> std::optional<WriteInPlaceViews> {
    EXPECT_EQ(story, StoryId{1});
    if (!held_by_view) return std::nullopt;
    return WriteInPlaceViews{view == doc.document ? *held_by_view : 0};
  };
  for (const auto& [command, params, at, removed, added] :
       std::vector<std::tuple<const char*, const char*, std::size_t, std::size_t, std::string>>{
           {"text.insert", R"({"text": "e"})", 1001, 0, "e"},
           {"text.insert", R"({"text": "\u00e9"})", 1002, 0, "\xC3\xA9"},
           {"text.delete", "{}", 1002, 2, ""},
           {"text.delete", R"({"forward": true})", 1002, 1, ""}}) {
    SCOPED_TRACE(command);
    view = d.document;
    const std::string before(view->story(StoryId{1})->text);
    const std::uint64_t in_place = s->text_writes.in_place;
    ASSERT_TRUE(s->execute(command, *json::parse(params)));
    EXPECT_EQ(s->text_writes.in_place, in_place + 1) << s->text_writes.copied_because;
    // The view's document shows the text as written, and the note gives it back as it was.
    const Story& shown = *view->story(StoryId{1});
    ASSERT_TRUE(shown.text.shares_with(d.document->story(StoryId{1})->text));
    ASSERT_TRUE(d.written_over);
    EXPECT_EQ(d.written_over->document.lock(), view);
    EXPECT_EQ(d.written_over->story, StoryId{1});
    EXPECT_EQ(d.written_over->at, at);
    EXPECT_EQ(d.written_over->added, added.size());
    std::string was(shown.text);
    was.replace(d.written_over->at, d.written_over->added, d.written_over->removed);
    EXPECT_EQ(was, before);
    EXPECT_EQ(std::string(shown.text).substr(at, added.size()), added);
    EXPECT_EQ(d.written_over->removed.size(), removed);
  }
  // A view the session does not know of, and one keeping what no write may reach: both copy.
  view = d.document;
  held_by_view = 0;
  const std::uint64_t copied = s->text_writes.copied;
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "x"})")));
  EXPECT_EQ(s->text_writes.copied, copied + 1);
  EXPECT_NE(s->text_writes.copied_because.find("held"), std::string::npos) << s->text_writes.copied_because;
  EXPECT_FALSE(view->story(StoryId{1})->text.shares_with(d.document->story(StoryId{1})->text));
  view = d.document;
  held_by_view.reset();
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "y"})")));
  EXPECT_EQ(s->text_writes.copied, copied + 2);
  EXPECT_FALSE(view->story(StoryId{1})->text.shares_with(d.document->story(StoryId{1})->text));
  s->write_in_place_views = nullptr;
  // Undo gives every state back.
  const std::string last(d.document->story(StoryId{1})->text);
  ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), last.substr(0, 1003) + last.substr(1004));
}

// A keystroke that wrote its story's text in place has no copy of the text made ahead of the next
// one, which writes in place as well; nor has a command run between the two (a client's query) while
// the text is as the keystroke left it. A keystroke that had to copy the text has the next one's copy
// made ahead of it, and so has one after a keystroke written in place that was undone.
TEST(HistoryInPlace, AKeystrokeWrittenInPlaceHasNoCopyMadeAheadOfTheNext) {
  auto s = session_on(history_story_document(5000));
  DocState& d = *s->active_doc();
  history_caret(d, 1000, 1000);
  const auto text = [&] { return &d.document->story(StoryId{1})->text.get(); };
  ASSERT_GE(text()->size(), detail::kCopyAheadFrom);
  // Whether a copy of the text as it stands was made ahead, once the copying asked for is done.
  const auto copied_ahead = [&] {
    detail::wait_text_copy();
    return detail::take_text_copy(text()) != nullptr;
  };
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "s"})")));  // the saved document copies
  ASSERT_EQ(s->text_writes.copied, 1u);
  EXPECT_TRUE(copied_ahead()) << "no copy ahead of the keystroke after one that copied";
  for (const char* const key : {R"({"text": "e"})", R"({"text": "f"})"}) {
    SCOPED_TRACE(key);
    const std::uint64_t in_place = s->text_writes.in_place;
    ASSERT_TRUE(s->execute("text.insert", *json::parse(key)));
    ASSERT_EQ(s->text_writes.in_place, in_place + 1) << s->text_writes.copied_because;
    EXPECT_FALSE(copied_ahead()) << "copied ahead after a keystroke written in place";
    ASSERT_TRUE(s->execute("condition.list", json::Value(json::Object{})));
    EXPECT_FALSE(copied_ahead()) << "copied ahead after a query";
  }
  ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
  EXPECT_TRUE(copied_ahead()) << "no copy ahead of the keystroke after an undo";
}

// A fault after a keystroke wrote its text in place gives the bytes back to the document from before
// it. While a composition is under way on another thread (one that reads the stories the cache keeps)
// that would wait for the composition, which may take longer than a frame: the session copies the
// story from before with the bytes given back instead, and goes on at once. The document is as it was
// before the keystroke, and undo and the next keystrokes go on from it.
TEST(HistoryInPlace, AFaultWhileAnotherThreadComposesGivesTheTextBackWithoutWaiting) {
  std::mutex mutex;
  std::condition_variable changed;
  bool building = false, go_on = false;
  compose::cache::IndexBuilders builders = compose::cache::document_indexes();
  // The cross-references' index of the other document waits, inside its lookup, until let go.
  builders.xrefs = [&](const Document&, const compose::cache::Compose&,
                       const compose::cache::Compose&) -> std::shared_ptr<const compose::xref::XrefIndex> {
    std::unique_lock lock(mutex);
    building = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
    return nullptr;
  };
  const auto let_go = [&] {
    const std::lock_guard lock(mutex);
    go_on = true;
    changed.notify_all();
  };
  Session s{std::span<const CommandSpec>(faulting_registry())};
  s.prefs.smart_text_reflow = false;
  s.cache = std::make_shared<compose::cache::Cache>(fonts::FontDb::global(), builders);
  s.set_text_fit(std::make_shared<ComposedTextFit>(s.cache));
  s.add_document(DocState(history_story_document(600), std::nullopt));
  DocState& d = *s.active_doc();
  history_caret(d, 5000, 5000);
  ASSERT_TRUE(s.execute("text.insert", *json::parse(R"({"text": "a"})")));  // the saved document copies
  ASSERT_TRUE(s.execute("text.insert", *json::parse(R"({"text": "b"})")));
  ASSERT_EQ(s.text_writes.in_place, 1u);
  const std::string before(d.document->story(StoryId{1})->text);

  // A reference showing its target's page: composing its story asks for the index.
  Document other = history_story_document(3);
  other.xref_formats = xref::default_formats();
  Story& marked = *other.story_mut(StoryId{1});
  marked.xrefs.edit().push_back(share(CrossRef{1, "Page Number"}));
  std::thread composing;
  g_before_fault = [&] {
    composing = std::thread([&] { (void)s.cache->get(other, StoryId{1}); });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return building; });
  };
  g_fault = Fault::after_edit;
  std::future<bool> faulted = std::async(std::launch::async, [&] {
    return !s.execute("text.insert", *json::parse(R"({"text": "c"})"));
  });
  const bool went_on = faulted.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  let_go();
  EXPECT_TRUE(faulted.get());
  composing.join();
  g_fault = Fault::none;
  g_before_fault = nullptr;
  EXPECT_TRUE(went_on) << "the fault's recovery waited for the composition on another thread";
  EXPECT_EQ(s.text_writes.in_place, 2u);
  const Story& now = *d.document->story(StoryId{1});
  EXPECT_EQ(std::string(now.text), before);
  ASSERT_TRUE(s.execute("text.insert", *json::parse(R"({"text": "d"})")));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), before.substr(0, 5002) + "d" + before.substr(5002));
  ASSERT_TRUE(s.execute("edit.undo", json::Value(json::Object{})));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), before);
  ASSERT_TRUE(s.execute("edit.undo", json::Value(json::Object{})));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), before.substr(0, 5001) + before.substr(5002));
}

// The canvas's worker sets a long story whole as it was a few keys back while keys go on: a key
// whose text that composition does not read writes in place meanwhile (it copied the story while
// the composition held the cache), and the composition is that of the state it was asked for.
TEST(HistoryInPlace, AKeystrokeWritesInPlaceWhileAnotherThreadComposesAStateBefore) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  history_caret(d, 1000, 1000);
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "s"})")));  // the saved document copies
  ASSERT_TRUE(s->cache->get(*d.document, StoryId{1}));
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "e"})")));
  ASSERT_EQ(s->text_writes.in_place, 1u) << s->text_writes.copied_because;
  // The state the worker sets again, held by its job: the key after it copies.
  const DocPtr earlier = d.document;
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "f"})")));
  ASSERT_EQ(s->text_writes.in_place, 1u);
  std::vector<std::string> texts{std::string(earlier->story(StoryId{1})->text), std::string(d.document->story(StoryId{1})->text)};

  static thread_local bool composer = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool inserting = false, go_on = false;
  s->cache->before_inserting = [&] {
    if (!composer) return;
    std::unique_lock lock(mutex);
    inserting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
  };
  compose::ComposedRef got;
  std::thread composing([&] {
    composer = true;
    got = s->cache->get(*earlier, StoryId{1});
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inserting; });
  }
  const std::string* const storage = &d.document->story(StoryId{1})->text.get();
  for (const char* key : {R"({"text": "g"})", R"({"text": "h"})"}) {
    ASSERT_TRUE(s->execute("text.insert", *json::parse(key)));
    texts.push_back(std::string(d.document->story(StoryId{1})->text));
  }
  const std::uint64_t in_place = s->text_writes.in_place;
  const std::string because = s->text_writes.copied_because;
  {
    const std::lock_guard lock(mutex);
    go_on = true;
    changed.notify_all();
  }
  composing.join();
  s->cache->before_inserting = nullptr;
  EXPECT_EQ(in_place, 3u) << because;
  EXPECT_EQ(&d.document->story(StoryId{1})->text.get(), storage);
  ASSERT_TRUE(got);
  EXPECT_TRUE(compose::same_composition(
      got, std::make_shared<const compose::ComposedStory>(compose::compose_story(*earlier, StoryId{1}))));
  EXPECT_EQ(std::string_view(earlier->story(StoryId{1})->text), texts[0]);
  EXPECT_TRUE(compose::same_composition(
      s->cache->get(*d.document, StoryId{1}),
      std::make_shared<const compose::ComposedStory>(compose::compose_story(*d.document, StoryId{1}))));
  for (std::size_t i = texts.size() - 1; i-- > 1;) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
    ASSERT_EQ(std::string_view(d.document->story(StoryId{1})->text), texts[i]) << "undo to " << i;
  }
}

// Keys written on one thread while another sets states of the story, each as it was handed over
// (the render worker's jobs hold the current state or one a few keys back): every composition is
// the whole one of its state, every handed state still reads as it did, and undo gives back each
// text. Seeded (QV_HISTORY_SEED), as the interleavings differ from run to run.
TEST(HistoryInPlace, KeysWhileAnotherThreadComposesEarlierAndCurrentStates) {
  const std::uint32_t seed = history_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto s = session_on(history_story_document(400));
  DocState& d = *s->active_doc();
  history_caret(d, 1000, 1000);
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "s"})")));  // the saved document copies

  struct Job {
    DocPtr document;
    std::string text;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Job> jobs;
  bool done = false;
  std::vector<std::string> faults;
  std::size_t composed = 0;
  std::thread worker([&] {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.erase(jobs.begin());
      }
      const compose::ComposedRef got = s->cache->get(*job.document, StoryId{1});
      const auto whole = std::make_shared<const compose::ComposedStory>(compose::compose_story(*job.document, StoryId{1}));
      const std::lock_guard lock(mutex);
      ++composed;
      if (!got || !compose::same_composition(got, whole)) faults.push_back("a composition differs from the whole one");
      if (std::string_view(job.document->story(StoryId{1})->text) != job.text)
        faults.push_back("a state handed over was written over");
    }
  });

  std::vector<std::string> texts{std::string(d.document->story(StoryId{1})->text)};
  std::vector<DocPtr> held;  // states a job will be given a few keys on
  for (int key = 0; key < 120; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    const std::size_t size = d.document->story(StoryId{1})->text.size();
    const std::size_t at = rng() % (size + 1);
    const std::uint32_t what = rng() % 8;
    history_caret(d, at, what == 1 ? std::min(size, at + 1 + rng() % 20) : at);
    const char* const params = what == 2 ? R"({"text": "\n"})" : R"({"text": "k"})";
    const Document* const before = d.document.get();  // not held: a key held elsewhere copies
    ASSERT_TRUE(what == 1 ? s->execute("text.delete", json::Value(json::Object{})) : s->execute("text.insert", *json::parse(params)));
    if (d.document.get() != before) texts.push_back(std::string(d.document->story(StoryId{1})->text));
    const std::uint32_t hand = rng() % 6;
    if (hand == 0 || hand == 1) {
      const DocPtr given = hand == 0 || held.empty() ? d.document : held.front();
      if (hand == 1 && !held.empty()) held.erase(held.begin());
      Job job{given, std::string(given->story(StoryId{1})->text)};
      const std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
      changed.notify_all();
    } else if (hand == 2 && held.size() < 3) {
      held.push_back(d.document);
    }
    if (rng() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
  }
  held.clear();
  {
    const std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
  }
  worker.join();
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GT(composed, 0u);
  EXPECT_GT(s->text_writes.in_place, 0u) << s->text_writes.copied_because;
  std::printf("keys in place %llu, copied %llu, compositions %zu\n",
              static_cast<unsigned long long>(s->text_writes.in_place),
              static_cast<unsigned long long>(s->text_writes.copied), composed);
  EXPECT_TRUE(compose::same_composition(
      s->cache->get(*d.document, StoryId{1}),
      std::make_shared<const compose::ComposedStory>(compose::compose_story(*d.document, StoryId{1}))));
  // Every step is undone (the history keeps far more than these), each to the text before it.
  ASSERT_LT(texts.size(), d.history.limit);
  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{}))) << "undo to " << i;
    ASSERT_EQ(std::string_view(d.document->story(StoryId{1})->text), texts[i]) << "undo to " << i;
  }
}

// A story of `paragraphs` numbered paragraphs threaded through a frame on each of 40 pages, so that
// the text around an edit in its middle is composed.
Document threaded_story_document(int paragraphs) {
  std::string text;
  for (int i = 0; i < paragraphs; ++i) {
    if (i) text += '\n';
    text += "Paragraph " + std::to_string(i) + " of a long story, with words enough to fill a line or two.";
  }
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::vector<Item> frames;
  std::vector<std::uint64_t> thread;
  for (std::size_t page = 0; page < 40; ++page) {
    frames.push_back(compose::test::frame_on(100 + page, 1, page));
    thread.push_back(100 + page);
  }
  doc.spreads.push_back(share(compose::test::spread_of(40, std::move(frames))));
  compose::test::add_story(doc, compose::test::story_of(1, text, thread));
  doc.next_id = 1000;
  return doc;
}

// Undoes every one of `steps` (each with a name and its parameters), checking each undo gives the
// snapshot taken before the step (`undo_ref`), then redoes them all, each to the snapshot its undo
// left, the last redo giving the document as the steps left it.
template <class Steps>
void undo_and_redo_every_step(Session& s, const DocState& d, const Steps& steps, const std::vector<HistorySnapshot>& undo_ref) {
  const HistorySnapshot last = history_snapshot(d);
  std::vector<HistorySnapshot> redo_ref;
  for (std::size_t k = std::size(steps); k-- > 0;) {
    redo_ref.push_back(history_snapshot(d));
    ASSERT_TRUE(s.execute("edit.undo", json::Value(json::Object{}))) << steps[k].name;
    ASSERT_TRUE(history_snapshot(d) == undo_ref[k]) << "undo of " << steps[k].name << " " << steps[k].params;
  }
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    ASSERT_TRUE(s.execute("edit.redo", json::Value(json::Object{}))) << steps[k].name;
    ASSERT_TRUE(history_snapshot(d) == redo_ref[redo_ref.size() - 1 - k]) << "redo of " << steps[k].name << " " << steps[k].params;
  }
  EXPECT_TRUE(history_snapshot(d) == last);
}

// Runs `step` (a name and its parameters), the snapshot from before it kept in `undo_ref`: the step
// succeeds and leaves a new document, whole.
template <class Step>
void run_step(Session& s, DocState& d, const Step& step, std::vector<HistorySnapshot>& undo_ref) {
  undo_ref.push_back(history_snapshot(d));
  const DocPtr before = d.document;
  const EngineResult<json::Value> r = s.execute(step.name, *json::parse(step.params));
  ASSERT_TRUE(r) << step.name << " " << step.params << ": " << r.error().message();
  ASSERT_NE(d.document, before) << step.name << " " << step.params;
  auto c = d.document->check();
  ASSERT_TRUE(c) << step.name << " " << step.params << ": " << c.error().message();
}

// Keystrokes in a long story between edits of its thread: the thread broken (the story split in
// two), joined again (the two merged), a frame taken out of the thread, a threaded frame deleted, one
// made a graphic frame and frames threaded on. The steps below the top are held as deltas, whose
// story records share the frames of the story they were taken from: every step undoes to the
// document from before it and redoes to the one after, byte for byte with the stories' stamps and
// revisions.
TEST(HistoryDeltas, EditsOfTheThreadBetweenKeystrokesUndoAndRedoToTheirDocuments) {
  auto s = session_on(threaded_story_document(500));
  DocState& d = *s->active_doc();
  const std::size_t middle = d.document->story(StoryId{1})->text.size() / 2;
  struct Step {
    const char* name;
    const char* params;
  };
  const Step type = {"text.insert", R"({"text": "e"})"};
  const Step steps[] = {
      type,
      {"text.unthread", R"({"frame": 110})"},
      type,
      {"text.thread", R"({"from": 110, "to": 111})"},
      type,
      {"text.removeFromThread", R"({"frame": 120})"},
      type,
      {"text.unthread", R"({"frame": 125, "side": "before"})"},
      type,
      {"edit.clear", R"({"ids": [130]})"},
      type,
      {"object.content", R"({"ids": [135], "type": "graphic"})"},
      type,
      {"text.thread", R"({"from": 139, "to": 120})"},
      type,
      {"text.thread", R"({"from": 124, "to": 125})"},
      type,
  };
  std::vector<HistorySnapshot> undo_ref;
  std::size_t most_deltas = 0;
  for (const Step& step : steps) {
    history_caret(d, middle, middle, ItemId{100});
    ASSERT_NO_FATAL_FAILURE(run_step(*s, d, step, undo_ref));
    most_deltas = std::max(most_deltas, delta_entry_count(d.history));
  }
  EXPECT_GT(most_deltas, 2u) << "too few steps held as deltas";
  undo_and_redo_every_step(*s, d, steps, undo_ref);
}

// The pointers of every list of objects in a story's text, to tell that a document from before a
// step kept the objects it had.
std::vector<const void*> text_objects_of(const Story& s) {
  std::vector<const void*> out;
  const auto add = [&](const auto& list) {
    out.push_back(nullptr);  // between lists, so that an entry moved to the next list shows
    for (const auto& e : list) out.push_back(e.get());
  };
  add(s.anchors);
  add(s.xrefs);
  add(s.index_refs);
  add(s.objects);
  add(s.editorial);
  return out;
}

// Keystrokes in a long story holding text anchors, cross-references, index entries and editorial
// notes between edits of those lists: one of each kind put in, an editorial note's text and a
// cross-reference's format changed, a reference typed over and most of them deleted. The steps below
// the top are held as deltas, whose story records share the story's lists: each step leaves the
// document from before it its objects, and every step undoes to the document from before it and
// redoes to the one after, byte for byte with the stories' stamps and revisions.
TEST(HistoryDeltas, EditsOfTheObjectsInTheTextBetweenKeystrokesUndoAndRedoToTheirDocuments) {
  Document doc = history_story_document(300);
  doc.xref_formats = xref::default_formats();
  Story& story = *doc.story_mut(StoryId{1});
  const std::vector<TextRange> ranges = story.para_ranges();
  std::uint64_t anchor_id = 0;
  for (std::size_t p = 290; p >= 10; p -= 10) {
    const std::size_t at = ranges[p].end;
    story.insert_editorial(at, "Check paragraph " + std::to_string(p) + ".", "Ann");
    IndexRef ref;
    ref.topics = {"topic " + std::to_string(p)};
    story.insert_index_ref(at, std::move(ref));
    anchor_id = story.insert_anchor(at, "Paragraph " + std::to_string(p));
    story.insert_xref(ranges[p].start, CrossRef{.target = anchor_id, .format = "Page Number"});
  }
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  const std::string text = d.document->story(StoryId{1})->text;
  const std::size_t middle = text.size() / 2;
  // A cross-reference's marker past the middle, to type over.
  const std::size_t reference = story::find_char(text, story::XREF_MARK, middle);
  ASSERT_NE(reference, std::string::npos);
  const std::uint64_t editorial_id = d.document->story(StoryId{1})->editorial[3]->id;
  struct Step {
    const char* name;
    std::string params;
    std::size_t from, to;
  };
  const std::string type = R"({"text": "e"})";
  const Step steps[] = {
      {"text.insert", type, middle, middle},
      {"anchor.create", R"({"name": "A new anchor"})", middle, middle},
      {"text.insert", type, middle, middle},
      {"xref.insert", R"({"anchor": )" + std::to_string(anchor_id) + "}", middle, middle},
      {"text.insert", type, middle, middle},
      {"index.addReference", R"({"topic": "a new topic"})", middle, middle},
      {"text.insert", type, middle, middle},
      {"note.new", R"({"text": "A new note.", "author": "Bo"})", middle, middle},
      {"text.insert", type, middle, middle},
      {"note.edit", R"({"story": 1, "id": )" + std::to_string(editorial_id) + R"(, "text": "Checked."})", middle, middle},
      {"text.insert", type, middle, middle},
      {"xref.setFormat", R"({"story": 1, "index": 2, "format": "Paragraph Text"})", middle, middle},
      {"text.insert", type, middle, middle},
      {"text.insert", type, reference - 2, reference + 5},  // over a cross-reference
      {"text.insert", type, middle, middle},
      {"text.delete", "{}", 10, text.size() - 10},  // every object but none of the text's ends
      {"text.insert", type, 5, 5},
  };
  std::vector<HistorySnapshot> undo_ref;
  std::size_t most_deltas = 0;
  for (const Step& step : steps) {
    history_caret(d, step.from, step.to);
    const DocPtr before = d.document;
    const Story before_story = *before->story(StoryId{1});
    const std::vector<const void*> objects_before = text_objects_of(before_story);
    ASSERT_NO_FATAL_FAILURE(run_step(*s, d, step, undo_ref));
    // The document from before the step keeps its objects whatever the step did to the new one's.
    ASSERT_EQ(text_objects_of(*before->story(StoryId{1})), objects_before) << step.name << " " << step.params;
    if (std::string_view(step.name) == "text.insert" && step.from == step.to) {
      const Story& now = *d.document->story(StoryId{1});
      EXPECT_TRUE(now.anchors.shares(before_story.anchors) && now.xrefs.shares(before_story.xrefs) &&
                  now.index_refs.shares(before_story.index_refs) && now.editorial.shares(before_story.editorial))
          << "a keystroke copied the lists of objects, at step " << undo_ref.size();
    }
    most_deltas = std::max(most_deltas, delta_entry_count(d.history));
  }
  EXPECT_GT(most_deltas, 2u) << "too few steps held as deltas";
  const Story& last = *d.document->story(StoryId{1});
  EXPECT_TRUE(last.anchors.empty() && last.xrefs.empty() && last.index_refs.empty() && last.editorial.empty());
  undo_and_redo_every_step(*s, d, steps, undo_ref);
}

// Keystrokes in a long story holding tables, beside them and in a cell, between edits of the tables:
// a row put in, Return typed and deleted, a table's marker typed over (the table goes with it). The
// steps below the top are held as deltas, whose story records share the story's map of tables: a
// keystroke beside the tables leaves the new story the map of the one before, and every step undoes to
// the document from before it and redoes to the one after, byte for byte with the stories' stamps and
// revisions.
TEST(HistoryDeltas, KeystrokesBesideAndInTablesUndoAndRedoToTheirDocuments) {
  Document doc = history_story_document(300);
  std::vector<std::uint64_t> keys;
  {
    Story& story = *doc.story_mut(StoryId{1});
    for (std::size_t p = 280; p >= 20; p -= 20) {
      const std::uint64_t key = ids::take(doc.next_id);
      story.insert_table(story.para_ranges()[p].start, Table::from_strings(key, {{"ab", "cd"}, {"ef", "gh"}},
                                                                           ParaFormat{}, CharFormat{}, 200));
      keys.push_back(key);
    }
  }
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  const std::string text = d.document->story(StoryId{1})->text;
  const std::size_t middle = text.size() / 2;
  ASSERT_GT(*d.document->story(StoryId{1})->table_anchor(keys[2]), middle + 10);
  const CellAddr cell{keys[5], 0, 1};
  struct Step {
    const char* name;
    std::string params;
    std::size_t from, to;
    bool in_cell = false;
    bool over_marker = false;  // from and to: around the third table's marker where it stands then
  };
  const std::string type = R"({"text": "e"})";
  const Step steps[] = {
      {"text.insert", type, middle, middle},
      {"text.insert", type, 1, 1, true},
      {"text.insert", type, middle + 1, middle + 1},
      {"table.insertRow", R"({"where": "below"})", 1, 1, true},
      {"text.insert", type, 2, 2, true},
      {"text.insert", type, middle + 2, middle + 2},
      {"text.insert", R"({"text": "\n"})", middle + 3, middle + 3},
      {"text.insert", type, middle + 4, middle + 4},
      {"text.delete", "{}", middle + 4, middle + 4},
      {"text.insert", type, 0, 0, false, true},
      {"text.insert", type, middle + 3, middle + 3},
  };
  std::vector<HistorySnapshot> undo_ref;
  std::size_t most_deltas = 0;
  for (const Step& step : steps) {
    if (step.over_marker) {
      const std::size_t marker = *d.document->story(StoryId{1})->table_anchor(keys[2]);
      history_caret(d, marker - 2, marker + 5);
    } else {
      history_caret(d, step.from, step.to);
    }
    if (step.in_cell) {
      d.selection.text->cell = cell;
      d.selection.text->frame = std::nullopt;
    }
    const DocPtr before = d.document;
    const Story before_story = *before->story(StoryId{1});
    ASSERT_NO_FATAL_FAILURE(run_step(*s, d, step, undo_ref));
    const Story& now = *d.document->story(StoryId{1});
    if (std::string_view(step.name) == "text.insert" && step.from == step.to && !step.in_cell &&
        !step.over_marker && step.params == type) {
      EXPECT_TRUE(now.tables.shares(before_story.tables))
          << "a keystroke copied the map of tables, at step " << undo_ref.size();
    }
    most_deltas = std::max(most_deltas, delta_entry_count(d.history));
  }
  EXPECT_GT(most_deltas, 2u) << "too few steps held as deltas";
  const Story& last = *d.document->story(StoryId{1});
  EXPECT_EQ(last.tables.size(), keys.size() - 1);
  EXPECT_FALSE(last.tables.contains(keys[2]));
  EXPECT_EQ(last.tables.at(keys[5])->rows.size(), 3u);
  undo_and_redo_every_step(*s, d, steps, undo_ref);
}

// Keystrokes in a long story holding footnotes and endnotes between edits of its note lists: a
// footnote and an endnote put in, a footnote's text set, a note's reference typed over and notes
// deleted. The steps below the top are held as deltas, whose story records share the story's note
// lists: every step undoes to the document from before it and redoes to the one after, byte for byte
// with the stories' stamps and revisions.
TEST(HistoryDeltas, EditsOfTheNotesBetweenKeystrokesUndoAndRedoToTheirDocuments) {
  Document doc = history_story_document(300);
  Story& story = *doc.story_mut(StoryId{1});
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = 290; p >= 10; p -= 10) story.insert_note(ranges[p].end, "A note.", ParaFormat{});
  story.insert_endnote(ranges[5].end, "An endnote.", ParaFormat{});
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  const std::string text = d.document->story(StoryId{1})->text;
  const std::size_t middle = text.size() / 2;
  // The reference of the story's 15th footnote, the one nearest the middle.
  std::size_t reference = 0;
  for (int k = 0; k < 15; ++k) reference = story::find_char(text, story::FOOTNOTE_MARK, k ? reference + 3 : 0);
  const std::uint64_t note_id = d.document->story(StoryId{1})->notes[3]->id;
  struct Step {
    const char* name;
    std::string params;
    std::size_t from, to;
  };
  const std::string type = R"({"text": "e"})";
  const std::string note = R"({"story": 1, "id": )" + std::to_string(note_id);
  const Step steps[] = {
      {"text.insert", type, middle, middle},
      {"footnote.insert", R"({"text": "A new note."})", middle, middle},
      {"text.insert", type, middle, middle},
      {"footnote.setText", note + R"(, "text": "Another text."})", middle, middle},
      {"text.insert", type, middle, middle},
      {"endnote.insert", R"({"text": "A new endnote."})", middle + 40, middle + 40},
      {"text.insert", type, middle, middle},
      {"text.insert", type, reference - 2, reference + 5},  // over a footnote's reference
      {"text.insert", type, middle, middle},
      {"footnote.delete", note + "}", middle, middle},
      {"text.insert", type, middle, middle},
      {"text.delete", "{}", 10, text.size() - 10},  // every note but none of the text's ends
      {"text.insert", type, 5, 5},
  };
  std::vector<HistorySnapshot> undo_ref;
  std::size_t most_deltas = 0;
  for (const Step& step : steps) {
    history_caret(d, step.from, step.to);
    const DocPtr before = d.document;
    const Story before_story = *before->story(StoryId{1});
    const std::size_t notes_before = before_story.notes.size() + before_story.endnotes.size();
    ASSERT_NO_FATAL_FAILURE(run_step(*s, d, step, undo_ref));
    // The document from before the step keeps its notes whatever the step did to the new one's.
    const Story& kept = *before->story(StoryId{1});
    ASSERT_EQ(kept.notes.size() + kept.endnotes.size(), notes_before) << step.name;
    for (std::size_t k = 0; k < kept.notes.size(); ++k) {
      ASSERT_EQ(kept.notes[k], before_story.notes[k]) << step.name << ", note " << k;
    }
    most_deltas = std::max(most_deltas, delta_entry_count(d.history));
  }
  EXPECT_GT(most_deltas, 2u) << "too few steps held as deltas";
  EXPECT_TRUE(d.document->story(StoryId{1})->notes.empty());
  undo_and_redo_every_step(*s, d, steps, undo_ref);
}

// A view that still shows the state a keystroke wrote over when the next keys come (typing faster
// than the view catches up) lets them write in place too: the note it reads that state through is
// carried on, spanning every key since, and gives back the text it shows. Once the view shows the
// document again, the next write notes that state anew.
TEST(HistoryInPlace, KeysBeforeTheViewCatchesUpCarryItsNoteOn) {
  auto s = session_on(history_story_document(3000));
  DocState& d = *s->active_doc();
  history_caret(d, 1000, 1000);
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "s"})")));  // the saved document copies
  DocPtr view = d.document;
  s->write_in_place_views = [&](const DocState& doc, StoryId) -> std::optional<WriteInPlaceViews> {
    return view == doc.document ? WriteInPlaceViews{1, false} : WriteInPlaceViews{0, true};
  };
  // The cache keeps the state shown, as the view's frame composed it.
  ASSERT_TRUE(s->cache->get(*view, StoryId{1}));
  const std::string shown_before(view->story(StoryId{1})->text);
  struct Key {
    const char* command;
    const char* params;
  };
  // Letters, a two-byte one, Backspaces reaching back past the state shown, and Delete.
  const std::vector<Key> keys = {{"text.insert", R"({"text": "e"})"},      {"text.insert", R"({"text": "\u00e9"})"},
                                 {"text.delete", "{}"},                      {"text.insert", R"({"text": "\n"})"},
                                 {"text.delete", "{}"},                      {"text.delete", "{}"},
                                 {"text.delete", "{}"},                      {"text.delete", R"({"forward": true})"},
                                 {"text.insert", R"({"text": "ab"})"}};
  for (const Key& key : keys) {
    SCOPED_TRACE(std::string(key.command) + " " + key.params);
    const std::uint64_t in_place = s->text_writes.in_place;
    ASSERT_TRUE(s->execute(key.command, *json::parse(key.params)));
    ASSERT_EQ(s->text_writes.in_place, in_place + 1) << s->text_writes.copied_because;
    const Story& shown = *view->story(StoryId{1});
    ASSERT_TRUE(shown.text.shares_with(d.document->story(StoryId{1})->text));
    ASSERT_TRUE(d.written_over);
    EXPECT_EQ(d.written_over->document.lock(), view);
    std::string was(shown.text);
    ASSERT_LE(d.written_over->at + d.written_over->added, was.size());
    was.replace(d.written_over->at, d.written_over->added, d.written_over->removed);
    EXPECT_EQ(was, shown_before);
    EXPECT_LE(d.written_over->removed.size() + d.written_over->added, 8u) << "the note spans more than the keys";
  }
  // The view catches up: the next key notes the state it shows now.
  view = d.document;
  const std::string caught_up(view->story(StoryId{1})->text);
  ASSERT_TRUE(s->execute("text.insert", *json::parse(R"({"text": "z"})")));
  ASSERT_TRUE(d.written_over);
  EXPECT_EQ(d.written_over->document.lock(), view);
  EXPECT_EQ(d.written_over->added, 1u);
  EXPECT_EQ(d.written_over->removed, "");
  s->write_in_place_views = nullptr;
  // Undo gives every state back.
  ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), caught_up);
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(s->execute("edit.undo", json::Value(json::Object{})));
  EXPECT_EQ(std::string(d.document->story(StoryId{1})->text), shown_before);
}

// Seeded keystrokes in a long story composed between them through the session's composition cache,
// as the canvas composes it every frame: letters, Enter, a two-byte letter, Backspace and Delete
// (across paragraph ends too), typing over a selection, undo, redo, the caret moved and faults
// recovered from, in a session writing keystrokes in place and one copying. Now and then a keystroke
// written in place is not composed before the next comes (two keys within one frame), which writes
// again over the state the cache keeps. After every composed step the cache's composition of the
// story equals a whole composition of it; after every step the two sessions show the same document,
// inspection and history, and most keystrokes wrote the text where it lay.
TEST(HistoryInPlace, KeystrokesWrittenUnderTheCompositionCacheComposeAsAWholeComposition) {
  const std::uint32_t seed = history_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::unique_ptr<Session> sessions[2];
  for (int k = 0; k < 2; ++k) {
    sessions[k] = std::make_unique<Session>(std::span<const CommandSpec>(faulting_registry()));
    sessions[k]->text_in_place = k == 0;
    sessions[k]->add_document(DocState(threaded_story_document(500), std::nullopt));
    sessions[k]->active_doc()->history.limit = 30;
  }
  Session& in_place = *sessions[0];
  const auto caret = [&](std::size_t anchor, std::size_t focus) {
    for (auto& s : sessions) history_caret(*s->active_doc(), anchor, focus, ItemId{100});
  };
  const auto composed = [](Session& s) { return s.cache->get(*s.active_doc()->document, StoryId{1}); };
  const auto shown = [](Session& s) {
    const DocState& d = *s.active_doc();
    const HistorySnapshot snap = history_snapshot(d);
    std::string out(snap.bytes.begin(), snap.bytes.end());
    for (const auto& [state, rev] : snap.stories) out += " " + std::to_string(rev);
    if (d.selection.text) out += " caret " + std::to_string(d.selection.text->anchor) + "-" + std::to_string(d.selection.text->focus);
    return out + " " + run(s, "document.inspect") + " " + run(s, "document.history") + " dirty " +
           std::to_string(d.dirty());
  };
  const std::size_t middle = in_place.active_doc()->document->story(StoryId{1})->text.size() / 2;
  caret(middle, middle);
  for (auto& s : sessions) composed(*s);
  int written = 0;
  int resumed = 0;  // of them, composed again from the edit on rather than whole
  // Keys not composed before the next, drawn apart from the steps' own draws; the keys composed
  // after one of them, and those composed from the edit on.
  std::mt19937 frames(seed ^ 0x5bd1e995u);
  bool unframed = false;
  int skipped = 0, after_skip = 0, resumed_after_skip = 0;
  for (int step = 0; step < 160; ++step) {
    const std::uint32_t what = rng() % 20;
    const DocState& d = *in_place.active_doc();
    const std::size_t size = d.document->story(StoryId{1})->text.size();
    const std::size_t focus = d.selection.text ? d.selection.text->focus : middle;
    std::string name;
    std::string params = "{}";
    g_fault = Fault::none;
    if (what == 0) {
      // The caret at a paragraph's start or end, for a Backspace or Delete across the line feed.
      const std::string_view text = d.document->story(StoryId{1})->text;
      const std::size_t lf = text.find('\n', std::min(size, focus + rng() % 2000));
      const std::size_t to = lf == std::string_view::npos ? size : lf + rng() % 2;
      caret(to, to);
    } else if (what == 1) {
      caret(focus, std::min(size, focus + 1 + rng() % 12));
    } else if (what == 2) {
      name = rng() % 3 == 0 ? "edit.redo" : "edit.undo";
    } else if (what == 3) {
      g_fault = rng() % 2 == 0 ? Fault::after_edit : Fault::inside_edit;
      name = "text.insert";
      params = R"({"text": "f"})";
    } else {
      const auto& key = kSeededKeys[rng() % 3 == 0 ? rng() % 6 : step % 3 == 0 ? 3 : step % 7 == 0 ? 1 : 0];
      name = key[0];
      params = key[1];
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + (name.empty() ? std::to_string(what) : name + " " + params));
    const bool faults = g_fault != Fault::none;
    bool wrote = false;
    if (!name.empty()) {
      const std::string* const text_before = &d.document->story(StoryId{1})->text.get();
      std::string results[2];
      for (int k = 0; k < 2; ++k) results[k] = run(*sessions[k], name, params);
      ASSERT_EQ(results[0], results[1]);
      const Story& now = *in_place.active_doc()->document->story(StoryId{1});
      wrote = !faults && name != "edit.undo" && name != "edit.redo" && &now.text.get() == text_before;
    }
    g_fault = Fault::none;
    // (Nor is the document inspected, which composes the story: the next step compares the two.)
    if (wrote && frames() % 4 == 0) {
      unframed = true;
      ++skipped;
      continue;
    }
    // The next frame's composition, as the canvas asks for it, against a whole one.
    const compose::ComposedRef got = composed(in_place);
    if (wrote) {
      ++written;
      if (compose::composition_work(*got).resumed_at) ++resumed;
      if (unframed) {
        ++after_skip;
        if (compose::composition_work(*got).resumed_at) ++resumed_after_skip;
      }
    }
    unframed = false;
    const compose::ComposedRef whole =
        std::make_shared<const compose::ComposedStory>(compose::compose_story(*d.document, StoryId{1}));
    ASSERT_TRUE(compose::same_composition(got, whole));
    ASSERT_TRUE(compose::same_composition(composed(*sessions[1]), whole));
    ASSERT_EQ(shown(in_place), shown(*sessions[1]));
  }
  // A last key left uncomposed is composed and compared as the next frame would.
  if (unframed) {
    SCOPED_TRACE("after the last step");
    const compose::ComposedRef got = composed(in_place);
    ++after_skip;
    if (compose::composition_work(*got).resumed_at) ++resumed_after_skip;
    const compose::ComposedRef whole = std::make_shared<const compose::ComposedStory>(
        compose::compose_story(*in_place.active_doc()->document, StoryId{1}));
    ASSERT_TRUE(compose::same_composition(got, whole));
    ASSERT_TRUE(compose::same_composition(composed(*sessions[1]), whole));
    ASSERT_EQ(shown(in_place), shown(*sessions[1]));
  }
  EXPECT_GT(written, 40) << "few keystrokes were written in place";
  // The composition cache resumed from the story it kept, reading its text as it was before the write.
  EXPECT_GT(resumed, written * 3 / 4) << "few keystrokes written in place were composed from the edit on";
  // A key written over the state a key before wrote, uncomposed, is composed from the edit on too.
  EXPECT_GT(skipped, 10);
  EXPECT_GT(resumed_after_skip, after_skip * 3 / 4) << "keys after an uncomposed one were composed whole";
  std::printf("written %d, resumed %d; after a key not composed %d, resumed %d\n", written, resumed, after_skip,
              resumed_after_skip);
}

}  // namespace
}  // namespace qv
