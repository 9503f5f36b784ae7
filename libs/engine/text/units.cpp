// Characters, words, runs of white space and lines of one text location.
#include "engine/text/units.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "engine/detail/unicode.hpp"

namespace qv::cmd::text {
namespace {

// is_word_char of an ASCII character, where scans test it inline.
constexpr bool is_ascii_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'';
}

// The code point at `pos` (< text size); malformed bytes read as U+FFFD.
char32_t code_point_at(std::string_view text, std::size_t pos) { return utf8::next_code_point(text, pos); }

}  // namespace

bool is_word_char(char32_t c) {
  if (c < 0x80) return is_ascii_word(static_cast<unsigned char>(c));
  return c == 0x2019 || detail::is_alphanumeric(c);
}

CharClass char_class(char32_t c) {
  if (is_word_char(c)) return CharClass::word;
  if (utf8::is_white_space(c)) return CharClass::space;
  return CharClass::other;
}

Span para_bounds(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  const std::size_t start = pos == 0 ? 0 : text.rfind('\n', pos - 1) + 1;  // npos + 1 == 0
  return {start, std::min(text.find('\n', pos), text.size())};
}

namespace {

// Sentence punctuation: a terminator ends a sentence when white space or the paragraph's end
// follows it (after its closers), or by itself when it is one of the ideographic ones; closers
// are taken into the sentence after a terminator.
bool ends_by_itself(char32_t c) { return c == 0x3002 || c == 0xFF01 || c == 0xFF1F; }
bool is_terminator(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || ends_by_itself(c); }
bool is_closer(char32_t c) {
  switch (c) {
    case 0x21: case 0x22: case 0x27: case 0x29: case 0x2E: case 0x3F: case 0x5D: case 0xBB: case 0x2019:
    case 0x201D: case 0x2026: case 0x203A: case 0x3002: case 0x300D: case 0x300F: case 0xFF01: case 0xFF09:
    case 0xFF1F:
      return true;
    default:
      return false;
  }
}

}  // namespace

Span sentence_bounds(std::string_view text, std::size_t pos) {
  pos = story::snap(text, pos);
  const auto [para_start, para_end] = para_bounds(text, pos);
  // Past the characters at `at` while `keep` holds for them, within the paragraph.
  const auto past = [&](std::size_t at, bool (*keep)(char32_t)) {
    while (at < para_end) {
      std::size_t next = at;
      if (!keep(utf8::next_code_point(text, next))) break;
      at = next;
    }
    return at;
  };
  std::size_t start = para_start;
  for (std::size_t at = para_start; at < para_end;) {
    const char32_t c = utf8::next_code_point(text, at);
    if (!is_terminator(c)) continue;
    const std::size_t closed = past(at, is_closer);
    const bool space = closed < para_end && utf8::is_white_space(code_point_at(text, closed));
    // After "." and the like only white space or the paragraph's end makes a boundary; without
    // one the scan goes on from the character that follows.
    if (!ends_by_itself(c) && !space && closed < para_end) {
      at = closed;
      continue;
    }
    const std::size_t end = space ? past(closed, utf8::is_white_space) : closed;
    if (pos < end || end == para_end) return {start, end};
    start = at = end;
  }
  return {start, para_end};
}

namespace {

// How far each way from the place asked about ICU reads a run of letters for its words: dictionary
// words are a few characters long, so the word found is the same as over the whole run, and a double
// click in a paragraph of a million ideographs costs what one in a sentence does.
constexpr std::size_t kDictionaryReach = 256;

// The word holding the cluster at `first` in the run of word characters [run.first, run.second) of
// `para`. A run that holds letters of a script written without spaces ("日本語の文章を選択します") is
// many words, found by ICU's word break and its dictionaries over the stretch of the run around the
// cluster; any other run is one word.
Span word_in_run(std::string_view para, detail::Graphemes& clusters, Span run, std::size_t first) {
  const std::size_t from = first - run.first > kDictionaryReach ? clusters.start_of(first - kDictionaryReach) : run.first;
  std::size_t to = run.second - first > kDictionaryReach ? clusters.start_of(first + kDictionaryReach) : run.second;
  to = std::max(to, clusters.next(first));  // the cluster itself, however many marks it carries
  bool dictionary = false;
  for (std::size_t at = from; at < to && !dictionary;) {
    // Every such script lies past U+0E00, in sequences of three bytes or more.
    if (static_cast<unsigned char>(para[at]) < 0xE0) {
      ++at;
      continue;
    }
    dictionary = detail::words_by_dictionary(utf8::next_code_point(para, at));
  }
  if (!dictionary) return run;
  const auto [start, end] = detail::dictionary_word_at(para.substr(from, to - from), first - from);
  // ICU's word boundaries are cluster boundaries; a word that missed the cluster is not believed.
  if (from + start > first || from + end <= first) return {first, clusters.next(first)};
  return {from + start, from + end};
}

}  // namespace

Span word_or_spaces_at(std::string_view text, std::size_t pos) {
  pos = story::snap(text, pos);
  const auto [para_start, para_end] = para_bounds(text, pos);
  if (para_start == para_end) return {pos, pos};

  const std::string_view para = text.substr(para_start, para_end - para_start);
  detail::Graphemes clusters(para);
  detail::RecentSequences<CharClass> classes;
  // The class of the character at `at`; the classes of the characters met are kept.
  const auto class_at = [&](std::size_t at) {
    if (static_cast<unsigned char>(para[at]) < 0x80) return char_class(static_cast<char32_t>(para[at]));
    std::size_t len = 0;
    if (const CharClass* kept = classes.starting_at(para, at, len)) return *kept;
    const utf8::Sequence s = utf8::decode(para, at);
    const CharClass c = char_class(s.len == 0 ? 0xFFFD : s.cp);
    if (s.len > 0) classes.keep(para.substr(at, s.len), c);
    return c;
  };
  const std::size_t at = pos - para_start;
  const std::size_t first = at >= para.size() ? clusters.previous(para.size()) : clusters.start_of(at);
  const CharClass kind = class_at(first);
  std::size_t start = first;
  std::size_t end = clusters.next(first);
  if (kind != CharClass::other) {
    while (start > 0) {
      const std::size_t before = clusters.previous(start);
      if (class_at(before) != kind) break;
      start = before;
    }
    while (end < para.size() && class_at(end) == kind) end = clusters.next(end);
    if (kind == CharClass::word) std::tie(start, end) = word_in_run(para, clusters, {start, end}, first);
  }
  return {para_start + start, para_start + end};
}

std::optional<LineRef> first_line(const compose::ComposedStory& composed, std::uint64_t pos,
                                  bool (*accepts)(const compose::Line& line, std::uint64_t pos)) {
  for (std::size_t f = 0; f < composed.frames.size(); ++f) {
    const compose::LineList& lines = composed.frames[f].lines;
    if (lines.empty() || pos < lines.front().start || pos > lines.back().end) continue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (accepts(lines[i], pos)) return LineRef{f, i};
    }
  }
  return std::nullopt;
}

namespace {

bool holds_before_end(const compose::Line& l, std::uint64_t pos) { return l.start <= pos && pos < l.end; }
bool touches(const compose::Line& l, std::uint64_t pos) { return l.start <= pos && pos <= l.end; }

}  // namespace

std::optional<LineRef> caret_line(const compose::ComposedStory& composed, std::uint64_t pos) {
  std::optional<LineRef> soft_end;
  for (std::size_t f = 0; f < composed.frames.size(); ++f) {
    const compose::LineList& lines = composed.frames[f].lines;
    if (lines.empty() || pos < lines.front().start || pos > lines.back().end) continue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const compose::Line& l = lines[i];
      if (l.start <= pos && pos < l.end) return LineRef{f, i};
      if (l.end == pos) {
        if (l.last_in_para) return LineRef{f, i};
        if (!soft_end) soft_end = LineRef{f, i};
      }
    }
  }
  return soft_end;
}

std::optional<Span> line_at(const compose::ComposedStory& composed, std::uint64_t pos) {
  std::optional<LineRef> at = first_line(composed, pos, holds_before_end);
  if (!at) at = first_line(composed, pos, touches);
  if (!at) return std::nullopt;
  const compose::Line& l = composed.frames[at->frame].lines[at->line];
  return Span{l.start, l.end};
}

std::size_t next_char(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  utf8::next_code_point(text, pos);
  // Malformed bytes step one at a time; a step never ends on the tail of a sequence.
  while (pos < text.size() && story::is_continuation(text[pos])) ++pos;
  return pos;
}

std::size_t prev_char(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  if (pos == 0) return 0;
  // Back over at most three continuation bytes to the sequence ending at `pos`; bytes that make no
  // sequence step back to the nearest byte that is no continuation.
  std::size_t at = pos - 1;
  while (at > 0 && pos - at < 4 && story::is_continuation(text[at])) --at;
  return utf8::decode(text, at).len == pos - at ? at : story::snap(text, pos - 1);
}

namespace {

// Whether the character at `at` is a word character, `at` moved past it (a malformed byte reads as
// U+FFFD, one byte); `last` keeps the answers for the sequences met, so a run of one character (a
// letter's stack of combining marks) asks the property tables once.
bool word_char_from(std::string_view text, std::size_t& at, detail::RecentSequences<bool>& last) {
  if (const auto b = static_cast<unsigned char>(text[at]); b < 0x80) {
    ++at;
    return is_ascii_word(b);
  }
  std::size_t len = 0;
  if (const bool* kept = last.starting_at(text, at, len)) {
    at += len;
    return *kept;
  }
  const utf8::Sequence s = utf8::decode(text, at);
  if (s.len == 0) {
    ++at;
    return is_word_char(0xFFFD);
  }
  const bool word = is_word_char(s.cp);
  last.keep(text.substr(at, s.len), word);
  at += s.len;
  return word;
}

// The same for the character before `at` (> 0), `at` moved back to prev_char's answer.
bool word_char_before(std::string_view text, std::size_t& at, detail::RecentSequences<bool>& last) {
  if (const auto b = static_cast<unsigned char>(text[at - 1]); b < 0x80) {
    --at;
    return is_ascii_word(b);
  }
  // The kept bytes end in continuation bytes after a lead, so prev_char stops at their start too.
  std::size_t len = 0;
  if (const bool* kept = last.ending_at(text, at, len)) {
    at -= len;
    return *kept;
  }
  const std::size_t before = prev_char(text, at);
  const utf8::Sequence s = utf8::decode(text, before);
  const bool word = is_word_char(s.len == 0 ? 0xFFFD : s.cp);
  if (s.len == at - before) last.keep(text.substr(before, s.len), word);
  at = before;
  return word;
}

}  // namespace

std::size_t next_word(std::string_view text, std::size_t pos) {
  bool in_word = false;
  detail::RecentSequences<bool> last;
  for (std::size_t at = std::min(pos, text.size()); at < text.size();) {
    const std::size_t here = at;
    if (word_char_from(text, at, last)) in_word = true;
    else if (in_word) return here;
  }
  return text.size();
}

std::size_t prev_word(std::string_view text, std::size_t pos) {
  bool in_word = false;
  detail::RecentSequences<bool> last;
  for (std::size_t at = std::min(pos, text.size()); at > 0;) {
    const std::size_t after = at;
    if (word_char_before(text, at, last)) in_word = true;
    else if (in_word) return after;
  }
  return 0;
}

}  // namespace qv::cmd::text
