#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv::utf8 {
namespace {

TEST(Utf8, DecodeAcceptsOnlyWellFormedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t cp;
    std::size_t len;
  };
  const Case cases[] = {
      {"ascii", "A", U'A', 1},
      {"two bytes", "\xC3\xA9", U'\u00E9', 2},
      {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"largest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"overlong two", "\xC0\xAF", 0, 0},
      {"overlong three", "\xE0\x80\xAF", 0, 0},
      {"overlong four", "\xF0\x80\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"cut short", "\xE2\x82", 0, 0},
      {"bad continuation", "\xE2\x28\xA1", 0, 0},
  };
  for (const Case& c : cases) {
    const Sequence s = decode(c.bytes, 0);
    EXPECT_EQ(s.len, c.len) << c.name;
    if (c.len) {
      EXPECT_EQ(s.cp, c.cp) << c.name;
    }
    EXPECT_EQ(valid(c.bytes), c.len != 0) << c.name;
  }
}

// The end of a run of ASCII, and with it validity, wherever the first byte beyond ASCII falls against
// the eight bytes a run is passed by.
TEST(Utf8, AsciiEndsAtTheFirstByteBeyondAsciiWhereverItFalls) {
  for (std::size_t size = 0; size < 26; ++size) {
    for (std::size_t high = 0; high <= size; ++high) {
      std::string text(size, 'a');
      if (high < size) text[high] = '\xC3';  // a lead byte without its continuation: ill-formed
      for (std::size_t from = 0; from <= size; ++from) {
        const std::size_t expected = from <= high ? high : size;
        EXPECT_EQ(ascii_end(text, from), std::min(expected, size)) << size << " " << high << " " << from;
      }
      EXPECT_EQ(valid(text), high == size) << size << " " << high;
      if (high + 1 < size) {
        text[high + 1] = '\xA9';  // now a well-formed é
        EXPECT_TRUE(valid(text)) << size << " " << high;
      }
    }
  }
}

// A malformed byte is one U+FFFD and reading goes on with the next byte.
TEST(Utf8, NextCodePointReplacesOneBadByteAtATime) {
  const std::string text = "a\xE2\x82z\xF0\x9F\x98\x80";
  std::u32string got;
  for (std::size_t pos = 0; pos < text.size();) got += next_code_point(text, pos);
  EXPECT_EQ(got, U"a\uFFFD\uFFFDz\U0001F600");
  EXPECT_EQ(lossy(text), "a\uFFFD\uFFFDz\U0001F600");
  EXPECT_EQ(lossy("r\xC3\xA9sum\xE9.txt"), "r\u00E9sum\uFFFD.txt");
}

TEST(Utf8, EncodesAndConvertsToUtf16) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t(0xD800), char32_t(0x110000)})
    append(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_utf16("a\xF0\x9F\x98\x80\xFF"), u"a\U0001F600\uFFFD");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\u3000\u00A0x y\u2029\n"), "x y");
  EXPECT_EQ(trim_white_space("\xFF "), "\xFF");  // a malformed byte is kept, never split
  EXPECT_EQ(trim_white_space(" \u200B "), "\u200B");  // zero width space is not white space
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space("x\x80\x80\x80\x80 "), "x\x80\x80\x80\x80");
}

// The end is trimmed backwards; it must cut where a forward reading of the characters does, for
// any bytes: white space, its fragments, stray continuation bytes and lead bytes.
TEST(Utf8, TrimsTheEndAsAForwardReadingWould) {
  auto forward = [](std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      const Sequence s = decode(text, start);
      if (s.len == 0 || !is_white_space(s.cp)) break;
      start += s.len;
    }
    std::size_t end = start;
    for (std::size_t pos = start; pos < text.size();) {
      const Sequence s = decode(text, pos);
      pos += s.len == 0 ? 1 : s.len;
      if (s.len == 0 || !is_white_space(s.cp)) end = pos;
    }
    return text.substr(start, end - start);
  };
  const std::string_view pieces[] = {" ", "\t", "x", "\u00A0", "\u3000", "\u2029", "\u1680", "\u00E9",
                                     "\x80", "\xA0", "\xE3", "\xE3\x80", "\xC2", "\xF0\x9F", "\xF0", "\xE2\x80"};
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    const int n = static_cast<int>((seed >> 16) % 8);
    for (int k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    ASSERT_EQ(trim_white_space(text), forward(text)) << "round " << round;
  }
}

TEST(Utf8, QuotedFormEscapesControlsAndQuotes) {
  EXPECT_EQ(quote(std::string("a\"b\\c\n\r\t\0\x01\x7f", 11)), "\"a\\\"b\\\\c\\n\\r\\t\\0\\u{1}\\u{7f}\"");
  EXPECT_EQ(quote("\u00E9"), "\"\u00E9\"");
}

TEST(Utf8, PrefixCutsAtACodePointsStart) {
  EXPECT_EQ(prefix("abc", 5), "abc");
  EXPECT_EQ(prefix("abc", 2), "ab");
  EXPECT_EQ(prefix("a\u00E9", 2), "a");        // inside the two bytes of é
  EXPECT_EQ(prefix("a\u00E9", 3), "a\u00E9");
  EXPECT_EQ(prefix("\U0001F600x", 3), "");      // inside a four-byte sequence at the start
  EXPECT_EQ(prefix("", 0), "");
}

}  // namespace
}  // namespace qv::utf8
