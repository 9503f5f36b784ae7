/*
 * Checks the geometry of page items: their bounds with and without the stroke, the area left for
 * text, the transform that fits a graphic into its frame, and whether an item involves
 * transparency. Small builders make rectangles, lines and groups, and each test runs a table of
 * named cases through one method. Many rows probe the edges, such as empty paths, negative sizes,
 * infinities and values that are not numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "doc/items/item.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Every rectangle gets id 2, so groups built from several of them hold repeated ids. That is fine
// for these tests, which look only at shape, transform and content, but such groups would not do
// where ids must be unique.
Item rect_xf(Rect r, Affine xf = {}) {
  Item it(ItemId{2}, LayerId{1}, Shape::rectangle, shapes::rectangle(r));
  it.xf = xf;
  return it;
}

// Gives an open path, which is what lets the arrowhead cases take effect.
Item line_item(Point a, Point b) {
  return Item(ItemId{3}, LayerId{1}, Shape::graphicLine, shapes::line(a.x, a.y, b.x, b.y));
}

// The group has an empty path of its own, so its bounds can only come from its members. Members
// are taken by value and moved into shared handles, leaving the caller's items untouched.
Item group_xf(std::vector<Item> members, Affine xf = {}) {
  Item g(ItemId{1}, LayerId{1}, Shape::group, PathData{});
  g.xf = xf;
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  g.content = Content::Group(std::move(shared));
  return g;
}

// Rotations leave small rounding errors, hence the tolerance. The name is printed on failure to
// tell which row of the table broke.
void expect_rect_near(const Rect& got, const Rect& want, const char* name) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << name;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << name;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << name;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << name;
}

TEST(ItemGeometry, Bounds) {
  // A quarter of pi is 45 degrees, so two of these make the quarter turn used in the table.
  const double quarter = std::numbers::pi / 4;

  // Members count towards the bounds only if shape and content both say group. This item has the
  // content but a rectangle's shape, so the far member at 500 must not show; the next item has the
  // shape but not the content and falls back on its own path.
  Item rect_with_group_content = rect_xf({0, 0, 10, 10});
  rect_with_group_content.content = Content::Group({share(rect_xf({500, 500, 600, 600}))});
  Item group_shape_unassigned(ItemId{4}, LayerId{1}, Shape::group, shapes::rectangle({1, 2, 3, 4}));
  Item nan_member = rect_xf({0, 0, 10, 10}, Affine{kNaN, kNaN, kNaN, kNaN, 0, 0});

  struct Case {
    const char* name;
    Item item;
    Rect want;
  };
  // A group joins its members' boxes first and then applies its own transform. In "group of two"
  // the boxes {5, 5, 15, 15} and {20, 0, 30, 10} join to {5, 0, 30, 15}, and moving by 100 gives
  // {105, 0, 130, 15}. An empty group yields the zero box even when moved by 40, and inside
  // another group that box still pulls the union to the origin.
  const Case cases[] = {
      {"rectangle", rect_xf({0, 0, 100, 50}), {0, 0, 100, 50}},
      {"translated", rect_xf({0, 0, 100, 50}, Affine::translate(10, 20)), {10, 20, 110, 70}},
      {"scaled", rect_xf({0, 0, 100, 50}, Affine::scale(2, 3)), {0, 0, 200, 150}},
      {"quarter turn", rect_xf({0, 0, 100, 50}, Affine::rotate(std::numbers::pi / 2)), {-50, 0, 0, 100}},
      {"ellipse is tight",
       Item(ItemId{5}, LayerId{1}, Shape::oval, shapes::ellipse({0, 0, 100, 50})),
       {0, 0, 100, 50}},
      {"empty path", Item(ItemId{5}, LayerId{1}, Shape::path, PathData{}), {0, 0, 0, 0}},
      {"stroke not included",
       [] {
         Item it = rect_xf({0, 0, 10, 10});
         it.stroke = Stroke{};
         // If the stroke counted, a weight of 8 would push the box past 0 and 10.
         it.stroke.weight = 8;
         return it;
       }(),
       {0, 0, 10, 10}},
      {"empty group", group_xf({}, Affine::translate(40, 40)), {0, 0, 0, 0}},
      {"group content, rectangle shape", rect_with_group_content, {0, 0, 10, 10}},
      {"group shape, unassigned content", group_shape_unassigned, {1, 2, 3, 4}},
      {"group of two",
       group_xf({rect_xf({0, 0, 10, 10}, Affine::translate(5, 5)), rect_xf({0, 0, 10, 10}, Affine::translate(20, 0))},
                Affine::translate(100, 0)),
       {105, 0, 130, 15}},
      {"empty member group counts as its origin",
       group_xf({rect_xf({10, 10, 20, 20}), group_xf({})}, Affine::translate(1, 1)),
       {1, 1, 21, 21}},
      // The member's box (not its outline) is turned again by the group: the box of the turned box.
      {"turned member in a turned group",
       group_xf({rect_xf({0, 0, 10, 10}, Affine::rotate(quarter))}, Affine::rotate(quarter)),
       {-15, -5, 5, 15}},
      {"nested three deep",
       group_xf({group_xf({group_xf({rect_xf({0, 0, 1, 1})}, Affine::translate(1, 0))}, Affine::translate(0, 2))},
                Affine::scale(10, 10)),
       {10, 20, 20, 30}},
      {"a member that is not a number is passed over",
       group_xf({nan_member, rect_xf({0, 0, 10, 10}, Affine::translate(3, 3))}),
       {3, 3, 13, 13}},
  };
  for (const Case& c : cases) expect_rect_near(c.item.bounds(), c.want, c.name);
  // The tight box of that twice-turned square is much smaller.
  const Item turned = rect_xf({0, 0, 10, 10}, Affine::rotate(2 * quarter));
  // Turning the outline once by 90 degrees gives a 10 by 10 box, against 20 by 20 for the nested
  // version in the table. Group bounds can therefore be larger than the artwork.
  expect_rect_near(turned.bounds(), {-10, 0, 0, 10}, "tight");
}

TEST(ItemGeometry, VisibleBounds) {
  // Starts from a default Stroke, whose swatch does paint, since the cases below expect it to add
  // room. Only the end arrowhead is set here; the one case with a start arrowhead sets it
  // afterwards.
  const auto stroked = [](Item it, double weight, StrokeAlign align, Arrowhead end) {
    it.stroke = Stroke{};
    it.stroke.weight = weight;
    it.stroke.align = align;
    it.stroke.end = end;
    return it;
  };
  const Item line = line_item({0, 0}, {100, 0});
  const Item rect = rect_xf({0, 0, 100, 50});
  Item no_swatch = stroked(rect, 4, StrokeAlign::center, Arrowhead::none);
  // A weight of 4 would add 2 on each side, but a stroke with this swatch adds nothing.
  no_swatch.stroke.swatch = "[None]";

  struct Case {
    const char* name;
    Item item;
    double grow;
  };
  // Without arrowheads a centred stroke adds half its weight, an outside one the full weight and
  // an inside one nothing. On open paths an arrowhead at either end needs more: 9 at weight 2 and
  // 90 at weight 20, both 4.5 times the weight. A thin line does not shrink in proportion: 0.2
  // gives 2.55, not 0.9. Closed paths ignore the arrowhead setting, and weights that are zero,
  // negative or not a number add nothing.
  const Case cases[] = {
      {"thin line with arrowhead", stroked(line, 0.2, StrokeAlign::center, Arrowhead::triangle), 2.55},
      {"line with arrowhead", stroked(line, 2, StrokeAlign::center, Arrowhead::barbed), 9},
      {"arrowhead at the start", [&] { Item it = stroked(line, 2, StrokeAlign::center, Arrowhead::none); it.stroke.start = Arrowhead::circle; return it; }(), 9},
      {"thin line", stroked(line, 0.2, StrokeAlign::center, Arrowhead::none), 0.1},
      {"line", stroked(line, 2, StrokeAlign::center, Arrowhead::none), 1},
      {"outside line with arrowhead", stroked(line, 20, StrokeAlign::outside, Arrowhead::bar), 90},
      {"closed with an arrowhead setting", stroked(rect, 2, StrokeAlign::center, Arrowhead::triangle), 1},
      {"closed outside", stroked(rect, 2, StrokeAlign::outside, Arrowhead::none), 2},
      {"closed inside", stroked(rect, 2, StrokeAlign::inside, Arrowhead::none), 0},
      {"no swatch", no_swatch, 0},
      {"weight 0", stroked(rect, 0, StrokeAlign::outside, Arrowhead::none), 0},
      {"negative weight", stroked(rect, -3, StrokeAlign::outside, Arrowhead::none), 0},
      {"weight not a number", stroked(line, kNaN, StrokeAlign::center, Arrowhead::triangle), 0},
      {"no subpath counts as open", stroked(group_xf({rect_xf({0, 0, 10, 10})}), 2, StrokeAlign::center, Arrowhead::triangle), 9},
  };
  for (const Case& c : cases) {
    // The expected box is measured from the item's own bounds, so a row gives only the growth,
    // which is the same on all four sides.
    const Rect b = c.item.bounds();
    expect_rect_near(c.item.visible_bounds(), {b.x0 - c.grow, b.y0 - c.grow, b.x1 + c.grow, b.y1 + c.grow}, c.name);
  }
  // An infinite weight reaches everywhere; the arrowhead room (not a number then) gives way.
  EXPECT_EQ(stroked(line, kInf, StrokeAlign::center, Arrowhead::triangle).visible_bounds(), (Rect{-kInf, -kInf, kInf, kInf}));
}

TEST(ItemGeometry, TextArea) {
  const auto frame = [](Sides inset, double weight, StrokeAlign align) {
    Item it = rect_xf({0, 0, 100, 50}, Affine::translate(300, 300));  // own coordinates: xf plays no part
    TextFrame t;
    // The first and third inset values shrink the height, the second and fourth the width: {10, 5,
    // 10, 5} turns {0, 0, 100, 50} into {5, 10, 95, 40}.
    t.options.inset = inset;
    it.content = t;
    it.stroke = Stroke{};
    it.stroke.weight = weight;
    it.stroke.align = align;
    return it;
  };
  // A frame without text options, to show that the stroke alone also narrows the area.
  const auto graphic_frame = [](double weight, StrokeAlign align) {
    Item it = rect_xf({0, 0, 100, 50});
    it.content = Graphic{};
    it.stroke = Stroke{};
    it.stroke.weight = weight;
    it.stroke.align = align;
    return it;
  };
  Item unstroked = frame({10, 5, 10, 5}, 2, StrokeAlign::center);
  unstroked.stroke.swatch = "[None]";

  struct Case {
    const char* name;
    Item item;
    Rect want;
  };
  // The stroke's inner part is taken off along with the insets: half the weight when centred, all
  // of it when inside, none when outside. So a centred weight of 2 moves {5, 10, 95, 40} in by 1
  // to {6, 11, 94, 39}. Insets that overlap give an area of zero width or height at the left or
  // top inset, never an inverted one: 80 from both sides of a width of 100 leaves {80, 0, 80, 50}.
  const Case cases[] = {
      {"insets and centred stroke", frame({10, 5, 10, 5}, 2, StrokeAlign::center), {6, 11, 94, 39}},
      {"inside stroke", frame({10, 5, 10, 5}, 2, StrokeAlign::inside), {7, 12, 93, 38}},
      {"outside stroke", frame({10, 5, 10, 5}, 2, StrokeAlign::outside), {5, 10, 95, 40}},
      {"stroke without swatch", unstroked, {5, 10, 95, 40}},
      {"infinite weight counts as none", frame({10, 5, 10, 5}, kInf, StrokeAlign::center), {5, 10, 95, 40}},
      {"insets wider than the frame", frame({0, 80, 0, 80}, 0, StrokeAlign::center), {80, 0, 80, 50}},
      {"insets taller than the frame", frame({40, 0, 40, 0}, 0, StrokeAlign::center), {0, 40, 100, 40}},
      {"graphic frame: stroke only", graphic_frame(4, StrokeAlign::inside), {4, 4, 96, 46}},
      {"no path", Item(ItemId{9}, LayerId{1}, Shape::path, PathData{}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) expect_rect_near(c.item.text_area(), c.want, c.name);
}

TEST(ItemGeometry, Fitted) {
  // The alignment defaults to 4, the centre; 0 is the top left and 8 the bottom right.
  const auto graphic = [](double w, double h, std::uint8_t align = 4, Affine xf = {}, Sides crop = {}) {
    Graphic g;
    g.size = {w, h};
    g.fit_align = align;
    g.xf = xf;
    g.crop = crop;
    return g;
  };
  struct Case {
    const char* name;
    Graphic g;
    Rect frame;
    Fitting fitting;
    std::optional<Affine> want;
  };
  // Filling takes the larger of the two scales and fitting the smaller. For 100 by 50 in 50 by 50
  // these are 1 and 0.5: filling overhangs by 50 and shifts by -25, while fitting leaves 25 free
  // in height and shifts by 12.5. Alignment 200 is out of range but still gives the full shift of
  // -50; its row cannot show, as the height fits exactly. An empty, inverted or non-finite frame
  // or graphic gives no transform.
  const Case cases[] = {
      {"fill", graphic(100, 50), {0, 0, 50, 50}, Fitting::fillProportionally, Affine{1, 0, 0, 1, -25, 0}},
      {"fit", graphic(100, 50), {0, 0, 50, 50}, Fitting::fitProportionally, Affine{0.5, 0, 0, 0.5, 0, 12.5}},
      {"fill from the top left", graphic(100, 50, 0), {0, 0, 50, 50}, Fitting::fillProportionally, Affine{1, 0, 0, 1, 0, 0}},
      {"reference row limited to the bottom", graphic(100, 50, 200), {0, 0, 50, 50}, Fitting::fillProportionally,
       Affine{1, 0, 0, 1, -50, 0}},
      {"content to frame", graphic(100, 50, 8), {10, 10, 60, 110}, Fitting::fitContentToFrame, Affine{0.5, 0, 0, 2, 10, 10}},
      {"proportional drops a turn", graphic(100, 50, 4, Affine::rotate(1)), {0, 0, 50, 50}, Fitting::fitProportionally,
       Affine{0.5, 0, 0, 0.5, 0, 12.5}},
      {"centre keeps the scale", graphic(100, 50, 4, Affine::scale(2, 2)), {0, 0, 100, 100}, Fitting::centerContent,
       Affine{2, 0, 0, 2, -50, 0}},
      {"centre to the bottom right", graphic(20, 10, 8, Affine::translate(10, 10)), {0, 0, 100, 100},
       Fitting::centerContent, Affine{1, 0, 0, 1, 80, 90}},
      {"none", graphic(100, 50), {0, 0, 50, 50}, Fitting::none, std::nullopt},
      {"zero-size graphic", graphic(0, 50), {0, 0, 50, 50}, Fitting::fitProportionally, std::nullopt},
      {"negative graphic", graphic(100, -1), {0, 0, 50, 50}, Fitting::fitProportionally, std::nullopt},
      {"crop empties the area", graphic(100, 50, 4, {}, {0, -30, 0, -30}), {0, 0, 50, 50}, Fitting::fillProportionally,
       std::nullopt},
      {"inverted frame", graphic(100, 50), {50, 0, 0, 50}, Fitting::fitContentToFrame, std::nullopt},
      {"frame not a number", graphic(100, 50), {kNaN, 0, 50, 50}, Fitting::fitProportionally, std::nullopt},
      {"graphic size not a number", graphic(kNaN, 50), {0, 0, 50, 50}, Fitting::fitProportionally, std::nullopt},
      {"infinite frame", graphic(100, 50), {0, 0, kInf, 50}, Fitting::fitContentToFrame, std::nullopt},
  };
  // Exact comparison works because the expected numbers have exact binary forms; rows with less
  // tidy sizes might need a tolerance.
  for (const Case& c : cases) EXPECT_EQ(c.g.fitted(c.frame, c.fitting), c.want) << c.name;
  // A positive crop grows the area to (−10, −10, 60, 60).
  EXPECT_EQ(graphic(70, 35, 4, {}, {10, 10, 10, 10}).fitted({0, 0, 50, 50}, Fitting::fitContentToFrame),
            (Affine{1, 0, 0, 2, -10, -10}));
}

TEST(ItemGeometry, InvolvesTransparency) {
  // Applies one change to a plain rectangle, so a true answer can only come from that change.
  const auto with = [](auto set) {
    Item it = rect_xf({0, 0, 10, 10});
    set(it);
    return it;
  };
  Item shadowed = with([](Item& it) { it.effects.drop_shadow.on = true; });
  // Unlike bounds, this query looks into group content whatever the item's shape is, so the
  // member's shadow must be found here.
  Item rect_holding_group = rect_xf({0, 0, 10, 10});
  rect_holding_group.content = Content::Group({share(shadowed)});

  struct Case {
    const char* name;
    Item item;
    bool want;
  };
  // Opacity counts only when it is below 1, so 2 does not, and neither does a value that is not a
  // number, since comparing it is always false. Knockout counts but isolate by itself does not. A
  // group answers true as soon as a member does, and nesting plain groups adds nothing.
  const Case cases[] = {
      {"new item", rect_xf({0, 0, 10, 10}), false},
      {"half opacity", with([](Item& it) { it.opacity = 0.5f; }), true},
      {"opacity not a number", with([](Item& it) { it.opacity = std::nanf(""); }), false},
      {"opacity above 1", with([](Item& it) { it.opacity = 2; }), false},
      {"multiply", with([](Item& it) { it.blend = BlendMode::Multiply; }), true},
      {"drop shadow", shadowed, true},
      {"basic feather", with([](Item& it) { it.effects.feather = 2; }), true},
      {"satin", with([](Item& it) { it.effects.satin.on = true; }), true},
      {"knockout", with([](Item& it) { it.knockout = true; }), true},
      {"isolate alone", with([](Item& it) { it.isolate = true; }), false},
      {"group whose member has a shadow", group_xf({rect_xf({0, 0, 1, 1}), shadowed}), true},
      {"group of plain members", group_xf({rect_xf({0, 0, 1, 1}), group_xf({rect_xf({0, 0, 1, 1})})}), false},
      {"group content under another shape", rect_holding_group, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.item.involves_transparency(), c.want) << c.name;
}

}  // namespace
}  // namespace qv
