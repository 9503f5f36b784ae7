// The spreadsheet reader on workbooks made in memory: cell values, the placed table and its limits,
// the records for data merge and their limits, the choice of the worksheet, and what it refuses.
#include "textimport/xlsx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/tables/table.hpp"
#include "textimport/tests/docx_util.hpp"

namespace qv::textimport {
namespace {

using test::zip_of;

// This goes into the root tags as the default namespace. Some tests leave it off, on a bare
// worksheet or sst element, and expect the reader to take those elements all the same.
constexpr std::string_view kSheetNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// The rows go in unescaped, so a caller can pass any markup, well formed or not. The worksheet
// closes right after sheetData, so a test that needs mergeCells has to build its own worksheet
// string.
std::string sheet_xml(std::string_view rows) {
  return "<?xml version=\"1.0\"?><worksheet " + std::string(kSheetNs) + "><sheetData>" + std::string(rows) +
         "</sheetData></worksheet>";
}

// A workbook whose sheets (name, target) are listed in order; `parts` adds or replaces members.
std::vector<std::uint8_t> workbook(std::vector<std::pair<std::string, std::string>> parts,
                                   std::vector<std::pair<std::string, std::string>> sheets = {
                                       {"Sheet1", "worksheets/sheet1.xml"}}) {
  // The two parts are built side by side because the reader joins them: a sheet's r:id in the
  // workbook must equal a Relationship's Id, whose Target names the file. The first sheet gets
  // sheetId 1 and rId1 in both. An empty sheet list gives a workbook with an empty sheets element.
  std::string book = "<workbook " + std::string(kSheetNs) +
                     " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    book += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id + "\" Type=\"worksheet\" Target=\"" + sheets[i].second + "\"/>";
  }
  std::vector<std::pair<std::string, std::string>> members{{"xl/workbook.xml", book + "</sheets></workbook>"},
                                                          {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}};
  // A part with the name of an existing member replaces it, and a part whose data is empty just
  // removes it, which is how a test makes an archive without its relationships. Of two parts with
  // the same name, the later one wins.
  for (auto& [name, data] : parts) {
    const auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
    // Erasing comes before appending for two reasons: the archive must not hold two members of one
    // name, and emplace_back may reallocate the vector, which would leave the iterator dangling.
    if (it != members.end()) members.erase(it);
    if (!data.empty()) members.emplace_back(name, std::move(data));
  }
  return zip_of(members);
}

// The member name has to match the default sheet list above: its target worksheets/sheet1.xml is
// taken relative to xl/.
std::vector<std::uint8_t> one_sheet(std::string_view rows) {
  return workbook({{"xl/worksheets/sheet1.xml", sheet_xml(rows)}});
}

// There is no t attribute, so a value that reads as a number is shown as one and other text comes
// through as it stands. Neither argument is escaped.
std::string cell(std::string_view ref, std::string_view v) {
  return "<c r=\"" + std::string(ref) + "\"><v>" + std::string(v) + "</v></c>";
}

// The placed table's cells, row by row.
std::vector<std::vector<std::string>> placed(const std::vector<std::uint8_t>& bytes, std::vector<std::string>* warnings = nullptr) {
  auto r = import("book.xlsx", std::span<const std::uint8_t>(bytes));
  // The error is read only on failure, since a result that holds a value has no error to show.
  // EXPECT is used here because ASSERT needs a function returning void; the early return then
  // keeps the code below from using a missing story, and the caller's comparison fails on the
  // empty grid. The caller's warnings are left as they were in that case.
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  if (!r) return {};
  EXPECT_TRUE(r->story.check());
  // The story's whole text is one U+E009 character, which stands for the table, and the newline
  // after it. The table itself is kept in the story's map under the id 1.
  EXPECT_EQ(r->story.text, "\xEE\x80\x89\n");
  EXPECT_TRUE(r->para_styles.empty() && r->char_styles.empty());
  if (warnings) *warnings = r->warnings;
  const Table& t = *r->story.tables.at(1);
  EXPECT_TRUE(t.check());
  const std::size_t columns = t.columns.size();
  // The table keeps its cells in one flat vector, row after row, so a cell's index is row *
  // columns + col. In a table of two rows and three columns, row 1 and column 2 give 1 * 3 + 2 =
  // 5, the last cell.
  std::vector<std::vector<std::string>> out(t.rows.size(), std::vector<std::string>(columns));
  for (std::size_t row = 0; row < t.rows.size(); ++row) {
    for (std::size_t col = 0; col < columns; ++col) out[row][col] = t.cells[row * columns + col].text->text;
  }
  // The width is the same for each column whatever its cells hold. 72 has an exact double value,
  // so comparing with EXPECT_EQ is sound.
  for (const Column& c : t.columns) EXPECT_EQ(c.width, 72.0);
  return out;
}

// These cases call the value function on a bare c element, without an archive. A boolean is TRUE
// for a trimmed 1, so the word true gives FALSE. Numbers are rounded to ten decimals and lose
// trailing zeros: 1.23456789012345 becomes 1.2345678901, and -0.00000000001 rounds to -0, while an
// input of -0 gives 0. Text that is not a plain decimal number, such as 0x10 or a date, keeps even
// its outer spaces.
TEST(SpreadsheetImport, ReadsCellValues) {
  // With two strings the valid indexes are 0 and 1, so the case with index 2 is the first one out
  // of range. It gives empty text, as an index that is not a number does, and not an error.
  const std::vector<std::string> shared{"first", "second"};
  const struct {
    std::string xml;
    std::string text;
  } cases[] = {
      {"<c t=\"b\"><v>1</v></c>", "TRUE"},
      {"<c t=\"b\"><v> 1 </v></c>", "TRUE"},
      {"<c t=\"b\"><v>0</v></c>", "FALSE"},
      {"<c t=\"b\"><v>true</v></c>", "FALSE"},
      {"<c t=\"b\"/>", "FALSE"},
      {"<c t=\"s\"><v>1</v></c>", "second"},
      {"<c t=\"s\"><v>+0</v></c>", "first"},
      {"<c t=\"s\"><v>2</v></c>", ""},
      {"<c t=\"s\"><v>x</v></c>", ""},
      {"<c t=\"inlineStr\"><is><r><t>rich </t></r><r><t>text</t></r></is></c>", "rich text"},
      {"<c t=\"inlineStr\"/>", ""},
      {"<c><v>3.0</v></c>", "3"},
      {"<c><v>1E3</v></c>", "1000"},
      {"<c><v>-0</v></c>", "0"},
      {"<c><v> +12 </v></c>", "12"},
      {"<c><v>1.23456789012345</v></c>", "1.2345678901"},
      {"<c><v>2.5</v></c>", "2.5"},
      {"<c><v>-0.00000000001</v></c>", "-0"},
      {"<c><v>0.30000000000000004</v></c>", "0.3"},
      {"<c><v>1e-7</v></c>", "0.0000001"},
      {"<c><v>-1234.5678</v></c>", "-1234.5678"},
      {"<c><v>1e20</v></c>", "100000000000000000000"},
      {"<c><v>1.5e300</v></c>", "15" + std::string(299, '0')},
      {"<c><v>1e400</v></c>", "inf"},
      {"<c><v>-INFINITY</v></c>", "-inf"},
      {"<c t=\"str\"><v>nan</v></c>", "NaN"},
      {"<c t=\"str\"><v>abc</v><f>A1</f></c>", "abc"},
      {"<c t=\"e\"><v>#N/A</v></c>", "#N/A"},
      {"<c t=\"d\"><v> 2024-01-31 </v></c>", " 2024-01-31 "},
      {"<c><v>0x10</v></c>", "0x10"},
      {"<c><v>nan(1)</v></c>", "nan(1)"},
      {"<c/>", ""},
  };
  for (const auto& c : cases) {
    const auto xml = docx::parse(c.xml);
    ASSERT_TRUE(xml) << c.xml;
    EXPECT_EQ(xlsx::value(xml->root(), shared), c.text) << c.xml;
  }
}

// A reference becomes a zero-based pair, row first. The letters count in base 26 with A as 1: AB
// is 1 * 26 + 2 = 28, so column 27, and XFD is 24 * 676 + 6 * 26 + 4 = 16384, so column 16383.
TEST(SpreadsheetImport, ParsesReferencesAndTargets) {
  using Ref = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(xlsx::cell_ref("A1"), (Ref{{0, 0}}));
  EXPECT_EQ(xlsx::cell_ref("AB12"), (Ref{{11, 27}}));
  EXPECT_EQ(xlsx::cell_ref("ab12"), (Ref{{11, 27}}));
  EXPECT_EQ(xlsx::cell_ref("XFD1"), (Ref{{0, 16383}}));
  EXPECT_EQ(xlsx::cell_ref("A+3"), (Ref{{2, 0}}));
  // Row 0 is refused because rows count from 1 and the zero-based row would fall below zero. The
  // long run of Zs is refused because its column does not fit 64 bits: 26 to the power of 14 is
  // already more than 2 to the power of 64.
  for (const std::string_view bad : std::vector<std::string_view>{"A0", "12", "A", "", "$A$1", "A 1", "A1B", "ZZZZZZZZZZZZZZZ1"}) {
    EXPECT_EQ(xlsx::cell_ref(bad), Ref{}) << bad;
  }
  // Leading slashes are dropped, and xl/ is put in front unless the path already starts there. The
  // double slash shows that more than one is dropped: //x.xml ends as xl/x.xml.
  EXPECT_EQ(xlsx::part_path("/xl/worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
  EXPECT_EQ(xlsx::part_path("worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
  EXPECT_EQ(xlsx::part_path("//x.xml"), "xl/x.xml");
}

TEST(SpreadsheetImport, PlacesTheUsedCellsAsATable) {
  // The helper overwrites this vector on each successful call that passes it, so each check sees
  // the warnings of the latest such call and nothing piles up.
  std::vector<std::string> warnings;
  // Cells from C5 on: no leading empty rows or columns; shared strings by index.
  EXPECT_EQ(placed(workbook({{"xl/worksheets/sheet1.xml",
                              sheet_xml("<row r=\"5\">" + cell("C5", "1") + "<c r=\"E5\" t=\"s\"><v>0</v></c></row>"
                                        "<row r=\"6\">" + cell("D6", "2.5") + "</row>")},
                             {"xl/sharedStrings.xml", "<sst " + std::string(kSheetNs) + "><si><t>word</t></si></sst>"}}),
                   &warnings),
            (std::vector<std::vector<std::string>>{{"1", "", "word"}, {"", "2.5", ""}}));
  // Cutting off the empty rows and columns before C5 loses no content, so it is not reported.
  EXPECT_TRUE(warnings.empty());
  // Without references: the third c of the second row is row 1, column 2.
  EXPECT_EQ(placed(one_sheet("<row><c><v>a</v></c></row><row><c/><c/><c><v>b</v></c></row>")),
            (std::vector<std::vector<std::string>>{{"a", "", ""}, {"", "", "b"}}));
  // Only empty cells: one empty cell and a warning.
  EXPECT_EQ(placed(one_sheet("<row><c r=\"B2\" s=\"1\"/></row>"), &warnings), (std::vector<std::vector<std::string>>{{""}}));
  EXPECT_EQ(warnings, std::vector<std::string>{"the worksheet is empty"});
  // A worksheet without any sheetData ends the same way as one whose cells are all empty: a single
  // row and the same warning.
  EXPECT_EQ(placed(workbook({{"xl/worksheets/sheet1.xml", "<worksheet/>"}}), &warnings).size(), 1u);
  EXPECT_EQ(warnings, std::vector<std::string>{"the worksheet is empty"});
  // XFD1 and A1: 1000 columns kept, the far value dropped.
  const auto wide = placed(one_sheet("<row>" + cell("A1", "1") + cell("XFD1", "2") + "</row>"), &warnings);
  // The row count is asserted first because the next lines index the first row. A1 to XFD1 spans
  // 16384 columns, far past the 1000 that are kept.
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].size(), 1000u);
  EXPECT_EQ(wide[0][0], "1");
  EXPECT_EQ(warnings, std::vector<std::string>{"only the first 1000 columns were placed"});
  // A file cannot plant objects into the cells.
  EXPECT_EQ(placed(one_sheet("<row><c t=\"inlineStr\"><is><t>\xEE\x80\x8A</t></is></c></row>"), &warnings),
            (std::vector<std::vector<std::string>>{{"\xEF\xBF\xBD"}}));
  // The cell held U+E00A, one of the characters the program uses as its own markers. It arrives as
  // U+FFFD, and the warning tells the user so.
  EXPECT_EQ(warnings, std::vector<std::string>{std::string(kMarkerWarning)});
}

// The sheet's merged ranges become merged cells of the table, cut to the placed cells; a range
// Excel could not have written (reversed) is read in order, one that cannot be read is left out.
TEST(SpreadsheetImport, MergesTheMergedCells) {
  // The cells fill B2:D3, so B2 is the table's first cell and the merged ranges below have to be
  // shifted by one row and one column to match the grid. The row elements carry no number; the
  // cells' own references place them.
  const std::string rows = "<row>" + cell("B2", "1") + cell("C2", "2") + cell("D2", "3") + "</row><row>" +
                           cell("B3", "4") + cell("C3", "5") + cell("D3", "6") + "</row>";
  using Grid = std::vector<std::vector<std::string>>;
  // In the expected grids a merged cell shows the joined texts, one per line, then its span as
  // rows x columns, and "<" marks a cell it covers. A1:C2 is cut to B2:C2, so it reads "1\n2 1x2";
  // C3:Z9 is cut to C3:D3. A1:A9 lies left of the placed cells and merges nothing.
  const struct {
    std::string name;
    std::string merges;
    Grid grid;
  } cases[] = {
      {"across", "<mergeCell ref=\"B2:C2\"/>", {{"1\n2 1x2", "<", "3"}, {"4", "5", "6"}}},
      {"down, reversed", "<mergeCell ref=\"D3:D2\"/>", {{"1", "2", "3\n6 2x1"}, {"4", "5", "<"}}},
      {"reaching past the cells", "<mergeCell ref=\"A1:C2\"/><mergeCell ref=\"C3:Z9\"/>",
       {{"1\n2 1x2", "<", "3"}, {"4", "5\n6 1x2", "<"}}},
      {"outside, single, unreadable", "<mergeCell ref=\"A1:A9\"/><mergeCell ref=\"B2:B2\"/><mergeCell ref=\"B2\"/>"
       "<mergeCell ref=\"B2:?\"/>", {{"1", "2", "3"}, {"4", "5", "6"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = workbook({{"xl/worksheets/sheet1.xml",
                                  "<worksheet " + std::string(kSheetNs) + "><sheetData>" + rows +
                                      "</sheetData><mergeCells>" + c.merges + "</mergeCells></worksheet>"}});
    auto r = import("book.xlsx", std::span<const std::uint8_t>(bytes));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->story.check());
    EXPECT_EQ(test::grid_of(*r->story.tables.at(1)), c.grid);
    // Ranges that are cut, lie outside or cannot be read cause no warning.
    EXPECT_TRUE(r->warnings.empty());
  }

  // Merging looks at the grid each time: a sheet of 100,000 cells and 50,000 merges makes the first
  // ones and names the rest, its cells each in its own column.
  std::string tall, many;
  for (int i = 1; i <= 100'000; ++i) tall += "<row>" + cell("A" + std::to_string(i), "1") + "</row>";
  // The step of two makes pairs that do not overlap, A1:A2, A3:A4 and so on, so a merge that is
  // not made can only be due to the limit on the work.
  for (int i = 1; i <= 100'000; i += 2) many += "<mergeCell ref=\"A" + std::to_string(i) + ":A" + std::to_string(i + 1) + "\"/>";
  const auto bytes = workbook({{"xl/worksheets/sheet1.xml", "<worksheet " + std::string(kSheetNs) + "><sheetData>" +
                                                                tall + "</sheetData><mergeCells>" + many +
                                                                "</mergeCells></worksheet>"}});
  auto r = import("book.xlsx", std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(r);
  const Table& t = *r->story.tables.at(1);
  // Each merge is charged the size of the grid, here 100,000 cells, so the budget divided by that
  // is the number of merges made.
  EXPECT_EQ(t.regions().size(), xlsx::kMaxMergeWork / 100'000);
  // This is A100000, the lower half of the last range. Had that range been merged, its text would
  // have moved up into the cell above.
  EXPECT_EQ(t.cells[99'999].text->text, "1");
  EXPECT_EQ(r->warnings, std::vector<std::string>{std::string(xlsx::kMergesWarning)});
}

// The limit is on cells, not rows: with one column, 100,000 cells are 100,000 rows. The last text
// kept is 100000, which shows that the rows are cut from the end.
TEST(SpreadsheetImport, CapsTheCellsOfTheTable) {
  std::string rows;
  for (int i = 1; i <= 150'000; ++i) rows += "<row><c><v>" + std::to_string(i) + "</v></c></row>";
  std::vector<std::string> warnings;
  const auto tall = placed(one_sheet(rows), &warnings);
  ASSERT_EQ(tall.size(), 100'000u);
  EXPECT_EQ(tall.back()[0], "100000");
  EXPECT_EQ(warnings, std::vector<std::string>{"only the first 100000 rows were placed"});
}

// Two cells at the corners of a sheet place the whole capped grid: its empty cells share one text.
TEST(SpreadsheetImport, ASparseSheetsEmptyCellsShareOneText) {
  std::vector<std::string> warnings;
  // The used range is the full sheet, 16384 columns by 1048576 rows. The columns are cut to 1000
  // first, and 100,000 cells over 1000 columns then leave 100 rows, so the cell with "last" is
  // dropped.
  const auto bytes = one_sheet("<row>" + cell("A1", "first") + "</row><row>" + cell("XFD1048576", "last") + "</row>");
  auto r = import("book.xlsx", std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->story.tables.size(), 1u);
  const Table& t = *r->story.tables.begin()->second;
  ASSERT_EQ(t.columns.size(), 1000u);
  ASSERT_EQ(t.rows.size(), 100u);
  EXPECT_EQ(t.cells[0].text->text, "first");
  // The loop starts after the one filled cell and compares with the first empty one. Shared
  // storage keeps the cost of a nearly empty sheet down to one text instead of 99,999. ASSERT
  // stops at the first mismatch, which avoids a flood of messages.
  for (std::size_t i = 1; i < t.cells.size(); ++i) ASSERT_TRUE(t.cells[i].text.shares(t.cells[1].text)) << i;
  EXPECT_EQ(r->warnings, (std::vector<std::string>{"only the first 1000 columns were placed",
                                                   "only the first 100 rows were placed"}));
}

TEST(SpreadsheetImport, FindsTheFirstSheetsPart) {
  // The archive holds no sheet1.xml, so reading "two" proves that the workbook's relationship was
  // followed and the default part was not used.
  const std::string sheet2 = sheet_xml("<row>" + cell("A1", "two") + "</row>");
  for (const std::string target : {"/xl/worksheets/sheet2.xml", "worksheets/sheet2.xml"}) {
    EXPECT_EQ(placed(workbook({{"xl/worksheets/sheet2.xml", sheet2}}, {{"Data", target}})),
              (std::vector<std::vector<std::string>>{{"two"}}))
        << target;
  }
  // Without a usable workbook the default part is read.
  const std::string sheet1 = sheet_xml("<row>" + cell("A1", "one") + "</row>");
  // The three cases are a workbook that is not well formed, a missing relationships part and a
  // missing workbook part. The sheet list still points to sheet2.xml, which the archive lacks, so
  // "one" can only come from the default sheet1.xml.
  for (const auto& broken : std::vector<std::pair<std::string, std::string>>{
           {"xl/workbook.xml", "<workbook><sheets>"}, {"xl/_rels/workbook.xml.rels", ""}, {"xl/workbook.xml", ""}}) {
    EXPECT_EQ(placed(workbook({{"xl/worksheets/sheet1.xml", sheet1}, broken}, {{"Data", "worksheets/sheet2.xml"}})),
              (std::vector<std::vector<std::string>>{{"one"}}))
        << broken.first;
  }
}

TEST(SpreadsheetImport, RefusesWhatIsNoWorkbook) {
  // A Word document is a valid archive without a workbook, so the reader falls back to the default
  // worksheet, and the message names that path.
  const auto word = test::docx_of("<w:p/>");
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {word, "no xl/worksheets/sheet1.xml (not an Excel workbook)"},
      {std::vector<std::uint8_t>{'n', 'o'}, "invalid Zip archive: no central directory found"},
      {workbook({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData></worksheet>"}}), ""},
  };
  for (const auto& c : cases) {
    const auto r = import("a.xlsx", std::span<const std::uint8_t>(c.bytes));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ImportError::Kind::Unreadable);
    // Where a case gives no message, only the kind of error is checked, so the test does not
    // depend on the XML parser's wording.
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

// Without a sheet name the first sheet in the workbook's order is read. Unlike import, this path
// returns plain rows, with the header as the first one.
std::expected<xlsx::Rows, ImportError> rows_of(const std::vector<std::uint8_t>& bytes,
                                                std::optional<std::string_view> sheet = std::nullopt) {
  return xlsx::records(std::span<const std::uint8_t>(bytes), sheet);
}

TEST(SpreadsheetRecords, ReadsRowsUnderTheHeader) {
  // Header B1:D1; row 2's A2 and E2 lie outside it and follow the three header columns.
  const auto r = rows_of(one_sheet("<row>" + cell("B1", "Name") + cell("C1", "Age") + cell("D1", "City") + "</row>" +
                                   "<row>" + cell("E2", "e") + cell("A2", "a") + "</row>" +
                                   "<row r=\"4\"><c r=\"B4\"/></row>" +
                                   "<row>" + cell("C5", "40") + cell("C5", "41") + "</row>"));
  ASSERT_TRUE(r) << r.error().message;
  // Cells outside the header's columns follow in the order they stand in the file, not by column,
  // so E2's "e" comes before A2's "a". Row 4 holds no text and gives no record. C5 appears twice
  // and the later value, 41, wins.
  EXPECT_EQ(*r, (xlsx::Rows{{"Name", "Age", "City"}, {"", "", "", "e", "a"}, {"", "41", ""}}));
  // Only empty cells: a header of empty strings and no data rows.
  const auto blank = rows_of(one_sheet("<row><c r=\"A1\"/><c r=\"B1\"/></row><row><c r=\"A2\"/></row>"));
  ASSERT_TRUE(blank);
  // The first row is kept as the header even when it is blank, while a blank row after it is
  // dropped.
  EXPECT_EQ(*blank, (xlsx::Rows{{"", ""}}));
  // A sheet by its exact name.
  const auto two = workbook({{"xl/worksheets/a.xml", sheet_xml("<row>" + cell("A1", "a") + "</row>")},
                             {"xl/worksheets/b.xml", sheet_xml("<row>" + cell("A1", "b") + "</row>")}},
                            {{"First", "worksheets/a.xml"}, {"Second", "/xl/worksheets/b.xml"}});
  EXPECT_EQ(rows_of(two).value(), (xlsx::Rows{{"a"}}));
  EXPECT_EQ(rows_of(two, "Second").value(), (xlsx::Rows{{"b"}}));
}

// There is no fallback to a default part here: the missing relationships that import gets past are
// an error for records. Each step of the lookup, from the workbook to the sheet's file and its
// cells, has its own message. Sheet names are matched by case, so "sheet1" does not find "Sheet1".
TEST(SpreadsheetRecords, RefusesWithAClearMessage) {
  const std::string sheet = sheet_xml("<row>" + cell("A1", "x") + "</row>");
  const struct {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string_view> sheet;
    std::string error;
  } cases[] = {
      {one_sheet("<row>" + cell("A1", "x") + "</row>"), "sheet1", "no worksheet \"sheet1\""},
      {test::docx_of("<w:p/>"), std::nullopt, "no xl/workbook.xml (not an Excel workbook)"},
      {workbook({{"xl/worksheets/sheet1.xml", sheet}}, {}), std::nullopt, "the workbook has no sheets"},
      {workbook({{"xl/worksheets/sheet1.xml", sheet}, {"xl/_rels/workbook.xml.rels", ""}}), std::nullopt,
       "no workbook relationships"},
      {workbook({{"xl/_rels/workbook.xml.rels", "<Relationships/>"}}), std::nullopt,
       "worksheet \"Sheet1\" has no file"},
      {workbook({}), std::nullopt, "no xl/worksheets/sheet1.xml (not an Excel workbook)"},
      {one_sheet(""), std::nullopt, "the worksheet is empty"},
      {workbook({{"xl/worksheets/sheet1.xml", "<worksheet/>"}}), std::nullopt, "the worksheet is empty"},
  };
  for (const auto& c : cases) {
    const auto r = rows_of(c.bytes, c.sheet);
    ASSERT_FALSE(r) << c.error;
    // The whole error is compared, so the kind is checked along with the message.
    EXPECT_EQ(r.error(), ImportError::unreadable(c.error));
  }
}

TEST(SpreadsheetRecords, KeepsToTheLimits) {
  // The cells have no references, so they take the columns from the left in order.
  const auto header = [](std::size_t columns) {
    std::string row = "<row>";
    for (std::size_t i = 0; i < columns; ++i) row += "<c><v>" + std::to_string(i) + "</v></c>";
    return row + "</row>";
  };
  // Past its limits the table is cut with a warning, but records are refused as a whole, so a
  // merge never runs on part of the data.
  EXPECT_EQ(rows_of(one_sheet(header(200))).value().front().size(), 200u);
  EXPECT_EQ(rows_of(one_sheet(header(201))).error().message, "the sheet has 201 columns; the limit is 200");
  std::string rows = header(1);
  // The header does not count towards the limit: 100,000 data rows and the header make the 100,001
  // rows expected below, and one more row is refused.
  for (int i = 0; i < 100'000; ++i) rows += "<row><c><v>1</v></c></row>";
  EXPECT_EQ(rows_of(one_sheet(rows)).value().size(), 100'001u);
  rows += "<row><c><v>1</v></c></row>";
  EXPECT_EQ(rows_of(one_sheet(rows)).error().message, "the sheet has 100001 data rows; the limit is 100000");
  // A long shared string shown in many cells counts once for each.
  std::string many;
  // Seventy cells that show a string of 1 MiB come to 70 MiB, over the limit of 64, though the
  // file stores the string once. Counting the stored strings alone would miss this.
  for (int i = 0; i < 70; ++i) many += "<row><c t=\"s\"><v>0</v></c></row>";
  const auto bomb = workbook({{"xl/worksheets/sheet1.xml", sheet_xml(many)},
                              {"xl/sharedStrings.xml", "<sst><si><t>" + std::string(1 << 20, 'x') + "</t></si></sst>"}});
  EXPECT_EQ(rows_of(bomb).error().message, "the sheet's cells hold more than 64 MiB of text");
  // The table path keeps to the same limit on text, and there too it is an error and not a cut.
  EXPECT_EQ(import("a.xlsx", std::span<const std::uint8_t>(bomb)).error().message,
            "the sheet's cells hold more than 64 MiB of text");
}

}  // namespace
}  // namespace qv::textimport
