// Relinking to a folder: working out the file each chosen graphic should use, then relinking every
// graphic whose file exists.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/file/commands.hpp"
#include "engine/links/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::links {
namespace {

constexpr std::string_view kRelinkFolder = "links.relinkFolder";

// `path` without trailing slashes, a lone "/" kept.
std::string_view trimmed(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool exists(const std::string& path) {
  if (!usable_path(path)) return false;
  struct ::stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string with_extension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  if (extension.empty()) return std::string(stem);
  return std::string(stem) + "." + std::string(extension);
}

std::string wanted_name(std::string_view old_path, std::string_view fallback,
                        const std::optional<std::string>& extension) {
  const std::optional<std::string_view> last = file::plain_name(old_path);
  const std::string_view name = last ? *last : fallback;
  return extension ? with_extension(name, *extension) : std::string(name);
}

std::string folder_of(std::string_view old_path) {
  const std::string_view rest = trimmed(old_path);
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos || rest == "/") return {};
  if (slash == 0) return "/";
  return std::string(rest.substr(0, slash));
}

EngineResult<json::Value> relink_folder(Session& session, const json::Value& params) {
  const std::optional<std::string> dir = str_param(params, "dir");
  std::optional<std::string> extension = str_param(params, "extension");
  if (!params.if_object() || (!dir && !extension)) {
    return std::unexpected(bad(kRelinkFolder, "give `dir` and/or `extension`"));
  }
  // "tif" and ".tif" alike; only dots ("..") leave an empty extension, which removes the old one.
  if (extension) extension->erase(0, std::min(extension->find_first_not_of('.'), extension->size()));
  const bool missing_only = bool_param(params, "missingOnly").value_or(dir && !extension);
  std::optional<std::set<std::uint64_t>> chosen;
  if (const json::Value* a = params.find("assets"); a && a->if_array()) {
    chosen.emplace();
    for (const json::Value& v : *a->if_array()) {
      if (const std::optional<std::uint64_t> n = v.as_u64()) chosen->insert(*n);
    }
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());

  // Every candidate is looked for before the first relink changes the document.
  std::vector<std::pair<AssetId, std::string>> found;
  json::Array not_found;
  for (const auto& [id, asset] : d->document->assets) {
    if (!asset || (chosen && !chosen->contains(id.value))) continue;
    if (missing_only && status(*asset) != Status::missing) continue;
    const std::string& old_path = asset->link ? *asset->link : asset->name;
    const std::string name = wanted_name(old_path, asset->name, extension);
    const std::string candidate = joined(dir ? *dir : folder_of(old_path), name);
    if (exists(candidate)) {
      found.emplace_back(id, candidate);
    } else {
      not_found.push_back(json::Value(utf8::lossy(name)));
    }
  }

  // Each relink is an edit of its own: a failure keeps those before it, and the command's one undo
  // step (taken by Session::execute, also after a failure) takes them all back.
  std::uint64_t relinked = 0;
  for (const auto& [id, path] : found) {
    EngineResult<json::Value> done = relink_to(session, id, path, "links.relink");
    if (!done) return std::unexpected(std::move(done.error()));
    ++relinked;
  }
  json::Object o;
  o.insert_or_assign("notFound", json::Value(std::move(not_found)));
  o.insert_or_assign("relinked", json::Value(relinked));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::links
