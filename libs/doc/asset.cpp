#include "doc/asset.hpp"

#include <algorithm>
#include <cstring>

#include "doc/item.hpp"

namespace qv {

namespace {

std::size_t size_of(const Shared<Asset::Bytes>& b) { return b ? b->size() : 0; }

}  // namespace

bool Asset::same_bytes(const Shared<Bytes>& a, const Shared<Bytes>& b) {
  if (a == b) return true;
  const std::size_t n = size_of(a);
  if (n != size_of(b)) return false;
  return n == 0 || std::memcmp(a->data(), b->data(), n) == 0;
}

bool Asset::same_file(const Asset& a, const Asset& b) {
  if (a.mime != b.mime || a.page != b.page || a.link != b.link) return false;
  // Without bytes only the link identifies a file; two assets with neither cannot be told apart
  // from two different pictures, so they are never the same.
  if (!a.has_bytes()) return a.link.has_value() && !b.has_bytes();
  return b.has_bytes() && same_bytes(a.bytes, b.bytes);
}

std::optional<Graphic> Item::drawn_graphic(const AssetMap& assets) const {
  const Graphic* g = content.graphic();
  if (!g) return std::nullopt;
  if (media && media->poster) {
    const auto it = assets.find(*media->poster);
    if (it != assets.end() && it->second && it->second->pixels) {
      const double pw = std::max<std::uint32_t>(it->second->pixels->first, 1);
      const double ph = std::max<std::uint32_t>(it->second->pixels->second, 1);
      const double sx = g->size.width / pw, sy = g->size.height / ph;
      Graphic poster = *g;
      poster.asset = *media->poster;
      poster.size = {pw, ph};
      poster.xf.a *= sx;
      poster.xf.b *= sx;
      poster.xf.c *= sy;
      poster.xf.d *= sy;
      return poster;
    }
  }
  return *g;
}

namespace assets {

std::optional<AssetId> find_same_asset(const AssetMap& map, const Asset& asset) {
  for (const auto& [id, stored] : map) {
    if (stored && Asset::same_file(*stored, asset)) return id;
  }
  return std::nullopt;
}

AssetId insert_asset(AssetMap& map, Asset asset) {
  if (const auto same = find_same_asset(map, asset)) return *same;
  if (asset.has_bytes()) {
    for (const auto& [id, stored] : map) {
      if (stored && stored->has_bytes() && Asset::same_bytes(stored->bytes, asset.bytes)) {
        asset.bytes = stored->bytes;
        break;
      }
    }
  }
  const AssetId id = asset.id;
  map.insert_or_assign(id, share(std::move(asset)));
  return id;
}

bool item_refs(const Item& item, const Visitor& visit, int depth) {
  if (depth > kMaxWalkDepth) return false;
  if (const Graphic* g = item.content.graphic()) visit(g->asset);
  if (item.media && item.media->poster) visit(*item.media->poster);
  if (const Content::Group* group = item.content.group()) {
    for (const Shared<Item>& m : group->items) {
      if (m && !item_refs(*m, visit, depth + 1)) return false;
    }
  }
  return true;
}

bool item_uses(const Item& item, const AssetMapping& mapping) {
  if (mapping.empty()) return false;
  bool used = false;
  item_refs(item, [&](AssetId id) { used = used || mapping.contains(id); }, 0);
  return used;
}

namespace {

// The graphic's asset and the poster of one item, mapped; members are left to the caller.
void remap_own(Item& item, const AssetMapping& mapping) {
  if (Graphic* g = item.content.graphic()) {
    if (const auto to = mapping.find(g->asset); to != mapping.end()) g->asset = to->second;
  }
  if (item.media && item.media->poster) {
    if (const auto to = mapping.find(*item.media->poster); to != mapping.end()) item.media->poster = to->second;
  }
}

void remap_members(Item& item, const AssetMapping& mapping, int depth) {
  if (Content::Group* group = item.content.group()) {
    for (Shared<Item>& m : group->items) remap_item(m, mapping, depth);
  }
}

}  // namespace

void remap_item(Shared<Item>& item, const AssetMapping& mapping, int depth) {
  if (depth > kMaxWalkDepth || !item || !item_uses(*item, mapping)) return;
  Item& own = make_mut(item);
  remap_own(own, mapping);
  remap_members(own, mapping, depth + 1);
}

}  // namespace assets
}  // namespace qv
