// The one file of the engine that sees ICU.
#include "engine/detail/unicode.hpp"

#include <unicode/ubrk.h>
#include <unicode/ucpmap.h>
#include <unicode/unorm2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"

namespace qv::detail {
namespace {

// Appends the first `n` UTF-16 units of `units` to `out` as UTF-8.
void append_utf16_units(std::string& out, const UChar* units, int32_t n) {
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U16_NEXT(units, i, n, cp);
    utf8::append(out, static_cast<char32_t>(cp));
  }
}

std::string utf8_of(const std::u16string& units) {
  std::string result;
  append_utf16_units(result, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()));
  return result;
}


UChar32 icu(char32_t c) { return static_cast<UChar32>(c); }

}  // namespace

bool words_by_dictionary(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(icu(c), &status)) {
    case USCRIPT_HAN: case USCRIPT_HIRAGANA: case USCRIPT_KATAKANA: case USCRIPT_THAI: case USCRIPT_LAO:
    case USCRIPT_KHMER: case USCRIPT_MYANMAR:
      return U_SUCCESS(status);
    default:
      return false;
  }
}

std::pair<std::size_t, std::size_t> dictionary_word_at(std::string_view text, std::size_t at) {
  const std::pair<std::size_t, std::size_t> whole{0, text.size()};
  if (at >= text.size() || text.size() > static_cast<std::size_t>(INT32_MAX)) return whole;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* breaks = U_SUCCESS(status) ? ubrk_open(UBRK_WORD, "", nullptr, 0, &status) : nullptr;
  if (breaks != nullptr && U_SUCCESS(status)) ubrk_setUText(breaks, ut, &status);
  std::pair<std::size_t, std::size_t> word = whole;
  if (breaks != nullptr && U_SUCCESS(status)) {
    // Native indexes of a UTF-8 UText are byte offsets: the word is the boundary after `at` and the
    // last one at or before it.
    const int32_t end = ubrk_following(breaks, static_cast<int32_t>(at));
    const int32_t start = ubrk_preceding(breaks, end == UBRK_DONE ? static_cast<int32_t>(text.size()) : end);
    word = {start == UBRK_DONE ? 0 : static_cast<std::size_t>(start),
            end == UBRK_DONE ? text.size() : static_cast<std::size_t>(end)};
  }
  if (breaks != nullptr) ubrk_close(breaks);
  if (ut != nullptr) utext_close(ut);
  return word;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(icu(c), UCHAR_ALPHABETIC) != 0; }

bool is_alphanumeric(char32_t c) {
  constexpr std::uint32_t kNumbers = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
  return is_alphabetic(c) || (U_GET_GC_MASK(icu(c)) & kNumbers) != 0;
}

bool is_uppercase(char32_t c) { return u_hasBinaryProperty(icu(c), UCHAR_UPPERCASE) != 0; }

namespace {

// The full mapping of one character alone, upper or lower case.
std::string map_one(char32_t c, bool upper) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::u16string in;
  utf8::append_utf16(in, c);
  // A full mapping is at most three characters (Unicode's SpecialCasing), six units with surrogates.
  std::array<UChar, 16> out{};
  UErrorCode status = U_ZERO_ERROR;
  const auto size = static_cast<int32_t>(out.size());
  const auto in_size = static_cast<int32_t>(in.size());
  const int32_t n = upper ? u_strToUpper(out.data(), size, in.data(), in_size, "", &status)
                          : u_strToLower(out.data(), size, in.data(), in_size, "", &status);
  std::string result;
  if (U_FAILURE(status) || n <= 0 || n > size) {
    utf8::append(result, c);
    return result;
  }
  append_utf16_units(result, out.data(), n);
  return result;
}

}  // namespace

std::string to_upper(char32_t c) { return map_one(c, true); }

std::string to_lower(char32_t c) { return map_one(c, false); }

std::string to_lower(std::string_view text) {
  const std::u16string in = utf8::to_utf16(text);
  if (in.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::string(text);
  // Lower-casing can lengthen a text (U+0130 gives two characters); ICU reports the size it needs.
  std::u16string out(in.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                   reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                   "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    std::string result;
    result.reserve(static_cast<std::size_t>(n));
    append_utf16_units(result, reinterpret_cast<const UChar*>(out.data()), n);
    return result;
  }
  return std::string(text);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

namespace {

// `in` through one of ICU's normalisers, or none when it fails.
std::optional<std::u16string> normalized(const UNormalizer2* norm, const std::u16string& in) {
  if (norm == nullptr || in.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::u16string out(in.size() * 2 + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = unorm2_normalize(norm, reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                       reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

std::optional<std::u16string> folded(const std::u16string& in) {
  if (in.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::u16string out(in.size() * 3 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                  U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string caseless_key(std::string_view text, bool compatibility) {
  const std::u16string in = utf8::to_utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  if (compatibility) {
    const std::optional<std::u16string> key = normalized(unorm2_getNFKCCasefoldInstance(&status), in);
    return key ? utf8_of(*key) : to_lower(text);
  }
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  std::optional<std::u16string> key = normalized(nfd, in);
  if (key) key = folded(*key);
  if (key) key = normalized(nfd, *key);
  return key ? utf8_of(*key) : to_lower(text);
}

// ICU's iterator over a UText that reads the UTF-8 bytes where they are: its native indexes are the
// byte offsets, so no UTF-16 copy is made and no offset needs mapping back. `prefix_breaks` reads
// only the text up to some place (`prefix_text`), for questions about boundaries before a long run
// of marks (see last_boundary_at).
struct Graphemes::Iterator {
  UText* text = nullptr;
  UBreakIterator* breaks = nullptr;
  UText* prefix_text = nullptr;
  UBreakIterator* prefix_breaks = nullptr;
  ~Iterator() {
    if (prefix_breaks) ubrk_close(prefix_breaks);
    if (prefix_text) utext_close(prefix_text);
    if (breaks) ubrk_close(breaks);
    if (text) utext_close(text);
  }
};

// What the cluster rules make of a character, as far as the questions answered here go. A mark
// (Grapheme_Cluster_Break Extend, ZWJ or SpacingMark) never starts a cluster unless it follows a
// control (Control, CR or LF): no rule of any Unicode version breaks before one otherwise. Between
// two `plain` characters (Grapheme_Cluster_Break Other: letters of most scripts, Han, kana,
// punctuation, emoji) there is always a boundary: every rule that joins two characters names a
// class other than Other on one side. `other` is the rest (prepended marks, Hangul jamo and
// syllables, regional indicators), left to ICU. Bytes that make no character are `broken`; ICU
// reads them as U+FFFD.
enum class Graphemes::Kind : std::uint8_t { plain, other, mark, control, broken };

Graphemes::Graphemes(std::string_view text) : text_(text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;  // ICU's offsets are 32-bit
  auto it = std::make_unique<Iterator>();
  UErrorCode status = U_ZERO_ERROR;
  it->text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return;
  it->breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) return;
  ubrk_setUText(it->breaks, it->text, &status);
  if (U_FAILURE(status)) return;
  it_ = std::move(it);
}

Graphemes::~Graphemes() = default;

namespace {

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Whether a cluster boundary lies between the bytes at `at - 1` and `at`, when both are ASCII: always
// but between CR and LF (no other rule joins two ASCII characters), so text that is mostly ASCII is
// split without asking ICU.
bool ascii_boundary(std::string_view text, std::size_t at) {
  return is_ascii(text[at - 1]) && is_ascii(text[at]) && !(text[at - 1] == '\r' && text[at] == '\n');
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The Grapheme_Cluster_Break value of a code point: ICU's map of the property, a trie read without
// the dispatch of u_getIntPropertyValue, made once (ICU keeps it for the process).
int32_t grapheme_break(char32_t c) {
  static const UCPMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UCPMap* m = u_getIntPropertyMap(UCHAR_GRAPHEME_CLUSTER_BREAK, &status);
    return U_SUCCESS(status) ? m : nullptr;
  }();
  return map ? static_cast<int32_t>(ucpmap_get(map, icu(c))) : u_getIntPropertyValue(icu(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// A run of at least this many marks after a place makes ICU read only the text up to that place:
// asked on the whole text, it would read on to the run's end to find the next boundary. Shorter runs
// (an accent or two, as decomposed text has them) keep the whole text, whose boundaries ICU caches.
constexpr int kLongRun = 32;

}  // namespace

Graphemes::Kind Graphemes::kind_at(std::size_t pos, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text_[pos]);
  if (b < 0x80) {
    len = 1;
    return b < 0x20 || b == 0x7F ? Kind::control : Kind::plain;
  }
  if (const Kind* kept = last_.starting_at(text_, pos, len)) return *kept;
  const utf8::Sequence s = utf8::decode(text_, pos);
  if (s.len == 0) {
    len = 1;
    return Kind::broken;
  }
  len = s.len;
  Kind kind = Kind::other;
  switch (grapheme_break(s.cp)) {
    case U_GCB_OTHER: kind = Kind::plain; break;
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK: kind = Kind::mark; break;
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF: kind = Kind::control; break;
    default: break;
  }
  last_.keep(text_.substr(pos, s.len), kind);
  return kind;
}

// The start of the well-formed character that ends at `pos` (> 0), or kNone.
std::size_t Graphemes::start_before(std::size_t pos) {
  if (is_ascii(text_[pos - 1])) return pos - 1;
  std::size_t len = 0;
  if (last_.ending_at(text_, pos, len)) return pos - len;
  std::size_t at = pos - 1;
  while (at > 0 && pos - at < 4 && story::is_continuation(text_[at])) --at;
  return utf8::decode(text_, at).len == pos - at ? at : kNone;
}

// Whether a boundary lies at `pos` (0 < pos < size, a character start) between two plain
// characters.
bool Graphemes::between_plain(std::size_t pos) {
  std::size_t len = 0;
  if (kind_at(pos, len) != Kind::plain) return false;
  const std::size_t before = start_before(pos);
  return before != kNone && kind_at(before, len) == Kind::plain;
}

// From the character at `pos` back over the marks that no boundary parts from what precedes them:
// the character they hang on, or the first of them when a control or bytes that make no character
// precede it, or 0. No boundary lies after the place found, up to `pos`. `marks` counts the marks
// passed over.
std::size_t Graphemes::back_over_marks(std::size_t pos, std::size_t& marks) {
  marks = 0;
  std::size_t len = 0;
  if (pos >= text_.size() || kind_at(pos, len) != Kind::mark) return pos;
  while (pos > 0) {
    const std::size_t before = start_before(pos);
    if (before == kNone) return pos;
    const Kind kind = kind_at(before, len);
    if (kind == Kind::control) return pos;
    pos = before;
    ++marks;
    if (kind != Kind::mark) return pos;
  }
  return pos;
}

// Whether at least kLongRun marks start at `pos`.
bool Graphemes::mark_run_at(std::size_t pos) {
  std::size_t len = 0;
  for (int i = 0; i < kLongRun; ++i, pos += len) {
    if (pos >= text_.size() || kind_at(pos, len) != Kind::mark) return false;
  }
  return true;
}

// The iterator for questions about the boundaries before `end`, a character start: before a long
// run of marks, one reading the text only up to there, since ICU would otherwise read through the
// run to find the boundary after it. The boundaries before a place depend on nothing after it.
void* Graphemes::breaks_before(std::size_t end) {
  Iterator& it = *it_;
  if (end >= text_.size() || !mark_run_at(end)) return it.breaks;
  UErrorCode status = U_ZERO_ERROR;
  if (!it.prefix_breaks) it.prefix_breaks = ubrk_clone(it.breaks, &status);
  if (U_SUCCESS(status)) it.prefix_text = utext_openUTF8(it.prefix_text, text_.data(), static_cast<int64_t>(end), &status);
  if (U_SUCCESS(status)) ubrk_setUText(it.prefix_breaks, it.prefix_text, &status);
  return U_SUCCESS(status) ? it.prefix_breaks : it.breaks;
}

// The last boundary at or before `pos`, a character start below the text's size.
std::size_t Graphemes::last_boundary_at(std::size_t pos) {
  if (pos == 0 || ascii_boundary(text_, pos) || between_plain(pos)) return pos;
  std::size_t len = 1;
  const Kind kind = kind_at(pos, len);
  // A broken byte may belong to a longer piece ICU reads as one: no prefix ends inside it.
  auto* breaks = static_cast<UBreakIterator*>(kind == Kind::broken ? it_->breaks : breaks_before(pos + len));
  const auto at = static_cast<int32_t>(pos);
  if (ubrk_isBoundary(breaks, at)) return pos;
  const int32_t before = ubrk_preceding(breaks, at);
  return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

std::size_t Graphemes::start_of(std::size_t pos) {
  if (pos >= text_.size()) return text_.size();
  // ICU moves an index inside a sequence to the sequence's start before it looks: the question is
  // then about that character, whose own cluster start is wanted.
  pos = story::snap(text_, pos);
  if (!it_ || pos == 0 || ascii_boundary(text_, pos)) return pos;
  std::size_t marks = 0;
  return last_boundary_at(back_over_marks(pos, marks));
}

std::size_t Graphemes::next(std::size_t pos) {
  if (pos >= text_.size()) return text_.size();
  if (pos + 1 == text_.size() || (pos + 1 < text_.size() && ascii_boundary(text_, pos + 1))) return pos + 1;
  if (!it_) {
    std::size_t at = story::snap(text_, pos);
    utf8::next_code_point(text_, at);
    return at;
  }
  return end_of_cluster_at(pos);
}

// Over the marks after the character at `pos`: none starts a cluster, and ASCII after one always
// does. Anything else is ICU's to judge. Kept out of `next`, whose ASCII answers stay a few
// instructions.
std::size_t Graphemes::end_of_cluster_at(std::size_t pos) {
  std::size_t len = 0;
  const Kind kind = kind_at(pos, len);
  std::size_t after = pos + len;
  if (kind == Kind::plain && (after == text_.size() || between_plain(after))) return after;
  if (after < text_.size() && !is_ascii(text_[after]) && kind != Kind::broken && kind != Kind::control &&
      kind_at(after, len) == Kind::mark) {
    do {
      after += len;
    } while (after < text_.size() && kind_at(after, len) == Kind::mark);
    if (after == text_.size() || is_ascii(text_[after])) return after;
  }
  const int32_t found = ubrk_following(it_->breaks, static_cast<int32_t>(pos));
  return found == UBRK_DONE ? text_.size() : static_cast<std::size_t>(found);
}

std::size_t Graphemes::previous(std::size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text_.size());
  if (pos == 1 || (pos >= 2 && ascii_boundary(text_, pos - 1))) return pos - 1;
  if (!it_) return story::snap(text_, pos - 1);
  return start_of_cluster_before(pos);
}

// After a long run of marks, the cluster start of the character they hang on: ICU would read the
// run from a place before it. Else ICU, kept from reading a long run that starts at `pos`. Kept out
// of `previous` as end_of_cluster_at is out of `next`.
std::size_t Graphemes::start_of_cluster_before(std::size_t pos) {
  const std::size_t before = start_before(pos);
  if (before != kNone && (before == 0 || between_plain(before))) return before;
  if (before != kNone) {
    std::size_t marks = 0;
    if (const std::size_t base = back_over_marks(before, marks); marks >= kLongRun) return last_boundary_at(base);
  }
  auto* breaks = static_cast<UBreakIterator*>(before == kNone ? it_->breaks : breaks_before(pos));
  const int32_t found = ubrk_preceding(breaks, static_cast<int32_t>(pos));
  return found == UBRK_DONE ? 0 : static_cast<std::size_t>(found);
}

}  // namespace qv::detail
