#include "compose/cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include <sys/resource.h>
#include <unistd.h>

#include "base/latency.hpp"
#include "base/release.hpp"
#include "compose/compose.hpp"
#include "compose/detail/paragraphs.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/variables.hpp"
#include "compose/frame_spec.hpp"
#include "compose/item_places.hpp"
#include "compose/list_starts.hpp"
#include "compose/notes_drawn.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose::cache {

namespace {

// Any good 64-bit hash serves: only equality within one process run matters, and nothing of the
// cache is written anywhere. Values are fed as 64-bit words, each folded in through the splitmix64
// finaliser; a string goes in eight bytes at a time followed by its length, so no two renderings run
// together. Nothing is allocated, which keeps a cache hit cheap.
class Hasher {
 public:
  Hasher& u64(std::uint64_t v) {
    h_ = mix(h_ ^ mix(v + 0x9E3779B97F4A7C15ull));
    return *this;
  }
  Hasher& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
  Hasher& flag(bool v) { return u64(v ? 1 : 0); }
  Hasher& str(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, 8);
      u64(word);
    }
    if (i < s.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, s.size() - i);
      u64(word);
    }
    return u64(s.size());
  }
  std::uint64_t finish() const { return h_; }

 private:
  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  std::uint64_t h_ = 0;
};

template <class T>
std::uint64_t identity(const T* record) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
}

constexpr std::uint64_t kSeparator = ~std::uint64_t{0};

// How much lower than the process's other threads prepare_through's thread runs (a nice value).
constexpr int kPreparerNice = 10;

void add_sections(Hasher& h, const std::vector<Section>& sections) {
  h.u64(sections.size());
  for (const Section& s : sections) {
    h.u64(s.start).flag(s.start_number.has_value()).u64(s.start_number.value_or(0));
    h.u64(static_cast<std::uint64_t>(s.style)).str(s.prefix).str(s.marker).flag(s.include_prefix);
  }
}

void add_variables(Hasher& h, const std::vector<TextVariable>& variables) {
  h.u64(variables.size());
  for (const TextVariable& v : variables) {
    h.str(v.name).str(v.before).str(v.after).u64(v.kind.value.index());
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, VarKind::Custom>) {
            h.str(kind.text);
          } else if constexpr (std::is_same_v<K, VarKind::LastPageNumber>) {
            h.flag(kind.section);
          } else if constexpr (std::is_same_v<K, VarKind::FileName>) {
            h.flag(kind.extension);
          } else if constexpr (std::is_same_v<K, VarKind::CreationDate> || std::is_same_v<K, VarKind::ModificationDate> ||
                               std::is_same_v<K, VarKind::OutputDate>) {
            h.str(kind.format);
          } else if constexpr (std::is_same_v<K, VarKind::RunningHeader>) {
            h.str(kind.style).u64(static_cast<std::uint64_t>(kind.use)).flag(kind.character);
          }
        },
        v.kind.value);
  }
}

std::uint64_t footnote_options_hash(const FootnoteOptions& o) {
  Hasher h;
  h.u64(static_cast<std::uint64_t>(o.style)).u64(o.start_at).u64(static_cast<std::uint64_t>(o.restart));
  h.str(o.prefix).str(o.suffix).u64(static_cast<std::uint64_t>(o.affix_in));
  h.u64(static_cast<std::uint64_t>(o.ref_position)).str(o.ref_char_style).str(o.para_style).str(o.separator);
  h.f64(o.space_before).f64(o.space_between).u64(static_cast<std::uint64_t>(o.first_baseline));
  h.f64(o.first_baseline_min).flag(o.span_columns);
  const NoteRule& r = o.rule;
  h.flag(r.on).f64(r.weight).str(r.color).f64(r.tint).f64(r.width).f64(r.offset).f64(r.left_indent);
  return h.finish();
}

std::uint64_t endnote_options_hash(const EndnoteOptions& o) {
  Hasher h;
  h.u64(static_cast<std::uint64_t>(o.style)).u64(o.start_at).str(o.prefix).str(o.suffix);
  h.str(o.heading).str(o.heading_style).str(o.para_style).str(o.separator);
  return h.finish();
}

std::uint64_t strings_hash(const std::vector<std::string>& list) {
  Hasher h;
  h.u64(list.size());
  for (const std::string& s : list) h.str(s);
  return h.finish();
}

std::uint64_t xref_formats_hash(const std::vector<XrefFormat>& formats) {
  Hasher h;
  h.u64(formats.size());
  for (const XrefFormat& f : formats) h.str(f.name).str(f.definition);
  return h.finish();
}

// What a spread's pages give the frames on it: their rectangles and margins (page and margin
// rectangles, the page under a frame), their document page numbers (page names, odd and even page
// starts) and, on a parent spread, the prefix its frames show as their page name.
std::uint64_t pages_hash(const Spread& spread, std::uint64_t first_page) {
  Hasher h;
  h.u64(first_page).u64(spread.pages.size());
  for (const Page& p : spread.pages) {
    h.f64(p.x).f64(p.width).f64(p.height).u64(static_cast<std::uint64_t>(p.side));
    h.f64(p.margins.top).f64(p.margins.bottom).f64(p.margins.inside).f64(p.margins.outside);
  }
  h.flag(spread.parent.has_value());
  if (spread.parent) h.str(spread.parent->prefix);
  return h.finish();
}

// The document settings every composition reads whatever its text holds: the sections (page names
// and parities), the baseline grid, and which layers are shown (text wrap of hidden layers is left
// out).
std::uint64_t layout_settings_hash(const Document& document) {
  Hasher h;
  add_sections(h, document.sections);
  h.f64(document.settings.baseline_grid.start).f64(document.settings.baseline_grid.increment);
  h.u64(document.layers.size());
  for (const Layer& l : document.layers) h.u64(l.id.value).flag(l.visible);
  return h.finish();
}


}  // namespace

namespace {

// A story's signature words before its thread's: the story record, its rev, the style set, the
// section list, the font scope and the font catalogue's generation (so faces found by the background
// scan show without an edit), and the layout settings frames read (baseline grid, layer visibility).
std::vector<std::uint64_t> head_words(const Document& document, const Story& story, const fonts::FontDb& fonts) {
  std::vector<std::uint64_t> w;
  w.push_back(identity(&story));
  w.push_back(story.rev);
  w.push_back(identity(document.styles.get()));
  w.push_back(document.sections.size());
  w.push_back(document.font_scope);
  w.push_back(fonts.generation());
  w.push_back(layout_settings_hash(document));
  return w;
}

// A story's signature words from its thread on: per frame the top-level item holding it with its
// place, and once per spread the items there that wrap text and the spread's pages (their geometry,
// their document page numbers, a parent spread's prefix); and the places in `w` of the words that
// name a frame's top-level item into `frame_words`.
void add_thread_words(const Document& document, const Story& story, std::vector<std::uint64_t>& w,
                      std::vector<std::size_t>& frame_words, const ItemPlaces* places) {
  // Spreads already handled, per list.
  std::vector<std::uint8_t> handled_spreads(document.spreads.size(), 0), handled_parents(document.parents.size(), 0);
  // Document page index of each document spread's first page, made when first needed.
  std::vector<std::uint64_t> first_pages;
  // Every frame found in one walk over the spreads (a search per frame made a long thread cost its
  // frames times its spreads on every lookup), each at its first place in the order find searches.
  const std::vector<std::optional<ItemLocation>> found =
      places ? places->find_each(story.frames) : document.find_each(story.frames);
  for (const std::optional<ItemLocation>& at : found) {
    const bool parents = at && at->spread.kind == SpreadRef::Kind::parent;
    const std::vector<Shared<Spread>>& list = parents ? document.parents : document.spreads;
    const Spread* spread = at && at->spread.index < list.size() ? list[at->spread.index].get() : nullptr;
    const std::vector<std::size_t>* path = at ? &at->path : nullptr;
    if (!spread || path->empty() || path->front() >= spread->items.size()) {
      w.push_back(0);
      continue;
    }
    const Shared<Item>& top = spread->items[path->front()];
    frame_words.push_back(w.size());
    w.push_back(identity(top.get()));
    w.push_back(path->front());
    std::uint8_t& handled = (parents ? handled_parents : handled_spreads)[at->spread.index];
    if (handled) continue;
    handled = 1;
    const auto add_wrap = [&](const Shared<Item>& item) {
      if (!item || item->wrap.mode == WrapMode::none) return;
      w.push_back(identity(item.get()));
    };
    if (places) {
      for (const std::uint32_t i : places->wrapping(at->spread)) {
        if (i < spread->items.size()) add_wrap(spread->items[i]);
      }
    } else {
      for (const Shared<Item>& item : spread->items) add_wrap(item);
    }
    std::uint64_t first_page = 0;
    if (!parents) {
      if (first_pages.empty()) {
        std::uint64_t n = 0;
        for (const Shared<Spread>& s : document.spreads) {
          first_pages.push_back(n);
          if (s) n += s->pages.size();
        }
      }
      first_page = first_pages[at->spread.index];
    }
    w.push_back(pages_hash(*spread, first_page));
    w.push_back(kSeparator);
  }
}

// Whether words [from, to) of two signatures of one length are the same.
bool same_words(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b, std::size_t from,
                std::size_t to) {
  const std::span<const std::uint64_t> x(a), y(b);
  return std::ranges::equal(x.subspan(from, to - from), y.subspan(from, to - from));
}

}  // namespace

std::uint64_t doc_signature(const Document& document) {
  Hasher h;
  h.u64(document.stories.size());
  for (const auto& [id, story] : document.stories) h.u64(id.value).u64(identity(story.get())).u64(story ? story->rev : 0);
  h.u64(document.spreads.size());
  for (const Shared<Spread>& s : document.spreads) h.u64(identity(s.get()));
  h.u64(identity(document.styles.get()));
  add_variables(h, document.text_variables);
  add_sections(h, document.sections);
  return h.finish();
}

std::size_t Cache::KeyHash::operator()(const Key& k) const noexcept {
  const std::uint64_t page = k.page ? *k.page : ~std::uint64_t{0};
  return std::hash<std::uint64_t>{}(k.story.value * 0x9E3779B97F4A7C15ull ^ (page + (k.page ? 1 : 0)) ^
                                    (k.plain ? 0x5555555555555555ull : 0) ^ (k.through ? 0x3333333333333333ull : 0));
}

std::size_t Cache::KeyHash::operator()(StoryId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }

namespace {

// Two threads as lists of ids, compared as one run of bytes: an id is its number alone.
static_assert(std::has_unique_object_representations_v<ItemId>);
bool same_ids(const std::vector<ItemId>& a, const std::vector<ItemId>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ItemId)) == 0);
}

}  // namespace

bool Cache::ThreadWords::holds(const Document& document, const Story& story) const {
  return same_ids(frames, story.frames) && same_spread_records(spreads, document.spreads) &&
         same_spread_records(parents, document.parents);
}

// Asked for the same spread records this many times, the places are made: by then a walk per
// lookup would cost more than the one walk that makes them.
constexpr std::size_t kPlacesAfter = 6;

std::shared_ptr<const ItemPlaces> Cache::places(const Document& document) const {
  Hasher h;
  for (const Shared<Spread>& s : document.spreads) h.u64(identity(s.get()));
  h.u64(kSeparator);
  for (const Shared<Spread>& s : document.parents) h.u64(identity(s.get()));
  const std::uint64_t asked_for = h.finish();
  {
    const std::lock_guard lock(places_mutex_);
    if (places_ && places_->holds(document)) return places_;
    if (asked_for != places_asked_for_) {
      places_asked_for_ = asked_for;
      places_asked_ = 0;
    }
    if (++places_asked_ < kPlacesAfter) return nullptr;
  }
  auto made = std::make_shared<const ItemPlaces>(document);
  std::shared_ptr<const ItemPlaces> gone;
  {
    const std::lock_guard lock(places_mutex_);
    gone = std::exchange(places_, made);
  }
  return made;
}

std::vector<std::uint64_t> Cache::base_words(const Document& document, const Story& story,
                                             std::shared_ptr<const ThreadWords>& thread) const {
  std::vector<std::uint64_t> w = head_words(document, story, fonts_);
  if (!thread || !thread->holds(document, story)) {
    auto made = std::make_shared<ThreadWords>();
    made->spreads = document.spreads;
    made->parents = document.parents;
    made->frames = story.frames;
    add_thread_words(document, story, made->words, made->frame_words, places(document).get());
    Hasher h;
    for (const std::uint64_t word : made->words) h.u64(word);
    made->digest = h.u64(made->words.size()).finish();
    thread = std::move(made);
  }
  // Room for the words get_keyed adds after these, so that the list is not moved again.
  w.reserve(w.size() + 33);
  w.push_back(thread->digest);
  return w;
}

// Whether two signatures of one story are alike but for words naming its frames' top-level items:
// both hold the digest of their thread's words at `thread_word` (`before`'s of `before_thread`,
// `now`'s of `thread`), and the thread words themselves are compared.
bool Cache::differs_only_in_frames(const std::vector<std::uint64_t>& before, const ThreadWords* before_thread,
                                   const std::vector<std::uint64_t>& now, const ThreadWords& thread,
                                   std::size_t thread_word) {
  if (!before_thread || before.size() != now.size() || thread_word >= now.size()) return false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (i != thread_word && before[i] != now[i]) return false;
  const std::vector<std::uint64_t>& was = before_thread->words;
  const std::vector<std::uint64_t>& words = thread.words;
  if (was.size() != words.size()) return false;
  std::size_t next = 0;  // the next of thread.frame_words
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool frame_word = next < thread.frame_words.size() && i == thread.frame_words[next];
    if (frame_word) ++next;
    if (was[i] != words[i] && !frame_word) return false;
  }
  return true;
}

IndexBuilders document_indexes() {
  IndexBuilders out;
  out.running = [](const Document& document, const Compose& compose, const Compose& plain) {
    return std::make_shared<const vars::RunningIndex>(vars::RunningIndex::build(document, compose, plain));
  };
  out.xrefs = [](const Document& document, const Compose& compose, const Compose& plain) {
    return std::make_shared<const xref::XrefIndex>(xref::XrefIndex::build(document, compose, plain));
  };
  out.running_in_part = [](const Document& document,
                           const std::function<std::pair<ComposedRef, std::size_t>(StoryId)>& compose,
                           const Compose& plain, std::optional<std::uint64_t>& below) {
    std::optional<vars::RunningIndex> built = vars::RunningIndex::build_in_part(document, compose, plain, below);
    return built ? std::make_shared<const vars::RunningIndex>(std::move(*built)) : nullptr;
  };
  return out;
}

Cache::Cache() : Cache(fonts::FontDb::global()) {}

Cache::Cache(const fonts::FontDb& fonts, IndexBuilders builders) : fonts_(fonts), builders_(std::move(builders)) {}

Cache::~Cache() {
  {
    const std::lock_guard lock(wish_mutex_);
    ending_ = true;
    wish_.reset();
  }
  wish_changed_.notify_all();
  if (preparer_.joinable()) preparer_.join();
  // What this cache handed to the releaser thread is gone before the cache is; what others handed
  // over is theirs to wait for.
  base::release_pending(handed_.load(std::memory_order_acquire));
}

void Cache::note_handed(std::uint64_t ticket) {
  std::uint64_t seen = handed_.load(std::memory_order_relaxed);
  while (ticket > seen && !handed_.compare_exchange_weak(seen, ticket, std::memory_order_acq_rel)) {
  }
}

class Cache::Reading {
 public:
  explicit Reading(const Cache& cache) : cache_(const_cast<Cache&>(cache)) {
    std::unique_lock lock(cache_.gate_mutex_);
    if (cache_.writer_ && *cache_.writer_ == std::this_thread::get_id()) return;
    cache_.gate_changed_.wait(lock, [&] { return !cache_.writer_; });
    ++cache_.readers_;
    counted_ = true;
  }
  ~Reading() {
    if (!counted_) return;
    {
      const std::lock_guard lock(cache_.gate_mutex_);
      if (composing_) {
        std::erase(cache_.composing_, &*composing_);
      } else {
        --cache_.readers_;
      }
    }
    cache_.gate_changed_.notify_all();
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  // The lookup is done with the entries: from here on it reads `document` and `from` (the story kept
  // by the entry it sets the story again from) and no kept record, so that only a write reaching
  // their texts is held off (reads_text), not every write for the rest of its run.
  void composing(const Document& document, const Shared<Story>& from) {
    if (!counted_) return;
    const std::lock_guard lock(cache_.gate_mutex_);
    composing_ = Composing{&document, from};
    --cache_.readers_;
    cache_.composing_.push_back(&*composing_);
  }

 private:
  Cache& cache_;
  bool counted_ = false;
  std::optional<Composing> composing_;
};

bool Cache::reads_text(const Composing& c, const Story& story) {
  if (c.from && c.from->text.shares_with(story.text)) return true;
  for (const auto& [id, s] : c.document->stories)
    if (s && s->text.shares_with(story.text)) return true;
  return false;
}

ComposedRef Cache::get(const Document& document, StoryId id, std::optional<std::uint64_t> page) {
  return get_keyed(document, id, page, false);
}

ComposedRef Cache::get_plain(const Document& document, StoryId id) { return get_keyed(document, id, std::nullopt, true); }

ComposedRef Cache::held_for_page(const Document& document, StoryId id, std::uint64_t page) {
  return get_keyed(document, id, page, false, nullptr, 0, Lookup::held_only);
}

ComposedRef Cache::get_without_tail(const Document& document, StoryId id, const ComposedStory& longer) {
  return get_keyed(document, id, std::nullopt, false, &longer);
}

std::size_t Cache::through_frames(std::size_t frame, std::size_t frames) {
  // Counted from the frame after `frame`: a screen showing `frame` may show the top of that frame's
  // page (the running header above it), so it too is among the exact frames, wherever `frame` falls
  // in its chunk.
  return std::min(frames, ((frame + 1 + kThroughSlack) / kThroughChunk + 1) * kThroughChunk);
}

bool Cache::composes_in_part(const Story& story) {
  // Notes and endnotes read the pages after a frame (a note placed further on, the endnotes at the
  // end), and tables can send the flow back; anchored objects are left whole too. A reference showing
  // only its target's text reads the document, not the layout, and one showing the page of another
  // story's anchor reads the index, which that story's layout alone gives: the same for every frame of
  // this one. One showing the page of an anchor of its own story reads the index made from the story's
  // plain composition as far as that is set (xref_index_through), which is exact where it reaches.
  return story.notes.empty() && story.endnotes.empty() && story.tables.empty() && story.objects.empty();
}

Through Cache::get_through(const Document& document, StoryId id, std::size_t frame) {
  const Story* story = document.story(id);
  if (story) {
    const std::size_t through = through_frames(frame, story->frames.size());
    if (through < story->frames.size() && composes_in_part(*story)) {
      if (ComposedRef whole = get_keyed(document, id, std::nullopt, false, nullptr, 0, Lookup::held_only))
        return {whole, whole->frames.size()};
      if (ComposedRef part = get_keyed(document, id, std::nullopt, false, nullptr, through, Lookup::resume_only))
        return {part, std::min(part->frames.size(), through - kThroughSlack)};
    }
  }
  ComposedRef whole = get(document, id);
  return {whole, whole->frames.size()};
}

std::optional<Through> Cache::held_through(const Document& document, StoryId id, std::size_t frame) {
  const Story* story = document.story(id);
  if (!story) return std::nullopt;
  if (ComposedRef whole = get_keyed(document, id, std::nullopt, false, nullptr, 0, Lookup::held_only))
    return Through{whole, whole->frames.size()};
  const std::size_t through = through_frames(frame, story->frames.size());
  if (through < story->frames.size() && composes_in_part(*story))
    if (ComposedRef part = get_keyed(document, id, std::nullopt, false, nullptr, through, Lookup::held_only))
      return Through{part, std::min(part->frames.size(), through - kThroughSlack)};
  return std::nullopt;
}

Through Cache::get_through_from_start(const Document& document, StoryId id, std::size_t frame) {
  if (const Story* story = document.story(id)) {
    const std::size_t through = through_frames(frame, story->frames.size());
    if (through < story->frames.size() && composes_in_part(*story)) {
      if (ComposedRef whole = get_keyed(document, id, std::nullopt, false, nullptr, 0, Lookup::held_only))
        return {whole, whole->frames.size()};
      // Set again from an earlier state where one is held (as get_through), else from the start.
      ComposedRef part = get_keyed(document, id, std::nullopt, false, nullptr, through, Lookup::resume_only);
      if (!part) part = get_keyed(document, id, std::nullopt, false, nullptr, through, Lookup::compose);
      if (part) return {part, std::min(part->frames.size(), through - kThroughSlack)};
    }
  }
  return get_through(document, id, frame);
}

void Cache::prepare_through(Shared<Document> document, StoryId id, std::size_t frame) {
  if (!document) return;
  {
    const std::lock_guard held(wish_mutex_);
    if (ending_) return;
    // The same wish as the last one (a reader asking every frame) is not made again.
    const Story* asked = document->story(id);
    const std::size_t asked_through = asked ? through_frames(frame, asked->frames.size()) : 0;
    if (last_wish_ && last_wish_->document == document.get() && !last_wish_->owner.owner_before(document) &&
        !document.owner_before(last_wish_->owner) && last_wish_->id == id && last_wish_->through == asked_through)
      return;
    last_wish_ = LastWish{document.get(), document, id, asked_through};
    wish_ = Wish{std::move(document), id, frame};
    if (!preparer_.joinable()) {
      preparer_ = std::thread([this] {
        // Work that may wait: the interface thread, whose frames it is made for, goes first, and its
        // short turns are its own.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPreparerNice);
        latency::take_default_turns();
        std::unique_lock lock(wish_mutex_);
        for (;;) {
          wish_changed_.wait(lock, [&] { return ending_ || wish_; });
          if (ending_) return;
          Wish w = std::move(*wish_);
          wish_.reset();
          wish_busy_ = true;
          lock.unlock();
          if (const Story* story = w.document->story(w.id)) {
            const std::size_t through = through_frames(w.frame, story->frames.size());
            if (through < story->frames.size() && composes_in_part(*story)) {
              // A story showing the pages of its own anchors reads them from its plain composition
              // in part, which is made here too (from the whole one, where that is held) so that the
              // first key after the caret came here need not set it from nothing.
              if (xref::shows_own_pages(*w.document, *story))
                get_keyed(*w.document, w.id, std::nullopt, true, nullptr, plain_through(through, story->frames.size()),
                          Lookup::compose);
              get_keyed(*w.document, w.id, std::nullopt, false, nullptr, through, Lookup::compose);
            }
          }
          w.document.reset();
          lock.lock();
          wish_busy_ = false;
          wish_changed_.notify_all();
        }
      });
    }
  }
  wish_changed_.notify_all();
}

void Cache::drop_wish(const Document& document) {
  std::optional<Wish> dropped;
  const std::lock_guard held(wish_mutex_);
  if (!wish_ || wish_->document.get() != &document) return;
  dropped = std::move(wish_);
  wish_.reset();
  last_wish_.reset();
}

void Cache::wait_prepared() {
  std::unique_lock lock(wish_mutex_);
  wish_changed_.wait(lock, [&] { return ending_ || (!wish_ && !wish_busy_); });
}

ComposedRef Cache::get_keyed(const Document& document, StoryId id, std::optional<std::uint64_t> page, bool plain,
                             const ComposedStory* longer, std::size_t through, Lookup lookup) {
  Reading reading(*this);
  const auto found = document.stories.find(id);
  if (found == document.stories.end() || !found->second) {
    auto empty = std::make_shared<ComposedStory>();
    empty->story = id;
    return empty;
  }
  const Shared<Story>& story = found->second;
  const Key key{id, page, plain, through > 0};
  // What the entry for this key spares the lookup: its thread words, and the variables of its story's
  // text while this is the same story record.
  std::shared_ptr<const ThreadWords> thread;
  std::optional<Variables> known_variables;
  {
    const std::lock_guard lock(entries_mutex_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
      thread = it->second.kept.thread;
      if (it->second.kept.story == story) {
        known_variables = it->second.variables;
      } else if (it->second.variables.empty() && it->second.kept.story) {
        // The entry's story had no variable markers: when the story's journal bounds what changed
        // since, only the changed bytes can hold one (a marker is three bytes, so those starting up to
        // two bytes before them count).
        if (const std::optional<StoryChange> change = story->changes_since(it->second.kept.story->state())) {
          const std::string_view text = story->text;
          const std::size_t from = change->prefix < 2 ? 0 : change->prefix - 2;
          const std::size_t to = std::min(text.size(), text.size() - change->suffix + 2);
          known_variables = detail::variables_of(text.substr(from, to - from));
        }
      }
    }
  }
  std::vector<std::uint64_t> sig = base_words(document, *story, thread);
  // The word standing for the thread's words, the last of base_words'.
  const std::size_t thread_begin = sig.size() - 1;
  const std::size_t thread_end = sig.size();
  // Whether a kept signature is this one. One made with this very thread record holds its digest at
  // thread_begin, as this one does (every entry's signature takes its thread's there): that one is
  // not compared again.
  const auto same_signature = [&](const std::vector<std::uint64_t>& was, const Kept& kept) {
    if (kept.thread != thread || was.size() != sig.size()) return was == sig;
    return same_words(sig, was, 0, thread_begin) && same_words(sig, was, thread_end, sig.size());
  };

  std::optional<std::uint64_t> doc_sig;
  const auto document_signature = [&] {
    if (!doc_sig) doc_sig = doc_signature(document);
    return *doc_sig;
  };
  std::optional<std::string> page_name;
  if (page) {
    page_name = document.page_name(static_cast<std::size_t>(*page));
    sig.push_back(Hasher().str(*page_name).finish());
  }

  // Text variables: their values depend on the page count, the variable list and what the values
  // read from the document (title, chapter number, dates); running headers on every other story.
  Variables variables = known_variables ? std::move(*known_variables) : detail::variables_of(story->text);
  const bool has_variables = !variables.empty();
  // A plain composition shows its running headers empty, whatever the other stories hold.
  bool running = false;
  if (!plain)
    for (const std::uint32_t n : variables)
      if (n < document.text_variables.size() && document.text_variables[n].kind.kind() == VarKind::Kind::runningHeader)
        running = true;
  if (has_variables) {
    sig.push_back(page_count(document));
    Hasher h;
    add_variables(h, document.text_variables);
    h.str(document.title).u64(document.settings.chapter_number);
    h.u64(static_cast<std::uint64_t>(document.created)).u64(static_cast<std::uint64_t>(document.modified));
    sig.push_back(h.finish());
    if (running) sig.push_back(document_signature());
  }
  std::size_t index_word = static_cast<std::size_t>(-1);
  if (!story->xrefs.empty()) {
    if (!running) index_word = sig.size();
    sig.push_back(document_signature());
    sig.push_back(xref_formats_hash(document.xref_formats));
  }
  if (!story->notes.empty()) {
    sig.push_back(document.footnote_start(id));
    sig.push_back(footnote_options_hash(document.footnote_options));
  }
  if (!story->endnotes.empty()) {
    sig.push_back(endnote_start(document, id));
    // The references show the options' style, prefix and suffix too.
    sig.push_back(endnote_options_hash(document.endnote_options));
  }
  if (!document.hyphenation_exceptions.empty()) sig.push_back(strings_hash(document.hyphenation_exceptions));
  // The hidden conditions by name: which text they hide follows the names, not the places in the list
  // (deleting a hidden condition and hiding the next one leaves the same place hidden).
  // Hashed in place, as the names stand, so a lookup copies none of them.
  Hasher hidden;
  std::size_t hidden_count = 0;
  for (const Condition& c : document.conditions) {
    if (c.visible) continue;
    hidden.str(c.name);
    ++hidden_count;
  }
  if (hidden_count != 0) sig.push_back(hidden.u64(hidden_count).finish());
  const AdvancedType& adv = document.settings.advanced_type;
  for (const double v : {adv.superscript_size, adv.superscript_position, adv.subscript_size, adv.subscript_position})
    sig.push_back(std::bit_cast<std::uint64_t>(v));
  sig.push_back(document.settings.glyph_fallback ? 1 : 0);
  // Lists continued across stories: the count each stands at before this story, from the table of
  // the document's state (the same numbers detail::list_start gives, at the cost of a lookup).
  const std::shared_ptr<const ListStarts> lists = list_starts(document);
  for (const NumberedList& list : document.settings.lists) sig.push_back(lists ? lists->at(id, list.name) : 0);
  if (through) {
    // Text variables read the whole document (page counts, running headers): such a story is set whole.
    if (has_variables) return nullptr;
    sig.push_back(through);
  }

  // The entry's composition and story when its signature differs from this one only in the story
  // record and its rev: an edit of the story's text or paragraph formats, which a recomposition can
  // resume from, with the same frame specs when the thread and the vertical flag are unchanged and
  // the specs read nothing else of the story (every other input of theirs is in the signature).
  ComposedRef earlier;
  Shared<Story> earlier_story;
  // When the earlier story's text was written in place since: what stands for what it held.
  std::optional<TextReplaced> earlier_written;
  std::shared_ptr<const std::vector<FrameSpec>> specs;
  // The entry's composition and specs when its signature differs from this one only in the words
  // naming the frames' top-level items (the same story record, styles, settings, pages and text
  // wrap): frames that changed, or only moved. When the frames compose alike (composes_as_moved),
  // the composition is this one's too.
  ComposedRef moved;
  std::shared_ptr<const std::vector<FrameSpec>> moved_specs;
  // For a composition in part, the whole composition of the same state when one is held: its signature
  // is this one but for the last word (the frame count), and its story record and text are these.
  ComposedRef whole_held;
  const auto holds_whole = [&](const std::vector<std::uint64_t>& was, const Kept& kept) {
    return kept.story == story && kept.text == KeptText::kept && was.size() + 1 == sig.size() &&
           std::equal(was.begin(), was.end(), sig.begin());
  };
  {
    const std::lock_guard lock(entries_mutex_);
    ++tick_;
    const auto it = entries_.find(key);
    if (it != entries_.end() && same_signature(it->second.signature, it->second.kept)) {
      it->second.last_used = tick_;
      // The thread's words made again for spread records that changed elsewhere, and found the same:
      // the entry keeps the new record, which the next lookup finds holding instead of making it again.
      if (it->second.kept.thread != thread) std::swap(it->second.kept.thread, thread);
      return it->second.composed;
    }
    if (through && lookup == Lookup::compose)
      if (const auto w = entries_.find(Key{id, std::nullopt, plain, false});
          w != entries_.end() && holds_whole(w->second.signature, w->second.kept))
        whole_held = w->second.composed;
    if (it != entries_.end() && it->second.kept.story == story && it->second.specs && !it->second.specs_read_text &&
        differs_only_in_frames(it->second.signature, it->second.kept.thread.get(), sig, *thread, thread_begin)) {
      moved = it->second.composed;
      moved_specs = it->second.specs;
    }
    // The story words (its record and rev) may differ, and for a story whose cross-references read
    // the document only through the index, the document's word: the recomposition compares the
    // references' texts.
    const auto resumable_from = [&](const Entry& e) {
      const std::vector<std::uint64_t>& was = e.signature;
      if (was.size() != sig.size() || sig.size() < 2) return false;
      // The words of [from, to), but for the thread's when the entry was made with this record.
      const auto same = [&](std::size_t from, std::size_t to) {
        if (e.kept.thread == thread && from <= thread_begin && thread_end <= to)
          return same_words(sig, was, from, thread_begin) && same_words(sig, was, thread_end, to);
        return same_words(sig, was, from, to);
      };
      if (index_word >= sig.size() || e.index_word != index_word) return same(2, sig.size());
      return same(2, index_word) && same(index_word + 1, sig.size());
    };
    if (it != entries_.end() && resumable_from(it->second)) {
      const Entry& e = it->second;
      earlier = e.composed;
      // A story whose text reads otherwise than it was composed (written in place twice) is not
      // resumed from: its composition is made afresh.
      if (e.kept.text != KeptText::lost) earlier_story = e.kept.story;
      if (e.kept.text == KeptText::written)
        earlier_written = TextReplaced{e.kept.written_at, e.kept.written_removed, e.kept.written_inserted};
      // The entry's thread record was made or found holding for its story's frames, and this lookup's
      // for this story's: the one record, the same frames.
      if (earlier_story && e.specs && !e.specs_read_text &&
          (e.kept.thread == thread || earlier_story->frames == story->frames) &&
          earlier_story->vertical == story->vertical)
        specs = e.specs;
    }
  }

  // The composition this entry replaced, when the lookup is for the state it was made for (an undo
  // going back, or the redo after it): taken back as it is.
  if (lookup == Lookup::resume_only && !specs) return nullptr;
  // The whole composition just replaced may be of this state too (an edit came meanwhile).
  if (through && lookup == Lookup::compose && !plain && !whole_held && !(earlier && earlier_story)) {
    const std::lock_guard lock(previous_mutex_);
    if (const auto it = previous_.find(id); it != previous_.end() && holds_whole(it->second.signature, it->second.kept))
      whole_held = it->second.composed;
  }
  std::optional<Previous> restored;
  if (!page && !plain && !through) {
    const std::lock_guard lock(previous_mutex_);
    if (const auto it = previous_.find(id); it != previous_.end() && same_signature(it->second.signature, it->second.kept))
      restored = it->second;
  }
  // Held: the entry, or the composition it replaced (an undo), taken back as it is.
  if (lookup == Lookup::held_only && !restored) return nullptr;
  // What follows reads the document, the story set again from and compositions, which nobody
  // changes, until the insertion, which takes the entries' lock: a write in place of any other text
  // may go on meanwhile (setting a long story again can take a frame's time many times over).
  reading.composing(document, earlier_story);
  Entry entry;
  if (restored) {
    moved.reset();
    entry = Entry{std::move(restored->signature), std::move(restored->kept), std::move(restored->composed), 0,
                  std::move(restored->variables), std::move(restored->specs), restored->specs_read_text};
  } else {
    ComposeOptions options;
    if (has_variables) options.page = page;
    options.page_name = page_name;
    if (running) options.running = running_for_page(document, page);
    // References that show no page read no index: one is neither built nor asked for (an edit of a
    // story holding anchors would build it again, its stories set whole, at every keystroke).
    // A composition in part showing the pages of the story's own anchors takes them from the index
    // made from the story's plain composition in part, unless the whole index is held for the state;
    // the anchors that one does not reach are none of the index's (`unplaced`).
    std::vector<std::uint64_t> unplaced;
    if (!story->xrefs.empty() && !plain && xref::shows_pages(document, *story)) {
      std::optional<std::shared_ptr<const xref::XrefIndex>> held;
      if (through && xref::shows_own_pages(document, *story)) held = held_xref_index(document);
      if (held) {
        options.xrefs = std::move(*held);
      } else if (through && xref::shows_own_pages(document, *story)) {
        std::optional<PartIndex> part = xref_index_through(document, id, through);
        if (!part) return nullptr;
        options.xrefs = std::move(part->index);
        unplaced = std::move(part->unplaced);
      } else {
        options.xrefs = xref_index(document);
      }
    }
    if (lists) options.list_starts = lists->of(id);
    bool specs_read_text = false;
    if (!specs) {
      std::vector<FrameSpec> made = frame_specs(document, id, &specs_read_text, places(document).get());
      // A composition in part goes through the first frames alone; specs that read the story's text
      // may read it past them, so such a story is set whole.
      if (through && specs_read_text) return nullptr;
      if (through && made.size() > through) made.resize(through);
      specs = std::make_shared<const std::vector<FrameSpec>>(std::move(made));
    }
    if (moved && !specs_read_text &&
        (*moved_specs == *specs || composes_as_moved(*moved_specs, *specs, *story, document.styles_or_default()))) {
      // The frames only moved: the lines, in their frames' coordinates, are where they were. The
      // entry takes the new specs, which the next lookup compares with.
      if (*moved_specs == *specs) specs = moved_specs;
      entry = Entry{std::move(sig), Kept{story, document.styles, std::move(thread)}, std::move(moved), 0,
                    std::move(variables), std::move(specs), false};
    } else {
      moved.reset();
      std::optional<ComposedStory> trimmed;
      if (longer && !through && !specs_read_text) trimmed = without_unreached_frames(*longer, *story, specs, options);
      const bool composing = !trimmed;
      ComposedRef composed = std::make_shared<const ComposedStory>(
          trimmed ? std::move(*trimmed)
          : earlier && earlier_story
              ? recompose_with_db(document, *story, *specs, options, fonts_, *earlier_story, *earlier,
                                  earlier_written ? &*earlier_written : nullptr)
          : whole_held && specs && specs->size() < whole_held->frames.size()
              // Taken from the whole composition: it costs the last frames, not the frames up to them.
              ? compose_through_with_db(document, *story, specs, options, fonts_, *whole_held)
              : compose_with_db(document, *story, *specs, options, fonts_));
      earlier.reset();
      whole_held.reset();
      if (composing) compositions_.fetch_add(1, std::memory_order_relaxed);
      // Its frames are those of the whole composition only while no reference they show, nor one
      // later in the paragraph they end in, shows the page of an anchor the index did not reach: such
      // a composition is not kept, and the story is set whole.
      if (!unplaced.empty()) {
        const std::uint64_t reach = vars::Placer(document, *composed).reach(composed->frames.size());
        const std::size_t end = std::min(story->text.find('\n', static_cast<std::size_t>(reach)), story->text.size());
        if (xref::shows_pages_of(document, *story, end, unplaced)) return nullptr;
      }
      // The composition's own record of the specs (the same list when it resumed from one with
      // these), so that the next recomposition finds the specs it was made with by their address.
      if (const detail::Resume* record = composed->resume.held.get();
          record && record->specs && record->specs != specs && *record->specs == *specs)
        specs = record->specs;
      entry = Entry{std::move(sig), Kept{story, document.styles, std::move(thread)}, composed, 0,
                    std::move(variables), std::move(specs), specs_read_text};
    }
  }
  entry.index_word = index_word;
  if (before_inserting) before_inserting();
  ComposedRef composed = entry.composed;
  // Whatever leaves the map is destroyed after the lock is released: dropping a composition and the
  // records it kept can take a while.
  std::vector<Entry> dropped;
  std::optional<Entry> replaced;
  // The composition two states back, which the one replaced takes the place of in `previous_`.
  std::optional<Previous> older;
  // This composition, when another thread set the same state meanwhile and inserted it first.
  std::optional<Entry> twin;
  {
    const std::lock_guard lock(entries_mutex_);
    if (entries_.size() > prune_above_) {
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (tick_ - it->second.last_used >= kStaleTicks) {
          dropped.push_back(std::move(it->second));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
      prune_above_ = std::max(kPruneAbove, 2 * entries_.size());
    }
    entry.last_used = tick_;
    auto [it, inserted] = entries_.try_emplace(key, std::move(entry));
    if (!inserted && it->second.signature == entry.signature) {
      // Two threads set one state at once: the entry first inserted stays, and both callers get its
      // composition. Replacing it would put a composition of this very state in `previous_`, in place
      // of the one of the state before (the one a lookup of the state shown, or an undo, takes back).
      it->second.last_used = tick_;
      composed = it->second.composed;
      twin = std::move(entry);
    } else if (!inserted) {
      replaced = std::move(it->second);
      it->second = std::move(entry);
      // The replaced composition goes to `previous_` before either lock is let go: a lookup of the
      // state it was made for on another thread (the damage of the page shown, while a worker sets
      // the story's next state) finds it in one map or the other at every moment, never in neither.
      if (!page && !plain && !through) {
        Previous prev{std::move(replaced->signature), std::move(replaced->kept), std::move(replaced->composed),
                      std::move(replaced->variables), std::move(replaced->specs), replaced->specs_read_text};
        replaced.reset();
        const std::lock_guard previous_lock(previous_mutex_);
        std::swap(previous_[id], prev);
        older = std::move(prev);
      }
    }
  }
  if (after_replacing && (replaced || older)) after_replacing();
  // Stories whose text was written in place since they were composed share it with the story written:
  // once out of the maps they go here rather than on the releaser thread, where they would hold it a
  // while longer. A replaced composition keeps its story, written or not, as long as it is kept.
  std::vector<Shared<Story>> written;
  for (Entry& e : dropped)
    if (Shared<Story> w = written_story(e.kept)) written.push_back(std::move(w));
  if (older) {
    if (Shared<Story> w = written_story(older->kept)) written.push_back(std::move(w));
    // The composition two states back, and its story: a long story's take milliseconds to free, which
    // the interface thread (drawing a patch after an edit) does not wait for.
    note_handed(base::release_later(std::make_shared<const Previous>(std::move(*older))));
  } else if (replaced) {
    if (Shared<Story> w = written_story(replaced->kept)) written.push_back(std::move(w));
    note_handed(base::release_later(std::make_shared<const Entry>(std::move(*replaced))));
  }
  if (twin) {
    if (Shared<Story> w = written_story(twin->kept)) written.push_back(std::move(w));
    note_handed(base::release_later(std::make_shared<const Entry>(std::move(*twin))));
  }
  if (!dropped.empty()) note_handed(base::release_later(std::make_shared<const std::vector<Entry>>(std::move(dropped))));
  return composed;
}

ComposedRef Cache::composed_for(const Document& document, StoryId id) const {
  const Story* story = document.story(id);
  if (!story) return nullptr;
  std::shared_ptr<const ThreadWords> thread;
  {
    const std::lock_guard lock(entries_mutex_);
    if (const auto it = entries_.find(Key{id, std::nullopt, false}); it != entries_.end()) thread = it->second.kept.thread;
  }
  if (!thread) {
    const std::lock_guard lock(previous_mutex_);
    if (const auto it = previous_.find(id); it != previous_.end()) thread = it->second.kept.thread;
  }
  const std::vector<std::uint64_t> base = base_words(document, *story, thread);
  // A signature made with this very thread record holds its digest after the head's, as `base` does:
  // only the head is compared then.
  const std::size_t head = base.size() - 1;
  const auto begins_with = [&](const std::vector<std::uint64_t>& sig, const Kept& kept) {
    const std::size_t n = kept.thread == thread ? head : base.size();
    return sig.size() >= base.size() && std::ranges::equal(std::span(base).first(n), std::span(sig).first(n));
  };
  {
    const std::lock_guard lock(entries_mutex_);
    const auto it = entries_.find(Key{id, std::nullopt, false});
    if (it != entries_.end() && begins_with(it->second.signature, it->second.kept)) return it->second.composed;
  }
  const std::lock_guard lock(previous_mutex_);
  const auto it = previous_.find(id);
  if (it != previous_.end() && begins_with(it->second.signature, it->second.kept)) return it->second.composed;
  return nullptr;
}

namespace {

// Line by line, what the frames show: text offsets are left out, since a frame whose text only moved
// draws the same.
bool same_lines(const FrameText& a, const FrameText& b) {
  if (a.lines.size() != b.lines.size()) return false;
  const auto near = [](double x, double y) { return std::abs(x - y) < 1e-9; };
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const Line& la = a.lines[i];
    const Line& lb = b.lines[i];
    if (!near(la.baseline, lb.baseline) || !near(la.left, lb.left) || !near(la.end_x, lb.end_x) ||
        la.keep_violation != lb.keep_violation || la.glyphs.size() != lb.glyphs.size())
      return false;
    for (std::size_t g = 0; g < la.glyphs.size(); ++g) {
      const PlacedGlyph& ga = la.glyphs[g];
      const PlacedGlyph& gb = lb.glyphs[g];
      if (ga.gid != gb.gid || ga.style != gb.style || !near(ga.x, gb.x) || !near(ga.y, gb.y)) return false;
    }
  }
  return true;
}

bool same_decos(const FrameText& a, const FrameText& b) {
  if (a.decos.size() != b.decos.size()) return false;
  for (std::size_t i = 0; i < a.decos.size(); ++i) {
    const Deco& da = a.decos[i];
    const Deco& db = b.decos[i];
    if (da.color != db.color || da.rect.x0 != db.rect.x0 || da.rect.y0 != db.rect.y0 || da.rect.x1 != db.rect.x1 ||
        da.rect.y1 != db.rect.y1 || da.tint != db.tint)
      return false;
  }
  return true;
}

// Whether two frames' table fragments draw alike. A fragment taken over from the earlier composition
// shares its cells and strokes, so the comparison is one pointer each; fragments made again are
// compared by value. The marker's offset takes no part: an edit before the table moves it without
// changing what the fragment shows.
bool same_tables(const std::vector<table::TableFrag>& a, const std::vector<table::TableFrag>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const table::TableFrag& ta = a[i];
    const table::TableFrag& tb = b[i];
    if (ta.table != tb.table || ta.line != tb.line || ta.column != tb.column || ta.first != tb.first ||
        ta.last != tb.last || !(ta.bounds == tb.bounds) || !(ta.strokes == tb.strokes) || !(ta.cells == tb.cells))
      return false;
  }
  return true;
}

// Whether a style index that both compositions use means the same style in both: the shorter list
// of run styles begins the longer (a recomposition adds the styles it meets after the earlier ones).
bool same_style_indices(const std::vector<RunStyle>& a, const std::vector<RunStyle>& b) {
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin());
}

bool same_notes(const std::vector<PlacedNote>& a, const std::vector<PlacedNote>& b);

// Whether two frames draw alike, their style indices meaning the same styles: lines, decorations,
// table fragments and footnotes. A frame holding anchored objects never does (the objects are drawn
// from the document's items, which the composition does not hold).
bool same_shown(const FrameText& a, const FrameText& b) {
  if (!a.objects.empty() || !b.objects.empty()) return false;
  // One frame of a block both compositions share, its values finite (a frame without a digest holds
  // a NaN or an infinity and counts as changed even against itself).
  if (&a == &b && a.digest.value) return true;
  return same_tables(a.tables, b.tables) && same_notes(a.notes, b.notes) &&
         ((a.digest.value && b.digest.value && *a.digest.value == *b.digest.value) ||
          (same_lines(a, b) && same_decos(a, b)));
}

// Whether two notes' texts draw alike: the first frame of each, the one drawn at the note's place.
// A note set again with its earlier text shares it, so the comparison is one pointer.
bool same_note_text(const ComposedRef& a, const ComposedRef& b) {
  if (a == b) return true;
  const bool draws_a = a && !a->frames.empty(), draws_b = b && !b->frames.empty();
  if (!draws_a || !draws_b) return draws_a == draws_b;
  return same_style_indices(a->run_styles, b->run_styles) && same_shown(a->frames.unmoved(0), b->frames.unmoved(0));
}

// Whether two frames' footnotes draw alike: each note's label, place, area and column, and its
// text. Their indexes in the story take no part: a reference added before them moves those without
// changing what they show.
bool same_notes(const std::vector<PlacedNote>& a, const std::vector<PlacedNote>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const PlacedNote& na = a[i];
    const PlacedNote& nb = b[i];
    if (na.label != nb.label || !(na.origin == nb.origin) || !(na.rect == nb.rect) || na.column != nb.column ||
        na.cell != nb.cell || !same_note_text(na.composed, nb.composed))
      return false;
  }
  return true;
}

}  // namespace

bool notes_drawn_alike(const std::vector<PlacedNote>& before, const std::vector<PlacedNote>& after) {
  return same_notes(before, after);
}

std::vector<ItemId> Cache::changed_frames(const ComposedStory& before, const ComposedStory& after) {
  std::vector<ItemId> out;
  const bool same_styles = same_style_indices(before.run_styles, after.run_styles);
  // Frames are matched by id; in the same place in both lists (the thread unchanged) at once.
  // What the frames show is read as set, not moved: text offsets take no part.
  std::unordered_map<ItemId, const FrameText*> by_id;
  const auto earlier = [&](std::size_t i, ItemId id) -> const FrameText* {
    if (i < before.frames.size() && before.frames.unmoved(i).frame == id) return &before.frames.unmoved(i);
    if (by_id.empty())
      for (std::size_t k = 0; k < before.frames.size(); ++k)
        by_id.try_emplace(before.frames.unmoved(k).frame, &before.frames.unmoved(k));
    const auto it = by_id.find(id);
    return it == by_id.end() ? nullptr : it->second;
  };
  bool same_thread = before.frames.size() == after.frames.size();
  for (std::size_t i = 0; i < after.frames.size(); ++i) {
    const FrameText& f = after.frames.unmoved(i);
    const FrameText* old = earlier(i, f.frame);
    same_thread = same_thread && i < before.frames.size() && old == &before.frames.unmoved(i);
    // Equal digests mean equal lines and decorations bit for bit; digests that differ (or are
    // missing) leave the value comparison, whose tolerance may still find the frames alike, to
    // decide. A frame both share (taken over after the edit) is compared no further.
    if (!old || !same_styles || !same_shown(*old, f)) out.push_back(f.frame);
  }
  if (!same_thread) {
    std::unordered_set<ItemId> now;
    for (std::size_t i = 0; i < after.frames.size(); ++i) now.insert(after.frames.unmoved(i).frame);
    for (std::size_t i = 0; i < before.frames.size(); ++i)
      if (!now.contains(before.frames.unmoved(i).frame)) out.push_back(before.frames.unmoved(i).frame);
  }
  return out;
}

// Whatever the indexes read of the document beyond the compositions, which the stories, spreads and
// styles decide: the text variables (running headers), the sections (page names) and the numbered
// lists (continued counts).
struct Cache::IndexState {
  std::vector<std::pair<StoryId, Shared<Story>>> stories;
  std::vector<std::uint64_t> revs;
  SharedVector<Shared<Spread>> spreads;
  Shared<styles::Styles> styles;
  std::vector<TextVariable> variables;
  std::vector<Section> sections;
  std::vector<NumberedList> lists;

  explicit IndexState(const Document& document)
      : spreads(document.spreads),
        styles(document.styles),
        variables(document.text_variables),
        sections(document.sections),
        lists(document.settings.lists) {
    stories.reserve(document.stories.size());
    revs.reserve(document.stories.size());
    for (const auto& [id, story] : document.stories) {
      stories.emplace_back(id, story);
      revs.push_back(story ? story->rev : 0);
    }
  }

  bool holds(const Document& document) const {
    if (document.stories.size() != stories.size() || !same_spread_records(spreads, document.spreads) ||
        styles.get() != document.styles.get())
      return false;
    std::size_t i = 0;
    for (const auto& [id, story] : document.stories) {
      if (stories[i].first != id || stories[i].second.get() != story.get() || revs[i] != (story ? story->rev : 0))
        return false;
      ++i;
    }
    return variables == document.text_variables && sections == document.sections && lists == document.settings.lists;
  }
};

template <class Index, class Build>
std::shared_ptr<const Index> Cache::slot_index(Slot<Index>& slot, const Document& document, Build&& build) {
  std::shared_ptr<const IndexState> state;
  std::shared_ptr<const Index> index;
  {
    const std::lock_guard lock(slot.mutex);
    state = slot.state;
    index = slot.index;
  }
  if (state && state->holds(document)) return index;
  state.reset();
  index.reset();
  auto fresh = std::make_shared<const IndexState>(document);
  std::shared_ptr<const Index> built = build();
  const std::lock_guard lock(slot.mutex);
  slot.state = std::move(fresh);
  slot.index = built;
  return built;
}

template <class Index>
std::optional<std::shared_ptr<const Index>> Cache::slot_held(Slot<Index>& slot, const Document& document) {
  std::shared_ptr<const IndexState> state;
  std::shared_ptr<const Index> index;
  {
    const std::lock_guard lock(slot.mutex);
    state = slot.state;
    index = slot.index;
  }
  if (!state || !state->holds(document)) return std::nullopt;
  return index;
}

std::optional<std::shared_ptr<const vars::RunningIndex>> Cache::held_running_index(const Document& document) {
  if (!builders_.running) return std::shared_ptr<const vars::RunningIndex>();
  return slot_held(running_slot_, document);
}

std::optional<std::shared_ptr<const xref::XrefIndex>> Cache::held_xref_index(const Document& document) {
  if (!builders_.xrefs) return std::shared_ptr<const xref::XrefIndex>();
  return slot_held(xref_slot_, document);
}

std::shared_ptr<const vars::RunningIndex> Cache::running_index(const Document& document) {
  if (!builders_.running) return nullptr;
  // The builders compose through this cache, never asking for an index themselves, so building
  // cannot come back here.
  return slot_index(running_slot_, document, [&] {
    return builders_.running(document, [&](StoryId s) { return get(document, s); },
                             [&](StoryId s) { return get_plain(document, s); });
  });
}

Cache::RunningInPart Cache::running_index_in_part(const Document& document,
                                                  const std::function<Through(StoryId)>& through) {
  if (!builders_.running) return {};
  if (std::optional<std::shared_ptr<const vars::RunningIndex>> whole = slot_held(running_slot_, document))
    return {std::move(*whole), std::nullopt};
  if (std::optional<RunningInPart> part = held_running_in_part(document)) return *part;
  if (builders_.running_in_part) {
    auto fresh = std::make_shared<const IndexState>(document);
    std::optional<std::uint64_t> below;
    std::shared_ptr<const vars::RunningIndex> built = builders_.running_in_part(
        document,
        [&](StoryId s) -> std::pair<ComposedRef, std::size_t> {
          Through t = through(s);
          return {std::move(t.composed), t.exact};
        },
        [&](StoryId s) { return get_plain(document, s); }, below);
    if (built && below) {
      const std::lock_guard lock(running_part_slot_.mutex);
      running_part_slot_.state = std::move(fresh);
      running_part_slot_.index = built;
      running_part_below_ = below;
      return {std::move(built), below};
    }
    // Every composition was whole: the whole index itself, kept as such.
    if (built) {
      const std::lock_guard lock(running_slot_.mutex);
      running_slot_.state = std::move(fresh);
      running_slot_.index = built;
      return {std::move(built), std::nullopt};
    }
  }
  return {running_index(document), std::nullopt};
}

std::optional<Cache::RunningInPart> Cache::held_running_in_part(const Document& document) {
  if (std::optional<std::shared_ptr<const vars::RunningIndex>> whole = held_running_index(document))
    return RunningInPart{std::move(*whole), std::nullopt};
  std::shared_ptr<const IndexState> state;
  RunningInPart out;
  {
    const std::lock_guard lock(running_part_slot_.mutex);
    state = running_part_slot_.state;
    out = {running_part_slot_.index, running_part_below_};
  }
  if (!state || !state->holds(document)) return std::nullopt;
  return out;
}

std::shared_ptr<const vars::RunningIndex> Cache::running_for_page(const Document& document,
                                                                  std::optional<std::uint64_t> page) {
  if (!builders_.running) return nullptr;
  if (page) {
    if (std::optional<std::shared_ptr<const vars::RunningIndex>> whole = slot_held(running_slot_, document))
      return std::move(*whole);
    if (std::optional<RunningInPart> part = held_running_in_part(document); part && part->below && *page < *part->below)
      return std::move(part->index);
  }
  return running_index(document);
}

std::shared_ptr<const xref::XrefIndex> Cache::xref_index(const Document& document) {
  if (!builders_.xrefs) return nullptr;
  return slot_index(xref_slot_, document, [&] {
    return builders_.xrefs(document, [&](StoryId s) { return get(document, s); },
                           [&](StoryId s) { return get_plain(document, s); });
  });
}

std::size_t Cache::plain_through(std::size_t through, std::size_t frames) {
  return std::min(frames, through + kThroughSlack);
}

std::optional<Cache::PartIndex> Cache::xref_index_through(const Document& document, StoryId id, std::size_t through) {
  const Story* story = document.story(id);
  if (!story || !builders_.xrefs) return std::nullopt;
  const std::size_t frames = story->frames.size();
  const std::size_t plain_frames = plain_through(through, frames);
  ComposedRef part = get_keyed(document, id, std::nullopt, true, nullptr, plain_frames, Lookup::compose);
  if (!part) return std::nullopt;
  // The plain composition's frames that are its whole one's: every one when it goes through the thread.
  const std::size_t exact = plain_frames >= frames ? part->frames.size()
                                                   : std::min(part->frames.size(), plain_frames - kThroughSlack);
  const std::uint64_t reach = vars::Placer(document, *part).reach(exact);
  PartIndex out;
  std::shared_ptr<const xref::XrefIndex> built = builders_.xrefs(
      document, [&](StoryId s) { return get(document, s); },
      [&](StoryId s) { return s == id ? part : get_plain(document, s); });
  if (!built) return std::nullopt;
  // The story's anchors past those frames, set further on or not at all (the k-th record's marker is
  // the k-th): those whose markers the text those frames set does not hold whole.
  xref::XrefIndex index = *built;
  const std::string_view text = std::string_view(story->text).substr(0, std::min<std::uint64_t>(reach, story->text.size()));
  for (std::size_t k = qv::story::count_char(text, qv::story::ANCHOR_MARK); k < story->anchors.size(); ++k)
    if (story->anchors[k]) out.unplaced.push_back(story->anchors[k]->id);
  std::ranges::sort(out.unplaced);
  // An id held by an anchor placed in the frames too is unplaced all the same: which one the whole
  // index keeps depends on the story order and on the frames past these.
  for (const std::uint64_t a : out.unplaced) index.pages.erase(a);
  out.index = std::make_shared<const xref::XrefIndex>(std::move(index));
  return out;
}

std::shared_ptr<const ListStarts> Cache::list_starts(const Document& document) {
  const auto& lists = document.settings.lists;
  if (std::none_of(lists.begin(), lists.end(), [](const NumberedList& l) { return l.continue_across_stories; }))
    return nullptr;
  return slot_index(lists_slot_, document,
                    [&] { return std::make_shared<const ListStarts>(ListStarts::build(document)); });
}

Shared<Story> Cache::written_story(Kept& kept) {
  if (kept.text == KeptText::kept) return nullptr;
  return std::move(kept.story);
}

void Cache::each_kept_story(const std::function<void(const Shared<Story>&)>& f) const {
  {
    // Both maps at once, as an insertion moves an entry from one to the other: each is seen once.
    const std::lock_guard lock(entries_mutex_);
    const std::lock_guard previous_lock(previous_mutex_);
    for (const auto& [key, e] : entries_) f(e.kept.story);
    for (const auto& [id, p] : previous_) f(p.kept.story);
  }
  // The slots' locks, which their lookups take, are not mutable; nothing here is changed under them.
  const auto slot_stories = [&](auto& slot) {
    const std::lock_guard lock(slot.mutex);
    if (slot.state)
      for (const auto& [id, kept] : slot.state->stories) f(kept);
  };
  slot_stories(const_cast<Slot<vars::RunningIndex>&>(running_slot_));
  slot_stories(const_cast<Slot<vars::RunningIndex>&>(running_part_slot_));
  slot_stories(const_cast<Slot<xref::XrefIndex>&>(xref_slot_));
  slot_stories(const_cast<Slot<ListStarts>&>(lists_slot_));
}

void Cache::each_kept(const std::function<void(Kept&)>& f) {
  // Both maps at once: a lookup composing on another thread meanwhile may insert its entry, moving
  // the one it replaces to `previous_`, and a note of a write taken twice would misplace the stretch
  // it reads as it was.
  const std::lock_guard lock(entries_mutex_);
  const std::lock_guard previous_lock(previous_mutex_);
  for (auto& [key, e] : entries_) f(e.kept);
  for (auto& [id, p] : previous_) f(p.kept);
}

std::optional<Cache::TextWrite> Cache::begin_text_write(const Story& story) {
  {
    const std::lock_guard lock(gate_mutex_);
    if (writer_ || readers_ != 0) return std::nullopt;
    for (const Composing* c : composing_)
      if (reads_text(*c, story)) return std::nullopt;
    writer_ = std::this_thread::get_id();
  }
  TextWrite out;
  std::vector<const Story*> sharing;
  const auto count = [&](const Shared<Story>& kept) {
    if (!kept) return;
    if (kept.get() == &story) {
      ++out.story;
    } else if (kept->text.shares_with(story.text) &&
               std::find(sharing.begin(), sharing.end(), kept.get()) == sharing.end()) {
      sharing.push_back(kept.get());
    }
  };
  each_kept_story(count);
  out.sharing = static_cast<long>(sharing.size());
  return out;
}

void Cache::text_written(const Story& story, std::size_t at, std::size_t removed, std::size_t inserted) {
  const auto note = [&](Kept& k) {
    if (!k.story) return;
    if (k.story.get() == &story && k.text == KeptText::kept) {
      k.text = KeptText::written;
      k.written_at = at;
      k.written_removed = removed;
      k.written_inserted = inserted;
    } else if (k.story.get() != &story && k.text == KeptText::written && k.story->text.shares_with(story.text)) {
      // An earlier state written over before, whose text this write reaches again (a second key
      // before that state's composition was replaced): it reads as composed through one stretch
      // spanning both writes and what lies between them, in the text between the writes [lo, hi).
      const std::size_t lo = std::min(k.written_at, at);
      const std::size_t hi = std::max(k.written_at + k.written_inserted, at + removed);
      k.written_at = lo;
      k.written_removed = hi - lo - k.written_inserted + k.written_removed;
      k.written_inserted = hi - lo - removed + inserted;
    } else if (k.story.get() == &story || k.story->text.shares_with(story.text)) {
      k.text = KeptText::lost;
    }
  };
  each_kept(note);
  end_text_write();
}

void Cache::end_text_write() {
  {
    const std::lock_guard lock(gate_mutex_);
    if (!writer_ || *writer_ != std::this_thread::get_id()) return;
    writer_.reset();
  }
  gate_changed_.notify_all();
}

bool Cache::give_text_back(const Story& story, const std::function<void()>& give_back) {
  bool held = false;
  {
    const std::lock_guard lock(gate_mutex_);
    if (!writer_ || *writer_ != std::this_thread::get_id()) {
      // A composition under way may have set out from any state of the text given back.
      if (writer_ || readers_ != 0 || !composing_.empty()) return false;
      writer_ = std::this_thread::get_id();
      held = true;
    }
  }
  give_back();
  const auto note = [&](Kept& k) {
    if (k.story.get() == &story && k.text == KeptText::written) k.text = KeptText::kept;
  };
  each_kept(note);
  if (held) end_text_write();
  return true;
}

long Cache::story_holds(const Story& story) const {
  long n = 0;
  each_kept_story([&](const Shared<Story>& kept) { n += kept.get() == &story ? 1 : 0; });
  return n;
}

std::size_t Cache::size() const {
  const std::lock_guard lock(entries_mutex_);
  return entries_.size();
}

std::size_t Cache::previous_size() const {
  const std::lock_guard lock(previous_mutex_);
  return previous_.size();
}

}  // namespace qv::compose::cache
