#pragma once
// Line-break opportunities of a text by the Unicode line-breaking rules (ICU's).
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::shape {

// One entry per byte boundary of the text (text.size() + 1 entries): MAY_BREAK where a line may end
// after the character that ends there, MUST_BREAK after a mandatory break (line feed, line separator),
// NO_BREAK everywhere else, inside characters and at the text's start. Invalid bytes count as U+FFFD.
std::vector<std::uint8_t> line_breaks(std::string_view text);

}  // namespace qv::shape
