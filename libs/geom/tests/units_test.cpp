#include "geom/units.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qv {
namespace {

TEST(Units, TableAndNames) {
  struct Case {
    Unit unit;
    const char* name;
    double ppu;
  };
  const Case cases[] = {
      {Unit::points, "points", 1},
      {Unit::picas, "picas", 12},
      {Unit::inches, "inches", 72},
      {Unit::inchesDecimal, "inchesDecimal", 72},
      {Unit::millimeters, "millimeters", 72 / 25.4},
      {Unit::centimeters, "centimeters", 72 / 2.54},
      {Unit::ciceros, "ciceros", 12.792132283464568},
      {Unit::agates, "agates", 72.0 / 14},
      {Unit::pixels, "pixels", 1},
      {Unit::q, "q", 0.7086614173228347},
      {Unit::ha, "ha", 0.7086614173228347},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    EXPECT_EQ(std::size_t(k.unit), i) << k.name;  // the declared order is part of the stored forms
    EXPECT_EQ(units::name(k.unit), k.name);
    EXPECT_EQ(units::from_name(k.name), k.unit);
    EXPECT_DOUBLE_EQ(units::points_per_unit(k.unit), k.ppu) << k.name;
  }
  EXPECT_FALSE(units::from_name("Points"));
  EXPECT_FALSE(units::from_name(""));
}

TEST(Units, Format) {
  struct Case {
    Unit unit;
    unsigned decimals;
    double points;
    const char* expected;
  };
  const Case cases[] = {
      {Unit::points, 3, 3.5, "3.5 pt"},
      {Unit::points, 3, 2.0, "2 pt"},
      {Unit::points, 2, -0.0001, "0 pt"},
      {Unit::points, 0, 12.4, "12 pt"},
      {Unit::points, 0, -0.0, "0 pt"},
      {Unit::points, 2, 0.125, "0.12 pt"},  // exact ties round to even, as correctly rounded output does
      {Unit::points, 2, 0.375, "0.38 pt"},
      {Unit::points, 0, 2.5, "2 pt"},
      {Unit::points, 2, 1234567.891, "1234567.89 pt"},
      {Unit::picas, 2, 42, "3p6"},
      {Unit::picas, 2, 36, "3p0"},
      {Unit::picas, 2, -42, "-3p6"},
      {Unit::picas, 2, -0.0, "0p0"},
      {Unit::picas, 2, 43.25, "3p7.25"},
      {Unit::picas, 2, 11.9999999, "1p0"},    // a remainder that is a full pica but for rounding carries
      {Unit::picas, 2, 35.9999999, "3p0"},
      {Unit::picas, 2, 35.99999, "2p12"},     // below the carry threshold; rounds to 12 only in the text
      {Unit::picas, 0, 5.6, "0p6"},
      {Unit::inches, 3, 72, "1 in"},
      {Unit::inchesDecimal, 3, 108, "1.5 in"},
      {Unit::millimeters, 2, 10, "3.53 mm"},
      {Unit::centimeters, 2, 28.346456692913385, "1 cm"},
      {Unit::ciceros, 2, 12.792132283464568, "1c0"},
      {Unit::ciceros, 2, 12.792132283464568 * 2 + 1.0660110236220472 * 3, "2c3"},
      {Unit::ciceros, 2, -12.792132283464568 * 2 + 0.0000001, "-2c0"},  // carry for ciceros too
      {Unit::agates, 2, 15.42857142857143, "3 ag"},
      {Unit::pixels, 1, 5.25, "5.2 px"},
      {Unit::q, 2, 2.834645669291339, "4 Q"},
      {Unit::ha, 2, 2.834645669291339, "4 H"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(units::format_measure_prec(k.unit, k.decimals, k.points), k.expected)
        << units::name(k.unit) << " " << k.decimals << " " << k.points;
  }
}

TEST(Units, FormatZeroInEveryUnit) {
  const char* expected[] = {"0 pt", "0p0", "0 in", "0 in", "0 mm", "0 cm", "0c0", "0 ag", "0 px", "0 Q", "0 H"};
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(units::format_measure_prec(Unit(i), 3, 0.0), expected[i]) << i;
}

TEST(Units, FormatExtremes) {
  // Up to 65535 decimals, the exact binary value shows; more are treated as 65535.
  EXPECT_EQ(units::format_measure_prec(Unit::points, 65535, 0.1),
            "0.1000000000000000055511151231257827021181583404541015625 pt");
  EXPECT_EQ(units::format_measure_prec(Unit::points, 4000000000u, 0.5), "0.5 pt");
  EXPECT_EQ(units::format_measure_prec(Unit::points, 0, 1e300).size(), 301u + 3u);
  const double inf = std::numeric_limits<double>::infinity();
  // The whole number saturates; NaN gives 0 wholes.
  EXPECT_EQ(units::format_measure_prec(Unit::picas, 0, inf).substr(0, 20), "9223372036854775807p");
  EXPECT_EQ(units::format_measure_prec(Unit::picas, 2, -inf).substr(0, 21), "-9223372036854775807p");
  EXPECT_EQ(units::format_measure_prec(Unit::picas, 2, std::numeric_limits<double>::quiet_NaN()), "0pnan");
  EXPECT_EQ(units::format_measure_prec(Unit::points, 2, inf), "inf pt");
}

TEST(Units, Parse) {
  const double mm = 2.834645669291339;
  struct Case {
    const char* text;
    Unit unit;
    std::optional<double> reference;
    double expected;
  };
  const Case cases[] = {
      {"12", Unit::millimeters, {}, 34.01574803149607},
      {"12pt", Unit::millimeters, {}, 12},
      {"1 in + 6 pt", Unit::points, {}, 78},
      {"1in+6pt", Unit::points, {}, 78},
      {" 72 ", Unit::inches, {}, 5184},
      {"6P3", Unit::points, {}, 75},
      {"1c", Unit::points, {}, 12.792132283464568},
      {"2c6", Unit::points, {}, 12.792132283464568 * 2 + 1.0660110236220472 * 6},
      {"10mm/2", Unit::points, {}, 14.173228346456694},
      {"-5", Unit::millimeters, {}, -5 * mm},
      {"--5", Unit::points, {}, 5},
      {"+5", Unit::points, {}, 5},
      {"5+-3", Unit::points, {}, 2},
      {"5--3", Unit::points, {}, 8},
      {"50%", Unit::points, 200.0, 100},
      {"2*1e3", Unit::points, {}, 2000},
      {"2*1e3", Unit::millimeters, {}, 2000 * mm},
      {"2in*3", Unit::points, {}, 432},  // 2 in is 144 pt; the 3 carries no unit
      {"3p", Unit::points, {}, 36},
      {"p6", Unit::points, {}, 6},
      {"1p-6", Unit::points, {}, 6},
      {"3", Unit::picas, {}, 36},
      {"3", Unit::ciceros, {}, 3 * 12.792132283464568},
      {"2\"", Unit::points, {}, 144},
      {"1inch", Unit::points, {}, 72},
      {"1 inches", Unit::points, {}, 72},
      {"1i", Unit::points, {}, 72},
      {"3 millimeters", Unit::points, {}, 3 * mm},
      {"1centimeter", Unit::points, {}, 28.346456692913385},
      {"1 ag", Unit::points, {}, 5.142857142857143},
      {"4q", Unit::points, {}, 4 * 0.7086614173228347},
      {"4 H", Unit::points, {}, 4 * 0.7086614173228347},
      {"4ha", Unit::points, {}, 4 * 0.7086614173228347},
      {"2PX", Unit::inches, {}, 2},
      {"2 Points", Unit::inches, {}, 2},
      {"3pixels", Unit::inches, {}, 3},
      {".5in", Unit::points, {}, 36},
      {"5.in", Unit::points, {}, 360},
      {"1 2", Unit::points, {}, 12},
      {"10/4*2", Unit::points, {}, 5},
      {"2*-3", Unit::points, {}, -6},
      {"-2*3", Unit::points, {}, -6},
      {"6/+2", Unit::points, {}, 3},
      {"1\xC2\xA0in", Unit::points, {}, 72},                      // no-break space
      {"1\xE3\x80\x80+\xE2\x80\x89" "2", Unit::points, {}, 3},     // ideographic and thin spaces
      {"\t1\n+\r2\x0B", Unit::points, {}, 3},
      {"1.5e2p", Unit::points, {}, 1800},                         // the whole of a pica form may be any number
  };
  for (const Case& k : cases) {
    const auto r = units::parse_measure_rel(k.text, k.unit, k.reference);
    ASSERT_TRUE(r) << "'" << k.text << "' failed";
    EXPECT_DOUBLE_EQ(*r, k.expected) << "'" << k.text << "'";
  }
  // Numbers beyond the range of a double: too small reads as 0 (and then fails only as a divisor),
  // too large as infinity (and then fails the finiteness check).
  const std::string tiny = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(units::parse_measure_rel(tiny, Unit::points, {}), 0.0);
  EXPECT_EQ(units::parse_measure_rel("2*" + tiny, Unit::points, {}), 0.0);
  EXPECT_FALSE(units::parse_measure_rel("2/" + tiny, Unit::points, {}));
  EXPECT_FALSE(units::parse_measure_rel("1" + std::string(400, '0'), Unit::points, {}));
}

// Every failure gives back the text exactly as it was passed.
TEST(Units, ParseErrors) {
  struct Case {
    std::string text;
    std::optional<double> reference;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\xC2\xA0\xE3\x80\x80", {}},
      {"5-", {}},
      {"-", {}},
      {"+", {}},
      {"-+-", {}},
      {"1e3", {}},          // the suffix 'e3' is not a unit
      {"inf", {}},          // a first factor must start with a digit or a point
      {"nan", {}},
      {"10/0", {}},
      {"10/-0", {}},
      {"1/0.0", {}},
      {"10/", {}},
      {"*3", {}},
      {"3**2", {}},
      {"50%", {}},          // no reference
      {"%", 100.0},
      {"x%", 100.0},
      {"2*50%", 100.0},     // only the first factor may carry a unit
      {"2pica", {}},
      {"2in*3in", {}},
      {"1.2.3", {}},
      {".", {}},
      {"abc", {}},
      {"c", {}},            // neither a whole nor a part, and no number
      {"p", {}},
      {"12 pointsss", {}},
      {"1centimeterss", {}},  // 12-byte suffix
      {"2*1e-3", {}},          // the '-' after 'e' splits terms: "2*1e" is not a number
      {"1pinf", {}},           // not finite
      {"2*1e400", {}},
      {"1e400p", {}},
      {"1/1e-400", {}},        // the divisor underflows to 0
      {"2*nan", {}},
      {"  12 Foo ", {}},
      {"1\xFF", {}},           // malformed UTF-8 is kept, and is no unit
      {"1\xC2", {}},
  };
  for (const Case& k : cases) {
    const auto r = units::parse_measure_rel(k.text, Unit::points, k.reference);
    ASSERT_FALSE(r) << "'" << k.text << "' gave " << *r;
    EXPECT_EQ(r.error(), k.text);
  }
}

TEST(Units, ParseProduct) {
  EXPECT_EQ(units::parse_product("3*4", Unit::points, {}), 12.0);
  EXPECT_EQ(units::parse_product("3in/2", Unit::points, {}), 108.0);
  EXPECT_EQ(units::parse_product("", Unit::points, {}).error(), "");
  EXPECT_EQ(units::parse_product("3*", Unit::points, {}).error(), "3*");
}

// What the formatter writes, the parser reads back to the same length within the shown precision.
TEST(Units, FormatThenParse) {
  const double lengths[] = {0, 1, 42, 100.5, 612, 792.25, -17.3, 1234.5678};
  for (std::size_t u = 0; u < 11; ++u) {
    for (double pts : lengths) {
      const std::string text = units::format_measure_prec(Unit(u), 6, pts);
      const auto back = units::parse_measure_rel(text, Unit::points, {});
      ASSERT_TRUE(back) << units::name(Unit(u)) << " '" << text << "'";
      EXPECT_NEAR(*back, pts, 1e-5 * units::points_per_unit(Unit(u))) << units::name(Unit(u)) << " '" << text << "'";
    }
  }
}

}  // namespace
}  // namespace qv
