/*
 * Covers how the importer turns story XML into a Story: text with marker characters, paragraphs,
 * character runs, footnotes, tables, anchors, cross-references and anchored objects. Most tests
 * build a body from small string helpers and read it through story_of, then compare the text,
 * where one private-use character stands for each object, with the lists that hold the objects.
 * Two work on a StoryBuilder directly to reach states that XML makes awkward. Two others build a
 * Document, send it through export and import with round_trip, and check that content and links
 * survive although ids may change. Story::check is used throughout to confirm that markers and
 * lists agree.
 */
#include <gtest/gtest.h>

#include "doc/ids.hpp"
#include "doc/limits.hpp"
#include "doc/new_document.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "geom/shapes.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"
#include "idml/tests/round_trip.hpp"
#include "textimport/import.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::importer;

// The story id is fixed at 3, which later expectations rely on. The importer is the caller's, so
// its warnings and id maps can be examined afterwards, and several stories can be read with one
// running state.
Story story_of(Importer& im, const std::string& body) {
  return im.story_with_para(StoryId{3}, element("<Story Self='u1'>" + body + "</Story>"), ParaFormat{});
}

std::string range(const std::string& body, const std::string& attrs = "") {
  return "<CharacterStyleRange " + attrs + ">" + body + "</CharacterStyleRange>";
}
// Without a style the attribute is left out altogether, which is a case of its own: such a range
// keeps the style of the range around it.
std::string para(const std::string& body, const std::string& style = "") {
  return "<ParagraphStyleRange" + (style.empty() ? "" : " AppliedParagraphStyle='ParagraphStyle/" + style + "'") + ">" +
         body + "</ParagraphStyleRange>";
}
// The text goes in unescaped, so that cases can place character references and processing
// instructions inside the element.
std::string content(const std::string& t) { return "<Content>" + t + "</Content>"; }

// Gives one entry per paragraph, so comparing the list checks the number of paragraphs along with
// their styles.
std::vector<std::string> para_styles(const Story& s) {
  std::vector<std::string> out;
  for (const ParaFormat& p : s.paras) out.push_back(p.style);
  return out;
}

// A Br ends a paragraph, and the one it opens takes the style of the range that follows: x, Br in
// A and then y in B gives styles A and B. A break type puts a marker before the line feed, U+E011
// for NextOddPage, so that a, Br gives three characters. An unlisted type counts as a page break,
// while Anywhere adds no marker.
TEST(IdmlStories, TextParagraphsAndBreaks) {
  const struct {
    const char* name;
    std::string body;
    std::string text;
    // There is one more paragraph than line feeds: three breaks in a row need four styles, and an
    // empty story still has one paragraph.
    std::vector<std::string> paras;
    // Zero unless a case says otherwise. The one case with a warning is the group holding a text
    // frame, since leaving that out loses content the user might miss.
    std::size_t warnings = 0;
  } cases[] = {
      {"an empty story", "", "", {"[Basic Paragraph]"}},
      {"ranges A and B with the Br between",
       para(range(content("x") + "<Br/>"), "A") + para(range(content("y")), "B"), "x\ny", {"A", "B"}},
      {"the last Br of a range opens a paragraph of the next", para(range(content("x") + "<Br/>"), "A") + para("", "B"),
       "x\n", {"A", "B"}},
      {"a range without a style keeps the enclosing one", para(para(range(content("x"))), "A"), "x", {"A"}},
      {"NextOddPage", range(content("a") + "<Br/>", "ParagraphBreakType='NextOddPage'"), "a\uE011\n",
       {"[Basic Paragraph]", "[Basic Paragraph]"}},
      {"NextPage", range("<Br/>", "ParagraphBreakType='NextPage'"), "\uE004\n", {"[Basic Paragraph]", "[Basic Paragraph]"}},
      {"NextColumn, NextFrame, NextEvenPage",
       range("<Br/>", "ParagraphBreakType='NextColumn'") + range("<Br/>", "ParagraphBreakType='NextFrame'") +
           range("<Br/>", "ParagraphBreakType='NextEvenPage'"),
       "\uE002\n\uE003\n\uE012\n", {"[Basic Paragraph]", "[Basic Paragraph]", "[Basic Paragraph]", "[Basic Paragraph]"}},
      {"an unlisted break type is a page break", range("<Br/>", "ParagraphBreakType='Sideways'"), "\uE004\n",
       {"[Basic Paragraph]", "[Basic Paragraph]"}},
      {"Anywhere: only the line feed", range("<Br/>", "ParagraphBreakType='Anywhere'"), "\n",
       {"[Basic Paragraph]", "[Basic Paragraph]"}},
      {"the break type does not reach a sibling range",
       range("<Br/>", "ParagraphBreakType='NextPage'") + "<Br/>", "\uE004\n\n",
       {"[Basic Paragraph]", "[Basic Paragraph]", "[Basic Paragraph]"}},
      {"a CR LF b", content("a&#13;&#10;b"), "a\u2028\u2028b", {"[Basic Paragraph]"}},
      {"U+2029 and U+FEFF", content("a\u2029b\uFEFFc"), "a\u2028bc", {"[Basic Paragraph]"}},
      {"CDATA", "<Content><![CDATA[a<b]]></Content>", "a<b", {"[Basic Paragraph]"}},
      {"ACE 18 with spaces, 4 dropped", "<?ACE  18 ?><?ACE 4?>" + content("p<?ACE 19?><?ACE 7?><?ACE 8?>"),
       "\uE000p\uE001\uE005\uE006", {"[Basic Paragraph]"}},
      {"other instructions dropped", "<?XYZ 18?>" + content("q"), "q", {"[Basic Paragraph]"}},
      {"text variables vanish", content("a") + "<TextVariableInstance ResultText='7'><Content>7</Content></TextVariableInstance>",
       "a", {"[Basic Paragraph]"}},
      {"dropped elements", "<Note>" + content("n") + "</Note><Properties>" + content("p") + "</Properties>" +
                               "<Group><TextFrame/>" + content("g") + "</Group>" + content("k"),
       "k", {"[Basic Paragraph]"}, 1},  // the group holding a text frame is named
      {"marks leave their inner text out",
       "<Rectangle>" + content("r") + "</Rectangle><HyperlinkTextDestination>" + content("h") +
           "</HyperlinkTextDestination><CrossReferenceSource>" + content("x") + "</CrossReferenceSource>" + content("k"),
       "\uE00E\uE00B\uE00Ck", {"[Basic Paragraph]"}},
      {"unknown elements are transparent", "<XMLElement><Wrapper>" + content("w") + "</Wrapper></XMLElement>", "w",
       {"[Basic Paragraph]"}},
      {"text between elements ignored", "stray" + content("z") + "more", "z", {"[Basic Paragraph]"}},
  };
  for (const auto& c : cases) {
    // A new importer for each case, because warnings pile up in it and the count below is meant
    // for a single body.
    Importer im = importer();
    const Story s = story_of(im, c.body);
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_EQ(para_styles(s), c.paras) << c.name;
    // The message after the stream operator is evaluated just when the expectation fails, so
    // error() is not called on a check that passed.
    EXPECT_TRUE(s.check()) << c.name << ": " << s.check().error();
    EXPECT_EQ(im.warnings.size(), c.warnings) << c.name;
    EXPECT_EQ(s.id, StoryId{3}) << c.name;
  }
}

// Runs carry the character formatting, and their lengths must add up to the text. These cases fix
// when neighbours are joined and when a run of length 0 may remain.
TEST(IdmlStories, RunsByCharacterStyle) {
  Importer im = importer();
  const Story empty = story_of(im, range("", "AppliedCharacterStyle='CharacterStyle/Em'"));
  // An empty story keeps a single run of length 0, so the format of its range is not lost when
  // there is no text to carry it.
  ASSERT_EQ(empty.chars.size(), 1u);
  EXPECT_EQ(empty.chars[0].len, 0u);
  EXPECT_EQ(empty.chars[0].style, "Em") << "an empty story's run has the last range's format";

  const Story s = story_of(im, range(content("ab"), "AppliedCharacterStyle='CharacterStyle/Em'") +
                                   range(content("cd"), "AppliedCharacterStyle='CharacterStyle/Em'") +
                                   range(content("e")) + range("") +
                                   range(content("f"), "AppliedCharacterStyle='CharacterStyle/$ID/[No character style]'"));
  // The first two ranges share the style Em and join to 4. The plain e and the f with the named
  // no-style format both come out as [None] and join to 2, and the empty range between them must
  // not split that run.
  ASSERT_EQ(s.chars.size(), 2u) << "equal neighbours are one run; empty ranges leave none";
  EXPECT_EQ(s.chars[0].style, "Em");
  EXPECT_EQ(s.chars[0].len, 4u);
  EXPECT_EQ(s.chars[1].style, "[None]");
  EXPECT_EQ(s.chars[1].len, 2u);
}

// The first note begins with a tab, the separator in the importer's default options, and the
// second begins with plain text. The cut is therefore made just where the separator really stands.
TEST(IdmlStories, FootnotesAndPreferences) {
  Importer im = importer();
  const Story s = story_of(im, "<StoryPreference StoryDirection='RightToLeftDirection' StoryOrientation='Vertical'/>" +
                                   range(content("a") + "<Footnote>" + para(range(content("&#9;note one"))) +
                                         "</Footnote>" + content("b") + "<Footnote>" + content("plain") + "</Footnote>"));
  EXPECT_EQ(s.text, "a\uE00Ab\uE00A");
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0]->id, 1u);
  EXPECT_EQ(s.notes[0]->text.text, "note one") << "the separator is cut";
  // The text of a note is a story without an id of its own, which is why its anchors are numbered
  // apart from those of the main story.
  EXPECT_EQ(s.notes[0]->text.id, StoryId{});
  EXPECT_EQ(s.notes[1]->id, 2u);
  EXPECT_EQ(s.notes[1]->text.text, "plain");
  EXPECT_EQ(s.direction, attrs::TextDirection::rightToLeft);
  EXPECT_TRUE(s.vertical);
  EXPECT_TRUE(s.check());

  Importer other = importer();
  // With an empty separator there is nothing to cut, so the tab belongs to the note's text and has
  // to stay.
  other.footnote_options.separator = "";
  EXPECT_EQ(story_of(other, "<Footnote>" + content("&#9;x") + "</Footnote>").notes[0]->text.text, "\tx");
  // A direction the importer does not know must not disturb the orientation, which is not given
  // here and stays horizontal.
  EXPECT_FALSE(story_of(other, "<StoryPreference StoryDirection='rtl'/>").vertical);
}

// Calls walk_story directly, because that allows passing in a run that is already superscript.
TEST(IdmlStories, AFootnoteMarkCarriesNoPosition) {
  Importer im = importer();
  StoryBuilder b(ParaFormat{});
  CharFormat run;
  run.over.edit().position = attrs::Position::superscript;
  im.walk_story(element("<R><Content>a</Content><Footnote/></R>"), b, ParaFormat{}, {}, run, std::nullopt);
  EXPECT_EQ(b.text, "a\uE00A");
  // The letter and the mark would be one run if their formats were equal. The mark's position is
  // removed, so a second run appears, while the letter keeps its superscript.
  ASSERT_EQ(b.chars.size(), 2u);
  EXPECT_EQ(b.chars[0].over->position, attrs::Position::superscript);
  EXPECT_FALSE(b.chars[1].over->position);
  ASSERT_EQ(b.notes.size(), 1u);
}

// The importer uses these private-use characters as markers for objects. If U+E00A came through
// from ordinary text, the story would claim a footnote it does not hold and fail its check. U+E1FF
// is still replaced and U+E200 is kept, which fixes the upper end of the range.
TEST(IdmlStories, MarkerCodePointsBecomeReplacementCharacters) {
  Importer im = importer();
  const Story s = story_of(im, content("a\uE00Ab\uE009c\uE1FF\uE200") + content("\uE00E"));
  EXPECT_EQ(s.text, "a\uFFFDb\uFFFDc\uFFFD\uE200\uFFFD");
  EXPECT_TRUE(s.notes.empty());
  EXPECT_TRUE(s.tables.empty());
  EXPECT_TRUE(s.check());
  // Four characters in two Content elements are replaced, but the warning is given once for the
  // import.
  ASSERT_EQ(im.warnings.size(), 1u);
  EXPECT_EQ(im.warnings[0], textimport::kMarkerWarning);
}

// A table marker has to stand alone in its paragraph, so the builder adds line feeds round it as
// needed.
TEST(IdmlStories, TablesGetParagraphsOfTheirOwn) {
  Importer im = importer();
  StoryBuilder b(ParaFormat{});
  const CharFormat run;
  b.push("ab", run);
  Table t;
  t.id = 40;
  // The text ab is still open here, so a line feed goes in before the marker, and the table lands
  // in paragraph 1.
  b.push_table(t, ParaFormat{}, run);
  // The text brings no line feed of its own; the builder supplies the one that closes the table's
  // paragraph, which makes three paragraphs in all.
  b.push("cd", run);
  EXPECT_EQ(b.text, "ab\n\uE009\ncd");
  EXPECT_EQ(b.paras.size(), 3u);
  ASSERT_EQ(b.tables.size(), 1u);
  EXPECT_EQ(b.tables[0].first, 1u);

  StoryBuilder end(ParaFormat{});
  end.push_table(t, ParaFormat{}, run);
  // Here the closing line feed is pushed by the caller, and the builder must not add a second one.
  // The count stays at 1, because no text has followed that would need another paragraph.
  end.push("\n", run);
  EXPECT_EQ(end.text, "\uE009\n") << "a line feed after a table closes its paragraph";
  EXPECT_EQ(end.paras.size(), 1u);
}

// Each story numbers its anchors in a block that begins at its id shifted left by 24 bits, so
// anchors of different stories cannot collide as long as a block is not used up. For story 5 the
// block begins at 83886080, and the first anchor is 83886081.
TEST(IdmlStories, TextAnchorsTakeIdsInTheirStorysBlock) {
  Importer im = importer();
  const Story s = im.story_with_para(
      StoryId{5},
      element("<Story>" + content("a") + "<HyperlinkTextDestination Self='d1' Name='Intro'/>" +
              "<ParagraphDestination Self='d2'>" + content("hidden") + "</ParagraphDestination>" +
              "<Footnote><HyperlinkTextDestination Self='n1' Name='In note'/></Footnote>" +
              "<HyperlinkTextDestination Self='d3' Name='Last'/></Story>"),
      ParaFormat{});
  EXPECT_EQ(s.text, "a\uE00B\uE00B\uE00A\uE00B");
  EXPECT_TRUE(s.check()) << s.check().error();
  ASSERT_EQ(s.anchors.size(), 3u);
  // The shift needs a 64-bit operand: with a 32-bit one, larger story ids would lose their upper
  // bits.
  const std::uint64_t block = std::uint64_t{5} << 24;
  EXPECT_EQ(*s.anchors[0], (TextAnchor{block + 1, "Intro"}));
  EXPECT_EQ(*s.anchors[1], (TextAnchor{block + 2, "Anchor"})) << "no Name";
  // The footnote in between has an anchor too, but it takes no number from this block, so Last is
  // the third.
  EXPECT_EQ(*s.anchors[2], (TextAnchor{block + 3, "Last"}));
  EXPECT_EQ(im.anchor_ids.at("d3"), block + 3);
  ASSERT_EQ(s.notes.size(), 1u);
  ASSERT_EQ(s.notes[0]->text.anchors.size(), 1u);
  // A note's story has id 0, so its block starts at 0 and the first anchor in it is 1.
  EXPECT_EQ(s.notes[0]->text.anchors[0]->id, 1u) << "an anchor in a footnote gets a small id";
  EXPECT_EQ(im.anchor_ids.at("n1"), 1u);

  // The anchors of nested stories count on from one to the next, so two footnotes' anchors differ.
  const Story other = story_of(im, "<Footnote><HyperlinkTextDestination Self='n2'/></Footnote>"
                                   "<Footnote><HyperlinkTextDestination Self='n3'/></Footnote>");
  EXPECT_EQ(other.notes[0]->text.anchors[0]->id, 2u);
  EXPECT_EQ(other.notes[1]->text.anchors[0]->id, 3u);
}

TEST(IdmlStories, CrossReferenceSources) {
  Importer im = importer();
  // The map is normally filled from the package's formats. With f0 present and zz absent, the test
  // covers both a hit and the fallback format.
  im.xref_format_names["CrossReferenceFormat/f0"] = "Page Number";
  const std::string body = "<ParagraphStyleRange Tracking='40'>" +
                           range("<CrossReferenceSource Self='x1' AppliedFormat='CrossReferenceFormat/f0'>" +
                                     range(content("see page 3"), "AppliedCharacterStyle='CharacterStyle/Ref'") +
                                     "</CrossReferenceSource>" + content("b") +
                                     "<CrossReferenceSource Self='x2' AppliedFormat='CrossReferenceFormat/zz'>" +
                                     range(content("elsewhere")) + "</CrossReferenceSource>",
                                 "AppliedCharacterStyle='CharacterStyle/Body' Capitalization='AllCaps'") +
                           "</ParagraphStyleRange>";
  const Story s = story_of(im, body);
  EXPECT_EQ(s.text, "\uE00Cb\uE00C") << "the generated text is dropped";
  EXPECT_TRUE(s.check()) << s.check().error();
  ASSERT_EQ(s.xrefs.size(), 2u);
  // The target is 0 because the hyperlinks that name it are dealt with later. Until then the place
  // of the reference is remembered under its Self.
  EXPECT_EQ(*s.xrefs[0], (CrossRef{0, "Page Number"}));
  EXPECT_EQ(*s.xrefs[1], (CrossRef{0, "Full Paragraph & Page Number"})) << "a format not in the map";
  // The place is the story's id and the index in its xrefs, not a position in the text, so the
  // second source is recorded as 1.
  EXPECT_EQ(im.xref_sources.at("x2"), (std::pair{StoryId{3}, std::size_t{1}}));

  // The first marker takes the style of the source's own range over the paragraph's attributes only;
  // the second, whose range names no style, the enclosing run.
  ASSERT_EQ(s.chars.size(), 2u);
  EXPECT_EQ(s.chars[0].style, "Ref");
  // Compared with a set of attributes that holds nothing but the tracking: the capitals of the
  // enclosing character range must not reach this marker.
  EXPECT_EQ(s.chars[0].over, im.char_attrs(element("<P Tracking='40'/>")));
  // Run lengths count bytes, and U+E00C takes three in UTF-8. The second run holds the b and the
  // other marker.
  EXPECT_EQ(s.chars[0].len, 3u);
  EXPECT_EQ(s.chars[1].style, "Body");
  EXPECT_TRUE(s.chars[1].over->capitalization);
}

TEST(IdmlStories, AnchoredObjectsAndTheirPlaces) {
  using P = AnchorPosition;
  // The points are numbered from 0, row by row in threes. The bottom right of the object is 2
  // times 3 plus 2, which is 8, and a centre row with a right column is 1 times 3 plus 2, which is
  // 5.
  const P::Custom custom{AnchorRelative::pageEdge, AnchorRelative::columnEdge, 4, -2, 8, 5, true};
  const struct {
    const char* name;
    std::string setting;
    AnchorPosition want;
  } cases[] = {
      {"no setting: inline", "", P::Inline{}},
      {"inline with an offset", "<AnchoredObjectSetting AnchoredPosition='InlinePosition' AnchorYoffset='-3'/>",
       P::Inline{-3}},
      {"an unknown position is inline", "<AnchoredObjectSetting AnchoredPosition='Sideways' AnchorYoffset='2'/>",
       P::Inline{2}},
      {"above the line",
       "<AnchoredObjectSetting AnchoredPosition='AboveLine' HorizontalAlignment='RightAlign' AnchorSpaceAbove='6' "
       "AnchorYoffset='8'/>",
       P::AboveLine{AnchorAlign::right, 6, 8}},
      {"above the line, other alignments left",
       "<AnchoredObjectSetting AnchoredPosition='AboveLine' HorizontalAlignment='TextAlign'/>", P::AboveLine{}},
      {"custom",
       "<AnchoredObjectSetting AnchoredPosition='Anchored' HorizontalReferencePoint='PageEdge' "
       "VerticalReferencePoint='ColumnEdge' AnchorXoffset='4' AnchorYoffset='-2' AnchorPoint='BottomRightAnchor' "
       "VerticalAlignment='CenterAlign' HorizontalAlignment='RightAlign' PinPosition='true'/>",
       custom},
      {"custom with nothing given: the object's centre", "<AnchoredObjectSetting AnchoredPosition='Anchored'/>",
       [] {
         // The object's point goes to the centre, 1 times 3 plus 1, while the other fields keep
         // the defaults of the type.
         P::Custom c;
         c.object_point = 4;
         return c;
       }()},
  };
  for (const auto& c : cases) {
    Importer im = importer();
    // The path covers 10 to 30 across and 20 to 40 down. The transform of 100, 50 is there to show
    // that it has no say in where an anchored object stands.
    const Story s = story_of(im, content("a") + "<Rectangle Self='r' ItemTransform='1 0 0 1 100 50'>" +
                                     "<Properties><PathGeometry><GeometryPathType><PathPointArray>"
                                     "<PathPointType Anchor='10 20'/><PathPointType Anchor='30 20'/>"
                                     "<PathPointType Anchor='30 40'/></PathPointArray></GeometryPathType>"
                                     "</PathGeometry></Properties>" +
                                     c.setting + "</Rectangle>");
    EXPECT_EQ(s.text, "a\uE00E") << c.name;
    EXPECT_TRUE(s.check()) << c.name << ": " << s.check().error();
    ASSERT_EQ(s.objects.size(), 1u) << c.name;
    const AnchoredObject& o = *s.objects[0];
    EXPECT_EQ(o.position, c.want) << c.name;
    EXPECT_EQ(o.item.id, im.item_ids.at("r")) << c.name;
    // An anchored object is placed by its setting, so its own transform is replaced by one that
    // moves the top left of its bounds, 10, 20, to the origin. That leaves bounds from 0, 0 to 20,
    // 20.
    EXPECT_EQ(o.item.xf, (Affine{1, 0, 0, 1, -10, -20})) << c.name << ": the bounds' top left at the origin";
    EXPECT_EQ(o.item.bounds(), (Rect{0, 0, 20, 20})) << c.name;
  }

  // A page item holding a text frame at any depth leaves nothing, and the import says so (its frame
  // would stand outside every thread); a group of groups without one is part of the object.
  Importer im = importer();
  // Four siblings: a group with a text frame, a group of a group without one, a Button, and a
  // group with a frame two levels down. The second alone becomes an object.
  const Story s = story_of(im, "<Group><Oval/><TextFrame/></Group>" + content("b") +
                                   "<Group><Group><Oval/></Group></Group><Button/>" +
                                   "<Group><Group><TextFrame Self='deep' ParentStory='u9'/></Group></Group>");
  EXPECT_EQ(s.text, "b\uE00E") << "a Button is transparent, and empty";
  ASSERT_EQ(s.objects.size(), 1u);
  ASSERT_TRUE(s.objects[0]->item.content.group());
  // The outer group keeps the inner group as its one member; nesting is not flattened.
  EXPECT_EQ(s.objects[0]->item.content.group()->items.size(), 1u);
  EXPECT_TRUE(im.text_frames.empty()) << "no text frame left unthreaded";
  // Two groups are left out, yet the importer reports them in a single warning.
  ASSERT_EQ(im.warnings.size(), 1u);
  EXPECT_NE(im.warnings[0].find("anchored objects holding text frames were left out"), std::string::npos);
}

// A framed rectangle with every kind of paint and effect the import reads.
Item painted_item(Document& doc, const Rect& rect) {
  // The id is taken from the document's own counter, so several items made here can live in the
  // same document. The fill and the shadow refer to the swatch Sky by name, which the caller adds
  // beforehand.
  Item it(ItemId{ids::take(doc.next_id)}, doc.layers.front().id, Shape::rectangle, shapes::rectangle(rect));
  it.fill = Fill::with_swatch("Sky");
  it.fill.tint = 0.5f;
  it.fill.overprint = true;
  it.stroke.swatch = "[Black]";
  it.stroke.weight = 2.5;
  it.stroke.align = StrokeAlign::inside;
  it.stroke.join = Join::round;
  // Four corners that are not all alike, and four different wrap offsets below, so that a mix-up
  // in their order shows.
  it.corners.corners = {Corner{CornerShape::rounded, 5}, Corner{CornerShape::bevel, 3}, Corner{CornerShape::rounded, 5},
                        Corner{CornerShape::inset, 2}};
  it.opacity = 0.5f;
  it.blend = BlendMode::Screen;
  it.effects.drop_shadow.on = true;
  it.effects.drop_shadow.color = "Sky";
  it.effects.drop_shadow.opacity = 0.25f;
  it.effects.drop_shadow.angle = 60;
  it.effects.drop_shadow.distance = 6;
  it.effects.drop_shadow.size = 4;
  it.effects.drop_shadow.spread = 10;
  it.effects.feather = 3;
  it.wrap = {WrapMode::boundingBox, {1, 2, 3, 4}, false, WrapSide::rightSide};
  it.name = "Badge";
  return it;
}

// What the round trip must keep of an item: everything but its id, with the shadow's angle and
// distance (which IDML stores as offsets) within rounding.
void expect_same_paint(const Item& have, const Item& want, const char* what) {
  // An angle of 60 and a distance of 6 are stored as offsets of about 3 and 5.196 in size, so
  // turning them back leaves a rounding error.
  EXPECT_NEAR(have.effects.drop_shadow.angle, want.effects.drop_shadow.angle, 1e-6) << what;
  EXPECT_NEAR(have.effects.drop_shadow.distance, want.effects.drop_shadow.distance, 1e-6) << what;
  Item same = have;
  same.id = want.id;
  // Once the two rounded values have passed, the wanted ones are copied over them. The effects can
  // then be compared as a whole and exactly, which also covers fields not named here.
  same.effects.drop_shadow.angle = want.effects.drop_shadow.angle;
  same.effects.drop_shadow.distance = want.effects.drop_shadow.distance;
  EXPECT_EQ(same.fill, want.fill) << what;
  EXPECT_EQ(same.stroke, want.stroke) << what;
  EXPECT_EQ(same.corners, want.corners) << what;
  EXPECT_EQ(same.opacity, want.opacity) << what;
  EXPECT_EQ(same.blend, want.blend) << what;
  EXPECT_EQ(same.effects, want.effects) << what;
  EXPECT_EQ(same.wrap, want.wrap) << what;
  EXPECT_EQ(same.path, want.path) << what;
  EXPECT_EQ(same.xf, want.xf) << what;
  EXPECT_EQ(same.name, want.name) << what;
}

TEST(IdmlStories, ItemsAnchorsAndCrossReferencesComeBackFromAnExport) {
  NewDocument nd;
  // A new document brings a spread, a layer and cross-reference formats, and the lines below rely
  // on all three.
  Document doc = Document::new_(nd);
  Swatch sky;
  sky.name = "Sky";
  sky.value = SwatchValue::Color{Color::rgb(0, 0.5f, 1), ColorType::Process};
  doc.swatches.push_back(sky);
  const Item on_page = [&] {
    Item it = painted_item(doc, Rect{0, 0, 80, 40});
    it.xf = Affine{1, 0, 0, 1, 100, 200};
    return it;
  }();
  ASSERT_TRUE(doc.insert_item(SpreadRef::doc(0), on_page));
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id, "See here.",
                                  ParaFormat{});
  ASSERT_TRUE(frame);
  Story* story = doc.story_mut(frame->second);
  const std::uint64_t intro = story->insert_anchor(0, "Intro");
  story->insert_note(4, "one", ParaFormat{});
  story->insert_note(5, "two", ParaFormat{});
  // The notes are held in shared pointers, so make_mut has to give a copy of its own before the
  // note can be changed.
  make_mut(story->notes.edit()[0]).text.insert_anchor(0, "First note", doc.largest_nested_anchor());
  // Anchors of notes share the block of story id 0: told the first note's, this one takes the next.
  const std::uint64_t second_note =
      make_mut(story->notes.edit()[1]).text.insert_anchor(3, "Second note", doc.largest_nested_anchor());
  const std::string format = doc.xref_formats.at(1).name;
  // Inserting at the present size appends at the end. The size is read again for each insertion,
  // since the marker just added has made the text longer.
  story->insert_xref(story->text.get().size(), CrossRef{intro, format});
  story->insert_xref(story->text.get().size(), CrossRef{second_note, format});
  const AnchorPosition::Custom place{AnchorRelative::textFrame, AnchorRelative::pageMargin, 3, 4, 2, 7, true};
  const Item anchored = painted_item(doc, Rect{0, 0, 30, 20});
  story->insert_object(story->text.get().size(), AnchoredObject(anchored, place));
  // Checked before the export, so that a mistake in the setup is not taken for a loss in the round
  // trip.
  ASSERT_TRUE(doc.check());

  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->check());

  const Item* page_item = nullptr;
  for (const Shared<Item>& it : back->spreads.front()->items) {
    // The spread holds the text frame and the painted rectangle, so the item without text content
    // is the one wanted.
    if (!it->content.text()) page_item = it.get();
  }
  ASSERT_TRUE(page_item);
  expect_same_paint(*page_item, on_page, "the page item");

  ASSERT_EQ(back->stories.size(), 1u);
  const Story& got = *back->stories.begin()->second;
  // Comparing the raw text also compares the markers, and with them the kind and place of each
  // object.
  EXPECT_EQ(got.text.get(), story->text.get());
  ASSERT_EQ(got.anchors.size(), 1u);
  EXPECT_EQ(got.anchors[0]->name, "Intro");
  ASSERT_EQ(got.notes.size(), 2u);
  ASSERT_EQ(got.notes[0]->text.anchors.size(), 1u);
  ASSERT_EQ(got.notes[1]->text.anchors.size(), 1u);
  EXPECT_EQ(got.notes[1]->text.anchors[0]->name, "Second note");
  // Anchors get new ids at import, so names are compared, and here just that the two notes did not
  // end up with the same id.
  EXPECT_NE(got.notes[0]->text.anchors[0]->id, got.notes[1]->text.anchors[0]->id);
  ASSERT_EQ(got.xrefs.size(), 2u);
  // The target is compared with the id the anchor has now. What has to survive is the link, not
  // the number.
  EXPECT_EQ(*got.xrefs[0], (CrossRef{got.anchors[0]->id, format}));
  EXPECT_EQ(*got.xrefs[1], (CrossRef{got.notes[1]->text.anchors[0]->id, format}))
      << "the cross-reference finds the anchor in the second footnote";
  ASSERT_EQ(got.objects.size(), 1u);
  EXPECT_EQ(got.objects[0]->position, AnchorPosition(place));
  expect_same_paint(got.objects[0]->item, anchored, "the anchored object");
}

// Cross-references in a footnote and in a table cell point at their anchors after the round trip,
// as those in the story's own text do.
TEST(IdmlStories, CrossReferencesInNotesAndCellsComeBackResolved) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id,
                                  "Intro text. More.", ParaFormat{});
  ASSERT_TRUE(frame);
  Story* story = doc.story_mut(frame->second);
  const std::uint64_t intro = story->insert_anchor(0, "Intro");
  // Positions count bytes: the marker of the first anchor takes 3 and the words before More take
  // 12, so 15 lies right before More.
  const std::uint64_t more = story->insert_anchor(15, "More");
  const std::string format = doc.xref_formats.at(1).name;
  story->insert_note(story->text.get().size(), "see ", ParaFormat{});
  // The reference is valid until another edit() might copy the shared note, so it is used at once.
  Story& note = make_mut(story->notes.edit()[0]).text;
  note.insert_xref(note.text.get().size(), CrossRef{more, format});
  Table t = Table::new_(ids::take(doc.next_id), 1, 2, 0, 0, 200);
  // Like footnotes, cells hold stories with id 0. The two targets are crossed on purpose, the note
  // pointing at the second anchor and the cell at the first, so a link that simply took the first
  // anchor would fail.
  t.cells[0].text = Story::with_text(StoryId{0}, "cell", ParaFormat{});
  t.cells[1].text = Story::with_text(StoryId{0}, "other", ParaFormat{});
  t.cells[1].text.mut().insert_xref(0, CrossRef{intro, format});
  story->insert_table(story->text.get().size(), std::move(t));
  ASSERT_TRUE(doc.check());

  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->stories.size(), 1u);
  const Story& got = *back->stories.begin()->second;
  ASSERT_EQ(got.anchors.size(), 2u);
  ASSERT_EQ(got.notes.size(), 1u);
  ASSERT_EQ(got.notes[0]->text.xrefs.size(), 1u);
  // Anchors stand in text order, so index 1 is More and index 0 is Intro.
  EXPECT_EQ(*got.notes[0]->text.xrefs[0], (CrossRef{got.anchors[1]->id, format})) << "in the footnote";
  ASSERT_EQ(got.tables.size(), 1u);
  const Table& table = *got.tables.begin()->second;
  ASSERT_EQ(table.cells.size(), 2u);
  ASSERT_EQ(table.cells[1].text->xrefs.size(), 1u);
  EXPECT_EQ(*table.cells[1].text->xrefs[0], (CrossRef{got.anchors[0]->id, format})) << "in the cell";
}

TEST(IdmlStories, DeepFootnotesStopAtTheDocumentsLimit) {
  std::string body;
  // Opens 100 footnotes, each inside the one before; the next loop closes them.
  for (int i = 0; i < 100; ++i) body += "<Footnote>" + content("n");
  for (int i = 0; i < 100; ++i) body += "</Footnote>";
  Importer im = importer();
  const Story s = story_of(im, body);
  EXPECT_TRUE(s.check()) << s.check().error();
  int depth = 0;
  // Follows the first note of each level down to the one that holds none. The chain must end
  // exactly at the limit, since a deeper one would make the story fail its own check.
  for (const Story* at = &s; !at->notes.empty(); at = &at->notes[0]->text) ++depth;
  EXPECT_EQ(depth, limits::MAX_NESTING);
  // Everything below the limit is dropped with one warning for the whole nest, not one for each
  // footnote.
  ASSERT_EQ(im.warnings.size(), 1u);
  EXPECT_NE(im.warnings[0].find("footnotes nested"), std::string::npos);
}

}  // namespace
}  // namespace qv::idml
