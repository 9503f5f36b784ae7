// Lower-casing through ICU; its types stay in this file.
#include "compose/detail/casing.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/utf8.hpp"

namespace qv::hyphen::detail {
namespace {

// ICU's full lower-casing of UTF-16 text, root locale. On failure the text comes back unchanged.
std::u16string lower16(const std::u16string& s) {
  // Lower-casing can lengthen the text, so the first try has 8 spare units. A longer result is not
  // cut short but goes through the second call below.
  std::u16string out(s.size() + 8, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()),
                           "", &err);
  // On overflow ICU still returns the full length needed, so the second buffer is sized from `n`.
  // The error code must be reset first, because ICU functions return at once when handed a
  // failure. A buffer with no room for a terminator gives only a warning, which U_FAILURE does not
  // count.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = u_strToLower(out.data(), n, s.data(), static_cast<int32_t>(s.size()), "", &err);
  }
  if (U_FAILURE(err)) return s;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::u16string to16(std::u32string_view cps) {
  std::u16string out;
  out.reserve(cps.size());
  for (char32_t c : cps) utf8::append_utf16(out, c);
  return out;
}

std::u32string to32(const std::u16string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate followed by a low one makes one code point: D835 DC00 gives 0x10000 + (0x35
    // << 10) + 0 = 0x1D400. An unpaired surrogate is kept as its own value.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::string to8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) utf8::append(out, c);
  return out;
}

bool ascii(std::u32string_view cps) {
  for (char32_t c : cps)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string lower(std::string_view text) {
  bool plain = true;
  for (const char c : text) plain = plain && static_cast<unsigned char>(c) < 0x80;
  // For pure ASCII the root locale changes only A to Z, so the result is the same without the
  // UTF-16 round trip.
  if (plain) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return to8(to32(lower16(utf8::to_utf16(text))));
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) utf8::next_code_point(text, pos);
  return n;
}

std::optional<LowerMap> lower_with_map(std::u32string_view word) {
  LowerMap m;
  const auto n = static_cast<std::int32_t>(word.size());
  if (ascii(word)) {
    std::u32string low(word);
    for (char32_t& c : low)
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    m.text = to8(low);
    // Runs to `n` inclusive, since the end of the word is a boundary too.
    for (std::int32_t i = 0; i <= n; ++i) m.to_original.push_back(i);
    return m;
  }
  const std::u32string whole = to32(lower16(to16(word)));
  // Each character's own lower-case form, to see where it starts in the whole.
  std::u32string joined;
  std::vector<std::int32_t> map;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::u32string one = to32(lower16(to16(word.substr(static_cast<std::size_t>(i), 1))));
    map.push_back(i);
    // Code points after the first of a character's form start no original character. U+0130
    // followed by "a" maps as 0, -1, 1, 2, the last being the end.
    for (std::size_t k = 1; k < one.size(); ++k) map.push_back(-1);
    joined += one;
  }
  map.push_back(n);
  m.text = to8(whole);
  if (joined == whole) {
    m.to_original = std::move(map);
  } else if (whole.size() == word.size()) {
    // Context changed a form but not the length (a final sigma): characters still pair one to one.
    for (std::int32_t i = 0; i <= n; ++i) m.to_original.push_back(i);
  } else {
    return std::nullopt;
  }
  return m;
}

}  // namespace qv::hyphen::detail
