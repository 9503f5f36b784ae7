// The one file of the program that deflates through libdeflate. Findings about the library: its
// compressor takes a whole buffer and always ends the stream with a final block; it has neither a
// dictionary nor a flush, and reports no bit position, so blocks deflated apart are joined here by
// walking each block's own stream to its final block header and its last end-of-block code.
#include "base/deflate.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "base/detail/greedy_deflate.hpp"
#include "base/parallel.hpp"

namespace qv::flate {

namespace {

// The compressors of the two levels each thread that deflates used last, made on first use and kept:
// a compressor holds 200 KB (level 1) to 650 KB (levels 2-9) of tables, which one made per call
// would fault in anew every time; two, so that a PDF's content and data streams alternating on one
// thread do not make them again and again, and no more, as every helper thread keeps its own. Levels
// from 10 hold nearly 9 MB and are made per call (a thread keeps none of them).
class ThreadCompressors {
 public:
  ThreadCompressors() = default;
  ~ThreadCompressors() {
    for (const Slot& s : slots_) {
      if (s.compressor != nullptr) libdeflate_free_compressor(s.compressor);
    }
  }
  ThreadCompressors(const ThreadCompressors&) = delete;
  ThreadCompressors& operator=(const ThreadCompressors&) = delete;

  // A compressor at `level` (1-12) for one call; null when libdeflate could not make one.
  class Lease {
   public:
    Lease(libdeflate_compressor* c, bool owned) : c_(c), owned_(owned) {}
    ~Lease() {
      if (owned_ && c_ != nullptr) libdeflate_free_compressor(c_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    libdeflate_compressor* get() const { return c_; }

   private:
    libdeflate_compressor* c_;
    bool owned_;
  };

  static Lease at(int level) {
    if (level >= 10) return Lease(libdeflate_alloc_compressor(level), true);
    thread_local ThreadCompressors kept;
    return Lease(kept.find(level), false);
  }

 private:
  struct Slot {
    int level = 0;
    libdeflate_compressor* compressor = nullptr;
  };

  libdeflate_compressor* find(int level) {
    if (slots_[0].level != level) {
      // The slot used less recently gives way.
      std::swap(slots_[0], slots_[1]);
      if (slots_[0].level != level) {
        if (slots_[0].compressor != nullptr) libdeflate_free_compressor(slots_[0].compressor);
        slots_[0] = {level, libdeflate_alloc_compressor(level)};
        if (slots_[0].compressor == nullptr) slots_[0].level = 0;
      }
    }
    return slots_[0].compressor;
  }

  std::array<Slot, 2> slots_{};
};

int clamped(int level) { return std::clamp(level, kGreedy, kSmallest); }

// ---- Walking a stream libdeflate wrote ------------------------------------------------------------
// The stream is the library's own output, but the walk still checks every read against the end and
// every code against its table: a stream it cannot walk is deflated again as one block.

class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> d) : d_(d) {}
  std::uint64_t pos() const { return pos_; }
  bool past_end(std::uint64_t more) const { return pos_ + more > 8 * std::uint64_t{d_.size()}; }
  // At least 57 bits from the current position, zeros past the end.
  std::uint64_t peek() const {
    const std::size_t at = static_cast<std::size_t>(pos_ >> 3);
    std::uint64_t w = 0;
    if (std::endian::native == std::endian::little && at + 8 <= d_.size()) {
      std::memcpy(&w, d_.data() + at, 8);
    } else {
      for (std::size_t i = 0; i < 8 && at + i < d_.size(); ++i) w |= std::uint64_t{d_[at + i]} << (8 * i);
    }
    return w >> (pos_ & 7);
  }
  bool take(unsigned n, std::uint32_t& v) {
    if (past_end(n)) return false;
    v = static_cast<std::uint32_t>(peek() & ((std::uint64_t{1} << n) - 1));
    pos_ += n;
    return true;
  }
  bool skip(std::uint64_t n) {
    if (past_end(n)) return false;
    pos_ += n;
    return true;
  }
  void align() { pos_ = (pos_ + 7) & ~std::uint64_t{7}; }

 private:
  std::span<const std::uint8_t> d_;
  std::uint64_t pos_ = 0;
};

// A canonical Huffman code as a table indexed by the next `kPrimaryBits` bits of the stream (fewer
// when no code is that long), each entry the symbol and its code's length (symbol << 5 | length),
// zero where no code begins. A code longer than the table's bits has an entry with kSub set instead,
// naming a second table by its offset and width (offset << 9 | width << 5 | kSub) indexed by the bits
// after the first ones. The first table is 4 KB, so that it stays in the first-level cache through a
// walk and is cheap to fill for every block: one of 2^15 entries, as long codes would make it, was
// refilled 128 KB at a time for each of the hundreds of blocks a large member has, and was read
// mostly from the second-level cache.
struct Code {
  static constexpr unsigned kPrimaryBits = 10;
  static constexpr std::uint32_t kSub = 16;
  std::vector<std::uint32_t> entries;
  unsigned bits = 0;  // of the first table; zero when the code has no symbols

  bool build(const std::uint8_t* lengths, unsigned count) {
    std::array<unsigned, 16> per_length{};
    for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    unsigned longest = 0;
    for (unsigned l = 1; l < 16; ++l) {
      if (per_length[l] != 0) longest = l;
    }
    bits = std::min(longest, kPrimaryBits);
    entries.assign(std::size_t{1} << bits, 0);
    if (bits == 0) return true;  // no codes: a block without distances
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    for (unsigned l = 1; l < 16; ++l) {
      code = (code + per_length[l - 1]) << 1;
      next[l] = code;
      if (next[l] + per_length[l] > (1u << l)) return false;  // over-subscribed
    }
    const auto reversed_code = [](unsigned c, unsigned l) {
      unsigned r = 0;
      for (unsigned i = 0; i < l; ++i) r |= ((c >> i) & 1u) << (l - 1 - i);
      return r;
    };
    // The codes in canonical order (by length, then symbol), with their bits as the stream holds them.
    std::array<std::uint16_t, 320> order{};
    std::array<unsigned, 320> stream_bits{};
    std::array<unsigned, 16> place{};
    for (unsigned l = 2; l < 16; ++l) place[l] = place[l - 1] + per_length[l - 1];
    const unsigned ordered = place[15] + per_length[15];
    for (unsigned s = 0; s < count; ++s) {
      const unsigned l = lengths[s];
      if (l == 0) continue;
      stream_bits[s] = reversed_code(next[l]++, l);
      order[place[l]++] = static_cast<std::uint16_t>(s);
    }
    const std::size_t first = std::size_t{1} << bits;
    const unsigned mask = static_cast<unsigned>(first - 1);
    for (unsigned k = 0; k < ordered; ++k) {
      const unsigned s = order[k];
      const unsigned l = lengths[s];
      const unsigned r = stream_bits[s];
      if (l <= bits) {
        const std::uint32_t entry = s << 5 | l;
        for (std::size_t i = r; i < first; i += std::size_t{1} << l) entries[i] = entry;
        continue;
      }
      // A long code: its second table, made when the first code with these first bits comes (the
      // longest of them, as codes come shortest first, sets its width: the last code with this prefix
      // in canonical order is among the longest).
      std::uint32_t& head = entries[r & mask];
      if ((head & kSub) == 0) {
        unsigned width = 0;
        for (unsigned j = k; j < ordered; ++j) {
          if ((stream_bits[order[j]] & mask) == (r & mask)) width = std::max(width, unsigned{lengths[order[j]]} - bits);
        }
        head = static_cast<std::uint32_t>(entries.size()) << 9 | width << 5 | kSub;
        entries.resize(entries.size() + (std::size_t{1} << width), 0);
      }
      const std::uint32_t h = entries[r & mask];
      const std::size_t at = h >> 9;
      const unsigned width = (h >> 5) & 15u;
      const std::uint32_t entry = s << 5 | l;
      for (std::size_t i = r >> bits; i < (std::size_t{1} << width); i += std::size_t{1} << (l - bits)) entries[at + i] = entry;
    }
    return true;
  }

  // The entry of the code at the start of `word` (the stream's next bits): symbol << 5 | length, zero
  // where the stream holds no code of this table.
  std::uint32_t lookup(std::uint64_t word) const {
    const std::uint32_t e = entries[word & ((std::uint64_t{1} << bits) - 1)];
    if ((e & kSub) == 0) [[likely]]
      return e;
    return entries[(e >> 9) + ((word >> bits) & ((std::uint64_t{1} << ((e >> 5) & 15u)) - 1))];
  }

  // The next symbol, or -1 where the stream holds no code of this table.
  int decode(Bits& in) const {
    if (bits == 0) return -1;
    const std::uint32_t e = lookup(in.peek());
    const unsigned length = e & 31u;
    if (length == 0 || !in.skip(length)) return -1;
    return static_cast<int>(e >> 5);
  }
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one Huffman-coded block up to its end-of-block code. The stream is read 57 bits at a
// time: a literal's code is at most 15 bits, a length's extra bits, a distance's code and its extra
// bits together at most 33, so the symbols are taken from one word of the stream while they fit and
// the word is read again only then (a code read from past the stream's end fails at the next skip).
bool walk_symbols(Bits& in, const Code& litlen, const Code& distance) {
  if (litlen.bits == 0) return false;
  constexpr unsigned kWord = 57, kLiteral = 15, kDistancePart = 33;
  for (;;) {
    std::uint64_t word = in.peek();
    unsigned used = 0;
    while (used <= kWord - kLiteral) {
      const std::uint32_t e = litlen.lookup(word >> used);
      if ((e & 31u) == 0) return false;
      used += e & 31u;
      const unsigned s = e >> 5;
      if (s < 256) continue;
      if (s == 256) return in.skip(used);
      if (s > 285) return false;
      if (used > kWord - kDistancePart) {
        if (!in.skip(used)) return false;
        word = in.peek();
        used = 0;
      }
      used += kLengthExtra[s - 257];
      if (distance.bits == 0) return false;
      const std::uint32_t d = distance.lookup(word >> used);
      if ((d & 31u) == 0 || (d >> 5) > 29) return false;
      used += (d & 31u) + kDistanceExtra[d >> 5];
    }
    if (!in.skip(used)) return false;
  }
}

bool read_dynamic_codes(Bits& in, Code& litlen, Code& distance) {
  std::uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!in.take(5, hlit) || !in.take(5, hdist) || !in.take(4, hclen)) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> code_lengths{};
  for (std::uint32_t i = 0; i < hclen; ++i) {
    std::uint32_t v = 0;
    if (!in.take(3, v)) return false;
    code_lengths[kOrder[i]] = static_cast<std::uint8_t>(v);
  }
  Code lengths_code;
  if (!lengths_code.build(code_lengths.data(), 19)) return false;
  std::array<std::uint8_t, 286 + 30> lengths{};
  const std::uint32_t total = hlit + hdist;
  for (std::uint32_t i = 0; i < total;) {
    const int s = lengths_code.decode(in);
    if (s < 0) return false;
    std::uint32_t repeat = 0, value = 0;
    if (s < 16) {
      lengths[i++] = static_cast<std::uint8_t>(s);
      continue;
    }
    if (s == 16) {
      if (i == 0 || !in.take(2, repeat)) return false;
      repeat += 3;
      value = lengths[i - 1];
    } else if (s == 17) {
      if (!in.take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!in.take(7, repeat)) return false;
      repeat += 11;
    }
    if (i + repeat > total) return false;
    for (std::uint32_t k = 0; k < repeat; ++k) lengths[i++] = static_cast<std::uint8_t>(value);
  }
  return litlen.build(lengths.data(), hlit) && distance.build(lengths.data() + hlit, hdist);
}

const Code& fixed_code(bool lit) {
  static const std::array<Code, 2> codes = [] {
    std::array<Code, 2> c;
    std::array<std::uint8_t, 288> l{};
    std::fill(l.begin(), l.begin() + 144, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    std::fill(l.begin() + 280, l.end(), 8);
    c[0].build(l.data(), 288);
    std::array<std::uint8_t, 30> d{};
    d.fill(5);
    c[1].build(d.data(), 30);
    return c;
  }();
  return codes[lit ? 0 : 1];
}

// Where the stream's final block header begins and where its last block ends, in bits.
struct Ends {
  std::uint64_t final_header = 0;
  std::uint64_t end = 0;
};

std::optional<Ends> walk(std::span<const std::uint8_t> stream) {
  Bits in(stream);
  Code litlen, distance;
  for (;;) {
    const std::uint64_t header = in.pos();
    std::uint32_t final = 0, type = 0;
    if (!in.take(1, final) || !in.take(2, type)) return std::nullopt;
    if (type == 0) {
      in.align();
      std::uint32_t len = 0, nlen = 0;
      if (!in.take(16, len) || !in.take(16, nlen) || (len ^ 0xffffu) != nlen || !in.skip(8 * std::uint64_t{len})) {
        return std::nullopt;
      }
    } else if (type == 1) {
      if (!walk_symbols(in, fixed_code(true), fixed_code(false))) return std::nullopt;
    } else if (type == 2) {
      if (!read_dynamic_codes(in, litlen, distance) || !walk_symbols(in, litlen, distance)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (final != 0) return Ends{header, in.pos()};
  }
}

// ---- Deflating -----------------------------------------------------------------------------------

// A raw stream as libdeflate wrote it into a buffer of its bound, never zero-filled first (only the
// compressed bytes are written, a small part of the bound for text), with room for the empty stored
// block that makes it joinable.
struct Part {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};
constexpr std::size_t kJoinRoom = 8;

// `data` through the greedy encoder: its last block final when `final`, else closed with the empty
// stored block as make_joinable would close it.
Part deflate_greedy(std::span<const std::uint8_t> data, bool final) {
  Part out{std::make_unique_for_overwrite<std::uint8_t[]>(detail::greedy_bound(data.size())), 0};
  out.size = detail::greedy_deflate(data, final, out.bytes.get());
  return out;
}

// `data` as one raw stream; empty when libdeflate failed.
Part deflate_whole(std::span<const std::uint8_t> data, int level) {
  if (level == kGreedy) return deflate_greedy(data, true);
  const ThreadCompressors::Lease lease = ThreadCompressors::at(level);
  libdeflate_compressor* c = lease.get();
  if (c == nullptr) return {};
  const std::size_t bound = libdeflate_deflate_compress_bound(c, data.size());
  Part out{std::make_unique_for_overwrite<std::uint8_t[]>(bound + kJoinRoom), 0};
  out.size = libdeflate_deflate_compress(c, data.data(), data.size(), out.bytes.get(), bound);
  return out;
}

// Blocks are about a sixteenth of the data, in whole 64 KiB from 128 KiB to 1 MiB: more blocks than
// most machines have cores, so that blocks taken as threads come free end close together, and large
// enough that starting each without the bytes before it costs little (see the table in
// bench/zip_bench.cpp).
constexpr std::size_t kBlocks = 16;
constexpr std::size_t kGrain = std::size_t{64} << 10;
constexpr std::size_t kSmallestBlock = 2 * kGrain;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

std::size_t block_size_for(std::size_t size) {
  const std::size_t share = (size / kBlocks + kGrain - 1) / kGrain * kGrain;
  return std::clamp(share, kSmallestBlock, kLargestBlock);
}

// A block's stream made to go on into the next: its final block marked as not final, and closed with
// an empty stored block, which ends on a whole byte as the next block's stream begins.
bool make_joinable(Part& p) {
  std::uint8_t* s = p.bytes.get();
  const auto ends = walk({s, p.size});
  if (!ends) return false;
  s[ends->final_header >> 3] &= static_cast<std::uint8_t>(~(1u << (ends->final_header & 7)));
  std::size_t used = static_cast<std::size_t>((ends->end + 7) >> 3);
  if ((ends->end & 7) != 0) s[used - 1] &= static_cast<std::uint8_t>((1u << (ends->end & 7)) - 1);
  // Three zero bits of a stored block header from the end, then up to the next whole byte; then the
  // block's length, none, and its complement.
  if (const auto aligned = static_cast<std::size_t>((ends->end + 3 + 7) >> 3); aligned > used) s[used++] = 0;
  for (const std::uint8_t b : {std::uint8_t{0x00}, std::uint8_t{0x00}, std::uint8_t{0xff}, std::uint8_t{0xff}}) s[used++] = b;
  p.size = used;
  return true;
}

// Data given as pieces one after another (one piece for a plain span), read a block at a time.
class Pieces {
 public:
  explicit Pieces(std::span<const std::string_view> pieces) : pieces_(pieces) {
    starts_.reserve(pieces.size() + 1);
    std::size_t at = 0;
    for (const std::string_view p : pieces) {
      starts_.push_back(at);
      at += p.size();
    }
    starts_.push_back(at);
  }
  std::size_t size() const { return starts_.back(); }

  // The bytes [at, at + n): where they lie when one piece holds them all, else copied into `copy`.
  std::span<const std::uint8_t> bytes(std::size_t at, std::size_t n, std::vector<std::uint8_t>& copy) const {
    std::size_t i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
    // Empty pieces share their start with the next one; upper_bound passed them.
    if (i < pieces_.size() && at + n <= starts_[i + 1]) return as_bytes(pieces_[i]).subspan(at - starts_[i], n);
    copy.clear();
    copy.reserve(n);
    for (std::size_t left = n; left > 0 && i < pieces_.size(); ++i) {
      const std::size_t from = at - starts_[i];
      const std::size_t take = std::min(left, pieces_[i].size() - from);
      const auto b = as_bytes(pieces_[i]).subspan(from, take);
      copy.insert(copy.end(), b.begin(), b.end());
      at += take;
      left -= take;
    }
    return copy;
  }

 private:
  static std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  std::span<const std::string_view> pieces_;
  std::vector<std::size_t> starts_;
};

// The bytes of a block that spans pieces, in a buffer each thread keeps for the next such block.
std::vector<std::uint8_t>& thread_block_copy() {
  thread_local std::vector<std::uint8_t> copy;
  return copy;
}

// The data as one raw stream: whole when small, else in blocks joined as above; empty when libdeflate
// failed.
std::vector<Part> deflate_parts(const Pieces& data, int level) {
  std::vector<Part> parts;
  const std::size_t size = data.size();
  if (size <= kParallelAbove) {
    parts.push_back(deflate_whole(data.bytes(0, size, thread_block_copy()), level));
    if (parts.back().size == 0) parts.clear();
    return parts;
  }
  const std::size_t block = block_size_for(size);
  const std::size_t count = (size + block - 1) / block;
  parts.resize(count);
  std::vector<char> joined(count, 0);
  parallel::for_each_index(count, count - 1, [&](std::size_t i) {
    const std::size_t at = i * block;
    const auto bytes = data.bytes(at, std::min(block, size - at), thread_block_copy());
    const bool last = i + 1 == count;
    if (level == kGreedy) {
      // Its blocks end where it says: nothing to walk.
      parts[i] = deflate_greedy(bytes, last);
      joined[i] = 1;
      return;
    }
    parts[i] = deflate_whole(bytes, level);
    joined[i] = parts[i].size != 0 && (last || make_joinable(parts[i]));
  });
  if (std::find(joined.begin(), joined.end(), 0) != joined.end()) {
    // Never seen: a stream that could not be walked. The data goes as one stream instead, the same
    // bytes whatever the threads.
    parts.clear();
    std::vector<std::uint8_t> whole;
    parts.push_back(deflate_whole(data.bytes(0, size, whole), level));
    if (parts.back().size == 0) parts.clear();
  }
  return parts;
}

std::optional<std::size_t> append_parts(std::vector<std::uint8_t>& out, const std::vector<Part>& parts) {
  if (parts.empty()) return std::nullopt;
  std::size_t total = 0;
  for (const Part& p : parts) total += p.size;
  out.reserve(out.size() + total);
  for (const Part& p : parts) out.insert(out.end(), p.bytes.get(), p.bytes.get() + p.size);
  return total;
}

std::string_view as_chars(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::optional<std::size_t> raw_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, int level) {
  const std::string_view one = as_chars(data);
  return append_parts(out, deflate_parts(Pieces({&one, 1}), clamped(level)));
}

std::optional<std::size_t> raw_into(std::vector<std::uint8_t>& out, std::span<const std::string_view> pieces, int level) {
  return append_parts(out, deflate_parts(Pieces(pieces), clamped(level)));
}

std::optional<std::size_t> zlib_into(std::string& out, std::span<const std::uint8_t> data, int level) {
  level = clamped(level);
  const std::size_t start = out.size();
  if (data.size() <= kParallelAbove && level != kGreedy) {
    // Straight into the string, never zero-filled first: a document of many small streams spent a
    // fifth of its export in the allocator.
    const ThreadCompressors::Lease lease = ThreadCompressors::at(level);
    libdeflate_compressor* c = lease.get();
    if (c == nullptr) return std::nullopt;
    const std::size_t bound = libdeflate_zlib_compress_bound(c, data.size());
    std::size_t n = 0;
    out.resize_and_overwrite(start + bound, [&](char* buffer, std::size_t) {
      n = libdeflate_zlib_compress(c, data.data(), data.size(), buffer + start, bound);
      return start + n;
    });
    if (n == 0) return std::nullopt;
    return n;
  }
  const std::string_view one = as_chars(data);
  const auto parts = deflate_parts(Pieces({&one, 1}), level);
  if (parts.empty()) return std::nullopt;
  // The header libdeflate writes at this level, and the Adler-32 of the data, high byte first.
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3;
  unsigned header = (0x78u << 8) | level_flags << 6;
  header += 31 - header % 31;
  std::size_t total = 2 + 4;
  for (const Part& p : parts) total += p.size;
  out.reserve(start + total);
  out.push_back(static_cast<char>(header >> 8));
  out.push_back(static_cast<char>(header & 0xff));
  for (const Part& p : parts) out.append(reinterpret_cast<const char*>(p.bytes.get()), p.size);
  const std::uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xff));
  return out.size() - start;
}

}  // namespace qv::flate
