// The Table panel in the headless harness over commands that record their calls: the empty state
// outside a table, what it shows of a table's answer (fields, drop-down faces, selected buttons,
// ticked boxes, Move buttons enabled by the current cell's place), what each button, list entry and
// field sends, the status texts of refusals, and that the table is asked again only after a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/tables/styles.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/table.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/field_driver.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace table_panel_test {

// Panel hands this list to PanelRig. It holds each engine command that the expectations below
// name, table.get among them because the panel's whole content comes from that answer. A test for
// a new button or field needs its command listed here as well.
const std::vector<std::string> kCommands{
    "table.get",          "table.textCell",       "table.moveRow",        "table.moveColumn",
    "style.table.apply",  "style.cell.apply",     "style.table.create",   "style.cell.create",
    "table.insertRow",    "table.deleteRow",      "table.insertColumn",   "table.deleteColumn",
    "table.setRowHeight", "table.setColumnWidth", "table.distributeRows", "table.setCell",
    "table.merge",        "table.unmerge",        "table.insertRowBelow", "table.insertColumnRight",
    "table.options"};

// Three rows (the current one exactly 30 high), two columns, the current cell at row 1, column 0.
constexpr std::string_view kAnswer = R"({"story": 7, "table": 1, "anchor": 0,
  "rows": [{"height": 20, "mode": "atLeast", "kind": "body"}, {"height": 30, "mode": "exactly", "kind": "body"},
           {"height": 20, "mode": "atLeast", "kind": "body"}],
  "columns": [{"width": 100}, {"width": 120}],
  "range": {"r0": 1, "c0": 0, "r1": 1, "c1": 0},
  "cells": [{"row": 0, "col": 0, "insets": [9, 9, 9, 9], "vj": "bottom", "style": "Wrong"},
            {"row": 1, "col": 0, "insets": [1, 2, 3, 4], "vj": "center", "style": ""}],
  "options": {"direction": "leftToRight", "repeatHeader": false},
  "headerRows": 0, "footerRows": 0, "style": ""})";

// Takes the value without checking for an error, so the JSON built in a test has to be well
// formed.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Points as the horizontal unit let a bare "50" typed into the width field mean 50 points, and
// make a width read back as "100 pt". The single table style and single cell style give each style
// list one entry to pick, and leave the names "Table Style 1" and "Cell Style 1" free for the
// create buttons.
Document with_styles() {
  Document doc;
  doc.settings.horizontal_units = Unit::points;
  styles::TableStyle grid;
  grid.name = "Grid";
  styles::CellStyle head;
  head.name = "Head";
  doc.styles_mut().table = {grid};
  doc.styles_mut().cell = {head};
  return doc;
}

// One headless panel per instance, with the rig recording its commands. The constructor's order
// matters: answer() bumps the revision of the active document, so the document has to be added
// first. Naming table.get as a query keeps it out of sent(), which therefore lists only what a
// click or a commit caused, while asked() still counts the queries.
struct Panel : testing::PanelRig, testing::FieldDriver<Panel> {
  Panel() : PanelRig(kCommands) {
    body = [this](Context& c) { panels::table::show(app, c); };
    queries = {"table.get"};
    rec.session().add_document(DocState(with_styles(), std::nullopt));
    answer(parse(kAnswer));
  }
  // What "table.get" answers from now on, shown from the next change of the document.
  void answer(EngineResult<json::Value> result) {
    // The panel keeps its last answer until the document changes. Setting a new one without
    // raising the revision would leave a panel that has already drawn showing the old values.
    rec.answer("table.get", std::move(result));
    ++rec.session().active_doc()->revision;
  }
  std::size_t asked() const {
    // Counts over the recorded calls, so a test reads it before and after a step and compares the
    // two numbers.
    return static_cast<std::size_t>(
        std::count_if(rec.calls().begin(), rec.calls().end(), [](const auto& c) { return c.name == "table.get"; }));
  }
  using FieldDriver<Panel>::click;
  using FieldDriver<Panel>::type_into;
  using FieldDriver<Panel>::find;
  using FieldDriver<Panel>::click_at;
};

// Swaps the range object inside the text of kAnswer, leaving everything else as it was. The
// searched text must repeat the one in kAnswer to the byte: without a match find gives npos and
// replace throws std::out_of_range. The replacement may be incomplete, and callers leave out r1
// and c1 because the panel takes the current cell from r0 and c0.
std::string shown_answer_with(std::string_view range) {
  std::string a(kAnswer);
  const std::string from = R"({"r0": 1, "c0": 0, "r1": 1, "c1": 0})";
  a.replace(a.find(from), from.size(), range);
  return a;
}

TEST(TablePanel, EmptyStateOutsideATable) {
  Panel p;
  // Outside a table the query is refused, and that refusal is what selects the empty state. The
  // status text is set beforehand so that the test can tell an untouched line from one the panel
  // has cleared or overwritten.
  p.answer(std::unexpected(EngineError::bad_params("table.get", "the insertion point is not in a table")));
  p.app.ui_state.status = "kept";
  p.frame();
  // Compares the whole list of labels, so a caption left over from the full panel would fail here
  // too.
  EXPECT_EQ(p.labels(), std::vector<std::string>{"Place the insertion point in a table, or create one."});
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Create Table\u2026"));
  EXPECT_FALSE(p.h.find(WidgetRole::TextField, "tp_rows"));
  EXPECT_EQ(p.app.ui_state.status, "kept") << "a failed query says nothing";
  // Without a document too, and the engine is not asked.
  p.rec.session().close_document(0);
  // Read after the document is closed and before the next frame, so a query made by that frame
  // alone would show as a difference.
  const std::size_t before = p.asked();
  p.frame();
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Create Table\u2026"));
  EXPECT_EQ(p.asked(), before);
}

TEST(TablePanel, ShowsTheCurrentCell) {
  Panel p;
  p.frame();
  // The range points at row 1, column 0, so the height is that of the second row (30) and the
  // width that of the first column (100). The insets 1 to 4 come from the cell record with the
  // same row and column. The record listed first has insets of 9, bottom alignment and the style
  // "Wrong", so a panel that took the first record instead of matching the position would fail.
  const struct {
    const char* field;
    const char* text;
  } fields[] = {{"tp_rows", "3"},      {"tp_cols", "2"},      {"tp_rowh", "30 pt"},  {"tp_colw", "100 pt"},
                {"tp_inset0", "1 pt"}, {"tp_inset1", "2 pt"}, {"tp_inset2", "3 pt"}, {"tp_inset3", "4 pt"},
                {"tp_hdr", "0"},       {"tp_ftr", "0"}};
  for (const auto& f : fields) EXPECT_EQ(p.shown(f.field), f.text) << f.field;
  // The faces of the style and mode drop-downs.
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "[Basic Table]"));
  // An empty style name is shown as a built-in face: "[Basic Table]" for the table and "[None]"
  // for the cell.
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "[None]"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "Exactly"));
  const struct {
    WidgetRole role;
    const char* label;
    bool selected;
  } states[] = {{WidgetRole::Button, "Center", true},        {WidgetRole::Button, "Top", false},
                {WidgetRole::Button, "Left to Right", true}, {WidgetRole::Button, "Right to Left", false},
                {WidgetRole::Checkbox, "Alternating Row Fills", false},
                {WidgetRole::Checkbox, "Repeat Header Rows", false}};
  // The alternating fills box has no entry in the answer's options at all, and an absent option
  // counts as off. Each widget is asserted before its state is read, since a missing one has no
  // record to look into.
  for (const auto& s : states) {
    const auto w = p.h.find(s.role, s.label);
    ASSERT_TRUE(w) << s.label;
    EXPECT_EQ(w->state.selected, s.selected) << s.label;
  }
}

TEST(TablePanel, MoveButtonsFollowTheCell) {
  // With three rows and two columns, a button is enabled when there is a neighbour on that side.
  // At row 1, column 1 both row buttons work and so does left, but right does not, as column 1 is
  // the last. A range whose r0 is text and which lacks c0 is read as row 0, column 0, giving the
  // same buttons as the first case.
  const struct {
    const char* range;
    bool up, down, left, right;
  } cases[] = {{R"({"r0": 0, "c0": 0})", false, true, false, true},
               {R"({"r0": 1, "c0": 1})", true, true, true, false},
               {R"({"r0": 2, "c0": 0})", true, false, false, true},
               {R"({"r0": "x"})", false, true, false, true}};
  for (const auto& c : cases) {
    Panel p;
    p.answer(parse(shown_answer_with(c.range)));
    p.frame();
    const char* labels[] = {"Row \u2191", "Row \u2193", "Col \u2190", "Col \u2192"};
    const bool enabled[] = {c.up, c.down, c.left, c.right};
    for (int i = 0; i < 4; ++i) {
      const auto w = p.h.find(WidgetRole::Button, labels[i]);
      ASSERT_TRUE(w) << labels[i];
      EXPECT_EQ(w->state.enabled, enabled[i]) << c.range << " " << labels[i];
    }
  }
}

TEST(TablePanel, ButtonsRunTheirCommands) {
  // A null in the last column means the click sends nothing. The direction button already selected
  // stays silent, while Center, also selected, sends its value again. Col ← is left out because
  // the current cell is in column 0, where it is disabled. Keys in the expected text stand in
  // alphabetical order, and a new row has to follow that.
  const struct {
    WidgetRole role;
    const char* label;
    const char* sent;
  } cases[] = {
      {WidgetRole::Button, "Text", R"(table.textCell {})"},
      {WidgetRole::Button, "Row \u2191", R"(table.moveRow {"from":1,"to":0})"},
      {WidgetRole::Button, "Row \u2193", R"(table.moveRow {"from":1,"to":2})"},
      {WidgetRole::Button, "Col \u2192", R"(table.moveColumn {"from":0,"to":1})"},
      {WidgetRole::Button, "New Table Style", R"(style.table.create {"name":"Table Style 1"})"},
      {WidgetRole::Button, "New Cell Style", R"(style.cell.create {"fromSelection":true,"name":"Cell Style 1"})"},
      {WidgetRole::Button, "Distribute Rows Evenly", R"(table.distributeRows {})"},
      {WidgetRole::Button, "Top", R"(table.setCell {"vj":"top"})"},
      {WidgetRole::Button, "Center", R"(table.setCell {"vj":"center"})"},
      {WidgetRole::Button, "Justify", R"(table.setCell {"vj":"justify"})"},
      {WidgetRole::Button, "Merge Cells", R"(table.merge {})"},
      {WidgetRole::Button, "Unmerge", R"(table.unmerge {})"},
      {WidgetRole::Button, "Insert Row", R"(table.insertRowBelow {})"},
      {WidgetRole::Button, "Insert Column", R"(table.insertColumnRight {})"},
      {WidgetRole::Button, "Delete Row", R"(table.deleteRow {})"},
      {WidgetRole::Button, "Delete Column", R"(table.deleteColumn {})"},
      {WidgetRole::Button, "Left to Right", nullptr},
      {WidgetRole::Button, "Right to Left", R"(table.options {"direction":"rightToLeft"})"},
      {WidgetRole::Checkbox, "Alternating Row Fills",
       R"(table.options {"altRows":{"first":1,"firstColor":"[Black]","firstTint":0.1,"next":1,"nextColor":"[None]"}})"},
      {WidgetRole::Checkbox, "Repeat Header Rows", R"(table.options {"repeatHeader":true})"},
  };
  for (const auto& c : cases) {
    // A fresh panel for each case keeps one click's recorded commands and widget state out of the
    // next.
    Panel p;
    p.frame();
    ASSERT_TRUE(p.click(c.role, c.label));
    // Compares the complete list, so a button that sent its command twice, or a second command
    // with it, would fail.
    EXPECT_EQ(p.sent(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.label;
  }
}

TEST(TablePanel, ListsApplyAndSetTheMode) {
  // Applying a style names the story and table explicitly, while the height mode is sent alone.
  // Picking the mode already in force is still sent, unlike the direction button.
  const struct {
    const char* face;
    const char* entry;
    const char* sent;
  } cases[] = {{"[Basic Table]", "Grid", R"(style.table.apply {"name":"Grid","story":7,"table":1})"},
               {"[None]", "Head", R"(style.cell.apply {"name":"Head","story":7,"table":1})"},
               {"Exactly", "Exactly", R"(table.setRowHeight {"mode":"exactly"})"},
               {"Exactly", "At Least", R"(table.setRowHeight {"mode":"atLeast"})"}};
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.face));
    // The entries exist as menu items only once the face has been clicked open, so the lookup
    // comes after that click. An entry is clicked by position because its text can equal that of
    // the face, as "Exactly" does.
    const auto entry = p.h.find(WidgetRole::MenuItem, c.entry);
    ASSERT_TRUE(entry) << c.entry;
    p.click_at(entry->rect.center());
    p.frame();
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.entry;
  }
}

TEST(TablePanel, FieldsSendWhatTheyCommit) {
  // Row and column counts are rounded, raised to at least 1 and compared with the present number;
  // the difference becomes an insert or a delete at the end. From 3 rows, "0" becomes 1 and
  // deletes rows 1 to 2, "5.5" becomes 6 and inserts 3 below row 2, and "3.4" becomes 3 and sends
  // nothing. Header and footer counts are cut instead, so "2.9" gives 2; they stop at 0 but have
  // no upper limit from the table's size, as 150 shows. Lengths accept units, "1in" being 72
  // points, and text that is no number sends nothing.
  const struct {
    const char* field;
    const char* typed;
    const char* sent;  // none: nothing
  } cases[] = {
      {"tp_rows", "0", R"(table.deleteRow {"rows":[1,2],"story":7,"table":1})"},
      {"tp_rows", "-4", R"(table.deleteRow {"rows":[1,2],"story":7,"table":1})"},
      {"tp_rows", "2.4", R"(table.deleteRow {"rows":[2,2],"story":7,"table":1})"},
      {"tp_rows", "5.5", R"(table.insertRow {"count":3,"rows":[2,2],"story":7,"table":1,"where":"below"})"},
      {"tp_rows", "3", nullptr},
      {"tp_rows", "3.4", nullptr},
      {"tp_cols", "4", R"(table.insertColumn {"cols":[1,1],"count":2,"story":7,"table":1,"where":"right"})"},
      {"tp_cols", "1", R"(table.deleteColumn {"cols":[1,1],"story":7,"table":1})"},
      {"tp_rowh", "1in", R"(table.setRowHeight {"height":72.0})"},
      {"tp_rowh", "", nullptr},
      {"tp_rowh", "abc", nullptr},
      {"tp_colw", "50", R"(table.setColumnWidth {"width":50.0})"},
      {"tp_inset2", "6", R"(table.setCell {"insets":[1.0,2.0,6.0,4.0]})"},
      {"tp_inset0", "-3", R"(table.setCell {"insets":[0.0,2.0,3.0,4.0]})"},
      {"tp_hdr", "2.9", R"(table.options {"headerRows":2})"},
      {"tp_hdr", "-1", R"(table.options {"headerRows":0})"},
      {"tp_ftr", "150", R"(table.options {"footerRows":150})"},
  };
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    // A single inset is sent as the full set of four, the other three taken from the shown cell:
    // typing 6 into the third field turns 1, 2, 3, 4 into 1, 2, 6, 4.
    p.type_into(c.field, c.typed);
    EXPECT_EQ(p.sent(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{})
        << c.field << " " << c.typed;
  }
}

// A cell record without insets falls back to 4 points on each side, both in what the fields show
// and in the three values sent along with an edited one. A header count of 3 makes the typed -1 a
// real change to 0.
TEST(TablePanel, InsetsWithoutARecordAndNegativeHeaders) {
  Panel p;
  std::string a(kAnswer);
  // The text includes the trailing comma and blank, so the record stays valid JSON once it is
  // erased. The other record has different numbers, which makes this match the current cell's.
  const std::string from = R"("insets": [1, 2, 3, 4], )";
  a.erase(a.find(from), from.size());
  const std::string header = R"("headerRows": 0)";
  a.replace(a.find(header), header.size(), R"("headerRows": 3)");
  p.answer(parse(a));
  p.frame();
  EXPECT_EQ(p.shown("tp_inset1"), "4 pt");
  p.type_into("tp_inset1", "7");
  p.type_into("tp_hdr", "-1");
  // sent() is read just once, after both edits, so it also pins their order.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(table.setCell {"insets":[4.0,7.0,4.0,4.0]})",
                                                R"(table.options {"headerRows":0})"}));
}

TEST(TablePanel, RefusalsInTheStatusLine) {
  // The prefix depends on the button: distributing and moving rows report under "Table: ", while
  // Text shows the engine's message as it is.
  const struct {
    const char* command;
    const char* label;
    const char* status;
  } cases[] = {{"table.distributeRows", "Distribute Rows Evenly",
                "Table: invalid parameters for `table.distributeRows`: unmerge cells that span rows first"},
               {"table.moveRow", "Row \u2193", "Table: invalid parameters for `table.moveRow`: unmerge cells that span rows first"},
               {"table.textCell", "Text", "invalid parameters for `table.textCell`: unmerge cells that span rows first"}};
  for (const auto& c : cases) {
    Panel p;
    // Goes to the recorder directly, not through Panel::answer, since this is the reply to a click
    // and no cached query has to be renewed.
    p.rec.answer(c.command, std::unexpected(EngineError::bad_params(c.command, "unmerge cells that span rows first")));
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.label));
    EXPECT_EQ(p.app.ui_state.status, c.status);
  }
  // Graphic… without a file picker: the window's path field asks for the file.
  Panel p;
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Graphic\u2026"));
  // The pending action holds the command that is to run once a path is given, so checking its name
  // shows that the request is for a graphic cell. Asserted first because the next line looks
  // inside it.
  ASSERT_TRUE(p.app.file_picking.path_picker_action);
  EXPECT_EQ(p.app.file_picking.path_picker_action->command, "app.graphicCell");
}

TEST(TablePanel, AsksAgainOnlyAfterAChange) {
  Panel p;
  p.frame();
  const std::size_t first = p.asked();
  // The constructor has already set an answer and raised the revision, yet that costs no query of
  // its own: the first frame asks once.
  EXPECT_EQ(first, 1u);
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_EQ(p.asked(), first) << "nothing changed";
  // A change of the selection and one of the document each ask again, and show the new answer.
  p.rec.session().active_doc()->raise_selection_revision();
  // The selection has its own revision, apart from the document's. A panel that watched only the
  // latter would go on showing the old cell after the insertion point moved.
  p.frame();
  EXPECT_EQ(p.asked(), first + 1);
  // Moves the current cell to row 0, column 1, where the width is 120 and the height 20. Both
  // differ from the first answer's 100 and 30, so stale fields would be noticed.
  p.answer(parse(shown_answer_with(R"({"r0": 0, "c0": 1})")));
  p.frame();
  EXPECT_EQ(p.asked(), first + 2);
  EXPECT_EQ(p.shown("tp_colw"), "120 pt");
  EXPECT_EQ(p.shown("tp_rowh"), "20 pt");
}

}  // namespace table_panel_test
}  // namespace qv::ui
