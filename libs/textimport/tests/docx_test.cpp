// The Word reader on packages made in memory: the body's blocks and runs, tables, footnotes, styles
// and formatting, and what it refuses.
#include "textimport/docx.hpp"

#include <gtest/gtest.h>

#include <array>

#include <string>

#include "doc/tables/table.hpp"
#include "textimport/tests/docx_util.hpp"

namespace qv::textimport {
namespace {

using test::docx_of;
using test::paras_of;

// Every test that expects success goes through here, so each one also checks that the story is
// consistent and has id 0. Leaving out styles or notes passes no value on to the package builder.
// Tests that expect a refusal, or that need other package parts, call import themselves.
Imported read(std::string_view body, std::optional<std::string> styles = std::nullopt,
              std::optional<std::string> notes = std::nullopt) {
  const auto bytes = docx_of(body, std::move(styles), std::move(notes));
  auto r = import("file.docx", std::span<const std::uint8_t>(bytes));
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  // A function that returns a value cannot use the ASSERT macros, so a failed import is recorded
  // above and an empty result goes back. The test then fails on its own comparisons instead of
  // reading a value that is not there.
  if (!r) return Imported{Story(StoryId{0}), {}, {}, {}};
  EXPECT_TRUE(r->story.check()) << r->story.check().error();
  EXPECT_EQ(r->story.id, StoryId{0});
  return std::move(*r);
}

// One paragraph of one run. The text goes into the XML unescaped, so callers must not pass "<" or
// "&" in it.
std::string p(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

TEST(WordImport, PlacesTheBodysBlocks) {
  // Two rows of two cells, reused below to place the same table between, after and before
  // paragraphs.
  const std::string table2x2 =
      "<w:tbl><w:tblPr/><w:tr><w:tc>" + p("A") + "</w:tc><w:tc>" + p("B") + "</w:tc></w:tr><w:tr><w:tc>" + p("C") +
      "</w:tc><w:tc>" + p("D") + "</w:tc></w:tr></w:tbl>";
  // A table takes two paragraphs in the story: one holding the marker U+E009 and an empty one
  // after it, which stays even when more text follows. An empty paragraph just before a table
  // becomes the marker's paragraph, so "a", an empty paragraph and a table give three paragraphs,
  // not four. A table without rows leaves nothing.
  const struct {
    std::string name;
    std::string body;
    // A page break (U+E004) or column break (U+E002) is the last character of its paragraph, and
    // what follows starts a new one. At the end of a paragraph with another after it, the break
    // adds no empty paragraph, but as the last thing in the body it does. Plain line breaks become
    // U+2028 and stay inside the paragraph.
    std::vector<std::string> paras;
  } cases[] = {
      {"two paragraphs", p("A") + p("B"), {"A", "B"}},
      {"empty body", "", {""}},
      {"content control", "<w:sdt><w:sdtPr/><w:sdtContent>" + p("1") + p("2") + "</w:sdtContent></w:sdt>" + p("3"),
       {"1", "2", "3"}},
      {"control without content", "<w:sdt><w:sdtPr/></w:sdt>" + p("x"), {"x"}},
      {"table between", p("first") + table2x2 + p("last"), {"first", "\xEE\x80\x89", "", "last"}},
      {"table last", p("first") + table2x2, {"first", "\xEE\x80\x89", ""}},
      {"empty paragraph before a table", p("a") + "<w:p/>" + table2x2, {"a", "\xEE\x80\x89", ""}},
      {"table first", table2x2 + p("x"), {"\xEE\x80\x89", "", "x"}},
      {"table without rows", p("a") + "<w:tbl/>" + p("b"), {"a", "b"}},
      {"page break", "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>", {"a\xEE\x80\x84", "b"}},
      {"column break at the end", "<w:p><w:r><w:t>a</w:t><w:br w:type=\"column\"/></w:r></w:p>" + p("c"),
       {"a\xEE\x80\x82", "c"}},
      {"break ending the body", "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>", {"\xEE\x80\x84", ""}},
      {"line break, tab, hyphens",
       "<w:p><w:r><w:t>a</w:t><w:br/><w:tab/><w:softHyphen/><w:noBreakHyphen/><w:br w:type=\"textWrapping\"/>"
       "</w:r></w:p>",
       {"a\xE2\x80\xA8\t\xC2\xAD\xE2\x80\x91\xE2\x80\xA8"}},
      {"wrappers", "<w:p><w:ins><w:r><w:t>i</w:t></w:r></w:ins><w:del><w:r><w:t>d</w:t></w:r></w:del>"
                   "<w:hyperlink><w:r><w:t>h</w:t></w:r></w:hyperlink><w:smartTag><w:r><w:t>s</w:t></w:r></w:smartTag>"
                   "<w:moveFrom><w:r><w:t>m</w:t></w:r></w:moveFrom><w:fldSimple><w:r><w:t>f</w:t></w:r></w:fldSimple>"
                   "<w:customXml><w:r><w:t>c</w:t></w:r></w:customXml><w:moveTo><w:r><w:t>t</w:t></w:r></w:moveTo></w:p>",
       {"ihsfct"}},
      {"text outside t", "<w:p><w:r><w:rPr><w:t>no</w:t></w:rPr><w:delText>no</w:delText><w:t>yes</w:t></w:r></w:p>",
       {"yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = read(c.body);
    EXPECT_EQ(paras_of(r.story), c.paras);
    // Nothing here counts as a loss: deleted text, text moved away and a control without content
    // disappear without a warning.
    EXPECT_TRUE(r.warnings.empty());
  }

  // The paragraphs are "first", marker, empty, "mid", marker, empty, so the two markers stand at
  // indexes 1 and 4. Table keys start at 1 and rise in document order, and each marker paragraph
  // holds the key of its table.
  const Imported t = read(p("first") + table2x2 + p("mid") + table2x2);
  ASSERT_EQ(t.story.tables.size(), 2u);
  EXPECT_EQ(t.story.tables.begin()->first, 1u);
  EXPECT_EQ(t.story.tables.rbegin()->first, 2u);
  const Table& table = *t.story.tables.at(1);
  EXPECT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.columns.size(), 2u);
  // Plain text puts tabs between cells and a line feed between rows.
  EXPECT_EQ(table.plain_text(), "A\tB\nC\tD");
  EXPECT_EQ(t.story.paras[1].table, 1u);
  EXPECT_EQ(t.story.paras[4].table, 2u);
}

TEST(WordImport, TableCellsKeepTheirText) {
  // The rows are uneven on purpose: one cell, then three. The table takes its width from the
  // longer row, and the short row is filled up with empty cells.
  const Imported r = read(
      "<w:tbl><w:tr><w:tc>" + p("one") + p("two") +
      "</w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r><w:del><w:r><w:delText>x</w:delText>"
      "</w:r></w:del><w:ins><w:r><w:t>i</w:t></w:r></w:ins><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:t>7</w:t></w:r></w:p></w:tc><w:tc>" + p("c") +
      "</w:tc><w:tc/></w:tr></w:tbl>");
  const Table& table = *r.story.tables.at(1);
  EXPECT_EQ(table.columns.size(), 3u);
  // Cells are stored row by row over all three columns, so the second row starts at index 3. The
  // paragraphs of a cell are joined by a line feed.
  EXPECT_EQ(table.cells[0].text->text, "one\ntwo");
  // The runs' text as the body reads it: the tab kept, deleted text and a field's instruction out.
  EXPECT_EQ(table.cells[3].text->text, "a\tbi7");
  // In the table's plain text the line feed inside the first cell becomes a space, so it cannot be
  // taken for a row end. The two tabs after "one two" belong to the two cells the first row lacks.
  // The tab typed inside a cell is kept as it is.
  EXPECT_EQ(table.plain_text(), "one two\t\t\na\tbi7\tc\t");
}

// A cell's paragraphs and runs keep their styles and formatting as the body's do, and the styles
// used only in cells come in with their parents.
TEST(WordImport, TableCellsKeepTheirFormatting) {
  // Base is named by no paragraph and must come in as the parent of Head. Unused must stay out,
  // and Normal must not appear under its own name.
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:name w:val=\"Cell Base\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Head\"><w:name w:val=\"Cell Head\"/><w:basedOn w:val=\"Base\"/>"
      "<w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Unused\"><w:name w:val=\"Unused\"/></w:style>";
  const Imported r = read(
      "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"Head\"/><w:jc w:val=\"right\"/></w:pPr>"
      "<w:r><w:t xml:space=\"preserve\">plain </w:t></w:r><w:r><w:rPr><w:b/><w:sz w:val=\"30\"/></w:rPr><w:t>big</w:t></w:r>"
      "</w:p><w:p><w:r><w:rPr><w:rStyle w:val=\"Strong\"/><w:rFonts w:ascii=\"DejaVu Sans Mono\"/><w:i/></w:rPr>"
      "<w:t>mono</w:t></w:r><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>red</w:t></w:r></w:p></w:tc>"
      "<w:tc><w:sdt><w:sdtContent><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>control</w:t></w:r></w:p></w:sdtContent></w:sdt>"
      "</w:tc></w:tr></w:tbl>",
      styles);
  const Table& t = *r.story.tables.at(1);
  const Story& cell = *t.cells[0].text;
  EXPECT_EQ(paras_of(cell), (std::vector<std::string>{"plain big", "monored"}));
  // The style centres and the paragraph itself says right, so the paragraph's own setting is held
  // as an override beside the style name.
  EXPECT_EQ(cell.paras[0].style, "Cell Head");
  ASSERT_FALSE(cell.paras[0].para.is_empty());
  EXPECT_EQ(cell.paras[0].para->align, attrs::Align::right);
  EXPECT_EQ(cell.paras[1].style, "[Basic Paragraph]");
  // Each run is shown as its text followed by its character style and overrides. A size of 30
  // half-points is 15 points, printed as 150 tenths. The run "red" shows no override because its
  // colour is not kept; the warning checked at the end stands for it.
  EXPECT_EQ(test::runs_of(cell),
            (std::vector<std::string>{"plain ", "big|Bold|150dpt", "mono|Strong|Italic|DejaVu Sans Mono", "red"}));
  // A block-level content control in a cell holds its paragraphs.
  EXPECT_EQ(test::runs_of(*t.cells[1].text), (std::vector<std::string>{"control|Bold"}));
  // Paragraph styles are listed first and character styles after them, so the expected list checks
  // both sets at once, with the parent ahead of the style based on it.
  std::vector<std::string> names;
  for (const auto* list : {&r.para_styles, &r.char_styles})
    for (const ImportedStyle& s : *list) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cell Base", "Cell Head", "Strong"}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(docx::kColoursWarning)});
}

// Each cell stands at its grid column: gridBefore leaves columns empty, gridSpan widens a cell, a vMerge
// cell that goes on covers the slots below its cell (its text, if any, joining the cell's). Merges are
// read from the grid as the table shows them: the header rows lead.
TEST(WordImport, PlacesCellsAtTheirGridColumns) {
  // A cell with the given properties and one paragraph. Properties left empty still write an empty
  // tcPr element, which must read like a cell with none.
  const auto tc = [](std::string_view props, std::string_view text) {
    return "<w:tc><w:tcPr>" + std::string(props) + "</w:tcPr>" + p(text) + "</w:tc>";
  };
  const std::string span2 = "<w:gridSpan w:val=\"2\"/>", restart = "<w:vMerge w:val=\"restart\"/>",
                    cont = "<w:vMerge/>";
  const std::string header = "<w:trPr><w:tblHeader/></w:trPr>";
  using Grid = std::vector<std::vector<std::string>>;
  // In the expected grids "<" is a slot covered by a merged cell, a suffix such as "1x2" gives
  // rows by columns, and "H:" marks a header row. "A\nmore 3x1" is thus a cell three rows tall
  // that has taken in the text of a covered cell on a new line.
  const struct {
    std::string name;
    // A continuing cell joins the one above only where both cover the same columns. Under an "A"
    // two columns wide, a continuing cell one column wide stands alone, so "x" and "y" stay
    // separate cells. With two header rows and nothing else, the second becomes a body row.
    std::string rows;
    Grid grid;
    std::vector<std::string> warnings;
  } cases[] = {
      {"span then cells",
       "<w:tr>" + tc(span2, "A") + tc("", "C") + "</w:tr><w:tr>" + tc("", "a") + tc("", "b") + tc("", "c") + "</w:tr>",
       {{"A 1x2", "<", "C"}, {"a", "b", "c"}},
       {}},
      {"grid before, short row",
       "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + tc("", "B") + "</w:tr><w:tr>" + tc("", "a") +
           tc("", "b") + tc("", "c") + "</w:tr>",
       {{"", "B", ""}, {"a", "b", "c"}},
       {}},
      {"down three rows, text in a covered cell joins",
       "<w:tr>" + tc(restart, "A") + tc("", "B") + "</w:tr><w:tr>" + tc(cont, "") + tc("", "b") + "</w:tr><w:tr>" +
           tc(cont, "more") + tc("", "2") + "</w:tr>",
       {{"A\nmore 3x1", "B"}, {"<", "b"}, {"<", "2"}},
       {}},
      {"a cell going on under a wider one starts its own",
       "<w:tr>" + tc(span2 + restart, "A") + "</w:tr><w:tr>" + tc(cont, "x") + tc("", "y") + "</w:tr>",
       {{"A 1x2", "<"}, {"x", "y"}},
       {}},
      {"header rows lead, a table of them keeps a body row",
       "<w:tr>" + header + tc("", "H") + "</w:tr><w:tr>" + header + tc("", "G") + "</w:tr>",
       {{"H:H"}, {"G"}},
       {}},
      {"header only where it leads",
       "<w:tr>" + tc("", "a") + "</w:tr><w:tr>" + header + tc("", "H") + "</w:tr>",
       {{"a"}, {"H"}},
       {}},
      {"fill and nested table named",
       "<w:tr>" + tc("<w:shd w:val=\"clear\" w:fill=\"FFFF00\"/>", "F") + tc("<w:shd w:fill=\"auto\"/>", "N") +
           "<w:tc><w:tbl><w:tr>" + tc("", "in") + "</w:tr></w:tbl>" + p("out") + "</w:tc></w:tr>",
       {{"F", "N", "out"}},
       {std::string(docx::kCellFillsWarning), std::string(docx::kNestedTablesWarning)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported r = read("<w:tbl>" + c.rows + "</w:tbl>");
    // This stops the test if the table is missing, since the next line reads it by its key.
    ASSERT_EQ(r.story.tables.size(), 1u);
    EXPECT_EQ(test::grid_of(*r.story.tables.at(1)), c.grid);
    EXPECT_EQ(r.warnings, c.warnings);
  }

  // Merging looks at the grid each time: a table of 50,000 merges down makes the first ones and
  // names the rest, its cells each at its own column.
  std::string tall = "<w:tbl>";
  // Each pass adds a row that starts a merge and a row that continues it: 100,000 rows of one
  // cell. That is exactly the cell cap, so no row is cut and the merge limit is the one thing to
  // be reported.
  for (int i = 0; i < 50'000; ++i) tall += "<w:tr>" + tc(restart, "r") + "</w:tr><w:tr>" + tc(cont, "") + "</w:tr>";
  tall += "</w:tbl>";
  const Imported big = read(tall);
  const Table& t = *big.story.tables.at(1);
  // Each merge is charged for all 100,000 cells of the grid, so the work limit divided by that
  // number is how many merges are made.
  EXPECT_EQ(t.regions().size(), docx::kMaxMergeWork / 100'000);
  // Row 99,998 starts the last pair, far beyond the merges that were made. Its text must still be
  // in its own cell.
  EXPECT_EQ(t.cells[99'998].text->text, "r");
  EXPECT_EQ(big.warnings, std::vector<std::string>{std::string(docx::kMergesWarning)});
}

// The grid's column widths, and the table's and the cells' borders as the cells' strokes: width in
// eighths of a point, none, double, dotted; a colour other than black and a kind of line the document
// has not, named once each.
TEST(WordImport, KeepsColumnWidthsAndBorders) {
  // A table of one row and two cells. The cell properties go to the first cell alone, so the
  // second shows what the table or the defaults give.
  const auto table = [](std::string_view grid, std::string_view tblPr, std::string_view tcPr) {
    return "<w:tbl><w:tblPr>" + std::string(tblPr) + "</w:tblPr><w:tblGrid>" + std::string(grid) +
           "</w:tblGrid><w:tr><w:tc><w:tcPr>" + std::string(tcPr) + "</w:tcPr>" + p("a") + "</w:tc><w:tc>" + p("b") +
           "</w:tc></w:tr></w:tbl>";
  };
  // Grid widths are in twentieths of a point: 1440 is 72 points and 2880 is 144.
  const std::string two = "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"2880\"/>";
  const struct {
    std::string name;
    std::string body;
    // Widths are taken all or none. With one that cannot be read, or fewer widths than columns,
    // the columns share the space evenly at 150 points each, even though the 2880 alone would have
    // read as 144.
    std::vector<double> widths;
    std::vector<std::string> warnings;
  } widths[] = {
      {"the grid's widths", table(two, "", ""), {72, 144}, {}},
      {"a width that does not read: even", table("<w:gridCol w:w=\"x\"/><w:gridCol w:w=\"2880\"/>", "", ""), {150, 150}, {}},
      {"fewer grid columns than cells: even", table("<w:gridCol w:w=\"1440\"/>", "", ""), {150, 150}, {}},
  };
  for (const auto& c : widths) {
    SCOPED_TRACE(c.name);
    const Imported r = read(c.body);
    std::vector<double> got;
    for (const Column& col : r.story.tables.at(1)->columns) got.push_back(col.width);
    EXPECT_EQ(got, c.widths);
    EXPECT_EQ(r.warnings, c.warnings);
  }

  // The first cell sets three of its edges over the table's. The dashed line is a kind the
  // document lacks and its colour is red, so this one edge causes both warnings; "auto" and
  // "000000" cause none.
  const Imported r = read(table(two,
                                "<w:tblBorders><w:top w:val=\"single\" w:sz=\"16\" w:color=\"auto\"/>"
                                "<w:left w:val=\"nil\"/><w:insideV w:val=\"none\"/></w:tblBorders>",
                                "<w:tcBorders><w:top w:val=\"double\" w:sz=\"4\" w:color=\"000000\"/>"
                                "<w:start w:val=\"dotted\" w:sz=\"8\"/><w:bottom w:val=\"dashed\" w:sz=\"8\" "
                                "w:color=\"FF0000\"/></w:tcBorders>"));
  const Table& t = *r.story.tables.at(1);
  // Describes one edge as weight, line kind and source. Edges are numbered top, left, bottom,
  // right. "own" is tested first, so it means the cell itself set the edge; "table" means the edge
  // is defined without being the cell's own, and "-" that nothing defined it. The weights carry
  // six decimals because std::to_string writes them so.
  const auto edge = [&](std::size_t cell, std::size_t e) {
    const CellStroke& s = t.cells[cell].strokes[e];
    return std::to_string(s.weight) + "/" + std::to_string(static_cast<int>(s.kind.kind())) + "/" +
           (t.cells[cell].border_overrides[e] ? "own" : t.cells[cell].stroke_defined[e] ? "table" : "-");
  };
  using Kind = StrokeType::Kind;
  const auto kind = [](Kind k) { return std::to_string(static_cast<int>(k)); };
  // A size of 4 eighths is half a point, and a double line is held as thinThin.
  EXPECT_EQ(edge(0, 0), "0.500000/" + kind(Kind::thinThin) + "/own");
  EXPECT_EQ(edge(0, 1), "1.000000/" + kind(Kind::dotted) + "/own");
  // The dashed line comes in as a solid one of the same width, 8 eighths or one point.
  EXPECT_EQ(edge(0, 2), "1.000000/" + kind(Kind::solid) + "/own");
  EXPECT_EQ(edge(0, 3), "0.000000/" + kind(Kind::solid) + "/table");  // the lines between columns: none
  EXPECT_EQ(edge(1, 1), "0.000000/" + kind(Kind::solid) + "/table");
  EXPECT_EQ(edge(1, 0), "1.000000/" + kind(Kind::solid) + "/-");  // nothing said: the default
  // The table's outer edges are kept in its options and not copied to the cells, which is why the
  // top of the second cell above is still the default. Here 16 eighths give 2 points.
  ASSERT_TRUE(t.options.borders[0] && t.options.borders[1]);
  EXPECT_EQ(t.options.borders[0]->weight, 2.0);
  // An edge set to "nil" is present with weight 0. That differs from the bottom edge below, which
  // nobody mentioned and which holds no value.
  EXPECT_EQ(t.options.borders[1]->weight, 0.0);
  EXPECT_FALSE(t.options.borders[2]);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{std::string(docx::kBorderColoursWarning),
                                                  std::string(docx::kBorderStylesWarning)}));

  // A table without borders of its own takes its table style's, as Word's "Table Grid" gives them.
  const std::string grid_style =
      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style>";
  // The table names the style and states no borders itself. A size of 4 eighths gives the half
  // point expected for the outer top and for the line between rows.
  const Imported styled = read(table(two, "<w:tblStyle w:val=\"TableGrid\"/>", ""), grid_style);
  const Table& st = *styled.story.tables.at(1);
  ASSERT_TRUE(st.options.borders[0]);
  EXPECT_EQ(st.options.borders[0]->weight, 0.5);
  // The line between rows is held as the bottom stroke of the cell, even though this table has a
  // single row.
  EXPECT_EQ(st.cells[0].strokes[2].weight, 0.5);
  // A table style gives its borders to the table but is not listed among the imported paragraph
  // styles.
  EXPECT_TRUE(styled.para_styles.empty());
  EXPECT_TRUE(styled.warnings.empty());

  // Each edge on its own: the table's own, else its style's, else that of the style it is based on;
  // a style based on itself ends its chain.
  const std::string chain_styles =
      grid_style +
      "<w:style w:type=\"table\" w:styleId=\"Base\"><w:name w:val=\"Base\"/><w:basedOn w:val=\"Next\"/>"
      "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"48\"/><w:bottom w:val=\"single\" w:sz=\"24\"/>"
      "<w:insideV w:val=\"dotted\" w:sz=\"8\"/></w:tblBorders></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Next\"><w:name w:val=\"Next\"/><w:basedOn w:val=\"Derived\"/>"
      "<w:tblPr><w:tblBorders><w:end w:val=\"single\" w:sz=\"32\"/></w:tblBorders></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Derived\"><w:name w:val=\"Derived\"/>"
      "<w:basedOn w:val=\"TableGrid\"/></w:style>";
  // Reads the same table with a named style and, after it, the table's own properties. The styles
  // run Base, Next, Derived, TableGrid, each based on the one after it.
  const auto chained = [&](std::string_view style, std::string_view own) {
    return read(table(two, "<w:tblStyle w:val=\"" + std::string(style) + "\"/>" + std::string(own), ""), chain_styles);
  };
  const Imported derived = chained("Derived", "<w:tblBorders><w:left w:val=\"single\" w:sz=\"16\"/></w:tblBorders>");
  const Table& dt = *derived.story.tables.at(1);
  // An absent edge becomes -1, so that it cannot be mistaken for an edge set to none, whose weight
  // is 0.
  const auto weight = [](const std::optional<CellStroke>& s) { return s ? s->weight : -1.0; };
  EXPECT_EQ(weight(dt.options.borders[0]), 0.5);  // TableGrid's
  EXPECT_EQ(weight(dt.options.borders[1]), 2.0);  // the table's own
  EXPECT_EQ(weight(dt.options.borders[2]), -1.0);
  EXPECT_EQ(dt.cells[0].strokes[2].weight, 0.5);  // TableGrid's insideH
  // Neither Derived nor TableGrid says anything of the lines between columns, so the right edge of
  // the first cell stays undefined.
  EXPECT_FALSE(dt.cells[0].stroke_defined[3]);
  const Imported based = chained("Base", "");
  const Table& bt = *based.story.tables.at(1);
  EXPECT_EQ(weight(bt.options.borders[0]), 6.0);  // Base's own top wins over TableGrid's
  // Base's bottom of 24 eighths is 3 points. No other style in the chain gives a bottom.
  EXPECT_EQ(weight(bt.options.borders[2]), 3.0);
  EXPECT_EQ(weight(bt.options.borders[3]), 4.0);  // Next's end
  EXPECT_EQ(bt.cells[0].strokes[2].weight, 0.5);  // TableGrid's insideH, three styles up
  EXPECT_EQ(bt.cells[0].strokes[3].kind.kind(), StrokeType::Kind::dotted);
  EXPECT_TRUE(based.warnings.empty());
  // A style based on itself is read once.
  const Imported self = read(table(two, "<w:tblStyle w:val=\"Self\"/>", ""),
                             "<w:style w:type=\"table\" w:styleId=\"Self\"><w:name w:val=\"Self\"/>"
                             "<w:basedOn w:val=\"Self\"/><w:tblPr><w:tblBorders><w:top w:val=\"single\" "
                             "w:sz=\"8\"/></w:tblBorders></w:tblPr></w:style>");
  // That the import returns at all shows the loop is cut, and the style's own 8 eighths still
  // count as one point.
  EXPECT_EQ(weight(self.story.tables.at(1)->options.borders[0]), 1.0);
  // Styles based on one another in a loop: each table takes its edges from the style it names and
  // then the styles after it round the loop, whichever style of the loop a table named before it.
  const auto loop_style = [](std::string_view id, std::string_view based_on, std::string_view borders) {
    // The id serves as the style's name as well, so the cases below can use one string for both.
    return "<w:style w:type=\"table\" w:styleId=\"" + std::string(id) + "\"><w:name w:val=\"" + std::string(id) +
           "\"/><w:basedOn w:val=\"" + std::string(based_on) + "\"/><w:tblPr><w:tblBorders>" + std::string(borders) +
           "</w:tblBorders></w:tblPr></w:style>";
  };
  // L1 is based on L2, L2 on L3 and L3 on L1, while Outer enters the loop at L3 from outside. L3
  // and L1 both give a top, and L2 and L3 both give a left edge, so a wrong starting point shows
  // in the numbers.
  const std::string loop_styles =
      loop_style("L1", "L2", "<w:top w:val=\"single\" w:sz=\"8\"/>") +
      loop_style("L2", "L3", "<w:bottom w:val=\"single\" w:sz=\"16\"/><w:left w:val=\"single\" w:sz=\"40\"/>") +
      loop_style("L3", "L1", "<w:top w:val=\"single\" w:sz=\"24\"/><w:start w:val=\"single\" w:sz=\"32\"/>") +
      loop_style("Outer", "L3", "<w:right w:val=\"single\" w:sz=\"48\"/>");
  // For L2, the left 5 and bottom 2 are its own and the top 3 comes from L3; L1's top of 1 comes
  // too late. For L1 the top is its own 1, and L2 gives 5 and 2. Nobody in the loop sets a right
  // edge, hence -1. L1 appears twice to show that the tables read in between do not change its
  // result.
  const struct {
    const char* style;
    std::array<double, 4> edges;  // top, left, bottom, right
  } loop_cases[] = {
      {"L2", {3.0, 5.0, 2.0, -1.0}},
      {"L1", {1.0, 5.0, 2.0, -1.0}},
      {"L3", {3.0, 4.0, 2.0, -1.0}},
      {"Outer", {3.0, 4.0, 2.0, 6.0}},
      {"L1", {1.0, 5.0, 2.0, -1.0}},
  };
  std::string loop_body;
  for (const auto& c : loop_cases) loop_body += table(two, "<w:tblStyle w:val=\"" + std::string(c.style) + "\"/>", "") + p("");
  const Imported looped = read(loop_body, loop_styles);
  ASSERT_EQ(looped.story.tables.size(), std::size(loop_cases));
  std::size_t n = 0;
  // The map is ordered by key and keys follow the document, so the nth table belongs to the nth
  // case. The size check above keeps the index inside the list.
  for (const auto& [key, looped_table] : looped.story.tables) {
    const auto& c = loop_cases[n++];
    for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(weight(looped_table->options.borders[e]), c.edges[e]) << c.style << " edge " << e;
  }
}

// Cell insets: the table's tblCellMar on every cell, a cell's own tcMar over it edge by edge, "nil"
// none; a width in another unit leaves its edge to the default.
TEST(WordImport, KeepsCellInsets) {
  // The cell's right margin has no unit and is read as twentieths of a point, 200 giving 10. Its
  // bottom is given in "pct", which is not used.
  const Imported r = read(
      "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"40\" w:type=\"dxa\"/><w:start w:w=\"100\" w:type=\"dxa\"/>"
      "</w:tblCellMar></w:tblPr><w:tr><w:tc><w:tcPr><w:tcMar><w:top w:w=\"0\" w:type=\"nil\"/><w:right w:w=\"200\"/>"
      "<w:bottom w:w=\"50\" w:type=\"pct\"/></w:tcMar></w:tcPr>" + p("a") + "</w:tc><w:tc>" + p("b") + "</w:tc></w:tr></w:tbl>");
  const Table& t = *r.story.tables.at(1);
  // In the order top, left, bottom, right: the cell's "nil" gives 0, the table's 100 gives 5, the
  // unusable bottom falls to the default of 4, and the cell's own right is 10.
  EXPECT_EQ(t.cells[0].insets, (std::array<double, 4>{0, 5, 4, 10}));
  // The second cell has no margins of its own: the table's 40 gives a top of 2, its 100 a left of
  // 5, and the other two edges take the default.
  EXPECT_EQ(t.cells[1].insets, (std::array<double, 4>{2, 5, 4, 4}));
}

// Row heights (trHeight in twentieths of a point, exact or at least; auto the text's) and where a
// cell's text sits (vAlign).
TEST(WordImport, KeepsRowHeightsAndCellAlignment) {
  // A row with a single cell, so that the index of a row is also the index of its cell in the
  // checks below.
  const auto row = [](std::string_view trPr, std::string_view vAlign) {
    return "<w:tr><w:trPr>" + std::string(trPr) + "</w:trPr><w:tc><w:tcPr>" + std::string(vAlign) + "</w:tcPr>" +
           p("x") + "</w:tc></w:tr>";
  };
  const Imported r = read("<w:tbl>" + row("<w:trHeight w:val=\"400\"/>", "<w:vAlign w:val=\"center\"/>") +
                          row("<w:trHeight w:val=\"300\" w:hRule=\"exact\"/>", "<w:vAlign w:val=\"bottom\"/>") +
                          row("<w:trHeight w:val=\"300\" w:hRule=\"auto\"/>", "") +
                          row("<w:trHeight w:val=\"x\"/>", "<w:vAlign w:val=\"top\"/>") + "</w:tbl>");
  const Table& t = *r.story.tables.at(1);
  // With no rule written, a height means "at least": 400 twentieths are 20 points.
  EXPECT_EQ(t.rows[0], (Row{20, RowHeightMode::atLeast, RowKind::body}));
  EXPECT_EQ(t.rows[1], (Row{15, RowHeightMode::exactly, RowKind::body}));
  // The "auto" rule discards the 300 that stands beside it, and the height "x" in the next row
  // cannot be read. Both leave a row equal to a default one.
  EXPECT_EQ(t.rows[2], Row{});
  EXPECT_EQ(t.rows[3], Row{});
  const std::vector<VerticalJustification> vj{t.cells[0].vj, t.cells[1].vj, t.cells[2].vj, t.cells[3].vj};
  EXPECT_EQ(vj, (std::vector<VerticalJustification>{VerticalJustification::center, VerticalJustification::bottom,
                                                     VerticalJustification::top, VerticalJustification::top}));
}

// Tables are capped as sheets are: 1,000 columns, 100,000 cells, each cap with its warning.
TEST(WordImport, CapsHugeTables) {
  std::string wide = "<w:tbl><w:tr>";
  // One row with a million empty cells. What lies beyond the first thousand columns is dropped
  // with a warning, and the import still succeeds.
  for (int i = 0; i < 1'000'000; ++i) wide += "<w:tc/>";
  wide += "</w:tr></w:tbl>";
  const Imported a = read(wide);
  EXPECT_EQ(a.story.tables.at(1)->columns.size(), 1000u);
  EXPECT_EQ(a.warnings, std::vector<std::string>{"only the first 1000 columns were placed"});

  std::string tall = "<w:tbl>";
  // One row more than the cell cap allows at one column. The cap counts cells, but the warning
  // speaks of rows, because whole rows are what is left out.
  for (int i = 0; i < 100'001; ++i) tall += "<w:tr><w:tc/></w:tr>";
  tall += "</w:tbl>";
  const Imported b = read(tall);
  EXPECT_EQ(b.story.tables.at(1)->rows.size(), 100'000u);
  EXPECT_EQ(b.warnings, std::vector<std::string>{"only the first 100000 rows were placed"});

  // The cap is for all tables together: 60,000 cells, then 40,000 of the next 60,000, then none.
  std::string many;
  // Three tables of 600 rows, each row first written as 700 spaces: room for 100 empty cells of
  // seven characters each.
  for (int t = 0; t < 3; ++t) {
    many += "<w:tbl>";
    for (int i = 0; i < 600; ++i) many += "<w:tr>" + std::string(100 * 7, ' ') + "</w:tr>";
    many += "</w:tbl>";
  }
  std::string cells;
  for (int i = 0; i < 100; ++i) cells += "<w:tc/>";
  // The cells are exactly as long as the spaces they replace, so nothing after them moves and the
  // position stays good. The new text holds no run of spaces, so each search goes on to the next
  // row and the loop ends.
  for (std::size_t at = many.find(std::string(700, ' ')); at != std::string::npos; at = many.find(std::string(700, ' '), at)) {
    many.replace(at, 700, cells);
  }
  const Imported c = read(many);
  // The third table finds no cells left and is not placed at all, so the story holds two tables
  // though three were read.
  ASSERT_EQ(c.story.tables.size(), 2u);
  EXPECT_EQ(c.story.tables.at(1)->rows.size(), 600u);
  // The first table leaves 40,000 of the 100,000 cells, which is 400 rows of 100 columns.
  EXPECT_EQ(c.story.tables.at(2)->rows.size(), 400u);
  EXPECT_EQ(c.warnings, (std::vector<std::string>{"only the first 400 rows were placed",
                                                  "only the first 0 rows were placed"}));
}

TEST(WordImport, WarnsOnceAboutDrawings) {
  // Three kinds of embedded object in two paragraphs lead to one warning. The paragraphs that held
  // them stay, empty.
  const Imported r = read("<w:p><w:r><w:drawing/></w:r></w:p><w:p><w:r><w:pict/><w:object/></w:r></w:p>" + p("t"));
  EXPECT_EQ(paras_of(r.story), (std::vector<std::string>{"", "", "t"}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(docx::kDrawingWarning)});
}

TEST(WordImport, ReadsFootnotes) {
  // The notes cover the special cases: a separator, an id of 0, a note that refers to itself, an
  // id with a plus sign and an id that is no number.
  const std::string notes =
      "<w:footnote w:type=\"separator\" w:id=\"-1\">" + p("sep") + "</w:footnote>"
      "<w:footnote w:id=\"0\">" + p("zero") + "</w:footnote>"
      "<w:footnote w:id=\"2\">" + p("note") +
      "<w:p><w:r><w:t>two</w:t><w:footnoteReference w:id=\"2\"/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"+3\">" + p("plus") + "</w:footnote>"
      "<w:footnote w:id=\"x\">" + p("bad") + "</w:footnote>";
  const Imported r = read(
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>text</w:t><w:footnoteReference w:id=\"2\"/></w:r>"
      "<w:r><w:footnoteReference w:id=\"9\"/><w:footnoteReference w:id=\"0\"/><w:footnoteReference w:id=\"+3\"/>"
      "<w:footnoteReference w:id=\"3\"/></w:r></w:p>",
      std::nullopt, notes);
  // Five references leave two marks (U+E00A). Id 9 has no note, id 0 gives no mark although a note
  // carries it, and of "+3" and "3" just one finds the note written as "+3".
  EXPECT_EQ(r.story.text, "text\xEE\x80\x8A\xEE\x80\x8A");
  ASSERT_EQ(r.story.notes.size(), 2u);
  // The note's id in the story is 1, not the 2 it had in the file.
  EXPECT_EQ(r.story.notes[0]->id, 1u);
  EXPECT_EQ(paras_of(r.story.notes[0]->text), (std::vector<std::string>{"note", "two"}));  // no nested note
  EXPECT_TRUE(r.story.notes[0]->text.notes.empty());
  EXPECT_EQ(paras_of(r.story.notes[1]->text), std::vector<std::string>{"plus"});
  // The mark takes the format at the end of the story: the bold run before it.
  EXPECT_EQ(r.story.chars.size(), 1u);
}

TEST(WordImport, ReadsEndnotes) {
  // The package is put together by hand because the shared helper takes no endnotes part. A
  // footnote and an endnote both carry id 1, which must not mix them up.
  const auto bytes = test::zip_of(
      {{"word/document.xml",
        test::document_xml("<w:p><w:r><w:t>a</w:t><w:endnoteReference w:id=\"1\"/><w:footnoteReference w:id=\"1\"/>"
                           "<w:endnoteReference w:id=\"0\"/></w:r></w:p>")},
       {"word/footnotes.xml", test::footnotes_xml("<w:footnote w:id=\"1\">" + p("foot") + "</w:footnote>")},
       {"word/endnotes.xml",
        "<w:endnotes " + std::string(test::kWordNs) + "><w:endnote w:type=\"separator\" w:id=\"0\">" + p("sep") +
            "</w:endnote><w:endnote w:id=\"1\">" + p("end") +
            "<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p></w:endnote></w:endnotes>"}});
  auto r = import("file.docx", std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->story.check());
  // The endnote mark is U+E00F and the footnote mark U+E00A, in the order of the references. The
  // reference to endnote 0, a separator, leaves no mark.
  EXPECT_EQ(r->story.text, "a\xEE\x80\x8F\xEE\x80\x8A");
  ASSERT_EQ(r->story.endnotes.size(), 1u);
  // The endnote's second paragraph held nothing but a footnote reference. The reference goes and
  // the empty paragraph stays.
  EXPECT_EQ(paras_of(r->story.endnotes[0]->text), (std::vector<std::string>{"end", ""}));
  ASSERT_EQ(r->story.notes.size(), 1u);
  EXPECT_EQ(paras_of(r->story.notes[0]->text), std::vector<std::string>{"foot"});
  // The footnote the endnote refers to is not kept in it, and that is said.
  EXPECT_EQ(r->warnings, std::vector<std::string>{std::string(docx::kNestedNotesWarning)});
}

// Text in wrappers is kept, and what is left out is named, once a kind: the paragraphs and their
// text as read, and the warnings.
TEST(WordImport, KeepsWrappedTextAndNamesWhatItLeavesOut) {
  // A bare run, for building paragraphs whose wrappers sit between the paragraph and its runs.
  const auto run = [](std::string_view text) { return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>"; };
  // Dropped text falls in two groups. Deletions and text moved away vanish silently, as they are
  // no longer part of the document. Equations, readings set over characters and elements the
  // reader does not know are named. A list number is named as well, except numId 0, which means no
  // list.
  const struct {
    std::string body;
    std::string text;
    // Unknown elements are reported by name, once a name: two "unknown" elements give one warning.
    // An unknown element without text, such as bookmarkStart, gives none.
    std::vector<std::string> warnings;
  } cases[] = {
      {"<w:p><w:sdt><w:sdtPr/><w:sdtContent>" + run("field") + "</w:sdtContent></w:sdt></w:p>", "field", {}},
      {"<w:p><w:dir w:val=\"rtl\">" + run("right") + "</w:dir><w:bdo w:val=\"ltr\">" + run("left") + "</w:bdo></w:p>",
       "rightleft", {}},
      {"<w:p><w:del>" + run("gone") + "</w:del><w:moveFrom>" + run("moved") + "</w:moveFrom>" + run("kept") + "</w:p>",
       "kept", {}},
      {"<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>" + run("item") +
           "</w:p><w:p><w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr>" + run("again") + "</w:p>",
       "item\nagain", {std::string(docx::kNumberingWarning)}},
      {"<w:p><w:pPr><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>" + run("not a list") + "</w:p>", "not a list", {}},
      {"<w:p>" + run("body") + "</w:p><w:sectPr><w:footerReference w:type=\"default\"/></w:sectPr>", "body",
       {std::string(docx::kHeadersWarning)}},
      {"<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"first\"/></w:sectPr></w:pPr>" + run("one") + "</w:p>", "one",
       {std::string(docx::kHeadersWarning)}},
      {"<w:p><w:commentRangeStart w:id=\"0\"/>" + run("said") +
           "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>",
       "said", {std::string(docx::kCommentsWarning)}},
      {"<w:p>" + run("x = ") + "<w:oMath><w:r><w:t>y</w:t></w:r></w:oMath></w:p>", "x = ",
       {std::string(docx::kEquationsWarning)}},
      {"<w:p><w:r><w:AlternateContent><w:Choice><w:drawing/></w:Choice></w:AlternateContent></w:r>" + run("t") + "</w:p>",
       "t", {std::string(docx::kDrawingWarning)}},
      {"<w:p><w:r><w:ruby><w:rt><w:r><w:t>kan</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>\xE6\xBC\xA2</w:t></w:r>"
       "</w:rubyBase></w:ruby></w:r></w:p>",
       "\xE6\xBC\xA2", {std::string(docx::kRubyWarning)}},
      {"<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0E0\"/></w:r>" + run("t") + "</w:p>", "t",
       {std::string(docx::kSymbolsWarning)}},
      {"<w:p><w:unknown>" + run("lost") + "</w:unknown><w:unknown>" + run("twice") + "</w:unknown><w:bookmarkStart/>" +
           run("t") + "</w:p>",
       "t", {"Text inside the Word file's \"unknown\" elements was not imported."}},
      {"<w:p><w:r><w:instrText> PAGE </w:instrText><w:odd><w:t>odd</w:t></w:odd><w:t>t</w:t></w:r></w:p>", "t",
       {"Text inside the Word file's \"odd\" elements was not imported."}},
      {"<w:tbl><w:tr><w:tc><w:p>" + run("cell") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p></w:tc>"
       "<w:tc><w:p><w:r><w:drawing/></w:r></w:p></w:tc></w:tr></w:tbl>",
       "\xEE\x80\x89\n", {std::string(docx::kCellNotesWarning), std::string(docx::kDrawingWarning)}},
  };
  for (const auto& c : cases) {
    const Imported r = read(c.body);
    // The raw story text is compared, with a line feed between paragraphs. The table case thus
    // reads as its marker, a line feed and the empty paragraph, and the cell's own text is not
    // part of it.
    EXPECT_EQ(r.story.text, c.text) << c.body;
    EXPECT_EQ(r.warnings, c.warnings) << c.body;
  }
}

TEST(WordImport, BudgetsRepeatedFootnotes) {
  // A note of 1 MiB referred to 100,000 times would come to about 100 GB if each reference made
  // its own copy.
  const std::string big(1 << 20, 'n');
  std::string refs;
  for (int i = 0; i < 100'000; ++i) refs += "<w:footnoteReference w:id=\"1\"/>";
  const Imported r = read("<w:p><w:r>" + refs + "</w:r></w:p>", std::nullopt,
                          "<w:footnote w:id=\"1\">" + p(big) + "</w:footnote>");
  // Four times the parts (about 4.3 MB of XML) holds some copies of the 1 MB note, nowhere near 10^5.
  EXPECT_GE(r.story.notes.size(), 4u);
  // Four times the parts is about 17 MB, room for some sixteen copies. The bounds are loose so
  // that small changes in how size is counted do not break the test.
  EXPECT_LE(r.story.notes.size(), 18u);
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(docx::kFootnoteBudgetWarning)});
  // The copies that are made are whole: the budget drops further notes and does not shorten one.
  EXPECT_EQ(r.story.notes[0]->text.text, big);
}

TEST(WordImport, ReplacesMarkerCharacters) {
  // The literals are split before "b" because a hex escape takes in every hex digit that follows,
  // and "b" is one. The characters probe the edges of the marker range: U+E000 and U+E1FF are
  // replaced, while U+E200 is ordinary text and stays.
  const Imported r = read(p("a\xEE\x80\x89" "b\xEE\x80\x8A") + p("\xEE\x87\xBF\xEE\x88\x80") +
                          "<w:tbl><w:tr><w:tc>" + p("\xEE\x80\x80") + "</w:tc></w:tr></w:tbl>");
  EXPECT_EQ(paras_of(r.story), (std::vector<std::string>{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD",
                                                         "\xEF\xBF\xBD\xEE\x88\x80", "\xEE\x80\x89", ""}));
  // A note mark typed as text must not pass for a real one, or the story would hold a mark without
  // its note.
  EXPECT_TRUE(r.story.notes.empty());
  EXPECT_EQ(r.story.tables.at(1)->cells[0].text->text, "\xEF\xBF\xBD");
  // One warning covers the body and the cell together.
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(kMarkerWarning)});
}

TEST(WordImport, RefusesWhatIsNotAWordDocument) {
  // Well-formed XML with the expected root but no body element in it.
  const auto no_body = test::zip_of({{"word/document.xml", "<w:document xmlns:w=\"u\"><w:x/></w:document>"}});
  const auto no_document = test::zip_of({{"word/other.xml", "<x/>"}});
  const auto bad_styles =
      test::zip_of({{"word/document.xml", test::document_xml("")}, {"word/styles.xml", "<w:styles><a></b>"}});
  const auto bad_notes = test::zip_of(
      {{"word/document.xml", test::document_xml("")}, {"word/footnotes.xml", "<w:footnotes>"}});
  // A UTF-16 byte-order mark and a tiny element. The length is given because the text contains
  // zero bytes, at which a plain string literal would end.
  const auto utf16 = test::zip_of({{"word/document.xml", std::string("\xFF\xFE<\0/\0>\0", 8)}});
  // The byte C3 opens a two-byte UTF-8 sequence, and "(" cannot continue it.
  const auto bad_utf8 = test::zip_of({{"word/document.xml", test::document_xml("<w:p><w:r><w:t>\xC3(</w:t></w:r></w:p>")}});
  // A document part whose stored bytes were changed after it was written: its CRC no longer matches.
  std::vector<std::uint8_t> damaged;
  {
    // The part is stored without compression so that "Hello" can be found in the archive's bytes.
    // Changing one letter keeps all sizes right, which leaves the checksum as the one thing that
    // is wrong.
    zip::Writer w;
    EXPECT_TRUE(w.add("word/document.xml", test::document_xml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"), zip::Method::stored));
    auto out = std::move(w).finish();
    if (out) damaged = std::move(*out);
    const std::string_view view(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    const std::size_t at = view.find("Hello");
    EXPECT_NE(at, std::string_view::npos);
    if (at != std::string_view::npos) damaged[at] = 'J';
  }
  // One byte over the limit. Spaces compress to very little, so it is the uncompressed size that
  // must be caught, not the size of the archive.
  const std::string huge(docx::kPartLimit + 1, ' ');
  const auto inflating = test::zip_of({{"word/document.xml", huge}});
  // "notes.txt" holds a Zip archive and is still answered as a Word file, while "a.docx" with
  // three letters in it is answered as a bad archive: content or name can each lead to this
  // reader.
  const struct {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::string_view message;  // the start of it
  } cases[] = {
      {"a.docx", no_body, "can't read the file: no document body"},
      {"notes.txt", no_document, "can't read the file: no word/document.xml (not a Word document)"},
      {"a.docx", utf16, "can't read the file: word/document.xml is not UTF-8 text"},
      {"a.docx", bad_utf8, "can't read the file: word/document.xml is not UTF-8 text"},
      {"a.docx", damaged, "can't read the file: word/document.xml is damaged (invalid Zip archive"},
      {"a.docx", bad_styles, "can't read the file: XML error at"},
      {"a.docx", bad_notes, "can't read the file: XML error at"},
      {"a.docx", inflating, "can't read the file: word/document.xml is larger than 64 MiB uncompressed"},
      {"a.docx", {'n', 'o', 't'}, "can't read the file: invalid Zip archive"},
  };
  for (const auto& c : cases) {
    const auto r = import(c.name, std::span<const std::uint8_t>(c.bytes));
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, ImportError::Kind::Unreadable);
    // Just the beginning is compared, since some messages go on with details such as the place of
    // an XML error.
    EXPECT_TRUE(r.error().display().starts_with(c.message)) << r.error().display();
  }
}

TEST(WordImport, SurvivesHostileNesting) {
  // Each step nests two elements, so 2,000 steps make 4,000 levels. That must come back as an
  // ordinary error and not exhaust the stack.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<w:sdt><w:sdtContent>";
  deep += p("x");
  for (int i = 0; i < 2000; ++i) deep += "</w:sdtContent></w:sdt>";
  const auto bytes = docx_of(deep);
  const auto r = import("a.docx", std::span<const std::uint8_t>(bytes));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("nested too deeply"), std::string::npos) << r.error().message;

  std::string ok;
  // About 800 levels must still be read, so the limit lies somewhere between the two depths and a
  // legitimate deep file is not refused.
  for (int i = 0; i < 400; ++i) ok += "<w:sdt><w:sdtContent>";
  ok += p("x");
  for (int i = 0; i < 400; ++i) ok += "</w:sdtContent></w:sdt>";
  EXPECT_EQ(read(ok).story.text, "x");
}

// An archive cut anywhere is refused or read whole; it never gives a broken story.
TEST(WordImport, CutArchivesFailCleanly) {
  // The package has a table, a style and a footnote, so that cuts fall inside different parts and
  // inside the archive's own structures.
  const auto bytes = docx_of(p("Some text") + "<w:tbl><w:tr><w:tc>" + p("c") + "</w:tc></w:tr></w:tbl>",
                             "<w:style w:styleId=\"H\"><w:name w:val=\"H\"/></w:style>",
                             "<w:footnote w:id=\"1\">" + p("n") + "</w:footnote>");
  // The length starts at 0, an empty file, and stays below the full size, so every archive tried
  // lacks at least one byte.
  for (std::size_t len = 0; len < bytes.size(); len += 7) {
    const auto r = import("a.docx", std::span(bytes.data(), len));
    if (r) {
      EXPECT_TRUE(r->story.check()) << len;
    } else {
      EXPECT_EQ(r.error().kind, ImportError::Kind::Unreadable) << len;
      EXPECT_FALSE(r.error().message.empty()) << len;
    }
  }
}

// ---- Styles and formatting

const std::string kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"200\"/></w:pPr></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
    "<w:name w:val=\"Default Paragraph Font\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"Heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/>"
    "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:styleId=\"Untyped\"><w:name w:val=\"Untyped\"/><w:basedOn w:val=\"Nowhere\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"HeadingBase\"><w:name w:val=\"Heading Base\"/>"
    "<w:basedOn w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"HeadingBase\"/>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/></w:style>"
    "<w:style w:type=\"paragraph\"><w:name w:val=\"No id\"/></w:style>";

// One paragraph in a paragraph style, with its run in a character style if one is given. Both
// arguments are style ids, not the names shown to users.
std::string styled(std::string_view style, std::string_view text, std::string_view rstyle = {}) {
  std::string r = "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr><w:r>";
  if (!rstyle.empty()) r += "<w:rPr><w:rStyle w:val=\"" + std::string(rstyle) + "\"/></w:rPr>";
  return r + "<w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

// Keeps the order of the list, which the tests compare as well.
std::vector<std::string> names(const std::vector<ImportedStyle>& styles) {
  std::vector<std::string> out;
  for (const ImportedStyle& s : styles) out.push_back(s.name);
  return out;
}

TEST(WordImport, MapsStylesAndKeepsTheUsedOnes) {
  // Besides the plain uses, this names a paragraph style as a character style (Heading1 on a run),
  // a table style as a paragraph style (Grid) and ids that do not exist.
  const Imported r = read(styled("Normal", "n", "DefaultParagraphFont") + styled("Heading1", "h", "Strong") +
                              styled("Title", "t", "Heading1") + styled("Untyped", "u", "Missing") +
                              styled("Grid", "g") + styled("Missing", "m"),
                          kStyles);
  std::vector<std::string> para_styles, char_styles;
  for (const ParaFormat& f : r.story.paras) para_styles.push_back(f.style);
  for (const CharRun& c : r.story.chars) char_styles.push_back(c.style);
  // Normal becomes the built-in "[Basic Paragraph]", and so do the table style and the missing id.
  // A style without a type counts as a paragraph style.
  EXPECT_EQ(para_styles, (std::vector<std::string>{"[Basic Paragraph]", "Heading 1", "Title", "Untyped",
                                                   "[Basic Paragraph]", "[Basic Paragraph]"}));
  // The order is that of the styles part, not of first use: Untyped precedes Title although the
  // text uses Title first. Heading Base is there just as Title's parent, and Quote, which nothing
  // uses, is absent.
  EXPECT_EQ(names(r.para_styles), (std::vector<std::string>{"Heading 1", "Untyped", "Heading Base", "Title"}));
  EXPECT_EQ(names(r.char_styles), std::vector<std::string>{"Strong"});
  // Strong's text, then "[None]" for the paragraph style id and the missing id.
  EXPECT_NE(std::find(char_styles.begin(), char_styles.end(), "Strong"), char_styles.end());
  EXPECT_EQ(std::count(char_styles.begin(), char_styles.end(), "Heading 1"), 0);

  const ImportedStyle& heading = r.para_styles[0];
  EXPECT_EQ(heading.parent, "[Basic Paragraph]");
  EXPECT_EQ(heading.chars->font_style, "Bold");
  // Sizes are written in half-points, so 32 is 16 points.
  EXPECT_EQ(heading.chars->size, 16.0);
  EXPECT_EQ(r.para_styles[1].parent, std::nullopt);  // based on an id the file lacks
  EXPECT_EQ(r.para_styles[3].parent, "Heading Base");
  // The parent is given by name although that default style is not itself in the list of imported
  // character styles.
  EXPECT_EQ(r.char_styles[0].parent, "Default Paragraph Font");
  // Normal's spacing is nowhere: its paragraphs are "[Basic Paragraph]" with no overrides.
  EXPECT_TRUE(r.story.paras[0].para.is_empty());
}

TEST(WordImport, ReadsParagraphProperties) {
  // Lengths are twentieths of a point: 240 gives 12. A hanging indent becomes a negative first
  // line, 360 giving -18. When firstLine is there too it wins, unless it cannot be read. In the
  // same way left wins over start and right over end, so 1e1 gives 0.5 rather than the 3 that end
  // would give.
  const struct {
    std::string ppr;
    // An empty value means that no override may be set. That is different from an override of 0,
    // and it is what infinity, not-a-number, an overflowing number and a leading space must lead
    // to.
    std::optional<double> before, after, left, right, first;
    std::optional<attrs::Align> align;
  } cases[] = {
      {"<w:spacing w:before=\"240\" w:after=\"120\"/>", 12, 6, {}, {}, {}, {}},
      {"<w:ind w:left=\"720\" w:hanging=\"360\"/>", {}, {}, 36, {}, -18, {}},
      {"<w:ind w:firstLine=\"360\" w:hanging=\"360\"/>", {}, {}, {}, {}, 18, {}},
      {"<w:ind w:firstLine=\"x\" w:hanging=\"360\"/>", {}, {}, {}, {}, -18, {}},
      {"<w:ind w:start=\"40\" w:end=\"60\"/>", {}, {}, 2, 3, {}, {}},
      {"<w:ind w:left=\"20\" w:start=\"40\" w:right=\"1e1\" w:end=\"60\"/>", {}, {}, 1, 0.5, {}, {}},
      {"<w:spacing w:before=\"inf\" w:after=\"nan\"/><w:ind w:left=\"1e400\" w:right=\" 20\"/>", {}, {}, {}, {}, {}, {}},
      {"<w:spacing w:before=\"+40\" w:after=\"-20.5\"/>", 2, -1.025, {}, {}, {}, {}},
      {"<w:jc w:val=\"center\"/>", {}, {}, {}, {}, {}, attrs::Align::center},
      {"<w:jc w:val=\"end\"/>", {}, {}, {}, {}, {}, attrs::Align::right},
      {"<w:jc w:val=\"right\"/>", {}, {}, {}, {}, {}, attrs::Align::right},
      {"<w:jc w:val=\"both\"/>", {}, {}, {}, {}, {}, attrs::Align::leftJustified},
      {"<w:jc w:val=\"distribute\"/>", {}, {}, {}, {}, {}, attrs::Align::leftJustified},
      {"<w:jc w:val=\"start\"/>", {}, {}, {}, {}, {}, attrs::Align::left},
      {"<w:jc w:val=\"left\"/>", {}, {}, {}, {}, {}, attrs::Align::left},
  };
  for (const auto& c : cases) {
    const Imported r = read("<w:p><w:pPr>" + c.ppr + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
    const attrs::ParaAttrFields& f = *r.story.paras[0].para;
    EXPECT_EQ(f.space_before, c.before) << c.ppr;
    EXPECT_EQ(f.space_after, c.after) << c.ppr;
    EXPECT_EQ(f.left_indent, c.left) << c.ppr;
    EXPECT_EQ(f.right_indent, c.right) << c.ppr;
    EXPECT_EQ(f.first_line_indent, c.first) << c.ppr;
    EXPECT_EQ(f.align, c.align) << c.ppr;
  }
}

// spacing's line and lineRule: auto is a multiple of single lines, the paragraph's automatic leading
// at 120% a line; exact and atLeast a height its characters take as their leading, "at least" named;
// what has no meaning for lines leaves the text its own, in the body, a cell and a style alike.
TEST(WordImport, ReadsLineSpacing) {
  const std::string at_least(docx::kLineSpacingWarning);
  // Auto counts in 240ths of a line: 480 is two lines, times 1.2 gives 2.4, and 360 gives 1.8.
  // Exact and "at least" count in twentieths of a point: 360 gives 18 and 400 gives 20. Zero,
  // negative, infinite and absent line values set neither field.
  const struct {
    std::string spacing;
    std::optional<double> leading, auto_leading;
    bool named;
  } cases[] = {
      {"w:line=\"480\" w:lineRule=\"auto\"", {}, 2.4, false},
      {"w:line=\"360\"", {}, 1.8, false},  // the rule Word writes when it writes none
      {"w:line=\"360\" w:lineRule=\"exact\"", 18, {}, false},
      {"w:line=\"400\" w:lineRule=\"atLeast\"", 20, {}, true},
      {"w:line=\"0\" w:lineRule=\"exact\"", {}, {}, false},
      {"w:line=\"-240\" w:lineRule=\"auto\"", {}, {}, false},
      {"w:line=\"inf\" w:lineRule=\"exact\"", {}, {}, false},
      {"w:lineRule=\"exact\" w:before=\"20\"", {}, {}, false},
  };
  for (const auto& c : cases) {
    const std::string para = "<w:p><w:pPr><w:spacing " + c.spacing + "/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
    const std::string style = "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"Spaced\"/>"
                              "<w:pPr><w:spacing " + c.spacing + "/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";
    // The same spacing goes in three times: on a body paragraph, on one in a cell and in a style.
    // The last paragraph uses that style, since an unused style would not be imported.
    const Imported r = read(para + "<w:tbl><w:tr><w:tc>" + para + "</w:tc></w:tr></w:tbl>" +
                                "<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t>y</w:t></w:r></w:p>",
                            style);
    ASSERT_EQ(r.para_styles.size(), 1u) << c.spacing;
    const ParaFormat& cell = r.story.tables.begin()->second->cells[0].text->paras[0];
    const ImportedStyle& s = r.para_styles[0];
    // The members are references into the import result, which has to outlive this list.
    const struct {
      std::string_view where;
      const attrs::ParaAttrs& para;
      const attrs::CharAttrs& chars;
    } places[] = {{"body", r.story.paras[0].para, r.story.paras[0].chars},
                  {"cell", cell.para, cell.chars},
                  {"style", s.para, s.chars}};
    for (const auto& at : places) {
      // A fixed height belongs to the characters and a multiple of lines to the paragraph, so in
      // each case at most one of the two checks below expects a value.
      const std::optional<attrs::Leading> leading =
          c.leading ? std::optional(attrs::Leading::points(*c.leading)) : std::nullopt;
      EXPECT_EQ(at.chars.is_empty() ? std::nullopt : at.chars->leading, leading) << c.spacing << " in the " << at.where;
      EXPECT_EQ(at.para.is_empty() ? std::nullopt : at.para->auto_leading, c.auto_leading)
          << c.spacing << " in the " << at.where;
    }
    EXPECT_EQ(s.chars->font_style, "Bold") << c.spacing;  // the style's own run properties stay
    // The spacing occurs in three places and is still named once.
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), at_least), c.named ? 1 : 0) << c.spacing;
  }
  // A style that is not used is not named for its spacing.
  const Imported unused = read(p("x"), "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"Loose\"/>"
                                       "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"atLeast\"/></w:pPr></w:style>");
  EXPECT_TRUE(unused.warnings.empty()) << ::testing::PrintToString(unused.warnings);
}

// A run's Han, kana and Hangul take its rFonts eastAsia font, the rest its own; one font for both,
// or none for East Asian text, splits nothing.
TEST(WordImport, GivesEastAsianTextItsFont) {
  const std::string text = "ab\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x8B \xED\x95\x9C\xEF\xBC\x81" "cd";  // ab東京か 한！cd
  const struct {
    std::string fonts;
    // The space between the kana and the Hangul takes the Western font, which splits the East
    // Asian text in two, while the full-width exclamation mark stays with the Hangul. Where ascii
    // is missing, hAnsi gives the Western font; with neither, those pieces carry no font at all.
    std::vector<std::string> runs;
    std::string text = {};  // none: `text`
  } cases[] = {
      {"w:ascii=\"Serif\" w:eastAsia=\"CJK\"",
       {"ab|Serif", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x8B|CJK", " |Serif", "\xED\x95\x9C\xEF\xBC\x81|CJK", "cd|Serif"}},
      {"w:hAnsi=\"Sans\" w:eastAsia=\"CJK\"",
       {"ab|Sans", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x8B|CJK", " |Sans", "\xED\x95\x9C\xEF\xBC\x81|CJK", "cd|Sans"}},
      {"w:eastAsia=\"CJK\"", {"ab", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x8B|CJK", " ", "\xED\x95\x9C\xEF\xBC\x81|CJK", "cd"}},
      {"w:ascii=\"CJK\" w:eastAsia=\"CJK\"", {text + "|CJK"}},
      {"w:ascii=\"Serif\"", {text + "|Serif"}},
      // Yi, a hentaigana and an ideograph of Extension H, which the RTF export marks East Asian too.
      {"w:ascii=\"Serif\" w:eastAsia=\"CJK\"", {"\xEA\x80\x80\xF0\x9B\x80\x82\xF0\xB1\x8D\x90|CJK", "x|Serif"},
       "\xEA\x80\x80\xF0\x9B\x80\x82\xF0\xB1\x8D\x90" "x"},
  };
  for (const auto& c : cases) {
    const std::string& given = c.text.empty() ? text : c.text;
    const Imported r = read("<w:p><w:r><w:rPr><w:b/><w:rFonts " + c.fonts + "/></w:rPr><w:t xml:space=\"preserve\">" +
                            given + "</w:t></w:r></w:p>");
    std::vector<std::string> runs = test::runs_of(r.story);
    // If a piece had lost its bold, find would return npos and erase would throw, so the test
    // would fail here rather than pass over it.
    for (std::string& run : runs) run.erase(run.find("|Bold"), 5);  // every piece keeps the run's bold
    EXPECT_EQ(runs, c.runs) << c.fonts;
    // Splitting a run by font must not add, drop or reorder any character.
    EXPECT_EQ(r.story.text, given) << c.fonts;
  }
}

// A paragraph set right to left keeps its direction; colours and links, which the story's runs
// cannot carry here, are named wherever they stand: in a run, a cell, a style that is used.
TEST(WordImport, KeepsDirectionAndNamesColoursAndLinks) {
  using attrs::TextDirection;
  const std::string colour = "<w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>red</w:t></w:r>";
  const std::string styles =
      "<w:style w:type=\"character\" w:styleId=\"Red\"><w:name w:val=\"Red\"/><w:rPr><w:color w:val=\"C00000\"/>"
      "</w:rPr></w:style>";
  const std::string in_red = "<w:r><w:rPr><w:rStyle w:val=\"Red\"/></w:rPr><w:t>x</w:t></w:r>";
  const std::string colours(docx::kColoursWarning), links(docx::kLinksWarning);
  // A direction is expected just where bidi is on; switched off, it leaves no override. Links are
  // recognised as hyperlink elements with a target or an anchor and as both forms of field, while
  // a PAGE field is no link and causes no warning.
  const struct {
    std::string name;
    std::string body;
    std::optional<TextDirection> direction;
    std::vector<std::string> warnings;
  } cases[] = {
      {"right to left", "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>", TextDirection::rightToLeft, {}},
      {"bidi off is the default", "<w:p><w:pPr><w:bidi w:val=\"0\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>", {}, {}},
      {"automatic colours are none",
       "<w:p><w:r><w:rPr><w:color w:val=\"auto\"/><w:highlight w:val=\"none\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
       {},
       {}},
      {"colour, highlight, shading", "<w:p>" + colour +
           "<w:r><w:rPr><w:highlight w:val=\"yellow\"/></w:rPr><w:t>h</w:t></w:r><w:r><w:rPr><w:shd w:fill=\"00FF00\"/>"
           "</w:rPr><w:t>s</w:t></w:r></w:p>",
       {}, {colours}},
      {"a used style's colour", "<w:p>" + in_red + "</w:p>", {}, {colours}},
      {"an unused style's colour", "<w:p><w:r><w:t>x</w:t></w:r></w:p>", {}, {}},
      {"link", "<w:p><w:hyperlink r:id=\"rId4\"><w:r><w:t>site</w:t></w:r></w:hyperlink></w:p>", {}, {links}},
      {"link to a bookmark", "<w:p><w:hyperlink w:anchor=\"b\"><w:r><w:t>there</w:t></w:r></w:hyperlink></w:p>", {}, {links}},
      {"link field", "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK \"http://a\"</w:instrText>"
       "</w:r><w:r><w:t>a</w:t></w:r></w:p>", {}, {links}},
      {"simple link field", "<w:p><w:fldSimple w:instr=\"HYPERLINK http://a\"><w:r><w:t>a</w:t></w:r></w:fldSimple></w:p>", {}, {links}},
      {"other field", "<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>", {}, {}},
      {"in a cell",
       "<w:tbl><w:tr><w:tc><w:p>" + colour + "<w:hyperlink r:id=\"rId4\"><w:r><w:t>l</w:t></w:r></w:hyperlink></w:p></w:tc>"
       "</w:tr></w:tbl>",
       {}, {colours, links}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets the same styles, so the coloured style is defined even where nothing uses it.
    // Those cases show that a definition alone brings no warning.
    const Imported r = read(c.body, styles);
    EXPECT_EQ(r.story.paras[0].para.is_empty() ? std::nullopt : r.story.paras[0].para->direction, c.direction);
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

TEST(WordImport, ReadsRunProperties) {
  using attrs::Capitalization;
  using attrs::Position;
  // Bold and italic become one style name: either of them present, even switched off, gives a
  // name, so bold off is "Regular" and bold off with italic on is "Italic". Underline and strike
  // switched off are held as false, but caps switched off leaves no override. Of caps and small
  // caps together, caps wins.
  const struct {
    std::string rpr;
    std::optional<std::string> font_style, family;
    // Half-points again: 21 gives 10.5. Zero, negative, unreadable and overflowing sizes set
    // nothing, so the run keeps the size of its style.
    std::optional<double> size;
    std::optional<bool> underline, strike;
    std::optional<Capitalization> caps;
    std::optional<Position> position;
  } cases[] = {
      {"<w:b/><w:i w:val=\"0\"/>", "Bold", {}, {}, {}, {}, {}, {}},
      {"<w:b w:val=\"false\"/>", "Regular", {}, {}, {}, {}, {}, {}},
      {"<w:i/>", "Italic", {}, {}, {}, {}, {}, {}},
      {"<w:i w:val=\"none\"/>", "Regular", {}, {}, {}, {}, {}, {}},
      {"<w:b w:val=\"1\"/><w:i w:val=\"true\"/>", "Bold Italic", {}, {}, {}, {}, {}, {}},
      {"<w:b w:val=\"0\"/><w:i/>", "Italic", {}, {}, {}, {}, {}, {}},
      {"<w:u w:val=\"none\"/><w:strike/>", {}, {}, {}, false, true, {}, {}},
      {"<w:u w:val=\"single\"/><w:strike w:val=\"0\"/>", {}, {}, {}, true, false, {}, {}},
      {"<w:sz w:val=\"21\"/>", {}, {}, 10.5, {}, {}, {}, {}},
      {"<w:sz w:val=\"big\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:sz w:val=\"0\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:sz w:val=\"-4\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:sz w:val=\"nan\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:sz w:val=\"1e999\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:rFonts w:hAnsi=\"Arial\"/>", {}, "Arial", {}, {}, {}, {}, {}},
      {"<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Arial\"/>", {}, "Calibri", {}, {}, {}, {}, {}},
      {"<w:caps/>", {}, {}, {}, {}, {}, Capitalization::allCaps, {}},
      {"<w:caps w:val=\"0\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:smallCaps/>", {}, {}, {}, {}, {}, Capitalization::smallCaps, {}},
      {"<w:smallCaps w:val=\"false\"/>", {}, {}, {}, {}, {}, {}, {}},
      {"<w:caps/><w:smallCaps/>", {}, {}, {}, {}, {}, Capitalization::allCaps, {}},
      {"<w:vertAlign w:val=\"superscript\"/>", {}, {}, {}, {}, {}, {}, Position::superscript},
      {"<w:vertAlign w:val=\"subscript\"/>", {}, {}, {}, {}, {}, {}, Position::subscript},
      {"<w:vertAlign w:val=\"baseline\"/>", {}, {}, {}, {}, {}, {}, Position::normal},
  };
  for (const auto& c : cases) {
    const Imported r = read("<w:p><w:r><w:rPr>" + c.rpr + "</w:rPr><w:t>x</w:t></w:r></w:p>");
    const attrs::CharAttrFields& f = *r.story.chars[0].over;
    EXPECT_EQ(f.font_style, c.font_style) << c.rpr;
    EXPECT_EQ(f.font_family, c.family) << c.rpr;
    EXPECT_EQ(f.size, c.size) << c.rpr;
    EXPECT_EQ(f.underline, c.underline) << c.rpr;
    EXPECT_EQ(f.strikethrough, c.strike) << c.rpr;
    EXPECT_EQ(f.capitalization, c.caps) << c.rpr;
    EXPECT_EQ(f.position, c.position) << c.rpr;
  }
  // Called without a properties element, both functions give an empty set.
  EXPECT_TRUE(docx::run_attrs(std::nullopt).is_empty());
  EXPECT_TRUE(docx::para_attrs(std::nullopt).is_empty());
}

// Equal formatting shares one attribute set, in the body and the styles alike; past the limit of
// distinct sets of either kind the file is refused, naming the limit, where each would have held a
// kilobyte and more.
TEST(WordImport, SharesEqualFormatsAndBoundsTheDistinctOnes) {
  std::string body = "<w:p>";
  // The sizes alternate between 20 and 22, so neighbours differ and the six runs stay apart, while
  // every second one has the same format.
  for (int i = 0; i < 6; ++i) body += "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(20 + 2 * (i % 2)) + "\"/></w:rPr><w:t>x</w:t></w:r>";
  body += "</w:p>";
  const std::string style = "<w:style w:styleId=\"S\"><w:name w:val=\"S\"/><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:style>";
  const Imported shared = read(body, style);
  ASSERT_EQ(shared.story.chars.size(), 6u);
  // This asks for the same shared object, not just equal values: sharing is what keeps a file with
  // many equal runs small in memory.
  EXPECT_TRUE(shared.story.chars[0].over.shares_with(shared.story.chars[2].over));
  EXPECT_TRUE(shared.story.chars[1].over.shares_with(shared.story.chars[5].over));
  EXPECT_FALSE(shared.story.chars[0].over.shares_with(shared.story.chars[1].over));

  // One more than the limit, so the first format past it must cause the refusal.
  const std::size_t past = docx::kMaxDistinctFormats + 1;
  std::string runs = "<w:p>";
  std::string styles;
  for (std::size_t i = 0; i < past; ++i) {
    // Sizes start at 1 because a size of 0 sets nothing and would leave the count one short.
    runs += "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(i + 1) + "\"/></w:rPr><w:t>x</w:t></w:r>";
    // A space of 0 is a real value, so the styles can count from 0. The text uses none of them,
    // which shows that the formats of unused styles count towards the limit too.
    styles += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:name w:val=\"s" + std::to_string(i) +
              "\"/><w:pPr><w:spacing w:before=\"" + std::to_string(i) + "\"/></w:pPr></w:style>";
  }
  runs += "</w:p>";
  // Characters and paragraphs are counted separately, so each case passes one limit alone and its
  // message names that kind.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"runs", test::docx_of(runs),
       "can't read the file: the Word file has more than 100000 distinct character formats; the limit is 100000"},
      {"styles", test::docx_of(p("x"), styles),
       "can't read the file: the Word file has more than 100000 distinct paragraph formats; the limit is 100000"},
  };
  for (const auto& c : cases) {
    const auto r = import("file.docx", std::span<const std::uint8_t>(c.bytes));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.message) << c.name;
  }
}

TEST(WordImport, ReadsNumbersAsWordWritesThem) {
  EXPECT_EQ(docx::read_number("240"), 240);
  EXPECT_EQ(docx::read_number("+1.5"), 1.5);
  // A sign, no digit before the point, and an exponent: minus 0.5 times 10 is -5.
  EXPECT_EQ(docx::read_number("-.5e1"), -5);
  // The whole string has to be a number. Spaces at either end, two signs, hexadecimal, the words
  // for infinity and not-a-number, and values too large for a double are all refused instead of
  // being read in part.
  for (const std::string_view bad : {"", "+", "-", "inf", "-nan", "infinity", "0x10", "1 ", " 1", "1e400", "--1", "+-1"}) {
    EXPECT_EQ(docx::read_number(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(docx::read_integer("+3"), 3);
  EXPECT_EQ(docx::read_integer("-9223372036854775808"), INT64_MIN);
  // One above the largest 64-bit value gives no result instead of wrapping round to a negative
  // number; the smallest value, above, still reads.
  EXPECT_EQ(docx::read_integer("9223372036854775808"), std::nullopt);
  EXPECT_EQ(docx::read_integer("1.0"), std::nullopt);
}

}  // namespace
}  // namespace qv::textimport
