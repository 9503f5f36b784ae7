/*
 * Page deletion passes straight to the document, whose result comes back unchanged.
 */
#include "engine/neighbours.hpp"

#include "doc/document.hpp"

namespace qv {

namespace pages {
std::expected<void, DocError> delete_pages(Document& doc, std::span<const std::size_t> indices) {
  return doc.delete_pages(indices);
}
}  // namespace pages

}  // namespace qv
