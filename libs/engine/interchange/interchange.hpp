#pragma once
// IDML packages: "file.openIdml" and "file.exportIdml", and the lookup of the files a document's
// links name once the document has travelled as a package folder (beside it, or in its "Links"
// folder).
//
// The IDML reader and writer reach the commands through the session's IdmlBackend (Session::idml).
// Every session starts with the program's own, program_backend(), over the IDML module's reader;
// tests put a stand-in in its place. Without one, every IDML route refuses "not available yet"; a
// stand-in that answers an export with that text is refused the same way.
//
// A package is outside input, and so are the link texts it records: a linked file is read only when
// its bytes are a picture, an EPS file or a media file by its name, so a package cannot pull an
// arbitrary local file (a key, a password store) into the document that a later export would carry.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::interchange {

// Links longer than this are never looked up, not even at their own path.
inline constexpr std::size_t MAX_LINK_BYTES = 131072;

// What the IDML reader made of a package: the new document and its warnings in order.
struct IdmlImport {
  Document document;
  std::vector<std::string> warnings;
};

// Answers the reader's request for a linked file's contents by the link's path text; none when it
// cannot be found.
using LinkLoader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view link)>;

class IdmlBackend {
 public:
  virtual ~IdmlBackend() = default;
  // The package read into a new document, asking `links` for linked files that the package does not
  // hold; or the reader's error text ("not an IDML package: {}", "IDML part {}: {}", "invalid IDML
  // document: {}").
  virtual std::expected<IdmlImport, std::string> import_report(std::span<const std::uint8_t> bytes,
                                                                const LinkLoader& links) const = 0;
  // The document as package bytes, placed images written in or referred to by link; or the
  // writer's error text.
  virtual std::expected<std::vector<std::uint8_t>, std::string> export_with(const Document& doc,
                                                                            bool embed_images) const = 0;
};

// The program's backend: the IDML module's import_idml_report and export_idml_with. One shared
// instance.
std::shared_ptr<const IdmlBackend> program_backend();

// The IDML backend of the session, or the refusal "not available yet" of `command`.
EngineResult<const IdmlBackend*> backend(const Session& session, std::string_view command);

// Where the file a link names may lie now, in the order to try: the link itself, then (with a package
// folder) the link's components below the folder, the components after its last "links" component
// below folder/Links, the file name in the folder and in folder/Links. Components ".", ".." and those
// holding ":" never leave the folder. Empty for a link longer than MAX_LINK_BYTES.
std::vector<std::filesystem::path> packaged_link_candidates(std::string_view link,
                                                            const std::optional<std::filesystem::path>& folder);

// Points each asset whose link names no regular file at the first candidate that is one (made
// absolute); nothing without a folder.
void resolve_packaged_links(Document& doc, const std::optional<std::filesystem::path>& folder);

// Reads a package with `idml`, its linked files looked up through the candidates (and kept only when
// they are pictures, EPS or media files), records where each was found and resolves the rest. Errors
// are document errors with the reader's text.
EngineResult<IdmlImport> import_report(const IdmlBackend& idml, std::span<const std::uint8_t> bytes,
                                       const std::optional<std::filesystem::path>& folder);

// Adds an imported package as a new, never saved document, titled `title` when given; with the
// package's `file`, its "Document Fonts" load. {index, documentFonts, warnings}.
json::Value add_package(Session& session, IdmlImport imported, std::optional<std::string> title,
                        const std::optional<std::filesystem::path>& file);

// Opens package bytes as a new, never saved document, titled `title` when given; with the package's
// `file`, its links are looked up beside it and its "Document Fonts" load. {index, documentFonts,
// warnings}. `command` names the refusal when there is no backend.
EngineResult<json::Value> open_package(Session& session, std::string_view command, std::span<const std::uint8_t> bytes,
                                       std::optional<std::string> title,
                                       const std::optional<std::filesystem::path>& file);

// "file.openIdml" ({path | base64, name?}) and "file.exportIdml" ({path?, embedImages?}).
EngineResult<json::Value> open_idml(Session& session, const json::Value& params);
EngineResult<json::Value> export_idml(Session& session, const json::Value& params);

// The title a package file gives its document: the file stem of `path` (a name whose only "." is its
// first character stays whole), none when the path does not end in a name.
std::optional<std::string> package_title(const std::filesystem::path& path);

}  // namespace qv::cmd::interchange
