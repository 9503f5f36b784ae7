#include <gtest/gtest.h>

#include "doc/new_document.hpp"
#include "idml/export.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::elements;
using testing::importer;

// An importer after the stories pass: story "u1" known, with the paragraph styles given.
Importer with_story(std::initializer_list<const char*> para_styles) {
  Importer im = importer();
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

  Importer two = with_story({"Chapter", "Intro"});
  two.toc_of(elements(
      "<TOCStyle Self='t2' Title='Con&#xa;tents&#x2029;&#xd;' TitleStyle='ParagraphStyle/Intro'>"
      "<TOCStyleEntry Name='Chapter' Level='2' FormatStyle='ParagraphStyle/Intro' PageNumberPosition='BeforeEntry'"
      " Separator='^y. '/><TOCStyleEntry Name='$ID/NormalParagraphStyle' PageNumberPosition='NoPageNumber'/></TOCStyle>"
      "<Story Self='u1' AppliedTOCStyle='t2'/>"));
  ASSERT_TRUE(two.toc);
  const Toc& t = *two.toc;
  EXPECT_EQ(t.story, StoryId{7});
  EXPECT_EQ(t.title, "Contents");
  EXPECT_EQ(t.title_style, "Intro");
  EXPECT_TRUE(t.page_numbers);
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0], (TocEntry{"Chapter", 2, "Intro", TocPageNumber::before, "\t. "}));
  EXPECT_EQ(t.entries[1], (TocEntry{"[Basic Paragraph]", 1, std::nullopt, TocPageNumber::none, std::nullopt}));

  Importer none = with_story({});
  none.toc_of(elements("<TOCStyle Self='t'><TOCStyleEntry/></TOCStyle><Story Self='u1' AppliedTOCStyle='t'/>"));
  EXPECT_FALSE(none.toc);
}

TEST(IdmlToc, ReadsEntryLevelsSeparatorsAndStyles) {
  const std::string sep64(64, 'x'), sep65(65, 'x');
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
  toc.entries = {TocEntry{"[Basic Paragraph]", 1, std::nullopt, TocPageNumber::after, ". "},
                 TocEntry{"[Basic Paragraph]", 3, "[Basic Paragraph]", TocPageNumber::before, std::nullopt},
                 TocEntry{"[No Paragraph Style]", 2, std::nullopt, TocPageNumber::none, std::nullopt}};
  doc.toc = toc;
  ASSERT_TRUE(doc.check());
  auto bytes = export_idml_with(doc, true);
  ASSERT_TRUE(bytes) << bytes.error();
  auto back = testing::import_bytes(*bytes);
  ASSERT_TRUE(back) << back.error().display();
  const Document& got = back->document;
  ASSERT_TRUE(got.toc);
  ASSERT_EQ(got.stories.size(), 1u);
  toc.story = got.stories.begin()->first;
  EXPECT_EQ(*got.toc, toc);
}

}  // namespace
}  // namespace qv::idml
