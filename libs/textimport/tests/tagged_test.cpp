// The tagged-text reader: line breaks and paragraph styles, the three character overrides, code
// tags, the tags it drops, and reading back what the tagged-text export writes.
#include "textimport/tagged.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textimport/tests/docx_util.hpp"

namespace qv::textimport {
namespace {

using test::paras_of;

Imported read_tagged(std::string_view bytes) {
  Imported r = tagged::import(bytes);
  EXPECT_TRUE(r.story.check()) << bytes << ": " << r.story.check().error();
  return r;
}

// The styles' names, each marked "*" when it has attributes or a parent (only a definition gives them).
std::vector<std::string> tagged_names(const std::vector<ImportedStyle>& styles) {
  std::vector<std::string> out;
  for (const ImportedStyle& s : styles)
    out.push_back(s.name + (!s.parent && s.para.is_empty() && s.chars.is_empty() ? "" : "*"));
  return out;
}

std::vector<std::string> tagged_para_styles(const Story& story) {
  std::vector<std::string> out;
  for (const ParaFormat& p : story.paras) out.push_back(p.style);
  return out;
}

// Each run as text=style/font/face/size, "-" for an unset override.
std::vector<std::string> tagged_runs(const Story& story) {
  std::vector<std::string> out;
  for (const RunSpan& span : story.runs()) {
    const attrs::CharAttrFields& f = *span.format->over;
    std::string size = f.size ? std::to_string(*f.size) : "-";
    if (f.size) size.erase(size.find_last_not_of(".0") + 1);
    out.push_back(story.text.substr(span.start, span.end - span.start) + "=" + span.format->style + "/" +
                  f.font_family.value_or("-") + "/" + f.font_style.value_or("-") + "/" + size);
  }
  return out;
}

TEST(TaggedImport, ReadsParagraphsAndTheirStyles) {
  const struct {
    std::string bytes;
    std::vector<std::string> paras;
    std::vector<std::string> styles;  // of the story's paragraphs
    std::vector<std::string> listed;  // the paragraph styles returned
  } cases[] = {
      {"<ASCII-MAC>\r\n<ParaStyle:Body>Hello", {"Hello"}, {"Body"}, {"Body"}},
      {"<ParaStyle:Body>\nHello", {"", "Hello"}, {"Body", "Body"}, {"Body"}},
      {"\r\n\r\r\nHi", {"Hi"}, {"[Basic Paragraph]"}, {}},
      {"<ParaStyle: Head >A\r\nB\r<ParaStyle:>C\n<ParaStyle:Body>D", {"A", "B", "C", "D"},
       {"Head", "Head", "Head", "Body"}, {"Head", "Body"}},
      {"<DefineParaStyle:Heading=<cSize:18>><DefineParaStyle:Body>\r\n<ParaStyle:Body>x", {"x"}, {"Body"},
       {"Heading*", "Body"}},
      // A line feed inside the text breaks the story's paragraph; the tag's style goes on the last one.
      {"<ParaStyle:A>x<0x000A>y\\\nz", {"x", "y", "z"}, {"[Basic Paragraph]", "[Basic Paragraph]", "A"}, {"A"}},
      // A break ends the story's paragraph, but the text before it is still the tagged paragraph's:
      // both pieces take its style, wherever in the paragraph the tag stands.
      {"<ParaStyle:H>a<0xE004>b", {"a\xEE\x80\x84", "b"}, {"H", "H"}, {"H"}},
      {"a<0xE002>b<0xE004><ParaStyle:H>c\nd", {"a\xEE\x80\x82", "b\xEE\x80\x84", "c", "d"},
       {"H", "H", "H", "H"}, {"H"}},
      {"<ParaStyle:A>x\n<ParaStyle:B>y<0x000A>z<0xE004>", {"x", "y", "z\xEE\x80\x84", ""},
       {"A", "A", "B", "B"}, {"A", "B"}},
      // The built-in names are the document's: never returned as styles.
      {"<ParaStyle:[Basic Paragraph]>a", {"a"}, {"[Basic Paragraph]"}, {}},
  };
  for (const auto& c : cases) {
    const Imported r = read_tagged(c.bytes);
    EXPECT_EQ(paras_of(r.story), c.paras) << c.bytes;
    EXPECT_EQ(tagged_para_styles(r.story), c.styles) << c.bytes;
    EXPECT_EQ(tagged_names(r.para_styles), c.listed) << c.bytes;
    EXPECT_TRUE(r.warnings.empty()) << c.bytes;
  }
}

TEST(TaggedImport, KeepsCharacterStylesAndThreeOverrides) {
  const struct {
    std::string bytes;
    std::vector<std::string> runs;
    std::vector<std::string> listed;
  } cases[] = {
      {"<cFont:Times>Bold<cFont:> text", {"Bold=[None]/Times/-/-", " text=[None]/-/-/-"}, {}},
      {"<cSize:12>a<cSize:abc>b<cSize: 9.5 >c<cSize:0>d<cSize:-3>e", {"a=[None]/-/-/12", "b=[None]/-/-/-",
                                                                      "c=[None]/-/-/9.5", "de=[None]/-/-/-"}, {}},
      {"<CharStyle:Em><cTypeface:Bold>a<CharStyle:>b<CharStyle:[None]>c<cTypeface:>d",
       {"a=Em/-/Bold/-", "bc=[None]/-/Bold/-", "d=[None]/-/-/-"}, {"Em"}},
      {"<DefineCharStyle:Strong=<cTypeface:Bold>><CharStyle:Em>x<CharStyle:Strong>y", {"x=Em/-/-/-", "y=Strong/-/-/-"},
       {"Strong*", "Em"}},
      {"<cFont: Inter >a\r\nb", {"a\nb=[None]/ Inter /-/-"}, {}},
  };
  for (const auto& c : cases) {
    const Imported r = read_tagged(c.bytes);
    EXPECT_EQ(tagged_runs(r.story), c.runs) << c.bytes;
    EXPECT_EQ(tagged_names(r.char_styles), c.listed) << c.bytes;
  }
}

TEST(TaggedImport, ReadsCodesAndEscapes) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"<0x00E9><0x00e9><0x+41>", "\xC3\xA9\xC3\xA9" "A"},
      {"<0xD83D><0xDE00>|<0xD83D>\r\n<cSize:3><0xDE00>", "\xF0\x9F\x98\x80|\n\xF0\x9F\x98\x80"},
      {"<0xD83D>x<0xDE00><0xDE00><0x><0xZZ><0x110000>", "x"},
      {"a\\<b\\>c\\\\d>e\\", "a<b>c\\d>e\\"},
      {"text <unclosed <0x41>", "text "},
      {std::string("\xFF\xFE<\0A\0S\0C\0I\0I\0-\0W\0I\0N\0>\0\r\0\n\0h\0\xE9\0", 32), "h\xC3\xA9"},
      // Breaks end their paragraph; the program's other markers cannot be planted.
      {"a<0xE004>b<0xE00A><0xE009>", "a\xEE\x80\x84\nb\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_tagged(c.bytes).story.text, c.text) << c.bytes;
  const Imported marks = read_tagged("<0xE00A>");
  EXPECT_TRUE(marks.story.notes.empty());
  EXPECT_EQ(marks.warnings, std::vector<std::string>{std::string(kMarkerWarning)});
}

TEST(TaggedImport, CountsTheTagsItDrops) {
  const struct {
    std::string bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"<pSpaceBefore:6><cColor:Red>x", {"2 formatting tag(s) not kept"}},
      {"<vsn:8><>x<Version:7><ASCII-WIN><UNICODE-MAC><ANSI-WIN><0x>", {"2 formatting tag(s) not kept"}},
      {"text <unclosed", {"1 formatting tag(s) not kept"}},
      {"<ASCII-WIN>\r\n<Version:7>\r\n<ParaStyle:A>x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_tagged(c.bytes).warnings, c.warnings) << c.bytes;
}

// Past the distinct formats kept, a run of a new one takes its style's look, named; the text is all
// there and a format met before keeps its look.
TEST(TaggedImport, BoundsTheDistinctFormatsItKeeps) {
  std::string bytes = "<ASCII-WIN>\r\n<cSize:7>a<cSize:>";
  for (std::size_t i = 1; i <= tagged::kMaxDistinctFormats + 1; ++i) bytes += "<cTracking:" + std::to_string(i) + ">x<cTracking:>";
  bytes += "<cSize:7>b<cSize:>";
  const Imported r = read_tagged(bytes);
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(tagged::kFormatsWarning)});
  EXPECT_EQ(r.story.text, "a" + std::string(tagged::kMaxDistinctFormats + 1, 'x') + "b");
  std::optional<double> last_size;
  for (const RunSpan& span : r.story.runs()) last_size = (*span.format->over).size;
  EXPECT_EQ(last_size, std::optional<double>(7));
}

// The export's output read back: the same paragraphs, styles, overrides and characters.
TEST(TaggedImport, ReadsWhatTheExportWrites) {
  Story s = Story::with_text(StoryId{1}, "caf\xC3\xA9 <a> \\ \xF0\x9F\x98\x80\tend\nsecond\xE2\x80\xA8line\xEE\x80\x84\nlast",
                             ParaFormat{});
  s.paras[1].style = "Body";
  attrs::CharAttrFields f;
  f.font_family = "Inter";
  f.font_style = "Bold Italic";
  f.size = 10.25;
  s.format_chars(2, 9, [&](CharFormat& c) {
    c.style = "Em";
    c.over = attrs::CharAttrs(f);
  });
  const Imported r = read_tagged(tagged::tagged_text(Document{}, s));
  EXPECT_EQ(r.story.text, s.text);
  EXPECT_EQ(tagged_para_styles(r.story), tagged_para_styles(s));
  EXPECT_EQ(tagged_runs(r.story), tagged_runs(s));
  EXPECT_EQ(tagged_names(r.para_styles), std::vector<std::string>{"Body"});
  EXPECT_EQ(tagged_names(r.char_styles), std::vector<std::string>{"Em"});
  EXPECT_TRUE(r.warnings.empty());
  // The entry picks this reader by the header, under any name.
  const auto placed = import("story.txt", tagged::tagged_text(Document{}, s));
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->story.text, s.text);
}

}  // namespace
}  // namespace qv::textimport
