/*
 * Pins how a Color is built from text and from raw components. One test runs a table of strings
 * through from_hex, with nullopt standing for refused text; the other checks that construction
 * leaves out-of-range values alone and records the colour model.
 */
#include "color/color.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv {
namespace {

TEST(ColorFromHex, ParsesHexNamesAndRejectsTheRest) {
  struct Case {
    std::string text;
    std::optional<Color> expected;
  };
  // The three-digit form doubles each digit: F80 reads as FF 88 00, so its green is 0x88 = 136,
  // where FF8000 has 128.
  const Case cases[] = {
      {"  #FF8000\t", Color::rgb(1, 128.0f / 255.0f, 0)},
      {"ff8000", Color::rgb(1, 128.0f / 255.0f, 0)},
      {"#F80", Color::rgb(1, 136.0f / 255.0f, 0)},
      {"f0a", Color::rgb(1, 0, 170.0f / 255.0f)},
      {"Red", Color::rgb(1, 0, 0)},
      {"RED", Color::rgb(1, 0, 0)},
      {"Green", Color::rgb(0, 128.0f / 255.0f, 0)},
      {"blue", Color::rgb(0, 0, 1)},
      {"\u00a0black\u3000", Color::rgb(0, 0, 0)},  // Unicode white space is trimmed too
      {"White", Color::rgb(1, 1, 1)},
      {"#ff000080", Color::rgb(1, 0, 0)},
      {"#ff0000zz", Color::rgb(1, 0, 0)},  // the alpha pair is never read
      {"#red", std::nullopt},
      {"reds", std::nullopt},
      {"#ff00", std::nullopt},
      {"#ff0000f", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"##fff", std::nullopt},
      {"#gg0000", std::nullopt},
      {"#ff00\u00e9", std::nullopt},  // six bytes, but not six hex digits
      {"#", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Color::from_hex(c.text), c.expected) << "input '" << c.text << "'";
  }
}

TEST(ColorValue, KeepsComponentsUnclampedAndReportsItsModel) {
  const Color c = Color::cmyk(1.5f, -0.25f, 0, 2);
  // ASSERT ends the test on null, since the lines below dereference the pointer.
  ASSERT_NE(c.as_cmyk(), nullptr);
  EXPECT_EQ(c.model(), Color::Model::Cmyk);
  EXPECT_EQ(c.as_cmyk()->c, 1.5f);
  EXPECT_EQ(c.as_cmyk()->m, -0.25f);
  EXPECT_EQ(Color().model(), Color::Model::Rgb);
  EXPECT_EQ(Color::gray(0.25f).model(), Color::Model::Gray);
  // Equality takes the model into account, not just how dark the colour is.
  EXPECT_NE(Color::gray(0), Color::rgb(0, 0, 0));
}

}  // namespace
}  // namespace qv
