#pragma once
// Reading ICC profile bytes before the ICC engine sees them: the size limits the engine itself does
// not enforce, and the profile description, whose text forms the engine flattens.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::cms::icc_scan {

inline constexpr std::size_t kMaxProfileBytes = 10 * 1024 * 1024;  // refused from this size on
inline constexpr std::uint64_t kMaxClutEntries = 10'000'000;       // grid points x output channels
inline constexpr std::uint64_t kMaxCurveEntries = 40'000;

// The refusal of a profile of `size` bytes, at or over kMaxProfileBytes.
std::string too_large(std::uint64_t size);

// The refusal of a profile whose tables name the same bytes so often that reading them would cost
// far more than the profile's size.
std::string too_tangled();

// Why the profile is over a limit, or nothing. Only limits are judged here: structures that cannot be
// read are left to the engine, which refuses them with its own words. The work is bounded by the
// profile's size, whatever its counts say.
std::optional<std::string> check_limits(std::span<const std::uint8_t> profile);

// The text of a raw profileDescriptionTag ('desc', 'mluc' or 'text' type): a plain text whole; of
// localised records the first English one, else the first; of a 'desc' the ASCII text unless it holds
// nothing but NULs, else the Unicode one. NULs and white space are not trimmed here. Nothing when the
// tag cannot be read or has no records.
std::optional<std::string> description_text(std::span<const std::uint8_t> tag);

// The profile name a description gives: NULs trimmed at both ends, then white space; nothing when
// empty.
std::optional<std::string> name_from_description(std::span<const std::uint8_t> tag);

}  // namespace qv::cms::icc_scan
