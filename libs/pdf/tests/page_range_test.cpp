// Page ranges, standard names and the export's error messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/page_range.hpp"

namespace qv::pdf {
namespace {

using Pages = std::vector<std::uint64_t>;

// Page numbers in the text count from 1 and ranges include both ends, while the positions returned
// count from 0: 8- of 10 pages gives 7, 8, 9. An empty text, all or a lone dash selects the whole
// document, which may have no pages.
TEST(PdfPageRange, RangesGivePositionsInOrderOfFirstAppearance) {
  struct Case {
    std::string text;
    std::uint64_t count;
    Pages want;
  };
  // A page keeps the place where it was first named, so 3,1-3 gives 2, 0, 1. Blank pieces between
  // commas are skipped, and the spaces trimmed include the non-ASCII ones U+3000 and U+00A0.
  const Case cases[] = {
      {"", 3, {0, 1, 2}},
      {"  ALL \t", 3, {0, 1, 2}},
      {"\u3000all\u00a0", 2, {0, 1}},
      {"-", 3, {0, 1, 2}},
      {"1-3,5", 10, {0, 1, 2, 4}},
      {"3,1-3", 10, {2, 0, 1}},
      {"8-", 10, {7, 8, 9}},
      {"-2", 10, {0, 1}},
      {"2, ,  ,4", 10, {1, 3}},
      {"+4", 10, {3}},
      {" 2 - 3 , 2", 10, {1, 2}},
      {"", 0, {}},
      // Runs already taken are skipped inside later ranges, however they overlap or touch.
      {"5-6, 2, 8, 1-9, 3-4", 10, {4, 5, 1, 7, 0, 2, 3, 6, 8}},
      {"4-5, 6-7, 3-8", 10, {3, 4, 5, 6, 2, 7}},
  };
  for (const Case& c : cases) {
    const auto got = parse_page_range(c.text, c.count);
    // Stops the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(PdfPageRange, FaultsNameTheWholeTextOrThePage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A well-formed number beyond the count is a missing page, and 1-12 of 10 names 11, the first
  // one missing. Page 0, a reversed range or a number too big for 64 bits is a bad range instead,
  // and its message quotes the whole text with its spaces, not just the faulty piece.
  const Case cases[] = {
      {"1-12", "page 11 does not exist"},
      {"4, 99999999999999999999-", "bad page range `4, 99999999999999999999-`"},
      {"18446744073709551615", "page 18446744073709551615 does not exist"},
      {" 0 ", "bad page range ` 0 `"},
      {"3-1", "bad page range `3-1`"},
      {"1-2-3", "bad page range `1-2-3`"},
      {"a", "bad page range `a`"},
      {"+", "bad page range `+`"},
      {"1.5", "bad page range `1.5`"},
      {"--1", "bad page range `--1`"},
      {"2,-x", "bad page range `2,-x`"},
  };
  for (const Case& c : cases) {
    const auto got = parse_page_range(c.text, 10);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.message) << c.text;
  }
  // A range past the count fails at its first missing page, not by its size.
  const auto huge = parse_page_range("5-18446744073709551615", 10);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), PdfError::no_such_page(11));
}

TEST(PdfPageRange, StandardNames) {
  struct Case {
    std::string name;
    std::optional<Standard> want;
  };
  // Case, punctuation and non-ASCII letters don't count, so a name of separators alone equals the
  // empty one and gives Standard::None. That is a valid answer, unlike nullopt for an unknown
  // name. A year suffix has to be a known one: 2010 passes, 2011 does not.
  const Case cases[] = {
      {"PDF/X-4", Standard::PdfX4},   {"pdf-x-4:2010", Standard::PdfX4}, {"PDF/X-4:2008", Standard::PdfX4},
      {"X4", Standard::PdfX4},        {"PDF/A-2b", Standard::PdfA2b},    {"a2b", Standard::PdfA2b},
      {"None", Standard::None},       {"", Standard::None},              {" / ", Standard::None},
      {"pdfx3", std::nullopt},        {"a1b", std::nullopt},             {"x\u00e94", Standard::PdfX4},
      {"pdfx42011", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = Standard::parse(c.name);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got && c.want) {
      EXPECT_EQ(got->value, c.want->value) << c.name;
    }
  }
}

TEST(PdfPageRange, ErrorMessages) {
  EXPECT_EQ(PdfError::nothing_to_export().message(), "nothing to export (no pages selected)");
  EXPECT_EQ(PdfError::no_such_page(3).message(), "page 3 does not exist");
  EXPECT_EQ(PdfError::bad_range(" x ").message(), "bad page range ` x `");
  EXPECT_EQ(PdfError::writer("boom").message(), "PDF writer error: boom");
}

}  // namespace
}  // namespace qv::pdf
