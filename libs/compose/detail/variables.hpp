#pragma once
// Finding text-variable markers (U+E100 + n, n below 256) in story text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "doc/story/variable_marks.hpp"

namespace qv::compose::detail {

// The text variables `text` refers to, by number, each once, in the order first met.
inline std::vector<std::uint32_t> variables_of(std::string_view text) {
  std::vector<std::uint32_t> out;
  story::for_each_variable(text, [&](std::size_t, std::size_t n) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(static_cast<std::uint32_t>(n));
  });
  return out;
}

}  // namespace qv::compose::detail
