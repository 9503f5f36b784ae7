// Against real programs: Word documents that LibreOffice Writer and python3-docx make, and RTF and
// Excel workbooks that LibreOffice writes, read back; the RTF export read by unrtf and by LibreOffice, which must see
// plain_text's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "base/zip.hpp"
#include "doc/tables/table.hpp"
#include "test/source_dir.hpp"
#include "textimport/export.hpp"
#include "textimport/docx.hpp"
#include "textimport/import.hpp"
#include "textimport/rtf.hpp"
#include "textimport/tests/docx_util.hpp"
#include "textimport/xlsx.hpp"

namespace qv::textimport {
namespace {

namespace fs = std::filesystem;

const std::string kPicture =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4z8AARAxg8j8AG/ID/fPnS7EAAAAASUVORK5CYII=";

fs::path data(std::string_view name) { return fs::path(QV_SOURCE_DIR) / "libs/textimport/tests/data" / name; }

bool have(std::string_view command) { return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0; }

// A folder of its own per call.
fs::path work_dir(std::string_view what) {
  const fs::path dir = qv::test::temp_dir() / (std::string(what) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// LibreOffice's home for the process's runs, in its own folder: the first run makes the profile and
// the later ones find it made (making it is a sixth of a conversion's time). The runs of one process
// come one after another, each ended before the next; parallel processes have folders of their own.
const fs::path& office_home() {
  static const fs::path home = [] {
    fs::path path = qv::test::temp_dir() / "office_home";
    fs::create_directories(path);
    return path;
  }();
  return home;
}

std::string soffice(const fs::path& dir, std::string_view args) {
  return qv::test::run("cd '" + dir.string() + "' && HOME='" + office_home().string() + "' soffice --headless " +
                       std::string(args) + " 2>&1");
}

Imported import_file(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = qv::test::read_file(path);
  auto r = import(path.filename().string(), std::span<const std::uint8_t>(bytes));
  EXPECT_TRUE(r) << path << ": " << (r ? "" : r.error().display());
  if (!r) return Imported{Story(StoryId{0}), {}, {}, {}};
  EXPECT_TRUE(r->story.check());
  return std::move(*r);
}

const ImportedStyle* find(const std::vector<ImportedStyle>& styles, std::string_view name) {
  for (const ImportedStyle& s : styles) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<std::string> para_styles(const Story& s) {
  std::vector<std::string> out;
  for (const ParaFormat& p : s.paras) out.push_back(p.style);
  return out;
}

TEST(RealWordFiles, LibreOfficeFromWriterSource) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_docx_lo");
  soffice(dir, "--convert-to docx --outdir out '" + data("sample.fodt").string() + "'");
  const Imported r = import_file(dir / "out/sample.docx");
  fs::remove_all(dir);

  EXPECT_EQ(test::paras_of(r.story),
            (std::vector<std::string>{"Heading text", "Lead bold and shout.\xEE\x80\x8A", "\xEE\x80\x89", "",
                                      "\xEE\x80\x84", "After the break"}));
  // The table's paragraph and the empty one after it take the format of the paragraph before.
  EXPECT_EQ(para_styles(r.story), (std::vector<std::string>{"Chapter", "Chapter Lead", "Chapter Lead",
                                                            "Chapter Lead", "[Basic Paragraph]",
                                                            "[Basic Paragraph]"}));
  // Direct formatting on the paragraphs: spacing in the first, indents and alignment in the second.
  EXPECT_EQ(r.story.paras[0].para->space_before, 12.0);
  EXPECT_EQ(r.story.paras[0].para->space_after, 6.0);
  EXPECT_EQ(r.story.paras[1].para->left_indent, 36.0);
  EXPECT_EQ(r.story.paras[1].para->first_line_indent, -18.0);
  EXPECT_EQ(r.story.paras[1].para->align, attrs::Align::center);
  // Bold by direct formatting, italic through the character style.
  std::vector<std::pair<std::string, std::string>> runs;
  for (const RunSpan& span : r.story.runs()) {
    runs.emplace_back(r.story.text.substr(span.start, span.end - span.start),
                      span.format->style + "/" + span.format->over->font_style.value_or("-"));
  }
  EXPECT_NE(std::find(runs.begin(), runs.end(), std::make_pair(std::string("bold"), std::string("[None]/Bold"))),
            runs.end());
  EXPECT_NE(std::find(runs.begin(), runs.end(), std::make_pair(std::string("shout"), std::string("Shout/-"))),
            runs.end());
  const ImportedStyle* shout = find(r.char_styles, "Shout");
  ASSERT_TRUE(shout);
  EXPECT_EQ(shout->chars->font_style, "Italic");
  const ImportedStyle* chapter = find(r.para_styles, "Chapter");
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->chars->font_style, "Bold");
  EXPECT_EQ(chapter->chars->size, 16.0);
  EXPECT_FALSE(find(r.para_styles, "Unused"));
  // The footnote, the table and the one warning for the picture.
  ASSERT_EQ(r.story.notes.size(), 1u);
  EXPECT_NE(r.story.notes[0]->text.text.find("The note."), std::string::npos);
  ASSERT_EQ(r.story.tables.size(), 1u);
  EXPECT_EQ(r.story.tables.begin()->second->plain_text(), "A\tB\nC\tD");
  EXPECT_EQ(r.warnings, std::vector<std::string>{
                            "Images and drawings in the Word file were not imported (place them separately)."});
}

// What Word files hold beyond the text: an endnote is kept as one; the list numbers, the page header
// and the comment are named, each once.
TEST(RealWordFiles, LibreOfficeEndnotesAndWhatIsLeftOut) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_docx_lo_left");
  soffice(dir, "--convert-to docx --outdir out '" + data("leftout.fodt").string() + "'");
  const Imported r = import_file(dir / "out/leftout.docx");
  fs::remove_all(dir);

  EXPECT_EQ(test::paras_of(r.story),
            (std::vector<std::string>{"Body\xEE\x80\x8F text.", "First item", "Second item"}));
  EXPECT_TRUE(r.story.notes.empty());
  ASSERT_EQ(r.story.endnotes.size(), 1u);
  EXPECT_EQ(test::paras_of(r.story.endnotes[0]->text), std::vector<std::string>{"The end note."});
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(docx::kCommentsWarning),
                                                  std::string(docx::kNumberingWarning),
                                                  std::string(docx::kHeadersWarning)}));
}

TEST(RealWordFiles, LibreOfficeFromHtml) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_docx_html");
  soffice(dir, "--infilter='HTML (StarWriter)' --convert-to 'docx:MS Word 2007 XML' --outdir out '" +
                   data("sample.html").string() + "'");
  const Imported r = import_file(dir / "out/sample.docx");
  fs::remove_all(dir);
  const std::vector<std::string> paras = test::paras_of(r.story);
  ASSERT_GE(paras.size(), 6u);
  EXPECT_EQ(paras[0], "Premi\xC3\xA8re partie");
  EXPECT_EQ(paras[1], "Plain bold and italic text.");
  EXPECT_EQ(paras.back(), "Last words \xE7\xB5\x82\xE3\x82\x8F\xE3\x82\x8A.");
  EXPECT_EQ(r.story.paras[0].style, "Heading 1");
  // Heading 1 on Heading on Normal: both headings and their parent come back, Normal as the built-in.
  const ImportedStyle* h1 = find(r.para_styles, "Heading 1");
  const ImportedStyle* heading = find(r.para_styles, "Heading");
  ASSERT_TRUE(h1 && heading);
  EXPECT_EQ(h1->parent, "Heading");
  EXPECT_EQ(heading->parent, "[Basic Paragraph]");
  EXPECT_TRUE(find(r.para_styles, "Heading 2"));
  EXPECT_FALSE(find(r.para_styles, "[Basic Paragraph]"));
  EXPECT_EQ(r.story.tables.size(), 1u);
  // Writer gives the table's borders a grey, which the import draws black.
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(docx::kBorderColoursWarning)});
}

// Merged cells as LibreOffice writes them (gridSpan across, vMerge down): every cell under its own
// column and each merge made, the header row kept; the cell fills, which the import leaves out, named.
TEST(RealWordFiles, LibreOfficeMergedCells) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_docx_merged");
  soffice(dir, "--infilter='HTML (StarWriter)' --convert-to 'docx:MS Word 2007 XML' --outdir out '" +
                   data("merged.html").string() + "'");
  const Imported r = import_file(dir / "out/merged.docx");
  fs::remove_all(dir);

  using Grid = std::vector<std::vector<std::string>>;
  const std::vector<std::pair<std::string, Grid>> cases = {
      {"across", {{"A1 1x2", "<", "C1"}, {"A2", "B2", "C2"}}},
      {"down", {{"A1 2x1", "B1", "C1"}, {"<", "B2", "C2"}}},
      {"both", {{"A1 2x2", "<", "C1"}, {"<", "<", "C2"}, {"A3", "B3", "C3"}}},
      {"span then cells, fills, header row",
       {{"H:Head A", "Head B", "Head C"}, {"Span 1x2", "<", "C1"}, {"A2", "B2", "C2"}}},
  };
  ASSERT_EQ(r.story.tables.size(), cases.size());
  auto table = r.story.tables.begin();
  for (const auto& [name, grid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::grid_of(*table->second), grid);
    EXPECT_TRUE(table->second->check());
    ++table;
  }
  // The grid's widths (421, 391 and 436 twentieths of a point) and Writer's quarter-point double
  // borders (sz 2) on the cells' edges; their grey is named.
  const Table& across = *r.story.tables.begin()->second;
  std::vector<double> widths;
  for (const Column& c : across.columns) widths.push_back(c.width);
  EXPECT_EQ(widths, (std::vector<double>{21.05, 19.55, 21.8}));
  const CellStroke& top = across.cells[0].strokes[0];
  EXPECT_EQ(top.weight, 0.25);
  EXPECT_EQ(top.kind.kind(), StrokeType::Kind::thinThin);
  EXPECT_TRUE(across.cells[0].border_overrides[0]);
  EXPECT_EQ(across.cells[0].vj, VerticalJustification::center);  // as an HTML cell sits
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(docx::kBorderColoursWarning),
                                                  std::string(docx::kCellFillsWarning)}));
}

// The same tables as LibreOffice writes them in RTF: a cell wider than those below it spans their
// columns, the merges down are made, the columns keep their widths. (Writer's RTF marks no header
// rows and writes no merges across.)
TEST(RealRtf, LibreOfficeMergedCells) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_rtf_merged");
  soffice(dir, "--infilter='HTML (StarWriter)' --convert-to rtf --outdir out '" + data("merged.html").string() + "'");
  const Imported r = import_file(dir / "out/merged.rtf");
  fs::remove_all(dir);

  using Grid = std::vector<std::vector<std::string>>;
  const std::vector<std::pair<std::string, Grid>> cases = {
      {"across", {{"A1 1x2", "<", "C1"}, {"A2", "B2", "C2"}}},
      {"down", {{"A1 2x1", "B1", "C1"}, {"<", "B2", "C2"}}},
      {"both", {{"A1 2x2", "<", "C1"}, {"<", "<", "C2"}, {"A3", "B3", "C3"}}},
      {"span then cells, fills", {{"Head A", "Head B", "Head C"}, {"Span 1x2", "<", "C1"}, {"A2", "B2", "C2"}}},
  };
  ASSERT_EQ(r.story.tables.size(), cases.size());
  auto table = r.story.tables.begin();
  for (const auto& [name, grid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::grid_of(*table->second), grid);
    EXPECT_TRUE(table->second->check());
    ++table;
  }
  EXPECT_EQ(test::paras_of(r.story), (std::vector<std::string>{"Across", "\xEE\x80\x89", "Down", "\xEE\x80\x89", "Both",
                                                               "\xEE\x80\x89", "Header", "\xEE\x80\x89", ""}));
  const Table& across = *r.story.tables.begin()->second;
  std::vector<double> widths;
  for (const Column& c : across.columns) widths.push_back(c.width);
  EXPECT_EQ(widths, (std::vector<double>{21.05, 19.55, 21.8}));
  EXPECT_EQ(across.cells[0].strokes[0].kind.kind(), StrokeType::Kind::thinThin);
  EXPECT_EQ(across.cells[0].vj, VerticalJustification::center);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(rtf::kBorderColoursWarning),
                                                  std::string(rtf::kCellFillsWarning)}));
}

// The paragraphs of paragraphs.html as LibreOffice writes them in either format: centred, right,
// justified, one indented an inch with a hanging half inch, 12 points before and 6 after, and a run
// in a font of its own.
TEST(RealRtf, LibreOfficeParagraphFormatting) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_rtf_paragraphs");
  for (const std::string_view format : {"rtf", "docx:MS Word 2007 XML"}) {
    SCOPED_TRACE(format);
    soffice(dir, "--infilter='HTML (StarWriter)' --convert-to '" + std::string(format) + "' --outdir out '" +
                     data("paragraphs.html").string() + "'");
    const Imported r = import_file(dir / (format == "rtf" ? "out/paragraphs.rtf" : "out/paragraphs.docx"));
    ASSERT_EQ(test::paras_of(r.story),
              (std::vector<std::string>{"Centred", "Right", "Justified words that run on.", "Indented", "Mono and plain."}));
    // The paragraph's own formatting over its style's: the Word file leaves the spaces of the body
    // text to its style, which the RTF file writes on each paragraph.
    const auto own = [&](std::size_t i) -> const attrs::ParaAttrFields& { return *r.story.paras[i].para; };
    EXPECT_EQ(own(0).align, attrs::Align::center);
    EXPECT_EQ(own(1).align, attrs::Align::right);
    EXPECT_EQ(own(2).align, attrs::Align::leftJustified);
    EXPECT_EQ(own(3).left_indent, 72.0);
    EXPECT_EQ(own(3).first_line_indent, -36.0);
    EXPECT_EQ(own(3).space_before, 12.0);
    EXPECT_EQ(own(3).space_after, 6.0);
    std::vector<std::string> fonts;
    for (const RunSpan& span : r.story.runs()) {
      if (!span.format->over.is_empty() && span.format->over->font_family) {
        fonts.push_back(r.story.text.substr(span.start, span.end - span.start) + "=" + *span.format->over->font_family);
      }
    }
    EXPECT_EQ(fonts, std::vector<std::string>{"Mono=DejaVu Sans Mono"});
    EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
    fs::remove_all(dir / "out");
  }
  fs::remove_all(dir);
}

// cells.fodt as LibreOffice writes it in either format: each cell's paragraphs keep their alignment
// and style, and their runs their formatting; the cells their insets; the named styles come in, the
// Japanese text in its font (in RTF), a paragraph's exact line spacing (in RTF) as its leading.
TEST(RealRtf, LibreOfficeCellFormatting) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_cell_formats");
  for (const std::string_view format : {"rtf", "docx:MS Word 2007 XML"}) {
    SCOPED_TRACE(format);
    const bool rtf = format == "rtf";
    soffice(dir, "--convert-to '" + std::string(format) + "' --outdir out '" + data("cells.fodt").string() + "'");
    const Imported r = import_file(dir / (rtf ? "out/cells.rtf" : "out/cells.docx"));
    ASSERT_EQ(r.story.tables.size(), 1u);
    const Table& t = *r.story.tables.begin()->second;
    ASSERT_EQ(t.cells.size(), 4u);
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> aligns, styles;
    for (const Cell& cell : t.cells) {
      runs.push_back(test::runs_of(*cell.text));
      // LibreOffice's RTF gives every run the default size and font again, and the paragraph style's size.
      for (std::string& run : runs.back()) {
        for (const std::string_view dflt : {"|120dpt", "|Liberation Serif"}) {
          if (const auto at = run.find(dflt); rtf && at != std::string::npos) run.erase(at, dflt.size());
        }
      }
      for (const ParaFormat& p : cell.text->paras) {
        styles.push_back(p.style);
        aligns.push_back(p.para.is_empty() || !p.para->align ? "-" : std::to_string(static_cast<int>(*p.para->align)));
      }
    }
    // The character style's bold, which the RTF file writes on the run as well.
    const std::string key = rtf ? "key|Key|Bold|140dpt" : "key|Key";
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"Plain ", "bold|Bold"},
                                                            {"big italic|Italic|150dpt"},
                                                            {rtf ? "Centred |140dpt" : "Centred ", key, "mono|DejaVu Sans Mono"},
                                                            {"\xE6\x9D\xB1\xE4\xBA\xAC|Noto Sans CJK JP"}}));
    const auto align = [](attrs::Align a) { return std::to_string(static_cast<int>(a)); };
    EXPECT_EQ(aligns, (std::vector<std::string>{align(attrs::Align::left), align(attrs::Align::right),
                                                align(attrs::Align::center), align(attrs::Align::left),
                                                align(attrs::Align::left)}));
    EXPECT_EQ(styles, (std::vector<std::string>{"[Basic Paragraph]", "[Basic Paragraph]", "Callout",
                                                "[Basic Paragraph]", "[Basic Paragraph]"}));
    // LibreOffice writes a cell's insets on each cell, each edge its own.
    EXPECT_EQ(t.cells[0].insets, (std::array<double, 4>{1.45, 7.2, 2.15, 3.6}));
    std::vector<std::string> names;
    for (const auto* list : {&r.para_styles, &r.char_styles})
      for (const ImportedStyle& s : *list) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Callout", "Key"}));
    const ImportedStyle* callout = find(r.para_styles, "Callout");
    ASSERT_TRUE(callout && !callout->para.is_empty() && !callout->chars.is_empty());
    EXPECT_EQ(callout->para->align, attrs::Align::center);
    EXPECT_EQ(callout->chars->size, 14.0);
    ASSERT_FALSE(r.story.paras.empty());
    EXPECT_EQ(r.story.paras[0].style, "Callout");
    // "Spaced 日本語 text." is set 18 points apart, its Japanese in a font of its own.
    const ParaFormat& spaced = r.story.paras[1];
    ASSERT_FALSE(spaced.chars.is_empty());
    EXPECT_EQ(spaced.chars->leading, attrs::Leading::points(18));
    const std::vector<std::string> body = test::runs_of(r.story);
    EXPECT_NE(std::find(body.begin(), body.end(),
                        rtf ? "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E|120dpt|Noto Sans CJK JP"
                            : "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E|Noto Sans CJK JP"),
              body.end())
        << ::testing::PrintToString(body);
    EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
    fs::remove_all(dir / "out");
  }
  fs::remove_all(dir);
}

// spacing.fodt's paragraphs keep their line spacing, the "at least" one placed as exact and named,
// and its Japanese run takes its East Asian font, as LibreOffice writes them in a Word file.
TEST(RealWordFiles, LibreOfficeLineSpacingAndEastAsianFonts) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_line_spacing");
  soffice(dir, "--convert-to docx --outdir out '" + data("spacing.fodt").string() + "'");
  const Imported r = import_file(dir / "out/spacing.docx");
  ASSERT_EQ(test::paras_of(r.story),
            (std::vector<std::string>{"Exact.", "Double.", "At least.", "Tight.", "In \xE6\x9D\xB1\xE4\xBA\xAC today."}));
  // Each paragraph's leading (exact, in points) or automatic leading, as "-" where it gives none.
  std::vector<std::string> lines;
  for (const ParaFormat& p : r.story.paras) {
    std::string l = p.chars.is_empty() || !p.chars->leading ? "-" : std::to_string(p.chars->leading->value);
    l += p.para.is_empty() || !p.para->auto_leading ? " -" : " " + std::to_string(*p.para->auto_leading);
    lines.push_back(l);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"18.000000 -", "- 2.400000", "20.000000 -", "12.000000 -", "- -"}));
  EXPECT_EQ(r.story.paras[3].style, "Tight");
  const ImportedStyle* tight = find(r.para_styles, "Tight");
  ASSERT_TRUE(tight && !tight->chars.is_empty());
  EXPECT_EQ(tight->chars->leading, attrs::Leading::points(12));
  const std::vector<std::string> runs = test::runs_of(r.story);
  EXPECT_EQ(std::vector<std::string>(runs.end() - 3, runs.end()),
            (std::vector<std::string>{"In |DejaVu Serif", "\xE6\x9D\xB1\xE4\xBA\xAC|Noto Sans CJK JP", " today.|DejaVu Serif"}))
      << ::testing::PrintToString(runs);
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(docx::kLineSpacingWarning)});
  fs::remove_all(dir);
}

// What formats.html holds, as LibreOffice wrote it in either format and the import read it: its four
// paragraphs, the Arabic one right to left, the small capitals, and `warnings` for what is not carried.
void expect_formats_kept(const Imported& r, const std::vector<std::string>& warnings) {
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85";
  ASSERT_EQ(test::paras_of(r.story), (std::vector<std::string>{"Some blue words and small caps.",
                                                               "See the example site.", arabic, "Last."}));
  std::vector<std::string> direction;
  for (const ParaFormat& p : r.story.paras) {
    direction.push_back(!p.para.is_empty() && p.para->direction == attrs::TextDirection::rightToLeft ? "rtl" : "-");
  }
  EXPECT_EQ(direction, (std::vector<std::string>{"-", "-", "rtl", "-"}));
  std::vector<std::string> small;
  for (const RunSpan& span : r.story.runs()) {
    if (!span.format->over.is_empty() && span.format->over->capitalization == attrs::Capitalization::smallCaps) {
      small.push_back(r.story.text.substr(span.start, span.end - span.start));
    }
  }
  EXPECT_EQ(small, std::vector<std::string>{"small caps"});
  EXPECT_EQ(r.warnings, warnings);
}

// Small capitals and a right-to-left paragraph are kept; the colour and the link's address, which
// the import does not carry, are named.
TEST(RealWordFiles, LibreOfficeFormatsKeptAndNamed) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_docx_formats");
  soffice(dir, "--infilter='HTML (StarWriter)' --convert-to 'docx:MS Word 2007 XML' --outdir out '" +
                   data("formats.html").string() + "'");
  const Imported r = import_file(dir / "out/formats.docx");
  fs::remove_all(dir);

  expect_formats_kept(r, {std::string(docx::kColoursWarning), std::string(docx::kLinksWarning)});
}

TEST(RealWordFiles, PythonDocx) {
  if (!fs::exists("/usr/bin/python3") || qv::test::run("/usr/bin/python3 -c 'import docx; print(1)' 2>&1") != "1\n") {
    GTEST_SKIP() << "no python3-docx";
  }
  const fs::path dir = work_dir("qv_docx_py");
  qv::test::write_file(dir / "pic.b64", kPicture);
  qv::test::run("base64 -d '" + (dir / "pic.b64").string() + "' > '" + (dir / "pic.png").string() + "'");
  qv::test::run("/usr/bin/python3 '" + data("make_docx.py").string() + "' '" + (dir / "made.docx").string() + "' '" +
            (dir / "pic.png").string() + "'");
  const Imported r = import_file(dir / "made.docx");
  fs::remove_all(dir);

  EXPECT_EQ(test::paras_of(r.story),
            (std::vector<std::string>{"Chapter one", "Plain, bold, italic, loud", "\xEE\x80\x89", "",
                                      "Before the break\xEE\x80\x84", "After the break", ""}));
  EXPECT_EQ(para_styles(r.story)[0], "Chapter Title");
  const ImportedStyle* title = find(r.para_styles, "Chapter Title");
  const ImportedStyle* base = find(r.para_styles, "Base Heading");
  ASSERT_TRUE(title && base);
  EXPECT_EQ(title->parent, "Base Heading");
  EXPECT_EQ(base->parent, "[Basic Paragraph]");
  EXPECT_EQ(title->para->left_indent, 36.0);
  EXPECT_EQ(title->para->first_line_indent, -18.0);
  EXPECT_EQ(title->chars->size, 10.5 * 2);
  EXPECT_EQ(base->para->space_before, 12.0);
  EXPECT_EQ(base->para->space_after, 6.0);
  EXPECT_FALSE(find(r.para_styles, "Never Used"));
  const ImportedStyle* loud = find(r.char_styles, "Loud");
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->chars->font_style, "Bold");
  EXPECT_EQ(r.story.paras[1].para->align, attrs::Align::leftJustified);
  std::vector<std::string> styles_of_runs;
  for (const RunSpan& span : r.story.runs()) {
    styles_of_runs.push_back(r.story.text.substr(span.start, span.end - span.start) + "=" +
                             span.format->over->font_style.value_or(span.format->style));
  }
  EXPECT_NE(std::find(styles_of_runs.begin(), styles_of_runs.end(), "bold=Bold"), styles_of_runs.end());
  EXPECT_NE(std::find(styles_of_runs.begin(), styles_of_runs.end(), "italic=Italic"), styles_of_runs.end());
  // The table's marker and line feeds after it go on in the last run's format: "loud" and more.
  EXPECT_TRUE(std::any_of(styles_of_runs.begin(), styles_of_runs.end(),
                          [](const std::string& run) { return run.starts_with("loud") && run.ends_with("=Loud"); }))
      << ::testing::PrintToString(styles_of_runs);
  EXPECT_EQ(r.story.tables.begin()->second->plain_text(), "A\tB\nC\tD");
  EXPECT_EQ(r.warnings, std::vector<std::string>{
                            "Images and drawings in the Word file were not imported (place them separately)."});
}

TEST(RealRtf, LibreOfficeWritesWhatTheReaderReads) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_rtf_in");
  soffice(dir, "--convert-to rtf --outdir out '" + data("sample.fodt").string() + "'");
  const Imported r = import_file(dir / "out/sample.rtf");
  fs::remove_all(dir);
  // Styles, fonts and the picture stay out; the footnote is one; the table is one. (Writer gives the page
  // break as the paragraph property \pagebb, which is not read.)
  EXPECT_EQ(test::paras_of(r.story), (std::vector<std::string>{"Heading text", "Lead bold and shout.\xEE\x80\x8A",
                                                               "\xEE\x80\x89", "After the break"}));
  ASSERT_EQ(r.story.tables.size(), 1u);
  EXPECT_EQ(test::grid_of(*r.story.tables.begin()->second), (std::vector<std::vector<std::string>>{{"A", "B"}, {"C", "D"}}));
  ASSERT_EQ(r.story.notes.size(), 1u);
  EXPECT_EQ(r.story.notes[0]->text.text, "The note.");
  std::vector<std::string> runs;
  for (const RunSpan& span : r.story.runs()) {
    runs.push_back(r.story.text.substr(span.start, span.end - span.start) + "=" +
                   span.format->over->font_style.value_or("-") + "/" + std::to_string(span.format->over->size.value_or(0)));
  }
  EXPECT_NE(std::find(runs.begin(), runs.end(), "Heading text\n=Bold/16.000000"), runs.end())
      << ::testing::PrintToString(runs);
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const std::string& run) { return run.starts_with("bold=Bold/"); }))
      << ::testing::PrintToString(runs);
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const std::string& run) { return run.starts_with("shout=Italic/"); }))
      << ::testing::PrintToString(runs);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(rtf::kPictureWarning)}));
}

TEST(RealSpreadsheet, LibreOfficeCalcFromCsv) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_xlsx_lo");
  qv::test::write_file(dir / "people.csv", "Name,Age,City\nAda,36,Z\xC3\xBCrich\nBob,2.5,\n,,\nCy,-0.125,\"a, b\"\n");
  soffice(dir, "--infilter=CSV:44,34,76 --convert-to xlsx --outdir out people.csv");  // comma, quote, UTF-8
  const Imported r = import_file(dir / "out/people.xlsx");
  const std::vector<std::uint8_t> bytes = qv::test::read_file(dir / "out/people.xlsx");
  fs::remove_all(dir);
  // Calc names the sheet after the file and keeps strings shared, numbers as numbers.
  ASSERT_EQ(r.story.tables.size(), 1u);
  EXPECT_EQ(r.story.tables.begin()->second->plain_text(),
            "Name\tAge\tCity\nAda\t36\tZ\xC3\xBCrich\nBob\t2.5\t\n\t\t\nCy\t-0.125\ta, b");
  EXPECT_TRUE(r.warnings.empty());
  const auto rows = xlsx::records(std::span<const std::uint8_t>(bytes), "people");
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(*rows, (xlsx::Rows{{"Name", "Age", "City"}, {"Ada", "36", "Z\xC3\xBCrich"}, {"Bob", "2.5", ""},
                              {"Cy", "-0.125", "a, b"}}));
}

// Calc's merged ranges (across, down, both, one reaching past the last column that holds text) are
// the table's merged cells.
TEST(RealSpreadsheet, LibreOfficeCalcMergedCells) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_xlsx_merged");
  soffice(dir, "--convert-to xlsx --outdir out '" + data("merged.fods").string() + "'");
  const Imported r = import_file(dir / "out/merged.xlsx");
  fs::remove_all(dir);
  ASSERT_EQ(r.story.tables.size(), 1u);
  EXPECT_EQ(test::grid_of(*r.story.tables.begin()->second),
            (std::vector<std::vector<std::string>>{{"Across 1x2", "<", "C1"},
                                                   {"Down 2x1", "Both 2x2", "<"},
                                                   {"<", "<", "<"},
                                                   {"A4", "B4", "C4"},
                                                   {"Wide 1x3", "<", "<"}}));
  EXPECT_TRUE(r.warnings.empty());
}

// As for Word: small capitals and the right-to-left paragraph kept, the colour and the link named.
TEST(RealRtf, LibreOfficeFormatsKeptAndNamed) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const fs::path dir = work_dir("qv_rtf_formats");
  soffice(dir, "--infilter='HTML (StarWriter)' --convert-to rtf --outdir out '" + data("formats.html").string() + "'");
  const Imported r = import_file(dir / "out/formats.rtf");
  fs::remove_all(dir);

  expect_formats_kept(r, {std::string(rtf::kColoursWarning), std::string(rtf::kLinksWarning)});
}

// Line ends made LF and a final one dropped, for comparing texts that other programs wrote.
std::string normalized(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += '\n';
    } else {
      out += s[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
  return out;
}

// ASCII, Latin, CJK and astral characters and a table. unrtf 0.21 drops whatever follows an escaped
// character's fallback "?" up to the next space ("\u339?uvre" reads as the one character), which
// LibreOffice and the format itself do not: its sample puts non-ASCII characters only before spaces.
Story rtf_sample(bool for_unrtf) {
  Story s = Story::with_text(StoryId{1},
                             std::string("Plain ASCII text.\nLatin: caf\xC3\xA9 ") +
                                 (for_unrtf ? "\xC5\x93 " : "\xC5\x93uvre na\xC3\xAFve ") + "\xC3\x9F\n"
                             "CJK: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87\n"
                             "Astral: \xF0\x9F\x98\x80 \xF0\x9D\x90\x80\nTable:",
                             ParaFormat{});
  s.insert_table(s.text.size(), Table::from_strings(3, {{"A1", "B1"}, {"A2", "B2"}}, ParaFormat{}, CharFormat{}, 100));
  s.insert(s.text.size(), "End.");
  return s;
}

// unrtf's text output, made comparable: its "###" comment lines and body rule dropped, the numeric
// character references its tags below write turned back into UTF-8 (surrogate pairs joined), and
// every run of white space one space, since it pads tabs and breaks lines its own way.
std::string unrtf_text(const std::string& out) {
  std::string body;
  bool rule = false;
  for (std::size_t pos = 0; pos < out.size();) {
    auto nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.starts_with("###")) continue;
    if (!rule && line.starts_with("-----")) {
      rule = true;
      continue;
    }
    body += line + "\n";
  }
  std::string text;
  char32_t high = 0;
  for (std::size_t pos = 0; pos < body.size();) {
    if (body.compare(pos, 2, "&#") == 0) {
      const auto semi = body.find(';', pos);
      const char32_t c = static_cast<char32_t>(std::stoul(body.substr(pos + 2, semi - pos - 2)));
      pos = semi + 1;
      if (c >= 0xD800 && c <= 0xDBFF) {
        high = c;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        utf8::append(text, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
      } else {
        utf8::append(text, c);
      }
      continue;
    }
    text += body[pos++];
  }
  return text;
}

std::string one_space(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(RealRtf, UnrtfReadsWhatPlainTextWrites) {
  if (!have("unrtf") || !fs::exists("/usr/share/unrtf/text.conf")) GTEST_SKIP() << "no unrtf";
  const Story s = rtf_sample(true);
  const fs::path dir = work_dir("qv_rtf_unrtf");
  // unrtf's own text tags print "?" for every \u character: these print its number.
  fs::create_directories(dir / "tags");
  for (const auto& e : fs::directory_iterator("/usr/share/unrtf")) fs::copy_file(e.path(), dir / "tags" / e.path().filename());
  qv::test::write_file(dir / "tags/text.conf",
                       qv::test::run("cat /usr/share/unrtf/text.conf") + "unisymbol_print\n\t&#%;\n");
  qv::test::write_file(dir / "story.rtf", exports::rtf(Document{}, s));
  const std::string out = qv::test::run("(unrtf -P '" + (dir / "tags").string() + "/' --text --nopict '" +
                                        (dir / "story.rtf").string() + "' 2>/dev/null)");
  fs::remove_all(dir);
  EXPECT_EQ(one_space(unrtf_text(out)), one_space(exports::plain_text(Document{}, s))) << out;
}

TEST(RealRtf, LibreOfficeReadsWhatPlainTextWrites) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  const Story s = rtf_sample(false);
  const fs::path dir = work_dir("qv_rtf_lo");
  qv::test::write_file(dir / "story.rtf", exports::rtf(Document{}, s));
  soffice(dir, "--convert-to 'txt:Text (encoded):UTF8' --outdir out story.rtf");
  const std::vector<std::uint8_t> bytes = qv::test::read_file(dir / "out/story.txt");
  fs::remove_all(dir);
  // LibreOffice writes a table's cells one to a line, where plain text joins a row's by tabs.
  std::string want = exports::plain_text(Document{}, s);
  std::replace(want.begin(), want.end(), '\t', '\n');
  EXPECT_EQ(normalized(std::string(bytes.begin(), bytes.end())), normalized(want));
}

// LibreOffice reads the tables RTF export writes as tables: the rows, the cells' text and their
// merges across and down.
TEST(RealRtf, LibreOfficeReadsTheTablesRtfWrites) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  Story s = Story::with_text(StoryId{1}, "Before.\n", ParaFormat{});
  Table t = Table::from_strings(3, {{"wide", "", "c"}, {"d", "e", "tall"}, {"g", "h", ""}}, ParaFormat{}, CharFormat{}, 150);
  t.cells[0].col_span = 2;
  t.cells[5].row_span = 2;
  s.insert_table(s.text.size(), std::move(t));
  s.insert(s.text.size(), "After.");
  const fs::path dir = work_dir("qv_rtf_tables");
  qv::test::write_file(dir / "story.rtf", exports::rtf(Document{}, s));
  soffice(dir, "--convert-to odt --outdir out story.rtf");
  const std::vector<std::uint8_t> odt = qv::test::read_file(dir / "out/story.odt");
  fs::remove_all(dir);
  auto archive = zip::Archive::open(odt);
  ASSERT_TRUE(archive);
  const auto content = archive->read("content.xml");
  ASSERT_TRUE(content);
  const std::string xml(content->begin(), content->end());
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<table:table "), 1u) << xml;
  EXPECT_EQ(count("<table:table-row"), 3u) << xml;
  EXPECT_EQ(count("<table:table-cell"), 7u) << xml;  // nine slots, two covered
  EXPECT_EQ(count("<table:covered-table-cell"), 2u) << xml;
  EXPECT_EQ(count("table:number-columns-spanned=\"2\""), 1u) << xml;
  EXPECT_EQ(count("table:number-rows-spanned=\"2\""), 1u) << xml;
  for (const std::string_view text : {">wide<", ">tall<", ">h<", ">Before.<", ">After.<"}) EXPECT_EQ(count(text), 1u) << text << "\n" << xml;
}

// LibreOffice reads the footnotes RTF export writes as footnotes, each paragraph of one kept.
TEST(RealRtf, LibreOfficeReadsTheFootnotesRtfWrites) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  Story s = Story::with_text(StoryId{1}, "Text with a note.", ParaFormat{});
  s.insert_note(16, "The first paragraph of the note\nand its second", ParaFormat{});
  const fs::path dir = work_dir("qv_rtf_notes");
  qv::test::write_file(dir / "story.rtf", exports::rtf(Document{}, s));
  soffice(dir, "--convert-to html --outdir out story.rtf");
  const std::vector<std::uint8_t> bytes = qv::test::read_file(dir / "out/story.html");
  fs::remove_all(dir);
  const std::string html = one_space(std::string(bytes.begin(), bytes.end()));  // it breaks long lines
  const std::size_t note = html.find("id=\"sdfootnote1\"");
  ASSERT_NE(note, std::string::npos) << html;
  EXPECT_NE(html.find("The first paragraph of the note", note), std::string::npos) << html;
  EXPECT_NE(html.find("and its second", note), std::string::npos) << html;
  EXPECT_NE(html.find("Text with a note"), std::string::npos) << html;
}

// The footnotes LibreOffice writes in RTF come back as footnotes, as those of our own export do.
TEST(RealRtf, LibreOfficeWritesFootnotesTheReaderReads) {
  if (!have("soffice")) GTEST_SKIP() << "no LibreOffice";
  Story s = Story::with_text(StoryId{1}, "Text with a note.", ParaFormat{});
  s.insert_note(16, "The first paragraph of the note\nand its second", ParaFormat{});
  const fs::path dir = work_dir("qv_rtf_notes_back");
  qv::test::write_file(dir / "story.rtf", exports::rtf(Document{}, s));
  soffice(dir, "--convert-to rtf --outdir out story.rtf");
  const Imported r = import_file(dir / "out/story.rtf");
  fs::remove_all(dir);
  EXPECT_EQ(r.story.text, s.text);
  ASSERT_EQ(r.story.notes.size(), 1u);
  EXPECT_EQ(r.story.notes[0]->text.text, "The first paragraph of the note\nand its second");
}

}  // namespace
}  // namespace qv::textimport
