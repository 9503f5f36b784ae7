#pragma once
// The decoding corpus in tests/data (made by make_corpus.sh there) and small helpers over bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "test/source_dir.hpp"

namespace qv::images::test {

inline std::string data_path(std::string_view name) {
  return std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/" + std::string(name);
}

// The file's bytes; empty when it cannot be read (the test then fails on its size).
inline std::vector<std::uint8_t> load(std::string_view name) {
  std::ifstream in(data_path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::span<const std::uint8_t> span_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qv::images::test
