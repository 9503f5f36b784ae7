#pragma once
// The round trip every JSON codec target checks: a value that reads must write as a file's text, and
// that text must read again to the same value.
#include <cstdlib>
#include <optional>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace qv::fuzz {

// Reads `v` as a T; when it reads, aborts unless it writes and reads back equal. Gives what was read.
template <typename T>
std::optional<T> json_round_trip(const json::Value& v, json::Setting setting) {
  auto got = json::Codec<T>::read(v, setting);
  if (!got) return std::nullopt;
  json::Writer w(json::Layout::compact);
  json::Codec<T>::write(w, *got);
  const auto text = std::move(w).finish();
  if (!text) std::abort();  // read, but cannot be written
  const auto again = json::from_text<T>(*text);
  if (!again || !(*again == *got)) std::abort();  // written, but not read back the same
  return std::move(*got);
}

}  // namespace qv::fuzz
