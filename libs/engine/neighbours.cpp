#include "engine/neighbours.hpp"

#include "doc/document.hpp"

namespace qv {

namespace pages {
std::expected<void, DocError> delete_pages(Document& doc, std::span<const std::size_t> indices) {
  return doc.delete_pages(indices);
}
}  // namespace pages

namespace captions {
bool refresh_live(Document&) { return false; }
}  // namespace captions

namespace datamerge {
void sync_placeholders(Document&) {}
}  // namespace datamerge

namespace recovery {
EngineResult<std::size_t> save(Session&) { return 0; }
void discard_document(Session&, std::size_t) {}
}  // namespace recovery

}  // namespace qv
