/*
 * Checks how numbers become list and note labels, how digits are mapped to other scripts, and how
 * caret codes in list text are expanded. Tables pin down the limits and odd inputs, while ICU
 * serves as an independent reference for roman numerals and for the digits of native scripts. The
 * last test joins these parts through the bullet label of a paragraph's properties.
 */
#include "doc/attrs/numbering.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>
#include <unicode/unumsys.h>

#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "doc/attrs/para.hpp"

namespace qv::attrs {
namespace {

// Zero has no letter and gives an empty string, while roman falls back to "0". Letters and symbols
// repeat instead of counting on: 27 is AA and 28 is BB, and with six symbols 12 is the sixth one
// twice. Above 3999 the roman, letter and symbol styles switch to plain decimal.
TEST(Numbering, FormatAtTheBounds) {
  struct Case {
    NumberStyle style;
    std::uint32_t n;
    const char* want;
  };
  const Case cases[] = {
      {NumberStyle::arabic, 0, "0"},
      {NumberStyle::upperRoman, 0, "0"},
      {NumberStyle::lowerRoman, 0, "0"},
      {NumberStyle::upperLetters, 0, ""},
      {NumberStyle::lowerLetters, 0, ""},
      {NumberStyle::arabicLeadingZero, 0, "00"},
      {NumberStyle::arabicThreeDigits, 0, "000"},
      {NumberStyle::arabicFourDigits, 0, "0000"},
      {NumberStyle::symbols, 0, "*"},
      {NumberStyle::upperRoman, 3999, "MMMCMXCIX"},
      {NumberStyle::lowerRoman, 3999, "mmmcmxcix"},
      {NumberStyle::upperRoman, 1994, "MCMXCIV"},
      {NumberStyle::upperRoman, 4000, "4000"},
      {NumberStyle::lowerRoman, 4000, "4000"},
      {NumberStyle::upperLetters, 4000, "4000"},
      {NumberStyle::symbols, 4000, "4000"},
      {NumberStyle::upperLetters, 1, "A"},
      {NumberStyle::upperLetters, 26, "Z"},
      {NumberStyle::upperLetters, 27, "AA"},
      {NumberStyle::upperLetters, 28, "BB"},
      {NumberStyle::upperLetters, 52, "ZZ"},
      {NumberStyle::upperLetters, 53, "AAA"},
      {NumberStyle::lowerLetters, 26, "z"},
      {NumberStyle::lowerLetters, 27, "aa"},
      {NumberStyle::lowerLetters, 53, "aaa"},
      {NumberStyle::symbols, 1, "*"},
      {NumberStyle::symbols, 2, "\u2020"},
      {NumberStyle::symbols, 4, "\u00A7"},
      {NumberStyle::symbols, 6, "\u2016"},
      {NumberStyle::symbols, 7, "**"},
      {NumberStyle::symbols, 12, "\u2016\u2016"},
      {NumberStyle::symbols, 13, "***"},
      {NumberStyle::arabicThreeDigits, 7, "007"},
      {NumberStyle::arabicFourDigits, 12345, "12345"},
      {NumberStyle::arabicLeadingZero, 12345, "12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.style, c.n), c.want) << name(c.style) << " " << c.n;
  // The longest letter label: 3998 / 26 is 153 with 20 left over, so the letter is U, written 153
  // + 1 = 154 times.
  EXPECT_EQ(format(NumberStyle::upperLetters, 3999), std::string(154, 'U'));
  // The cast relies on the enum values running from 0 without gaps, in step with the name list.
  // The largest 32-bit number must come out as plain decimal in every style.
  for (std::size_t s = 0; s < names<NumberStyle>().size(); ++s) {
    EXPECT_EQ(format(static_cast<NumberStyle>(s), 4294967295u), "4294967295");
  }
  // The limit of 3999 belongs to format(); roman() itself goes on and writes 4000 as four Ms.
  EXPECT_EQ(roman(4000), "MMMM");
  EXPECT_EQ(roman(0), "0");
}

// ICU's rule-based "roman" numbering is the reference for numerals from 1 to 3999.
TEST(Numbering, RomanNumeralsAgreeWithIcu) {
  UErrorCode err = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat rbnf(icu::URBNF_NUMBERING_SYSTEM, icu::Locale::getRoot(), err);
  ASSERT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  rbnf.setDefaultRuleSet(u"%roman-upper", err);
  ASSERT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  for (std::int32_t n = 1; n <= 3999; ++n) {
    // ICU appends to both strings, so they have to be new on each pass or the numerals would pile
    // up.
    icu::UnicodeString text;
    rbnf.format(n, text);
    std::string want;
    text.toUTF8String(want);
    ASSERT_EQ(roman(static_cast<std::uint32_t>(n)), want) << n;
  }
}

// The zero of each native script agrees with ICU's decimal numbering system for that script.
TEST(Numbering, NativeDigitsAgreeWithIcuNumberingSystems) {
  struct Case {
    const char* language;
    const char* system;
  };
  const Case cases[] = {
      {"ar", "arab"},        {"Arabic", "arab"},      {"ar-EG", "arab"},      {"fa", "arabext"},
      {"ur", "arabext"},     {"Farsi", "arabext"},    {"Persian", "arabext"}, {"Urdu", "arabext"},
      {"fa-IR", "arabext"},  {"ur-PK", "arabext"},    {"Hindi", "deva"},      {"Marathi", "deva"},
      {"Nepali", "deva"},    {"Sanskrit", "deva"},    {"Bengali", "beng"},    {"Gujarati", "gujr"},
      {"Punjabi", "guru"},   {"Tamil", "tamldec"},    {"Telugu", "telu"},     {"Kannada", "knda"},
      {"Malayalam", "mlym"}, {"Thai", "thai"},        {"Lao", "laoo"},        {"Tibetan", "tibt"},
      {"Burmese", "mymr"},   {"Khmer", "khmr"},       {"bengali: india", "beng"},
  };
  // Languages are given as short codes, with or without a region, or as names; "bengali: india"
  // shows that letter case and the part after the colon don't matter.
  for (const Case& c : cases) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UNumberingSystem, decltype(&unumsys_close)> ns(unumsys_openByName(c.system, &err),
                                                                   &unumsys_close);
    ASSERT_TRUE(U_SUCCESS(err)) << c.system;
    UChar digits[32];
    const int32_t len = unumsys_getDescription(ns.get(), digits, 32, &err);
    // For a system that is not algorithmic the description is its ten digits in order from zero. A
    // length of 10 also means one UTF-16 unit per digit, so digits[d] is a whole character.
    ASSERT_TRUE(U_SUCCESS(err) && len == 10 && !unumsys_isAlgorithmic(ns.get())) << c.system;
    for (int d = 0; d < 10; ++d) {
      // The source digit may be ASCII, Arabic-Indic or extended Arabic-Indic, and all three give
      // the same result: for Thai and d = 5, U+0035, U+0665 and U+06F5 become U+0E55.
      for (char32_t from : {char32_t(U'0' + d), char32_t(0x0660 + d), char32_t(0x06F0 + d)}) {
        EXPECT_EQ(map(Digits::native, from, c.language), static_cast<char32_t>(digits[d])) << c.language << " " << d;
      }
    }
  }
}

TEST(Numbering, DigitSettings) {
  // A fixed setting ignores the language and also converts between the two Arabic digit sets, as
  // with U+06F7 to U+0667. The default setting changes nothing, even for Arabic.
  EXPECT_EQ(map(Digits::hindi, U'7', ""), U'\u0667');
  EXPECT_EQ(map(Digits::hindi, U'\u06F7', ""), U'\u0667');
  EXPECT_EQ(map(Digits::arabic, U'\u0663', ""), U'3');
  EXPECT_EQ(map(Digits::farsi, U'2', ""), U'\u06F2');
  EXPECT_EQ(map(Digits::default_, U'7', "ar"), U'7');
  EXPECT_EQ(map(Digits::default_, U'\u0667', "ar"), U'\u0667');
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(map(static_cast<Digits>(s), U'x', "Arabic"), U'x');
    EXPECT_EQ(map(static_cast<Digits>(s), U'\u0966', "Arabic"), U'\u0966');  // Devanagari digits pass
  }
  EXPECT_EQ(map(Digits::native, U'5', "Arabic"), U'\u0665');
  EXPECT_EQ(map(Digits::native, U'5', "ar-EG"), U'\u0665');
  EXPECT_EQ(map(Digits::native, U'5', "Farsi"), U'\u06F5');
  EXPECT_EQ(map(Digits::native, U'5', "fa"), U'\u06F5');
  EXPECT_EQ(map(Digits::native, U'5', "Bengali"), U'\u09EB');
  // A code has to match as a whole, so "ara" is not taken for "ar". "hi" leaves the digit alone
  // although the name "Hindi" selects Devanagari.
  for (const char* unchanged : {"English: USA", "ara", "", "a", "hi"}) {
    EXPECT_EQ(map(Digits::native, U'5', unchanged), U'5') << unchanged;
  }
  EXPECT_EQ(map(Digits::native, U'5', "AR-SA"), U'\u0665');  // ASCII letters are lowered
}

TEST(Numbering, ListTextCaretCodes) {
  struct Case {
    const char* expression;
    const char* number;
    const char* want;
  };
  // A caret and the character after it form one code. Unknown codes vanish, a doubled caret gives
  // one caret, a lone caret at the end stays, and raw line breaks are dropped. Case matters: ^t is
  // a tab, but ^T yields nothing.
  const Case cases[] = {
      {"^#.^t", "3", "3.\t"},
      {"a^", "1", "a^"},
      {"^x^^", "1", "^"},
      {"a\nb\rc", "1", "abc"},
      {"^#-^#", "iv", "iv-iv"},
      {"^#", "^t", "^t"},  // the number is not expanded again
      {"^\"^'^n^i^y^s^S", "", "\"'\u2028\uE005\uE006\u00A0\u202F"},
      {"^m^>^f^<^|^.^/", "", "\u2003\u2002\u2001\u2009\u200A\u2008\u2007"},
      {"^=^_^~^[^]^{^}", "", "\u2013\u2014\u2011\u2018\u2019\u201C\u201D"},
      {"^T^ ^1^\n|", "", "|"},
      {"^\u00E9x", "", "x"},  // a non-ASCII code character goes with its caret
      {"\u00E9^", "", "\u00E9^"},
      {"", "7", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_list_text(c.expression, c.number), c.want) << c.expression;
}

TEST(Numbering, BulletLabel) {
  ParaProps p;
  p.list_separator = "^t";
  EXPECT_EQ(p.bullet_label(), "\u2022\t");
  // The bullet text loses its line break but keeps ^t as typed, because caret codes are expanded
  // in the separator alone. A bullet has no number, so ^# there adds nothing, leaving a space and
  // the dash.
  p.bullet_char = "-\n>^t";
  p.list_separator = " ^#^_";
  EXPECT_EQ(p.bullet_label(), "->^t \u2014");
  EXPECT_EQ(ParaProps().bullet_label(), "\u2022\t");
}

}  // namespace
}  // namespace qv::attrs
