#include "base/deflate.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text that deflates well, with stretches of noise and runs of one byte; or noise alone, which
// libdeflate stores.
Bytes deflate_test_data(std::size_t size, unsigned seed, bool noise = false) {
  Bytes out;
  out.reserve(size);
  std::mt19937 rng(seed);
  if (noise) {
    while (out.size() < size) out.push_back(static_cast<std::uint8_t>(rng()));
    return out;
  }
  static const char* const kWords[] = {"frame", "story", "\"id\": ", "paragraph", ", ", "{\"x\": 12.5}", "\n"};
  while (out.size() < size) {
    const auto pick = static_cast<unsigned>(rng() % 100);
    if (pick < 2) {
      for (int i = 0; i < 3000; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    } else if (pick < 4) {
      out.insert(out.end(), 500 + rng() % 5000, static_cast<std::uint8_t>('a' + rng() % 3));
    } else {
      const std::string w = kWords[rng() % 7] + std::to_string(rng() % 1000);
      out.insert(out.end(), w.begin(), w.end());
    }
  }
  out.resize(size);
  return out;
}

// Inflated by zlib, which knows nothing of how the stream was made; none when zlib refuses it.
std::optional<Bytes> deflate_test_inflate(const std::uint8_t* data, std::size_t size, bool raw, std::size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) return std::nullopt;
  Bytes out(expected + 1);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// Every size about the edge of blocks and every level: the stream zlib inflates is the data, in both
// forms, and deflating again gives the same bytes.
TEST(Deflate, StreamsInflateToTheDataAtEveryLevel) {
  struct Case {
    std::size_t size;
    std::vector<int> levels;
    bool noise = false;
  };
  const std::size_t edge = flate::kParallelAbove;
  const Case cases[] = {
      {0, {0, 1, 6}},
      {1, {0, 1, 6, 12}},
      {70'000, {0, 1, 4, 6, 9, 12}},
      {edge, {0, 1, 6}},
      {edge + 1, {0, 1, 6}},
      {3 * edge + 17, {0, 1, 3, 6, 9}},
      {9'000'000, {0, 1, 6}},
      {2 * edge + 5, {0, 1, 6}, true},
  };
  for (const Case& c : cases) {
    const Bytes data = deflate_test_data(c.size, static_cast<unsigned>(c.size), c.noise);
    for (const int level : c.levels) {
      Bytes raw;
      ASSERT_TRUE(flate::raw_into(raw, data, level)) << c.size << " at " << level;
      const auto back = deflate_test_inflate(raw.data(), raw.size(), true, data.size());
      ASSERT_TRUE(back) << c.size << " at " << level;
      EXPECT_TRUE(*back == data) << c.size << " at " << level;
      Bytes again;
      ASSERT_TRUE(flate::raw_into(again, data, level));
      EXPECT_TRUE(again == raw) << c.size << " at " << level;

      std::string zlib = "xy";  // appended after what is there
      ASSERT_TRUE(flate::zlib_into(zlib, data, level));
      const auto* z = reinterpret_cast<const std::uint8_t*>(zlib.data()) + 2;
      const auto zback = deflate_test_inflate(z, zlib.size() - 2, false, data.size());
      ASSERT_TRUE(zback) << c.size << " at " << level;
      EXPECT_TRUE(*zback == data) << c.size << " at " << level;
      EXPECT_EQ(zlib.substr(0, 2), "xy");
    }
  }
}

// Up to the block size the streams are libdeflate's own, byte for byte (so that PDF streams and
// archive members of that size are what they were before blocks came in); past it, the joined
// blocks are hardly larger than one stream.
TEST(Deflate, SmallDataIsLibdeflatesOwnStream) {
  const Bytes data = deflate_test_data(100'000, 3);
  for (int level = 1; level <= 12; ++level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    ASSERT_NE(c, nullptr);
    std::string own(libdeflate_zlib_compress_bound(c, data.size()), '\0');
    own.resize(libdeflate_zlib_compress(c, data.data(), data.size(), own.data(), own.size()));
    Bytes own_raw(libdeflate_deflate_compress_bound(c, data.size()));
    own_raw.resize(libdeflate_deflate_compress(c, data.data(), data.size(), own_raw.data(), own_raw.size()));
    libdeflate_free_compressor(c);
    std::string ours;
    ASSERT_TRUE(flate::zlib_into(ours, data, level));
    EXPECT_EQ(ours, own) << "level " << level;
    Bytes ours_raw;
    ASSERT_TRUE(flate::raw_into(ours_raw, data, level));
    EXPECT_EQ(ours_raw, own_raw) << "level " << level;
  }

  const Bytes large = deflate_test_data(6'000'000, 5);
  libdeflate_compressor* c = libdeflate_alloc_compressor(flate::kDefault);
  ASSERT_NE(c, nullptr);
  Bytes one(libdeflate_deflate_compress_bound(c, large.size()));
  one.resize(libdeflate_deflate_compress(c, large.data(), large.size(), one.data(), one.size()));
  libdeflate_free_compressor(c);
  Bytes blocks;
  ASSERT_TRUE(flate::raw_into(blocks, large, flate::kDefault));
  EXPECT_LT(blocks.size(), one.size() + one.size() / 50) << one.size();
}

// Past the block size the blocks are joined, not deflated again as one stream (what happens when a
// block's stream cannot be walked): also for data whose rare bytes get the longest codes, 15 bits,
// which the walk's tables find in a second step.
TEST(Deflate, LargeDataIsJoinedBlocksAlsoWithTheLongestCodes) {
  std::mt19937 rng(11);
  Bytes skewed(1'500'000);
  // Byte b about twice as rare as byte b - 1, up to the 24th; the rest of the bytes one in a million.
  for (auto& b : skewed) {
    const auto r = static_cast<std::uint32_t>(rng());
    b = r % 1'000'000 == 0 ? static_cast<std::uint8_t>(24 + rng() % 232) : static_cast<std::uint8_t>(std::countr_zero(r | (1u << 23)));
  }
  for (const Bytes& data : {skewed, deflate_test_data(1'500'000, 9)}) {
    for (const int level : {1, 6, 12}) {
      Bytes joined;
      ASSERT_TRUE(flate::raw_into(joined, data, level)) << level;
      const auto back = deflate_test_inflate(joined.data(), joined.size(), true, data.size());
      ASSERT_TRUE(back) << level;
      EXPECT_TRUE(*back == data) << level;
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      ASSERT_NE(c, nullptr);
      Bytes one(libdeflate_deflate_compress_bound(c, data.size()));
      one.resize(libdeflate_deflate_compress(c, data.data(), data.size(), one.data(), one.size()));
      libdeflate_free_compressor(c);
      EXPECT_NE(joined, one) << "level " << level << ": the blocks were not joined";
    }
  }
}

// The greedy encoder's own cases: each kind of block it chooses (stored for noise, fixed for a few
// bytes, dynamic for text), codes cut to 15 bits for skewed data, matches of every length and of the
// whole window, and blocks that end where 64 Ki symbols do. zlib inflates each to the data, and the
// stream is no larger than stored blocks would be.
TEST(Deflate, GreedyStreamsInflateToTheDataForEveryKindOfBlock) {
  std::mt19937 rng(7);
  const auto noise = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  Bytes skewed(400'000);
  for (auto& b : skewed) {
    const auto r = static_cast<std::uint32_t>(rng());
    b = r % 100'000 == 0 ? static_cast<std::uint8_t>(30 + rng() % 200) : static_cast<std::uint8_t>(std::countr_zero(r | (1u << 29)));
  }
  // Runs of one byte of every length up to past the longest match, each after a stretch of noise.
  Bytes runs;
  for (std::size_t n = 1; n < 600; ++n) {
    const Bytes gap = noise(3);
    runs.insert(runs.end(), gap.begin(), gap.end());
    runs.insert(runs.end(), n, static_cast<std::uint8_t>('a' + n % 26));
  }
  // A stretch of noise repeated after as far back as the window reaches, and just past it.
  Bytes window = noise(40'000);
  const Bytes again(window.begin(), window.begin() + 20'000);
  window.resize(32'768);
  window.insert(window.end(), again.begin(), again.end());
  window.insert(window.end(), 1, 0);
  window.insert(window.end(), again.begin(), again.end());
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"a short text", {'{', '"', 'a', '"', ':', ' ', '1', '}'}},
      {"text", deflate_test_data(300'000, 21)},
      {"noise", noise(200'000)},
      {"skewed", skewed},
      {"runs", runs},
      {"window", window},
      {"all literals past 64 Ki symbols", noise(150'000)},
  };
  for (const Case& c : cases) {
    Bytes raw;
    ASSERT_TRUE(flate::raw_into(raw, c.data, flate::kGreedy)) << c.name;
    const auto back = deflate_test_inflate(raw.data(), raw.size(), true, c.data.size());
    ASSERT_TRUE(back) << c.name;
    EXPECT_TRUE(*back == c.data) << c.name;
    EXPECT_LE(raw.size(), c.data.size() + c.data.size() / 65535 * 5 + 16) << c.name;
  }
}

}  // namespace
}  // namespace qv
