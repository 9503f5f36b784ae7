/*
 * These tests check vars::format_date, which turns a count of seconds and a date pattern into text
 * in UTC. The expected text comes from three places: a table made with the date command, short
 * hand-written cases for single pattern rules, and ICU run beside it on the patterns that
 * vars::defaults() holds. The last test feeds in the limits of the 64-bit range. The tests share
 * no state and can run in any order.
 */
#include "doc/story/vars.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "doc/story/generated_text.hpp"

namespace qv {
namespace {

// Ten times are crossed with six patterns. The times sit where calendar code tends to slip: both
// sides of the epoch, noon and 1 PM for the 12-hour clock, the leap days of 2000 and 2024, the
// start of 1900, and the last seconds of 2099 and 9999.
TEST(FormatDate, AgreesWithDate) {
  struct Case {
    // Seconds since 1970-01-01 00:00:00 UTC, negative before it. Days must be rounded down, not
    // towards zero: -1 belongs to 1969-12-31 at 23:59:59.
    std::int64_t seconds;
    const char* pattern;
    const char* want;
  };
  // `want` is what GNU coreutils prints for the same fields, made with
  //   date -u -d @SECONDS +FORMAT
  // in the C locale, FORMAT being the pattern's strftime equivalent: yyyy-MM-dd HH:mm:ss as
  // "%Y-%m-%d %H:%M:%S"; M/d/yy h:mm a as "%-m/%-d/%y %-I:%M %p"; MMMM d, yyyy h:mm aa as
  // "%B %-d, %Y %-I:%M %p"; MM/dd/yy as "%m/%d/%y"; EEE, EEEE MMM as "%a, %A %b"; H:m:s hh as
  // "%-H:%-M:%-S %I".
  const Case cases[] = {
      {0, "yyyy-MM-dd HH:mm:ss", "1970-01-01 00:00:00"},
      {-1, "yyyy-MM-dd HH:mm:ss", "1969-12-31 23:59:59"},
      {43200, "yyyy-MM-dd HH:mm:ss", "1970-01-01 12:00:00"},
      {46800, "yyyy-MM-dd HH:mm:ss", "1970-01-01 13:00:00"},
      {951782400, "yyyy-MM-dd HH:mm:ss", "2000-02-29 00:00:00"},
      {1709164800, "yyyy-MM-dd HH:mm:ss", "2024-02-29 00:00:00"},
      {1234567890, "yyyy-MM-dd HH:mm:ss", "2009-02-13 23:31:30"},
      {-2208988800, "yyyy-MM-dd HH:mm:ss", "1900-01-01 00:00:00"},
      {4102444799, "yyyy-MM-dd HH:mm:ss", "2099-12-31 23:59:59"},
      {253402300799, "yyyy-MM-dd HH:mm:ss", "9999-12-31 23:59:59"},
      {0, "M/d/yy h:mm a", "1/1/70 12:00 AM"},
      {-1, "M/d/yy h:mm a", "12/31/69 11:59 PM"},
      {43200, "M/d/yy h:mm a", "1/1/70 12:00 PM"},
      {46800, "M/d/yy h:mm a", "1/1/70 1:00 PM"},
      {951782400, "M/d/yy h:mm a", "2/29/00 12:00 AM"},
      {1709164800, "M/d/yy h:mm a", "2/29/24 12:00 AM"},
      {1234567890, "M/d/yy h:mm a", "2/13/09 11:31 PM"},
      {-2208988800, "M/d/yy h:mm a", "1/1/00 12:00 AM"},
      {4102444799, "M/d/yy h:mm a", "12/31/99 11:59 PM"},
      {253402300799, "M/d/yy h:mm a", "12/31/99 11:59 PM"},
      {0, "MMMM d, yyyy h:mm aa", "January 1, 1970 12:00 AM"},
      {-1, "MMMM d, yyyy h:mm aa", "December 31, 1969 11:59 PM"},
      {43200, "MMMM d, yyyy h:mm aa", "January 1, 1970 12:00 PM"},
      {46800, "MMMM d, yyyy h:mm aa", "January 1, 1970 1:00 PM"},
      {951782400, "MMMM d, yyyy h:mm aa", "February 29, 2000 12:00 AM"},
      {1709164800, "MMMM d, yyyy h:mm aa", "February 29, 2024 12:00 AM"},
      {1234567890, "MMMM d, yyyy h:mm aa", "February 13, 2009 11:31 PM"},
      {-2208988800, "MMMM d, yyyy h:mm aa", "January 1, 1900 12:00 AM"},
      {4102444799, "MMMM d, yyyy h:mm aa", "December 31, 2099 11:59 PM"},
      {253402300799, "MMMM d, yyyy h:mm aa", "December 31, 9999 11:59 PM"},
      {0, "MM/dd/yy", "01/01/70"},
      {-1, "MM/dd/yy", "12/31/69"},
      {43200, "MM/dd/yy", "01/01/70"},
      {46800, "MM/dd/yy", "01/01/70"},
      {951782400, "MM/dd/yy", "02/29/00"},
      {1709164800, "MM/dd/yy", "02/29/24"},
      {1234567890, "MM/dd/yy", "02/13/09"},
      {-2208988800, "MM/dd/yy", "01/01/00"},
      {4102444799, "MM/dd/yy", "12/31/99"},
      {253402300799, "MM/dd/yy", "12/31/99"},
      {0, "EEE, EEEE MMM", "Thu, Thursday Jan"},
      {-1, "EEE, EEEE MMM", "Wed, Wednesday Dec"},
      {43200, "EEE, EEEE MMM", "Thu, Thursday Jan"},
      {46800, "EEE, EEEE MMM", "Thu, Thursday Jan"},
      {951782400, "EEE, EEEE MMM", "Tue, Tuesday Feb"},
      {1709164800, "EEE, EEEE MMM", "Thu, Thursday Feb"},
      {1234567890, "EEE, EEEE MMM", "Fri, Friday Feb"},
      {-2208988800, "EEE, EEEE MMM", "Mon, Monday Jan"},
      {4102444799, "EEE, EEEE MMM", "Thu, Thursday Dec"},
      {253402300799, "EEE, EEEE MMM", "Fri, Friday Dec"},
      {0, "H:m:s hh", "0:0:0 12"},
      {-1, "H:m:s hh", "23:59:59 11"},
      {43200, "H:m:s hh", "12:0:0 12"},
      {46800, "H:m:s hh", "13:0:0 01"},
      {951782400, "H:m:s hh", "0:0:0 12"},
      {1709164800, "H:m:s hh", "0:0:0 12"},
      {1234567890, "H:m:s hh", "23:31:30 11"},
      {-2208988800, "H:m:s hh", "0:0:0 12"},
      {4102444799, "H:m:s hh", "23:59:59 11"},
      {253402300799, "H:m:s hh", "23:59:59 11"},
  };
  for (const Case& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so the time and pattern are printed to tell
    // which row failed.
    EXPECT_EQ(vars::format_date(c.seconds, c.pattern), c.want) << c.seconds << " " << c.pattern;
  }
}

TEST(FormatDate, PatternsAreReadTokenByToken) {
  struct Case {
    const char* pattern;
    const char* want;
  };
  // 2009-02-13 23:31:30 UTC, a Friday.
  const std::int64_t t = 1234567890;
  // For numbers the run length is a least width: "ddd" pads day 13 to "013" and "yyyyyy" pads 2009
  // to "002009", while "yy" keeps the last two digits. Names stay full beyond four letters. Quoted
  // text is literal, two quotes give one, and an unclosed quote runs to the end. Letters without a
  // meaning are copied, so in "%s" the percent sign stays and s becomes the seconds, 30.
  const Case cases[] = {
      {"", ""},
      {"'at' HH", "at 23"},
      {"'yyyy' yyyy", "yyyy 2009"},
      {"''", "'"},
      {"'It''s' h a", "It's 11 PM"},
      {"'open", "open"},
      {"y", "2009"},
      {"yyyyyy", "002009"},
      {"ddd", "013"},
      {"MMMMMM", "February"},
      {"E", "Fri"},
      {"QqZz!", "QqZz!"},
      // What strftime and printf would take as directives is plain text here.
      {"%Y %n %% %c %Z", "%Y %n %% %c %Z"},
      {"%s%s%s%s%s%s%s%s%n", "%30%30%30%30%30%30%30%30%n"},
      {"\xC3\xA9t\xC3\xA9 yy", "\xC3\xA9t\xC3\xA9 09"},
  };
  for (const Case& c : cases) EXPECT_EQ(vars::format_date(t, c.pattern), c.want) << c.pattern;
}

// The patterns of the built-in date variables give what ICU's SimpleDateFormat gives for them in
// American English, in UTC.
TEST(FormatDate, BuiltInPatternsAgreeWithIcu) {
  std::vector<std::string> patterns;
  for (const TextVariable& v : vars::defaults()) {
    std::visit(
        [&](const auto& kind) {
          // Variable kinds without a `format` member are skipped at compile time, so the visitor
          // compiles for every alternative of the variant.
          if constexpr (requires { kind.format; }) patterns.push_back(kind.format);
        },
        v.kind.value);
  }
  // Without this count an empty list would let the loop below pass with nothing compared. A new
  // built-in variable with a format makes it fail until the number is raised.
  ASSERT_EQ(patterns.size(), 3u);
  for (const std::string& pattern : patterns) {
    // ICU calls do nothing when handed a code that already holds a failure, so each pattern starts
    // with a fresh one.
    UErrorCode err = U_ZERO_ERROR;
    icu::SimpleDateFormat icu_format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en", "US"), err);
    ASSERT_TRUE(U_SUCCESS(err)) << pattern << ": " << u_errorName(err);
    // adoptTimeZone takes ownership of its argument, while getGMT returns a zone that ICU keeps,
    // hence the clone. Without this call the machine's default zone would shift the result.
    icu_format.adoptTimeZone(icu::TimeZone::getGMT()->clone());
    // The epoch, a leap day, and the largest signed 32-bit count, which is 2038-01-19 03:14:07.
    for (const std::int64_t seconds : {std::int64_t{0}, std::int64_t{951782400}, std::int64_t{2147483647}}) {
      icu::UnicodeString shown;
      // UDate is a double counting milliseconds. format appends to `shown`, as toUTF8String does
      // to `want`, so both strings are made anew for each time.
      icu_format.format(static_cast<UDate>(seconds) * 1000.0, shown);
      std::string want;
      shown.toUTF8String(want);
      EXPECT_EQ(vars::format_date(seconds, pattern), want) << pattern << " at " << seconds;
    }
  }
}

// Times far outside the calendar are held to years -32767 to 32767, landing on the last or first
// second of that range.
TEST(FormatDate, ExtremeTimesStayInTheCalendar) {
  EXPECT_EQ(vars::format_date(INT64_MAX, "yyyy-MM-dd HH:mm:ss"), "32767-12-31 23:59:59");
  EXPECT_EQ(vars::format_date(INT64_MIN, "yyyy-MM-dd HH:mm:ss"), "-32767-01-01 00:00:00");
  // The two-digit year is the remainder rounded down, so it is not negative: -32767 = -328 * 100 +
  // 33 gives 33, not 67.
  EXPECT_EQ(vars::format_date(INT64_MIN, "yy"), "33");
}

}  // namespace
}  // namespace qv
