/*
 * Compares assets and stores them without duplicates, picks the graphic an item draws, and finds
 * or rewrites the asset references inside items and stories. insert_asset uses two comparisons:
 * the same file gives back a stored id, while the same bytes share only the buffer. item_refs and
 * story_refs are the read-only walks, and item_uses and story_uses run them to learn whether a
 * mapping touches anything below. The remap functions ask that before they make an item, a table
 * or a note private, so untouched ones stay shared.
 */
#include "doc/asset.hpp"

#include <algorithm>
#include <cstring>

#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {

namespace {

std::size_t size_of(const Shared<Asset::Bytes>& b) { return b ? b->size() : 0; }

}  // namespace

bool Asset::same_bytes(const Shared<Bytes>& a, const Shared<Bytes>& b) {
  if (a == b) return true;
  const std::size_t n = size_of(a);
  if (n != size_of(b)) return false;
  // With n at 0 either pointer may be null, so this is tested before a and b are dereferenced.
  return n == 0 || std::memcmp(a->data(), b->data(), n) == 0;
}

bool Asset::same_file(const Asset& a, const Asset& b) {
  // Pages 0 and 1 of one PDF are different files here though their bytes are equal; insert_asset
  // then keeps two assets over one buffer.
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
      // A stored width or height of 0 counts as 1, so the divisions below have no zero divisor.
      const double pw = std::max<std::uint32_t>(it->second->pixels->first, 1);
      const double ph = std::max<std::uint32_t>(it->second->pixels->second, 1);
      const double sx = g->size.width / pw, sy = g->size.height / ph;
      Graphic poster = *g;
      poster.asset = *media->poster;
      poster.size = {pw, ph};
      // The poster's size is in its own pixels, so the matrix is scaled to cover the same area:
      // for a 320 by 180 graphic and a 640 by 360 poster, sx and sy are 0.5, and the corner (640,
      // 360) lands where (320, 180) did.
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
  // The id is copied out first: the return still needs it after the asset has been moved from.
  const AssetId id = asset.id;
  map.insert_or_assign(id, share(std::move(asset)));
  return id;
}

// An item at depth 64 is still visited, one at 65 is not. The false travels straight up, so later
// siblings are skipped too, while visits already made stand.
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

namespace {

// Whether a walk (given a visitor) reaches a key of `mapping`. A walk stopped at the depth limit
// answers for what it reached.
template <class Walk>
bool reaches_key(const AssetMapping& mapping, Walk walk) {
  if (mapping.empty()) return false;
  bool used = false;
  // A visitor cannot stop the walk, so it runs on after a hit; `used ||` keeps the answer and
  // spares further lookups.
  walk([&](AssetId id) { used = used || mapping.contains(id); });
  return used;
}

// Maps one step only: with 1 to 2 and 2 to 3 in the mapping, a reference to 1 becomes 2, not 3.
void remap_id(AssetId& id, const AssetMapping& mapping) {
  if (const auto to = mapping.find(id); to != mapping.end()) id = to->second;
}

}  // namespace

bool item_uses(const Item& item, const AssetMapping& mapping) {
  return reaches_key(mapping, [&](const Visitor& v) { item_refs(item, v, 0); });
}

namespace {

// The graphic's asset and the poster of one item, mapped; members are left to the caller.
void remap_own(Item& item, const AssetMapping& mapping) {
  if (Graphic* g = item.content.graphic()) remap_id(g->asset, mapping);
  if (item.media && item.media->poster) remap_id(*item.media->poster, mapping);
}

// `depth` is that of the members, not of the group, so the caller adds the step.
void remap_members(Item& item, const AssetMapping& mapping, int depth) {
  if (Content::Group* group = item.content.group()) {
    for (Shared<Item>& m : group->items) remap_item(m, mapping, depth);
  }
}

}  // namespace

void remap_item(Shared<Item>& item, const AssetMapping& mapping, int depth) {
  // Tested before make_mut, which would copy a shared item. The test runs again for each member,
  // so a changed group still shares the members that hold no mapped reference.
  if (depth > kMaxWalkDepth || !item || !item_uses(*item, mapping)) return;
  Item& own = make_mut(item);
  remap_own(own, mapping);
  remap_members(own, mapping, depth + 1);
}

// Calls itself for cell and note stories. An object anchored in a table cell of a top-level story
// is at depth 2: one step for the cell, one for the object.
bool story_refs(const Story& story, const Visitor& visit, int depth) {
  if (depth > kMaxWalkDepth) return false;
  for (const Shared<AnchoredObject>& o : story.objects) {
    if (o && !item_refs(o->item, visit, depth + 1)) return false;
  }
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) {
      if (cell.graphic) visit(cell.graphic->asset);
      if (!story_refs(cell.text, visit, depth + 1)) return false;
    }
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& n : *notes) {
      if (n && !story_refs(n->text, visit, depth + 1)) return false;
    }
  }
  return true;
}

bool story_uses(const Story& story, const AssetMapping& mapping) {
  return reaches_key(mapping, [&](const Visitor& v) { story_refs(story, v, 0); });
}

std::vector<AssetId> story_asset_refs(const Story& story) {
  std::vector<AssetId> out;
  story_refs(story, [&](AssetId id) { out.push_back(id); }, 0);
  return out;
}

void remap_story(Story& story, const AssetMapping& mapping, int depth) {
  if (depth > kMaxWalkDepth) return;
  for (std::size_t k = 0; k < story.objects.size(); ++k) {
    const Shared<AnchoredObject>& o = story.objects[k];
    if (!o || !item_uses(o->item, mapping)) continue;
    // The list and the object are each copied on write, so both need a step. `o` may refer into
    // the list as it was before edit() and is not used after this.
    Item& item = make_mut(story.objects.edit()[k]).item;
    remap_own(item, mapping);
    // The object's item lies one step below the story and its group members two, as story_refs
    // counts them.
    remap_members(item, mapping, depth + 2);
  }
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    // Cell stories are searched as well, so a reference deep inside one cell is enough to make the
    // table private.
    const bool used = std::any_of(table->cells.begin(), table->cells.end(), [&](const Cell& c) {
      return (c.graphic && mapping.contains(c.graphic->asset)) || story_uses(c.text, mapping);
    });
    if (!used) continue;
    // The map read goes on holding this entry: edit() copies the map only when another holds it.
    for (Cell& cell : make_mut(story.tables.edit().at(key)).cells) {
      if (cell.graphic) remap_id(cell.graphic->asset, mapping);
      if (story_uses(cell.text, mapping)) remap_story(cell.text.mut(), mapping, depth + 1);
    }
  }
  for (auto* notes : {&story.notes, &story.endnotes}) {
    for (Shared<Footnote>& n : notes->edit()) {
      if (n && story_uses(n->text, mapping)) remap_story(make_mut(n).text, mapping, depth + 1);
    }
  }
}

}  // namespace assets

Asset::Asset() = default;
Asset::Asset(const Asset&) = default;
Asset::Asset(Asset&&) noexcept = default;
Asset& Asset::operator=(const Asset&) = default;
Asset& Asset::operator=(Asset&&) noexcept = default;
Asset::~Asset() = default;

}  // namespace qv
