// Text threads: a story's `frames` list is its thread, and these operations are the only ones that
// change threads. Threading merges the target's story into the source's (or lets an empty frame become
// a story's new first frame); breaking a thread gives the frames that lose the text a new empty story,
// so no text frame is ever left without one.
//
// Threads are lists, not links between frames, so nothing here follows a chain from frame to frame:
// a damaged thread (a frame listed twice, an id no item has) cannot make an operation loop.
#include <algorithm>
#include <limits>
#include <utility>

#include "doc/detail/rev.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv {
namespace {

DocError no_item(ItemId id) { return DocError(DocError::NoSuchItem{id}); }
DocError no_story(StoryId id) { return DocError(DocError::NoSuchStory{id}); }
// Returns `std::unexpected` rather than a full result, so one helper serves functions with
// different value types.
std::unexpected<DocError> threads_fail(DocError e) { return std::unexpected(std::move(e)); }
std::unexpected<DocError> threads_fail(std::string text) { return std::unexpected(DocError::other(std::move(text))); }

constexpr const char* kUnlinkFirst = "unlink the linked story before merging its text";
constexpr const char* kOnlyTextOrEmpty = "can only thread text frames or empty frames";

std::optional<StoryId> story_of(const Item& it) {
  const TextFrame* t = it.content.text();
  return t ? std::optional<StoryId>(t->story) : std::nullopt;
}

// A story whose text is empty and whose thread is exactly (frame).
bool lone_empty(const Story* s, ItemId frame) {
  // A null story gives false, so callers may pass the result of a lookup directly.
  return s && s->text.empty() && s->frames.size() == 1 && s->frames[0] == frame;
}

// `frame` inserted after the first occurrence of `after`, or at the end when `after` is not listed.
void insert_after(std::vector<ItemId>& frames, ItemId after, std::vector<ItemId> inserted) {
  // With frames [3, 5, 3], `after` 3 and inserted [9], the result is [3, 9, 5, 3].
  const auto at = std::find(frames.begin(), frames.end(), after);
  frames.insert(at == frames.end() ? frames.end() : at + 1, inserted.begin(), inserted.end());
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The comparison subtracts instead of adding, so the test itself cannot wrap: the maximum minus
  // 2, plus 5, gives the maximum.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// A story the document generates (endnotes, table of contents, index), into which threading never
// merges body text.
bool generated(const Document& d, StoryId id) {
  return (d.endnote_story && *d.endnote_story == id) || (d.toc && d.toc->story == id) ||
         (d.index && d.index->story == id);
}

// A new empty story for `frames` (split off a thread) with the given layout; every frame of it that
// is a text frame shows it.
void split_off_story(Document& d, std::vector<ItemId> frames, attrs::TextDirection direction, bool vertical) {
  const StoryId id{ids::take(d.next_id)};
  Story s{id};
  s.direction = direction;
  s.vertical = vertical;
  // Runs before `frames` is moved into the story below. The item is looked up read-only first, so
  // `item_mut` is called only for text frames; ids without an item are skipped here but stay
  // listed.
  for (const ItemId f : frames) {
    if (const Item* it = d.item(f); it && it->content.text()) d.item_mut(f)->content.text()->story = id;
  }
  s.frames = std::move(frames);
  d.stories.insert_or_assign(id, share(std::move(s)));
}

}  // namespace

// The neighbour comes from the first place the frame holds in its story's list: in [3, 5, 9], 3
// gives 5 and 9 gives none. A frame without text, or one its story does not list, gives none too.
std::optional<ItemId> Document::next_frame(ItemId frame) const {
  const Item* it = item(frame);
  const std::optional<StoryId> sid = it ? story_of(*it) : std::nullopt;
  const Story* s = sid ? story(*sid) : nullptr;
  if (!s) return std::nullopt;
  const auto at = std::find(s->frames.begin(), s->frames.end(), frame);
  if (at == s->frames.end() || at + 1 == s->frames.end()) return std::nullopt;
  return *(at + 1);
}

std::optional<ItemId> Document::prev_frame(ItemId frame) const {
  const Item* it = item(frame);
  const std::optional<StoryId> sid = it ? story_of(*it) : std::nullopt;
  const Story* s = sid ? story(*sid) : nullptr;
  if (!s) return std::nullopt;
  const auto at = std::find(s->frames.begin(), s->frames.end(), frame);
  if (at == s->frames.end() || at == s->frames.begin()) return std::nullopt;
  return *(at - 1);
}

// Tests whether `from` may flow into `to` without changing anything; the first rule that fails
// supplies the message. thread() repeats only the self, same-story and link tests, so the rules on
// locks, layers, spreads and existing inflow hold only where this was called first.
std::expected<void, DocError> Document::check_thread(ItemId from, ItemId to) const {
  if (from == to) return threads_fail("cannot thread a frame to itself");
  const Item* items[2] = {nullptr, nullptr};
  const ItemId ids[2] = {from, to};
  for (int k = 0; k < 2; ++k) {
    const Item* it = item(ids[k]);
    if (!it) return threads_fail(no_item(ids[k]));
    const auto kind = it->content.kind();
    if ((kind != Content::Kind::text && kind != Content::Kind::unassigned) || it->shape == Shape::graphicLine) {
      return threads_fail(to_string(ids[k]) + " is not a text frame or an empty frame");
    }
    // A layer id that is not in `layers` counts as unlocked.
    const auto layer = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == it->layer; });
    if (it->locked || (layer != layers.end() && layer->locked)) {
      return threads_fail(to_string(ids[k]) + " is locked or on a locked layer");
    }
    items[k] = it;
  }
  const auto a = find(from), b = find(to);
  // Two frames on document spreads may sit on different spreads, while frames on a parent must
  // share that one parent.
  const bool both_doc = a && b && a->spread.kind == SpreadRef::Kind::doc && b->spread.kind == SpreadRef::Kind::doc;
  const bool same_parent = a && b && a->spread.kind == SpreadRef::Kind::parent && b->spread == a->spread;
  if (!both_doc && !same_parent) return threads_fail("frames on a parent spread thread only to frames on the same parent");

  const std::optional<StoryId> sa = story_of(*items[0]), sb = story_of(*items[1]);
  if (sa && sb && *sa == *sb) return threads_fail("the frames are already in the same thread");
  const Story* story_a = sa ? story(*sa) : nullptr;
  const Story* story_b = sb ? story(*sb) : nullptr;
  // A generated source story may still take a target whose story is empty, or one with no text
  // yet, since no body text would be merged.
  if (sa && generated(*this, *sa) && story_b && !story_b->text.empty()) {
    return threads_fail("cannot merge body text into a generated story");
  }
  // Here the source must bring nothing along: an empty frame, or a text frame alone in an empty
  // story, which then becomes the generated story's first frame.
  if (sb && generated(*this, *sb) && story_a && !lone_empty(story_a, from)) {
    return threads_fail("a generated story can only take a new empty first frame");
  }
  // The same condition on which thread_keeping_story keeps the target's story: the target heads
  // its own thread and the source is empty. The two must agree, or the link rules would be tested
  // for the wrong outcome.
  const bool keep = story_b && !story_b->frames.empty() && story_b->frames.front() == to &&
                    (!sa || lone_empty(story_a, from));
  if (auto links = check_thread_links(from, to, keep); !links) return links;
  // Fails only when `to` is not the first frame of its thread; called without this check, thread()
  // would split off the frames before it.
  if (prev_frame(to)) {
    return threads_fail("text already flows into " + to_string(to) + " from another frame: break that thread first");
  }
  return {};
}

// `keep` says which story survives: the target's when true, the source's when false. A story with
// a `link` must not lose its identity or take in other text.
std::expected<void, DocError> Document::check_thread_links(ItemId from, ItemId to, bool keep) const {
  std::optional<StoryId> ids[2];
  const ItemId frames[2] = {from, to};
  for (int k = 0; k < 2; ++k) {
    const Item* it = item(frames[k]);
    if (!it) return threads_fail(no_item(frames[k]));
    if (it->content.kind() == Content::Kind::text) {
      ids[k] = it->content.text()->story;
    } else if (it->content.kind() != Content::Kind::unassigned) {
      return threads_fail(kOnlyTextOrEmpty);
    }
  }
  const Story* a = ids[0] ? story(*ids[0]) : nullptr;
  const Story* b = ids[1] ? story(*ids[1]) : nullptr;
  bool broken = false;
  if (keep) {
    // The source's story is about to be dropped, so it may have no link of its own, and the
    // target's story may not be linked to it.
    broken = (a && a->link) || (ids[0] && b && b->link && b->link->first == *ids[0]);
  } else {
    // The target's story is about to be merged away, so it may have no link. A linked source may
    // take an empty story, but not one with text and not the very story it is linked to.
    broken = (b && b->link) || (a && a->link && b && (!b->text.empty() || a->link->first == *ids[1]));
  }
  if (broken) return threads_fail(kUnlinkFirst);
  return {};
}

std::expected<StoryId, DocError> Document::give_empty_story(ItemId frame) {
  const StoryId id{ids::take(next_id)};
  Story s{id};
  s.frames = {frame};
  Item* it = item_mut(frame);
  if (!it) return threads_fail(no_item(frame));
  // The story is stored only once the frame is known to exist, so a failure leaves no story
  // without a frame.
  it->content = TextFrame{id, TextFrameOptions{}};
  stories.insert_or_assign(id, share(std::move(s)));
  return id;
}

// Joins `to` and the frames behind it to the thread of `from`, directly after `from`, and appends
// the target story's text to the source's. An empty `from` first gets a story of its own; an empty
// `to` only joins the list.
std::expected<void, DocError> Document::thread(ItemId from, ItemId to) {
  if (from == to) return threads_fail("cannot thread a frame to itself");
  // Also proves that both items exist and are text or empty frames, which the dereferences of
  // `item(...)` below rely on.
  if (auto links = check_thread_links(from, to, false); !links) return links;
  std::optional<StoryId> a_id = story_of(*item(from));
  if (!a_id) {
    auto given = give_empty_story(from);
    if (!given) return threads_fail(given.error());
    a_id = *given;
  }
  const StoryId a = *a_id;
  const std::optional<StoryId> b_id = story_of(*item(to));
  if (b_id && *b_id == a) return threads_fail("frames are already in the same story");

  // An empty target has no text to merge, so it only enters the list and takes default options.
  if (!b_id) {
    Story* sa = story_mut(a);
    if (!sa) return threads_fail(no_story(a));
    insert_after(sa->frames.edit(), from, {to});
    detail::bump_rev(sa->rev);
    item_mut(to)->content = TextFrame{a, TextFrameOptions{}};
    return {};
  }

  const StoryId b = *b_id;
  Shared<Story> taken;
  // Moved out of the map and the entry erased, so the document itself no longer holds a share;
  // otherwise `make_mut` would have to copy the story every time.
  if (Shared<Story>* entry = stories.get(b)) taken = std::move(*entry);
  stories.erase(b);
  if (!taken) return threads_fail(no_story(b));
  Story sb = std::move(make_mut(taken));  // copied first when an undo snapshot still holds it
  taken.reset();
  const auto t_at = std::find(sb.frames.begin(), sb.frames.end(), to);
  // With B's thread [4, 6, 8] and `to` 6, the head is [4] and the tail [6, 8]. If `to` is not
  // listed, the head is empty and the tail is the whole thread.
  std::vector<ItemId> head(sb.frames.begin(), t_at == sb.frames.end() ? sb.frames.begin() : t_at);
  std::vector<ItemId> tail(t_at == sb.frames.end() ? sb.frames.begin() : t_at, sb.frames.end());
  sb.frames.clear();
  // Saved now because `sb` is moved from below, while the split-off head still needs B's layout.
  const attrs::TextDirection b_direction = sb.direction;
  const bool b_vertical = sb.vertical;

  Story* sa = story_mut(a);
  if (!sa) return threads_fail(no_story(a));
  // Where B's text begins in the merged story: after 10 bytes of A it is 11, leaving one place
  // between the two, and in an empty A it is 0. It must be taken before the append lengthens the
  // text.
  const std::uint64_t offset = sa->text.empty() ? 0 : sa->text.size() + 1;
  const attrs::TextDirection a_direction = sa->direction;
  const bool a_vertical = sa->vertical;
  sa->append_story(std::move(sb), next_id);
  sa->direction = a_direction;  // the merged story keeps its own layout whatever B had
  sa->vertical = a_vertical;
  // With A's thread [1, 2], `from` 1 and the tail [6, 8], the thread becomes [1, 6, 8, 2].
  insert_after(sa->frames.edit(), from, tail);
  detail::bump_rev(sa->rev);
  remap_thread_story_refs(b, a, offset);
  for (const ItemId f : tail) {
    if (const Item* it = item(f); it && it->content.text()) item_mut(f)->content.text()->story = a;
  }
  // The frames before `to` lose their text to the merged story and share one new empty story in
  // B's layout.
  if (!head.empty()) split_off_story(*this, std::move(head), b_direction, b_vertical);
  return {};
}

// Lets an empty `from` become the new first frame of the target's story, which keeps its id, text
// and layout. In every other valid case it hands over to thread(), which keeps the source's story.
std::expected<void, DocError> Document::thread_keeping_story(ItemId from, ItemId to) {
  const Item* s = item(from);
  if (!s) return threads_fail(no_item(from));
  bool from_empty = false;
  if (s->content.kind() == Content::Kind::unassigned) {
    from_empty = true;
  } else if (const TextFrame* t = s->content.text()) {
    from_empty = lone_empty(story(t->story), from);
  } else {
    return threads_fail(kOnlyTextOrEmpty);
  }
  const Item* t = item(to);
  if (!t) return threads_fail(no_item(to));
  if (t->content.kind() == Content::Kind::unassigned) return thread(from, to);
  if (!t->content.text()) return threads_fail(kOnlyTextOrEmpty);
  const StoryId b = t->content.text()->story;
  const Story* sb = story(b);
  // `from == to` is passed on as well, so that thread() reports it.
  if (!sb || sb->frames.empty() || from == to || !from_empty || sb->frames.front() != to) return thread(from, to);

  // Must run while the source's story is still stored, as its link is part of the test.
  if (auto links = check_thread_links(from, to, true); !links) return links;
  if (const TextFrame* own = s->content.text()) {
    const StoryId dropped = own->story;
    stories.erase(dropped);
    // Offset 0, because the dropped story was empty and its positions need no shift.
    remap_thread_story_refs(dropped, b, 0);
  }
  Story* kept = story_mut(b);
  std::vector<ItemId>& kept_frames = kept->frames.edit();
  kept_frames.insert(kept_frames.begin(), from);
  detail::bump_rev(kept->rev);
  Item* frame = item_mut(from);
  // A frame that already was a text frame keeps its options and only changes story; an empty one
  // gets the defaults.
  if (TextFrame* own = frame->content.text()) {
    own->story = b;
  } else {
    frame->content = TextFrame{b, TextFrameOptions{}};
  }
  return {};
}

// With the thread [1, 2, 3] and `frame` 1, the story keeps all its text and [1], while [2, 3] get
// a new empty story. After the last frame nothing is split off, yet the revision still rises.
std::expected<void, DocError> Document::unthread_after(ItemId frame) {
  const Item* it = item(frame);
  if (!it || !it->content.text()) return threads_fail(no_item(frame));
  const StoryId sid = it->content.text()->story;
  Story* s = story_mut(sid);
  if (!s) return threads_fail(no_story(sid));
  const auto at = std::find(s->frames.begin(), s->frames.end(), frame);
  if (at == s->frames.end()) return threads_fail(no_item(frame));
  // Copied before the resize below cuts these ids from the list.
  std::vector<ItemId> tail(at + 1, s->frames.end());
  s->frames.edit().resize(s->frames.size() - tail.size());
  detail::bump_rev(s->rev);
  if (!tail.empty()) split_off_story(*this, std::move(tail), s->direction, s->vertical);
  return {};
}

std::expected<void, DocError> Document::remove_from_thread(ItemId frame) {
  const Item* it = item(frame);
  if (!it || !it->content.text()) return threads_fail(no_item(frame));
  const StoryId sid = it->content.text()->story;
  Story* s = story_mut(sid);
  if (!s) return threads_fail(no_story(sid));
  if (s->frames.size() <= 1) return threads_fail("frame " + to_string(frame) + " is not threaded to another frame");
  // Removes every occurrence, so a frame listed twice does not linger in the thread it leaves.
  std::erase(s->frames.edit(), frame);
  detail::bump_rev(s->rev);
  // Direction and vertical setting are passed by value, so adding the new story to `stories` does
  // not depend on `s` staying valid.
  split_off_story(*this, {frame}, s->direction, s->vertical);
  return {};
}

// Moves what refers to `old_story` over to `new_story`: story links, hyperlink sources,
// placeholder anchors and the primary story. `offset` is where the old text now begins.
void Document::remap_thread_story_refs(StoryId old_story, StoryId new_story, std::uint64_t offset) {
  const Story* target = story(new_story);
  // Modulo 2^64: a linked copy compares revisions for inequality only, so it shows as out of date.
  const std::uint64_t r = target ? target->rev - 1 : 0;
  for (auto& [id, s] : stories) {
    // Only stories whose link matches go through `make_mut`, so the others stay shared.
    if (s && s->link && s->link->first == old_story) make_mut(s).link = std::pair{new_story, r};
  }
  const auto remap = [&](TextOrItem& place) {
    auto* text = std::get_if<TextOrItem::Text>(&place.value);
    if (!text || text->story != old_story) return;
    text->story = new_story;
    // A range of 4 to 9 with offset 11 becomes 15 to 20; an end already at the maximum stays
    // there.
    text->start = saturating_add(text->start, offset);
    text->end = saturating_add(text->end, offset);
  };
  for (Hyperlink& h : hyperlinks) remap(h.source);
  for (Placeholder& p : data_merge.placeholders) remap(p.anchor);
  if (settings.primary_story == old_story) settings.primary_story = new_story;
}

}  // namespace qv
