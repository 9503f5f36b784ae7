#include "compose/detail/paragraphs.hpp"

namespace qv::compose::detail {

std::uint32_t list_start(const Document&, StoryId, std::string_view) { return 0; }

}  // namespace qv::compose::detail
