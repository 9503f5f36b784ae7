#include "doc/story/markers.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace qv::story {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

// Eight text bytes as one word whose lowest byte is the first, on any byte order.
inline std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The high bit of every byte of `w` that equals the byte repeated in `pattern`, and no other bit.
// Unlike the shorter has-zero trick, no borrow runs from one byte into the next, so every set bit is a
// real match and the hits can be walked one by one.
inline std::uint64_t match_bytes(std::uint64_t w, std::uint64_t pattern) {
  const std::uint64_t x = w ^ pattern;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

struct Seq3 {
  unsigned char b0, b1, b2;
};

// The high bit of byte k of the result is set exactly when p[i+k-2], p[i+k-1], p[i+k] are the
// sequence (i >= 2): the last byte's matches, confirmed by the same word loaded one and two bytes
// earlier. No branch per hit, so text full of look-alike last bytes (CJK, emoji) costs no more.
inline std::uint64_t match_seq3(const unsigned char* p, std::size_t i, const std::uint64_t (&patterns)[3]) {
  return match_bytes(load_word(p + i), patterns[2]) & match_bytes(load_word(p + i - 1), patterns[1]) &
         match_bytes(load_word(p + i - 2), patterns[0]);
}

// Calls hit(j) for every j (in increasing order) where p[j-2..j] is the sequence; stops when hit
// returns false. Eight candidate last bytes per word, four words per step.
template <typename Hit>
void scan_seq3(const unsigned char* p, std::size_t n, Seq3 s, Hit&& hit) {
  if (n < 3) return;
  const std::uint64_t patterns[3] = {kOnes * s.b0, kOnes * s.b1, kOnes * s.b2};
  std::size_t i = 2;
  while (i + 32 <= n) {
    const std::uint64_t m0 = match_seq3(p, i, patterns);
    const std::uint64_t m1 = match_seq3(p, i + 8, patterns);
    const std::uint64_t m2 = match_seq3(p, i + 16, patterns);
    const std::uint64_t m3 = match_seq3(p, i + 24, patterns);
    if ((m0 | m1 | m2 | m3) != 0) {
      const std::uint64_t ms[4] = {m0, m1, m2, m3};
      for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint64_t m = ms[k]; m != 0; m &= m - 1) {
          if (!hit(i + 8 * k + (static_cast<unsigned>(std::countr_zero(m)) >> 3))) return;
        }
      }
    }
    i += 32;
  }
  for (; i < n; ++i) {
    if (p[i] == s.b2 && p[i - 1] == s.b1 && p[i - 2] == s.b0 && !hit(i)) return;
  }
}

// Counting goes sixteen bytes at a time in the compiler's portable vector type (SSE2 on x86-64, NEON
// on ARM, plain words elsewhere). A comparison gives -1 in every matching byte lane; subtracting it
// from a lane counter adds one, and the lanes are summed before any of them can reach 256.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::size_t lane_sum(Bytes16 v) {
  std::size_t sum = 0;
  for (int k = 0; k < 16; ++k) sum += v[k];
  return sum;
}

constexpr std::size_t kBlocksPerSum = 255;

// The number of places j where p[j-2..j] is the sequence.
std::size_t count_seq3(const unsigned char* p, std::size_t n, Seq3 s) {
  if (n < 3) return 0;
  const Bytes16 v0 = Bytes16{} + s.b0, v1 = Bytes16{} + s.b1, v2 = Bytes16{} + s.b2;
  std::size_t count = 0;
  std::size_t i = 2;
  while (i + 16 <= n) {
    Bytes16 lanes{};
    for (std::size_t k = 0; k < kBlocksPerSum && i + 16 <= n; ++k, i += 16) {
      lanes -= reinterpret_cast<Bytes16>((load16(p + i) == v2) & (load16(p + i - 1) == v1) & (load16(p + i - 2) == v0));
    }
    count += lane_sum(lanes);
  }
  for (; i < n; ++i) count += (p[i] == s.b2 && p[i - 1] == s.b1 && p[i - 2] == s.b0) ? 1 : 0;
  return count;
}

// The three bytes of `c` when it is a three-byte character.
bool seq3_of(char32_t c, Seq3& s) {
  if (c < 0x800 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  s = {static_cast<unsigned char>(0xE0 | (c >> 12)), static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
       static_cast<unsigned char>(0x80 | (c & 0x3F))};
  return true;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::size_t snap(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  while (pos > 0 && is_continuation(text[pos])) --pos;
  return pos;
}

std::size_t count_char(std::string_view text, char32_t c) {
  Seq3 s;
  if (seq3_of(c, s)) {
    return count_seq3(bytes(text), text.size(), s);
  }
  std::string enc;
  utf8::append(enc, c);
  std::size_t count = 0;
  for (std::size_t at = text.find(enc); at != std::string_view::npos; at = text.find(enc, at + enc.size())) ++count;
  return count;
}

MarkCounts count_marks(std::string_view text) {
  // The markers share their first two bytes, so a place counts for a marker when those match and its
  // last byte is the marker's. Sixty-four bytes at a time: where none holds the first two bytes, as in
  // nearly all text, the block costs the two comparisons; where one does, each marker's lanes are
  // counted for the four blocks without a branch per hit, so text dense with markers costs about
  // what one pass per marker did (a little less when optimised, an eighth more under the sanitizers).
  static_assert(EDITORIAL_MARK >> 6 == TABLE_MARK >> 6, "the markers' first two bytes differ");
  constexpr unsigned char kLead = 0xE0 | (TABLE_MARK >> 12);
  constexpr unsigned char kSecond = 0x80 | ((TABLE_MARK >> 6) & 0x3F);
  constexpr unsigned char kFirstLast = 0x80 | (TABLE_MARK & 0x3F);
  MarkCounts out;
  constexpr unsigned char kKinds = std::tuple_size_v<decltype(out.counts)>;
  const unsigned char* p = bytes(text);
  const std::size_t n = text.size();
  if (n < 3) return out;
  const Bytes16 lead = Bytes16{} + kLead, second = Bytes16{} + kSecond;
  // One byte-lane counter per marker, summed before any lane can reach 256 as in count_seq3: a lane
  // counts once for each of the four blocks a step takes.
  std::size_t i = 2;
  while (i + 64 <= n) {
    std::array<Bytes16, kKinds> lanes{};
    for (std::size_t k = 0; k < kBlocksPerSum / 4 && i + 64 <= n; ++k, i += 64) {
      Bytes16 led[4];
      for (int b = 0; b < 4; ++b) {
        const unsigned char* at = p + i + 16 * b;
        led[b] = reinterpret_cast<Bytes16>((load16(at - 2) == lead) & (load16(at - 1) == second));
      }
      const Bytes16 any = led[0] | led[1] | led[2] | led[3];
      std::uint64_t words[2];
      std::memcpy(words, &any, sizeof words);
      if ((words[0] | words[1]) == 0) continue;
      for (int b = 0; b < 4; ++b) {
        const Bytes16 last = load16(p + i + 16 * b);
        for (unsigned char kind = 0; kind < kKinds; ++kind) {
          lanes[kind] -= led[b] & reinterpret_cast<Bytes16>(last == static_cast<unsigned char>(kFirstLast + kind));
        }
      }
    }
    for (unsigned char kind = 0; kind < kKinds; ++kind) out.counts[kind] += lane_sum(lanes[kind]);
  }
  for (; i < n; ++i) {
    const unsigned char kind = static_cast<unsigned char>(p[i] - kFirstLast);
    if (p[i - 2] == kLead && p[i - 1] == kSecond && kind < kKinds) ++out.counts[kind];
  }
  return out;
}

std::size_t find_char(std::string_view text, char32_t c, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  Seq3 s;
  if (seq3_of(c, s)) {
    std::size_t found = std::string_view::npos;
    scan_seq3(bytes(text) + from, text.size() - from, s, [&](std::size_t j) {
      found = from + j - 2;
      return false;
    });
    return found;
  }
  std::string enc;
  utf8::append(enc, c);
  return text.find(enc, from);
}

std::vector<std::size_t> char_offsets(std::string_view text, char32_t c, std::size_t through) {
  std::vector<std::size_t> out;
  Seq3 s;
  if (seq3_of(c, s)) {
    scan_seq3(bytes(text), text.size(), s, [&](std::size_t j) {
      if (j - 2 > through) return false;
      out.push_back(j - 2);
      return true;
    });
    return out;
  }
  std::string enc;
  utf8::append(enc, c);
  for (std::size_t at = text.find(enc); at != std::string_view::npos && at <= through; at = text.find(enc, at + enc.size()))
    out.push_back(at);
  return out;
}

std::size_t nth_char(std::string_view text, char32_t c, std::size_t n) {
  std::size_t at = find_char(text, c, 0);
  for (std::size_t k = 0; k < n && at != std::string_view::npos; ++k) at = find_char(text, c, at + 1);
  return at;
}

bool holds_table_mark(std::string_view text, std::size_t from, std::size_t to) {
  to = std::min(to, text.size());
  if (from >= to) return false;
  return find_char(text.substr(0, to), TABLE_MARK, from) != std::string_view::npos;
}

bool has_mark_objects(std::string_view text) {
  // Every marker begins EE 80: find those two bytes, then look at the third.
  for (std::size_t at = text.find("\xEE\x80"); at != std::string_view::npos; at = text.find("\xEE\x80", at + 1)) {
    if (at + 2 >= text.size()) return false;
    switch (static_cast<unsigned char>(text[at + 2])) {
      case 0x8B:  // anchor
      case 0x8C:  // cross-reference
      case 0x8D:  // index entry
      case 0x8E:  // anchored object
      case 0x90:  // editorial note
        return true;
      default:
        break;
    }
  }
  return false;
}

std::size_t count_line_feeds(std::string_view text) {
  const unsigned char* p = bytes(text);
  const std::size_t n = text.size();
  const Bytes16 lf = Bytes16{} + static_cast<unsigned char>('\n');
  std::size_t count = 0;
  std::size_t i = 0;
  while (i + 16 <= n) {
    Bytes16 lanes{};
    for (std::size_t k = 0; k < kBlocksPerSum && i + 16 <= n; ++k, i += 16) {
      lanes -= reinterpret_cast<Bytes16>(load16(p + i) == lf);
    }
    count += lane_sum(lanes);
  }
  for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

bool is_break_at(std::string_view text, std::size_t at) {
  if (at + 3 > text.size() || text[at] != '\xEE' || text[at + 1] != '\x80') return false;
  switch (static_cast<unsigned char>(text[at + 2])) {
    case 0x82:  // column
    case 0x83:  // frame
    case 0x84:  // page
    case 0x91:  // odd page
    case 0x92:  // even page
      return true;
    default:
      return false;
  }
}

std::string strip_table_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = find_char(text, TABLE_MARK); at != std::string_view::npos; at = find_char(text, TABLE_MARK, from)) {
    out.append(text.substr(from, at - from));
    from = at + 3;
  }
  out.append(text.substr(from));
  return out;
}

std::string end_paragraphs_at_breaks(std::string_view text, std::optional<char32_t> following) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    if (!is_break_at(text, i)) {
      out.push_back(text[i++]);
      continue;
    }
    out.append(text.substr(i, 3));
    i += 3;
    if (i < text.size() ? text[i] != '\n' : following != U'\n') out.push_back('\n');
  }
  return out;
}

}  // namespace qv::story
