// The table commands' shared layer (records, availability, targets, the selection after a change, the
// cell under a point) and the commands that make, convert, delete and report tables, run through
// Session::execute on the text fixture document; random runs with undo and redo; the extremes; and
// real material: distro-info's debian.csv read by python3's csv module and exported by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/tests/composed_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"
#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/registry.hpp"
#include "engine/table/commands.hpp"
#include "engine/text/commands.hpp"
#include "format/table.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "text_document.hpp"
#include "text_fixture.hpp"

namespace qv::table_tests {

using test::js;

constexpr std::string_view M = "\xEE\x80\x89";    // a table's mark
constexpr std::string_view FN = "\xEE\x80\x8A";   // a footnote's marker
constexpr std::string_view ANC = "\xEE\x80\x8B";  // a text anchor's marker

std::span<const CommandSpec> table_registry() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out = cmd::text::specs();
    for (CommandSpec& s : cmd::edit::specs()) out.push_back(std::move(s));
    for (CommandSpec& s : cmd::table::specs()) out.push_back(std::move(s));
    return out;
  }();
  return specs;
}

// The text fixture document, story 1 holding `text` (the default "Hello world" when none is given).
std::unique_ptr<Session> table_session(std::optional<std::string_view> text = std::nullopt) {
  Document doc = test::text_document();
  if (text) {
    Story& s = *doc.story_mut(StoryId{1});
    s.replace(0, s.text.size(), *text);
  }
  auto s = std::make_unique<Session>(table_registry());
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

std::string table_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

void caret(Session& s, std::uint64_t story, std::uint64_t anchor, std::uint64_t focus,
           std::optional<CellAddr> cell = std::nullopt, std::optional<ItemId> frame = ItemId{10}) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{story}, anchor, focus, frame, cell};
}

const Story& story_of(const Session& s, std::uint64_t id = 1) { return *s.active_doc()->document->story(StoryId{id}); }

const Table& table_of(const Session& s, std::uint64_t key, std::uint64_t story = 1) {
  return *story_of(s, story).tables.at(key);
}

// The cell texts of a table, row by row.
std::vector<std::vector<std::string>> grid(const Table& t) {
  std::vector<std::vector<std::string>> out(t.rows.size());
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) out[r].push_back(t.cells[r * t.columns.size() + c].text->text);
  }
  return out;
}

using Grid = std::vector<std::vector<std::string>>;

std::string shell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// ---- The records ----

TEST(TableSpecs, FortyOneRecordsInOrder) {
  enum Avail { doc, text, table, cell, any };
  struct Row {
    std::string_view name, label;
    std::optional<std::string_view> shortcut;
    std::vector<std::string_view> menu;
    Avail avail;
    bool recorded, undoable, built;
  };
  const std::vector<std::string_view> t{"Table"};
  const std::vector<Row> rows = {
      {"style.cell.create", "New Cell Style…", {}, {}, doc, true, true, true},
      {"style.cell.apply", "Apply Cell Style", {}, {}, table, true, true, true},
      {"style.cell.edit", "Cell Style Options…", {}, {}, doc, true, true, true},
      {"style.table.create", "New Table Style…", {}, {}, doc, true, true, true},
      {"style.table.apply", "Apply Table Style", {}, {}, table, true, true, true},
      {"style.table.edit", "Table Style Options…", {}, {}, doc, true, true, true},
      {"table.insert", "Create Table", "Cmd+Alt+Shift+T", {}, text, true, true, true},
      {"table.convertFromText", "Convert Text to Table", {}, t, text, true, true, true},
      {"table.convertToText", "Convert Table to Text", {}, t, table, true, true, true},
      {"table.insertRow", "Insert Row", {}, {}, table, true, true, true},
      {"table.insertRowAbove", "Insert Row Above", {}, {"Table", "Insert"}, table, true, true, true},
      {"table.insertRowBelow", "Insert Row Below", {}, {"Table", "Insert"}, table, true, true, true},
      {"table.insertColumn", "Insert Column", {}, {}, table, true, true, true},
      {"table.insertColumnLeft", "Insert Column Left", {}, {"Table", "Insert"}, table, true, true, true},
      {"table.insertColumnRight", "Insert Column Right", {}, {"Table", "Insert"}, table, true, true, true},
      {"table.deleteRow", "Delete Row", {}, {"Table", "Delete"}, table, true, true, true},
      {"table.deleteColumn", "Delete Column", {}, {"Table", "Delete"}, table, true, true, true},
      {"table.delete", "Delete Table", {}, {"Table", "Delete"}, table, true, true, true},
      {"table.merge", "Merge Cells", {}, t, table, true, true, true},
      {"table.dropCells", "Drag Rows or Columns", {}, {}, doc, true, true, true},
      {"table.placeGraphic", "Convert Cell to Graphic Cell", {}, {"Table", "Convert Cell Type"}, table, true, true,
       true},
      {"table.textCell", "Convert Cell to Text Cell", {}, {"Table", "Convert Cell Type"}, table, true, true, true},
      {"table.moveRow", "Move Row", {}, {}, table, true, true, true},
      {"table.moveColumn", "Move Column", {}, {}, table, true, true, true},
      {"table.sortRows", "Sort", {}, t, table, true, true, true},
      {"table.unmerge", "Unmerge Cells", {}, t, table, true, true, true},
      {"table.splitHorizontally", "Split Cell Horizontally", {}, t, table, true, true, true},
      {"table.splitVertically", "Split Cell Vertically", {}, t, table, true, true, true},
      {"table.setCell", "Cell Options", {}, {}, table, true, true, true},
      {"table.setRowHeight", "Row Height", {}, {}, table, true, true, true},
      {"table.setColumnWidth", "Column Width", {}, {}, table, true, true, true},
      {"table.distributeColumns", "Distribute Columns Evenly", {}, t, table, true, true, true},
      {"table.distributeRows", "Distribute Rows Evenly", {}, t, table, true, true, true},
      {"table.options", "Table Options", {}, {}, table, true, true, true},
      {"table.select", "Select Cells", {}, {}, any, true, false, true},
      {"table.selectTable", "Select Table", {}, {"Table", "Select"}, table, true, false, true},
      {"table.selectRow", "Select Row", {}, {"Table", "Select"}, table, true, false, true},
      {"table.selectColumn", "Select Column", {}, {"Table", "Select"}, table, true, false, true},
      {"table.nextCell", "Next Cell", {}, {}, cell, true, true, true},
      {"table.prevCell", "Previous Cell", {}, {}, cell, true, true, true},
      {"table.get", "Get Table", {}, {}, any, false, false, true},
  };
  const std::vector<CommandSpec> specs = cmd::table::specs();
  ASSERT_EQ(specs.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const CommandSpec& s = specs[i];
    EXPECT_EQ(s.name, r.name) << i;
    EXPECT_EQ(s.label, r.label) << r.name;
    EXPECT_EQ(s.shortcut, r.shortcut) << r.name;
    EXPECT_EQ(s.menu, r.menu) << r.name;
    EXPECT_EQ(s.recorded, r.recorded) << r.name;
    EXPECT_EQ(s.undoable, r.undoable) << r.name;
    if (!r.built) {
      EXPECT_EQ(s.enabled, &not_available_yet) << r.name;
      continue;
    }
    const Check want = r.avail == doc     ? Check(&checks::has_doc)
                       : r.avail == text  ? Check(&checks::has_text)
                       : r.avail == table ? Check(&cmd::table::in_table)
                       : r.avail == cell  ? Check(&cmd::table::in_cell)
                                          : Check(&cmd::table::in_table_or_ids);
    EXPECT_EQ(s.enabled, want) << r.name;
  }
  EXPECT_EQ(specs[6].params,
            "{rows?: body rows (4), cols? (4), headerRows? (0), footerRows? (0), width?} — at the text insertion point");
  EXPECT_EQ(specs[40].params, "{story?, table?} → rows, columns, cells (text, spans, fill), options");
}

// ---- Availability and targets ----

// Story 1 "Hello world" with table 7 (3 × 4) after it and table 9 (2 × 2) after that; story 2 holds
// table 8 (6 × 2) and table 10 (1 × 1). Keys name tables in the whole document, so none repeats.
std::unique_ptr<Session> targets_session() {
  auto s = table_session();
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_table(one.text.size(), Table::new_(7, 3, 4, 0, 0, 100));
  one.insert_table(one.text.size(), Table::new_(9, 2, 2, 0, 0, 100));
  Story& two = *doc.story_mut(StoryId{2});
  two.insert_table(two.text.size(), Table::new_(8, 6, 2, 0, 0, 100));
  two.insert_table(two.text.size(), Table::new_(10, 1, 1, 0, 0, 100));
  EXPECT_TRUE(doc.check());
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  return s;
}

TEST(TableTarget, AvailabilityChecks) {
  auto s = targets_session();
  const std::size_t mark7 = *story_of(*s).table_anchor(7);
  struct Case {
    std::string_view what;
    std::function<void(Session&)> select;
    std::string_view in_table, in_cell;
  };
  const Case cases[] = {
      {"caret in text", [](Session& t) { caret(t, 1, 3, 3); }, "place the insertion point in a table",
       "not in a table cell"},
      {"caret on the mark", [&](Session& t) { caret(t, 1, 0, mark7); }, "", "not in a table cell"},
      {"caret in a cell", [](Session& t) { caret(t, 1, 0, 0, CellAddr{7, 1, 1}); }, "", ""},
      {"caret in a footnote", [](Session& t) { caret(t, 1, 0, 0, CellAddr::footnote(1)); },
       "place the insertion point in a table", "not in a table cell"},
      {"cells", [](Session& t) { t.active_doc()->selection.cells = TableSel{StoryId{1}, 7, {}}; }, "",
       "not in a table cell"},
      {"items", [](Session& t) { t.active_doc()->selection = Selection{{ItemId{10}}}; },
       "place the insertion point in a table", "not in a table cell"},
      {"caret in a missing story", [](Session& t) { caret(t, 77, 0, 0); }, "place the insertion point in a table",
       "not in a table cell"},
  };
  for (const Case& c : cases) {
    s->active_doc()->selection = Selection{};
    c.select(*s);
    const auto text = [](const CheckResult& r) { return r ? std::string() : r.error(); };
    EXPECT_EQ(text(cmd::table::in_table(*s)), c.in_table) << c.what;
    EXPECT_EQ(text(cmd::table::in_cell(*s)), c.in_cell) << c.what;
    EXPECT_TRUE(cmd::table::in_table_or_ids(*s)) << c.what;
  }
  Session empty(table_registry());
  EXPECT_EQ(cmd::table::in_table(empty).error(), "no document open");
  EXPECT_EQ(cmd::table::in_cell(empty).error(), "no document open");
  EXPECT_EQ(cmd::table::in_table_or_ids(empty).error(), "no document open");
  EXPECT_EQ(cmd::table::target(empty, js("{}"), "table.get").error().message(), "no active document");
}

TEST(TableTarget, NarrowingAndErrors) {
  auto s = targets_session();
  const std::size_t mark7 = *story_of(*s).table_anchor(7);
  enum Sel { none, text, cell, cells01, items };
  struct Case {
    Sel sel;
    std::string_view params;
    std::string_view expect;  // "story table r0 c0 r1 c1" or the error
  };
  const Case cases[] = {
      {cell, "{}", "1 7 1 2 1 2"},
      {cell, R"({"story": 2})", "1 7 1 2 1 2"},  // story alone is ignored
      {text, "{}", "1 7 0 0 2 3"},               // caret on the mark's paragraph: the whole table
      {none, R"({"table": 9})", "1 9 0 0 1 1"},    // the story holding the key
      {none, R"({"table": 10})", "2 10 0 0 0 0"},  // found past story 1
      {none, R"({"table": 10, "story": 2})", "2 10 0 0 0 0"},
      {none, R"({"table": 9, "story": 2})", "invalid parameters for `t.x`: no table 9"},
      {none, R"({"table": 8, "row": 4})", "2 8 4 0 4 1"},
      {cells01, R"({"rows": [5, 2]})", "invalid parameters for `t.x`: cell range out of bounds (3×4 table)"},
      {none, R"({"table": 8, "rows": [5, 2]})", "2 8 2 0 5 1"},
      {none, R"({"table": 8, "rows": [3, -1]})", "2 8 3 0 3 1"},
      {cells01, R"({"rows": [], "row": 2})", "1 7 0 0 1 3"},
      {cells01, R"({"rows": ["1"], "row": 2})", "1 7 0 0 1 3"},
      {cells01, R"({"rows": "1", "row": 2})", "1 7 2 0 2 3"},
      {cells01, R"({"cols": [3, 1, 0]})", "1 7 0 1 1 3"},
      {cells01, R"({"col": 1.0, "row": -1})", "1 7 0 0 1 3"},
      {cells01, R"({"table": "7", "row": 2})", "1 7 2 0 2 3"},
      {text, R"({"row": 3})", "invalid parameters for `t.x`: cell range out of bounds (3×4 table)"},
      {text, R"({"col": 4294967296})", "invalid parameters for `t.x`: cell range out of bounds (3×4 table)"},
      {none, R"({"table": 99})", "invalid parameters for `t.x`: no table 99"},
      {none, R"({"table": 18446744073709551615})", "invalid parameters for `t.x`: no table 18446744073709551615"},
      {none, R"({"table": 7, "story": 2})", "invalid parameters for `t.x`: no table 7"},
      {none, "{}", "invalid parameters for `t.x`: place the insertion point in a table"},
      {items, "{}", "invalid parameters for `t.x`: place the insertion point in a table"},
      {items, "[1, 2]", "invalid parameters for `t.x`: place the insertion point in a table"},
  };
  for (const Case& c : cases) {
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    switch (c.sel) {
      case none: break;
      case text: caret(*s, 1, mark7, mark7); break;
      case cell: caret(*s, 1, 0, 0, CellAddr{7, 1, 2}); break;
      case cells01: d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 1, 3}}; break;
      case items: d.selection.items = {ItemId{10}}; break;
    }
    const EngineResult<cmd::table::TableTarget> t = cmd::table::target(*s, js(c.params), "t.x");
    const std::string got =
        t ? std::to_string(t->story.value) + " " + std::to_string(t->table) + " " + std::to_string(t->range.r0) + " " +
                std::to_string(t->range.c0) + " " + std::to_string(t->range.r1) + " " + std::to_string(t->range.c1)
          : t.error().message();
    EXPECT_EQ(got, c.expect) << c.params;
  }
  // A caret in text that anchors no table, and one in a footnote.
  caret(*s, 1, 2, 2);
  EXPECT_EQ(cmd::table::target(*s, js("{}"), "t.x").error().message(),
            "invalid parameters for `t.x`: the insertion point is not in a table");
  caret(*s, 1, 0, 0, CellAddr::footnote(1));
  EXPECT_EQ(cmd::table::target(*s, js("{}"), "t.x").error().message(),
            "invalid parameters for `t.x`: the insertion point is not in a table");
}

TEST(TableTarget, ClampSelectionAfterRemovals) {
  Document doc = test::text_document();
  Story& one = *doc.story_mut(StoryId{1});
  Table t = Table::new_(7, 2, 2, 0, 0, 100);
  t.cells[0].text = Story::with_text(StoryId{}, "h\xC3\xA9llo", ParaFormat{});  // "héllo", é two bytes
  t.cells[0].col_span = 2;                                                     // (0, 0) covers (0, 1)
  one.insert_table(11, std::move(t));
  const std::size_t mark = *one.table_anchor(7);
  ASSERT_TRUE(doc.check());
  struct Case {
    std::string_view what;
    Selection before;
    std::optional<TableSel> cells;
    std::optional<TextSel> text;
  };
  const StoryId s1{1};
  const auto with_cells = [](TableSel c) {
    Selection s;
    s.cells = c;
    return s;
  };
  const auto with_text = [](TextSel text) {
    Selection s;
    s.text = text;
    return s;
  };
  const Case cases[] = {
      {"cells past the table are lowered and ordered", with_cells({s1, 7, CellRange{5, 3, 0, 0}}),
       TableSel{s1, 7, CellRange{0, 0, 1, 1}}, {}},
      {"cells of a table that is gone", with_cells({s1, 8, CellRange{0, 0, 0, 0}}), {}, {}},
      {"cells of a story that is gone", with_cells({StoryId{99}, 7, CellRange{0, 0, 0, 0}}), {}, {}},
      {"caret past the grid moves to the owner, offsets on characters",
       with_text({s1, 3, 99, ItemId{10}, CellAddr{7, 0, 9}}), {}, TextSel{s1, 3, 6, ItemId{10}, CellAddr{7, 0, 0}}},
      {"caret in a row past the grid goes to the last row",
       with_text({s1, 3, 3, ItemId{10}, CellAddr{7, 2, 0}}), {}, TextSel{s1, 0, 0, ItemId{10}, CellAddr{7, 1, 0}}},
      {"caret inside a character", with_text({s1, 2, 2, {}, CellAddr{7, 0, 1}}), {}, TextSel{s1, 1, 1, {}, CellAddr{7, 0, 0}}},
      {"caret in a table that is gone falls back to the text",
       with_text({s1, 40, 2, ItemId{10}, CellAddr{8, 0, 0}}), {},
       TextSel{s1, mark + 4, mark + 4, ItemId{10}, std::nullopt}},
      {"caret in a story that is gone", with_text({StoryId{99}, 5, 5, {}, CellAddr{7, 0, 0}}), {},
       TextSel{StoryId{99}, 0, 0, {}, std::nullopt}},
      {"caret in a footnote stays", with_text({s1, 5, 5, {}, CellAddr::footnote(3)}), {},
       TextSel{s1, 5, 5, {}, CellAddr::footnote(3)}},
      {"caret in text stays", with_text({s1, 50, 50, {}, {}}), {}, TextSel{s1, 50, 50, {}, {}}},
  };
  for (const Case& c : cases) {
    Selection sel = c.before;
    cmd::table::clamp_selection(doc, sel);
    EXPECT_EQ(sel.cells, c.cells) << c.what;
    EXPECT_EQ(sel.text, c.text) << c.what;
  }
}

// The frame every later table command changes its table in: the change gets the working copy's table
// and its result is the answer; afterwards the selection is clamped to what is left. A change that
// fails, or a story or table missing from the working copy, leaves document and selection alone.
TEST(TableTarget, EditTableRunsTheChangeInOneEdit) {
  auto s = targets_session();
  DocState& d = *s->active_doc();
  const auto shrink = [](Table& t, const cmd::table::TableTarget& at) -> EngineResult<json::Value> {
    t.rows.pop_back();  // the last row goes, as a row deletion would take it
    t.cells.resize(t.rows.size() * t.columns.size());
    return json::Value(static_cast<std::uint64_t>(at.range.r1));
  };
  d.selection = Selection{};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{1, 1, 2, 3}};
  const DocPtr before = d.document;
  const cmd::table::TableTarget target = cmd::table::target(*s, js("{}"), "t.x").value();
  const EngineResult<json::Value> done = cmd::table::edit_table(*s, target, "t.x", shrink);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(*done, json::Value(2));
  EXPECT_EQ(table_of(*s, 7).rows.size(), 2u);
  EXPECT_EQ(before->story(StoryId{1})->tables.at(7)->rows.size(), 3u) << "the document before is untouched";
  EXPECT_EQ(d.selection.cells, (TableSel{StoryId{1}, 7, CellRange{1, 1, 1, 3}})) << "clamped to the rows left";
  EXPECT_TRUE(d.document->check());

  const DocPtr changed = d.document;
  const Selection kept = d.selection;
  const auto refuse = [](Table& t, const cmd::table::TableTarget&) -> EngineResult<json::Value> {
    t.rows.clear();  // a change that fails after touching the table changes nothing
    return std::unexpected(EngineError::bad_params("t.x", "refused"));
  };
  struct Case {
    cmd::table::TableTarget target;
    const cmd::table::TableChange* change;
    std::string_view error;
  };
  const cmd::table::TableChange refusing = refuse, shrinking = shrink;
  const Case cases[] = {
      {target, &refusing, "invalid parameters for `t.x`: refused"},
      {cmd::table::TableTarget{{}, StoryId{77}, 7}, &shrinking, "invalid parameters for `t.x`: no story"},
      {cmd::table::TableTarget{{}, StoryId{2}, 7}, &shrinking, "invalid parameters for `t.x`: no table"},
  };
  for (const Case& c : cases) {
    const EngineResult<json::Value> r = cmd::table::edit_table(*s, c.target, "t.x", *c.change);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(d.document, changed) << c.error;
    EXPECT_EQ(d.selection, kept) << c.error;
  }
}

// Composition does not place tables yet: the cell lookup is shown on a frame composed by hand, and
// the session's path on the real composition.
TEST(TableTarget, CellAtOnAComposedFrame) {
  compose::ComposedStory composed = *compose::test::one_line_text(10);
  composed.frames[0].frame = ItemId{10};
  compose::table::TableFrag frag;
  frag.table = 7;
  frag.bounds = {0, 50, 60, 90};
  for (std::uint64_t r = 0; r < 2; ++r) {
    for (std::uint64_t c = 0; c < 2; ++c) {
      compose::table::PlacedCell cell;
      cell.row = r;
      cell.col = c;
      cell.rect = {30.0 * c, 50 + 20.0 * r, 30.0 * (c + 1), 70 + 20.0 * r};
      frag.cells.push_back(cell);
    }
  }
  frag.cells.edit()[3].col = 0;  // a cell of a merged pair reports its owner's address as placed
  composed.frames[0].tables = {frag};
  struct Case {
    Point at;
    std::optional<CellAddr> want;
  };
  const Case cases[] = {
      {{1, 51}, CellAddr{7, 0, 0}}, {{30, 60}, CellAddr{7, 0, 1}},  // a shared edge is the right-hand cell's
      {{59.9, 89.9}, CellAddr{7, 1, 0}}, {{60, 60}, std::nullopt},  // the right edge is outside
      {{10, 40}, std::nullopt},                                     // the text above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::table::cell_in(composed, ItemId{10}, c.at), c.want) << c.at.x << "," << c.at.y;
  }
  EXPECT_EQ(cmd::table::cell_in(composed, ItemId{11}, {1, 51}), std::nullopt);  // another frame

  auto s = table_session();
  EXPECT_FALSE(cmd::table::cell_at(*s, ItemId{10}, 105, 105));  // text, no table
  EXPECT_FALSE(cmd::table::cell_at(*s, ItemId{41}, 430, 260));  // not a text frame
  EXPECT_FALSE(cmd::table::cell_at(*s, ItemId{999}, 0, 0));
  EXPECT_FALSE(cmd::table::cell_at(*s, ItemId{22}, 1e308, -1e308));
}

// ---- table.insert ----

TEST(TableInsert, ParameterClamps) {
  struct Case {
    std::string_view params;
    std::size_t header, body, footer, cols;
    double column;  // width of each column
  };
  // Story 2 runs in frame 22, 200 pt wide.
  const Case cases[] = {
      {"{}", 0, 4, 0, 4, 50},
      {R"({"rows": 0, "cols": 900})", 0, 1, 0, 200, 3},
      {R"({"rows": -3})", 0, 4, 0, 4, 50},
      {R"({"columns": 6})", 0, 4, 0, 6, 200.0 / 6},
      {R"({"cols": 2, "columns": 6})", 0, 4, 0, 2, 100},
      {R"({"rows": 2.5, "cols": "3", "headerRows": -1})", 0, 4, 0, 4, 50},
      {R"({"rows": 600, "headerRows": 500, "footerRows": 2})", 100, 500, 2, 4, 50},
      {R"({"width": 400, "cols": 8})", 0, 4, 0, 8, 50},
      {R"({"width": -50})", 0, 4, 0, 4, 3},
      {R"({"width": 1e308})", 0, 4, 0, 4, 10000},
      {R"({"width": "wide"})", 0, 4, 0, 4, 50},
      {"[]", 0, 4, 0, 4, 50},
  };
  for (const Case& c : cases) {
    auto s = table_session();
    caret(*s, 2, 0, 0, std::nullopt, ItemId{22});
    ASSERT_EQ(table_run(*s, "table.insert", c.params), R"({"story":2,"table":1001})") << c.params;
    const Table& t = table_of(*s, 1001, 2);
    std::size_t kinds[3] = {};
    for (const Row& r : t.rows) ++kinds[static_cast<int>(r.kind)];
    EXPECT_EQ(kinds[0], c.header) << c.params;
    EXPECT_EQ(kinds[1], c.body) << c.params;
    EXPECT_EQ(kinds[2], c.footer) << c.params;
    ASSERT_EQ(t.columns.size(), c.cols) << c.params;
    EXPECT_NEAR(t.columns[0].width, c.column, 1e-9) << c.params;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.params;
  }
  // A story in no frame: 300 pt.
  auto s = table_session();
  Document doc = *s->active_doc()->document;
  doc.stories.insert_or_assign(StoryId{7}, share(Story::with_text(StoryId{7}, "free", ParaFormat{})));
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  caret(*s, 7, 4, 4, std::nullopt, std::nullopt);
  ASSERT_EQ(table_run(*s, "table.insert", "{}"), R"({"story":7,"table":1001})");
  EXPECT_EQ(table_of(*s, 1001, 7).columns[0].width, 75);
}

TEST(TableInsert, CaretSplitsAndSelection) {
  struct Case {
    std::string_view text;
    std::uint64_t anchor, focus;
    std::string expect;
  };
  const std::string m(M);
  const Case cases[] = {
      {"Hello world", 5, 5, "Hello\n" + m + "\n world"},
      {"Hello world", 0, 0, m + "\nHello world"},
      {"Hello world", 11, 11, "Hello world\n" + m + "\n"},
      {"Hello world", 5, 0, m + "\n world"},  // the selected text goes
      {"ab\ncd", 3, 3, "ab\n" + m + "\ncd"},
      {"ab\ncd", 2, 2, "ab\n" + m + "\ncd"},
      {"ab\ncd", 99, 99, "ab\ncd\n" + m + "\n"},
  };
  for (const Case& c : cases) {
    auto s = table_session(c.text);
    caret(*s, 1, c.anchor, c.focus);
    ASSERT_EQ(table_run(*s, "table.insert", R"({"rows": 1, "cols": 2})"), R"({"story":1,"table":1001})")
        << c.text;
    EXPECT_EQ(story_of(*s).text, c.expect) << c.text << " " << c.anchor;
    const Selection& sel = s->active_doc()->selection;
    EXPECT_EQ(sel.text, (TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{1001, 0, 0}}));
    EXPECT_FALSE(sel.cells);
    EXPECT_EQ(s->active_doc()->document->next_id, 1001u);
    EXPECT_TRUE(s->active_doc()->document->check());
    // One undo step, labelled with the record's label, back to the document before.
    ASSERT_EQ(s->active_doc()->history.undo.size(), 1u);
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Create Table");
  }
}

TEST(TableInsert, CellsTakeTheCaretFormatsAndRefusals) {
  auto s = table_session("Hello world");
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  one.paras[0].style = "Body";
  one.paras[0].para.set_json("spaceBefore", json::Value(6));
  one.format_chars(0, 5, [](CharFormat& f) { f.style = "Em"; });
  one.paras[0].para.set_json("direction", json::Value("rightToLeft"));
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  caret(*s, 1, 3, 3);
  ASSERT_EQ(table_run(*s, "table.insert", R"({"rows": 1, "cols": 2})"), R"({"story":1,"table":1001})");
  const Table& t = table_of(*s, 1001);
  for (const Cell& cell : t.cells) {
    EXPECT_EQ(cell.text->paras[0].style, "Body");
    EXPECT_EQ(cell.text->paras[0].para, story_of(*s).paras[0].para);
    EXPECT_FALSE(cell.text->paras[0].table);
    EXPECT_EQ(cell.text->chars[0].style, "Em");
  }
  EXPECT_EQ(t.options.direction, attrs::TextDirection::rightToLeft);

  // Refusals change nothing.
  const DocPtr before = s->active_doc()->document;
  caret(*s, 1, 0, 0, CellAddr{1001, 0, 1});
  EXPECT_EQ(table_run(*s, "table.insert", "{}"),
            "invalid parameters for `table.insert`: tables can't be nested in cells");
  caret(*s, 1, 0, 0, CellAddr::footnote(1));
  EXPECT_EQ(table_run(*s, "table.insert", "{}"),
            "invalid parameters for `table.insert`: tables can't be placed in footnotes");
  caret(*s, 42, 0, 0);
  EXPECT_EQ(table_run(*s, "table.insert", "{}"), "invalid parameters for `table.insert`: no story");
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(table_run(*s, "table.insert", "{}"),
            "command `table.insert` is not available right now: no text insertion point");
  EXPECT_EQ(cmd::table::insert(*s, js("{}")).error().message(),
            "invalid parameters for `table.insert`: no insertion point");
  EXPECT_EQ(s->active_doc()->document, before);
}

// ---- table.convertFromText ----

TEST(TableConvertFromText, LinesSeparatorsAndTrimming) {
  const std::string m(M);
  struct Case {
    std::string_view text;
    std::uint64_t anchor, focus;
    std::string_view params;
    Grid cells;
    std::string rest;  // the story's text after
    std::uint64_t caret;
  };
  const Case cases[] = {
      {"a\tb\nc\n", 0, 6, "{}", {{"a", "b"}, {"c", ""}, {"", ""}}, m + "\n", 0},
      {"x, y", 1, 1, R"({"columnSeparator": "comma"})", {{"x", "y"}}, m + "\n", 0},
      {"x, y", 1, 1, R"({"columnSeparator": "Comma"})", {{"x, y"}}, m + "\n", 0},
      {"one\ntwo\nthree", 5, 5, "{}", {{"two"}}, "one\n" + m + "\nthree", 4},
      {"one\ntwo\nthree", 6, 2, "{}", {{"one"}, {"two"}}, m + "\nthree", 0},
      {"a,b,", 0, 0, R"({"columnSeparator": "comma"})", {{"a", "b", ""}}, m + "\n", 0},
      // Unicode white space goes from both ends: no-break space, em space, a tab, an ideographic space.
      {"\xC2\xA0 lead\xE2\x80\x83 ,\ttrail\xE3\x80\x80", 0, 0, R"({"columnSeparator": "comma"})",
       {{"lead", "trail"}}, m + "\n", 0},
      {"a\tb\n\tc\td", 0, 0, "{}", {{"a", "b"}}, m + "\n\tc\td", 0},
  };
  for (const Case& c : cases) {
    auto s = table_session(c.text);
    caret(*s, 1, c.anchor, c.focus);
    const std::string r = table_run(*s, "table.convertFromText", c.params);
    ASSERT_EQ(r, R"({"rows":)" + std::to_string(c.cells.size()) + R"(,"table":1001})") << c.text;
    EXPECT_EQ(grid(table_of(*s, 1001)), c.cells) << c.text;
    EXPECT_EQ(story_of(*s).text, c.rest) << c.text;
    EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, c.caret, c.caret, {}, {}})) << c.text;
    EXPECT_TRUE(cmd::table::in_table(*s)) << c.text;
    EXPECT_TRUE(s->active_doc()->document->check()) << c.text;
  }
}

TEST(TableConvertFromText, RefusalsAndLimits) {
  struct Case {
    std::string text;
    std::uint64_t anchor, focus;
    std::string params;
    std::string error;
  };
  const std::string commas(1'000'000, ',');
  std::string lines;
  for (int i = 0; i < 200'000; ++i) lines += "a\n";
  const Case cases[] = {
      {commas, 0, 0, R"({"columnSeparator": "comma"})",
       "the text would make a table of 1000001 columns; at most 1000 are possible"},
      {lines, 0, 400'000, "{}", "the text would make a table of 200001 × 1 cells; at most 100000 cells are possible"},
      {std::string(999, '\t') + "\n" + std::string(200, '\n'), 0, 5000, "{}",
       "the text would make a table of 202 × 1000 cells; at most 100000 cells are possible"},
  };
  for (const Case& c : cases) {
    auto s = table_session(c.text);
    caret(*s, 1, c.anchor, c.focus);
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(table_run(*s, "table.convertFromText", c.params),
              "invalid parameters for `table.convertFromText`: " + c.error);
    EXPECT_EQ(s->active_doc()->document, before);
  }
  // Exactly at the column bound.
  std::string widest = std::string(999, ',') + "\n" + std::string(999, ',');
  auto s = table_session(widest);
  caret(*s, 1, 0, widest.size());
  EXPECT_EQ(table_run(*s, "table.convertFromText", R"({"columnSeparator": "comma", "width": 1e308})"),
            R"({"rows":2,"table":1001})");
  EXPECT_EQ(table_of(*s, 1001).columns.size(), 1000u);
  EXPECT_EQ(table_of(*s, 1001).columns[0].width, 10000);

  // A selection touching a paragraph with a table; a selection in a cell; none at all.
  s = table_session("ab");
  Document doc = *s->active_doc()->document;
  doc.story_mut(StoryId{1})->insert_table(2, Table::new_(5, 1, 1, 0, 0, 10));  // "ab\n<M>\n"
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  const DocPtr before = s->active_doc()->document;
  caret(*s, 1, 0, 4);
  EXPECT_EQ(table_run(*s, "table.convertFromText", "{}"),
            "invalid parameters for `table.convertFromText`: the selection contains a table");
  caret(*s, 1, 0, 0, CellAddr{5, 0, 0});
  EXPECT_EQ(table_run(*s, "table.convertFromText", "{}"),
            "invalid parameters for `table.convertFromText`: select text outside tables");
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(cmd::table::convert_from_text(*s, js("{}")).error().message(),
            "invalid parameters for `table.convertFromText`: no text selected");
  EXPECT_EQ(s->active_doc()->document, before);
  caret(*s, 1, 7, 7);  // the empty paragraph after the table converts
  EXPECT_EQ(table_run(*s, "table.convertFromText", "{}"), R"({"rows":1,"table":1001})");
}

// Footnotes, text anchors and the rest travel with their markers into the cells and back out.
TEST(TableConvert, ObjectsTravelWithTheirMarkers) {
  auto s = table_session("a\tb c\nd");
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_note(3, "first note", ParaFormat{});  // "a\tb" FN " c\nd"
  const std::uint64_t anchor = one.insert_anchor(one.text.size(), "Here");
  one.insert_note(0, "zero", ParaFormat{});
  ASSERT_TRUE(doc.check());
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  const std::size_t end = story_of(*s).text.size();
  caret(*s, 1, 3, end);
  ASSERT_EQ(table_run(*s, "table.convertFromText", "{}"), R"({"rows":2,"table":1001})");
  const Table& t = table_of(*s, 1001);
  ASSERT_EQ(grid(t), (Grid{{std::string(FN) + "a", "b" + std::string(FN) + " c"}, {"d" + std::string(ANC), ""}}));
  ASSERT_EQ(t.cells[0].text->notes.size(), 1u);
  EXPECT_EQ(t.cells[0].text->notes[0]->text.text, "zero");
  ASSERT_EQ(t.cells[1].text->notes.size(), 1u);
  EXPECT_EQ(t.cells[1].text->notes[0]->text.text, "first note");
  ASSERT_EQ(t.cells[2].text->anchors.size(), 1u);
  EXPECT_EQ(t.cells[2].text->anchors[0]->id, anchor);
  EXPECT_EQ(t.cells[2].text->anchors[0]->name, "Here");
  EXPECT_TRUE(story_of(*s).notes.empty());
  EXPECT_TRUE(s->active_doc()->document->check());

  // And back: the story holds them again, in order.
  ASSERT_EQ(table_run(*s, "table.convertToText", "{}"), "null");
  const Story& back = story_of(*s);
  EXPECT_EQ(back.text, std::string(FN) + "a\tb" + std::string(FN) + " c\nd" + std::string(ANC) + "\t\n");
  ASSERT_EQ(back.notes.size(), 2u);
  EXPECT_EQ(back.notes[0]->text.text, "zero");
  EXPECT_EQ(back.notes[1]->text.text, "first note");
  EXPECT_NE(back.notes[0]->id, back.notes[1]->id);
  ASSERT_EQ(back.anchors.size(), 1u);
  EXPECT_EQ(back.anchors[0]->id, anchor);
  EXPECT_TRUE(back.tables.empty());
  EXPECT_TRUE(s->active_doc()->document->check());
}

// ---- table.convertToText and table.delete ----

TEST(TableConvertToText, RoundTripAndCaret) {
  auto s = table_session(" a \tb\nc c\t d\n\te");
  caret(*s, 1, 0, 99);
  ASSERT_EQ(table_run(*s, "table.convertFromText", "{}"), R"({"rows":3,"table":1001})");
  Document doc = *s->active_doc()->document;
  Table& t = *doc.story_mut(StoryId{1})->table_mut(1001);
  t.cells[1].text = Story::with_text(StoryId{}, "two\nlines ", ParaFormat{});
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  const Grid first = grid(table_of(*s, 1001));
  caret(*s, 1, 0, 0);  // on the mark's paragraph
  ASSERT_EQ(table_run(*s, "table.convertToText", "{}"), "null");
  const std::string text = "a\ttwo lines \nc c\td\n\te";
  EXPECT_EQ(story_of(*s).text, text + "\n");
  EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, text.size(), text.size(), {}, {}}));
  EXPECT_TRUE(story_of(*s).tables.empty());
  EXPECT_TRUE(s->active_doc()->document->check());
  // Back again: the same grid, line feeds in cells now spaces, white space at the ends gone.
  caret(*s, 1, 0, text.size());
  ASSERT_EQ(table_run(*s, "table.convertFromText", "{}"), R"({"rows":3,"table":1002})");
  Grid expect = first;
  expect[0][1] = "two lines";
  EXPECT_EQ(grid(table_of(*s, 1002)), expect);
}

TEST(TableDelete, ByteRanges) {
  const std::string m(M);
  struct Case {
    std::string_view text;
    std::size_t at;  // where the table goes in
    std::string expect;
    std::uint64_t caret;
  };
  const Case cases[] = {
      {"ab\ncd", 3, "ab\ncd", 3},  // between two paragraphs: its paragraph and one line feed
      {"ab", 2, "ab", 2},          // ending the story with the empty paragraph after it: both line feeds
      {"ab", 0, "ab", 0},          // at the start
      {"", 0, "", 0},
  };
  for (const Case& c : cases) {
    auto s = table_session(c.text);
    Document doc = *s->active_doc()->document;
    doc.story_mut(StoryId{1})->insert_table(c.at, Table::new_(5, 1, 1, 0, 0, 10));
    s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
    caret(*s, 1, 0, 0, CellAddr{5, 0, 0});
    ASSERT_EQ(table_run(*s, "table.delete", "{}"), "null") << c.text;
    EXPECT_EQ(story_of(*s).text, c.expect) << c.text;
    EXPECT_TRUE(story_of(*s).tables.empty());
    EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, c.caret, c.caret, {}, {}})) << c.text;
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Delete Table");
    EXPECT_TRUE(s->active_doc()->document->check());
  }
  // By key, from any selection; a key no story holds.
  auto s = table_session("ab");
  Document doc = *s->active_doc()->document;
  doc.story_mut(StoryId{1})->insert_table(0, Table::new_(5, 1, 1, 0, 0, 10));
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  s->active_doc()->selection = Selection{{ItemId{41}}};
  EXPECT_EQ(table_run(*s, "table.delete", R"({"table": 5})"),
            "command `table.delete` is not available right now: place the insertion point in a table");
  caret(*s, 1, 0, 0);
  EXPECT_EQ(table_run(*s, "table.delete", R"({"table": 6})"),
            "invalid parameters for `table.delete`: no table 6");
  EXPECT_EQ(table_run(*s, "table.convertToText", R"({"table": 18446744073709551615})"),
            "invalid parameters for `table.convertToText`: no table 18446744073709551615");
  EXPECT_EQ(cmd::table::delete_table(*s, js(R"({"table": 5})")), json::Value());
  EXPECT_EQ(story_of(*s).text, "ab");
}

// ---- table.get ----

TEST(TableGet, Report) {
  auto s = table_session("Hi");
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  Table merged = Table::new_(7, 3, 3, 0, 0, 90);
  merged.cells[0].col_span = 3;
  merged.cells[4].text = Story::with_text(StoryId{}, "p\nq", ParaFormat{});
  merged.cells[4].text.mut().insert_note(1, "n", ParaFormat{});
  one.insert_table(2, std::move(merged));
  Table kinds = Table::new_(8, 5, 1, 2, 1, 10);
  one.insert_table(one.text.size(), std::move(kinds));
  one.insert_table(one.text.size(), Table::new_(9, 1, 1, 0, 0, 10));
  ASSERT_TRUE(doc.check());
  Table& odd = *one.table_mut(8);
  odd.rows[4].kind = RowKind::header;  // a header row after a body row is not counted
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));

  // The whole report of a new 1 × 1 table.
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(
      table_run(*s, "table.get", R"({"table": 9})"),
      R"({"anchor":)" + std::to_string(*story_of(*s).table_anchor(9)) +
          R"(,"cells":[{"col":0,"colSpan":1,"fill":"[None]","insets":[4.0,4.0,4.0,4.0],"row":0,"rowSpan":1,)"
          R"("style":"","text":"","vj":"top"}],"columns":[{"width":10.0}],"footerRows":0,"headerRows":0,)"
          R"("options":{"border":{"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":1.0},)"
          R"("direction":"leftToRight","repeatFooter":true,"repeatHeader":true,"spaceAfter":-4.0,)"
          R"("spaceBefore":4.0},"range":{"c0":0,"c1":0,"r0":0,"r1":0},)"
          R"("rows":[{"height":3.0,"kind":"body","mode":"atLeast"}],"story":1,"style":"","table":9})");

  const json::Value m = *s->execute("table.get", js(R"({"table": 7, "rows": [1, 2]})"));
  const json::Array& cells = *m.find("cells")->if_array();
  ASSERT_EQ(cells.size(), 7u);  // (0, 1) and (0, 2) are covered
  EXPECT_EQ(*cells[0].find("colSpan"), json::Value(3));
  EXPECT_EQ(*cells[1].find("row"), json::Value(1));
  EXPECT_EQ(*cells[1].find("col"), json::Value(0));
  EXPECT_EQ(*cells[2].find("text"), json::Value("p" + std::string(FN) + "\nq"));
  EXPECT_EQ(json::to_compact(*m.find("range")).value(), R"({"c0":0,"c1":2,"r0":1,"r1":2})");

  const json::Value k = *s->execute("table.get", js(R"({"table": 8})"));
  EXPECT_EQ(*k.find("headerRows"), json::Value(2));
  EXPECT_EQ(*k.find("footerRows"), json::Value(1));

  caret(*s, 1, 0, 0, CellAddr{7, 1, 2});
  const json::Value c = *s->execute("table.get", js("{}"));
  EXPECT_EQ(json::to_compact(*c.find("range")).value(), R"({"c0":2,"c1":2,"r0":1,"r1":1})");
  EXPECT_EQ(*c.find("table"), json::Value(7));
  // Neither a log entry nor an undo step.
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  EXPECT_TRUE(s->command_log.empty());
}

// ---- Selecting cells and stepping between them ----

// Story 1 "Hello world" followed by `table`; the table's key is its id.
std::unique_ptr<Session> session_with(Table table) {
  auto s = table_session();
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_table(one.text.size(), std::move(table));
  EXPECT_TRUE(doc.check());
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  return s;
}

// A table whose cells hold "r,c" (row and column), so a cell's text names it.
Table named_cells(std::uint64_t key, std::uint32_t rows, std::uint32_t cols, std::uint32_t header = 0,
                  std::uint32_t footer = 0) {
  Table t = Table::new_(key, rows, cols, header, footer, 100);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      t.cells[r * cols + c].text = Story::with_text(StoryId{}, std::to_string(r) + "," + std::to_string(c), ParaFormat{});
    }
  }
  return t;
}

TEST(TableSelect, WidenedRangesAndTheCaret) {
  enum From { in_cell, cells, items };
  struct Case {
    std::string_view command, params;
    From from;
    std::string_view result;  // the range, or the error
    std::optional<ItemId> frame;
  };
  // Table 7 is 3 × 4, table 8 is 6 × 2 (targets_session); the caret sits in cell (2, 1) of table 7.
  const Case cases[] = {
      {"table.selectRow", "{}", in_cell, R"({"c0":0,"c1":3,"r0":2,"r1":2})", ItemId{10}},
      {"table.selectRow", R"({"what": "table"})", in_cell, R"({"c0":0,"c1":3,"r0":2,"r1":2})", ItemId{10}},
      {"table.selectColumn", "{}", in_cell, R"({"c0":1,"c1":1,"r0":0,"r1":2})", ItemId{10}},
      {"table.selectTable", "[]", in_cell, R"({"c0":0,"c1":3,"r0":0,"r1":2})", ItemId{10}},
      {"table.select", "{}", in_cell, R"({"c0":1,"c1":1,"r0":2,"r1":2})", ItemId{10}},
      {"table.select", R"({"what": "Row"})", in_cell, R"({"c0":1,"c1":1,"r0":2,"r1":2})", ItemId{10}},
      {"table.select", R"({"what": 3, "rows": [0, 1]})", in_cell, R"({"c0":1,"c1":1,"r0":0,"r1":1})", ItemId{10}},
      {"table.select", R"({"table": 8, "rows": [1, 2], "cols": [1, 1], "what": "column"})", items,
       R"({"c0":1,"c1":1,"r0":0,"r1":5})", std::nullopt},
      {"table.select", R"({"table": 8, "rows": [2, 1]})", items, R"({"c0":0,"c1":1,"r0":1,"r1":2})", std::nullopt},
      {"table.selectRow", "{}", cells, R"({"c0":0,"c1":3,"r0":0,"r1":1})", std::nullopt},
      {"table.select", R"({"table": 99})", in_cell, "invalid parameters for `table.select`: no table 99", {}},
      {"table.select", R"({"row": 3})", in_cell,
       "invalid parameters for `table.select`: cell range out of bounds (3×4 table)", {}},
      {"table.select", "{}", items, "invalid parameters for `table.select`: place the insertion point in a table", {}},
  };
  for (const Case& c : cases) {
    auto s = targets_session();
    DocState& d = *s->active_doc();
    if (c.from == in_cell) caret(*s, 1, 1, 2, CellAddr{7, 2, 1});
    if (c.from == cells) d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 2, 1, 2}};
    if (c.from == items) d.selection = Selection{{ItemId{22}}};
    d.selection.key = ItemId{22};
    const DocPtr before = d.document;
    const Selection sel_before = d.selection;
    const std::uint64_t revision = d.revision, selection_revision = d.selection_revision;
    const std::string got = table_run(*s, c.command, c.params);
    EXPECT_EQ(d.document, before) << c.command << " " << c.params;
    EXPECT_TRUE(d.history.undo.empty()) << c.command << " " << c.params;
    if (got.starts_with("invalid")) {
      EXPECT_EQ(got, c.result) << c.command << " " << c.params;
      EXPECT_EQ(d.selection, sel_before) << c.command << " " << c.params;
      continue;
    }
    const json::Value r = js(got);
    EXPECT_EQ(json::to_compact(*r.find("range")).value(), c.result) << c.command << " " << c.params;
    const std::uint64_t story = *r.find("story")->as_u64(), key = *r.find("table")->as_u64();
    const Selection& sel = d.selection;
    ASSERT_TRUE(sel.cells) << c.command << " " << c.params;
    EXPECT_EQ(sel.cells->story, StoryId{story});
    EXPECT_EQ(sel.cells->table, key);
    EXPECT_EQ(json::to_compact(json::to_value(sel.cells->range)).value(), c.result);
    // The caret at the start of the range's first cell, in the frame of the text selection before.
    EXPECT_EQ(sel.text, (TextSel{StoryId{story}, 0, 0, c.frame, CellAddr{key, sel.cells->range.r0, sel.cells->range.c0}}))
        << c.command << " " << c.params;
    EXPECT_TRUE(sel.items.empty());
    EXPECT_FALSE(sel.key) << "the rest of the selection goes";
    EXPECT_GT(d.revision, revision);
    EXPECT_GT(d.selection_revision, selection_revision);
    EXPECT_EQ(s->command_log.size(), 1u) << "recorded";
  }
  // The menu forms need a table at the insertion point; table.select names its own.
  auto s = targets_session();
  s->active_doc()->selection = Selection{{ItemId{22}}};
  EXPECT_EQ(table_run(*s, "table.selectRow", "{}"),
            "command `table.selectRow` is not available right now: place the insertion point in a table");
}

// Stepping visits the visible cells in reading order and selects the whole text of the cell it lands
// in; back from the first cell gives null and changes nothing.
TEST(TableStep, ReadingOrderAndMergedCells) {
  Table t = named_cells(5, 2, 3);
  t.cells[0].col_span = 2;  // (0, 0) covers (0, 1)
  t.cells[0].text = Story::with_text(StoryId{}, "wide \xC3\xA9", ParaFormat{});
  struct Case {
    std::string_view command;
    CellAddr from;
    std::string_view result;
    std::uint64_t focus;  // the new cell's text length
  };
  const Case cases[] = {
      {"table.nextCell", {5, 0, 0}, R"({"col":2,"row":0})", 3},
      {"table.nextCell", {5, 0, 2}, R"({"col":0,"row":1})", 3},
      {"table.prevCell", {5, 1, 0}, R"({"col":2,"row":0})", 3},
      {"table.prevCell", {5, 0, 2}, R"({"col":0,"row":0})", 7},  // the covered (0, 1) is passed over
      {"table.nextCell", {5, 0, 1}, R"({"col":2,"row":0})", 3},  // from a covered slot too
      {"table.nextCell", {5, 1, 1}, R"({"col":2,"row":1})", 3},
      {"table.prevCell", {5, 0, 0}, "null", 0},
  };
  for (const Case& c : cases) {
    auto s = session_with(t);
    caret(*s, 1, 1, 1, c.from);
    DocState& d = *s->active_doc();
    d.selection.cells = TableSel{StoryId{1}, 5, CellRange{0, 0, 1, 1}};
    const DocPtr before = d.document;
    const Selection sel_before = d.selection;
    const std::uint64_t revision = d.revision;
    EXPECT_EQ(table_run(*s, c.command, "{}"), c.result) << c.command << " " << c.from.row << "," << c.from.col;
    EXPECT_EQ(d.document, before);
    EXPECT_TRUE(d.history.undo.empty());
    if (c.result == "null") {
      EXPECT_EQ(d.selection, sel_before);
      EXPECT_EQ(d.revision, revision);
      continue;
    }
    const json::Value r = js(c.result);
    Selection want;
    want.text = TextSel{StoryId{1}, 0, c.focus, ItemId{10}, CellAddr{5, *r.find("row")->as_u64(), *r.find("col")->as_u64()}};
    EXPECT_EQ(d.selection, want) << c.command << " " << c.from.row << "," << c.from.col;
    EXPECT_GT(d.revision, revision);
  }
}

// On from the last cell a row is appended after every row, the caret in its first cell: a body row
// after body rows, a footer row after a footer row, with the last row's height and mode.
TEST(TableStep, OnFromTheLastCellAppendsARow) {
  struct Case {
    std::uint32_t body, footer;
    RowKind kind;
  };
  const Case cases[] = {{3, 0, RowKind::body}, {2, 1, RowKind::footer}};
  for (const Case& c : cases) {
    Table t = named_cells(5, c.body, 2, 1, c.footer);
    t.rows.back().height = 17;
    t.rows.back().mode = RowHeightMode::exactly;
    auto s = session_with(t);
    const std::size_t rows = t.rows.size();
    caret(*s, 1, 0, 3, CellAddr{5, rows - 1, 1});
    DocState& d = *s->active_doc();
    const DocPtr before = d.document;
    const Selection sel_before = d.selection;
    EXPECT_EQ(table_run(*s, "table.nextCell", "{}"), R"({"col":0,"row":)" + std::to_string(rows) + "}");
    const Table& now = table_of(*s, 5);
    ASSERT_EQ(now.rows.size(), rows + 1);
    EXPECT_EQ(now.rows.back(), (Row{17, RowHeightMode::exactly, c.kind}));
    EXPECT_EQ(grid(now).back(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{5, rows, 0}}));
    EXPECT_TRUE(s->active_doc()->document->check());
    // The appended row is the command's own undo step, and undo gives back document and caret.
    ASSERT_EQ(d.history.undo.size(), 1u);
    EXPECT_EQ(d.history.undo.back().label, "Next Cell");
    ASSERT_TRUE(s->execute("edit.undo", js("{}")));
    EXPECT_EQ(d.document, before);
    EXPECT_EQ(d.selection, sel_before);
  }
}

// A Tab typed in a cell steps instead of typing; typed in the last cell, the row it appends is part
// of the typing's undo step, and undo takes back row and caret together.
TEST(TableStep, TabTypedInACell) {
  auto s = session_with(named_cells(5, 2, 2));
  DocState& d = *s->active_doc();
  caret(*s, 1, 1, 1, CellAddr{5, 0, 0});
  EXPECT_EQ(table_run(*s, "text.insert", R"({"text": "\t"})"), R"({"col":1,"row":0})");
  EXPECT_EQ(grid(table_of(*s, 5)), (Grid{{"0,0", "0,1"}, {"1,0", "1,1"}}));
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(table_run(*s, "text.insert", R"({"text": "x"})"), R"({"pos":1})") << "typing replaces the cell's text";
  EXPECT_EQ(grid(table_of(*s, 5))[0][1], "x");

  caret(*s, 1, 0, 0, CellAddr{5, 1, 1});
  const DocPtr before = d.document;
  const Selection sel_before = d.selection;
  const std::size_t steps = d.history.undo.size();
  EXPECT_EQ(table_run(*s, "text.insert", R"({"text": "\t"})"), R"({"col":0,"row":2})");
  EXPECT_EQ(table_of(*s, 5).rows.size(), 3u);
  ASSERT_EQ(d.history.undo.size(), steps + 1);
  EXPECT_EQ(d.history.undo.back().label, "Type");
  ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.selection, sel_before);

  // Two tabs, or a tab outside a cell, are typed.
  EXPECT_EQ(table_run(*s, "text.insert", R"({"text": "\t\t"})"), R"({"pos":2})");
  caret(*s, 1, 5, 5);
  EXPECT_EQ(table_run(*s, "text.insert", R"({"text": "\t"})"), R"({"pos":6})");
}

TEST(TableStep, Refusals) {
  auto s = session_with(named_cells(5, 2, 2));
  DocState& d = *s->active_doc();
  struct Case {
    std::function<void()> select;
    std::string_view error;
  };
  const Case cases[] = {
      {[&] { d.selection = Selection{{ItemId{10}}}; }, "no caret"},
      {[&] { caret(*s, 1, 2, 2); }, "not in a cell"},
      {[&] { caret(*s, 1, 0, 0, CellAddr::footnote(1)); }, "not in a cell"},
      {[&] { caret(*s, 1, 0, 0, CellAddr{6, 0, 0}); }, "no table"},
      {[&] { caret(*s, 9, 0, 0, CellAddr{5, 0, 0}); }, "no table"},
  };
  for (const Case& c : cases) {
    for (const bool next : {true, false}) {
      c.select();
      const DocPtr before = d.document;
      const Selection sel_before = d.selection;
      const EngineResult<json::Value> r = cmd::table::step_cell(*s, next);
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().message(), "invalid parameters for `table.nextCell`: " + std::string(c.error));
      EXPECT_EQ(d.document, before);
      EXPECT_EQ(d.selection, sel_before);
    }
  }
  caret(*s, 1, 2, 2);
  EXPECT_EQ(table_run(*s, "table.prevCell", "{}"),
            "command `table.prevCell` is not available right now: not in a table cell");
  Session empty(table_registry());
  EXPECT_EQ(cmd::table::step_cell(empty, true).error().message(), "no active document");
}

// ---- Inserting, deleting and moving rows and columns ----

// Each row as its kind's letter and the text of its first cell: "H0,0 B1,0 F" and so on.
std::string row_layout(const Table& t) {
  std::string out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (!out.empty()) out += ' ';
    out += "HBF"[static_cast<int>(t.rows[r].kind)];
    out += t.cells[r * t.columns.size()].text->text;
  }
  return out;
}

TEST(TableRows, InsertRowsWhereCountsAndKinds) {
  struct Case {
    std::string_view command, params;
    std::uint64_t row;  // the caret's
    std::string result, layout;
  };
  // Two header rows, three body rows, a footer row.
  const Case cases[] = {
      {"table.insertRow", R"({"where": "Above"})", 2, R"({"rows":7})", "H0,0 H1,0 B2,0 B B3,0 B4,0 F5,0"},
      {"table.insertRow", R"({"where": "above", "count": 0})", 2, R"({"rows":7})", "H0,0 H1,0 B B2,0 B3,0 B4,0 F5,0"},
      {"table.insertRow", R"({"count": 2.5})", 3, R"({"rows":7})", "H0,0 H1,0 B2,0 B3,0 B B4,0 F5,0"},
      {"table.insertRow", R"({"count": "2"})", 3, R"({"rows":7})", "H0,0 H1,0 B2,0 B3,0 B B4,0 F5,0"},
      {"table.insertRowAbove", R"({"count": 2})", 0, R"({"rows":8})", "H H H0,0 H1,0 B2,0 B3,0 B4,0 F5,0"},
      {"table.insertRowBelow", "{}", 1, R"({"rows":7})", "H0,0 H1,0 B B2,0 B3,0 B4,0 F5,0"},
      {"table.insertRowBelow", "{}", 5, R"({"rows":7})", "H0,0 H1,0 B2,0 B3,0 B4,0 F5,0 F"},
      {"table.insertRowAbove", R"({"where": "below"})", 5, R"({"rows":7})", "H0,0 H1,0 B2,0 B3,0 B4,0 B F5,0"},
      {"table.insertRow", R"({"count": 5000})", 0, R"({"rows":1006})", ""},
  };
  for (const Case& c : cases) {
    auto s = session_with(named_cells(5, 3, 2, 2, 1));
    caret(*s, 1, 0, 0, CellAddr{5, c.row, 0});
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(table_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    const Table& t = table_of(*s, 5);
    if (!c.layout.empty()) {
      EXPECT_EQ(row_layout(t), c.layout) << c.command << " " << c.params;
    }
    EXPECT_TRUE(s->active_doc()->document->check()) << c.command << " " << c.params;
    const DocState& d = *s->active_doc();
    ASSERT_EQ(d.history.undo.size(), 1u);
    const std::string_view label = c.command == "table.insertRow" ? "Insert Row" : c.command == "table.insertRowAbove"
                                                                                     ? "Insert Row Above"
                                                                                     : "Insert Row Below";
    EXPECT_EQ(d.history.undo.back().label, label);
    EXPECT_EQ(d.history.undo.back().document, before);
  }
}

TEST(TableRows, InsertColumnsSidesWidthsAndRightToLeft) {
  struct Case {
    std::string_view command, params;
    bool rtl;
    std::uint64_t col;  // the caret's
    std::vector<double> widths;
    std::vector<std::string> first_row;
  };
  const Case cases[] = {
      {"table.insertColumnLeft", "{}", false, 1, {10, 20, 20, 30}, {"0,0", "", "0,1", "0,2"}},
      {"table.insertColumnRight", R"({"count": 2})", false, 1, {10, 20, 20, 20, 30}, {"0,0", "0,1", "", "", "0,2"}},
      {"table.insertColumn", R"({"where": "left", "width": 44})", false, 1, {10, 44, 20, 30}, {"0,0", "", "0,1", "0,2"}},
      {"table.insertColumn", R"({"where": "Left"})", false, 0, {10, 10, 20, 30}, {"0,0", "", "0,1", "0,2"}},
      {"table.insertColumn", R"({"width": -5})", false, 2, {10, 20, 30, 3}, {"0,0", "0,1", "0,2", ""}},
      {"table.insertColumn", R"({"width": 1e308})", false, 2, {10, 20, 30, 10000}, {"0,0", "0,1", "0,2", ""}},
      // Right to left the first column is drawn rightmost: left of column 2 is after it.
      {"table.insertColumnLeft", "{}", true, 2, {10, 20, 30, 30}, {"0,0", "0,1", "0,2", ""}},
      {"table.insertColumnRight", "{}", true, 2, {10, 20, 30, 30}, {"0,0", "0,1", "", "0,2"}},
  };
  for (const Case& c : cases) {
    Table t = named_cells(5, 2, 3);
    t.columns = {{10}, {20}, {30}};
    if (c.rtl) t.options.direction = attrs::TextDirection::rightToLeft;
    auto s = session_with(std::move(t));
    caret(*s, 1, 0, 0, CellAddr{5, 1, c.col});
    const std::string r = table_run(*s, c.command, c.params);
    EXPECT_EQ(r, R"({"columns":)" + std::to_string(c.widths.size()) + "}") << c.command << " " << c.params;
    const Table& now = table_of(*s, 5);
    std::vector<double> widths;
    for (const Column& col : now.columns) widths.push_back(col.width);
    EXPECT_EQ(widths, c.widths) << c.command << " " << c.params;
    EXPECT_EQ(grid(now)[0], c.first_row) << c.command << " " << c.params;
    EXPECT_TRUE(s->active_doc()->document->check());
  }
}

// Merged cells grow or move with inserted rows, and the selection stays on the cells it was on: a
// caret keeps its cell and its place in the cell's text.
TEST(TableRows, MergedCellsAndTheSelectionFollowInserts) {
  Table t = named_cells(5, 5, 2);
  t.cells[1 * 2].row_span = 3;  // (1, 0) over rows 1 to 3
  struct Case {
    std::string_view params;
    std::uint64_t row0, span;  // where the merged cell is after
  };
  const Case merged[] = {{R"({"row": 2, "where": "above"})", 1, 4}, {R"({"row": 1, "where": "above"})", 2, 3},
                         {R"({"row": 3, "where": "below"})", 1, 3}};
  for (const Case& c : merged) {
    auto s = session_with(t);
    caret(*s, 1, 0, 0, CellAddr{5, 0, 1});
    ASSERT_EQ(table_run(*s, "table.insertRow", c.params), R"({"rows":6})") << c.params;
    const std::vector<CellRegion> regions = table_of(*s, 5).regions();
    ASSERT_EQ(regions.size(), 1u) << c.params;
    EXPECT_EQ(regions[0], (CellRegion{c.row0, 0, static_cast<std::uint32_t>(c.span), 1})) << c.params;
  }

  auto s = session_with(named_cells(5, 5, 3));
  DocState& d = *s->active_doc();
  caret(*s, 1, 1, 3, CellAddr{5, 2, 1});
  ASSERT_EQ(table_run(*s, "table.insertRowAbove", R"({"count": 2})"), R"({"rows":7})");
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1}, 1, 3, ItemId{10}, CellAddr{5, 4, 1}}));
  ASSERT_EQ(table_run(*s, "table.insertColumnLeft", "{}"), R"({"columns":4})");
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1}, 1, 3, ItemId{10}, CellAddr{5, 4, 2}}));
  // Undo gives back the selection from before too.
  ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1}, 1, 3, ItemId{10}, CellAddr{5, 4, 1}}));

  d.selection = Selection{};
  d.selection.cells = TableSel{StoryId{1}, 5, CellRange{2, 0, 4, 1}};
  ASSERT_EQ(table_run(*s, "table.insertRowAbove", R"({"row": 3, "count": 2})"), R"({"rows":9})");
  EXPECT_EQ(d.selection.cells, (TableSel{StoryId{1}, 5, CellRange{2, 0, 6, 1}}));
  // A selection in another table stays where it is.
  Document doc = *d.document;
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_table(one.text.size(), Table::new_(6, 3, 3, 0, 0, 90));
  d.document = std::make_shared<const Document>(std::move(doc));
  d.selection.cells = TableSel{StoryId{1}, 6, CellRange{1, 1, 2, 2}};
  ASSERT_EQ(table_run(*s, "table.insertRowAbove", R"({"table": 5, "row": 0})"), R"({"rows":10})");
  EXPECT_EQ(d.selection.cells, (TableSel{StoryId{1}, 6, CellRange{1, 1, 2, 2}}));
}

TEST(TableRows, DeletingRowsAndColumns) {
  struct Case {
    std::string_view command, params;
    std::string result, layout;  // layout empty: the table is gone
  };
  const Case cases[] = {
      {"table.deleteRow", R"({"rows": [1, 2]})", R"({"rows":2})", "B0,0 B3,0"},
      {"table.deleteRow", R"({"rows": [0, 2]})", R"({"rows":1})", "B3,0"},
      {"table.deleteRow", R"({"rows": [0, 3]})", "null", ""},
      {"table.deleteRow", R"({"rows": [3, 0], "col": 1})", "null", ""},
      {"table.deleteColumn", R"({"col": 0})", R"({"columns":1})", "B0,1 B1,1 B2,1 B3,1"},
      {"table.deleteColumn", R"({"cols": [0, 1], "row": 2})", "null", ""},
  };
  for (const Case& c : cases) {
    auto s = session_with(named_cells(5, 4, 2));
    const std::string text = story_of(*s).text;
    caret(*s, 1, 0, 0, CellAddr{5, 1, 1});
    const DocPtr before = s->active_doc()->document;
    ASSERT_EQ(table_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    if (c.layout.empty()) {
      EXPECT_TRUE(story_of(*s).tables.empty()) << c.params;
      EXPECT_EQ(story_of(*s).text, "Hello world") << "the table and its paragraph go";
      EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, 11, 11, {}, {}}));
    } else {
      EXPECT_EQ(row_layout(table_of(*s, 5)), c.layout) << c.command << " " << c.params;
    }
    const DocState& d = *s->active_doc();
    EXPECT_TRUE(d.document->check());
    ASSERT_EQ(d.history.undo.size(), 1u);
    EXPECT_EQ(d.history.undo.back().label, c.command == "table.deleteRow" ? "Delete Row" : "Delete Column");
    EXPECT_EQ(d.history.undo.back().document, before);
  }
  // The top row of a cell merged over rows 0 to 2 goes: its text stays in what is now row 0, over
  // two rows; the caret that was in it stays in it.
  Table t = named_cells(5, 4, 2);
  t.cells[0].row_span = 3;
  t.cells[0].text = Story::with_text(StoryId{}, "top", ParaFormat{});
  auto s = session_with(std::move(t));
  caret(*s, 1, 1, 2, CellAddr{5, 0, 0});
  ASSERT_EQ(table_run(*s, "table.deleteRow", "{}"), R"({"rows":3})");
  const Table& now = table_of(*s, 5);
  EXPECT_EQ(now.cells[0].text->text, "top");
  EXPECT_EQ(now.regions(), (std::vector<CellRegion>{{0, 0, 2, 1}}));
  EXPECT_EQ(s->active_doc()->selection.text, (TextSel{StoryId{1}, 1, 2, ItemId{10}, CellAddr{5, 0, 0}}));
  EXPECT_TRUE(s->active_doc()->document->check());
}

TEST(TableRows, Moves) {
  struct Case {
    std::string_view command, params;
    int merge;  // 0 none, 1 over two rows, 2 over two columns
    std::string result;
    std::vector<std::string> first_column;  // after a move: column 0 top to bottom
  };
  const Case cases[] = {
      {"table.moveRow", R"({"from": 0, "to": 3})", 0, R"({"from":0,"to":3})", {"1,0", "2,0", "3,0", "0,0"}},
      {"table.moveRow", R"({"to": 0})", 0, R"({"from":2,"to":0})", {"2,0", "0,0", "1,0", "3,0"}},
      {"table.moveRow", R"({"from": -1, "to": 1})", 0, R"({"from":2,"to":1})", {"0,0", "2,0", "1,0", "3,0"}},
      {"table.moveColumn", R"({"to": 0})", 0, R"({"from":1,"to":0})", {"0,1", "1,1", "2,1", "3,1"}},
      {"table.moveColumn", R"({"to": 0})", 1, R"({"from":1,"to":0})", {"0,1", "1,1", "2,1", "3,1"}},
      {"table.moveRow", R"({"from": 0, "to": 3})", 2, R"({"from":0,"to":3})", {"1,0", "2,0", "3,0", "0,0"}},
      {"table.moveRow", "{}", 0, "invalid parameters for `table.move`: `to` required", {}},
      {"table.moveRow", R"({"to": "1"})", 0, "invalid parameters for `table.move`: `to` required", {}},
      {"table.moveColumn", R"({"to": -1})", 0, "invalid parameters for `table.move`: `to` required", {}},
      {"table.moveRow", R"({"from": 4, "to": 0})", 0, "invalid parameters for `table.move`: no such row", {}},
      {"table.moveRow", R"({"to": 4})", 0, "invalid parameters for `table.move`: no such row", {}},
      {"table.moveColumn", R"({"to": 2})", 0, "invalid parameters for `table.move`: no such column", {}},
      {"table.moveRow", R"({"to": 0})", 1, "invalid parameters for `table.move`: unmerge cells that span rows first", {}},
      {"table.moveColumn", R"({"to": 0})", 2,
       "invalid parameters for `table.move`: unmerge cells that span columns first", {}},
      {"table.moveRow", R"({"to": 0, "row": 7})", 0,
       "invalid parameters for `table.move`: cell range out of bounds (4×2 table)", {}},
  };
  for (const Case& c : cases) {
    Table t = named_cells(5, 4, 2);
    t.columns = {{10}, {20}};
    if (c.merge == 1) t.cells[2 * 2].row_span = 2;  // (2, 0) over rows 2 and 3
    if (c.merge == 2) t.cells[3 * 2].col_span = 2;  // (3, 0) over both columns
    auto s = session_with(std::move(t));
    caret(*s, 1, 0, 0, CellAddr{5, 2, 1});
    const DocPtr before = s->active_doc()->document;
    const Selection sel_before = s->active_doc()->selection;
    ASSERT_EQ(table_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    if (c.first_column.empty()) {
      EXPECT_EQ(s->active_doc()->document, before) << c.params;
      EXPECT_EQ(s->active_doc()->selection, sel_before) << c.params;
      continue;
    }
    const Table& now = table_of(*s, 5);
    std::vector<std::string> column;
    for (const std::vector<std::string>& row : grid(now)) column.push_back(row[0]);
    EXPECT_EQ(column, c.first_column) << c.command << " " << c.params;
    if (c.command == "table.moveColumn") {
      EXPECT_EQ(now.columns, (std::vector<Column>{{20}, {10}}));
    }
    EXPECT_TRUE(s->active_doc()->document->check());
    EXPECT_EQ(s->active_doc()->history.undo.back().label, c.command == "table.moveRow" ? "Move Row" : "Move Column");
  }
}

// ---- Row heights, column widths and distribution ----

TEST(TableSizes, RowHeightsAndColumnWidths) {
  struct Case {
    std::string_view command, params;
    std::string result;
    std::vector<Row> rows;          // rows 0 and 1 after
    std::vector<double> widths;     // every column after
  };
  const Row a{5, RowHeightMode::atLeast, RowKind::body}, x{5, RowHeightMode::exactly, RowKind::body};
  const auto at = [](double h) { return Row{h, RowHeightMode::atLeast, RowKind::body}; };
  const auto ex = [](double h) { return Row{h, RowHeightMode::exactly, RowKind::body}; };
  const std::vector<double> w{100, 50, 30};
  const Case cases[] = {
      {"table.setRowHeight", R"({"height": -5})", "null", {at(0), a}, w},
      {"table.setRowHeight", R"({"height": 20000, "rows": [0, 1]})", "null", {at(10000), at(10000)}, w},
      {"table.setRowHeight", R"({"mode": "exactly"})", "null", {x, a}, w},
      {"table.setRowHeight", R"({"height": 12, "mode": "exactly", "row": 1})", "null", {a, ex(12)}, w},
      {"table.setRowHeight", R"({"height": 12, "mode": 1})", "null", {at(12), a}, w},
      {"table.setRowHeight", R"({"height": "12"})", "invalid parameters for `table.setRowHeight`: missing height", {}, {}},
      {"table.setRowHeight", "[12]", "invalid parameters for `table.setRowHeight`: missing height", {}, {}},
      {"table.setRowHeight", R"({"height": 12, "mode": "Exactly"})",
       "invalid parameters for `table.setRowHeight`: unknown mode `Exactly`", {}, {}},
      {"table.setColumnWidth", R"({"width": 1})", "null", {a, a}, {3, 50, 30}},
      {"table.setColumnWidth", R"({"width": 1e9, "cols": [1, 2]})", "null", {a, a}, {100, 10000, 10000}},
      {"table.setColumnWidth", R"({"width": "40"})", "invalid parameters for `table.setColumnWidth`: missing width", {}, {}},
      {"table.distributeColumns", R"({"cols": [0, 2]})", "null", {a, a}, {60, 60, 60}},
      {"table.distributeColumns", R"({"cols": [1, 2]})", "null", {a, a}, {100, 40, 40}},
      {"table.distributeColumns", "{}", "null", {a, a}, {100, 50, 30}},  // the caret's one column
  };
  for (const Case& c : cases) {
    Table t = Table::new_(5, 3, 3, 0, 0, 180);
    t.columns = {{100}, {50}, {30}};
    for (Row& r : t.rows) r.height = 5;
    auto s = session_with(std::move(t));
    caret(*s, 1, 0, 0, CellAddr{5, 0, 0});
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(table_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    if (c.rows.empty()) {
      EXPECT_EQ(s->active_doc()->document, before) << c.params;
      continue;
    }
    const Table& now = table_of(*s, 5);
    EXPECT_EQ(std::vector<Row>(now.rows.begin(), now.rows.begin() + 2), c.rows) << c.command << " " << c.params;
    EXPECT_EQ(now.rows[2], a) << c.params;
    std::vector<double> widths;
    for (const Column& col : now.columns) widths.push_back(col.width);
    EXPECT_EQ(widths, c.widths) << c.command << " " << c.params;
    EXPECT_TRUE(s->active_doc()->document->check());
  }
}

// Rows set exactly 12, 20 and 31 pt high compose at those heights; distributed they are 21 pt each.
TEST(TableSizes, DistributeRowsByTheirComposedHeights) {
  const auto with_heights = [](std::vector<double> heights) {
    Table t = named_cells(5, static_cast<std::uint32_t>(heights.size()), 2);
    for (std::size_t r = 0; r < heights.size(); ++r) t.rows[r] = Row{heights[r], RowHeightMode::exactly, RowKind::body};
    return session_with(std::move(t));
  };
  auto s = with_heights({12, 20, 31, 8});
  caret(*s, 1, 0, 0, CellAddr{5, 0, 0});
  EXPECT_EQ(table_run(*s, "table.distributeRows", R"({"rows": [2, 0]})"), R"({"height":21.0,"rows":3})");
  const Table& t = table_of(*s, 5);
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(t.rows[r], (Row{21, RowHeightMode::exactly, RowKind::body})) << r;
  EXPECT_EQ(t.rows[3].height, 8);
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Distribute Rows Evenly");
  // Composed again, the rows are as they were set.
  EXPECT_EQ(table_run(*s, "table.distributeRows", R"({"rows": [0, 2]})"), R"({"height":21.0,"rows":3})");

  struct Case {
    std::vector<double> heights;
    std::string_view params;
    bool merged;
    std::string error;
  };
  const Case cases[] = {
      {{12, 20}, "[]", false, "parameters must be an object"},
      {{12, 20}, R"({"rows": [1]})", false, "rows must be two non-negative row indices"},
      {{12, 20}, R"({"rows": [0, 1, 1]})", false, "rows must be two non-negative row indices"},
      {{12, 20}, R"({"rows": [0, "1"]})", false, "rows must be two non-negative row indices"},
      {{12, 20}, R"({"row": -1})", false, "row must be a non-negative integer"},
      {{12, 20}, R"({"story": "1"})", false, "story must be a non-negative integer"},
      {{12, 20}, R"({"table": 1.5})", false, "table must be a non-negative integer"},
      {{12, 20}, R"({"table": 6})", false, "no table 6"},
      {{12, 20, 20}, R"({"rows": [1, 2]})", true, "unmerge cells that span rows first"},
      // The frame is 200 pt high: the third row does not fit and is not laid out.
      {{150, 20, 100}, R"({"rows": [0, 2]})", false,
       "all selected rows must be laid out; enlarge or thread the text frame first"},
  };
  for (const Case& c : cases) {
    auto u = with_heights(c.heights);
    if (c.merged) {
      test::change_document(*u, [](Document& doc) { doc.story_mut(StoryId{1})->table_mut(5)->cells[0].row_span = 2; });
    }
    caret(*u, 1, 0, 0, CellAddr{5, 0, 0});
    const DocPtr before = u->active_doc()->document;
    EXPECT_EQ(table_run(*u, "table.distributeRows", c.params),
              "invalid parameters for `table.distributeRows`: " + c.error)
        << c.params;
    EXPECT_EQ(u->active_doc()->document, before) << c.params;
  }
}

// ---- Sorting rows ----

// Body rows whose first column holds `keys` and whose second column their index, under one header
// row and over one footer row; each body row is as high as its index plus 10.
Table sortable(const std::vector<std::string>& keys) {
  Table t = Table::new_(5, static_cast<std::uint32_t>(keys.size()), 2, 1, 1, 100);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    t.cells[(k + 1) * 2] = Cell::with_text(keys[k], ParaFormat{});
    t.cells[(k + 1) * 2 + 1] = Cell::with_text(std::to_string(k), ParaFormat{});
    t.rows[k + 1].height = 10.0 + static_cast<double>(k);
  }
  t.cells[0] = Cell::with_text("head", ParaFormat{});
  t.cells[t.cells.size() - 2] = Cell::with_text("foot", ParaFormat{});
  return t;
}

// The body rows' former indices, in order.
std::string body_order(const Table& t) {
  std::string out;
  for (std::size_t r = 1; r + 1 < t.rows.size(); ++r) {
    if (!out.empty()) out += ' ';
    out += t.cells[r * 2 + 1].text->text;
  }
  return out;
}

TEST(TableSort, KeysAndOrder) {
  struct Case {
    std::vector<std::string> keys;
    std::string_view params;
    std::string order;
  };
  const Case cases[] = {
      {{"10", "9", "100"}, "{}", "1 0 2"},                  // numbers as numbers
      {{"1,000", "999"}, "{}", "1 0"},                       // commas dropped
      {{"1,2", "5"}, "{}", "1 0"},                           // 1,2 is 12
      {{" banana", "Apple", "cherry"}, "{}", "1 0 2"},       // trimmed and folded
      {{" banana", "Apple", "cherry"}, R"({"descending": true})", "2 0 1"},
      {{" banana", "Apple", "cherry"}, R"({"descending": "true"})", "1 0 2"},
      {{"abc", "ABC"}, "{}", "0 1"},  // equal keys keep their order, both ways
      {{"abc", "ABC"}, R"({"descending": true})", "0 1"},
      {{"b", "", "a"}, "{}", "1 2 0"},   // empty first
      {{"5", "\xE2\x80\x83"}, "{}", "1 0"},  // blank against a number: as text
      {{"3", "12 kg", "0x10", "1_000"}, "{}", "2 1 3 0"},  // not numbers: text
      {{"5.", ".5", "-.5e1", "+2E0"}, "{}", "2 1 3 0"},
      // totalOrder: -inf, numbers, -0, +0 (1e-400 is +0, equal to 0), +inf (1e400), nan.
      {{"-inf", "NaN", "-0", "0", "+1e400", "1e-400", "-5", "Infinity"}, "{}", "0 6 2 3 5 4 7 1"},
      // Full lower-case mapping: İ becomes i and a combining dot, after "ia".
      {{"\xC4\xB0" "a", "ia"}, "{}", "1 0"},
      {{"b", "a"}, R"({"column": 1})", "0 1"},
      {{"b", "a"}, R"({"column": -1})", "1 0"},
  };
  for (const Case& c : cases) {
    auto s = session_with(sortable(c.keys));
    caret(*s, 1, 0, 0, CellAddr{5, 1, 0});
    const std::string what = c.keys.front() + "… " + std::string(c.params);
    ASSERT_EQ(table_run(*s, "table.sortRows", c.params), R"({"sorted":)" + std::to_string(c.keys.size()) + "}") << what;
    const Table& t = table_of(*s, 5);
    EXPECT_EQ(body_order(t), c.order) << what;
    // Whole rows move, with their heights; header and footer stay.
    for (std::size_t r = 1; r + 1 < t.rows.size(); ++r) {
      EXPECT_EQ(t.rows[r].height, 10 + std::stod(t.cells[r * 2 + 1].text->text)) << what;
    }
    EXPECT_EQ(t.cells[0].text->text, "head");
    EXPECT_EQ(t.cells[t.cells.size() - 2].text->text, "foot");
    EXPECT_TRUE(s->active_doc()->document->check()) << what;
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Sort");
  }
}

TEST(TableSort, TargetsMergedCellsAndRefusals) {
  // The default column is the target's.
  Table t = sortable({"b", "a", "c"});
  t.cells[1 * 2 + 1].text = Story::with_text(StoryId{}, "z", ParaFormat{});
  auto s = session_with(t);
  caret(*s, 1, 0, 0, CellAddr{5, 2, 1});
  ASSERT_EQ(table_run(*s, "table.sortRows", "{}"), R"({"sorted":3})");
  EXPECT_EQ(body_order(table_of(*s, 5)), "1 2 z");

  // A cell merged across columns sorts by the covered cell's own text and moves with its row.
  Table wide = sortable({"b", "a"});
  wide.cells[1 * 2].col_span = 2;
  s = session_with(wide);
  caret(*s, 1, 0, 0, CellAddr{5, 1, 0});
  ASSERT_EQ(table_run(*s, "table.sortRows", R"({"column": 1})"), R"({"sorted":2})");
  EXPECT_EQ(body_order(table_of(*s, 5)), "0 1");
  EXPECT_EQ(table_of(*s, 5).regions(), (std::vector<CellRegion>{{1, 0, 1, 2}}));
  ASSERT_EQ(table_run(*s, "table.sortRows", R"({"column": 0})"), R"({"sorted":2})");
  EXPECT_EQ(table_of(*s, 5).regions(), (std::vector<CellRegion>{{2, 0, 1, 2}}));
  EXPECT_TRUE(s->active_doc()->document->check());

  // Only headers: nothing to sort.
  s = session_with(Table::new_(5, 1, 2, 3, 0, 100));
  test::change_document(*s, [](Document& doc) { doc.story_mut(StoryId{1})->table_mut(5)->rows[3].kind = RowKind::header; });
  caret(*s, 1, 0, 0, CellAddr{5, 0, 0});
  EXPECT_EQ(table_run(*s, "table.sortRows", "{}"), R"({"sorted":0})");

  struct Case {
    std::string_view params;
    bool merged;
    std::string error;
  };
  const Case cases[] = {
      {R"({"column": 7})", false, "no column 7"},
      {"{}", true, "unmerge cells that span rows first"},
      {R"({"row": 9})", false, "cell range out of bounds (4×2 table)"},
  };
  for (const Case& c : cases) {
    Table m = sortable({"b", "a"});
    if (c.merged) m.cells[2 * 2 + 1].row_span = 2;  // (2, 1) over the body's last row and the footer
    auto u = session_with(m);
    caret(*u, 1, 0, 0, CellAddr{5, 1, 0});
    const DocPtr before = u->active_doc()->document;
    EXPECT_EQ(table_run(*u, "table.sortRows", c.params), "invalid parameters for `table.sortRows`: " + c.error);
    EXPECT_EQ(u->active_doc()->document, before);
  }
}

// Numbers against numbers, text against everything else: a column mixing them has no consistent
// order, and the sort still ends with every row once.
TEST(TableSort, InconsistentKeysKeepEveryRow) {
  const std::string_view pool[] = {"9", "10", "9a", "1e3", "", "x", "-1", "nan", "10b", "1,0", "A", "inf"};
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> keys(300);
    for (std::string& k : keys) k = pool[rng() % std::size(pool)];
    auto s = session_with(sortable(keys));
    caret(*s, 1, 0, 0, CellAddr{5, 1, 0});
    ASSERT_EQ(table_run(*s, "table.sortRows", seed % 2 ? "{}" : R"({"descending": true})"), R"({"sorted":300})");
    const Table& t = table_of(*s, 5);
    std::vector<int> seen(keys.size());
    for (std::size_t r = 1; r + 1 < t.rows.size(); ++r) {
      const std::size_t k = std::stoul(t.cells[r * 2 + 1].text->text);
      ++seen[k];
      EXPECT_EQ(t.cells[r * 2].text->text, keys[k]) << "seed " << seed;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 300) << "seed " << seed;
    EXPECT_TRUE(s->active_doc()->document->check()) << "seed " << seed;
  }
}

// ---- Random runs, undo and redo ----

TEST(TableRandom, CommandsWithUndoAndRedo) {
  constexpr std::string_view commands[] = {
      "table.insert",       "table.convertFromText", "table.convertToText",    "table.delete",
      "table.get",          "table.select",          "table.selectRow",        "table.nextCell",
      "table.prevCell",     "table.insertRow",       "table.insertColumnLeft", "table.deleteRow",
      "table.deleteColumn", "table.moveRow",         "table.moveColumn",       "table.sortRows",
      "table.setCell",      "table.merge",           "table.unmerge",          "table.splitHorizontally",
      "table.splitVertically", "table.options"};
  constexpr std::string_view params[] = {
      "{}", R"({"rows": 2, "cols": 3, "headerRows": 1})", R"({"columnSeparator": "comma"})", R"({"table": 1001})",
      R"({"table": 1002, "rows": [1, 0]})", R"({"row": 1e300})", R"({"width": -1e308, "cols": 900})", "null",
      R"({"table": "x", "rows": [[[]]]})", R"({"rows": 18446744073709551615})", R"({"to": 0})",
      R"({"from": 1, "to": 0, "count": 2})", R"({"where": "above", "row": 1})",
      R"({"fill": "Red", "text": "x\ny", "stroke": {"weight": 2, "edges": "outer"}})", R"({"rows": [0, 1], "cols": [0, 1]})",
      R"({"headerRows": 1, "footerRows": 2, "altRows": {"first": 2}, "direction": "rightToLeft"})"};
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv_table_reports_" + std::to_string(::getpid()) + ".jsonl");
  std::ofstream reports(file);
  DocPtr start;
  const auto begin = [&](std::uint32_t) {
    auto s = table_session("one, 1\ttwo\nthree" + std::string(FN) + "\tfour\n\nfive,six");
    start = s->active_doc()->document;
    return s;
  };
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    const std::uint32_t what = rng() % 10;
    if (what >= 8) {
      (void)s.execute(what == 9 ? "edit.redo" : "edit.undo", js("{}"));
      return std::nullopt;
    }
    const Story& one = story_of(s);
    const std::uint64_t len = one.text.size() + 2;
    switch (rng() % 3) {
      case 0: caret(s, 1, rng() % len, rng() % len); break;
      case 1:
        if (!one.tables.empty()) caret(s, 1, rng() % 4, rng() % 4, CellAddr{one.tables.begin()->first, rng() % 3, rng() % 3});
        break;
      default:
        if (!one.tables.empty()) {
          d.selection = Selection{};
          d.selection.cells = TableSel{StoryId{1}, one.tables.rbegin()->first, CellRange{std::uint32_t(rng() % 3), 0, std::uint32_t(rng() % 3), 1}};
        }
        break;
    }
    const std::string_view command = commands[rng() % std::size(commands)];
    const std::string_view p = params[rng() % std::size(params)];
    return test::RandomCommand{std::string(command), js(p)};
  };
  // The report of every table.get, and of every table the step leaves, whatever the command was.
  const auto report = [&](Session& s, const std::string& where, const test::RandomCommand& command,
                          const EngineResult<json::Value>& r) {
    if (r && command.name == "table.get") reports << json::to_compact(*r).value() << "\n";
    for (const auto& [key, table] : story_of(s).tables) {
      const EngineResult<json::Value> got = s.execute("table.get", js(R"({"table": )" + std::to_string(key) + "}"));
      ASSERT_TRUE(got) << where << ": " << got.error().message();
      reports << json::to_compact(*got).value() << "\n";
    }
  };
  const auto undo_all = [&](Session& s, const std::string& where) {
    DocState& d = *s.active_doc();
    while (!d.history.undo.empty()) ASSERT_TRUE(s.execute("edit.undo", js("{}")));
    EXPECT_EQ(d.document, start) << where;
  };
  test::random_command_runs({.seeds = 10, .steps = 40, .refusal_keeps_selection = true, .after_command = report},
                            begin, step, {}, undo_all);
  // Every report jq reads, with a cell for every grid position a cell owns.
  reports.close();
  EXPECT_EQ(shell("jq -e -s 'length > 10 and all(.[]; (.cells | length > 0) and .range.r1 < (.rows | length))' '" +
                  file.string() + "'"),
            "true\n");
  std::filesystem::remove(file);
}

// Every table command with arguments of every kind under each key it reads, from a caret in text,
// a caret in a cell and a cell selection: each gives a result or one of its messages, a refusal
// changes nothing, and the document stays sound. Params that are no object count as {}.
TEST(TableArguments, WrongKindsChangeNothing) {
  json::Value deep = test::deep_array(20'000);
  const std::vector<json::Value> values = {json::Value(),      json::Value(true), json::Value(-1),
                                           json::Value(1.5),   js("2.0"),         json::Value("7"),
                                           json::Value(1e308), json::Value(std::uint64_t{18446744073709551615u}),
                                           js("[]"),           js("{}"),          deep,
                                           js(R"([5000, "x", -2, 7.5])"), json::Value(7), json::Value(0)};
  const std::vector<std::string_view> target_keys = {"story", "table", "rows", "row", "cols", "col"};
  const std::pair<std::string_view, std::vector<std::string_view>> commands[] = {
      {"table.insert", {"rows", "cols", "columns", "headerRows", "footerRows", "width"}},
      {"table.convertFromText", {"columnSeparator", "width"}},
      {"table.convertToText", target_keys},
      {"table.delete", target_keys},
      {"table.get", target_keys},
      {"table.select", {"story", "table", "rows", "row", "cols", "col", "what"}},
      {"table.selectColumn", {"what", "cols"}},
      {"table.insertRow", {"where", "count", "row", "rows"}},
      {"table.insertColumn", {"where", "count", "width", "col"}},
      {"table.insertRowAbove", {"count"}},
      {"table.deleteRow", {"rows", "row"}},
      {"table.deleteColumn", {"cols", "col"}},
      {"table.moveRow", {"from", "to"}},
      {"table.moveColumn", {"from", "to"}},
      {"table.setRowHeight", {"height", "mode", "rows"}},
      {"table.setColumnWidth", {"width", "cols"}},
      {"table.distributeColumns", {"cols"}},
      {"table.distributeRows", {"rows", "row", "story", "table"}},
      {"table.sortRows", {"column", "descending", "col"}},
      {"table.nextCell", {"row"}},
      {"table.prevCell", {"row"}},
      {"table.setCell", {"fill", "tint", "insets", "vj", "verticalJustification", "text", "stroke", "row", "cols"}},
      {"table.merge", target_keys},
      {"table.unmerge", target_keys},
      {"table.splitHorizontally", target_keys},
      {"table.splitVertically", target_keys},
      {"table.dropCells", {"frame", "from", "to"}},
      {"style.cell.create", {"name", "fromSelection", "vj", "stroke", "insets", "basedOn"}},
      {"style.cell.apply", {"name", "table", "row"}},
      {"style.cell.edit", {"name"}},
      {"style.table.create", {"name", "altRows", "border", "header"}},
      {"style.table.apply", {"name", "table"}},
      {"style.table.edit", {"name"}},
      {"table.options", {"direction", "border", "spaceBefore", "repeatHeader", "altRows", "altCols", "headerRows",
                         "footerRows"}},
  };
  auto s = table_session("a\tb\nc,d");
  Document doc = *s->active_doc()->document;
  doc.story_mut(StoryId{1})->insert_table(4, Table::new_(7, 2, 2, 1, 0, 100));
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  DocState& d = *s->active_doc();
  const DocPtr start = d.document;
  const std::size_t mark = *story_of(*s).table_anchor(7);
  std::size_t refused = 0, done = 0;
  for (int where = 0; where < 3; ++where) {
    for (const auto& [name, keys] : commands) {
      for (const std::string_view key : keys) {
        for (const json::Value& value : values) {
          d.document = start;
          d.history = History{};
          if (where == 0) caret(*s, 1, 0, 2);
          if (where == 1) caret(*s, 1, 0, 0, CellAddr{7, 1, 1});
          if (where == 2) {
            d.selection = Selection{};
            d.selection.cells = TableSel{StoryId{1}, 7, CellRange{1, 0, 2, 1}};
            d.selection.text = TextSel{StoryId{1}, mark, mark, ItemId{10}, std::nullopt};
          }
          json::Object o;
          o.insert_or_assign(std::string(key), value);
          const Selection selection = d.selection;
          const EngineResult<json::Value> r = s->execute(name, json::Value(std::move(o)));
          const std::string what = std::string(name) + " " + std::string(key) + " at " + std::to_string(where);
          if (!r) {
            ++refused;
            ASSERT_EQ(d.document, start) << what << ": " << r.error().message();
            ASSERT_EQ(d.selection, selection) << what;
            ASSERT_NE(r.error().kind, EngineError::Kind::Internal) << what << ": " << r.error().message();
          } else {
            ++done;
          }
          ASSERT_TRUE(d.document->check()) << what;
        }
      }
      for (const json::Value& value : values) {
        d.document = start;
        caret(*s, 1, 0, 0, CellAddr{7, 0, 0});
        const EngineResult<json::Value> r = s->execute(name, value);
        if (!r) {
          ASSERT_EQ(d.document, start) << name << ": " << r.error().message();
        }
        ASSERT_TRUE(d.document->check()) << name;
      }
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(done, 0u);
}

// ---- Real material ----

// distro-info's Debian release table converted with the comma gives the cells python3's csv module
// reads (trimmed) on every row without quotes; LibreOffice Calc's tab-separated export of the same
// file gives the same grid with the tab.
TEST(TableConvertFromText, DebianCsvAgainstPythonAndLibreOffice) {
  const std::filesystem::path csv = "/usr/share/distro-info/debian.csv";
  const std::optional<std::string> text = test::read_file(csv);
  if (!text) GTEST_SKIP() << "no distro-info-data";
  const auto convert = [](const std::string& source, std::string_view params) {
    auto s = table_session(source);
    caret(*s, 1, 0, source.size());
    EXPECT_EQ(table_run(*s, "table.convertFromText", params).substr(0, 8), R"({"rows":)");
    return grid(table_of(*s, 1001));
  };
  const Grid ours = convert(*text, R"({"columnSeparator": "comma"})");
  const std::string python = shell(
      "python3 -c 'import csv, sys\n"
      "for row in csv.reader(open(sys.argv[1], newline=\"\")):\n"
      "    print(\"\\x1f\".join(c.strip() for c in row))' " +
      csv.string());
  std::size_t r = 0;
  for (std::size_t at = 0; at < python.size(); ++r) {
    const std::size_t end = python.find('\n', at);
    const std::string line = python.substr(at, end - at);
    at = end + 1;
    ASSERT_LT(r, ours.size());
    std::vector<std::string> row;
    for (std::size_t a = 0;;) {
      const std::size_t b = line.find('\x1f', a);
      row.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    row.resize(ours[r].size());
    EXPECT_EQ(ours[r], row) << "row " << r;
  }
  EXPECT_GE(r, 20u);

  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("qv_table_lo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(csv, dir / "debian.csv", std::filesystem::copy_options::overwrite_existing);
  // Every column read as text, so LibreOffice keeps the dates and version numbers as written.
  shell("cd '" + dir.string() + "' && HOME='" + dir.string() +
        "' soffice --headless --infilter='Text - txt - csv (StarCalc):44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2' "
        "--convert-to 'csv:Text - txt - csv (StarCalc):9,34,76' --outdir out debian.csv");
  const std::optional<std::string> tabbed = test::read_file(dir / "out" / "debian.csv");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(tabbed);
  EXPECT_EQ(convert(*tabbed, "{}"), ours);
}

// ---- Formatting cells ----

// Story 1 "Hello world" with table 7 (`rows` × `cols`, 100 pt wide) after it, the caret in cell
// (row, col).
std::unique_ptr<Session> grid_session(std::uint32_t rows, std::uint32_t cols, std::uint32_t row = 0,
                                      std::uint32_t col = 0) {
  auto s = table_session();
  Document doc = *s->active_doc()->document;
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_table(one.text.size(), Table::new_(7, rows, cols, 0, 0, 100));
  s->active_doc()->document = std::make_shared<const Document>(std::move(doc));
  caret(*s, 1, 0, 0, CellAddr{7, row, col});
  return s;
}

// The table with `change` made to it, put in place of the session's.
void change_table(Session& s, const std::function<void(Table&)>& change) {
  Document doc = *s.active_doc()->document;
  change(*doc.story_mut(StoryId{1})->table_mut(7));
  ASSERT_TRUE(doc.check());
  s.active_doc()->document = std::make_shared<const Document>(std::move(doc));
}

const Cell& cell_of(const Session& s, std::size_t row, std::size_t col) {
  const Table& t = table_of(s, 7);
  return t.cells[row * t.columns.size() + col];
}

// A command that fails changes neither the document nor the selection; one that succeeds leaves a
// sound document and one undo step back to the document before.
void expect_refused(Session& s, std::string_view name, std::string_view params, std::string_view error) {
  const DocPtr before = s.active_doc()->document;
  const Selection sel = s.active_doc()->selection;
  EXPECT_EQ(table_run(s, name, params), error) << params;
  EXPECT_EQ(s.active_doc()->document, before) << params;
  EXPECT_EQ(s.active_doc()->selection, sel) << params;
}

std::string expect_done(Session& s, std::string_view name, std::string_view params) {
  const DocPtr before = s.active_doc()->document;
  const std::size_t steps = s.active_doc()->history.undo.size();
  const std::string got = table_run(s, name, params);
  EXPECT_TRUE(s.active_doc()->document->check()) << name << " " << params;
  if (s.active_doc()->document != before) {
    EXPECT_EQ(s.active_doc()->history.undo.size(), steps + 1) << name << " " << params;
    EXPECT_EQ(s.active_doc()->history.undo.back().document, before) << name << " " << params;
  }
  return got;
}

TEST(TableSetCell, FillInsetsJustificationAndText) {
  struct Case {
    std::string_view params;
    std::string fill;
    float tint;
    std::array<double, 4> insets;
    VerticalJustification vj;
    std::string text;
  };
  using VJ = VerticalJustification;
  const std::array<double, 4> four{4, 4, 4, 4};
  const Case cases[] = {
      {R"({"fill": "Red", "tint": 0.5})", "Red", 0.5f, four, VJ::top, ""},
      {R"({"fill": 7, "tint": 1.5})", "[None]", 1, four, VJ::top, ""},
      {R"({"tint": -1})", "[None]", 0, four, VJ::top, ""},
      {R"({"insets": -3})", "[None]", 1, {0, 0, 0, 0}, VJ::top, ""},
      {R"({"insets": [1, "x", 3, 4]})", "[None]", 1, {1, 0, 3, 4}, VJ::top, ""},
      {R"({"insets": [1, 2, 3]})", "[None]", 1, four, VJ::top, ""},
      {R"({"vj": "center"})", "[None]", 1, four, VJ::center, ""},
      {R"({"vj": 5, "verticalJustification": "bottom"})", "[None]", 1, four, VJ::bottom, ""},
      {R"({"vj": "justify", "verticalJustification": "bottom"})", "[None]", 1, four, VJ::justify, ""},
      {R"({"text": "a\r\nb\rc"})", "[None]", 1, four, VJ::top, "a\nb\nc"},
      {R"({"text": "x\uE009y"})", "[None]", 1, four, VJ::top, "xy"},  // no table from typed text
      {R"({"text": 5})", "[None]", 1, four, VJ::top, ""},
  };
  for (const Case& c : cases) {
    auto s = grid_session(2, 2, 1, 0);
    expect_done(*s, "table.setCell", c.params);
    const Cell& cell = cell_of(*s, 1, 0);
    EXPECT_EQ(cell.fill, c.fill) << c.params;
    EXPECT_EQ(cell.fill_tint, c.tint) << c.params;
    EXPECT_EQ(cell.insets, c.insets) << c.params;
    EXPECT_EQ(cell.vj, c.vj) << c.params;
    EXPECT_EQ(cell.text->text, c.text) << c.params;
    EXPECT_EQ(cell_of(*s, 0, 0).fill, "[None]") << c.params << ": only the target cell";
  }
  // A whole row, and a merged cell counted once; an unknown vj refuses everything given with it.
  auto s = grid_session(2, 3);
  change_table(*s, [](Table& t) { t.cells[1].col_span = 2; });
  s->active_doc()->selection = Selection{};
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 0, 2}};
  expect_done(*s, "table.setCell", R"({"fill": "Blue", "text": "t"})");
  EXPECT_EQ(grid(table_of(*s, 7)), (Grid{{"t", "t", ""}, {"", "", ""}}));
  EXPECT_EQ(cell_of(*s, 0, 2).fill, "[None]") << "covered by the merged cell";
  EXPECT_EQ(cell_of(*s, 1, 1).fill, "[None]");
  expect_refused(*s, "table.setCell", R"({"fill": "Green", "vj": "Middle"})",
                 "invalid parameters for `table.setCell`: unknown vj `Middle`");
  expect_refused(*s, "table.setCell", R"({"verticalJustification": "middle"})",
                 "invalid parameters for `table.setCell`: unknown vj `middle`");
  expect_refused(*s, "table.setCell", R"({"fill": "Green", "row": 2})",
                 "invalid parameters for `table.setCell`: cell range out of bounds (2×3 table)");
  // Undo gives back the table as it was.
  ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_EQ(cell_of(*s, 0, 0).fill, "[None]");
}

TEST(TableSetCell, StrokeNotation) {
  struct Case {
    std::string_view stroke;
    CellStroke want;  // on the top side of the cell (1, 1) of a 3 × 3 table
  };
  const auto stroke = [](double weight, std::string color, float tint, StrokeType kind) {
    return CellStroke{weight, std::move(color), tint, std::move(kind)};
  };
  const StrokeType solid, dotted = StrokeType::of(StrokeType::Kind::dotted);
  const double most = std::numeric_limits<double>::max();
  const Case cases[] = {
      {R"({"weight": 0.5, "type": "dashed"})", stroke(0.5, "[Black]", 1, StrokeType::Dashed{{3, 2}})},
      {R"({"weight": 2, "type": "dashed"})", stroke(2, "[Black]", 1, StrokeType::Dashed{{6, 4}})},
      {R"({"weight": -2, "color": "Red", "tint": 7})", stroke(0, "Red", 1, solid)},
      {R"({"color": 5, "tint": -0.5, "type": "dotted"})", stroke(1, "[Black]", 0, dotted)},
      // The dashes of the largest weight stay numbers that a file can hold.
      {R"({"weight": 1.7976931348623157e308, "type": "dashed"})",
       stroke(most, "[Black]", 1, StrokeType::Dashed{{most / 3 * 3, most / 3 * 2}})},
      {"null", stroke(1, "[Black]", 1, solid)},
      {"[1, 2]", stroke(1, "[Black]", 1, solid)},
  };
  for (const Case& c : cases) {
    auto s = grid_session(3, 3, 1, 1);
    expect_done(*s, "table.setCell", R"({"stroke": )" + std::string(c.stroke) + "}");
    const Cell& cell = cell_of(*s, 1, 1);
    EXPECT_EQ(cell.strokes[0], c.want) << c.stroke;
    EXPECT_EQ(cell.stroke_defined, (std::array<bool, 4>{true, true, true, true})) << c.stroke;
    EXPECT_EQ(cell.border_overrides, (std::array<bool, 4>{true, true, true, true})) << c.stroke;
    EXPECT_EQ(cell.stroke_priorities, (std::array<std::int32_t, 4>{1, 1, 1, 1})) << c.stroke;
  }
  // An unknown type keeps the kind the side has, and still counts as a setting.
  auto s = grid_session(3, 3, 1, 1);
  expect_done(*s, "table.setCell", R"({"stroke": {"type": "dotted"}})");
  expect_done(*s, "table.setCell", R"({"stroke": {"type": "wavy", "weight": 3}})");
  EXPECT_EQ(cell_of(*s, 1, 1).strokes[2], stroke(3, "[Black]", 1, dotted));
  EXPECT_EQ(cell_of(*s, 1, 1).stroke_priorities[2], 2);
  // The table border is where a side on the table's edge starts from until the cell overrides it.
  change_table(*s, [&](Table& t) {
    t.options.border = stroke(4, "Blue", 0.5f, dotted);
    t.options.borders[1] = stroke(6, "Green", 1, solid);
  });
  caret(*s, 1, 0, 0, CellAddr{7, 0, 0});
  expect_done(*s, "table.setCell", R"({"stroke": {"tint": 0.25}})");
  const Cell& corner = cell_of(*s, 0, 0);
  EXPECT_EQ(corner.strokes[0], stroke(4, "Blue", 0.25f, dotted)) << "top: the border";
  EXPECT_EQ(corner.strokes[1], stroke(6, "Green", 0.25f, solid)) << "left: its own border side";
  EXPECT_EQ(corner.strokes[2], stroke(1, "[Black]", 0.25f, solid)) << "bottom: inside the table";
  expect_done(*s, "table.setCell", R"({"stroke": {"weight": 2}})");
  EXPECT_EQ(cell_of(*s, 0, 0).strokes[0], stroke(2, "Blue", 0.25f, dotted)) << "overridden now: its own";
}

// Which sides one command changes, and which facing sides outside the block take copies of them.
TEST(TableSetCell, EdgesAndMirroredNeighbours) {
  enum Side { T, L, B, R };
  struct Changed {
    std::size_t row, col;
    Side side;
  };
  struct Case {
    std::string_view what;
    CellRange block;
    std::string_view edges;  // the selector, or "" for none
    bool rtl;
    std::vector<Changed> changed;
  };
  const std::vector<Changed> outer_middle = {{1, 1, T}, {1, 1, L}, {1, 1, B}, {1, 1, R},
                                             {0, 1, B}, {2, 1, T}, {1, 0, R}, {1, 2, L}};
  const Case cases[] = {
      {"outer of the middle", {1, 1, 1, 1}, "outer", false, outer_middle},
      {"all of the middle", {1, 1, 1, 1}, "", false, outer_middle},
      {"inner of one cell", {1, 1, 1, 1}, "inner", false, {}},
      {"top of the middle", {1, 1, 1, 1}, "top", false, {{1, 1, T}, {0, 1, B}}},
      {"right of the middle", {1, 1, 1, 1}, "right", false, {{1, 1, R}, {1, 2, L}}},
      {"top of the first row: nothing above", {0, 1, 0, 1}, "top", false, {{0, 1, T}}},
      {"left drawn in a right-to-left table", {1, 1, 1, 1}, "left", true, {{1, 1, L}, {1, 2, R}}},
      {"right drawn in a right-to-left table", {1, 1, 1, 1}, "right", true, {{1, 1, R}, {1, 0, L}}},
      {"diagonal", {1, 1, 1, 1}, "diagonal", false, {}},
      {"inner of a 2 × 2 block", {0, 0, 1, 1}, "inner", false,
       {{0, 0, B}, {0, 0, R}, {0, 1, L}, {0, 1, B}, {1, 0, T}, {1, 0, R}, {1, 1, T}, {1, 1, L}}},
      {"outer of a 2 × 2 block", {0, 0, 1, 1}, "outer", false,
       {{0, 0, T}, {0, 0, L}, {0, 1, T}, {0, 1, R}, {1, 0, L}, {1, 0, B}, {1, 1, B}, {1, 1, R},
        {2, 0, T}, {2, 1, T}, {0, 2, L}, {1, 2, L}}},
  };
  for (const Case& c : cases) {
    auto s = grid_session(3, 3);
    if (c.rtl) change_table(*s, [](Table& t) { t.options.direction = attrs::TextDirection::rightToLeft; });
    s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, c.block};
    const std::string edges = c.edges.empty() ? "" : R"(, "edges": ")" + std::string(c.edges) + "\"";
    expect_done(*s, "table.setCell", R"({"stroke": {"weight": 2)" + edges + "}}");
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t col = 0; col < 3; ++col) {
        for (std::size_t k = 0; k < 4; ++k) {
          const bool want = std::any_of(c.changed.begin(), c.changed.end(), [&](const Changed& x) {
            return x.row == r && x.col == col && static_cast<std::size_t>(x.side) == k;
          });
          const Cell& cell = cell_of(*s, r, col);
          const std::string where = std::string(c.what) + " at " + std::to_string(r) + "," + std::to_string(col) +
                                    " side " + std::to_string(k);
          EXPECT_EQ(cell.strokes[k].weight, want ? 2 : 1) << where;
          EXPECT_EQ(cell.stroke_defined[k], want) << where;
          EXPECT_EQ(cell.border_overrides[k], want) << where;
          EXPECT_EQ(cell.stroke_priorities[k], want ? 1 : 0) << where;
        }
      }
    }
  }
  // Merged cells are not mirrored, neither onto nor from.
  auto s = grid_session(3, 3, 1, 1);
  change_table(*s, [](Table& t) { t.cells[0].col_span = 2; });  // (0, 0) covers (0, 1), above the middle
  expect_done(*s, "table.setCell", R"({"stroke": {"weight": 2, "edges": "top"}})");
  EXPECT_EQ(cell_of(*s, 0, 0).strokes[2].weight, 1);
  EXPECT_EQ(cell_of(*s, 0, 1).strokes[2].weight, 1);
  caret(*s, 1, 0, 0, CellAddr{7, 0, 0});
  expect_done(*s, "table.setCell", R"({"stroke": {"weight": 3, "edges": "bottom"}})");
  EXPECT_EQ(cell_of(*s, 0, 0).strokes[2].weight, 3);
  EXPECT_EQ(cell_of(*s, 1, 0).strokes[0].weight, 1);
  EXPECT_EQ(cell_of(*s, 1, 1).strokes[0].weight, 2);
}

TEST(TableSetCell, PrioritiesGrowAndRenumber) {
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
  auto s = grid_session(2, 2, 1, 1);
  expect_done(*s, "table.setCell", R"({"stroke": {"weight": 2}})");
  expect_done(*s, "table.setCell", R"({"fill": "Red"})");  // no stroke, no priority
  expect_done(*s, "table.setCell", R"({"stroke": {"edges": "diagonal"}})");  // changes no side
  expect_done(*s, "table.setCell", R"({"stroke": {"edges": "top"}})");
  // The priority the diagonal took was stored nowhere, so the next command takes it again.
  EXPECT_EQ(cell_of(*s, 1, 1).stroke_priorities, (std::array<std::int32_t, 4>{2, 1, 1, 1}));
  EXPECT_EQ(cell_of(*s, 0, 1).stroke_priorities, (std::array<std::int32_t, 4>{0, 0, 2, 0})) << "mirrored";
  // A saturated table is numbered again: {5, 9, most} become 1, 2, 3 (negative and 0 stay) and the
  // new strokes get 4.
  change_table(*s, [&](Table& t) {
    t.cells[0].stroke_priorities = {5, 9, -4, 0};
    t.cells[1].stroke_priorities = {most, 9, 5, 0};
    t.cells[2].stroke_priorities = {0, 0, 0, 0};
    t.cells[3].stroke_priorities = {0, 0, 0, 0};
  });
  caret(*s, 1, 0, 0, CellAddr{7, 1, 0});
  expect_done(*s, "table.setCell", R"({"stroke": {"edges": "bottom"}})");
  EXPECT_EQ(cell_of(*s, 0, 0).stroke_priorities, (std::array<std::int32_t, 4>{1, 2, -4, 0}));
  EXPECT_EQ(cell_of(*s, 0, 1).stroke_priorities, (std::array<std::int32_t, 4>{3, 2, 1, 0}));
  EXPECT_EQ(cell_of(*s, 1, 0).stroke_priorities, (std::array<std::int32_t, 4>{0, 0, 4, 0}));
}

// ---- Merging, splitting and dragging cells ----

// The spread point at the middle of the placed cell (row, col) of table 7, as frame 10 shows it now.
std::optional<Point> cell_point(Session& s, std::size_t row, std::size_t col) {
  const Document& doc = *s.active_doc()->document;
  const compose::ComposedRef composed = s.cache->get(doc, StoryId{1});
  const Item& frame = *doc.item(ItemId{10});
  for (const compose::FrameText& f : composed->frames) {
    for (const compose::table::TableFrag& frag : f.tables) {
      for (const compose::table::PlacedCell& cell : frag.cells) {
        if (frag.table != 7 || cell.row != row || cell.col != col) continue;
        return doc.text_xf(frame).apply(Point{(cell.rect.x0 + cell.rect.x1) / 2, (cell.rect.y0 + cell.rect.y1) / 2});
      }
    }
  }
  return std::nullopt;
}

void set_texts(Session& s, const Grid& texts) {
  change_table(s, [&](Table& t) {
    for (std::size_t r = 0; r < texts.size(); ++r) {
      for (std::size_t c = 0; c < texts[r].size(); ++c) {
        t.cells[r * t.columns.size() + c].text = Story::with_text(StoryId{}, texts[r][c], ParaFormat{});
      }
    }
  });
}

TEST(TableMerge, TextsJoinAndTheCaretGoesIn) {
  struct Case {
    Grid before;
    CellRange range;
    Grid after;
    CellAddr caret;
    CellRegion region;  // of the merged cell; 1 × 1 for none
  };
  const Case cases[] = {
      {{{"a", ""}, {"c", "d"}}, {0, 0, 1, 1}, {{"a\nc\nd", ""}, {"", ""}}, {7, 0, 0}, {0, 0, 2, 2}},
      {{{"", "x"}, {"y", ""}}, {0, 0, 1, 1}, {{"x\ny", ""}, {"", ""}}, {7, 0, 0}, {0, 0, 2, 2}},
      {{{"a", "b"}, {"c", "d"}}, {1, 0, 1, 1}, {{"a", "b"}, {"c\nd", ""}}, {7, 1, 0}, {1, 0, 1, 2}},
      // One cell: nothing changes, the caret still goes to its start.
      {{{"a", "b"}, {"c", "d"}}, {1, 1, 1, 1}, {{"a", "b"}, {"c", "d"}}, {7, 1, 1}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    auto s = grid_session(2, 2);
    set_texts(*s, c.before);
    s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, c.range};
    const std::uint64_t selection_revision = s->active_doc()->selection_revision;
    EXPECT_EQ(expect_done(*s, "table.merge", "{}"), "null");
    const Table& t = table_of(*s, 7);
    EXPECT_EQ(grid(t), c.after);
    const std::vector<CellRegion> regions = t.regions();
    EXPECT_EQ(regions, c.region.row_span * c.region.col_span > 1 ? std::vector<CellRegion>{c.region}
                                                                 : std::vector<CellRegion>{});
    Selection want;
    want.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, c.caret};
    EXPECT_EQ(s->active_doc()->selection, want) << "the cell range is replaced by the caret";
    EXPECT_GT(s->active_doc()->selection_revision, selection_revision) << "views are told of the caret";
  }
  // A range reaching into half of a merged cell grows to the whole of it, and the caret goes to the
  // top-left of the grown area.
  auto s = grid_session(3, 3);
  set_texts(*s, {{"a", "b", "c"}, {"d", "e", "f"}});
  change_table(*s, [](Table& t) { t.cells[1].row_span = 2; });  // (0, 1) over (1, 1)
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{1, 0, 1, 1}};
  expect_done(*s, "table.merge", "{}");
  EXPECT_EQ(table_of(*s, 7).regions(), (std::vector<CellRegion>{{0, 0, 2, 2}}));
  EXPECT_EQ(grid(table_of(*s, 7))[0][0], "a\nb\nd");
  EXPECT_EQ(s->active_doc()->selection.text->cell, (CellAddr{7, 0, 0}));
  // Unmerging the corner of a merged cell takes the whole of it apart; the texts stay in the owner.
  caret(*s, 1, 0, 0, CellAddr{7, 1, 1});
  EXPECT_EQ(expect_done(*s, "table.unmerge", "{}"), "null");
  EXPECT_TRUE(table_of(*s, 7).regions().empty());
  // (1, 1) was covered, not an owner, so it kept its text through the merge.
  EXPECT_EQ(grid(table_of(*s, 7)), (Grid{{"a\nb\nd", "", "c"}, {"", "e", "f"}, {"", "", ""}}));
  ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_EQ(table_of(*s, 7).regions(), (std::vector<CellRegion>{{0, 0, 2, 2}}));
  expect_refused(*s, "table.merge", R"({"rows": [0, 3]})",
                 "invalid parameters for `table.merge`: cell range out of bounds (3×3 table)");
}

TEST(TableSplit, RowsAndColumnsDivide) {
  auto s = grid_session(2, 3, 0, 1);
  change_table(*s, [](Table& t) { t.rows[0].height = 20; });
  set_texts(*s, {{"a", "b", "c"}});
  EXPECT_EQ(expect_done(*s, "table.splitHorizontally", "{}"), R"({"cols":3,"rows":3})");
  const Table& t = table_of(*s, 7);
  EXPECT_EQ(t.rows[0].height, 10);
  EXPECT_EQ(t.rows[1].height, 10);
  EXPECT_EQ(t.regions(), (std::vector<CellRegion>{{0, 0, 2, 1}, {0, 2, 2, 1}})) << "the other cells span both rows";
  EXPECT_EQ(grid(t)[0], (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(grid(t)[1][1], "");
  // A cell merged over three rows keeps two of them with its text; no row is added.
  auto m = grid_session(3, 2);
  set_texts(*m, {{"x"}});
  change_table(*m, [](Table& table) { table.cells[0].row_span = 3; });
  EXPECT_EQ(expect_done(*m, "table.splitHorizontally", "{}"), R"({"cols":2,"rows":3})");
  EXPECT_EQ(table_of(*m, 7).regions(), (std::vector<CellRegion>{{0, 0, 2, 1}}));
  EXPECT_EQ(grid(table_of(*m, 7))[2][0], "");
  // Side by side: a new column to the right of each.
  caret(*m, 1, 0, 0, CellAddr{7, 0, 1});
  EXPECT_EQ(expect_done(*m, "table.splitVertically", "{}"), R"({"cols":3,"rows":3})");
  expect_refused(*m, "table.splitVertically", R"({"col": 9})",
                 "invalid parameters for `table.split`: cell range out of bounds (3×3 table)");
}

TEST(TableDropCells, WholeRowsMoveAndOtherDragsSelectText) {
  struct Case {
    std::string_view what;
    CellRange selected;
    std::size_t from_row, to_row;
    std::string result;
    std::vector<std::string> first_column;  // after
    std::optional<CellRange> selection;     // after
  };
  const std::vector<std::string> rows{"0", "1", "2", "3", "4"};
  const Case cases[] = {
      {"rows 1..2 onto row 4", {1, 0, 2, 1}, 1, 4, R"({"moved":2,"to":3})", {"0", "3", "4", "1", "2"},
       CellRange{3, 0, 4, 1}},
      {"rows 1..2 onto row 0", {1, 0, 2, 1}, 2, 0, R"({"moved":2,"to":0})", {"1", "2", "0", "3", "4"},
       CellRange{0, 0, 1, 1}},
      {"inside the block", {1, 0, 2, 1}, 1, 2, R"({"moved":0})", rows, CellRange{1, 0, 2, 1}},
      {"whole columns of one row are rows", {3, 0, 3, 1}, 3, 1, R"({"moved":1,"to":1})", {"0", "3", "1", "2", "4"},
       CellRange{1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    auto s = grid_session(5, 2);
    set_texts(*s, {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}});
    s->active_doc()->selection = Selection{};
    s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, c.selected};
    const std::optional<Point> from = cell_point(*s, c.from_row, 0), to = cell_point(*s, c.to_row, 1);
    ASSERT_TRUE(from && to) << c.what;
    const std::string params = R"({"frame": 10, "from": [)" + std::to_string(from->x) + "," + std::to_string(from->y) +
                               "], \"to\": [" + std::to_string(to->x) + "," + std::to_string(to->y) + "]}";
    EXPECT_EQ(expect_done(*s, "table.dropCells", params), c.result) << c.what;
    std::vector<std::string> first;
    for (const std::vector<std::string>& r : grid(table_of(*s, 7))) first.push_back(r[0]);
    EXPECT_EQ(first, c.first_column) << c.what;
    EXPECT_EQ(s->active_doc()->selection.cells->range, c.selection) << c.what;
  }
  // Part of a row selected, or a drag from outside the selection: a text drag from cell to cell.
  auto s = grid_session(5, 2);
  set_texts(*s, {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}});
  const Point from = *cell_point(*s, 1, 0), to = *cell_point(*s, 1, 1);
  const std::string drag = R"({"frame": 10, "from": [)" + std::to_string(from.x) + "," + std::to_string(from.y) +
                           "], \"to\": [" + std::to_string(to.x) + "," + std::to_string(to.y) + "]}";
  s->active_doc()->selection = Selection{};
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{1, 0, 1, 0}};
  const DocPtr unmoved = s->active_doc()->document;
  EXPECT_EQ(table_run(*s, "table.dropCells", drag), R"({"cells":{"c0":0,"c1":1,"r0":1,"r1":1},"story":1})");
  EXPECT_EQ(s->active_doc()->document, unmoved);
  EXPECT_EQ(s->active_doc()->selection.text->cell, (CellAddr{7, 1, 0})) << "the caret placed at `from`";
  // Rows merged across a row refuse to move, and the document stays.
  change_table(*s, [](Table& t) { t.cells[6].row_span = 2; });
  s->active_doc()->selection = Selection{};
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 0, 1}};
  const Point top = *cell_point(*s, 0, 0), low = *cell_point(*s, 4, 1);
  expect_refused(*s, "table.dropCells",
                 R"({"frame": 10, "from": [)" + std::to_string(top.x) + "," + std::to_string(top.y) + "], \"to\": [" +
                     std::to_string(low.x) + "," + std::to_string(low.y) + "]}",
                 "invalid parameters for `table.dropCells`: unmerge cells that span rows first");
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"from": [0, 0], "to": [0, 0]})", "`frame` required"},
      {R"({"frame": -1, "from": [0, 0], "to": [0, 0]})", "`frame` required"},
      {R"({"frame": 10, "from": {}, "to": [0, 0]})", "`from` required"},
      {R"({"frame": 10, "from": [0, 0]})", "`to` required"},
  };
  for (const auto& [params, error] : refusals) {
    expect_refused(*s, "table.dropCells", params, "invalid parameters for `table.dropCells`: " + std::string(error));
  }
}

// ---- Table options ----

TEST(TableOptions, KeysAndPatterns) {
  struct Case {
    std::string_view params;
    std::function<void(TableOptions&)> expect;  // applied to the options before the command
  };
  const auto pattern = [](std::uint32_t first, std::string first_color, float first_tint, std::uint32_t next,
                          std::string next_color, float next_tint, std::uint32_t skip_first, std::uint32_t skip_last) {
    return AltFills{first, std::move(first_color), first_tint, next, std::move(next_color), next_tint, skip_first,
                    skip_last};
  };
  const Case cases[] = {
      {R"({"direction": "rightToLeft"})", [](TableOptions& o) { o.direction = attrs::TextDirection::rightToLeft; }},
      {R"({"altRows": {}})", [](TableOptions& o) { o.alt_rows = AltFills{}; }},
      {R"({"altRows": true})", [](TableOptions& o) { o.alt_rows = AltFills{}; }},
      {R"({"altRows": {"firstTint": 1.7, "first": -2, "nextColor": "Red", "skipLast": 2}})",
       [&](TableOptions& o) { o.alt_rows = pattern(1, "[Black]", 1.7f, 1, "Red", 1, 0, 2); }},
      {R"({"altCols": {"first": 4294967298, "next": 3, "firstColor": 5, "nextTint": -0.5}})",
       [&](TableOptions& o) { o.alt_cols = pattern(2, "[Black]", 0.2f, 3, "[None]", -0.5f, 0, 0); }},
      // A tint no 32-bit float holds keeps the default, as a tint of another type does.
      {R"({"altRows": {"firstTint": 1e300}})", [](TableOptions& o) { o.alt_rows = AltFills{}; }},
      {R"({"altRows": null})", [](TableOptions& o) { o.alt_rows.reset(); }},
      {R"({"border": {"weight": 3, "type": "dotted"}})",
       [](TableOptions& o) {
         o.border.weight = 3;
         o.border.kind = StrokeType::of(StrokeType::Kind::dotted);
         o.borders = {};
       }},
      {R"({"border": null})", [](TableOptions& o) { o.borders = {}; }},
      {R"({"spaceBefore": 12, "spaceAfter": -10, "repeatHeader": "no", "repeatFooter": false})",
       [](TableOptions& o) {
         o.space_before = 12;
         o.space_after = -10;
         o.repeat_footer = false;
       }},
      {"[]", [](TableOptions&) {}},
  };
  for (const Case& c : cases) {
    auto s = grid_session(2, 2);
    change_table(*s, [](Table& t) {
      t.options.borders[2] = CellStroke::none();
      t.options.alt_rows = AltFills{};
    });
    TableOptions want = table_of(*s, 7).options;
    c.expect(want);
    const std::string got = expect_done(*s, "table.options", c.params);
    EXPECT_EQ(table_of(*s, 7).options, want) << c.params;
    EXPECT_EQ(got, json::to_compact(js(R"({"options": )" + json::to_compact(json::to_value(want)).value() + "}")).value())
        << c.params;
  }
  // An unreadable direction refuses everything given with it.
  auto s = grid_session(2, 2);
  expect_refused(*s, "table.options", R"({"direction": "rtl", "spaceBefore": 9})",
                 "invalid parameters for `table.options`: unknown variant `rtl`, expected `leftToRight` or `rightToLeft`");
  expect_refused(*s, "table.options", R"({"direction": null})",
                 "invalid parameters for `table.options`: invalid type: null, expected string or map");
}

TEST(TableOptions, HeaderAndFooterRows) {
  struct Case {
    std::uint32_t header, body, footer;  // the table before
    std::string_view params;
    std::string kinds;  // after, a letter a row
  };
  const Case cases[] = {
      {0, 2, 0, R"({"headerRows": 2})", "HHB"},
      {0, 10, 0, R"({"headerRows": 150, "footerRows": 0})", std::string(100, 'H') + "B"},
      {1, 1, 0, R"({"footerRows": 1})", "HBF"},
      {1, 3, 1, R"({"footerRows": 1})", "HBBBF"},
      {2, 2, 1, R"({"headerRows": 0, "footerRows": 0})", "BBBBB"},
      {1, 3, 0, R"({"headerRows": -1, "footerRows": 1.0})", "HBBB"},
      {0, 1, 0, R"({"headerRows": 1, "footerRows": 2})", "HBFF"},
  };
  for (const Case& c : cases) {
    auto s = grid_session(1, 2);
    change_table(*s, [&](Table& t) { t = Table::new_(7, c.body, 2, c.header, c.footer, 100); });
    expect_done(*s, "table.options", c.params);
    std::string kinds;
    for (const Row& r : table_of(*s, 7).rows) kinds += "HBF"[static_cast<int>(r.kind)];
    EXPECT_EQ(kinds, c.kinds) << c.params;
    EXPECT_EQ(table_of(*s, 7).cells.size(), kinds.size() * 2) << c.params;
  }
}

// ---- Cell and table styles ----

const styles::CellStyle* cell_style(const Session& s, std::string_view name) {
  for (const styles::CellStyle& c : s.active_doc()->document->styles->cell) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const styles::TableStyle* table_style(const Session& s, std::string_view name) {
  for (const styles::TableStyle& t : s.active_doc()->document->styles->table) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

TEST(TableCellStyles, CreateReadsTheKeys) {
  struct Case {
    std::string_view params;
    std::string result;
    std::function<void(styles::CellStyle&)> expect;  // over a fresh style of the stored name
  };
  const Case cases[] = {
      {"{}", R"({"name":"Cell Style 1"})", [](styles::CellStyle&) {}},
      {R"({"name": "Head", "basedOn": "Base", "fill": "Red", "tint": 1.5, "insets": 2, "vj": "bottom",
           "paragraphStyle": "Body"})",
       R"({"name":"Head"})",
       [](styles::CellStyle& c) {
         c.based_on = "Base";
         c.fill = "Red";
         c.fill_tint = 1;
         c.insets = std::array<double, 4>{2, 2, 2, 2};
         c.vj = VerticalJustification::bottom;
         c.paragraph_style = "Body";
       }},
      {R"({"name": "S", "stroke": {"weight": 0.5, "type": "dashed", "tint": -1}, "insets": [1, "x", -3, 4]})",
       R"({"name":"S"})",
       [](styles::CellStyle& c) {
         c.stroke = CellStroke{0.5, "[Black]", 0, StrokeType()};  // solid: a style stroke reads no type
         c.insets = std::array<double, 4>{1, 0, 0, 4};
       }},
      {R"({"name": "T", "stroke": "none", "basedOn": 5, "insets": [1, 2]})", R"({"name":"T"})",
       [](styles::CellStyle&) {}},
  };
  for (const Case& c : cases) {
    auto s = grid_session(2, 2);
    EXPECT_EQ(expect_done(*s, "style.cell.create", c.params), c.result) << c.params;
    const std::string stored(*js(c.result).find("name")->as_string());
    styles::CellStyle want;
    want.name = stored;
    c.expect(want);
    ASSERT_TRUE(cell_style(*s, stored)) << c.params;
    EXPECT_EQ(*cell_style(*s, stored), want) << c.params;
  }
  // Names made unique; a vj that names none refuses, null included, and nothing is made.
  auto s = grid_session(2, 2);
  EXPECT_EQ(expect_done(*s, "style.cell.create", R"({"name": "Header"})"), R"({"name":"Header"})");
  EXPECT_EQ(expect_done(*s, "style.cell.create", R"({"name": "Header"})"), R"({"name":"Header 2"})");
  EXPECT_EQ(expect_done(*s, "style.cell.create", "{}"), R"({"name":"Cell Style 1"})");
  EXPECT_EQ(expect_done(*s, "style.cell.create", R"({"name": 7})"), R"({"name":"Cell Style 1 2"})");
  expect_refused(*s, "style.cell.create", R"({"vj": "middle"})",
                 "invalid parameters for `style.cell.create`: vj: unknown variant `middle`, expected one of `top`, "
                 "`center`, `bottom`, `justify`");
  expect_refused(*s, "style.cell.create", R"({"vj": null})",
                 "invalid parameters for `style.cell.create`: vj: invalid type: null, expected string or map");
}

TEST(TableCellStyles, FromTheSelectionTakesTheOwnerCellsLook) {
  auto s = grid_session(2, 2, 1, 1);
  change_table(*s, [](Table& t) {
    Cell& owner = t.cells[0];
    owner.row_span = owner.col_span = 2;  // (0, 0) covers the caret's cell
    owner.fill = "Sky";
    owner.fill_tint = 0.5f;
    owner.insets = {1, 2, 3, 4};
    owner.vj = VerticalJustification::center;
    owner.strokes[0] = CellStroke{3, "Red", 1, StrokeType()};
    owner.strokes[2] = CellStroke{9, "Blue", 1, StrokeType()};
    owner.text = Story::with_text(StoryId{}, "x", ParaFormat{"Body", {}, {}, {}});
  });
  EXPECT_EQ(expect_done(*s, "style.cell.create", R"({"name": "Look", "fromSelection": true, "tint": 0.25})"),
            R"({"name":"Look"})");
  styles::CellStyle want;
  want.name = "Look";
  want.fill = "Sky";
  want.fill_tint = 0.25f;  // the keys given lie over the cell's look
  want.insets = std::array<double, 4>{1, 2, 3, 4};
  want.vj = VerticalJustification::center;
  want.stroke = CellStroke{3, "Red", 1, StrokeType()};  // the top side's
  want.paragraph_style = "Body";
  EXPECT_EQ(*cell_style(*s, "Look"), want);
  // Only true takes the look; a bad target refuses.
  EXPECT_EQ(expect_done(*s, "style.cell.create", R"({"name": "Plain", "fromSelection": 1})"), R"({"name":"Plain"})");
  EXPECT_FALSE(cell_style(*s, "Plain")->fill);
  expect_refused(*s, "style.cell.create", R"({"fromSelection": true, "table": 99})",
                 "invalid parameters for `style.cell.create`: no table 99");
}

TEST(TableCellStyles, ApplyAndEditFollowTheChain) {
  auto s = grid_session(2, 3);
  for (const std::string_view p : {R"({"name": "A", "fill": "Red"})", R"({"name": "B", "basedOn": "A", "tint": 0.5})",
                                   R"({"name": "C", "basedOn": "B", "vj": "bottom"})", R"({"name": "D", "fill": "Green"})"}) {
    expect_done(*s, "style.cell.create", p);
  }
  // A caret in one cell styles that one; a 2 × 3 block with a merged 2 × 1 cell styles five.
  caret(*s, 1, 0, 0, CellAddr{7, 0, 2});
  EXPECT_EQ(expect_done(*s, "style.cell.apply", R"({"name": "C"})"), R"({"cells":1})");
  EXPECT_EQ(cell_of(*s, 0, 2).fill, "Red");
  EXPECT_EQ(cell_of(*s, 0, 2).fill_tint, 0.5f);
  EXPECT_EQ(cell_of(*s, 0, 2).vj, VerticalJustification::bottom);
  EXPECT_EQ(cell_of(*s, 0, 2).style, "C");
  change_table(*s, [](Table& t) { t.cells[0].row_span = 2; });
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 1, 2}};
  EXPECT_EQ(expect_done(*s, "style.cell.apply", R"({"name": "B"})"), R"({"cells":5})");
  caret(*s, 1, 0, 0, CellAddr{7, 0, 1});
  expect_done(*s, "style.cell.apply", R"({"name": "D"})");
  caret(*s, 1, 0, 0, CellAddr{7, 1, 2});
  expect_done(*s, "style.cell.apply", R"({"name": "[None]"})");
  EXPECT_EQ(cell_of(*s, 1, 2).style, "");
  change_table(*s, [](Table& t) { t.cells[5].fill = "Mine"; });  // (1, 2) carries no style now
  // Editing A reaches B and C and the cells carrying them; D's cell and the cell with no style stay.
  EXPECT_EQ(expect_done(*s, "style.cell.edit", R"({"name": "A", "fill": "Blue"})"), "null");
  EXPECT_EQ(cell_of(*s, 0, 0).fill, "Blue") << "B";
  EXPECT_EQ(cell_of(*s, 0, 2).fill, "Blue") << "B, which took the place of C";
  EXPECT_EQ(cell_of(*s, 0, 1).fill, "Green") << "D";
  EXPECT_EQ(cell_of(*s, 1, 2).fill, "Mine") << "no style";
  EXPECT_EQ(cell_style(*s, "A")->fill, "Blue");
  // {"basedOn": null} and {"basedOn": 5} remove the parent; insets drop the per-side overrides.
  expect_done(*s, "style.cell.edit", R"({"name": "C", "basedOn": null})");
  EXPECT_FALSE(cell_style(*s, "C")->based_on);
  expect_done(*s, "style.cell.edit", R"({"name": "B", "basedOn": 5, "insets": 2})");
  EXPECT_FALSE(cell_style(*s, "B")->based_on);
  // fromSelection does nothing in an edit.
  expect_done(*s, "style.cell.edit", R"({"name": "D", "fromSelection": true})");
  EXPECT_FALSE(cell_style(*s, "D")->insets);

  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"style.cell.apply", R"({"name": 3})"},
      {"style.cell.edit", "{}"},
  };
  for (const auto& [command, params] : refusals) {
    expect_refused(*s, command, params, "invalid parameters for `" + std::string(command) + "`: missing name");
  }
  // The style is looked for before the target.
  expect_refused(*s, "style.cell.apply", R"({"name": "X", "table": 99})",
                 "invalid parameters for `style.cell.apply`: no cell style `X`");
  expect_refused(*s, "style.cell.edit", R"({"name": "X"})", "invalid parameters for `style.cell.edit`: no cell style `X`");
  expect_refused(*s, "style.cell.edit", R"({"name": "A", "fill": "Teal", "vj": 3})",
                 "invalid parameters for `style.cell.edit`: vj: invalid type: integer `3`, expected string or map");
}

// A chain of 40 styles each based on the one before: editing the root reaches the root and the 31
// styles below it, not the rest.
TEST(TableCellStyles, EditReachesThirtyTwoDown) {
  auto s = grid_session(1, 40);
  expect_done(*s, "style.cell.create", R"({"name": "S0"})");
  for (int k = 1; k < 40; ++k) {
    expect_done(*s, "style.cell.create",
                R"({"name": "S)" + std::to_string(k) + R"(", "basedOn": "S)" + std::to_string(k - 1) + "\"}");
  }
  for (int k = 0; k < 40; ++k) {
    caret(*s, 1, 0, 0, CellAddr{7, 0, static_cast<std::uint64_t>(k)});
    expect_done(*s, "style.cell.apply", R"({"name": "S)" + std::to_string(k) + "\"}");
  }
  expect_done(*s, "style.cell.edit", R"({"name": "S0", "fill": "Red"})");
  for (std::size_t k = 0; k < 40; ++k) EXPECT_EQ(cell_of(*s, 0, k).fill, k < 32 ? "Red" : "[None]") << k;
}

TEST(TableStyles, CreateApplyAndEdit) {
  auto s = grid_session(3, 2);
  expect_done(*s, "style.cell.create", R"({"name": "Head", "fill": "Red"})");
  EXPECT_EQ(expect_done(*s, "style.table.create",
                        R"({"name": "Grid", "header": "Head", "body": 4, "border": {"weight": 2, "color": "Blue"},
                            "altRows": {"firstColor": "Blue", "firstTint": 2}, "spaceBefore": -3})"),
            R"({"name":"Grid"})");
  styles::TableStyle want;
  want.name = "Grid";
  want.header = "Head";
  want.border = CellStroke{2, "Blue", 1, StrokeType()};
  want.alt_rows = AltFills{1, "Blue", 1, 1, "[None]", 1, 0, 0};
  want.space_before = -3;
  EXPECT_EQ(*table_style(*s, "Grid"), want);
  EXPECT_EQ(expect_done(*s, "style.table.create", R"({"name": "Grid", "altRows": null})"), R"({"name":"Grid 2"})");
  EXPECT_FALSE(table_style(*s, "Grid 2")->alt_rows);
  EXPECT_EQ(expect_done(*s, "style.table.create", R"({"basedOn": "Grid"})"), R"({"name":"Table Style 1"})");

  // Applied: the border, the row fills, the spacing and the name on the table.
  change_table(*s, [](Table& t) { t.rows[0].kind = RowKind::header; });
  EXPECT_EQ(expect_done(*s, "style.table.apply", R"({"name": "Table Style 1"})"), "null");
  const Table& t = table_of(*s, 7);
  EXPECT_EQ(t.style, "Table Style 1");
  EXPECT_EQ(t.options.border, (CellStroke{2, "Blue", 1, StrokeType()}));
  EXPECT_EQ(t.options.space_before, -3);
  EXPECT_EQ(cell_of(*s, 0, 0).style, "Head");
  // Editing the parent reaches the table recorded under the child.
  expect_done(*s, "style.table.edit", R"({"name": "Grid", "border": {"weight": 5}, "spaceAfter": 7})");
  EXPECT_EQ(table_of(*s, 7).options.border, (CellStroke{5, "[Black]", 1, StrokeType()}));
  EXPECT_EQ(table_of(*s, 7).options.space_after, 7);
  // "[Basic Table]" records an empty name, so editing it re-styles nothing.
  expect_done(*s, "style.table.apply", R"({"name": "[Basic Table]"})");
  EXPECT_EQ(table_of(*s, 7).style, "");
  const TableOptions kept = table_of(*s, 7).options;
  expect_done(*s, "style.table.edit", R"({"name": "[Basic Table]", "spaceBefore": 30})");
  EXPECT_EQ(table_of(*s, 7).options, kept);

  expect_refused(*s, "style.table.apply", R"({"name": "Nope", "table": 99})",
                 "invalid parameters for `style.table.apply`: no table style `Nope`");
  expect_refused(*s, "style.table.edit", R"({"name": "Nope"})",
                 "invalid parameters for `style.table.edit`: no table style `Nope`");
  expect_refused(*s, "style.table.edit", "[]", "invalid parameters for `style.table.edit`: missing name");
  caret(*s, 1, 2, 2);  // in the text, no table
  expect_refused(*s, "style.table.apply", R"({"name": "Grid"})",
                 "command `style.table.apply` is not available right now: place the insertion point in a table");
  // Undo takes the styles back too.
  while (!s->active_doc()->history.undo.empty()) ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_FALSE(table_style(*s, "Grid"));
  EXPECT_FALSE(cell_style(*s, "Head"));
}

}  // namespace qv::table_tests
