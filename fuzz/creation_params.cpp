// The argument readers of the creation, scaling, copying and path commands, run through the session
// on the text command tests' document with a path item (300), a locked frame and a member whose
// transform has no inverse: any parameters must give a result or an error, the document stays
// consistent, an error changes nothing (a grid keeps the cells made before its failing one), and
// every coordinate and transform stored is finite.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/doc_items.hpp"
#include "fuzz/fuzz_target.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

struct CreationParamsWorld {
  std::vector<CommandSpec> specs = cmd::object::specs();
  Session session{specs};
  DocPtr start;

  CreationParamsWorld() {
    session.prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    doc.item_mut(ItemId{41})->locked = true;
    doc.item_mut(ItemId{22})->xf = Affine::scale(1e-7, 1e-7);
    Item path(ItemId{300}, LayerId{1}, Shape::path, shapes::line(0, 0, 50, 50));
    path.xf = Affine::translate(10, 20) * Affine::scale(2, 0.5);
    doc.spread_mut(SpreadRef::doc(0))->items.push_back(share(std::move(path)));
    session.add_document(DocState(doc, std::nullopt));
    start = session.active_doc()->document;
  }
};

bool creation_finite(const Document& doc) {
  bool ok = fuzz::all_items_finite(doc);
  fuzz::for_each_item(doc, [&](const Item& it) { ok = ok && std::isfinite(it.stroke.weight); });
  return ok;
}

}  // namespace

QV_FUZZ_TARGET(creation_params) {
  static CreationParamsWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"frame.create",      "line.create",   "frame.grid",       "tool.polygonSettings",
                                           "transform.clear",   "path.create",   "path.appendAnchor", "path.setAnchor",
                                           "path.reverse",      "path.close",    "path.moveAnchors"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  if (data[1] & 1) d.selection.items = {ItemId{300}, ItemId{20}};
  // A grid of many cells is slow to check; keep the inputs quick.
  if (name == "frame.grid") {
    const json::Value* cols = params->find("cols");
    const json::Value* rows = params->find("rows");
    if ((cols && cols->as_u64().value_or(1) > 4) || (rows && rows->as_u64().value_or(1) > 4)) return;
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && name != "frame.grid" && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (!creation_finite(*d.document)) std::abort();
  s.command_log = CommandLog();
  s.prefs = Prefs{};
  s.prefs.smart_text_reflow = false;
}
