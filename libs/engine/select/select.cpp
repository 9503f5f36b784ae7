// Stepping the selection through the stacking order and through groups, and converting shapes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/select/commands.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::select {
namespace {

// The group directly holding the item at `at`; null for a top-level item.
const Item* parent_group(const Document& doc, const ItemLocation& at) {
  if (at.path.size() < 2) return nullptr;
  ItemLocation up = at;
  up.path.pop_back();
  return doc.item_at(up);
}

// The selection of one item, as every selection command leaves it.
json::Value choose(DocState& d, ItemId id, bool content = false) {
  d.selection = Selection{};
  d.selection.items = {id};
  d.selection.content = content;
  d.revision = detail::saturating_inc(d.revision);
  d.raise_selection_revision();
  json::Object o;
  o.insert_or_assign("id", json::Value(id.value));
  return json::Value(std::move(o));
}

}  // namespace

EngineResult<json::Value> select_stacked(Session& session, int mode) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  const Document& doc = *(*d)->document;
  const Spread* spread = nullptr;
  std::optional<ItemId> reference;
  if (!(*d)->selection.items.empty()) {
    if (const std::optional<ItemLocation> at = doc.find((*d)->selection.items.front())) {
      spread = doc.spread(at->spread);
      reference = spread->items[at->path.front()]->id;
    }
  }
  if (!spread) {
    if (!doc.spreads.empty()) {
      spread = doc.spreads.front().get();
    } else if (!doc.parents.empty()) {
      spread = doc.parents.front().get();
    } else {
      return std::unexpected(EngineError::bad_params("select", "no spread"));
    }
  }
  std::vector<ItemId> candidates;
  for (std::size_t l = doc.layers.size(); l-- > 0;) {
    const Layer& layer = doc.layers[l];
    if (!layer.visible || layer.locked) continue;
    for (const Shared<Item>& item : spread->items) {
      if (item->layer == layer.id && !item->hidden && !item->locked) candidates.push_back(item->id);
    }
  }
  if (candidates.empty()) return json::Value();
  const std::size_t n = candidates.size();
  std::optional<std::size_t> j;
  if (reference) {
    const auto it = std::find(candidates.begin(), candidates.end(), *reference);
    if (it != candidates.end()) j = static_cast<std::size_t>(it - candidates.begin());
  }
  std::size_t pick = 0;
  switch (mode) {
    case 0: pick = n - 1; break;
    case 3: pick = 0; break;
    case 1: pick = j ? std::min(*j + 1, n - 1) : 0; break;
    default: pick = j ? (*j > 0 ? *j - 1 : 0) : n - 1; break;
  }
  return choose(**d, candidates[pick]);
}

EngineResult<json::Value> select_container(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  const Selection& sel = (*d)->selection;
  if (sel.items.empty()) return json::Value();
  if (sel.content) return choose(**d, sel.items.front());
  const Document& doc = *(*d)->document;
  const std::optional<ItemLocation> at = doc.find(sel.items.front());
  const Item* parent = at ? parent_group(doc, *at) : nullptr;
  if (!parent) return json::Value();
  return choose(**d, parent->id);
}

EngineResult<json::Value> select_content(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  const Selection& sel = (*d)->selection;
  if (sel.items.empty()) return json::Value();
  const Item* item = (*d)->document->item(sel.items.front());
  if (!item) return json::Value();
  if (item->content.graphic()) return choose(**d, item->id, true);
  if (const Content::Group* g = item->content.group(); g && !g->items.empty()) return choose(**d, g->items.front()->id);
  return json::Value();
}

EngineResult<json::Value> select_sibling(Session& session, int step) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  const Selection& sel = (*d)->selection;
  if (sel.items.empty()) return json::Value();
  const Document& doc = *(*d)->document;
  const std::optional<ItemLocation> at = doc.find(sel.items.front());
  const Item* parent = at ? parent_group(doc, *at) : nullptr;
  if (!parent) return json::Value();
  const std::vector<Shared<Item>>& members = parent->content.group()->items;
  const auto m = static_cast<std::int64_t>(members.size());
  const auto k = static_cast<std::int64_t>(at->path.back());
  const std::int64_t next = (((k - step) % m) + m) % m;
  return choose(**d, members[static_cast<std::size_t>(next)]->id);
}

std::optional<std::string> convert(Item& item, std::string_view to, std::uint32_t sides, double star_inset) {
  const Rect box = item.path.bounds().value_or(Rect{0, 0, 0, 0});
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  const bool text = item.content.text() != nullptr;
  const auto corners_all = [&](CornerShape shape, double size) {
    for (Corner& c : item.corners.corners) c = Corner{shape, size};
  };
  // One sixth of the shorter side, within 1..12 points (the width when the height is not a number).
  const double r = std::clamp(std::fmin(h, w) / 6, 1.0, 12.0);
  if (to == "rectangle" || to == "roundedRectangle" || to == "inverseRoundedRectangle" || to == "beveledRectangle") {
    item.path = shapes::rectangle(box);
    item.shape = Shape::rectangle;
    corners_all(to == "rectangle"          ? CornerShape::none
                : to == "roundedRectangle" ? CornerShape::rounded
                : to == "beveledRectangle" ? CornerShape::bevel
                                           : CornerShape::inverseRounded,
                to == "rectangle" ? 0 : r);
  } else if (to == "ellipse") {
    item.path = shapes::ellipse(box);
    item.shape = Shape::oval;
    corners_all(CornerShape::none, 0);
  } else if (to == "triangle" || to == "polygon") {
    item.path = to == "triangle" ? object::polygon_in(box, 3, 0) : object::polygon_in(box, sides, star_inset);
    item.shape = Shape::polygon;
    corners_all(CornerShape::none, 0);
  } else if (to == "line" || to == "orthogonalLine") {
    if (text) return "a text frame can't become a line";
    if (to == "line") {
      item.path = shapes::line(box.x0, box.y0, box.x1, box.y1);
    } else if (w >= h) {
      const double ym = (box.y0 + box.y1) / 2;
      item.path = shapes::line(box.x0, ym, box.x1, ym);
    } else {
      const double xm = (box.x0 + box.x1) / 2;
      item.path = shapes::line(xm, box.y0, xm, box.y1);
    }
    item.shape = Shape::graphicLine;
    corners_all(CornerShape::none, 0);
  } else if (to == "openPath" || to == "closedPath") {
    if (text && to == "openPath") return "a text frame needs a closed path";
    for (SubPath& s : item.path.subpaths) s.closed = to == "closedPath";
    item.shape = Shape::path;
  } else {
    return "unknown shape `" + std::string(to) + "`";
  }
  return std::nullopt;
}

EngineResult<json::Value> convert_shape(Session& session, const json::Value& params) {
  const std::optional<std::string> to = str_param(params, "to");
  if (!params.if_object() || !to) return std::unexpected(EngineError::bad_params("object.convertShape", "`to` required"));
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const std::uint32_t sides = session.prefs.polygon_sides;
  const double inset = session.prefs.star_inset;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::uint64_t changed = 0;
    for (const ItemId id : *targets) {
      const Item* seen = doc.item(id);
      if (!seen || seen->shape == Shape::group) continue;
      if (std::optional<std::string> e = convert(*doc.item_mut(id), *to, sides, inset)) {
        return std::unexpected(EngineError::bad_params("object.convertShape", std::move(*e)));
      }
      ++changed;
    }
    json::Object o;
    o.insert_or_assign("changed", json::Value(changed));
    return json::Value(std::move(o));
  });
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  using checks::has_selection;
  const std::vector<std::string_view> menu{"Object", "Select"};
  const auto mode = [](int m) { return [m](Session& s, const json::Value&) { return select_stacked(s, m); }; };
  const auto sibling = [](int step) {
    return [step](Session& s, const json::Value&) { return select_sibling(s, step); };
  };
  std::vector<CommandRow> rows{
      {"select.firstAbove", "First Object Above", "Cmd+Alt+Shift+]", menu, has_doc, true, false,
       "{} — the frontmost object on the spread (layers included)", mode(0)},
      {"select.nextAbove", "Next Object Above", "Cmd+Alt+]", menu, has_doc, true, false, "{}", mode(1)},
      {"select.nextBelow", "Next Object Below", "Cmd+Alt+[", menu, has_doc, true, false, "{}", mode(2)},
      {"select.lastBelow", "Last Object Below", "Cmd+Alt+Shift+[", menu, has_doc, true, false,
       "{} — the backmost object on the spread", mode(3)},
      {"select.container", "Container", std::nullopt, menu, has_selection, true, false,
       "{} — the group or frame holding the selection", select_container},
      {"select.content", "Content", std::nullopt, menu, has_selection, true, false,
       "{} — the graphic in a frame, or the first object in a group", select_content},
      {"select.nextInGroup", "Next Object in Group", std::nullopt, menu, has_selection, true, false, "{}", sibling(1)},
      {"select.previousInGroup", "Previous Object in Group", std::nullopt, menu, has_selection, true, false, "{}",
       sibling(-1)},
      {"object.convertShape", "Convert Shape", std::nullopt, {"Object", "Convert Shape"}, has_selection, true, true,
       "{to: rectangle|roundedRectangle|beveledRectangle|inverseRoundedRectangle|ellipse|triangle|polygon|line|orthogonalLine|openPath|closedPath, ids?}",
       convert_shape},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::select
