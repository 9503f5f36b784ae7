/*
 * Checks the built-in swatch list and the functions that turn a swatch name and a tint into a
 * colour. swatch::resolve looks the name up in a list, follows tint swatches from base to base and
 * gives an empty optional when no colour comes of it. The built-in list also supplies the bases
 * for its cases, while apply_tint and cmyk_name are called directly, with out-of-range and NaN
 * input among the rest.
 */
#include "color/swatch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

// The base is only a name and is not looked up here, which lets tests build a tint of itself or of
// a swatch that does not exist.
Swatch tint_swatch(std::string name, std::string base, float tint) {
  return Swatch{std::move(name), SwatchValue::Tint{std::move(base), tint}, false, true, false};
}

TEST(DefaultSwatches, AreTheThirteenBuiltInSwatchesInOrder) {
  const auto list = swatch::default_swatches();
  ASSERT_EQ(list.size(), 13u);
  const char* names[] = {"[None]",
                         "[Registration]",
                         "[Paper]",
                         "[Black]",
                         "C=100 M=0 Y=0 K=0",
                         "C=0 M=100 Y=0 K=0",
                         "C=0 M=0 Y=100 K=0",
                         "C=0 M=100 Y=100 K=0",
                         "C=100 M=0 Y=100 K=0",
                         "C=100 M=100 Y=0 K=0",
                         "C=15 M=100 Y=100 K=0",
                         "C=75 M=5 Y=100 K=0",
                         "C=100 M=90 Y=10 K=0"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Swatch& s = list[i];
    EXPECT_EQ(s.name, names[i]) << "row " << i + 1;
    // The four bracketed swatches come first and are both locked and named; the nine process
    // colours after them are neither.
    EXPECT_EQ(s.locked, i < 4) << s.name;
    EXPECT_EQ(s.named, i < 4) << s.name;
    EXPECT_FALSE(s.hidden) << s.name;
    if (i >= 4) {
      // Process swatch names spell out their value.
      const auto* v = s.value.get_if<SwatchValue::Color>();
      ASSERT_NE(v, nullptr) << s.name;
      const auto* c = v->color.as_cmyk();
      ASSERT_NE(c, nullptr) << s.name;
      // Rebuilds the name from the ink values, so a name and its colour cannot drift apart.
      EXPECT_EQ(swatch::cmyk_name(c->c, c->m, c->y, c->k), s.name);
      EXPECT_EQ(v->color_type, ColorType::Process) << s.name;
    }
  }
  EXPECT_EQ(list[0].value.kind(), SwatchValue::Kind::None);
  EXPECT_EQ(list[1].value.kind(), SwatchValue::Kind::Registration);
  EXPECT_EQ(list[2].value, SwatchValue(SwatchValue::Paper{Color::rgb(1, 1, 1)}));
  EXPECT_EQ(list[3].value, SwatchValue(SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Process}));
}

TEST(SwatchResolve, FollowsValuesAndTintChains) {
  auto list = swatch::default_swatches();
  list.push_back(tint_swatch("Cyan 50", "C=100 M=0 Y=0 K=0", 0.5f));
  list.push_back(tint_swatch("Forty", "[Black]", 0.4f));
  list.push_back(tint_swatch("Self", "Self", 0.5f));
  list.push_back(tint_swatch("Dangling", "Nowhere", 0.5f));
  Gradient g;
  // The stops differ in model and colour, so the result shows which one was used: the first, with
  // 0.8 of black at half tint giving 0.4.
  g.stops = {{0, Color::cmyk(0, 0, 0, 0.8f), 1, 0.5f}, {1, Color::rgb(1, 0, 0), 1, 0.5f}};
  list.push_back({"Grad", SwatchValue::Gradient{g}, false, true, false});
  list.push_back({"Empty grad", SwatchValue::Gradient{}, false, true, false});
  list.push_back({"Twice", SwatchValue::Color{Color::rgb(0, 1, 0)}, false, true, false});
  list.push_back({"Twice", SwatchValue::Color{Color::rgb(0, 0, 1)}, false, true, false});

  struct Case {
    std::string name;
    float tint;
    std::optional<Color> expected;
  };
  // Tints multiply along the chain: "Cyan 50" at 0.5 is 0.5 * 0.5 = 0.25 of full cyan. "Forty" at
  // 2 gives 0.4 * 2 = 0.8, where clamping the request to 1 first would give 0.4. Of two swatches
  // with the same name the first in the list is used.
  const Case cases[] = {
      {"[Black]", 0.5f, Color::cmyk(0, 0, 0, 0.5f)},
      {"[Registration]", 0.5f, Color::cmyk(0.5f, 0.5f, 0.5f, 0.5f)},
      {"[Paper]", 0.3f, Color::rgb(1, 1, 1)},
      {"[None]", 1, std::nullopt},
      {"[none]", 1, std::nullopt},
      {"Cyan 50", 0.5f, Color::cmyk(0.25f, 0, 0, 0)},
      {"Forty", 2, Color::cmyk(0, 0, 0, 0.8f)},  // the product is clamped, not the request
      {"[Black]", 2, Color::cmyk(0, 0, 0, 1)},
      {"Self", 1, std::nullopt},
      {"Dangling", 1, std::nullopt},
      {"Grad", 0.5f, Color::cmyk(0, 0, 0, 0.4f)},
      {"Empty grad", 1, std::nullopt},
      {"Twice", 1, Color::rgb(0, 1, 0)},
      {"missing", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swatch::resolve(list, c.name, c.tint), c.expected) << c.name << " at " << c.tint;
  }
}

// A limit on the number of tint swatches followed also ends a loop such as "Self" above.
TEST(SwatchResolve, FollowsEightTintSwatchesButNotNine) {
  // T1 -> T2 -> ... -> Tn -> colour.
  auto chain = [](int n) {
    std::vector<Swatch> list;
    for (int i = 1; i <= n; ++i) {
      // The last tint swatch points at the colour, so chain(n) passes through n tint swatches when
      // started from T1.
      const std::string base = i == n ? "Ink" : "T" + std::to_string(i + 1);
      list.push_back(tint_swatch("T" + std::to_string(i), base, 1.0f));
    }
    list.push_back({"Ink", SwatchValue::Color{Color::gray(0.5f)}, false, true, false});
    return list;
  };
  EXPECT_EQ(swatch::resolve(chain(8), "T1", 1), Color::gray(0.5f));
  EXPECT_EQ(swatch::resolve(chain(9), "T1", 1), std::nullopt);
  // The list is the one that just failed, but starting at T2 leaves eight to follow: the limit
  // depends on the path taken, not on the length of the list.
  EXPECT_EQ(swatch::resolve(chain(9), "T2", 1), Color::gray(0.5f));
}

TEST(SwatchApplyTint, MixesRgbWithWhiteAndScalesInk) {
  struct Case {
    Color in;
    float tint;
    Color expected;
  };
  // RGB moves towards white, 1 - (1 - 0) * 0.25 = 0.75 for black, while gray and CMYK inks are
  // multiplied by the tint. A tint of 1 or more returns the colour as it was, even with channels
  // outside 0 to 1. A negative tint acts as 0, giving white or no ink, and so does NaN.
  const Case cases[] = {
      {Color::rgb(0, 0, 0), 0.25f, Color::rgb(0.75f, 0.75f, 0.75f)},
      {Color::gray(0.8f), 0.5f, Color::gray(0.4f)},
      {Color::cmyk(1, 0.5f, 0, 0.2f), 0.5f, Color::cmyk(0.5f, 0.25f, 0, 0.1f)},
      {Color::rgb(0.2f, 1.3f, -1), 1, Color::rgb(0.2f, 1.3f, -1)},  // full strength: untouched
      {Color::rgb(0.2f, 0.4f, 0.6f), 1.5f, Color::rgb(0.2f, 0.4f, 0.6f)},
      {Color::rgb(0.2f, 0.4f, 0.6f), -1, Color::rgb(1, 1, 1)},
      {Color::cmyk(1, 1, 1, 1), -1, Color::cmyk(0, 0, 0, 0)},
      {Color::gray(0.7f), std::numeric_limits<float>::quiet_NaN(), Color::gray(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swatch::apply_tint(c.in, c.tint), c.expected) << "tint " << c.tint;
  }
}

// Inputs of 0.125 are exact in binary, so 12.5 percent is a true half and has to become 13.
TEST(SwatchCmykName, RoundsHalfAwayAndSaturates) {
  EXPECT_EQ(swatch::cmyk_name(0.75f, 0.05f, 1, 0), "C=75 M=5 Y=100 K=0");
  EXPECT_EQ(swatch::cmyk_name(0.125f, 0, 0, 1), "C=13 M=0 Y=0 K=100");
  EXPECT_EQ(swatch::cmyk_name(0.004f, 0, 0, 0), "C=0 M=0 Y=0 K=0");
  // A negative half also rounds away from zero, -12.5 to -13. Values too large for a 32-bit
  // integer stop at its limits, and NaN is written as 0.
  EXPECT_EQ(swatch::cmyk_name(-0.125f, 1e30f, std::numeric_limits<float>::quiet_NaN(), -1e30f),
            "C=-13 M=2147483647 Y=0 K=-2147483648");
}

}  // namespace
}  // namespace qv
