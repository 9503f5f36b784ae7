#pragma once
// Reading font files from folders the program does not control (a document's font folder, the system's
// font folders): which names count as font files, and a bounded read of one file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/face.hpp"

namespace qv::fonts::detail {

// .ttf, .otf, .ttc or .otc in any letter case; hidden files (a leading ".") never count.
bool is_font_file_name(std::string_view name);

// A size limit as people read it: "256 MiB", "1 GiB", or the bytes when it is no round number.
std::string size_text(std::size_t bytes);

// The whole file, or why not ("could not be read: …", "is not a regular file", "is larger than …").
// The file is opened without blocking and checked to be a regular file before anything is read, so a
// FIFO or a device in a folder cannot stall or flood the read.
std::expected<std::vector<std::uint8_t>, std::string> read_font_file(const std::string& path, std::size_t cap);

}  // namespace qv::fonts::detail
