/*
 * Checks how a table of contents is read from IDML: which TOC style is taken, how each entry's
 * attributes are normalised, and where long input is cut or refused. The first three tests put an
 * Importer by hand into the state that toc_of needs, with story ids and paragraph styles filled,
 * and feed it bare elements. The last two go through whole documents: one is built in memory,
 * exported and imported again, the other is zipped from literal parts that mix the contents with
 * tables, an index and a picture.
 */
#include <gtest/gtest.h>

#include "doc/new_document.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"
#include "idml/tests/round_trip.hpp"

namespace qv::idml {
namespace {

using testing::elements;
using testing::importer;

// An importer after the stories pass: story "u1" known, with the paragraph styles given.
Importer with_story(std::initializer_list<const char*> para_styles) {
  Importer im = importer();
  // toc_of finds the story through this map by its Self value and keeps a title or entry style
  // only if styles knows the name, so both must be filled before it runs.
  im.story_ids.emplace("u1", StoryId{7});
  for (const char* name : para_styles) {
    styles::ParagraphStyle s;
    s.name = name;
    im.styles.paragraph.push_back(std::move(s));
  }
  return im;
}

TEST(IdmlToc, TakesTheFirstStyleThatAStoryAppliesAndHasEntries) {
  Importer im = with_story({"Chapter", "Intro"});
  // Stories are matched first: t1 goes to u1, t2 to u0 because the earlier of its two stories is
  // kept, and t3 to u1. The styles are then tried in element order. t0 has no story, t1 no usable
  // entry and t2 a story without an id, so t3 is reached.
  im.toc_of(elements(
      "<TOCStyle Self='t0'><TOCStyleEntry Name='Chapter'/></TOCStyle>"           // no story applies it
      "<TOCStyle Self='t1'><TOCStyleEntry Level='2'/></TOCStyle>"                // entries without a Name
      "<TOCStyle Self='t2' Title='Con&#xa;tents&#x2029;&#xd;' TitleStyle='ParagraphStyle/Intro'>"
      "<TOCStyleEntry Name='Chapter' Level='2' FormatStyle='ParagraphStyle/Intro' PageNumberPosition='BeforeEntry'"
      " Separator='^y. '/><TOCStyleEntry Name='$ID/NormalParagraphStyle' PageNumberPosition='NoPageNumber'/></TOCStyle>"
      "<TOCStyle Self='t3'><TOCStyleEntry Name='Intro'/></TOCStyle>"
      "<Story Self='u1' AppliedTOCStyle='t1'/><Story Self='u0' AppliedTOCStyle='t2'/><Story Self='u1' AppliedTOCStyle='t2'/>"
      "<Story Self='u1' AppliedTOCStyle='t3'/>"));
  // t2's first story is u0, which the stories pass did not record: t3 is the one taken.
  ASSERT_TRUE(im.toc);
  EXPECT_EQ(im.toc->entries.size(), 1u);
  EXPECT_EQ(im.toc->entries[0].style, "Intro");

  // The same t2 alone, now applied by a story that has an id, so that its fields can be checked.
  Importer two = with_story({"Chapter", "Intro"});
  two.toc_of(elements(
      "<TOCStyle Self='t2' Title='Con&#xa;tents&#x2029;&#xd;' TitleStyle='ParagraphStyle/Intro'>"
      "<TOCStyleEntry Name='Chapter' Level='2' FormatStyle='ParagraphStyle/Intro' PageNumberPosition='BeforeEntry'"
      " Separator='^y. '/><TOCStyleEntry Name='$ID/NormalParagraphStyle' PageNumberPosition='NoPageNumber'/></TOCStyle>"
      "<Story Self='u1' AppliedTOCStyle='t2'/>"));
  ASSERT_TRUE(two.toc);
  const Toc& t = *two.toc;
  EXPECT_EQ(t.story, StoryId{7});
  // The line feed, U+2029 and carriage return are removed, not turned into spaces, so the two
  // halves join.
  EXPECT_EQ(t.title, "Contents");
  EXPECT_EQ(t.title_style, "Intro");
  EXPECT_TRUE(t.page_numbers);
  ASSERT_EQ(t.entries.size(), 2u);
  // Intro is kept because it is a known style and not the default name for this level, TOC Level
  // 2. The separator code ^y reads as a tab; only the text after it makes the result differ from a
  // plain tab, which would be left unset.
  EXPECT_EQ(t.entries[0], (TocEntry{"Chapter", 2, "Intro", TocPageNumber::before, "\t. "}));
  EXPECT_EQ(t.entries[1], (TocEntry{"[Basic Paragraph]", 1, std::nullopt, TocPageNumber::none, std::nullopt}));

  Importer none = with_story({});
  none.toc_of(elements("<TOCStyle Self='t'><TOCStyleEntry/></TOCStyle><Story Self='u1' AppliedTOCStyle='t'/>"));
  EXPECT_FALSE(none.toc);
}

TEST(IdmlToc, ReadsEntryLevelsSeparatorsAndStyles) {
  const std::string sep64(64, 'x'), sep65(65, 'x');
  // A row names the optional fields only where a value must survive. Level 12 is lowered to 9,
  // while 300 does not fit a byte, counts as unreadable and gives 1. The separator of 65
  // characters is dropped whole, not cut to 64.
  const struct {
    const char* name;
    std::string attrs;
    std::uint8_t level;
    std::optional<std::string> separator = std::nullopt;
    std::optional<std::string> entry_style = std::nullopt;
  } cases[] = {
      {"level 0", "Level='0'", 1},
      {"level not a number", "Level='abc'", 1},
      {"negative level", "Level='-2'", 1},
      {"level past 9", "Level='12'", 9},
      {"level with a plus", "Level=' +3 '", 3},
      {"level past a byte", "Level='300'", 1},
      {"a tab separator", "Separator='^t'", 1},
      {"64 characters", "Separator='" + sep64 + "'", 1, sep64},
      {"65 characters", "Separator='" + sep65 + "'", 1},
      {"own level style", "FormatStyle='ParagraphStyle/TOC Level 1'", 1},
      {"another level's style", "Level='2' FormatStyle='ParagraphStyle/TOC Level 1'", 2, std::nullopt, "TOC Level 1"},
      {"no such style", "FormatStyle='ParagraphStyle/Nope'", 1},
  };
  const Importer im = with_story({"TOC Level 1"});
  for (const auto& c : cases) {
    const auto e = im.toc_entry(testing::element("<TOCStyleEntry Name='A' " + c.attrs + "/>"));
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->level, c.level) << c.name;
    EXPECT_EQ(e->separator, c.separator) << c.name;
    EXPECT_EQ(e->entry_style, c.entry_style) << c.name;
    EXPECT_EQ(e->page_number, TocPageNumber::after) << c.name;
  }
  // The name alone can refuse an entry. It needs 1 to 256 characters but need not be a known
  // style: the one of 256 letters is taken though the importer holds no such style.
  EXPECT_FALSE(im.toc_entry(testing::element("<TOCStyleEntry Name=''/>")));
  EXPECT_FALSE(im.toc_entry(testing::element("<TOCStyleEntry Name='" + std::string(257, 'n') + "'/>")));
  EXPECT_TRUE(im.toc_entry(testing::element("<TOCStyleEntry Name='" + std::string(256, 'n') + "'/>")));
}

TEST(IdmlToc, CutsLongTitlesAndKeepsTheFirst64Entries) {
  Importer im = with_story({});
  std::string entries;
  for (int i = 0; i < 70; ++i) entries += "<TOCStyleEntry Name='S" + std::to_string(i) + "'/>";
  std::string title;
  for (int i = 0; i < 1000; ++i) title += "\xC3\xA9z";  // 2000 characters, half of them two bytes
  im.toc_of(elements("<TOCStyle Self='t' Title='" + title + "'>" + entries + "</TOCStyle><Story Self='u1' AppliedTOCStyle='t'/>"));
  ASSERT_TRUE(im.toc);
  ASSERT_EQ(im.toc->entries.size(), 64u);
  EXPECT_EQ(im.toc->entries.back().style, "S63");
  // Each "éz" is 2 characters in 3 bytes, so 1024 characters are 512 pairs, or 1536 bytes.
  EXPECT_EQ(im.toc->title, title.substr(0, 1536));  // 1024 characters
}

TEST(IdmlToc, ComesBackFromAnExportedDocument) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id, "Contents", ParaFormat{});
  ASSERT_TRUE(frame);
  Toc toc;
  toc.story = frame->second;
  toc.title = "Contents";
  toc.page_numbers = true;
  // Covers the positions after, before and none, a separator both set and unset, and an entry
  // style both set and unset.
  toc.entries = {TocEntry{"[Basic Paragraph]", 1, std::nullopt, TocPageNumber::after, ". "},
                 TocEntry{"[Basic Paragraph]", 3, "[Basic Paragraph]", TocPageNumber::before, std::nullopt},
                 TocEntry{"[No Paragraph Style]", 2, std::nullopt, TocPageNumber::none, std::nullopt}};
  doc.toc = toc;
  ASSERT_TRUE(doc.check());
  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  const Document& got = *back;
  ASSERT_TRUE(got.toc);
  ASSERT_EQ(got.stories.size(), 1u);
  // The imported story may have another id, so the expected one is taken from the single story
  // that came back. The comparison then still proves that the contents point at it.
  toc.story = got.stories.begin()->first;
  EXPECT_EQ(*got.toc, toc);
}

// A package as a layout program writes one: a table with a merged cell and a table in a cell, an
// embedded picture, an index entry with a cross-reference between topics, and a table of contents.
TEST(IdmlToc, APackageOfTablesPicturesIndexAndContentsOpensChecked) {
  // The TOC style stands in designmap.xml and the story that applies it in a part of its own, so
  // the contents appear only if both are read. The parts are tied by src and Self values such as
  // "u", "TOCStyle/c" and "t2"; change one and its partner has to follow.
  const testing::Parts parts = {
      {"mimetype", R"idml(application/vnd.adobe.indesign-idml-package)idml"},
      {"designmap.xml", R"idml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Document xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging" Name="marks.indd">
<Index Self="ix"><Topic Self="t1" Name="Fruit" SortOrder="f"><Topic Self="t2" Name="Pear"><CrossReference ReferencedTopic="t1" CrossReferenceType="SeeAlso"/></Topic></Topic></Index>
<TOCStyle Self="TOCStyle/c" Title="Contents" TitleStyle="ParagraphStyle/TOC Title"><TOCStyleEntry Name="$ID/NormalParagraphStyle" Level="2" Separator="^t" PageNumberPosition="BeforeEntry"/></TOCStyle>
<idPkg:Spread src="Spreads/Spread_s.xml"/>
<idPkg:Story src="Stories/Story_u.xml"/>
</Document>
)idml"},
      {"Spreads/Spread_s.xml", R"idml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<idPkg:Spread xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"><Spread Self="s"><Page Self="p" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 0"/>
<TextFrame Self="f" ParentStory="u" ItemTransform="1 0 0 1 0 0"><Properties><PathGeometry><GeometryPathType PathOpen="false"><PathPointArray><PathPointType Anchor="36 36"/><PathPointType Anchor="36 400"/><PathPointType Anchor="400 400"/><PathPointType Anchor="400 36"/></PathPointArray></GeometryPathType></PathGeometry></Properties></TextFrame>
<Rectangle Self="r" ItemTransform="1 0 0 1 100 500"><FrameFittingOption AutoFit="true" FittingOnEmptyFrame="Proportionally" FittingAlignment="TopLeftAnchor"/><Image Self="i" ItemTransform="1 0 0 1 0 0" ActualPpi="72 72"><Properties><Contents><![CDATA[iVBORw0KGgoAAAANSUhEUgAAAAQAAAAC]]></Contents><GraphicBounds Left="0" Top="0" Right="4" Bottom="2"/></Properties><Link Self="l" LinkResourceURI="file:/pics/a%20b.png" LinkResourceFormat="$ID/Portable Network Graphics (PNG)"/></Image></Rectangle>
</Spread></idPkg:Spread>
)idml"},
      {"Stories/Story_u.xml", R"idml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<idPkg:Story xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"><Story Self="u" AppliedTOCStyle="TOCStyle/c"><ParagraphStyleRange><CharacterStyleRange><Content>Pears</Content><PageReference ReferencedTopic="t2" PageReferenceType="ForNextNParagraphs" PageReferenceLimit="2"/>
<Table Self="tb" HeaderRowCount="1" TopBorderStrokeWeight="2" StartRowFillCount="1" StartRowFillColor="Color/Black" StartRowFillTint="20" EndColumnLineStyle="StrokeStyle/$ID/Dotted" EndColumnStrokeCount="1"><Row Self="r0" AutoGrow="false" SingleRowHeight="20"/><Row Self="r1"/><Column Self="c0" SingleColumnWidth="100"/><Column Self="c1" SingleColumnWidth="1"/>
<Cell Name="0:0" ColumnSpan="2" FillColor="Color/Paper" TopEdgeStrokeWeight="1" TopEdgeStrokePriority="2"><ParagraphStyleRange><CharacterStyleRange><Content>Head</Content></CharacterStyleRange></ParagraphStyleRange></Cell>
<Cell Name="0:1" VerticalJustification="CenterAlign"><ParagraphStyleRange><CharacterStyleRange><Content>in</Content><Table><Row/><Column/><Cell Name="0:0"><ParagraphStyleRange><CharacterStyleRange><Content>deep</Content></CharacterStyleRange></ParagraphStyleRange></Cell></Table></CharacterStyleRange></ParagraphStyleRange></Cell>
<Cell Name="1:1" RowSpan="3"/></Table><Content>after</Content></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>
)idml"},
  };
  auto back = testing::import_bytes(testing::zipped(parts));
  ASSERT_TRUE(back) << back.error().display();
  const Document& doc = back->document;
  // The RowSpan of 3 in a table of two rows, the column of width 1 and the absence of a styles
  // part must all pass without a warning.
  EXPECT_TRUE(back->warnings.empty());
  ASSERT_EQ(doc.stories.size(), 1u);
  const Story& story = *doc.stories.begin()->second;
  ASSERT_TRUE(doc.toc);
  EXPECT_EQ(doc.toc->story, story.id);
  EXPECT_EQ(doc.toc->title_style, std::nullopt);
  // The separator ^t is the plain tab, so it is left unset.
  EXPECT_EQ(doc.toc->entries, (std::vector<TocEntry>{{"[Basic Paragraph]", 2, std::nullopt, TocPageNumber::before, std::nullopt}}));

  ASSERT_EQ(story.index_refs.size(), 2u);
  // Both references lie under Pear, one from the topic list and one from the story text. Each
  // carries the path from the outer topic down, but the sort list holds only f, since Pear has no
  // SortOrder.
  EXPECT_EQ(*story.index_refs[0], (IndexRef{{"Fruit", "Pear"}, {"f"}, IndexRange::SeeAlso{"Fruit"}}));
  EXPECT_EQ(*story.index_refs[1], (IndexRef{{"Fruit", "Pear"}, {"f"}, IndexRange::NextParagraphs{2}}));

  ASSERT_EQ(story.tables.size(), 1u);
  const Table& t = *story.tables.begin()->second;
  EXPECT_EQ(t.rows[0].kind, RowKind::header);
  // The part gives a width of 1, which is raised to 3.
  EXPECT_EQ(t.columns[1].width, 3);
  EXPECT_EQ(t.options.border.weight, 2);
  EXPECT_EQ(t.options.column_strokes->next_stroke.kind, StrokeType::of(StrokeType::Kind::dotted));
  EXPECT_EQ(t.cells[0].col_span, 2u);
  EXPECT_EQ(t.cells[0].text->text.get(), "Head");
  // The nested table is in the second Cell element, named 0:1, yet has index 2: cells run row by
  // row, and the place covered by the merged head cell keeps an entry at index 1.
  EXPECT_EQ(t.cells[2].text->tables.size(), 1u);

  const Spread& spread = *doc.spreads[0];
  ASSERT_EQ(spread.items.size(), 2u);
  const Graphic* g = spread.items[1]->content.graphic();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->auto_fit, Fitting::fitProportionally);
  ASSERT_NE(doc.assets.find(g->asset), doc.assets.end());
  const Asset& a = *doc.assets.find(g->asset)->second;
  // The %20 in the link reads as a space, and the name is the last piece of the path.
  EXPECT_EQ(a.name, "a b.png");
  EXPECT_EQ(a.link, "/pics/a b.png");
  EXPECT_EQ(a.pixels, std::make_pair(4u, 2u));
  EXPECT_TRUE(a.has_bytes());
}

}  // namespace
}  // namespace qv::idml
