#pragma once
// Small lookups the composition run makes on the document and the story.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/ids.hpp"

namespace qv {
struct Document;
}

namespace qv::compose::detail {

// The last number the named list used before this story. Lists continued across stories are not
// counted yet: every story starts its named lists afresh.
std::uint32_t list_start(const Document& document, StoryId story, std::string_view list_name);

}  // namespace qv::compose::detail
