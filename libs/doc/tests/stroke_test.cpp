/*
 * Checks the defaults of fills and strokes and follows a stroke type from its kind to the geometry
 * it yields. A StrokeType holds a kind with that kind's own data; bands() lists its stripes across
 * the stroke, and outline() turns a path, a weight and a tolerance into a shape. Both return
 * optionals, so a kind that has no such result stays distinct from one whose result is empty.
 * Named styles take a separate step, stroke_kind, which looks the name up in a list of
 * definitions.
 */
#include "doc/items/stroke.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using Kind = StrokeType::Kind;

BezPath open_line() {
  BezPath p;
  p.move_to({0, 0});
  p.line_to({100, 0});
  return p;
}

TEST(Fill, NoneAndSwatch) {
  EXPECT_EQ(Fill::none(), Fill{});
  EXPECT_EQ(Fill{}.swatch, "[None]");
  EXPECT_EQ(Fill{}.tint, 1.0f);
  EXPECT_FALSE(Fill{}.gradient_angle);
  EXPECT_FALSE(Fill{}.gradient_vector);
  const Fill red = Fill::with_swatch("Red");
  EXPECT_EQ(red.swatch, "Red");
  EXPECT_EQ(red.tint, 1.0f);
  EXPECT_FALSE(red.overprint);
}

TEST(Stroke, NoneDiffersFromDefaultOnlyInSwatch) {
  const Stroke d;
  EXPECT_EQ(d.swatch, "[Black]");
  EXPECT_EQ(d.weight, 1);
  EXPECT_EQ(d.type.kind(), Kind::solid);
  EXPECT_EQ(d.align, StrokeAlign::center);
  EXPECT_EQ(d.cap, Cap::butt);
  EXPECT_EQ(d.join, Join::miter);
  EXPECT_EQ(d.miter_limit, 4);
  EXPECT_EQ(d.start, Arrowhead::none);
  EXPECT_EQ(d.end, Arrowhead::none);
  EXPECT_EQ(d.gap_swatch, "[None]");
  Stroke n = Stroke::none();
  EXPECT_EQ(n.swatch, "[None]");
  // Restoring the swatch and comparing whole strokes shows that no other compared field differs,
  // which checking the fields one at a time would not.
  n.swatch = "[Black]";
  EXPECT_EQ(n, d);
}

TEST(StrokeType, OfGivesEachKindEmpty) {
  // Counts kinds by number, so it relies on style being the last enumerator; a kind added after it
  // would not be visited.
  for (int k = 0; k <= static_cast<int>(Kind::style); ++k) {
    const StrokeType t = StrokeType::of(static_cast<Kind>(k));
    EXPECT_EQ(static_cast<int>(t.kind()), k);
  }
  EXPECT_EQ(StrokeType::of(Kind::dashed), StrokeType(StrokeType::Dashed{}));
  EXPECT_EQ(StrokeType::of(Kind::style), StrokeType(StrokeType::Style{}));
}

TEST(StrokeType, Bands) {
  struct Case {
    Kind kind;
    std::vector<Band> want;
  };
  // Each band is an offset and a width as fractions of the stroke: thickThin covers 0 to 0.5 and
  // 0.75 to 1, leaving a gap of a quarter. The comparison is exact, so the thirds are spelled out
  // to full double precision.
  const Case cases[] = {
      {Kind::thickThin, {{0, 0.5}, {0.75, 0.25}}},
      {Kind::thinThick, {{0, 0.25}, {0.5, 0.5}}},
      {Kind::thinThin, {{0, 0.3333333333333333}, {0.6666666666666666, 0.3333333333333333}}},
      {Kind::thickThick, {{0, 0.4}, {0.6, 0.4}}},
      {Kind::thinThickThin, {{0, 0.2}, {0.35, 0.3}, {0.8, 0.2}}},
      {Kind::thickThinThick, {{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}}},
  };
  for (const Case& c : cases) {
    const auto bands = StrokeType::of(c.kind).bands();
    ASSERT_TRUE(bands) << int(c.kind);
    EXPECT_EQ(*bands, c.want) << int(c.kind);
  }
  for (const Kind k : {Kind::solid, Kind::dashed, Kind::dotted, Kind::wavy, Kind::hashed, Kind::style})
    EXPECT_FALSE(StrokeType::of(k).bands()) << int(k);
  const std::vector<Band> own{{0.1, 0.2}, {0.5, 0.5}};
  EXPECT_EQ(StrokeType(StrokeType::Stripes{own}).bands(), own);
}

TEST(StrokeType, EmptyStripesGiveAnEmptyListAndAnEmptyOutline) {
  // Stripes without bands still count as striped: both optionals hold a value, and that value is
  // empty.
  const StrokeType t(StrokeType::Stripes{});
  ASSERT_TRUE(t.bands());
  EXPECT_TRUE(t.bands()->empty());
  const auto outline = t.outline(open_line(), 4, 0.1);
  ASSERT_TRUE(outline);
  EXPECT_TRUE(outline->empty());
}

TEST(StrokeType, OutlineComesFromThePatternGenerators) {
  const BezPath line = open_line();
  EXPECT_EQ(StrokeType::of(Kind::wavy).outline(line, 4, 0.1), stroke_style::wavy(line, 4, 0.1));
  EXPECT_EQ(StrokeType::of(Kind::hashed).outline(line, 4, 0.1), stroke_style::hashed(line, 4, 0.1));
  const std::vector<Band> thin_thin{{0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}};
  EXPECT_EQ(StrokeType::of(Kind::thinThin).outline(line, 4, 0.1), stroke_style::stripes(line, thin_thin, 4, 0.1));
  // These kinds give no outline at all, and a Style reference is not looked up here, since
  // outline() receives no list of definitions.
  for (const StrokeType& t : {StrokeType(StrokeType::Dashed{{4, 2}}), StrokeType::of(Kind::solid),
                              StrokeType::of(Kind::dotted), StrokeType(StrokeType::Style{"Wave"})})
    EXPECT_FALSE(t.outline(line, 4, 0.1)) << int(t.kind());
}

TEST(StrokeKind, ResolvesNamedStylesOneLevel) {
  const std::vector<StrokeStyleDef> styles{
      {"Dots", StrokeType::of(Kind::dotted)},
      {"Alias", StrokeType(StrokeType::Style{"Dots"})},
      {"Dots", StrokeType::of(Kind::wavy)},
  };
  struct Case {
    const char* name;
    StrokeType in;
    StrokeType want;
  };
  const Case cases[] = {
      {"first of two definitions wins", StrokeType(StrokeType::Style{"Dots"}), StrokeType::of(Kind::dotted)},
      {"missing name", StrokeType(StrokeType::Style{"Nope"}), StrokeType{}},
      {"names compare byte for byte", StrokeType(StrokeType::Style{"dots"}), StrokeType{}},
      {"reference to a reference", StrokeType(StrokeType::Style{"Alias"}), StrokeType{}},
      {"dashed passes through", StrokeType(StrokeType::Dashed{{3, 1}}), StrokeType(StrokeType::Dashed{{3, 1}})},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_kind(styles, c.in), c.want) << c.name;
  EXPECT_EQ(stroke_kind({}, StrokeType(StrokeType::Style{"Dots"})), StrokeType{});
}

}  // namespace
}  // namespace qv
