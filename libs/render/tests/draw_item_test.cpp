/*
 * Draws small hand-built documents through a Scene and checks the outcome by the pixels of the
 * returned image, the raster calls the scene recorded and the renderer's items_drawn counter. Most
 * tests walk a table of cases and build a new document and a new Scene for every row, so calls and
 * counts never carry over from one row to the next. The pixels show what ends up visible, while
 * the calls show layer order, clips and blends that a pixel alone could not tell apart. Options,
 * hidden flags and compositions have to be set before draw, and calls() is read after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "doc/limits.hpp"
#include "render/tests/draw_util.hpp"

namespace qv {
namespace {

using raster::RecordedCall;
using test::count_kind;
using test::group_item;
using test::pixel;
using test::Px;
using test::kWhite;
using test::kRed;
using test::kGreen;
using test::kBlue;
using test::rect_item;
using test::Scene;
using test::scene_doc;

::testing::AssertionResult near(Px got, Px want, int tolerance = 2) {
  // The tolerance is inclusive and holds per channel, not for the sum. The default of 2 absorbs
  // rounding in blended colours such as 127 against 128. Samples deep inside opaque areas are
  // compared exactly instead.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << test::str(got) << " is not " << test::str(want);
}

// An item needs a layer of its own when its opacity is below 0.999 or its blend mode is not
// Normal. The rows 0.999 and 0.998 sit on either side of the threshold, and the multiply row shows
// that a blend mode is enough at full opacity.
TEST(DrawItem, ItemLayersOnlyBelowOpacity0999OrForABlendMode) {
  struct Case {
    const char* name;
    float opacity;
    BlendMode blend;
    bool layer;
  };
  const Case cases[] = {
      {"opaque", 1.0f, BlendMode::Normal, false},
      {"0.999", 0.999f, BlendMode::Normal, false},
      {"0.998", 0.998f, BlendMode::Normal, true},
      {"multiply", 1.0f, BlendMode::Multiply, true},
  };
  for (const Case& c : cases) {
    // Document and Scene are made inside the loop so that calls.front() below is the first call of
    // this row.
    Document doc = scene_doc();
    Item item = rect_item(1, {10, 10, 90, 90}, "R");
    item.opacity = c.opacity;
    item.blend = c.blend;
    test::add_items(doc, {item});
    Scene scene;
    const Rendered img = scene.draw(doc);
    const auto calls = scene.calls();
    // This has to be an ASSERT: the checks below read front() and back(), which are undefined on
    // an empty list.
    ASSERT_EQ(count_kind(calls, RecordedCall::Kind::Push), c.layer ? 1u : 0u) << c.name;
    if (c.layer) {
      // Push comes first and Pop last, so everything the item draws lies inside its layer. The
      // opacity is compared exactly because it should reach the layer unchanged.
      EXPECT_EQ(calls.front().opacity, c.opacity) << c.name;
      EXPECT_EQ(calls.front().blend, c.blend == BlendMode::Multiply ? raster::Blend::Multiply : raster::Blend::Normal);
      EXPECT_EQ(calls.back().kind, RecordedCall::Kind::Pop) << c.name;
    }
    // Even the 0.998 row passes as red: white shows through by 0.002 × 255, about half a step,
    // well within the tolerance.
    EXPECT_TRUE(near(pixel(img, 50, 50), kRed)) << c.name;
  }
}

// In a knockout group a member replaces what earlier members drew under it instead of blending
// with it. The result is then composited over the page, so the backdrop is still seen through a
// half-opaque member.
TEST(DrawItem, KnockoutGroupsShowOnlyTheUpperMemberInTheOverlap) {
  struct Case {
    const char* name;
    bool knockout;
    bool hide_upper;
    Px overlap;
  };
  // The plain row worked out: red at 50 % over white gives (255, 128, 128), and blue at 50 % over
  // that gives (128, 64, 191). With knockout the red is gone first, so blue meets white and gives
  // (128, 128, 255).
  const Case cases[] = {
      {"knockout", true, false, {128, 128, 255, 255}},   // blue at 50 % over white
      {"plain", false, false, {128, 64, 191, 255}},      // blue at 50 % over red at 50 %
      {"hidden member", true, true, {255, 128, 128, 255}},  // erases nothing: red at 50 %
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    Item red = rect_item(2, {10, 10, 60, 60}, "R");
    red.opacity = 0.5f;
    Item blue = rect_item(3, {40, 40, 90, 90}, "B");
    blue.opacity = 0.5f;
    blue.hidden = c.hide_upper;
    Item group = group_item(1, {red, blue});
    group.knockout = c.knockout;
    test::add_items(doc, {group});
    Scene scene;
    const Rendered img = scene.draw(doc);
    EXPECT_TRUE(near(pixel(img, 50, 50), c.overlap)) << c.name;
    // Only the red member covers (20, 20), so knockout must make no difference here.
    EXPECT_TRUE(near(pixel(img, 20, 20), {255, 128, 128, 255})) << c.name;
    const auto calls = scene.calls();
    // A knockout group gets its own layer at full opacity; each drawn member first erases its shape.
    const std::size_t erases = static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const RecordedCall& k) {
      // Both members have opacity 0.5 and so push layers of their own. Counting by DestinationOut
      // picks out the erasing layers from those.
      return k.kind == RecordedCall::Kind::Push && k.blend == raster::Blend::DestinationOut;
    }));
    // The lowest member erases too, although nothing lies beneath it, hence two for two drawn
    // members. A hidden member must not erase, or it would leave a hole in the red.
    EXPECT_EQ(erases, c.knockout ? (c.hide_upper ? 1u : 2u) : 0u) << c.name;
    if (c.knockout) {
      EXPECT_EQ(calls.front().kind, RecordedCall::Kind::Push);
      EXPECT_EQ(calls.front().opacity, 1.0f);
      EXPECT_FALSE(calls.front().clip);
    }
  }
}

// The active state is a zero-based index into the group's members. An index past the last member
// draws nothing; it is neither clamped nor wrapped.
TEST(DrawItem, MultiStateGroupsDrawTheActiveStateOnly) {
  struct Case {
    const char* name;
    std::size_t active;
    Shape shape;  // a frame holding a group draws all members whatever its states say
    bool red, green, blue;
  };
  // With three members, index 3 is the first invalid one. The largest size_t catches arithmetic on
  // the index, since adding 1 to it wraps to 0 and would select the red member.
  const Case cases[] = {
      {"first", 0, Shape::group, true, false, false},
      {"second", 1, Shape::group, false, true, false},
      {"one past the members", 3, Shape::group, false, false, false},
      {"largest state", std::numeric_limits<std::size_t>::max(), Shape::group, false, false, false},
      {"frame holding a group", 1, Shape::rectangle, true, true, true},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    Item group = group_item(1, {rect_item(2, {0, 0, 30, 30}, "R"), rect_item(3, {35, 0, 65, 30}, "G"),
                                rect_item(4, {70, 0, 100, 30}, "B")},
                            c.shape);
    // The frame's path covers all three members, so its clip cannot hide any of them and only the
    // state logic is measured.
    if (c.shape != Shape::group) group.path = shapes::rectangle({0, 0, 100, 100});
    group.states = {"A", "B", "C"};
    group.active_state = c.active;
    test::add_items(doc, {group});
    Scene scene;
    const Rendered img = scene.draw(doc);
    EXPECT_EQ(pixel(img, 15, 15), c.red ? kRed : kWhite) << c.name;
    EXPECT_EQ(pixel(img, 50, 15), c.green ? kGreen : kWhite) << c.name;
    EXPECT_EQ(pixel(img, 85, 15), c.blue ? kBlue : kWhite) << c.name;
  }
}

// Skipping a group must skip its members, even though they carry no flag themselves. The
// nonprinting flag takes effect only together with print_only; on its own the item is still drawn.
TEST(DrawItem, HiddenAndPrintOnlySkipsTakeGroupMembersAlong) {
  struct Case {
    const char* name;
    bool hidden, listed, nonprinting, print_only;
    bool drawn;
  };
  const Case cases[] = {
      {"shown", false, false, false, false, true},
      {"hidden", true, false, false, false, false},
      {"in hidden_items", false, true, false, false, false},
      {"non-printing under print_only", false, false, true, true, false},
      {"non-printing on screen", false, false, true, false, true},
  };
  for (const Case& c : cases) {
    // Item 1 is the red box itself in one pass and a group around the box in the other. The flags
    // and the hidden_items entry address item 1 both times.
    for (bool as_group : {false, true}) {
      Document doc = scene_doc();
      Item item = as_group ? group_item(1, {rect_item(2, {10, 10, 90, 90}, "R")}) : rect_item(1, {10, 10, 90, 90}, "R");
      item.hidden = c.hidden;
      item.nonprinting = c.nonprinting;
      test::add_items(doc, {item});
      RenderOptions options;
      if (c.listed) options.hidden_items = {ItemId{1}};
      options.print_only = c.print_only;
      Scene scene;
      const Rendered img = scene.draw(doc, 100, 100, 1, options);
      EXPECT_EQ(pixel(img, 50, 50), c.drawn ? kRed : kWhite) << c.name << (as_group ? " (group)" : "");
      // The count is 1 in both forms because the group adds nothing to it; only its member is
      // counted.
      EXPECT_EQ(scene.renderer.items_drawn, c.drawn ? 1u : 0u) << c.name << (as_group ? " (group)" : "");
    }
  }
}

// One open subpath is enough to suppress the fill of the whole path, including its closed parts.
// The stroke is drawn regardless.
TEST(DrawItem, OpenPathsAreStrokedButNeverFilled) {
  auto open_line = [] {
    SubPath s;
    s.anchors = {Anchor::corner({10, 50}), Anchor::corner({90, 50}), Anchor::corner({50, 10})};
    return s;
  };
  struct Case {
    const char* name;
    PathData path;
    bool filled;
  };
  PathData open;
  open.subpaths = {open_line()};
  PathData mixed = shapes::rectangle({60, 60, 90, 90});
  mixed.subpaths.push_back(open_line());
  const Case cases[] = {
      {"open", open, false},
      {"open and closed", mixed, false},
      {"closed", shapes::rectangle({60, 60, 90, 90}), true},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    Item item(ItemId{1}, test::kLayer, Shape::path, c.path);
    item.fill = Fill::with_swatch("R");
    item.stroke = Stroke{};
    item.stroke.swatch = "B";
    item.stroke.weight = 4;
    test::add_items(doc, {item});
    Scene scene;
    const Rendered img = scene.draw(doc);
    const auto calls = scene.calls();
    EXPECT_EQ(count_kind(calls, RecordedCall::Kind::Fill), c.filled ? 1u : 0u) << c.name;
    // All subpaths go into one stroke call, so the mixed path gives one stroke, not two.
    EXPECT_EQ(count_kind(calls, RecordedCall::Kind::Stroke), 1u) << c.name;
    // (75, 75) is inside the closed rectangle, so the mixed row would turn red here if its closed
    // part were filled alone.
    EXPECT_EQ(pixel(img, 75, 75), c.filled ? kRed : kWhite) << c.name;
    if (!c.filled) {
      // The 4 pt stroke around y = 50 covers 48 to 52, so this pixel is fully blue without edge
      // blending.
      EXPECT_EQ(pixel(img, 30, 50), kBlue) << c.name;  // the stroke along the open part
    }
  }
}

// An item is skipped when its bounds, grown by a margin for whatever it paints outside them, do
// not reach the image. Too small a margin would cut off strokes, shadows or text at the image's
// edge.
TEST(DrawItem, CullingMarginsForStrokesTextAndEffectsByDisplayQuality) {
  // The image shows [0, 100] × [0, 100]; every item lies right of it, its left edge at `x`.
  struct Case {
    const char* name;
    double x;
    double weight;
    bool arrow, shadow, glow, text;
    DisplayQuality quality;
    bool drawn;
  };
  // At x = 103 the 3 pt margin brings the left edge to exactly 100, and merely touching the image
  // does not count as reaching it. Effect margins add to the stroke margin: 3 + 24 = 27 lets the
  // shadow row at 126.9 through and stops the one at 127.1. Fast quality drops the effect margin,
  // leaving just the 3 pt.
  const Case cases[] = {
      {"within the 3 pt stroke margin", 102.9, 1, false, false, false, false, DisplayQuality::High, true},
      {"just beyond it", 103, 1, false, false, false, false, DisplayQuality::High, false},
      {"a 5 pt stroke", 106.9, 5, false, false, false, false, DisplayQuality::High, true},
      {"an arrowhead", 107.4, 1, true, false, false, false, DisplayQuality::High, true},
      {"beyond the arrowhead", 107.6, 1, true, false, false, false, DisplayQuality::High, false},
      {"drop shadow, 24 pt more", 126.9, 1, false, true, false, false, DisplayQuality::High, true},
      {"drop shadow, typical", 126.9, 1, false, true, false, false, DisplayQuality::Typical, true},
      {"drop shadow, fast", 126.9, 1, false, true, false, false, DisplayQuality::Fast, false},
      {"beyond the shadow", 127.1, 1, false, true, false, false, DisplayQuality::High, false},
      {"outer glow, 17 pt more", 119.9, 1, false, false, true, false, DisplayQuality::High, true},
      {"outer glow, fast", 119.9, 1, false, false, true, false, DisplayQuality::Fast, false},
      // A 10 pt frame grown by its stroke margin is 16 pt wide: text margin 16 / 4 + 36 = 40.
      {"text frame 30 pt outside", 130, 1, false, false, false, true, DisplayQuality::High, true},
      {"text frame beyond its margin", 143.1, 1, false, false, false, true, DisplayQuality::Fast, false},
  };
  for (const Case& c : cases) {
    // The document is wider than the 100 × 100 image, so the items still lie within its width
    // while being outside the image.
    Document doc = scene_doc(300, 100);
    Item item = c.text ? test::text_frame(1, 9, {c.x, 10, c.x + 10, 20}) : rect_item(1, {c.x, 10, c.x + 10, 20}, "R");
    item.stroke.weight = c.weight;
    if (c.arrow) item.stroke.end = Arrowhead::triangle;
    item.effects.drop_shadow.on = c.shadow;
    // Size and distance are set in all rows, so the on flags and the quality decide whether they
    // widen the margin.
    item.effects.drop_shadow.size = 10;
    item.effects.drop_shadow.distance = 7;
    item.effects.outer_glow.on = c.glow;
    item.effects.outer_glow.size = 10;
    test::add_items(doc, {item});
    RenderOptions options;
    options.display_quality = c.quality;
    Scene scene;
    scene.draw(doc, 100, 100, 1, options);
    // The counter is the measure here, since an item that passes the culling may still leave the
    // image's pixels white.
    EXPECT_EQ(scene.renderer.items_drawn, c.drawn ? 1u : 0u) << c.name;
  }
}

// A field shows a tinted box with an outline, and a ticked check box gets a second stroke for its
// mark. The values "Off" and empty both mean unticked, and a text field holding "Yes" gets no
// mark. Under print_only neither box nor mark is drawn.
TEST(DrawItem, FormFieldBoxesAndCheckMarks) {
  struct Case {
    const char* name;
    FieldKind kind;
    const char* value;
    bool print_only;
    std::size_t fills, strokes;
  };
  const Case cases[] = {
      {"check box off", FieldKind::checkBox, "Off", false, 1, 1},
      {"check box empty", FieldKind::checkBox, "", false, 1, 1},
      {"check box on", FieldKind::checkBox, "Yes", false, 1, 2},
      {"text field", FieldKind::textField, "Yes", false, 1, 1},
      {"check box under print_only", FieldKind::checkBox, "Yes", true, 0, 0},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    // The rectangle has no swatch, so the calls counted below come from the form field alone, as
    // the print_only row with its zero counts confirms.
    Item item = rect_item(1, {20, 20, 80, 60});
    item.form_field = FormField{.kind = c.kind, .value = c.value};
    test::add_items(doc, {item});
    RenderOptions options;
    options.print_only = c.print_only;
    Scene scene;
    const Rendered img = scene.draw(doc, 100, 100, 1, options);
    const auto calls = scene.calls();
    EXPECT_EQ(count_kind(calls, RecordedCall::Kind::Fill), c.fills) << c.name;
    // An ASSERT, because the mark is read from calls.back() next. The mark is the last call, above
    // the box's fill and outline.
    ASSERT_EQ(count_kind(calls, RecordedCall::Kind::Stroke), c.strokes) << c.name;
    if (c.strokes == 2) {
      const RecordedCall& check = calls.back();
      EXPECT_EQ(std::get<raster::Rgba>(check.paint), (raster::Rgba{0, 0, 0, 1}));
      // The box is 60 wide and 40 high, so the mark's width is 0.12 × 40 = 4.8.
      EXPECT_DOUBLE_EQ(check.stroke.width, 0.12 * 40);
      EXPECT_EQ(check.stroke.cap, raster::Cap::Round);
      EXPECT_EQ(check.path.elements.size(), 3u);  // open: three points, no close
      EXPECT_TRUE(near(pixel(img, 45, 48), {0, 0, 0, 255}, 40)) << c.name;  // on the mark's lower point
    }
    // Red, for example, is 255 − (255 − 80) × 40 / 255, which is about 227.5.
    if (c.fills == 1) {
      // (80, 140, 255) at alpha 40 / 255 over white.
      EXPECT_TRUE(near(pixel(img, 30, 30), {227, 237, 255, 255})) << c.name;
    }
  }
}

// A frame with members paints in three steps: its own fill, the members inside a layer clipped to
// its path, then its stroke. Stroking after the Pop keeps the stroke from being clipped or covered
// by the members.
TEST(DrawItem, FrameHoldingAGroupFillsClipsAndStrokesAboveItsMembers) {
  Document doc = scene_doc();
  Item frame = group_item(1, {rect_item(2, {0, 0, 50, 50}, "R")}, Shape::rectangle);
  frame.path = shapes::rectangle({20, 20, 80, 80});
  frame.fill = Fill::with_swatch("G");
  frame.stroke = Stroke{};
  frame.stroke.swatch = "B";
  frame.stroke.weight = 2;
  test::add_items(doc, {frame});
  Scene scene;
  const Rendered img = scene.draw(doc);
  const auto calls = scene.calls();
  using K = RecordedCall::Kind;
  std::vector<K> kinds;
  for (const RecordedCall& c : calls) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Fill, K::Push, K::Fill, K::Pop, K::Stroke}));
  EXPECT_TRUE(calls[1].clip);
  EXPECT_EQ(pixel(img, 10, 10), kWhite);  // the member outside the frame is clipped away
  EXPECT_EQ(pixel(img, 30, 30), kRed);
  // This point is inside the frame but outside the member, which ends at 50, so the frame's own
  // fill shows.
  EXPECT_EQ(pixel(img, 70, 70), kGreen);
  EXPECT_EQ(pixel(img, 20, 70), kBlue);  // the stroke, above the fill
  EXPECT_EQ(scene.renderer.items_drawn, 1u);  // the member; the frame itself is not counted
}

// Groups nested inside one another around a red box, each made in place (a deep chain is built
// from the inside out, so no level is copied or moved).
Shared<Item> nested(std::size_t depth, Item innermost = rect_item(1, {10, 10, 90, 90}, "R")) {
  Shared<Item> inner = share(std::move(innermost));
  // A depth of 0 returns the innermost item itself. Ids count up from 2 on the way out, so they
  // stay distinct as long as the innermost item has id 1.
  for (std::size_t i = 0; i < depth; ++i) {
    auto group = std::make_shared<Item>(ItemId{2 + i}, test::kLayer, Shape::group, PathData{});
    group->content.value.emplace<Content::Group>().items.push_back(std::move(inner));
    // The move above left inner empty, so it is set to the new group, which becomes the content of
    // the next one.
    inner = std::move(group);
  }
  return inner;
}

TEST(DrawItem, NestingStopsAtTheDocumentModelsLimit) {
  // The top-level item is the first level: limits::MAX_NESTING levels are drawn, the next is not.
  struct Case {
    std::size_t groups;
    bool drawn;
  };
  // The box takes a level as well: MAX_NESTING − 1 groups put it on the last level drawn, and one
  // more group puts it just past that. The 100,000 groups show that drawing copes with a chain far
  // deeper than the limit.
  const Case cases[] = {{limits::MAX_NESTING - 1, true}, {limits::MAX_NESTING, false}, {100'000, false}};
  for (const Case& c : cases) {
    Document doc = scene_doc();
    // The spread is copied, extended and put back as a new shared object; the chain itself is
    // passed on by pointer.
    Spread spread = *doc.spreads[0];
    spread.items.push_back(nested(c.groups));
    doc.spreads[0] = share(std::move(spread));
    Scene scene;
    const Rendered img = scene.draw(doc);
    EXPECT_EQ(pixel(img, 50, 50), c.drawn ? kRed : kWhite) << c.groups << " groups";
  }
  // A text frame at the deepest level drawn still shows its text: its own text takes no level.
  Document doc = scene_doc();
  Spread spread = *doc.spreads[0];
  spread.items.push_back(nested(limits::MAX_NESTING - 1, test::text_frame(1, 1, {10, 10, 90, 90})));
  doc.spreads[0] = share(std::move(spread));
  compose::FrameText frame;
  frame.frame = ItemId{1};
  // A decoration in swatch R covering the whole frame stands for the text, so the sampled pixel
  // depends on no font or glyph shape.
  frame.decos = {{"R", {10, 10, 90, 90}, 1}};
  compose::ComposedStory story;
  story.frames = {frame};
  Scene scene;
  // The composition must be registered before draw, and its frame id must match the innermost
  // item's id 1 for the decoration to be found.
  scene.compositions[1] = std::make_shared<const compose::ComposedStory>(std::move(story));
  EXPECT_EQ(pixel(scene.draw(doc), 50, 50), kRed);
}

// Pixels of SVG twins of group, clip and opacity scenes, recorded from librsvg 2.54.7:
//   rsvg-convert -w 100 -h 100 -b white twin.svg -o twin.png
//   convert twin.png -format '%[pixel:p{X,Y}]' info:
// with the SVG texts given beside each case.
TEST(DrawItem, GroupClipAndOpacityScenesMatchTheirSvgTwins) {
  struct Sample {
    std::uint32_t x, y;
    Px want;
  };
  struct Case {
    const char* name;
    Item item;
    std::vector<Sample> samples;
  };
  // <g opacity="0.5"><rect x="10" y="10" width="50" height="50" fill="red"/>
  //   <rect x="40" y="40" width="50" height="50" fill="blue"/></g>
  Item group = group_item(1, {rect_item(2, {10, 10, 60, 60}, "R"), rect_item(3, {40, 40, 90, 90}, "B")});
  // Opacity applies to the group as a whole: blue first covers red opaquely, then the result is
  // faded, so the overlap is (127, 127, 255). Fading the members one by one would let red through,
  // as in the plain knockout row above.
  group.opacity = 0.5f;
  // <clipPath id="c"><rect x="20" y="20" width="60" height="60"/></clipPath>
  // <rect x="20" y="20" width="60" height="60" fill="lime"/>
  // <circle cx="20" cy="20" r="40" fill="red" clip-path="url(#c)"/>
  Item clip = group_item(1, {}, Shape::rectangle);
  {
    // Bounds from −20 to 60 give the twin's circle with centre 20 and radius 40. Part of it lies
    // outside the frame and must be clipped.
    Item circle(ItemId{2}, test::kLayer, Shape::oval, shapes::ellipse({-20, -20, 60, 60}));
    circle.fill = Fill::with_swatch("R");
    clip = group_item(1, {circle}, Shape::rectangle);
    // This path serves as both the green area and the clip for the circle, matching the twin's
    // separate rect and clipPath.
    clip.path = shapes::rectangle({20, 20, 80, 80});
    clip.fill = Fill::with_swatch("G");
  }
  // <rect x="10" y="10" width="80" height="40" fill="blue"/>
  // <circle cx="50" cy="50" r="30" fill="red" opacity="0.6"/>
  Item two = group_item(1, {}, Shape::group);
  {
    Item back = rect_item(2, {10, 10, 90, 50}, "B");
    Item circle(ItemId{3}, test::kLayer, Shape::oval, shapes::ellipse({20, 20, 80, 80}));
    circle.fill = Fill::with_swatch("R");
    // Here the opacity sits on one member, not the group. Over blue the circle gives (0.6 × 255,
    // 0, 0.4 × 255) = (153, 0, 102), and over white, below y = 50, it gives (255, 102, 102).
    circle.opacity = 0.6f;
    two = group_item(1, {back, circle});
  }
  const Case cases[] = {
      {"group opacity", group, {{20, 20, {255, 127, 127, 255}}, {50, 50, {127, 127, 255, 255}}, {80, 80, {127, 127, 255, 255}}, {80, 20, kWhite}}},
      {"clip", clip, {{25, 25, kRed}, {75, 75, kGreen}, {10, 10, kWhite}, {55, 30, kRed}, {70, 40, kGreen}}},
      {"opacity", two, {{50, 30, {153, 0, 102, 255}}, {50, 70, {255, 102, 102, 255}}, {15, 15, kBlue}, {5, 5, kWhite}}},
  };
  for (const Case& c : cases) {
    Document doc = scene_doc();
    test::add_items(doc, {c.item});
    Scene scene;
    const Rendered img = scene.draw(doc);
    for (const Sample& s : c.samples) {
      // The tolerance of near allows for the two renderers rounding a half differently.
      EXPECT_TRUE(near(pixel(img, s.x, s.y), s.want)) << c.name << " at " << s.x << ", " << s.y;
    }
  }
}

}  // namespace
}  // namespace qv
