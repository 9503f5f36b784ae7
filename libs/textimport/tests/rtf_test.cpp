// The RTF reader on hand-written files: text, groups and skipped destinations, the five character
// properties, Unicode and hexadecimal escapes, and what it refuses.
#include "textimport/rtf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textimport/export.hpp"
#include "textimport/tests/docx_util.hpp"

namespace qv::textimport {
namespace {

using test::paras_of;

Imported read_rtf(std::string_view rtf) {
  auto r = import("file.rtf", rtf);
  EXPECT_TRUE(r) << rtf << ": " << (r ? "" : r.error().display());
  if (!r) return Imported{Story(StoryId{0}), {}, {}, {}};
  EXPECT_TRUE(r->story.check()) << rtf << ": " << r->story.check().error();
  if (rtf.find("\\stylesheet") == std::string_view::npos) {
    EXPECT_TRUE(r->para_styles.empty() && r->char_styles.empty());
  }
  return std::move(*r);
}

// Each run as text=fontStyle/size/u/s, "-" for what is unset.
std::vector<std::string> rtf_runs(const Story& story) {
  std::vector<std::string> out;
  for (const RunSpan& span : story.runs()) {
    const attrs::CharAttrFields& f = *span.format->over;
    std::string size = f.size ? std::to_string(*f.size) : "-";
    if (f.size) size.erase(size.find_last_not_of(".0") + 1);
    out.push_back(story.text.substr(span.start, span.end - span.start) + "=" + f.font_style.value_or("-") + "/" +
                  size + "/" + (f.underline ? "u" : "-") + (f.strikethrough ? "s" : "-"));
    EXPECT_EQ(span.format->style, "[None]");
  }
  return out;
}

// A style as it comes in: name<parent, then what it sets.
std::string style_of(const ImportedStyle& s) {
  std::string out = s.name + (s.parent ? "<" + *s.parent : "");
  if (!s.para.is_empty() && s.para->align) out += " align " + std::to_string(static_cast<int>(*s.para->align));
  if (!s.chars.is_empty()) {
    if (s.chars->font_style) out += " " + *s.chars->font_style;
    if (s.chars->size) out += " " + std::to_string(static_cast<int>(*s.chars->size)) + "pt";
    if (s.chars->font_family) out += " " + *s.chars->font_family;
    if (s.chars->leading && s.chars->leading->kind == attrs::Leading::Kind::points)
      out += " leading " + std::to_string(static_cast<int>(s.chars->leading->value));
  }
  return out;
}

TEST(RtfImport, ReadsTextParagraphsAndSpecialCharacters) {
  const struct {
    std::string rtf;
    std::vector<std::string> paras;
  } cases[] = {
      {"{\\rtf1 Hello\\par World\\par}", {"Hello", "World"}},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}"
       "{\\*\\generator Writer;}{\\info{\\title T}}{\\*\\unknown hidden}Body}",
       {"Body"}},
      {"{\\rtf1 a\\sect b\\\nc\\\r\nd\ne\r}", {"a", "b", "c", "d" "e"}},
      {"{\\rtf1 \\u8364?x \\uc0\\u8364?x {\\uc2\\u8364 abc}\\u8364?}", {"\xE2\x82\xAC" "x \xE2\x82\xAC?x \xE2\x82\xAC" "c\xE2\x82\xAC?"}},
      {"{\\rtf1 \\u-10179?\\u-8704?|\\u-10179?x\\u-8704?|\\u56832?}", {"\xF0\x9F\x98\x80|x|"}},
      {"{\\rtf1 \\'e9\\'80\\'81\\'+f\\'zz\\'4}", {"\xC3\xA9\xE2\x82\xAC\xC2\x81\x0F"}},
      {"{\\rtf1\\uc1 \\u233\\'e9x}", {"\xC3\xA9x"}},  // the escape is the fallback character
      {"{\\rtf1 a\\~b\\-c\\_d\\\\\\{\\}\\tab\\line\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\*\\%}",
       {"a\xC2\xA0" "b\xC2\xAD" "c\xE2\x80\x91" "d\\{}\t\xE2\x80\xA8\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98"
        "\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"}},
      {"{\\rtf1 a\\page b\\column c}", {"a\xEE\x80\x84", "b\xEE\x80\x82", "c"}},
      {"{\\rtf1 a\\page}", {"a\xEE\x80\x84", ""}},
      {"{\\rtf1 a\\page\\par}", {"a\xEE\x80\x84", ""}},
      {"{\\rtf1 a\\par\\par}", {"a", ""}},
      {" \r\n\t{\\rtf1 x}", {"x"}},
      {"{\\rtf1 a}}}b{c", {"abc"}},
      {"{\\rtf1 \\par}", {""}},
      {"{\\rtf1\\trowd\\cellx10 {A}\\cell {B}\\cell\\row\\trowd C\\cell\\cell D\\cell\\row\\pard end}",
       {"\xEE\x80\x89", "end"}},
      {"{\\rtf1 a\\", {"a"}},
      {"{\\rtf1 {\\pict\\pngblip 89504e47}{\\*\\shppict{\\pict 00}}after}", {"after"}},
  };
  for (const auto& c : cases) EXPECT_EQ(paras_of(read_rtf(c.rtf).story), c.paras) << c.rtf;
}

TEST(RtfImport, KeepsFiveCharacterProperties) {
  const struct {
    std::string rtf;
    std::vector<std::string> runs;
  } cases[] = {
      {"{\\rtf1 {\\b bold} plain}", {"bold=Bold/-/--", " plain=-/-/--"}},
      {"{\\rtf1\\fs21 a\\fs b\\fs0 c\\fs-4 d}", {"a=-/10.5/--", "bcd=-/-/--"}},
      {"{\\rtf1\\b\\i x\\b0 y\\i0\\b1 z}", {"x=Bold Italic/-/--", "y=Italic/-/--", "z=Bold/-/--"}},
      {"{\\rtf1\\ul a\\ulnone b\\ul\\strike c\\ul0\\strike0 d}", {"a=-/-/u-", "b=-/-/--", "c=-/-/us", "d=-/-/--"}},
      {"{\\rtf1\\b\\i\\ul\\strike\\fs30 a\\plain b}", {"a=Bold Italic/15/us", "b=-/-/--"}},
      {"{\\rtf1\\fs99999999999999999999 a\\b- b}", {"a=-/-/--", "b=Bold/-/--"}},
      {"{\\rtf1 a{\\b\\par}b}", {"a=-/-/--", "\n=Bold/-/--", "b=-/-/--"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rtf_runs(read_rtf(c.rtf).story), c.runs) << c.rtf;
}

// Small capitals and right-to-left paragraphs are kept; colours and links, which the reader does not
// carry, are named once each.
TEST(RtfImport, KeepsSmallCapsAndDirectionAndNamesWhatItLeavesOut) {
  const std::string colours(rtf::kColoursWarning), links(rtf::kLinksWarning);
  const struct {
    std::string name;
    std::string rtf;
    std::vector<std::string> small, rtl;  // the runs in small capitals, the paragraphs right to left
    std::vector<std::string> warnings;
  } cases[] = {
      {"small caps", "{\\rtf1 a{\\scaps b}\\scaps c\\scaps0 d\\scaps e\\plain f}", {"bc", "e"}, {}, {}},
      {"right to left until pard or ltrpar",
       "{\\rtf1 a\\par\\pard\\rtlpar b\\par c\\par\\pard d\\par\\rtlpar e\\par\\ltrpar f}", {}, {"b", "c", "e"}, {}},
      {"in a footnote", "{\\rtf1 a{\\footnote\\rtlpar n}}", {}, {}, {}},
      {"black text", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\cf1 a}", {}, {}, {}},
      {"black highlight", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}\\highlight1 a}", {}, {}, {colours}},
      {"colours", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf0 a\\cf1 b{\\highlight1 c}}", {}, {}, {colours}},
      {"automatic colour", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf0 a\\highlight0 b}", {}, {}, {}},
      {"link", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://a/\"}{\\fldrslt site}}}", {}, {}, {links}},
      {"other field", "{\\rtf1{\\field{\\*\\fldinst { PAGE }}{\\fldrslt 1}}}", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = read_rtf(c.rtf);
    std::vector<std::string> small, rtl;
    for (const RunSpan& span : r.story.runs()) {
      if (span.format->over->capitalization == attrs::Capitalization::smallCaps) {
        small.push_back(r.story.text.substr(span.start, span.end - span.start));
      }
    }
    const std::vector<std::string> paras = paras_of(r.story);
    for (std::size_t i = 0; i < paras.size(); ++i) {
      const ParaFormat& p = r.story.paras[i];
      if (!p.para.is_empty() && p.para->direction == attrs::TextDirection::rightToLeft) rtl.push_back(paras[i]);
    }
    EXPECT_EQ(small, c.small);
    EXPECT_EQ(rtl, c.rtl);
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

// The paragraphs' alignment, indents, spaces and direction, as the group holds them when the
// paragraph ends: a new paragraph keeps them until \pard, a group's end gives back the ones before it,
// and a table between paragraphs leaves the paragraph before it as it was.
TEST(RtfImport, KeepsParagraphFormatting) {
  // Each paragraph as align/left/right/first/before/after/direction, "-" for what is unset.
  const auto paras = [](const Story& story) {
    std::vector<std::string> out;
    const std::vector<std::string> texts = paras_of(story);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const attrs::ParaAttrs& a = story.paras[i].para;
      const auto num = [](const std::optional<double>& v) {
        if (!v) return std::string("-");
        std::string n = std::to_string(*v);
        return n.substr(0, n.find('.'));
      };
      std::string align = "-";
      if (!a.is_empty() && a->align) align = std::to_string(static_cast<int>(*a->align));
      out.push_back(texts[i] + "=" + (a.is_empty() ? std::string("plain")
                                                 : align + "/" + num(a->left_indent) + "/" + num(a->right_indent) + "/" +
                                                       num(a->first_line_indent) + "/" + num(a->space_before) + "/" +
                                                       num(a->space_after) + (a->direction ? "/rtl" : "")));
    }
    return out;
  };
  const std::string center = std::to_string(static_cast<int>(attrs::Align::center));
  const std::string right = std::to_string(static_cast<int>(attrs::Align::right));
  const std::string justified = std::to_string(static_cast<int>(attrs::Align::leftJustified));
  const struct {
    std::string name;
    std::string rtf;
    std::vector<std::string> paras;
  } cases[] = {
      {"alignments, kept until pard",
       "{\\rtf1\\qc a\\par b\\par\\pard\\qr c\\par\\pard\\qj d\\par\\pard\\qc\\ql e\\par\\pard f}",
       {"a=" + center + "/-/-/-/-/-", "b=" + center + "/-/-/-/-/-", "c=" + right + "/-/-/-/-/-",
        "d=" + justified + "/-/-/-/-/-", "e=0/-/-/-/-/-", "f=plain"}},
      {"indents and spaces in points",
       "{\\rtf1\\li1440\\ri720\\fi-360\\sb240\\sa120 a\\par\\pard\\sa-20\\li99999999 b}",
       {"a=-/72/36/-18/12/6", "b=-/1584/-/-/-/0"}},
      {"the state at the paragraph's end counts", "{\\rtf1 a\\qc\\par b}", {"a=" + center + "/-/-/-/-/-", "b=" + center + "/-/-/-/-/-"}},
      {"a group's end gives back the paragraph's formatting",
       "{\\rtf1\\qc a{\\qr\\rtlpar b\\par}c\\par d}",
       {"ab=" + right + "/-/-/-/-/-/rtl", "c=" + center + "/-/-/-/-/-", "d=" + center + "/-/-/-/-/-"}},
      {"a table between paragraphs",
       "{\\rtf1\\pard\\qc before\\par\\trowd\\cellx1000\\pard\\intbl\\qr x\\cell\\row\\pard\\qj after}",
       {"before=" + center + "/-/-/-/-/-", "\xEE\x80\x89=" + center + "/-/-/-/-/-", "after=" + justified + "/-/-/-/-/-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paras(read_rtf(c.rtf).story), c.paras);
  }

  // Past the distinct formats kept, of runs or of paragraphs, the new ones keep no formatting, named.
  std::string runs = "{\\rtf1 ", spaces = "{\\rtf1 ";
  for (std::size_t i = 1; i <= rtf::kMaxDistinctFormats + 1; ++i) {
    runs += "\\fs" + std::to_string(i) + " x";
    spaces += "\\sa" + std::to_string(i % 31680) + "\\sb" + std::to_string(i / 31680) + " x\\par";
  }
  for (const std::string& rtf : {runs + "}", spaces + "}"}) {
    const Imported r = read_rtf(rtf);
    EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(rtf::kFormatsWarning)});
  }
}

// A table's rows as tables come: each cell at the grid column its edges give, merged across and down,
// header rows kept, the columns as wide as the edges say, the borders on the cells' edges; what a
// cell cannot hold, named.
TEST(RtfImport, ReadsTables) {
  using Grid = std::vector<std::vector<std::string>>;
  const std::string row2 = "\\trowd\\cellx1000\\cellx2000";
  const struct {
    std::string name;
    std::string body;
    Grid grid;
    std::vector<double> widths;
    std::vector<std::string> paras, warnings;
  } cases[] = {
      {"two rows, then text", row2 + "\\intbl a\\cell b\\cell\\row" + row2 + "\\intbl c\\cell d\\cell\\row\\pard after",
       {{"a", "b"}, {"c", "d"}}, {50, 50}, {"\xEE\x80\x89", "after"}, {}},
      {"a row without a definition of its own shares the one before it",
       row2 + "\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row", {{"a", "b"}, {"c", "d"}}, {50, 50}, {}, {}},
      {"a cell wider than those below spans their columns",
       "\\trowd\\trleft100\\cellx2100\\intbl A\\cell\\row\\trowd\\trleft100\\cellx600\\cellx2100\\intbl B\\cell C\\cell\\row",
       {{"A 1x2", "<"}, {"B", "C"}}, {25, 75}, {}, {}},
      {"merged across", "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row",
       {{"a\nb 1x2", "<", "c"}}, {50, 50, 50}, {}, {}},
      {"merged down, a covered cell's text joined",
       "\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl x\\cell c\\cell\\row"
       "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell d\\cell\\row",
       {{"a\nx 3x1", "b"}, {"<", "c"}, {"<", "d"}}, {50, 50}, {}, {}},
      {"header rows lead", "\\trowd\\trhdr\\cellx1000\\intbl h\\cell\\row\\trowd\\cellx1000\\intbl b\\cell\\row",
       {{"H:h"}, {"b"}}, {50}, {}, {}},
      {"more cells than edges, and paragraphs in a cell",
       "\\trowd\\cellx1000\\intbl a\\par b\\cell c\\cell\\row", {{"a\nb", "c"}}, {50, 72}, {}, {}},
      {"edges out of order or far off", "\\trowd\\cellx2000\\cellx1000\\cellx99999999999\\intbl a\\cell b\\cell c\\cell\\row",
       {{"a", "b", "c"}}, {100, 3, 1483.95}, {}, {}},
      {"fills named", "\\trowd\\clcbpat2\\cellx1000\\intbl a\\cell\\row", {{"a"}}, {50}, {}, {std::string(rtf::kCellFillsWarning)}},
      {"a nested table stays text of its cell",
       "\\trowd\\cellx1000\\intbl a\\itap2 b\\nestcell c\\nestcell\\nestrow\\itap1 \\cell\\row", {{"ab\tc\t\n"}}, {50}, {},
       {std::string(rtf::kNestedTablesWarning)}},
      {"a footnote in a cell is left out", "\\trowd\\cellx1000\\intbl a{\\footnote n}b\\cell\\row\\pard x{\\footnote m}",
       {{"ab"}}, {50}, {"\xEE\x80\x89", "x\xEE\x80\x8A"}, {std::string(rtf::kCellNotesWarning)}},
      {"an unended row", "\\trowd\\cellx1000\\intbl a\\cell b", {{"a", "b"}}, {50, 72}, {}, {}},
      {"an unended row, then a paragraph", "\\trowd\\cellx1000\\intbl a\\cell b\\pard c", {{"a", "b"}}, {50, 72},
       {"\xEE\x80\x89", "c"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = read_rtf("{\\rtf1 " + c.body + "}");
    ASSERT_EQ(r.story.tables.size(), 1u);
    const Table& t = *r.story.tables.begin()->second;
    EXPECT_TRUE(t.check());
    EXPECT_EQ(test::grid_of(t), c.grid);
    std::vector<double> widths;
    for (const Column& col : t.columns) widths.push_back(col.width);
    EXPECT_EQ(widths, c.widths);
    if (!c.paras.empty()) {
      EXPECT_EQ(paras_of(r.story), c.paras);
    }
    EXPECT_EQ(r.warnings, c.warnings);
  }

  // A note holds no tables: one in a footnote stays its text, and the story reads on after the note.
  const Imported note = read_rtf(
      "{\\rtf1\\trowd\\cellx1000\\intbl t\\cell\\row\\pard a{\\footnote\\trowd\\cellx500\\intbl x\\cell y\\cell\\row} b}");
  EXPECT_EQ(paras_of(note.story), (std::vector<std::string>{"\xEE\x80\x89", "a\xEE\x80\x8A b"}));
  ASSERT_EQ(note.story.notes.size(), 1u);
  EXPECT_EQ(note.story.notes[0]->text.text, "x\ty\t");
  EXPECT_EQ(note.story.tables.size(), 1u);
}

// Row heights (\trrh: above 0 the least, below 0 exact, 0 the text's) and where a cell's text sits.
// A cell's paragraphs and runs keep their formatting as the story's do, each paragraph what its
// group holds at its end.
TEST(RtfImport, TableCellsKeepTheirFormatting) {
  const Imported r = read_rtf(
      "{\\rtf1{\\fonttbl{\\f1 DejaVu Sans Mono;}}\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\qc plain {\\b\\fs30 big}"
      "\\par\\ql{\\f1\\i mono}\\cell\\pard\\intbl right\\qr\\cell\\row\\pard after}");
  ASSERT_EQ(r.story.tables.size(), 1u);
  const Table& t = *r.story.tables.at(1);
  const Story& cell = *t.cells[0].text;
  EXPECT_EQ(paras_of(cell), (std::vector<std::string>{"plain big", "mono"}));
  const auto align = [](const Story& s, std::size_t i) { return s.paras[i].para.is_empty() ? std::nullopt : s.paras[i].para->align; };
  EXPECT_EQ(align(cell, 0), attrs::Align::center);
  EXPECT_EQ(align(cell, 1), attrs::Align::left);
  EXPECT_EQ(test::runs_of(cell), (std::vector<std::string>{"plain ", "big|Bold|150dpt", "mono|Italic|DejaVu Sans Mono"}));
  EXPECT_EQ(align(*t.cells[1].text, 0), attrs::Align::right);
  EXPECT_EQ(paras_of(r.story).back(), "after");
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
}

// The style sheet's paragraph and character styles name the paragraphs and runs that use them and
// come in with the styles they are based on; Normal and Default Paragraph Font stand for the built-in
// styles, table styles are not read, and a style nothing uses stays out, its "at least" line spacing
// unnamed.
TEST(RtfImport, ReadsTheStyleSheet) {
  const Imported r = read_rtf(
      "{\\rtf1{\\fonttbl{\\f1 DejaVu Sans Mono;}}{\\stylesheet{\\s0\\f1 Normal;}{\\s1\\sbasedon0\\qc\\fs28\\b "
      "Heading;}{\\s2\\sbasedon1\\sl-360\\slmult0 Sub;}{\\*\\cs10\\i Emph;}{\\*\\cs11 Default Paragraph Font;}"
      "{\\s3\\sl300 Unused;}{\\*\\ts20\\tsrowd Table Grid;}{\\s1 Again;}}"
      "\\pard\\plain\\s1\\qc\\b\\fs28 Title\\par\\pard\\plain\\s2 Body {\\cs10\\i word}{\\cs11 x}\\par\\pard plain}");
  std::vector<std::string> paras;
  for (const ParaFormat& p : r.story.paras) paras.push_back(p.style);
  EXPECT_EQ(paras, (std::vector<std::string>{"Heading", "Sub", "[Basic Paragraph]"}));
  std::vector<std::string> styles;
  for (const auto* list : {&r.para_styles, &r.char_styles})
    for (const ImportedStyle& s : *list) styles.push_back(style_of(s));
  EXPECT_EQ(styles, (std::vector<std::string>{"Heading<[Basic Paragraph] align " +
                                                  std::to_string(static_cast<int>(attrs::Align::center)) + " Bold 14pt",
                                              "Sub<Heading leading 18", "Emph Italic"}));
  std::vector<std::string> runs;
  for (const RunSpan& span : r.story.runs()) {
    std::string text = r.story.text.substr(span.start, span.end - span.start);
    std::erase(text, '\n');
    runs.push_back(text + "|" + std::string(span.format->style));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"Title|[None]", "Body |[None]", "word|Emph", "xplain|[None]"}));
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
}

// East Asian characters take the font \af names after \dbch, the others the run's \f; an \af after
// \hich, or of a font the table lacks, sets none.
TEST(RtfImport, KeepsTheFontsOfEastAsianText) {
  const Imported r = read_rtf(
      "{\\rtf1{\\fonttbl{\\f1 Latin;}{\\f2 Noto Sans CJK JP;}}\\pard\\plain\\f1\\dbch\\af2 abc \\u26085?\\u26412? def"
      "\\par{\\loch\\f1 x}\\par\\plain\\dbch\\af2 \\u26085?\\par\\plain\\hich\\af2 \\u26085?\\par\\plain\\dbch\\af9 y}");
  EXPECT_EQ(test::runs_of(r.story),
            (std::vector<std::string>{"abc |Latin", "\xE6\x97\xA5\xE6\x9C\xAC|Noto Sans CJK JP", " defx|Latin",
                                      "\xE6\x97\xA5|Noto Sans CJK JP", "\xE6\x97\xA5y"}));
}

// \sl: exactly a height (negative), a multiple of single lines (\slmult1), at least a height, which
// is placed exact and named; cells' insets, a cell's own (\clpadl its top and \clpadt its left, as
// Word writes them) over the row's (\trpadd), a unit of none giving none.
TEST(RtfImport, ReadsLineSpacingAndCellInsets) {
  const Imported r = read_rtf(
      "{\\rtf1\\pard\\sl-360\\slmult0 exact\\par\\pard\\sl276\\slmult1 multiple\\par\\pard\\sl300 least\\par"
      "\\pard plain\\par\\trowd\\trpaddl100\\trpaddfl3\\trpaddt40\\trpaddft3\\clpadl60\\clpadfl3\\clpadt200"
      "\\clpadft3\\cellx1000\\clpadr0\\clpadfr0\\cellx2000\\pard\\intbl a\\cell b\\cell\\row}");
  const auto leading = [&](std::size_t i) {
    const ParaFormat& p = r.story.paras[i];
    return p.chars.is_empty() || !p.chars->leading ? -1.0 : p.chars->leading->value;
  };
  EXPECT_EQ(leading(0), 18.0);
  EXPECT_EQ(leading(1), -1.0);
  ASSERT_FALSE(r.story.paras[1].para.is_empty());
  EXPECT_DOUBLE_EQ(r.story.paras[1].para->auto_leading.value_or(0), 1.2 * 276 / 240);
  EXPECT_EQ(leading(2), 15.0);
  EXPECT_EQ(leading(3), -1.0);
  ASSERT_EQ(r.story.tables.size(), 1u);
  const Table& t = *r.story.tables.begin()->second;
  EXPECT_EQ(t.cells[0].insets, (std::array<double, 4>{3, 10, 4, 4}));
  EXPECT_EQ(t.cells[1].insets, (std::array<double, 4>{2, 5, 4, 4}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(rtf::kLineSpacingWarning)});
}

TEST(RtfImport, ReadsRowHeightsAndCellAlignment) {
  const Imported r = read_rtf(
      "{\\rtf1\\trowd\\trrh400\\clvertalc\\cellx1000\\clvertalb\\cellx2000\\intbl a\\cell b\\cell\\row"
      "\\trowd\\trrh-300\\cellx1000\\cellx2000\\intbl c\\cell d\\cell\\row\\trowd\\trrh0\\cellx1000\\clvertalt\\cellx2000"
      "\\intbl e\\cell f\\cell\\row}");
  ASSERT_EQ(r.story.tables.size(), 1u);
  const Table& t = *r.story.tables.begin()->second;
  EXPECT_EQ(t.rows[0], (Row{20, RowHeightMode::atLeast, RowKind::body}));
  EXPECT_EQ(t.rows[1], (Row{15, RowHeightMode::exactly, RowKind::body}));
  EXPECT_EQ(t.rows[2], Row{});
  EXPECT_EQ(t.cells[0].vj, VerticalJustification::center);
  EXPECT_EQ(t.cells[1].vj, VerticalJustification::bottom);
  EXPECT_EQ(t.cells[2].vj, VerticalJustification::top);
}

// Borders as the cells' strokes: width in twips, none, double, dotted; a colour other than black and
// a kind of line the document has not, named; the table's own borders on its outer edges.
TEST(RtfImport, ReadsTableBorders) {
  const Imported r = read_rtf(
      "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\trowd\\trbrdrt\\brdrs\\brdrw40"
      "\\clbrdrt\\brdrs\\brdrw20\\brdrcf1\\clbrdrl\\brdrnone\\clbrdrb\\brdrdb\\brdrw10\\clbrdrr\\brdrdot\\cellx1000"
      "\\clbrdrt\\brdrdash\\brdrw10\\brdrcf2\\cellx2000\\intbl a\\cell b\\cell\\row}");
  ASSERT_EQ(r.story.tables.size(), 1u);
  const Table& t = *r.story.tables.begin()->second;
  using Kind = StrokeType::Kind;
  const auto edge = [&](std::size_t cell, std::size_t e) {
    const CellStroke& s = t.cells[cell].strokes[e];
    return std::to_string(s.weight) + "/" + std::to_string(static_cast<int>(s.kind.kind())) + "/" +
           (t.cells[cell].border_overrides[e] ? "own" : "-");
  };
  const auto kind = [](Kind k) { return std::to_string(static_cast<int>(k)); };
  EXPECT_EQ(edge(0, 0), "1.000000/" + kind(Kind::solid) + "/own");
  EXPECT_EQ(edge(0, 1), "0.000000/" + kind(Kind::solid) + "/own");
  EXPECT_EQ(edge(0, 2), "0.500000/" + kind(Kind::thinThin) + "/own");
  EXPECT_EQ(edge(0, 3), "1.000000/" + kind(Kind::dotted) + "/own");
  EXPECT_EQ(edge(1, 0), "0.500000/" + kind(Kind::solid) + "/own");
  EXPECT_EQ(edge(1, 1), "1.000000/" + kind(Kind::solid) + "/-");  // nothing said: the default
  ASSERT_TRUE(t.options.borders[0]);
  EXPECT_EQ(t.options.borders[0]->weight, 2.0);
  EXPECT_FALSE(t.options.borders[1]);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(rtf::kBorderStylesWarning),
                                                  std::string(rtf::kBorderColoursWarning)}));
}

// A hostile file's tables stay within the reader's bounds: columns past the limit, rows past the
// cells' budget and merges past the merge budget are left out, each named, and the cells kept stay
// at their columns.
TEST(RtfImport, TablesKeepToTheirBudgets) {
  {
    std::string rtf = "{\\rtf1\\trowd";
    for (int i = 1; i <= 1005; ++i) rtf += "\\cellx" + std::to_string(i * 20);
    const Imported r = read_rtf(rtf + "\\intbl a\\cell\\row}");
    ASSERT_EQ(r.story.tables.size(), 1u);
    EXPECT_EQ(r.story.tables.begin()->second->columns.size(), 1000u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"only the first 1000 columns were placed"});
  }
  {
    std::string rtf = "{\\rtf1\\trowd\\cellx1000";
    for (int i = 0; i < 100'001; ++i) rtf += "\\intbl\\cell\\row";
    const Imported r = read_rtf(rtf + "}");
    ASSERT_EQ(r.story.tables.size(), 1u);
    EXPECT_EQ(r.story.tables.begin()->second->rows.size(), 100'000u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(rtf::kTableCellsWarning)});
  }
  {
    // 1000 rows of 100 columns, 50 merges across in each: each merge looks at 100,000 slots, so 500
    // are made.
    std::string rtf = "{\\rtf1\\trowd";
    for (int i = 1; i <= 100; ++i) rtf += std::string(i % 2 ? "\\clmgf" : "\\clmrg") + "\\cellx" + std::to_string(i * 20);
    std::string row;
    for (int i = 1; i <= 100; ++i) row += "\\intbl x\\cell";
    for (int i = 0; i < 1000; ++i) rtf += row + "\\row";
    const Imported r = read_rtf(rtf + "}");
    ASSERT_EQ(r.story.tables.size(), 1u);
    const Table& t = *r.story.tables.begin()->second;
    EXPECT_EQ(t.regions().size(), 500u);
    EXPECT_EQ(t.cells[999 * 100 + 3].text->text, "x");  // apart, at its own column
    EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(rtf::kMergesWarning)});
  }
}

TEST(RtfImport, WarnsOnceForPicturesAndReplacesMarkers) {
  const Imported pics = read_rtf("{\\rtf1 a{\\pict 0102}b{\\pict 03}}");
  EXPECT_EQ(pics.story.text, "ab");
  EXPECT_EQ(pics.warnings, std::vector<std::string>{std::string(rtf::kPictureWarning)});

  // A file cannot plant notes or tables: marker characters, as text or escaped, become U+FFFD.
  const Imported marks = read_rtf("{\\rtf1 \xEE\x80\x8A\\u57353?\\page}");
  EXPECT_EQ(marks.story.text, "\xEF\xBF\xBD\xEF\xBF\xBD\xEE\x80\x84\n");
  EXPECT_TRUE(marks.story.notes.empty() && marks.story.tables.empty());
  EXPECT_EQ(marks.warnings, std::vector<std::string>{std::string(kMarkerWarning)});
}

TEST(RtfImport, RefusesWhatIsNotRtf) {
  std::string deep = "{\\rtf1 ";
  for (std::size_t i = 1; i < rtf::kMaxDepth; ++i) deep += '{';
  EXPECT_EQ(paras_of(read_rtf(deep + "x").story), std::vector<std::string>{"x"});
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"\xEF\xBB\xBF{\\rtf1 x}", "not an RTF file"},
      {"{\\RTF1 x}", "not an RTF file"},
      {"{\\rt", "not an RTF file"},
      {"", "not an RTF file"},
      {"x{\\rtf1}", "not an RTF file"},
      {deep + "{x", "groups nest more than 1000 deep"},
  };
  for (const auto& c : cases) {
    const auto r = rtf::import(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    ASSERT_FALSE(r) << c.bytes;
    EXPECT_EQ(r.error(), ImportError::unreadable(c.error));
  }
}

// What the RTF export writes comes back as the same text, with the sizes and font styles it wrote.
TEST(RtfImport, ReadsWhatTheExportWrites) {
  Story s = Story::with_text(StoryId{1}, "caf\xC3\xA9 {x} \\ \xF0\x9F\x98\x80\tend\nsecond\xE2\x80\xA8line\n", ParaFormat{});
  attrs::CharAttrFields f;
  f.font_style = "Bold Italic";
  f.size = 10.5;
  f.font_family = "Source Serif 4";
  s.format_chars(0, 5, [&](CharFormat& c) { c.over = attrs::CharAttrs(f); });
  const Imported r = read_rtf(exports::rtf(Document{}, s));
  EXPECT_EQ(r.story.text, s.text);
  EXPECT_EQ(rtf_runs(r.story).front(), "caf\xC3\xA9=Bold Italic/10.5/--");
  EXPECT_EQ((*r.story.runs().begin()).format->over->font_family, "Source Serif 4");
}

// The export writes a story's tables as RTF tables: read back, each gives its grid, merges across
// and down, column widths, header rows and its cells' formatted paragraphs, and the text around it.
TEST(RtfImport, ReadsTheTablesTheExportWrites) {
  Story s = Story::with_text(StoryId{1}, "before\n", ParaFormat{});
  Table t = Table::from_strings(3, {{"wide", "", "c"}, {"one\ntwo", "e", "tall"}, {"g", "h", ""}}, ParaFormat{},
                                CharFormat{}, 150);
  for (const auto& [c, w] : {std::pair{0, 50.0}, {1, 70.0}, {2, 30.0}}) t.columns[c].width = w;
  t.rows[0].kind = RowKind::header;
  t.cells[0].col_span = 2;
  t.cells[5].row_span = 2;
  attrs::CharAttrFields bold;
  bold.font_style = "Bold";
  bold.size = 9;
  t.cells[3].text.mut().format_chars(4, 7, [&](CharFormat& f) { f.over = attrs::CharAttrs(bold); });
  s.insert_table(s.text.size(), std::move(t));
  s.insert(s.text.size(), "after");
  const std::string rtf = exports::rtf(Document{}, s);
  const Imported r = read_rtf(rtf);
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
  EXPECT_EQ(paras_of(r.story), (std::vector<std::string>{"before", "\xEE\x80\x89", "after"})) << rtf;
  ASSERT_EQ(r.story.tables.size(), 1u);
  const Table& back = *r.story.tables.begin()->second;
  EXPECT_TRUE(back.check());
  EXPECT_EQ(test::grid_of(back), (std::vector<std::vector<std::string>>{
                                     {"H:wide 1x2", "<", "c"}, {"one\ntwo", "e", "tall 2x1"}, {"g", "h", "<"}}))
      << rtf;
  std::vector<double> widths;
  for (const Column& col : back.columns) widths.push_back(col.width);
  EXPECT_EQ(widths, (std::vector<double>{50, 70, 30}));
  std::vector<RowKind> kinds;
  for (const Row& row : back.rows) kinds.push_back(row.kind);
  EXPECT_EQ(kinds, (std::vector<RowKind>{RowKind::header, RowKind::body, RowKind::body}));
  EXPECT_EQ(test::runs_of(*back.cells[3].text), (std::vector<std::string>{"one|120dpt|Source Serif 4", "two|Bold|90dpt|Source Serif 4"}));
}

// A run's font is the family the font table names for it, in braces or not, its alternative
// (\falt) aside; a run that names none (whatever \deff says), a number the table does not give and
// \plain leave the run without one, and a group's end gives back the font before it.
TEST(RtfImport, KeepsFontFamilies) {
  const Imported r = read_rtf(
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss\\fcharset0 Helvetica{\\*\\falt Arial};}\\f2 Courier "
      "New;}z\\f1 a\\f0 b\\f2 c\\f9 d\\f1 e{\\f2 f}g\\plain h}");
  std::vector<std::string> runs;
  for (const RunSpan& span : r.story.runs()) {
    runs.push_back(r.story.text.substr(span.start, span.end - span.start) + "=" +
                   span.format->over->font_family.value_or("-"));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"z=-", "a=Helvetica", "b=Times", "c=Courier New", "d=-", "e=Helvetica",
                                            "f=Courier New", "g=Helvetica", "h=-"}));
  EXPECT_TRUE(r.warnings.empty());
}

// Footnotes come back as footnotes where their references stood, each paragraph of one kept; a
// footnote inside a note stays that note's text, and a starred group of another name is skipped.
// Endnotes come back as endnotes.
TEST(RtfImport, ReadsFootnotes) {
  Story s = Story::with_text(StoryId{1}, "ref and {more}", ParaFormat{});
  s.insert_note(14, "second {note}", ParaFormat{});
  s.insert_note(3, "first\nof two paragraphs", ParaFormat{});
  const Imported back = read_rtf(exports::rtf(Document{}, s));
  EXPECT_EQ(back.story.text, s.text);
  ASSERT_EQ(back.story.notes.size(), 2u);
  EXPECT_EQ(back.story.notes[0]->text.text, "first\nof two paragraphs");
  EXPECT_EQ(back.story.notes[1]->text.text, "second {note}");
  EXPECT_TRUE(back.warnings.empty());

  const Imported nested = read_rtf(
      "{\\rtf1 a{\\super\\chftn}{\\*\\footnote\\pard\\plain{\\super\\chftn}\tx {\\*\\footnote y}\\par z}"
      "{\\*\\footnotes hidden}b}");
  EXPECT_EQ(nested.story.text, "a\xEE\x80\x8A" "b");
  ASSERT_EQ(nested.story.notes.size(), 1u);
  EXPECT_EQ(nested.story.notes[0]->text.text, "x y\nz");

  // A note group marked as an endnote, as word processors write one, is an endnote.
  const Imported ends = read_rtf(
      "{\\rtf1 a{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain end}b{\\footnote foot {\\ftnalt}}c}");
  EXPECT_EQ(ends.story.text, "a\xEE\x80\x8F" "b\xEE\x80\x8A" "c");
  ASSERT_EQ(ends.story.endnotes.size(), 1u);
  EXPECT_EQ(ends.story.endnotes[0]->text.text, "end");
  ASSERT_EQ(ends.story.notes.size(), 1u);  // the mark inside a group of its own is not the note's
  EXPECT_EQ(ends.story.notes[0]->text.text, "foot ");
}

}  // namespace
}  // namespace qv::textimport
