#pragma once
// Helpers of the JSON reader tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace qv::json::test {

// The parsed text; a failed parse fails the test and gives null.
Value json(std::string_view text);

// The error text of a result, or "(no error)".
template <typename T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("(no error)") : r.error().text();
}

// A value written compactly by its codec, or "error: " and the writer's refusal.
template <typename T>
std::string compact(const T& value) {
  Writer w(Layout::compact);
  write(w, value);
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().text();
}

// What a text reads as by T's codec, written back as a value's compact text (keys in byte order,
// 32-bit numbers widened); or the reading's error.
template <typename T>
std::string read_back(std::string_view text) {
  auto r = read<T>(json(text));
  if (!r) return r.error().text();
  auto value = to_compact(to_value(*r));
  return value ? *value : "error: " + value.error().text();
}

// What a text reads as by T's codec, written back by that codec compactly; or the reading's error.
template <typename T>
std::string read_text(std::string_view text) {
  auto r = read<T>(json(text));
  return r ? compact(*r) : r.error().text();
}

// A row of a reading table: a JSON text and what read_text gives for it.
struct ReadCase {
  const char* json;
  const char* want;  // the value written back, or the error
};
// The same, for rows whose texts are put together at run time.
struct ReadTextCase {
  std::string json;
  std::string want;  // the value written back, or the error
};

// Replaces every number outside strings by '#', so layouts can be compared where the number forms
// of two writers differ (Python writes 1e-05, this program 0.00001).
std::string mask_numbers(const std::string& text);

// A file of its own in /tmp holding `lines`, one to a line, for outside readers (jq, python3) to
// read; removed with the holder.
class LinesFile {
 public:
  explicit LinesFile(const std::vector<std::string>& lines);
  ~LinesFile();
  LinesFile(const LinesFile&) = delete;
  LinesFile& operator=(const LinesFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The shell test that jq sorting the keys of every line of `path` changes none of them.
std::string jq_keys_sorted(const std::string& path);

}  // namespace qv::json::test
