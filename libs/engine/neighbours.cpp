#include "engine/neighbours.hpp"

#include "doc/document.hpp"
#include "doc/new_document.hpp"

namespace qv {

namespace pages {
std::expected<void, DocError> delete_pages(Document& doc, std::span<const std::size_t> indices) {
  return doc.delete_pages(indices);
}
}  // namespace pages

namespace sample {
Document magazine() {
  NewDocument plain = NewDocument::from_preset("Letter").value_or(NewDocument{});
  plain.title = "Untitled-1";
  return Document::new_(plain);
}
}  // namespace sample

}  // namespace qv
