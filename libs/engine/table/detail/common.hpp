#pragma once
// Small helpers the table command files share.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

inline bool white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// [start, end) of `text` without the Unicode white space at both ends.
inline std::pair<std::size_t, std::size_t> trimmed(std::string_view text, std::size_t start, std::size_t end) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto len = static_cast<std::int32_t>(end);
  auto i = static_cast<std::int32_t>(start);
  while (i < len) {
    std::int32_t next = i;
    UChar32 c = 0;
    U8_NEXT(s, next, len, c);
    if (!white_space(c)) break;
    i = next;
  }
  auto j = len;
  while (j > i) {
    std::int32_t prev = j;
    UChar32 c = 0;
    U8_PREV(s, i, prev, c);
    if (!white_space(c)) break;
    j = prev;
  }
  return {static_cast<std::size_t>(i), static_cast<std::size_t>(j)};
}

}  // namespace qv::cmd::table::detail
