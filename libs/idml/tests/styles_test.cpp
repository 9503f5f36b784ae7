/*
 * Feeds small IDML fragments, written inline as XML, to an importer from the test fixture and
 * checks the model it builds: strokes, swatches, colour groups, inks, conditions and styles. A
 * test loads definitions through graphics or styles_of first, because the later lookups by
 * reference, such as swatch_ref, stroke_from and object_style_chain, resolve against what was
 * loaded. The importer keeps its results in public vectors and maps, which the tests read
 * directly. Many inputs are malformed or partial on purpose, so the expected values also record
 * the fallbacks. The last test skips the XML and sets up styles and stories by hand to exercise
 * the drop-cap passes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::elements;
using testing::importer;

// Tests take the swatch count before an import and pass it as the start, so swatches that were
// there earlier stay out of the comparison. A start at or past the end gives an empty list. Order
// is kept, which lets the callers check sorting as well as naming.
std::vector<std::string> names_from(const std::vector<Swatch>& swatches, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < swatches.size(); ++i) out.push_back(swatches[i].name);
  return out;
}

// The call has to be qualified: inside this function the plain name means the two-argument
// function being defined, which takes an Importer and not a swatch list.
const Swatch* swatch_named(const Importer& im, std::string_view name) { return testing::swatch_named(im.swatches, name); }

TEST(IdmlStrokes, ReadsStrokeAttributes) {
  // The function edits a default stroke into the expected one. An empty body therefore claims that
  // the attributes change nothing: a tint of -1 or a weight written with a leading space leaves
  // the default, as does the GapTint of 250 next to a valid StrokeTint of 30, which becomes 0.3.
  const struct Case {
    const char* name;
    std::string xml;
    void (*want)(Stroke&);
  } cases[] = {
      {"nothing", "<S/>", [](Stroke&) {}},
      {"negative tint", "<S StrokeTint='-1'/>", [](Stroke&) {}},
      {"tint 30", "<S StrokeTint='30' GapTint='250'/>", [](Stroke& s) { s.tint = 0.3f; }},
      {"weight with a space", "<S StrokeWeight=' 2'/>", [](Stroke&) {}},
      {"weight 0 kept", "<S StrokeWeight='0' MiterLimit='9'/>",
       [](Stroke& s) {
         // Zero is a value in its own right and must not be treated as a missing weight, which
         // would give the default instead.
         s.weight = 0;
         s.miter_limit = 9;
       }},
      {"joins, caps and alignment", "<S EndJoin='MiterEndJoin' EndCap='RoundEndCap' StrokeAlignment='CenterAlignment'/>",
       [](Stroke& s) { s.cap = Cap::round; }},
      {"bevel inside projecting", "<S EndJoin='BevelEndJoin' EndCap='ProjectingEndCap' StrokeAlignment='InsideAlignment'/>",
       [](Stroke& s) {
         // The case before this one gives a mitred join and centre alignment and expects just the
         // cap to change, so those two are the defaults. Here all three attributes move away from
         // them.
         s.join = Join::bevel;
         s.cap = Cap::projecting;
         s.align = StrokeAlign::inside;
       }},
      {"colours, arrows, overprint",
       "<S StrokeColor='Color/Black' GapColor='Color/Paper' LeftLineEnd='CircleArrowHead' RightLineEnd='BarArrowHead' "
       "OverprintStroke='true' OverprintGap='True' StrokeType='StrokeStyle/$ID/Dotted'/>",
       [](Stroke& s) {
         // References turn into swatch names, with the built-in ones in brackets: Color/Black
         // becomes [Black].
         s.swatch = "[Black]";
         s.gap_swatch = "[Paper]";
         s.start = Arrowhead::circle;
         s.end = Arrowhead::bar;
         // Set by the lower-case true of OverprintStroke. The capitalised True of OverprintGap is
         // expected to leave no trace in the stroke.
         s.overprint = true;
         s.type = StrokeType::Plain<StrokeType::Kind::dotted>{};
       }},
  };
  for (const Case& c : cases) {
    // A new importer for each case keeps anything a reference may add from reaching the next one.
    Importer im = importer();
    const xml::El el = element(c.xml);
    // Comparing whole strokes, starting from the default, also catches a field that was set
    // although the case does not mention it.
    Stroke want = Stroke::none();
    c.want(want);
    EXPECT_EQ(im.stroke_from(el.attrs), want) << c.name;
  }
}

TEST(IdmlStrokes, ItemsTakeWhatTheyLackFromTheirObjectStyles) {
  Importer im = importer();
  // Thin names its parent as plain Base while the item uses the full ObjectStyle/Thin, so both
  // spellings have to resolve.
  im.styles_of(elements(
      "<RootObjectStyleGroup>"
      "<ObjectStyle Self='ObjectStyle/$ID/[None]' Name='$ID/[None]' StrokeWeight='7' EndJoin='RoundEndJoin'/>"
      "<ObjectStyle Self='ObjectStyle/Base' Name='Base' StrokeWeight='3' StrokeColor='Color/Black'/>"
      "<ObjectStyle Self='ObjectStyle/Thin' Name='Thin' StrokeTint='50'><Properties><BasedOn type='object'>Base</BasedOn></Properties></ObjectStyle>"
      "</RootObjectStyleGroup>"));
  const xml::El item = element("<Rectangle AppliedObjectStyle='ObjectStyle/Thin' StrokeTint='20'/>");
  // Passing the element as well as its attributes is what brings in the object styles. The search
  // goes item, Thin, Base, [None], and the first one that has the attribute wins: tint 20 on the
  // item hides the 50 on Thin.
  const Stroke s = im.stroke_from(item.attrs, &item);
  EXPECT_EQ(s.tint, 0.2f);   // its own
  EXPECT_EQ(s.weight, 3);    // from Base, nearer than [None]
  EXPECT_EQ(s.swatch, "[Black]");
  EXPECT_EQ(s.join, Join::round);  // from [None], last in every chain
  // The same chain, but the result is the raw attribute text and not a parsed number. An attribute
  // that no link sets gives nullopt.
  EXPECT_EQ(im.attr_or_style(item, "StrokeWeight"), "3");
  EXPECT_EQ(im.attr_or_style(item, "FillColor"), std::nullopt);
  // An object style reads its own attributes only.
  const xml::El& thin = im.object_style_els.at("ObjectStyle/Thin");
  // Without the element there is no walk up the chain, so the weight is the default 1 and not the
  // 3 that Base holds.
  EXPECT_EQ(im.stroke_from(thin.attrs).weight, 1);
}

TEST(IdmlColours, ReadsColoursTintsAndGradientsAsSwatches) {
  Importer im = importer();
  // The importer can hold swatches before any import, [Paper] among the names looked up below, so
  // additions are counted from here.
  const std::size_t base = im.swatches.size();
  // The list mixes entries that become swatches at once with ones that do not: a colour with two
  // components instead of three, one marked invisible, Paper, and a gradient without a usable
  // name.
  im.graphics(elements(
      "<Color Self='Color/o' Space='RGB' ColorValue='255 128 0' Name='Orange' Model='Process'/>"
      "<Color Self='Color/k' Space='CMYK' ColorValue='0 0 0 100' Name='C=0 M=0 Y=0 K=100'/>"
      "<Color Self='Color/lab' Space='LAB' ColorValue='100 0 0' Name='White'/>"
      "<Color Self='Color/two' Space='RGB' ColorValue='1 2' Name='Broken'/>"
      "<Color Self='Color/hidden' Space='CMYK' ColorValue='10 20 30 40' Name='Hidden' Visible='false'/>"
      "<Color Self='Color/spot' Space='CMYK' ColorValue='0 100 0 0' Name='Rubine' Model='Spot'/>"
      "<Color Self='Color/Paper' Space='CMYK' ColorValue='0 0 0 0' Name='Paper'/>"
      "<Tint Self='Tint/half' BaseColor='Color/spot' TintValue='50'/>"
      "<Tint Self='Tint/third' BaseColor='Color/spot' TintValue='33.3333333333'/>"
      "<Gradient Self='Gradient/g' Name='Fade' Type='Radial'>"
      "<GradientStop StopColor='Tint/half' Location='0'/>"
      "<GradientStop StopColor='Color/hidden' Location='100' Midpoint='30'/></Gradient>"
      "<Gradient Self='Gradient/anon' Name='$ID/'><GradientStop StopColor='Color/Black' Location='0'/></Gradient>"));
  // Tints carry no name here, so they get the one of their base plus the percentage, with a long
  // fraction cut to nine decimals. Paper is absent because it maps to the bracketed swatch.
  EXPECT_EQ(names_from(im.swatches, base), (std::vector<std::string>{"Orange", "C=0 M=0 Y=0 K=100", "White", "Rubine",
                                                                      "Rubine 50%", "Rubine 33.333333333%", "Fade"}));
  const auto* orange = swatch_named(im, "Orange")->value.get_if<SwatchValue::Color>();
  ASSERT_TRUE(orange);
  // Components are scaled from 0..255 to 0..1. The expected green divides as double and narrows
  // afterwards, since the comparison is exact.
  EXPECT_EQ(orange->color, Color::rgb(1, float(128.0 / 255), 0));
  EXPECT_TRUE(swatch_named(im, "Orange")->named);
  // A name that merely spells out the colour's own CMYK values does not count as a given name.
  EXPECT_FALSE(swatch_named(im, "C=0 M=0 Y=0 K=100")->named);
  const auto* white = swatch_named(im, "White")->value.get_if<SwatchValue::Color>()->color.as_rgb();
  // LAB 100 0 0 is white but reaches RGB through a conversion, hence the tolerance instead of
  // equality.
  EXPECT_NEAR(white->r, 1, 1e-3);
  EXPECT_NEAR(white->g, 1, 1e-3);
  EXPECT_NEAR(white->b, 1, 1e-3);
  EXPECT_EQ(swatch_named(im, "Rubine")->value.get_if<SwatchValue::Color>()->color_type, ColorType::Spot);
  // A tint keeps the name of its base and a fraction, not a computed colour. Renaming a base
  // without updating its tints would break this link.
  EXPECT_EQ(swatch_named(im, "Rubine 50%")->value, (SwatchValue::Tint{"Rubine", 0.5f}));
  EXPECT_EQ(swatch_named(im, "[Paper]")->value, SwatchValue::Paper{Color::rgb(1, 1, 1)});

  const auto* fade = swatch_named(im, "Fade")->value.get_if<SwatchValue::Gradient>();
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->gradient.kind, GradientKind::Radial);
  ASSERT_EQ(fade->gradient.stops.size(), 2u);
  // Stops hold final colours, unlike tint swatches: half of magenta 1 gives 0.5.
  EXPECT_EQ(fade->gradient.stops[0].color, Color::cmyk(0, 0.5f, 0, 0));  // the tint, resolved
  // An invisible colour can still be used by a stop, and using it there does not put it in the
  // swatch list.
  EXPECT_EQ(fade->gradient.stops[1].color, Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f));
  // The file writes Midpoint 30 on the second stop, but the model stores it on the stop before, as
  // 0.3. The last stop has no following one and keeps 0.5.
  EXPECT_FLOAT_EQ(fade->gradient.stops[0].midpoint, 0.3f);
  EXPECT_FLOAT_EQ(fade->gradient.stops[1].midpoint, 0.5f);
  EXPECT_FLOAT_EQ(fade->gradient.stops[1].offset, 1);

  // The hidden colour and the unnamed gradient wait for their first reference.
  const std::size_t before = im.swatches.size();
  // Looking up a reference can add a swatch, so the call changes the importer. The invisible
  // colour is listed under its CMYK values and not as Hidden.
  EXPECT_EQ(im.swatch_ref("Color/hidden"), "C=10 M=20 Y=30 K=40");
  EXPECT_EQ(im.swatch_ref("Gradient/anon"), "Gradient");
  // The colour with too few components falls back to [None] and adds nothing, which is why the
  // count below grows by two and not three.
  EXPECT_EQ(im.swatch_ref("Color/two"), "[None]");
  EXPECT_EQ(im.swatches.size(), before + 2);
}

TEST(IdmlColours, KeepsNamesApartAndOrdersByColourGroups) {
  Importer im = importer();
  Swatch red;
  red.name = "Red";
  red.value = SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Process};
  // Added before the count is taken, so this Red is left out of the list below but still occupies
  // its name.
  im.swatches.push_back(red);
  const std::size_t base = im.swatches.size();
  // Two colours are both called Red, and the groups list them in the reverse of their order in the
  // file. That separates naming by group order from naming by file order.
  im.graphics(elements(
      "<Color Self='Color/r1' Space='RGB' ColorValue='255 0 0' Name='Red'/>"
      "<Color Self='Color/r2' Space='RGB' ColorValue='200 0 0' Name='Red'/>"
      "<Color Self='Color/blue' Space='RGB' ColorValue='0 0 255' Name='Blue'/>"
      "<Tint Self='Tint/t' BaseColor='Color/r2' TintValue='50'/>"
      "<ColorGroup Self='ColorGroup/root' Name='[Root Color Group]' IsRootColorGroup='true'>"
      "<ColorGroupSwatch Self='a' SwatchItemRef='Tint/t'/><ColorGroupSwatch Self='b' SwatchItemRef='Color/r2'/></ColorGroup>"
      "<ColorGroup Self='ColorGroup/brand' Name=''>"
      "<ColorGroupSwatch Self='c' SwatchItemRef='Color/r1'/><ColorGroupSwatch Self='d' SwatchItemRef='Color/none'/></ColorGroup>"));
  // Group members come first, in group order, and Blue, which is in no group, comes last. Names
  // are handed out in that order too: Red is taken, so r2 becomes Red 2 and r1 Red 3, even though
  // r1 has the same value as the existing Red.
  EXPECT_EQ(names_from(im.swatches, base), (std::vector<std::string>{"Red 50%", "Red 2", "Red 3", "Blue"}));
  // The tint follows its own base under the name it was given, not the other Red.
  EXPECT_EQ(swatch_named(im, "Red 50%")->value, (SwatchValue::Tint{"Red 2", 0.5f}));
  // A reference has to give the name assigned on import, not the Name attribute, or it would point
  // at the Red that was there first.
  EXPECT_EQ(im.swatch_ref("Color/r1"), "Red 3");
  // The root group affects the order but does not become a colour group itself. The other one is
  // kept despite its empty name, and its Color/none entry is left out.
  ASSERT_EQ(im.color_groups.size(), 1u);
  EXPECT_EQ(im.color_groups[0].name, "");
  EXPECT_EQ(im.color_groups[0].swatches, std::vector<std::string>{"Red 3"});
}

TEST(IdmlColours, ReadsStrokeStylesAndInks) {
  Importer im = importer();
  im.graphics(elements(
      "<StripedStrokeStyle Self='s' Name='Bands' StripeArray='0 33 67 100 5'/>"
      "<DashedStrokeStyle Self='d' Name='Dashes' DashArray='4 2'/>"
      "<DottedStrokeStyle Name='No self'/>"
      "<Ink Name='Process Cyan' ConvertToProcess='true'/>"
      "<Ink Name='$ID/Something' ConvertToProcess='true'/>"
      "<Ink Name='PANTONE 123' ConvertToProcess='true' AliasInkName='PANTONE 124'/>"
      "<Ink Name='Gold' AliasInkName='Gold'/>"));
  // The dotted style has no Self and is skipped, leaving the striped and dashed ones in file
  // order.
  ASSERT_EQ(im.stroke_styles.size(), 2u);
  EXPECT_EQ(im.stroke_styles[0].name, "Bands");
  const auto* bands = im.stroke_styles[0].kind.get_if<StrokeType::Stripes>();
  ASSERT_TRUE(bands);
  // The numbers are read as pairs of start and end in percent: 0 33 and 67 100 make two bands, and
  // the unpaired 5 at the end is dropped.
  ASSERT_EQ(bands->bands.size(), 2u);
  EXPECT_DOUBLE_EQ(bands->bands[0].start, 0);
  // Width is end minus start, so 67 to 100 also gives 0.33. Both are stored as fractions of the
  // whole.
  EXPECT_DOUBLE_EQ(bands->bands[0].width, 0.33);
  EXPECT_DOUBLE_EQ(bands->bands[1].start, 0.67);
  EXPECT_DOUBLE_EQ(bands->bands[1].width, 0.33);
  // Dash lengths are kept as written, without the percent scaling that stripes get.
  EXPECT_EQ(im.stroke_styles[1].kind, StrokeType(StrokeType::Dashed{{4, 2}}));
  // Process Cyan and the $ID/ name ask for conversion too, yet neither is listed.
  EXPECT_EQ(im.inks.to_process, std::vector<std::string>{"PANTONE 123"});
  // Gold names itself as its alias, which means nothing, so no pair is stored for it.
  EXPECT_EQ(im.inks.aliases, (std::vector<std::pair<std::string, std::string>>{{"PANTONE 123", "PANTONE 124"}}));
}

TEST(IdmlStyles, ReadsStylesGroupsChainsAndConditions) {
  Importer im = importer();
  // The fragment contains a forward reference, nested groups, names with colons, a BasedOn padded
  // with spaces and a style outside the root group.
  im.styles_of(elements(
      "<Condition Self='Condition/a' Name='Print' Visible='False'/>"
      "<Condition Self='Condition/b' Name='Web' Visible='false' IndicatorColor='300 x 20 -4'/>"
      "<Condition Self='Condition/c' Name='Two' IndicatorColor='1 2'/>"
      "<NumberingList Self='n1' Name='$ID/[Default]'/>"
      "<NumberingList Self='n2' Name='Steps' ContinueNumbersAcrossStories='true'/>"
      "<NumberingList Self='n3' Name='Steps'/>"
      "<ParagraphStyle Self='ParagraphStyle/Outside' Name='Outside'/>"
      "<RootParagraphStyleGroup>"
      "<ParagraphStyle Self='ParagraphStyle/$ID/[No paragraph style]' Name='$ID/[No paragraph style]' PointSize='9'/>"
      "<ParagraphStyle Self='ParagraphStyle/$ID/NormalParagraphStyle' Name='$ID/NormalParagraphStyle' NextStyle='ParagraphStyle/$ID/NormalParagraphStyle'>"
      "<Properties><BasedOn type='object'>ParagraphStyle/$ID/[No paragraph style]</BasedOn></Properties></ParagraphStyle>"
      "<ParagraphStyleGroup Self='g1' Name='A'><ParagraphStyleGroup Self='g2' Name='A:B'>"
      "<ParagraphStyle Self='ParagraphStyle/A%3aB%3aC' Name='A:B:C' NextStyle='ParagraphStyle/Later' SpaceBefore='4'>"
      "<Properties><BasedOn type='object'> ParagraphStyle/Later </BasedOn></Properties></ParagraphStyle>"
      "</ParagraphStyleGroup></ParagraphStyleGroup>"
      "<ParagraphStyle Self='ParagraphStyle/Later' Name='Later Style'/>"
      "</RootParagraphStyleGroup>"
      "<RootCharacterStyleGroup>"
      "<CharacterStyle Self='CharacterStyle/$ID/[No character style]' Name='$ID/[No character style]'/>"
      "<CharacterStyle Self='CharacterStyle/Em' Name='Em' FontStyle='Italic'>"
      "<Properties><BasedOn type='object'>CharacterStyle/$ID/[No character style]</BasedOn></Properties></CharacterStyle>"
      "</RootCharacterStyleGroup>"));

  ASSERT_EQ(im.conditions.size(), 3u);
  EXPECT_TRUE(im.conditions[0].visible);  // only "false" hides
  // The default indicator colour, used when the attribute is absent and also when it has fewer
  // than three numbers, as with 1 2 below.
  EXPECT_EQ(im.conditions[0].color, (Rgb8{79, 153, 255}));
  EXPECT_FALSE(im.conditions[1].visible);
  // From 300 x 20 -4: the x is skipped, 300 is limited to 255 and -4 to 0.
  EXPECT_EQ(im.conditions[1].color, (Rgb8{255, 20, 0}));
  EXPECT_EQ(im.conditions[2].color, (Rgb8{79, 153, 255}));
  EXPECT_EQ(im.condition_names.at("Condition/b"), "Web");
  // The [Default] list is left out, and the second Steps is a duplicate. The first one wins, so
  // its continue flag stays true.
  ASSERT_EQ(im.numbered_lists.size(), 1u);
  EXPECT_EQ(im.numbered_lists[0], (NumberedList{"Steps", true}));

  const auto& para = im.styles.paragraph;
  ASSERT_EQ(para.size(), 4u);  // the two built-in ones replaced in place, two appended
  EXPECT_EQ(para[0].name, "[No Paragraph Style]");
  EXPECT_EQ(para[0].based_on, std::nullopt);
  // Character attributes on a paragraph style go to its character part, while SpaceBefore further
  // down goes to the paragraph part.
  EXPECT_EQ(para[0].chars->size, 9.0);
  EXPECT_EQ(para[1].name, "[Basic Paragraph]");
  EXPECT_EQ(para[1].based_on, "[No Paragraph Style]");
  EXPECT_EQ(para[1].next_style, std::nullopt);  // names itself
  // Colons that separate groups in the file become slashes in the model.
  EXPECT_EQ(para[2].name, "A/B/C");
  // The parent comes later in the file, so references cannot be resolved by looking just at the
  // styles read so far. The spaces around the BasedOn text are trimmed.
  EXPECT_EQ(para[2].based_on, "Later Style");  // defined after it
  EXPECT_EQ(para[2].next_style, "Later Style");
  EXPECT_EQ(para[2].para->space_before, 4.0);
  EXPECT_EQ(para[3].name, "Later Style");
  // Styles are collected from inside the root group, so one placed beside it is not found.
  EXPECT_EQ(im.styles.para("Outside"), nullptr);

  const auto* em = im.styles.char_style("Em");
  ASSERT_TRUE(em);
  // Being based on [No character style] is the same as having no parent. Paragraph styles differ:
  // [No Paragraph Style] stays as an explicit parent.
  EXPECT_EQ(em->based_on, std::nullopt);
  EXPECT_EQ(em->chars->font_style, "Italic");
  EXPECT_EQ(im.styles.character.front().based_on, std::nullopt);
}

TEST(IdmlStyles, ReadsCellTableAndObjectStyles) {
  Importer im = importer();
  im.styles_of(elements(
      "<RootParagraphStyleGroup><ParagraphStyle Self='ParagraphStyle/Cell Text' Name='Cell Text'/></RootParagraphStyleGroup>"
      "<RootCellStyleGroup><CellStyle Self='CellStyle/$ID/[None]' Name='$ID/[None]'/>"
      "<CellStyle Self='CellStyle/Two' Name='Two' TopInset='-3' LeftInset='2' VerticalJustification='CenterAlign' "
      "AppliedParagraphStyle='ParagraphStyle/Cell Text' FillColor='Color/Black' FillTint='-1'/>"
      "<CellStyle Self='CellStyle/Four' Name='Four' TopInset='1' LeftInset='2' BottomInset='3' RightInset='4' "
      "AppliedParagraphStyle='ParagraphStyle/$ID/[No paragraph style]' TopEdgeStrokeWeight='2' LeftEdgeStrokeWeight='0.5'>"
      "<Properties><BasedOn type='object'>CellStyle/Two</BasedOn></Properties></CellStyle>"
      "</RootCellStyleGroup>"
      "<RootTableStyleGroup><TableStyle Self='TableStyle/Grid' Name='Grid' HeaderRegionCellStyle='n' "
      "BodyRegionCellStyle='CellStyle/Four' HeaderRegionSameAsBodyRegion='true' SpaceBefore='6' "
      "TopBorderStrokeWeight='3' StartRowFillCount='2'/></RootTableStyleGroup>"
      "<RootObjectStyleGroup>"
      "<ObjectStyle Self='ObjectStyle/Off' Name='Off' EnableFill='false' FillColor='Color/Black'/>"
      "<ObjectStyle Self='ObjectStyle/On' Name='On' FillColor='Color/Black' FillTint='-1' StrokeWeight='2' "
      "AppliedParagraphStyle='ParagraphStyle/Cell Text'>"
      "<Properties><BasedOn type='object'>ObjectStyle/On</BasedOn></Properties></ObjectStyle>"
      "<ObjectStyle Self='ObjectStyle/Framed' Name='Framed' EnableStroke='true' StrokeWeight='2' EnableTextFrameGeneralOptions='true'>"
      "<Properties><BasedOn type='object'>ObjectStyle/Off</BasedOn></Properties>"
      "<TextFramePreference TextColumnCount='3'><Properties><ColumnRuleStrokeColor type='object'>Color/Paper</ColumnRuleStrokeColor></Properties></TextFramePreference>"
      "</ObjectStyle></RootObjectStyleGroup>"));

  // Gives nullptr for an unknown name, which the assertions rely on. The pointer goes into the
  // vector itself and is valid as long as no styles are added.
  const auto cell = [&](std::string_view name) {
    const auto it = std::find_if(im.styles.cell.begin(), im.styles.cell.end(), [&](const auto& s) { return s.name == name; });
    return it == im.styles.cell.end() ? nullptr : &*it;
  };
  const auto* two = cell("Two");
  ASSERT_TRUE(two);
  // The file gives no BasedOn, so the built-in style becomes the parent.
  EXPECT_EQ(two->based_on, "[None]");
  // The plain insets need all four sides. Two sets top and left alone, so its values go to the
  // per-side overrides, where an unset side can still come from the parent.
  EXPECT_EQ(two->insets, std::nullopt);
  // The order is top, left, bottom, right. The negative top inset of -3 is raised to 0.
  EXPECT_EQ(two->inset_overrides, (std::array<std::optional<double>, 4>{0.0, 2.0, std::nullopt, std::nullopt}));
  EXPECT_EQ(two->vj, VerticalJustification::center);
  EXPECT_EQ(two->paragraph_style, "Cell Text");
  EXPECT_EQ(two->fill, "[Black]");
  // A tint of -1 means none was given and is read as full strength, not limited to 0.
  EXPECT_EQ(two->fill_tint, 1.0f);
  const auto* four = cell("Four");
  ASSERT_TRUE(four);
  EXPECT_EQ(four->based_on, "Two");
  EXPECT_EQ(four->insets, (std::array<double, 4>{1, 2, 3, 4}));
  // Applying [No paragraph style] counts as applying none.
  EXPECT_EQ(four->paragraph_style, std::nullopt);
  // Edges that differ stay apart, each with what it sets.
  EXPECT_EQ(four->stroke, std::nullopt);
  // Edges use the same order as insets, so 0 is the top and 1 the left.
  EXPECT_EQ(four->strokes[0].weight, 2.0);
  EXPECT_EQ(four->strokes[1].weight, 0.5);
  ASSERT_TRUE(cell("[None]"));
  EXPECT_EQ(cell("[None]")->based_on, std::nullopt);

  const auto grid = std::find_if(im.styles.table.begin(), im.styles.table.end(), [](const auto& s) { return s.name == "Grid"; });
  ASSERT_NE(grid, im.styles.table.end());
  EXPECT_EQ(grid->based_on, "[No table style]");
  // The bare reference n stands for the [None] cell style, which differs from the missing footer
  // attribute two lines down: that one stays unset.
  EXPECT_EQ(grid->header, "[None]");
  EXPECT_EQ(grid->body, "Four");
  EXPECT_EQ(grid->footer, std::nullopt);
  EXPECT_EQ(grid->header_same_as_body, true);
  EXPECT_EQ(grid->space_before, 6.0);
  // One border given on its own goes to its side, and the shared border stays empty, as with the
  // cell edges above.
  EXPECT_EQ(grid->borders[0].weight, 3.0);
  EXPECT_EQ(grid->border, std::nullopt);

  const auto object = [&](std::string_view name) {
    const auto it = std::find_if(im.styles.object.begin(), im.styles.object.end(), [&](const auto& s) { return s.name == name; });
    return it == im.styles.object.end() ? nullptr : &*it;
  };
  // Checked together up front because the lines below dereference the results directly.
  ASSERT_TRUE(object("Off") && object("On") && object("Framed"));
  // EnableFill set to false wins over the FillColor that is present.
  EXPECT_EQ(object("Off")->fill, std::nullopt);
  EXPECT_EQ(object("On")->fill, Fill::with_swatch("[Black]"));
  EXPECT_EQ(object("On")->based_on, std::nullopt);  // itself
  EXPECT_EQ(object("On")->stroke, std::nullopt);     // no StrokeColor, no switch
  EXPECT_EQ(object("On")->paragraph_style, "Cell Text");
  const auto* framed = object("Framed");
  EXPECT_EQ(framed->based_on, "Off");
  ASSERT_TRUE(framed->stroke);
  // EnableStroke set to true is enough to produce a stroke without a StrokeColor, which is the
  // difference from On.
  EXPECT_EQ(framed->stroke->weight, 2);
  ASSERT_TRUE(framed->text_frame);
  EXPECT_EQ(framed->text_frame->columns, 3u);
  // Read from a child element under Properties, not from an attribute like the column count.
  EXPECT_EQ(framed->text_frame->column_rule_color, "[Paper]");
}

TEST(IdmlStyles, ChainsOfObjectStylesStopAtLoopsAndAtSixteen) {
  Importer im = importer();
  std::string body = "<RootObjectStyleGroup><ObjectStyle Self='ObjectStyle/$ID/[None]' Name='$ID/[None]'/>"
                     "<ObjectStyle Self='ObjectStyle/x' Name='x'><Properties><BasedOn type='object'>y</BasedOn></Properties></ObjectStyle>"
                     "<ObjectStyle Self='ObjectStyle/y' Name='y'><Properties><BasedOn type='object'>ObjectStyle/x</BasedOn></Properties></ObjectStyle>";
  // Builds s0 to s19, each based on the next. That is longer than the limit, and the last one
  // names s20, which does not exist.
  for (int i = 0; i < 20; ++i) {
    body += "<ObjectStyle Self='ObjectStyle/s" + std::to_string(i) + "' Name='s" + std::to_string(i) +
            "'><Properties><BasedOn type='object'>s" + std::to_string(i + 1) + "</BasedOn></Properties></ObjectStyle>";
  }
  im.styles_of(elements(body + "</RootObjectStyleGroup>"));
  // x, y and then [None]: the return to x ends the walk, and [None] is still added at the end.
  EXPECT_EQ(im.object_style_chain(element("<Rectangle AppliedObjectStyle='ObjectStyle/x'/>")).size(), 3u);
  // Sixteen styles, s0 to s15, plus [None], which does not count towards the limit.
  EXPECT_EQ(im.object_style_chain(element("<Rectangle AppliedObjectStyle='ObjectStyle/s0'/>")).size(), 17u);
  // An item without an applied style still gets [None].
  EXPECT_EQ(im.object_style_chain(element("<Rectangle/>")).size(), 1u);
}

TEST(IdmlStyles, NestedStylesStopTheInheritedDropCapStyle) {
  using attrs::NestedStyle;
  // Leaves out whatever is not asked for, so an unset drop-cap style is nullopt and means
  // inherited. One default NestedStyle is enough to count as having nested styles.
  const auto style = [](std::string name, std::optional<std::string> based, bool nested, std::optional<std::string> cap) {
    styles::ParagraphStyle s;
    s.name = std::move(name);
    s.based_on = std::move(based);
    if (nested) s.para.edit().nested_styles = std::vector<NestedStyle>{NestedStyle{}};
    if (cap) s.para.edit().drop_cap_style = *cap;
    return s;
  };
  const struct Case {
    const char* name;
    std::vector<styles::ParagraphStyle> styles;
    // In the same order as the styles. The value [None] is an explicit setting that blocks the
    // parent's drop-cap style, while nullopt leaves the style unset.
    std::vector<std::optional<std::string>> want;  // the drop-cap style of each, after
  } cases[] = {
      {"nested only under a drop cap",
       {style("A", {}, false, "Cap"), style("B", "A", true, {})},
       {"Cap", "[None]"}},
      {"its own drop cap", {style("A", {}, false, "Cap"), style("B", "A", true, "Own")}, {"Cap", "Own"}},
      {"no nested styles", {style("A", {}, false, "Cap"), style("B", "A", false, {})}, {"Cap", std::nullopt}},
      {"the drop cap is looked at first",
       {style("A", {}, true, "Cap"), style("B", "A", true, {})},
       {"Cap", "[None]"}},
      {"the walk stops at nested styles",
       {style("C", {}, false, "Cap"), style("A", "C", true, {}), style("B", "A", true, {})},
       {"Cap", "[None]", std::nullopt}},
      {"a loop", {style("A", "B", false, {}), style("B", "A", true, {})}, {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    Importer im = importer();
    im.styles.paragraph = c.styles;
    // For a style with nested styles and no drop-cap style of its own, the parents are searched.
    // If Cap turns up, the style gets [None]. With C, A and B in a row, the search from B ends at
    // A, whose nested styles hide the Cap of C, so B stays unset. A loop ends without a result.
    im.clear_inherited_drop_cap_styles();
    for (std::size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(im.styles.paragraph[i].para->drop_cap_style, c.want[i]) << c.name << " " << im.styles.paragraph[i].name;
  }

  // A story's paragraphs the same way, by their own attributes over their style.
  styles::Styles st;
  st.paragraph = {style("A", {}, false, "Cap")};
  Story story = Story::with_text(StoryId{1}, "one\ntwo\nthree", ParaFormat{});
  // The paragraphs are edited in a separate vector and assigned back below. Without that
  // assignment the story would keep its old ones.
  std::vector<ParaFormat> paras = story.paras.get().to_vector();
  for (ParaFormat& p : paras) p.style = "A";
  // The three paragraphs cover nested styles alone, nested styles with an own drop-cap style, and
  // neither, all under a style that sets Cap.
  paras[0].para.edit().nested_styles = std::vector<NestedStyle>{NestedStyle{}};
  paras[1].para.edit().nested_styles = std::vector<NestedStyle>{NestedStyle{}};
  paras[1].para.edit().drop_cap_style = "Own";
  story.paras = paras;
  std::map<StoryId, Story> stories;
  // The map holds its own copy of the story, so the results have to be read from the map and not
  // from the local variable.
  stories.emplace(StoryId{1}, story);
  import::clear_story_drop_cap_styles(st, stories);
  const auto& after = stories.at(StoryId{1}).paras.get();
  EXPECT_EQ(after[0].para->drop_cap_style, "[None]");
  EXPECT_EQ(after[1].para->drop_cap_style, "Own");
  // Without nested styles there is nothing to block, so the paragraph goes on inheriting Cap from
  // its style.
  EXPECT_EQ(after[2].para->drop_cap_style, std::nullopt);
}

}  // namespace
}  // namespace qv::idml
