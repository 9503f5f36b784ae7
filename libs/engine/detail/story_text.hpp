#pragma once
// Reading text that comes from outside into a story.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "doc/story/markers.hpp"
#include "engine/params.hpp"

namespace qv::cmd {

// The "text" parameter as a story takes it: line ends read as line feeds, no table marker (tables come
// only from the table commands), and every break ending its paragraph before `following`, as typing
// has it.
inline std::string story_text_param(const json::Value& params,
                                    std::optional<char32_t> following = std::nullopt) {
  return story::end_paragraphs_at_breaks(story::strip_table_marks(text_param(params, "text")), following);
}

}  // namespace qv::cmd
