#pragma once
// The character classes, the case mapping and the grapheme clusters the text commands read (ICU, the
// Unicode version it carries): whether a letter or digit ends a word for autocorrect, typographer's
// quotes and word selection, the capital form an autocorrected word's first letter takes, and where
// the user-perceived characters of a text begin and end.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
// The full lower-case mapping of a UTF-8 text in the root locale (context-dependent forms such as a
// word-final sigma included); malformed bytes read as U+FFFD.
std::string to_lower(std::string_view text);

// The extended grapheme clusters of one UTF-8 text, found on demand by ICU's character break
// iterator reading the bytes in place, so a question near one place of a long text costs what the
// clusters around that place cost, never a pass over the whole text. Positions are byte offsets;
// the text's start and end are boundaries, and bytes that are not UTF-8 read as U+FFFD, each its own
// character. The text must outlive the object. Should ICU refuse to open its iterator, every code
// point is a cluster of its own.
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
  std::string_view text_;
  std::unique_ptr<Iterator> it_;
};

}  // namespace qv::detail
