/*
 * Answers a press with at most one action, chosen by what lies under the pointer and whether
 * anything is selected. With a selection, sample_at walks the spread's items from front to back
 * and asks image_under::shows about each. When no image decides the press, it falls through to the
 * context's own hit test, whose item either gives its attributes to the selection or becomes the
 * selection.
 */
#include "tools/eyedropper.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace {

constexpr std::array<std::string_view, 7> kRasterMimes{"image/png",  "image/jpeg", "image/gif",
                                                       "image/webp", "image/tiff", "image/bmp",
                                                       "image/vnd.adobe.photoshop"};

// The match is exact and case counts; a type outside the list, such as image/svg+xml, makes its
// frame Shows::other.
bool raster_mime(std::string_view mime) {
  return std::find(kRasterMimes.begin(), kRasterMimes.end(), mime) != kRasterMimes.end();
}

const std::vector<Shared<Spread>>& spread_list(const Document& doc, SpreadRef ref) {
  return ref.kind == SpreadRef::Kind::parent ? doc.parents : doc.spreads;
}

// The image search of a click with something selected: the spread's items layer by layer in the
// document's layer order, each layer's from the front; the first item that claims the point decides.
std::optional<Action> sample_at(const ToolContext& ctx, Point canvas) {
  const auto at = ctx.layout->spread_at(canvas);
  if (!at) return std::nullopt;
  const auto& [ref, p] = *at;
  const std::vector<Shared<Spread>>& list = spread_list(*ctx.doc, ref);
  if (ref.index >= list.size() || !list[ref.index]) return std::nullopt;
  const Document& doc = *ctx.doc;
  const std::vector<Shared<Item>>& items = list[ref.index]->items;

  // An item's key counts layers from the back of the list; an item on a layer the list lacks goes
  // with the last layer.
  std::unordered_map<LayerId, std::size_t> position;
  for (std::size_t k = 0; k < doc.layers.size(); ++k) position.emplace(doc.layers[k].id, k);
  const std::size_t layers = doc.layers.size();
  std::vector<std::pair<std::size_t, const Item*>> order;
  order.reserve(items.size());
  for (const Shared<Item>& item : items) {
    if (!item) continue;
    const auto found = position.find(item->layer);
    // Items on a hidden layer are left out, so they cannot block an image below them.
    if (found != position.end() && !doc.layers[found->second].visible) continue;
    // With three layers the first gets key 2 and the last key 0, so the reverse walk below meets
    // the first layer's items first. The subtraction runs only for a layer that was found, so an
    // empty layer list cannot wrap it.
    order.emplace_back(found == position.end() ? 0 : layers - 1 - found->second, item.get());
  }
  // The sort must be stable: items with equal keys keep their order in the spread, and the reverse
  // walk then takes the last of them as the front one.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    switch (image_under::shows(doc, *it->second, Affine::identity(), 0, p)) {
      case image_under::Shows::nothing: continue;
      // An item that is no raster image hides whatever is under it, so the search stops and the
      // caller goes on to its hit test.
      case image_under::Shows::other: return std::nullopt;
      case image_under::Shows::image: {
        json::Object params;
        params.insert_or_assign("at", point_json(p));
        params.insert_or_assign("spread", spread_json(ref));
        return detail::run("color.sample", std::move(params));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<Action> EyedropperTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  if (event.phase != PointerPhase::Down || !ctx.doc) return {};
  const Selection& sel = ctx.selection;
  const bool selected = !sel.items.empty() || sel.text || sel.cells;
  if (selected) {
    if (std::optional<Action> sample = sample_at(ctx, event.at)) return {std::move(*sample)};
  }
  const auto hit = ctx.hit(event.at);
  if (!hit) return {};
  json::Object params;
  if (selected) {
    params.insert_or_assign("from", hit->second.value);
    return {detail::run("object.matchAttributes", std::move(params))};
  }
  json::Array ids;
  ids.push_back(json::Value(hit->second.value));
  params.insert_or_assign("ids", json::Value(std::move(ids)));
  return {detail::run("selection.set", std::move(params))};
}

namespace image_under {

Shows shows(const Document& doc, const Item& item, const Affine& xf, int depth, Point point) {
  if (depth > kMaxDepth || item.hidden) return Shows::nothing;
  if (const Content::Group* group = item.content.group()) {
    // Members are placed in the group's coordinates, so the group's own transform joins the chain
    // before they are tested. The group itself claims nothing: a gap between members lets the
    // search go on below.
    const Affine inner = xf * item.xf;
    for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) {
      if (!*it) continue;
      if (const Shows s = shows(doc, **it, inner, depth + 1, point); s != Shows::nothing) return s;
    }
    return Shows::nothing;
  }
  const Content::Kind kind = item.content.kind();
  // An unfilled empty or text frame does not hide what lies below it.
  if ((kind == Content::Kind::unassigned || kind == Content::Kind::text) && item.fill.swatch == "[None]") {
    return Shows::nothing;
  }
  // The hit test works in the item's parent coordinates, so the spread point is taken back through
  // the chain. A chain with no inverse, such as one scaled to zero, claims nothing.
  const std::optional<Affine> to_parent = xf.inverse();
  if (!to_parent) return Shows::nothing;
  const Point q = to_parent->apply(point);
  if (!edit::item_hit(item, q.x, q.y, 0)) return Shows::nothing;
  const Graphic* graphic = item.content.graphic();
  if (!graphic) return Shows::other;
  const Shared<Asset>* asset = doc.assets.get(graphic->asset);
  // A graphic frame whose asset is missing still claims the point, as other, so an image below it
  // is not sampled.
  return asset && *asset && raster_mime((*asset)->mime) ? Shows::image : Shows::other;
}

}  // namespace image_under
}  // namespace qv::tools
