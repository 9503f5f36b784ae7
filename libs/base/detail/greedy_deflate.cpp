#include "base/detail/greedy_deflate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "base/detail/thread_kept.hpp"

namespace qv::flate::detail {

namespace {

constexpr unsigned kHashBits = 15;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 4;  // what the hash finds; deflate's three-byte matches are not looked for
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kStoredMost = 65535;
// At most as many symbols as one stored block holds bytes: a block of literals alone, stored, is one.
constexpr std::size_t kBlockSymbols = kStoredMost;

constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLitLenSymbols = 286;
constexpr unsigned kDistanceSymbols = 30;
constexpr unsigned kPrecodeSymbols = 19;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A match's length (3-258) as its length symbol's offset from 257, with the symbol's extra bits.
struct LengthCode {
  std::uint8_t index = 0;
  std::uint8_t extra_bits = 0;
  std::uint8_t extra = 0;
};
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<LengthCode, kMaxMatch + 1> kLengthCodes = [] {
  std::array<LengthCode, kMaxMatch + 1> t{};
  for (unsigned i = 0; i < 29; ++i) {
    for (unsigned k = 0; k < (1u << kLengthExtraBits[i]) && kLengthBase[i] + k <= kMaxMatch; ++k) {
      t[kLengthBase[i] + k] = {static_cast<std::uint8_t>(i), kLengthExtraBits[i], static_cast<std::uint8_t>(k)};
    }
  }
  // 258 has a symbol of its own (285), which the 227-257 symbol with five extra bits would also reach.
  t[kMaxMatch] = {28, 0, 0};
  return t;
}();

// A distance's symbol (0-29), from distance - 1: symbols 0-3 are the distances 1-4, then each pair of
// symbols covers the next power of two, halved. Below 256 the symbol is read from distance - 1
// itself, above it from distance - 1 without its low seven bits, which no symbol from 16 up tells
// apart (each covers at least 256 distances).
constexpr unsigned distance_symbol_of(unsigned x) {
  if (x < 4) return x;
  const unsigned top = static_cast<unsigned>(std::bit_width(x)) - 1;
  return 2 * top + ((x >> (top - 1)) & 1u);
}
constexpr std::array<std::uint8_t, 512> kDistanceSymbolOf = [] {
  std::array<std::uint8_t, 512> t{};
  for (unsigned x = 0; x < 256; ++x) t[x] = static_cast<std::uint8_t>(distance_symbol_of(x));
  for (unsigned h = 2; h < 256; ++h) t[256 + h] = static_cast<std::uint8_t>(distance_symbol_of(h << 7));
  return t;
}();
unsigned distance_symbol(unsigned x) { return kDistanceSymbolOf[x < 256 ? x : 256 + (x >> 7)]; }
// The first distance - 1 of each symbol.
constexpr std::array<std::uint16_t, 30> kDistanceBase = {0,   1,   2,   3,    4,    6,    8,    12,    16,    24,
                                                         32,  48,  64,  96,   128,  192,  256,  384,   512,   768,
                                                         1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576};

// One symbol of a block: a literal byte (below 256), or a match with this flag, its length less 3 in
// the low byte, its distance less 1 in the next 15 bits and the distance's symbol above them.
constexpr std::uint32_t kMatch = std::uint32_t{1} << 31;

// ---- Huffman codes -------------------------------------------------------------------------------

// Code lengths of at most `limit` bits for the counts of `n` symbols, none for a symbol counted zero.
// Every code made has at least two symbols and uses its whole code space (a lone symbol gets a
// partner of one bit), so any inflater takes it.
void code_lengths(const std::uint32_t* counts, unsigned n, unsigned limit, std::uint8_t* lengths) {
  std::fill(lengths, lengths + n, std::uint8_t{0});
  struct Leaf {
    std::uint32_t count;
    std::uint16_t symbol;
  };
  std::array<Leaf, kLitLenSymbols> leaves{};
  unsigned used = 0;
  for (unsigned s = 0; s < n; ++s) {
    if (counts[s] != 0) leaves[used++] = {counts[s], static_cast<std::uint16_t>(s)};
  }
  if (used == 0) {
    // A block without matches: two distance codes that are never sent, as zlib writes them.
    lengths[0] = lengths[1] = 1;
    return;
  }
  if (used == 1) {
    lengths[leaves[0].symbol] = 1;
    lengths[leaves[0].symbol == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(leaves.begin(), leaves.begin() + used,
            [](const Leaf& a, const Leaf& b) { return a.count != b.count ? a.count < b.count : a.symbol < b.symbol; });
  // Moffat and Katajainen's in-place construction: the counts in ascending order become the lengths
  // of an optimal code, the rarest symbol's first.
  std::array<std::uint32_t, kLitLenSymbols> a{};
  for (unsigned i = 0; i < used; ++i) a[i] = leaves[i].count;
  const int m = static_cast<int>(used);
  {
    int root = 0, leaf = 2;
    a[0] += a[1];
    for (int next = 1; next < m - 1; ++next) {
      if (leaf >= m || a[root] < a[leaf]) {
        a[next] = a[root];
        a[root++] = static_cast<std::uint32_t>(next);
      } else {
        a[next] = a[leaf++];
      }
      if (leaf >= m || (root < next && a[root] < a[leaf])) {
        a[next] += a[root];
        a[root++] = static_cast<std::uint32_t>(next);
      } else {
        a[next] += a[leaf++];
      }
    }
    a[m - 2] = 0;
    for (int next = m - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    int available = 1, taken = 0, depth = 0;
    root = m - 2;
    int next = m - 1;
    while (available > 0) {
      while (root >= 0 && static_cast<int>(a[root]) == depth) {
        ++taken;
        --root;
      }
      while (available > taken) {
        a[next--] = static_cast<std::uint32_t>(depth);
        --available;
      }
      available = 2 * taken;
      ++depth;
      taken = 0;
    }
  }
  // Codes longer than the limit: counted at the limit, then leaves are moved down a level until the
  // code space is exactly full again (each step frees one code at the limit).
  std::array<unsigned, 33> per_length{};
  for (unsigned i = 0; i < used; ++i) ++per_length[std::min<unsigned>(a[i], 32)];
  for (unsigned l = limit + 1; l <= 32; ++l) {
    per_length[limit] += per_length[l];
    per_length[l] = 0;
  }
  std::uint64_t space = 0;
  for (unsigned l = 1; l <= limit; ++l) space += std::uint64_t{per_length[l]} << (limit - l);
  while (space > (std::uint64_t{1} << limit)) {
    --per_length[limit];
    for (unsigned l = limit - 1; l > 0; --l) {
      if (per_length[l] != 0) {
        --per_length[l];
        per_length[l + 1] += 2;
        break;
      }
    }
    --space;
  }
  // The rarest symbols take the longest codes.
  unsigned at = 0;
  for (unsigned l = limit; l > 0; --l) {
    for (unsigned k = 0; k < per_length[l]; ++k) lengths[leaves[at++].symbol] = static_cast<std::uint8_t>(l);
  }
}

// The canonical codes of `lengths`, bit-reversed as the stream sends them (first bit lowest).
void canonical_codes(const std::uint8_t* lengths, unsigned n, std::uint16_t* codes) {
  std::array<unsigned, 16> per_length{};
  for (unsigned s = 0; s < n; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  std::array<unsigned, 16> next{};
  unsigned code = 0;
  for (unsigned l = 1; l < 16; ++l) {
    code = (code + per_length[l - 1]) << 1;
    next[l] = code;
  }
  for (unsigned s = 0; s < n; ++s) {
    const unsigned l = lengths[s];
    if (l == 0) {
      codes[s] = 0;
      continue;
    }
    const unsigned c = next[l]++;
    unsigned r = 0;
    for (unsigned i = 0; i < l; ++i) r |= ((c >> i) & 1u) << (l - 1 - i);
    codes[s] = static_cast<std::uint16_t>(r);
  }
}

// ---- Writing bits --------------------------------------------------------------------------------

class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : start_(out), at_(out) {}

  // Up to 57 bits at once after a flush (a match's length code, extra bits, distance code and extra
  // bits are at most 48).
  void put(std::uint64_t bits, unsigned n) {
    buffer_ |= bits << count_;
    count_ += n;
  }
  // Whole bytes out, through one 8-byte store (the buffer has room past its end for it).
  void flush() {
    std::memcpy(at_, &buffer_, 8);
    const unsigned bytes = count_ >> 3;
    at_ += bytes;
    buffer_ = bytes == 8 ? 0 : buffer_ >> (8 * bytes);
    count_ &= 7;
  }
  // Zero bits up to the next whole byte, everything out.
  void align() {
    count_ = (count_ + 7) & ~7u;
    flush();
  }
  void bytes(const std::uint8_t* p, std::size_t n) {
    std::memcpy(at_, p, n);
    at_ += n;
  }
  std::size_t written() const { return static_cast<std::size_t>(at_ - start_); }
  unsigned pending_bits() const { return count_; }

 private:
  std::uint8_t* start_;
  std::uint8_t* at_;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// ---- Blocks --------------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, kPrecodeSymbols> kPrecodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

// The code lengths of a dynamic block's two codes as the precode's symbols: each a length, or a
// repeat (16: the last length 3-6 times, 2 extra bits; 17: zero 3-10 times, 3 bits; 18: zero 11-138
// times, 7 bits).
struct Precoded {
  std::array<std::uint8_t, kLitLenSymbols + kDistanceSymbols> symbol{};
  std::array<std::uint8_t, kLitLenSymbols + kDistanceSymbols> extra{};
  unsigned count = 0;

  void add(std::uint8_t s, std::uint8_t e = 0) {
    symbol[count] = s;
    extra[count++] = e;
  }
};

Precoded precode(const std::uint8_t* lengths, unsigned n) {
  Precoded p;
  for (unsigned i = 0; i < n;) {
    const std::uint8_t l = lengths[i];
    unsigned run = 1;
    while (i + run < n && lengths[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      while (run >= 11) {
        const unsigned k = std::min(run, 138u);
        p.add(18, static_cast<std::uint8_t>(k - 11));
        run -= k;
      }
      if (run >= 3) {
        p.add(17, static_cast<std::uint8_t>(run - 3));
        run = 0;
      }
      for (; run > 0; --run) p.add(0);
      continue;
    }
    p.add(l);
    --run;
    while (run >= 3) {
      const unsigned k = std::min(run, 6u);
      p.add(16, static_cast<std::uint8_t>(k - 3));
      run -= k;
    }
    for (; run > 0; --run) p.add(l);
  }
  return p;
}

constexpr std::array<std::uint8_t, kPrecodeSymbols> kPrecodeExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                         0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                                                           4, 4, 5, 5, 6, 6, 7,  7,  8,  8,
                                                                           9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Codes {
  std::array<std::uint8_t, kLitLenSymbols + kDistanceSymbols> lengths{};  // literal/length, then distance
  std::array<std::uint16_t, kLitLenSymbols> litlen{};
  std::array<std::uint16_t, kDistanceSymbols> distance{};
  const std::uint8_t* litlen_lengths() const { return lengths.data(); }
  const std::uint8_t* distance_lengths() const { return lengths.data() + kLitLenSymbols; }
};

const Codes& fixed_codes() {
  static const Codes c = [] {
    Codes f;
    std::array<std::uint8_t, 288> l{};
    std::fill(l.begin(), l.begin() + 144, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    std::fill(l.begin() + 280, l.end(), 8);
    std::array<std::uint16_t, 288> codes{};
    canonical_codes(l.data(), 288, codes.data());
    std::copy(l.begin(), l.begin() + kLitLenSymbols, f.lengths.begin());
    std::copy(codes.begin(), codes.begin() + kLitLenSymbols, f.litlen.begin());
    std::fill(f.lengths.begin() + kLitLenSymbols, f.lengths.end(), 5);
    std::array<std::uint8_t, 32> dl{};
    dl.fill(5);
    std::array<std::uint16_t, 32> dc{};
    canonical_codes(dl.data(), 32, dc.data());
    std::copy(dc.begin(), dc.begin() + kDistanceSymbols, f.distance.begin());
    return f;
  }();
  return c;
}

class Encoder {
 public:
  struct Scratch {
    std::vector<std::uint32_t> head;
    std::vector<std::uint32_t> symbols;
  };

  Encoder(std::span<const std::uint8_t> data, bool final, std::uint8_t* out)
      : data_(data), final_(final), bits_(out) {}

  std::size_t run() {
    // Kept for the thread where the leak check always finds them (see thread_kept.hpp); an encoder
    // run from a destructor after the thread's are gone makes its own.
    Scratch own;
    Scratch* kept = base::detail::ThreadKept<Scratch>::get();
    std::vector<std::uint32_t>& head = kept ? kept->head : own.head;
    std::vector<std::uint32_t>& symbols = kept ? kept->symbols : own.symbols;
    head.assign(std::size_t{1} << kHashBits, 0);
    symbols.resize(kBlockSymbols);
    symbols_ = symbols.data();

    const std::uint8_t* const base = data_.data();
    const std::size_t n = data_.size();
    // Positions from which four bytes can be read.
    const std::size_t hashed_end = n >= kMinMatch ? n - kMinMatch + 1 : 0;
    const auto hash = [](std::uint32_t v) { return (v * 0x9E3779B1u) >> (32 - kHashBits); };
    std::size_t i = 0;
    while (i < hashed_end) {
      const std::uint32_t here = load32(base + i);
      std::uint32_t& slot = head[hash(here)];
      const std::size_t candidate = slot;
      slot = static_cast<std::uint32_t>(i);
      // A slot holds a position's low 32 bits: the bytes at the candidate are compared, so a match is
      // only taken where it is one.
      const std::size_t distance = i - candidate;
      if (distance - 1 < kWindow && candidate < i && load32(base + candidate) == here) {
        const std::size_t most = std::min(kMaxMatch, n - i);
        std::size_t length = kMinMatch;
        for (;;) {
          if (length + 8 <= most) {
            const std::uint64_t x = load64(base + i + length) ^ load64(base + candidate + length);
            if (x != 0) {
              length += static_cast<std::size_t>(std::countr_zero(x)) >> 3;
              break;
            }
            length += 8;
            continue;
          }
          while (length < most && base[i + length] == base[candidate + length]) ++length;
          break;
        }
        add_match(length, distance);
        // Every fourth position inside the match is hashed too: a match found at each of them would
        // often reach further than one found from the match's start alone (a tenth smaller for a
        // document's text, at the same speed, where hashing every position cost a third of it).
        const std::size_t end = std::min(i + length, hashed_end);
        for (std::size_t k = i + 1; k < end; k += 4) head[hash(load32(base + k))] = static_cast<std::uint32_t>(k);
        i += length;
      } else {
        add_literal(base[i]);
        ++i;
      }
      if (count_ == kBlockSymbols) end_block(i, false);
    }
    for (; i < n; ++i) {
      add_literal(base[i]);
      if (count_ == kBlockSymbols) end_block(i + 1, false);
    }
    end_block(n, true);
    return bits_.written();
  }

 private:
  void add_literal(std::uint8_t b) {
    symbols_[count_++] = b;
    ++litlen_counts_[b];
  }
  void add_match(std::size_t length, std::size_t distance) {
    const auto x = static_cast<unsigned>(distance - 1);
    const unsigned ds = distance_symbol(x);
    symbols_[count_++] = kMatch | ds << 23 | x << 8 | static_cast<unsigned>(length - 3);
    ++litlen_counts_[257 + kLengthCodes[length].index];
    ++distance_counts_[ds];
  }

  // Writes the symbols so far, which stand for the data up to `end`, as the smallest of the three
  // kinds of block; the last block of the data is final when the stream is, or is followed by the
  // empty stored block otherwise.
  void end_block(std::size_t end, bool last) {
    // A block with nothing in it is written only to end the stream.
    if (count_ == 0 && !last) return;
    if (count_ == 0 && !final_) {
      write_stored(nullptr, 0, false);
      return;
    }
    const bool final = last && final_;
    ++litlen_counts_[kEndOfBlock];
    std::uint64_t extra_bits = 0;
    for (unsigned i = 0; i < 29; ++i) extra_bits += std::uint64_t{litlen_counts_[257 + i]} * kLengthExtraBits[i];
    for (unsigned i = 0; i < kDistanceSymbols; ++i) extra_bits += std::uint64_t{distance_counts_[i]} * kDistanceExtraBits[i];

    Codes dynamic;
    code_lengths(litlen_counts_.data(), kLitLenSymbols, 15, dynamic.lengths.data());
    code_lengths(distance_counts_.data(), kDistanceSymbols, 15, dynamic.lengths.data() + kLitLenSymbols);
    unsigned hlit = kLitLenSymbols;
    while (hlit > 257 && dynamic.lengths[hlit - 1] == 0) --hlit;
    unsigned hdist = kDistanceSymbols;
    while (hdist > 1 && dynamic.lengths[kLitLenSymbols + hdist - 1] == 0) --hdist;
    // The two lists of lengths as one sequence, as the header sends them (repeats may run across).
    std::array<std::uint8_t, kLitLenSymbols + kDistanceSymbols> sent{};
    std::copy(dynamic.lengths.begin(), dynamic.lengths.begin() + hlit, sent.begin());
    std::copy(dynamic.lengths.begin() + kLitLenSymbols, dynamic.lengths.begin() + kLitLenSymbols + hdist, sent.begin() + hlit);
    const Precoded pre = precode(sent.data(), hlit + hdist);
    std::array<std::uint32_t, kPrecodeSymbols> pre_counts{};
    for (unsigned k = 0; k < pre.count; ++k) ++pre_counts[pre.symbol[k]];
    std::array<std::uint8_t, kPrecodeSymbols> pre_lengths{};
    code_lengths(pre_counts.data(), kPrecodeSymbols, 7, pre_lengths.data());
    unsigned hclen = kPrecodeSymbols;
    while (hclen > 4 && pre_lengths[kPrecodeOrder[hclen - 1]] == 0) --hclen;

    const auto symbol_bits = [&](const std::uint8_t* litlen_lengths, const std::uint8_t* distance_lengths) {
      std::uint64_t b = 0;
      for (unsigned s = 0; s < kLitLenSymbols; ++s) b += std::uint64_t{litlen_counts_[s]} * litlen_lengths[s];
      for (unsigned s = 0; s < kDistanceSymbols; ++s) b += std::uint64_t{distance_counts_[s]} * distance_lengths[s];
      return b;
    };
    std::uint64_t dynamic_bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t{hclen} + extra_bits +
                                 symbol_bits(dynamic.litlen_lengths(), dynamic.distance_lengths());
    for (unsigned s = 0; s < kPrecodeSymbols; ++s) dynamic_bits += std::uint64_t{pre_counts[s]} * (pre_lengths[s] + kPrecodeExtraBits[s]);
    const Codes& fixed = fixed_codes();
    const std::uint64_t fixed_bits = 3 + extra_bits + symbol_bits(fixed.litlen_lengths(), fixed.distance_lengths());
    const std::size_t bytes = end - block_start_;
    const std::uint64_t stored_bits =
        8 * std::uint64_t{bytes} + 40 * std::max<std::uint64_t>(1, (bytes + kStoredMost - 1) / kStoredMost) + 7;

    if (stored_bits < std::min(dynamic_bits, fixed_bits)) {
      write_stored(data_.data() + block_start_, bytes, final);
    } else if (fixed_bits <= dynamic_bits) {
      bits_.put(final ? 1 : 0, 1);
      bits_.put(1, 2);
      write_symbols(fixed);
    } else {
      canonical_codes(dynamic.litlen_lengths(), kLitLenSymbols, dynamic.litlen.data());
      canonical_codes(dynamic.distance_lengths(), kDistanceSymbols, dynamic.distance.data());
      std::array<std::uint16_t, kPrecodeSymbols> pre_codes{};
      canonical_codes(pre_lengths.data(), kPrecodeSymbols, pre_codes.data());
      bits_.put(final ? 1 : 0, 1);
      bits_.put(2, 2);
      bits_.put(hlit - 257, 5);
      bits_.put(hdist - 1, 5);
      bits_.put(hclen - 4, 4);
      bits_.flush();
      for (unsigned k = 0; k < hclen; ++k) {
        bits_.put(pre_lengths[kPrecodeOrder[k]], 3);
        bits_.flush();
      }
      for (unsigned k = 0; k < pre.count; ++k) {
        const unsigned s = pre.symbol[k];
        bits_.put(pre_codes[s], pre_lengths[s]);
        bits_.put(pre.extra[k], kPrecodeExtraBits[s]);
        bits_.flush();
      }
      write_symbols(dynamic);
    }
    if (last && !final_) write_stored(nullptr, 0, false);
    if (last) bits_.align();

    count_ = 0;
    litlen_counts_.fill(0);
    distance_counts_.fill(0);
    block_start_ = end;
  }

  void write_symbols(const Codes& c) {
    const std::uint8_t* const ll = c.litlen_lengths();
    const std::uint8_t* const dl = c.distance_lengths();
    for (std::size_t k = 0; k < count_; ++k) {
      const std::uint32_t s = symbols_[k];
      if ((s & kMatch) == 0) {
        bits_.put(c.litlen[s], ll[s]);
      } else {
        const LengthCode lc = kLengthCodes[(s & 0xffu) + 3];
        const unsigned ls = 257 + lc.index;
        bits_.put(c.litlen[ls] | std::uint64_t{lc.extra} << ll[ls], ll[ls] + lc.extra_bits);
        const unsigned ds = (s >> 23) & 31u;
        const unsigned extra = ((s >> 8) & 0x7fffu) - kDistanceBase[ds];
        bits_.put(c.distance[ds] | std::uint64_t{extra} << dl[ds], dl[ds] + kDistanceExtraBits[ds]);
      }
      bits_.flush();
    }
    bits_.put(c.litlen[kEndOfBlock], ll[kEndOfBlock]);
    bits_.flush();
  }

  // Stored blocks of at most 65,535 bytes each (one empty block for no bytes), the last one final
  // when `final`.
  void write_stored(const std::uint8_t* p, std::size_t n, bool final) {
    do {
      const std::size_t k = std::min(n, kStoredMost);
      n -= k;
      bits_.put(final && n == 0 ? 1 : 0, 1);
      bits_.put(0, 2);
      bits_.align();
      const std::uint8_t header[4] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                      static_cast<std::uint8_t>(~k), static_cast<std::uint8_t>(~k >> 8)};
      bits_.bytes(header, 4);
      if (k != 0) bits_.bytes(p, k);
      p += k;
    } while (n > 0);
  }

  std::span<const std::uint8_t> data_;
  bool final_;
  BitWriter bits_;
  std::uint32_t* symbols_ = nullptr;
  std::size_t count_ = 0;
  std::size_t block_start_ = 0;
  std::array<std::uint32_t, kLitLenSymbols> litlen_counts_{};
  std::array<std::uint32_t, kDistanceSymbols> distance_counts_{};
};

}  // namespace

std::size_t greedy_deflate(std::span<const std::uint8_t> data, bool final, std::uint8_t* out) {
  return Encoder(data, final, out).run();
}

}  // namespace qv::flate::detail
