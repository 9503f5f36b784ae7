// The interface's Unicode services on ICU (detail/unicode.hpp; rtl_bidi.cpp holds its bidi). Findings about ICU that shape it:
// - u_shapeArabic with U_SHAPE_LETTERS_SHAPE also turns the harakat into their spacing presentation
//   forms (U+FE70 to U+FE7F), and a lam-alef ligature can move a mark that stood between the two
//   letters behind the ligature: its output cannot be matched unit for unit with its input.
// - The break iterator is costly to open (it loads its rules) and cheap to point at new text, so one
//   is kept per thread.
#include "kit/detail/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/ushape.h>

#include <limits>
#include <memory>

#include "base/utf8.hpp"
#include "fonts/shape.hpp"

namespace qv::ui::detail {

Utf16Text::Utf16Text(std::string_view text) {
  units.reserve(text.size());
  unit_of_byte.resize(text.size() + 1);
  byte_of_unit.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    const auto unit = static_cast<std::uint32_t>(units.size());
    for (std::size_t b = at; b < pos; ++b) unit_of_byte[b] = unit;
    const int n = utf8::append_utf16(units, c);
    for (int k = 0; k < n; ++k) byte_of_unit.push_back(static_cast<std::uint32_t>(at));
  }
  unit_of_byte[text.size()] = static_cast<std::uint32_t>(units.size());
  byte_of_unit.push_back(static_cast<std::uint32_t>(text.size()));
}

bool starts_rtl(char32_t c) { return fonts::leaves_level_zero(c); }

bool resets_at_line_end(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_WHITE_SPACE_NEUTRAL:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return false;
  }
}

char32_t mirrored(char32_t c) {
  if (c < 0x80) {
    // The ASCII brackets, asked often enough to answer without a call.
    switch (c) {
      case '(':
        return ')';
      case ')':
        return '(';
      case '<':
        return '>';
      case '>':
        return '<';
      case '[':
        return ']';
      case ']':
        return '[';
      case '{':
        return '}';
      case '}':
        return '{';
      default:
        return c;
    }
  }
  return static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c)));
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool draws_as_nothing(char32_t c) {
  if (c < 0x80) return c == '\r';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool is_combining_mark(char32_t c) {
  if (c < 0x300) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool may_shape(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

namespace {

struct BreakCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

UBreakIterator* unicode_cluster_iterator() {
  thread_local std::unique_ptr<UBreakIterator, BreakCloser> it = [] {
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* b = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err);
    return std::unique_ptr<UBreakIterator, BreakCloser>(U_SUCCESS(err) ? b : nullptr);
  }();
  return it.get();
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view text, std::size_t begin, std::size_t end) {
  end = std::min(end, text.size());
  begin = std::min(begin, end);
  std::vector<std::size_t> out{begin};
  if (begin == end) return out;
  const std::string_view part = text.substr(begin, end - begin);
  const Utf16Text u(part);
  UBreakIterator* it = unicode_cluster_iterator();
  UErrorCode err = U_ZERO_ERROR;
  if (it != nullptr && u.units.size() <= std::size_t(std::numeric_limits<std::int32_t>::max())) {
    ubrk_setText(it, reinterpret_cast<const UChar*>(u.units.data()), static_cast<std::int32_t>(u.units.size()), &err);
  } else {
    err = U_UNSUPPORTED_ERROR;
  }
  if (U_FAILURE(err)) {
    // Without the iterator every character is a cluster of its own.
    for (std::size_t unit = 1; unit <= u.units.size(); ++unit) {
      const std::size_t b = begin + u.byte_of_unit[unit];
      if (b != out.back()) out.push_back(b);
    }
    return out;
  }
  ubrk_first(it);
  for (std::int32_t unit = ubrk_next(it); unit != UBRK_DONE; unit = ubrk_next(it)) {
    const std::size_t b = begin + u.byte_of_unit[static_cast<std::size_t>(unit)];
    if (b != out.back()) out.push_back(b);
  }
  // The iterator is left pointing at nothing that may go away.
  ubrk_setText(it, nullptr, 0, &err);
  if (out.back() != end) out.push_back(end);
  return out;
}

void shape_arabic(std::u16string_view units, std::u16string& out) {
  out.assign(units);
  if (units.empty() || units.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) return;
  // Shaping never makes text longer (ligatures only shorten it).
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t n =
      u_shapeArabic(reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                    reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()),
                    U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK, &err);
  if (U_FAILURE(err) || n < 0 || std::size_t(n) > units.size()) {
    out.assign(units);
    return;
  }
  out.resize(static_cast<std::size_t>(n));
}

}  // namespace qv::ui::detail
