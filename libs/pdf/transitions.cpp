#include "pdf/transitions.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace qv::pdf::transitions {

std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::string_view needle, std::size_t from) {
  if (needle.empty() || from > bytes.size()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t at = text.find(needle, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::size_t> rfind(std::span<const std::uint8_t> bytes, std::string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t at = text.rfind(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key) {
  const std::size_t at = key.empty() ? std::string_view::npos : text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + key.size();
  while (pos < text.size()) {
    const utf8::Sequence seq = utf8::decode(text, pos);
    if (seq.len == 0 || !utf8::is_white_space(seq.cp)) break;
    pos += seq.len;
  }
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    const auto d = static_cast<std::uint64_t>(text[pos] - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

}  // namespace qv::pdf::transitions
