// "object.pathfinder": two or more shapes of one spread combined into one by a Boolean operation, the
// document side of the Pathfinder panel and the Object › Pathfinder menu; with the path-operations
// module's command table and spread_xf, which its commands locate items with.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "geom/pathfinder.hpp"

namespace qv::cmd::paths {

std::optional<SpreadPlace> spread_xf(const Document& doc, ItemId id) {
  std::optional<ItemLocation> at = doc.find(id);
  const Item* item = at ? doc.item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  const Affine xf = doc.parent_xf(*at) * item->xf;
  return SpreadPlace{std::move(*at), xf};
}

EngineResult<json::Value> pathfinder(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.pathfinder";
  pathfinder::Op op = pathfinder::Op::Add;
  if (const std::optional<std::string> name = str_param(params, "op")) {
    const std::optional<pathfinder::Op> named = pathfinder::op_from_name(*name);
    if (!named) return std::unexpected(bad(kName, "unknown op `" + *name + "`"));
    op = *named;
  }
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->size() < 2) return std::unexpected(bad(kName, "select two or more shapes"));
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const std::optional<SpreadPlace> first = spread_xf(doc, targets->front());
    if (!first) return std::unexpected(path_edit::no_item(targets->front()));
    // The operands: targets among the spread's top-level items, back to front, that are neither
    // text frames nor groups. Top-level items lie in spread coordinates through their own transform.
    const std::set<ItemId> wanted(targets->begin(), targets->end());
    std::vector<ItemId> operands;
    // Corner options are not drawn in: the combination works on the stored outlines.
    std::vector<PathData> shapes;
    for (const Shared<Item>& item : doc.spread(first->at.spread)->items) {
      const Content::Kind kind = item->content.kind();
      if (wanted.contains(item->id) && kind != Content::Kind::text && kind != Content::Kind::group) {
        operands.push_back(item->id);
        shapes.push_back(item->path.transformed(item->xf));
      }
    }
    if (operands.size() < 2) {
      return std::unexpected(
          bad(kName, "select two or more shapes on one spread (not text frames or groups)"));
    }
    const bool keep_back = op == pathfinder::Op::MinusBack;
    const ItemId keeper = keep_back ? operands.back() : operands.front();
    std::expected<PathData, pathfinder::Refusal> combined = pathfinder::combine(op, shapes);
    if (!combined && !combined.error().missing.empty())
      return std::unexpected(EngineError::internal(std::string(kName), combined.error().missing));
    if (!combined) return std::unexpected(bad(kName, "the shapes don't overlap: nothing is left"));
    // The keeper is one of the spread's top-level items found above.
    const std::optional<Affine> inverse = object::invert(doc.item(keeper)->xf);
    if (!inverse) return std::unexpected(path_edit::no_inverse(kName));
    combined->transform(*inverse);
    if (!object::all_finite(*combined)) return std::unexpected(path_edit::out_of_range(kName));
    orient_holes(*combined);
    for (const ItemId id : operands) {
      if (id == keeper) continue;
      if (auto removed = doc.remove_item(id); !removed)
        return std::unexpected(EngineError::from(removed.error()));
    }
    Item* item = doc.item_mut(keeper);
    if (!item) return std::unexpected(path_edit::no_item(keeper));
    item->path = std::move(*combined);
    item->shape = Shape::path;
    item->corners = CornerOptions{};
    selection = Selection{};
    selection.items = {keeper};
    json::Object o;
    o.insert_or_assign("id", json::Value(keeper.value));
    return json::Value(std::move(o));
  });
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  using checks::has_selection;
  const std::nullopt_t none = std::nullopt;
  std::vector<CommandRow> rows{
      {"object.makeCompoundPath",
       "Make Compound Path",
       "Cmd+8",
       {"Object", "Paths"},
       has_selection,
       true,
       true,
       "{ids?} — one path from the selected paths (the backmost object's look); paths inside others become "
       "holes → {id}",
       make_compound},
      {"object.releaseCompoundPath",
       "Release Compound Path",
       "Cmd+Alt+Shift+8",
       {"Object", "Paths"},
       has_selection,
       true,
       true,
       "{ids?} — each subpath becomes its own object → {ids}",
       release_compound},
      {"type.createOutlines",
       "Create Outlines",
       "Cmd+Shift+O",
       {"Type"},
       has_selection,
       true,
       true,
       "{ids?} — text frames become compound paths of their glyphs (one per text colour, grouped when "
       "several) → {ids}",
       create_outlines},
      {"object.pathfinder",
       "Pathfinder",
       none,
       {"Object", "Pathfinder"},
       has_selection,
       true,
       true,
       "{op: add|subtract|intersect|exclude|minusBack, ids?} — combine the selected shapes into one (the "
       "backmost keeps "
       "its look; the frontmost for minusBack) → {id}",
       pathfinder},
      {"object.gradientFeather",
       "Gradient Feather",
       none,
       {"Object", "Effects"},
       has_selection,
       true,
       true,
       "{on?: true, radial?, angle?, start?: opacity 0–100 (100), end?: (0), from?: [x,y], to?: [x,y] "
       "(spread coords: "
       "the Gradient Feather tool's drag), ids?}",
       gradient_feather},
      // The Scissors cut the path under the pointer when nothing is selected, so the command needs
      // no selection: it names its item.
      {"path.split",
       "Split Path",
       none,
       {},
       has_doc,
       true,
       true,
       "{id, at: [x,y] (spread coords; the nearest point on the path)} — Scissors: an open path becomes two, "
       "a closed "
       "one opens there → {ids}",
       split_path},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::paths
