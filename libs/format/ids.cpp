#include "format/ids.hpp"

namespace qv::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<std::uint64_t> read_id_key(std::string_view key) {
  // Nearly every key: decimal digits without a leading zero, within 64 bits.
  if (!key.empty() && is_digit(key[0]) && (key[0] != '0' || key.size() == 1)) {
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec == std::errc() && end == key.data() + key.size()) return id;
  }
  const Error not_a_key{"invalid value: expected key to be a number in quotes"};
  if (key.empty() || !(is_digit(key[0]) || key[0] == '-')) return std::unexpected(not_a_key);
  // Where one JSON number ends (the grammar of the parser), and whether it is well formed.
  const Error malformed{"invalid number"};
  std::size_t i = key[0] == '-' ? 1 : 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < key.size() && is_digit(key[i])) ++i;
    return i > from;
  };
  if (i < key.size() && key[i] == '0') {
    ++i;
    if (i < key.size() && is_digit(key[i])) return std::unexpected(malformed);
  } else if (!digits()) {
    return std::unexpected(malformed);
  }
  if (i < key.size() && key[i] == '.') {
    ++i;
    if (!digits()) return std::unexpected(malformed);
  }
  if (i < key.size() && (key[i] == 'e' || key[i] == 'E')) {
    ++i;
    if (i < key.size() && (key[i] == '+' || key[i] == '-')) ++i;
    if (!digits()) return std::unexpected(malformed);
  }
  if (i != key.size()) return std::unexpected(not_a_key);
  // A negative, fractional or too large number: the integer reader says which.
  auto value = parse(key);
  if (!value) return std::unexpected(malformed);
  return read_integer<std::uint64_t>(*value);
}

}  // namespace qv::json
