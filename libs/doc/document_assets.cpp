// The document-wide asset operations: adoption from another document, the set of used assets, the
// rewriting of references, and the merging and dropping run around loading and saving.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"

namespace qv {
namespace {

// Walks every asset reference of the document: the items of the document spreads, then of the
// parent spreads, then the stories in id order. False as soon as a walk stops at the depth limit.
bool walk_refs(const Document& doc, const assets::Visitor& visit) {
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& spread : *list) {
      if (!spread) continue;
      for (const Shared<Item>& item : spread->items) {
        if (item && !assets::item_refs(*item, visit, 0)) return false;
      }
    }
  }
  for (const auto& [id, story] : doc.stories) {
    if (story && !assets::story_refs(*story, visit, 0)) return false;
  }
  return true;
}

std::size_t hash_bytes(const Asset::Bytes& b) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Keeps the assets whose ids pass `keep`, in one pass (erasing one by one would move the rest each
// time).
template <class Keep>
void keep_assets(AssetMap& map, Keep keep) {
  AssetMap kept;
  kept.reserve(map.size());
  for (auto& [id, asset] : map) {
    if (keep(id)) kept.emplace(id, std::move(asset));  // in order: each lands at the end
  }
  map = std::move(kept);
}

}  // namespace

std::optional<AssetId> Document::adopt_asset(const Document& other, AssetId id) {
  const Shared<Asset>* found = other.assets.get(id);
  if (!found || !*found) return std::nullopt;
  const Asset& theirs = **found;
  if (const auto same = assets::find_same_asset(assets, theirs)) return same;
  // The very record stored here under the same id: a copy of this document, or this document itself.
  // Without this an asset with neither bytes nor link (never the same file as anything) would be
  // copied again on every adoption within one document.
  if (const Shared<Asset>* mine = assets.get(id); mine && *mine == *found) return id;
  Asset copy;
  copy.id = AssetId{ids::take(next_id)};
  copy.name = theirs.name;
  copy.mime = theirs.mime;
  copy.link = theirs.link;
  copy.pixels = theirs.pixels;
  copy.page = theirs.page;
  copy.bytes = theirs.bytes;  // buffers are never changed once shared
  return assets::insert_asset(assets, std::move(copy));
}

std::set<AssetId> Document::used_assets() const {
  std::set<AssetId> used;
  if (walk_refs(*this, [&](AssetId id) { used.insert(id); })) return used;
  // Part of the document lay past the walk limit: what it refers to is unknown, so all count as used.
  used.clear();
  for (const auto& [id, asset] : assets) used.insert(id);
  return used;
}

void Document::remap_assets(const AssetMapping& mapping) {
  if (mapping.empty()) return;
  for (auto* list : {&spreads, &parents}) {
    for (Shared<Spread>& spread : *list) {
      if (!spread || std::none_of(spread->items.begin(), spread->items.end(), [&](const Shared<Item>& item) {
            return item && assets::item_uses(*item, mapping);
          }))
        continue;
      for (Shared<Item>& item : make_mut(spread).items) assets::remap_item(item, mapping, 0);
    }
  }
  for (auto& [id, story] : stories) {
    if (story && assets::story_uses(*story, mapping)) assets::remap_story(make_mut(story), mapping, 0);
  }
}

std::size_t Document::merge_duplicate_assets() {
  // Assets that may be the same file share a key; the content hash narrows the candidates, and
  // same_file decides. Every buffer is hashed once, however many assets share it.
  using Key = std::tuple<std::size_t, std::string_view, std::uint32_t, std::optional<std::string_view>>;
  struct Kept {
    AssetId id;  // the map key, which references name (whatever the record's own id field says)
    const Asset* asset;
  };
  std::map<Key, std::vector<Kept>> candidates;
  std::unordered_map<const Asset::Bytes*, std::size_t> hashes;
  AssetMapping mapping;
  for (const auto& [id, asset] : assets) {
    if (!asset || (!asset->has_bytes() && !asset->link)) continue;
    std::size_t hash = 0;
    if (asset->has_bytes()) {
      const auto [at, fresh] = hashes.try_emplace(asset->bytes.get(), 0);
      if (fresh) at->second = hash_bytes(*asset->bytes);
      hash = at->second;
    }
    std::optional<std::string_view> link;
    if (asset->link) link = *asset->link;
    std::vector<Kept>& kept = candidates[Key{hash, asset->mime, asset->page, link}];
    const auto same = std::find_if(kept.begin(), kept.end(),
                                   [&](const Kept& k) { return Asset::same_file(*k.asset, *asset); });
    if (same != kept.end()) {
      mapping.emplace(id, same->id);
    } else {
      kept.push_back({id, asset.get()});
    }
  }
  if (mapping.empty()) return 0;
  // A reference past the walk limit could not be rewritten, and would be left naming a removed asset.
  // (Walked only once there is something to merge: opening a file merges nothing as a rule, and the
  // walk visits every item and story.)
  if (!walk_refs(*this, [](AssetId) {})) return 0;
  remap_assets(mapping);
  keep_assets(assets, [&](AssetId id) { return !mapping.contains(id); });
  return mapping.size();
}

void Document::compact_assets() {
  merge_duplicate_assets();
  const std::set<AssetId> used = used_assets();
  keep_assets(assets, [&](AssetId id) { return used.contains(id); });
}

}  // namespace qv
