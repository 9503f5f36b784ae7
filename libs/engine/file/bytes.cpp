#include "engine/file/bytes.hpp"

#include "format/container.hpp"

namespace qv::cmd::file {

EngineResult<Document> from_bytes(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings) {
  format::LoadReport report;
  auto doc = format::load(bytes, &report);
  if (!doc) return std::unexpected(EngineError::doc(doc.error().text()));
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

}  // namespace qv::cmd::file
