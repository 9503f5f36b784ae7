// Line-break opportunities from ICU's line break iterator.
//
// Finding about ICU: its default line-break rules follow the tailoring of numbers that the Unicode
// line-breaking algorithm recommends (rule 25's regular expression), so "-#", ",0" and "a.2" do not
// break where the algorithm's untailored test data would.
#include "compose/line_breaks.hpp"

#include <unicode/ubrk.h>

#include <climits>
#include <memory>

#include "base/utf8.hpp"
#include "compose/glyph.hpp"

namespace qv::shape {
namespace {

struct BreakCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

}  // namespace

std::vector<std::uint8_t> line_breaks(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() + 1, NO_BREAK);
  if (text.empty()) return out;
  // UTF-16 for ICU, with the byte offset of every unit's character.
  std::u16string units;
  std::vector<std::size_t> byte_of;
  units.reserve(text.size());
  byte_of.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (c >= 0x10000) {
      units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
      byte_of.push_back(at);
      byte_of.push_back(at);
    } else {
      units.push_back(char16_t(c));
      byte_of.push_back(at);
    }
  }
  byte_of.push_back(text.size());
  // ICU counts in int32_t; a text beyond that breaks only at its end.
  if (units.size() > std::size_t(INT32_MAX)) {
    out.back() = MAY_BREAK;
    return out;
  }
  // Opening a line iterator looks its rules up afresh each time; a clone of one opened once shares
  // them. The prototype is never used itself, only cloned, which ICU allows from any thread.
  static const std::unique_ptr<UBreakIterator, BreakCloser> prototype = [] {
    UErrorCode open_err = U_ZERO_ERROR;
    UBreakIterator* made = ubrk_open(UBRK_LINE, "", nullptr, 0, &open_err);
    if (U_FAILURE(open_err)) made = nullptr;
    return std::unique_ptr<UBreakIterator, BreakCloser>(made);
  }();
  if (!prototype) {
    out.back() = MAY_BREAK;
    return out;
  }
  UErrorCode err = U_ZERO_ERROR;
  const std::unique_ptr<UBreakIterator, BreakCloser> owned(ubrk_clone(prototype.get(), &err));
  UBreakIterator* it = U_FAILURE(err) ? nullptr : owned.get();
  if (it) ubrk_setText(it, reinterpret_cast<const UChar*>(units.data()), std::int32_t(units.size()), &err);
  if (U_FAILURE(err) || !it) {
    out.back() = MAY_BREAK;
    return out;
  }
  for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) {
    if (b <= 0) continue;
    const std::int32_t status = ubrk_getRuleStatus(it);
    out[byte_of[std::size_t(b)]] = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT ? MUST_BREAK : MAY_BREAK;
  }
  return out;
}

}  // namespace qv::shape
