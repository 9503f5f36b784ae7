// The argument readers of the anchor, erase and smooth, pathfinder, compound-path, Scissors, type on a
// path, outline and gradient feather commands, run through the session on the text command tests'
// document with a compound path of two squares (300), an open line (301), a square overlapping the
// compound path (302), text on a path (303) and a member whose transform has no inverse: any
// parameters must give a result or an error, the document stays consistent, an error changes
// nothing, and every coordinate stored is finite.
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/doc_items.hpp"
#include "fuzz/fuzz_target.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

struct PathEditParamsWorld {
  // The program's registry: the type-on-path commands have no module table of their own.
  Session session;
  DocPtr start;

  PathEditParamsWorld() {
    session.prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    doc.item_mut(ItemId{22})->xf = Affine::scale(1e-7, 1e-7);
    PathData two = shapes::rectangle({0, 0, 100, 100});
    two.subpaths.push_back(shapes::ellipse({20, 20, 80, 80}).subpaths[0]);
    Item compound(ItemId{300}, LayerId{1}, Shape::path, std::move(two));
    compound.xf = Affine::translate(10, 20) * Affine::scale(2, 0.5);
    Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
    spread.items.push_back(share(std::move(compound)));
    SubPath line{{Anchor::corner({0, 300}), Anchor{{50, 300}, {40, 290}, {60, 310}, AnchorKind::Smooth},
                  Anchor::corner({100, 300})},
                 false};
    spread.items.push_back(share(Item(ItemId{301}, LayerId{1}, Shape::path, PathData{{line}})));
    spread.items.push_back(share(Item(ItemId{302}, LayerId{1}, Shape::rectangle, shapes::rectangle({50, 0, 250, 60}))));
    Item on_path(ItemId{303}, LayerId{1}, Shape::path, PathData{{line}});
    TextFrameOptions options;
    options.path = PathType{10, 60};
    on_path.content = TextFrame{StoryId{7}, options};
    spread.items.push_back(share(std::move(on_path)));
    Story story = Story::with_text(StoryId{7}, "On a path", ParaFormat{});
    story.frames = {ItemId{303}};
    doc.stories.insert_or_assign(StoryId{7}, share(std::move(story)));
    session.add_document(DocState(doc, std::nullopt));
    start = session.active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(path_edit_params) {
  static PathEditParamsWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"path.addAnchor",      "path.deleteAnchor",       "path.convertAnchor",
                                           "path.erase",          "path.smooth",             "object.pathfinder",
                                           "object.makeCompoundPath", "object.releaseCompoundPath", "path.split",
                                           "type.onPath",         "type.pathOptions",        "type.createOutlines",
                                           "object.gradientFeather"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;
  // Each drag point is a nearest-point search over the path: keep the inputs quick.
  if (const json::Value* points = params->find("points"); points && points->if_array() && points->if_array()->size() > 64) {
    return;
  }

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  if (data[1] & 1) d.selection.items = {ItemId{300}, ItemId{302}, ItemId{20}};
  if (data[1] & 2) d.selection.text = TextSel{StoryId{7}, 0, 2, ItemId{303}, std::nullopt};
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (!fuzz::all_items_finite(*d.document)) std::abort();
  s.command_log = CommandLog();
  s.prefs = Prefs{};
  s.prefs.smart_text_reflow = false;
}
