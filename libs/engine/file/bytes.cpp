#include "engine/file/bytes.hpp"

#include "format/container.hpp"

namespace qv::cmd::file {

EngineResult<Document> from_bytes(std::span<const std::uint8_t> bytes) {
  auto doc = format::load(bytes);
  if (!doc) return std::unexpected(EngineError::doc(doc.error().text()));
  return std::move(*doc);
}

std::vector<std::uint8_t> to_bytes(const Document& doc) { return format::save(doc).value_or(std::vector<std::uint8_t>{}); }

}  // namespace qv::cmd::file
