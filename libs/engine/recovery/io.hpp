#pragma once
// Small helpers the recovery store's sources share: error texts and retried system calls.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <system_error>

#include "base/utf8.hpp"
#include "engine/atomic.hpp"
#include "engine/error.hpp"

namespace qv::recovery::io {

// A path as messages show it: bytes that are not UTF-8 become U+FFFD.
inline std::string shown(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

inline std::string errno_text(int err) { return std::system_category().message(err); }

inline atomic::IoError io_error(int err) {
  return {std::error_code(err, std::system_category()), errno_text(err)};
}

// "{path}: {text}" as a document error.
inline EngineError path_error(const std::filesystem::path& path, const std::string& text) {
  return EngineError::doc(shown(path) + ": " + text);
}

// Calls `op` again while it fails with EINTR.
template <typename Op>
auto retry_eintr(Op op) {
  decltype(op()) r;
  do {
    r = op();
  } while (r < 0 && errno == EINTR);
  return r;
}

// Moves `from` to `to` unless `to` exists (never replacing it); 0 or the errno of the failure.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The names in a folder ("." and ".." left out) in the folder's order; none, with the errno in `err`,
// when it cannot be opened or read to the end.
std::optional<std::vector<std::string>> folder_names(const std::filesystem::path& dir, int* err = nullptr);

}  // namespace qv::recovery::io
