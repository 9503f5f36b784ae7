// The threading commands through the session over the program's registry: tables of the cases each
// command meets, base-files' GPL-3 threaded, broken and flowed onto added pages without losing a
// byte, seeded random runs with undo and redo, and arguments of every kind under every key.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/story.hpp"
#include "engine/params.hpp"
#include "engine/thread/commands.hpp"
#include "creation_fixture.hpp"
#include "random_run.hpp"
#include "thread_document.hpp"

namespace qv {
namespace {

using test::parent_text;
using test::thread_document;
using test::creation::doc_of;
using test::creation::run;
using test::creation::sound_and_saves;

std::unique_ptr<Session> thread_session(Document doc = thread_document()) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->set_text_fit(std::make_shared<ComposedTextFit>(s->cache));
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// "s3 20,11,21,22 one two three" (line feeds as "|"), or "s3 gone".
std::string story_shown(const Document& doc, std::uint64_t id) {
  const Story* s = doc.story(StoryId{id});
  std::string out = "s" + std::to_string(id);
  if (!s) return out + " gone";
  out += " ";
  for (std::size_t i = 0; i < s->frames.size(); ++i) out += (i ? "," : "") + std::to_string(s->frames[i].value);
  std::string text = s->text;
  std::replace(text.begin(), text.end(), '\n', '|');
  return out + " " + text;
}

std::string stories_shown(const Document& doc, const std::vector<std::uint64_t>& ids) {
  std::string out;
  for (const std::uint64_t id : ids) out += (out.empty() ? "" : "; ") + story_shown(doc, id);
  return out;
}

std::string items_shown(const Selection& sel) {
  std::string out;
  for (const ItemId id : sel.items) out += (out.empty() ? "" : ",") + std::to_string(id.value);
  return out;
}

constexpr const char* kBad = "invalid parameters for `text.thread`: ";

struct CommandCase {
  const char* params;
  std::string answer;  // the compact result, or the error message
  std::vector<std::uint64_t> stories = {};  // the stories to show after a success
  std::string shown = {};
  std::string selected = {};  // the selection's items after a success
  std::vector<std::uint64_t> selection = {};  // the items selected before
};

// Each row starts again from the thread document. A refusal changes nothing; a success is one undo
// step under the command's label that undoes to the document from before, and the document passes
// its check and saves.
void run_cases(std::string_view command, std::string_view label, const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    auto s = thread_session();
    DocState& d = *s->active_doc();
    for (const std::uint64_t id : c.selection) d.selection.items.push_back(ItemId{id});
    const DocPtr before = d.document;
    const Selection sel_before = d.selection;
    EXPECT_EQ(run(*s, command, c.params), c.answer) << command << " " << c.params;
    if (c.stories.empty()) {
      EXPECT_EQ(d.document, before) << c.params;
      EXPECT_EQ(d.selection, sel_before) << c.params;
      EXPECT_TRUE(d.history.undo.empty()) << c.params;
      continue;
    }
    EXPECT_EQ(stories_shown(*d.document, c.stories), c.shown) << c.params;
    EXPECT_EQ(items_shown(d.selection), c.selected) << c.params;
    EXPECT_TRUE(sound_and_saves(*d.document)) << c.params;
    ASSERT_EQ(d.history.undo.size(), 1u) << c.params;
    EXPECT_EQ(d.history.undo.back().label, label) << c.params;
    ASSERT_TRUE(s->execute("edit.undo", test::js("{}"))) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
  }
}

TEST(TextThread, EdgeCases) {
  const std::string bad = kBad;
  const std::string two = bad + "give two of from, to and rect";
  const std::vector<CommandCase> cases = {
      {R"({"from": 10, "to": 10})", "cannot thread a frame to itself"},
      {R"({"from": 10})", two},
      {R"({})", two},
      {R"({"from": 10, "to": 11, "rect": [0, 600, 50, 650]})", two},
      {R"({"from": "10", "rect": [0, 600, 50, 650]})", two},
      {R"({"from": -10, "rect": [0, 600, 50, 650]})", two},
      {R"({"from": 10.5, "rect": [0, 600, 50, 650]})", two},
      {R"({"from": 10, "rect": [0, 600, 50]})", two},
      {R"({"from": 10, "rect": [0, 600, 50, "650"]})", two},
      {R"({"from": 10, "rect": [-1e308, 600, 1e308, 650]})", bad + "rect must be finite"},
      {R"({"rect": [0, 600, 1e308, 650], "to": 10})", "{\"from\":1001,\"overset\":false,\"pagesAdded\":0,\"story\":1,\"to\":10}",
       {1}, "s1 1001,10 Hello", "1001"},
      {R"({"from": 10, "to": 11, "spread": "0"})",
       bad + "`spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {R"({"from": 10, "to": 11, "spread": {"kind": "page", "index": 0}})", bad + "`spread.kind` must be `doc` or `parent`"},
      {R"({"from": 10, "rect": [0, 600, 50, 650], "spread": 5})", "no spread Doc(5)"},
      {R"({"from": 999, "to": 10})", "no such item i999"},
      {R"({"from": 18446744073709551615, "to": 10})", "no such item i18446744073709551615"},
      {R"({"from": 10, "to": 40})", "i40 is not a text frame or an empty frame"},
      {R"({"from": 41, "to": 10})", "i41 is not a text frame or an empty frame"},
      {R"({"from": 44, "to": 10})", "i44 is not a text frame or an empty frame"},
      {R"({"from": 10, "to": 42})", "i42 is locked or on a locked layer"},
      {R"({"from": 43, "to": 999})", "i43 is locked or on a locked layer"},  // from is checked whole first
      {R"({"from": 10, "to": 21})", "text already flows into i21 from another frame: break that thread first"},
      {R"({"from": 20, "to": 22})", "the frames are already in the same thread"},
      {R"({"from": 12, "to": 11})", "cannot merge body text into a generated story"},
      {R"({"from": 10, "to": 12})", "a generated story can only take a new empty first frame"},
      {R"({"from": 10, "to": 13})", "unlink the linked story before merging its text"},
      {R"({"from": 70, "to": 10})", "frames on a parent spread thread only to frames on the same parent"},
      {R"({"from": 70, "to": 72})", "frames on a parent spread thread only to frames on the same parent"},
      // Hello and World: one story, "Hello", a line feed, "World"; World's story is gone.
      {R"({"from": 10, "to": 11})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":11})", {1, 2},
       "s1 10,11 Hello|World; s2 gone", "11"},
      // Into the middle of a thread of three: between 20 and the frame that followed it.
      {R"({"from": 20, "to": 11})", R"({"from":20,"overset":false,"pagesAdded":0,"story":3,"to":11})", {3, 2},
       "s3 20,11,21,22 one two three|World; s2 gone", "11"},
      // A new frame after `from`: the rectangle's corners put in order.
      {R"({"from": 10, "rect": [200, 700, 100, 600]})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":1001})",
       {1}, "s1 10,1001 Hello", "1001"},
      // A new frame in front of a story's first frame: the story keeps its id and its text.
      {R"({"rect": [0, 600, 50, 650], "to": 10})", R"({"from":1001,"overset":false,"pagesAdded":0,"story":1,"to":10})",
       {1}, "s1 1001,10 Hello", "1001"},
      // Two empty frames: one new empty story, from first.
      {R"({"from": 30, "to": 31})", R"({"from":30,"overset":false,"pagesAdded":0,"story":1001,"to":31})", {1001},
       "s1001 30,31 ", "31"},
      {R"({"from": 10, "to": 31})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":31})", {1}, "s1 10,31 Hello",
       "31"},
      // An empty frame in front of a story's first frame keeps the story, as {rect, to} does.
      {R"({"from": 30, "to": 10})", R"({"from":30,"overset":false,"pagesAdded":0,"story":1,"to":10})", {1},
       "s1 30,10 Hello", "10"},
      {R"({"from": 30, "to": 12})", R"({"from":30,"overset":false,"pagesAdded":0,"story":12,"to":12})", {12},
       "s12 30,12 Contents", "12"},
      // Frames on two document spreads; two frames of one parent spread.
      {R"({"from": 10, "to": 60})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":60})", {1, 9},
       "s1 10,60 Hello|Second spread; s9 gone", "60"},
      {R"({"from": 70, "to": 71, "spread": {"kind": "parent", "index": 0}})",
       R"({"from":70,"overset":true,"pagesAdded":0,"story":10,"to":71})", {10}, "s10 70,71 " + parent_text(), "71"},
      // Autoflow on a story that fits adds nothing; one that fails takes the threading back with it.
      {R"({"from": 10, "to": 11, "autoflow": true})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":11})",
       {1}, "s1 10,11 Hello|World", "11"},
      {R"({"from": 70, "to": 71, "autoflow": true})", bad + "autoflow works only from a frame on a document page"},
      {R"({"from": 10, "to": 11, "autoflow": 1})", R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":11})",
       {1}, "s1 10,11 Hello|World", "11"},
  };
  run_cases("text.thread", "Thread Text Frames", cases);
}

// The new frame's box and layer: a point becomes half a point each way, on the active layer, in
// front of the spread's items, with the default paragraph style.
TEST(TextThread, NewFrameGeometry) {
  struct Case {
    const char* rect;
    Rect box;
  };
  const Case cases[] = {
      {"[200, 300, 100, 100]", {100, 100, 200, 300}},
      {"[10, 10, 10, 10]", {10, 10, 10.5, 10.5}},
      {"[10, 20, 30, 20, 99]", {10, 20, 30, 20.5}},
  };
  for (const Case& c : cases) {
    auto s = thread_session();
    ASSERT_EQ(run(*s, "text.thread", std::string(R"({"from": 10, "rect": )") + c.rect + "}"),
              R"({"from":10,"overset":false,"pagesAdded":0,"story":1,"to":1001})")
        << c.rect;
    const Document& doc = doc_of(*s);
    const Item* made = doc.item(ItemId{1001});
    ASSERT_TRUE(made) << c.rect;
    EXPECT_EQ(made->bounds(), c.box) << c.rect;
    EXPECT_EQ(made->layer, LayerId{1}) << c.rect;
    EXPECT_EQ(doc.spreads[0]->items.back()->id, ItemId{1001}) << c.rect;
    EXPECT_FALSE(doc.story(StoryId{1002})) << c.rect;  // its own story went into story 1
    EXPECT_EQ(doc.next_id, 1002u) << c.rect;
  }
  // On a parent spread, when asked.
  auto s = thread_session();
  ASSERT_EQ(run(*s, "text.thread", R"({"rect": [0, 300, 50, 350], "to": 72, "spread": {"kind": "parent", "index": 1}})"),
            R"({"from":1001,"overset":false,"pagesAdded":0,"story":11,"to":72})");
  EXPECT_EQ(doc_of(*s).find(ItemId{1001})->spread, SpreadRef::parent(1));

  // The active layer locked, hidden or gone: no frame is made.
  for (const std::uint64_t layer : {2, 3, 9}) {
    auto t = thread_session();
    DocState& d = *t->active_doc();
    d.active_layer = LayerId{layer};
    const DocPtr before = d.document;
    EXPECT_EQ(run(*t, "text.thread", R"({"from": 10, "rect": [0, 0, 9, 9]})"),
              std::string(kBad) + "the active layer is locked or hidden")
        << layer;
    EXPECT_EQ(d.document, before) << layer;
  }
}

TEST(TextUnthread, EdgeCases) {
  const std::string bad = "invalid parameters for `text.unthread`: ";
  const std::vector<CommandCase> cases = {
      {R"({"frame": 20, "side": "before"})", bad + "no frame comes before i20 in its thread"},
      {R"({"frame": 22, "side": "after"})", bad + "no frame follows i22 in its thread"},
      {R"({"frame": 22})", bad + "no frame follows i22 in its thread"},
      {R"({"frame": 20, "side": "Before"})", bad + "unknown side `Before` (after, before)"},
      {R"({"frame": 999, "side": "Before"})", bad + "i999 is not a text frame"},  // the frame is looked for first
      {R"({"frame": 30})", bad + "i30 is not a text frame"},
      {R"({"frame": 40})", bad + "i40 is not a text frame"},
      {R"({"frame": 42})", bad + "i42 is locked or on a locked layer"},
      {R"({"frame": 43})", bad + "i43 is locked or on a locked layer"},
      {R"({"frame": 50})", bad + "i51 is locked or on a locked layer"},  // the frame after the break
      {R"({"frame": 51, "side": "before"})", bad + "i51 is locked or on a locked layer"},
      {R"({})", bad + "no text frame given or selected"},
      {R"({})", bad + "no text frame given or selected", {}, {}, {}, {30, 40, 31}},
      // Side 5 is no text: after. The middle of three keeps the text with the first two frames.
      {R"({"frame": 20, "side": 5})", R"({"overset":false,"story":3})", {3, 1001}, "s3 20 one two three; s1001 21,22 ", ""},
      {R"({"frame": 21, "side": "after"})", R"({"overset":false,"story":3})", {3, 1001}, "s3 20,21 one two three; s1001 22 ",
       ""},
      {R"({"frame": 21, "side": "before"})", R"({"overset":false,"story":3})", {3, 1001},
       "s3 20 one two three; s1001 21,22 ", ""},
      // No frame given: the first selected text frame, past a graphic frame and an empty one.
      {R"({"frame": "21"})", R"({"overset":false,"story":3})", {3, 1001}, "s3 20,21 one two three; s1001 22 ", "40,30,21",
       {40, 30, 21}},
  };
  run_cases("text.unthread", "Break Thread", cases);

  // The text no longer fits the frames left: overset.
  Document doc = thread_document();
  ASSERT_TRUE(doc.set_story_text(StoryId{3}, parent_text()));
  auto s = thread_session(std::move(doc));
  EXPECT_EQ(run(*s, "text.unthread", R"({"frame": 20})"), R"({"overset":true,"story":3})");
}

TEST(TextRemoveFromThread, EdgeCases) {
  const std::string bad = "invalid parameters for `text.removeFromThread`: ";
  const std::vector<CommandCase> cases = {
      {R"({"frame": 10})", "frame i10 is not threaded to another frame"},
      {R"({"frame": 31})", bad + "i31 is not a text frame"},
      {R"({"frame": 50})", bad + "i51 is locked or on a locked layer"},
      {R"({"frame": 51})", bad + "i51 is locked or on a locked layer"},
      {R"({"frame": -20})", bad + "no text frame given or selected"},
      {R"({})", bad + "no text frame given or selected", {}, {}, {}, {30, 31}},
      // The head of a thread: the story, its text and its id stay with the others.
      {R"({"frame": 20})", "{}", {3, 1001}, "s3 21,22 one two three; s1001 20 ", ""},
      {R"({"frame": 21})", "{}", {3, 1001}, "s3 20,22 one two three; s1001 21 ", ""},
      {R"({"frame": 22})", "{}", {3, 1001}, "s3 20,21 one two three; s1001 22 ", "40,22", {40, 22}},
      {R"({})", "{}", {3, 1001}, "s3 20,22 one two three; s1001 21 ", "40,21,20", {40, 21, 20}},
  };
  run_cases("text.removeFromThread", "Remove Frame from Thread", cases);
}

// Every command refuses without an active document, after reading its arguments.
TEST(ThreadCommands, NeedADocument) {
  Session s;
  EXPECT_EQ(cmd::thread::thread(s, test::js(R"({"from": 1, "to": 2})")).error().message(), "no active document");
  EXPECT_EQ(cmd::thread::thread(s, test::js(R"({"spread": "x"})")).error().message(),
            std::string(kBad) + "`spread` must be a non-negative integer or {kind: doc|parent, index}");
  EXPECT_EQ(cmd::thread::unthread(s, test::js("{}")).error().message(), "no active document");
  EXPECT_EQ(cmd::thread::remove_from_thread(s, test::js("{}")).error().message(), "no active document");
  EXPECT_EQ(s.execute("text.thread", test::js("{}")).error().message(),
            "command `text.thread` is not available right now: no document open");
}

// ---- Real text ----

// The GPL-3 text flowed from one frame through frames threaded after it, broken off, flowed onto
// pages autoflow adds and taken apart again: every byte stays in story 1, in order, and each step
// undoes to the document before it.
TEST(ThreadCommands, GplTextKeepsEveryByteInOneStory) {
  const std::optional<std::string> gpl = test::read_file("/usr/share/common-licenses/GPL-3");
  ASSERT_TRUE(gpl && gpl->size() > 30000);
  Document doc = thread_document();
  ASSERT_TRUE(doc.set_story_text(StoryId{1}, *gpl));
  auto s = thread_session(std::move(doc));
  DocState& d = *s->active_doc();
  const auto step = [&](std::string_view name, std::string params) {
    const DocPtr before = d.document;
    const std::string answer = run(*s, name, params);
    EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, *gpl) << name << " " << params;
    EXPECT_TRUE(doc_of(*s).check()) << name << " " << params;
    if (d.document != before) {
      const DocPtr after = d.document;
      EXPECT_TRUE(s->execute("edit.undo", test::js("{}")));
      EXPECT_EQ(d.document, before);
      EXPECT_TRUE(s->execute("edit.redo", test::js("{}")));
      EXPECT_EQ(d.document, after);
    }
    return answer;
  };
  EXPECT_EQ(step("text.thread", R"({"from": 10, "to": 30})"),
            R"({"from":10,"overset":true,"pagesAdded":0,"story":1,"to":30})");
  EXPECT_EQ(step("text.thread", R"({"from": 30, "rect": [0, 600, 200, 700]})"),
            R"({"from":30,"overset":true,"pagesAdded":0,"story":1,"to":1001})");
  EXPECT_EQ(step("text.unthread", R"({"frame": 10})"), R"({"overset":true,"story":1})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->frames, std::vector{ItemId{10}});

  const std::string flowed = step("text.thread", R"({"from": 10, "to": 31, "autoflow": true})");
  const Story& story = *doc_of(*s).story(StoryId{1});
  const std::size_t pages = story.frames.size() - 2;
  EXPECT_GE(pages, 5u);
  EXPECT_EQ(flowed, R"({"from":10,"overset":false,"pagesAdded":)" + std::to_string(pages) + R"(,"story":1,"to":31})");
  EXPECT_EQ(qv::page_count(doc_of(*s)), 2 + pages);
  EXPECT_FALSE(cmd::thread::overset(doc_of(*s), StoryId{1}, compose::test::plain_fonts()));

  // Take out every other frame, then break the thread after the first: the text never moves.
  const std::vector<ItemId> frames = story.frames;
  for (std::size_t i = 1; i + 1 < frames.size(); i += 2) {
    EXPECT_EQ(step("text.removeFromThread", "{\"frame\": " + std::to_string(frames[i].value) + "}"), "{}");
  }
  EXPECT_EQ(step("text.unthread", R"({"frame": 10, "side": "after"})"), R"({"overset":true,"story":1})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->frames, std::vector{ItemId{10}});
}

// ---- Random runs ----

// Seeded random runs of the three commands with ids that exist and some that do not, and of undo
// and redo: after every step the document passes its check, a refusal changes nothing, and every
// change undoes to the document before it and redoes to the one after.
TEST(ThreadCommands, RandomRunsUndoAndRedo) {
  const std::uint64_t ids[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 40, 41, 42, 45, 50, 51, 60, 70, 71, 72, 999,
                               1001, 1002, 1003, 1004, 1005};
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    const auto id = [&] { return std::to_string(ids[rng() % std::size(ids)]); };
    std::string name, params;
    switch (rng() % 8) {
      case 0:
      case 1:
        name = "text.thread";
        params = "{\"from\": " + id() + ", \"to\": " + id() + (rng() % 6 == 0 ? ", \"autoflow\": true" : "") + "}";
        break;
      case 2:
        name = "text.thread";
        params = rng() % 2 ? "{\"from\": " + id() + ", \"rect\": [300, 650, 350, 700]}"
                           : "{\"rect\": [300, 650, 350, 700], \"to\": " + id() + "}";
        break;
      case 3:
        name = "text.unthread";
        params = "{\"frame\": " + id() + (rng() % 2 ? ", \"side\": \"before\"}" : "}");
        break;
      case 4:
        name = "text.removeFromThread";
        params = "{\"frame\": " + id() + "}";
        break;
      case 5: name = "edit.undo"; params = "{}"; break;
      case 6: name = "edit.redo"; params = "{}"; break;
      default:
        name = "text.unthread";
        d.selection.items = {ItemId{ids[rng() % std::size(ids)]}, ItemId{ids[rng() % std::size(ids)]}};
        params = "{}";
        break;
    }
    return test::RandomCommand{name, test::js(params)};
  };
  const auto saves = [](Session& s, const std::string& where) {
    EXPECT_TRUE(sound_and_saves(*s.active_doc()->document)) << where;
  };
  test::random_command_runs({.seeds = 12, .steps = 60, .undo_redo_each = true, .refusal_keeps_selection = true},
                            [](std::uint32_t) { return thread_session(); }, step, {}, saves);
}

// ---- Arguments of every kind ----

// Values of every kind under every key the commands read, a value nested 20,000 deep among them
// (built in memory: the parser refuses such text): each gives a result or a refusal, a refusal
// changes neither document nor selection, and the document passes its check.
TEST(ThreadCommands, WrongKindsChangeNothing) {
  json::Value deep = test::deep_array(20'000);
  std::vector<json::Value> values = {json::Value(),        json::Value(true),        json::Value(-1),
                                     json::Value(1.5),     json::Value(2.0),         json::Value(1e308),
                                     json::Value(-1e308),  json::Value("10"),        json::Value("before"),
                                     json::Value(std::numeric_limits<std::uint64_t>::max()),
                                     test::js("[]"),       test::js("[1, 2, 3, 4]"), test::js(R"({"kind": "doc", "index": 1})"),
                                     test::js("{}"),       std::move(deep),
                                     json::Value(std::nan(""))};  // a JSON value holds no NaN: null
  const char* keys[] = {"from", "to", "rect", "spread", "autoflow", "frame", "side"};
  const char* bases[] = {R"({"from": 10, "to": 11})", R"({"from": 10})", R"({"to": 21})", R"({"frame": 21})", "{}"};
  for (const char* command : {"text.thread", "text.unthread", "text.removeFromThread"}) {
    for (const char* base : bases) {
      for (const char* key : keys) {
        for (const json::Value& v : values) {
          auto s = thread_session();
          DocState& d = *s->active_doc();
          d.selection.items = {ItemId{21}};
          const DocPtr before = d.document;
          const Selection selection = d.selection;
          const EngineResult<json::Value> r = s->execute(command, cmd::with_param(test::js(base), key, v));
          ASSERT_TRUE(d.document->check()) << command << " " << base << " " << key;
          if (!r) {
            EXPECT_EQ(d.document, before) << command << " " << base << " " << key << ": " << r.error().message();
            EXPECT_EQ(d.selection, selection) << command << " " << base << " " << key;
            EXPECT_NE(r.error().kind, EngineError::Kind::Internal) << r.error().message();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv
