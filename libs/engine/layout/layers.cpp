// The layer commands: order, options, new layers, deleting and merging layers with their objects,
// hiding and locking the others, selecting a layer's objects and the active layer. They look at the
// top-level items of the spreads only: a group counts as one item of its own layer.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::layout {
namespace {

// The colours new layers take in turn: Light Blue, Red, Green, Blue, Yellow, Magenta, Cyan, Gray,
// Black, Orange, Dark Green, Teal, Tan, Brown, Violet, Gold.
constexpr std::array<Rgb8, 16> kLayerColours{{
    {43, 155, 255}, {255, 0, 0}, {79, 255, 79},  {0, 0, 255},    {255, 255, 79}, {255, 79, 255},
    {0, 255, 255},  {128, 128, 128}, {0, 0, 0},  {255, 102, 0},  {0, 84, 0},     {0, 153, 153},
    {204, 153, 102}, {153, 51, 0}, {153, 51, 255}, {255, 153, 0},
}};

// An id argument: a JSON integer from 0 up, else 0, which no layer has.
LayerId layer_arg(const json::Value& params, std::string_view key) {
  return LayerId{id_param(params, key).value_or(0)};
}

std::optional<std::size_t> layer_index(const Document& doc, LayerId id) {
  for (std::size_t i = 0; i < doc.layers.size(); ++i) {
    if (doc.layers[i].id == id) return i;
  }
  return std::nullopt;
}

// Every spread, the document's first and then the parent spreads, with its reference.
template <typename F>
void each_spread(const Document& doc, F&& f) {
  for (std::size_t i = 0; i < doc.spreads.size(); ++i) f(SpreadRef::doc(i), *doc.spreads[i]);
  for (std::size_t i = 0; i < doc.parents.size(); ++i) f(SpreadRef::parent(i), *doc.parents[i]);
}

}  // namespace

EngineResult<json::Value> layer_move(Session& session, const json::Value& params) {
  const LayerId id = layer_arg(params, "id");
  const std::uint64_t to = id_param(params, "to").value_or(0);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::optional<std::size_t> from = layer_index(doc, id);
    if (!from) return std::unexpected(bad("layer.move", "no such layer"));
    Layer layer = std::move(doc.layers[*from]);
    doc.layers.erase(doc.layers.begin() + static_cast<std::ptrdiff_t>(*from));
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(to, doc.layers.size()));
    doc.layers.insert(doc.layers.begin() + static_cast<std::ptrdiff_t>(at), std::move(layer));
    return json::Value();
  });
}

EngineResult<json::Value> layer_select_items(Session& session, const json::Value& params) {
  const LayerId id = layer_arg(params, "id");
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  DocState& state = **d;
  Selection next;
  for (const Shared<Spread>& s : state.document->spreads) {
    for (const Shared<Item>& item : s->items) {
      if (item && item->layer == id && !item->locked) next.items.push_back(item->id);
    }
  }
  state.set_selection(std::move(next));
  return json::Value();
}

EngineResult<json::Value> layer_new(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  LayerId made;
  EngineResult<json::Value> r = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Layer layer;
    layer.id = LayerId{ids::take(doc.next_id)};
    layer.name = name ? *name : "Layer " + std::to_string(doc.layers.size() + 1);
    layer.color = kLayerColours[doc.layers.size() % kLayerColours.size()];
    doc.layers.insert(doc.layers.begin(), layer);
    made = layer.id;
    json::Object o;
    o.insert_or_assign("id", json::Value(layer.id.value));
    return json::Value(std::move(o));
  });
  if (r) {
    if (DocState* d = session.active_doc()) d->active_layer = made;
  }
  return r;
}

EngineResult<json::Value> layer_set(Session& session, const json::Value& params) {
  const LayerId id = layer_arg(params, "id");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::optional<std::size_t> at = layer_index(doc, id);
    if (!at) return std::unexpected(bad("layer.set", "no such layer"));
    Layer& layer = doc.layers[*at];
    if (std::optional<std::string> name = str_param(params, "name")) layer.name = std::move(*name);
    if (const std::optional<bool> v = bool_param(params, "visible")) layer.visible = *v;
    if (const std::optional<bool> v = bool_param(params, "locked")) layer.locked = *v;
    if (const std::optional<bool> v = bool_param(params, "printable")) layer.printable = *v;
    // Exactly three integers from 0 to 255; anything else leaves the colour.
    if (const json::Value* c = params.find("color"); c && c->if_array() && c->if_array()->size() == 3) {
      Rgb8 colour{};
      bool ok = true;
      for (std::size_t i = 0; i < 3 && ok; ++i) {
        const std::optional<std::uint64_t> n = (*c->if_array())[i].as_u64();
        ok = n && *n <= 255;
        if (ok) colour[i] = static_cast<std::uint8_t>(*n);
      }
      if (ok) layer.color = colour;
    }
    return json::Value();
  });
}

EngineResult<json::Value> layer_delete(Session& session, const json::Value& params) {
  const LayerId id = layer_arg(params, "id");
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (doc.layers.size() < 2) return std::unexpected(bad("layer.delete", "a document needs at least one layer"));
    std::vector<ItemId> gone;
    each_spread(doc, [&](SpreadRef, const Spread& s) {
      for (const Shared<Item>& item : s.items) {
        if (item && item->layer == id) gone.push_back(item->id);
      }
    });
    // One walk over the document for all of them: a layer of 10,000 objects goes in one pass.
    doc.remove_items(gone);
    std::erase_if(doc.layers, [&](const Layer& l) { return l.id == id; });
    sel = Selection{};
    return json::Value();
  });
}

EngineResult<json::Value> layer_merge(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layer.merge";
  std::vector<LayerId> ids;
  if (const json::Value* v = params.find("ids"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      if (const std::optional<std::uint64_t> n = e.as_u64()) ids.push_back(LayerId{*n});
    }
  }
  const std::optional<std::uint64_t> into_arg = id_param(params, "into");
  if (!into_arg && ids.empty()) return std::unexpected(bad(kName, "no layers"));
  const LayerId into = into_arg ? LayerId{*into_arg} : ids.front();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (!layer_index(doc, into)) return std::unexpected(bad(kName, "no such layer"));
    for (const LayerId id : ids) {
      if (!layer_index(doc, id)) return std::unexpected(bad(kName, "no such layer"));
    }
    std::unordered_set<std::uint64_t> others;
    std::size_t merged = 0;
    for (const LayerId id : ids) {
      if (id == into) continue;
      others.insert(id.value);
      ++merged;
    }
    const auto moves = [&](const Shared<Item>& item) { return item && others.contains(item->layer.value); };
    for (const bool parents : {false, true}) {
      const SharedVector<Shared<Spread>>& list = parents ? doc.parents : doc.spreads;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::none_of(list[i]->items.begin(), list[i]->items.end(), moves)) continue;
        Spread& s = *doc.spread_mut(parents ? SpreadRef::parent(i) : SpreadRef::doc(i));
        for (Shared<Item>& item : s.items) {
          if (moves(item)) make_mut(item).layer = into;
        }
      }
    }
    std::erase_if(doc.layers, [&](const Layer& l) { return others.contains(l.id.value); });
    json::Object r;
    r.insert_or_assign("merged", json::Value(static_cast<std::uint64_t>(merged)));
    return json::Value(std::move(r));
  });
}

EngineResult<json::Value> layer_delete_unused(Session& session, const json::Value&) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::unordered_set<std::uint64_t> used;
    each_spread(doc, [&](SpreadRef, const Spread& s) {
      for (const Shared<Item>& item : s.items) {
        if (item) used.insert(item->layer.value);
      }
    });
    const std::size_t before = doc.layers.size();
    if (!used.empty()) {
      const auto unused = [&](const Layer& l) { return !used.contains(l.id.value); };
      // Items may all name layers the document lacks; the topmost layer then stays, so the
      // document keeps one to draw on.
      if (std::all_of(doc.layers.begin(), doc.layers.end(), unused)) {
        if (!doc.layers.empty()) doc.layers.erase(doc.layers.begin() + 1, doc.layers.end());
      } else {
        std::erase_if(doc.layers, unused);
      }
    }
    json::Object r;
    r.insert_or_assign("deleted", json::Value(static_cast<std::uint64_t>(before - doc.layers.size())));
    return json::Value(std::move(r));
  });
}

EngineResult<json::Value> layer_others(Session& session, const json::Value& params) {
  // An id that names no layer leaves none alone.
  const LayerId keep = layer_arg(params, "id");
  const bool hide = bool_param(params, "hide").value_or(false);
  const bool lock = bool_param(params, "lock").value_or(false);
  const bool show = bool_param(params, "show").value_or(false);
  const bool unlock = bool_param(params, "unlock").value_or(false);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (Layer& l : doc.layers) {
      if (show) l.visible = true;
      if (unlock) l.locked = false;
      if (l.id == keep) continue;
      if (hide) l.visible = false;
      if (lock) l.locked = true;
    }
    return json::Value();
  });
}

EngineResult<json::Value> layer_activate(Session& session, const json::Value& params) {
  const LayerId id = layer_arg(params, "id");
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  DocState& state = **d;
  if (!layer_index(*state.document, id)) return std::unexpected(bad("layer.activate", "no such layer"));
  state.active_layer = id;
  state.revision = qv::detail::saturating_inc(state.revision);
  return json::Value();
}

}  // namespace qv::cmd::layout
