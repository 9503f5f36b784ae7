/*
 * Strict UTF-8 decoding is at the centre here, and the other readers loop over it. decode alone
 * judges whether bytes are well formed: valid stops at its first failure, while next_code_point
 * puts U+FFFD in place of a failed byte, so lossy and to_utf16 still reach the end of the text.
 * append is the matching encoder, through which lossy and from_utf16be write. Nothing is kept
 * between calls.
 */
#include "base/utf8.hpp"

#include <cstring>

namespace qv::utf8 {

// Gathers the payload bits of the lead byte, then six more from each byte after it: E2 82 AC gives
// 2, then 0x82, then 0x20AC with len 3.
Sequence decode(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  // Lead bytes C0, C1 and F5..FF can only start overlong or out-of-range forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return {};
  }
  // The subtraction cannot wrap while pos is inside the text, and a sequence cut short by the end
  // is refused before its missing bytes are read.
  if (text.size() - pos < len) return {};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Two-byte forms need no test, as a lead from C2 up gives at least 0x80. E0 80 80 would give 0,
  // and F4 90 80 80 gives 0x110000.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

char32_t detail::next_multibyte(std::string_view text, std::size_t& pos) {
  const Sequence s = decode(text, pos);
  if (s.len == 0) {
    // One byte only, so that what follows a broken lead is still read: E2 82 41 gives U+FFFD
    // twice, then "A".
    ++pos;
    return 0xFFFD;
  }
  pos += s.len;
  return s.cp;
}

std::size_t ascii_end(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    // This tells only that one of the eight bytes is not ASCII; the byte loop below finds which,
    // and also takes a tail shorter than eight.
    if ((word & kHigh) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

bool valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      pos = ascii_end(text, pos);
      continue;
    }
    const Sequence s = decode(text, pos);
    if (s.len == 0) return false;
    pos += s.len;
  }
  return true;
}

void append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Enough without growing: a sequence never gives more units than it has bytes.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    append_utf16(out, next_code_point(text, pos));
  }
  return out;
}

std::string lossy(std::string_view text) {
  if (valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t pos = 0; pos < text.size();) append(out, next_code_point(text, pos));
  return out;
}

std::string from_utf16be(std::span<const std::uint8_t> bytes) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) { return char32_t((bytes[2 * i] << 8) | bytes[2 * i + 1]); };
  auto high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(units);  // exact for ASCII; bounded by the bytes given, not by a count
  for (std::size_t i = 0; i < units; ++i) {
    char32_t cp = unit(i);
    if (high(cp) && i + 1 < units && low(unit(i + 1))) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    }
    append(out, cp);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const Sequence s = decode(text, start);
    if (s.len == 0 || !is_white_space(s.cp)) break;
    start += s.len;
  }
  // Back from the end, one character at a time. Forward decoding visits every byte that is not a
  // continuation byte (a well-formed sequence holds only continuation bytes after its lead, a
  // malformed byte is a character of its own), so the character ending at `end` starts at the last
  // such byte before it, and the scan costs only the white space it removes, not the whole text.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t lead = end - 1;
    while (lead > start && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const Sequence s = decode(text, lead);
    // A malformed byte has len 0, which never equals the distance to `end`, so it stops the trim.
    if (s.len != end - lead || !is_white_space(s.cp)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Tested on the unsigned value: where char is signed, bytes from 0x80 would count as below
        // 0x20 and be escaped instead of passing through.
        if (u < 0x20 || u == 0x7F) {
          out += "\\u{";
          if (u >= 0x10) out += kHex[u >> 4];
          out += kHex[u & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string_view prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out; while it is a continuation byte the cut lies inside a
  // sequence. For "a" and E2 82 AC with limit 3, end goes from 3 to 1 and "a" is left.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace qv::utf8
