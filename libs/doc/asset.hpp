#pragma once
// Assets: the files a document holds (placed pictures, PDF and SVG pages, video and sound, media
// posters), kept in one map by id that page items, anchored objects and graphic table cells refer to.
//
// Identical contents are stored once: inserting a file that is already there gives the stored id,
// and a file whose bytes equal a stored one's shares that one's buffer. Buffers are never changed
// once made, so any number of assets and document copies may share one, on any thread.
//
// The walkers visit every asset reference of an item or a story: the graphic of a graphic frame, a
// media poster, the graphic of a table cell; through group members, anchored objects, table-cell
// stories and note stories. Each step into one of those adds 1 to a depth that starts at 0 for a
// document's top-level items and stories; a walk that reaches a depth greater than kMaxWalkDepth
// stops and reports failure, and its callers then take the safe side (keep every asset).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/id_map.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"

namespace qv::zip {
struct RawMember;
}

namespace qv {

struct Item;
struct Story;

struct Asset {
  using Bytes = std::vector<std::uint8_t>;

  AssetId id;  // the key it is stored under
  std::string name;
  std::string mime;
  std::optional<std::string> link;  // the external file it came from
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;  // width, height of a raster picture
  std::uint32_t page = 0;  // the page of a multi-page file shown, from 0
  // The contents; null or empty for a linked file that is not embedded. Never changed once shared.
  Shared<Bytes> bytes;
  // An embedded file the opened archive held but that could not be read (a method or encryption not
  // read here, damaged data): its member as it lay, written back as it was when the document is saved
  // so that nothing of it is lost. Only while `bytes` is empty; never changed once shared.
  std::shared_ptr<const zip::RawMember> unread;

  bool has_bytes() const { return bytes && !bytes->empty(); }

  // One buffer, or two of the same length and bytes (null counts as empty).
  static bool same_bytes(const Shared<Bytes>& a, const Shared<Bytes>& b);
  // The same file: equal MIME type, page and link, and the same bytes. Without bytes, `a` is the same
  // file only as a linked file that `b` has not embedded either, so two unlinked assets without bytes
  // are never the same. Name, pixel size and id play no part.
  static bool same_file(const Asset& a, const Asset& b);

  Asset();
  // Made, copied, moved, and destroyed in the module, once, rather than in every file that
  // copies an asset.
  Asset(const Asset&);
  Asset(Asset&&) noexcept;
  Asset& operator=(const Asset&);
  Asset& operator=(Asset&&) noexcept;
  ~Asset();
};

// Ordered by id.
using AssetMap = IdMap<AssetId, Shared<Asset>>;
// Old id to new id.
using AssetMapping = std::map<AssetId, AssetId>;

namespace assets {

inline constexpr int kMaxWalkDepth = 64;

using Visitor = std::function<void(AssetId)>;

// The first asset in id order that is the same file as `asset`.
std::optional<AssetId> find_same_asset(const AssetMap& map, const Asset& asset);

// Stores `asset` (its id already set) and gives the id its contents are now found under: a stored
// asset that is the same file is kept instead and its id given; otherwise the new asset shares the
// buffer of the first stored asset with the same bytes, and is stored under its own id (replacing an
// asset stored there).
AssetId insert_asset(AssetMap& map, Asset asset);

// Calls `visit` with every asset reference of the item and, for a group, of its members; false when
// the walk stopped at the depth limit.
bool item_refs(const Item& item, const Visitor& visit, int depth);
// The same over a story: its anchored objects, its tables' cell graphics and cell stories, and its
// footnotes' and endnotes' stories.
bool story_refs(const Story& story, const Visitor& visit, int depth);

// Whether some reference reached is a key of `mapping`.
bool item_uses(const Item& item, const AssetMapping& mapping);
bool story_uses(const Story& story, const AssetMapping& mapping);
// Every reference of the story, in walking order, repeats kept.
std::vector<AssetId> story_asset_refs(const Story& story);

// Rewrites the references that are keys of `mapping` to their mapped ids. Only what holds such a
// reference is made private (copied when shared); everything else stays shared with other copies.
void remap_item(Shared<Item>& item, const AssetMapping& mapping, int depth);
void remap_story(Story& story, const AssetMapping& mapping, int depth);

}  // namespace assets

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Asset);
QV_SHARED_EXTERN(std::vector<std::uint8_t>);

}  // namespace qv
