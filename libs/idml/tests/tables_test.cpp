/*
 * Builds small table XML as text, imports it and compares the resulting Table, style attributes
 * and warnings with exact values; the last two tests export a document and import it again
 * instead. The helpers write the XML, element parses it and table_of runs the import together with
 * the table's own check. An Importer carries its id counter, warnings and running cell total from
 * one table to the next, so a new one is made where a count must start afresh. Cells lie row by
 * row, so cell 2:1 of a three column table is index 1 * 3 + 2 = 5; edges run top, left, bottom,
 * right.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/new_document.hpp"
#include "doc/story/markers.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"
#include "idml/tests/round_trip.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::importer;

// Uses EXPECT and not ASSERT because googletest's ASSERT macros return without a value, which a
// function with a result can't do. A failed import therefore goes on with an empty Table after the
// failure is noted. The error text is asked for only when there is a table and its check failed.
Table table_of(Importer& im, const std::string& xml) {
  auto t = im.table(element(xml));
  EXPECT_TRUE(t);
  EXPECT_TRUE(t && t->check()) << (t && !t->check() ? t->check().error().message() : "");
  return t ? std::move(*t) : Table{};
}

// The attributes go into each of the n rows alike; with n = 0 the result is empty, which leaves
// the table without rows.
std::string rows(int n, const std::string& attrs = "") {
  std::string out;
  for (int i = 0; i < n; ++i) out += "<Row " + attrs + "/>";
  return out;
}

// The name is column first, then row, as in 2:0 for the third cell of the top row. Text goes in as
// it stands, so it must hold no markup characters. Without text the cell has no paragraph range at
// all, and the import has to supply an empty story itself.
std::string cell(const std::string& name, const std::string& attrs = "", const std::string& text = "") {
  return "<Cell Name='" + name + "' " + attrs + ">" +
         (text.empty() ? "" : "<ParagraphStyleRange><CharacterStyleRange><Content>" + text +
                                  "</Content></CharacterStyleRange></ParagraphStyleRange>") +
         "</Cell>";
}

TEST(IdmlTableAttrs, ReadsStrokeFamiliesByPrefix) {
  Importer im = importer();
  // The wanted values stand in the order weight, colour, tint, type, and nullopt means the edge
  // says nothing. Tints are percentages turned into fractions, 50 to 0.5, and a tint outside 0 to
  // 100 becomes 1 at either end. A negative weight becomes 0, while a tint that is no number
  // counts as absent.
  const struct {
    const char* attrs;
    styles::CellStrokeAttrs want;
  } cases[] = {
      {"", {}},
      {"TopEdgeStrokeTint='50'", {std::nullopt, std::nullopt, 0.5f, std::nullopt}},
      {"TopEdgeStrokeTint='-5'", {std::nullopt, std::nullopt, 1.0f, std::nullopt}},
      {"TopEdgeStrokeTint='250'", {std::nullopt, std::nullopt, 1.0f, std::nullopt}},
      {"TopEdgeStrokeTint='x'", {}},
      {"TopEdgeStrokeWeight='-1'", {0.0, std::nullopt, std::nullopt, std::nullopt}},
      {"TopEdgeStrokeColor='Color/Black' TopEdgeStrokeType='StrokeStyle/$ID/Dotted'",
       {std::nullopt, "[Black]", std::nullopt, StrokeType::of(StrokeType::Kind::dotted)}},
      {"LeftEdgeStrokeWeight='3'", {}},
  };
  // Each case asks for the TopEdge family, so the last one, which has just a left edge weight,
  // must come back empty.
  for (const auto& c : cases) {
    EXPECT_EQ(im.cell_stroke_attrs(element(std::string("<Cell ") + c.attrs + "/>"), "TopEdge"), c.want) << c.attrs;
  }
  // The same property may also be written as a child element under Properties, and it must read
  // like the attribute.
  EXPECT_EQ(im.cell_stroke_attrs(element("<Cell><Properties><TopEdgeStrokeWeight>2</TopEdgeStrokeWeight></Properties></Cell>"),
                                 "TopEdge")
                .weight,
            2.0);

  // Start attributes fill the first half of the pattern and End attributes the next half. Counts
  // are cut to whole numbers and held to 32 bits: 2.7 gives 2, -1 gives 0 and 1e12 gives
  // 4294967295. The attribute for columns is there to show that asking for Row leaves it out.
  const styles::AltFillsAttrs fills = im.alt_fill_attrs(
      element("<Table StartRowFillCount='2.7' EndRowFillCount='-1' SkipFirstAlternatingFillRows='1e12' "
              "StartRowFillColor='Color/Paper' EndRowFillTint='40' SkipLastAlternatingFillColumns='3'/>"),
      "Row");
  EXPECT_EQ(fills.first, 2u);
  EXPECT_EQ(fills.next, 0u);
  EXPECT_EQ(fills.skip_first, 4294967295u);
  EXPECT_EQ(fills.first_color, "[Paper]");
  EXPECT_EQ(fills.next_tint, 0.4f);
  EXPECT_FALSE(fills.skip_last) << "a column attribute is no row setting";
  EXPECT_FALSE(fills.next_color);

  // The line type has a different attribute name in each direction: columns take it from
  // EndColumnLineStyle and rows from EndRowStrokeType. Both spellings are given for both
  // directions with different values, so reading the wrong one yields dashed where wavy is wanted,
  // or the reverse.
  const char* line_style = "<Table EndRowStrokeType='StrokeStyle/$ID/Dashed' EndColumnStrokeType='StrokeStyle/$ID/Dashed' "
                           "EndColumnLineStyle='StrokeStyle/$ID/Wavy' EndRowLineStyle='StrokeStyle/$ID/Wavy' "
                           "StartColumnStrokeWeight='2' StartColumnStrokeCount='3' SkipLastAlternatingStrokeColumns='1'/>";
  const styles::AltStrokesAttrs cols = im.alt_stroke_attrs(element(line_style), "Column");
  EXPECT_EQ(cols.next_stroke.kind, StrokeType::of(StrokeType::Kind::wavy));
  EXPECT_EQ(cols.first_stroke.weight, 2.0);
  EXPECT_EQ(cols.first, 3u);
  EXPECT_EQ(cols.skip_last, 1u);
  EXPECT_FALSE(cols.next);
  EXPECT_EQ(im.alt_stroke_attrs(element(line_style), "Row").next_stroke.kind, StrokeType::of(StrokeType::Kind::dashed));
}

// Four edges fold only when they are equal and each has all its fields. Four edges without a tint
// are equal but incomplete, and folding them would make up a tint nobody gave. NaN is unequal to
// itself, so four NaN weights don't fold either.
TEST(IdmlTableAttrs, FoldsFourEqualCompleteEdgesIntoOneStroke) {
  const styles::CellStrokeAttrs full{1.0, "[Black]", 1.0f, StrokeType()};
  styles::CellStrokeAttrs no_tint = full;
  no_tint.tint.reset();
  styles::CellStrokeAttrs other = full;
  other.color = "[Paper]";
  styles::CellStrokeAttrs nan = full;
  nan.weight = std::nan("");
  const auto stroke = import::uniform_cell_stroke({full, full, full, full});
  ASSERT_TRUE(stroke);
  // The folded stroke equals a default CellStroke, which is thus 1 point, [Black], full tint and
  // the default type.
  EXPECT_EQ(*stroke, CellStroke{});
  EXPECT_FALSE(import::uniform_cell_stroke({no_tint, no_tint, no_tint, no_tint}));
  EXPECT_FALSE(import::uniform_cell_stroke({full, full, other, full}));
  EXPECT_FALSE(import::uniform_cell_stroke({nan, nan, nan, nan}));
}

TEST(IdmlTableAttrs, GiveCellAndTableStylesTheirStrokes) {
  Importer im = importer();
  const std::string edges = "TopEdgeStrokeWeight='1' LeftEdgeStrokeWeight='1' BottomEdgeStrokeWeight='1' RightEdgeStrokeWeight='1' "
                            "TopEdgeStrokeType='StrokeStyle/$ID/Solid' LeftEdgeStrokeType='StrokeStyle/$ID/Solid' "
                            "BottomEdgeStrokeType='StrokeStyle/$ID/Solid' RightEdgeStrokeType='StrokeStyle/$ID/Solid' "
                            "TopEdgeStrokeColor='Color/Black' LeftEdgeStrokeColor='Color/Black' "
                            "BottomEdgeStrokeColor='Color/Black' RightEdgeStrokeColor='Color/Black' ";
  // The right edge's tint is left out on purpose: adding it below completes the fourth edge, and
  // leaving it out keeps the four from folding.
  const std::string tints = "TopEdgeStrokeTint='100' LeftEdgeStrokeTint='100' BottomEdgeStrokeTint='100' ";
  // After a fold the stroke moves to the style's single field and the separate edges are emptied,
  // so the same setting isn't held twice. When one tint is missing, the single field stays unset
  // and the edges keep what was read, including the gap in edge 3.
  styles::CellStyle uniform;
  im.cell_style_strokes(element("<CellStyle " + edges + tints + "RightEdgeStrokeTint='100'/>"), uniform);
  EXPECT_EQ(uniform.stroke, CellStroke{});
  EXPECT_TRUE(styles::no_edge_attrs(uniform.strokes));
  styles::CellStyle apart;
  im.cell_style_strokes(element("<CellStyle " + edges + tints + "/>"), apart);
  EXPECT_FALSE(apart.stroke);
  EXPECT_EQ(apart.strokes[0].tint, 1.0f);
  EXPECT_FALSE(apart.strokes[3].tint);

  // A table style's border follows the same rule: a top weight alone can't make a whole border, so
  // it stays with edge 0. The pattern counts land by direction and half, and column fills, which
  // have no attribute here, must stay empty.
  styles::TableStyle table;
  im.table_style_strokes(element("<TableStyle TopBorderStrokeWeight='2' StartRowFillCount='3' EndColumnStrokeCount='1'/>"), table);
  EXPECT_FALSE(table.border);
  EXPECT_EQ(table.borders[0].weight, 2.0);
  EXPECT_EQ(table.row_fills.first, 3u);
  EXPECT_EQ(table.column_strokes.next, 1u);
  EXPECT_TRUE(table.column_fills.is_empty());
}

TEST(IdmlTables, GridRowsColumnsAndRegions) {
  // A table without rows and columns still becomes one cell, and the cell named 1:0 falls outside
  // it. Header and footer rows count only if a body row is left: 1 + 1 of two rows makes both
  // body, while of three rows it leaves one. A count of 1.9 is cut to 1 and -1 means none. An
  // empty kinds list leaves the kinds unchecked.
  const struct {
    const char* name;
    std::string xml;
    std::size_t rows, cols;
    std::vector<RowKind> kinds = {};
  } cases[] = {
      {"no rows or columns", "<Table>" + cell("0:0", "", "kept") + cell("1:0", "", "skipped") + "</Table>", 1, 1},
      {"header and footer on two rows", "<Table HeaderRowCount='1' FooterRowCount='1'>" + rows(2) + "<Column/></Table>", 2, 1,
       {RowKind::body, RowKind::body}},
      {"header and footer on three rows", "<Table HeaderRowCount='1.9' FooterRowCount='1'>" + rows(3) + "<Column/></Table>",
       3, 1, {RowKind::header, RowKind::body, RowKind::footer}},
      {"negative header count", "<Table HeaderRowCount='-1'>" + rows(2) + "<Column/></Table>", 2, 1,
       {RowKind::body, RowKind::body}},
  };
  for (const auto& c : cases) {
    Importer im = importer();
    const Table t = table_of(im, c.xml);
    EXPECT_EQ(t.rows.size(), c.rows) << c.name;
    EXPECT_EQ(t.columns.size(), c.cols) << c.name;
    for (std::size_t r = 0; r < c.kinds.size() && r < t.rows.size(); ++r) EXPECT_EQ(t.rows[r].kind, c.kinds[r]) << c.name << r;
    // The id must equal the counter as the import leaves it, so the table's id is the last one
    // taken; this holds only with a new importer for each case or no later import.
    EXPECT_EQ(t.id, im.next_id) << c.name;
  }

  Importer im = importer();
  const Table t = table_of(im,
                           "<Table TableDirection='RightToLeftDirection' SpaceBefore='6' HeaderBehavior='RepeatOnce'>"
                           "<Row AutoGrow='false'/><Row AutoGrow='false' SingleRowHeight='20'/><Row/>"
                           "<Row AutoGrow='yes' MinimumHeight='9'/>"
                           "<Column SingleColumnWidth='1'/><Column/><Column SingleColumnWidth='50'/></Table>");
  EXPECT_EQ(t.options.direction, attrs::TextDirection::rightToLeft);
  // AutoGrow='false' makes a height exact, 12 points when no height is given. The value 'yes'
  // isn't false, so that row may grow from its minimum of 9, and a bare row starts at the smallest
  // height, 3.
  const std::vector<Row> want_rows = {{12, RowHeightMode::exactly}, {20, RowHeightMode::exactly},
                                      {3, RowHeightMode::atLeast}, {9, RowHeightMode::atLeast}};
  EXPECT_EQ(t.rows, want_rows);
  // A width of 1 is raised to 3, a missing width gives 72 and 50 is kept.
  EXPECT_EQ(t.columns, (std::vector<Column>{{3}, {72}, {50}}));
  EXPECT_EQ(t.options.space_before, 6);
  EXPECT_EQ(t.options.space_after, TableOptions{}.space_after);
  // RepeatOnce turns off repeating for the header alone; the footer has no behaviour attribute and
  // so keeps repeating.
  EXPECT_FALSE(t.options.repeat_header);
  EXPECT_TRUE(t.options.repeat_footer);
}

TEST(IdmlTables, CellsByNameWithTheirSettingsAndMerges) {
  Importer im = importer();
  // The cells come out of order, as the name alone decides the place. The names 0:x, 0, :1 and
  // -1:0 can't be read as a column and row, and 3:0 lies one column past the grid of 3 by 3; none
  // of them may disturb the real cells.
  const Table t = table_of(
      im, "<Table>" + rows(3) + "<Column/><Column/><Column/>" +
              cell("2:0", "FillColor='Color/Paper' FillTint='150' TopInset='-2' LeftInset='7' VerticalJustification='BottomAlign' "
                          "RotationAngle='90' TopEdgeStrokeWeight='2' TopEdgeStrokePriority='3' "
                          "LeftEdgeStrokePriority='abc' BottomEdgeStrokePriority='0'",
                   "two-zero") +
              cell("0:x") + cell("0") + cell(":1") + cell("-1:0") + cell("3:0") +
              cell("0:1", "FillTint='-10' ColumnSpan='2' RowSpan='5'", "a") + cell("1:1", "FillTint='40'", "b") +
              cell("0:2", "VerticalJustification='Other'") + "</Table>");
  const Cell& c20 = t.cells[2];
  EXPECT_EQ(c20.text->text.get(), "two-zero");
  EXPECT_EQ(c20.fill, "[Paper]");
  EXPECT_EQ(c20.fill_tint, 1.0f);
  // The top inset of -2 is raised to 0, the left one is taken as 7, and the two that aren't given
  // are 4.
  EXPECT_EQ(c20.insets, (std::array<double, 4>{0, 7, 4, 4}));
  EXPECT_EQ(c20.vj, VerticalJustification::bottom);
  EXPECT_EQ(c20.rotation, 90);
  EXPECT_EQ(c20.strokes[0].weight, 2);
  // Only the top edge has a stroke attribute, so it alone counts as defined and overrides the
  // table's border. A priority by itself does neither, and 'abc' reads as 0.
  EXPECT_EQ(c20.stroke_defined, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(c20.stroke_priorities, (std::array<std::int32_t, 4>{3, 0, 0, 0}));
  EXPECT_EQ(c20.border_overrides, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(c20.style, "");

  // 0:1 spans two columns and the two rows left below it; the cell it covers gives its text.
  const Cell& owner = t.cells[3];
  // The row span of 5 starts in row 1 of 3 and is cut to 3 - 1 = 2. The merge covers cells 3, 4, 6
  // and 7; the empty ones add no blank paragraph, so the joined text is just two lines.
  EXPECT_EQ(owner.row_span, 2u);
  EXPECT_EQ(owner.col_span, 2u);
  EXPECT_EQ(owner.fill_tint, 1.0f);
  EXPECT_EQ(owner.text->text.get(), "a\nb");
  EXPECT_EQ(t.cells[4].fill_tint, 0.4f) << "a covered cell keeps its settings";
  EXPECT_EQ(t.cells[6].vj, VerticalJustification::top);
  // These cells were given no text, yet each must have a story to point to, as the text is read
  // through the pointer.
  for (std::size_t i : {0u, 1u, 5u}) EXPECT_TRUE(t.cells[i].text->text.get().empty()) << i;

  // In the last row a span of 5 is cut to 2 - 1 = 1. A span of one by one is no merge, so no
  // region may be made of it.
  Importer last = importer();
  const Table spans = table_of(last, "<Table>" + rows(2) + "<Column/><Column/>" + cell("0:1", "RowSpan='5'", "x") + "</Table>");
  EXPECT_EQ(spans.cells[2].row_span, 1u);
  EXPECT_TRUE(spans.regions().empty());
}

TEST(IdmlTables, StylesGiveWhatTheTableAndCellsDoNotSay) {
  Importer im = importer();
  styles::CellStyle shaded;
  shaded.name = "Shaded";
  shaded.fill = "[Paper]";
  shaded.paragraph_style = "[Basic Paragraph]";
  im.styles.cell.push_back(shaded);
  styles::TableStyle grid;
  grid.name = "Grid";
  grid.body = "Shaded";
  grid.border = CellStroke{3, "[Black]", 1, {}};
  grid.row_fills.first = 2;
  grid.row_fills.first_color = "[Paper]";
  grid.space_after = 9;
  im.styles.table.push_back(grid);
  // The import finds a style through these maps, from the reference written in the XML to the name
  // in the model. The styles and their names therefore have to be in place before the table is
  // read.
  im.table_style_names.emplace("TableStyle/Grid", "Grid");
  im.cell_style_names.emplace("CellStyle/Shaded", "Shaded");

  // The table sets just a left border weight and a row count over its style. Settings are merged
  // field by field: the left edge becomes 0.5 while the bottom edge keeps the style's 3, and the
  // count becomes 4 while the fill colour still comes from the style.
  const Table t = table_of(im, "<Table AppliedTableStyle='TableStyle/Grid' LeftBorderStrokeWeight='0.5' StartRowFillCount='4'>" +
                                   rows(2) + "<Column/>" + cell("0:0", "AppliedCellStyle='CellStyle/Shaded'", "x") +
                                   cell("0:1", "", "y") + "</Table>");
  EXPECT_EQ(t.style, "Grid");
  EXPECT_EQ(t.options.border.weight, 3);
  ASSERT_TRUE(t.options.borders[1]);
  EXPECT_EQ(t.options.borders[1]->weight, 0.5);
  EXPECT_EQ(t.options.borders[2]->weight, 3);
  ASSERT_TRUE(t.options.alt_rows);
  EXPECT_EQ(t.options.alt_rows->first, 4u);
  EXPECT_EQ(t.options.alt_rows->first_color, "[Paper]");
  EXPECT_EQ(t.options.space_after, 9);
  EXPECT_TRUE(t.options.repeat_header) << "absent behaviour repeats whatever the style says";
  // The body style reached both cells, but only the cell that names a style keeps its name; its
  // paragraph style reaches the cell's text.
  EXPECT_EQ(t.cells[0].style, "Shaded");
  EXPECT_EQ(t.cells[0].text->paras[0].style.str(), "[Basic Paragraph]");
  EXPECT_EQ(t.cells[1].style, "");
  EXPECT_EQ(t.cells[1].fill, "[Paper]");
}

TEST(IdmlTables, StandInTheirOwnParagraphsAndNestInCells) {
  Importer im = importer();
  // A table in the middle of a text run splits it, leaving the mark in a paragraph of its own
  // between the two texts. The paragraph holds the table's id, and the story's table map is looked
  // up by it.
  const Story s = im.story_with_para(
      StoryId{2},
      element("<Story><ParagraphStyleRange><CharacterStyleRange><Content>before</Content>"
              "<Table><Row/><Column/><Cell Name='0:0'><ParagraphStyleRange><CharacterStyleRange><Content>in</Content>"
              "<Table><Row/><Column/><Cell Name='0:0'/></Table></CharacterStyleRange></ParagraphStyleRange></Cell></Table>"
              "<Content>after</Content></CharacterStyleRange></ParagraphStyleRange></Story>"),
      ParaFormat{});
  ASSERT_TRUE(s.check());
  std::string mark;
  utf8::append(mark, story::TABLE_MARK);
  EXPECT_EQ(s.text.get(), "before\n" + mark + "\nafter");
  ASSERT_EQ(s.tables.size(), 1u);
  ASSERT_TRUE(s.paras[1].table);
  const Table& outer = *s.tables.at(*s.paras[1].table);
  // A table at the end of a cell's text gets no empty paragraph after it. The inner table belongs
  // to the story of that cell, which is why the outer story counts one table and not two.
  EXPECT_EQ(outer.cells[0].text->text.get(), "in\n" + mark);
  EXPECT_EQ(outer.cells[0].text->tables.size(), 1u);
}

TEST(IdmlTables, AreCappedInCellsColumnsMergesAndNesting) {
  Importer im = importer();
  std::string cols;
  for (int i = 0; i < 1001; ++i) cols += "<Column/>";
  // The 1001 columns are cut to 1000 first, and then 100000 cells allow 100000 / 1000 = 100 of the
  // 150 rows.
  const Table wide = table_of(im, "<Table>" + rows(150) + cols + "</Table>");
  EXPECT_EQ(wide.columns.size(), import::kMaxTableColumns);
  EXPECT_EQ(wide.rows.size(), 100u);
  // The same importer is used again, so its cell total is already spent. The second table loses
  // rows too, but the list below must still hold one warning of each kind, as a warning isn't
  // repeated.
  const Table next = table_of(im, "<Table>" + rows(3) + "<Column/></Table>");
  EXPECT_EQ(next.rows.size(), 1u) << "past the cells of all tables a table keeps one row";
  EXPECT_EQ(im.warnings, (std::vector<std::string>{"only the first 1000 columns of a table were imported",
                                                   "table rows past 100000 cells in all were left out"}));

  // Merges each cost the grid (here 502 by 199 cells): past 500 of them the rest stay single cells
  // with their text.
  Importer merging = importer();
  // Each "<Column/>" is 9 characters long, so the substring keeps 199 whole columns. With 502 rows
  // that is 99898 cells, just below the cell cap, so no row is lost and only the merge cap can
  // act. Rows 0 to 499 get their merge, and row 501 shows that a refused merge keeps its text.
  std::string merged;
  for (int r = 0; r < 502; ++r) merged += cell("0:" + std::to_string(r), "ColumnSpan='2'", "t");
  const Table many = table_of(merging, "<Table>" + rows(502) + cols.substr(0, 9 * 199) + merged + "</Table>");
  const auto regions = many.regions();
  ASSERT_EQ(regions.size(), 500u);
  EXPECT_EQ(regions.back().row, 499u);
  EXPECT_EQ(many.cells[501 * 199].text->text.get(), "t");
  EXPECT_EQ(merging.warnings, std::vector<std::string>{"some merged table cells were imported unmerged (too many merges)"});

  Importer deep = importer();
  std::string xml = "<Cell Name='0:0'/>";
  // Wraps from the inside out, one table more than the nesting limit, so exactly the innermost one
  // is too deep. The story must still pass its check and give a single warning.
  for (int i = 0; i < limits::MAX_NESTING + 1; ++i) {
    xml = "<Table><Row/><Column/><Cell Name='0:0'><ParagraphStyleRange><CharacterStyleRange>" + xml +
          "</CharacterStyleRange></ParagraphStyleRange></Cell></Table>";
  }
  const Story s = deep.story_with_para(StoryId{1}, element("<Story>" + xml + "</Story>"), ParaFormat{});
  EXPECT_TRUE(s.check());
  EXPECT_EQ(deep.warnings, std::vector<std::string>{"tables nested more than 64 deep were left out"});
}

TEST(IdmlTables, ComeBackFromAnExportedDocument) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 400, 600}, doc.layers.front().id, "Table:", ParaFormat{});
  ASSERT_TRUE(frame);
  Table t = Table::new_(ids::take(doc.next_id), 2, 3, 1, 1, 240);
  t.rows[1].height = 30;
  t.rows[1].mode = RowHeightMode::exactly;
  t.columns[2].width = 120;
  t.options.direction = attrs::TextDirection::rightToLeft;
  // The import gives every edge its own stroke, and counts of 0 a pattern that draws nothing.
  const CellStroke border{2, "[Black]", 0.5f, StrokeType::of(StrokeType::Kind::thickThin)};
  t.options.border = border;
  // One edge differs from the other three, so the borders can't come back right if the import
  // folds them or mixes up their order.
  t.options.borders = {border, border, border, CellStroke{0.5, "[Paper]", 1, {}}};
  t.options.row_strokes = AltStrokes{};
  t.options.space_before = 8;
  t.options.repeat_footer = false;
  // The two halves of each pattern differ in count and stroke or fill, and the two skip counts
  // differ as well, so swapping Start with End or first with last changes the result.
  t.options.alt_rows = AltFills{2, "[Black]", 0.3f, 1, "[Paper]", 1, 1, 0};
  t.options.column_strokes = AltStrokes{1, 2, CellStroke{}, CellStroke{0.25, "[Black]", 1, StrokeType::of(StrokeType::Kind::dotted)}, 0, 1};
  const ParaFormat para;
  // Each cell gets a text of its own, so a cell that comes back in the wrong place is noticed.
  for (std::size_t i = 0; i < t.cells.size(); ++i) t.cells[i].text = Story::with_text(StoryId{0}, "c" + std::to_string(i), para);
  // The four insets are all different to show a wrong order. The stroke is set together with its
  // defined and override flags, since the import sets both for an edge that has a stroke.
  Cell& c = t.cells[4];
  c.fill = "[Paper]";
  c.fill_tint = 0.5f;
  c.insets = {1, 2, 3, 4};
  c.vj = VerticalJustification::center;
  c.rotation = 90;
  c.strokes[2] = CellStroke{3, "[Black]", 1, {}};
  c.stroke_defined[2] = true;
  c.stroke_priorities[2] = 5;
  c.border_overrides[2] = true;
  std::uint64_t next = doc.next_id;
  // The merge draws on a counter of its own, which is then written back so that the document
  // doesn't give out the same ids again. It comes before the table is inserted, as t is what the
  // reopened table is compared with.
  ASSERT_TRUE(t.merge(CellRange{2, 0, 3, 1}, next));
  doc.next_id = next;
  Story* story = doc.story_mut(frame->second);
  story->insert_table(story->text.get().size(), t);
  ASSERT_TRUE(doc.check());

  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  // The texts of the cells live inside the table, so the frame's story must be the only one the
  // document lists.
  ASSERT_EQ(back->stories.size(), 1u);
  const Story& got = *back->stories.begin()->second;
  ASSERT_EQ(got.tables.size(), 1u);
  Table have = *got.tables.begin()->second;
  EXPECT_EQ(have.rows, t.rows);
  EXPECT_EQ(have.columns, t.columns);
  EXPECT_EQ(have.options, t.options);
  EXPECT_EQ(have.style, t.style);
  ASSERT_EQ(have.cells.size(), t.cells.size());
  EXPECT_EQ(have.regions(), t.regions());
  // Comparing field by field with the index printed tells which cell and setting was lost.
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    const Cell& w = t.cells[i];
    const Cell& h = have.cells[i];
    EXPECT_EQ(h.text->text.get(), w.text->text.get()) << i;
    EXPECT_EQ(h.fill, w.fill) << i;
    EXPECT_EQ(h.fill_tint, w.fill_tint) << i;
    EXPECT_EQ(h.insets, w.insets) << i;
    EXPECT_EQ(h.vj, w.vj) << i;
    EXPECT_EQ(h.rotation, w.rotation) << i;
    EXPECT_EQ(h.strokes, w.strokes) << i;
    EXPECT_EQ(h.stroke_priorities, w.stroke_priorities) << i;
    EXPECT_EQ(h.stroke_defined, w.stroke_defined) << i;
    EXPECT_EQ(h.border_overrides, w.border_overrides) << i;
  }
}


// A table as the Word import makes it: every cell gives each edge its own 0.5 point stroke, drawn over
// the table's 1 point border, without a stamp; one later edit stamps an edge two cells share. Reopened,
// each outside edge draws the same weight, and each edge two cells share is won by the same side.
TEST(IdmlTables, ReopenedTablesDrawTheSameEdges) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 400, 600}, doc.layers.front().id, "T", ParaFormat{});
  ASSERT_TRUE(frame);
  Table t = Table::new_(ids::take(doc.next_id), 3, 2, 0, 0, 200);
  // The test rests on the border being 1 point: with the cells' strokes at 0.5, the weight alone
  // tells which of the two is drawn.
  ASSERT_EQ(t.options.border.weight, 1);
  for (Cell& c : t.cells) {
    for (std::size_t e = 0; e < 4; ++e) {
      c.strokes[e] = CellStroke{0.5, "[Black]", 1, {}};
      c.stroke_defined[e] = true;
      c.border_overrides[e] = true;
    }
  }
  // The lower right cell's top edge set since, in 2 points, over the 0.5 of the cell above.
  t.cells[5].strokes[0].weight = 2;
  t.cells[5].stroke_priorities[0] = 1;
  // A cell that leaves its left edge to the table's border.
  t.cells[2].border_overrides[1] = false;
  // Cell 5 now has priority 1 on top against 0 for the bottom of cell 3 above it. Cell 2 still
  // holds its 0.5 stroke on the left but no longer draws it.
  Story* story = doc.story_mut(frame->second);
  story->insert_table(story->text.get().size(), t);
  ASSERT_TRUE(doc.check());

  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->stories.size(), 1u);
  const Story& got = *back->stories.begin()->second;
  ASSERT_EQ(got.tables.size(), 1u);
  const Table& have = *got.tables.begin()->second;
  ASSERT_EQ(have.cells.size(), t.cells.size());
  // On the outside an edge is drawn as the cell's own stroke where it overrides the border, else as
  // the border; between two cells the higher priority wins.
  const auto outside = [](const Table& x, std::size_t i, std::size_t e) {
    const Cell& c = x.cells[i];
    return c.border_overrides[e] ? c.strokes[e].weight : (x.options.borders[e] ? *x.options.borders[e] : x.options.border).weight;
  };
  constexpr std::size_t kCols = 2, kRows = 3;
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < kCols; ++c) {
      const std::size_t i = r * kCols + c;
      const bool out[4] = {r == 0, c == 0, r + 1 == kRows, c + 1 == kCols};
      for (std::size_t e = 0; e < 4; ++e) {
        // Strokes are compared on inner edges too, but the override flags only through the weight
        // drawn outside, so the import may store them differently.
        EXPECT_EQ(have.cells[i].strokes[e], t.cells[i].strokes[e]) << "cell " << i << " edge " << e;
        if (out[e]) {
          EXPECT_EQ(outside(have, i, e), outside(t, i, e)) << "cell " << i << " edge " << e;
        }
      }
      if (r + 1 < kRows) {
        const std::size_t below = i + kCols;
        // Compares which side is higher and not the numbers, which may change on the way. For
        // cells 3 and 5 the answer is less, for the other pairs equal, and a tie must stay a tie
        // or one side would start to win.
        const auto order = [&](const Table& x) {
          return x.cells[i].stroke_priorities[2] <=> x.cells[below].stroke_priorities[0];
        };
        EXPECT_EQ(order(have), order(t)) << "cells " << i << " and " << below;
      }
    }
  }
}
}  // namespace
}  // namespace qv::idml
