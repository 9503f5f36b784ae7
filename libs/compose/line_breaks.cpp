// Line-break opportunities from ICU's line break iterator.
//
// Finding about ICU: its default line-break rules follow the tailoring of numbers that the Unicode
// line-breaking algorithm recommends (rule 25's regular expression), so "-#", ",0" and "a.2" do not
// break where the algorithm's untailored test data would.
#include "compose/line_breaks.hpp"

#include <unicode/ubrk.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/glyph.hpp"

namespace qv::shape {
namespace {

struct BreakCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
using BreakIter = std::unique_ptr<UBreakIterator, BreakCloser>;

// Opening a line iterator looks its rules up afresh each time; a clone of one opened once shares
// them. The prototype is never used itself, only cloned, which ICU allows from any thread. Null when
// ICU has no line rules.
UBreakIterator* prototype() {
  static const BreakIter made = [] {
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
    if (U_FAILURE(err)) it = nullptr;
    return BreakIter(it);
  }();
  return made.get();
}

// What line_breaks works in, kept per thread from one text to the next: the thread's own clone of
// the prototype (setting a new text starts it afresh) and the UTF-16 buffers, so a paragraph costs no
// allocation for them once the thread has seen one as long. Holds no pointer into a text between
// calls; a text of more than kKeptUnits units gives the buffers back when it is done, so a thread
// keeps some 640 KB at most.
struct BreakScratch {
  BreakIter iter;
  std::u16string units;
  std::vector<std::size_t> byte_of;  // the byte offset of every unit's character, and the text's end
};
constexpr std::size_t kKeptUnits = std::size_t{1} << 16;

BreakScratch& break_scratch() {
  thread_local BreakScratch scratch;
  return scratch;
}

// The thread's iterator over `units`, or null when ICU cannot give one.
UBreakIterator* iterator_over(BreakScratch& scratch) {
  UErrorCode err = U_ZERO_ERROR;
  if (!scratch.iter) {
    UBreakIterator* proto = prototype();
    if (!proto) return nullptr;
    scratch.iter.reset(ubrk_clone(proto, &err));
    if (U_FAILURE(err)) scratch.iter.reset();
    if (!scratch.iter) return nullptr;
  }
  ubrk_setText(scratch.iter.get(), reinterpret_cast<const UChar*>(scratch.units.data()),
               std::int32_t(scratch.units.size()), &err);
  if (U_FAILURE(err)) {
    scratch.iter.reset();  // in no known state: the next text clones afresh
    return nullptr;
  }
  return scratch.iter.get();
}

void fill_breaks(std::string_view text, std::vector<std::uint8_t>& out, BreakScratch& scratch) {
  // UTF-16 for ICU, with the byte offset of every unit's character.
  std::u16string& units = scratch.units;
  std::vector<std::size_t>& byte_of = scratch.byte_of;
  // A text has at most one unit for each of its bytes (a four-byte character takes two units), so
  // both are written in place at their longest and cut to what was written.
  units.resize(text.size());
  byte_of.resize(text.size() + 1);
  struct Writer {
    char16_t* at;
    void push_back(char16_t u) { *at++ = u; }
  } unit{units.data()};
  std::size_t* byte = byte_of.data();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (utf8::append_utf16(unit, utf8::next_code_point(text, pos)) == 2) *byte++ = at;
    *byte++ = at;
  }
  *byte++ = text.size();
  units.resize(std::size_t(unit.at - units.data()));
  byte_of.resize(std::size_t(byte - byte_of.data()));
  // ICU counts in int32_t; a text beyond that breaks only at its end.
  if (units.size() > std::size_t(INT32_MAX)) {
    out.back() = MAY_BREAK;
    return;
  }
  UBreakIterator* it = iterator_over(scratch);
  if (!it) {
    out.back() = MAY_BREAK;
    return;
  }
  for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) {
    if (b <= 0) continue;
    const std::int32_t status = ubrk_getRuleStatus(it);
    out[byte_of[std::size_t(b)]] = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT ? MUST_BREAK : MAY_BREAK;
  }
}

// The characters of plain running text by how the line-breaking rules treat them.
enum class Plain : std::uint8_t {
  other,  // anything else: the text goes to ICU
  word,   // an ASCII letter or digit
  quote,  // ' and ": never broken before or after, except after spaces
  open,   // (: never broken after, even across spaces
  close,  // ): never broken before, even after spaces
  infix,  // . , ; and : never broken before, even after spaces, except before a digit there
  hyphen,  // -: never broken before, except after spaces; after it only before a letter or "("
  slash,   // /: never broken before, even after spaces; after it before a letter, "(" or a digit
           // that does not go on a number
  space,
};

constexpr std::array<Plain, 128> plain_classes() {
  std::array<Plain, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) t[std::size_t(c)] = Plain::word;
  }
  t['<'] = t['>'] = t['`'] = Plain::word;  // break as letters do
  t['\''] = t['"'] = Plain::quote;
  t['('] = Plain::open;
  t[')'] = Plain::close;
  t['.'] = t[','] = t[';'] = t[':'] = Plain::infix;
  t['-'] = Plain::hyphen;
  t['/'] = Plain::slash;
  t[' '] = Plain::space;
  return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The breaks of a text of the characters above that starts with no space and no hyphen, perhaps
// ended by one line feed, as ICU's rules give them without asking ICU: a line may end after the last
// of a run of spaces unless what follows is a closing bracket or an infix mark that no digit follows,
// or what stands before the spaces is an opening bracket, or a quote with an opening bracket after
// the spaces, or a slash; between an infix mark, closing bracket, hyphen or slash and an opening
// bracket; after a hyphen before a letter, unless a line may end just before that hyphen (ICU keeps
// "-a" together where it starts a line, as it does at a text's start, which is why a text starting
// with one goes to ICU); after a slash before a letter, or before a digit unless the slash goes on a
// number (a digit, then digits, slashes and infix marks only: "1/2", "1./2"); and at the text's end
// (it must after a line feed); nowhere else. Checked against ICU for every text of up to seven of
// these characters. Plain running text is mostly such (hyphenated words and paths among it). False,
// with `out` as it came, for any other text.
bool plain_breaks(std::string_view text, std::vector<std::uint8_t>& out) {
  static constexpr std::array<Plain, 128> kClasses = plain_classes();
  const std::size_t n = text.size() - (text.back() == '\n' ? 1 : 0);
  if (n == 0 || text[0] == ' ' || text[0] == '-') return false;
  Plain before = Plain::other;  // the last character that is not a space
  bool number = false;           // the characters since the last space make a number (see above)
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const Plain c = b < 0x80 ? kClasses[b] : Plain::other;
    if (c == Plain::other) {
      std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(i), NO_BREAK);
      return false;
    }
    if (c == Plain::space) {
      number = false;
      continue;
    }
    const bool digit = is_digit(text[i]);
    if (i > 0 && text[i - 1] == ' ') {
      const bool held = c == Plain::close || c == Plain::slash || (c == Plain::infix && !(i + 1 < n && is_digit(text[i + 1])));
      if (!held && before != Plain::open && !(before == Plain::quote && c == Plain::open)) out[i] = MAY_BREAK;
    } else if (c == Plain::open && (before == Plain::infix || before == Plain::close || before == Plain::hyphen ||
                                     before == Plain::slash)) {
      out[i] = MAY_BREAK;
    } else if (before == Plain::hyphen && c == Plain::word && !digit && out[i - 1] != MAY_BREAK) {
      out[i] = MAY_BREAK;
    } else if (before == Plain::slash && c == Plain::word && !(digit && number)) {
      out[i] = MAY_BREAK;
    }
    number = digit || (number && (c == Plain::slash || c == Plain::infix));
    before = c;
  }
  out[text.size()] = n < text.size() ? MUST_BREAK : MAY_BREAK;
  return true;
}

}  // namespace

std::vector<std::uint8_t> line_breaks(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() + 1, NO_BREAK);
  if (text.empty() || plain_breaks(text, out)) return out;
  BreakScratch& scratch = break_scratch();
  fill_breaks(text, out, scratch);
  // The iterator keeps a pointer to the units: it is given an empty text before they can go.
  if (scratch.iter) {
    UErrorCode err = U_ZERO_ERROR;
    ubrk_setText(scratch.iter.get(), u"", 0, &err);
    if (U_FAILURE(err)) scratch.iter.reset();
  }
  if (scratch.units.capacity() > kKeptUnits) {
    scratch.units = {};
    scratch.byte_of = {};
  }
  return out;
}

}  // namespace qv::shape
