// The undo history's deltas: taking them, checking their base and rebuilding whole entries.
#include "engine/history.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/release.hpp"
#include "doc/story/story.hpp"

namespace qv {

struct HistoryDelta {
  // Of one list (text, formats or runs): the `prefix` leading and `suffix` trailing elements are the
  // base's, `middle` lies between them.
  template <class C>
  struct Slice {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    C middle;
  };

  // One story, against the story of the same id in the entry above.
  struct StoryPart {
    StoryId id;
    StoryState state;  // the story's own stamps, given back when it is rebuilt
    StoryState base;   // the state of the story above that the slices were taken against
    std::size_t base_text = 0;
    std::size_t base_paras = 0;
    std::size_t base_chars = 0;
    Slice<std::string> text;
    Slice<std::vector<ParaFormat>> paras;
    Slice<std::vector<CharRun>> chars;
  };

  // The entry's document, in which each story of `stories` is its record without text, formats and
  // runs (everything else of it shared with the story it was).
  DocPtr skeleton;
  std::vector<StoryPart> stories;
};

namespace {

// Entries below the two at the top looked at on each push: one that was the saved document at its
// first look gets a few more.
constexpr std::size_t kSettleWindow = 3;
// A story holding less than this in text, formats and runs is kept whole: the delta's own record
// and the rebuild would cost about what it saves.
constexpr std::size_t kDeltaFrom = 16 * 1024;
// Bytes compared at a time where texts are compared: long blocks, then short ones within the long
// block that differs, then the last short block byte by byte.
constexpr std::size_t kLongBlock = 4096;
constexpr std::size_t kCompareBlock = 64;

std::size_t story_bytes(const Story& s) {
  return s.text.size() + s.paras.size() * sizeof(ParaFormat) + s.chars.size() * sizeof(CharRun);
}

template <class C>
std::size_t slice_held_bytes(const HistoryDelta::Slice<C>& s) {
  return s.middle.capacity() * sizeof(typename C::value_type);
}

// Element equality as the types' own operator==, first asking whether two attribute sets share
// their storage, as the formats of a copied story and of the story it was copied from do. The formats'
// fields are listed by hand for that, so a field added to ParaFormat, CharFormat or CharRun must be
// compared here too, or two elements that differ in it would count as equal and an undo step would
// lose the difference. None of the three has padding, so a new field changes its size and fails the
// assertions below: compare the field in same_element, then give the assertions the new sizes.
static_assert(sizeof(ParaFormat) == 64, "a field of ParaFormat is missing from same_element");
static_assert(sizeof(CharFormat) == 48 && sizeof(CharRun) == 56, "a field of CharRun is missing from same_element");
template <class Set>
bool same_set(const Set& a, const Set& b) {
  return a.shares_with(b) || a == b;
}
bool same_element(char a, char b) { return a == b; }
bool same_element(const ParaFormat& a, const ParaFormat& b) {
  return a.table == b.table && a.style == b.style && same_set(a.para, b.para) && same_set(a.chars, b.chars);
}
bool same_element(const CharRun& a, const CharRun& b) {
  return a.len == b.len && a.style == b.style && same_set(a.over, b.over);
}

// How many elements from `from` on (up to `to`) are equal in a and b.
template <class T>
std::size_t equal_forward(const T* a, const T* b, std::size_t from, std::size_t to) {
  if constexpr (std::is_same_v<T, char>) {
    while (from + kLongBlock <= to && std::memcmp(a + from, b + from, kLongBlock) == 0) from += kLongBlock;
    while (from + kCompareBlock <= to && std::memcmp(a + from, b + from, kCompareBlock) == 0) from += kCompareBlock;
  }
  while (from < to && same_element(a[from], b[from])) ++from;
  return from;
}

// The same from the ends: a_end and b_end are one past the last elements, `from` of the last
// elements are known to be equal.
template <class T>
std::size_t equal_backward(const T* a_end, const T* b_end, std::size_t from, std::size_t to) {
  if constexpr (std::is_same_v<T, char>) {
    while (from + kLongBlock <= to && std::memcmp(a_end - from - kLongBlock, b_end - from - kLongBlock, kLongBlock) == 0) {
      from += kLongBlock;
    }
    while (from + kCompareBlock <= to &&
           std::memcmp(a_end - from - kCompareBlock, b_end - from - kCompareBlock, kCompareBlock) == 0) {
      from += kCompareBlock;
    }
  }
  while (from < to && same_element(*(a_end - from - 1), *(b_end - from - 1))) ++from;
  return from;
}

// The lengths of the common prefix and suffix of two lists, which never overlap in either. The hints
// are lengths already known to be common (from the story's journal), so the comparison starts there.
template <class C>
std::pair<std::size_t, std::size_t> shared_ends(const C& a, const C& b, std::size_t prefix_hint,
                                                std::size_t suffix_hint) {
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t s0 = std::min(suffix_hint, n);
  const std::size_t p0 = std::min(prefix_hint, n - s0);
  const std::size_t p = equal_forward(a.data(), b.data(), p0, n - s0);
  const std::size_t s = equal_backward(a.data() + a.size(), b.data() + b.size(), s0, n - p);
  return {p, s};
}

// The same for two fields of stories, which hold one content when the edit between them left the
// field alone (a keystroke leaves the formats so): all of it is common then, with nothing compared.
template <class C>
std::pair<std::size_t, std::size_t> tracked_shared_ends(const Tracked<C>& a, const Tracked<C>& b,
                                                        std::size_t prefix_hint, std::size_t suffix_hint) {
  if (a.shares_with(b)) return {a.size(), 0};
  return shared_ends(a.get(), b.get(), prefix_hint, suffix_hint);
}

// The same for two states' paragraph formats: the blocks both hold at the same places are the same
// formats (ParaList::shared_prefix), so only the blocks an edit wrote are compared.
std::pair<std::size_t, std::size_t> para_shared_ends(const Tracked<ParaList>& a, const Tracked<ParaList>& b) {
  if (a.shares_with(b)) return {a.size(), 0};
  const ParaList& x = a.get();
  const ParaList& y = b.get();
  const std::size_t n = std::min(x.size(), y.size());
  const std::size_t s0 = std::min(x.shared_suffix(y), n);
  std::size_t p = std::min(x.shared_prefix(y), n - s0);
  while (p < n - s0 && same_element(x[p], y[p])) ++p;
  std::size_t s = s0;
  while (s < n - p && same_element(x[x.size() - s - 1], y[y.size() - s - 1])) ++s;
  return {p, s};
}

// `base` with the slice's middle in place of its own, sharing the blocks of `base` the middle leaves
// alone.
void assemble_paras(ParaList& out, const ParaList& base, const HistoryDelta::Slice<std::vector<ParaFormat>>& s) {
  out = base;
  out.replace(s.prefix, base.size() - s.prefix - s.suffix, s.middle);
}

// The part of `a` between the ends it shares with the other state, held as a Middle: a plain vector
// for the paragraph formats, which the story holds in blocks.
template <class C, class Middle = C>
HistoryDelta::Slice<Middle> middle_of(const C& a, std::pair<std::size_t, std::size_t> ends) {
  HistoryDelta::Slice<Middle> out{ends.first, ends.second, {}};
  out.middle.assign(a.begin() + static_cast<std::ptrdiff_t>(ends.first),
                    a.end() - static_cast<std::ptrdiff_t>(ends.second));
  return out;
}

// `base` with the slice's middle in place of its own: the list the slice was taken from.
template <class Out, class C>
void assemble_slice(Out& out, const C& base, const HistoryDelta::Slice<C>& s) {
  out.clear();
  out.reserve(s.prefix + s.middle.size() + s.suffix);
  out.insert(out.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(s.prefix));
  out.insert(out.end(), s.middle.begin(), s.middle.end());
  out.insert(out.end(), base.end() - static_cast<std::ptrdiff_t>(s.suffix), base.end());
}

template <class C>
bool slice_fits(const HistoryDelta::Slice<C>& s, std::size_t base_size) {
  return s.prefix <= base_size && s.suffix <= base_size - s.prefix;
}

// Lengths the two stories share at their ends as far as the journal of the later one proves, so
// that a keystroke compares a few bytes and runs around it rather than all of a long story's text.
// The paragraph formats need no hint: the blocks the two share tell it (para_shared_ends).
struct JournalHints {
  std::size_t text_prefix = 0;
  std::size_t text_suffix = 0;
  std::size_t chars_prefix = 0;
  std::size_t chars_suffix = 0;
};

JournalHints journal_hints(const Story& a, const Story& b) {
  std::optional<StoryChange> c = b.changes_since(a.state());
  if (!c) c = a.changes_since(b.state());
  if (!c) return {};
  JournalHints h;
  const std::string_view at = a.text.get();
  const std::string_view bt = b.text.get();
  const std::size_t n = std::min(at.size(), bt.size());
  h.text_suffix = std::min(c->suffix, n);
  h.text_prefix = std::min(c->prefix, n - h.text_suffix);
  h.chars_prefix = std::min(c->runs_before, std::min(a.chars.size(), b.chars.size()));
  // The runs lying wholly in the shared suffix and starting after its first byte. The suffix keeps
  // the run boundaries within it, but not one at its very start: the run before it in the other
  // story may hold on into the suffix (the two merged, or an edit of formats ending there), so the
  // run beginning at that edge is compared rather than taken as shared.
  const std::vector<CharRun>& runs = a.chars.get();
  std::size_t bytes = 0;
  for (std::size_t k = runs.size(); k-- > 0 && runs[k].len > 0 && bytes + runs[k].len < h.text_suffix;) {
    bytes += runs[k].len;
    ++h.chars_suffix;
  }
  return h;
}

// `story` as a delta against `base`, when it is long and differs from it only in a small middle.
std::optional<HistoryDelta::StoryPart> story_delta(const Story& story, const Story& base) {
  const std::size_t whole = story_bytes(story);
  if (whole < kDeltaFrom || story.id != base.id) return std::nullopt;
  const JournalHints h = journal_hints(story, base);
  const auto text = tracked_shared_ends(story.text, base.text, h.text_prefix, h.text_suffix);
  const auto paras = para_shared_ends(story.paras, base.paras);
  const auto chars = tracked_shared_ends(story.chars, base.chars, h.chars_prefix, h.chars_suffix);
  const std::size_t middle = (story.text.size() - text.first - text.second) +
                             (story.paras.size() - paras.first - paras.second) * sizeof(ParaFormat) +
                             (story.chars.size() - chars.first - chars.second) * sizeof(CharRun);
  // Not a plain edit of the story above (another text, the whole story reformatted): kept whole.
  if (middle > whole / 4) return std::nullopt;
  HistoryDelta::StoryPart d;
  d.id = story.id;
  d.state = story.state();
  d.base = base.state();
  d.base_text = base.text.size();
  d.base_paras = base.paras.size();
  d.base_chars = base.chars.size();
  d.text = middle_of(story.text.get(), text);
  d.paras = middle_of<ParaList, std::vector<ParaFormat>>(story.paras.get(), paras);
  d.chars = middle_of(story.chars.get(), chars);
  return d;
}

// The story record without its text, formats and runs. Every other field is listed here, so that a
// field added to Story must be added here too or the assertion below fails.
Story story_shell(const Story& s) {
  static_assert(sizeof(Story) == 384, "a field of Story is missing from story_shell");
  Story out(s.id);
  out.text.untracked() = std::string();
  out.paras.untracked() = std::vector<ParaFormat>();
  out.chars.untracked() = std::vector<CharRun>();
  out.frames = s.frames;
  out.direction = s.direction;
  out.vertical = s.vertical;
  out.rev = s.rev;
  out.tables = s.tables;
  out.notes = s.notes;
  out.endnotes = s.endnotes;
  out.anchors = s.anchors;
  out.xrefs = s.xrefs;
  out.index_refs = s.index_refs;
  out.objects = s.objects;
  out.editorial = s.editorial;
  out.link = s.link;
  out.journal = s.journal;
  out.text_log = s.text_log;
  out.runs_sound_at = s.runs_sound_at;
  out.no_table_refs_at = s.no_table_refs_at;
  out.tables_sound_at = s.tables_sound_at;
  out.para_seen = s.para_seen;
  return out;
}

std::shared_ptr<const HistoryDelta> compact_entry(const Document& doc, const Document& above) {
  std::vector<HistoryDelta::StoryPart> stories;
  for (const auto& [id, story] : doc.stories) {
    const Shared<Story>* base = above.stories.get(id);
    if (!story || !base || !*base || story == *base) continue;
    if (std::optional<HistoryDelta::StoryPart> d = story_delta(*story, **base)) stories.push_back(std::move(*d));
  }
  if (stories.empty()) return nullptr;
  Document skeleton = doc;
  for (const HistoryDelta::StoryPart& d : stories) {
    Shared<Story>* slot = skeleton.stories.get(d.id);
    *slot = share(story_shell(**slot));
  }
  auto out = std::make_shared<HistoryDelta>();
  out->skeleton = std::make_shared<const Document>(std::move(skeleton));
  out->stories = std::move(stories);
  return out;
}

DocPtr rebuild_entry(const HistoryDelta& delta, const Document& above) {
  Document doc = *delta.skeleton;
  for (const HistoryDelta::StoryPart& d : delta.stories) {
    const Shared<Story>* base_slot = above.stories.get(d.id);
    Shared<Story>* slot = doc.stories.get(d.id);
    if (!base_slot || !*base_slot || !slot || !*slot) return nullptr;
    const Story& base = **base_slot;
    // The base must be the very state the slices were taken against.
    if (base.state() != d.base || base.text.size() != d.base_text || base.paras.size() != d.base_paras ||
        base.chars.size() != d.base_chars || !slice_fits(d.text, d.base_text) || !slice_fits(d.paras, d.base_paras) ||
        !slice_fits(d.chars, d.base_chars)) {
      return nullptr;
    }
    Story story = **slot;
    assemble_slice(story.text.untracked(), base.text.get(), d.text);
    assemble_paras(story.paras.untracked(), base.paras.get(), d.paras);
    assemble_slice(story.chars.untracked(), base.chars.get(), d.chars);
    // The stamps it had: the composition cache and the journal know the story by them.
    story.text.set_stamp(d.state.text);
    story.paras.set_stamp(d.state.paras);
    story.chars.set_stamp(d.state.chars);
    *slot = share(std::move(story));
  }
  return std::make_shared<const Document>(std::move(doc));
}

}  // namespace

std::shared_ptr<const HistoryDelta> text_written_delta(const Document& before, const Document& after, StoryId id,
                                                       std::size_t at, std::size_t added, const std::string& removed) {
  const Shared<Story>* was = before.stories.get(id);
  const Shared<Story>* now = after.stories.get(id);
  if (!was || !*was || !now || !*now) return nullptr;
  const Story& a = **was;
  const Story& b = **now;
  if (!a.text.shares_with(b.text) || at > b.text.size() || added > b.text.size() - at) return nullptr;
  HistoryDelta::StoryPart d;
  d.id = id;
  d.state = a.state();
  d.base = b.state();
  d.base_text = b.text.size();
  d.base_paras = b.paras.size();
  d.base_chars = b.chars.size();
  d.text = {at, b.text.size() - at - added, removed};
  // The formats and runs of the story from before are its own still: compared as any delta's are.
  // The journal's hints read only the text's length of `a`, which the common suffix never exceeds.
  const JournalHints h = journal_hints(a, b);
  d.paras = middle_of<ParaList, std::vector<ParaFormat>>(a.paras.get(), para_shared_ends(a.paras, b.paras));
  d.chars = middle_of(a.chars.get(), tracked_shared_ends(a.chars, b.chars, h.chars_prefix, h.chars_suffix));
  Document skeleton = before;
  *skeleton.stories.get(id) = share(story_shell(a));
  auto out = std::make_shared<HistoryDelta>();
  out->skeleton = std::make_shared<const Document>(std::move(skeleton));
  out->stories.push_back(std::move(d));
  return out;
}

base::ReleaseTicket settle_history_top(std::deque<HistoryEntry>& undo, const DocPtr& current, const Document* saved) {
  if (undo.empty() || !current) return 0;
  HistoryEntry& top = undo.back();
  if (!top.document || top.settled || top.document.get() == saved) return 0;
  top.settled = true;
  std::shared_ptr<const HistoryDelta> d = compact_entry(*top.document, *current);
  if (!d) return 0;
  top.delta = std::move(d);
  top.base = current;
  const base::ReleaseTicket ticket = base::release_later(std::move(top.document));
  top.document.reset();
  return ticket;
}

bool make_history_entry_whole(HistoryEntry& entry) {
  if (entry.document) return true;
  if (!entry.delta || !entry.base) return false;
  DocPtr doc = rebuild_entry(*entry.delta, *entry.base);
  if (!doc) return false;
  entry.document = std::move(doc);
  base::release_later(std::move(entry.delta));
  base::release_later(std::move(entry.base));
  entry.delta.reset();
  entry.base.reset();
  entry.settled = false;
  return true;
}

base::ReleaseTicket settle_history(std::deque<HistoryEntry>& list, std::size_t floor, const Document* saved) {
  base::ReleaseTicket ticket = 0;
  if (list.size() < 3) return ticket;
  // The entry just below the top waits for the next push (see the header).
  const std::size_t last = list.size() - 2;
  // From the lowest up, so that each entry is compared with the one above while that is still whole.
  for (std::size_t i = std::max(floor, last > kSettleWindow ? last - kSettleWindow : 0); i < last; ++i) {
    HistoryEntry& e = list[i];
    if (e.settled || !e.document) continue;
    const HistoryEntry& above = list[i + 1];
    if (!above.document) {
      e.settled = true;  // the entry above is a delta itself: this one stays whole
      continue;
    }
    // Undo must give the saved pointer back, which tells the document is clean. Looked at again on
    // the next push, when a save may have made another document the saved one.
    if (e.document.get() == saved) continue;
    e.settled = true;
    if (std::shared_ptr<const HistoryDelta> d = compact_entry(*e.document, *above.document)) {
      e.delta = std::move(d);
      // The whole document this entry held: for a long story, one block per paragraph to free.
      ticket = std::max(ticket, base::release_later(std::move(e.document)));
      e.document.reset();
    }
  }
  return ticket;
}

base::ReleaseTicket release_history_entry(HistoryEntry&& entry) {
  const base::ReleaseTicket document = base::release_later(std::move(entry.document));
  const base::ReleaseTicket delta = base::release_later(std::move(entry.delta));
  const base::ReleaseTicket above = base::release_later(std::move(entry.base));
  entry.document.reset();
  entry.delta.reset();
  entry.base.reset();
  return std::max({document, delta, above});
}

base::ReleaseTicket release_history(std::deque<HistoryEntry>& list) {
  base::ReleaseTicket ticket = 0;
  for (HistoryEntry& e : list) ticket = std::max(ticket, release_history_entry(std::move(e)));
  list.clear();
  return ticket;
}

bool restore_history_top(std::deque<HistoryEntry>& list, const DocPtr& above) {
  if (list.empty() || list.back().document) return true;
  HistoryEntry& top = list.back();
  DocPtr doc = top.delta && above ? rebuild_entry(*top.delta, *above) : nullptr;
  if (!doc) {
    list.clear();
    return false;
  }
  top.document = std::move(doc);
  top.delta.reset();
  top.settled = false;
  return true;
}

std::size_t history_bytes(const History& history, const Document& current) {
  // Parts count by their address: a story record, the storage of a text or of a run list, a block of
  // paragraph formats, an edit journal. A story copied for an edit keeps the parts the edit left
  // alone, so steps share most of them with each other and with the current document: each counts
  // once, and not at all when the current document holds it.
  std::unordered_set<const void*> seen;
  const auto parts = [&](const Story& story) {
    std::size_t bytes = 0;
    if (seen.insert(&story.text.get()).second) bytes += story.text.capacity();
    if (seen.insert(&story.chars.get()).second) bytes += story.chars.capacity() * sizeof(CharRun);
    story.paras.get().for_each_block([&](const ParaList::Block& block) {
      if (seen.insert(&block).second) bytes += block.capacity() * sizeof(ParaFormat);
    });
    if (story.journal && seen.insert(story.journal.get()).second) bytes += story.journal->capacity() * sizeof(StoryEdit);
    return bytes;
  };
  std::size_t total = 0;
  const auto add = [&](const Document& doc, bool count) {
    for (const auto& [id, story] : doc.stories) {
      if (!story || !seen.insert(story.get()).second) continue;
      const std::size_t bytes = parts(*story);
      if (count) total += bytes;
    }
  };
  add(current, false);
  for (const std::deque<HistoryEntry>* list : {&history.undo, &history.redo}) {
    for (const HistoryEntry& e : *list) {
      if (e.document) add(*e.document, true);
      if (e.base) add(*e.base, true);
      if (!e.delta) continue;
      add(*e.delta->skeleton, true);
      for (const HistoryDelta::StoryPart& d : e.delta->stories) {
        total += sizeof(HistoryDelta::StoryPart) + slice_held_bytes(d.text) + slice_held_bytes(d.paras) + slice_held_bytes(d.chars);
      }
    }
  }
  return total;
}

}  // namespace qv
