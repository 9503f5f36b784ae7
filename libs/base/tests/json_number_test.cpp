#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv::json {
namespace {

// The second column is numpy's shortest digits (np.format_float_scientific(x, unique=True,
// exp_digits=1) on np.float64 / np.float32), the third the text the rules of our number form give for
// those digits, both computed by a separate Python script (numpy 1.24). The test checks our digits
// against numpy's and our text against the expected one.
struct F64Case {
  std::uint64_t bits;
  const char* numpy;
  const char* text;
};
const F64Case f64_cases[] = {
    {0x0000000000000000ull, "0.e+0", "0.0"},
    {0x8000000000000000ull, "-0.e+0", "-0.0"},
    {0x3ff0000000000000ull, "1.e+0", "1.0"},
    {0x4028000000000000ull, "1.2e+1", "12.0"},
    {0x4029000000000000ull, "1.25e+1", "12.5"},
    {0x3fa999999999999aull, "5.e-2", "0.05"},
    {0x3fb999999999999aull, "1.e-1", "0.1"},
    {0x3fd3333333333333ull, "3.e-1", "0.3"},
    {0x3fd5555555555555ull, "3.333333333333333e-1", "0.3333333333333333"},
    {0x3fe5555555555555ull, "6.666666666666666e-1", "0.6666666666666666"},
    {0xc004000000000000ull, "-2.5e+0", "-2.5"},
    {0x4059000000000000ull, "1.e+2", "100.0"},
    {0x40fe240c9fbe76c9ull, "1.23456789e+5", "123456.789"},
    {0x3fd3333333333334ull, "3.0000000000000004e-1", "0.30000000000000004"},
    {0x4011666666666666ull, "4.35e+0", "4.35"},
    {0x430c6bf526340000ull, "1.e+15", "1000000000000000.0"},
    {0x4341c37937e08000ull, "1.e+16", "1e+16"},
    {0x434aa535d3d0c000ull, "1.5e+16", "1.5e+16"},
    {0x4341c37937e07fffull, "9.999999999999998e+15", "9999999999999998.0"},
    {0x430c6bf52633ffffull, "9.999999999999999e+14", "999999999999999.9"},
    {0x437b69b4ba630f35ull, "1.2345678901234568e+17", "1.2345678901234568e+17"},
    {0x3ee4f8b588e368f1ull, "1.e-5", "0.00001"},
    {0x3eef75104d551d69ull, "1.5e-5", "0.000015"},
    {0x3eb0c6f7a0b5ed8dull, "1.e-6", "1e-6"},
    {0x3e7ad7f29abcaf48ull, "1.e-7", "1e-7"},
    {0x3ee3ec460ed80a18ull, "9.5e-6", "9.5e-6"},
    {0x3f202e4b6ce5dc68ull, "1.2345e-4", "0.00012345"},
    {0x3efa36e2eb1c432dull, "2.5e-5", "0.000025"},
    {0x0000000000000001ull, "5.e-324", "5e-324"},
    {0x0010000000000000ull, "2.2250738585072014e-308", "2.2250738585072014e-308"},
    {0x000fffffffffffffull, "2.225073858507201e-308", "2.225073858507201e-308"},
    {0x7fefffffffffffffull, "1.7976931348623157e+308", "1.7976931348623157e+308"},
    {0xffefffffffffffffull, "-1.7976931348623157e+308", "-1.7976931348623157e+308"},
    {0x444b1ae4d6e2ef50ull, "1.e+21", "1e+21"},
    {0x4480f0cf064dd592ull, "1.e+22", "1e+22"},
    {0x44b52d02c7e14af6ull, "1.e+23", "1e+23"},
    {0x7e37e43c8800759cull, "1.e+300", "1e+300"},
    {0x400921fb54442d18ull, "3.141592653589793e+0", "3.141592653589793"},
    {0x4005bf0a8b145769ull, "2.718281828459045e+0", "2.718281828459045"},
    {0x4340000000000000ull, "9.007199254740992e+15", "9007199254740992.0"},
};

struct F32Case {
  std::uint32_t bits;
  const char* numpy;
  const char* text;
};
const F32Case f32_cases[] = {
    {0x3e99999au, "3.e-1", "0.3"},
    {0x3dcccccdu, "1.e-1", "0.1"},
    {0x3f800000u, "1.e+0", "1.0"},
    {0x3e4ccccdu, "2.e-1", "0.2"},
    {0x3f2aaaabu, "6.666667e-1", "0.6666667"},
    {0x4b800000u, "1.6777216e+7", "16777216.0"},
    {0x5368d4a5u, "1.e+12", "1000000000000.0"},
    {0x551184e7u, "1.e+13", "1e+13"},
    {0x47f12065u, "1.2345679e+5", "123456.79"},
    {0x358637bdu, "1.e-6", "0.000001"},
    {0x33d6bf95u, "1.e-7", "1e-7"},
    {0x357f0381u, "9.5e-7", "9.5e-7"},
    {0x7f7fffffu, "3.4028235e+38", "3.4028235e+38"},
    {0xff7fffffu, "-3.4028235e+38", "-3.4028235e+38"},
    {0x00000001u, "1.e-45", "1e-45"},
    {0x00800000u, "1.1754944e-38", "1.1754944e-38"},
    {0x00000000u, "0.e+0", "0.0"},
    {0x80000000u, "-0.e+0", "-0.0"},
    {0x3727c5acu, "1.e-5", "0.00001"},
    {0x54cbba10u, "7.e+12", "7000000000000.0"},
    {0x4b3c614eu, "1.2345678e+7", "12345678.0"},
};

// Digits and decimal exponent of a number text in either form ("12.5" -> "125", 1).
std::pair<std::string, int> digits_of(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  std::string mantissa(text.substr(0, text.find('e')));
  int exp = 0;
  if (auto e = text.find('e'); e != std::string_view::npos) {
    auto rest = text.substr(e + 1);
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    std::from_chars(rest.data(), rest.data() + rest.size(), exp);
  }
  const auto point = mantissa.find('.');
  const int int_digits = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // Strip leading zeros (moving the exponent) and trailing zeros.
  int lead = 0;
  while (lead + 1 < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(lead)] == '0') ++lead;
  if (digits.find_first_not_of('0') == std::string::npos) return {"0", 0};
  digits.erase(0, static_cast<std::size_t>(lead));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exp + int_digits - 1 - lead};
}

TEST(JsonNumberText, F64MatchesNumpyDigitsAndLayoutRules) {
  for (const F64Case& c : f64_cases) {
    const double d = std::bit_cast<double>(c.bits);
    const std::string text = f64_text(d);
    EXPECT_EQ(text, c.text) << c.numpy;
    EXPECT_EQ(digits_of(text), digits_of(c.numpy)) << c.numpy;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), c.bits) << text;
  }
}

TEST(JsonNumberText, F32MatchesNumpyDigitsAndLayoutRules) {
  for (const F32Case& c : f32_cases) {
    const float f = std::bit_cast<float>(c.bits);
    const std::string text = f32_text(f);
    EXPECT_EQ(text, c.text) << c.numpy;
    EXPECT_EQ(digits_of(text), digits_of(c.numpy)) << c.numpy;
    // Read back as a 32-bit member reads it.
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << text;
    auto back = read_f32(*parsed);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), c.bits) << text;
  }
}

// Random bit patterns cover every exponent and both forms; each text must read back bit for bit
// through the program's own parser and readers.
TEST(JsonNumberText, RandomValuesReadBackExactly) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    const std::string text = f64_text(d);
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    auto back = read_f64(*v);
    ASSERT_TRUE(back);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(d)) << text;
  }
  for (int i = 0; i < 20000; ++i) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(f)) continue;
    const std::string text = f32_text(f);
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    auto back = read_f32(*v);
    ASSERT_TRUE(back);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(f)) << text;
  }
}

// Whole numbers and decimals of a few places, most of a document's numbers, find their digits by a
// shorter way than other values: they must be the shortest digits all the same (std::to_chars's), for
// values on either side of every place, the largest and smallest such values and their neighbours.
TEST(JsonNumberText, ShortDecimalsHaveTheShortestDigits) {
  const auto shortest = [](auto v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return digits_of(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  };
  std::mt19937_64 rng(42);
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000, 100000};
  std::vector<double> values = {0.0, -0.0, 1e10, 9999999999.0, 9999999999.9999, 1e-4, 1e-5, 0.0001, 0.00015, 5e-324};
  for (int i = 0; i < 30000; ++i) {
    const std::uint64_t limit = i % 3 == 0 ? 1000 : i % 3 == 1 ? 100'000'000 : 100'000'000'000'000;
    const double d = static_cast<double>(rng() % limit) / kScales[i % 6];
    values.insert(values.end(), {d, -d, std::nextafter(d, 0.0), std::nextafter(d, 1e300)});
  }
  for (const double d : values) {
    const std::string text = f64_text(d);
    ASSERT_EQ(digits_of(text), shortest(d)) << text;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d)) << text;
  }
  for (int i = 0; i < 20000; ++i) {
    const float f = static_cast<float>(rng() % 2'000'000) * (i % 2 ? 1.0f : -1.0f);
    for (const float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e30f), f / 8}) {
      const std::string text = f32_text(g);
      ASSERT_EQ(digits_of(text), shortest(g)) << text;
    }
  }
}

// A parsed float is written with the same text as its value made in memory: the writer takes the
// digits of a short text as they stand, and must take exactly those the shortest form has. Texts of
// every precision and form, for random values of every size, and the cases at its edges: trailing and
// leading zeros, 15 and 16 digits, powers of ten up to 10^22 and past, exponents written or not or
// longer than any double needs.
TEST(JsonNumberText, ParsedFloatsWriteAsTheirValues) {
  std::vector<std::string> texts = {"1.50",     "100.0",   "1E2",      "1e+22",     "1e23",  "123456789012345.0",
                                    "1234567890123456.0", "0.000123", "-0.0",  "1.0e-22",  "9.999999999999999e22",
                                    "0.30000000000000004", "0.1e1",  "000.5e-0", "2.5E-3", "-7.0e+5", "4.35",
                                    "1.1000000000000001", "17.179869184", "0.0",
                                    // exponents of more digits than an int holds, in texts short enough to be read
                                    "1e-40854775808", "0e99999999999", "-1.5e-9999999999"};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 160) - 120) *
                     (rng() % 2 ? 1 : -1);
    char buf[64];
    std::snprintf(buf, sizeof buf, rng() % 2 ? "%.*g" : "%.*e", static_cast<int>(1 + rng() % 18), d);
    texts.push_back(buf);
  }
  for (const std::string& text : texts) {
    const auto parsed = parse(text);
    if (!parsed || !parsed->if_float()) continue;  // "000.5e-0" is no JSON number
    const Value made(parsed->if_float()->value);
    ASSERT_EQ(to_compact(*parsed).value_or("?"), to_compact(made).value_or("!")) << text;
  }
}

// A 32-bit member rounds the written decimal once. Rounding through the nearest double first would
// land exactly halfway between two floats here and round the wrong way.
TEST(JsonNumberText, F32RoundsTheTextOnce) {
  auto v = parse("1.000000178813934325304513262011596452794037759304046630859375");
  ASSERT_TRUE(v);
  auto f = read_f32(*v);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), 0x3f800001u);
  // Integers and values past either end of the range: the nearest float, but nothing that would
  // round to an infinity. The largest float plus half a step is the first value that would.
  EXPECT_EQ(read_f32(*parse("16777217")), 16777216.0f);
  EXPECT_EQ(read_f32(*parse("18446744073709551615")), 18446744073709551616.0f);
  EXPECT_EQ(read_f32(*parse("3.4028235e38")), FLT_MAX);
  EXPECT_EQ(read_f32(*parse("340282356779733661637539395458142568447.9")), FLT_MAX);
  EXPECT_EQ(read_f32(Value(-0x1.fffffefffffffp+127)), -FLT_MAX);
  EXPECT_EQ(test::error_of(read_f32(*parse("340282356779733661637539395458142568448.0"))),
            "invalid value: floating point `340282356779733660000000000000000000000.0`, expected f32");
  EXPECT_EQ(test::error_of(read_f32(*parse("-1e39"))),
            "invalid value: floating point `-1000000000000000000000000000000000000000.0`, expected f32");
  EXPECT_FALSE(read_f32(Value(1e300)));  // made in memory
  EXPECT_EQ(read_f32(*parse("1e-50")), 0.0f);
  EXPECT_EQ(read_f32(Value(0.1)), 0.1f);  // made in memory: no text, rounded from the double
}

TEST(JsonNumberText, NonFiniteHasNoText) {
  std::string out;
  EXPECT_FALSE(append_f64(out, NAN));
  EXPECT_FALSE(append_f64(out, -INFINITY));
  EXPECT_FALSE(append_f32(out, INFINITY));
  EXPECT_TRUE(out.empty());
}

TEST(JsonNumberText, MessagesShowFloatsPositionally) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.5, "2.5"},      {1.0, "1.0"},       {-0.0, "-0.0"},        {1e-7, "0.0000001"},
      {1e16, "10000000000000000.0"},         {0.1, "0.1"},          {-123.25, "-123.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_float(c.value), c.text);
}

}  // namespace
}  // namespace qv::json
