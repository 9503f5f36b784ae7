#include "compose/detail/paragraphs.hpp"

#include "doc/document.hpp"
#include "doc/styles.hpp"

namespace qv::compose::detail {

const styles::Styles& document_styles(const Document& document) {
  static const styles::Styles defaults;
  return document.styles ? *document.styles : defaults;
}

const ParaFormat& para_format(const Story& story, std::size_t p) {
  static const ParaFormat defaults;
  if (story.paras.empty()) return defaults;
  return p < story.paras.size() ? story.paras[p] : story.paras.back();
}

std::uint32_t list_start(const Document&, StoryId, std::string_view) { return 0; }

}  // namespace qv::compose::detail
