#include "compose/line_breaks.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/glyph.hpp"

namespace qv::shape {
namespace {

TEST(LineBreaks, ClassesAtByteBoundaries) {
  // Inside "é" (two bytes) there is no boundary; after the space a line may end; after the line
  // separator it must; the text's end always allows one.
  const std::vector<std::uint8_t> got = line_breaks("é a\u2028b");
  EXPECT_EQ(got, (std::vector<std::uint8_t>{NO_BREAK, NO_BREAK, NO_BREAK, MAY_BREAK, NO_BREAK, NO_BREAK, NO_BREAK,
                                            MUST_BREAK, MAY_BREAK}));
  EXPECT_EQ(line_breaks(""), (std::vector<std::uint8_t>{NO_BREAK}));
  EXPECT_EQ(line_breaks("a\xFF b").size(), 5u);  // a stray byte is one character
}

// Texts of ASCII letters, digits, quotes, parentheses, the infix marks . , ; :, hyphens, slashes, the
// marks < > ` and spaces (perhaps ended by a line feed) are broken without ICU: each must break as ICU breaks it with an "é"
// before it, which sends it through ICU and changes no break after its first character. (A text
// starting with a hyphen goes to ICU itself: there the hyphen starts a line, which "é" would change.)
TEST(LineBreaks, PlainTextBreaksAsIcuDoes) {
  const std::string alphabet = "aZ09'\"().,;:--//<>`  ";
  std::uint32_t seed = 7;
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    const std::size_t length = 1 + round % 13;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    if (text[0] == '-') continue;
    if (round % 3 == 0) text += '\n';
    const std::vector<std::uint8_t> plain = line_breaks(text);
    const std::vector<std::uint8_t> icu = line_breaks("\u00E9" + text);
    ASSERT_EQ(plain.size() + 2, icu.size());
    EXPECT_EQ(plain[0], NO_BREAK);
    for (std::size_t i = 1; i < plain.size(); ++i) EXPECT_EQ(plain[i], icu[i + 2]) << "\"" << text << "\" at " << i;
  }
}

// Every test of the Unicode line-breaking algorithm's data (unicode-data), against line_breaks.
TEST(LineBreaks, AgreeWithLineBreakTest) {
  std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing: run scripts/setup";
  // ICU follows the tailoring of numbers that the algorithm recommends (rule 25's regular expression):
  // these cases of the untailored data keep together what the data breaks.
  const std::set<std::string> tailored = {
      "× 002D ÷ 0023 ÷", "× 002D × 0308 ÷ 0023 ÷", "× 002D ÷ 00A7 ÷", "× 002D × 0308 ÷ 00A7 ÷",
      "× 002D ÷ 50005 ÷", "× 002D × 0308 ÷ 50005 ÷", "× 002D ÷ 0E01 ÷", "× 002D × 0308 ÷ 0E01 ÷",
      "× 002C ÷ 0030 ÷", "× 002C × 0308 ÷ 0030 ÷",
      "× 0065 × 0071 × 0075 × 0061 × 006C × 0073 × 0020 × 002E ÷ 0033 × 0035 × 0020 ÷ 0063 × 0065 × 006E × 0074 × 0073 ÷",
      "× 0061 × 002E ÷ 0032 × 0020 ÷", "× 0061 × 002E ÷ 0032 × 0020 ÷ 0915 ÷", "× 0061 × 002E ÷ 0032 × 0020 ÷ 672C ÷",
      "× 0061 × 002E ÷ 0032 × 3000 ÷ 672C ÷", "× 0061 × 002E ÷ 0032 × 3000 ÷ 307E ÷",
      "× 0061 × 002E ÷ 0032 × 3000 ÷ 0033 ÷", "× 0041 × 002E ÷ 0031 × 0020 ÷ BABB ÷",
      "× BD24 ÷ C5B4 × 002E × 0020 ÷ 0041 × 002E ÷ 0032 × 0020 ÷ BCFC ÷",
      "× BD10 ÷ C694 × 002E × 0020 ÷ 0041 × 002E ÷ 0033 × 0020 ÷ BABB ÷",
      "× C694 × 002E × 0020 ÷ 0041 × 002E ÷ 0034 × 0020 ÷ BABB ÷", "× 0061 × 002E ÷ 0032 × 3000 ÷ 300C ÷"};
  std::string line;
  std::size_t cases = 0;
  std::set<std::string> differing;
  while (std::getline(in, line)) {
    std::string body = line.substr(0, line.find('#'));
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.pop_back();
    if (body.empty()) continue;
    std::istringstream words(body);
    std::string word, text;
    std::vector<bool> want;  // break before each character after the first, then at the end
    std::vector<std::size_t> ends;
    bool first = true;
    while (words >> word) {
      if (word == "÷" || word == "×") {
        if (!first) want.push_back(word == "÷");
        first = false;
      } else {
        utf8::append(text, char32_t(std::stoul(word, nullptr, 16)));
        ends.push_back(text.size());
      }
    }
    ++cases;
    const std::vector<std::uint8_t> got = line_breaks(text);
    bool same = want.size() == ends.size();
    for (std::size_t i = 0; same && i < ends.size(); ++i) same = (got[ends[i]] != NO_BREAK) == want[i];
    if (!same) differing.insert(body);
  }
  EXPECT_GT(cases, 7000u);
  EXPECT_EQ(differing, tailored);
}

}  // namespace
}  // namespace qv::shape
