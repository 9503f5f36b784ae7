#pragma once
// The link commands: the state of each placed file's link, reloading files that changed, pointing a
// graphic at another file (one at a time or a folder at once), cutting a link so that only the
// document's copy remains, and selecting the frames that show a graphic.
//
// A graphic is linked while its asset's `link` holds a path and embedded while it holds none; the
// document always keeps its own copy of the bytes. A link's state is worked out from the file system
// each time it is asked for and never stored or cached between commands.
//
// Linked files are read through file::read_file, so only regular files of bounded size are read: a
// link that points at a FIFO, a device or a folder is "missing" and never blocks the session or fills
// memory. Every file is read before a command's edit begins.
//
// "links.list" gives each link's state (ok, modified, missing or embedded), the frames that show
// its graphic, their pages and its effective resolution. A file is read again only when its device,
// inode, size or status-change time moved since it last matched, or it changed less than two
// seconds before that match. "links.update" reloads changed files, "links.relink" points one
// graphic at another file and "links.relinkFolder" every graphic at the files of a folder (by name,
// or with another extension), "links.embed" cuts the link and "links.goTo" selects the frames.
// Writing the placed files to a folder with the document relinked to the copies ("links.copyTo",
// one undoable step) is package.hpp's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/asset.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
struct Document;
class Session;
}  // namespace qv

namespace qv::cmd::links {

// The module's six records in registry order.
std::vector<CommandSpec> specs();

enum class Status : std::uint8_t { ok, modified, missing, embedded };
std::string_view status_word(Status status);

// The state of an asset's link: "embedded" without a link; "missing" when the path's metadata can't
// be read, it is no regular file, or reading it fails; "modified" when its size or its bytes differ
// from the asset's; else "ok". The file is read only when the sizes agree.
Status status(const Asset& asset);

// Whether the system can be asked about `path`: a path holding a NUL byte would be cut short there
// and name another file, so it names none (missing, and "Invalid argument" when read).
bool usable_path(std::string_view path);

// A linked file read for use: its bytes and measured size (pixels, or points for PDF and SVG).
struct Reloaded {
  std::vector<std::uint8_t> bytes;
  std::pair<std::uint32_t, std::uint32_t> size;
};

// Reads and measures the file at `path` (the bytes of the path as given): read_file's document error
// "{path}: {reason}" when it can't be read, "{path}: unsupported or corrupt image" for "links" when
// image_size gives nothing.
EngineResult<Reloaded> reload(std::string_view path);

// The items showing asset `id`: document spreads, then parent spreads, each spread's top-level items
// in stacking order with Item::walk into groups.
std::vector<ItemId> uses(const Document& doc, AssetId id);

// The answer of "links.list": one row per used asset, ascending ids.
json::Value list(const Document& doc);

// The "asset" parameter of relink, embed and goTo: a JSON integer from 0 up; anything else (-1, 2.5,
// 3.0, "3") counts as missing.
std::optional<AssetId> asset_param(const json::Value& params);

// Points asset `id` at the file `path` (kept as given in `link`; the name is its last component with
// invalid UTF-8 replaced) in one edit; `name` names the command in errors. {"name": the new name}.
EngineResult<json::Value> relink_to(Session& session, AssetId id, const std::string& path, std::string_view name);

// The file name relinking to a folder looks for, with `extension` replacing the old one when given:
// the last component of `old_path` when that is a plain name, else `fallback` (the asset's name).
std::string wanted_name(std::string_view old_path, std::string_view fallback,
                        const std::optional<std::string>& extension);
// `name` with its extension (after its last dot; a leading dot alone starts none) replaced by
// `extension`, added after a dot when it has none, removed when `extension` is empty.
std::string with_extension(std::string_view name, std::string_view extension);
// The folder of `old_path`: the text before its last component, empty when there is none.
std::string folder_of(std::string_view old_path);

// ---- Handlers ----

EngineResult<json::Value> list_links(Session& session, const json::Value& params);
EngineResult<json::Value> relink(Session& session, const json::Value& params);
EngineResult<json::Value> relink_folder(Session& session, const json::Value& params);
EngineResult<json::Value> update(Session& session, const json::Value& params);
EngineResult<json::Value> embed(Session& session, const json::Value& params);
EngineResult<json::Value> go_to(Session& session, const json::Value& params);

}  // namespace qv::cmd::links
