#pragma once
// Full Unicode lower-casing (ICU, root locale) of words, with the map back to the original characters
// that hyphenation needs: positions found in the lower-cased word are turned into byte offsets of the
// word as written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::hyphen::detail {

// The whole text lower-cased; malformed bytes become U+FFFD.
std::string lower(std::string_view text);

// The number of code points of well-formed UTF-8 text (malformed bytes count one each).
std::size_t code_points(std::string_view text);

struct LowerMap {
  std::string text;  // the lower-cased word
  // For each code point boundary p of `text` (0 to its length in code points): the index of the
  // original character whose lower-case form starts there (the original length at the end), or -1
  // when p falls inside one character's form (U+0130 lower-cases to two code points).
  std::vector<std::int32_t> to_original;
};

// The lower-cased word and its map. Nothing when the lower-casing of the whole word is not the
// concatenation of its characters' own forms and differs in length from the word (so no position of
// it can be tied to an original character).
std::optional<LowerMap> lower_with_map(std::u32string_view word);

}  // namespace qv::hyphen::detail
