#pragma once
// Small helpers the table command files share.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "doc/document.hpp"
#include "doc/table.hpp"
#include "engine/error.hpp"

namespace qv::cmd::table::detail {

// BadParams under the command's name.
inline EngineError bad(std::string_view name, std::string message) {
  return EngineError::bad_params(std::string(name), std::move(message));
}

// Table `key` of top-level story `story_id`; null when either is missing.
inline const Table* find_table(const Document& doc, StoryId story_id, std::uint64_t key) {
  const Story* story = doc.story(story_id);
  if (!story) return nullptr;
  const auto it = story->tables.find(key);
  return it == story->tables.end() ? nullptr : it->second.get();
}

// The widths a column keeps wherever a command sets one, in points.
inline constexpr double kMinColumnWidth = 3;
inline constexpr double kMaxColumnWidth = 10000;

}  // namespace qv::cmd::table::detail
