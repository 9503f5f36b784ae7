#include "doc/story/markers.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using testing::u8;

// The count by decoding every character: what the byte scan must agree with.
std::size_t decoded_count(std::string_view text, char32_t c) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) n += utf8::next_code_point(text, pos) == c ? 1 : 0;
  return n;
}

// The offsets by decoding every character, of those starting at or before `through`.
std::vector<std::size_t> decoded_offsets(std::string_view text, char32_t c, std::size_t through) {
  std::vector<std::size_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (utf8::next_code_point(text, pos) == c && at <= through) out.push_back(at);
  }
  return out;
}

// Characters of one to four bytes, several of which end in the same byte as a marker (8A, 8B, 90) or
// share its first bytes (EE 80 / EE 81), so only the full three-byte sequence may count.
constexpr char32_t kPool[] = {
    U'a',     U'\n',    U'\u00CA' /* C3 8A */, U'\u00E9', U'\u4E0A' /* E4 B8 8A */, U'\u2028',
    U'\uE04A' /* EE 81 8A */, U'\uE009', U'\uE00A', U'\uE00B', U'\uE00C', U'\uE00D', U'\uE00E', U'\uE00F',
    U'\uE010', U'\uE004',  U'\U0001F60A' /* F0 9F 98 8A */, U'\U0002000B' /* F0 A0 80 8B */, U'\U00010090',
};
constexpr char32_t kMarkers[] = {U'\uE009', U'\uE00A', U'\uE00B', U'\uE00C', U'\uE00D',
                                 U'\uE00E', U'\uE00F', U'\uE010', U'\uE004', U'\u2028'};

TEST(Markers, CountsAndOffsetsAgreeWithDecodingOnMixedText) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPool) - 1);
  // Lengths around the scanner's 32-byte blocks and its 3-byte tail, and a few long texts.
  for (std::size_t len : {0, 1, 2, 3, 9, 10, 11, 12, 13, 31, 33, 64, 100, 1000, 5000}) {
    for (int round = 0; round < 20; ++round) {
      std::u32string cps;
      for (std::size_t i = 0; i < len; ++i) cps.push_back(kPool[pick(rng)]);
      const std::string text = u8(cps);
      for (char32_t m : kMarkers) {
        ASSERT_EQ(story::count_char(text, m), decoded_count(text, m))
            << "marker U+" << std::hex << static_cast<unsigned>(m) << " in " << len << " characters, round " << round;
        for (const std::size_t through : {std::string_view::npos, text.size() / 2, std::size_t{0}}) {
          ASSERT_EQ(story::char_offsets(text, m, through), decoded_offsets(text, m, through))
              << "offsets of U+" << std::hex << static_cast<unsigned>(m) << " in " << len << " characters, round "
              << round << ", through " << through;
        }
      }
    }
  }
}

// The one-pass count of every object marker gives what decoding gives for each, on mixed text with the
// markers' look-alikes (EE 81 8A, EE 80 84, and last bytes 88 and 91 beside the range), at every
// offset of the sixteen-byte blocks and in the tail.
TEST(Markers, AllObjectMarkersCountedInOnePass) {
  constexpr char32_t kObjectMarkers[] = {U'\uE009', U'\uE00A', U'\uE00B', U'\uE00C',
                                         U'\uE00D', U'\uE00E', U'\uE00F', U'\uE010'};
  std::vector<char32_t> pool(std::begin(kPool), std::end(kPool));
  pool.insert(pool.end(), {U'\uE008', U'\uE011', U'\uE049'});
  std::mt19937 rng(31);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  for (std::size_t len : {0, 1, 2, 5, 6, 7, 15, 16, 17, 40, 1000, 5000}) {
    for (int round = 0; round < 20; ++round) {
      std::u32string cps;
      for (std::size_t i = 0; i < len; ++i) cps.push_back(pool[pick(rng)]);
      const std::string text = u8(cps);
      const story::MarkCounts counts = story::count_marks(text);
      for (char32_t m : kObjectMarkers) {
        ASSERT_EQ(counts.of(m), decoded_count(text, m))
            << "marker U+" << std::hex << static_cast<unsigned>(m) << " in " << len << " characters, round " << round;
      }
    }
  }
  // A marker cut short at the end is none; every byte offset of a block holds one in turn.
  EXPECT_EQ(story::count_marks("\xEE\x80").of(U'\uE00A'), 0u);
  for (std::size_t pad = 0; pad < 20; ++pad) {
    const std::string text = std::string(pad, 'x') + u8(U"\uE010\uE009") + std::string(pad, 'y');
    const story::MarkCounts counts = story::count_marks(text);
    EXPECT_EQ(counts.of(U'\uE010'), 1u) << pad;
    EXPECT_EQ(counts.of(U'\uE009'), 1u) << pad;
    EXPECT_EQ(counts.of(U'\uE00A'), 0u) << pad;
  }
  // A marker in every 16 bytes, in one byte lane of the scan: its counter must be summed in time.
  for (std::size_t n : {63, 64, 255, 256, 300, 1100}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += u8(U"\uE00Eabcdefghijklm");
    EXPECT_EQ(story::count_marks(text).of(U'\uE00E'), n) << n << " markers 16 bytes apart";
  }
}

TEST(Markers, LookalikeBytesAreNotCounted) {
  struct Case {
    std::u32string_view text;
    char32_t marker;
    std::size_t count;
  };
  const Case cases[] = {
      {U"", U'\uE00A', 0},
      {U"\uE00A", U'\uE00A', 1},
      {U"\u00CA\u4E0A\U0001F60A\uE04A", U'\uE00A', 0},  // every one ends in 8A
      {U"x\uE00A\uE00A\uE00Fy", U'\uE00A', 2},
      {U"\U0002000B\uE00B", U'\uE00B', 1},  // F0 A0 80 8B: 80 8B without EE before
      {U"a\u2028b\u2028", U'\u2028', 2},
      {U"\uE009\uE009", U'\uE009', 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(story::count_char(u8(c.text), c.marker), c.count) << u8(c.text);
  }
  // A marker cut short at the end of the text is no marker; nor are stray continuation bytes.
  EXPECT_EQ(story::count_char("\xEE\x80", U'\uE00A'), 0u);
  EXPECT_EQ(story::count_char("\x80\x8A\xEE\x80\x8A", U'\uE00A'), 1u);
  // Characters of other lengths are counted too.
  EXPECT_EQ(story::count_char(u8(U"a\u00E9b\u00E9\U0001F60A"), U'\u00E9'), 2u);
  EXPECT_EQ(story::count_char(u8(U"\U0001F60Ax\U0001F60A"), U'\U0001F60A'), 2u);
  // A marker in every 16 bytes puts them all in one byte lane of the scan: past 255 a lane counter
  // that is not summed in time wraps.
  for (std::size_t n : {255, 256, 300, 600}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += u8(U"\uE00Aabcdefghijklm");
    EXPECT_EQ(story::count_char(text, U'\uE00A'), n) << n << " markers 16 bytes apart";
  }
}

TEST(Markers, FindsTheNthOccurrence) {
  const std::string text = u8(U"\u4E0A\uE00Ba\uE00B\U0001F60A\uE00B");
  EXPECT_EQ(story::find_char(text, U'\uE00B'), 3u);
  EXPECT_EQ(story::find_char(text, U'\uE00B', 4), 7u);
  EXPECT_EQ(story::nth_char(text, U'\uE00B', 0), 3u);
  EXPECT_EQ(story::nth_char(text, U'\uE00B', 2), 14u);
  EXPECT_EQ(story::nth_char(text, U'\uE00B', 3), std::string_view::npos);
  EXPECT_EQ(story::find_char(text, U'\uE00A'), std::string_view::npos);
  EXPECT_EQ(story::find_char(text, U'\uE00B', 99), std::string_view::npos);
}

TEST(Markers, PositionsSnapBackToCharacterStarts) {
  const std::string text = u8(U"a\u00E9\u4E0A\U0001F60A");  // bytes: a | C3 A9 | E4 B8 8A | F0 9F 98 8A
  struct Case {
    std::size_t in, out;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const Case& c : cases) EXPECT_EQ(story::snap(text, c.in), c.out) << c.in;
  // Nothing but continuation bytes: back to 0.
  EXPECT_EQ(story::snap("\x80\x80\x80", 2), 0u);
}

TEST(Markers, LineFeedsAndObjectMarks) {
  std::string long_text(1000, 'x');
  for (std::size_t i = 0; i < long_text.size(); i += 7) long_text[i] = '\n';
  EXPECT_EQ(story::count_line_feeds(long_text), 143u);
  EXPECT_EQ(story::count_line_feeds(""), 0u);
  EXPECT_EQ(story::count_line_feeds("\n"), 1u);

  EXPECT_FALSE(story::has_mark_objects(u8(U"a\uE009\uE00A\uE00F\uE04B\uE004")));
  for (char32_t m : {U'\uE00B', U'\uE00C', U'\uE00D', U'\uE00E', U'\uE010'}) {
    EXPECT_TRUE(story::has_mark_objects(u8(std::u32string(U"ab\uE04B") + m))) << static_cast<unsigned>(m);
  }
  EXPECT_FALSE(story::has_mark_objects("\xEE\x80"));
}

}  // namespace
}  // namespace qv
