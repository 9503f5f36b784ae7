#pragma once
// Small helpers the table command files share.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/tables/table.hpp"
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

// Whether a merged cell of `table` spans more than one row: the commands that size or move whole
// rows refuse such a table with "unmerge cells that span rows first".
inline bool spans_rows(const Table& table) {
  const std::vector<CellRegion> regions = table.regions();
  return std::any_of(regions.begin(), regions.end(), [](const CellRegion& r) { return r.row_span > 1; });
}

}  // namespace qv::cmd::table::detail
