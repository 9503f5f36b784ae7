#pragma once
// Small lookups the composition run makes on the document and the story.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/ids.hpp"
#include "doc/story.hpp"

namespace qv {
struct Document;
}
namespace qv::styles {
struct Styles;
}

namespace qv::compose::detail {

// The document's style set, or the default one when the document has none.
const styles::Styles& document_styles(const Document& document);

// The format of paragraph p. A story whose formats are fewer than its paragraphs (a damaged file)
// lends the last format to the rest, and a story without formats the default one.
const ParaFormat& para_format(const Story& story, std::size_t p);

// The last number the named list used before this story. Lists continued across stories are not
// counted yet: every story starts its named lists afresh.
std::uint32_t list_start(const Document& document, StoryId story, std::string_view list_name);

}  // namespace qv::compose::detail
