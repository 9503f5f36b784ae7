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

namespace cmd::file {
DocumentFontsLoad load_document_fonts(Document&, const std::filesystem::path&) { return {}; }
}  // namespace cmd::file

}  // namespace qv
