#pragma once
// Plain byte searches over a finished PDF file, which every edit of written bytes is built from: the
// edits never parse a file as a whole, they find the keywords the writer puts in fixed places.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::pdf::transitions {

// The first occurrence of `needle` (never empty) at or after `from`; none past the end or when absent.
std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::string_view needle, std::size_t from = 0);
// The start of the last occurrence of `needle`.
std::optional<std::size_t> rfind(std::span<const std::uint8_t> bytes, std::string_view needle);
// The number after the first occurrence of `key`, white space (Unicode's) skipped before it: the
// longest run of ASCII digits; none when the key or the digits are missing or the number overflows.
// "/Root 1 0 R" gives 1 for "/Root".
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key);

}  // namespace qv::pdf::transitions
