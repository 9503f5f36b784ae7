#pragma once
// The decoding corpus in tests/data (made by make_corpus.sh there) and small helpers over bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "test/source_dir.hpp"

namespace qv::images::test {

inline std::string data_path(std::string_view name) {
  return std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/" + std::string(name);
}

// The file's bytes; empty when it cannot be read (the test then fails on its size).
inline std::vector<std::uint8_t> load(std::string_view name) {
  std::ifstream in(data_path(name), std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::span<const std::uint8_t> span_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A billion-laughs SVG: nine levels of entities, each ten of the one below, in a text element.
inline std::string billion_laughs() {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a0 'lol'>";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY a" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&a" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  return laughs + "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&a9;</text></svg>";
}

}  // namespace qv::images::test
