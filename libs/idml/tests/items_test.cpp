/*
 * Feeds single page-item elements to Importer::item and checks the Item that comes back, or that
 * none does. Since item resolves references through maps on the importer, such as story_ids,
 * swatch_names, layer_ids and object_style_els, a test fills the ones it needs before the call.
 * Besides its result, item leaves traces on the importer that are checked too: ids taken from
 * next_id, item_ids, text_frames, orphan stories and warnings. One test goes through spread
 * instead, which places its items relative to the page.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/limits.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::importer;

// An importer with one layer, as the run leaves it before the spreads.
Importer with_layer() {
  Importer im = importer();
  Layer l;
  // Items that name no known layer go to layers.front(), so the list must not be empty. The id
  // comes from the importer's own counter, which keeps it apart from the ids items take later.
  l.id = im.new_id_of<LayerId>();
  im.layers.push_back(l);
  return im;
}

// std::to_string writes six decimals, which is exact for the whole numbers used here. Further
// attributes, such as the direction points, go in extra.
std::string point(double x, double y, const char* extra = "") {
  return "<PathPointType Anchor='" + std::to_string(x) + " " + std::to_string(y) + "' " + extra + "/>";
}

std::string geometry(const std::string& subpaths) {
  return "<Properties><PathGeometry>" + subpaths + "</PathGeometry></Properties>";
}

// PathOpen is the opposite of the closed flag checked on the imported sub-path. An empty points
// string gives a sub-path with no anchors.
std::string subpath(const std::string& points, bool open = false) {
  return std::string("<GeometryPathType PathOpen='") + (open ? "true" : "false") + "'><PathPointArray>" + points +
         "</PathPointArray></GeometryPathType>";
}

TEST(IdmlItems, ReadsPathsFromTheirPointArrays) {
  Importer im = with_layer();
  // Three sub-paths go in: a closed triangle, an open one with a malformed point in the middle,
  // and an empty one. Bad parts are dropped singly, so the good points around them survive.
  const auto it = im.item(element("<Polygon Self='p'>" +
                                  geometry(subpath(point(0, 0) + point(10, 0) + point(10, 10)) +
                                           subpath(point(20, 20, "LeftDirection='15 20' RightDirection='25 20 9'") +
                                                       "<PathPointType Anchor='7'/>" + point(30, 30),
                                                   true) +
                                           subpath("")) +
                                  "</Polygon>"),
                          Affine::identity());
  ASSERT_TRUE(it);
  const PathData& p = (*it)->path;
  ASSERT_EQ(p.subpaths.size(), 2u) << "an empty sub-path is not added";
  EXPECT_TRUE(p.subpaths[0].closed);
  EXPECT_FALSE(p.subpaths[1].closed);
  ASSERT_EQ(p.subpaths[1].anchors.size(), 2u) << "a one-number Anchor is skipped";
  const Anchor& a = p.subpaths[1].anchors[0];
  EXPECT_EQ(a.p, (Point{20, 20}));
  // LeftDirection becomes the incoming handle and RightDirection the outgoing one. The third
  // number in '25 20 9' is ignored, whereas an Anchor with too few numbers costs the whole point.
  EXPECT_EQ(a.in, (Point{15, 20}));
  EXPECT_EQ(a.out, (Point{25, 20}));
  EXPECT_EQ(a.kind, AnchorKind::Smooth);
  EXPECT_EQ(p.subpaths[1].anchors[1].in, (Point{30, 30})) << "no LeftDirection: the anchor itself";
  EXPECT_EQ((*it)->shape, Shape::polygon);
  EXPECT_EQ((*it)->stroke, Stroke::none());
  // The Self is recorded with the new item's id, so that other elements can refer to it.
  EXPECT_EQ(im.item_ids.at("p"), (*it)->id);
}

TEST(IdmlItems, KindsNamesFlagsAndStyles) {
  // The defaults describe a plain item, so a case spells out only what differs. A shape of nullopt
  // means that item must return nothing.
  const struct {
    const char* name;
    const char* xml;
    std::optional<Shape> shape;
    std::string item_name = {};
    bool locked = false, hidden = false, nonprinting = false;
    std::string style = "[None]";
  } cases[] = {
      {"a button gives nothing", "<Button Self='b'/>", std::nullopt},
      {"a page gives nothing", "<Page/>", std::nullopt},
      {"rectangle", "<Rectangle Name='$ID/'/>", Shape::rectangle},
      {"oval named", "<Oval Name='Ring'/>", Shape::oval, "Ring"},
      {"line", "<GraphicLine/>", Shape::graphicLine},
      {"text frame", "<TextFrame/>", Shape::rectangle},
      {"group", "<Group/>", Shape::group},
      {"flags exactly true or false", "<Rectangle Locked='true' Visible='false' Nonprinting='true'/>",
       Shape::rectangle, {}, true, true, true},
      {"other flag texts", "<Rectangle Locked='True' Visible='0' Nonprinting='yes'/>", Shape::rectangle},
      {"built-in object style", "<TextFrame AppliedObjectStyle='ObjectStyle/$ID/[Normal Text Frame]'/>",
       Shape::rectangle, {}, false, false, false, "[Basic Text Frame]"},
      {"escaped style name", "<Rectangle AppliedObjectStyle='ObjectStyle/Heads%3aSide'/>", Shape::rectangle, {},
       false, false, false, "Heads/Side"},
  };
  for (const auto& c : cases) {
    Importer im = with_layer();
    // Read after with_layer, whose layer has already taken an id, so that any difference later
    // comes from item alone.
    const std::uint64_t before = im.next_id;
    const auto it = im.item(element(c.xml), Affine::identity());
    // Has to stop the test on a mismatch, since the item is dereferenced below.
    ASSERT_EQ(it.has_value(), c.shape.has_value()) << c.name;
    if (!it) {
      EXPECT_EQ(im.next_id, before) << c.name << ": no id taken";
      EXPECT_TRUE(im.item_ids.empty()) << c.name;
      continue;
    }
    const Item& i = **it;
    EXPECT_EQ(i.shape, *c.shape) << c.name;
    EXPECT_EQ(i.name, c.item_name) << c.name;
    EXPECT_EQ(i.locked, c.locked) << c.name;
    EXPECT_EQ(i.hidden, c.hidden) << c.name;
    EXPECT_EQ(i.nonprinting, c.nonprinting) << c.name;
    EXPECT_EQ(i.object_style, c.style) << c.name;
  }
}

TEST(IdmlItems, LayersByReferenceElseTheFirst) {
  Importer im = with_layer();
  Layer back;
  back.id = im.new_id_of<LayerId>();
  im.layers.push_back(back);
  // Only this layer has an entry in layer_ids; 'nope' finds none and is treated like a missing
  // ItemLayer.
  im.layer_ids["uL2"] = back.id;
  EXPECT_EQ((*im.item(element("<Oval ItemLayer='uL2'/>"), {}))->layer, back.id);
  EXPECT_EQ((*im.item(element("<Oval ItemLayer='nope'/>"), {}))->layer, im.layers.front().id);
  EXPECT_EQ((*im.item(element("<Oval/>"), {}))->layer, im.layers.front().id);
}

TEST(IdmlItems, TransformsComposeWithTheSpreadOrigin) {
  Importer im = with_layer();
  // The page's top-left corner lies at (-612, -396) in spread coordinates, and items are moved so
  // that it becomes the origin. The first rectangle goes from (-500, -300) to (-500 + 612, -300 +
  // 396) = (112, 96).
  const Spread s = im.spread(element("<Spread><Page GeometricBounds='0 0 792 612' ItemTransform='1 0 0 1 -612 -396'/>"
                                     "<Rectangle ItemTransform='1 0 0 1 -500 -300'/>"
                                     "<Group ItemTransform='2 0 0 2 -600 0'><Oval ItemTransform='1 0 0 1 5 6'/></Group>"
                                     "<Rectangle ItemTransform='1 0 0 1 nan 0'/>"
                                     "<Rectangle ItemTransform='1 0 0 1 1e999 0'/></Spread>"),
                             SpreadId{50}, false);
  ASSERT_EQ(s.items.size(), 4u);
  EXPECT_EQ(s.items[0]->xf, (Affine{1, 0, 0, 1, 112, 96}));
  // The move is applied after the group's own scaling, so it is not doubled: -600 + 612 = 12 and 0
  // + 396 = 396.
  EXPECT_EQ(s.items[1]->xf, (Affine{2, 0, 0, 2, 12, 396}));
  const auto* g = s.items[1]->content.group();
  ASSERT_TRUE(g);
  ASSERT_EQ(g->items.size(), 1u);
  // The group's transform already carries the move to the page origin. Adding it to the members as
  // well would shift them twice.
  EXPECT_EQ(g->items[0]->xf, (Affine{1, 0, 0, 1, 5, 6})) << "a member keeps its own transform";
  EXPECT_GT(g->items[0]->id.value, s.items[1]->id.value) << "members take ids after their group";
  // A transform without six finite numbers is the identity: no NaN or infinity reaches a frame.
  EXPECT_EQ(s.items[2]->xf, (Affine{1, 0, 0, 1, 612, 396}));
  // 1e999 is beyond the range of a double, so it is refused like nan. Just the move to the page
  // origin remains.
  EXPECT_EQ(s.items[3]->xf, (Affine{1, 0, 0, 1, 612, 396}));
}

TEST(IdmlItems, TextFramesFindTheirStoryOrGetAnOrphan) {
  Importer im = with_layer();
  // Only the id mapping is needed for a frame to find its story; no story 77 is put into
  // im.stories.
  im.story_ids["u1"] = StoryId{77};
  const auto framed = im.item(element("<TextFrame Self='f1' ParentStory='u1' PreviousTextFrame='f0' NextTextFrame='f2'>"
                                      "<TextFramePreference TextColumnCount='3' ColumnRuleStrokeColor='Swatch/None'/>"
                                      "<BaselineFrameGridOption UseCustomBaselineFrameGrid='true' "
                                      "BaselineFrameGridIncrement='14'/></TextFrame>"),
                              {});
  ASSERT_TRUE(framed);
  const TextFrame* t = (*framed)->content.text();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->story, StoryId{77});
  EXPECT_EQ(t->options.columns, 3u);
  // The swatch id for no colour is turned into the document's own name for it.
  EXPECT_EQ(t->options.column_rule_color, "[None]");
  ASSERT_TRUE(t->options.baseline_grid);
  // The XML gives an increment but no start, and a missing start reads as 0.
  EXPECT_EQ(t->options.baseline_grid->start, 0);
  EXPECT_EQ(t->options.baseline_grid->increment, 14);

  const auto orphan = im.item(element("<TextFrame Self='f9'/>"), {});
  ASSERT_TRUE(orphan);
  const TextFrame* o = (*orphan)->content.text();
  ASSERT_TRUE(o);
  // The frame takes its id first and the story the next one, so a frame with id 10 would get story
  // 11, filed under "#orphan11".
  EXPECT_EQ(o->story.value, (*orphan)->id.value + 1) << "the orphan story's id follows the frame's";
  EXPECT_TRUE(im.stories.contains(o->story));
  // The made-up key keeps the orphan in story_ids beside the stories that came with a Self.
  EXPECT_EQ(im.story_ids.at("#orphan" + std::to_string(o->story.value)), o->story);
  EXPECT_FALSE(o->options.baseline_grid);
  ASSERT_EQ(im.text_frames.size(), 2u);
  // Links are kept as the text of the attributes and not resolved here: no frame f0 or f2 exists
  // in this test.
  EXPECT_EQ(im.text_frames[0].previous, "f0");
  EXPECT_EQ(im.text_frames[0].next, "f2");
  // "n" is recorded for a link attribute that is absent, so it means no frame or no story.
  EXPECT_EQ(im.text_frames[1].parent_story, "n");
  EXPECT_EQ(im.text_frames[1].previous, "n");
  EXPECT_EQ(im.text_frames[1].next, "n");
}

// Each setting is looked up on its own, going from the frame's style through BasedOn to [None]
// until one has it. Columns are found at once in Child (3, ahead of 2 and 1), the gutter one step
// further (7, ahead of 9), and the first baseline only in [None].
TEST(IdmlItems, FramePreferencesFollowTheObjectStylesBasedOn) {
  // A BasedOn name without the kind is the style's name, its "%" and ":" escaped as in the ids.
  Importer im = with_layer();
  im.object_style_els["ObjectStyle/Heads%3a50%25"] =
      element("<ObjectStyle Self='ObjectStyle/Heads%3a50%25'><TextFramePreference TextColumnCount='2' "
              "TextColumnGutter='7'/></ObjectStyle>");
  im.object_style_els["ObjectStyle/Child"] =
      element("<ObjectStyle Self='ObjectStyle/Child'><Properties><BasedOn type='string'>Heads:50%</BasedOn>"
              "</Properties><TextFramePreference TextColumnCount='3'/></ObjectStyle>");
  // No BasedOn names this style; it is consulted last all the same.
  im.object_style_els["ObjectStyle/$ID/[None]"] =
      element("<ObjectStyle Self='ObjectStyle/$ID/[None]'><TextFramePreference TextColumnCount='1' "
              "TextColumnGutter='9' FirstBaselineOffset='LeadingOffset'/></ObjectStyle>");
  const auto frame = im.item(element("<TextFrame AppliedObjectStyle='ObjectStyle/Child'/>"), {});
  ASSERT_TRUE(frame);
  const TextFrame* t = (*frame)->content.text();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->options.columns, 3u) << "the applied style first";
  EXPECT_EQ(t->options.gutter, 7) << "then the style it is based on";
  EXPECT_EQ(t->options.first_baseline, FirstBaseline::leading) << "then [None]";
}

TEST(IdmlItems, TypeOnAPath) {
  // An open line exactly 100 long, the length against which the end brackets below are judged.
  const std::string line = geometry(subpath(point(0, 0) + point(100, 0), true));
  // An empty end in PathType means that the text runs to the end of the path. That is the result
  // when the end bracket is missing, negative, unreadable or within a small tolerance of the full
  // length, as 99.995 is of 100. A negative start becomes 0.
  const struct {
    const char* name;
    std::string text_path;
    bool text;
    PathType want = {};
  } cases[] = {
      {"brackets inside the path", "<TextPath ParentStory='u1' StartBracket='10' EndBracket='50'/>", true, {10, 50}},
      {"end at the path's length runs to the end", "<TextPath ParentStory='u1' EndBracket='99.995'/>", true, {0, {}}},
      {"negative start, negative end", "<TextPath ParentStory='u1' StartBracket='-5' EndBracket='-1'/>", true, {0, {}}},
      {"end not a number", "<TextPath ParentStory='u1' EndBracket='nan'/>", true, {0, {}}},
      {"flipped, centred", "<TextPath ParentStory='u1' FlipPathEffect='Flipped' TextAlignment='CenterAlignment'/>", true,
       {0, {}, true, PathAlign::center}},
      {"ascender", "<TextPath ParentStory='u1' TextAlignment='AscenderAlignment'/>", true,
       {0, {}, false, PathAlign::ascender}},
      {"unknown story", "<TextPath ParentStory='zz'/>", false},
  };
  for (const auto& c : cases) {
    Importer im = with_layer();
    im.story_ids["u1"] = StoryId{5};
    const auto it = im.item(element("<GraphicLine>" + line + c.text_path + "</GraphicLine>"), {});
    ASSERT_TRUE(it) << c.name;
    const TextFrame* t = (*it)->content.text();
    // With an unknown story the line is still imported, but without text. Unlike a TextFrame, it
    // gets no orphan story, and nothing is added to text_frames.
    ASSERT_EQ(t != nullptr, c.text) << c.name;
    EXPECT_EQ(im.text_frames.size(), c.text ? 1u : 0u) << c.name;
    if (!t) continue;
    EXPECT_EQ(t->story, StoryId{5}) << c.name;
    ASSERT_TRUE(t->options.path) << c.name;
    EXPECT_EQ(*t->options.path, c.want) << c.name;
  }
}

TEST(IdmlItems, GroupsAndNestedItems) {
  Importer im = with_layer();
  im.story_ids["u1"] = StoryId{5};
  // The Button yields no item, which leaves the rectangle and the oval as the members.
  const auto group = im.item(element("<Group><TextPath ParentStory='u1'/><Rectangle/><Button/><Oval/></Group>"), {});
  ASSERT_TRUE(group);
  const auto* g = (*group)->content.group();
  ASSERT_TRUE(g) << "a group's members replace its text on a path";
  EXPECT_EQ(g->items.size(), 2u) << "children that give nothing are left out";
  EXPECT_EQ((*group)->fill, Fill::none());

  // Items inside a frame become its group content while the frame keeps its own shape. Properties
  // is no page item and is passed over.
  const auto nested = im.item(element("<Rectangle><Oval/><Properties/><TextFrame/></Rectangle>"), {});
  ASSERT_TRUE(nested);
  ASSERT_TRUE((*nested)->content.group());
  EXPECT_EQ((*nested)->content.group()->items.size(), 2u);
  EXPECT_EQ((*nested)->shape, Shape::rectangle);

  // A graphic frame holds its picture; nested items are not imported under it.
  const std::uint64_t before = im.next_id;
  const auto graphic = im.item(element("<Rectangle><Image/><Oval/></Rectangle>"), {});
  ASSERT_TRUE(graphic);
  EXPECT_EQ((*graphic)->content.kind(), Content::Kind::graphic);
  // The Oval would have taken a third id, so the count also shows that it was never built.
  EXPECT_EQ(im.next_id, before + 2) << "the frame's id and its asset's";
}

TEST(IdmlItems, FillsTintsAndGradients) {
  // The points run from (0, 0) to the right and then down, as y grows downwards.
  const std::string square = geometry(subpath(point(0, 0) + point(10, 0) + point(10, 10) + point(0, 10)));
  const auto vector = [](double x0, double y0, double x1, double y1) { return GradientLine{x0, y0, x1, y1}; };
  // A tint is a percentage stored as a fraction, so 40 becomes 0.4. One outside 0 to 100 or not
  // readable is dropped rather than clamped, leaving the full colour: -1 does not turn into 0.
  const struct {
    const char* name;
    std::string attrs;
    Fill want;
  } cases[] = {
      {"no fill", "", Fill::none()},
      {"a colour", "FillColor='Color/Red' FillTint='40' OverprintFill='true'",
       [] {
         Fill f = Fill::with_swatch("Red");
         f.tint = 0.4f;
         f.overprint = true;
         return f;
       }()},
      {"a negative tint is full", "FillColor='Color/Red' FillTint='-1'", Fill::with_swatch("Red")},
      {"a tint past 100 is full", "FillColor='Color/Red' FillTint='150'", Fill::with_swatch("Red")},
      {"an unreadable tint is full", "FillColor='Color/Red' FillTint='lots'", Fill::with_swatch("Red")},
      {"angle 0 with a vector", "GradientFillAngle='0' GradientFillStart='0 0' GradientFillLength='100'",
       [&] {
         Fill f;
         // The angle is left alone, as 0 is what a plain Fill holds.
         f.gradient_vector = vector(0, 0, 100, 0);
         return f;
       }()},
      {"angle 90 with a vector", "GradientFillAngle='90' GradientFillStart='0 0' GradientFillLength='100'",
       [&] {
         Fill f;
         f.gradient_angle = 90;
         // Angles turn anticlockwise while y grows downwards, so 90 degrees points up and the line
         // ends at y = -100. The x is not quite 0 in floating point; it is computed in the same
         // way here because fills are compared exactly.
         f.gradient_vector = vector(0, 0, 100 * std::cos(std::numbers::pi / 2), -100);
         return f;
       }()},
      {"no length, no vector", "GradientFillAngle='30' GradientFillStart='0 0' GradientFillLength='0'",
       [] {
         Fill f;
         // The angle survives even when the length of 0 leaves no line to draw the gradient along.
         f.gradient_angle = 30;
         return f;
       }()},
      {"a start of three numbers, no vector", "GradientFillStart='0 0 1' GradientFillLength='5'", Fill::none()},
      {"an end past the largest number, no vector", "GradientFillStart='1e308 0' GradientFillLength='1e308'",
       Fill::none()},
  };
  for (const auto& c : cases) {
    Importer im = with_layer();
    im.swatch_names["Color/Red"] = "Red";
    const auto it = im.item(element("<Rectangle " + c.attrs + ">" + square + "</Rectangle>"), {});
    ASSERT_TRUE(it) << c.name;
    EXPECT_EQ((*it)->fill, c.want) << c.name;
  }
}

TEST(IdmlItems, StrokesAndCornersThroughObjectStyles) {
  Importer im = with_layer();
  im.swatch_names["Color/Red"] = "Red";
  im.swatch_names["Color/Blue"] = "Blue";
  // Gives a corner shape but no radius, so its corners get the default of 12.
  im.object_style_els["ObjectStyle/Framed"] =
      element("<ObjectStyle Self='ObjectStyle/Framed' FillColor='Color/Blue' StrokeColor='Color/Red' "
              "StrokeWeight='3' CornerOption='RoundedCorner'/>");
  const std::string square = geometry(subpath(point(0, 0) + point(10, 0) + point(10, 10) + point(0, 10)));

  const auto styled = im.item(element("<Rectangle AppliedObjectStyle='ObjectStyle/Framed'>" + square + "</Rectangle>"), {});
  ASSERT_TRUE(styled);
  EXPECT_EQ((*styled)->fill.swatch, "Blue") << "the fill from the object style";
  EXPECT_EQ((*styled)->stroke.swatch, "Red");
  EXPECT_EQ((*styled)->stroke.weight, 3);
  for (const Corner& c : (*styled)->corners.corners) EXPECT_EQ(c, (Corner{CornerShape::rounded, 12}));

  // The item's own per-corner option first, then its shared one, then the style's.
  const auto own = im.item(element("<Rectangle AppliedObjectStyle='ObjectStyle/Framed' TopLeftCornerOption='BevelCorner' "
                                   "CornerRadius=' 4 ' BottomRightCornerRadius='x'>" +
                                   square + "</Rectangle>"),
                           {});
  ASSERT_TRUE(own);
  // corners[i] belongs to the i-th point of the path. This square starts at the top left and goes
  // clockwise, so the order is top left, top right, bottom right, bottom left.
  const auto& corners = (*own)->corners.corners;
  // Shape and radius are settled separately: the bevel is this corner's own option, while the 4 is
  // the item's shared radius with its spaces trimmed.
  EXPECT_EQ(corners[0], (Corner{CornerShape::bevel, 4}));
  EXPECT_EQ(corners[1], (Corner{CornerShape::rounded, 4}));
  // The corner's own radius is present but unreadable, and that does not fall back to the shared
  // 4.
  EXPECT_EQ(corners[2], (Corner{CornerShape::rounded, 12})) << "a radius that does not read is 12";
  EXPECT_EQ(corners[3], (Corner{CornerShape::rounded, 4}));

  // Corners follow the points' quadrants: a square drawn from its bottom-left corner.
  const auto turned = im.item(element("<Rectangle BottomLeftCornerOption='InsetCorner' BottomLeftCornerRadius='2'>" +
                                      geometry(subpath(point(0, 10) + point(0, 0) + point(10, 0) + point(10, 10))) +
                                      "</Rectangle>"),
                              {});
  ASSERT_TRUE(turned);
  // The first point here is (0, 10), the bottom left, so the BottomLeft attributes land at index 0
  // and not at 3.
  EXPECT_EQ((*turned)->corners.corners[0], (Corner{CornerShape::inset, 2}));
  EXPECT_FALSE((*turned)->corners.corners[1].is_active());

  // All three cases must also end up without corners, so the last one shows that a radius of 0
  // cancels its RoundedCorner option.
  const struct {
    const char* name;
    const char* xml;
    Stroke want;
  } strokes[] = {
      {"no stroke", "<Rectangle/>", Stroke::none()},
      {"weight 0 is no stroke", "<Rectangle StrokeColor='Color/Red' StrokeWeight='0'/>", Stroke::none()},
      {"radius 0 is no corner", "<Rectangle CornerOption='RoundedCorner' CornerRadius='0'/>", Stroke::none()},
  };
  for (const auto& c : strokes) {
    const auto it = im.item(element(c.xml), {});
    ASSERT_TRUE(it) << c.name;
    EXPECT_EQ((*it)->stroke, c.want) << c.name;
    EXPECT_TRUE((*it)->corners.is_none()) << c.name;
  }
  const auto group = im.item(element("<Group FillColor='Color/Red' StrokeColor='Color/Red' StrokeWeight='2'/>"), {});
  ASSERT_TRUE(group);
  EXPECT_EQ((*group)->fill, Fill::none()) << "a group has no paint of its own";
  EXPECT_EQ((*group)->stroke, Stroke::none());
}

TEST(IdmlItems, TransparencyAndEffects) {
  DropShadow shadow;
  shadow.on = true;
  shadow.color = "Red";
  shadow.opacity = 0.5f;
  // The angle is where the light comes from, opposite to where the shadow falls. Offsets of 7
  // right and 7 down mean light from the upper left, 135 degrees anticlockwise from the right; a
  // shadow to the lower left gives 45 and one to the upper right 225.
  shadow.angle = 135;
  // The length of the offset (7, 7), about 9.9.
  shadow.distance = 7 * std::sqrt(2.0);
  shadow.size = 3;
  shadow.spread = 10;
  const auto with_angle = [&](double angle, double opacity = 0.5, std::string color = "Red") {
    DropShadow s = shadow;
    s.angle = angle;
    s.opacity = float(opacity);
    s.color = std::move(color);
    return s;
  };
  // Opacity is clamped to 0 to 100 before it becomes a fraction, so 140 gives 1 and -5 gives 0,
  // unlike a fill's tint. An unknown blend mode reads as Normal. A Mode of 'None' switches an
  // effect off, and its other attributes are then ignored.
  const struct {
    const char* name;
    std::string setting;
    float opacity;
    BlendMode blend;
    DropShadow shadow;
    double feather = 0;
  } cases[] = {
      {"none", "", 1, BlendMode::Normal, {}},
      {"opacity and blending", "<BlendingSetting Opacity='40' BlendMode='Multiply'/>", 0.4f, BlendMode::Multiply, {}},
      {"opacity clamped, unknown blend", "<BlendingSetting Opacity='140' BlendMode='Plasma'/>", 1, BlendMode::Normal, {}},
      {"luminosity, below zero", "<BlendingSetting Opacity='-5' BlendMode='Luminosity'/>", 0, BlendMode::Luminosity, {}},
      {"a shadow down right",
       "<DropShadowSetting Mode='Drop' EffectColor='Color/Red' Opacity='50' XOffset='7' YOffset='7' Size='3' "
       "Spread='10'/>",
       1, BlendMode::Normal, shadow},
      {"a shadow down left",
       "<DropShadowSetting Mode='Drop' EffectColor='Color/Red' Opacity='50' XOffset='-7' YOffset='7' Size='3' "
       "Spread='10'/>",
       1, BlendMode::Normal, with_angle(45)},
      {"a shadow up right",
       "<DropShadowSetting Mode='Drop' EffectColor='Color/Red' Opacity='50' XOffset='7' YOffset='-7' Size='3' "
       "Spread='10'/>",
       1, BlendMode::Normal, with_angle(225)},
      {"a shadow of defaults", "<DropShadowSetting Mode='Drop'/>", 1, BlendMode::Normal,
       [] {
         DropShadow s;
         s.on = true;
         // Missing offsets count as 4.95 each way, which makes a distance of about 7. The
         // remaining fields keep the defaults of DropShadow.
         s.distance = 4.95 * std::sqrt(2.0);
         return s;
       }()},
      {"a shadow switched off", "<DropShadowSetting Mode='None' XOffset='3'/>", 1, BlendMode::Normal, {}},
      {"feather of the default width", "<FeatherSetting Mode='Standard'/>", 1, BlendMode::Normal, {}, 9},
      {"feather off", "<FeatherSetting Mode='None' Width='4'/>", 1, BlendMode::Normal, {}},
  };
  for (const auto& c : cases) {
    Importer im = with_layer();
    im.swatch_names["Color/Red"] = "Red";
    const auto it = im.item(element("<Oval><TransparencySetting>" + c.setting + "</TransparencySetting></Oval>"), {});
    ASSERT_TRUE(it) << c.name;
    EXPECT_FLOAT_EQ((*it)->opacity, c.opacity) << c.name;
    EXPECT_EQ((*it)->blend, c.blend) << c.name;
    // Compared field by field, because opacity, angle and distance come out of float conversion
    // and trigonometry and need a tolerance; size and spread are taken over as read and must match
    // exactly.
    const DropShadow& got = (*it)->effects.drop_shadow;
    EXPECT_EQ(got.on, c.shadow.on) << c.name;
    EXPECT_EQ(got.color, c.shadow.color) << c.name;
    EXPECT_FLOAT_EQ(got.opacity, c.shadow.opacity) << c.name;
    EXPECT_NEAR(got.angle, c.shadow.angle, 1e-9) << c.name;
    EXPECT_NEAR(got.distance, c.shadow.distance, 1e-9) << c.name;
    EXPECT_EQ(got.size, c.shadow.size) << c.name;
    EXPECT_EQ(got.spread, c.shadow.spread) << c.name;
    EXPECT_FALSE(got.global_light) << c.name;
    EXPECT_EQ((*it)->effects.feather, c.feather) << c.name;
  }
}

TEST(IdmlItems, TextWrap) {
  // The four offsets are stored as top, left, bottom, right, and a missing one is 0. Only the text
  // 'true' sets the inverse flag, so '1' leaves it off. An unknown mode or side falls back to the
  // default, which the {} cases stand for.
  const struct {
    const char* name;
    std::string pref;
    TextWrap want;
  } cases[] = {
      {"no preference", "", {}},
      {"bounding box with offsets",
       "<TextWrapPreference TextWrapMode='BoundingBoxTextWrap' Inverse='true' TextWrapSide='LeftSide'>"
       "<Properties><TextWrapOffset Top='1' Left='2' Bottom='3' Right='4'/></Properties></TextWrapPreference>",
       {WrapMode::boundingBox, {1, 2, 3, 4}, true, WrapSide::leftSide}},
      {"contour, offsets missing", "<TextWrapPreference TextWrapMode='Contour'><Properties><TextWrapOffset Top='5'/>"
                                   "</Properties></TextWrapPreference>",
       {WrapMode::contour, {5, 0, 0, 0}, false, WrapSide::bothSides}},
      {"jump object", "<TextWrapPreference TextWrapMode='JumpObjectTextWrap' Inverse='1'/>",
       {WrapMode::jumpObject, {}, false, WrapSide::bothSides}},
      {"next column", "<TextWrapPreference TextWrapMode='NextColumnTextWrap' TextWrapSide='LargestArea'/>",
       {WrapMode::jumpToNextColumn, {}, false, WrapSide::largestArea}},
      {"an unknown mode is none", "<TextWrapPreference TextWrapMode='Spiral' TextWrapSide='Upwards'/>", {}},
  };
  for (const auto& c : cases) {
    Importer im = with_layer();
    const auto it = im.item(element("<Polygon>" + c.pref + "</Polygon>"), {});
    ASSERT_TRUE(it) << c.name;
    EXPECT_EQ((*it)->wrap, c.want) << c.name;
  }
}

TEST(IdmlItems, DeepNestingStopsAtTheDocumentsLimit) {
  // 100 groups around one rectangle make a chain of 101 levels.
  std::string xml;
  for (int i = 0; i < 100; ++i) xml += "<Group>";
  xml += "<Rectangle/>";
  for (int i = 0; i < 100; ++i) xml += "</Group>";
  Importer im = with_layer();
  const auto top = im.item(element(xml), {});
  ASSERT_TRUE(top);
  std::size_t count = 0;
  // The walk gets the same limit the import was held to, so it must succeed, and it meets one item
  // per level.
  EXPECT_TRUE((*top)->walk([&](const Item&) { ++count; }, limits::MAX_NESTING));
  EXPECT_EQ(count, static_cast<std::size_t>(limits::MAX_NESTING));
  // A single warning covers everything below the cut.
  ASSERT_EQ(im.warnings.size(), 1u);
  // The number is written out here while the count above uses the constant, so a change to
  // MAX_NESTING means looking at this text as well.
  EXPECT_NE(im.warnings[0].find("nested more than 64 deep"), std::string::npos);
}

}  // namespace
}  // namespace qv::idml
