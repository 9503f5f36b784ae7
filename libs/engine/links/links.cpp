// The link state of a placed file, the reading of a linked file, the uses of a graphic, the list of
// links and the relink, update, embed and go-to handlers.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/file/commands.hpp"
#include "engine/links/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "images/kinds.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::links {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRelink = "links.relink";
constexpr std::string_view kEmbed = "links.embed";
constexpr std::string_view kGoTo = "links.goTo";

std::size_t byte_count(const Asset& asset) { return asset.bytes ? asset.bytes->size() : 0; }

bool same_bytes(const Asset& asset, const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == byte_count(asset) &&
         (bytes.empty() || std::memcmp(bytes.data(), asset.bytes->data(), bytes.size()) == 0);
}

// The status test, keeping the file's bytes when it read them and they differ (links.update then
// reloads from them instead of reading the file a second time).
struct Probe {
  Status status = Status::missing;
  std::optional<std::vector<std::uint8_t>> changed;
};

// A linked file last found to hold exactly its asset's bytes, at least two seconds after its status
// last changed: its device, inode, size and status-change time then, and the asset's buffer. While all
// of them stay the same the file is taken as unchanged without being read again, so listing the links
// (which the Links panel does twice a second) costs a stat a file rather than a read of every linked
// file. The status-change time, unlike the modification time, moves with every write and cannot be
// set back, so a file copied over with its times kept (cp -p, rsync -t) is read again.
struct Compared {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::weak_ptr<const Asset::Bytes> bytes;

  static Compared of(const struct ::stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), st.st_ctim.tv_sec, st.st_ctim.tv_nsec, {}};
  }
  bool same_file(const Compared& o) const {
    return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
           nanoseconds == o.nanoseconds;
  }
};

// By path, shared by every session of the process; cleared when it grows past this many files.
constexpr std::size_t kComparedFiles = 4096;
std::mutex compared_mutex;
std::map<std::string, Compared, std::less<>>& compared_files() {
  static std::map<std::string, Compared, std::less<>> files;
  return files;
}

bool known_unchanged(const Asset& asset, const struct ::stat& st) {
  const std::lock_guard lock(compared_mutex);
  const auto& files = compared_files();
  const auto found = files.find(*asset.link);
  return found != files.end() && found->second.same_file(Compared::of(st)) && asset.bytes &&
         found->second.bytes.lock() == asset.bytes;
}

// A file changed in the last two seconds is never taken on trust: file times tick coarsely (a
// scheduler tick), so a second write that soon may leave the time as it was.
constexpr std::int64_t kSettledSeconds = 2;

void remember_unchanged(const Asset& asset, const struct ::stat& st) {
  struct ::timespec now {};
  if (!asset.bytes || ::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - st.st_ctim.tv_sec < kSettledSeconds) {
    return;
  }
  const std::lock_guard lock(compared_mutex);
  auto& files = compared_files();
  if (files.size() >= kComparedFiles) files.clear();
  Compared seen = Compared::of(st);
  seen.bytes = asset.bytes;
  files.insert_or_assign(*asset.link, std::move(seen));
}

Probe probe(const Asset& asset) {
  if (!asset.link) return {Status::embedded, std::nullopt};
  if (!usable_path(*asset.link)) return {Status::missing, std::nullopt};
  struct ::stat st {};
  // A FIFO, a device or a folder is no file to compare with: read_file would refuse it anyway.
  if (::stat(asset.link->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {Status::missing, std::nullopt};
  if (static_cast<std::uint64_t>(st.st_size) != byte_count(asset)) return {Status::modified, std::nullopt};
  if (known_unchanged(asset, st)) return {Status::ok, std::nullopt};
  EngineResult<std::vector<std::uint8_t>> bytes = file::read_file(fs::path(*asset.link));
  if (!bytes) return {Status::missing, std::nullopt};
  if (same_bytes(asset, *bytes)) {
    remember_unchanged(asset, st);
    return {Status::ok, std::nullopt};
  }
  return {Status::modified, std::move(*bytes)};
}

EngineResult<Reloaded> measure(std::string_view path, std::vector<std::uint8_t> bytes) {
  const std::optional<ImagePixels> px = image_size(bytes);
  if (!px) return std::unexpected(bad("links", utf8::lossy(path) + ": unsupported or corrupt image"));
  return Reloaded{std::move(bytes), {px->width, px->height}};
}

// Calls `visit(item)` for every item of the document's spreads and then its parent spreads, in
// stacking order, group members after their group.
template <typename F>
void walk_items(const Document& doc, F&& visit) {
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& spread : *list) {
      if (!spread) continue;
      for (const Shared<Item>& top : spread->items) top->walk(visit);
    }
  }
}

std::map<AssetId, std::vector<ItemId>> uses_by_asset(const Document& doc) {
  std::map<AssetId, std::vector<ItemId>> out;
  walk_items(doc, [&](const Item& item) {
    if (const Graphic* g = item.content.graphic()) out[g->asset].push_back(item.id);
  });
  return out;
}

// The effective resolution of a graphic shown at `at`: its pixel width over its placed width in
// inches. None for SVG and PDF, without a pixel size, or when the placement has no width.
json::Value ppi_of(const Document& doc, const Asset& asset, const std::optional<ItemLocation>& at) {
  if (!at) return json::Value();
  const Item* item = doc.item_at(*at);
  const Graphic* g = item ? item->content.graphic() : nullptr;
  if (!g || asset.mime == images::mime_type::SVG || asset.mime == images::mime_type::PDF || !asset.pixels) {
    return json::Value();
  }
  const Affine xf = doc.parent_xf(*at) * item->xf * g->xf;
  double lo = INFINITY, hi = -INFINITY;
  for (const Point corner : {Point{0, 0}, Point{g->size.width, 0}, Point{0, g->size.height},
                             Point{g->size.width, g->size.height}}) {
    const double x = xf.apply(corner).x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  const double width = hi - lo;
  if (!(width > 0)) return json::Value();
  const double ppi = std::round(static_cast<double>(asset.pixels->first) / (width / 72.0));
  return std::isfinite(ppi) ? json::Value(ppi) : json::Value();
}

json::Value pixels_value(const Asset& asset) {
  if (!asset.pixels) return json::Value();
  json::Array a;
  a.push_back(json::Value(std::uint64_t{asset.pixels->first}));
  a.push_back(json::Value(std::uint64_t{asset.pixels->second}));
  return json::Value(std::move(a));
}

}  // namespace

std::string_view status_word(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::modified: return "modified";
    case Status::missing: return "missing";
    case Status::embedded: return "embedded";
  }
  return "missing";
}

Status status(const Asset& asset) { return probe(asset).status; }

bool usable_path(std::string_view path) { return path.find('\0') == std::string_view::npos; }

EngineResult<Reloaded> reload(std::string_view path) {
  EngineResult<std::vector<std::uint8_t>> bytes = file::read_file(fs::path(std::string(path)));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return measure(path, std::move(*bytes));
}

std::vector<ItemId> uses(const Document& doc, AssetId id) {
  std::vector<ItemId> out;
  walk_items(doc, [&](const Item& item) {
    if (const Graphic* g = item.content.graphic(); g && g->asset == id) out.push_back(item.id);
  });
  return out;
}

json::Value list(const Document& doc) {
  const std::set<AssetId> used = doc.used_assets();
  std::map<AssetId, std::vector<ItemId>> shown = uses_by_asset(doc);
  // Every use found in one walk rather than one search per use.
  std::vector<ItemId> all;
  for (const auto& [id, items] : shown) {
    if (used.contains(id)) all.insert(all.end(), items.begin(), items.end());
  }
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(all);
  std::map<ItemId, std::optional<ItemLocation>> where;
  for (std::size_t i = 0; i < all.size(); ++i) where.emplace(all[i], found[i]);

  // The document page index of each spread's first page, so that a use's page comes from its
  // location as Document::page_of_item finds it, without a search per use.
  std::vector<std::size_t> first_page;
  std::size_t pages = 0;
  for (const Shared<Spread>& spread : doc.spreads) {
    first_page.push_back(pages);
    if (spread) pages += spread->pages.size();
  }
  const auto page_of = [&](const std::optional<ItemLocation>& at) -> std::optional<std::size_t> {
    if (!at || at->spread.kind != SpreadRef::Kind::doc || at->spread.index >= doc.spreads.size()) return std::nullopt;
    const Item* item = doc.item_at(*at);
    if (!item) return std::nullopt;
    return first_page[at->spread.index] + doc.spreads[at->spread.index]->page_of(*item).value_or(0);
  };

  json::Array rows;
  for (const auto& [id, asset] : doc.assets) {
    if (!used.contains(id) || !asset) continue;
    json::Array use_rows;
    for (const ItemId item : shown[id]) {
      json::Object use;
      use.insert_or_assign("id", json::Value(item.value));
      const std::optional<ItemLocation>& at = where[item];
      const std::optional<std::size_t> page = page_of(at);
      use.insert_or_assign("page", page ? json::Value(doc.page_name(*page)) : json::Value());
      use.insert_or_assign("ppi", ppi_of(doc, *asset, at));
      use_rows.push_back(json::Value(std::move(use)));
    }
    json::Object row;
    row.insert_or_assign("asset", json::Value(id.value));
    row.insert_or_assign("name", json::Value(asset->name));
    row.insert_or_assign("path", asset->link ? json::Value(*asset->link) : json::Value());
    row.insert_or_assign("pixels", pixels_value(*asset));
    row.insert_or_assign("status", json::Value(status_word(status(*asset))));
    row.insert_or_assign("uses", json::Value(std::move(use_rows)));
    rows.push_back(json::Value(std::move(row)));
  }
  return json::Value(std::move(rows));
}

std::optional<AssetId> asset_param(const json::Value& params) {
  const std::optional<std::uint64_t> n = id_param(params, "asset");
  return n ? std::optional<AssetId>(AssetId{*n}) : std::nullopt;
}

EngineResult<json::Value> relink_to(Session& session, AssetId id, const std::string& path, std::string_view name) {
  EngineResult<Reloaded> file = reload(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const std::string new_name = file::source_name(path);
  const Shared<Asset::Bytes> bytes = share(std::move(file->bytes));
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    Shared<Asset>* stored = doc.assets.get(id);
    if (!stored || !*stored) return std::unexpected(bad(name, "no such graphic"));
    Asset& a = make_mut(*stored);
    a.mime = std::string(images::mime(*bytes));
    a.bytes = bytes;
    a.unread.reset();
    a.pixels = file->size;
    a.name = new_name;
    a.link = path;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  json::Object o;
  o.insert_or_assign("name", json::Value(new_name));
  return json::Value(std::move(o));
}

// ---- Handlers ----

EngineResult<json::Value> list_links(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return list(*d->document);
}

EngineResult<json::Value> relink(Session& session, const json::Value& params) {
  const std::optional<AssetId> id = asset_param(params);
  if (!id) return std::unexpected(bad(kRelink, "missing asset"));
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kRelink, "missing path"));
  return relink_to(session, *id, *path, kRelink);
}

EngineResult<json::Value> update(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<AssetId> only = asset_param(params);
  // Every file is read, and every reload measured, before the edit: one that fails updates nothing.
  std::vector<std::pair<AssetId, Reloaded>> fresh;
  for (const auto& [id, asset] : d->document->assets) {
    if (!asset || (only && id != *only)) continue;
    Probe p = probe(*asset);
    if (p.status != Status::modified) continue;
    EngineResult<Reloaded> file = p.changed ? measure(*asset->link, std::move(*p.changed)) : reload(*asset->link);
    if (!file) return std::unexpected(std::move(file.error()));
    fresh.emplace_back(id, std::move(*file));
  }
  if (!fresh.empty()) {
    EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
      for (auto& [id, file] : fresh) {
        Shared<Asset>* stored = doc.assets.get(id);
        if (!stored || !*stored) continue;
        Asset& a = make_mut(*stored);
        a.bytes = share(std::move(file.bytes));
        a.unread.reset();
        a.pixels = file.size;
      }
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
  }
  json::Object o;
  o.insert_or_assign("updated", json::Value(static_cast<std::uint64_t>(fresh.size())));
  return json::Value(std::move(o));
}

EngineResult<json::Value> embed(Session& session, const json::Value& params) {
  const std::optional<AssetId> id = asset_param(params);
  if (!id) return std::unexpected(bad(kEmbed, "missing asset"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Shared<Asset>* now = d->document->assets.get(*id);
  if (!now || !*now) return std::unexpected(bad(kEmbed, "no such graphic"));
  // An embedded graphic stays as it is, without an edit (and so without an empty undo step).
  if (!(*now)->link) return json::Value();
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    Shared<Asset>* stored = doc.assets.get(*id);
    if (!stored || !*stored) return std::unexpected(bad(kEmbed, "no such graphic"));
    make_mut(*stored).link.reset();
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

EngineResult<json::Value> go_to(Session& session, const json::Value& params) {
  const std::optional<AssetId> id = asset_param(params);
  if (!id) return std::unexpected(bad(kGoTo, "missing asset"));
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::vector<ItemId> shown = uses(*d->document, *id);
  if (shown.empty()) return std::unexpected(bad(kGoTo, "the graphic isn't placed"));
  Selection selection;
  selection.items = shown;
  d->selection = std::move(selection);
  d->revision = d->revision + 1;
  d->raise_selection_revision();
  json::Array ids;
  for (const ItemId item : shown) ids.push_back(json::Value(item.value));
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::links
