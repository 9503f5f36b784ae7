#pragma once
// A string or vector that takes a new stamp whenever it may change: the write barrier behind a
// story's edit journal (Story::journal). Reading works as on the container itself (every const
// member is there, and the value binds to a const reference of it); every non-const member takes a
// new stamp from the process-wide counter before it hands out write access. So two values with one
// stamp hold the same content: a copy keeps the stamp of what it copied, a value moved from takes a
// new one, and no two values that were ever written get the same one.
//
// The content is shared between copies and copied on the first write (as make_mut does for a
// document's parts): a story copied to be edited shares its text, formats and runs with the
// document it came from, and only what the edit writes is copied, once. A text edit that writes a
// shared text builds the new one in a single pass (replace_untracked) instead of copying the whole
// text and then moving its tail, or writes in place the copy of a long text made ahead of it
// (detail::copy_text_ahead below). The paragraph formats are a BlockList, whose copy shares its blocks
// in turn, so writing them copies the blocks written.
//
// What the barrier cannot see: a non-const reference to the underlying container taken from the
// value (`std::string& s = story.text.untracked()`, a function taking `std::vector<CharRun>&`). Code
// that writes through one takes a new stamp first (touch()), or writes inside an edit that stamps
// the value anew when it ends (Story's own edits). A const reference to the content taken before a
// write may go on showing the content from before: a write to a shared content gives this value a
// new one.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qv {

namespace detail {
// A stamp no value has had before: the next of a block of stamps the calling thread took from one
// process-wide atomic counter (only uniqueness matters: stamps are never ordered). Never 0.
std::uint64_t next_stamp() noexcept;

// Copies of a long text made ahead of its next edit (doc/story/text_ahead.cpp). While an old state
// of the document lives (the undo step, the canvas's picture of it), an edit cannot write the text
// it shares in place: it must build a text of its own, a whole copy, which for a long story is most
// of a keystroke. So once the engine has run a command it asks for a copy of the text the caret is
// in, which one thread of the process makes meanwhile; the keystroke that then writes that text
// takes the copy and writes it in place.
//
// The copy may be made in the shape the next keystroke is expected to leave: the text from the
// caret on standing `growth` bytes further on (a letter typed: one; a Backspace: minus one). A
// keystroke at the caret that adds that many bytes then writes only what it types; any other edit
// has the copy made into its result from the text it was copied from, each byte written once.
//
// The copy is keyed by the address of the content it was made from, which the slot holds on to: the
// address cannot be reused while the slot names it, and a content someone else shares is never
// written in place (every write first asks sole()) but under a grant (TextWriteInPlace below), which
// lets the slot's copy go first, so a content at that address is the one copied.
//
// Asks for a copy of `source` (replacing a copy made or asked for another text), shaped for an edit
// at `caret` growing the text by `growth` bytes (0: the text as it is); nothing when that one is made
// or asked for already.
void copy_text_ahead(std::shared_ptr<const std::string> source, std::size_t caret = 0, std::ptrdiff_t growth = 0);
// The copy made of the content at `source`, when it is ready, for the edit replacing `removed` bytes
// at `at` with `added` bytes: the caller's alone from then on, holding the edit's result but for the
// `added` bytes at `at`, which the caller writes. Whatever the shape the copy was made in, each byte
// of it is written at most once on the way (an edit in that shape writes none). Null when there is
// none (none asked for, or one for another text: the caller copies for itself); a copy of this
// content under way is waited for, as it ends sooner than one the caller would begin.
std::shared_ptr<std::string> take_text_copy(const std::string* source, std::size_t at, std::size_t removed,
                                            std::size_t added) noexcept;
// The same as the content is, for a write that is no replacement.
std::shared_ptr<std::string> take_text_copy(const std::string* source) noexcept;
// Waits until the copy asked for last is made; the address of the copy, null when none is held
// (tests).
const std::string* wait_text_copy();
// How many copies made in an edit's shape (a growth other than 0) have been taken by the edit that
// shape expects, writing none of the text's bytes, in this process (tests).
std::size_t shaped_copies_taken() noexcept;
// Texts shorter than this are copied on the spot: their copy costs less than the hand-over.
inline constexpr std::size_t kCopyAheadFrom = 256 * 1024;
// Drops the copy made or asked for of the content at `source`, once a copy of it under way is done:
// the slot then holds nothing of that content and reads none of it.
void drop_text_copy(const std::string* source) noexcept;

// A write in place granted to one text content that one other value shares: the engine's undo step
// of a keystroke holds the document from before it, whose story is the only other holder, and keeps
// what the write took out instead of the whole text from before. While a grant is set on the calling
// thread (text_write_in_place), the first replacement of that content by a value that shares it with
// exactly one other writes it in place and notes here how to give it back: `added` bytes at `at` were
// `removed`. The other holder then shows the written text until the bytes are given back
// (Tracked::give_back).
//
// Further values may hold the content when whoever keeps them knows they do and reads none of them
// as a text of its own any more (the composition cache's earlier stories): `holders` counts every
// value the content may be held by, the two above included. Right after the write, `after_write`
// (when set) is called with `context` and the grant, on the writing thread, before anything else
// can read the content: whoever keeps such values learns there what they show now.
struct TextWriteInPlace {
  const std::string* content = nullptr;
  long holders = 2;
  void (*after_write)(void* context, const TextWriteInPlace& grant) = nullptr;
  void* context = nullptr;
  bool written = false;
  // Why a write of that content asked for was not made in place (none while none was refused).
  const char* refused = nullptr;
  std::size_t at = 0;
  std::size_t added = 0;
  std::string removed;
};
// The grant of the calling thread, null for none.
TextWriteInPlace*& text_write_in_place() noexcept;
}  // namespace detail

template <class Base>
class Tracked {
 public:
  using value_type = typename Base::value_type;
  using size_type = typename Base::size_type;
  using difference_type = typename Base::difference_type;
  using const_iterator = typename Base::const_iterator;
  using iterator = typename Base::iterator;
  using const_reference = typename Base::const_reference;
  using reference = typename Base::reference;
  static constexpr bool kText = std::is_same_v<Base, std::string>;
  // A list held in shared blocks (doc/story/block_list.hpp): copying it copies its block pointers,
  // and a replacement writes only the blocks it reaches.
  static constexpr bool kBlocked = requires { Base::kBlocked; };

  Tracked() = default;
  // Made as the container would be from these arguments (explicit where the container's own
  // constructor is).
  template <class A>
    requires(!std::is_same_v<std::remove_cvref_t<A>, Tracked> && std::is_constructible_v<Base, A>)
  explicit(!std::is_convertible_v<A, Base>) Tracked(A&& a) : p_(std::make_shared<Base>(std::forward<A>(a))) {}
  template <class A, class B, class... R>
    requires std::is_constructible_v<Base, A, B, R...>
  Tracked(A&& a, B&& b, R&&... r)
      : p_(std::make_shared<Base>(std::forward<A>(a), std::forward<B>(b), std::forward<R>(r)...)) {}
  Tracked(std::initializer_list<value_type> list) : p_(std::make_shared<Base>(list)) {}
  // A copy shares the content until one of the two writes it.
  Tracked(const Tracked& o) noexcept : p_(o.p_), stamp_(o.stamp_) {}
  Tracked(Tracked&& o) noexcept : p_(std::move(o.p_)), stamp_(o.stamp_) { o.touch(); }
  ~Tracked() = default;

  Tracked& operator=(const Tracked& o) noexcept {
    p_ = o.p_;
    stamp_ = o.stamp_;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    if (this != &o) {
      p_ = std::move(o.p_);
      stamp_ = o.stamp_;
      o.touch();
    }
    return *this;
  }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Tracked>)
  Tracked& operator=(T&& value) {
    touch();
    if (sole()) {
      *p_ = std::forward<T>(value);
    } else {
      p_ = std::make_shared<Base>();
      *p_ = std::forward<T>(value);
    }
    return *this;
  }
  Tracked& operator=(std::initializer_list<value_type> list) {
    touch();
    p_ = std::make_shared<Base>(list);
    return *this;
  }

  // The content as the container itself (where the container's own type must be named, as in ?:).
  const Base& get() const noexcept { return p_ ? *p_ : empty_content(); }
  operator const Base&() const noexcept { return get(); }
  operator std::string_view() const noexcept
    requires kText
  {
    return get();
  }
  // Has a copy of this text made ahead of its next write (detail::copy_text_ahead), when it is long:
  // the write that must copy it, because another value shares it, then takes that copy instead.
  // Shaped for an edit at `caret` that grows the text by `growth` bytes, when given.
  void copy_ahead(std::size_t caret = 0, std::ptrdiff_t growth = 0) const
    requires kText
  {
    if (copies_ahead()) detail::copy_text_ahead(p_, caret, growth);
  }
  // Whether the two hold one content, not only equal ones: nothing to compare then.
  bool shares_with(const Tracked& o) const noexcept { return p_ == o.p_; }
  // The stamp of the current content.
  std::uint64_t stamp() const noexcept { return stamp_; }
  // A new stamp, for a change made through a reference the barrier does not see.
  void touch() noexcept { stamp_ = detail::next_stamp(); }
  // Write access without a new stamp, for an edit that stamps the value itself when it is done; the
  // content is copied first when another value shares it.
  Base& untracked() { return own(); }
  void set_stamp(std::uint64_t s) noexcept { stamp_ = s; }
  // `removed` elements at `at` give way to `added`, without a new stamp (as untracked()). On a
  // content another value shares, the new content is built in one pass from the old one's ends and
  // `added`, so an edit of a long text shared with the document before it copies it once.
  void replace_untracked(size_type at, size_type removed, std::span<const value_type> added) {
    if constexpr (kBlocked) {
      own().replace(at, removed, added);
    } else if (sole()) {
      if constexpr (kText) {
        p_->replace(at, removed, added.data(), added.size());
      } else {
        const auto from = p_->begin() + static_cast<difference_type>(at);
        p_->erase(from, from + static_cast<difference_type>(removed));
        p_->insert(p_->begin() + static_cast<difference_type>(at), added.begin(), added.end());
      }
    } else {
      if constexpr (kText) {
        if (write_in_place(at, removed, added)) return;
        if (std::shared_ptr<Base> ahead = copies_ahead() ? detail::take_text_copy(p_.get(), at, removed, added.size())
                                                         : nullptr) {
          std::copy(added.begin(), added.end(), ahead->begin() + static_cast<difference_type>(at));
          p_ = std::move(ahead);
          return;
        }
      }
      const Base& old = get();
      auto next = std::make_shared<Base>();
      const size_type size = old.size() - removed + added.size();
      next->reserve(size >= kRoomFrom ? size + size / 16 : size);
      if constexpr (kText) {
        // Appended from pointers: a string inserting from the span's iterators builds a string of them first.
        next->append(old, 0, at).append(added.data(), added.size()).append(old, at + removed, Base::npos);
      } else {
        next->insert(next->end(), old.begin(), old.begin() + static_cast<difference_type>(at));
        next->insert(next->end(), added.begin(), added.end());
        next->insert(next->end(), old.begin() + static_cast<difference_type>(at + removed), old.end());
      }
      p_ = std::move(next);
    }
  }

  // Gives back the bytes a granted write in place took out (detail::TextWriteInPlace) to this value,
  // the other holder of the content written, keeping its stamp: in place when no other value holds
  // the content any more, else into a content of its own.
  void give_back(size_type at, size_type added, std::string_view removed)
    requires kText
  {
    if (sole()) {
      p_->replace(at, added, removed);
      return;
    }
    auto back = std::make_shared<Base>();
    const Base& now = get();
    back->reserve(now.size() - added + removed.size());
    back->append(now, 0, at).append(removed).append(now, at + added, Base::npos);
    p_ = std::move(back);
  }
  // How many values hold this content (0 for none written).
  long holders() const noexcept { return p_.use_count(); }

  // ---- Reads ----
#define QV_TRACKED_READ(name) \
  template <class... A>       \
  decltype(auto) name(A&&... a) const { return get().name(std::forward<A>(a)...); }
  QV_TRACKED_READ(size)
  QV_TRACKED_READ(length)
  QV_TRACKED_READ(empty)
  QV_TRACKED_READ(capacity)
  QV_TRACKED_READ(find)
  QV_TRACKED_READ(rfind)
  QV_TRACKED_READ(find_first_of)
  QV_TRACKED_READ(find_last_of)
  QV_TRACKED_READ(find_first_not_of)
  QV_TRACKED_READ(find_last_not_of)
  QV_TRACKED_READ(substr)
  QV_TRACKED_READ(compare)
  QV_TRACKED_READ(starts_with)
  QV_TRACKED_READ(ends_with)
  QV_TRACKED_READ(contains)
  QV_TRACKED_READ(c_str)
  QV_TRACKED_READ(cbegin)
  QV_TRACKED_READ(cend)
  QV_TRACKED_READ(crbegin)
  QV_TRACKED_READ(crend)
#undef QV_TRACKED_READ
  decltype(auto) operator[](size_type i) const { return get()[i]; }
  decltype(auto) at(size_type i) const { return get().at(i); }
  decltype(auto) front() const { return get().front(); }
  decltype(auto) back() const { return get().back(); }
  auto data() const { return get().data(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  auto rbegin() const { return get().rbegin(); }
  auto rend() const { return get().rend(); }

  // ---- Writes: each takes a new stamp first ----
  decltype(auto) operator[](size_type i) { touch(); return own()[i]; }
  decltype(auto) at(size_type i) { touch(); return own().at(i); }
  decltype(auto) front() { touch(); return own().front(); }
  decltype(auto) back() { touch(); return own().back(); }
  auto data() { touch(); return own().data(); }
  auto begin() { touch(); return own().begin(); }
  auto end() { touch(); return own().end(); }
  auto rbegin() { touch(); return own().rbegin(); }
  auto rend() { touch(); return own().rend(); }
  template <class... A>
  decltype(auto) assign(A&&... a) { touch(); return own().assign(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) insert(A&&... a) { touch(); return own().insert(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) emplace(A&&... a) { touch(); return own().emplace(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) erase(A&&... a) { touch(); return own().erase(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) push_back(A&&... a) { touch(); return own().push_back(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) emplace_back(A&&... a) { touch(); return own().emplace_back(std::forward<A>(a)...); }
  void pop_back() { touch(); own().pop_back(); }
  template <class... A>
  decltype(auto) resize(A&&... a) { touch(); return own().resize(std::forward<A>(a)...); }
  void reserve(size_type n) { own().reserve(n); }
  void shrink_to_fit() { own().shrink_to_fit(); }
  void clear() noexcept {
    touch();
    p_.reset();
  }
  void swap(Tracked& o) noexcept {
    p_.swap(o.p_);
    std::swap(stamp_, o.stamp_);
  }
  void swap(Base& o) { touch(); own().swap(o); }
  // Strings only (never instantiated for a vector).
  template <class... A>
  decltype(auto) append(A&&... a) { touch(); return own().append(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) replace(A&&... a) { touch(); return own().replace(std::forward<A>(a)...); }
  template <class T>
  Tracked& operator+=(T&& v) { touch(); own() += std::forward<T>(v); return *this; }

  friend bool operator==(const Tracked& a, const Tracked& b) { return a.p_ == b.p_ || a.get() == b.get(); }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Tracked> && requires(const Base& c, const T& t) { c == t; })
  friend bool operator==(const Tracked& a, const T& b) {
    return a.get() == b;
  }
  // A text joins strings and prints as the string it holds.
  friend Base operator+(const Base& a, const Tracked& b)
    requires kText
  {
    return a + b.get();
  }
  friend Base operator+(const Tracked& a, const Base& b)
    requires kText
  {
    return a.get() + b;
  }
  friend Base operator+(const value_type* a, const Tracked& b)
    requires kText
  {
    return a + b.get();
  }
  friend Base operator+(const Tracked& a, const value_type* b)
    requires kText
  {
    return a.get() + b;
  }
  template <class Out>
    requires(kText && requires(Out& o, const Base& c) { o << c; })
  friend Out& operator<<(Out& out, const Tracked& t) {
    out << t.get();
    return out;
  }

 private:
  // A copy of a long text or list keeps room to grow by a sixteenth: a value is copied to be edited,
  // and without that room the first insertion into the copy would allocate and copy the whole
  // content a second time.
  static constexpr std::size_t kRoomFrom = 1024;

  static Base copy_with_room(const Base& o) {
    if (kBlocked || o.size() < kRoomFrom) return o;
    Base b;
    b.reserve(o.size() + o.size() / 16);
    b.insert(b.end(), o.begin(), o.end());
    return b;
  }

  static const Base& empty_content() noexcept {
    static const Base e;
    return e;
  }

  // Whether this value holds a content no other value shares, so that it may write it in place. The
  // pointer belongs to this value's thread; other holders may drop their copies at any moment, and
  // the fence after reading a count of 1 orders their last reads before our writes.
  bool sole() const noexcept {
    if (!p_ || p_.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  // The content, this value's alone: copied first when another value shares it, made when there is
  // none.
  Base& own() {
    if (sole()) return *p_;
    if constexpr (kText) {
      if (std::shared_ptr<Base> ahead = copies_ahead() ? detail::take_text_copy(p_.get()) : nullptr) {
        p_ = std::move(ahead);
        return *p_;
      }
    }
    p_ = p_ ? std::make_shared<Base>(copy_with_room(*p_)) : std::make_shared<Base>();
    return *p_;
  }

  // The write in place the calling thread's grant allows, when it is for this content and its other
  // holders are those the grant was made for: a copy made ahead of it is let go
  // first (it would read the content while it is written).
  bool write_in_place(size_type at, size_type removed, std::span<const value_type> added)
    requires kText
  {
    detail::TextWriteInPlace* g = detail::text_write_in_place();
    if (!g || g->written || g->content != p_.get() || !p_) return false;
    // A text without room for what the write adds would be moved whole into new storage here (one
    // an undo rebuilt has none): the edit copies instead, into the copy made ahead of it if there is
    // one, which has room, and the next write goes there.
    if (p_->size() - removed + added.size() > p_->capacity()) {
      g->refused = "the text has no room to grow";
      return false;
    }
    if (p_.use_count() > g->holders) detail::drop_text_copy(p_.get());
    if (p_.use_count() != g->holders) {
      g->refused = "the text is shared";
      return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    g->removed.assign(*p_, at, removed);
    p_->replace(at, removed, added.data(), added.size());
    g->at = at;
    g->added = added.size();
    g->written = true;
    if (g->after_write) g->after_write(g->context, *g);
    return true;
  }

  // Whether this is a text long enough to be copied ahead of its next write: only such a text is ever
  // asked for, so only its writes look for a copy made ahead. A shorter one is copied on the spot.
  bool copies_ahead() const noexcept {
    if constexpr (kText) {
      return p_ && p_->size() >= detail::kCopyAheadFrom;
    } else {
      return false;
    }
  }

  // Null for an empty content no one has written.
  std::shared_ptr<Base> p_;
  std::uint64_t stamp_ = detail::next_stamp();
};

template <class Base>
void swap(Tracked<Base>& a, Tracked<Base>& b) noexcept {
  a.swap(b);
}

}  // namespace qv
