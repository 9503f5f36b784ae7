/*
 * Turns file bytes into a Document and back, changing the format module's failures into document
 * errors. Reading a file by path first picks the IDML import or the native reader from name and
 * content together, and both branches fill the same result, warnings included.
 */
#include "engine/file/bytes.hpp"

#include "base/ascii.hpp"
#include "engine/file/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "format/container.hpp"
#include "idml/package.hpp"

namespace qv::cmd::file {

EngineResult<Document> from_bytes(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings) {
  format::LoadReport report;
  auto doc = format::load(bytes, &report);
  if (!doc) return std::unexpected(EngineError::doc(doc.error().text()));
  // Unreadable assets don't fail the load; without a list to fill they go unreported. An id with
  // no asset behind it gives an empty name: "asset 7 () could not be read".
  if (warnings) {
    for (const AssetId id : report.unreadable_assets) {
      const Shared<Asset>* asset = doc->assets.get(id);
      const std::string name = asset && *asset ? (*asset)->name : std::string();
      warnings->push_back("asset " + std::to_string(id.value) + " (" + name + ") could not be read");
    }
  }
  return std::move(*doc);
}

EngineResult<std::vector<std::uint8_t>> to_bytes(const Document& doc) {
  auto bytes = format::save(doc);
  if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text()));
  return std::move(*bytes);
}

EngineResult<DocumentRead> read_document(const Session& session, const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes, std::string_view command) {
  DocumentRead out;
  // The package test comes first, so bytes that pass both tests are imported. Bytes that pass
  // neither, under a name like "A.IDML", are imported too, and the error is then the import's.
  if (ascii::to_lower(path.native()).ends_with(".idml") && (idml::is_package(bytes) || !is_native_file(bytes))) {
    auto idml = interchange::backend(session, command);
    if (!idml) return std::unexpected(std::move(idml.error()));
    auto imported = interchange::import_report(**idml, bytes, parent_folder(path));
    if (!imported) return std::unexpected(std::move(imported.error()));
    out.doc = std::move(imported->document);
    out.warnings = std::move(imported->warnings);
    out.package = true;
    return out;
  }
  auto doc = from_bytes(bytes, &out.warnings);
  if (!doc) return std::unexpected(std::move(doc.error()));
  out.doc = std::move(*doc);
  return out;
}

}  // namespace qv::cmd::file
