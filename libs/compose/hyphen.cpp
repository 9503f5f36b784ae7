#include "compose/hyphen.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>

#include "base/utf8.hpp"
#include "compose/detail/casing.hpp"
#include "compose/detail/hyphen_data.hpp"
#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"

namespace qv::hyphen {
namespace {

// The loaded pattern sets, each made on first use by a word of its language (a thread-safe static) and
// read-only from then on: English text never loads the Spanish or Portuguese machine.
const detail::PatternSet* patterns(Lang lang) {
  switch (lang) {
    case Lang::portuguese: {
      static const auto set = detail::load_machine(detail::pattern_machine(Lang::portuguese));
      return set.get();
    }
    case Lang::spanish: {
      static const auto set = detail::load_machine(detail::pattern_machine(Lang::spanish));
      return set.get();
    }
    case Lang::english: {
      static const auto set = detail::load_machine(detail::pattern_machine(Lang::english));
      return set.get();
    }
  }
  return nullptr;
}

bool icu_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool icu_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// What ICU says of the first 256 characters, asked once: every character of a paragraph is tested,
// and in Latin text nearly all of them are among these.
struct LowClasses {
  std::array<bool, 256> letter{};
  std::array<bool, 256> mark{};
};

const LowClasses& low_classes() {
  static const LowClasses classes = [] {
    LowClasses t;
    for (char32_t c = 0; c < 256; ++c) {
      t.letter[c] = icu_letter(c);
      t.mark[c] = icu_mark(c);
    }
    return t;
  }();
  return classes;
}

bool is_apostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }

bool is_capital(char32_t c) { return u_isupper(static_cast<UChar32>(c)) || u_istitle(static_cast<UChar32>(c)); }

}  // namespace

std::string lower_case(std::string_view text) { return detail::lower(text); }

ExceptionMap exception_map(std::span<const std::string> entries) {
  ExceptionMap map;
  for (const std::string& entry : entries) {
    const std::string_view word = utf8::trim_white_space(entry);
    std::string key;
    std::vector<std::uint32_t> places;
    std::uint32_t count = 0;
    std::size_t from = 0;
    for (std::size_t tilde = word.find('~');; tilde = word.find('~', from)) {
      const std::string part = detail::lower(word.substr(from, tilde - from));
      key += part;
      count += static_cast<std::uint32_t>(detail::code_points(part));
      if (tilde == std::string_view::npos) break;
      places.push_back(count);
      from = tilde + 1;
    }
    if (key.empty()) continue;
    std::erase_if(places, [&](std::uint32_t p) { return p == 0 || p >= count; });
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    map[key] = std::move(places);
  }
  return map;
}

std::vector<std::uint32_t> pattern_points(std::string_view lower_word, Lang lang) {
  std::vector<std::uint32_t> out;
  if (const detail::PatternSet* set = patterns(lang)) detail::liang_points(*set, lower_word, out);
  return out;
}

namespace {

// Where a word may break once its lower-case form is known: `to_original(p)` gives the character of
// the word as written at code point p of the lower-case form (-1 inside one character's form), and
// `offset(i)` the byte offset of character i; `n` is the word's length in characters and `last` the
// lower-case form's. Appends the byte offsets to `out`, ascending and without repeats.
template <class ToOriginal, class Offset>
void places_of(std::string_view low, std::size_t n, std::size_t last, ToOriginal&& to_original, Offset&& offset,
               Lang lang, const Settings& settings, const ExceptionMap* exceptions, std::vector<std::size_t>& out) {
  const std::size_t first = out.size();
  bool marked = false;
  const auto take = [&](std::uint32_t p) {
    if (p == 0 || p >= last) return;
    const std::int32_t i = to_original(p);
    if (i <= 0 || static_cast<std::size_t>(i) >= n) return;  // inside one character's lower-case form
    const auto at = static_cast<std::size_t>(i);
    if (!marked && (at < settings.after_first || n - at < settings.before_last)) return;
    out.push_back(offset(at));
  };
  if (exceptions) {
    if (const auto it = exceptions->find(low); it != exceptions->end()) {
      marked = true;
      for (const std::uint32_t p : it->second) take(p);
    }
  }
  if (!marked) {
    if (n < settings.min_word) return;
    std::optional<std::span<const std::uint8_t>> listed;
    if (lang == Lang::english) listed = Dictionary::en_us().find_breaks(low);
    if (listed) {
      for (const std::uint8_t b : *listed) take(b);
    } else {
      for (const std::uint32_t p : pattern_points(low, lang)) take(p);
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), out.end());
}

// What a word as written shows before anything is looked up: its length in characters, and whether it
// is all ASCII.
struct WordShape {
  std::size_t count = 0;
  bool ascii = true;
};

// The cheap refusals, before anything is lower-cased or looked up: most words of running text are
// short, and only a listed exception can hyphenate a word shorter than the minimum. Nothing when the
// word is refused, whatever the exceptions say.
std::optional<WordShape> admitted(std::string_view word, const Settings& settings, const ExceptionMap* exceptions) {
  WordShape shape;
  shape.ascii = std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  char32_t initial = 0;
  if (shape.ascii) {
    shape.count = word.size();
    if (shape.count > 0) initial = static_cast<unsigned char>(word[0]);
  } else {
    for (std::size_t pos = 0; pos < word.size(); ++shape.count) {
      const char32_t c = utf8::next_code_point(word, pos);
      if (shape.count == 0) initial = c;
    }
  }
  if (shape.count < 2) return std::nullopt;
  if (!settings.capitalized && is_capital(initial)) return std::nullopt;
  if ((!exceptions || exceptions->empty()) && shape.count < settings.min_word) return std::nullopt;
  return shape;
}

// The places of an admitted word, appended to `out`, with its lower-case form left in `low` (a buffer
// the caller may reuse from word to word). False, with nothing appended, when the word has no
// lower-case form that can be tied to it as written.
bool word_places(std::string_view word, const WordShape& shape, Lang lang, const Settings& settings,
                 const ExceptionMap* exceptions, std::string& low, std::vector<std::size_t>& out) {
  if (shape.ascii) {
    // ASCII lower-cases letter for letter (A-Z only, in the root locale), so every character, byte and
    // lower-case position is the same index.
    low.assign(word);
    for (char& c : low)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto same = [](std::size_t i) { return static_cast<std::int32_t>(i); };
    places_of(low, shape.count, shape.count, same, [](std::size_t i) { return i; }, lang, settings, exceptions,
              out);
    return true;
  }

  std::u32string chars;
  std::vector<std::size_t> offsets;  // byte offset of each character, and the word's size at the end
  chars.reserve(shape.count);
  offsets.reserve(shape.count + 1);
  for (std::size_t pos = 0; pos < word.size();) {
    offsets.push_back(pos);
    chars.push_back(utf8::next_code_point(word, pos));
  }
  offsets.push_back(word.size());
  std::optional<detail::LowerMap> map = detail::lower_with_map(chars);
  if (!map) {
    low.clear();
    return false;
  }
  places_of(
      map->text, chars.size(), map->to_original.size() - 1, [&](std::size_t p) { return map->to_original[p]; },
      [&](std::size_t i) { return offsets[i]; }, lang, settings, exceptions, out);
  low = std::move(map->text);
  return true;
}

// word_points appending to `out`; `low` is a buffer the caller may reuse from word to word.
void append_word_points(std::string_view word, Lang lang, const Settings& settings, const ExceptionMap* exceptions,
                        std::string& low, std::vector<std::size_t>& out) {
  if (!settings.hyphenate) return;
  if (const std::optional<WordShape> shape = admitted(word, settings, exceptions))
    word_places(word, *shape, lang, settings, exceptions, low, out);
}

// The places of words as written, remembered by the thread that marks paragraphs: a book's vocabulary
// is small next to its running text, and every occurrence of a word used to go through the word list
// or the pattern machine afresh.
//
// What is remembered is exact by construction. A word's entry holds what the built-in word list and
// patterns give it, and its lower-case form; the key is everything that answer depends on: the word's
// bytes as written, its language and the settings (minimum word length, the counts before and after a
// break, capitalised words). The word list and the patterns are compiled in and never change while
// the program runs. The document's exceptions are never part of an entry: each occurrence looks its
// word's remembered lower-case form up in the exceptions it is given, and a word found there is
// hyphenated afresh. So no change to the exception list, in place or by another list at the same
// address, can meet a stale answer.
//
// One memo per thread, so the look-up takes no lock. Its size is bounded: words longer than kLongest
// bytes are not remembered, and once kMostWords words or kMostBytes of their bytes are, the memo is
// emptied before the next paragraph: at most 1 MB of slots and 1 MB of bytes (a book's vocabulary of
// about a thousand words takes some 80 KB).
class WordMemo {
 public:
  static constexpr std::size_t kLongest = 64;
  static constexpr std::size_t kMostWords = std::size_t{1} << 14;
  static constexpr std::size_t kMostBytes = std::size_t{1} << 20;

  // An entry: its bytes are the word as written, its lower-case form and its places (byte offsets),
  // one after another from `at`.
  struct Ref {
    std::uint32_t at = 0;
    std::uint8_t word_len = 0;
    std::uint8_t low_len = 0;
    std::uint8_t count = 0;
    bool lowerable = false;
  };

  // Empties the memo once it is full; called between paragraphs only, so that the refs handed out
  // while a paragraph is marked stay valid until it is done.
  void trim() {
    if (full()) *this = WordMemo{};
  }

  std::optional<Ref> find(std::string_view word, Lang lang, const Settings& settings, std::uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == 0) return std::nullopt;
      if (s.hash == hash && same(s, word, lang, settings)) return s.ref;
    }
  }

  // Remembers an entry, and gives it (none when the memo is full or the entry does not fit a Ref);
  // `low` and `points` are the word's lower-case form and its places.
  template <class Place>
  std::optional<Ref> add(std::string_view word, Lang lang, const Settings& settings, std::uint64_t hash,
                         bool lowerable, std::string_view low, std::span<const Place> points) {
    if (full() || word.size() > kLongest || low.size() > 255 || points.size() > 255) return std::nullopt;
    if (4 * (used_ + 1) > 3 * slots_.size()) grow();
    Slot slot;
    slot.hash = hash;
    slot.min_word = settings.min_word;
    slot.after_first = settings.after_first;
    slot.before_last = settings.before_last;
    slot.lang = lang;
    slot.capitalized = settings.capitalized;
    slot.ref.at = static_cast<std::uint32_t>(bytes_.size());
    slot.ref.word_len = static_cast<std::uint8_t>(word.size());
    slot.ref.low_len = static_cast<std::uint8_t>(low.size());
    slot.ref.count = static_cast<std::uint8_t>(points.size());
    slot.ref.lowerable = lowerable;
    bytes_.append(word);
    bytes_.append(low);
    for (const Place p : points) bytes_.push_back(static_cast<char>(p));  // p < kLongest
    place(slot);
    ++used_;
    return slot.ref;
  }

  std::string_view low(const Ref& r) const { return std::string_view(bytes_).substr(r.at + r.word_len, r.low_len); }
  std::span<const std::uint8_t> points(const Ref& r) const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + r.at + r.word_len + r.low_len, r.count};
  }

  // The key's hash, never 0 (0 marks a free slot).
  static std::uint64_t hash(std::string_view word, Lang lang, const Settings& settings) {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ word.size();
    const auto mix = [&](std::uint64_t v) {
      h = (h ^ v) * 0xBF58476D1CE4E5B9u;
      h ^= h >> 31;
    };
    std::size_t i = 0;
    for (; i + 8 <= word.size(); i += 8) {
      std::uint64_t v;
      std::memcpy(&v, word.data() + i, 8);
      mix(v);
    }
    if (i < word.size()) {
      std::uint64_t v = 0;
      std::memcpy(&v, word.data() + i, word.size() - i);
      mix(v);
    }
    mix(static_cast<std::uint64_t>(settings.min_word) | static_cast<std::uint64_t>(settings.after_first) << 32);
    mix(static_cast<std::uint64_t>(settings.before_last) | static_cast<std::uint64_t>(lang) << 32 |
        static_cast<std::uint64_t>(settings.capitalized) << 40);
    return h == 0 ? 1 : h;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0: free
    std::uint32_t min_word = 0, after_first = 0, before_last = 0;
    Lang lang = Lang::english;
    bool capitalized = false;
    Ref ref;
  };

  bool full() const { return used_ >= kMostWords || bytes_.size() >= kMostBytes; }

  bool same(const Slot& s, std::string_view word, Lang lang, const Settings& settings) const {
    return s.lang == lang && s.min_word == settings.min_word && s.after_first == settings.after_first &&
           s.before_last == settings.before_last && s.capitalized == settings.capitalized &&
           s.ref.word_len == word.size() && std::memcmp(bytes_.data() + s.ref.at, word.data(), word.size()) == 0;
  }

  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    for (const Slot& s : old)
      if (s.hash != 0) place(s);
  }

  std::vector<Slot> slots_;  // open addressing, a power of two at least 4/3 of the words held
  std::string bytes_;
  std::size_t used_ = 0;
};

// The words every thread looked up afresh, for the others: a thread's own memo starts empty, and the
// helper that prepares paragraphs ahead of the composing thread met the book's vocabulary a second
// time (a book of distinct paragraphs on two cores looked 2,245 to 2,585 words up in the word list
// or the patterns, against 1,039 on one thread). A thread asks it only for a word its own memo lacks,
// and copies what it finds into its own, so the paragraph's look-ups stay without a lock; it adds each
// word it looks up afresh. Entries are exact as the thread memo's are, under the same key.
//
// Process-wide state, made on first use and never destroyed (the helpers that read it are never
// joined); `lock` guards `memo` and is held only to find or copy one entry, with no other lock taken
// meanwhile. Bounded as a thread's memo: emptied once full, before the next word is added.
struct SharedWordMemo {
  std::mutex lock;
  WordMemo memo;
};

SharedWordMemo& shared_word_memo() {
  static SharedWordMemo* const shared = new SharedWordMemo;
  return *shared;
}

// The entry another thread left for a word, copied into `mine` (whose entry it gives); none when no
// thread has looked the word up or `mine` is full. `low` and `points` are buffers for the copy.
std::optional<WordMemo::Ref> take_shared(WordMemo& mine, std::string_view word, Lang lang, const Settings& settings,
                                         std::uint64_t hash, std::string& low, std::vector<std::uint8_t>& points) {
  bool lowerable = false;
  {
    SharedWordMemo& shared = shared_word_memo();
    const std::lock_guard hold(shared.lock);
    const std::optional<WordMemo::Ref> ref = shared.memo.find(word, lang, settings, hash);
    if (!ref) return std::nullopt;
    lowerable = ref->lowerable;
    low.assign(shared.memo.low(*ref));
    const std::span<const std::uint8_t> places = shared.memo.points(*ref);
    points.assign(places.begin(), places.end());
  }
  return mine.add(word, lang, settings, hash, lowerable, low, std::span<const std::uint8_t>(points));
}

// Leaves a word looked up afresh for the other threads.
void share_word(std::string_view word, Lang lang, const Settings& settings, std::uint64_t hash, bool lowerable,
                std::string_view low, std::span<const std::size_t> points) {
  SharedWordMemo& shared = shared_word_memo();
  const std::lock_guard hold(shared.lock);
  if (shared.memo.find(word, lang, settings, hash)) return;
  shared.memo.trim();
  shared.memo.add(word, lang, settings, hash, lowerable, low, points);
}

}  // namespace

std::vector<std::size_t> word_points(std::string_view word, Lang lang, const Settings& settings,
                                     const ExceptionMap* exceptions) {
  std::vector<std::size_t> out;
  std::string low;
  append_word_points(word, lang, settings, exceptions, low, out);
  return out;
}

namespace {

// Finds a paragraph's words as its characters are read one after another: letters with their marks,
// and apostrophes between letters.
struct WordFinder {
  struct Word {
    std::size_t start, stop;  // the word's bytes [start, stop) of the text
  };
  std::vector<Word>& words;
  const LowClasses& classes = low_classes();
  bool in_word = false;     // the characters read so far end in a word's letters
  bool apostrophe = false;  // ... followed by an apostrophe, which joins the word only before a letter
  std::size_t start = 0;
  std::size_t stop = 0;  // the end of the word's last character, before any apostrophe

  // The character cp at bytes [byte, end); cp 0 where text is left out between glyphs, which no word
  // runs across.
  [[gnu::always_inline]] inline void read(char32_t cp, std::size_t byte, std::size_t end) {
    if (in_word) {
      if (letter(cp) || (!apostrophe && mark(cp))) {
        stop = end;
        apostrophe = false;
      } else if (!apostrophe && is_apostrophe(cp)) {
        apostrophe = true;
      } else {
        words.push_back({start, stop});
        in_word = false;  // cp is no letter, so it starts no word
        apostrophe = false;
      }
    } else if (letter(cp)) {
      in_word = true;
      start = byte;
      stop = end;
    }
  }
  void finish() {
    if (in_word) words.push_back({start, stop});
    in_word = false;
    apostrophe = false;
  }
  // Forgets every word found, to read the text again.
  void restart() {
    words.clear();
    in_word = false;
    apostrophe = false;
  }

  bool letter(char32_t c) const { return c < 256 ? classes.letter[c] : icu_letter(c); }
  bool mark(char32_t c) const { return c < 256 ? classes.mark[c] : icu_mark(c); }
};

// What marking a paragraph needs besides its glyphs, kept per thread from one paragraph to the next so
// that a paragraph allocates nothing once the buffers have grown to its size. Buffers grown past
// kKeptChars characters by a very long paragraph are given back when it is done, so a thread keeps
// some 4 MB of them at most rather than tens of bytes for every character of the longest paragraph
// it ever marked.
struct Scratch {
  std::vector<std::pair<std::size_t, std::size_t>> slots;  // (byte offset, glyph), ascending
  // Indexed by glyph; kept at least as long as the longest paragraph since the last trim, so that
  // filling it checks no capacity per glyph.
  std::vector<std::size_t> ends;
  using Word = WordFinder::Word;
  std::vector<Word> words;
  std::string low;                  // a word's lower-case form
  std::vector<std::size_t> points;  // and its break offsets
  std::vector<std::uint8_t> shared_points;  // a word's offsets as another thread left them
  // The lower-case forms of the words the word list will be asked for, one after another, and each
  // one's end: what the list is told to fetch ahead.
  std::string listed;
  std::vector<std::size_t> listed_ends;
  std::vector<std::string_view> listed_words;
  // How each word is marked: not at all, from its entry in the memo, or looked up afresh.
  struct Pending {
    enum class Kind : std::uint8_t { none, remembered, fresh } kind = Kind::none;
    Lang lang = Lang::english;
    WordShape shape;
    WordMemo::Ref ref;
    std::uint64_t hash = 0;
  };
  std::vector<Pending> pending;

  static constexpr std::size_t kKeptChars = std::size_t{1} << 16;
  void trim() {
    if (slots.capacity() > kKeptChars || ends.capacity() > kKeptChars || words.capacity() > kKeptChars ||
        low.capacity() > kKeptChars || listed.capacity() > kKeptChars || pending.capacity() > kKeptChars)
      *this = Scratch{};
  }
};

// hyphenation_points over glyphs whose every text is in `text`.
void mark_points(std::span<shape::Glyph> glyphs, std::string_view text, std::span<const LangRange> ranges,
                 const ExceptionMap* exceptions, const Settings& settings) {
  if (!settings.hyphenate || glyphs.empty()) {
    for (shape::Glyph& g : glyphs)
      if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
    return;
  }

  thread_local Scratch scratch;
  auto& words = scratch.words;
  words.clear();
  const std::size_t size = text.size();
  const auto has_text = [&](const shape::Glyph& g) { return g.text_len != 0 && g.text_pos < size; };
  const auto end_of = [&](const shape::Glyph& g) { return std::min(g.text_pos + std::min(g.text_len, size), size); };
  // A break may be marked after glyph k (one that has text, ending at `end`) when the next glyph
  // starts exactly where it ends: so no cluster, ligature or left-out text is cut.
  const auto can_part = [&](std::size_t k, std::size_t end) {
    if (k + 1 >= glyphs.size()) return false;
    const shape::Glyph& g = glyphs[k];
    const shape::Glyph& next = glyphs[k + 1];
    return next.text_len != 0 && next.text_pos == end && !next.cluster_tail && !g.metrics().no_break &&
           !next.metrics().no_break && g.break_after == shape::NO_BREAK;
  };

  // The marks of an earlier call go first. On the way the glyphs are checked for the order nearly
  // every paragraph has: each glyph's text starts where the text before it ends or inside it (no text
  // is left out), no glyph's text ends before the end of the one before it, and (checked once the text
  // is read) none ends inside a character. The characters the glyphs show are then the text from the first glyph's start to the
  // last one's end, read in one go, and the glyph a break lands on is found onward from the last.
  // `ends` gets, for each glyph, the end of the last text shown up to it (in order, they never fall).
  auto& ends = scratch.ends;
  if (ends.size() < glyphs.size()) ends.resize(glyphs.size());
  bool in_order = true;
  std::size_t shown_from = 0;
  std::size_t shown_to = 0;
  std::size_t first = 0;
  for (; first < glyphs.size(); ++first) {
    shape::Glyph& g = glyphs[first];
    if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
    ends[first] = 0;
    if (!has_text(g)) continue;
    shown_from = shown_to = g.text_pos;
    break;
  }
  for (std::size_t k = first; k < glyphs.size(); ++k) {
    shape::Glyph& g = glyphs[k];
    if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
    if (has_text(g)) {
      const std::size_t end = end_of(g);
      if (g.text_pos > shown_to || end < shown_to) in_order = false;
      shown_to = end;
    }
    ends[k] = shown_to;
  }

  WordFinder finder{words};
  auto& slots = scratch.slots;
  slots.clear();
  if (in_order) {
    bool ascii = true;
    for (std::size_t pos = shown_from; pos < shown_to;) {
      const std::size_t byte = pos;
      const char32_t cp = utf8::next_code_point(text, pos);
      ascii = ascii && cp < 0x80;
      finder.read(cp, byte, pos);
    }
    // A glyph that ends inside a character would have been read from its end on: ASCII text has no
    // such place, other text is checked at every glyph's end (each is one of `ends`).
    if (!ascii) {
      for (std::size_t k = first; k < glyphs.size(); ++k)
        if (ends[k] < size && (static_cast<unsigned char>(text[ends[k]]) & 0xC0) == 0x80) in_order = false;
      if (!in_order) finder.restart();
    }
  }
  if (!in_order) {
    // Any other order: the text each glyph shows, character by character, a glyph's text that was
    // shown already left out, and every place a break may be marked kept as a slot.
    bool started = false;
    std::size_t cursor = 0;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      const shape::Glyph& g = glyphs[k];
      if (!has_text(g)) continue;
      const std::size_t end = end_of(g);
      if (can_part(k, end)) slots.emplace_back(end, k);
      std::size_t pos = g.text_pos;
      if (started) {
        if (end <= cursor) continue;  // the same text as the glyph before (a cluster's other glyphs)
        if (pos > cursor) finder.read(0, cursor, cursor);
        pos = std::max(pos, cursor);
      }
      while (pos < end) {
        const std::size_t byte = pos;
        const char32_t cp = utf8::next_code_point(text, pos);
        finder.read(cp, byte, pos);
      }
      cursor = end;
      started = true;
    }
    // Glyphs in text order give their slots in order already; only reordered glyphs need the sort.
    if (!std::is_sorted(slots.begin(), slots.end())) std::sort(slots.begin(), slots.end());
  }
  finder.finish();
  if (!settings.last_word && !words.empty()) words.pop_back();

  const auto lang_at = [&](std::size_t start) -> std::optional<Lang> {
    for (const LangRange& r : ranges)
      if (r.start <= start && start < r.end) return r.lang;
    return Lang::english;
  };
  // Each word's answer is taken from the thread's memo where it holds one. The English word list is
  // asked for the other words long enough to be hyphenated; told of them all first, it fetches their
  // entries at once (see Dictionary::prefetch). Only plain ASCII words are named, as their lower-case
  // form is found byte for byte; a word named in vain costs a fetch.
  thread_local WordMemo memo;
  memo.trim();
  const bool any_exceptions = exceptions && !exceptions->empty();
  auto& pending = scratch.pending;
  pending.clear();
  scratch.listed.clear();
  scratch.listed_ends.clear();
  for (const Scratch::Word& w : words) {
    const std::size_t start = w.start;
    const std::size_t stop = w.stop;
    Scratch::Pending& p = pending.emplace_back();
    // A word has no more characters than bytes: one with fewer bytes than the minimum is too short,
    // unless an exception may list it.
    if (!any_exceptions && stop - start < settings.min_word) continue;
    const std::optional<Lang> lang = lang_at(start);
    if (!lang) continue;
    const std::string_view word = text.substr(start, stop - start);
    const std::optional<WordShape> shape = admitted(word, settings, exceptions);
    if (!shape) continue;
    p.lang = *lang;
    p.shape = *shape;
    if (word.size() <= WordMemo::kLongest) {
      p.hash = WordMemo::hash(word, *lang, settings);
      std::optional<WordMemo::Ref> ref = memo.find(word, *lang, settings, p.hash);
      if (!ref) ref = take_shared(memo, word, *lang, settings, p.hash, scratch.low, scratch.shared_points);
      if (ref) {
        p.kind = Scratch::Pending::Kind::remembered;
        p.ref = *ref;
        continue;
      }
    }
    p.kind = Scratch::Pending::Kind::fresh;
    if (!shape->ascii || word.size() < settings.min_word || *lang != Lang::english) continue;
    for (char c : word) scratch.listed.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    scratch.listed_ends.push_back(scratch.listed.size());
  }
  if (!scratch.listed_ends.empty()) {
    scratch.listed_words.clear();
    std::size_t from = 0;
    for (const std::size_t end : scratch.listed_ends) {
      scratch.listed_words.emplace_back(scratch.listed.data() + from, end - from);
      from = end;
    }
    Dictionary::en_us().prefetch(scratch.listed_words);
  }

  std::string& low = scratch.low;
  std::vector<std::size_t>& points = scratch.points;
  const auto excepted = [&](std::string_view lower) { return any_exceptions && exceptions->contains(lower); };
  // The words and their points come in text order, so the glyph of each point is looked for onward
  // from the last one found: the first glyph ending there after which a break may be marked, as a
  // search from the start would find. A point before the last starts over from the start.
  std::size_t last_place = 0;
  std::size_t glyph = 0;      // in order: no glyph before it ends at or after the last place
  auto slot = slots.cbegin();  // otherwise: the slots of the places before the last are behind it
  const auto mark_at = [&](std::size_t place) {
    if (place < last_place) {
      glyph = 0;
      slot = slots.cbegin();
    }
    last_place = place;
    if (!in_order) {
      while (slot != slots.cend() && slot->first < place) ++slot;
      if (slot != slots.cend() && slot->first == place) glyphs[slot->second].break_after = shape::HYPHEN_BREAK;
      return;
    }
    while (glyph < glyphs.size() && ends[glyph] < place) ++glyph;
    for (std::size_t at = glyph; at < glyphs.size() && ends[at] == place; ++at) {
      // A glyph without text carries the end of the text before it.
      if (has_text(glyphs[at]) && can_part(at, place)) {
        glyphs[at].break_after = shape::HYPHEN_BREAK;
        return;
      }
    }
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Scratch::Pending& p = pending[i];
    if (p.kind == Scratch::Pending::Kind::none) continue;
    const std::size_t start = words[i].start;
    const std::size_t stop = words[i].stop;
    const std::string_view word = text.substr(start, stop - start);
    points.clear();
    if (p.kind == Scratch::Pending::Kind::remembered) {
      if (!(p.ref.lowerable && excepted(memo.low(p.ref)))) {
        for (const std::uint8_t offset : memo.points(p.ref)) mark_at(start + offset);
        continue;
      }
    } else {
      // What the word list and patterns say is remembered; the exceptions are asked on every use.
      const bool lowerable = word_places(word, p.shape, p.lang, settings, nullptr, low, points);
      if (word.size() <= WordMemo::kLongest) {
        memo.add(word, p.lang, settings, p.hash, lowerable, low, std::span<const std::size_t>(points));
        share_word(word, p.lang, settings, p.hash, lowerable, low, points);
      }
      if (!(lowerable && excepted(low))) {
        for (const std::size_t offset : points) mark_at(start + offset);
        continue;
      }
    }
    // The exceptions list the word: they alone say where it breaks.
    points.clear();
    word_places(word, p.shape, p.lang, settings, exceptions, low, points);
    for (const std::size_t offset : points) mark_at(start + offset);
  }
  scratch.trim();
}

}  // namespace

void hyphenation_points(std::span<shape::Glyph> glyphs, std::string_view text,
                        std::span<const LangRange> ranges, const ExceptionMap* exceptions,
                        const Settings& settings, std::span<const shape::ShownText> shown) {
  if (shown.empty() || !settings.hyphenate || glyphs.empty())
    return mark_points(glyphs, text, ranges, exceptions, settings);

  // The text is read as it is shown: the story's bytes the glyphs stand for, [lo, hi), each marker
  // with a shown text in its place (a splice). The glyphs are pointed into that text for the marking
  // and given their own places back after it.
  //
  // The small helpers below run several times for every glyph, and are inlined whatever the
  // optimisation: left as calls, as g++ leaves them at -O1 (the sanitized tests' level), this reading
  // took some 14 % of composing a story showing page numbers, three times the marking itself.
  const std::size_t size = text.size();
  const auto has_text = [&](const shape::Glyph& g) __attribute__((always_inline)) {
    return g.text_len != 0 && g.text_pos < size;
  };
  struct Splice {
    std::size_t at = 0, len = 0;  // the marker's bytes
    const shape::ShownText* shown = nullptr;
    std::size_t glyphs = 0;       // glyphs standing for it
    std::size_t read_at = 0;      // where its text starts in the text read
    std::size_t seen = 0;         // while the glyphs are pointed: those of it met so far
    std::uint32_t cluster_from = 0;  // and where the cluster of the last one starts in its text
  };
  // Every marker with a well-formed entry; those no glyph stands for are dropped once the glyphs
  // are counted below (a marker a glyph stands for lies inside the glyphs' text, [lo, hi)).
  std::vector<Splice> splices;
  for (const shape::ShownText& t : shown) {
    if (t.ends.empty() || !std::is_sorted(t.ends.begin(), t.ends.end()) || t.ends.front() == 0 ||
        t.ends.back() > t.text.size())
      continue;
    splices.push_back(Splice{t.at, 0, &t});
  }
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at < b.at; });
  // How many splices start before `pos` (or, `through`, at it too), as lower_bound and upper_bound
  // count them. The glyphs ask in text order nearly always, so a count goes on from the one asked
  // before with the same hint for a few steps, and only past them, or for a place before the last,
  // searches: a glyph costs a step or two rather than a search (two or three for every glyph of a
  // paragraph showing a marker's text).
  struct Hint {
    std::size_t pos = 0, count = 0;  // the last place asked, and its count
  };
  const auto count_before = [&](Hint& hint, std::size_t pos,
                                bool through) __attribute__((always_inline)) -> std::size_t {
    const auto before = [pos, through](const Splice& s) __attribute__((always_inline)) {
      return through ? s.at <= pos : s.at < pos;
    };
    std::size_t i = 0;
    if (pos >= hint.pos) {
      // Every splice the last count took is before `pos` as well.
      i = hint.count;
      for (int step = 0; step < 8 && i < splices.size() && before(splices[i]); ++step) ++i;
      if (i < splices.size() && before(splices[i]))
        i = static_cast<std::size_t>(std::partition_point(splices.begin() + std::ptrdiff_t(i), splices.end(), before) -
                                     splices.begin());
    } else {
      // None the last count left out is.
      i = static_cast<std::size_t>(
          std::partition_point(splices.begin(), splices.begin() + std::ptrdiff_t(hint.count), before) - splices.begin());
    }
    hint = {pos, i};
    return i;
  };
  const auto splice_at = [&](Hint& hint, std::size_t pos) __attribute__((always_inline)) -> Splice* {
    const std::size_t i = count_before(hint, pos, false);
    return i < splices.size() && splices[i].at == pos ? &splices[i] : nullptr;
  };
  // One pass over the glyphs finds the text they stand for and counts each marker's glyphs.
  std::size_t lo = size, hi = 0;
  Hint counting;
  for (const shape::Glyph& g : glyphs) {
    if (!has_text(g)) continue;
    lo = std::min(lo, g.text_pos);
    hi = std::max(hi, g.text_pos + std::min(g.text_len, size - g.text_pos));
    if (Splice* s = splice_at(counting, g.text_pos)) {
      if (s->glyphs++ == 0) s->len = std::min(g.text_len, size - g.text_pos);
      else if (s->len != g.text_len) s->shown = nullptr;
    }
  }
  // Only markers whose glyphs are the ones their entry counts, one after another in the text.
  std::erase_if(splices, [](const Splice& s) { return !s.shown || s.glyphs != s.shown->ends.size(); });
  for (std::size_t k = 1; k < splices.size();) {
    if (splices[k].at < splices[k - 1].at + splices[k - 1].len) splices.erase(splices.begin() + std::ptrdiff_t(k));
    else ++k;
  }
  if (splices.empty()) return mark_points(glyphs, text, ranges, exceptions, settings);

  std::string read;
  std::size_t from = lo;
  for (Splice& s : splices) {
    read.append(text.substr(from, s.at - from));
    s.read_at = read.size();
    read += s.shown->text;
    from = s.at + s.len;
  }
  read.append(text.substr(from, hi - from));
  // A story offset's place in the text read; inside a spliced marker, the end of its text.
  // `placed` takes a place in [lo, hi] with the count of splices at or before it.
  const auto placed = [&](std::size_t pos, std::size_t i) __attribute__((always_inline)) -> std::size_t {
    if (i == 0) return pos - lo;
    const Splice& s = splices[i - 1];
    if (pos == s.at) return s.read_at;
    const std::size_t after = s.read_at + s.shown->text.size();
    return pos < s.at + s.len ? after : after + (pos - (s.at + s.len));
  };
  const auto moved = [&](Hint& hint, std::size_t pos) __attribute__((always_inline)) -> std::size_t {
    pos = std::clamp(pos, lo, hi);
    return placed(pos, count_before(hint, pos, true));
  };

  // Each glyph's own place, given back after the marking. The thread's list, kept from paragraph to
  // paragraph as mark_points keeps its buffers: a new one for each paragraph showing a page number
  // was memory touched afresh every time.
  thread_local std::vector<std::pair<std::size_t, std::size_t>> own;
  own.resize(glyphs.size());
  Hint starts, ends_at;  // over the splices left now, hints of their own
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    shape::Glyph& g = glyphs[k];
    own[k] = {g.text_pos, g.text_len};
    if (!has_text(g)) {
      g.text_len = 0;
      continue;
    }
    // The splices at or before the glyph's start, counted once: the last is the glyph's own marker
    // when it starts there (the splices left start apart, in order), and otherwise the one its start
    // is placed after (a glyph's start lies in [lo, hi) already). Its end nearly always has the same
    // count, no splice starting inside the glyph's text, and is counted only where one does.
    const std::size_t i = count_before(starts, g.text_pos, true);
    if (i > 0 && splices[i - 1].at == g.text_pos) {
      // The glyph's cluster of the shown text: from the end of the cluster before to its own end.
      Splice& s = splices[i - 1];
      const std::vector<std::uint32_t>& ends = s.shown->ends;
      const std::size_t j = s.seen++;
      if (j > 0 && ends[j] != ends[j - 1]) s.cluster_from = ends[j - 1];
      g.text_pos = s.read_at + s.cluster_from;
      g.text_len = ends[j] - s.cluster_from;
      continue;
    }
    const std::size_t start = placed(g.text_pos, i);
    const std::size_t end = std::min(g.text_pos + g.text_len, hi);
    const std::size_t end_count = i < splices.size() && splices[i].at <= end ? count_before(ends_at, end, true) : i;
    g.text_len = placed(end, end_count) - start;
    g.text_pos = start;
  }
  std::vector<LangRange> read_ranges;
  read_ranges.reserve(ranges.size());
  Hint range_starts, range_ends;
  for (const LangRange& r : ranges)
    read_ranges.push_back(LangRange{moved(range_starts, r.start), moved(range_ends, r.end), r.lang});
  mark_points(glyphs, read, read_ranges, exceptions, settings);
  for (std::size_t k = 0; k < glyphs.size(); ++k) std::tie(glyphs[k].text_pos, glyphs[k].text_len) = own[k];
  if (own.capacity() > Scratch::kKeptChars) own = {};
}

std::string_view data_notice() { return detail::notice_text(); }

}  // namespace qv::hyphen
