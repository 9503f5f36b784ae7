// Finding misspelled words and their corrections: the word scan over a story's text, the language
// of each run, the look-up with its suffix rules, and the candidates one edit away.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/dictionary.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/spelling/commands.hpp"

namespace qv::cmd::spelling {
namespace {

// A suffix and the endings put in its place, tried in this order.
struct SuffixRule {
  std::string_view suffix;
  std::array<std::string_view, 2> endings;
  std::size_t count;
};

constexpr SuffixRule kRules[] = {
    {"ies", {"y", ""}, 1},  {"es", {"", "e"}, 2},  {"s", {"", ""}, 1},   {"ed", {"", "e"}, 2},   {"ing", {"", "e"}, 2},
    {"ly", {"", ""}, 1},    {"er", {"", "e"}, 2},  {"est", {"", "e"}, 2}, {"ness", {"", ""}, 1},
};

// Words of fewer characters than this, all in capitals, are taken for abbreviations.
constexpr std::size_t kAbbreviationLength = 6;
// The most suggestions given for one word.
constexpr std::size_t kMaxSuggestions = 6;

bool in_list(const hyphen::Dictionary& words, std::string_view w) { return words.find(w).has_value(); }

// The start of the last character of a non-empty text.
std::size_t last_char_start(std::string_view text) {
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Whether the text ends with the same character twice.
bool ends_doubled(std::string_view text) {
  if (text.empty()) return false;
  const std::size_t last = last_char_start(text);
  if (last == 0) return false;
  const std::size_t before = last_char_start(text.substr(0, last));
  return text.substr(before, last - before) == text.substr(last);
}

// `known`, with the user words asked through `user` (a sorted copy when many words are checked).
template <typename UserLookup>
bool known_with(const hyphen::Dictionary& words, const UserLookup& user, std::string_view word) {
  if (word.size() <= 1) return true;
  if (in_list(words, word) || user(word)) return true;
  std::string_view stem = word;
  while (stem.ends_with("'s")) stem.remove_suffix(2);
  while (stem.ends_with("\u2019s")) stem.remove_suffix(std::string_view("\u2019s").size());
  if (stem != word && in_list(words, stem)) return true;
  std::string candidate;
  for (const SuffixRule& rule : kRules) {
    if (!stem.ends_with(rule.suffix)) continue;
    const std::string_view base = stem.substr(0, stem.size() - rule.suffix.size());
    for (std::size_t i = 0; i < rule.count; ++i) {
      candidate.assign(base);
      candidate.append(rule.endings[i]);
      if (candidate.size() > 1 && in_list(words, candidate)) return true;
    }
    if (base.size() > 2 && ends_doubled(base) && in_list(words, base.substr(0, last_char_start(base)))) return true;
  }
  return false;
}

// The longest word of the list in bytes: a word more than one character longer can have no
// candidate in it, so its suggestions are not looked for (which keeps a word of megabytes from
// costing its length squared fifty times over).
std::size_t longest_word(const hyphen::Dictionary& words) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < words.word_count(); ++i) longest = std::max(longest, words.word(i).size());
  return longest;
}

// The byte ranges of the story's runs that are not checked, in text order.
std::vector<WordRange> skipped_runs(const Document& doc, const Story& story) {
  const styles::Styles& styles = doc.styles_or_default();
  std::vector<WordRange> out;
  // The runs come in text order, so the line feeds before each run's start are counted on from the
  // last run's (Story::para_at counts from the text's start: a story of many short runs cost its
  // length once a run).
  const std::string_view text = story.text;
  std::size_t counted_to = 0;
  std::size_t line_feeds = 0;
  std::size_t para = static_cast<std::size_t>(-1);
  attrs::CharProps para_chars;
  for (const RunSpan& r : story.runs()) {
    if (r.start >= r.end || !r.format) continue;
    const std::size_t upto = std::min(r.start, text.size());
    if (upto > counted_to) {
      line_feeds += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                        text.begin() + static_cast<std::ptrdiff_t>(upto), '\n'));
      counted_to = upto;
    }
    if (line_feeds != para) {
      para = line_feeds;
      const ParaFormat& f = story.para_format(para);
      para_chars = styles.resolve_para(f.style, f.para, f.chars).chars;
    }
    const attrs::CharProps props = styles.resolve_char(para_chars, r.format->style, r.format->over);
    if (attrs::is_english(props.language)) continue;
    if (!out.empty() && out.back().second == r.start) {
      out.back().second = r.end;
    } else {
      out.emplace_back(r.start, r.end);
    }
  }
  return out;
}

}  // namespace

bool known(const hyphen::Dictionary& words, std::span<const std::string> user_words, std::string_view lower) {
  const auto user = [&](std::string_view w) { return std::ranges::find(user_words, w) != user_words.end(); };
  return known_with(words, user, lower);
}

std::vector<std::string> suggest(const hyphen::Dictionary& words, std::string_view lower) {
  static const std::size_t built_in = longest_word(hyphen::Dictionary::en_us());
  const std::size_t longest = &words == &hyphen::Dictionary::en_us() ? built_in : longest_word(words);
  std::vector<std::string> out;
  // A candidate is at most one character, four bytes, shorter than the word.
  if (lower.size() > longest + 4) return out;
  // The word's characters as byte ranges, so edits never split one.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < lower.size();) {
    starts.push_back(at);
    utf8::next_code_point(lower, at);
  }
  starts.push_back(lower.size());
  const std::size_t n = starts.size() - 1;
  const auto piece = [&](std::size_t from, std::size_t to) { return lower.substr(starts[from], starts[to] - starts[from]); };
  std::string candidate;
  const auto offer = [&]() {
    if (out.size() >= kMaxSuggestions || candidate == lower) return;
    if (std::ranges::find(out, candidate) != out.end() || !in_list(words, candidate)) return;
    out.push_back(candidate);
  };
  for (std::size_t i = 0; n >= 2 && i + 1 < n; ++i) {
    candidate.assign(piece(0, i));
    candidate.append(piece(i + 1, i + 2));
    candidate.append(piece(i, i + 1));
    candidate.append(piece(i + 2, n));
    offer();
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (char c = 'a'; c <= 'z'; ++c) {
      candidate.assign(piece(0, i));
      candidate.push_back(c);
      candidate.append(piece(i + 1, n));
      offer();
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    candidate.assign(piece(0, i));
    candidate.append(piece(i + 1, n));
    offer();
  }
  for (std::size_t i = 0; i <= n; ++i) {
    for (char c = 'a'; c <= 'z'; ++c) {
      candidate.assign(piece(0, i));
      candidate.push_back(c);
      candidate.append(piece(i, n));
      offer();
    }
  }
  return out;
}

std::vector<WordRange> misspellings(const Document& doc, const Story& story, std::span<const std::string> user_words) {
  const std::vector<WordRange> skipped = skipped_runs(doc, story);
  const hyphen::Dictionary& words = hyphen::Dictionary::en_us();
  // Sorted once, so each word asks the user words in log time however many there are.
  std::vector<std::string_view> user(user_words.begin(), user_words.end());
  std::ranges::sort(user);
  const auto in_user = [&](std::string_view w) { return std::ranges::binary_search(user, w); };

  const std::string_view text = story.text;
  std::vector<WordRange> out;
  std::size_t next_skip = 0;
  std::string lower;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t after = at;
    if (!qv::detail::is_alphabetic(utf8::next_code_point(text, after))) {
      at = after;
      continue;
    }
    // A word: letters, and apostrophes with a letter after them.
    const std::size_t start = at;
    std::size_t chars = 1;
    bool capitals = qv::detail::is_uppercase(utf8::next_code_point(text, at));
    while (at < text.size()) {
      std::size_t look = at;
      char32_t c = utf8::next_code_point(text, look);
      if (c == U'\'' || c == U'\u2019') {
        if (look >= text.size()) break;
        std::size_t past = look;
        const char32_t following = utf8::next_code_point(text, past);
        if (!qv::detail::is_alphabetic(following)) break;
        capitals = false;
        ++chars;
        at = look;
        continue;
      }
      if (!qv::detail::is_alphabetic(c)) break;
      capitals = capitals && qv::detail::is_uppercase(c);
      ++chars;
      at = look;
    }
    const std::size_t end = at;
    if (capitals && chars < kAbbreviationLength) continue;
    while (next_skip < skipped.size() && skipped[next_skip].second <= start) ++next_skip;
    if (next_skip < skipped.size() && skipped[next_skip].first <= start) continue;
    lower = qv::detail::to_lower(text.substr(start, end - start));
    if (!known_with(words, in_user, lower)) out.emplace_back(start, end);
  }
  return out;
}

}  // namespace qv::cmd::spelling
