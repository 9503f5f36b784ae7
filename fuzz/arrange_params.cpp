// The argument readers of aligning, distributing, the gap move, step and repeat and graphic cells,
// run through the session on the text command tests' document with a locked and a hidden rectangle,
// a member whose transform has no inverse and a 2 × 2 table in story 1: any parameters must give a
// result or an error, an error changes nothing, the document stays consistent, every transform
// stored is finite, and step and repeat never makes more than its 1000 copies.
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/object/creation.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/doc_items.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct ArrangeParamsWorld {
  Session session;
  DocPtr start;

  ArrangeParamsWorld() {
    session.prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    doc.item_mut(ItemId{41})->locked = true;
    doc.item_mut(ItemId{40})->hidden = true;
    doc.item_mut(ItemId{22})->xf = Affine::scale(1e-7, 1e-7);
    Story& one = *doc.story_mut(StoryId{1});
    one.insert_table(one.text.size(), Table::new_(7, 2, 2, 0, 0, 200));
    session.add_document(DocState(doc, std::nullopt));
    start = session.active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(arrange_params) {
  static ArrangeParamsWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"object.align", "object.distribute", "gap.move",
                                           "edit.stepAndRepeat", "table.placeGraphic", "table.textCell"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  if (data[1] & 1) d.selection.items = {ItemId{10}, ItemId{41}, ItemId{22}, ItemId{20}};
  if (data[1] & 2) d.selection.key = ItemId{data[1] & 4 ? 41u : 999u};
  if (data[1] & 8) d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 1, 1}};
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::size_t items = fuzz::item_count(*before);

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (!fuzz::all_items_finite(*d.document)) std::abort();
  if (fuzz::item_count(*d.document) > items + 1000) std::abort();
  s.command_log = CommandLog();
  s.prefs = Prefs{};
  s.prefs.smart_text_reflow = false;
}
