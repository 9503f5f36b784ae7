#include "compose/hyphen.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>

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

// One character of the paragraph's text as its glyphs show it.
struct Char {
  char32_t cp;         // 0 where text is left out between glyphs: no word runs across it
  std::size_t byte;
  std::size_t len;
};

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

// word_points appending to `out`; `low` is a buffer the caller may reuse from word to word.
void append_word_points(std::string_view word, Lang lang, const Settings& settings, const ExceptionMap* exceptions,
                        std::string& low, std::vector<std::size_t>& out) {
  if (!settings.hyphenate) return;
  // The cheap refusals first, before anything is lower-cased or looked up: most words of running text
  // are short, and only a listed exception can hyphenate a word shorter than the minimum.
  const bool ascii =
      std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::size_t count = 0;
  char32_t initial = 0;
  if (ascii) {
    count = word.size();
    if (count > 0) initial = static_cast<unsigned char>(word[0]);
  } else {
    for (std::size_t pos = 0; pos < word.size(); ++count) {
      const char32_t c = utf8::next_code_point(word, pos);
      if (count == 0) initial = c;
    }
  }
  if (count < 2) return;
  if (!settings.capitalized && is_capital(initial)) return;
  if ((!exceptions || exceptions->empty()) && count < settings.min_word) return;

  if (ascii) {
    // ASCII lower-cases letter for letter (A-Z only, in the root locale), so every character, byte and
    // lower-case position is the same index.
    low.assign(word);
    for (char& c : low)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto same = [](std::size_t i) { return static_cast<std::int32_t>(i); };
    places_of(low, count, count, same, [](std::size_t i) { return i; }, lang, settings, exceptions, out);
    return;
  }

  std::u32string chars;
  std::vector<std::size_t> offsets;  // byte offset of each character, and the word's size at the end
  chars.reserve(count);
  offsets.reserve(count + 1);
  for (std::size_t pos = 0; pos < word.size();) {
    offsets.push_back(pos);
    chars.push_back(utf8::next_code_point(word, pos));
  }
  offsets.push_back(word.size());
  const std::optional<detail::LowerMap> map = detail::lower_with_map(chars);
  if (!map) return;  // no place in the lower-case form can be tied to the word as written
  places_of(
      map->text, chars.size(), map->to_original.size() - 1, [&](std::size_t p) { return map->to_original[p]; },
      [&](std::size_t i) { return offsets[i]; }, lang, settings, exceptions, out);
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

// What marking a paragraph needs besides its glyphs, kept per thread from one paragraph to the next so
// that a paragraph allocates nothing once the buffers have grown to its size. Buffers grown past
// kKeptChars characters by a very long paragraph are given back when it is done, so a thread keeps
// some 4 MB of them at most rather than tens of bytes for every character of the longest paragraph
// it ever marked.
struct Scratch {
  std::vector<Char> chars;
  std::vector<std::pair<std::size_t, std::size_t>> slots;  // (byte offset, glyph), ascending
  struct Word {
    std::size_t first, last;  // chars[first..last]
  };
  std::vector<Word> words;
  std::string low;                  // a word's lower-case form
  std::vector<std::size_t> points;  // and its break offsets
  // The lower-case forms of the words the word list will be asked for, one after another, and each
  // one's end: what the list is told to fetch ahead.
  std::string listed;
  std::vector<std::size_t> listed_ends;
  std::vector<std::string_view> listed_words;

  static constexpr std::size_t kKeptChars = std::size_t{1} << 16;
  void trim() {
    if (chars.capacity() > kKeptChars || slots.capacity() > kKeptChars || words.capacity() > kKeptChars ||
        low.capacity() > kKeptChars || listed.capacity() > kKeptChars)
      *this = Scratch{};
  }
};

}  // namespace

void hyphenation_points(std::span<shape::Glyph> glyphs, std::string_view text,
                        std::span<const LangRange> ranges, const ExceptionMap* exceptions,
                        const Settings& settings) {
  if (!settings.hyphenate || glyphs.empty()) {
    for (shape::Glyph& g : glyphs)
      if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
    return;
  }

  thread_local Scratch scratch;
  std::vector<Char>& chars = scratch.chars;
  auto& slots = scratch.slots;
  chars.clear();
  slots.clear();

  // The text the glyphs show, character by character, and where a break may be marked: after glyph k
  // when the next glyph starts exactly where it ends (so no cluster, ligature or left-out text is cut).
  // Earlier marks are cleared on the way: glyph k's own mark before it is looked at, and glyph k + 1's
  // mark is not read here.
  bool started = false;
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    shape::Glyph& g = glyphs[k];
    if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
    if (g.text_len == 0 || g.text_pos >= text.size()) continue;
    const std::size_t end = std::min(g.text_pos + std::min(g.text_len, text.size()), text.size());
    if (k + 1 < glyphs.size()) {
      const shape::Glyph& next = glyphs[k + 1];
      if (next.text_len != 0 && next.text_pos == end && !next.cluster_tail && !g.no_break && !next.no_break &&
          g.break_after == shape::NO_BREAK)
        slots.emplace_back(end, k);
    }
    std::size_t pos = g.text_pos;
    if (started) {
      if (end <= cursor) continue;  // the same text as the glyph before (a cluster's other glyphs)
      if (pos > cursor) chars.push_back({0, cursor, 0});
      pos = std::max(pos, cursor);
    }
    while (pos < end) {
      // Filled field by field: a whole Char built aside and copied in stalled on the copy.
      Char& ch = chars.emplace_back();
      ch.byte = pos;
      ch.cp = utf8::next_code_point(text, pos);
      ch.len = pos - ch.byte;
    }
    cursor = end;
    started = true;
  }

  // Glyphs in text order give their slots in order already; only reordered glyphs need the sort.
  if (!std::is_sorted(slots.begin(), slots.end())) std::sort(slots.begin(), slots.end());

  // Words: letters with their marks, and apostrophes between letters.
  auto& words = scratch.words;
  words.clear();
  const LowClasses& low_class = low_classes();
  const auto letter = [&](char32_t c) { return c < 256 ? low_class.letter[c] : icu_letter(c); };
  const auto mark = [&](char32_t c) { return c < 256 ? low_class.mark[c] : icu_mark(c); };
  for (std::size_t i = 0; i < chars.size();) {
    if (!letter(chars[i].cp)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < chars.size() &&
           (letter(chars[j].cp) || mark(chars[j].cp) ||
            (is_apostrophe(chars[j].cp) && j + 1 < chars.size() && letter(chars[j + 1].cp))))
      ++j;
    words.push_back({i, j - 1});
    i = j;
  }
  if (!settings.last_word && !words.empty()) words.pop_back();

  const auto lang_at = [&](std::size_t start) -> std::optional<Lang> {
    for (const LangRange& r : ranges)
      if (r.start <= start && start < r.end) return r.lang;
    return Lang::english;
  };
  // The English word list is asked for the words long enough to be hyphenated; told of them all
  // first, it fetches their entries at once (see Dictionary::prefetch). Only plain ASCII words are
  // named, as their lower-case form is found byte for byte; a word named in vain costs a fetch.
  scratch.listed.clear();
  scratch.listed_ends.clear();
  for (const Scratch::Word& w : words) {
    const std::size_t start = chars[w.first].byte;
    const std::size_t stop = chars[w.last].byte + chars[w.last].len;
    if (stop - start < settings.min_word || lang_at(start) != Lang::english) continue;
    const std::string_view word = text.substr(start, stop - start);
    if (!std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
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
  // The words and their points come in text order, so the slot of each point is looked for onward
  // from the last one found (the first slot at or after it, as a search from the start would find);
  // a point before the last starts over from the start.
  auto slot = slots.cbegin();
  std::size_t last_place = 0;
  for (const Scratch::Word& w : words) {
    const std::size_t start = chars[w.first].byte;
    const std::size_t stop = chars[w.last].byte + chars[w.last].len;
    const std::optional<Lang> lang = lang_at(start);
    if (!lang) continue;
    points.clear();
    append_word_points(text.substr(start, stop - start), *lang, settings, exceptions, low, points);
    for (const std::size_t offset : points) {
      const std::size_t place = start + offset;
      if (place < last_place) slot = slots.cbegin();
      last_place = place;
      while (slot != slots.cend() && slot->first < place) ++slot;
      if (slot != slots.cend() && slot->first == place) glyphs[slot->second].break_after = shape::HYPHEN_BREAK;
    }
  }
  scratch.trim();
}

std::string_view data_notice() { return detail::notice_text(); }

}  // namespace qv::hyphen
