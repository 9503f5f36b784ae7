#pragma once
// The composition cache: one shared store of composed stories, keyed by story and optional page,
// reused while a signature of the story's inputs is unchanged. The engine session makes one and
// keeps it for its life; the renderer, the canvas, the text commands and the exports all ask it.
//
// Signatures hash no text. Document records (stories, styles, items, spreads) are shared and
// replaced, never changed in place, when edited, so a record's identity (its address) changes with
// its content. A signature is a short list of identities and small numbers, plus hashes of the few
// document-wide values (text variables, cross-reference formats, note options, hyphenation
// exceptions) that matter only to stories using them. Every entry keeps the records whose identities
// it holds alive, so no identity it names can be reused by a new record while the entry lives.
//
// A lookup costs the story's frames and spreads at pointer speed, not their contents: the words the
// thread gives (its frames' top-level items and places, the spreads' wrap objects and pages) stand in
// a signature as one word, their hash; they are kept with the entry beside the spreads they were made
// from (which keep every item they name alive), and hold while the document's spreads and the
// story's thread are those same records; what the story's text holds (its variable markers) is kept
// for the story record the entry was made from. An edit of the story's text or paragraph formats
// recomposes from the entry's composition with its frame specs.
//
// Memory stays bounded under editing: an entry is replaced when its story is recomposed under the
// same key, `previous` keeps one replaced composition per story, and once more than 4096 entries are
// held every entry unused for 64 or more lookups goes.
//
// A keystroke may write a long story's text in place while entries keep the story (the engine's
// Session::text_in_place): the engine asks begin_text_write first, which holds off every lookup on
// other threads until the write is noted (text_written) or given up (end_text_write), and is refused
// while one is looking at the entries, or is composing from a text the write would reach (a
// lookup composing another state's text, as the render worker sets a whole story after a key,
// lets the write go on). The entries keeping the story note what the write changed, and a
// recomposition from one reads the story's text as it was through that note (recompose_with_db's
// `written`); an entry whose story was written twice, or that shares the text with the one written,
// reads nothing of its text again.
//
// Threads: the entry map (with its tick), the map of replaced compositions and each index slot have
// a mutex of their own. None is held while composing, while building an index or while computing a
// signature, and never two at once but for two, both taking the entry map's first: an insertion that
// replaces an entry hands the composition replaced to its map under the entry map's lock too, so that
// a lookup of the state it was made for finds it in one map or the other at every moment; and a walk
// over what both maps keep (each_kept) holds both, so that it sees such an entry once. Two threads
// may compose one story at the same time, and the later insertion wins; but where both set the same
// state the entry first inserted stays, and both get its composition. Results are immutable and
// shared, readable on any thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "doc/shared_vector.hpp"

namespace qv {
struct Document;
struct Item;
struct Spread;
struct Story;
namespace styles {
struct Styles;
}
}  // namespace qv
namespace qv::fonts {
class FontDb;
}

namespace qv::compose {
struct FrameSpec;
class ItemPlaces;
class ListStarts;
}

namespace qv::compose::cache {

// A hash of what the document-wide indexes depend on: every story (id, record, rev), the document
// spreads, the style set, the text variables and the sections.
std::uint64_t doc_signature(const Document& document);

// A story's composition by id.
using Compose = std::function<ComposedRef(StoryId)>;
// Builds a document-wide index with two compose functions that answer from the cache: `compose` as
// get does, and `plain` composing without any index (every option absent), for the stories that would
// need an index themselves; neither asks for an index while the build runs.
template <class Index>
using IndexBuilder = std::function<std::shared_ptr<const Index>(const Document&, const Compose& compose,
                                                                const Compose& plain)>;

// How the cache builds its two indexes. Without a builder the slot gives no index and compositions
// that would use one are set without it.
struct IndexBuilders {
  IndexBuilder<vars::RunningIndex> running;
  IndexBuilder<xref::XrefIndex> xrefs;
  // The running-header index from compositions some of which may be set in part, each given with how
  // many of its first frames are exact, and `plain` (vars::RunningIndex::build_in_part): none when it
  // cannot be made so. Without it the cache builds that index from whole compositions alone.
  std::function<std::shared_ptr<const vars::RunningIndex>(
      const Document&, const std::function<std::pair<ComposedRef, std::size_t>(StoryId)>& compose, const Compose& plain,
      std::optional<std::uint64_t>& below)>
      running_in_part;
};

// A composition of which the first `exact` frames are those of the story's whole composition: the
// whole one itself (`exact` its frame count), or one set only through the frames up to a place in
// the thread, its later frames missing and its overset not the story's.
struct Through {
  ComposedRef composed;
  std::size_t exact = 0;

  bool whole() const { return composed && exact >= composed->frames.size(); }
};

// How many frames a composition set through a place in the thread goes on past that place, so that
// what the flow does at its end (keeps pushing lines on, text left over) reaches no frame up to it;
// and the frames such compositions are counted in, so that moving the place a little sets no other.
inline constexpr std::size_t kThroughSlack = 2;
inline constexpr std::size_t kThroughChunk = 8;

// The builders of the running-header index (vars::RunningIndex::build) and the cross-reference
// index (xref::XrefIndex::build), composing through the cache that calls them.
IndexBuilders document_indexes();

// The number of entries past which an insertion first drops stale entries, and how many lookups
// back an entry must have been used to survive that: enough that a page or a pass asking for more
// stories than kPruneAbove (a page of thousands of table cells, each a story of its own) finds them
// all again in the next pass instead of composing them all again, while a stream of lookups that
// never come back (a long export of pages with their own running headers) keeps at most twice as
// many entries.
inline constexpr std::size_t kPruneAbove = 4096;
inline constexpr std::uint64_t kStaleTicks = 8192;

class Cache {
 public:
  // A cache composing with the process-wide font database.
  Cache();
  // A cache composing with `fonts` (which must outlive it) and these index builders.
  explicit Cache(const fonts::FontDb& fonts, IndexBuilders builders = {});
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // The composition of story `id` in `document`, for absolute page `page` when given (a frame of a
  // parent spread drawn on a document page). The same shared record while the signature holds; an
  // unknown story gives a fresh empty composition, which is not stored. Never fails. When the entry's
  // signature differs only in the story record (its text or paragraph formats were edited), the story
  // is composed again from the entry's composition (recompose_with_db), which costs the edit rather
  // than the story. A page-independent lookup whose signature is that of the composition the entry
  // replaced (the state an undo goes back to, or a redo forward to) takes that one back, composing
  // nothing; so does one whose signature differs only in the items of the story's frames when the
  // frames only moved on their pages (composes_as_moved).
  ComposedRef get(const Document& document, StoryId id, std::optional<std::uint64_t> page = {});

  // The story composed with every option absent, as compose_story(document, id) composes it (no page,
  // no label, no indexes: cross-references show "?" for pages, running headers nothing), kept under
  // a key of its own. The index builders compose with it the stories that would need an index, so
  // that their layout is made once per state of their inputs, and after an edit from the last one.
  ComposedRef get_plain(const Document& document, StoryId id);

  // As get(document, id), when `longer` is the story's composition in a document this one differs
  // from only by frames left off the end of the thread that `longer` shows nothing in (the pages an
  // autoflow added beyond the text, taken out): that composition without those frames, composing
  // nothing, where without_unreached_frames (compose.hpp) can tell it is the same; else as get.
  ComposedRef get_without_tail(const Document& document, StoryId id, const ComposedStory& longer);

  // The story as far as frame `frame` of its thread shows it, for readers that draw only what a screen
  // shows: the whole composition when it is held (or is the one just replaced: an undo); else, for a story whose layout up to a frame
  // depends on nothing after it (no notes, endnotes, cross-references showing the pages of its own
  // anchors, text variables, tables or anchored objects) and whose composition through a few frames past `frame` this cache holds for
  // an earlier state of its text, that one set again from the edit on, which costs the frames up to
  // there rather than the story; else the whole composition (as get). Only the first `exact` frames
  // of the result may be read as the story's: they go at least one past `frame`, whose page's top a
  // screen showing `frame` may show.
  Through get_through(const Document& document, StoryId id, std::size_t frame);
  // As get_through, but a story it could set in part of which the cache holds no composition to set
  // again from is set through those frames from its start rather than whole: the first image of a long
  // story just opened waits for the pages it shows, not for its last page. Its whole composition is
  // then the caller's to have made, off the thread that waits.
  Through get_through_from_start(const Document& document, StoryId id, std::size_t frame);

  // The composition get_through would give for the document as it is, when the cache holds it (the
  // whole one, or the one in part it last set for that state), composing nothing; none otherwise.
  std::optional<Through> held_through(const Document& document, StoryId id, std::size_t frame);

  // Has the composition get_through takes up from made on a thread of the cache's own, for the
  // document as it is (the latest wish replaces one not yet begun), so that the first edit after the
  // caret came to a place costs no more than the next ones.
  void prepare_through(Shared<Document> document, StoryId id, std::size_t frame);
  // Waits until the thread has nothing left to make (tests).
  void wait_prepared();
  // Lets go of the wish not yet taken up when it is for `document`, which an edit is about to write
  // in place: it would be read on the cache's thread while it changes, and the reader asks again
  // for the state after the edit.
  void drop_wish(const Document& document);

  // The composition of story `id` in `document` for absolute page `page` (a frame of a parent spread
  // drawn on a document page) when the cache holds it for that state, composing nothing; else none.
  ComposedRef held_for_page(const Document& document, StoryId id, std::uint64_t page);

  // The font database the cache composes with, for callers that compose outside it and must agree.
  const fonts::FontDb& fonts() const { return fonts_; }

  // The cached page-independent composition of the story in its state in `document` (current or the
  // one just replaced), composing nothing; none when neither matches.
  ComposedRef composed_for(const Document& document, StoryId id) const;

  // The text frames that draw differently in two compositions of one story: frames of `after` in
  // order, then frames only `before` has. A frame whose lines only stand for other text offsets (an
  // edit before it moved its text) draws the same and is left out, and so is a frame whose table
  // fragments and footnotes come out as before (taken over, or made again alike: the same labels,
  // places and note texts). Frames holding anchored objects always count as changed. Reads no cache
  // state.
  static std::vector<ItemId> changed_frames(const ComposedStory& before, const ComposedStory& after);

  // The document-wide indexes for the document's state (its stories, spreads, styles, text variables,
  // sections and numbered lists), built at most once per state (null without a builder).
  std::shared_ptr<const vars::RunningIndex> running_index(const Document& document);
  std::shared_ptr<const xref::XrefIndex> xref_index(const Document& document);
  // The indexes as the cache holds them for the document's state, building nothing: none when they
  // were last built for another state (or never); a null index when the cache has no builder for it.
  // A reader comparing an earlier state with a later one takes the earlier's this way before asking
  // for the later's, which replaces it.
  std::optional<std::shared_ptr<const vars::RunningIndex>> held_running_index(const Document& document);

  // The running-header index of a state whose stories may be set in part: `through` gives a story's
  // composition as the reader has it (Cache::get_through's), each watched story asked for once. With
  // the index comes the first page from which its texts may read otherwise than the whole index's
  // (`below`; none: it is the whole index). The whole index when the cache holds it; else one made
  // from those compositions (kept beside the whole one, for the same state), or, when it cannot be,
  // the whole index built. Compositions for pages under `below` take it in place of the whole index
  // (running_for_page), so that drawing what a screen shows after an edit need not set the rest of a
  // long story again.
  struct RunningInPart {
    std::shared_ptr<const vars::RunningIndex> index;
    std::optional<std::uint64_t> below;
  };
  RunningInPart running_index_in_part(const Document& document, const std::function<Through(StoryId)>& through);
  // As held_running_index, with the index made in part for the state when only that one is held.
  std::optional<RunningInPart> held_running_in_part(const Document& document);
  // The index a composition for document page `page` reads (none: for no page): the one made in part
  // when the cache holds it for the state and the page lies under its `below`, else the whole one.
  std::shared_ptr<const vars::RunningIndex> running_for_page(const Document& document, std::optional<std::uint64_t> page);
  std::optional<std::shared_ptr<const xref::XrefIndex>> held_xref_index(const Document& document);
  // The numbers lists continued across stories carry into each story, for the document's state, built
  // once per state as the indexes are. Null when no list of the document continues across stories.
  std::shared_ptr<const ListStarts> list_starts(const Document& document);

  // What the cache keeps of a story whose text is about to be written in place: how many references to
  // the story itself, and how many other stories it keeps share its text (earlier states written in
  // place before). None, and nothing held off, while a lookup on another thread looks at the entries
  // or composes a document or sets a story again from one whose text shares the story's, or another
  // write was begun; else every lookup on other threads waits until text_written or end_text_write
  // before it looks at the entries.
  struct TextWrite {
    long story = 0;
    long sharing = 0;
  };
  std::optional<TextWrite> begin_text_write(const Story& story);
  // The text of `story` was written in place: the `removed` bytes at `at` gave way to `inserted`. The
  // entries keeping it read its text as it was through that, as do those keeping an earlier state
  // that a write before wrote over, through one stretch spanning both writes; those keeping another
  // story sharing the text read nothing of it again. Ends the write begun.
  void text_written(const Story& story, std::size_t at, std::size_t removed, std::size_t inserted);
  // Ends a write begun, if it was not noted (nothing was written); the lookups held off go on.
  void end_text_write();
  // Gives the bytes the last write took out of `story`'s text back to it through `give_back`, every
  // lookup on other threads held off meanwhile: it reads as it was composed again. Never waits: while
  // a lookup is under way on another thread (it may be reading the story), or another thread writes,
  // nothing is given back and the answer is false; the story stays as written, read as the write left
  // it.
  bool give_text_back(const Story& story, const std::function<void()>& give_back);
  // How many references to `story` the cache keeps.
  long story_holds(const Story& story) const;

  // How many entries and replaced compositions are held (for memory checks).
  std::size_t size() const;
  std::size_t previous_size() const;

  // What a reader of this cache's compositions keeps of its findings for its next reading (the
  // preflight's glyph findings by frame), one of each type: made empty on first use, kept as long as
  // the cache, so that it and the compositions it holds go with the cache's session rather than
  // staying for the process. The reader locks it itself; this only finds it.
  template <class Memo>
  Memo& reader_memo() {
    std::lock_guard lock(memos_mutex_);
    std::shared_ptr<void>& slot = memos_[std::type_index(typeid(Memo))];
    if (!slot) slot = std::make_shared<Memo>();
    return *static_cast<Memo*>(slot.get());
  }
  // How many times `get` composed a story since the cache was made: readers that must answer from a
  // warm cache (caret placement, hit testing) are checked by it.
  std::uint64_t compositions() const { return compositions_.load(std::memory_order_relaxed); }
  // Run on the inserting thread after each insertion that replaced an entry, once its locks are let go
  // (it may look the cache up) and before the older compositions are; set before the cache is shared
  // (tests look at what another thread would find then). None: nothing.
  std::function<void()> after_replacing;
  // Run on the composing thread once a lookup has made its composition and before it is inserted,
  // with no lock held (tests set the same state on the way, as another thread could meanwhile). None:
  // nothing.
  std::function<void()> before_inserting;

 private:
  struct Key {
    StoryId story;
    std::optional<std::uint64_t> page;
    bool plain = false;  // composed by get_plain
    bool through = false;  // composed by get_through, as far as its frame specs go
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
    std::size_t operator()(StoryId id) const noexcept;
  };
  // The part of a story's signature its thread gives, with what it was made from: the document's
  // spreads (held, which keeps every item the words name alive too) and the story's thread. It holds
  // for a document whose spreads are those same records, for the same thread.
  struct ThreadWords {
    // The document's own lists, shared: when the document still holds the very same lists, holds()
    // knows the records are the same without a look at each.
    SharedVector<Shared<Spread>> spreads;
    SharedVector<Shared<Spread>> parents;
    std::vector<ItemId> frames;
    std::vector<std::uint64_t> words;
    // The places in `words` of those naming a frame's top-level item, in order.
    std::vector<std::size_t> frame_words;
    // A hash of `words`, the one word a signature holds for them: a lookup in a story threaded through
    // a thousand frames copies and compares one word for its thread, not thousands.
    std::uint64_t digest = 0;

    bool holds(const Document& document, const Story& story) const;
  };
  // The text variables a story's text refers to, by number, each once.
  using Variables = std::vector<std::uint32_t>;
  // What an entry holds on to: the records its signature names by identity. Whether the story's text
  // reads as it was composed: as kept; written in place since, where `written_*` say what it took
  // out (text_written); or lost, read no more.
  enum class KeptText : std::uint8_t { kept, written, lost };
  struct Kept {
    Shared<Story> story;
    Shared<styles::Styles> styles;
    std::shared_ptr<const ThreadWords> thread;
    KeptText text = KeptText::kept;
    std::size_t written_at = 0, written_removed = 0, written_inserted = 0;
  };
  // The story of `kept` when its text no longer reads as composed, taken out of it (so that it goes
  // with the caller, not on the releaser thread where it would hold the text written a while longer).
  static Shared<Story> written_story(Kept& kept);
  // Calls `f` with every reference to a story the cache keeps: the entries', the replaced
  // compositions' (under both maps' locks) and the index slots' states (each under its own). What
  // begin_text_write counts and story_holds counts are the same references.
  void each_kept_story(const std::function<void(const Shared<Story>&)>& f) const;
  // Calls `f` with what each entry and replaced composition keeps, under both maps' locks.
  void each_kept(const std::function<void(Kept&)>& f);
  // Holds lookups off while another thread writes a kept story's text (begin_text_write): made at the
  // start of every lookup, it waits for the writer unless it is on the writer's thread. Once the
  // lookup is done with the entries it is composing, and holds off only writes of the texts it reads.
  class Reading;
  // A lookup composing: the document it reads, and the story of the entry it sets the story again
  // from (null: none), held for as long as it is named here. It reads no kept record until it
  // inserts its entry, under the entries' lock.
  struct Composing {
    const Document* document = nullptr;
    Shared<Story> from;
  };
  // Whether `c` may read the text of `story`: `from`'s or one of its document's stories' shares it.
  static bool reads_text(const Composing& c, const Story& story);
  // Guarded by gate_mutex_: the lookups on other threads than a writer's looking at the entries
  // (readers_), and those composing (composing_, each its Reading's).
  mutable std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  std::size_t readers_ = 0;
  std::vector<const Composing*> composing_;
  std::optional<std::thread::id> writer_;
  struct Entry {
    std::vector<std::uint64_t> signature;
    Kept kept;
    ComposedRef composed;
    std::uint64_t last_used = 0;
    Variables variables;  // of kept.story's text
    // The frame specs the composition was made with, and whether they read the story beyond its
    // thread and vertical flag (frame_specs' reads_text).
    std::shared_ptr<const std::vector<FrameSpec>> specs;
    bool specs_read_text = true;
    // Where the signature holds the document's word that only the cross-references' index reads
    // (npos: none, or the running headers read it too).
    std::size_t index_word = static_cast<std::size_t>(-1);
  };
  // A replaced page-independent composition. It keeps its records too, so that a later record can
  // never take one of their addresses and match the old signature; and what its entry held beside
  // them, so that a lookup of the state it was made for (an undo, then a redo) makes it the entry
  // again without composing.
  struct Previous {
    std::vector<std::uint64_t> signature;
    Kept kept;
    ComposedRef composed;
    Variables variables;
    std::shared_ptr<const std::vector<FrameSpec>> specs;
    bool specs_read_text = true;
  };

  // What get_keyed may do: compose as it must; give only what it holds for the key (its entry, or the
  // composition that one replaced), composing nothing; or only set the key's entry again from the edit
  // on. None when it cannot.
  enum class Lookup { compose, held_only, resume_only };
  ComposedRef get_keyed(const Document& document, StoryId id, std::optional<std::uint64_t> page, bool plain,
                        const ComposedStory* longer = nullptr, std::size_t through = 0,
                        Lookup lookup = Lookup::compose);
  // The frames get_through's composition for `frame` goes through, of a thread of `frames` frames:
  // kThroughSlack past the frame after `frame`, at least, so that its exact ones reach that frame.
  static std::size_t through_frames(std::size_t frame, std::size_t frames);
  // Whether get_through can set `story` in part.
  static bool composes_in_part(const Story& story);
  // The frames of the plain composition in part that a composition in part through `through` frames
  // of a thread of `frames` takes its own anchors' pages from: kThroughSlack more, so that the exact
  // ones of those reach as far as every frame of the composition, whose references are all checked.
  static std::size_t plain_through(std::size_t through, std::size_t frames);
  // The cross-reference index for a composition in part through `through` frames of story `id`: built
  // as the whole one, but from the story's plain composition through plain_through frames, with the
  // story's anchors past the exact ones of those (`unplaced`, sorted) taken out. None when the story
  // cannot be set so in part (or the cache has no builder).
  struct PartIndex {
    std::shared_ptr<const xref::XrefIndex> index;
    std::vector<std::uint64_t> unplaced;
  };
  std::optional<PartIndex> xref_index_through(const Document& document, StoryId id, std::size_t through);
  static bool differs_only_in_frames(const std::vector<std::uint64_t>& before, const ThreadWords* before_thread,
                                     const std::vector<std::uint64_t>& now, const ThreadWords& thread,
                                     std::size_t thread_word);
  // The signature's words before the text-dependent ones: head_words', then the digest of the
  // thread's words from `thread` when it holds for the document (else made afresh, and `thread` set
  // to it), last.
  std::vector<std::uint64_t> base_words(const Document& document, const Story& story,
                                        std::shared_ptr<const ThreadWords>& thread) const;
  // The item places of the document's spreads, made once the same spread records have been looked
  // through a few times (a page of many stories composing), none before: composing one story after an
  // edit keeps its one walk of the spreads.
  std::shared_ptr<const ItemPlaces> places(const Document& document) const;
  // The document state an index slot was filled for: the records the indexes read, by identity (and
  // held, so that no identity it names can be taken by a new record), and the few values that are no
  // shared records. Telling whether a document is in that state costs a pointer comparison per story
  // and spread, a fraction of hashing them.
  struct IndexState;
  template <class Index>
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<const IndexState> state;
    std::shared_ptr<const Index> index;
  };
  // The slot's index when `document` is in its state, none when it is not.
  template <class Index>
  static std::optional<std::shared_ptr<const Index>> slot_held(Slot<Index>& slot, const Document& document);
  // The slot's index when `document` is in its state, else one built by `build` (and kept).
  template <class Index, class Build>
  std::shared_ptr<const Index> slot_index(Slot<Index>& slot, const Document& document, Build&& build);

  const fonts::FontDb& fonts_;
  IndexBuilders builders_;

  mutable std::mutex entries_mutex_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t tick_ = 0;
  mutable std::mutex places_mutex_;
  mutable std::shared_ptr<const ItemPlaces> places_;
  mutable std::uint64_t places_asked_for_ = 0;  // the spread records asked about since (by identity)
  mutable std::size_t places_asked_ = 0;        // and how many times
  // The size past which the next insertion prunes: kPruneAbove, or twice what the last pruning kept,
  // so that the walk over the entries is paid once per doubling rather than once per insertion.
  std::size_t prune_above_ = kPruneAbove;

  mutable std::mutex previous_mutex_;
  std::unordered_map<StoryId, Previous, KeyHash> previous_;

  std::atomic<std::uint64_t> compositions_{0};
  // The ticket of the last composition this cache handed to the releaser thread (base/release.hpp),
  // from whichever thread composed it: the destructor waits for that one and those before it.
  std::atomic<std::uint64_t> handed_{0};
  void note_handed(std::uint64_t ticket);

  std::mutex memos_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> memos_;

  Slot<vars::RunningIndex> running_slot_;
  // The running-header index made from compositions in part, for the state of its slot, and the page
  // from which it may read otherwise (guarded by the slot's mutex).
  Slot<vars::RunningIndex> running_part_slot_;
  std::optional<std::uint64_t> running_part_below_;
  Slot<xref::XrefIndex> xref_slot_;
  Slot<ListStarts> lists_slot_;

  // prepare_through's thread and its one wish.
  struct Wish {
    Shared<Document> document;
    StoryId id;
    std::size_t frame = 0;
  };
  std::mutex wish_mutex_;
  std::condition_variable wish_changed_;
  std::optional<Wish> wish_;
  // The last wish made, by identity only: its document's address and a watch on its owner, not held,
  // so that the wish keeps the document's parts alive no longer than its readers do. The watch keeps
  // the owner's record, so no document made after this one is freed has the same owner: by address
  // alone, a document made where a freed one had been had its wish taken for that one's and left
  // unmade.
  struct LastWish {
    const Document* document = nullptr;
    std::weak_ptr<const Document> owner;
    StoryId id;
    std::size_t through = 0;
  };
  std::optional<LastWish> last_wish_;
  bool wish_busy_ = false;
  bool ending_ = false;
  std::thread preparer_;
};

}  // namespace qv::compose::cache
