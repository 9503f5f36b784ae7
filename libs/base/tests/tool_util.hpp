#pragma once
// Running the command-line tools tests compare against or check with (rsvg-convert, ImageMagick,
// pngcheck, zip, zipinfo, 7z, ...), and the scratch folder their files go to.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/tests/read_stream.hpp"

namespace qv::test {

// A folder of this test process's own, made on first use and removed when the process exits.
std::filesystem::path temp_dir();

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, const std::string& text);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Runs a shell command and returns what it wrote to standard output and standard error.
std::string run(const std::string& command);

}  // namespace qv::test
