// "color.sample", the engine side of the Eyedropper: the colour of the frontmost placed raster image
// under a spread point, applied as "object.color" would apply it.
//
// Only the pixels of placed raster images are sampled, never fills, strokes or text. Nothing is
// cached: each sample decodes the image of the frame under the point again (and of every frame in
// front of it whose image is transparent there).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "geom/bezpath.hpp"
#include "geom/hit.hpp"
#include "images/raster.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kSample = "color.sample";
constexpr std::string_view kNoImage = "no placed image under the point";
// Groups nested deeper than this are not searched: a document from outside may nest without end.
constexpr int kMaxSampleDepth = 64;

// The raster kinds the Eyedropper reads; vector graphics, PDF and EPS pages are never sampled.
constexpr std::array<std::string_view, 7> kRasterMimes = {
    "image/png", "image/gif", "image/bmp", "image/jpeg", "image/webp", "image/tiff", "image/vnd.adobe.photoshop"};

struct Sampled {
  ItemId frame;
  std::array<std::uint8_t, 3> rgb;
};

// The colour of `item`'s placed image at spread point `at`, the item drawn through `parents` (the
// transform of the groups around it); for a group, of its frontmost member that has one.
std::optional<Sampled> sample_item(const Document& doc, const Item& item, const Affine& parents, Point at, int depth) {
  if (depth > kMaxSampleDepth || item.hidden) return std::nullopt;
  const Affine full = parents * item.xf;
  if (const Content::Group* group = item.content.group()) {
    for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) {
      if (std::optional<Sampled> hit = sample_item(doc, **it, full, at, depth + 1)) return hit;
    }
    return std::nullopt;
  }
  const Graphic* graphic = item.content.graphic();
  if (!graphic) return std::nullopt;
  const std::optional<Affine> to_item = full.inverse();
  if (!to_item) return std::nullopt;
  const Point local = to_item->apply(at);
  // Inside the frame's outline by the non-zero rule.
  BezPath outline;
  for (const SubPath& sub : item.path.subpaths) sub.to_bezpath_into(outline);
  if (outline.empty() || hit::winding(outline, local) == 0) return std::nullopt;
  // Inside the placed picture.
  const std::optional<Affine> to_graphic = graphic->xf.inverse();
  if (!to_graphic) return std::nullopt;
  const Point p = to_graphic->apply(local);
  const double w = graphic->size.width, h = graphic->size.height;
  if (!(w > 0 && h > 0 && p.x >= 0 && p.x < w && p.y >= 0 && p.y < h)) return std::nullopt;
  const Shared<Asset>* asset = doc.assets.get(graphic->asset);
  if (!asset || !*asset || !(*asset)->bytes) return std::nullopt;
  if (std::find(kRasterMimes.begin(), kRasterMimes.end(), (*asset)->mime) == kRasterMimes.end()) return std::nullopt;
  const std::optional<images::RgbaRaster> raster = images::decode_rgba(*(*asset)->bytes);
  if (!raster || raster->width == 0 || raster->height == 0) return std::nullopt;
  // 0 <= p < size, so both quotients lie in [0, pixels); the min guards the rounding at the far edge.
  const auto column = std::min<std::uint64_t>(raster->width - 1, static_cast<std::uint64_t>(std::floor(raster->width * p.x / w)));
  const auto row = std::min<std::uint64_t>(raster->height - 1, static_cast<std::uint64_t>(std::floor(raster->height * p.y / h)));
  const std::uint8_t* px = raster->pixels.begin() + (row * raster->width + column) * 4;
  if (px[3] == 0) return std::nullopt;
  return Sampled{item.id, {px[0], px[1], px[2]}};
}

// The frontmost hit on the spread: items of the first layer first, within a layer the later ones in
// the spread's list first; items on hidden layers are passed over, items on a layer the document
// lacks count as on the last one.
std::optional<Sampled> image_color_at(const Document& doc, const Spread& spread, Point at) {
  std::unordered_map<LayerId, std::size_t> layer_index;
  for (std::size_t i = 0; i < doc.layers.size(); ++i) layer_index.try_emplace(doc.layers[i].id, i);
  struct Entry {
    std::size_t key;  // the layers behind the item's layer
    const Item* item;
  };
  std::vector<Entry> order;
  order.reserve(spread.items.size());
  for (const Shared<Item>& item : spread.items) {
    const auto it = layer_index.find(item->layer);
    if (it != layer_index.end() && !doc.layers[it->second].visible) continue;
    order.push_back({it == layer_index.end() ? 0 : doc.layers.size() - 1 - it->second, item.get()});
  }
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (std::optional<Sampled> hit = sample_item(doc, *it->item, Affine{}, at, 0)) return hit;
  }
  return std::nullopt;
}

}  // namespace

EngineResult<json::Value> sample_color(Session& session, const json::Value& params) {
  const std::optional<Point> at = point_param(params, "at");
  if (!at) return std::unexpected(bad(kSample, "missing at"));
  EngineResult<SpreadRef> which = spread_param(params, kSample);
  if (!which) return std::unexpected(std::move(which.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Spread* spread = d->document->spread(*which);
  const std::optional<Sampled> hit = spread ? image_color_at(*d->document, *spread, *at) : std::nullopt;
  if (!hit) return std::unexpected(bad(kSample, std::string(kNoImage)));
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex = "#";
  for (const std::uint8_t c : hit->rgb) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EngineResult<json::Value> applied = apply_color(session, with_param(params, "color", json::Value(hex)));
  if (!applied) return applied;
  if (json::Object* out = applied->if_object()) {
    out->insert_or_assign("color", json::Value(std::move(hex)));
    out->insert_or_assign("from", json::Value(hit->frame.value));
  }
  return applied;
}

}  // namespace qv::cmd::style
