/*
 * Opens IDML packages as new documents and writes the active document out as one. Opening runs
 * from open_idml through open_package and import_report to add_package: the bytes become a
 * document, its links are pointed at files found near the package, and the result joins the
 * session with its title, fonts and warnings. The conversion itself sits behind a backend that the
 * session holds and may lack, in which case both commands refuse as unavailable. Links are
 * repaired after the import, because only the import's loader learns which linked files were
 * turned away and must be left alone.
 */
#include "engine/interchange/interchange.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/items/item.hpp"
#include "doc/shared.hpp"
#include "engine/atomic.hpp"
#include "engine/file/commands.hpp"
#include "engine/neighbours.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "idml/export.hpp"
#include "idml/import.hpp"
#include "images/kinds.hpp"

namespace qv::cmd::interchange {
namespace fs = std::filesystem;

namespace {

// Tells whether a part of a link may be joined to the package's folder. `..` would climb out of
// that folder, and a colon marks a drive or a scheme, as in `C:` or `file:`, not a folder name.
bool safe_component(std::string_view c) { return c != "." && c != ".." && c.find(':') == std::string_view::npos; }

// Splits at both kinds of slash and drops empty parts, so `a//b\c` gives a, b and c. The parts are
// views into `link`, which has to outlive them.
std::vector<std::string_view> components(std::string_view link) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the last character so that the final part is closed like the others.
  for (std::size_t i = 0; i <= link.size(); ++i) {
    if (i == link.size() || link[i] == '/' || link[i] == '\\') {
      if (i > start) out.push_back(link.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// A path that cannot be examined counts as no file, since the error code overload does not throw
// for it.
bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The path made absolute against the working folder, links not resolved; unchanged when that fails.
std::string absolute_text(const fs::path& p) {
  std::error_code ec;
  const fs::path abs = fs::absolute(p, ec);
  return utf8::lossy((ec ? p : abs).native());
}

json::Value text_array(const std::vector<std::string>& texts) {
  json::Array out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.emplace_back(t);
  return json::Value(std::move(out));
}

}  // namespace

// The pointer is borrowed from the session and is good only while the session keeps that backend.
EngineResult<const IdmlBackend*> backend(const Session& session, std::string_view command) {
  if (!session.idml) return std::unexpected(EngineError::unavailable(std::string(command), std::string(kNotAvailableYet)));
  return session.idml.get();
}

namespace {

class ProgramIdml final : public IdmlBackend {
 public:
  std::expected<IdmlImport, std::string> import_report(std::span<const std::uint8_t> bytes,
                                                        const LinkLoader& links) const override {
    idml::LinkResolver resolve = [&links](std::string_view link) { return links(link); };
    auto imported = idml::import::import_idml_report(bytes, resolve);
    if (!imported) return std::unexpected(imported.error().display());
    return IdmlImport{std::move(imported->document), std::move(imported->warnings)};
  }
  std::expected<std::vector<std::uint8_t>, std::string> export_with(const Document& doc, bool embed_images) const override {
    return idml::export_idml_with(doc, embed_images);
  }
};

}  // namespace

std::shared_ptr<const IdmlBackend> program_backend() {
  // Made on the first call and shared by all later ones; the object has no fields, so callers
  // cannot affect each other through it.
  static const std::shared_ptr<const IdmlBackend> backend = std::make_shared<ProgramIdml>();
  return backend;
}

// Lists the places to look for a linked file, best first. With the folder `/pkg`, the link
// `/jobs/Links/a/pic.jpg` gives itself, `/pkg/Links/a/pic.jpg`, `/pkg/pic.jpg` and
// `/pkg/Links/pic.jpg`. Nothing is checked on disk here, and the same path may appear twice.
std::vector<fs::path> packaged_link_candidates(std::string_view link, const std::optional<fs::path>& folder) {
  // An overlong link gets no candidates at all, not even its own text.
  if (link.size() > MAX_LINK_BYTES) return {};
  std::vector<fs::path> out{fs::path(link)};
  if (!folder) return out;
  const std::vector<std::string_view> parts = components(link);
  const bool rooted = !link.empty() && (link.front() == '/' || link.front() == '\\');
  // Only a relative link is joined whole to the folder; a rooted one names a place elsewhere, and
  // just its tail is tried below.
  if (!rooted && std::all_of(parts.begin(), parts.end(), safe_component)) {
    fs::path p = *folder;
    for (std::string_view c : parts) p /= c;
    out.push_back(std::move(p));
  }
  // After the last "links" component: the place of the file inside a package's Links folder.
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (!ascii::equals_ignore_case(parts[i], "links")) continue;
    if (i + 1 < parts.size() && std::all_of(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end(), safe_component)) {
      fs::path p = *folder / "Links";
      for (std::size_t k = i + 1; k < parts.size(); ++k) p /= parts[k];
      out.push_back(std::move(p));
    }
    // Only the last such component counts, even when what follows it cannot be used:
    // `Links/old/links/x.png` gives `Links/x.png` in the folder.
    break;
  }
  if (!parts.empty() && safe_component(parts.back())) {
    out.push_back(*folder / parts.back());
    out.push_back(*folder / "Links" / parts.back());
  }
  return out;
}

namespace {

// resolve_packaged_links, leaving alone the links in `keep`.
void resolve_links(Document& doc, const std::optional<fs::path>& folder, const std::set<std::string, std::less<>>& keep) {
  // Without a folder the only candidate would be the link itself, so there is nothing to repair.
  if (!folder) return;
  for (auto& [id, asset] : doc.assets) {
    if (!asset || !asset->link || asset->link->size() > MAX_LINK_BYTES || keep.contains(*asset->link)) continue;
    // A link that already reaches a file keeps its text, even when the package holds a file of the
    // same name.
    if (regular_file_at(fs::path(*asset->link))) continue;
    for (const fs::path& candidate : packaged_link_candidates(*asset->link, folder)) {
      if (!regular_file_at(candidate)) continue;
      // Only an asset whose link changes goes through make_mut, and the first candidate that
      // exists wins.
      make_mut(asset).link = absolute_text(candidate);
      break;
    }
  }
}

}  // namespace

void resolve_packaged_links(Document& doc, const std::optional<fs::path>& folder) { resolve_links(doc, folder, {}); }

// Works in two passes. The loader notes where it found each link while the backend imports, then
// the assets are given those paths, and the links left over are searched for on disk.
EngineResult<IdmlImport> import_report(const IdmlBackend& idml, std::span<const std::uint8_t> bytes,
                                       const std::optional<fs::path>& folder) {
  std::map<std::string, std::string, std::less<>> resolved;
  // Links whose files were read and turned away: they keep their text, so that nothing later reads
  // those files for the document either.
  std::set<std::string, std::less<>> refused;
  // An unreadable candidate is passed over, and so is one whose content or name is not linkable,
  // though that also marks the link as refused. A later candidate may still succeed, and then the
  // path noted in `resolved` replaces the link's text.
  const LinkLoader loader = [&](std::string_view link) -> std::optional<std::vector<std::uint8_t>> {
    for (const fs::path& candidate : packaged_link_candidates(link, folder)) {
      auto read = file::read_file(candidate);
      if (!read) continue;
      if (!images::linkable(*read, candidate.filename().native())) {
        refused.emplace(link);
        continue;
      }
      resolved.insert_or_assign(std::string(link), absolute_text(candidate));
      return std::move(*read);
    }
    return std::nullopt;
  };
  auto imported = idml.import_report(bytes, loader);
  if (!imported) return std::unexpected(EngineError::doc(std::move(imported.error())));
  // The link is set to the file its bytes came from, so the document and the imported image agree
  // on the source.
  for (auto& [id, asset] : imported->document.assets) {
    if (!asset || !asset->link) continue;
    const auto found = resolved.find(*asset->link);
    if (found != resolved.end()) make_mut(asset).link = found->second;
  }
  // Catches links for which the loader was never asked. It follows the loop above, whose new paths
  // already reach files and are therefore left as they are.
  resolve_links(imported->document, folder, refused);
  return std::move(*imported);
}

// `/a/Book.idml/` gives `Book`: trailing slashes go first, since a path ending in one has an empty
// file name. A path that names no entry, such as `/` or `..`, gives no title.
std::optional<std::string> package_title(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path name = fs::path(text).filename();
  if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
  return utf8::lossy(name.stem().native());
}

EngineResult<json::Value> open_package(Session& session, std::string_view command, std::span<const std::uint8_t> bytes,
                                       std::optional<std::string> title, const std::optional<fs::path>& file) {
  auto idml = backend(session, command);
  if (!idml) return std::unexpected(std::move(idml.error()));
  // Bytes that came without a file have no folder, so their links are tried only as written.
  const std::optional<fs::path> folder = file ? file::parent_folder(*file) : std::nullopt;
  auto imported = import_report(**idml, bytes, folder);
  if (!imported) return std::unexpected(std::move(imported.error()));
  return add_package(session, std::move(*imported), std::move(title), file);
}

json::Value add_package(Session& session, IdmlImport imported, std::optional<std::string> title,
                        const std::optional<fs::path>& file) {
  Document& doc = imported.document;
  // Without a title the document keeps the one the import gave it.
  if (title) doc.title = std::move(*title);
  file::DocumentFontsLoad fonts;
  // Has to happen before the document is moved into its state below. Without a file no fonts are
  // loaded and the result reports the defaults.
  if (file) fonts = file::load_document_fonts(doc, *file);
  std::vector<std::string> warnings = std::move(imported.warnings);
  warnings.insert(warnings.end(), std::make_move_iterator(fonts.warnings.begin()),
                  std::make_move_iterator(fonts.warnings.end()));
  DocState state(std::move(doc), std::nullopt);
  state.font_scope = std::move(fonts.scope);
  const std::size_t index = session.add_document(std::move(state));
  json::Object out;
  // Only the scope and the warnings were moved out of `fonts`, so the count can still be read.
  out.insert_or_assign("documentFonts", json::Value(static_cast<std::uint64_t>(fonts.faces)));
  out.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(index)));
  out.insert_or_assign("warnings", text_array(warnings));
  return json::Value(std::move(out));
}

// `base64` wins when both are given; if it is not a string it is ignored and `path` is used.
EngineResult<json::Value> open_idml(Session& session, const json::Value& params) {
  constexpr std::string_view name = "file.openIdml";
  if (!params.if_object()) return std::unexpected(cmd::bad(name, "missing `path` or `base64`"));
  if (const json::Value* b = params.find("base64"); b && b->as_string()) {
    // Asked before decoding, so that a session without a backend refuses without doing that work.
    // The path branch does the same before it reads the file.
    if (auto idml = backend(session, name); !idml) return std::unexpected(std::move(idml.error()));
    const std::vector<std::uint8_t> bytes = file::base64_decode(*b->as_string());
    std::optional<std::string> title;
    if (const json::Value* n = params.find("name"); n && n->as_string()) {
      // The ending is removed as often as it occurs and only in lower case: `Book.idml.idml`
      // becomes `Book`, while `Book.IDML` stays.
      std::string_view t = *n->as_string();
      while (t.ends_with(".idml")) t.remove_suffix(5);
      title = std::string(t);
    }
    return open_package(session, name, bytes, std::move(title), std::nullopt);
  }
  const json::Value* p = params.find("path");
  if (!p || !p->as_string()) return std::unexpected(cmd::bad(name, "missing `path` or `base64`"));
  if (auto idml = backend(session, name); !idml) return std::unexpected(std::move(idml.error()));
  const fs::path path(std::string(*p->as_string()));
  auto bytes = file::read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return open_package(session, name, *bytes, package_title(path), path);
}

EngineResult<json::Value> export_idml(Session& session, const json::Value& params) {
  constexpr std::string_view name = "file.exportIdml";
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  auto idml = backend(session, name);
  if (!idml) return std::unexpected(std::move(idml.error()));
  bool embed = true;
  // Anything but a boolean leaves the default, and images are embedded.
  if (const json::Value* e = params.find("embedImages"); e && e->as_bool()) embed = *e->as_bool();
  auto package = (*idml)->export_with(*d->document, embed);
  if (!package) {
    // A backend without a writer refuses as a session without a backend does.
    if (package.error() == kNotAvailableYet) return std::unexpected(EngineError::unavailable(std::string(name), package.error()));
    return std::unexpected(EngineError::doc(std::move(package.error())));
  }
  const std::vector<std::uint8_t>& bytes = *package;
  json::Object out;
  // With a string `path` the package goes to disk and the path is returned; otherwise the package
  // itself comes back as base64 text.
  if (const json::Value* p = params.find("path"); p && p->as_string()) {
    const std::string path(*p->as_string());
    if (auto written = atomic::write_file(fs::path(path), bytes); !written)
      return std::unexpected(EngineError::doc(std::move(written.error())));
    out.insert_or_assign("path", json::Value(path));
  } else {
    out.insert_or_assign("base64", json::Value(file::base64_encode(bytes)));
  }
  // The size of the package in both cases, not of its text form: 3 bytes are reported as 3, though
  // their base64 takes 4 characters.
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes.size())));
  // What the package cannot hold is named, as the PDF export names what it left out.
  json::Array warnings;
  // These do not fail the export; the list is present, if empty, even when nothing was left out.
  for (std::string& w : idml::left_out(*d->document)) warnings.emplace_back(std::move(w));
  out.insert_or_assign("warnings", json::Value(std::move(warnings)));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::interchange
