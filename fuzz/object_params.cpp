// The argument readers of the object commands, run through the session one command at a time on the
// text command tests' document with two placed pictures added (one of them auto-fitted, cropped and
// turned), frame 41 threaded after frame 10, and the document bound on the right when the input says
// so. The first byte picks the command of the object table, the second the selection; the rest is the
// parameters' JSON text. A command gives a result or an error; an error leaves the document and the
// selection as they were (or, once an edit of it went through, one undo step holds them); what a
// command leaves passes the document's check, its undo step holds the document from before, and no
// placed picture or frame is left with a transform or outline that is no number.
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/object/commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

Item object_params_picture(std::uint64_t id, Rect frame, Fitting auto_fit, Affine xf) {
  Item item = compose::test::shape_item(id, frame);
  Graphic g;
  g.asset = AssetId{7};
  g.size = {64, 48};
  g.xf = xf;
  g.auto_fit = auto_fit;
  g.crop = Sides{2, -3, 4, 0};
  item.content = g;
  return item;
}

Document object_params_doc(bool right_to_left) {
  Document doc = test::text_document();
  doc.settings.right_to_left_binding = right_to_left;
  doc.swatches.emplace_back().name = "[Black]";
  doc.swatches.emplace_back().name = "Été Rouge";
  Spread& spread = make_mut(doc.spreads[0]);
  spread.items.push_back(share(object_params_picture(70, {0, 0, 200, 100}, Fitting::none, Affine::translate(3, 4))));
  spread.items.push_back(share(object_params_picture(71, {10, 10, 50, 90}, Fitting::fillProportionally,
                                                     Affine::rotate(0.5) * Affine::scale(2, 0.5))));
  if (!doc.thread(ItemId{10}, ItemId{41})) std::abort();
  return doc;
}

struct ObjectParamsWorld {
  std::vector<CommandSpec> specs = cmd::object::specs();
  Document documents[2] = {object_params_doc(false), object_params_doc(true)};
};

bool object_params_finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

}  // namespace

QV_FUZZ_TARGET(object_params) {
  static ObjectParamsWorld world;
  if (data.size() < 2) return;
  const CommandSpec& spec = world.specs[data[0] % world.specs.size()];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session s;
  s.prefs.smart_text_reflow = false;
  s.add_document(DocState(world.documents[data[1] & 1], std::nullopt));
  DocState& d = *s.active_doc();
  // The selection the command meets: none, or some of the items, group members and parent items too.
  static constexpr std::uint64_t kSelectable[] = {10, 20, 22, 30, 40, 41, 60, 70, 71};
  for (std::size_t k = 0; k < std::size(kSelectable); ++k) {
    if (data[1] & (2u << (k % 7))) d.selection.items.push_back(ItemId{kSelectable[(k + data[1]) % std::size(kSelectable)]});
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(spec.name, *params);
  if (!r) {
    // A refusal changes nothing, unless an edit of the command went through before it failed: that
    // change stays as one undo step back to the document and selection from before.
    const bool unchanged = d.document == before && d.selection == selection;
    const bool undoable = !d.history.undo.empty() && d.history.undo.back().document == before &&
                          d.history.undo.back().selection == selection;
    if (!unchanged && !undoable) std::abort();
    if (!d.document->check()) std::abort();
    return;
  }
  if (!d.document->check()) std::abort();
  if (d.document != before && spec.undoable && (d.history.undo.empty() || d.history.undo.back().document != before)) {
    std::abort();  // undo would not give the document back
  }
  for (const ItemId id : d.document->all_items()) {
    const Item& item = *d.document->item(id);
    if (!object_params_finite(item.xf)) std::abort();
    if (const Graphic* g = item.content.graphic(); g && !object_params_finite(g->xf)) std::abort();
    if (const std::optional<Rect> box = item.path.bounds();
        box && !(std::isfinite(box->x0) && std::isfinite(box->y0) && std::isfinite(box->x1) && std::isfinite(box->y1))) {
      std::abort();
    }
  }
}
