#pragma once
// The reading order of a document's stories: by the page that holds a story's first frame, stories
// without a placed frame after all others, and by story id among stories on the same page. Endnote
// numbering, footnote numbering across stories and lists that continue across stories follow it.
#include <compare>
#include <cstddef>
#include <limits>

#include "doc/ids.hpp"

namespace qv {

struct ReadingKey {
  // The page of a story with no frame, or whose first frame lies on no page: after every page.
  static constexpr std::size_t kUnplaced = std::numeric_limits<std::size_t>::max();

  std::size_t page = kUnplaced;  // document page index, from 0
  StoryId id;

  friend constexpr auto operator<=>(const ReadingKey&, const ReadingKey&) = default;
};

}  // namespace qv
