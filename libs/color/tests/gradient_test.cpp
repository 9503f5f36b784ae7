/*
 * Checks operations on a gradient's stop list (reversing, sorting, sampling at an offset,
 * expanding for output) and the parsing of blend mode names. A stop's midpoint belongs to the
 * interval that runs to the next stop, so the last stop's midpoint has no interval to act on. Gray
 * colours often serve as one-number probes, read back through as_gray()->k.
 */
#include "color/gradient.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(GradientReverse, MirrorsOffsetsAndMidpoints) {
  Gradient g;
  g.stops = {{0, Color::rgb(1, 0, 0), 1, 0.2f}, {0.3f, Color::gray(0.5f), 0.5f, 0.6f},
             {1, Color::cmyk(0, 0, 1, 0), 0, 0.5f}};
  const Gradient original = g;
  g.reverse();
  ASSERT_EQ(g.stops.size(), 3u);
  const float offsets[] = {0, 0.7f, 1};
  // A midpoint moves with its interval and is mirrored inside it. The old interval from 0.3 to 1
  // now comes first with 1 - 0.6 = 0.4, and the old one from 0 to 0.3 second with 1 - 0.2 = 0.8.
  // The last stop opens no interval and gets 0.5.
  const float midpoints[] = {0.4f, 0.8f, 0.5f};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(g.stops[i].offset, offsets[i]) << "stop " << i;
    EXPECT_FLOAT_EQ(g.stops[i].midpoint, midpoints[i]) << "stop " << i;
    EXPECT_EQ(g.stops[i].color, original.stops[2 - i].color) << "stop " << i;
    EXPECT_EQ(g.stops[i].opacity, original.stops[2 - i].opacity) << "stop " << i;
  }
  // Reversing twice restores all midpoints only because the original's last one is already 0.5,
  // the value reverse() writes there.
  g.reverse();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(g.stops[i].offset, original.stops[i].offset) << "stop " << i;
    EXPECT_FLOAT_EQ(g.stops[i].midpoint, original.stops[i].midpoint) << "stop " << i;
  }

  // A lone stop is also the last one: its offset still mirrors to 1 - 0.25, but its midpoint of
  // 0.9 is replaced.
  Gradient single;
  single.stops = {{0.25f, Color::rgb(0, 0, 0), 1, 0.9f}};
  single.reverse();
  EXPECT_EQ(single.stops[0].offset, 0.75f);
  EXPECT_EQ(single.stops[0].midpoint, 0.5f);
  Gradient none;
  none.reverse();
  EXPECT_TRUE(none.stops.empty());
}

TEST(GradientSort, IsStableInTheTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Gradient g;
  // Each gray value is the stop's place in the input, so the result shows which stop went where.
  // +0 and -0 compare equal under <, so a stable sort by < would keep them as 3, 5; a NaN offset
  // would also break the strict weak ordering that standard sorts require.
  g.stops = {{0.5f, Color::gray(1), 1, 0.5f}, {nan, Color::gray(2), 1, 0.5f},
             {0.0f, Color::gray(3), 1, 0.5f}, {0.5f, Color::gray(4), 1, 0.5f},
             {-0.0f, Color::gray(5), 1, 0.5f}, {-1.0f, Color::gray(6), 1, 0.5f}};
  g.sort();
  const float expected_k[] = {6, 5, 3, 1, 4, 2};  // -1, -0, +0, 0.5, 0.5 (stable), NaN
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g.stops[i].color.as_gray()->k, expected_k[i]) << "position " << i;
  }
}

TEST(BlendMode, NamesAndLooseParsing) {
  const char* names[] = {"Normal",     "Darken",     "Multiply",   "Color Burn", "Lighten",  "Screen",
                         "Color Dodge", "Overlay",    "Soft Light", "Hard Light", "Difference",
                         "Exclusion",  "Hue",        "Saturation", "Color",      "Luminosity"};
  // The names must follow the order of the enumerators and number count entries, as i serves both
  // as enum value and as index.
  for (int i = 0; i < BlendMode::count; ++i) {
    const BlendMode mode(static_cast<BlendMode::Value>(i));
    EXPECT_EQ(mode.name(), names[i]);
    EXPECT_EQ(BlendMode::parse(mode.name()), mode) << names[i];
    EXPECT_EQ(BlendMode::parse(mode.json_name()), mode) << names[i];
  }
  struct Case {
    std::string text;
    std::optional<BlendMode::Value> expected;
  };
  const Case cases[] = {
      {"Color Burn", BlendMode::ColorBurn}, {"color-burn", BlendMode::ColorBurn},
      {"COLOR_BURN", BlendMode::ColorBurn}, {"colorburn", BlendMode::ColorBurn},
      {"Color", BlendMode::Color},          {"soft light", BlendMode::SoftLight},
      {"Soft-Light", BlendMode::SoftLight}, {"SOFT_LIGHT", BlendMode::SoftLight},
      {" Multiply ", BlendMode::Multiply},  {"soft\tlight", std::nullopt},
      {"Soft Lite", std::nullopt},          {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = BlendMode::parse(c.text);
    // Ends the test on a mismatch, so a parsed value below implies that c.expected holds one and
    // may be dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << "'" << c.text << "'";
    if (got) {
      EXPECT_EQ(got->value, *c.expected) << "'" << c.text << "'";
    }
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// These run with the process's default settings: sRGB working space.
Gradient two_stops(Color a, Color b, float a_opacity = 1, float b_opacity = 1, float midpoint = 0.5f) {
  Gradient g;
  g.stops = {{0, a, a_opacity, midpoint}, {1, b, b_opacity, 0.5f}};
  return g;
}

TEST(GradientSample, MixesWithMidpointsAndHoldsTheEnds) {
  const Gradient g = two_stops(Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), 1, 0);
  const ColorSample quarter = g.sample(0.25f);
  EXPECT_EQ(quarter.color, Color::rgb(0.75f, 0, 0.25f));
  EXPECT_FLOAT_EQ(quarter.opacity, 0.75f);
  EXPECT_EQ(g.sample(-1).color, Color::rgb(1, 0, 0));
  EXPECT_EQ(g.sample(-1).opacity, 1.0f);
  EXPECT_EQ(g.sample(2).color, Color::rgb(0, 0, 1));
  EXPECT_EQ(g.sample(2).opacity, 0.0f);

  const Gradient skewed = two_stops(Color::gray(0), Color::gray(1), 1, 1, 0.25f);
  EXPECT_FLOAT_EQ(skewed.sample(0.25f).color.as_gray()->k, 0.5f);
  // The half mix sits at the midpoint, with a linear run on either side: 0.625 is halfway from
  // 0.25 to 1, hence 0.5 + 0.5 * 0.5 = 0.75.
  EXPECT_FLOAT_EQ(skewed.sample(0.625f).color.as_gray()->k, 0.75f);
  // Midpoints 0 and 1 sample as 0.01 and 0.99.
  EXPECT_FLOAT_EQ(two_stops(Color::gray(0), Color::gray(1), 1, 1, 0).sample(0.01f).color.as_gray()->k, 0.5f);
  EXPECT_FLOAT_EQ(two_stops(Color::gray(0), Color::gray(1), 1, 1, 1).sample(0.99f).color.as_gray()->k, 0.5f);

  Gradient empty;
  EXPECT_EQ(empty.sample(0.5f).color, Color::rgb(0, 0, 0));
  EXPECT_EQ(empty.sample(0.5f).opacity, 1.0f);

  // Two stops at 0.5: the zero-width interval between them is never used.
  Gradient doubled;
  doubled.stops = {{0, Color::gray(0), 1, 0.5f}, {0.5f, Color::gray(0.2f), 1, 0.5f},
                   {0.5f, Color::gray(0.6f), 1, 0.5f}, {1, Color::gray(1), 1, 0.5f}};
  EXPECT_EQ(doubled.sample(0.5f).color, Color::gray(0.2f));
  // 0.6 lies a fifth of the way from 0.5 to 1, and that interval starts at the second of the
  // doubled stops, so the mix runs from 0.6 towards 1.
  EXPECT_FLOAT_EQ(doubled.sample(0.6f).color.as_gray()->k, 0.6f + 0.2f * 0.4f);

  // The zero-width interval stays a hard edge for output as well: its skewed midpoint adds one stop at
  // the edge with the colour before it, and no ink stops are spread inside it, so the stops at 0.5 go
  // straight from 0.2 to 0.6.
  doubled.stops[1].midpoint = 0.25f;
  std::vector<float> at_edge;
  for (const DisplayStop& d : doubled.display_stops())
    if (d.offset == 0.5f) at_edge.push_back(d.color.as_gray()->k);
  EXPECT_EQ(at_edge, (std::vector<float>{0.2f, 0.2f, 0.6f}));
}

TEST(GradientStops, ExpandedAndDisplayStops) {
  const Gradient plain = two_stops(Color::rgb(1, 0, 0), Color::rgb(0, 0, 1));
  const auto e = plain.expanded_stops();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], (DisplayStop{0, Color::rgb(1, 0, 0), 1}));
  EXPECT_EQ(e[1], (DisplayStop{1, Color::rgb(0, 0, 1), 1}));
  // A midpoint close to 0.5 adds no stop: a difference of 0.0005 is ignored while 0.002 below is
  // not, so the tolerance lies between them.
  EXPECT_EQ(two_stops(Color::gray(0), Color::gray(1), 1, 1, 0.5005f).expanded_stops().size(), 2u);
  const auto skewed = two_stops(Color::gray(0), Color::gray(1), 1, 1, 0.502f).expanded_stops();
  ASSERT_EQ(skewed.size(), 3u);
  EXPECT_FLOAT_EQ(skewed[1].offset, 0.502f);
  EXPECT_FLOAT_EQ(skewed[1].color.as_gray()->k, 0.5f);
  // The unclamped midpoint places the extra stop.
  const auto at_zero = two_stops(Color::gray(0), Color::gray(1), 1, 1, 0).expanded_stops();
  ASSERT_EQ(at_zero.size(), 3u);
  EXPECT_EQ(at_zero[1].offset, 0.0f);

  EXPECT_EQ(plain.display_stops().size(), 2u);
  // A CMYK to gray pair is split into 16 steps of 0.0625, which makes 17 stops, while the RGB pair
  // above stays at two. The mixed stops are CMYK; only the final one keeps its gray model.
  const auto inks = two_stops(Color::cmyk(1, 0, 0, 0), Color::gray(0)).display_stops();
  ASSERT_EQ(inks.size(), 17u);
  for (std::size_t i = 0; i < inks.size(); ++i) {
    EXPECT_FLOAT_EQ(inks[i].offset, 0.0625f * float(i)) << i;
    EXPECT_EQ(inks[i].color.model(), i < 16 ? Color::Model::Cmyk : Color::Model::Gray) << i;
  }
  EXPECT_FLOAT_EQ(inks[8].color.as_cmyk()->c, 0.5f);
  EXPECT_TRUE(Gradient{}.display_stops().empty());
}

}  // namespace
}  // namespace qv
