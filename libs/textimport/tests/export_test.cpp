// Text export: plain text, RTF and tagged text of stories built through the story's own edits.
#include "textimport/export.hpp"

#include <gtest/gtest.h>

#include <string>

#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "textimport/import.hpp"
#include "textimport/tagged.hpp"

namespace qv::textimport {
namespace {

CharFormat with(const std::function<void(attrs::CharAttrFields&)>& set, std::string style = "[None]") {
  CharFormat f;
  f.style = std::move(style);
  attrs::CharAttrFields fields;
  set(fields);
  f.over = attrs::CharAttrs(std::move(fields));
  return f;
}

Story text_story(std::string_view text) { return Story::with_text(StoryId{1}, text, ParaFormat{}); }

// `before`, a 2 × 2 table of A, B, C, D in a paragraph of its own, then `after`.
Story with_table(std::string_view before, std::string_view after) {
  Story s = text_story(before);
  const std::size_t at = s.text.size();
  s.insert_table(at, Table::from_strings(7, {{"A", "B"}, {"C", "D"}}, ParaFormat{}, CharFormat{}, 100));
  s.insert(s.text.size(), after);
  return s;
}

TEST(PlainTextExport, WritesParagraphsAndSpecialCharacters) {
  Story deleted = text_story("keep gone back");
  deleted.format_chars(5, 10, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  Story inserted = text_story("new");
  inserted.format_chars(0, 3, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::inserted; });
  Story note = text_story("ref");
  note.insert_note(3, "note text", ParaFormat{});
  Story two_cell_paras = text_story("");
  two_cell_paras.insert_table(0, Table::from_strings(1, {{"x\ny"}}, ParaFormat{}, CharFormat{}, 100));
  const struct {
    std::string_view name;
    Story story;
    std::string text;
  } cases[] = {
      {"two paragraphs", text_story("One\nTwo"), "One\r\nTwo"},
      {"empty", text_story(""), ""},
      {"page numbers", text_story("\xEE\x80\x80|\xEE\x80\x87|\xEE\x80\x88"), "#|#|#"},
      {"forced line break", text_story("a\xE2\x80\xA8" "b"), "a\nb"},
      {"breaks and markers", text_story("a\xEE\x80\x83" "b\xEE\x80\x8B" "c\xEE\x80\x8E" "d"), "abcd"},
      {"a variable and a tab", text_story("\xEE\x84\x80\tx"), "Acme Co\tx"},
      {"a variable the document lacks", text_story("a\xEE\x84\x81" "b"), "ab"},
      {"table", with_table("one", "\nthree"), "one\r\nA\tB\r\nC\tD\r\n\r\nthree"},
      {"table marker without a table", text_story("a\xEE\x80\x89" "b"), "ab"},
      {"deleted", deleted, "keep back"},
      {"inserted", inserted, "new"},
      {"footnote", note, "ref"},
      {"multi-paragraph cell", two_cell_paras, "x y\r\n"},
  };
  Document doc;
  doc.text_variables = {TextVariable{"Firm", VarKind::Custom{"Acme\nCo"}, "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(exports::plain_text(doc, c.story), c.text) << c.name;
  }
}

TEST(PlainTextExport, TableTextCoversTheGrid) {
  Table t = Table::from_strings(1, {{"a", "b"}, {"c"}}, ParaFormat{}, CharFormat{}, 100);
  EXPECT_EQ(exports::table_text(t), (std::vector<std::string>{"a\tb", "c\t"}));
  t.cells.pop_back();  // a grid short of cells writes empty text where they are missing
  EXPECT_EQ(exports::table_text(t), (std::vector<std::string>{"a\tb", "c\t"}));
  t.cells.pop_back();
  EXPECT_EQ(exports::table_text(t), (std::vector<std::string>{"a\tb", "\t"}));
}

// A cell holding the program's markers writes none of them as a character: a page number reads "#"
// as in body text, a forced line break a space, the rest (a cross-reference, a note, a variable) is
// left out, in every export that writes tables.
TEST(PlainTextExport, TableCellsWriteNoMarkerAsText) {
  const std::string cell = "p\xEE\x80\x80 x\xEE\x80\x8C\xEE\x80\x8A\xE2\x80\xA8y\xEE\x84\x81z";
  const Table t = Table::from_strings(1, {{cell, "b"}}, ParaFormat{}, CharFormat{}, 100);
  EXPECT_EQ(exports::table_text(t), (std::vector<std::string>{"p# x yz\tb"}));
}

std::string rtf_body(const std::string& rtf) {
  // The part after the font table.
  const auto at = rtf.find("}\n");
  return at == std::string::npos ? rtf : rtf.substr(at + 2);
}

TEST(RtfExport, WritesTheHeaderFontsAndParagraphs) {
  Document doc;
  EXPECT_EQ(exports::rtf(doc, text_story("")),
            "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl{\\f0\\fnil Source Serif 4;}}\n"
            "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\plain\\f0\\fs24 \\par\n}");

  ParaFormat indented;
  attrs::ParaAttrFields pf;
  pf.left_indent = 12;
  pf.first_line_indent = -9;
  pf.space_after = 6;
  indented.para = attrs::ParaAttrs(pf);
  Story s = Story::with_text(StoryId{1}, "x", indented);
  EXPECT_EQ(rtf_body(exports::rtf(doc, s)), "\\pard\\ql\\li240\\ri0\\fi-180\\sb0\\sa120{\\plain\\f0\\fs24 x}\\par\n}");

  const struct {
    std::string_view name;
    CharFormat format;
    std::string_view text;
    std::string_view piece;
  } cases[] = {
      {"10.5 pt", with([](auto& f) { f.size = 10.5; }), "a", "{\\plain\\f0\\fs21 a}"},
      {"10.25 pt", with([](auto& f) { f.size = 10.25; }), "a", "{\\plain\\f0\\fs21 a}"},
      {"huge", with([](auto& f) { f.size = 1e300; }), "a", "{\\plain\\f0\\fs9223372036854775807 a}"},
      {"nan", with([](auto& f) { f.size = std::nan(""); }), "a", "{\\plain\\f0\\fs0 a}"},
      {"bold italic", with([](auto& f) { f.font_style = "Bold Italic"; }), "a", "{\\plain\\f0\\fs24\\b\\i a}"},
      {"heavy oblique", with([](auto& f) { f.font_style = "Heavy Oblique"; }), "a", "{\\plain\\f0\\fs24\\b\\i a}"},
      {"medium", with([](auto& f) { f.font_style = "Medium"; }), "a", "{\\plain\\f0\\fs24 a}"},
      {"flags", with([](auto& f) { f.underline = true; f.strikethrough = true; f.position = attrs::Position::otSuperscript; }),
       "a", "{\\plain\\f0\\fs24\\ul\\strike\\super a}"},
      {"subscript", with([](auto& f) { f.position = attrs::Position::subscript; }), "a", "{\\plain\\f0\\fs24\\sub a}"},
      {"numerator", with([](auto& f) { f.position = attrs::Position::otNumerator; }), "a", "{\\plain\\f0\\fs24 a}"},
      {"escapes", CharFormat{}, "{\\}\t\xE2\x80\xA8", "{\\plain\\f0\\fs24 \\{\\\\\\}\\tab \\line }"},
      {"unicode", CharFormat{}, "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80",
       "{\\plain\\f0\\fs24 \\u233?\\u-3?\\u-10179?\\u-8704?}"},
      // An unknown variable is left out rather than written as our private character (\u-7936).
      {"markers", CharFormat{}, "#\xEE\x80\x80\xEE\x80\x8B\xEE\x84\x81", "{\\plain\\f0\\fs24 ##}"},
      {"variable", CharFormat{}, "\xEE\x84\x80", "{\\plain\\f0\\fs24 Acme Co \\{\\u233?\\}}"},
  };
  doc.text_variables = {TextVariable{"Firm", VarKind::Custom{"Acme\nCo {\xC3\xA9}"}, "", ""}};
  for (const auto& c : cases) {
    Story story = text_story("");
    story.insert_with_raw(0, c.text, c.format);
    story.fix_notes();
    story.fix_marks();
    EXPECT_EQ(rtf_body(exports::rtf(doc, story)), "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0" + std::string(c.piece) + "\\par\n}")
        << c.name;
  }
}

TEST(RtfExport, ListsFontsAndLeavesHiddenTextOut) {
  Document doc;
  doc.conditions.push_back(Condition{"Hidden", {}, false});
  doc.conditions.push_back(Condition{"Shown", {}, true});
  Story s = text_story("");
  const auto font = [](std::string name) { return with([name](auto& f) { f.font_family = name; }); };
  s.insert_with_raw(0, "a", font("Inter"));
  s.insert_with_raw(1, "b", font("Noto"));
  s.insert_with_raw(2, "c", font("Inter"));
  s.insert_with_raw(3, "h", with([](auto& f) { f.font_family = "Gone"; f.conditions = std::vector<std::string>{"Hidden"}; }));
  s.insert_with_raw(4, "d", with([](auto& f) { f.font_family = "Del"; f.change = attrs::ChangeMark::deleted; }));
  s.insert_with_raw(5, "v", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden", "Shown"}; }));
  s.insert_with_raw(6, "u", with([](auto& f) { f.conditions = std::vector<std::string>{"Unknown", "Hidden"}; }));
  const std::string rtf = exports::rtf(doc, s);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Inter;}{\\f1\\fnil Noto;}{\\f2\\fnil Source Serif 4;}}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf_body(rtf),
            "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 a}{\\plain\\f1\\fs24 b}{\\plain\\f0\\fs24 c}"
            "{\\plain\\f2\\fs24 v}{\\plain\\f2\\fs24 u}\\par\n}");
}

// A reader takes the font of Japanese, Chinese and Korean text from the run's East Asian font, and
// with \f alone showed it in a fallback of its own: such a run names its font there too. A run of
// other text, accented Latin and Arabic included, is written as before.
TEST(RtfExport, GivesEastAsianTextItsFontAsTheEastAsianFont) {
  const struct {
    std::string_view name, text, piece;
  } cases[] = {
      {"kana and kanji", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE", "{\\plain\\f0\\fs24\\dbch\\af0 \\u26085?\\u26412?\\u12398?}"},
      {"Hangul", "\xED\x95\x9C", "{\\plain\\f0\\fs24\\dbch\\af0 \\u-10916?}"},
      {"full-width letter after Latin", "A\xEF\xBC\xA1", "{\\plain\\f0\\fs24\\dbch\\af0 A\\u-223?}"},
      {"ideograph past the BMP", "\xF0\xA0\x80\x8B", "{\\plain\\f0\\fs24\\dbch\\af0 \\u-10176?\\u-9205?}"},
      {"accented Latin", "\xC3\xA9", "{\\plain\\f0\\fs24 \\u233?}"},
      {"Arabic", "\xD8\xAD", "{\\plain\\f0\\fs24 \\u1581?}"},
      {"punctuation below the Jamo", "\xE2\x80\x94", "{\\plain\\f0\\fs24 \\u8212?}"},
  };
  for (const auto& c : cases) {
    Story s = text_story("");
    s.insert_with_raw(0, c.text, with([](auto& f) { f.font_family = "Noto Sans CJK JP"; }));
    EXPECT_EQ(rtf_body(exports::rtf(Document{}, s)), "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0" + std::string(c.piece) + "\\par\n}")
        << c.name;
  }
}

// A table was written as its cells' text in one paragraph, tabs between cells and line breaks
// between rows: a word processor got no table back. Its rows are now RTF rows with their cells'
// edges, merges and paragraphs.
TEST(RtfExport, WritesTablesAsRows) {
  Document doc;
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  Story s = text_story("");
  Table t = Table::from_strings(7, {{"A", ""}, {"C", "D"}}, ParaFormat{}, CharFormat{}, 100);
  t.columns[1].width = 30;
  t.rows[0].kind = RowKind::header;
  t.cells[0].col_span = 2;
  t.cells[0].fill = "Red";
  t.cells[0].fill_tint = 0.5f;
  t.cells[2].strokes[0] = CellStroke{.weight = 2, .color = "Red", .tint = 1, .kind = {}};
  t.cells[3].strokes[3].weight = 0;
  t.cells[3].border_overrides[3] = true;
  t.cells[2].text.mut().format_chars(0, 1, [](CharFormat& f) { f.over.edit().font_style = "Bold"; });
  s.insert_table(0, std::move(t));
  const std::string rtf = exports::rtf(doc, s);
  // The edges print draws: none inside the merged cell, and C's later 2 pt red top over the merged
  // cell's bottom.
  const std::string para = "\\pard\\intbl\\ql\\li0\\ri0\\fi0\\sb0\\sa0";
  EXPECT_EQ(rtf_body(rtf),
            "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green128\\blue128;}\n"
            "\\trowd\\trgaph80\\trleft0\\trhdr\\trrh60\n"
            "\\clmgf\\clvertalt\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrs\\brdrw20\\clbrdrb\\brdrs\\brdrw40\\brdrcf1"
            "\\clbrdrr\\brdrnone\\clcbpat2\\cellx1000\n"
            "\\clmrg\\clvertalt\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrnone\\clbrdrb\\brdrs\\brdrw20"
            "\\clbrdrr\\brdrs\\brdrw20\\clcbpat2\\cellx1600\n" +
            para + "{\\plain\\f0\\fs24 A}\\cell\n"
            "\\pard\\intbl\\cell\n"
            "\\row\n"
            "\\trowd\\trgaph80\\trleft0\\trrh60\n"
            "\\clvertalt\\clbrdrt\\brdrs\\brdrw40\\brdrcf1\\clbrdrl\\brdrs\\brdrw20\\clbrdrb\\brdrs\\brdrw20\\clbrdrr\\brdrs\\brdrw20\\cellx1000\n"
            "\\clvertalt\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrs\\brdrw20\\clbrdrb\\brdrs\\brdrw20\\clbrdrr\\brdrnone\\cellx1600\n" +
            para + "{\\plain\\f0\\fs24\\b C}\\cell\n" +
            para + "{\\plain\\f0\\fs24 D}\\cell\n"
            "\\row\n"
            "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0\\plain\\f0\\fs24 \\par\n}")
      << rtf;
  for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);

  // A table deleted under tracked changes leaves with its mark.
  Story gone = with_table("one", "\nthree");
  const std::size_t mark = gone.text.find("\xEE\x80\x89");
  gone.format_chars(mark, mark + 3, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  EXPECT_EQ(exports::rtf(doc, gone).find("\\trowd"), std::string::npos) << exports::rtf(doc, gone);
}

// The table's own line between body rows stands where neither cell sets its edge: the line was read
// after the stroke it came from had gone.
TEST(RtfExport, WritesTheTablesLineBetweenBodyRows) {
  Document doc;
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  Story s = text_story("");
  Table t = Table::from_strings(7, {{"A"}, {"B"}}, ParaFormat{}, CharFormat{}, 100);
  t.options.row_strokes = AltStrokes{.first = 1, .first_stroke = CellStroke{.weight = 3, .color = "Red", .tint = 1, .kind = {}}};
  s.insert_table(0, std::move(t));
  const std::string rtf = exports::rtf(doc, s);
  EXPECT_NE(rtf.find("\\clbrdrb\\brdrs\\brdrw60\\brdrcf1\\clbrdrr"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\clbrdrt\\brdrs\\brdrw60\\brdrcf1\\clbrdrl"), std::string::npos) << rtf;
}

// The tables in cells RTF writes as text are those of the cells it writes: none of a deleted table,
// nor of a slot a merged cell covers.
TEST(RtfExport, CountsTheTablesInCellsItWrites) {
  const auto with_inner = [](std::uint32_t first_span) {
    Story s = text_story("");
    Table t = Table::new_(7, 1, 2, 0, 0, 100);
    t.cells[1].text.mut().insert_table(0, Table::new_(8, 1, 1, 0, 0, 50));
    t.cells[0].col_span = first_span;
    s.insert_table(0, std::move(t));
    return s;
  };
  EXPECT_EQ(exports::objects_in(Document{}, with_inner(1)).cell_tables, 1u);
  Story gone = with_inner(1);
  const std::size_t mark = gone.text.find("\xEE\x80\x89");
  gone.format_chars(mark, mark + 3, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  EXPECT_EQ(exports::objects_in(Document{}, gone).cell_tables, 0u);
  EXPECT_EQ(exports::objects_in(Document{}, with_inner(2)).cell_tables, 0u);
}

// A footnote's text was left out with its marker, and an endnote's too; then their own list labels
// and cross-references, where the export writes those of the story around them.
TEST(RtfExport, WritesFootnotesWhereTheirReferencesStand) {
  Story s = text_story("ref and {more}");
  s.insert_endnote(14, "end", ParaFormat{});
  s.insert_note(14, "second {note}", ParaFormat{});
  s.insert_note(3, "first\nsee \xEE\x80\x8C", ParaFormat{});
  const exports::Shown labelled{
      {}, {}, {{{"1.", "2."}, {"Intro on page 3"}, {}, {}}, {{"a)"}, {}, {}, {}}}, {{{"i."}, {}, {}, {}}}};
  const exports::Shown first_only{{}, {}, {{{"", "b."}, {"{x}"}, {}, {}}}, {}};
  const struct {
    std::string_view name;
    exports::Shown shown;
    std::string first, second, end;
  } cases[] = {
      {"nothing shown", {}, "first\\par see ", "second \\{note\\}", "end"},
      {"every note", labelled, "1.\\tab first\\par 2.\\tab see Intro on page 3", "a)\\tab second \\{note\\}",
       "i.\\tab end"},
      {"first note only", first_only, "first\\par b.\\tab see \\{x\\}", "second \\{note\\}", "end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtf_body(exports::rtf(Document{}, s, c.shown)),
              "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 ref"
              "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} " + c.first + "}"
              " and \\{more\\}{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} " + c.second + "}"
              "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} " + c.end + "}}\\par\n}")
        << c.name;
  }
  // Read back, the notes are notes again, each of its kind.
  const Imported back = import("t.rtf", exports::rtf(Document{}, s)).value();
  ASSERT_EQ(back.story.notes.size(), 2u);
  ASSERT_EQ(back.story.endnotes.size(), 1u);
  EXPECT_EQ(back.story.notes[0]->text.text, "first\nsee ");
  EXPECT_EQ(back.story.endnotes[0]->text.text, "end");
}

TEST(RtfExport, ResolvesStyles) {
  Document doc;
  styles::Styles st = *doc.styles;
  styles::ParagraphStyle head;
  head.name = "Head";
  attrs::ParaAttrFields pf;
  pf.align = attrs::Align::center;
  pf.space_before = 3;
  head.para = attrs::ParaAttrs(pf);
  attrs::CharAttrFields cf;
  cf.font_style = "Bold";
  cf.size = 20;
  head.chars = attrs::CharAttrs(cf);
  st.paragraph.push_back(head);
  doc.styles = share(std::move(st));
  ParaFormat f;
  f.style = "Head";
  const Story s = Story::with_text(StoryId{1}, "T", f);
  // The style is in the style sheet with its own look, and the paragraph names it.
  EXPECT_EQ(rtf_body(exports::rtf(doc, s)),
            "{\\stylesheet{\\s1\\qc\\li0\\ri0\\fi0\\sb60\\sa0\\f0\\fs40\\b Head;}}\n"
            "\\pard\\s1\\qc\\li0\\ri0\\fi0\\sb60\\sa0{\\plain\\f0\\fs40\\b T}\\par\n}");
}

// RTF had no colour table and no style sheet and dropped small caps, tracking and baseline shift:
// red text came out black and every style name was lost. The document's default black stays the
// reader's automatic colour.
TEST(RtfExport, WritesColoursStylesCaseTrackingAndShift) {
  Document doc;
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  styles::Styles st = *doc.styles;
  styles::CharacterStyle strong;
  strong.name = "Strong";
  st.character.push_back(strong);
  doc.styles = share(std::move(st));
  const struct {
    std::string_view name;
    CharFormat format;
    std::string_view piece;
  } cases[] = {
      {"small caps", with([](auto& f) { f.capitalization = attrs::Capitalization::smallCaps; }), "{\\plain\\f0\\fs24\\scaps a}"},
      {"all caps", with([](auto& f) { f.capitalization = attrs::Capitalization::allCaps; }), "{\\plain\\f0\\fs24\\caps a}"},
      {"tracking", with([](auto& f) { f.tracking = 50; }), "{\\plain\\f0\\fs24\\expndtw12 a}"},
      {"shift up", with([](auto& f) { f.baseline_shift = 3; }), "{\\plain\\f0\\fs24\\up6 a}"},
      {"shift down", with([](auto& f) { f.baseline_shift = -1.5; }), "{\\plain\\f0\\fs24\\dn3 a}"},
      {"black", with([](auto& f) { f.fill = "[Black]"; }), "{\\plain\\f0\\fs24 a}"},
      {"no fill", with([](auto& f) { f.fill = "[None]"; }), "{\\plain\\f0\\fs24 a}"},
      {"red", with([](auto& f) { f.fill = "Red"; }), "{\\colortbl;\\red255\\green0\\blue0;}\n\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24\\cf1 a}"},
      {"tinted", with([](auto& f) { f.fill = "Red"; f.fill_tint = 0.5f; }),
       "{\\colortbl;\\red255\\green128\\blue128;}\n\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24\\cf1 a}"},
      {"character style", with([](auto&) {}, "Strong"),
       "{\\stylesheet{\\*\\cs1\\additive Strong;}}\n\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\cs1\\f0\\fs24 a}"},
  };
  for (const auto& c : cases) {
    Story story = text_story("");
    story.insert_with_raw(0, "a", c.format);
    std::string want(c.piece);
    if (!want.starts_with("{\\colortbl") && !want.starts_with("{\\stylesheet")) want = "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0" + want;
    EXPECT_EQ(rtf_body(exports::rtf(doc, story)), want + "\\par\n}") << c.name;
  }
}

TEST(TaggedTextExport, WritesStylesAndCodes) {
  Document doc;
  doc.conditions.push_back(Condition{"Hidden", {}, false});
  doc.conditions.push_back(Condition{"Shown", {}, true});
  const std::string header = "<ASCII-WIN>\r\n<Version:7>\r\n";
  EXPECT_EQ(tagged::tagged_text(doc, text_story("")), header + "<ParaStyle:[Basic Paragraph]>");

  ParaFormat odd;
  odd.style = "Head:<1>";
  EXPECT_EQ(tagged::tagged_text(doc, Story::with_text(StoryId{1}, "a<b>c\\d", odd)), header + "<ParaStyle:Head1>a\\<b\\>c\\\\d");

  Story s = text_story("");
  s.insert_with_raw(0, "plain ", CharFormat{});
  s.insert_with_raw(6, "em\nph", with([](auto& f) { f.size = 10.5; }, "Emphasis"));
  s.insert_with_raw(11, "F", with([](auto& f) { f.font_family = "Inter"; f.font_style = "Bold"; f.size = 12; }));
  s.insert_with_raw(12, "del", with([](auto& f) { f.change = attrs::ChangeMark::deleted; }));
  s.insert_with_raw(15, "hid", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden"}; }));
  s.insert_with_raw(18, "vis", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden", "Shown"}; }));
  s.insert_with_raw(21, "\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA8\xEE\x80\x8A\x01", CharFormat{});
  s.fix_notes();
  EXPECT_EQ(tagged::tagged_text(doc, s),
            header +
                "<ParaStyle:[Basic Paragraph]>plain <CharStyle:Emphasis><cSize:10.500000>em<cSize:><CharStyle:>\r\n"
                "<ParaStyle:[Basic Paragraph]><CharStyle:Emphasis><cSize:10.500000>ph<cSize:><CharStyle:>"
                "<cFont:Inter><cTypeface:Bold><cSize:12.000000>F<cSize:><cTypeface:><cFont:>vis"
                "<0x00E9><0xD83D><0xDE00><0x2028><0x0001>");
}

// The characters that stand for our objects were written as code tags, which the import (any reader)
// takes for unknown characters: placed back, the text held U+FFFD where each stood. Page numbers show
// "#" as in plain text, breaks keep their code tags, which read back as breaks; the rest is left out.
TEST(TaggedTextExport, WritesNoMarkerAsText) {
  const struct {
    std::string text, written, read_back;
  } cases[] = {
      {"a\xEE\x80\x80" "b", "a#b", "a#b"},                      // current page number
      {"a\xEE\x80\x87\xEE\x80\x88" "b", "a##b", "a##b"},     // next and previous page numbers
      {"a\xEE\x80\x8C" "b", "ab", "ab"},                        // cross-reference
      {"a\xEE\x80\x8D\xEE\x80\x90" "b", "ab", "ab"},         // index entry, editorial note
      {"a\xEE\x84\x80" "b", "ab", "ab"},                        // text variable
      {"a\xEE\x80\x84\nb", "a<0xE004>\r\n<ParaStyle:[Basic Paragraph]>b", "a\xEE\x80\x84\nb"},  // page break
  };
  const std::string header = "<ASCII-WIN>\r\n<Version:7>\r\n<ParaStyle:[Basic Paragraph]>";
  for (const auto& c : cases) {
    const std::string tagged = tagged::tagged_text(Document{}, Story::with_text(StoryId{1}, c.text, ParaFormat{}));
    EXPECT_EQ(tagged, header + c.written) << c.written;
    const Imported back = import("t.txt", tagged).value();
    EXPECT_EQ(back.story.text, c.read_back) << c.written;
    EXPECT_TRUE(back.warnings.empty()) << c.written;
  }
  // A variable the document gives a text without a page is written as that text, on one line.
  Document doc;
  doc.text_variables = {TextVariable{"Firm", VarKind::Custom{"Acme\nCo <1>"}, "", ""}};
  EXPECT_EQ(tagged::tagged_text(doc, Story::with_text(StoryId{1}, "a\xEE\x84\x80" "b", ParaFormat{})),
            header + "aAcme Co \\<1\\>b");
}

// The cells of a table were left out: its marker alone was written, which a reader of tagged text
// cannot make a table of.
TEST(TaggedTextExport, WritesTablesAsText) {
  const Story s = with_table("one", "\nthree");
  const std::string tagged = tagged::tagged_text(Document{}, s);
  EXPECT_EQ(tagged, "<ASCII-WIN>\r\n<Version:7>\r\n<ParaStyle:[Basic Paragraph]>one\r\n"
                    "<ParaStyle:[Basic Paragraph]>A\tB<0x2028>C\tD\r\n<ParaStyle:[Basic Paragraph]>\r\n"
                    "<ParaStyle:[Basic Paragraph]>three");
  const Imported back = import("t.txt", tagged).value();
  EXPECT_EQ(back.story.text, "one\nA\tB\xE2\x80\xA8" "C\tD\n\nthree");
}

// What the story shows beyond its text, given by the caller: paragraph labels and cross-reference
// texts, each reference found by its marker's place (a deleted one keeps its place in the list). A
// label or reference the caller gives nothing for is left out. The three writers dropped both.
TEST(TextExports, WriteLabelsAndReferenceTexts) {
  Story s = text_story("Step\nSee \xEE\x80\x8C, \xEE\x80\x8C and \xEE\x80\x8C.");
  s.format_chars(12, 17, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  exports::Shown shown{{"1.", "", "unused"}, {"Intro on page 3", "gone", "A\n{b}"}, {}, {}};
  const Document doc;
  const struct {
    std::string_view name;
    std::function<std::string(const exports::Shown&)> write;
    std::string given, none;
  } cases[] = {
      {"plain text", [&](const exports::Shown& w) { return exports::plain_text(doc, s, w); },
       "1.\tStep\r\nSee Intro on page 3 and A {b}.", "Step\r\nSee  and ."},
      {"tagged text", [&](const exports::Shown& w) { return tagged::tagged_text(doc, s, w); },
       "<ParaStyle:[Basic Paragraph]>1.\tStep\r\n<ParaStyle:[Basic Paragraph]>See Intro on page 3 and A {b}.",
       "<ParaStyle:[Basic Paragraph]>Step\r\n<ParaStyle:[Basic Paragraph]>See  and ."},
      {"RTF", [&](const exports::Shown& w) { return rtf_body(exports::rtf(doc, s, w)); },
       "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 1.\\tab }{\\plain\\f0\\fs24 Step}\\par\n"
       "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 See Intro on page 3}{\\plain\\f0\\fs24  and A \\{b\\}.}\\par\n}",
       "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 Step}\\par\n"
       "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 See }{\\plain\\f0\\fs24  and .}\\par\n}"},
  };
  for (const auto& c : cases) {
    std::string got = c.write(shown);
    if (got.starts_with("<ASCII-WIN>")) got.erase(0, got.find("<ParaStyle"));
    EXPECT_EQ(got, c.given) << c.name;
    got = c.write({});
    if (got.starts_with("<ASCII-WIN>")) got.erase(0, got.find("<ParaStyle"));
    EXPECT_EQ(got, c.none) << c.name;
  }
  // Placed back, the tagged text holds what was shown as text.
  const Imported back = import("t.txt", tagged::tagged_text(doc, s, shown)).value();
  EXPECT_EQ(back.story.text, "1.\tStep\nSee Intro on page 3 and A {b}.");
  EXPECT_TRUE(back.warnings.empty());
}

// A variable the document gives no text without a page (a running header) is counted as left out,
// outside deleted text; one with a text is written and not counted.
TEST(TextExports, CountTheVariablesLeftOut) {
  Document doc;
  doc.text_variables = {TextVariable{"Head", VarKind::RunningHeader{"Body"}, "", ""},
                        TextVariable{"Firm", VarKind::Custom{"Acme"}, "", ""}};
  Story s = text_story("\xEE\x84\x80 \xEE\x84\x81 \xEE\x84\x80 \xEE\x84\x80");
  s.format_chars(8, 11, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  EXPECT_EQ(exports::objects_in(doc, s).variables, 2u);
  EXPECT_EQ(exports::plain_text(doc, s), " Acme  ");
}

// The styles the story uses were written by name alone, so placed back they arrived empty: a heading
// without its size, alignment or case. Each is now defined before the text, its parents with it,
// and the import reads the definitions back.
TEST(TaggedTextExport, DefinesTheStylesItNames) {
  Document doc;
  styles::Styles st = *doc.styles;
  styles::ParagraphStyle body;
  body.name = "Body";
  attrs::ParaAttrFields body_para;
  body_para.space_after = 6;
  body.para = attrs::ParaAttrs(body_para);
  styles::ParagraphStyle head;
  head.name = "Head";
  head.based_on = "Body";
  attrs::ParaAttrFields head_para;
  head_para.align = attrs::Align::center;
  head_para.first_line_indent = -4.5;
  head.para = attrs::ParaAttrs(head_para);
  attrs::CharAttrFields head_chars;
  head_chars.size = 18;
  head_chars.font_style = "Bold";
  head_chars.capitalization = attrs::Capitalization::smallCaps;
  head_chars.underline = true;
  head.chars = attrs::CharAttrs(head_chars);
  styles::CharacterStyle shift;
  shift.name = "Shift";
  attrs::CharAttrFields shift_chars;
  shift_chars.baseline_shift = 3;
  shift_chars.tracking = 50;
  shift_chars.strikethrough = false;
  shift.chars = attrs::CharAttrs(shift_chars);
  st.paragraph.push_back(body);
  st.paragraph.push_back(head);
  st.character.push_back(shift);
  doc.styles = share(std::move(st));
  ParaFormat f;
  f.style = "Head";
  Story s = Story::with_text(StoryId{1}, "Title", f);
  s.format_chars(0, 2, [](CharFormat& c) { c.style = "Shift"; });
  const std::string tagged = tagged::tagged_text(doc, s);
  EXPECT_NE(tagged.find("<Version:7>\r\n"
                        "<DefineParaStyle:Head=<BasedOn:Body><pFirstLineIndent:-4.500000><pTextAlignment:Center>"
                        "<cTypeface:Bold><cSize:18.000000><cUnderline:1><cCase:Small Caps>>\r\n"
                        "<DefineParaStyle:Body=<pSpaceAfter:6.000000>>\r\n"
                        "<DefineCharStyle:Shift=<cTracking:50.000000><cBaselineShift:3.000000><cStrikethru:0>>\r\n"
                        "<ParaStyle:Head>"),
            std::string::npos)
      << tagged;
  const Imported back = import("t.txt", tagged).value();
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(back.story.text, "Title");
  const struct {
    std::string_view name;
    std::optional<std::string> parent;
    attrs::ParaAttrFields para;
    attrs::CharAttrFields chars;
  } want[] = {{"Head", "Body", head_para, head_chars}, {"Body", std::nullopt, body_para, {}}};
  ASSERT_EQ(back.para_styles.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(back.para_styles[i].name, want[i].name);
    EXPECT_EQ(back.para_styles[i].parent, want[i].parent) << want[i].name;
    EXPECT_TRUE(*back.para_styles[i].para == want[i].para) << want[i].name;
    EXPECT_TRUE(*back.para_styles[i].chars == want[i].chars) << want[i].name;
  }
  ASSERT_EQ(back.char_styles.size(), 1u);
  EXPECT_EQ(back.char_styles[0].name, "Shift");
  EXPECT_TRUE(*back.char_styles[0].chars == shift_chars);
}

// The colours a file leaves out are counted once each (swatch and tint), by the writer as it walks
// the text: RTF and tagged text hold every swatch colour, not a gradient (nor a tint of one), no fill
// or a swatch the document lacks. Deleted text is not looked at, and the default black is no loss.
TEST(TextExports, CountTheColoursLeftOut) {
  Document doc;
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "Fade",
                                .value = SwatchValue::Gradient{{}}});
  doc.swatches.push_back(Swatch{.name = "Fade tint", .value = SwatchValue::Tint{"Fade", 0.5f}});
  Story s = text_story("");
  s.insert_with_raw(0, "a", with([](auto& f) { f.fill = "Red"; }));
  s.insert_with_raw(1, "b", with([](auto& f) { f.fill = "Red"; }, "[None]"));
  s.insert_with_raw(2, "c", with([](auto& f) { f.fill = "Red"; f.fill_tint = 0.5f; }));
  s.insert_with_raw(3, "d", with([](auto& f) { f.fill = "Fade"; }));
  s.insert_with_raw(4, "e", with([](auto& f) { f.fill = "[Black]"; }));
  s.insert_with_raw(5, "f", with([](auto& f) { f.fill = "Blue"; f.change = attrs::ChangeMark::deleted; }));
  s.insert_with_raw(6, "g", with([](auto& f) { f.fill = "Fade tint"; }));
  s.insert_with_raw(7, "h", with([](auto& f) { f.fill = "Missing"; }));
  s.insert_with_raw(8, "i", with([](auto& f) { f.fill = "Fade"; f.fill_tint = 0.25f; }));
  const struct {
    std::string_view name;
    std::function<std::string(const Story&, std::size_t*)> write;
  } writers[] = {
      {"RTF", [&](const Story& story, std::size_t* n) { return exports::rtf(doc, story, {}, n); }},
      {"tagged text", [&](const Story& story, std::size_t* n) { return tagged::tagged_text(doc, story, {}, n); }},
  };
  for (const auto& w : writers) {
    std::size_t lost = 99;
    const std::string text = w.write(s, &lost);
    EXPECT_EQ(lost, 4u) << w.name;
    EXPECT_EQ(text, w.write(s, nullptr)) << w.name;
    w.write(text_story("plain"), &lost);
    EXPECT_EQ(lost, 0u) << w.name;
  }
}

// Tagged text held no colour and no hyperlink: text came back black and a link's address was lost.
// The swatches the text and its styles name are defined in a colour table and named on the runs,
// with their tints; a link to a web or e-mail address is defined and tagged where its text starts,
// also when that start was left out with deleted text. A gradient and a link to a page have nothing
// to be written as. The file is still placed with all its text.
TEST(TaggedTextExport, WritesColoursAndLinks) {
  Document doc;
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(
      Swatch{.name = "Ink:1", .value = SwatchValue::Color{Color::cmyk(0, 1, 0, 0.5f), ColorType::Spot}});
  doc.swatches.push_back(Swatch{.name = "Fade", .value = SwatchValue::Gradient{{}}});
  styles::Styles st = *doc.styles;
  styles::CharacterStyle warn;
  warn.name = "Warn";
  warn.chars.edit().fill = "Ink:1";
  st.character.push_back(warn);
  doc.styles = share(std::move(st));
  Story s = text_story("");
  s.insert_with_raw(0, "red ", with([](auto& f) { f.fill = "Red"; f.fill_tint = 0.7f; }));
  s.insert_with_raw(4, "warn ", with([](auto&) {}, "Warn"));
  s.insert_with_raw(9, "fade ", with([](auto& f) { f.fill = "Fade"; }));
  s.insert_with_raw(14, "gone", with([](auto& f) { f.change = attrs::ChangeMark::deleted; }));
  s.insert_with_raw(18, "mail page", CharFormat{});
  s.id = StoryId{1};
  doc.hyperlinks.push_back(Hyperlink{1, "site", StoryTextPlace{StoryId{1}, 4, 8}, HyperlinkDest::Url{"https://example.org/a"}});
  doc.hyperlinks.push_back(Hyperlink{2, "", StoryTextPlace{StoryId{1}, 15, 22}, HyperlinkDest::Email{"me@example.org"}});
  doc.hyperlinks.push_back(Hyperlink{3, "page", StoryTextPlace{StoryId{1}, 23, 27}, HyperlinkDest::Page{2}});
  doc.hyperlinks.push_back(Hyperlink{4, "other", StoryTextPlace{StoryId{2}, 0, 3}, HyperlinkDest::Url{"https://x.org"}});
  std::size_t lost = 0;
  const std::string tagged = tagged::tagged_text(doc, s, {}, &lost);
  EXPECT_EQ(tagged,
            "<ASCII-WIN>\r\n<Version:7>\r\n"
            "<ColorTable:=<Ink1:COLOR:CMYK:Spot:0,1,0,0.5><Red:COLOR:RGB:Process:1,0,0>>\r\n"
            "<HyperlinkDestDefn:=<HyperlinkURLDestination:https\\://example.org/a><HyperlinkDestName:site>"
            "<HyperlinkDestKey:1><DestHidden:0>>\r\n"
            "<HyperlinkDestDefn:=<HyperlinkURLDestination:mailto\\:me@example.org><HyperlinkDestName:Hyperlink 2>"
            "<HyperlinkDestKey:2><DestHidden:0>>\r\n"
            "<DefineCharStyle:Warn=<cColor:Ink1>>\r\n"
            "<ParaStyle:[Basic Paragraph]><cColor:Red><cColorTint:70>red <cColorTint:><cColor:>"
            "<Hyperlink:=<HyperlinkName:site><HyperlinkDest:site><HyperlinkDestKey:1><HyperlinkLength:4>"
            "<HyperlinkStartOffset:0><Hidden:0><BrdrVisible:0>><CharStyle:Warn>warn <CharStyle:>fade "
            "<Hyperlink:=<HyperlinkName:Hyperlink 2><HyperlinkDest:Hyperlink 2><HyperlinkDestKey:2><HyperlinkLength:4>"
            "<HyperlinkStartOffset:0><Hidden:0><BrdrVisible:0>>mail page");
  EXPECT_EQ(lost, 1u);
  const Imported back = import("t.txt", tagged).value();
  EXPECT_EQ(back.story.text, "red warn fade mail page");
}

// A link's length is the characters written of its text: it counted deleted text and the markers
// left out as well, so the link read back covered as many characters more of the text after it.
TEST(TaggedTextExport, ALinksLengthIsTheTextWritten) {
  const CharFormat deleted = with([](auto& f) { f.change = attrs::ChangeMark::deleted; });
  const CharFormat red = with([](auto& f) { f.fill_tint = 0.5f; });
  const struct {
    const char* what;
    std::vector<std::pair<std::string, CharFormat>> runs;
    std::uint64_t start, end;  // the link's text, bytes of the story
    std::string body;          // after the paragraph's style; [n] is the link's tag of length n
  } cases[] = {
      {"deleted inside", {{"ab", {}}, {"XY", deleted}, {"cd", {}}}, 0, 6, "[4]abcd"},
      {"starts in deleted text", {{"ab", {}}, {"XY", deleted}, {"cd", {}}}, 3, 6, "ab[2]cd"},
      {"ends in deleted text", {{"ab", {}}, {"XY", deleted}, {"cd", {}}}, 1, 3, "a[1]bcd"},
      {"only deleted text", {{"ab", {}}, {"XY", deleted}, {"cd", {}}}, 2, 4, "abcd"},
      {"a cross-reference's marker", {{"a\xEE\x80\x8C" "bc", {}}}, 0, 5, "[2]abc"},
      {"a page number", {{"a\xEE\x80\x80" "b", {}}}, 0, 5, "[3]a#b"},
      {"ends inside a run", {{"abc", red}, {"de", {}}}, 0, 2, "[2]<cColorTint:50>abc<cColorTint:>de"},
      {"starts and ends inside a run", {{"abcdef", red}}, 1, 3,
       "<cColorTint:50>a<cColorTint:>[2]<cColorTint:50>bcdef<cColorTint:>"},
      {"over a paragraph's end", {{"ab\ncd", {}}}, 1, 4, "a[3]b\r\n<ParaStyle:[Basic Paragraph]>cd"},
      {"ends at a paragraph's end after deleted text", {{"ab", {}}, {"X", deleted}, {"\ncd", {}}}, 1, 3,
       "a[1]b\r\n<ParaStyle:[Basic Paragraph]>cd"},
  };
  for (const auto& c : cases) {
    Story s = text_story("");
    for (const auto& [text, format] : c.runs) s.insert_with_raw(s.text.size(), text, format);
    s.id = StoryId{1};
    Document doc;
    doc.hyperlinks.push_back(Hyperlink{1, "l", StoryTextPlace{StoryId{1}, c.start, c.end}, HyperlinkDest::Url{"u"}});
    std::string want = c.body;
    if (const std::size_t at = want.find('['); at != std::string::npos) {
      const std::size_t close = want.find(']', at);
      want.replace(at, close + 1 - at,
                   "<Hyperlink:=<HyperlinkName:l><HyperlinkDest:l><HyperlinkDestKey:1><HyperlinkLength:" +
                       want.substr(at + 1, close - at - 1) + "><HyperlinkStartOffset:0><Hidden:0><BrdrVisible:0>>");
    }
    const std::string tagged = tagged::tagged_text(doc, s);
    const std::string head = "<ParaStyle:[Basic Paragraph]>";
    ASSERT_NE(tagged.find(head), std::string::npos) << c.what;
    EXPECT_EQ(tagged.substr(tagged.find(head) + head.size()), want) << c.what;
  }
}

// A run's own tracking, baseline shift, lines and case were dropped: only its style, font, font style
// and size were written. Each is written as a definition writes it, closed after the run, and read
// back onto the run.
TEST(TaggedTextExport, WritesARunsOwnLook) {
  const struct {
    std::string_view name;
    CharFormat format;
    std::string_view tags;
  } cases[] = {
      {"tracking", with([](auto& f) { f.tracking = 25; }), "<cTracking:25.000000>x<cTracking:>"},
      {"shift", with([](auto& f) { f.baseline_shift = -2; }), "<cBaselineShift:-2.000000>x<cBaselineShift:>"},
      {"underline", with([](auto& f) { f.underline = true; }), "<cUnderline:1>x<cUnderline:>"},
      {"no strikethrough", with([](auto& f) { f.strikethrough = false; }), "<cStrikethru:0>x<cStrikethru:>"},
      {"small caps and size", with([](auto& f) { f.capitalization = attrs::Capitalization::smallCaps; f.size = 9; }),
       "<cSize:9.000000><cCase:Small Caps>x<cCase:><cSize:>"},
  };
  for (const auto& c : cases) {
    Story s = text_story("");
    s.insert_with_raw(0, "x", c.format);
    s.insert_with_raw(1, "y", CharFormat{});
    const std::string tagged = tagged::tagged_text(Document{}, s);
    EXPECT_EQ(tagged, "<ASCII-WIN>\r\n<Version:7>\r\n<ParaStyle:[Basic Paragraph]>" + std::string(c.tags) + "y") << c.name;
    const Imported back = import("t.txt", tagged).value();
    EXPECT_TRUE(back.warnings.empty()) << c.name;
    std::vector<RunSpan> runs;
    for (const RunSpan& r : back.story.runs()) runs.push_back(r);
    ASSERT_EQ(runs.size(), 2u) << c.name;
    EXPECT_TRUE(*runs[0].format->over == *c.format.over) << c.name;
    EXPECT_TRUE(runs[1].format->over.is_empty()) << c.name;
  }
}

// A tint is a percentage in plain decimals, however small: the shortest form gave 1e-05 for a tint
// of 1e-07. One past the whole is the whole.
TEST(TaggedTextExport, WritesATintInPlainDecimals) {
  const struct {
    float tint;
    std::string_view tag;
  } cases[] = {
      {1e-7f, "<cColorTint:0.00001>"},
      {1e-30f, "<cColorTint:0.0000000000000000000000000001>"},
      {0.123456f, "<cColorTint:12.3456>"},
      {1.0f, "<cColorTint:100>"},
      {1e30f, "<cColorTint:100>"},
  };
  for (const auto& c : cases) {
    Story s = text_story("");
    s.insert_with_raw(0, "x", with([&](auto& f) { f.fill_tint = c.tint; }));
    const std::string tagged = tagged::tagged_text(Document{}, s);
    EXPECT_EQ(tagged, "<ASCII-WIN>\r\n<Version:7>\r\n<ParaStyle:[Basic Paragraph]>" + std::string(c.tag) + "x<cColorTint:>")
        << c.tint;
  }
}

TEST(TaggedTextExport, RecognisesHeadersAndDecodes) {
  const struct {
    std::string bytes;
    bool tagged;
  } cases[] = {
      {"<ASCII-WIN>\r\n", true},
      {"  \r\n<UNICODE-MAC>", true},
      {"\xEF\xBB\xBF<ANSI-WIN>", true},
      {std::string("\xFF\xFE<\0A\0N\0S\0I\0-\0", 14), true},
      {std::string("\xFE\xFF\0<\0A\0S\0C\0I\0I\0-", 16), true},
      {"<ascii-win>", false},
      {"x<ASCII-WIN>", false},
      {"<ASCII", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged::is_tagged(c.bytes), c.tagged) << c.bytes;
  EXPECT_EQ(tagged::decode(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8x", 9)), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(tagged::decode("\xEF\xBB\xBF\xEF\xBB\xBFz\xFF"), "z\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv::textimport
