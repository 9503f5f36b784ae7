/*
 * Exercises how a document threads text frames, where a story holds the text and an ordered list
 * of the frames it flows through, and a text frame names its story. Most tests start from one
 * small sample document, run an edit on it and check both sides of that relation: the story's
 * frame list and the story named by each moved frame. Others copy the document first and check
 * that the copy is untouched, since stories, spreads and frame lists are shared between copies
 * until an edit changes them. Refusals are checked by their exact message. A last scenario runs
 * edits in sequence and checks the document's invariants after each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <tuple>
#include <limits>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// The order of `frames` is the order of the thread. Nothing here checks that the items exist or
// point back at this story, so the caller has to build matching items.
Shared<Story> story_with(std::uint64_t id, std::string text, std::vector<std::uint64_t> frames) {
  Story s = Story::with_text(StoryId{id}, text, ParaFormat{});
  for (auto f : frames) s.frames.edit().push_back(ItemId{f});
  return share(std::move(s));
}

// A rectangle with no content, of kind `unassigned`. Threading to it, or giving it a story, turns
// it into a text frame.
Item empty_frame(std::uint64_t id) { return rect_item(id, {0, 0, 100, 50}); }

// Spread 0: S (1, story 10 "ab"), T (2) and U (3) threading story 20 "cd", empty frame E (4), a graphic
// frame (5), a line (6), V (7, story 30, lone empty). Parent spread 0: frames 8 and 9 (stories 40, 50).
// Parent spread 1: frame 11 (story 60). Layers 1 and 2.
Document threaded_sample() {
  Document d;
  d.layers = layers(2);
  Item line(ItemId{6}, LayerId{1}, Shape::graphicLine, shapes::line(0, 0, 10, 0));
  d.spreads.push_back(share(spread_with(
      2, {text_frame(1, 10), text_frame(2, 20), text_frame(3, 20), empty_frame(4), graphic_frame(5, 1), line,
          text_frame(7, 30)})));
  d.parents.push_back(share(spread_with(2, {text_frame(8, 40), text_frame(9, 50)})));
  d.parents.push_back(share(spread_with(1, {text_frame(11, 60)})));
  // The relation is written twice and both sides must agree: story 20 lists {2, 3}, and items 2
  // and 3 were built above with story 20. A change to one side of the sample needs the same change
  // on the other.
  d.stories.emplace(StoryId{10}, story_with(10, "ab", {1}));
  d.stories.emplace(StoryId{20}, story_with(20, "cd", {2, 3}));
  d.stories.emplace(StoryId{30}, story_with(30, "", {7}));
  d.stories.emplace(StoryId{40}, story_with(40, "p", {8}));
  d.stories.emplace(StoryId{50}, story_with(50, "q", {9}));
  d.stories.emplace(StoryId{60}, story_with(60, "r", {11}));
  // The counter holds the last id spent, so a new id is `next_id + 1`: the first one made from
  // this sample is 101. It has to stay at or above the ids used above, or a new object could
  // collide with one of them.
  d.next_id = 100;
  return d;
}

// Reduces a result to one string, so that a failed comparison prints the reason for the refusal
// and not just false. It takes only results without a value; others have to be converted first.
std::string error_of(const std::expected<void, DocError>& r) { return r ? "ok" : r.error().message(); }

TEST(Threads, NextAndPreviousFrames) {
  const Document d = threaded_sample();
  EXPECT_EQ(d.next_frame(ItemId{2}), ItemId{3});
  // The same `nullopt` answers for the end of a thread, for a frame without a story and for an id
  // that does not exist, so a caller cannot tell these apart from the result.
  EXPECT_EQ(d.next_frame(ItemId{3}), std::nullopt);
  EXPECT_EQ(d.prev_frame(ItemId{3}), ItemId{2});
  EXPECT_EQ(d.prev_frame(ItemId{2}), std::nullopt);
  EXPECT_EQ(d.next_frame(ItemId{4}), std::nullopt);   // empty frame
  EXPECT_EQ(d.next_frame(ItemId{99}), std::nullopt);  // missing
}

TEST(Threads, CheckThreadMessages) {
  struct Case {
    const char* name;
    // May be null, which leaves the sample as it is; the loop tests for that before calling it.
    std::function<void(Document&)> setup;
    std::uint64_t from, to;
    std::string want;
  };
  // Several rows pin which check wins when more than one would fail. 99 to 99 reports threading to
  // itself and not a missing item, so that comparison comes before the lookup. 5 to 6 names i5
  // although neither end is usable, and with the whole layer locked it is i1, the source, that is
  // named. 2 to 3 reports the same thread, although text also already flows into 3 from 2.
  const Case cases[] = {
      {"to itself, even unknown", nullptr, 99, 99, "cannot thread a frame to itself"},
      {"missing source", nullptr, 99, 1, "no such item i99"},
      {"to a line", nullptr, 1, 6, "i6 is not a text frame or an empty frame"},
      {"to a graphic frame", nullptr, 1, 5, "i5 is not a text frame or an empty frame"},
      {"source checked first", nullptr, 5, 6, "i5 is not a text frame or an empty frame"},
      {"locked frame", [](Document& d) { d.item_mut(ItemId{4})->locked = true; }, 1, 4, "i4 is locked or on a locked layer"},
      {"locked layer", [](Document& d) { d.layers[0].locked = true; }, 1, 4, "i1 is locked or on a locked layer"},
      {"hidden layer passes", [](Document& d) { d.layers[0].visible = false; }, 1, 4, "ok"},
      {"document to parent", nullptr, 1, 8, "frames on a parent spread thread only to frames on the same parent"},
      {"across parents", nullptr, 8, 11, "frames on a parent spread thread only to frames on the same parent"},
      {"within one parent", nullptr, 8, 9, "ok"},
      {"same thread", nullptr, 2, 3, "the frames are already in the same thread"},
      {"to a second frame", nullptr, 1, 3, "text already flows into i3 from another frame: break that thread first"},
      {"to a first frame", nullptr, 1, 2, "ok"},
      {"body text into a generated story",
       [](Document& d) { d.endnote_story = StoryId{10}; }, 1, 2, "cannot merge body text into a generated story"},
      {"generated story takes an empty first frame", [](Document& d) { d.endnote_story = StoryId{20}; }, 4, 2, "ok"},
      {"generated story takes a lone empty story", [](Document& d) { d.endnote_story = StoryId{20}; }, 7, 2, "ok"},
      {"generated story refuses text", [](Document& d) { d.index = IndexSpec{StoryId{20}}; }, 1, 2,
       "a generated story can only take a new empty first frame"},
      {"linked target", [](Document& d) { d.story_mut(StoryId{20})->link = std::pair{StoryId{40}, 1}; }, 1, 2,
       "unlink the linked story before merging its text"},
      {"linked lone empty source keeps", [](Document& d) { d.story_mut(StoryId{30})->link = std::pair{StoryId{40}, 1}; },
       7, 2, "unlink the linked story before merging its text"},
      {"target linked to the source's story",
       [](Document& d) {
         d.story_mut(StoryId{30})->link.reset();
         // Story 20 now links to story 30, the very story of the source frame 7. The lone empty
         // source does not excuse this: the refusal is the same as for a link to an unrelated
         // story.
         d.story_mut(StoryId{20})->link = std::pair{StoryId{30}, 1};
       },
       7, 2, "unlink the linked story before merging its text"},
  };
  for (const Case& c : cases) {
    // A fresh sample for each row, so that a lock, link or generated story set by one row cannot
    // decide the result of the next.
    Document d = threaded_sample();
    if (c.setup) c.setup(d);
    EXPECT_EQ(error_of(d.check_thread(ItemId{c.from}, ItemId{c.to})), c.want) << c.name;
  }
  // The links check on its own: a linked source whose text would take in a non-empty story.
  Document d = threaded_sample();
  d.story_mut(StoryId{10})->link = std::pair{StoryId{40}, 1};
  // Frame 4 brings no text, so the linked story 10 may take it. Frame 2 would bring "cd" into the
  // linked story, which is what the next line sees refused.
  EXPECT_EQ(error_of(d.check_thread_links(ItemId{1}, ItemId{4}, false)), "ok");
  EXPECT_EQ(error_of(d.check_thread_links(ItemId{1}, ItemId{2}, false)), "unlink the linked story before merging its text");
  // The wording for an unsuitable frame differs from that of `check_thread`, which names the item.
  // The same text comes back from `thread_keeping_story` further down.
  EXPECT_EQ(error_of(d.check_thread_links(ItemId{1}, ItemId{5}, false)), "can only thread text frames or empty frames");
}

TEST(Threads, ThreadToAnEmptyFrame) {
  Document d = threaded_sample();
  const Document snapshot = d;
  ASSERT_EQ(error_of(d.thread(ItemId{1}, ItemId{4})), "ok");
  EXPECT_EQ(d.story(StoryId{10})->frames, item_ids({1, 4}));
  // One thread edit raises the story's `rev` by exactly one, even though its text did not change.
  EXPECT_EQ(d.story(StoryId{10})->rev, snapshot.story(StoryId{10})->rev + 1);
  const TextFrame* t = d.item(ItemId{4})->content.text();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->story, StoryId{10});
  EXPECT_EQ(t->options, TextFrameOptions{});
  // The frame changed its kind in `d` only; the copy taken before the edit still sees an item
  // without content.
  EXPECT_EQ(snapshot.item(ItemId{4})->content.kind(), Content::Kind::unassigned);
}

TEST(Threads, ThreadMergesStoriesAndMovesReferences) {
  Document d = threaded_sample();
  // Story 20 is about to be merged away, so what refers to it has to move along: a hyperlink, a
  // placeholder, the primary story and a link from another story. The second hyperlink, on story
  // 40, is the control that must stay put.
  d.hyperlinks.push_back(Hyperlink{1, "h", TextOrItem::Text{StoryId{20}, 0, 2}, HyperlinkDest::Url{"u"}});
  d.hyperlinks.push_back(Hyperlink{2, "other", TextOrItem::Text{StoryId{40}, 0, 1}, HyperlinkDest::Url{"u"}});
  // The end lies one below the largest value, so adding the merge offset of 3 would wrap around to
  // 1 in plain unsigned arithmetic.
  d.data_merge.placeholders.push_back(Placeholder{
      1, 1, "field", PlaceholderRole::text, TextOrItem::Text{StoryId{20}, 1, std::numeric_limits<std::uint64_t>::max() - 1}});
  d.settings.primary_story = StoryId{20};
  d.stories.emplace(StoryId{70}, story_with(70, "linked", {}));
  d.story_mut(StoryId{70})->link = std::pair{StoryId{20}, 0};
  Story* b = d.story_mut(StoryId{20});
  // Gives the two stories different directions, to show which one the merged story keeps.
  b->direction = attrs::TextDirection::rightToLeft;
  // Taken after the setup and before the edit, so that it still holds story 20 once `d` has lost
  // it.
  const Document snapshot = d;

  ASSERT_EQ(error_of(d.thread(ItemId{1}, ItemId{2})), "ok");
  const Story& a = *d.story(StoryId{10});
  // The two texts are joined by one paragraph break. Text from story 20 therefore moves by the
  // length of "ab" plus one, which is 3: the range 0 to 2 becomes 3 to 5, and the placeholder's
  // start goes from 1 to 4.
  EXPECT_EQ(a.text, "ab\ncd");
  // Threading to frame 2 brings the rest of its thread along, so 3 follows although the call did
  // not name it. Its item has to be pointed at story 10 as well, which is checked below.
  EXPECT_EQ(a.frames, item_ids({1, 2, 3}));
  EXPECT_EQ(a.direction, attrs::TextDirection::leftToRight);
  EXPECT_FALSE(d.story(StoryId{20}));
  EXPECT_EQ(d.item(ItemId{3})->content.text()->story, StoryId{10});
  const auto& h = std::get<TextOrItem::Text>(d.hyperlinks[0].source.value);
  EXPECT_EQ(h, (TextOrItem::Text{StoryId{10}, 3, 5}));
  EXPECT_EQ(std::get<TextOrItem::Text>(d.hyperlinks[1].source.value).story, StoryId{40});
  const auto& ph = std::get<TextOrItem::Text>(d.data_merge.placeholders[0].anchor.value);
  EXPECT_EQ(ph.start, 4u);
  EXPECT_EQ(ph.end, std::numeric_limits<std::uint64_t>::max());  // saturates
  EXPECT_EQ(d.settings.primary_story, StoryId{10});
  // The link follows the text to story 10, and its number is replaced too: it was 0 and is now one
  // below the merged story's current `rev`.
  EXPECT_EQ(d.story(StoryId{70})->link, (std::pair{StoryId{10}, a.rev - 1}));
  EXPECT_EQ(snapshot.story(StoryId{20})->frames, item_ids({2, 3}));  // the snapshot keeps B
  EXPECT_EQ(error_of(d.thread(ItemId{1}, ItemId{3})), "frames are already in the same story");
}

TEST(Threads, ThreadIntoTheMiddleSplitsTheHead) {
  Document d = threaded_sample();
  // S's story is empty: the merged text starts at 0.
  *d.story_mut(StoryId{10}) = *story_with(10, "", {1});
  // `thread` accepts a target in the middle of another thread, whereas `check_thread` refuses the
  // same pair in the sample because text already flows into i3. Callers who want that refusal have
  // to ask for it separately.
  ASSERT_EQ(error_of(d.thread(ItemId{1}, ItemId{3})), "ok");
  EXPECT_EQ(d.story(StoryId{10})->text, "cd");
  EXPECT_EQ(d.story(StoryId{10})->frames, item_ids({1, 3}));
  // T's predecessor keeps a new empty story of its own.
  const StoryId head{d.next_id};
  EXPECT_EQ(d.item(ItemId{2})->content.text()->story, head);
  EXPECT_EQ(d.story(head)->frames, item_ids({2}));
  EXPECT_TRUE(d.story(head)->text.empty());
}

TEST(Threads, EmptySourceGetsAStoryFirst) {
  Document d = threaded_sample();
  ASSERT_EQ(error_of(d.thread(ItemId{4}, ItemId{2})), "ok");
  const StoryId given = d.item(ItemId{4})->content.text()->story;
  // The empty frame is first given a story of its own, with id 101, and the target's story is then
  // merged into that one. It is the new id that survives, not 20; compare `thread_keeping_story`,
  // which keeps the target's.
  EXPECT_EQ(given, StoryId{101});
  EXPECT_EQ(d.story(given)->frames, item_ids({4, 2, 3}));
  EXPECT_EQ(d.story(given)->text, "cd");
}

TEST(Threads, ThreadKeepingStory) {
  // An empty frame becomes the first frame of the story; the story keeps id, text and links.
  Document d = threaded_sample();
  // The link would stand in the way of a merge. Here no text is merged, as the frame is only put
  // in front of the list, so the linked story is accepted and stays linked.
  d.story_mut(StoryId{20})->link = std::pair{StoryId{40}, 3};
  ASSERT_EQ(error_of(d.thread_keeping_story(ItemId{4}, ItemId{2})), "ok");
  EXPECT_EQ(d.story(StoryId{20})->frames, item_ids({4, 2, 3}));
  EXPECT_EQ(d.story(StoryId{20})->text, "cd");
  EXPECT_TRUE(d.story(StoryId{20})->link);
  EXPECT_EQ(d.item(ItemId{4})->content.text()->story, StoryId{20});

  // A lone empty story is dropped and references to it move to the kept story.
  Document e = threaded_sample();
  // Makes the primary story the one that is about to be dropped, so that a reference left behind
  // would show up.
  e.settings.primary_story = StoryId{30};
  TextFrameOptions opts;
  opts.columns = 3;
  e.item_mut(ItemId{7})->content.text()->options = opts;
  ASSERT_EQ(error_of(e.thread_keeping_story(ItemId{7}, ItemId{2})), "ok");
  EXPECT_FALSE(e.story(StoryId{30}));
  EXPECT_EQ(e.settings.primary_story, StoryId{20});
  EXPECT_EQ(e.story(StoryId{20})->frames, item_ids({7, 2, 3}));
  EXPECT_EQ(e.item(ItemId{7})->content.text()->options.columns, 3u);  // a text frame keeps its options

  // Not the first frame, or a source with text: threading as usual.
  Document f = threaded_sample();
  // Frame 1 has the text "ab", so this is an ordinary merge: story 20 disappears into story 10 in
  // spite of the method's name.
  ASSERT_EQ(error_of(f.thread_keeping_story(ItemId{1}, ItemId{2})), "ok");
  EXPECT_FALSE(f.story(StoryId{20}));
  EXPECT_EQ(error_of(f.thread_keeping_story(ItemId{5}, ItemId{2})), "can only thread text frames or empty frames");
  EXPECT_EQ(error_of(f.thread_keeping_story(ItemId{4}, ItemId{99})), "no such item i99");
}

TEST(Threads, BreakingThreads) {
  Document d = threaded_sample();
  ASSERT_EQ(error_of(d.thread(ItemId{1}, ItemId{2})), "ok");  // story 10: 1, 2, 3
  const std::uint64_t rev = d.story(StoryId{10})->rev;
  ASSERT_EQ(error_of(d.unthread_after(ItemId{3})), "ok");  // the last frame: only rev
  EXPECT_EQ(d.story(StoryId{10})->frames, item_ids({1, 2, 3}));
  // Nothing follows frame 3, so there is nothing to break, yet the call succeeds and still counts
  // as an edit of the story.
  EXPECT_EQ(d.story(StoryId{10})->rev, rev + 1);
  ASSERT_EQ(error_of(d.unthread_after(ItemId{1})), "ok");
  EXPECT_EQ(d.story(StoryId{10})->frames, item_ids({1}));
  // The whole text stays with the frames before the break; it is not divided at the place where
  // frame 1 ended. Frames 2 and 3 move together to one new story.
  EXPECT_EQ(d.story(StoryId{10})->text, "ab\ncd");
  const StoryId tail = d.item(ItemId{2})->content.text()->story;
  EXPECT_EQ(d.story(tail)->frames, item_ids({2, 3}));
  EXPECT_EQ(d.item(ItemId{3})->content.text()->story, tail);

  // Frame 1 is alone in its story since the break, and taking a lone frame out is refused, not
  // treated as an edit without effect.
  EXPECT_EQ(error_of(d.remove_from_thread(ItemId{1})), "frame i1 is not threaded to another frame");
  ASSERT_EQ(error_of(d.remove_from_thread(ItemId{2})), "ok");
  // Frame 2 was the first of the tail. The tail's story keeps its id and the frame taken out gets
  // the new one, even when that frame led the thread.
  EXPECT_EQ(d.story(tail)->frames, item_ids({3}));
  const StoryId own = d.item(ItemId{2})->content.text()->story;
  EXPECT_EQ(d.story(own)->frames, item_ids({2}));
  // Item 4 is in the document but is an empty frame; it gets the same message as an id that does
  // not exist.
  EXPECT_EQ(error_of(d.unthread_after(ItemId{4})), "no such item i4");
  // Erases the story behind the document's back, so that frame 2 names a story that is gone. The
  // call has to report this as an error.
  d.stories.erase(own);
  EXPECT_EQ(error_of(d.unthread_after(ItemId{2})), "no such story s" + std::to_string(own.value));
}

TEST(Threads, GiveEmptyStory) {
  Document d = threaded_sample();
  // Item 5 is a graphic frame, so its former content is replaced without a refusal.
  const auto id = d.give_empty_story(ItemId{5});  // whatever the frame held
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, StoryId{101});
  EXPECT_EQ(d.item(ItemId{5})->content.text()->story, *id);
  EXPECT_EQ(d.story(*id)->frames, item_ids({5}));
  const auto missing = d.give_empty_story(ItemId{99});
  EXPECT_EQ(missing.error().message(), "no such item i99");
  // The first call spent 101 and the failed one 102. The id is taken before the item is looked up
  // and is not handed back.
  EXPECT_EQ(d.next_id, 102u);  // spent all the same
}

// A story's frames are shared by the story's copies (an undo snapshot, the edit's working copy) until
// a thread edit changes them: every kind of thread edit leaves the copy made before it with the frames
// it had, and an edit of the text leaves the frames shared.
TEST(Threads, ACopyMadeBeforeAThreadEditKeepsItsFrames) {
  using Op = std::function<std::expected<void, DocError>(Document&)>;
  // Drops the value of a result and keeps its error, so that operations with different return
  // types fit the one signature `Op`.
  const auto ok = [](auto&& r) -> std::expected<void, DocError> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  struct Case {
    const char* name;
    Op op;
  };
  const std::pair<SpreadRef, Rect> two_more[] = {{SpreadRef::doc(0), {0, 0, 50, 50}}, {SpreadRef::doc(0), {60, 0, 50, 50}}};
  const Case cases[] = {
      {"thread to an empty frame", [](Document& d) { return d.thread(ItemId{1}, ItemId{4}); }},
      {"thread merging two stories", [](Document& d) { return d.thread(ItemId{1}, ItemId{2}); }},
      {"thread into the middle of a thread", [](Document& d) { return d.thread(ItemId{1}, ItemId{3}); }},
      {"a new first frame", [](Document& d) { return d.thread_keeping_story(ItemId{4}, ItemId{2}); }},
      {"a lone empty story's frame put first", [](Document& d) { return d.thread_keeping_story(ItemId{7}, ItemId{2}); }},
      {"unthread after the first frame", [](Document& d) { return d.unthread_after(ItemId{2}); }},
      {"a frame taken out of its thread", [](Document& d) { return d.remove_from_thread(ItemId{3}); }},
      {"a threaded frame deleted", [&](Document& d) { return ok(d.remove_item(ItemId{2})); }},
      {"frames deleted together",
       [&](Document& d) {
         // This call's result is not looked at, so the row reports success whatever happens. The
         // check at the end of the loop, that some thread changed, is what proves that the
         // deletion took place.
         d.remove_items(std::vector<ItemId>{ItemId{1}, ItemId{3}});
         return std::expected<void, DocError>{};
       }},
      {"frames added to a thread", [&](Document& d) { return ok(d.add_threaded_frames(ItemId{2}, two_more, LayerId{1})); }},
  };
  for (const Case& c : cases) {
    Document d = threaded_sample();
    const Document before = d;
    std::map<StoryId, std::vector<ItemId>> frames_before;
    // Copies the lists by value. If an edit wrote into shared storage, `before` would change along
    // with `d`, and only an independent copy can show that.
    for (const auto& [id, story] : before.stories) frames_before[id] = story->frames.get();
    ASSERT_EQ(error_of(c.op(d)), "ok") << c.name;
    bool changed = false;
    for (const auto& [id, frames] : frames_before) {
      EXPECT_EQ(before.story(id)->frames.get(), frames) << c.name << ": story " << id.value;
      const Story* now = d.story(id);
      // A story that is gone counts as changed too, as in the merging cases.
      changed = changed || !now || now->frames.get() != frames;
      // A story whose thread the edit left alone still shares the copy's frames.
      if (now && now->frames.get() == frames) {
        EXPECT_TRUE(now->frames.shares(before.story(id)->frames)) << c.name;
      }
    }
    // Without this, an operation that did nothing would pass: the copy's frames would match and
    // still be shared.
    EXPECT_TRUE(changed || d.stories.size() != before.stories.size()) << c.name << ": the edit changed no thread";
  }

  // An edit of the text copies the story, not its frames; an edit of the frames of one copy leaves
  // the other's as they were.
  Document d = threaded_sample();
  const Document before = d;
  ASSERT_EQ(error_of(d.set_story_text(StoryId{20}, "typed")), "ok");
  // Compares addresses, not contents: the text edit made a new story object for `d`, while the
  // next line shows that both objects still share one list of frames.
  EXPECT_NE(d.story(StoryId{20}), before.story(StoryId{20}));
  EXPECT_TRUE(d.story(StoryId{20})->frames.shares(before.story(StoryId{20})->frames));
  Story copy = *d.story(StoryId{20});
  // Three holders share the list at this point: `d`, `before` and the plain copy above. Item 4
  // itself is not made a text frame, so `d` is no longer consistent and serves only to compare the
  // lists.
  d.story_mut(StoryId{20})->frames.edit().push_back(ItemId{4});
  EXPECT_EQ(copy.frames, item_ids({2, 3}));
  EXPECT_EQ(before.story(StoryId{20})->frames, item_ids({2, 3}));
  EXPECT_EQ(d.story(StoryId{20})->frames, item_ids({2, 3, 4}));
}

// Thread edits in sequence, on frames of a document spread, inside a group and on a parent spread:
// the document keeps its invariants after every step, undo snapshots stay sound, and what no step
// touches keeps its pointer identity.
// Frames added to a thread in one step leave the document as adding and threading them one by one
// does: the same ids, items, spreads, thread, rev and stories; a refused batch changes nothing.
TEST(Threads, ThreadedFramesAddedTogether) {
  // The `ASSERT` macros leave only this lambda, so the caller's loop goes on to its next case
  // after a mismatch. They guard the sizes first, because the loops below index both documents
  // with the same counters. Equal counts plus a lookup of each id also prove that the two sets of
  // stories have the same ids.
  const auto same = [](const Document& a, const Document& b, const char* name) {
    EXPECT_EQ(a.next_id, b.next_id) << name;
    ASSERT_EQ(a.stories.size(), b.stories.size()) << name;
    for (const auto& [id, s] : a.stories) {
      const Story* o = b.story(id);
      ASSERT_TRUE(o) << name;
      EXPECT_EQ(s->frames, o->frames) << name;
      EXPECT_EQ(s->rev, o->rev) << name;
      EXPECT_EQ(s->text, o->text) << name;
    }
    for (const auto* list : {&a.spreads, &a.parents}) {
      // Picks the list of `b` that corresponds to the one being walked, by comparing addresses.
      const auto& other = list == &a.spreads ? b.spreads : b.parents;
      ASSERT_EQ(list->size(), other.size()) << name;
      for (std::size_t k = 0; k < list->size(); ++k) {
        ASSERT_EQ((*list)[k]->items.size(), other[k]->items.size()) << name;
        for (std::size_t i = 0; i < (*list)[k]->items.size(); ++i) {
          // Compares items by value, since each document made its own objects.
          EXPECT_EQ(*(*list)[k]->items[i], *other[k]->items[i]) << name << " spread " << k << " item " << i;
        }
      }
    }
  };
  struct Case {
    const char* name;
    std::uint64_t after;
    std::vector<SpreadRef> onto;
  };
  // Comparing `rev` and `next_id` is the strict part: a batch must spend the same ids as the
  // single steps and end on the same `rev`. The empty batch succeeds and leaves both as they were.
  const Case cases[] = {
      {"after a lone frame, across spreads", 1, {SpreadRef::doc(0), SpreadRef::doc(1), SpreadRef::doc(1)}},
      {"into the middle of a thread", 2, {SpreadRef::doc(1), SpreadRef::doc(0)}},
      {"after the last of a thread", 3, {SpreadRef::doc(1)}},
      {"on the frame's own parent", 8, {SpreadRef::parent(0), SpreadRef::parent(0)}},
      {"none", 1, {}},
  };
  for (const Case& c : cases) {
    Document base = threaded_sample();
    // The sample has only one document spread; this adds the `SpreadRef::doc(1)` that several
    // cases use.
    base.spreads.push_back(share(spread_with(1)));
    Document one_by_one = base;
    ItemId previous{c.after};
    std::vector<std::pair<SpreadRef, Rect>> frames;
    for (std::size_t k = 0; k < c.onto.size(); ++k) {
      // The left edge grows with `k`, so frames made in the wrong order would differ in the item
      // comparison.
      const Rect r{double(k), 0, 100, 50};
      frames.emplace_back(c.onto[k], r);
      const auto made = one_by_one.add_text_frame(c.onto[k], r, LayerId{2}, "", ParaFormat{});
      ASSERT_TRUE(made) << c.name;
      ASSERT_EQ(error_of(one_by_one.thread(previous, made->first)), "ok") << c.name;
      // Each new frame is threaded after the one just made, not after the starting frame, so the
      // thread follows the order of `onto`.
      previous = made->first;
    }
    Document together = base;
    const auto made = together.add_threaded_frames(ItemId{c.after}, frames, LayerId{2});
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->size(), c.onto.size()) << c.name;
    same(together, one_by_one, c.name);
    EXPECT_EQ(broken_invariant(together), "") << c.name;
  }

  // Two rows start with a usable spread and fail on the second entry. Since the comparison covers
  // items, stories and `next_id`, the first frame must not be left behind either, nor its ids be
  // spent.
  const Case refused[] = {
      {"after an empty frame", 4, {SpreadRef::doc(0)}},
      {"after a missing item", 99, {SpreadRef::doc(0)}},
      {"onto a missing spread", 1, {SpreadRef::doc(0), SpreadRef::doc(5)}},
      {"from the document onto a parent", 1, {SpreadRef::doc(0), SpreadRef::parent(0)}},
      {"from a parent onto another", 8, {SpreadRef::parent(1)}},
      {"from a parent onto the document", 8, {SpreadRef::doc(0)}},
  };
  for (const Case& c : refused) {
    const Document base = threaded_sample();
    Document d = base;
    std::vector<std::pair<SpreadRef, Rect>> frames;
    for (const SpreadRef& r : c.onto) frames.emplace_back(r, Rect{0, 0, 10, 10});
    EXPECT_FALSE(d.add_threaded_frames(ItemId{c.after}, frames, LayerId{1})) << c.name;
    same(d, base, c.name);
  }
}

TEST(Threads, ScenarioKeepsInvariantsAndSharing) {
  Document d;
  d.layers = layers(1);
  d.spreads.push_back(share(spread_with(
      1, {text_frame(1, 10), text_frame(2, 20), group_item(3, {share(text_frame(4, 30)), share(empty_frame(5))})})));
  d.spreads.push_back(share(spread_with(1, {text_frame(6, 60)})));
  d.parents.push_back(share(spread_with(2, {text_frame(7, 70), empty_frame(8)})));
  // The first tuple fixes the element type and the braced ones after it are converted to it.
  // Frames 5 and 8 are empty and so have no story here.
  for (auto [id, text, frame] : {std::tuple{10, "one", 1}, {20, "two", 2}, {30, "three", 4}, {60, "six", 6}, {70, "", 7}}) {
    d.stories.emplace(StoryId{std::uint64_t(id)}, story_with(id, text, {std::uint64_t(frame)}));
  }
  d.next_id = 100;
  ASSERT_EQ(broken_invariant(d), "");
  // These hold the objects themselves, so the checks after each step show that spread 1 and story
  // 60 are still the same objects and not equal copies.
  const Shared<Spread> bystander = d.spreads[1];
  const Shared<Story> bystander_story = *d.stories.get(StoryId{60});

  // Filled in by the step that adds a frame to the parent spread, because its id depends on how
  // many ids the steps before it have spent. It is read again in the final check.
  std::uint64_t added = 0;
  struct Step {
    const char* name;
    std::function<std::expected<void, DocError>(Document&)> op;
  };
  // Each step builds on the ones before, so the order matters. Story 10 grows to frames {1, 2, 4,
  // 5}, is cut back to {1, 2}, gets a new text and then loses frame 2. Frames 4 and 5 end in
  // separate stories.
  const Step steps[] = {
      {"thread two stories", [](Document& x) { return x.thread(ItemId{1}, ItemId{2}); }},
      {"thread into a group", [](Document& x) { return x.thread(ItemId{2}, ItemId{4}); }},
      {"an empty frame in the group", [](Document& x) { return x.thread(ItemId{4}, ItemId{5}); }},
      {"break after the second", [](Document& x) { return x.unthread_after(ItemId{2}); }},
      {"take a grouped frame out", [](Document& x) { return x.remove_from_thread(ItemId{4}); }},
      {"set the text", [](Document& x) { return x.set_story_text(StoryId{10}, "new\ntext"); }},
      {"a frame on the parent",
       [&](Document& x) -> std::expected<void, DocError> {
         auto made = x.add_text_frame(SpreadRef::parent(0), {0, 0, 50, 50}, LayerId{1}, "p", ParaFormat{});
         if (!made) return std::unexpected(made.error());
         added = made->first.value;
         return x.thread(ItemId{7}, made->first);
       }},
      {"a new first frame on the parent", [](Document& x) { return x.thread_keeping_story(ItemId{8}, ItemId{7}); }},
      {"remove a threaded frame", [](Document& x) -> std::expected<void, DocError> {
         if (auto r = x.remove_item(ItemId{2}); !r) return std::unexpected(r.error());
         return {};
       }},
  };
  std::vector<Document> history;
  for (const Step& step : steps) {
    // Saved before the step runs, so `history[i]` is the document as step `i` found it. The loop
    // after this one relies on that pairing, and checks the copies again once all later edits are
    // done.
    history.push_back(d);
    ASSERT_TRUE(step.op(d)) << step.name;
    EXPECT_EQ(broken_invariant(d), "") << step.name;
    EXPECT_EQ(d.spreads[1], bystander) << step.name;
    EXPECT_EQ(*d.stories.get(StoryId{60}), bystander_story) << step.name;
  }
  for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(broken_invariant(history[i]), "") << steps[i].name;
  EXPECT_EQ(d.story(StoryId{10})->frames, item_ids({1}));
  // Deleting frame 2 shortened the thread but took no text away.
  EXPECT_EQ(d.story(StoryId{10})->text, "new\ntext");
  EXPECT_EQ(d.story(StoryId{70})->frames, item_ids({8, 7, added}));
  // Story 70 was empty when the new frame's "p" was merged in, so no paragraph break precedes it.
  // Frame 8 was put in front afterwards without adding text.
  EXPECT_EQ(d.story(StoryId{70})->text, "p");
}

}  // namespace
}  // namespace qv
