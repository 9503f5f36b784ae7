/*
 * Checks the reading of paragraph and character attributes in two ways. Two tables of small XML
 * elements pin down single rules: each row is read by an importer with a few known names and
 * compared with a complete expected attribute set. A round trip then exports a document full of
 * styles, swatches and overrides, imports the bytes and compares the parts that should survive.
 * The tables catch a wrong reading of the package's spelling, while the round trip catches export
 * and import disagreeing with one another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/json_write.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/new_document.hpp"
#include "idml/export.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using namespace attrs;
using testing::element;
using testing::importer;

// Turns an attribute set into compact JSON for failure messages and for the run comparison in the
// round trip. A set that can't be written gives "?", so building a message never depends on the
// serializer succeeding.
template <typename Set>
std::string shown(const Set& set) {
  auto text = json::to_compact(set.serialize());
  return text ? *text : std::string("?");
}

// An importer that knows one character style, one condition and one kinsoku set, as the style and
// preference passes leave them.
Importer known() {
  Importer im = importer();
  // The maps go from the reference used in the XML to the name stored in the attributes, so a case
  // that refers to CharacterStyle/c1 must come out as "Initial".
  im.char_style_names = {{"CharacterStyle/c1", "Initial"}};
  // Condition/none is left out of this map; the character cases use it as a reference that
  // resolves to nothing.
  im.condition_names = {{"Condition/k1", "Print"}};
  // The case for a kinsoku set of the package builds this same value again, so a change here must
  // be made there too.
  Kinsoku own;
  own.name = "Own";
  own.no_start = "!";
  im.kinsoku_sets = {{"KinsokuTable/Own", own}};
  return im;
}

// Each case starts from an empty ParaAttrFields and its function sets just what the XML should
// produce. Since whole sets are compared, a case also fails when the importer sets a field that it
// should have left unset. An empty function therefore means that the attribute is ignored.
TEST(IdmlParaAttrs, ReadsEachAttributeByItsRule) {
  const struct Case {
    const char* name;
    std::string xml;
    void (*want)(ParaAttrFields&);
  } cases[] = {
      {"nothing", "<P Self='p' Name='x'/>", [](ParaAttrFields&) {}},
      {"word spacing and hyphen weight", "<P MinimumWordSpacing='80' HyphenWeight='5'/>",
       [](ParaAttrFields& f) {
         // The two attributes have different scales: word spacing is a percentage, so 80 becomes
         // 0.8, while the hyphen weight counts in tenths, so 5 becomes 0.5.
         f.word_space_min = 0.8;
         f.hyph_weight = 0.5;
       }},
      {"counts clamp", "<P DropCapLines='-2' KeepFirstLines='5000000000'/>",
       [](ParaAttrFields& f) {
         // Out-of-range counts are clamped, not dropped: -2 becomes 0, and 5000000000 becomes the
         // largest 32-bit value.
         f.drop_cap_lines = 0;
         f.keep_first = 4294967295u;
       }},
      {"drop cap detail 3", "<P DropcapDetail='3'/>",
       [](ParaAttrFields& f) {
         // The detail number is a pair of bits: 1 is left alignment and 2 is scaling for
         // descenders, so 3 turns both on.
         f.drop_cap_align_left = true;
         f.drop_cap_scale_descenders = true;
       }},
      {"drop cap detail 2", "<P DropcapDetail='2'/>",
       [](ParaAttrFields& f) {
         // With 2 the low bit is clear, and that sets the alignment to false instead of leaving it
         // unset. The -1 of the next case is not taken as bits at all and leaves both fields
         // unset.
         f.drop_cap_align_left = false;
         f.drop_cap_scale_descenders = true;
       }},
      {"drop cap detail -1", "<P DropcapDetail='-1'/>", [](ParaAttrFields&) {}},
      {"split columns, no count", "<P SpanColumnType='SplitColumns'/>",
       [](ParaAttrFields& f) { f.span_columns = SpanColumns::split(2); }},
      {"split columns, 4", "<P SpanColumnType='SplitColumns' SpanSplitColumnCount='4'/>",
       [](ParaAttrFields& f) { f.span_columns = SpanColumns::split(4); }},
      {"span columns, no count", "<P SpanColumnType='SpanColumns'/>",
       [](ParaAttrFields& f) { f.span_columns = SpanColumns::span(0); }},
      {"numbering restarts at 1", "<P NumberingContinue='false' NumberingStartAt='0'/>",
       [](ParaAttrFields& f) { f.start_at = std::optional<std::uint32_t>(1); }},
      {"numbering continues without a start", "<P NumberingContinue='false'/>",
       [](ParaAttrFields& f) { f.start_at = std::optional<std::uint32_t>(); }},
      {"default list", "<P AppliedNumberingList='NumberingList/$ID/[Default]'/>",
       [](ParaAttrFields& f) { f.list_name = ""; }},
      {"named list", "<P AppliedNumberingList='NumberingList/Steps%3a1'/>",
       [](ParaAttrFields& f) { f.list_name = "Steps:1"; }},
      {"glyph bullet", "<P><Properties><BulletChar BulletCharacterType='GlyphWithFont' BulletCharacterValue='8226'/></Properties></P>",
       [](ParaAttrFields&) {}},
      {"unicode bullet", "<P><Properties><BulletChar BulletCharacterType='UnicodeOnly' BulletCharacterValue='8226'/></Properties></P>",
       [](ParaAttrFields& f) { f.bullet_char = "\u2022"; }},
      {"surrogate bullet", "<P><Properties><BulletChar BulletCharacterType='UnicodeWithFont' BulletCharacterValue='55296'/></Properties></P>",
       [](ParaAttrFields&) {}},
      {"rule weight only", "<P RuleAboveLineWeight='2'/>",
       [](ParaAttrFields& f) {
         // A single attribute of the family is enough to produce a whole Rule. As RuleAbove itself
         // is absent, the rule is off, and the fields not named here keep the defaults of Rule.
         Rule r;
         r.on = false;
         r.weight = 2;
         f.rule_above = r;
       }},
      {"rule colour without a slash", "<P RuleBelow='true'><Properties><RuleBelowColor type='string'>Red</RuleBelowColor></Properties></P>",
       [](ParaAttrFields& f) {
         // "Red" has no slash and so is not taken as a swatch reference. The rule is still read,
         // with its default colour.
         Rule r;
         r.on = true;
         f.rule_below = r;
       }},
      {"rule of the paper colour, text width", "<P RuleBelow='true' RuleBelowColor='Color/Paper' RuleBelowWidth='TextWidth' RuleBelowTint='-5' RuleBelowOffset='3'/>",
       [](ParaAttrFields& f) {
         // The negative tint is ignored, so the expected rule keeps its default tint. TextWidth is
         // the choice that clears column_width.
         Rule r;
         r.on = true;
         r.color = "[Paper]";
         r.column_width = false;
         r.offset = 3;
         f.rule_below = r;
       }},
      {"tabs", "<P><Properties><TabList type='list'><ListItem type='record'><Alignment type='enumeration'>CharacterAlign</Alignment>"
               "<AlignmentCharacter type='string'>.</AlignmentCharacter><Leader type='string'>. </Leader></ListItem>"
               "<ListItem type='record'><Alignment type='enumeration'>RightAlign</Alignment><Position type='unit'> 72 </Position>"
               "<AlignmentCharacter type='string'>,</AlignmentCharacter></ListItem></TabList></Properties></P>",
       [](ParaAttrFields& f) { f.tabs = std::vector<TabStop>{{0, TabAlign::char_, ". ", ""}, {72, TabAlign::right, "", ","}}; }},
      {"drop cap nested style", "<P><Properties><AllNestedStyles type='list'><ListItem type='record'>"
                                "<AppliedCharacterStyle type='object'>CharacterStyle/c1</AppliedCharacterStyle>"
                                "<Delimiter type='enumeration'>Dropcap</Delimiter><Repetition type='long'>1</Repetition>"
                                "<Inclusive type='boolean'>true</Inclusive></ListItem><ListItem type='record'>"
                                "<Delimiter type='string'>;,</Delimiter><Repetition type='long'>x</Repetition>"
                                "<Inclusive type='boolean'> false </Inclusive></ListItem></AllNestedStyles></Properties></P>",
       [](ParaAttrFields& f) {
         // The fields are the style, inclusive, the repetition and the end condition. In the
         // second entry the unreadable repetition "x" falls back to 1, " false " is read in spite
         // of its spaces, and the delimiter text becomes a set of characters that end the style.
         f.nested_styles = std::vector<NestedStyle>{{"Initial", true, 1, NestedUntil{NestedUntil::Kind::dropcap, {}}},
                                                    {"", false, 1, NestedUntil::any_of(";,")}};  // no style named: none applied
         // A nested style that ends at the drop cap is reported twice, in the list above and here
         // as the style of the drop cap.
         f.drop_cap_style = "Initial";
       }},
      {"empty nested lists", "<P><Properties><AllNestedLineStyles type='list'/><AllGREPStyles type='list'>"
                             "<ListItem type='record'><GrepExpression type='string'> \\d+</GrepExpression>"
                             "<AppliedCharacterStyle type='object'>CharacterStyle/c1</AppliedCharacterStyle></ListItem>"
                             "</AllGREPStyles></Properties></P>",
       [](ParaAttrFields& f) {
         // A list element without items sets an empty list, which differs from an absent element:
         // set and empty can override an inherited list, unset can't.
         f.nested_line_styles = std::vector<NestedLineStyle>{};
         // The space before \d+ is part of the expression, so this text must not be trimmed as
         // numbers and enumerations are.
         f.grep_styles = std::vector<GrepStyle>{{"Initial", " \\d+"}};
       }},
      {"shading offset on one side", "<P ParagraphShadingLeftOffset='3' ParagraphShadingTint='150'/>",
       [](ParaAttrFields& f) {
         // One side sets all four, with 0 for those not given; left is the second. The tint of 150
         // percent is cut to 1.
         f.shading_offsets = attrs::Sides{0, 3, 0, 0};
         f.shading_tint = 1.0f;
       }},
      {"kinsoku nothing", "<P><Properties><KinsokuSet type='enumeration'>Nothing</KinsokuSet></Properties></P>",
       [](ParaAttrFields& f) { f.kinsoku = std::optional<Kinsoku>(Kinsoku{}); }},
      {"kinsoku of the package", "<P KinsokuSet='KinsokuTable/Own'/>",
       [](ParaAttrFields& f) {
         Kinsoku own;
         own.name = "Own";
         own.no_start = "!";
         f.kinsoku = std::optional<Kinsoku>(own);
       }},
      {"kinsoku built in", "<P KinsokuSet='KinsokuTable/$ID/HardKinsoku'/>",
       [](ParaAttrFields& f) { f.kinsoku = Kinsoku::named("HardKinsoku"); }},
      {"kinsoku unknown", "<P KinsokuSet='KinsokuTable/Elsewhere'/>", [](ParaAttrFields&) {}},
      {"single-line composer", "<P Composer='HL Single'/>", [](ParaAttrFields& f) { f.composer = Composer::singleLine; }},
      {"paragraph composer", "<P Composer='Adobe World-Ready Paragraph Composer'/>",
       [](ParaAttrFields& f) { f.composer = Composer::paragraph; }},
      {"alignment and direction", "<P Justification=' CenterAlign ' ParagraphDirection='Sideways' SingleWordJustification='Nowhere'/>",
       [](ParaAttrFields& f) {
         // Spaces around an enumeration value are trimmed. The two unknown values behave
         // differently: an unknown direction reads as left to right, while an unknown single-word
         // justification leaves its field unset.
         f.align = Align::center;
         f.direction = TextDirection::leftToRight;
       }},
      {"grid alignment", "<P GridAlignment='AlignToBaseline' GridAlignFirstLineOnly='true' KinsokuHangType=' None'/>",
       [](ParaAttrFields& f) { f.grid_align = GridAlign::firstLineOnly; }},
      {"balancing", "<P><Properties><BalanceRaggedLines type='enumeration'>NoBalancing</BalanceRaggedLines></Properties></P>",
       [](ParaAttrFields& f) { f.balance_ragged = false; }},
      {"list type", "<P BulletsAndNumberingListType='Elsewise' KashidaWidth='1' ParagraphKashidaWidth='2'/>",
       [](ParaAttrFields& f) {
         // An unknown list type reads as no list. Of the two kashida widths, the 2 of
         // ParagraphKashidaWidth is the one that arrives; the 1 of KashidaWidth has no effect
         // here.
         f.list_type = ListType::none;
         f.paragraph_kashida_width = std::optional<double>(2);
       }},
  };
  for (const Case& c : cases) {
    // A new importer for each case keeps anything that one read leaves behind from reaching the
    // next.
    Importer im = known();
    const ParaAttrs got = im.para_attrs(element(c.xml));
    ParaAttrFields want;
    c.want(want);
    EXPECT_EQ(got, ParaAttrs(want)) << c.name << ": " << shown(got);
  }
}

// Works as the paragraph table does: whole sets are compared, so an unexpected field fails the
// case too. Two cases need arithmetic or order. OTFStylisticSets is a bit mask, so 5 = 1 + 4 means
// sets 1 and 3. The feature list has its own fixed order, with dlig before -calt although the XML
// names them the other way round, and a leading minus marks a feature turned off.
TEST(IdmlCharAttrs, ReadsEachAttributeByItsRule) {
  const struct Case {
    const char* name;
    std::string xml;
    void (*want)(CharAttrFields&);
  } cases[] = {
      {"nothing", "<C Self='c' Name='x'/>", [](CharAttrFields&) {}},
      {"font family cut at a tab", "<C><Properties><AppliedFont type='string'> Minion Pro\tBold</AppliedFont></Properties></C>",
       [](CharAttrFields& f) { f.font_family = "Minion Pro"; }},
      {"font family $ID/", "<C><Properties><AppliedFont type='string'>$ID/</AppliedFont></Properties></C>",
       [](CharAttrFields&) {}},
      {"leading auto", "<C><Properties><Leading type='enumeration'>Auto</Leading></Properties></C>",
       [](CharAttrFields& f) { f.leading = Leading{}; }},
      {"leading 14.4", "<C><Properties><Leading type='unit'>14.4</Leading></Properties></C>",
       [](CharAttrFields& f) { f.leading = Leading::points(14.4); }},
      {"leading unreadable", "<C><Properties><Leading type='unit'>wide</Leading></Properties></C>", [](CharAttrFields&) {}},
      {"optical kerning", "<C KerningMethod='$ID/Optical' KerningValue='-20'/>",
       [](CharAttrFields& f) { f.kerning = Kerning{Kerning::Kind::optical, 0}; }},
      {"manual kerning", "<C KerningValue='-20'/>", [](CharAttrFields& f) { f.kerning = Kerning::manual(-20); }},
      {"kerning too large", "<C KerningValue='1e12'/>", [](CharAttrFields&) {}},
      {"scale and tints", "<C HorizontalScale='90' FillTint='-1' StrokeTint='150'/>",
       [](CharAttrFields& f) {
         // The scale goes from percent to a fraction, 90 to 0.9. Both tints end at 1, the one of
         // 150 by clamping and the one of -1 because a negative fill tint reads as full strength.
         f.h_scale = 0.9;
         f.fill_tint = 1.0f;
         f.stroke_tint = 1.0f;
       }},
      {"automatic underline offset, text colour",
       "<C Underline='true' UnderlineOffset='-9999' UnderlineWeight='0.5'><Properties><UnderlineColor type='string'>Text Color</UnderlineColor></Properties></C>",
       [](CharAttrFields& f) {
         f.underline = true;
         f.underline_offset = std::optional<double>{};  // set, to automatic
         f.underline_weight = std::optional<double>(0.5);
         f.underline_color = "";
       }},
      {"strike-through colour", "<C StrikeThru='true' StrikeThruColor='Color/Paper' StrikeThruTint='50'/>",
       [](CharAttrFields& f) {
         f.strikethrough = true;
         f.strikethrough_color = "[Paper]";
         f.strikethrough_tint = 0.5f;
       }},
      {"aki", "<C LeadingAki='-1' TrailingAki='0'/>",
       [](CharAttrFields& f) {
         // Both fields are set, but to different things: -1 gives a set field that holds no value,
         // while 0 gives a real aki of zero. Merging the two would lose a zero given on purpose.
         f.leading_aki = std::optional<double>();
         f.trailing_aki = std::optional<double>(0);
       }},
      {"warichu lines and jidori", "<C WarichuLines='1' Jidori='20000'/>",
       [](CharAttrFields& f) {
         // Both numbers are brought into range: 1 line is raised to the minimum of 2, and 20000 is
         // lowered to the maximum of 10000.
         f.warichu_lines = 2;
         f.jidori = 10000;
       }},
      {"ruby on without a string", "<C RubyFlag='true'/>", [](CharAttrFields& f) { f.ruby = ""; }},
      {"ruby off", "<C RubyFlag='false' RubyString='x'/>", [](CharAttrFields& f) { f.ruby = ""; }},
      {"ruby string alone", "<C RubyString='x'/>", [](CharAttrFields&) {}},
      {"kenten none", "<C KentenKind='None'/>",
       [](CharAttrFields& f) {
         f.kenten = false;
         f.kenten_character = "";
       }},
      {"kenten custom", "<C KentenKind='Custom' KentenCustomCharacter='*'/>",
       [](CharAttrFields& f) {
         f.kenten = true;
         f.kenten_character = "*";
       }},
      {"figure style alone", "<C OTFFigureStyle='TabularLining'/>",
       [](CharAttrFields& f) {
         // The expected list is built with the helper from the OTF code, so this case follows its
         // choice of feature tags and checks just that the importer maps TabularLining to that
         // figure style.
         std::vector<std::string> list;
         otf::set_figures(list, "tabularLining");
         f.otf_features = list;
       }},
      {"stylistic sets 1 and 3", "<C OTFStylisticSets='5'/>",
       [](CharAttrFields& f) { f.otf_features = std::vector<std::string>{"ss01", "ss03"}; }},
      {"features in order", "<C OTFContextualAlternate='false' OTFDiscretionaryLigature='true'/>",
       [](CharAttrFields& f) { f.otf_features = std::vector<std::string>{"dlig", "-calt"}; }},
      {"one known condition", "<C AppliedConditions=' Condition/k1 Condition/none '/>",
       [](CharAttrFields& f) { f.conditions = std::vector<std::string>{"Print"}; }},
      {"only undefined conditions", "<C AppliedConditions='Condition/none'/>", [](CharAttrFields&) {}},
      {"alignment not trimmed, capitals trimmed", "<C CharacterAlignment=' AlignEmTop' Capitalization=' AllCaps '/>",
       [](CharAttrFields& f) { f.capitalization = Capitalization::allCaps; }},
      {"language", "<C><Properties><AppliedLanguage type='object'>$ID/English: USA</AppliedLanguage></Properties></C>",
       [](CharAttrFields& f) { f.language = "English: USA"; }},
      {"direction and kashidas", "<C CharacterDirection='RightToLeftDirection' Kashidas='KashidasOff' XOffsetDiacritic='2'/>",
       [](CharAttrFields& f) {
         // The direction and the kashida switch are enumerations in the package; the diacritic
         // offset is a plain number that is taken over unscaled.
         f.character_direction = CharacterDirection::rightToLeft;
         f.allow_kashidas = false;
         f.diacritic_x_offset = 2.0;
       }},
      {"fill of an unknown swatch", "<C FillColor=' Color/Nowhere '/>", [](CharAttrFields& f) { f.fill = "[None]"; }},
  };
  for (const Case& c : cases) {
    Importer im = known();
    const CharAttrs got = im.char_attrs(element(c.xml));
    CharAttrFields want;
    c.want(want);
    EXPECT_EQ(got, CharAttrs(want)) << c.name << ": " << shown(got);
  }
}

}  // namespace
}  // namespace qv::idml

namespace qv::idml {
namespace {

using namespace attrs;

// Builds the input of the round trip. Things refer to each other by name here: the tint to its
// base swatch, the styles to swatches, the condition, the list and each other, and the text to
// both styles. Renaming one means renaming its uses as well.
Document styled_document() {
  NewDocument nd;
  nd.title = "Styled";
  Document doc = Document::new_(nd);
  Swatch sky;
  sky.name = "Sky";
  sky.value = SwatchValue::Color{Color::rgb(0, 0.5f, 1), ColorType::Process};
  Swatch rubine;
  rubine.name = "Rubine";
  rubine.value = SwatchValue::Color{Color::cmyk(0, 1, 0, 0), ColorType::Spot};
  Swatch half;
  half.name = "Rubine 50%";
  // A tint holds the name of its base and a fraction, so the export has to keep the link to Rubine
  // and not just the resulting colour.
  half.value = SwatchValue::Tint{"Rubine", 0.5f};
  doc.swatches.insert(doc.swatches.end(), {sky, rubine, half});
  doc.conditions.push_back(Condition{"Print", Rgb8{255, 0, 0}, false});

  styles::CharacterStyle em;
  em.name = "Type/Em";
  // This reference points into em, which is copied into the document further down. Edits through
  // it must come before that push_back, or they miss the document's copy.
  CharAttrFields& c = em.chars.edit();
  c.font_family = "Source Sans 3";
  c.font_style = "Bold";
  c.size = 11;
  c.leading = Leading::points(14);
  c.kerning = Kerning{Kerning::Kind::optical, 0};
  c.tracking = 20;
  // Stored as a fraction, although the package writes a percentage: 0.9 has to leave as 90 and
  // return as exactly 0.9 for the equality check to pass.
  c.h_scale = 0.9;
  c.baseline_shift = 2;
  c.skew = 10;
  c.fill = "Sky";
  c.fill_tint = 0.5f;
  c.stroke = "[Black]";
  c.capitalization = Capitalization::smallCaps;
  c.position = Position::superscript;
  c.underline = true;
  // These fields are optionals inside optionals: the outer one says whether the style sets the
  // value, the inner one whether it is a number or automatic.
  c.underline_weight = std::optional<double>(0.5);
  c.underline_offset = std::optional<double>(1);
  c.underline_color = "Rubine 50%";
  c.strikethrough = true;
  c.ligatures = false;
  // Written in the order in which the importer rebuilds the list, since the comparison of vectors
  // depends on order.
  c.otf_features = std::vector<std::string>{"dlig", "-calt"};
  c.no_break = true;
  c.language = "English: UK";
  c.conditions = std::vector<std::string>{"Print"};
  c.leading_aki = std::optional<double>(2);
  doc.styles_mut().character.push_back(em);

  styles::ParagraphStyle body;
  body.name = "Heads/Body";
  body.based_on = std::string(styles::basic_paragraph);
  body.next_style = "Heads/Body";  // itself: read back as none
  ParaAttrFields& p = body.para.edit();
  p.align = Align::center;
  p.left_indent = 12;
  p.space_before = 6;
  p.drop_cap_lines = 3;
  p.drop_cap_chars = 1;
  p.hyphenate = false;
  p.hyph_min_word = 6;
  p.hyph_weight = 0.5;
  p.word_space_min = 0.75;
  p.auto_leading = 1.2;
  p.keep_with_next = 2;
  p.keep_lines_together = true;
  p.start_paragraph = StartParagraph::nextPage;
  p.span_columns = SpanColumns::span(2);
  // The values go in by position, starting with on, weight, colour and tint, so a change in the
  // order of Rule's fields would change this rule without an error where the types still convert.
  p.rule_above = Rule{true, 2, "Sky", 0.5f, false, 3, 1, 2};
  p.tabs = std::vector<TabStop>{{72, TabAlign::right, ".", ""}, {144, TabAlign::char_, "", ","}};
  p.list_type = ListType::bullets;
  p.bullet_char = "\u2023";
  p.list_separator = "\t";          // a tab, not the caret code the package holds it as
  // Two conventions meet in one string: the caret code for the number must return untouched, while
  // the real tab at the end must return as a tab.
  p.number_expression = "^#.\t";
  p.list_name = "Steps";
  // The outer optional says that the paragraph restarts its numbering, the inner one holds the
  // start, here 5.
  p.start_at = std::optional<std::uint32_t>(5);
  p.nested_styles = std::vector<NestedStyle>{{"Type/Em", false, 2, NestedUntil{}}};
  p.grep_styles = std::vector<GrepStyle>{{"Type/Em", "\\d+"}};
  p.shading_on = true;
  p.shading_color = "Sky";
  // Four different values, here and in the border weights, make swapped sides show up as a
  // difference.
  p.shading_offsets = attrs::Sides{1, 2, 3, 4};
  p.border_weights = attrs::Sides{0.5, 1, 1.5, 2};
  p.direction = TextDirection::rightToLeft;
  p.kinsoku_hang = KinsokuHang::regular;
  p.grid_align = GridAlign::allLines;
  p.composer = Composer::singleLine;
  p.balance_ragged = true;
  // Character attributes of the paragraph style are held apart from its paragraph attributes, and
  // the test compares them separately.
  body.chars.edit().fill = "Rubine";
  doc.styles_mut().paragraph.push_back(body);
  doc.settings.lists.push_back(NumberedList{"Steps", true});

  ParaFormat para;
  para.style = "Heads/Body";
  // Set on the paragraph and not on its style, so the test can tell whether a local override stays
  // local.
  para.para.edit().right_indent = 4;
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id, "Plain and styled", para);
  EXPECT_TRUE(frame);
  // The range is half open: in "Plain and styled" position 10 is the "s" of "styled" and 16 is the
  // end of the text, which leaves the first ten characters outside the character style.
  doc.story_mut(frame->second)->format_chars(10, 16, [](CharFormat& f) {
    f.style = "Type/Em";
    // The style tracks by 20, so -10 has to come back as an override of the run and must not be
    // folded into the style.
    f.over.edit().tracking = -10;
    f.over.edit().underline_weight = std::optional<double>{};  // automatic, set over the style's 0.5
  });
  // The document must be consistent before the export, so that a bad reference in this setup is
  // reported here and not as a failed comparison later.
  EXPECT_TRUE(doc.check());
  return doc;
}

// The export and the import must succeed before anything is compared, hence the ASSERT checks; the
// EXPECT checks after them let one run report several differences.
TEST(IdmlAttrs, ReadsBackWhatTheExportWrites) {
  const Document doc = styled_document();
  auto bytes = export_idml_with(doc, true);
  ASSERT_TRUE(bytes) << bytes.error();
  auto back = testing::import_bytes(*bytes);
  ASSERT_TRUE(back) << back.error().display();
  const Document& got = back->document;

  // Swatches are looked up by name, so neither their order nor further swatches in the imported
  // document matter.
  for (std::string_view name : {"Sky", "Rubine", "Rubine 50%"}) {
    const Swatch* want = testing::swatch_named(doc.swatches, name);
    const Swatch* have = testing::swatch_named(got.swatches, name);
    ASSERT_TRUE(have) << name;
    EXPECT_EQ(have->value, want->value) << name;
    EXPECT_EQ(have->named, want->named) << name;
  }
  // The size is asserted before the element is used, because indexing an empty vector is
  // undefined.
  ASSERT_EQ(got.conditions.size(), 1u);
  EXPECT_EQ(got.conditions[0], doc.conditions[0]);
  ASSERT_EQ(got.settings.lists.size(), 1u);
  EXPECT_EQ(got.settings.lists[0], doc.settings.lists[0]);

  const auto* em = got.styles->char_style("Type/Em");
  ASSERT_TRUE(em);
  // Whole attribute sets are compared, so a field that is lost, altered or added on the way fails
  // here, and the message shows what was read.
  EXPECT_EQ(em->chars, doc.styles->char_style("Type/Em")->chars) << shown(em->chars);
  const auto* body = got.styles->para("Heads/Body");
  ASSERT_TRUE(body);
  const auto* body_want = doc.styles->para("Heads/Body");
  EXPECT_EQ(body->based_on, body_want->based_on);
  // The style named itself as the next one, which the import gives back as no next style; the
  // original value can't serve as the expectation.
  EXPECT_EQ(body->next_style, std::nullopt);
  EXPECT_EQ(body->para, body_want->para) << shown(body->para);
  EXPECT_EQ(body->chars, body_want->chars) << shown(body->chars);

  ASSERT_EQ(got.stories.size(), 1u);
  // The first story on each side is compared by content, without comparing the ids under which the
  // two documents hold them.
  const Story& want = *doc.stories.begin()->second;
  const Story& have = *got.stories.begin()->second;
  ASSERT_EQ(have.paras.size(), 1u);
  EXPECT_EQ(have.paras.get()[0].style.str(), "Heads/Body");
  // Compares the local overrides alone, here the right indent of 4. Attributes of the style that
  // leaked into the paragraph would fail this check.
  EXPECT_EQ(have.paras.get()[0].para, want.paras.get()[0].para) << shown(have.paras.get()[0].para);
  // Runs are compared as style, length and JSON of their overrides, so the places where runs split
  // must agree as well as the formatting.
  std::vector<std::tuple<std::string, std::size_t, std::string>> want_runs, have_runs;
  for (const CharRun& r : want.chars.get()) want_runs.emplace_back(r.style, r.len, shown(r.over));
  for (const CharRun& r : have.chars.get()) have_runs.emplace_back(r.style, r.len, shown(r.over));
  EXPECT_EQ(have_runs, want_runs);
}

}  // namespace
}  // namespace qv::idml
