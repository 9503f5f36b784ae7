#pragma once
// Readers shared by the paragraph and character attribute passes: IDML counts, unsigned texts and
// tints, and the setting of a sparse attribute only when its value was read.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "idml/xml.hpp"

namespace qv::idml::detail {

// A number as an unsigned 32-bit count: below 0 (or none, or NaN) 0, above 4294967295 that, then
// truncated.
inline std::uint32_t count_of(std::optional<double> v) {
  if (!v || !(*v > 0)) return 0;
  if (*v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(*v);
}

// The text, trimmed, as an unsigned decimal integer with an optional "+": digits only, and within
// 32 bits.
inline std::optional<std::uint32_t> unsigned_in(std::string_view text) {
  std::string_view s = utf8::trim_white_space(text);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A property (El::prop) with white space trimmed at both ends.
inline std::optional<std::string> trimmed_prop(const xml::El& el, std::string_view name) {
  if (auto v = el.prop(name)) return std::string(utf8::trim_white_space(*v));
  return std::nullopt;
}

inline std::optional<double> finite(std::optional<double> v) {
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Every leading occurrence of `prefix` removed.
inline std::string_view without_prefixes(std::string_view s, std::string_view prefix) {
  while (!prefix.empty() && s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

// Sets `field` when `v` holds a value.
template <typename T, typename V>
void set_if(std::optional<T>& field, const std::optional<V>& v) {
  if (v) field = T(*v);
}

}  // namespace qv::idml::detail
