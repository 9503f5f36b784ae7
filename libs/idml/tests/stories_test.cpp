#include <gtest/gtest.h>

#include "doc/limits.hpp"
#include "doc/markers.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"
#include "textimport/import.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::importer;

Story story_of(Importer& im, const std::string& body) {
  return im.story_with_para(StoryId{3}, element("<Story Self='u1'>" + body + "</Story>"), ParaFormat{});
}

std::string range(const std::string& body, const std::string& attrs = "") {
  return "<CharacterStyleRange " + attrs + ">" + body + "</CharacterStyleRange>";
}
std::string para(const std::string& body, const std::string& style = "") {
  return "<ParagraphStyleRange" + (style.empty() ? "" : " AppliedParagraphStyle='ParagraphStyle/" + style + "'") + ">" +
         body + "</ParagraphStyleRange>";
}
std::string content(const std::string& t) { return "<Content>" + t + "</Content>"; }

std::vector<std::string> para_styles(const Story& s) {
  std::vector<std::string> out;
  for (const ParaFormat& p : s.paras) out.push_back(p.style);
  return out;
}

TEST(IdmlStories, TextParagraphsAndBreaks) {
  const struct {
    const char* name;
    std::string body;
    std::string text;
    std::vector<std::string> paras;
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
       "k", {"[Basic Paragraph]"}},
      {"marks leave their inner text out",
       "<Rectangle>" + content("r") + "</Rectangle><HyperlinkTextDestination>" + content("h") +
           "</HyperlinkTextDestination><CrossReferenceSource>" + content("x") + "</CrossReferenceSource>" + content("k"),
       "\uE00E\uE00B\uE00Ck", {"[Basic Paragraph]"}},
      {"unknown elements are transparent", "<XMLElement><Wrapper>" + content("w") + "</Wrapper></XMLElement>", "w",
       {"[Basic Paragraph]"}},
      {"text between elements ignored", "stray" + content("z") + "more", "z", {"[Basic Paragraph]"}},
  };
  for (const auto& c : cases) {
    Importer im = importer();
    const Story s = story_of(im, c.body);
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_EQ(para_styles(s), c.paras) << c.name;
    EXPECT_TRUE(s.check()) << c.name << ": " << s.check().error();
    EXPECT_TRUE(im.warnings.empty()) << c.name;
    EXPECT_EQ(s.id, StoryId{3}) << c.name;
  }
}

TEST(IdmlStories, RunsByCharacterStyle) {
  Importer im = importer();
  const Story empty = story_of(im, range("", "AppliedCharacterStyle='CharacterStyle/Em'"));
  ASSERT_EQ(empty.chars.size(), 1u);
  EXPECT_EQ(empty.chars[0].len, 0u);
  EXPECT_EQ(empty.chars[0].style, "Em") << "an empty story's run has the last range's format";

  const Story s = story_of(im, range(content("ab"), "AppliedCharacterStyle='CharacterStyle/Em'") +
                                   range(content("cd"), "AppliedCharacterStyle='CharacterStyle/Em'") +
                                   range(content("e")) + range("") +
                                   range(content("f"), "AppliedCharacterStyle='CharacterStyle/$ID/[No character style]'"));
  ASSERT_EQ(s.chars.size(), 2u) << "equal neighbours are one run; empty ranges leave none";
  EXPECT_EQ(s.chars[0].style, "Em");
  EXPECT_EQ(s.chars[0].len, 4u);
  EXPECT_EQ(s.chars[1].style, "[None]");
  EXPECT_EQ(s.chars[1].len, 2u);
}

TEST(IdmlStories, FootnotesAndPreferences) {
  Importer im = importer();
  const Story s = story_of(im, "<StoryPreference StoryDirection='RightToLeftDirection' StoryOrientation='Vertical'/>" +
                                   range(content("a") + "<Footnote>" + para(range(content("&#9;note one"))) +
                                         "</Footnote>" + content("b") + "<Footnote>" + content("plain") + "</Footnote>"));
  EXPECT_EQ(s.text, "a\uE00Ab\uE00A");
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0]->id, 1u);
  EXPECT_EQ(s.notes[0]->text.text, "note one") << "the separator is cut";
  EXPECT_EQ(s.notes[0]->text.id, StoryId{});
  EXPECT_EQ(s.notes[1]->id, 2u);
  EXPECT_EQ(s.notes[1]->text.text, "plain");
  EXPECT_EQ(s.direction, attrs::TextDirection::rightToLeft);
  EXPECT_TRUE(s.vertical);
  EXPECT_TRUE(s.check());

  Importer other = importer();
  other.footnote_options.separator = "";
  EXPECT_EQ(story_of(other, "<Footnote>" + content("&#9;x") + "</Footnote>").notes[0]->text.text, "\tx");
  EXPECT_FALSE(story_of(other, "<StoryPreference StoryDirection='rtl'/>").vertical);
}

TEST(IdmlStories, AFootnoteMarkCarriesNoPosition) {
  Importer im = importer();
  StoryBuilder b(ParaFormat{});
  CharFormat run;
  run.over.edit().position = attrs::Position::superscript;
  im.walk_story(element("<R><Content>a</Content><Footnote/></R>"), b, ParaFormat{}, {}, run, std::nullopt);
  EXPECT_EQ(b.text, "a\uE00A");
  ASSERT_EQ(b.chars.size(), 2u);
  EXPECT_EQ(b.chars[0].over->position, attrs::Position::superscript);
  EXPECT_FALSE(b.chars[1].over->position);
  ASSERT_EQ(b.notes.size(), 1u);
}

TEST(IdmlStories, MarkerCodePointsBecomeReplacementCharacters) {
  Importer im = importer();
  const Story s = story_of(im, content("a\uE00Ab\uE009c\uE1FF\uE200") + content("\uE00E"));
  EXPECT_EQ(s.text, "a\uFFFDb\uFFFDc\uFFFD\uE200\uFFFD");
  EXPECT_TRUE(s.notes.empty());
  EXPECT_TRUE(s.tables.empty());
  EXPECT_TRUE(s.check());
  ASSERT_EQ(im.warnings.size(), 1u);
  EXPECT_EQ(im.warnings[0], textimport::kMarkerWarning);
}

TEST(IdmlStories, TablesGetParagraphsOfTheirOwn) {
  Importer im = importer();
  StoryBuilder b(ParaFormat{});
  const CharFormat run;
  b.push("ab", run);
  Table t;
  t.id = 40;
  b.push_table(t, ParaFormat{}, run);
  b.push("cd", run);
  EXPECT_EQ(b.text, "ab\n\uE009\ncd");
  EXPECT_EQ(b.paras.size(), 3u);
  ASSERT_EQ(b.tables.size(), 1u);
  EXPECT_EQ(b.tables[0].first, 1u);

  StoryBuilder end(ParaFormat{});
  end.push_table(t, ParaFormat{}, run);
  end.push("\n", run);
  EXPECT_EQ(end.text, "\uE009\n") << "a line feed after a table closes its paragraph";
  EXPECT_EQ(end.paras.size(), 1u);
}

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
  const std::uint64_t block = std::uint64_t{5} << 24;
  EXPECT_EQ(*s.anchors[0], (TextAnchor{block + 1, "Intro"}));
  EXPECT_EQ(*s.anchors[1], (TextAnchor{block + 2, "Anchor"})) << "no Name";
  EXPECT_EQ(*s.anchors[2], (TextAnchor{block + 3, "Last"}));
  EXPECT_EQ(im.anchor_ids.at("d3"), block + 3);
  ASSERT_EQ(s.notes.size(), 1u);
  ASSERT_EQ(s.notes[0]->text.anchors.size(), 1u);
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
  EXPECT_EQ(*s.xrefs[0], (CrossRef{0, "Page Number"}));
  EXPECT_EQ(*s.xrefs[1], (CrossRef{0, "Full Paragraph & Page Number"})) << "a format not in the map";
  EXPECT_EQ(im.xref_sources.at("x2"), (std::pair{StoryId{3}, std::size_t{1}}));

  // The first marker takes the style of the source's own range over the paragraph's attributes only;
  // the second, whose range names no style, the enclosing run.
  ASSERT_EQ(s.chars.size(), 2u);
  EXPECT_EQ(s.chars[0].style, "Ref");
  EXPECT_EQ(s.chars[0].over, im.char_attrs(element("<P Tracking='40'/>")));
  EXPECT_EQ(s.chars[0].len, 3u);
  EXPECT_EQ(s.chars[1].style, "Body");
  EXPECT_TRUE(s.chars[1].over->capitalization);
}

TEST(IdmlStories, AnchoredObjectsAndTheirPlaces) {
  using P = AnchorPosition;
  P::Custom custom;
  custom.x_relative = AnchorRelative::pageEdge;
  custom.y_relative = AnchorRelative::columnEdge;
  custom.x_offset = 4;
  custom.y_offset = -2;
  custom.object_point = 8;
  custom.ref_point = 5;
  custom.keep_within_column = true;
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
         P::Custom c;
         c.object_point = 4;
         return c;
       }()},
  };
  for (const auto& c : cases) {
    Importer im = importer();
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
    EXPECT_EQ(o.item.xf, (Affine{1, 0, 0, 1, -10, -20})) << c.name << ": the bounds' top left at the origin";
    EXPECT_EQ(o.item.bounds(), (Rect{0, 0, 20, 20})) << c.name;
  }

  // A page item holding a text frame leaves nothing; one nested deeper is part of the object.
  Importer im = importer();
  const Story s = story_of(im, "<Group><Oval/><TextFrame/></Group>" + content("b") +
                                   "<Group><Group><Oval/></Group></Group><Button/>");
  EXPECT_EQ(s.text, "b\uE00E") << "a Button is transparent, and empty";
  ASSERT_EQ(s.objects.size(), 1u);
  ASSERT_TRUE(s.objects[0]->item.content.group());
  EXPECT_EQ(s.objects[0]->item.content.group()->items.size(), 1u);
}

TEST(IdmlStories, DeepFootnotesStopAtTheDocumentsLimit) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += "<Footnote>" + content("n");
  for (int i = 0; i < 100; ++i) body += "</Footnote>";
  Importer im = importer();
  const Story s = story_of(im, body);
  EXPECT_TRUE(s.check()) << s.check().error();
  int depth = 0;
  for (const Story* at = &s; !at->notes.empty(); at = &at->notes[0]->text) ++depth;
  EXPECT_EQ(depth, limits::MAX_NESTING);
  ASSERT_EQ(im.warnings.size(), 1u);
  EXPECT_NE(im.warnings[0].find("footnotes nested"), std::string::npos);
}

}  // namespace
}  // namespace qv::idml
