#pragma once
// Reading a whole file that a path from outside names (a command argument, a link in a package),
// safely: opened without blocking (a FIFO would otherwise wait for a writer), read only when fstat
// calls it a regular file (never a device such as /dev/zero, which never ends), and only up to a
// size the caller allows, refused before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::file {

// The most a file named from outside may hold: what commands read as arguments and packages link.
inline constexpr std::uint64_t kArgumentLimit = std::uint64_t{4} << 30;

// The bytes, or why not: the system's text for the failure, "not a regular file" or "file too large".
std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::filesystem::path& path,
                                                                   std::uint64_t max_bytes);

// Storage for a file of `size` bytes: at least `size` bytes to write to, which the read need not find
// zeroed; null when none could be had.
using Storage = std::function<std::uint8_t*(std::size_t size)>;

// The same read into storage the caller gives, asked for once, after every check has passed, with the
// file's size: how many bytes were written to it, fewer than asked for when the file shrank while it
// was read. Null storage for a file of one byte or more fails with the system's text for ENOMEM.
std::expected<std::size_t, std::string> read_regular_into(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                          const Storage& storage);

}  // namespace qv::file
