// "find.objects" and "find.changeObjects": page items found by fill, stroke, weight, opacity, kind,
// layer and label, through the whole document, parent spreads included.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "engine/command.hpp"
#include "engine/find/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::find {
namespace {

// Finds page items by the criteria in a call, then either selects them or gives them a new look.
// Both handlers drop the find-next context, ask for an active document and take their ids from
// find_objects, which resolves the layer name once and runs one filter over spreads and parent
// spreads. Selecting writes to the document state directly, while changing goes through
// session.edit and looks the items up again by id. A criterion that is not given restricts
// nothing, so a call without any matches every item visited.
constexpr std::string_view kChangeObjects = "find.changeObjects";

// The shape decides first for groups, then the content, then the shape again: a graphic line
// holding text is "text", and only one with neither text nor graphic is "line".
std::string_view kind_of(const Item& item) {
  if (item.shape == Shape::group) return "group";
  switch (item.content.kind()) {
    case Content::Kind::graphic: return "graphic";
    case Content::Kind::text: return "text";
    default: break;
  }
  return item.shape == Shape::graphicLine ? "line" : "shape";
}

// The criteria given with their types; the others are not applied.
struct Criteria {
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  std::optional<double> stroke_weight;
  std::optional<double> opacity;
  std::optional<std::string> kind;
  // A layer name, which met_by does not compare: find_objects turns it into the id that items
  // carry.
  std::optional<std::string> layer;
  std::optional<std::string> label;

  static Criteria of(const json::Value& params) {
    Criteria c;
    if (!params.if_object()) return c;
    c.fill = str_param(params, "fill");
    c.stroke = str_param(params, "stroke");
    c.stroke_weight = number_param(params, "strokeWeight");
    c.opacity = number_param(params, "opacity");
    c.kind = str_param(params, "kind");
    c.layer = str_param(params, "layer");
    c.label = str_param(params, "label");
    return c;
  }

  bool met_by(const Item& item, std::optional<LayerId> layer_id) const {
    if (fill && item.fill.swatch != *fill) return false;
    // A swatch on a stroke of zero weight does not count, so such an item can be found by its
    // weight but not by its stroke.
    if (stroke && !(item.stroke.swatch == *stroke && item.stroke.weight > 0)) return false;
    // Written as a negated "less than" so that a NaN on either side fails the criterion instead of
    // passing it.
    if (stroke_weight && !(std::abs(item.stroke.weight - *stroke_weight) < 1e-6)) return false;
    // Opacity is held in single precision.
    if (opacity && !(std::abs(static_cast<double>(item.opacity) - *opacity) < 1e-3)) return false;
    if (kind && kind_of(item) != *kind) return false;
    if (layer_id && item.layer != *layer_id) return false;
    if (label && item.label != *label) return false;
    return true;
  }
};

}  // namespace

std::vector<ItemId> find_objects(const Document& doc, const json::Value& params) {
  const Criteria criteria = Criteria::of(params);
  std::optional<LayerId> layer;
  if (criteria.layer) {
    // The first layer of that name is taken; items on a later layer with the same name are not
    // found.
    const auto it = std::find_if(doc.layers.begin(), doc.layers.end(),
                                 [&](const Layer& l) { return l.name == *criteria.layer; });
    // An unknown name must end the search here, since an empty `layer` would make met_by accept
    // items of every layer.
    if (it == doc.layers.end()) return {};
    layer = it->id;
  }
  std::vector<ItemId> found;
  for (const auto* spreads : {&doc.spreads, &doc.parents}) {
    for (const auto& spread : *spreads) {
      for (const auto& top : spread->items) {
        top->walk([&](const Item& item) {
          if (criteria.met_by(item, layer)) found.push_back(item.id);
        });
      }
    }
  }
  return found;
}

EngineResult<json::Value> objects(Session& session, const json::Value& params) {
  session.find.reset();
  DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const std::vector<ItemId> found = find_objects(*state->document, params);
  const bool selects = bool_param(params, "select").value_or(true);
  // With nothing found the old selection stays, and its revision is not raised.
  if (selects && !found.empty()) {
    // Starts from an empty selection so that no text or cell selection remains beside the items.
    state->selection = Selection{};
    state->selection.items = found;
    state->raise_selection_revision();
  }
  json::Array ids;
  for (const ItemId id : found) ids.push_back(json::Value(id.value));
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  return json::Value(std::move(o));
}

EngineResult<json::Value> change_objects(Session& session, const json::Value& params) {
  session.find.reset();
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  // The whole list is fixed before the edit, so a change that makes an item stop or start matching
  // does not affect which items are visited.
  const std::vector<ItemId> found = find_objects(*state->document, params);
  const json::Value* given = params.find("change");
  if (!given || !given->if_object()) return std::unexpected(bad(kChangeObjects, "`change` required"));
  const std::optional<std::string> fill = str_param(*given, "fill");
  const std::optional<std::string> stroke = str_param(*given, "stroke");
  const std::optional<double> weight = number_param(*given, "strokeWeight");
  const std::optional<double> opacity = number_param(*given, "opacity");
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    for (const ItemId id : found) {
      Item* item = doc.item_mut(id);
      if (!item) continue;
      // The fill is replaced whole, while a stroke change sets the swatch alone and keeps the
      // weight.
      if (fill) item->fill = Fill::with_swatch(*fill);
      if (stroke) item->stroke.swatch = *stroke;
      // A weight or opacity that is not a number (NaN) counts as the low end.
      if (weight) item->stroke.weight = *weight > 0 ? *weight : 0;
      if (opacity) item->opacity = static_cast<float>(*opacity >= 0 ? std::min(*opacity, 1.0) : 0.0);
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  json::Object o;
  // Counts the items found, including those that already had the new values.
  o.insert_or_assign("changed", json::Value(std::uint64_t{found.size()}));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::find
