#include "base/base64.hpp"

#include <array>
#include <cstddef>

namespace qv::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a letter of either alphabet; kSkip for every other byte.
constexpr std::uint8_t kSkip = 0xff;
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kSkip);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  t['-'] = 62;
  t['_'] = 63;
  return t;
}();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string encode_wrapped(std::span<const std::uint8_t> bytes, std::size_t line) {
  const std::string flat = encode(bytes);
  if (line == 0 || flat.size() <= line) return flat;
  std::string out;
  out.reserve(flat.size() + flat.size() / line);
  for (std::size_t p = 0; p < flat.size(); p += line) {
    if (p > 0) out += '\n';
    out.append(flat, p, line);
  }
  return out;
}

std::vector<std::uint8_t> decode_lenient(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.resize(text.size() / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t bits = 0;  // gathered, not yet given out
  unsigned count = 0;      // how many bits of `bits` count (0 to 7 between letters)
  std::size_t i = 0;
  while (i < n) {
    // Four letters in a row while no bits are pending: three bytes at once. This is nearly every
    // group of a well-formed text, wrapped or not.
    if (count == 0 && i + 4 <= n) {
      const std::uint32_t a = kValues[s[i]], b = kValues[s[i + 1]], c = kValues[s[i + 2]], d = kValues[s[i + 3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<std::uint8_t>(v >> 16);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v);
        o += 3;
        i += 4;
        continue;
      }
    }
    const std::uint8_t v = kValues[s[i++]];
    if (v == kSkip) continue;
    bits = (bits << 6) | v;
    count += 6;
    if (count >= 8) {
      count -= 8;
      *o++ = static_cast<std::uint8_t>(bits >> count);
      bits &= (1u << count) - 1;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace qv::base64
