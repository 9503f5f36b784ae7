#pragma once
// Character-style overlays: stretches of a paragraph that its nested and GREP styles give a character
// style without storing it in the runs.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/nested_styles.hpp"

namespace qv::overlay {

struct Overlay {
  std::size_t start = 0;  // byte range of the story text
  std::size_t end = 0;
  std::string style;  // character style name
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

// The overlays of the paragraph [para_start, para_end) of `text` from its nested and GREP styles, in
// the order the shaper lays them (the last one covering a stretch wins). Not worked out yet: every
// paragraph has none.
std::vector<Overlay> overlays(std::string_view text, std::size_t para_start, std::size_t para_end,
                              std::span<const attrs::NestedStyle> nested, std::span<const attrs::GrepStyle> grep,
                              std::size_t dropcap_end);

}  // namespace qv::overlay
