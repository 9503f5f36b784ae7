#pragma once
// The character classes, the case mapping and the grapheme clusters the text commands read (ICU, the
// Unicode version it carries): whether a letter or digit ends a word for autocorrect, typographer's
// quotes and word selection, the capital form an autocorrected word's first letter takes, and where
// the user-perceived characters of a text begin and end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qv::detail {

// The Alphabetic property.
bool is_alphabetic(char32_t c);
// Alphabetic, or a number: general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);
// The Uppercase property.
bool is_uppercase(char32_t c);
// The full upper-case mapping of one character in the root locale, as UTF-8: it may be several
// characters ("ß" gives "SS"). A value that is no Unicode scalar gives U+FFFD.
std::string to_upper(char32_t c);
// The full lower-case mapping of one character alone in the root locale, as UTF-8: the mapping
// without context ("Σ" gives "σ", never the final form; "İ" gives "i" and U+0307). A value that is
// no Unicode scalar gives U+FFFD.
std::string to_lower(char32_t c);
// The full lower-case mapping of a UTF-8 text in the root locale (context-dependent forms such as a
// word-final sigma included); malformed bytes read as U+FFFD.
std::string to_lower(std::string_view text);

// The White_Space property.
bool is_white_space(char32_t c);
// Whether `c` is of a script written without spaces between its words, whose words ICU's word break
// finds with a dictionary: Han, Hiragana, Katakana, Thai, Lao, Khmer and Myanmar.
bool words_by_dictionary(char32_t c);
// The word ICU's word break (its rules and dictionaries) finds holding byte `at` (< text size) of
// `text`, as byte offsets into it: for "日本語の文章" at the "文", the span of "文章". The text's start and
// end are boundaries. Should ICU refuse to open its iterator, the whole text.
std::pair<std::size_t, std::size_t> dictionary_word_at(std::string_view text, std::size_t at);
// A text's key for caseless matching: two texts match when their keys are equal. With
// `compatibility`, compatibility caseless matching (NFKC_Casefold: "ＣＯＭ１" matches "com1");
// without, canonical caseless matching (NFD of the case folding of NFD: "É" matches "é" however
// either is composed). Malformed bytes read as U+FFFD.
std::string caseless_key(std::string_view text, bool compatibility);

// The well-formed multi-byte UTF-8 sequences a scan looked up last, with what it found for each,
// kept in 64 slots chosen by their last two bytes. The same bytes are the same character wherever
// they stand, so a run of one character (a letter's million combining marks, a line of dashes) asks
// the property tables once, and so does text that keeps to a few letters and marks.
template <typename Answer>
class RecentSequences {
 public:
  // The kept answer for the sequence that starts at text[pos] (a byte of 0x80 or more), and its length.
  const Answer* starting_at(std::string_view text, std::size_t pos, std::size_t& len) const {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (text.size() - pos < n) return nullptr;
    const Slot& s = slots_[slot(text[pos + n - 2], text[pos + n - 1])];
    if (s.len != n || !same(s, text.data() + pos)) return nullptr;
    len = n;
    return &s.answer;
  }
  // The same for the sequence that ends at `end` (> 0).
  const Answer* ending_at(std::string_view text, std::size_t end, std::size_t& len) const {
    if (end < 2) return nullptr;
    const Slot& s = slots_[slot(text[end - 2], text[end - 1])];
    if (s.len == 0 || s.len > end || !same(s, text.data() + end - s.len)) return nullptr;
    len = s.len;
    return &s.answer;
  }
  // Keeps `bytes`, which must be one well-formed sequence of two to four bytes.
  void keep(std::string_view bytes, Answer answer) {
    Slot& s = slots_[slot(bytes[bytes.size() - 2], bytes.back())];
    s.len = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < s.len; ++i) s.bytes[i] = bytes[i];
    s.answer = answer;
  }

 private:
  struct Slot {
    std::array<char, 4> bytes{};
    std::uint8_t len = 0;
    Answer answer{};
  };
  static std::size_t slot(char before_last, char last) {
    return (static_cast<unsigned char>(last) + 5u * static_cast<unsigned char>(before_last)) & 63u;
  }
  // At most four bytes: compared here rather than by a call, since scans ask at every character.
  static bool same(const Slot& s, const char* at) {
    for (std::size_t i = 0; i < s.len; ++i) {
      if (at[i] != s.bytes[i]) return false;
    }
    return true;
  }
  std::array<Slot, 64> slots_{};
};

// The extended grapheme clusters of one UTF-8 text, found on demand by ICU's character break
// iterator reading the bytes in place, so a question near one place of a long text costs what the
// clusters around that place cost, never a pass over the whole text. Positions are byte offsets;
// the text's start and end are boundaries, and bytes that are not UTF-8 read as U+FFFD, each its own
// character. The text must outlive the object. Should ICU refuse to open its iterator, every code
// point is a cluster of its own.
//
// ICU asked about a place inside or before a long run of combining marks reads the whole run, so a
// letter under a million marks would cost a pass over them at every question. Runs of marks are
// therefore passed over here (no boundary falls before a mark unless a control precedes it), and
// ICU is asked about the place before a long run over the text up to that place only. Between two
// characters of the break class Other (most letters, Han, kana, punctuation) the boundary is
// certain and ICU is not asked at all, so a long word of them costs a few table look-ups a cluster.
class Graphemes {
 public:
  explicit Graphemes(std::string_view text);
  ~Graphemes();
  Graphemes(const Graphemes&) = delete;
  Graphemes& operator=(const Graphemes&) = delete;

  // The start of the cluster holding byte `pos` (the last boundary at or before it); the text's
  // size for a position at or past its end.
  std::size_t start_of(std::size_t pos);
  // The first boundary after `pos`; the text's size from the last cluster on.
  std::size_t next(std::size_t pos);
  // The last boundary before `pos`; 0 from the first cluster on.
  std::size_t previous(std::size_t pos);

 private:
  struct Iterator;
  enum class Kind : std::uint8_t;
  Kind kind_at(std::size_t pos, std::size_t& len);
  std::size_t start_before(std::size_t pos);
  bool between_plain(std::size_t pos);
  std::size_t back_over_marks(std::size_t pos, std::size_t& marks);
  bool mark_run_at(std::size_t pos);
  void* breaks_before(std::size_t end);  // ICU's UBreakIterator, kept out of this header
  std::size_t last_boundary_at(std::size_t pos);
  std::size_t end_of_cluster_at(std::size_t pos);
  std::size_t start_of_cluster_before(std::size_t pos);

  std::string_view text_;
  std::unique_ptr<Iterator> it_;
  RecentSequences<Kind> last_;
};

}  // namespace qv::detail
