#pragma once
// The round trip every JSON codec target checks: a value that reads must write as a file's text, and
// that text must read again to the same value.
#include <cstdlib>
#include <optional>
#include <string>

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

// The file's text of `record`; none when it has no JSON form (no record read from JSON lacks one).
template <typename T>
std::optional<std::string> json_text(const T& record) {
  json::Writer w(json::Layout::compact);
  json::write(w, record);
  auto text = std::move(w).finish();
  if (!text) return std::nullopt;
  return *text;
}

// For records compared by their text: reads `v` as a T straight from the tree and as buffered
// content; when it reads straight, aborts unless it reads buffered to a record writing the same text,
// and that text reads back to a record writing it again.
template <typename T>
void json_text_round_trip(const json::Value& v) {
  const auto direct = json::read<T>(v, json::Setting::direct);
  const auto buffered = json::read<T>(v, json::Setting::buffered);
  if (!direct) return;
  if (!buffered) std::abort();  // reads from the tree, but not buffered
  const auto text = json_text(*direct);
  if (!text) return;
  if (json_text(*buffered) != text) std::abort();
  const auto again = json::from_text<T>(*text);
  if (!again || json_text(*again) != text) std::abort();  // written, but not read back the same
}

}  // namespace qv::fuzz
