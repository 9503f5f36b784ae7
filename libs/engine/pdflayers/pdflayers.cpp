// The two handlers of the layer commands of placed PDFs.
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/pdflayers/commands.hpp"
#include "engine/session.hpp"
#include "render/pdf_layers.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::pdflayers {
namespace {

constexpr std::string_view kLayers = "object.pdfLayers";
constexpr std::string_view kOptions = "object.layerOptions";

}  // namespace

// The pointer returned is borrowed from the asset table of `doc` and holds only while the document
// keeps that asset. An asset id with no entry, an empty handle and an asset without bytes all give
// null, like an item that is not a graphic.
const Asset* placed_pdf(const Document& doc, const Item& item) {
  const Graphic* g = item.content.graphic();
  if (!g) return nullptr;
  const Shared<Asset>* a = doc.assets.get(g->asset);
  if (!a || !*a || !(*a)->bytes) return nullptr;
  const Asset::Bytes& b = *(*a)->bytes;
  // The size is tested first, so memcmp never reads past the end of a shorter buffer.
  return b.size() >= 4 && std::memcmp(b.data(), "%PDF", 4) == 0 ? a->get() : nullptr;
}

EngineResult<json::Value> layers(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) {
    if (!d || d->selection.items.empty()) return std::unexpected(bad(kLayers, "no selection"));
    id = d->selection.items.front().value;
  }
  // An `id` given while no document is open gets this far; the item then stays null and the
  // refusal below answers, as it does for an unknown id.
  const Item* item = d ? d->document->item(ItemId{*id}) : nullptr;
  const Asset* pdf = item ? placed_pdf(*d->document, *item) : nullptr;
  if (!pdf) return std::unexpected(bad(kLayers, "not a placed PDF"));
  // Without the plugin that reads PDFs every file would list no layers: a part of the program is
  // missing, and the list is not known to be empty.
  if (const std::string* missing = pdf_reading_missing()) {
    return std::unexpected(EngineError::internal(std::string(kLayers), *missing));
  }
  // The set holds views into the item's own strings, so the item must stay unchanged while the
  // list is built.
  const std::set<std::string_view> hidden(item->pdf_hidden_layers.begin(), item->pdf_hidden_layers.end());
  json::Array out;
  for (const pdf_layers::Layer& layer : pdf_layers::pdf_layers(*pdf->bytes)) {
    json::Object o;
    o.insert_or_assign("default", json::Value(layer.visible));
    o.insert_or_assign("name", json::Value(layer.name));
    // With A on and B off by default, an empty list gives A true and B false; hiding A gives A
    // false and B true. A stored name that matches no layer still makes the list non-empty, so
    // every layer then shows.
    o.insert_or_assign("visible", json::Value(hidden.empty() ? layer.visible : !hidden.contains(layer.name)));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> layer_options(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(std::move(targets.error()));
  std::vector<std::string> hidden;
  // A missing or non-array `hidden` leaves the list empty, which clears what the frames had
  // stored.
  if (const json::Value* h = params.find("hidden"); h && h->if_array()) {
    for (const json::Value& v : *h->if_array()) {
      if (const std::optional<std::string_view> s = v.as_string()) hidden.emplace_back(*s);
    }
  }
  // The locations found here are used again inside the edit, so no step between may add, remove or
  // move items.
  const DocState* d = session.active_doc();
  // One walk finds every target, however many are named.
  const std::vector<std::optional<ItemLocation>> at =
      d ? d->document->find_each(*targets) : std::vector<std::optional<ItemLocation>>();
  bool any_pdf = false;
  for (const std::optional<ItemLocation>& loc : at) {
    const Item* item = loc ? d->document->item_at(*loc) : nullptr;
    if (item && placed_pdf(*d->document, *item)) {
      any_pdf = true;
      break;
    }
  }
  if (!any_pdf) return std::unexpected(bad(kOptions, "select a placed PDF"));
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    for (const std::optional<ItemLocation>& loc : at) {
      if (!loc) continue;
      if (Item* item = doc.item_mut_at(*loc)) item->pdf_hidden_layers = hidden;
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  json::Array list;
  // The reply keeps order and duplicates: ["A", 3, "A"] comes back as ["A", "A"].
  for (const std::string& name : hidden) list.push_back(json::Value(name));
  json::Object o;
  o.insert_or_assign("hidden", json::Value(std::move(list)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::pdflayers
