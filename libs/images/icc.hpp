#pragma once
// The ICC profile a picture file carries, as its bytes: JPEG's APP2 "ICC_PROFILE" segments joined in
// their sequence, PNG's iCCP chunk inflated, TIFF's tag 34675 (InterColorProfile) of the first
// image, WebP's ICCP chunk. Read by the bounds-checked reader; nothing is reserved by a length read
// from the file, and a profile past kMaxIccBytes is refused.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::images {

inline constexpr std::size_t kMaxIccBytes = 10u << 20;  // what the colour engine parses at most

// The profile's bytes; nothing when the file has none, it is damaged (a missing or repeated JPEG
// segment, a length running past the file, an iCCP stream that does not inflate, or inflates past
// the limit) or the format is none of the four. The bytes are not checked as a profile.
std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> bytes);

}  // namespace qv::images
