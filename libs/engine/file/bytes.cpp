#include "engine/file/bytes.hpp"

#include "format/container.hpp"

namespace qv::cmd::file {

EngineResult<Document> from_bytes(std::span<const std::uint8_t> bytes) {
  auto doc = format::load(bytes);
  if (!doc) return std::unexpected(EngineError::doc(doc.error().text()));
  return std::move(*doc);
}

EngineResult<std::vector<std::uint8_t>> to_bytes(const Document& doc) {
  auto bytes = format::save(doc);
  if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text()));
  return std::move(*bytes);
}

}  // namespace qv::cmd::file
