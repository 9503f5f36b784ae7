// The argument readers of the table commands (the target reader with its table, story, row and column
// keys; the creation parameters; the separator and width of the text conversion; selecting and
// stepping, a Tab typed into a cell among them; the row and column inserts, deletions and moves; sizes;
// sorting; the cell format and stroke notation, the table options, merging, splitting and dragging
// cells, and the cell and table style commands), run through the
// session on the text command tests' document, with story 1 holding a footnote, a table of 3 × 4
// whose top row is merged across, and a second table under another key; story 2 holds a table under
// the first key again. Any parameters, with a caret or range anywhere (inside characters and past the
// text), in a cell or footnote that may not exist, on a cell selection of any corners, or with items
// selected, must give a result or an error. The document stays consistent and an error changes
// neither the document nor the selection. The target reader also runs on every input by itself.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct TableParamsWorld {
  std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out = cmd::text::specs();
    for (CommandSpec& s : cmd::table::specs()) out.push_back(std::move(s));
    return out;
  }();
  Session session{specs};
  DocPtr start;

  TableParamsWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session.prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    Story& one = *doc.story_mut(StoryId{1});
    one.replace(0, one.text.size(), "a\tb, c\nd\te\n\xC3\xA9\t \t");
    one.insert_note(3, "note", ParaFormat{});
    Table merged = Table::new_(7, 3, 4, 0, 0, 120);
    merged.cells[0].col_span = 4;
    merged.cells[5].text = Story::with_text(StoryId{}, "x\ny", ParaFormat{});
    one.insert_table(one.text.size(), std::move(merged));
    one.insert_table(6, Table::new_(9, 1, 2, 1, 1, 50));
    Story& two = *doc.story_mut(StoryId{2});
    two.insert_table(0, Table::new_(8, 2, 2, 0, 0, 50));  // keys are unique in the whole document
    if (!doc.check()) std::abort();
    session.add_document(DocState(doc, std::nullopt));
    start = session.active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(table_params) {
  static TableParamsWorld world;
  if (data.size() < 4) return;
  constexpr std::string_view commands[] = {"table.insert",
                                           "table.convertFromText",
                                           "table.convertToText",
                                           "table.delete",
                                           "table.get",
                                           "table.select",
                                           "table.selectRow",
                                           "table.nextCell",
                                           "table.prevCell",
                                           "table.insertRow",
                                           "table.insertColumn",
                                           "table.deleteRow",
                                           "table.deleteColumn",
                                           "table.moveRow",
                                           "table.moveColumn",
                                           "table.setRowHeight",
                                           "table.setColumnWidth",
                                           "table.distributeColumns",
                                           "table.distributeRows",
                                           "table.sortRows",
                                           "text.insert",
                                           "style.cell.create",
                                           "style.cell.apply",
                                           "style.cell.edit",
                                           "style.table.create",
                                           "style.table.apply",
                                           "style.table.edit",
                                           "table.merge",
                                           "table.dropCells",
                                           "table.unmerge",
                                           "table.splitHorizontally",
                                           "table.splitVertically",
                                           "table.setCell",
                                           "table.options"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params =
      json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  const std::uint8_t how = data[1];
  // Story 1's tables 7 and 9, story 2's table 8; 7 in story 2 and 8 in story 1 name missing tables.
  const std::uint64_t key = (how & 8) ? ((how & 32) ? 8 : 9) : 7;
  std::optional<CellAddr> cell;
  switch (how & 3) {
    case 1:
      cell = CellAddr{key, data[2] & 3u, (data[2] >> 2) & 7u};
      break;
    case 2:
      cell = CellAddr::footnote(data[2] & 3u);
      break;
    default:
      break;
  }
  if (how & 4) {
    d.selection.items = {ItemId{10}};
  } else {
    d.selection.text = TextSel{StoryId{(how & 32) ? 2u : 1u}, data[2] & 63u, data[3] & 63u, ItemId{10}, cell};
  }
  if (how & 16) {
    d.selection.cells = TableSel{
        StoryId{1}, key, CellRange{data[3] & 7u, (data[3] >> 3) & 7u, (data[2] >> 4) & 3u, data[2] & 3u}};
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  // The target reader alone changes nothing and gives a range inside its table.
  if (const auto t = cmd::table::target(s, *params, "table.get")) {
    const Story* story = d.document->story(t->story);
    if (!story || !story->tables.contains(t->table)) std::abort();
    const Table& table = *story->tables.at(t->table);
    if (t->range.r1 >= table.rows.size() || t->range.c1 >= table.columns.size()) std::abort();
  }

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();  // a refusal changes nothing
  if (!d.document->check()) std::abort();
  s.command_log = CommandLog();
}
