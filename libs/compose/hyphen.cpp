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

// The loaded pattern sets, one per language, made on first use (a thread-safe static) and read-only
// from then on.
const detail::PatternSet* patterns(Lang lang) {
  static const std::array<std::shared_ptr<const detail::PatternSet>, 3> sets = {
      detail::load_patterns(detail::pattern_file(Lang::portuguese)),
      detail::load_patterns(detail::pattern_file(Lang::spanish)),
      detail::load_patterns(detail::pattern_file(Lang::english)),
  };
  return sets[static_cast<std::size_t>(lang)].get();
}

bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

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

std::vector<std::size_t> word_points(std::string_view word, Lang lang, const Settings& settings,
                                     const ExceptionMap* exceptions) {
  std::vector<std::size_t> out;
  if (!settings.hyphenate) return out;
  // The cheap refusals first, before anything is lower-cased or looked up: most words of running text
  // are short, and only a listed exception can hyphenate a word shorter than the minimum.
  std::size_t count = 0;
  char32_t initial = 0;
  for (std::size_t pos = 0; pos < word.size(); ++count) {
    const char32_t c = utf8::next_code_point(word, pos);
    if (count == 0) initial = c;
  }
  if (count < 2) return out;
  if (!settings.capitalized && is_capital(initial)) return out;
  if ((!exceptions || exceptions->empty()) && count < settings.min_word) return out;
  std::u32string chars;
  std::vector<std::size_t> offsets;  // byte offset of each character, and the word's size at the end
  chars.reserve(count);
  offsets.reserve(count + 1);
  for (std::size_t pos = 0; pos < word.size();) {
    offsets.push_back(pos);
    chars.push_back(utf8::next_code_point(word, pos));
  }
  offsets.push_back(word.size());
  const std::size_t n = chars.size();
  const std::optional<detail::LowerMap> low = detail::lower_with_map(chars);
  if (!low) return out;  // no place in the lower-case form can be tied to the word as written

  std::vector<std::uint32_t> places;
  bool marked = false;
  if (exceptions) {
    if (const auto it = exceptions->find(low->text); it != exceptions->end()) {
      places = it->second;
      marked = true;
    }
  }
  if (!marked) {
    if (n < settings.min_word) return out;
    std::optional<std::size_t> listed;
    if (lang == Lang::english) listed = Dictionary::en_us().find(low->text);
    if (listed) {
      for (const std::uint8_t b : Dictionary::en_us().breaks(*listed)) places.push_back(b);
    } else {
      places = pattern_points(low->text, lang);
    }
  }

  const std::size_t last = low->to_original.size() - 1;
  for (const std::uint32_t p : places) {
    if (p == 0 || p >= last) continue;
    const std::int32_t i = low->to_original[p];
    if (i <= 0 || static_cast<std::size_t>(i) >= n) continue;  // inside one character's lower-case form
    const auto at = static_cast<std::size_t>(i);
    if (!marked && (at < settings.after_first || n - at < settings.before_last)) continue;
    out.push_back(offsets[at]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void hyphenation_points(std::span<shape::Glyph> glyphs, std::string_view text,
                        std::span<const LangRange> ranges, const ExceptionMap* exceptions,
                        const Settings& settings) {
  for (shape::Glyph& g : glyphs)
    if (g.break_after == shape::HYPHEN_BREAK) g.break_after = shape::NO_BREAK;
  if (!settings.hyphenate || glyphs.empty()) return;

  // The text the glyphs show, character by character, and where a break may be marked: after glyph k
  // when the next glyph starts exactly where it ends (so no cluster, ligature or left-out text is cut).
  std::vector<Char> chars;
  std::vector<std::pair<std::size_t, std::size_t>> slots;  // (byte offset, glyph), ascending
  bool started = false;
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    const shape::Glyph& g = glyphs[k];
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
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(text, pos);
      chars.push_back({c, at, pos - at});
    }
    cursor = end;
    started = true;
  }

  std::sort(slots.begin(), slots.end());

  // Words: letters with their marks, and apostrophes between letters.
  struct Word {
    std::size_t first, last;  // chars[first..last]
  };
  std::vector<Word> words;
  for (std::size_t i = 0; i < chars.size();) {
    if (!is_letter(chars[i].cp)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < chars.size() &&
           (is_letter(chars[j].cp) || is_mark(chars[j].cp) ||
            (is_apostrophe(chars[j].cp) && j + 1 < chars.size() && is_letter(chars[j + 1].cp))))
      ++j;
    words.push_back({i, j - 1});
    i = j;
  }
  if (!settings.last_word && !words.empty()) words.pop_back();

  for (const Word& w : words) {
    const std::size_t start = chars[w.first].byte;
    const std::size_t stop = chars[w.last].byte + chars[w.last].len;
    std::optional<Lang> lang = Lang::english;
    for (const LangRange& r : ranges) {
      if (r.start <= start && start < r.end) {
        lang = r.lang;
        break;
      }
    }
    if (!lang) continue;
    for (const std::size_t offset : word_points(text.substr(start, stop - start), *lang, settings, exceptions)) {
      const auto it = std::lower_bound(slots.begin(), slots.end(), std::pair{start + offset, std::size_t{0}});
      if (it != slots.end() && it->first == start + offset) glyphs[it->second].break_after = shape::HYPHEN_BREAK;
    }
  }
}

std::string_view data_notice() { return detail::notice_text(); }

}  // namespace qv::hyphen
