// The compact text of PDF objects: names, strings, reals and dictionaries as the file holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "pdf/object.hpp"

namespace qv::pdf {
namespace {

// Feeds values to the PDF object writers and compares the text they append to a string with the
// exact text expected. Names, strings and reals run through tables of cases, and the dictionary
// test then joins those kinds in one nested object. Fixed-point numbers have no table of answers:
// write_fixed is held against a printf reference and fixed_units against std::round, over edge
// values and pseudo-random ones. The generators start from fixed seeds, so a failure comes back on
// the next run.
TEST(PdfObject, NamesEscapeEveryByteOutsideTheRegularSet) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // Escaping works on bytes, not characters, so one two-byte UTF-8 letter gives two escapes. The #
  // itself is escaped too, or a reader would take it for the start of an escape. Literals are
  // split after \xB6 because a following d would be read as one more hex digit.
  const Case cases[] = {
      {"A B", "/A#20B"},
      {"a#b", "/a#23b"},
      {"(x)", "/#28x#29"},
      {"R\xC3\xB6" "d 185", "/R#C3#B6d#20185"},
      {"", "/"},
      {"Type/Page", "/Type#2FPage"},
      {"a\nb%c", "/a#0Ab#25c"},
      {"[]{}<>", "/#5B#5D#7B#7D#3C#3E"},
      {std::string("x\x7F\xFF", 3), "/x#7F#FF"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_name(out, c.bytes);
    EXPECT_EQ(out, c.text) << c.text;
  }
  // Every byte value comes out as regular characters and escapes only.
  std::string all;
  // The counter is an int because an unsigned char would wrap to 0 before reaching 256. Byte 0 is
  // left out, as a PDF name cannot hold it.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string out;
  write_name(out, all);
  // Starts at 1 to pass over the leading slash, which is a delimiter and not a regular character.
  for (std::size_t i = 1; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    EXPECT_TRUE(is_pdf_regular(c)) << int(c);
  }
}

TEST(PdfObject, StringsEscapeOrGoUtf16) {
  struct Case {
    std::string text;
    const char* written;
  };
  // Text is written in parentheses or, when it holds line breaks or non-ASCII characters, as
  // UTF-16 in hex behind the mark FEFF. A character beyond 16 bits takes a surrogate pair, and a
  // bad byte becomes FFFD. The j of endobj is written as octal 152, so that keyword does not show
  // up inside a string.
  const Case cases[] = {
      {"Plain", "(Plain)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"two\nlines\r", "<FEFF00740077006F000A006C0069006E00650073000D>"},
      {"R\xC3\xB6" "d", "<FEFF005200F60064>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"bad\xFF", "<FEFF006200610064FFFD>"},
      {"endobj", "(endob\\152)"},
      {"", "()"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_string(out, text_string(c.text));
    EXPECT_EQ(out, c.written) << c.written;
  }
  // A String is taken as raw bytes and stays in parentheses: the newline that sent a text string
  // to UTF-16 above is merely escaped here.
  std::string raw;
  write_string(raw, String{std::string("a\nb\x01\x80", 5)});
  EXPECT_EQ(raw, "(a\\nb\\001\\200)");
}

TEST(PdfObject, RealsAreTheShortestFixedTextOfTheFloat) {
  struct Case {
    float value;
    const char* text;
  };
  // PDF numbers have no exponent form, so tiny and huge values are spelt out in full. The trailing
  // dot on 2000000000. marks it as a real, while 16777216 goes without one.
  const Case cases[] = {
      {0.1f, "0.1"},
      {-0.0f, "0"},
      {0.0f, "0"},
      {1e-7f, "0.0000001"},
      {3.4e38f, "340000000000000000000000000000000000000."},
      {2e9f, "2000000000."},
      {16777216.0f, "16777216"},
      {1.0f / 3.0f, "0.33333334"},
      {-2.5f, "-2.5"},
      {595.0f, "595"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(real_text(c.value), c.text) << c.text;
    // NaN and infinity are written as 0 and so cannot read back. Negative zero can stay in, since
    // -0 and 0 compare equal.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::stof(real_text(c.value)), c.value) << c.text;
    }
  }
  // Every float reads back as itself, down to the smallest subnormal.
  const float hard[] = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 16777217.0f};
  // Uses strtof because std::stof may throw on a subnormal result, which the C library can report
  // as out of range.
  for (float v : hard) EXPECT_EQ(std::strtof(real_text(v).c_str(), nullptr), v) << real_text(v);
}

// The fixed text of whole units at every count of decimals, beside the same text made by printf:
// digits written two at a time and the fraction's leading and trailing zeros are where faults hide.
TEST(PdfObject, FixedNumbersAreTheUnitsAtTheirDecimals) {
  // Splits the units by a power of ten and pads the fraction: 120034 at 4 decimals gives 12 and
  // 34, printed as 12.0034.
  const auto reference = [](std::int64_t units, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    std::uint64_t scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // Negated as unsigned, because the smallest int64 has no positive counterpart and negating it
    // as signed would overflow.
    const std::uint64_t magnitude = units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu.%0*llu", units < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / scale), decimals,
                  static_cast<unsigned long long>(magnitude % scale));
    std::string out = text;
    while (out.back() == '0' && out.find('.') != std::string::npos) out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
  };
  std::vector<std::int64_t> values = {0, 1, -1, 5, 9, 10, 99, 100, 101, 999999, 1000000, -1000001, 120034,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
  std::uint64_t x = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Of every length, so each count of digit pairs is met.
    values.push_back(static_cast<std::int64_t>(x >> (i % 64)));
  }
  for (const std::int64_t v : values) {
    // Runs one step past both ends of 0 to 9, so write_fixed has to clamp as the reference does.
    for (int decimals = -1; decimals <= 10; ++decimals) {
      std::string out;
      write_fixed(out, v, decimals);
      ASSERT_EQ(out, reference(v, decimals)) << v << " at " << decimals;
    }
  }
  // Numbers are appended, with a space put between them and what is already there.
  std::string joined = "1";
  write_fixed(joined, 25, 1);
  write_fixed(joined, -25, 1);
  EXPECT_EQ(joined, "1 2.5 -2.5");
}

// The units a scaled coordinate is written in are std::round's, ties away from zero, up to the
// bound past which a number keeps its float's digits.
TEST(PdfObject, FixedUnitsRoundAsTheLibraryDoes) {
  // Adding 0.5 to this value rounds up to 1, so floor(v + 0.5) would give 1 where std::round gives
  // 0.
  const double nearly_half = std::nextafter(0.5, 0.0);
  std::vector<double> values = {0,     -0.0,   0.5,  -0.5, 1.5,  2.5,  -2.5, nearly_half, -nearly_half,
                                0.3,   -0.3,   7812.5, 1e15 - 0.5, 1e15 - 1, -1e15 + 0.5, 1e15, -1e15,
                                1e15 + 0.25, 4503599627370495.5, 1e300, -1e300,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  std::uint64_t x = 0x2545f4914f6cdd1du;
  for (int i = 0; i < 5000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;  // [0, 1)
    // Spreads both signs over magnitudes up to 5e15, so values fall on either side of the 1e15
    // bound.
    values.push_back((unit - 0.5) * std::pow(10.0, i % 17));
    values.push_back(std::floor(values.back()) + 0.5);
  }
  for (const double v : values) {
    std::int64_t units = 42;
    const double r = std::round(v);
    // The bound applies after rounding: 1e15 - 0.5 rounds to 1e15 and is refused, 1e15 - 1 is
    // accepted. NaN fails the comparison and is refused as well.
    const bool expected = std::fabs(r) < 1e15;
    ASSERT_EQ(fixed_units(v, units), expected) << v;
    if (expected) {
      ASSERT_EQ(units, static_cast<std::int64_t>(r)) << v;
    }
  }
}

TEST(PdfObject, DictionariesAreCompactAndKeepInsertionOrder) {
  Dict d;
  d.set("Type", name("Page")).set("Parent", Ref{2}).set("MediaBox", reals({0, 0, 595.5f, 842}));
  d.set("Rotate", 0).set("Open", true).set("Missing", nullptr).set("T", text_string("x y"));
  Dict inner;
  inner.set("N", -3).set("A", Array{{Object(name("a")), Object(1), Object(2), Object(Ref{7})}});
  d.set("Sub", inner);
  d.set("Type", name("Pages"));  // replaced where it stands
  // Spaces stand only where two tokens would run together, as in /Rotate 0 but not /Type/Pages. A
  // null value keeps its key.
  EXPECT_EQ(to_text(d),
            "<</Type/Pages/Parent 2 0 R/MediaBox[0 0 595.5 842]/Rotate 0/Open true/Missing null/T(x y)"
            "/Sub<</N -3/A[/a 1 2 7 0 R]>>>>");
  // The pointer tells presence from value: Rotate holds 0 and is still found.
  ASSERT_NE(d.get("Rotate"), nullptr);
  EXPECT_EQ(d.get("Nope"), nullptr);
}

}  // namespace
}  // namespace qv::pdf
