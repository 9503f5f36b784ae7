#pragma once
// The numbers that lists continued across stories carry into each story: for every story and every
// list of the document settings that continues across stories, the last number the stories before it
// in reading order gave a paragraph of the list (detail::list_start's value, for all stories at once).
// The composition cache keeps one table per document state, so a story's signature costs a lookup
// rather than a walk over every earlier story.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/ids.hpp"

namespace qv {
struct Document;
}

namespace qv::compose {

class ListStarts {
 public:
  // One pass over the stories in reading order, resolving each paragraph's list attributes once.
  static ListStarts build(const Document& document);

  // The count list `name` stands at before story `story`; 0 for a list that does not continue across
  // stories and for a story the document did not hold.
  std::uint32_t at(StoryId story, std::string_view name) const;
  // Every continued list's count before `story`, by name.
  std::vector<std::pair<std::string, std::uint32_t>> of(StoryId story) const;

  friend bool operator==(const ListStarts&, const ListStarts&) = default;

 private:
  std::vector<std::string> names_;                         // the continued lists, each name once
  std::unordered_map<std::uint64_t, std::size_t> stories_;  // story id → its row in counts_
  std::vector<std::uint32_t> counts_;                      // row-major: story × name
};

}  // namespace qv::compose
